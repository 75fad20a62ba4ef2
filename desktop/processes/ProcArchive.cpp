#include "desktop/processes/ProcArchive.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "broker/Broker.h"
#include "broker/ClosedCitations.h"
#include "common/Enums.h"
#include "common/Error.h"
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

namespace {

// The rows of a pass's first page; later pages hold what about kGroupTime of work took, within
// kLeastRows and kMostRows. A page's rows are written by one statement, so a page of many
// thousands still fits the time; the bound keeps a page's rows in memory to a few megabytes,
// and the fewer the pages, the fewer the pauses between them on the embedded database.
constexpr int32_t kFirstRows = 500;
constexpr int32_t kLeastRows = 100;
constexpr int32_t kMostRows = 20000;
constexpr auto kGroupTime = std::chrono::milliseconds(500);
// The stretch of UniqueIDs a page looks through at most: a status of few citations among many
// costs each page no more than this much of the index.
constexpr int64_t kIdsPerPage = 50000;

}  // namespace

clsProcessBase::GroupsEnded ClosedCitationsProcess::RunPass(const char* line, int32_t status, int32_t element,
                                                            int32_t leastDays, bool archivedToo, ClosedWrite write,
                                                            const std::function<bool(ado::Recordset&)>& takes) {
  AddLog(line);
  Broker& broker = GetBroker();
  // The groups committed before, of this pass and the passes before it, are stored: a wait
  // that ends a later one says so, never "nothing was saved".
  std::optional<ado::StoredBeforeWait> stored;
  auto tellStored = [&](int32_t committed) {
    if (committed <= 0) return;
    stored.reset();
    stored.emplace(std::to_string(committed) + " citation" + (committed == 1 ? " " : "s ") + DoneWord() +
                   " before the wait " + (committed == 1 ? "is" : "are") + " saved, the rest are not. " + AgainWord() +
                   " again when it has finished");
  };
  tellStored(written_);
  const Variant archived(int32_t{archivedToo ? 1 : 0});
  // The pass's size: how many citations (the bar's maximum) and where they lie among the
  // UniqueIDs. One short statement outside any transaction, named before it runs.
  ShowStretch(kReadingCitationsStretch);
  int32_t days = 0, total = 0;
  Variant firstId, lastId;
  std::string failure;
  try {
    days = std::max(ConfiguredDays(element), leastDays);
    const auto span = process::RecordsetOf(broker.Request(
        bkrCitation_Status_Days, {Variant(status), Variant(days), archived, Variant(int32_t{0}), Variant(int32_t{-1})}));
    if (!span->Eof()) {
      total = span->Fields("Citations").Value().toLong();
      firstId = span->Fields("FirstID").Value();
      lastId = span->Fields("LastID").Value();
    }
    span->Close();
  } catch (const Error& e) {
    failure = e.description();
  } catch (const std::exception& e) {
    failure = e.what();
  }
  if (!failure.empty()) {
    StepFailed(failure);
    process::ShowProcessError(failure);
    return GroupsEnded::Failed;
  }
  ShowStretch(line);
  // Nothing to do: the stretch is done at once.
  if (total == 0 || firstId.isNull() || firstId.isEmpty() || lastId.isNull() || lastId.isEmpty()) {
    UpdateProgress(1, 1);
    return GroupsEnded::Done;
  }

  const int64_t last = lastId.toLong();
  int64_t after = static_cast<int64_t>(firstId.toLong()) - 1;
  int32_t rows = kFirstRows;
  int32_t done = 0;
  int32_t pending = 0;  // written in the group under way, counted once it is committed
  const GroupsEnded ended = WriteInGroups(
      std::string(),
      [&] {
        written_ += std::exchange(pending, 0);
        const auto began = std::chrono::steady_clock::now();
        const int64_t through = after + kIdsPerPage < last ? after + kIdsPerPage : 0;
        const auto page = process::RecordsetOf(broker.Request(
            bkrCitation_Status_Days, {Variant(status), Variant(days), archived, Variant(static_cast<int32_t>(after)),
                                      Variant(rows), Variant(static_cast<int32_t>(through))}));
        const int32_t read = page->RecordCount();
        int64_t reached = after;
        std::vector<int32_t> ids;
        ids.reserve(static_cast<size_t>(read));
        for (; !page->Eof(); page->MoveNext()) {
          UpdateProgress(++done, std::max(done, total));
          reached = page->Fields("UniqueID").Value().toLong();
          if (!takes || takes(*page)) ids.push_back(static_cast<int32_t>(reached));
        }
        page->Close();
        // The page's rows stay locked (or the database held) until the commit: one statement
        // writes those it takes, as they were read.
        WriteClosedCitations(write, status, ids);
        pending += static_cast<int32_t>(ids.size());
        // A full page goes on after its last row; a short one has taken all up to its end.
        after = read == rows ? reached : (through != 0 ? through : last);
        const auto took = std::chrono::steady_clock::now() - began;
        if (read > 0) {
          const double perRow = std::chrono::duration<double>(took).count() / read;
          const double fits = perRow > 0 ? std::chrono::duration<double>(kGroupTime).count() / perRow : kMostRows;
          rows = static_cast<int32_t>(std::clamp<double>(fits, kLeastRows, kMostRows));
        }
        return after < last;
      },
      [&] {
        tellStored(written_ + pending);
        UpdateProgress(done, std::max(done, total));
      });
  if (ended != GroupsEnded::Failed) written_ += pending;
  setAffected(written_);
  // A pass done shows its bar full, though a citation counted at first (paid back, say) has
  // left the selection since.
  if (ended == GroupsEnded::Done) UpdateProgress(std::max(done, total), std::max(done, total));
  return ended;
}

bool ProcArchive::Mark() {
  GroupsEnded ended = GroupsEnded::Done;
  for (const ClosedStatusPass& pass : kClosedStatusPasses) {
    ended = RunPass(pass.archiveLine, pass.status, eDaysArchive, INT32_MIN, false, ClosedWrite::Archive);
    if (ended != GroupsEnded::Done) break;
  }
  if (ended == GroupsEnded::Done) StepDone();
  LogFinished();
  return ended == GroupsEnded::Done;
}

}  // namespace tw
