// What every summary report shares: registration, titles and parameters, the conversion
// error before any engine exists, and the muting after an engine error.
#include <algorithm>

#include <gtest/gtest.h>

#include "common/Error.h"
#include "reports/engine/ReportHelpers.h"
#include "reports/summaries/tests/SummaryFixture.h"

namespace tw::test {
namespace {

using SummaryFrameTest = SummaryReportTest;

// Each case gives a class's title, its ParmNames list and its parameter collection. `keys`,
// `prompts` and `defaults` are read in parallel by the same index. A class with no keys, such as
// RptTicketCount1, must have an empty collection.
TEST_P(SummaryFrameTest, ClassesTitlesAndParameters) {
  struct Case {
    const char* className;
    const char* title;
    std::vector<std::string> parmNames;
    // All three vectors need the same length. The loop below bounds `i` by `keys` alone, so a
    // shorter `prompts` or `defaults` would be read past its end.
    std::vector<std::string> keys;  // with their prompts and defaults below
    std::vector<std::string> prompts;
    std::vector<std::string> defaults;
  } cases[] = {
      {"RptDeposit", "Deposit Report", {"FromDate", "ThruDate"}, {"FROMDATE", "THRUDATE", "COMBINE"},
       {"Deposit Date(From)", "Deposit Date(Thru)", "Combine Dates"}, {"3/15/2024", "3/15/2024", "True"}},
      {"rptechalk", "V-Irizu Statistics", {"FromDate", "ThruDate"}, {"FROMDATE", "THRUDATE"},
       {"Date(From)", "Date(Thru)"}, {"3/15/2024", "3/15/2024"}},
      {"RptTicketCount1", "Citation by Officer", {"ThruDate"}, {}, {}, {}},
      // From the last day of the previous month to today.
      {"RptTicketCount2", "Citation by Officer", {"ThruDate"}, {"FROMDATE", "THRUDATE"}, {"From Date", "Thru Date"},
       {"2/29/2024", "3/15/2024"}},
      {"RptTicketCount3", "All Ordinance Totals by Month", {"ThruDate"}, {}, {}, {}},
      {"RptStats", "Statistics", {"FromDate", "ThruDate"}, {"FROMDATE", "THRUDATE", "BREAKBY"},
       {"Deposit Date(From)", "Deposit Date(Thru)", "Breakdown By"}, {"3/15/2024", "3/15/2024", ""}},
  };
  // SCOPED_TRACE tags every failure with the class name. An ASSERT below still returns from the
  // whole test function, so any later cases are skipped.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.className);
    auto report = Make(c.className);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->Title(), c.title);
    EXPECT_EQ(report->ParmNames(), c.parmNames);
    auto parms = report->GetParms();
    ASSERT_EQ(parms->Count(), static_cast<int16_t>(c.keys.size()));
    for (size_t i = 0; i < c.keys.size(); ++i) {
      // Parameters are looked up by a 1-based index wrapped as an int16_t Variant, so key `i` is
      // parameter `i + 1`.
      auto parm = parms->Parm(Variant(static_cast<int16_t>(i + 1)));
      EXPECT_EQ(parm->ParmName, c.keys[i]);
      EXPECT_EQ(parm->Prompt, c.prompts[i]);
      EXPECT_EQ(parm->DefaultValue.toText(), c.defaults[i]);
      EXPECT_TRUE(parm->Required);
    }
    // The dialog edits the report's own collection.
    EXPECT_EQ(report->GetParms(), parms);
  }
}

// Checks only that each of the twelve names is present. Further registered classes do not fail
// this test.
TEST(SummaryRegistryTest, TheLibraryOffersTheTwelveByName) {
  const std::vector<std::string> registered = rpt::ReportClasses();
  for (const char* name : {"RptDeposit", "RptEChalk", "RptMonthly", "RptYearlyParking", "RptQuarterly", "RptMTO",
                           "RptTicketCount1", "RptTicketCount2", "RptTicketCount3", "RptStats", "RptTicketCount4",
                           "RptTicketCount5"})
    EXPECT_NE(std::find(registered.begin(), registered.end(), name), registered.end()) << name;
}

// The unparseable FROMDATE is stored straight into the parameter's Value, with no dialog. Begin
// must throw Error before anything reaches the device, which the empty item list checks.
TEST_P(SummaryFrameTest, ABadDateStopsBeginBeforeAnyEngine) {
  auto report = Make("RptEChalk");
  report->GetParms()->Parm(Variant("FROMDATE"))->Value = Variant("not a date");
  device = std::make_shared<rpt::RecordingDevice>(true, rpt::RecordingDevice::FixedMetrics{});
  report->Setup(Variant(device), Variant(kAgencyLine), Variant(), Variant(), Variant());
  EXPECT_THROW(report->Begin(false, {}), Error);
  EXPECT_TRUE(device->items.empty());
}

// Fails the drawing of one text, as a printer that gives out would.
class FailingDevice : public rpt::RecordingDevice {
 public:
  FailingDevice() : RecordingDevice(true, FixedMetrics{0.06f, 0.2f}) {}

 protected:
  // Only the text "# Citations" throws, with code 482. Every other text goes on to the recording
  // base, so the items hold exactly what was drawn before the failure.
  void DrawText(float x, float y, std::string_view text, float width) override {
    if (text == "# Citations") throw Error(482, "Printer error", "RptEngine");
    RecordingDevice::DrawText(x, y, text, width);
  }
};

// The failing device is also stored in the fixture's `device`, so Lines reads what it recorded.
// Begin does not throw here. The error surfaces as one message box carrying its prompt, and
// drawing stops at the line before "# Citations".
TEST_P(SummaryFrameTest, AnEngineErrorMutesTheRestOfTheRun) {
  auto report = Make("RptEChalk");
  auto failing = std::make_shared<FailingDevice>();
  device = failing;
  report->GetParms()->Parm(Variant("FROMDATE"))->Value = Variant("3/1/2024");
  report->GetParms()->Parm(Variant("THRUDATE"))->Value = Variant("3/31/2024");
  report->Setup(Variant(failing), Variant(kAgencyLine), Variant(), Variant(), Variant());
  report->Begin(false, {});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.shown(0).prompt, "Printer error");
  const std::vector<std::string> drawn = Lines(1);
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.back(), "# eChalks | 7");  // nothing after the failure, no page footer
}

// Instantiates every TEST_P above once per broker backend.
TARNWICK_BROKER_BACKENDS(SummaryFrameTest);

}  // namespace
}  // namespace tw::test
