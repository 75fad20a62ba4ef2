// The chalk statistics: counts, standing-time bands and repeated tags over March's rows.
#include <gtest/gtest.h>

#include "common/DateTime.h"
#include "reports/summaries/tests/SummaryFixture.h"

namespace tw::test {
namespace {

using EChalkTest = SummaryReportTest;

const std::vector<std::string> kHeader = {"TW20 | V-Irizu Statistics | Page 1", "3/15/2024 | 3/1/2024 - 3/31/2024"};

TEST_P(EChalkTest, MarchCountsBandsAndTags) {
  auto report = Make("RptEChalk");
  Run(*report, {{"FROMDATE", Variant("3/1/2024")}, {"THRUDATE", Variant("3/31/2024")}});
  const std::vector<std::string> expected = {
      kHeader[0], kHeader[1],
      "Measurement | Number",
      "# eChalks | 7",      // seven marks with a tag in March (the untagged one and February's left out)
      "# Citations | 7",    // 1-3 after AAA111's mark, 4-7 after BBB222's; 8's mark is of another day
      "# Unique Tags | 2",  // AAA111, BBB222
      "Measurement | Number",
      "< 120 Minutes | 2",    // 119 (2) and -5 (7)
      "120-130 Minutes | 2",  // 120 (1), 130 (3)
      "131-165 Minutes | 1",  // 131 (4)
      "166-180 Minutes | 0", "181-195 Minutes | 0", "196-210 Minutes | 0", "211-225 Minutes | 0",
      "226-240 Minutes | 0", "241-255 Minutes | 0", "256-270 Minutes | 0", "271-285 Minutes | 0",
      "286-300 Minutes | 1",  // 300 (5)
      ">300 Minutes | 1",     // 301 (6); 8 has no second time, 9 no first date
      "Tag | #Tickets",
      "BBB222 | 4",  // AAA111's three are not listed
      "Printed 3/15/2024 | " + std::string(kAgencyLine) + " | Page 1",
  };
  EXPECT_EQ(Lines(1), expected);
  EXPECT_EQ(Pages(), 1);
  // Labels at 2 in, numbers right-aligned at 5 in, both from the left margin.
  EXPECT_FLOAT_EQ(Text("# Unique Tags").x, 2.5f);
  EXPECT_NEAR(Right(Text("2", 0)), 5.5f, 1e-4);
  EXPECT_TRUE(Text("Measurement").font.bold);
  EXPECT_FALSE(Text("BBB222").font.bold);
  EXPECT_FALSE(Text("4").font.bold);  // current style after the normal label
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

TEST_P(EChalkTest, AReversedRangeCountsNothing) {
  auto report = Make("RptEChalk");
  report->Setup(Variant(), Variant(), Variant("ignored"), Variant(), Variant());
  Run(*report, {{"FROMDATE", Variant("3/31/2024")}, {"THRUDATE", Variant("3/1/2024")}});
  const std::vector<std::string> lines = Lines(1);
  ASSERT_EQ(lines.size(), 21u);
  EXPECT_EQ(lines[1], "3/15/2024 | 3/31/2024 - 3/1/2024");
  EXPECT_EQ(lines[3], "# eChalks | 0");
  EXPECT_EQ(lines[6], "Measurement | Number");
  EXPECT_EQ(lines[19], ">300 Minutes | 0");
  EXPECT_EQ(lines[20], "Printed 3/15/2024 | " + std::string(kAgencyLine) + " | Page 1");
}

TARNWICK_BROKER_BACKENDS(EChalkTest);

}  // namespace
}  // namespace tw::test
