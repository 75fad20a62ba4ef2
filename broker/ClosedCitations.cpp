/*
 * Builds and runs one write over a group of closed citations (archive, purge or delete) and tells
 * whether a citation row still holds owner data. HoldsOwnerData and the purge branch of
 * WriteClosedCitations read the same column lists, so a column is cleared and checked alike.
 * WriteClosedCitations gathers placeholders and their values in step, runs the statement on the
 * current library connection, and compares the changed count with the number of keys.
 */
#include "broker/ClosedCitations.h"

#include <string>

#include "broker/Dialect.h"
#include "broker/LibraryState.h"
#include "common/Variant.h"
#include "platform/ado/AdoError.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Provider.h"
#include "platform/ado/Recordset.h"

namespace tw {
namespace {

constexpr const char* kSource = "Broker";

// What the purge leaves of a citation's owner and operator data: the last name, then the
// texts emptied, then the numbers and the birth date cleared.
constexpr const char* kPurged = "PURGED";
// The purge writes an empty text into each of these, and HoldsOwnerData counts any of them that is
// not blank as data.
constexpr const char* kOwnerTexts[] = {"OwnerFName",       "OwnerMName",     "OwnerAddr1", "OwnerAddr2",
                                       "OwnerCity",        "OwnerState",     "OwnerPostal", "OwnerPhone",
                                       "OwnerFax",         "OwnerEMail",     "OwnerSex",   "OwnerDriverLicense",
                                       "OperatorEmployer", "OperatorEmplAddr"};
// The purge writes 0 into each of these, so a 0 counts as cleared, not as data.
constexpr const char* kOwnerNumbers[] = {"OperatorRace", "OperatorWeight", "OperatorHeight", "OperatorDLState",
                                         "OperatorCDL",  "OperatorCMV",    "OperatorHazMat", "OperatorCustody"};

// Empty, Null and a zero-length text all count as nothing.
bool Blank(const Variant& value) {
  return value.isEmpty() || value.isNull() || (value.isString() && value.str().empty());
}

// Whether a column holds something other than nothing or its cleared value.
bool HoldsText(ado::Recordset& row, const char* column) { return !Blank(row.Fields(column).Value()); }
bool HoldsNumber(ado::Recordset& row, const char* column) {
  const Variant value = row.Fields(column).Value();
  return !Blank(value) && value.toDouble() != 0;
}

}  // namespace

// The last name counts as data unless it is blank or exactly "PURGED". For example "Smith" gives
// true whatever the other columns hold.
bool HoldsOwnerData(ado::Recordset& row) {
  const Variant last = row.Fields("OwnerLName").Value();
  bool holds = !Blank(last) && last.toText() != kPurged;
  for (const char* column : kOwnerTexts) holds = holds || HoldsText(row, column);
  for (const char* column : kOwnerNumbers) holds = holds || HoldsNumber(row, column);
  return holds || HoldsNumber(row, "OwnerDOB");
}

void WriteClosedCitations(ClosedWrite write, int32_t status, const std::vector<int32_t>& ids) {
  if (ids.empty()) return;
  const std::shared_ptr<ado::Connection> connection = LibraryState::Current().RequireConnection();
  const Dialect& dialect = Dialect::For(*connection);
  std::vector<Variant> values;
  std::string sql;
  switch (write) {
    case ClosedWrite::Archive:
      sql = "update citation set archived = ?";
      values.emplace_back(int16_t{1});
      break;
    case ClosedWrite::ClearOwnerData:
      sql = "update citation set OwnerLName = ?";
      values.emplace_back(std::string(kPurged));
      for (const char* column : kOwnerTexts) {
        sql += std::string(", ") + column + " = ?";
        values.emplace_back(std::string());
      }
      for (const char* column : kOwnerNumbers) {
        sql += std::string(", ") + column + " = ?";
        values.emplace_back(int16_t{0});
      }
      sql += ", OwnerDOB = ?";
      values.push_back(Variant::Date(0));
      break;
    case ClosedWrite::Delete:
      sql = "delete from citation";
      break;
  }
  // The group's citations as they were read: of the pass's status, and not yet archived by
  // an archive; the one list of keys found through the key's index.
  sql += " where Status = ?";
  // Values are bound in placeholder order: any SET values, then the status, then the archived flag
  // for an archive, then the key list.
  values.emplace_back(status);
  if (write == ClosedWrite::Archive) {
    sql += " and archived = ?";
    values.emplace_back(int16_t{0});
  }
  sql += " and " + dialect.AmongNumbersParameter("UniqueID");
  values.emplace_back(dialect.NumberList(ids));
  const int64_t changed = connection->provider().executePrepared(sql, values);
  // If a key is listed twice, or a row has changed status or is gone, fewer rows change than there
  // are keys. For example, 500 keys and 499 rows changed raise the error.
  if (changed != static_cast<int64_t>(ids.size()))
    ado::Raise(ado::errors::RowChanged, kSource,
               "A citation of this group was changed or deleted by another user while it was being written: the "
               "group was left as it was (the groups before it are saved). Run the step again to go on from there.");
}

}  // namespace tw
