// The transaction detail requests: a citation's live transactions, plain and with the texts
// of their codes and the payer, and the search over miscellaneous receipts (transactions that
// belong to no citation), plain and with the price and texts the receipt screens show.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "broker/Dialect.h"
#include "broker/LibraryState.h"
#include "broker/RequestHandlers.h"
#include "broker/SqlLiterals.h"
#include "common/DateTime.h"
#include "common/Requests.h"
#include "common/Utf8.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Recordset.h"

namespace tw {

namespace {

// The payer's last, first and middle name joined with single blanks; Null when any of the
// three is, as the concatenation of texts gives it on every backend.
constexpr const char* kPayer = "LName || ' ' || FName || ' ' || MName as Payer";

// The text of a transaction's code: one column of its list's element, matched on ElementID.
// The code column is qualified so that the look-up never reads a column of config instead.
std::string CodeText(const char* aggregate, const char* column, int list, const char* code, const char* alias) {
  return std::string("(Select ") + aggregate + "(" + column + ") from Config where ConfigID = " +
         std::to_string(list) + " and ElementID = Detail." + code + ") as " + alias;
}

// A citation's transactions that are not deleted. Rows without a date come first, as the
// original database ordered them.
Variant DetailCitationUnique(Broker&, const std::vector<Variant>& keys) {
  return CallersRecordset(SubstituteParms(
      "Select * from Detail where CitationUnique = ? and DeletedRecord = 0 order by TransDate nulls first", {keys[0]}));
}

// The same rows with the texts of their payment phase, transaction type and tender type, and
// the payer, in date and entry order.
Variant DetailCitationUniqueEx(Broker&, const std::vector<Variant>& keys) {
  const std::string sql = std::string("Select Detail.*, ") +
                          CodeText("min", "ElementText", 105, "PaymentPhase", "PhaseDescr") + ", " +
                          CodeText("max", "ElementText", 104, "TransType", "TransTypeDescr") + ", " +
                          CodeText("min", "Descr", 900, "TenderType", "TenderTypeDescr") + ", " + kPayer +
                          " from Detail where CitationUnique = ? and DeletedRecord = 0"
                          " order by TransDate nulls first, UniqueID";
  return CallersRecordset(SubstituteParms(sql, {keys[0]}));
}

// The where part of the receipt search. Every key reaches the statement only as a value,
// written where its condition is made (the typed texts doubled in their literal, so that an
// apostrophe or a "?" in them is a character); the date is written as an ISO date.
// `anyNumber`: a receipt number other than 0 is looked for (68), else only one of 1 or more (67).
std::string MiscReceiptsWhere(const std::vector<Variant>& keys, bool anyNumber) {
  std::string conditions = "CitationUnique = 0";

  const int32_t number = keys[0].toLong();
  if (anyNumber ? number != 0 : number >= 1) conditions += " and UniqueID =" + SqlLong(keys[0]);

  const std::string& date = keys[1].str();
  if (CodePoints(date) >= 4) {
    if (std::optional<double> serial = ParseDate(date)) conditions += " and TransDate =" + SqlDate(Variant::Date(*serial));
  }

  // The names and texts are found anywhere; a key made of blanks still adds its condition.
  const Dialect& dialect = SharedDialect();
  const std::string& name = keys[2].str();
  if (!name.empty())
    conditions += " and (" + dialect.ContainsText("Detail", "Detail", "FName", keys[2]) + " or " +
                  dialect.ContainsText("Detail", "Detail", "LName", keys[2]) + ")";

  const std::string& text = keys[3].str();
  if (!text.empty())
    conditions += " and (" + dialect.ContainsText("Detail", "Detail", "Remarks", keys[3]) + " or " +
                  SubstituteParms("Detail.CheckNum = ?", {keys[3]}) + ")";

  return " where " + conditions;
}

// The search's order: by date, then by the payer's last name, rows without either first.
constexpr const char* kReceiptOrder = " order by TransDate nulls first, LName nulls first";

// Miscellaneous receipts found by number, date, payer and remark or cheque number; deleted
// rows are listed too.
Variant DetailMiscFilter(Broker&, const std::vector<Variant>& keys) {
  return CallersRecordset("Select * from Detail" + MiscReceiptsWhere(keys, false) + kReceiptOrder);
}

// The same search with the extended price (the amount as a positive price), the texts of the
// transaction type, item and tender type, and the payer.
Variant DetailMiscFilterEx(Broker&, const std::vector<Variant>& keys) {
  const std::string sql = std::string("Select Detail.*, (0 - TransAmt) as ExtPrice, ") +
                          CodeText("max", "ElementText", 104, "TransType", "TransTypeDescr") + ", " +
                          CodeText("max", "Descr", 118, "ItemCode", "ItemDescr") + ", " +
                          CodeText("min", "Descr", 900, "TenderType", "TenderTypeDescr") + ", " + kPayer +
                          " from Detail" + MiscReceiptsWhere(keys, true) + kReceiptOrder;
  return CallersRecordset(sql);
}

}  // namespace

void RegisterDetailRequests(RequestHandlers& handlers) {
  handlers.Set(bkrDetail_CitationUnique, &DetailCitationUnique);
  handlers.Set(bkrDetail_CitationUnique_Ex, &DetailCitationUniqueEx);
  handlers.Set(bkrDetail_Misc_Filter, &DetailMiscFilter);
  handlers.Set(bkrDetail_Misc_Filter_Ex, &DetailMiscFilterEx);
}

}  // namespace tw
