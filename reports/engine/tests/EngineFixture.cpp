/*
 * Sets up each engine test: a recording device of fixed metrics, an engine with its event hooks,
 * and a table rpt_rows that the engine reads in n order. The broker becomes the report broker for
 * the test's life, and the destructor resets it.
 */
#include "reports/engine/tests/EngineFixture.h"

#include "common/Requests.h"

namespace tw::test {

EngineTest::EngineTest()
    : device(std::make_shared<rpt::RecordingDevice>(true, rpt::RecordingDevice::FixedMetrics{})),
      engine(std::make_unique<rpt::RptEngine>()),
      events(std::make_unique<ReportEvents>(*engine)) {
  OpenDatabase();
  broker->Request(bkrDB_Query, {Variant("CREATE TABLE rpt_rows (k2 VARCHAR(10), k1 VARCHAR(10), n INTEGER, d TIMESTAMP)")});
  rpt::ReportBroker() = broker;
  engine->SQLSource = "SELECT * FROM rpt_rows ORDER BY n";
  engine->UseDevice(device);
}

EngineTest::~EngineTest() { rpt::ReportBroker().reset(); }

void EngineTest::Fill(const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    broker->Request(bkrDB_Query, {Variant("INSERT INTO rpt_rows (k2, k1, n) VALUES ('" + r.k2 + "', '" + r.k1 +
                                          "', " + std::to_string(r.n) + ")")});
  }
  // A box raised while inserting fails the test, and the message names its prompt.
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

bool EngineTest::Run(int16_t from, int16_t thru) {
  engine->UseDevice(device);
  return engine->RunReport(from, thru, pageCount);
}

}  // namespace tw::test
