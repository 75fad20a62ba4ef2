// The monthly report: one column per agency at fixed places, over March 2024.
#include <algorithm>
#include <cmath>
#include <utility>

#include <gtest/gtest.h>

#include "reports/summaries/tests/SummaryFixture.h"
#include "testsupport/SummaryData.h"

namespace tw::test {
namespace {

using MonthlyTest = SummaryReportTest;

const std::vector<std::string> kLabelsAndFooter = {
    "1.  #of Tickets(CPI's written)", "2.  #of Tickets(CPI's Fully Paid)", "3.  #of Tickets(CPI's voided)",
    "4.  #of NIC's created", "5.  #of NIC's paid", "6.  #of CRC's submitted", "7.  #of Trials requested",
    "8.  Fines Received", "9.  Misc Receipts"};

// The texts at a column's right edge (x = column + 3 in), top to bottom, between the
// agency's name and the last row (the page number ends at 8 in too).
std::vector<std::string> Column(const rpt::RecordingDevice& device, int page, int column) {
  std::vector<std::pair<float, std::string>> at;
  for (const auto& item : device.items)
    if (item.kind == "text" && item.page == page && !item.text.empty() && item.y > 1.4f && item.y < 6.5f && std::fabs(item.x + item.w - (column + 3.0f)) < 1e-3)
      at.emplace_back(item.y, item.text);
  std::sort(at.begin(), at.end());
  std::vector<std::string> texts;
  for (auto& [y, text] : at) texts.push_back(text);
  return texts;
}

TEST_P(MonthlyTest, MarchByAgency) {
  auto report = Make("RptMonthly");
  Run(*report, {{"THRUDATE", Variant("3/15/2024")}});  // any day selects its month
  ASSERT_EQ(Pages(), 1);
  EXPECT_EQ(Text("For month ending: 3/31/2024").page, 1);
  // Written (Voided 0) 1-4; paid without a notice 2 and 3 (4 was paid after the month);
  // 10's notice in March and paid; payments 25 + 40 + 12 less the 40 reversal; the month's
  // receipts 10 + 5 in the first column only.
  EXPECT_EQ(Column(*device, 1, 1),
            (std::vector<std::string>{kCityPolice, "4", "2", "0", "1", "1", "0", "0", "37.00", "15.00"}));
  // The name wraps at 0.75 in. 5 voided (not written), 7 in status 23 counts nowhere; 15.50 + 10.00 (tender 0).
  EXPECT_EQ(Column(*device, 1, 2),
            (std::vector<std::string>{"Harbor ", "Authority", "2", "0", "1", "0", "0", "0", "0", "25.50"}));
  // 8's empty void mark is not written; 9 went to court; 2 x 200,000.00 past 32 bits.
  EXPECT_EQ(Column(*device, 1, 3),
            (std::vector<std::string>{kUniversity, "2", "0", "0", "0", "0", "1", "1", "400000.00"}));
  for (const std::string& label : kLabelsAndFooter) EXPECT_FLOAT_EQ(Text(label).x, 1.0f) << label;
  EXPECT_FLOAT_EQ(Text("8.  Fines Received").y, 5.5f);
  EXPECT_TRUE(Text(kCityPolice).font.bold);
  EXPECT_FALSE(Text("37.00").font.bold);
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

TEST_P(MonthlyTest, ASixthAgencyContinuesOnAFurtherPage) {
  for (int i = 4; i <= 6; ++i)
    Exec(*broker, "INSERT INTO config (ConfigID, ElementID, ElementType, ElementText, Descr, DeletedRecord) VALUES "
                  "(600, " + std::to_string(900 + i + 10) + ", 1, 'Agency " + std::to_string(i) + "', 'Agency', 0)");
  auto report = Make("RptMonthly");
  Run(*report, {{"THRUDATE", Variant("3/31/2024")}});
  ASSERT_EQ(Pages(), 2);
  EXPECT_EQ(Column(*device, 1, 5).front(), "Agency 5");
  EXPECT_TRUE(Column(*device, 1, 6).empty());
  // The sixth starts again in the first column, under the labels, with the receipts.
  EXPECT_EQ(Column(*device, 2, 1),
            (std::vector<std::string>{"Agency 6", "0", "0", "0", "0", "0", "0", "0", "0.00", "15.00"}));
  EXPECT_FLOAT_EQ(Text("9.  Misc Receipts", 1).x, 1.0f);
  EXPECT_EQ(Text("9.  Misc Receipts", 1).page, 2);
  EXPECT_EQ(Text("Monthly Report", 1).page, 2);
}

TEST_P(MonthlyTest, MonthBoundsAndTheDefault) {
  auto report = Make("RptMonthly");
  EXPECT_EQ(report->GetParms()->Parm(Variant("THRUDATE"))->DefaultValue.toText(), "2/29/2024");
  const std::pair<const char*, const char*> months[] = {
      {"3/15/2010", "For month ending: 3/31/2010"},
      {"2/29/2008", "For month ending: 2/29/2008"},
      {"12/1/2023", "For month ending: 12/31/2023"},
  };
  for (const auto& [thru, subtitle] : months) {
    Run(*report, {{"THRUDATE", Variant(thru)}});
    EXPECT_EQ(Text(subtitle).page, 1) << thru;
    // No March figures in another month.
    EXPECT_EQ(Column(*device, 1, 1).back(), "0.00") << thru;
  }
}

TEST_P(MonthlyTest, YearlyParkingOver2024) {
  auto report = Make("RptYearlyParking");
  EXPECT_EQ(report->GetParms()->Parm(Variant("THRUDATE"))->DefaultValue.toText(), "12/31/2023");
  Run(*report, {{"THRUDATE", Variant("12/31/2024")}});
  ASSERT_EQ(Pages(), 1);
  EXPECT_EQ(Text("For Year ending: 12/31/2024").page, 1);
  // Written 1-4 and 10; fully paid 2, 3 and 4 (paid on 31 March, inside the year).
  // The revenue block's amounts end where the first column does.
  EXPECT_EQ(Column(*device, 1, 1), (std::vector<std::string>{kCityPolice, "5", "3", "0", "400062.50", "0.00"}));
  EXPECT_EQ(Column(*device, 1, 2), (std::vector<std::string>{"Harbor Authority", "2", "0", "1"}));
  EXPECT_EQ(Column(*device, 1, 3), (std::vector<std::string>{kUniversity, "3", "0", "0"}));
  // Directly: 37.00 + 25.50 + 400,000.00; nothing by PA cheque.
  const auto direct = Text("400062.50");
  EXPECT_NEAR(Right(direct), 4.0f, 1e-4);
  EXPECT_FLOAT_EQ(direct.y, 4.0f);
  EXPECT_FLOAT_EQ(Text("0.00").y, 4.5f);
  EXPECT_TRUE(Text("Revenue").font.bold);
}

TEST_P(MonthlyTest, YearlyParkingSplitsCourtMoneyFromDirect) {
  // 50.00 by PA cheque, 30.00 cash and its reversal, 20.00 without a tender, in 2025.
  const std::string citation = Scalar(*broker, "SELECT UniqueID FROM citation WHERE Citation = 1");
  const std::pair<int, std::string> rows[] = {{12, "12, -500000"}, {12, "1, -300000"}, {14, "1, 300000"}, {12, "NULL, -200000"}};
  for (const auto& [type, tenderAndAmount] : rows)
    Exec(*broker, "INSERT INTO Detail (CitationUnique, TransDate, TransType, TenderType, TransAmt, DeletedRecord) VALUES (" +
                      citation + ", '2025-06-01', " + std::to_string(type) + ", " + tenderAndAmount + ", 0)");
  auto report = Make("RptYearlyParking");
  Run(*report, {{"THRUDATE", Variant("12/31/2025")}});
  EXPECT_FLOAT_EQ(Text("0.00").y, 4.0f);   // directly: 30.00 - 30.00
  EXPECT_FLOAT_EQ(Text("50.00").y, 4.5f);  // from court
}

TARNWICK_BROKER_BACKENDS(MonthlyTest);

}  // namespace
}  // namespace tw::test
