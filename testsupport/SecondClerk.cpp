// Clerks on threads of their own, and the lineup of their reads.
#include "testsupport/SecondClerk.h"

#include <chrono>
#include <memory>
#include <utility>

#include "broker/Broker.h"
#include "broker/BrokerTransaction.h"
#include "broker/LibraryState.h"
#include "common/Requests.h"
#include "common/Variant.h"
#include "platform/ado/Recordset.h"
#include "testsupport/BrokerFixture.h"
#include "testsupport/TestDatabase.h"

namespace tw::test {

// The predicate makes Hold return at once after Release and guards against spurious wakeups.
void Lineup::Hold() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return released_; });
}

// The flag is never reset, so every later Hold passes too.
void Lineup::Release() {
  std::lock_guard lock(mutex_);
  released_ = true;
  changed_.notify_all();
}

void Lineup::Notify() {
  // Takes the mutex so a notification cannot slip in between a waiter's check and its wait.
  std::lock_guard lock(mutex_);
  changed_.notify_all();
}

// happened() is called with the mutex held. The 5 ms timed wait re-checks conditions that nobody
// notifies, such as a database lock wait.
void Lineup::WaitUntil(const std::function<bool()>& happened) {
  std::unique_lock lock(mutex_);
  while (!happened()) changed_.wait_for(lock, std::chrono::milliseconds(5));
}

void Clerk::Start(Lineup& lineup, std::function<void(Broker&)> work, std::function<void()> afterRead, int reads) {
  // Set before the thread starts, so Run's notes always reach the lineup.
  lineup_ = &lineup;
  thread_ = std::thread([this, work = std::move(work), afterRead = std::move(afterRead), reads] {
    Run(work, afterRead, reads);
  });
}

void Clerk::Join() {
  if (thread_.joinable()) thread_.join();
}

void Clerk::Run(std::function<void(Broker&)> work, std::function<void()> afterRead, int reads) {
  auto note = [this](std::atomic<bool>& flag) {
    flag = true;
    lineup_->Notify();
  };
  {
    // The broker lives in this block, so it is destroyed before LibraryState::Release and before
    // done is set.
    std::shared_ptr<Broker> broker = Broker::Create();
    if (broker->Request(bkrDB_Open, {Variant(database_.connectionString())}).TypeName() == "Connection") {
      RecordingListener listener;
      int ended = 0;
      listener.onStatus = [&](int16_t state) {
        // Counts status 0 reports made while a broker transaction is open, until read is set. With
        // reads = 2, the second such report sets read and runs afterRead, which can hold the clerk
        // inside its transaction.
        if (state != 0 || !BrokerTransaction::IsOpen() || read) return;
        if (++ended < reads) return;
        note(read);
        if (afterRead) afterRead();
      };
      broker->SetListener(&listener);
      note(entered);
      work(*broker);
      broker->SetListener(nullptr);
    } else {
      // On this path entered is never set, but done still is, so the test's waits end.
      failure = "the clerk's broker did not open the database";
    }
  }
  LibraryState::Release();
  note(done);
}

bool AnotherSessionWaitsForALock(const TestDatabase& database) {
  // Only PostgreSQL is queried. The query counts other sessions on the same database whose wait
  // event type is a lock.
  if (database.backend() != ado::Backend::PostgreSQL) return false;
  auto connection = database.open();
  auto rs = ado::Recordset::Create();
  rs->Open("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
           "AND wait_event_type = 'Lock' AND pid <> pg_backend_pid()",
           connection);
  const bool waiting = rs->Fields(0).Value().toLong() != 0;
  rs->Close();
  connection->Close();
  return waiting;
}

void LineUp(const TestDatabase& database, Clerk& first, std::function<void(Broker&)> firstWork, int firstReads,
            Clerk& second, std::function<void(Broker&)> secondWork, int secondReads) {
  Lineup lineup;
  // The first clerk holds in afterRead on its own thread, still inside its transaction. If it ends
  // without that read, it is released and the test fails.
  first.Start(lineup, std::move(firstWork), [&] { lineup.Hold(); }, firstReads);
  lineup.WaitUntil([&] { return first.read || first.done; });
  if (!first.read) {
    lineup.Release();
    ADD_FAILURE() << "the first clerk's read never came";
    return;
  }
  second.Start(lineup, std::move(secondWork), {}, secondReads);
  lineup.WaitUntil([&] {
    if (second.read || second.done) return true;
    // On SQLite, the second clerk having begun is enough.
    if (database.backend() == ado::Backend::SQLite) return second.entered.load();
    return AnotherSessionWaitsForALock(database);
  });
  // Releasing lets the first clerk commit; only then can the held second clerk proceed, so both
  // joins end.
  lineup.Release();
  first.Join();
  second.Join();
}

}  // namespace tw::test
