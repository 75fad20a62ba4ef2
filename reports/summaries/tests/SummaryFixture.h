// A summary report run as the reports process runs one (Init with the broker, parameter
// values into GetParms, Setup with a device and the agency's name, Begin without preview)
// on a recording device of fixed metrics (characters 0.06 in wide, lines 0.2 in high), over
// the shared rows on an upgraded database of each backend, today fixed at 15 March 2024.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "reports/engine/IReport.h"
#include "reports/engine/RecordingDevice.h"
#include "testsupport/BrokerFixture.h"

namespace tw::test {

inline constexpr const char* kAgencyLine = "Tarnwick Parking Authority";

class SummaryReportTest : public BrokerDatabaseTest {
 protected:
  SummaryReportTest();
  ~SummaryReportTest() override;

  /// A new report of the class, given the broker (Init).
  std::unique_ptr<rpt::IReport> Make(const std::string& className);
  /// Sets every parameter to its default, then the values given (by key), and runs the report to the recording device.
  void Run(rpt::IReport& report, const std::map<std::string, Variant>& values = {});

  /// The texts of a page line by line (top to bottom), each line's texts left to right
  /// joined by " | "; empty texts left out.
  std::vector<std::string> Lines(int page) const;
  /// The number of pages drawn on.
  int Pages() const;
  /// The n-th (0 first) text item that reads `text`; fails the test when there is none.
  rpt::RecordingDevice::Item Text(const std::string& text, int n = 0) const;
  /// The right edge of a text item (inches from the page's left edge).
  static float Right(const rpt::RecordingDevice::Item& item) { return item.x + item.w; }

  std::shared_ptr<rpt::RecordingDevice> device;
};

}  // namespace tw::test
