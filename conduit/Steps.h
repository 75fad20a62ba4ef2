// The steps of a HotSync run, in the order SyncAll runs them. Each step class lives in a
// file of its own; these make them for the run.
#pragma once

#include <memory>

#include "conduit/SyncStep.h"

namespace tw::conduit {

std::unique_ptr<SyncStep> MakeSyncHandheld(SyncSession& session);
std::unique_ptr<SyncStep> MakeSyncOfficer(SyncSession& session);
std::unique_ptr<SyncStep> MakeSyncConfig(SyncSession& session);
std::unique_ptr<SyncStep> MakeSyncOrdinance(SyncSession& session);
std::unique_ptr<SyncStep> MakeSyncPlate(SyncSession& session);
std::unique_ptr<SyncStep> MakeSyncEChalk(SyncSession& session);
std::unique_ptr<SyncStep> MakeSyncCitation(SyncSession& session);
std::unique_ptr<SyncStep> MakeSyncBook(SyncSession& session);
/// The last step of a run; its outcome never changes the run's result.
void SyncPreferences();

}  // namespace tw::conduit
