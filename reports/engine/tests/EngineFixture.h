// An engine on a real broker of each backend, with a small table of rows and a recording
// device of fixed metrics (characters 0.1 in wide, lines 0.2 in high).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/Error.h"
#include "common/Requests.h"
#include "reports/engine/RecordingDevice.h"
#include "reports/engine/RptEngine.h"
#include "testsupport/BrokerFixture.h"
#include "testsupport/ReportEvents.h"

namespace tw::test {

class EngineTest : public BrokerDatabaseTest {
 public:
  /// A row of table rpt_rows: two keys and its number (its order).
  struct Row {
    std::string k2;
    std::string k1;
    int n = 0;
  };

 protected:
  EngineTest();
  ~EngineTest() override;

  /// Fills table rpt_rows (k2, k1 text; n integer; d timestamp) with rows of keys and numbers.
  void Fill(const std::vector<Row>& rows);
  /// Runs the engine onto the recording device over rpt_rows in n order (a printer run of
  /// every page unless a range is given); answers whether it was cancelled.
  bool Run(int16_t from = 0, int16_t thru = 0);
  int16_t pageCount = 0;

  std::shared_ptr<rpt::RecordingDevice> device;
  std::unique_ptr<rpt::RptEngine> engine;
  std::unique_ptr<ReportEvents> events;
};

}  // namespace tw::test
