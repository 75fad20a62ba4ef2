// The one open HotSync session of the process, which the SyncApi calls work on.
#include "platform/palm/HotSyncSession.h"

#include <atomic>
#include <utility>

#include "common/Error.h"

namespace tw::palm {

namespace {
std::atomic<HotSyncSession*> current{nullptr};
}  // namespace

HotSyncSession::HotSyncSession(HandheldFolder& handheld) : handheld_(handheld), sync_(handheld) {
  HotSyncSession* none = nullptr;
  if (!current.compare_exchange_strong(none, this))
    throw Error(err::InvalidProcedureCall, "A HotSync session is open already", "HotSyncSession");
}

HotSyncSession::~HotSyncSession() {
  // The Sync Manager member writes back what a conduit left open when it is destroyed,
  // right after this body; no call reaches this session any more by then.
  HotSyncSession* self = this;
  current.compare_exchange_strong(self, nullptr);
}

HotSyncSession* HotSyncSession::Current() { return current.load(); }

void HotSyncSession::addLogEntry(std::string text, int32_t activity) {
  log_.push_back(HotSyncLogEntry{std::move(text), activity});
}

}  // namespace tw::palm
