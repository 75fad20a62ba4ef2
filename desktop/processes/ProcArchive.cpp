#include "desktop/processes/ProcArchive.h"

#include <optional>
#include <string>

#include "broker/Broker.h"
#include "common/Enums.h"
#include "common/Requests.h"
#include "desktop/processes/ProcessHelpers.h"
#include "desktop/shell/StartUp.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/StoredBeforeWait.h"

namespace tw {

const ClosedStatusPass kClosedStatusPasses[4] = {
    {eTicketFullyPaid, "Archiving Fully Paid", "Removing Owner Info Fully Paid", "Dropping old Fully Paid"},
    {eTicketVoid, "Archiving Voided", "Removing Owner Info Voided", "Dropping old Voided"},
    {eTicketFullyPaidCRC, "Archiving Fully Paid CRC", "Removing Owner Info Fully Paid CRC",
     "Dropping old Fully Paid CRC"},
    {eTicketCancelled, "Archiving Cancelled", "Removing Owner Info Cancelled", "Dropping old Cancelled"},
};

int32_t ConfiguredDays(int32_t element) {
  const Variant value =
      process::ValueOf(GetBroker().Request(bkrConfig_Get_Value, {Variant(int32_t{eCfgDays}), Variant(element)}));
  if (value.isEmpty() || value.isNull() || (value.isString() && value.str().empty())) return 0;
  return value.toInteger();
}

std::shared_ptr<ado::Recordset> ClosedCitations(int32_t status, int32_t days, bool archivedToo) {
  std::vector<Variant> keys = {Variant(status), Variant(days)};
  if (archivedToo) keys.push_back(Variant(int32_t{1}));
  return process::RecordsetOf(GetBroker().Request(bkrCitation_Status_Days, keys));
}

bool ProcArchive::Mark() {
  int32_t archived = 0;
  bool done = true;
  for (const ClosedStatusPass& pass : kClosedStatusPasses) {
    AddLog(pass.archiveLine);
    int32_t written = 0;
    // The passes before are stored: a wait that ends this one says so, never "nothing was saved".
    std::optional<ado::StoredBeforeWait> before;
    if (archived > 0)
      before.emplace(std::to_string(archived) +
                     (archived == 1 ? " citation archived before the wait is"
                                    : " citations archived before the wait are") +
                     " saved, the rest are not. Archive again when it has finished");
    done = WriteInTransaction(std::string(), [&] {
      const auto rows = ClosedCitations(pass.status, ConfiguredDays(eDaysArchive), false);
      const int32_t count = rows->RecordCount();
      for (int32_t value = 1; !rows->Eof(); rows->MoveNext(), ++value) {
        UpdateProgress(value, count);
        rows->Fields("archived").setValue(Variant(int16_t{1}));
        rows->Update();
        ++written;
      }
      rows->Close();
    });
    if (!done) break;
    archived += written;
  }
  setAffected(archived);
  if (done) StepDone();
  LogFinished();
  return done;
}

}  // namespace tw
