// The docket listing and the boot and suspension reports, on the recording device over both
// backends.
#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/Error.h"
#include "common/Requests.h"
#include "platform/ado/Recordset.h"
#include "reports/listings/Listings.h"
#include "reports/listings/tests/ListingFixture.h"

namespace tw::test {
namespace {

using ::testing::ElementsAre;

class DocketAndPlateListsTest : public ListingTest {
 protected:
  /// A new docket; answers its number.
  int Docket() {
    Exec("insert into Docket (CourtRoom, DocketStatus) values ('A', 'O')");
    return std::stoi(One("select max(DocketNo) from Docket"));
  }
  /// Puts citation `citation` (book 12) on line `line` of `docket`.
  void Line(int docket, int line, int citation) {
    Exec("insert into DocketDetail (DocketNo, DocketLine, CitationUnique) values (" + std::to_string(docket) + ", " +
         std::to_string(line) + ", (select UniqueID from citation where Citation = " + std::to_string(citation) +
         "))");
  }
  /// `count` open parking citations of a tag in a state with an observed plate type, from number `first`.
  void Citations(const std::string& tag, const std::string& state, int count, int& first,
                 const std::map<std::string, std::string>& more = {}) {
    for (int i = 0; i < count; ++i) {
      std::map<std::string, std::string> columns = {{"Citation", std::to_string(first++)}, {"Tag", "'" + tag + "'"},
                                                    {"StateID", state}, {"BookType", "1"},
                                                    {"PlateTypeIDObserved", "901"}};
      for (const auto& [k, v] : more) columns[k] = v;
      AddCitation(columns);
    }
  }
  void Plate(const std::string& tag, const std::string& state, int reason, int type = 901) {
    Exec("insert into plate (Tag, StateID, PlateTypeID, ReasonID) values ('" + tag + "', " + state + ", " +
         std::to_string(type) + ", " + std::to_string(reason) + ")");
  }
  /// The tags headed in a run (the 24 point texts), in order.
  static std::vector<std::string> Tags(const rpt::RecordingDevice& device) {
    std::vector<std::string> tags;
    for (const auto& item : device.items)
      if (item.kind == "text" && item.font.size == 24) tags.push_back(item.text);
    return tags;
  }
  /// The number of detail rows: the "Status" texts of list 801 drawn at the status column.
  static int Rows(const rpt::RecordingDevice& device) {
    int rows = 0;
    for (const auto& item : device.items)
      rows += item.kind == "text" && item.text == "DMV Responded" && std::fabs(item.x - (kLeft + 6.0f)) < 0.001f;
    return rows;
  }
};

TEST_P(DocketAndPlateListsTest, TheDocketPrintsThreeGroupsInEffortOrderInLandscape) {
  const int docket = Docket();
  AddCitation({{"Citation", "101"}, {"Status", "9"}, {"CitTime", "'1899-12-30 14:05:00'"}, {"SetFineAmt", "350000"},
               {"OwnerFName", "'Jo'"}, {"OwnerLName", "'Smith'"}, {"OwnerAddr1", "'1 Elm St'"},
               {"OwnerCity", "'Reno'"}, {"OwnerPostal", "'89501'"}});
  AddCitation({{"Citation", "102"}, {"Status", "25"}});
  AddCitation({{"Citation", "103"}, {"Status", "20"}, {"SetFineAmt", "NULL"}});
  AddCitation({{"Citation", "104"}, {"Status", "9"}});
  Line(docket, 4, 101);
  Line(docket, 2, 102);
  Line(docket, 3, 103);
  Line(docket, 1, 104);
  auto report = Report("RptDocket");
  EXPECT_EQ(report->Title(), "Court Request Listing");
  EXPECT_THAT(report->ParmNames(), ElementsAre("DocketNo", ""));
  auto device = Print(*report, {Variant(docket)});
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes.shown(0).prompt);
  ASSERT_EQ(Pages(*device), 3);
  const char* titles[] = {"Citation with Written Evidence", "Citation scheduled with In Person Appearances",
                          "Citation Liable by Default"};
  for (int page = 1; page <= 3; ++page) {
    SCOPED_TRACE(page);
    EXPECT_FLOAT_EQ(Find(*device, page, titles[page - 1]).x, kLeft + 0.3f);
    const auto line = Find(*device, page, "Line");
    EXPECT_FLOAT_EQ(line.x + line.w, kLeft + 0.3f);
    const auto fine = Find(*device, page, "Fine ");
    EXPECT_FLOAT_EQ(fine.x + fine.w, kLeft + 10.0f);
    EXPECT_FLOAT_EQ(Find(*device, page, "Printed 3/5/2024").y, 7.5f);
    const auto pageNo = Find(*device, page, "Page " + std::to_string(page));
    EXPECT_FLOAT_EQ(pageNo.x + pageNo.w, 10.5f);
  }
  EXPECT_THAT(Column(*device, 1, kLeft + 0.4f), ElementsAre("Bk/Cit", "12/102"));
  EXPECT_THAT(Column(*device, 3, kLeft + 0.4f), ElementsAre("Bk/Cit", "12/104", "12/101"));
  EXPECT_THAT(Column(*device, 3, kLeft + 0.9f), ElementsAre("Owner", "Jo", "Smith"));
  EXPECT_THAT(Column(*device, 3, kLeft + 2.5f), ElementsAre("Address", "1 Elm St", "Reno", "89501"));
  EXPECT_THAT(Column(*device, 3, kLeft + 7.3f), ElementsAre("Time ", "14:05"));
  const auto fine = Find(*device, 3, "35.00");
  EXPECT_FLOAT_EQ(fine.x + fine.w, kLeft + 10.0f);
  EXPECT_THAT(Column(*device, 2, kLeft + 6.7f), ElementsAre("Date ", "2/1/2024"));

  // A group longer than a page goes on under the page header alone.
  for (int n = 0; n < 30; ++n) {
    AddCitation({{"Citation", std::to_string(200 + n)}, {"Status", "9"}});
    Line(docket, 10 + n, 200 + n);
  }
  report.reset();
  report = Report("RptDocket");
  device = Print(*report, {Variant(docket)});
  ASSERT_GE(Pages(*device), 4);
  EXPECT_THAT(PageTexts(*device, 4), ::testing::Not(::testing::Contains("Bk/Cit")));
  EXPECT_THAT(PageTexts(*device, 4), ::testing::Contains("12/229"));
  Find(*device, 4, "TW11");

  // A docket without lines: the page header and footer alone.
  report.reset();
  report = Report("RptDocket");
  device = Print(*report, {Variant(Docket())});
  EXPECT_EQ(Pages(*device), 1);
  EXPECT_THAT(PageTexts(*device, 1), ::testing::Not(::testing::Contains("Line")));
  Find(*device, 1, "Printed 3/5/2024");
}

TEST_P(DocketAndPlateListsTest, TheBootListCountsEachStateTagAndPlateTypeApart) {
  Exec("insert into config (ConfigID, ElementID, ElementText, ElementType, DeletedRecord) values "
       "(117, 901, 'PASSENGER CAR', 1, 0), (117, 902, 'TRUCK', 1, 0)");
  int n = 100;
  Citations("FIVE", ca, 5, n);
  Citations("FOUR", ca, 4, n);
  Citations("SPLIT", ca, 3, n);
  Citations("SPLIT", nv, 3, n);
  Citations("TYPES", ca, 3, n);
  Citations("TYPES", ca, 3, n, {{"PlateTypeIDObserved", "902"}});
  Citations("PLATED", ca, 5, n);
  Citations("PLATED", nv, 5, n);
  Plate("PLATED", ca, 2);
  Citations("KEPT", ca, 5, n);
  Plate("KEPT", ca, 2);
  Citations("CLOSED", ca, 4, n);
  Citations("CLOSED", ca, 1, n, {{"Status", "15"}});
  Citations("CLOSED", ca, 1, n, {{"Status", "22"}});
  Citations("CLOSED", ca, 1, n, {{"archived", "1"}});
  Citations("CLOSED", ca, 1, n, {{"archived", "NULL"}});
  Citations("NONE", ca, 5, n);
  Citations("none", ca, 5, n);
  Citations("MOVING", ca, 4, n);
  Citations("MOVING", ca, 1, n, {{"BookType", "2"}});
  // A qualifying tag lists its other citations too: another state, type and book type.
  Citations("FIVE", nv, 1, n, {{"BookType", "2"}, {"PlateTypeIDObserved", "902"}});
  // A rescinded suspension matters to the suspension list only.
  Plate("FIVE", ca, 4);

  auto report = Report("RptBoot");
  EXPECT_EQ(report->Title(), "Boot Report");
  EXPECT_THAT(report->ParmNames(), ElementsAre("ThruDate"));
  ASSERT_NE(report->GetParms(), nullptr);
  EXPECT_EQ(report->GetParms()->Parm(Variant("THRUDATE"))->DefaultValue.toText(), "2/29/2024");
  auto device = Print(*report, {Variant(1)});
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes.shown(0).prompt);
  EXPECT_THAT(Tags(*device), ElementsAre("FIVE", "PLATED"));
  EXPECT_EQ(Rows(*device), 16);
  Find(*device, 1, "Newly Eligible");
  EXPECT_THAT(PageTexts(*device, 1), ::testing::Not(::testing::Contains("Weekly run of the lists")));
  // The type's first ten characters, wrapped inside the column.
  const auto type = Find(*device, 1, "PASSENGE");
  EXPECT_EQ(Find(*device, 1, "R").y, type.y + 0.2f);
  Find(*device, 1, "TW12");

  // The layout of a tag: a 7.0 inch rule, the tag, a 6.5 inch rule, the headings, the rows.
  const auto tag = Find(*device, 1, "FIVE");
  EXPECT_FLOAT_EQ(tag.x, kLeft);
  std::vector<float> rules;
  for (const auto& item : device->items)
    if (item.kind == "line" && item.page == 1 && item.y < 10.0f) rules.push_back(item.w);
  ASSERT_GE(rules.size(), 2u);
  EXPECT_FLOAT_EQ(rules[0], 7.0f);
  EXPECT_FLOAT_EQ(rules[1], 6.5f);
  const auto status = Find(*device, 1, "Status");
  EXPECT_FLOAT_EQ(status.x, kLeft + 6.0f);
  EXPECT_TRUE(status.font.bold);
  const auto fine = Find(*device, 1, "25.00");
  EXPECT_FLOAT_EQ(fine.x + fine.w, kLeft + 7.0f);

  // A threshold of 0 counts as 5, as an empty one does; 4 brings in FOUR.
  for (const auto& [value, tags] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"0", {"FIVE", "PLATED"}}, {"NULL", {"FIVE", "PLATED"}}, {"4", {"CLOSED", "FIVE", "FOUR", "MOVING", "PLATED"}}}) {
    SCOPED_TRACE(value);
    Exec("update config set ElementLong = " + value + ", ElementText = " + (value == "NULL" ? "NULL" : "'" + value + "'") +
         " where ConfigID = 120 and ElementID = 2");
    report.reset();
    report = Report("RptBoot");
    device = Print(*report, {Variant(1)});
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes.shown(0).prompt);
    EXPECT_EQ(Tags(*device), tags);
  }

  // Part 2: the tags on the list, whatever their state.
  report.reset();
  report = Report("RptBoot");
  device = Print(*report, {Variant(2)});
  EXPECT_THAT(Tags(*device), ElementsAre("KEPT", "PLATED"));
  Find(*device, 1, "Current List");
}

TEST_P(DocketAndPlateListsTest, TheSuspensionListLeavesOutRescindedCombinations) {
  Exec("insert into config (ConfigID, ElementID, ElementText, ElementType, DeletedRecord) values "
       "(117, 901, 'PASSENGER CAR', 1, 0)");
  int n = 100;
  Citations("ALL", ca, 5, n);
  Citations("HALF", ca, 5, n);
  Citations("HALF", nv, 5, n);
  Plate("HALF", nv, 4);
  Citations("GONE", ca, 5, n);
  Plate("GONE", ca, 4);
  Plate("GONE", ca, 3);
  Plate("LISTED", ca, 3);
  Citations("LISTED", nv, 2, n);
  auto report = Report("RptSuspend");
  EXPECT_EQ(report->Title(), "Suspend Report");
  // The seeded suspension count is higher than the boot count.
  Exec("update config set ElementLong = 5, ElementText = '5' where ConfigID = 120 and ElementID = 3");
  auto device = Print(*report, {Variant(1)});
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes.shown(0).prompt);
  EXPECT_THAT(Tags(*device), ElementsAre("ALL", "HALF"));
  EXPECT_EQ(Rows(*device), 10);
  Find(*device, 1, "TW13");
  report.reset();
  report = Report("RptSuspend");
  device = Print(*report, {Variant(2)});
  EXPECT_THAT(Tags(*device), ElementsAre("LISTED"));
  EXPECT_EQ(Rows(*device), 2);
}

// Only parts 1 and 2 select tags: any other part is refused with its reason, on either
// backend, before a query runs or a page is drawn.
TEST_P(DocketAndPlateListsTest, APartOtherThanOneOrTwoIsRefused) {
  int n = 100;
  Citations("FIVE", ca, 5, n);
  for (const auto& [className, title] : {std::pair{"RptBoot", "Boot Report"}, std::pair{"RptSuspend", "Suspend Report"}}) {
    for (int part : {0, 3, -1}) {
      SCOPED_TRACE(std::string(className) + " part " + std::to_string(part));
      auto report = Report(className);
      auto device = std::make_shared<rpt::RecordingDevice>();
      report->Setup(Variant(device), Variant("Agency"), Variant(), Variant(), Variant());
      try {
        report->Begin(true, {Variant(part)});
        ADD_FAILURE() << "no error";
      } catch (const Error& e) {
        EXPECT_EQ(e.description(), std::string("The ") + title + " has no part " + std::to_string(part) +
                                       ": its parts are 1 (Newly Eligible) and 2 (Current List)");
      }
      EXPECT_TRUE(device->items.empty());
      EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes.shown(0).prompt);
    }
  }
}

// Long texts stay inside their columns when measured in the printer's own font: a book and
// citation of eleven characters on the docket, a plate type of ten on the boot list. No two
// texts of a line overlap.
TEST_P(DocketAndPlateListsTest, LongTextsStayInsideTheirColumns) {
  const auto overlaps = [](const rpt::RecordingDevice& device) {
    std::vector<std::string> found;
    const auto texts = device.Of("text");
    for (size_t i = 0; i < texts.size(); ++i)
      for (size_t j = i + 1; j < texts.size(); ++j) {
        const auto &a = texts[i], &b = texts[j];
        if (a.page != b.page || a.text.find_first_not_of(' ') == std::string::npos ||
            b.text.find_first_not_of(' ') == std::string::npos)
          continue;
        const bool sameLine = a.y < b.y + b.h - 0.01f && b.y < a.y + a.h - 0.01f;
        const bool sideBySide = a.x < b.x + b.w - 0.01f && b.x < a.x + a.w - 0.01f;
        if (sameLine && sideBySide) found.push_back(a.text + " | " + b.text);
      }
    return found;
  };
  const auto print = [this](const char* className, int parm) {
    auto report = Report(className);
    auto device = std::make_shared<rpt::RecordingDevice>(true);  // the font's own widths
    report->Setup(Variant(device), Variant("Tarnwick Parking Authority"), Variant(), Variant(), Variant());
    report->Begin(false, {Variant(parm)});
    return device;
  };

  const int docket = Docket();
  AddCitation({{"Book", "1204"}, {"Citation", "560102"}, {"Status", "9"}, {"OwnerFName", "'Jo'"},
               {"OwnerLName", "'Smith'"}});
  Exec("insert into DocketDetail (DocketNo, DocketLine, CitationUnique) values (" + std::to_string(docket) +
       ", 1, (select UniqueID from citation where Citation = 560102))");
  auto device = print("RptDocket", docket);
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes.shown(0).prompt);
  EXPECT_THAT(Column(*device, 1, kLeft + 0.4f), ElementsAre("Bk/Cit", "1204/", "560102"));
  EXPECT_EQ(overlaps(*device), std::vector<std::string>{});

  Exec("insert into config (ConfigID, ElementID, ElementText, ElementType, DeletedRecord) values "
       "(117, 901, 'MOTORCYCLE SIDECAR', 1, 0)");
  int n = 100;
  Citations("LONG", ca, 5, n, {{"OwnerFName", "'Jo'"}, {"OwnerLName", "'Smith'"}});
  device = print("RptBoot", 1);
  EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes.shown(0).prompt);
  for (const auto& item : device->Of("text"))
    if (item.text.rfind("MOTOR", 0) == 0 || item.text == "CYCLE") EXPECT_LE(item.x + item.w, kLeft + 0.5f) << item.text;
  EXPECT_EQ(overlaps(*device), std::vector<std::string>{});
}

TEST_P(DocketAndPlateListsTest, ATagRunningOntoANewPageGoesOnWithoutItsHeading) {
  int n = 100;
  Citations("LONG", ca, 20, n, {{"OwnerFName", "'Jo'"}, {"OwnerLName", "'Smith'"}, {"OwnerAddr1", "'1 Elm St'"}});
  auto report = Report("RptBoot");
  auto device = Print(*report, {Variant(1)});
  ASSERT_GE(Pages(*device), 2);
  EXPECT_THAT(Tags(*device), ElementsAre("LONG"));
  EXPECT_THAT(PageTexts(*device, 2), ::testing::Not(::testing::Contains("Owner\r\nAddress")));
  EXPECT_THAT(PageTexts(*device, 2), ::testing::Not(::testing::Contains("Owner")));
  Find(*device, 2, "Newly Eligible");
  Find(*device, 2, "Jo");
}

// The plate look-ups by tag and state and the citations of a tag go through the tag
// indexes of plate and citation, on both backends.
TEST_P(DocketAndPlateListsTest, PlateListQueriesUseTheTagIndexes) {
  const bool pg = GetParam() == ado::Backend::PostgreSQL;
  // The fixture's tables are tiny: PostgreSQL would scan them whatever indexes there are.
  if (pg) Exec("SET enable_seqscan = off");
  for (const char* className : {"RptBoot", "RptSuspend"}) {
    SCOPED_TRACE(className);
    auto report = Report(className);
    Print(*report, {Variant(1)});
    const std::string sql = dynamic_cast<rpt::ListingReport&>(*report).SqlText();
    report.reset();
    auto rs = broker->Request(bkrDB_Query, {Variant((pg ? "EXPLAIN " : "EXPLAIN QUERY PLAN ") + sql)})
                  .as<ado::Recordset>();
    ASSERT_NE(rs, nullptr);
    std::string plan;
    for (; !rs->Eof(); rs->MoveNext()) plan += rs->Fields(pg ? 0 : 3).Value().toText() + "\n";
    // Either index that leads with the tag: citationTag, or citationTagOpen (the plate lists' own).
    const std::vector<std::string> expected =
        pg ? std::vector<std::string>{"Index Scan using platetag on plate", "using citationtag(open)? on citation c"}
           : std::vector<std::string>{"SEARCH plate USING INDEX plateTag \\(Tag=\\? AND StateID=\\?\\)",
                                      "SEARCH c USING INDEX citationTag(Open)? \\(Tag=\\?\\)"};
    for (const std::string& step : expected)
      EXPECT_TRUE(std::regex_search(plan, std::regex(step))) << step << "\n" << plan;
  }
  if (pg) Exec("RESET enable_seqscan");
}

TARNWICK_BROKER_BACKENDS(DocketAndPlateListsTest);

}  // namespace
}  // namespace tw::test
