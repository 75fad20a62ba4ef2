// The DMV acceptance and error reports and the court request listing, on the recording
// device over both backends.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/Error.h"
#include "reports/listings/Listings.h"
#include "reports/listings/tests/ListingFixture.h"

namespace tw::test {
namespace {

using ::testing::ElementsAre;

// Adds Response, which writes rows straight into the dmvresponse staging table.
class DmvAndCourtTest : public ListingTest {
 protected:
  /// A staging row: book and citation number, error code and description (SQL literals).
  void Response(int citation, const std::string& code, const std::string& description = "NULL",
                const std::string& middle = "'Q'", const std::string& dob = "'1970-06-15'") {
    // Each argument is pasted in as an SQL literal, so strings must carry their own quotes and
    // "NULL" gives a null. Every other owner field is the same in each row.
    Exec("insert into dmvresponse (Book, Citation, Tag, State, ErrorCode, ResponseDescription, OwnerFName, "
         "OwnerMName, OwnerLName, OwnerAddr1, OwnerCity, OwnerState, OwnerPostal, OwnerCountry, OwnerPhone, "
         "OwnerDriverLicense, OwnerDOB) values (12, " +
         std::to_string(citation) + ", 'ABC123', 'CA', " + code + ", " + description + ", 'Jo', " + middle +
         ", 'Smith', '1 Elm St', 'Reno', 'NV', '89501', 'USA', '555-0100', 'D123', " + dob + ")");
  }
};

TEST_P(DmvAndCourtTest, TheAcceptanceReportListsAcceptedRowsWithTheAgencysDateOfBirth) {
  // Code 1 is accepted and listed.
  Response(101, "1");
  // An accepted row with no middle name and a birth date of 1899-12-30.
  Response(102, "1", "NULL", "NULL", "'1899-12-30'");
  // Code 3 and a null code are both left out of the acceptance report.
  Response(103, "3");
  Response(104, "NULL");
  auto report = Report("RptDMVAccept");
  EXPECT_EQ(report->Title(), "DMV Acceptance");
  // The acceptance report has no parameter object at all.
  EXPECT_EQ(report->GetParms(), nullptr);
  // Status and days change nothing; both must be there.
  auto device = Print(*report, {Variant(1), Variant(30)});
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes.shown(0).prompt);
  EXPECT_THAT(Column(*device, 1, kLeft + 0.5f), ElementsAre("Book/Seq", "12/101", "12/102"));
  // The first row prints "Jo Q Smith" as one text. The second, without a middle name, prints Jo
  // and Smith as separate texts.
  EXPECT_THAT(Column(*device, 1, kLeft + 3.5f),
              ElementsAre("Owner", "Jo Q Smith", "1 Elm St", "Reno NV 89501 USA", "555-0100", "Jo", "Smith",
                          "1 Elm St", "Reno NV 89501 USA", "555-0100"));
  EXPECT_THAT(Column(*device, 1, kLeft + 5.5f), ElementsAre("License", "D123", "D123"));
  // The seeded pattern is "Short Date", which also prints the day before 1900.
  EXPECT_THAT(Column(*device, 1, kLeft + 7.0f), ElementsAre("D.O.B.", "6/15/1970", "12/30/1899"));
  report.reset();
  report = Report("RptDMVAccept");
  // A single value is one short of the two required.
  EXPECT_THROW(Print(*report, {Variant(1)}), Error);
}

TEST_P(DmvAndCourtTest, TheErrorReportGivesReasonsAndCountsTheBlocks) {
  Response(101, "2");
  Response(102, "3");
  Response(103, "7", "' X '");                     // one visible character keeps the reason
  Response(104, "4", "'  Plate expired  '");       // a description replaces it, blanks and all
  Response(105, "9");                              // an unknown code: nothing
  Response(106, "1");                              // accepted: not listed
  Response(107, "NULL", "'Never listed'");         // no code: not listed
  Response(108, "7", "' É '");                     // one character of two bytes: the reason too
  auto report = Report("RptDMVErrors");
  EXPECT_EQ(report->Title(), "DMV Error Report");
  auto device = Print(*report, {Variant(1), Variant(30)});
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes.shown(0).prompt);
  // Codes 1 and null are left out. The unknown code 9 is still listed, with an empty reason.
  EXPECT_THAT(Column(*device, 1, kLeft + 0.5f), ElementsAre("Book/Seq", "12/101", "12/102", "12/103", "12/104", "12/105", "12/108"));
  EXPECT_THAT(Column(*device, 1, kLeft + 6.0f),
              ElementsAre("Error", "Invalid", "Plate mismatch", "Can't Identify", "  Plate expired  ", "Can't Identify"));
  const auto count = Find(*device, 1, "6");
  // The count of six listed rows ends at the Book/Seq column's left edge.
  EXPECT_FLOAT_EQ(count.x + count.w, kLeft + 0.5f);
  const auto words = Find(*device, 1, " Errors reported");
  // The words start a tenth of an inch to the right of the count, on the same line.
  EXPECT_FLOAT_EQ(words.x, kLeft + 0.6f);
  EXPECT_FLOAT_EQ(words.y, count.y);

  // A staging table without error rows still prints the count, 0.
  Exec("delete from dmvresponse");
  report.reset();
  report = Report("RptDMVErrors");
  device = Print(*report, {Variant(1), Variant(30)});
  Find(*device, 1, "0");
  Find(*device, 1, " Errors reported");
  // An empty report still fits the count on one page.
  EXPECT_EQ(Pages(*device), 1);
}

TEST_P(DmvAndCourtTest, TheCourtRequestListingTakesStatusesFourAndSevenBeforeTheCutOff) {
  // Today is 2024-03-05: 30 days back is 2024-02-04.
  AddCitation({{"Citation", "101"}, {"CitDate", "'2024-02-03'"}, {"Status", "7"}, {"Tag", "'BBB'"},
               {"SetFineAmt", "500000"}, {"CourtAmt", "0"}});
  // Dated on the cut-off day itself, so it is not listed.
  AddCitation({{"Citation", "102"}, {"CitDate", "'2024-02-04'"}});
  AddCitation({{"Citation", "103"}, {"CitDate", "'2024-02-03'"}, {"Tag", "'AAA'"}, {"SetFineAmt", "NULL"}});
  // Old enough, but status 9 is neither 4 nor 7.
  AddCitation({{"Citation", "104"}, {"CitDate", "'2024-01-01'"}, {"Status", "9"}});
  // CitTime carries only the time: 08:15 is printed after CitDate's 1/15/2024.
  AddCitation({{"Citation", "105"}, {"CitDate", "'2024-01-15'"}, {"CitTime", "'1899-12-30 08:15:00'"},
               {"OwnerFName", "'Jo'"}, {"OwnerLName", "'Smith'"}, {"OwnerAddr1", "'1 Elm St'"}});
  auto report = Report("RptCourtRequest");
  EXPECT_EQ(report->Title(), "Court Request Listing");
  // The court request listing takes a single value: days back.
  auto device = Print(*report, {Variant(30)});
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes.shown(0).prompt);
  std::vector<std::string> numbers;
  for (const auto& text : Column(*device, 1, kLeft))
    if (text.rfind("Number: ", 0) == 0) numbers.push_back(text);
  // Oldest first. Among the two on 2/3, tag AAA (103) comes before BBB (101).
  EXPECT_THAT(numbers, ElementsAre("Number: 12/105", "Number: 12/103", "Number: 12/101"));
  Find(*device, 1, "Issued: 1/15/2024 08:15");
  EXPECT_THAT(Column(*device, 1, kLeft + 1.5f)[0], "Vehicle");
  EXPECT_THAT(Column(*device, 1, kLeft + 3.0f), ElementsAre("Owner", "Jo", "Smith", "1 Elm St"));
  EXPECT_THAT(Column(*device, 1, kLeft + 4.5f),
              ElementsAre("Fine", "Set Amt: 25.00", "Court Amt: 10.00", "Court Amt: 10.00", "Set Amt: 50.00"));
  EXPECT_THAT(Column(*device, 1, kLeft + 6.0f),
              ElementsAre("Officer", "CITY", "Adams Ann (101)", "CITY", "Adams Ann (101)", "CITY", "Adams Ann (101)"));

  // 0 days: everything of statuses 4 and 7 before today.
  report.reset();
  report = Report("RptCourtRequest");
  // With 0 days the cut-off is today, so 101, 102, 103 and 105 qualify and 104 still fails on its
  // status.
  device = Print(*report, {Variant(0)});
  numbers.clear();
  for (const auto& text : Column(*device, 1, kLeft))
    if (text.rfind("Number: ", 0) == 0) numbers.push_back(text);
  EXPECT_EQ(numbers.size(), 4u);
}

// Instantiates every test of the fixture for each broker backend.
TARNWICK_BROKER_BACKENDS(DmvAndCourtTest);

}  // namespace
}  // namespace tw::test
