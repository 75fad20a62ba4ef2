// The listing reports on a real upgraded database of each backend: a few reference rows
// (agencies, states, makes, colours, zones, an officer, ordinances), citations written
// column by column, today fixed, and runs onto a recording device of fixed metrics
// (characters 0.05 in wide, lines 0.2 in high).
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "reports/engine/IReport.h"
#include "reports/engine/RecordingDevice.h"
#include "testsupport/BrokerFixture.h"

namespace tw::test {

class ListingTest : public BrokerDatabaseTest {
 protected:
  ListingTest();
  ~ListingTest() override;

  void Exec(const std::string& sql);
  std::string One(const std::string& sql);
  /// The UniqueID of element `element` of list `list`.
  std::string Element(int list, int element);
  /// Adds a citation: columns and SQL literals, over defaults (status 4, book 12, the first
  /// ordinance, the officer, agency CITY, state CA, issued 2024-02-01).
  void AddCitation(const std::map<std::string, std::string>& columns);

  /// A report of the class through the registry, Init with the broker.
  std::unique_ptr<rpt::IReport> Report(const std::string& className);
  /// Sets `report` up on a new recording device and prints it; answers the device.
  std::shared_ptr<rpt::RecordingDevice> Print(rpt::IReport& report, const std::vector<Variant>& parms,
                                              const Variant& from = Variant(), const Variant& thru = Variant());

  /// The texts drawn on `page`, in order.
  static std::vector<std::string> PageTexts(const rpt::RecordingDevice& device, int page);
  /// The first text item equal to `text` on `page`; fails the test when there is none.
  static rpt::RecordingDevice::Item Find(const rpt::RecordingDevice& device, int page, const std::string& text);
  /// Characters 0.05 in wide, lines 0.2 in high.
  static rpt::RecordingDevice::FixedMetrics Metrics() { return {0.05f, 0.2f}; }
  /// The non-empty texts drawn at x (inches on the page) on `page` above the footer, top to bottom.
  static std::vector<std::string> Column(const rpt::RecordingDevice& device, int page, float x);
  static int Pages(const rpt::RecordingDevice& device);

  std::string ca, nv, city, ford, black, officer, meter, red;
};

/// The page's left margin: element x positions are printed this far in (inches).
inline constexpr float kLeft = 0.5f;

}  // namespace tw::test
