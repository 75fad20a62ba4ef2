// The wait of a program's statements for another program that writes the database (a
// HotSync, another workstation's save, a batch): bounded, said while it lasts, and ended in
// words.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "broker/BrokerEvents.h"

namespace ado {
class LockWaitWatcher;
}

namespace tw {

/// How long a statement of the broker's connection waits for another program's lock, in
/// seconds, as the README states it: a save waits for a HotSync's step up to this, then
/// gives up with "Another program kept the database busy…", having written nothing.
inline constexpr int32_t kDatabaseLockWaitSeconds = 30;

/// The wait in force: kDatabaseLockWaitSeconds, or the whole seconds TARNWICK_LOCK_WAIT_SECONDS
/// names (a test's short bound), or what SetDatabaseLockWait set last. Read when a connection
/// opens.
int32_t DatabaseLockWait();
/// Sets the wait of connections opened from now on (tests); 0 goes back to the above. Answers
/// the one set before.
int32_t SetDatabaseLockWait(int32_t seconds);

/// What a program says while it waits, once the wait has lasted a moment.
inline constexpr const char* kWaitingForAnotherProgram =
    "Waiting for another program (a HotSync?) that is writing the database...";

/// What a program says while a statement has run some seconds and whether it waits for another
/// program cannot be known (on PostgreSQL, a program that could not have its second connection).
inline constexpr const char* kWaitingForTheDatabase =
    "Waiting for the database to answer (another program may be writing it)...";

/// How long a statement runs before a wait that cannot be known as one for another program is
/// shown: a long search may take as long, and is shown so too, as a wait the clerk may stop.
inline constexpr int32_t kUnsureWaitShownAfterMs = 2000;

/// The watcher the broker gives its connection: for the first moment of a wait it has the
/// current broker's listener repaint (BrokerEvents::Repaint), then it shows the wait
/// (BrokerEvents::StopWaiting with kWaitingForAnotherProgram) and stops it once the listener
/// answers that the clerk cancelled; the end of a shown wait closes it. A statement whose wait
/// cannot be known as one (LockWaitWatcher::Unsure) is painted through the same way and shown
/// after kUnsureWaitShownAfterMs with kWaitingForTheDatabase, stopped and closed alike. A
/// statement that reads or computes for half a second or more (LockWaitWatcher::Computing) is
/// painted through from then on and never shown: it is the program's own work, not a wait for
/// another program.
std::shared_ptr<ado::LockWaitWatcher> ListenerLockWaits();

/// A listener for a program without a window: says on standard error, once per wait, that it
/// waits and for what (after `prefix`), and never stops a wait.
class WaitsOnStandardError final : public BrokerEvents {
 public:
  explicit WaitsOnStandardError(std::string prefix = {}) : prefix_(std::move(prefix)) {}
  void StatusNotify(int16_t&, std::string&, float&) override {}
  bool StopWaiting(const std::string& what) override;

 private:
  std::string prefix_;
  bool said_ = false;
};

}  // namespace tw
