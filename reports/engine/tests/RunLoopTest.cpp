// The run loop: sections in order with their levels and pages, group breaks, page breaks
// and the overflow threshold, on a real broker of each backend.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reports/engine/Dialog.h"
#include "reports/engine/tests/EngineFixture.h"

namespace tw::test {
namespace {

using rpt::RptEngine;

// TARNWICK_BROKER_BACKENDS at the end instantiates every test of this fixture once for each broker
// backend.
class RunLoopTest : public EngineTest {};

struct LoopCase {
  const char* name;
  std::vector<EngineTest::Row> rows;
  std::function<void(RptEngine&, ReportEvents&)> setup;
  std::string log;
  int16_t pages;
};

// Level 2 encloses level 1: the logs open GH2 before GH1 and close GF1 before GF2, and a key
// change at level 2 closes level 1 as well.
void TwoLevels(RptEngine& e, ReportEvents&) {
  e.CreateGroup(1, false, {"k1"});
  e.CreateGroup(2, false, {"K2"});
}

TEST_P(RunLoopTest, SectionsFollowTheRowsGroupsAndPages) {
  // With no rows every footer still prints, but no group header or detail does. A page header
  // names the level that broke the page (0 for overflow) and the new page number, and a negative
  // detail height with rows moves nothing.
  const LoopCase cases[] = {
      {"no rows: footers of every level, no header, no detail", {}, TwoLevels,
       "I PH0/p1 RH GF1 GF2 RF PF T", 1},
      {"one row and two levels", {{"A", "1", 1}}, TwoLevels, "I PH0/p1 RH GH2 GH1 D GF1 GF2 RF PF T", 1},
      {"key change at level 1 only", {{"A", "1", 1}, {"A", "2", 2}}, TwoLevels,
       "I PH0/p1 RH GH2 GH1 D GF1 GH1 D GF1 GF2 RF PF T", 1},
      {"key change at level 2 with the same level-1 key", {{"A", "1", 1}, {"B", "1", 2}}, TwoLevels,
       "I PH0/p1 RH GH2 GH1 D GF1 GF2 GH2 GH1 D GF1 GF2 RF PF T", 1},
      {"a NewPage level breaks once after its footer, not after the last group",
       {{"A", "1", 1}, {"B", "1", 2}},
       [](RptEngine& e, ReportEvents&) {
         e.CreateGroup(1, false, {"k1"});
         // NewPage on level 2 adds a page after GF2 only while rows remain; after the last group
         // the report footer stays on the same page.
         e.CreateGroup(2, true, {"k2"});
       },
       "I PH0/p1 RH GH2 GH1 D GF1 GF2 PF PH2/p2 GH2 GH1 D GF1 GF2 RF PF T", 2},
      {"overflow after footer 1 breaks between the footers",
       {{"A", "1", 1}, {"B", "2", 2}},
       [](RptEngine& e, ReportEvents& ev) {
         // Starting at 0.5, detail 1.0 ends at 1.5 and footer 1 at 2.0, exactly the threshold, so
         // footer 2 opens page 2.
         TwoLevels(e, ev);
         e.PageSetup(8.5f, 11, 0.5f, 0.5f, 0.5f, 0.5f, 2.0f);
         ev.heights[rpt::peDetail] = 1.0f;
         ev.heights[rpt::peGroupFooter] = 0.5f;
       },
       "I PH0/p1 RH GH2 GH1 D GF1 PF PH0/p2 GF2 GH2 GH1 D GF1 GF2 RF PF T", 2},
      {"a section ending exactly at the threshold sends the next to a new page",
       {{"A", "1", 1}, {"A", "1", 2}, {"A", "1", 3}},
       [](RptEngine& e, ReportEvents& ev) {
         // Details of 0.5 from 0.5 end at 1.0 and then 1.5; ending on the 1.5 threshold sends the
         // third detail to page 2.
         e.PageSetup(8.5f, 11, 0.5f, 0.5f, 0.5f, 0.5f, 1.5f);
         ev.heights[rpt::peDetail] = 0.5f;
       },
       "I PH0/p1 RH D D PF PH0/p2 D RF PF T", 2},
      {"a section ending just short of it lets the next start on the same page",
       {{"A", "1", 1}, {"A", "1", 2}, {"A", "1", 3}},
       [](RptEngine& e, ReportEvents& ev) {
         e.PageSetup(8.5f, 11, 0.5f, 0.5f, 0.5f, 0.5f, 1.5f);
         // At 0.49 the second detail ends at 1.48, under 1.5, so the third one still starts on
         // page 1.
         ev.heights[rpt::peDetail] = 0.49f;
       },
       "I PH0/p1 RH D D D RF PF T", 1},
      {"a negative height moves nothing in a run with rows",
       {{"A", "1", 1}, {"A", "1", 2}},
       [](RptEngine&, ReportEvents& ev) { ev.heights[rpt::peDetail] = -1; },
       "I PH0/p1 RH D D RF PF T", 1},
  };
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case empties the table and gets a fresh engine with events bound to it, so no log,
    // group or layout carries over; ordering by n fixes the row order the logs assume.
    broker->Request(bkrDB_Query, {Variant("DELETE FROM rpt_rows")});
    engine = std::make_unique<RptEngine>();
    events = std::make_unique<ReportEvents>(*engine);
    engine->SQLSource = "SELECT * FROM rpt_rows ORDER BY n";
    Fill(c.rows);
    if (c.setup) c.setup(*engine, *events);
    pageCount = 0;
    EXPECT_FALSE(Run());
    EXPECT_EQ(events->Log(), c.log);
    EXPECT_EQ(pageCount, c.pages);
  }
}

TEST_P(RunLoopTest, FootersReadTheLastRowOfTheClosingGroup) {
  Fill({{"A", "1", 1}, {"A", "1", 2}, {"B", "2", 3}});
  engine->CreateGroup(1, false, {"k1"});
  engine->PageSetup(8.5f, 11, 0.5f, 0.5f, 0.5f, 0.5f, 1.2f);
  events->heights[rpt::peDetail] = 0.3f;
  std::vector<std::string> seen;
  events->onEvent = [&](rpt::ePrintEvents id, int16_t, float&) {
    if (id == rpt::peGroupFooter || id == rpt::pePageFooter || id == rpt::pePageHeader || id == rpt::peGroupHeader)
      seen.push_back(SectionName(id) + "=" + engine->GetValues("n").toText());
  };
  events->heights[rpt::peGroupFooter] = 0.2f;
  Run();
  // The page breaks after footer 1 (0.5 + 3 x 0.3 + 0.2 = 1.6): its footer and header read
  // the trailing row, the last one of the closing group.
  EXPECT_EQ(events->Log(), "I PH0/p1 RH GH1 D D GF1 PF PH0/p2 GH1 D GF1 RF PF T");
  // Page 1's header and first group header read row 1; the closing footer, the page footer and
  // page 2's header read row 2; the next group header reads row 3.
  const std::vector<std::string> expected = {"PH=1", "GH=1", "GF=2", "PF=2", "PH=2", "GH=3", "GF=3"};
  std::vector<std::string> firstSeven(seen.begin(), seen.begin() + std::min<size_t>(7, seen.size()));
  EXPECT_EQ(firstSeven, expected);
}

TEST_P(RunLoopTest, APageRangeFormatsEveryPageAndStopsOnceTheCountIsKnown) {
  std::vector<Row> rows;
  for (int n = 1; n <= 10; ++n) rows.push_back({"A", "1", n});
  Fill(rows);
  engine->PageSetup(8.5f, 11, 0.5f, 0.5f, 0.5f, 0.5f, 1.5f);
  events->heights[rpt::peDetail] = 0.5f;
  Run();
  // Ten details of 0.5 fit two to a page under the 1.5 threshold, so 10 / 2 = 5 pages.
  EXPECT_EQ(pageCount, 5);
  // A later run with the count known stops after the row during which page 3 began.
  events->entries.clear();
  pageCount = 5;
  Run(2, 2);
  // Pages 1 and 2 hold rows 1 to 4 and page 3 begins with row 5, so five details are formatted
  // before the run goes to its footers.
  EXPECT_EQ(events->Of(rpt::peDetail).size(), 5u);
  EXPECT_EQ(events->Log().substr(events->Log().size() - 7), "RF PF T");
}

TEST_P(RunLoopTest, ARunWithoutSqlRepeatsTheDetailUntilTheHeightIsNegative) {
  engine->SQLSource.clear();
  int details = 0;
  bool boxShown = false;
  events->onEvent = [&](rpt::ePrintEvents id, int16_t, float& height) {
    // Heights of 0 on the first two details keep the loop going, and -1 on the third ends it; that
    // third detail is still logged.
    if (id == rpt::peDetail) height = ++details < 3 ? 0 : -1;
    boxShown = boxShown || rpt::Dialog::IsShown();
  };
  Run();
  EXPECT_EQ(events->Log(), "I PH0/p1 RH D D D RF PF T");
  // A drawing without a query (a docket line) shows no progress box.
  EXPECT_FALSE(boxShown);
}

TEST_P(RunLoopTest, AddSectionHeightWithAnArgumentCommitsPartOfASection) {
  Fill({{"A", "1", 1}, {"A", "1", 2}});
  events->onEvent = [&](rpt::ePrintEvents id, int16_t, float& height) {
    if (id != rpt::peDetail) return;
    height = 0.3f;
    // Commits 0.3 in the middle of the section, and the 0.2 left in height is added at the end, so
    // consecutive details start 0.5 apart.
    engine->AddSectionHeight(Variant(height));
    height = 0.2f;
  };
  Run();
  const auto details = events->Of(rpt::peDetail);
  ASSERT_EQ(details.size(), 2u);
  EXPECT_FLOAT_EQ(details[1].y - details[0].y, 0.5f);
}

TEST_P(RunLoopTest, GroupLevelsAndThresholdRules) {
  RptEngine e;
  EXPECT_THROW(e.LineHeight(), Error);  // no run has chosen a device yet
  // Level 0 takes the next free level, 1 and then 2; level 10 is refused with a prompt and returns
  // 0.
  EXPECT_EQ(e.CreateGroup(0, false, {"k1"}), 1);
  EXPECT_EQ(e.CreateGroup(0, false, {"k2"}), 2);
  EXPECT_EQ(e.CreateGroup(10, false, {"k1"}), 0);
  EXPECT_EQ(boxes.prompts(), std::vector<std::string>{"Attempted to create group level: 10.  Only levels 1-9 allowed."});
  e.PageSetup(5, 10, 0.15f, 0, 0.15f, 0, 10);
  EXPECT_FLOAT_EQ(e.OverFlowThreshold, 10);
  e.setMarginBottom(0.5f);
  // The setters recompute the threshold as page length less bottom margin (10 − 0.5 = 9.5, then 11
  // − 0.5 = 10.5), and PageSetup takes the 9 it is given.
  EXPECT_FLOAT_EQ(e.OverFlowThreshold, 9.5f);
  e.setPageLength(11);
  EXPECT_FLOAT_EQ(e.OverFlowThreshold, 10.5f);
  e.PageSetup(8.5f, 11, 0.5f, 0.5f, 0.5f, 0.5f, 9);
  EXPECT_FLOAT_EQ(e.OverFlowThreshold, 9);
  EXPECT_FLOAT_EQ(e.PrintWidth(), 7.5f);
}

TEST_P(RunLoopTest, PageNumbersStopAtTheirLimitWithAnOverflowError) {
  engine->SQLSource.clear();
  events->onEvent = [&](rpt::ePrintEvents id, int16_t, float&) {
    // Without SQL the detail repeats and each detail forces a page, so the page number climbs
    // until it would pass 32767, the int16_t limit.
    if (id == rpt::peDetail) engine->NewPage();
  };
  try {
    Run();
    FAIL() << "no overflow";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::Overflow);
  }
  EXPECT_EQ(engine->PageNo(), 32767);
}

TARNWICK_BROKER_BACKENDS(RunLoopTest);

}  // namespace
}  // namespace tw::test
