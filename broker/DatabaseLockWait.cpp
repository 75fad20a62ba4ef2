// The broker's wait for another program's lock.
#include "broker/DatabaseLockWait.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "broker/Broker.h"
#include "broker/LibraryState.h"
#include "common/ClerkAction.h"
#include "platform/ado/Provider.h"

namespace tw {

namespace {

// A wait shorter than this (most of them: a commit about to end) is not shown, only painted
// through.
constexpr std::chrono::milliseconds kShownAfter(500);
// A statement of the program's own that has run this long (a count over a city's year) has the
// windows drawn while it runs on. The many shorter ones run through as ever: the program's own
// work queued meanwhile waits for the end of the statement it would otherwise cut into.
constexpr std::chrono::milliseconds kPaintedAfter(500);

int32_t& SetWait() {
  static int32_t seconds = 0;
  return seconds;
}

BrokerEvents* CurrentListener() {
  const std::shared_ptr<Broker>& broker = LibraryState::Current().CurrentBroker;
  return broker ? broker->Listener() : nullptr;
}

// Whether the clerk's action under way has had a read end its wait already (stopped, or run
// out): its later reads do not wait again, nor show another wait. A save's transaction waits
// as ever: its own words say what it stored.
bool ActionStoppedReading() {
  return !ClerkAction::ReadWaitEnded().empty() && LibraryState::Current().transactionDepth == 0;
}

class ListenerWaits final : public ado::LockWaitWatcher {
 public:
  bool Waiting(std::chrono::milliseconds waited) override {
    if (!shown_ && ActionStoppedReading()) return false;
    BrokerEvents* listener = CurrentListener();
    if (!listener) return true;
    if (!shown_ && waited < kShownAfter) {
      listener->Repaint();
      return true;
    }
    shown_ = true;
    return !listener->StopWaiting(kWaitingForAnotherProgram);
  }

  bool Unsure(std::chrono::milliseconds ran) override {
    if (!shown_ && ActionStoppedReading()) return false;
    BrokerEvents* listener = CurrentListener();
    if (!listener) return true;
    if (!shown_ && ran < std::chrono::milliseconds(kUnsureWaitShownAfterMs)) {
      listener->Repaint();
      return true;
    }
    shown_ = true;
    return !listener->StopWaiting(kWaitingForTheDatabase);
  }

  // A statement that reads or computes for a while (a count over a city's year): the window
  // is drawn meanwhile, and the clerk's keys stay queued for when it is done.
  void Computing(std::chrono::milliseconds ran) override {
    if (ran < kPaintedAfter) return;
    if (BrokerEvents* listener = CurrentListener()) listener->Repaint();
  }

  void WaitOver() override {
    if (!std::exchange(shown_, false)) return;
    if (BrokerEvents* listener = CurrentListener()) listener->StopWaiting({});
  }

 private:
  bool shown_ = false;
};

}  // namespace

int32_t DatabaseLockWait() {
  if (SetWait() > 0) return SetWait();
  if (const char* named = std::getenv("TARNWICK_LOCK_WAIT_SECONDS")) {
    char* end = nullptr;
    const long seconds = std::strtol(named, &end, 10);
    if (end != named && *end == '\0' && seconds > 0 && seconds <= 3600) return static_cast<int32_t>(seconds);
  }
  return kDatabaseLockWaitSeconds;
}

int32_t SetDatabaseLockWait(int32_t seconds) {
  return std::exchange(SetWait(), seconds > 0 ? seconds : 0);
}

std::shared_ptr<ado::LockWaitWatcher> ListenerLockWaits() { return std::make_shared<ListenerWaits>(); }

bool WaitsOnStandardError::StopWaiting(const std::string& what) {
  if (what.empty()) {
    said_ = false;
    return false;
  }
  if (!said_) {
    std::fprintf(stderr, "%s%s\n", prefix_.c_str(), what.c_str());
    std::fflush(stderr);
  }
  said_ = true;
  return false;
}

}  // namespace tw
