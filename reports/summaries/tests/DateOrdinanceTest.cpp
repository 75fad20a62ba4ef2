// Ticket counts by date and ordinance, and by location with their set fines.
#include <algorithm>

#include <gtest/gtest.h>

#include "reports/summaries/tests/SummaryFixture.h"
#include "testsupport/SummaryData.h"

namespace tw::test {
namespace {

using DateOrdinanceTest = SummaryReportTest;

std::string Footer(int page) { return "Printed 3/15/2024 | " + std::string(kAgencyLine) + " | Page " + std::to_string(page); }

TEST_P(DateOrdinanceTest, DatesOrdinancesAndTheSummaryPage) {
  auto report = Make("RptTicketCount4");
  Run(*report, {{"FROMDATE", Variant("3/1/2024")}, {"THRUDATE", Variant("3/31/2024")}});
  const std::string heading = "TW18 | Citation counts by Date/Ordinance | Page ";
  const std::string range = "3/15/2024 | For date range: 3/1/2024 - 3/31/2024";
  const std::string columns = "Date | Ordinance | Description | Count";
  // March's citations with an ordinance row: all but 8.
  const std::vector<std::string> first = {
      heading + "1", range, columns,
      "3/4/2024 | 10 | Ordinance 10 | 2",  // 1, 3
      "3/4/2024 | 10A | Ordinance 10A | 1",
      "3/4/2024 | 9 | Ordinance 9 | 1",
      "3/4/2024 | Total | 4",
      "3/5/2024 | 10A | Ordinance 10A | 1", "3/5/2024 | Total | 1",
      "3/6/2024 | 10 | Ordinance 10 | 1", "3/6/2024 | Total | 1",
      "3/7/2024 | 10 | Ordinance 10 | 1", "3/7/2024 | Total | 1",
      "3/10/2024 | 9 | Ordinance 9 | 1", "3/10/2024 | Total | 1",
      "3/11/2024 | 10a | Ordinance 10a | 1", "3/11/2024 | Total | 1",
      "Total for reporting period | 9",
      Footer(1),
  };
  EXPECT_EQ(Lines(1), first);
  // By character code: 10, 10A, 10a (an entry of its own), 9; counts summed over the dates.
  const std::vector<std::string> second = {
      heading + "2", range, columns,
      "10 | Ordinance 10 | 4", "10A | Ordinance 10A | 2", "10a | Ordinance 10a | 1", "9 | Ordinance 9 | 2",
      Footer(2),
  };
  EXPECT_EQ(Lines(2), second);
  EXPECT_EQ(Pages(), 2);
  EXPECT_NEAR(Right(Text("4")), 6.5f, 1e-4);  // the date total at 6 in
  EXPECT_FLOAT_EQ(Text("3/4/2024").x, 1.0f);
  EXPECT_TRUE(Text("Description").font.bold);
  EXPECT_FALSE(Text("Ordinance 10").font.bold);
}

TEST_P(DateOrdinanceTest, ALongSummaryGoesOnOverAFurtherPage) {
  // Sixty ordinances "A00" to "A59", one citation each on 1 January 2020.
  for (int i = 0; i < 60; ++i) {
    const std::string no = std::string("A") + (i < 10 ? "0" : "") + std::to_string(i);
    Exec(*broker, "INSERT INTO ordinance (OrdinanceNo, OrdinancePrint, Descr, SetAmt, DeletedRecord) VALUES ('" + no +
                      "', '" + no + "', 'Long " + no + "', 100000, 0)");
    Exec(*broker, "INSERT INTO citation (Book, Citation, Status, Voided, CitDate, OrdinanceID) SELECT 300, " +
                      std::to_string(i) + ", 1, 0, '2020-01-01', max(UniqueID) FROM ordinance");
  }
  auto report = Make("RptTicketCount4");
  Run(*report, {{"FROMDATE", Variant("1/1/2020")}, {"THRUDATE", Variant("1/1/2020")}});
  ASSERT_GE(Pages(), 4);  // the dates over two pages, the summary over two more
  const rpt::RecordingDevice::Item first = Text("A00", 1), last = Text("A59", 1);
  EXPECT_LT(first.page, last.page);
  // Every page of the summary opens with the header and the headings.
  const std::vector<std::string> lastPage = Lines(last.page);
  EXPECT_EQ(lastPage[2], "Date | Ordinance | Description | Count");
  EXPECT_EQ(lastPage[lastPage.size() - 2], "A59 | Long A59 | 1");
  // Nothing runs under the page footer.
  for (const auto& item : device->items)
    if (item.kind == "text" && item.text.rfind("Printed", 0) != 0 && item.text.rfind("Tarnwick", 0) != 0 &&
        item.text.rfind("Page", 0) != 0)
      EXPECT_LT(item.y, 10.0f) << item.text;
}

TEST_P(DateOrdinanceTest, AnEmptyRangeStillClosesTheDateAndThePeriod) {
  auto report = Make("RptTicketCount4");
  Run(*report, {{"FROMDATE", Variant("1/1/2020")}, {"THRUDATE", Variant("1/2/2020")}});
  const std::vector<std::string> lines = Lines(1);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[3], "Total | 0");
  EXPECT_EQ(lines[4], "Total for reporting period | 0");
  EXPECT_EQ(Lines(2).size(), 4u);  // header, range, headings, footer
}

TEST_P(DateOrdinanceTest, ALocationsStatusesAndSetFines) {
  auto report = Make("RptTicketCount5");
  const auto element = [&](int id) {
    return Scalar(*broker, "SELECT UniqueID FROM config WHERE ConfigID = 2000 AND ElementID = " + std::to_string(id));
  };
  // Live locations only, their ":" and ";" made blanks.
  EXPECT_EQ(report->GetParms()->Parm(Variant("LOCATION"))->PossibleValues,
            element(901) + ":Main St;" + element(902) + ":Main St;" + element(903) + ":Oak Ave;" + element(904) +
                ":Elm  North  Side");
  Run(*report, {{"LOCATION", Variant(element(901))}});  // 2/29/2024 to 3/15/2024
  const std::vector<std::string> expected = {
      "TW19 | Citation counts and revenue by Location/Date | Page 1",
      "3/15/2024 | For  date range: 2/29/2024 - 3/15/2024",
      "Status | Count | Revenue",
      "Main St",
      "Outstanding | 1 | $25.00",  // 1
      "Fully Paid | 1 | $25.00",   // 4: its set fine, not its ordinance's 40.00
      "1 | $25.00",                // 6: status 99 has no text
      "Total for reporting period | 3 | $75.00",
      Footer(1),
  };
  EXPECT_EQ(Lines(1), expected);
  EXPECT_NEAR(Right(Text("$75.00")), 6.5f, 1e-4);
  EXPECT_NEAR(Right(Text("3")), 4.5f, 1e-4);
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

// A status whose citations carry no set fine sums to Null: its revenue cell stays empty, and
// the period's total counts the citation but adds nothing.
TEST_P(DateOrdinanceTest, AStatusWithoutFinesPrintsAnEmptyRevenue) {
  Exec(*broker,
       "INSERT INTO citation (Book, Citation, Status, Voided, CitDate, OrdinanceID, LocationID) "
       "SELECT 300, 1, 16, 0, '2024-03-05', OrdinanceID, LocationID FROM citation WHERE Citation = 1");
  const std::string voided = Scalar(*broker, "SELECT ElementText FROM config WHERE ConfigID = 801 AND ElementID = 16");
  ASSERT_FALSE(voided.empty());
  auto report = Make("RptTicketCount5");
  const std::string main =
      Scalar(*broker, "SELECT UniqueID FROM config WHERE ConfigID = 2000 AND ElementID = 901");
  Run(*report, {{"LOCATION", Variant(main)}});
  const std::vector<std::string> lines = Lines(1);
  EXPECT_NE(std::find(lines.begin(), lines.end(), voided + " | 1"), lines.end()) << ::testing::PrintToString(lines);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Total for reporting period | 4 | $75.00"), lines.end())
      << ::testing::PrintToString(lines);
  for (const auto& item : device->items) EXPECT_NE(item.text, "$0.00");
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

TARNWICK_BROKER_BACKENDS(DateOrdinanceTest);

}  // namespace
}  // namespace tw::test
