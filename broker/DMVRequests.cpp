// The DMV response requests: the staging table of a DMV response file emptied, read and
// counted, its rows classified against the citations, and the accepted owner data copied
// into the citations.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "broker/Broker.h"
#include "broker/BrokerTransaction.h"
#include "broker/Dialect.h"
#include "broker/DMVSql.h"
#include "broker/DMVStaging.h"
#include "broker/LibraryState.h"
#include "broker/ObjVal.h"
#include "broker/RequestHandlers.h"
#include "broker/SqlLiterals.h"
#include "common/Enums.h"
#include "common/Requests.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Provider.h"
#include "platform/ado/Recordset.h"

namespace tw {

namespace {

// The staging table holds one response file at a time: emptying it, filling it, classifying
// its rows and applying them take turns under this lock ("TWK" and bkrDMV_Purge's number), so
// that a Mark never empties a file imported while it applied the one before, and two imports
// never leave both files' rows. Nothing else in the system locks this key.
constexpr int64_t kStagingLock = 0x54574B'000038;

// Takes the staging table's turn until the caller's transaction ends.
void TakeStagingTurn(ado::Connection& connection) {
  if (const std::string lock = SharedDialect().TransactionLockSql(kStagingLock); !lock.empty())
    connection.Execute(lock);
}

// " where errorcode = n" when the key names a code; a code of 0 or less means every row.
std::string CodeFilter(const Variant& key) {
  const int32_t code = key.toLong();
  return code > 0 ? " where errorcode =" + SqlLong(Variant(code)) : std::string();
}

// Empties the staging table and answers how many rows went.
Variant DMVPurge(Broker&, const std::vector<Variant>&) {
  std::shared_ptr<ado::Connection> connection = LibraryState::Current().RequireConnection();
  TakeStagingTurn(*connection);
  const int64_t deleted = connection->Execute("Delete from dmvresponse");
  return Variant(ObjVal::Create(Variant(static_cast<int32_t>(deleted))));
}

// The staging rows of one code (or all) by code and plate; the import adds its rows
// through this recordset. Unclassified rows, and rows without a plate, come first on
// every backend.
Variant DMVResponse(Broker&, const std::vector<Variant>& keys) {
  return Variant(OpenShared("Select * from dmvresponse " + CodeFilter(keys[0]) +
                            " order by errorcode nulls first, tag nulls first"));
}

// How many staging rows have one code (or how many there are).
Variant DMVResponseCount(Broker&, const std::vector<Variant>& keys) {
  std::shared_ptr<ado::Recordset> count = OpenShared("Select count(*) from dmvresponse " + CodeFilter(keys[0]),
                                                     ado::adOpenForwardOnly, ado::adLockReadOnly);
  const int32_t rows = count->Fields(0).Value().toLong();
  count->Close();
  return Variant(ObjVal::Create(Variant(rows)));
}

// The citation a staging row names by book and number, inside an EXISTS.
constexpr const char* kSameTicket =
    "(select book from citation where book = dmvresponse.book and citation = dmvresponse.citation";

// Gives every unclassified row the first code whose condition it meets. Each statement
// touches only rows still without a code, so the order decides, and a row classified
// before (or by an earlier run) keeps its code.
Variant DMVValidate(Broker& broker, const std::vector<Variant>&) {
  std::shared_ptr<ado::Connection> connection = LibraryState::Current().RequireConnection();
  BrokerTransaction transaction(broker);
  TakeStagingTurn(*connection);
  for (const std::string& statement : DMVValidateSql()) connection->Execute(statement);
  transaction.Commit();
  return Variant(ObjVal::Create(Variant(true)));
}

// The owner columns an accepted row gives its citations.
constexpr const char* kOwnerColumns =
    "OwnerLName, OwnerFName, OwnerMName, OwnerAddr1, OwnerAddr2, OwnerCity, OwnerState, OwnerSex, "
    "OwnerDriverLicense, OwnerDOB, OwnerPostal";
constexpr const char* kOwnerValues =
    "d.OwnerLName, d.OwnerFName, d.OwnerMName, d.OwnerAddr1, d.OwnerAddr2, d.OwnerCity, d.OwnerState, d.OwnerSex, "
    "d.OwnerDriverLicense, d.OwnerDOB, d.OwnerPostal";
// When several accepted rows match one citation the file answered twice; the owner data
// all comes from one row, the same one on every backend.
constexpr const char* kFirstRow = " order by d.Book nulls last, d.Citation nulls last, d.Reference nulls last limit 1";

// Copies the accepted owner data into the citations waiting for the DMV (status 4), first
// by book and number, then by plate for the citations still waiting, and moves the
// citations whose plate the DMV could not identify to status 5. All of it lands or none.
Variant DMVApply(Broker& broker, const std::vector<Variant>&) {
  const std::string waiting = SqlLong(Variant(static_cast<int32_t>(eTicketDMVSubmitted)));
  const std::string responded = SqlLong(Variant(static_cast<int32_t>(eTicketDMVResponded)));
  const std::string accepted = SqlLong(Variant(static_cast<int32_t>(eDMVOK)));
  const std::string unidentified = SqlLong(Variant(static_cast<int32_t>(eDMVCantIdentify)));

  // A row-value assignment from one correlated row, so that every backend runs the same
  // statement and all owner columns come from the same staging row.
  auto ownerUpdate = [&](const std::string& match, const std::string& matchingRows) {
    return "Update citation set Status =" + responded + ", (" + kOwnerColumns + ") = (select " + kOwnerValues +
           " from dmvresponse d where " + match + " and d.ErrorCode =" + accepted + kFirstRow +
           ") where Status =" + waiting + " and " + matchingRows;
  };
  const std::string byTicket = "d.Book = citation.Book and d.Citation = citation.Citation";
  const std::string byPlate = "d.Tag = citation.Tag";
  const std::string statements[] = {
      ownerUpdate(byTicket, "(Book, Citation) in (select d.Book, d.Citation from dmvresponse d where d.ErrorCode =" +
                                accepted + ")"),
      ownerUpdate(byPlate, "Tag in (select d.Tag from dmvresponse d where d.ErrorCode =" + accepted + ")"),
      "Update citation set Status =" + SqlLong(Variant(static_cast<int32_t>(eTicketDMVError))) +
          " where Status =" + waiting +
          " and (Book, Citation) in (select d.Book, d.Citation from dmvresponse d where d.ErrorCode =" + unidentified +
          ")",
  };

  std::shared_ptr<ado::Connection> connection = LibraryState::Current().RequireConnection();
  BrokerTransaction transaction(broker);
  TakeStagingTurn(*connection);
  for (const std::string& statement : statements) connection->Execute(statement);
  transaction.Commit();
  return Variant(ObjVal::Create(Variant(true)));
}

}  // namespace

std::vector<std::string> DMVValidateSql() {
  const std::string waiting = SqlLong(Variant(static_cast<int32_t>(eTicketDMVSubmitted)));
  const std::string same = kSameTicket;
  const struct {
    eDMVErrorCode code;
    std::string condition;
  } steps[] = {
      // The DMV could not identify the plate, whatever the row names.
      {eDMVCantIdentify, " and ResponseCode <> 'OK'"},
      // The row names a book, but no citation has that book and number.
      {eDMVNoTicket, " and not book is null and not exists " + same + ")"},
      {eDMVPlateMismatch, " and exists " + same + " and tag <> dmvresponse.tag)"},
      {eDMVAlreadyPaid, " and exists " + same + " and status in (" +
                            SqlLong(Variant(static_cast<int32_t>(eTicketFullyPaid))) + "," +
                            SqlLong(Variant(static_cast<int32_t>(eTicketFullyPaidCRC))) + "))"},
      {eDMVWrongStatus, " and exists " + same + " and status <>" + waiting + ")"},
      {eDMVOK, " and exists " + same + " and status =" + waiting + ")"},
      // Accepted by plate: some citation with the row's tag waits for the DMV.
      {eDMVOK, " and exists (select Tag from citation where Tag = dmvresponse.Tag and status =" + waiting + ")"},
      {eDMVNoTicket, " and not tag is null and not exists (select Tag from citation where Tag = dmvresponse.Tag )"},
      // A row without a book that nothing above accepted.
      {eDMVNoTicket, " and book is null"},
  };

  std::vector<std::string> statements;
  for (const auto& step : steps)
    statements.push_back("Update dmvresponse set errorcode =" + SqlLong(Variant(static_cast<int32_t>(step.code))) +
                         " where errorcode is null" + step.condition);
  return statements;
}

void AddDMVResponses(const std::vector<DmvResponseRow>& rows) {
  // One statement for every row: the import stages a whole file, and a recordset would
  // build, run and read back a statement per row.
  static const std::string kInsert =
      "insert into dmvresponse (Tag, ResponseCode, ResponseDescription, Book, Citation, OwnerLName, OwnerFName, "
      "OwnerMName, OwnerAddr1, OwnerCity, OwnerPostal, OwnerSex, OwnerDriverLicense, OwnerDOB, Make, Year, Color, "
      "TagExpire, OwnerState, OwnerCountry) values (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
  auto text = [](const std::string& value) { return Variant(value); };
  auto part = [](const std::string& value, bool held) { return held ? Variant(value) : Variant::Null(); };
  auto optionalText = [](const std::optional<std::string>& value) { return value ? Variant(*value) : Variant::Null(); };
  auto number = [](const std::optional<int32_t>& value) { return value ? Variant(*value) : Variant::Null(); };
  std::shared_ptr<ado::Connection> connection = LibraryState::Current().RequireConnection();
  TakeStagingTurn(*connection);
  ado::Provider& provider = connection->provider();
  std::vector<Variant> values;
  values.reserve(20);
  for (const DmvResponseRow& row : rows) {
    values.clear();
    values.push_back(text(row.tag));
    values.push_back(text(row.responseCode));
    values.push_back(text(row.responseDescription));
    values.push_back(number(row.book));
    values.push_back(number(row.citation));
    values.push_back(part(row.lastName, row.nameParts >= 1));
    values.push_back(part(row.firstName, row.nameParts >= 2));
    values.push_back(part(row.middleName, row.nameParts >= 3));
    values.push_back(part(row.addr1, row.addressParts >= 1));
    values.push_back(part(row.city, row.addressParts >= 2));
    values.push_back(text(row.postal));
    values.push_back(text(row.sex));
    values.push_back(text(row.licence));
    values.push_back(row.dob ? Variant::Date(*row.dob) : Variant::Null());
    values.push_back(text(row.make));
    values.push_back(text(row.year));
    values.push_back(text(row.color));
    values.push_back(Variant(row.tagExpire));
    values.push_back(optionalText(row.state));
    values.push_back(optionalText(row.country));
    provider.executePrepared(kInsert, values);
  }
}

void RegisterDMVRequests(RequestHandlers& handlers) {
  handlers.Set(bkrDMV_Purge, &DMVPurge);
  handlers.Set(bkrDMV_Response, &DMVResponse);
  handlers.Set(bkrDMV_Response_Count, &DMVResponseCount);
  handlers.Set(bkrDMV_Validate, &DMVValidate);
  handlers.Set(bkrDMV_Apply, &DMVApply);
}

}  // namespace tw
