// The broker fixture: a fresh broker per test, on a fresh database of its backend.
#include "testsupport/BrokerFixture.h"

#include "common/Requests.h"

namespace tw::test {

BrokerTestBase::BrokerTestBase(ado::Backend backend) : database(backend) {
  Clock::Set(DateSerial(2024, 3, 5) + TimeSerial(14, 30, 0));
  broker = Broker::Create();
  broker->SetListener(&listener);
}

BrokerTestBase::~BrokerTestBase() {
  broker.reset();
  LibraryState::Release();
  Clock::Set(std::nullopt);
}

void BrokerTestBase::OpenDatabase(const TestDatabase& db) {
  Variant result = broker->Request(bkrDB_Open, {Variant(db.connectionString())});
  ASSERT_EQ(result.TypeName(), "Connection") << (boxes.empty() ? "" : boxes.shown(0).prompt);
  boxes.clear();
  listener.events.clear();
}

void BrokerTestBase::OpenUpgradedDatabase() {
  ASSERT_NO_FATAL_FAILURE(OpenUpgraded(*broker, database));
  ASSERT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  listener.events.clear();
}

void OpenUpgraded(Broker& broker, const TestDatabase& db) {
  ASSERT_EQ(broker.Request(bkrDB_Open, {Variant(db.connectionString())}).TypeName(), "Connection");
  // The broker reads no key of the upgrade: the program's version is passed as start-up does.
  broker.Request(bkrDB_Upgrade, {Variant(int16_t{1}), Variant(int16_t{2}), Variant(int16_t{57})});
}

}  // namespace tw::test
