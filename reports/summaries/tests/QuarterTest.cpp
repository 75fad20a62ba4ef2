// The quarterly report of PA cheques and the yearly MTO counts.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "reports/summaries/tests/SummaryFixture.h"
#include "testsupport/SummaryData.h"

namespace tw::test {
namespace {

using QuarterTest = SummaryReportTest;

// The texts whose right edge is at `x`, top to bottom, between the grid's first and last line.
std::vector<std::string> At(const rpt::RecordingDevice& device, int page, float x) {
  std::vector<std::pair<float, std::string>> at;
  for (const auto& item : device.items)
    if (item.kind == "text" && item.page == page && !item.text.empty() && item.y > 1.4f && item.y < 6.5f &&
        std::fabs(item.x + item.w - x) < 1e-3)
      at.emplace_back(item.y, item.text);
  std::sort(at.begin(), at.end());
  std::vector<std::string> texts;
  for (auto& [y, text] : at) texts.push_back(text + "@" + std::to_string(static_cast<int>(std::lround(y * 10))));
  return texts;
}

void AddPayment(Broker& broker, int citation, const char* date, int type, int tender, int amount) {
  Exec(broker, "INSERT INTO Detail (CitationUnique, TransDate, TransType, TenderType, TransAmt, DeletedRecord) SELECT "
               "UniqueID, '" + std::string(date) + "', " + std::to_string(type) + ", " + std::to_string(tender) + ", " +
               std::to_string(amount) + ", 0 FROM citation WHERE Book = 100 AND Citation = " + std::to_string(citation));
}

TEST_P(QuarterTest, PAChequesByMonthAndAgency) {
  AddPayment(*broker, 1, "2024-03-08", 12, 12, -500000);  // City Police: 50.00 and its void in March
  AddPayment(*broker, 1, "2024-03-09", 14, 12, 500000);
  AddPayment(*broker, 5, "2024-01-10", 12, 12, -12345000);  // Harbor Authority: 1234.50 in January
  AddPayment(*broker, 5, "2024-04-01", 12, 12, -10000);     // the next quarter
  auto report = Make("RptQuarterly");
  EXPECT_EQ(report->GetParms()->Parm(Variant("THRUDATE"))->DefaultValue.toText(), "12/31/2023");
  Run(*report, {{"THRUDATE", Variant("2/10/2024")}});  // any day of the quarter
  ASSERT_EQ(Pages(), 1);
  EXPECT_EQ(Text("For quarter ending: 3/31/2024").page, 1);
  EXPECT_FLOAT_EQ(Text("January").y, 2.5f);
  EXPECT_FLOAT_EQ(Text("March").y, 3.5f);
  // Names at 2.0 in, months at 2.5, 3.0 and 3.5 in, totals at 4.0 in; other tenders left out.
  EXPECT_EQ(At(*device, 1, 5.0f), (std::vector<std::string>{"City Police@20", "0.00@35", "0.00@40"}));
  EXPECT_EQ(At(*device, 1, 6.0f), (std::vector<std::string>{"Harbor @20", "Authority@22", "1234.50@25", "1234.50@40"}));
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

TEST_P(QuarterTest, AFifthAgencyContinuesOnAFurtherPage) {
  // Two more agencies, each with a citation; a PA cheque of 1.00 to 5.00 for each agency.
  for (int i = 4; i <= 5; ++i) {
    Exec(*broker, "INSERT INTO config (ConfigID, ElementID, ElementType, ElementText, Descr, DeletedRecord) VALUES "
                  "(600, " + std::to_string(910 + i) + ", 1, 'Agency " + std::to_string(i) + "', 'Agency', 0)");
    Exec(*broker, "INSERT INTO citation (Book, Citation, AgencyID, Status, Voided) SELECT 200, " + std::to_string(i) +
                      ", UniqueID, 1, 0 FROM config WHERE ConfigID = 600 AND ElementID = " + std::to_string(910 + i));
  }
  const int citations[] = {1, 5, 8};
  for (int i = 0; i < 3; ++i) AddPayment(*broker, citations[i], "2024-02-01", 12, 12, -10000 * (i + 1));
  for (int i = 4; i <= 5; ++i)
    Exec(*broker, "INSERT INTO Detail (CitationUnique, TransDate, TransType, TenderType, TransAmt, DeletedRecord) SELECT "
                  "UniqueID, '2024-02-01', 12, 12, " + std::to_string(-10000 * i) + ", 0 FROM citation WHERE Book = 200 "
                  "AND Citation = " + std::to_string(i));
  auto report = Make("RptQuarterly");
  Run(*report, {{"THRUDATE", Variant("3/31/2024")}});
  ASSERT_EQ(Pages(), 2);
  EXPECT_EQ(At(*device, 1, 8.0f), (std::vector<std::string>{"Agency 4@20", "4.00@30", "4.00@40"}));
  // The fifth starts again in the first column, under the repeated grid.
  EXPECT_EQ(At(*device, 2, 5.0f), (std::vector<std::string>{"Agency 5@20", "5.00@30", "5.00@40"}));
  EXPECT_EQ(Text("February", 1).page, 2);
  EXPECT_EQ(Text("Item Detail", 1).page, 2);
}

// A citation without an agency sorts lowest on either backend: its nameless column comes
// first, before the agencies in their order.
TEST_P(QuarterTest, ACitationWithoutAnAgencyTakesTheFirstColumn) {
  Exec(*broker, "INSERT INTO citation (Book, Citation, Status, Voided) VALUES (200, 9, 1, 0)");
  Exec(*broker, "INSERT INTO Detail (CitationUnique, TransDate, TransType, TenderType, TransAmt, DeletedRecord) SELECT "
                "UniqueID, '2024-02-01', 12, 12, -20000, 0 FROM citation WHERE Book = 200 AND Citation = 9");
  AddPayment(*broker, 1, "2024-03-08", 12, 12, -500000);  // City Police: 50.00 and its void in March
  AddPayment(*broker, 1, "2024-03-09", 14, 12, 500000);
  AddPayment(*broker, 5, "2024-01-10", 12, 12, -12345000);  // Harbor Authority: 1234.50 in January
  auto report = Make("RptQuarterly");
  Run(*report, {{"THRUDATE", Variant("3/31/2024")}});
  ASSERT_EQ(Pages(), 1);
  EXPECT_EQ(At(*device, 1, 5.0f), (std::vector<std::string>{"2.00@30", "2.00@40"}));
  EXPECT_EQ(At(*device, 1, 6.0f), (std::vector<std::string>{"City Police@20", "0.00@35", "0.00@40"}));
  EXPECT_EQ(At(*device, 1, 7.0f), (std::vector<std::string>{"Harbor @20", "Authority@22", "1234.50@25", "1234.50@40"}));
}

TEST_P(QuarterTest, AnEmptyQuarterClosesOneNamelessAgency) {
  auto report = Make("RptQuarterly");
  Run(*report, {{"THRUDATE", Variant("5/15/2024")}});
  EXPECT_EQ(Text("April").page, 1);
  EXPECT_EQ(Text("For quarter ending: 6/30/2024").page, 1);
  EXPECT_EQ(At(*device, 1, 4.0f), (std::vector<std::string>{"0.00@40"}));
}

TEST_P(QuarterTest, YearlyMTOCountsTheYearsCitationsAsTheyStand) {
  auto report = Make("RptMTO");
  EXPECT_EQ(report->GetParms()->Parm(Variant("THRUDATE"))->DefaultValue.toText(), "3/31/2023");
  Run(*report, {{"THRUDATE", Variant("3/31/2024")}});
  EXPECT_EQ(Text("For Year ending: 3/31/2024").page, 1);
  // All but 11 (no date) are of the year. Written: not 5 (voided) nor 8 (empty mark).
  // Paid without a notice 2, 3 and 4 (4 after the month); 10 after its notice.
  EXPECT_EQ(At(*device, 1, 4.0f),
            (std::vector<std::string>{"12@20", "3@25", "1@30", "1@35", "1@40", "1@45", "1@50"}));
  // The day before the start leaves out 1 to 4 (4 March) and 10; 31 March the end.
  Run(*report, {{"THRUDATE", Variant("3/4/2025")}});
  EXPECT_EQ(At(*device, 1, 4.0f), (std::vector<std::string>{"4@20", "0@25", "1@30", "0@35", "0@40", "1@45", "1@50"}));
}

TARNWICK_BROKER_BACKENDS(QuarterTest);

}  // namespace
}  // namespace tw::test
