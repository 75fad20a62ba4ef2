// Two workstations at once, for the tests of what happens when clerks meet on one row: a
// clerk works through a broker and connection of its own on a thread of its own, and the
// test lines its reads up against another clerk's.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tw {
class Broker;
}

namespace tw::test {

class TestDatabase;

/// Where the test and its clerks wait for each other: a clerk held at the gate waits until
/// the test releases it; the test waits until what it looks for has happened.
class Lineup {
 public:
  /// Waits until Release() (at once when it came already).
  void Hold();
  /// Lets every held clerk, and every later one, go on.
  void Release();
  /// Wakes the test's WaitUntil to look again.
  void Notify();
  /// Waits until `happened()` holds. It is asked again every few milliseconds too, since a
  /// database server tells no one when a session starts to wait for a lock.
  void WaitUntil(const std::function<bool()>& happened);

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
};

/// A clerk at a workstation of its own. Its work runs on its own thread with a broker opened
/// on the test's database (already brought to the current schema).
class Clerk {
 public:
  explicit Clerk(const TestDatabase& database) : database_(database) {}
  ~Clerk() { Join(); }
  Clerk(const Clerk&) = delete;
  Clerk& operator=(const Clerk&) = delete;

  /// Starts `work`. `afterRead` (when given) runs on the clerk's thread, inside its
  /// transaction, when the `reads`-th request to end inside a broker transaction has ended:
  /// the read the test lines up. Every change of the flags below is told to `lineup`.
  void Start(Lineup& lineup, std::function<void(Broker&)> work, std::function<void()> afterRead = {},
             int reads = 1);
  void Join();

  std::atomic<bool> entered{false};  // its work has begun
  std::atomic<bool> read{false};     // its lined-up read has ended
  std::atomic<bool> done{false};     // its work has ended
  std::string failure;               // why the broker did not open, when it did not

 private:
  void Run(std::function<void(Broker&)> work, std::function<void()> afterRead, int reads);

  const TestDatabase& database_;
  Lineup* lineup_ = nullptr;
  std::thread thread_;
};

/// Whether a session other than the one `database` answers through is waiting for a lock:
/// how a test sees on PostgreSQL that a clerk is held. Always false on SQLite, whose
/// transactions wait for the write lock inside the client library.
bool AnotherSessionWaitsForALock(const TestDatabase& database);

/// Lines two clerks up on one row: `first` starts and is held right after its lined-up read
/// until `second` has made its own read too, has ended, or is held back by the database
/// (PostgreSQL: its session waits for a lock; SQLite: it has begun, and a second writing
/// transaction cannot begin while the first is open). Then both end.
void LineUp(const TestDatabase& database, Clerk& first, std::function<void(Broker&)> firstWork, int firstReads,
            Clerk& second, std::function<void(Broker&)> secondWork, int secondReads = 1);

}  // namespace tw::test
