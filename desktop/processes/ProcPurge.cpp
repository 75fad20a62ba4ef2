/*
 * Runs two rounds over the closed-status passes: first it clears owner data past the
 * ownership-data age, then it deletes citations past the deletion age, which is held to at least
 * sixty days. The first pass that does not end Done stops everything. Only a full run marks the
 * step done, and the finish is logged either way.
 */
#include "desktop/processes/ProcPurge.h"

#include <climits>

#include "broker/ClosedCitations.h"
#include "common/Enums.h"
#include "desktop/processes/ProcArchive.h"

namespace tw {
namespace {

// The deletion age is never below two months, whatever the configuration says.
constexpr int32_t kLeastDeletionDays = 60;

}  // namespace

bool ProcPurge::Mark() {
  GroupsEnded ended = GroupsEnded::Done;
  for (const ClosedStatusPass& pass : kClosedStatusPasses) {
    ended = RunPass(pass.ownerLine, pass.status, eDaysOwnershipData, INT32_MIN, true, ClosedWrite::ClearOwnerData,
                    &HoldsOwnerData);
    if (ended != GroupsEnded::Done) break;
  }
  // Deletion begins only when every owner-data pass ended Done.
  if (ended == GroupsEnded::Done) {
    for (const ClosedStatusPass& pass : kClosedStatusPasses) {
      ended = RunPass(pass.dropLine, pass.status, eDaysDelete, kLeastDeletionDays, true, ClosedWrite::Delete);
      if (ended != GroupsEnded::Done) break;
    }
  }
  if (ended == GroupsEnded::Done) StepDone();
  LogFinished();
  return ended == GroupsEnded::Done;
}

}  // namespace tw
