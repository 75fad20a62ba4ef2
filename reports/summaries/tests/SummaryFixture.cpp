/*
 * Runs summary reports against the shared summary rows on an upgraded database, with the clock
 * fixed, and reads back what they drew on a recording device. Make creates a report and
 * initialises it with the broker. Run sets its parameters, creates the device and runs the report.
 * Lines, Pages and Text then read the device's recorded items, so they must come after Run.
 */
#include "reports/summaries/tests/SummaryFixture.h"

#include <algorithm>
#include <cmath>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "reports/engine/RptEngine.h"
#include "testsupport/SummaryData.h"

namespace tw::test {

SummaryReportTest::SummaryReportTest() {
  OpenUpgradedDatabase();
  BuildSummaryData(*broker);
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  // Replaces the base fixture's fixed clock, so every report treats 15 March 2024 at 09:00 as now.
  Clock::Set(DateSerial(2024, 3, 15) + TimeSerial(9, 0, 0));
}

SummaryReportTest::~SummaryReportTest() { rpt::ReportBroker().reset(); }

std::unique_ptr<rpt::IReport> SummaryReportTest::Make(const std::string& className) {
  std::unique_ptr<rpt::IReport> report = rpt::CreateReport(className);
  EXPECT_TRUE(report) << className << " is not registered";
  // A class that is not registered fails the expectation and returns null instead of dereferencing
  // it.
  if (report) report->Init(broker);
  return report;
}

void SummaryReportTest::Run(rpt::IReport& report, const std::map<std::string, Variant>& values) {
  // The parameter dialog starts from the defaults.
  if (auto parms = report.GetParms())
    for (int16_t i = 1; i <= parms->Count(); ++i) parms->Parm(Variant(i))->Value = parms->Parm(Variant(i))->DefaultValue;
  // Given values are applied after the defaults, so they override them; an unknown key stops Run
  // before any device exists.
  for (const auto& [key, value] : values) {
    auto parm = report.GetParms()->Parm(Variant(key));
    ASSERT_TRUE(parm) << key;
    parm->Value = value;
  }
  device = std::make_shared<rpt::RecordingDevice>(true, rpt::RecordingDevice::FixedMetrics{0.06f, 0.2f});
  report.Setup(Variant(device), Variant(kAgencyLine), Variant(), Variant(), Variant());
  report.Begin(false, {});
}

std::vector<std::string> SummaryReportTest::Lines(int page) const {
  std::vector<rpt::RecordingDevice::Item> texts;
  for (const auto& item : device->items)
    if (item.kind == "text" && item.page == page && !item.text.empty()) texts.push_back(item);
  std::stable_sort(texts.begin(), texts.end(), [](const auto& a, const auto& b) {
    // Texts whose y values differ by at most 0.01 count as one line and are ordered by x: y 1.0 at
    // x 2 and y 1.005 at x 0.5 join as "x0.5 | x2".
    if (std::fabs(a.y - b.y) > 0.01f) return a.y < b.y;
    return a.x < b.x;
  });
  std::vector<std::string> lines;
  // The first text always starts a line through lines.empty(), so -1 is never compared.
  float y = -1;
  for (const auto& t : texts) {
    if (lines.empty() || std::fabs(t.y - y) > 0.01f) {
      lines.push_back(t.text);
      y = t.y;
    } else {
      lines.back() += " | " + t.text;
    }
  }
  return lines;
}

int SummaryReportTest::Pages() const {
  int pages = 0;
  for (const auto& item : device->items)
    if (item.kind == "text") pages = std::max(pages, static_cast<int>(item.page));
  return pages;
}

rpt::RecordingDevice::Item SummaryReportTest::Text(const std::string& text, int n) const {
  for (const auto& item : device->items)
    if (item.kind == "text" && item.text == text && n-- == 0) return item;
  ADD_FAILURE() << "no text \"" << text << "\"";
  // An empty text item lets the calling test continue after the recorded failure.
  return rpt::RecordingDevice::Item("text");
}

}  // namespace tw::test
