// One HotSync of one handheld as the HotSync Manager runs it: the handheld folder, the
// Sync Manager that answers the conduit's calls, and the HotSync log of the run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/palm/HandheldFolder.h"
#include "platform/palm/SyncManager.h"

namespace tw::palm {

/// One entry of the HotSync log.
struct HotSyncLogEntry {
  std::string text;
  int32_t activity = -1;
};

/// Opened by the HotSync Manager around the conduit calls of one HotSync. While it lives it
/// is the current session that the calls of SyncApi.h work on; only one can be open.
class HotSyncSession {
 public:
  /// Opens the session on a handheld folder; raises tw::Error when one is open already.
  explicit HotSyncSession(HandheldFolder& handheld);
  /// Closes the databases a conduit left open (writing them back) and ends the session.
  ~HotSyncSession();
  HotSyncSession(const HotSyncSession&) = delete;
  HotSyncSession& operator=(const HotSyncSession&) = delete;

  /// The open session, or null.
  static HotSyncSession* Current();

  HandheldFolder& handheld() { return handheld_; }
  SyncManager& syncManager() { return sync_; }

  void addLogEntry(std::string text, int32_t activity);
  const std::vector<HotSyncLogEntry>& log() const { return log_; }

 private:
  HandheldFolder& handheld_;
  SyncManager sync_;
  std::vector<HotSyncLogEntry> log_;
};

}  // namespace tw::palm
