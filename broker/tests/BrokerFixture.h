// A broker under test: a fresh Broker with a recording listener, every box recorded, the
// clock fixed, and the library's state released afterwards so tests do not share a connection.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "broker/BrokerEvents.h"
#include "broker/LibraryState.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "testsupport/RecordedBoxes.h"
#include "testsupport/TempDir.h"
#include "testsupport/TestDatabase.h"

namespace tw::test {

/// Records the broker's events as texts: "1 Please Wait...", "0 ", "transaction open",
/// "transaction closed"; optional hooks run inside the events, as the program's would.
class RecordingListener : public BrokerEvents {
 public:
  void StatusNotify(int16_t& State, std::string& Message, float& Percentage) override {
    events.push_back(std::to_string(State) + " " + Message);
    if (Percentage != 0) events.push_back("non-zero percentage");
    if (onStatus) onStatus(State);
  }
  void TransactionNotify(bool open) override {
    events.push_back(open ? "transaction open" : "transaction closed");
    if (onTransaction) onTransaction(open);
  }

  std::vector<std::string> events;
  std::function<void(int16_t)> onStatus;
  std::function<void(bool)> onTransaction;
};

class BrokerTest : public ::testing::Test {
 protected:
  BrokerTest() {
    Clock::Set(DateSerial(2024, 3, 5) + TimeSerial(14, 30, 0));
    broker = Broker::Create();
    broker->SetListener(&listener);
  }
  ~BrokerTest() override {
    broker.reset();
    LibraryState::Release();
    Clock::Set(std::nullopt);
  }

  /// Opens a database through bkrDB_Open (the test's own one by default) and fails the
  /// test when it does not open.
  void OpenDatabase() { OpenDatabase(database); }
  void OpenDatabase(const TestDatabase& db) {
    Variant result = broker->Request(1, {Variant(db.connectionString())});
    ASSERT_EQ(result.TypeName(), "Connection") << (boxes.empty() ? "" : boxes.shown(0).prompt);
    boxes.clear();
    listener.events.clear();
  }

  TempDir temp;
  TestDatabase database;
  RecordedBoxes boxes;
  RecordingListener listener;
  std::shared_ptr<Broker> broker;
};

}  // namespace tw::test
