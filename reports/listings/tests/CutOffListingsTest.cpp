// The DMV list and the notice audit list on the recording device over both backends.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/Error.h"
#include "reports/listings/tests/ListingFixture.h"

namespace tw::test {
namespace {

using ::testing::ElementsAre;

// The fixture adds nothing to ListingTest; TARNWICK_BROKER_BACKENDS runs it once per backend.
class CutOffListingTest : public ListingTest {};

TEST_P(CutOffListingTest, TheDmvListGroupsByDateWithoutNewPagesBeforeTheCutOff) {
  // Today is 2024-03-05; 30 days back is 2024-02-04, which itself is left out.
  AddCitation({{"Citation", "101"}, {"CitDate", "'2024-02-01'"}, {"Tag", "'BBB'"}, {"MakeID", ford},
               {"Model", "'F150'"}, {"ColorID", black}});
  // Listed before 101 on the same date, because its tag AAA sorts before BBB.
  AddCitation({{"Citation", "102"}, {"CitDate", "'2024-02-01'"}, {"Tag", "'AAA'"}, {"StateID", nv}});
  // An evening time on 2/3 is still before the cut-off day.
  AddCitation({{"Citation", "103"}, {"CitDate", "'2024-02-03 18:00:00'"}, {"Model", "'Golf'"}});
  AddCitation({{"Citation", "104"}, {"CitDate", "'2024-02-04'"}});
  // Old enough, but status 3 does not match the requested status 4.
  AddCitation({{"Citation", "105"}, {"CitDate", "'2024-01-01'"}, {"Status", "3"}});
  auto report = Report("RptDMVList");
  EXPECT_EQ(report->Title(), "Citation Listing");
  EXPECT_THAT(report->ParmNames(), ElementsAre("Status", "Days"));
  // The three values are status, days back and a state ID, where 0 takes every state.
  auto device = Print(*report, {Variant(4), Variant(30), Variant(0)});
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes.shown(0).prompt);
  ASSERT_EQ(Pages(*device), 1);
  // After the report code and print date comes one "Issued:  " label per citation date, here 2/1
  // and 2/3.
  EXPECT_THAT(Column(*device, 1, kLeft), ElementsAre("TW01", "3/5/2024", "Issued:  ", "Issued:  "));
  EXPECT_THAT(Column(*device, 1, kLeft + 0.5f), ElementsAre("Plate", "AAA", "BBB", "ABC123"));
  EXPECT_THAT(Column(*device, 1, kLeft + 1.5f), ElementsAre("State", "NV", "CA", "CA"));
  // Book and sequence follow the tag order within each date: 102 (AAA) before 101 (BBB).
  EXPECT_THAT(Column(*device, 1, kLeft + 2.5f), ElementsAre("Book/Seq", "12/102", "12/101", "12/103"));
  EXPECT_THAT(Column(*device, 1, kLeft + 3.5f), ElementsAre("Make/Model/Color", "FORD/F150/BLK", "/Golf/"));
  EXPECT_THAT(Column(*device, 1, kLeft + 5.5f), ElementsAre("Officer/Agency", "101/CITY", "101/CITY", "101/CITY"));
  // The date follows "Issued:  " on its line.
  const auto issued = Find(*device, 1, "Issued:  ");
  const auto date = Find(*device, 1, "2/1/2024");
  EXPECT_FLOAT_EQ(date.y, issued.y);
  // The date starts exactly at the label's right edge.
  EXPECT_FLOAT_EQ(date.x, issued.x + issued.w);
  Find(*device, 1, "2/3/2024");

  // One state only.
  report.reset();  // one report object at a time: releasing one clears the library's broker
  report = Report("RptDMVList");
  // nv holds the state ID as text, so it is converted to the number the third value expects.
  device = Print(*report, {Variant(4), Variant(30), Variant(std::stoi(nv))});
  EXPECT_THAT(Column(*device, 1, kLeft + 0.5f), ElementsAre("Plate", "AAA"));

  // Too few values fail before anything prints.
  report.reset();  // one report object at a time: releasing one clears the library's broker
  report = Report("RptDMVList");
  // Only two of the three values are given.
  EXPECT_THROW(Print(*report, {Variant(4), Variant(30)}), Error);
  // The status is not a number.
  EXPECT_THROW(Print(*report, {Variant("four"), Variant(30), Variant(0)}), Error);
}

TEST_P(CutOffListingTest, TheNoticeAuditListsOwnersAndRightAlignsTheFine) {
  AddCitation({{"Citation", "101"}, {"OwnerLName", "'Smith'"}, {"OwnerFName", "'Jo'"}, {"OwnerMName", "'Q'"}});
  // 1234500 prints as 123.45, that is, the stored amount divided by 10000.
  AddCitation({{"Citation", "102"}, {"OwnerFName", "'Ann'"}, {"OwnerMName", "'B'"}, {"SetFineAmt", "1234500"}});
  AddCitation({{"Citation", "103"}, {"SetFineAmt", "NULL"}, {"MakeID", ford}});
  AddCitation({{"Citation", "104"}, {"OwnerLName", "'Acme Leasing'"}});
  auto report = Report("RptNICAudit");
  EXPECT_EQ(report->Title(), "NIC Audit List");
  ASSERT_NE(report->GetParms(), nullptr);
  // The NIC audit has a parameter object, but it holds no parameters.
  EXPECT_EQ(report->GetParms()->Count(), 0);
  auto device = Print(*report, {Variant(4), Variant(30)});
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes.shown(0).prompt);
  EXPECT_THAT(Column(*device, 1, kLeft + 0.5f), ElementsAre("Book/Seq", "12/101", "12/102", "12/103", "12/104"));
  EXPECT_THAT(Column(*device, 1, kLeft + 1.5f), ElementsAre("Issued", "2/1/2024", "2/1/2024", "2/1/2024", "2/1/2024"));
  // A last name alone takes no comma after it.
  EXPECT_THAT(Column(*device, 1, kLeft + 2.5f), ElementsAre("Owner", "Smith, Jo Q", "Ann B", " ", "Acme Leasing"));
  // Only citation 103 has a make, so this column lists one row.
  EXPECT_THAT(Column(*device, 1, kLeft + 5.0f), ElementsAre("Make/Model", "FORD//"));
  const auto fine = Find(*device, 1, "25.00");
  // The fine, the larger amount and the "Set Amount" heading all end at the same right edge.
  EXPECT_FLOAT_EQ(fine.x + fine.w, kLeft + 7.0f);
  const auto big = Find(*device, 1, "123.45");
  EXPECT_FLOAT_EQ(big.x + big.w, kLeft + 7.0f);
  const auto heading = Find(*device, 1, "Set Amount");
  EXPECT_FLOAT_EQ(heading.x + heading.w, kLeft + 7.0f);
}

TARNWICK_BROKER_BACKENDS(CutOffListingTest);

}  // namespace
}  // namespace tw::test
