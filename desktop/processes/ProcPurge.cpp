#include "desktop/processes/ProcPurge.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "common/Enums.h"
#include "desktop/processes/ProcArchive.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/StoredBeforeWait.h"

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
  int32_t affected = 0;
  bool done = true;
  // One pass: the rows of a status past an age, each handed to `write`, in one transaction.
  auto runPass = [&](const char* line, int32_t status, int32_t element, int32_t leastDays,
                     const std::function<bool(ado::Recordset&)>& write) {
    AddLog(line);
    int32_t written = 0;
    // The passes before are stored: a wait that ends this one says so, never "nothing was saved".
    std::optional<ado::StoredBeforeWait> before;
    if (affected > 0)
      before.emplace(std::to_string(affected) +
                     (affected == 1 ? " citation purged before the wait is" : " citations purged before the wait are") +
                     " saved, the rest are not. Purge again when it has finished");
    done = WriteInTransaction(std::string(), [&] {
      const auto rows = ClosedCitations(status, std::max(ConfiguredDays(element), leastDays), true);
      const int32_t count = rows->RecordCount();
      for (int32_t value = 1; !rows->Eof(); rows->MoveNext(), ++value) {
        UpdateProgress(value, count);
        if (write(*rows)) ++written;
      }
      rows->Close();
    });
    if (done) affected += written;
    return done;
  };
  for (const ClosedStatusPass& pass : kClosedStatusPasses) {
    if (!runPass(pass.ownerLine, pass.status, eDaysOwnershipData, std::numeric_limits<int32_t>::min(), &ClearOwnerData)) break;
  }
  if (done) {
    for (const ClosedStatusPass& pass : kClosedStatusPasses) {
      if (!runPass(pass.dropLine, pass.status, eDaysDelete, kLeastDeletionDays, [](ado::Recordset& row) {
            row.Delete();
            return true;
          }))
        break;
    }
  }
  setAffected(affected);
  if (done) StepDone();
  LogFinished();
  return done;
}

}  // namespace tw
