// The ticket counts by month and the statistics report over the shared citations.
#include <gtest/gtest.h>

#include "reports/summaries/tests/SummaryFixture.h"

namespace tw::test {
namespace {

using TicketCountTest = SummaryReportTest;

const std::string kFooter = "Printed 3/15/2024 | " + std::string(kAgencyLine) + " | Page 1";

TEST_P(TicketCountTest, EveryCitationByCalendarMonth) {
  // 11 has no date; 12 and 13 are of September and October 2023; 10 and 14 of February;
  // 1 to 9 and 15 of March. Void marks and statuses do not matter.
  const std::vector<std::string> months = {"Count | Month", "1", "1 | 2023-9", "1 | 2023-10", "2 | 2024-2",
                                           "10 | 2024-3"};
  const struct {
    const char* className;
    const char* heading;
  } cases[] = {{"RptTicketCount1", "TW14 | Citation by Officer | Page 1"},
               {"RptTicketCount3", "TW16 | All Ordinance Totals by Month | Page 1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.className);
    auto report = Make(c.className);
    Run(*report);
    std::vector<std::string> expected = {c.heading, "3/15/2024"};
    expected.insert(expected.end(), months.begin(), months.end());
    expected.push_back(kFooter);
    EXPECT_EQ(Lines(1), expected);
    EXPECT_NEAR(Right(Text("10")), 3.5f, 1e-4);  // count right-aligned at 3 in
    EXPECT_FLOAT_EQ(Text("2024-3").x, 4.0f);
    EXPECT_TRUE(Text("10").font.bold);
    EXPECT_TRUE(Text("2024-3").font.bold);
    EXPECT_FALSE(Text("Count").font.bold);
  }
}

TEST_P(TicketCountTest, ByOfficerOverTheDefaultRange) {
  auto report = Make("RptTicketCount2");
  Run(*report);  // 2/29/2024 to 3/15/2024
  const std::vector<std::string> expected = {
      "TW15 | Citation by Officer | Page 1",
      "3/15/2024",
      "Count | Officer | Month",
      "1 | 2024-3",                  // 6: no officer row, first
      "1 | adams, Ann | 2024-2",     // 14 on the last day of February (10 of the 28th is out)
      "4 | adams, Ann | 2024-3",     // 4, 5, 9, 15: the name sorts without regard to case
      "3 | Smith, John | 2024-3",    // 1, 2, 7
      "2 | Smith, John | 2024-3",    // 3, 8: another officer of the same name
      kFooter,
  };
  EXPECT_EQ(Lines(1), expected);
  EXPECT_NEAR(Right(Text("2")), 2.5f, 1e-4);
  EXPECT_FLOAT_EQ(Text("adams, Ann").x, 3.0f);
  EXPECT_FLOAT_EQ(Text("2024-2").x, 5.5f);
}

TEST_P(TicketCountTest, StatisticsByEachBreakdown) {
  // March's citations with an officer row, a location and an ordinance: 1 to 5 and 9.
  const struct {
    const char* key;
    std::vector<std::string> lines;
  } cases[] = {
      {"L", {"Analysis by Location", "Count | Location", "3 | Main St", "3 | Oak Ave"}},  // 1, 3 (N), 4; 2, 5, 9
      {"F", {"Analysis by Officer", "Count | Officer", "3 | adams Ann (102)", "3 | Smith John (101)"}},
      {"D", {"Analysis by Ordinance", "Count | Ordinance", "2 | 10", "2 | 10A", "2 | 9"}},  // by text: 1, 3; 4, 5; 2, 9
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    auto report = Make("RptStats");
    Run(*report, {{"FROMDATE", Variant("3/1/2024")}, {"THRUDATE", Variant("3/31/2024")}, {"BREAKBY", Variant(c.key)}});
    std::vector<std::string> expected = {"TW10 | Statistics | Page 1", "3/15/2024 | " + c.lines[0],
                                         "Between 3/1/2024 and 3/31/2024"};
    expected.insert(expected.end(), c.lines.begin() + 1, c.lines.end());
    expected.push_back(kFooter);
    EXPECT_EQ(Lines(1), expected);
    EXPECT_NEAR(Right(Text("Count", 0)), 2.5f, 1e-4);
    EXPECT_TRUE(Text("Count").font.bold);
  }
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

TEST_P(TicketCountTest, StatisticsRefuseAnotherBreakdown) {
  auto report = Make("RptStats");
  EXPECT_EQ(report->GetParms()->Parm(Variant("BREAKBY"))->PossibleValues, "L:Location;F:Officer;D:Ordinance");
  Run(*report, {{"BREAKBY", Variant("X")}});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.shown(0).prompt, "The breakdown \"X\" is not one of L (Location), F (Officer) or D (Ordinance).");
  EXPECT_TRUE(device->items.empty());
}

TARNWICK_BROKER_BACKENDS(TicketCountTest);

}  // namespace
}  // namespace tw::test
