// The deposit report over the deposits of 4 and 5 March.
#include <algorithm>

#include <gtest/gtest.h>

#include "reports/summaries/tests/SummaryFixture.h"

namespace tw::test {
namespace {

using DepositTest = SummaryReportTest;

const std::string kDepositFooter = "Printed 3/15/2024 | " + std::string(kAgencyLine) + " | Page ";
const std::string kHeadings = "Citation | Cash | Checks | Other | Names | Check #s";

// The cheque of 40.00 and its reversal share every sort column: their order is the
// database's. The lines from `at` on are sorted for the comparison.
std::vector<std::string> SortPair(std::vector<std::string> lines, size_t at) {
  if (lines.size() > at + 1) std::sort(lines.begin() + at, lines.begin() + at + 2);
  return lines;
}

TEST_P(DepositTest, CombinedDatesMakeOneDateGroup) {
  auto report = Make("RptDeposit");
  Run(*report, {{"FROMDATE", Variant("3/4/2024")}, {"THRUDATE", Variant("3/5/2024")}, {"COMBINE", Variant(true)}});
  const std::vector<std::string> expected = {
      "TW05 | Deposit Report | Page 1",
      "3/15/2024",  // no subtitle
      "3/4/2024",   // the from date for the whole range
      kHeadings,    // the receipt item 99, which list 118 lacks: no agency, first
      "Misc | 0.00 | 0.00 | 5.00 | Sue T Vale",
      "Total | 0.00 | 0.00 | 5.00 | 5.00",
      "City Police",
      kHeadings,
      "100/1 | 25.00 | 0.00 | 0.00 | Ann B Cole",
      "100/2 | 12.00 | 0.00 | 0.00",  // no middle name: no names
      "100/4 | 0.00 | -40.00 | 0.00 | Dan E Ford | 1001",  // the reversal, stored positive
      "100/4 | 0.00 | 40.00 | 0.00 | Dan E Ford | 1001",
      "City Police Total | 37.00 | 0.00 | 0.00 | 37.00",  // 25 + 12; 40 - 40
      "Harbor Authority",
      kHeadings,
      "100/5 | 0.00 | 0.00 | 15.50 | Gil H Ives",
      "100/6 | 0.00 | 0.00 | 0.00 | Jo K Lang",  // tender 0 counts in no column
      "Harbor Authority Total | 0.00 | 0.00 | 15.50 | 15.50",
      "Parking Permit",
      kHeadings,
      "Misc | 10.00 | 0.00 | 0.00 | Pat Q Rowe",
      "Parking Permit Total | 10.00 | 0.00 | 0.00 | 10.00",
      "3/4/2024 Total | 47.00 | 0.00 | 20.50 | 67.50",  // 37 + 10; 5 + 15.50
      "Report Total | 47.00 | 0.00 | 20.50 | 67.50",
      kDepositFooter + "1",
  };
  EXPECT_EQ(SortPair(Lines(1), 10), expected);
  EXPECT_EQ(Pages(), 1);
  // Columns: cash, cheques, other right-aligned at 1.7, 2.4, 3.1 in and the sum at 5 in.
  EXPECT_NEAR(Right(Text("25.00")), 2.2f, 1e-4);
  EXPECT_NEAR(Right(Text("-40.00")), 2.9f, 1e-4);
  EXPECT_NEAR(Right(Text("15.50")), 3.6f, 1e-4);
  EXPECT_NEAR(Right(Text("67.50")), 5.5f, 1e-4);
  EXPECT_FLOAT_EQ(Text("Ann B Cole").x, 3.9f);
  // The citation text after the bold heading prints in the base style, the totals bold.
  EXPECT_TRUE(Text("City Police").font.bold);
  EXPECT_FALSE(Text("100/1").font.bold);
  EXPECT_TRUE(Text("Report Total").font.bold);
  // Each page's header and footer start from the base style.
  EXPECT_FALSE(Text("Page 1", 1).font.bold);
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

TEST_P(DepositTest, SeparateDatesStartNewPages) {
  auto report = Make("RptDeposit");
  Run(*report, {{"FROMDATE", Variant("3/4/2024")}, {"THRUDATE", Variant("3/5/2024")}, {"COMBINE", Variant(false)}});
  ASSERT_EQ(Pages(), 2);
  const std::vector<std::string> first = {
      "TW05 | Deposit Report | Page 1",
      "3/15/2024",
      "3/4/2024",
      "City Police",
      kHeadings,
      "100/1 | 25.00 | 0.00 | 0.00 | Ann B Cole",
      "100/4 | 0.00 | -40.00 | 0.00 | Dan E Ford | 1001",
      "100/4 | 0.00 | 40.00 | 0.00 | Dan E Ford | 1001",
      "City Police Total | 25.00 | 0.00 | 0.00 | 25.00",
      "Harbor Authority",
      kHeadings,
      "100/5 | 0.00 | 0.00 | 15.50 | Gil H Ives",
      "100/6 | 0.00 | 0.00 | 0.00 | Jo K Lang",
      "Harbor Authority Total | 0.00 | 0.00 | 15.50 | 15.50",
      "3/4/2024 Total | 25.00 | 0.00 | 15.50 | 40.50",
      kDepositFooter + "1",
  };
  EXPECT_EQ(SortPair(Lines(1), 6), first);
  const std::vector<std::string> second = {
      "TW05 | Deposit Report | Page 2",
      "3/15/2024",
      "3/5/2024",
      kHeadings,
      "Misc | 0.00 | 0.00 | 5.00 | Sue T Vale",
      "Total | 0.00 | 0.00 | 5.00 | 5.00",
      "City Police",
      kHeadings,
      "100/2 | 12.00 | 0.00 | 0.00",
      "City Police Total | 12.00 | 0.00 | 0.00 | 12.00",
      "Parking Permit",
      kHeadings,
      "Misc | 10.00 | 0.00 | 0.00 | Pat Q Rowe",
      "Parking Permit Total | 10.00 | 0.00 | 0.00 | 10.00",
      "3/5/2024 Total | 22.00 | 0.00 | 5.00 | 27.00",
      "Report Total | 47.00 | 0.00 | 20.50 | 67.50",  // 40.50 + 27.00
      kDepositFooter + "2",
  };
  EXPECT_EQ(Lines(2), second);
}

TEST_P(DepositTest, AnEmptyRangePrintsZeroTotals) {
  auto report = Make("RptDeposit");
  Run(*report, {{"FROMDATE", Variant("3/5/2024")}, {"THRUDATE", Variant("3/4/2024")}, {"COMBINE", Variant(false)}});
  const std::vector<std::string> expected = {
      "TW05 | Deposit Report | Page 1", "3/15/2024",
      "Total | 0.00 | 0.00 | 0.00 | 0.00",  // agency footer
      "Total | 0.00 | 0.00 | 0.00 | 0.00",  // date footer
      "Report Total | 0.00 | 0.00 | 0.00 | 0.00", kDepositFooter + "1",
  };
  EXPECT_EQ(Lines(1), expected);
}

TARNWICK_BROKER_BACKENDS(DepositTest);

}  // namespace
}  // namespace tw::test
