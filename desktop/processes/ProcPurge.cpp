#include "desktop/processes/ProcPurge.h"

#include <climits>
#include <string>

#include "common/Enums.h"
#include "desktop/processes/ProcArchive.h"
#include "platform/ado/Recordset.h"

namespace tw {
namespace {

constexpr const char* kPurged = "PURGED";
// The deletion age is never below two months, whatever the configuration says.
constexpr int32_t kLeastDeletionDays = 60;

constexpr const char* kTextColumns[] = {"OwnerFName",       "OwnerMName",     "OwnerAddr1", "OwnerAddr2",
                                        "OwnerCity",        "OwnerState",     "OwnerPostal", "OwnerPhone",
                                        "OwnerFax",         "OwnerEMail",     "OwnerSex",   "OwnerDriverLicense",
                                        "OperatorEmployer", "OperatorEmplAddr"};
constexpr const char* kNumberColumns[] = {"OperatorRace", "OperatorWeight", "OperatorHeight", "OperatorDLState",
                                          "OperatorCDL",  "OperatorCMV",    "OperatorHazMat", "OperatorCustody"};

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

bool ClearOwnerData(ado::Recordset& row) {
  const Variant last = row.Fields("OwnerLName").Value();
  bool holds = !Blank(last) && last.toText() != kPurged;
  for (const char* column : kTextColumns) holds = holds || HoldsText(row, column);
  for (const char* column : kNumberColumns) holds = holds || HoldsNumber(row, column);
  holds = holds || HoldsNumber(row, "OwnerDOB");
  if (!holds) return false;
  row.Fields("OwnerLName").setValue(Variant(std::string(kPurged)));
  for (const char* column : kTextColumns) row.Fields(column).setValue(Variant(std::string()));
  for (const char* column : kNumberColumns) row.Fields(column).setValue(Variant(int16_t{0}));
  row.Fields("OwnerDOB").setValue(Variant::Date(0));
  row.Update();
  return true;
}

bool ProcPurge::Mark() {
  GroupsEnded ended = GroupsEnded::Done;
  for (const ClosedStatusPass& pass : kClosedStatusPasses) {
    ended = RunPass(pass.ownerLine, pass.status, eDaysOwnershipData, INT32_MIN, true, &ClearOwnerData);
    if (ended != GroupsEnded::Done) break;
  }
  if (ended == GroupsEnded::Done) {
    for (const ClosedStatusPass& pass : kClosedStatusPasses) {
      ended = RunPass(pass.dropLine, pass.status, eDaysDelete, kLeastDeletionDays, true, [](ado::Recordset& row) {
        row.Delete();
        return true;
      });
      if (ended != GroupsEnded::Done) break;
    }
  }
  if (ended == GroupsEnded::Done) StepDone();
  LogFinished();
  return ended == GroupsEnded::Done;
}

}  // namespace tw
