// The schema model: the step list's shape, its transaction groups, the tables the
// steps build, and the texts that carry agency terms.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "broker/schema/SchemaSteps.h"
#include "broker/schema/TableCatalog.h"
#include "common/Error.h"

namespace tw::schema {
namespace {

// Tallies every step by kind while checking that versions never go backwards; the 29 scripts, 44
// seeds and 23 marks make 96 steps, and the list must end on a mark so that the current version is
// the last thing recorded.
TEST(SchemaSteps, HaveTheirKindsInVersionOrderUpToTheCurrentVersion) {
  const std::vector<Step>& steps = SchemaSteps();
  std::map<StepKind, int> kinds;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    ++kinds[steps[i].Kind()];
    if (i > 0) {
      // Only operator< is used, so a repeated version passes (1.0.6 carries six scripts in a row)
      // while any drop in version fails and names the step's index.
      EXPECT_FALSE(steps[i].version < steps[i - 1].version) << "step " << i;
    }
  }
  EXPECT_EQ(kinds[StepKind::Script], 29);
  EXPECT_EQ(kinds[StepKind::Seed], 44);
  EXPECT_EQ(kinds[StepKind::Mark], 23);
  EXPECT_EQ(steps.back().Kind(), StepKind::Mark);
  EXPECT_EQ(CurrentVersion().Text(), "1.2.22");
  // Number folds the three parts into one integer, pinned here as 10222 for 1.2.22 and in the
  // Version test as 1 for 0.0.1.
  EXPECT_EQ(CurrentVersion().Number(), 10222);
}

// Exactly one seed step in the whole list may have gatePerRow set; it must belong to 1.2.13 and
// hold 41 rows.
TEST(SchemaSteps, CitationFieldNamesOpenOneGatePerRow) {
  std::vector<const SeedStep*> perRow;
  for (const Step& step : SchemaSteps())
    if (const SeedStep* seed = step.Seed(); seed && seed->gatePerRow) {
      perRow.push_back(seed);
      EXPECT_EQ(step.version.Text(), "1.2.13");
    }
  ASSERT_EQ(perRow.size(), 1u);
  EXPECT_EQ(perRow.front()->rows.size(), 41u);
}

// Each group is a run of consecutive steps that closes on a mark: {"1.1.7", "1.2.0", 3} means the
// unmarked 1.1.7 steps join the group of the next mark, 1.2.0, so they commit with it.
TEST(SchemaSteps, GroupEndsAtEachMarkAndTakesTheUnmarkedVersionsBefore) {
  struct Expected {
    const char* first;
    const char* mark;
    std::size_t steps;
  };
  const Expected expected[] = {
      {"0.0.1", "1.0.7", 32}, {"1.1.5", "1.1.5", 2},   {"1.1.6", "1.1.6", 2},   {"1.1.7", "1.2.0", 3},
      {"1.2.1", "1.2.1", 2},  {"1.2.2", "1.2.2", 7},   {"1.2.3", "1.2.3", 5},   {"1.2.4", "1.2.4", 2},
      {"1.2.5", "1.2.5", 7},  {"1.2.6", "1.2.6", 2},   {"1.2.8", "1.2.8", 2},   {"1.2.9", "1.2.9", 2},
      {"1.2.10", "1.2.10", 3}, {"1.2.11", "1.2.11", 2}, {"1.2.12", "1.2.12", 4}, {"1.2.13", "1.2.13", 2},
      {"1.2.14", "1.2.14", 3}, {"1.2.15", "1.2.15", 2}, {"1.2.16", "1.2.16", 2}, {"1.2.17", "1.2.18", 3},
      {"1.2.19", "1.2.20", 3}, {"1.2.21", "1.2.21", 2}, {"1.2.22", "1.2.22", 2},
  };
  // The 23 expected groups match the 23 mark steps counted in the first test.
  std::vector<StepGroup> groups = StepGroups();
  ASSERT_EQ(groups.size(), std::size(expected));
  std::size_t covered = 0;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    SCOPED_TRACE(expected[i].mark);
    EXPECT_EQ(groups[i].steps.front().version.Text(), expected[i].first);
    EXPECT_EQ(groups[i].Mark().Text(), expected[i].mark);
    EXPECT_EQ(groups[i].steps.size(), expected[i].steps);
    // The pointer comparison shows that each group's steps sit inside SchemaSteps' own storage,
    // starting exactly where the previous group ended.
    EXPECT_EQ(groups[i].steps.data(), SchemaSteps().data() + covered);
    // No mark may come before a group's last step, so a group never straddles two marks.
    for (std::size_t s = 0; s + 1 < groups[i].steps.size(); ++s)
      EXPECT_NE(groups[i].steps[s].Kind(), StepKind::Mark);
    covered += groups[i].steps.size();
  }
  // The group sizes sum to 32 + 2 + 2 + 3 + … + 2 = 96, the whole list, so no step is skipped or
  // counted twice.
  EXPECT_EQ(covered, SchemaSteps().size());
}

TEST(SchemaSteps, ScriptsHoldTheirStatements) {
  // Statement counts of every script step, in order: the large creation scripts, the two
  // empty ones, and the six-statement data change of 1.0.6 are where slips would show.
  const std::vector<std::pair<const char*, std::size_t>> expected = {
      {"0.0.1", 1},  {"0.0.2", 22}, {"0.0.3", 18}, {"0.0.4", 0},  {"1.0.1", 1},  {"1.0.2", 1},  {"1.0.4", 0},
      {"1.0.6", 1},  {"1.0.6", 1},  {"1.0.6", 1},  {"1.0.6", 1},  {"1.0.6", 6},  {"1.0.6", 1},  {"1.0.7", 2},
      {"1.1.5", 6},  {"1.1.6", 2},  {"1.1.7", 5},  {"1.2.2", 3},  {"1.2.3", 1},  {"1.2.4", 2},  {"1.2.5", 2},
      {"1.2.5", 2},  {"1.2.5", 1},  {"1.2.8", 1},  {"1.2.9", 3},  {"1.2.14", 2}, {"1.2.18", 1}, {"1.2.19", 1},
      {"1.2.22", 2},
  };
  // Collects (version, statement count) for each script step in list order, so the six 1.0.6
  // scripts are told apart only by their position.
  std::vector<std::pair<std::string, std::size_t>> actual;
  for (const Step& step : SchemaSteps())
    if (const ScriptStep* script = step.Script()) actual.emplace_back(step.version.Text(), script->statements.size());
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_EQ(actual[i].first, expected[i].first) << "script " << i;
    EXPECT_EQ(actual[i].second, expected[i].second) << "script " << i << " of " << actual[i].first;
  }
}

// The 21 tables are compared in catalog order, each by name, column count, identity column name
// and number of indexes.
TEST(FinalTables, HaveTheirColumnCountsKeysAndIndexes) {
  struct Expected {
    const char* table;
    std::size_t columns;
    const char* identity;  // "" when none
    std::size_t indexes;
  };
  const Expected expected[] = {
      {"Version", 3, "", 0},          {"book", 13, "UniqueID", 1},        {"allocgroup", 11, "UniqueID", 1},
      {"citation", 84, "UniqueID", 4}, {"config", 10, "UniqueID", 3},      {"echalk", 17, "UniqueID", 1},
      {"handheld", 5, "UniqueID", 1},  {"officer", 19, "UniqueID", 1},     {"ordinance", 24, "UniqueID", 1},
      {"plate", 26, "UniqueID", 1},    {"Detail", 34, "UniqueID", 4},      {"hhmodofficer", 7, "", 2},
      {"hhmodconfig", 7, "", 2},       {"hhmodordinance", 7, "", 2},       {"hhmodplate", 7, "", 2},
      {"process", 9, "ProcessID", 1},  {"processhistory", 10, "", 1},      {"dmvresponse", 33, "", 1},
      {"followup", 46, "UniqueID", 0}, {"Docket", 8, "DocketNo", 2},       {"DocketDetail", 16, "", 1},
  };
  // Final is the catalog with every step applied.
  TableCatalog tables = TableCatalog::Final();
  ASSERT_EQ(tables.Tables().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const TableDef& table = tables.Tables()[i];
    SCOPED_TRACE(expected[i].table);
    EXPECT_EQ(table.name, expected[i].table);
    EXPECT_EQ(table.columns.size(), expected[i].columns);
    EXPECT_EQ(table.Identity() ? table.Identity()->name : "", expected[i].identity);
    EXPECT_EQ(table.indexes.size(), expected[i].indexes);
  }
  // Find ignores case: "docket" and "DOCKETDETAIL" reach Docket and DocketDetail; DocketDetail's
  // key spans two columns and the table has no identity.
  EXPECT_EQ(tables.Find("docket")->primaryKey, (PrimaryKey{"Docket_PK", {"DocketNo"}}));
  EXPECT_EQ(tables.Find("DOCKETDETAIL")->primaryKey, (PrimaryKey{"DocketDetail_PK", {"DocketNo", "DocketLine"}}));
}

// Each entry compares the whole Column, so name spelling, kind, width and nullability must all
// agree; Docket.DocketNo is the one given true, matching its identity in the table above.
TEST(FinalTables, CarryTheColumnsThatLaterStepsChanged) {
  struct Expected {
    const char* table;
    const char* column;
    Column want;
  };
  using enum Nullability;
  const Expected expected[] = {
      {"ordinance", "descr", {"Descr", {ColumnKind::VarChar, 40}, Null}},
      {"echalk", "HandheldID", {"HandheldID", {ColumnKind::VarChar, 20}, Null}},
      {"Detail", "ItemCode", {"ItemCode", {ColumnKind::Int}, Unspecified, false, 0}},
      {"Detail", "Qty", {"Qty", {ColumnKind::Float}, Unspecified, false, 0}},
      {"Detail", "UnitPrice", {"UnitPrice", {ColumnKind::Float}, Unspecified, false, 0}},
      {"DocketDetail", "LetterPrinted", {"LetterPrinted", {ColumnKind::Int}, Unspecified, false, 0}},
      {"processhistory", "User", {"User", {ColumnKind::VarChar, 50}, Unspecified}},
      {"process", "LastWorkstation", {"LastWorkstation", {ColumnKind::VarChar, 64}, Unspecified}},
      {"processhistory", "WorkStation", {"WorkStation", {ColumnKind::VarChar, 64}, Unspecified}},
      {"processhistory", "TStamp", {"TStamp", {ColumnKind::RowVersion}, Unspecified}},
      {"citation", "InkControl", {"InkControl", {ColumnKind::Image}, Unspecified}},
      {"citation", "LatePayDate", {"LatePayDate", {ColumnKind::SmallDateTime}, Null}},
      {"process", "Details", {"Details", {ColumnKind::NText}, Unspecified}},
      {"Docket", "DocketNo", {"DocketNo", {ColumnKind::Int}, Unspecified, true}},
  };
  TableCatalog tables = TableCatalog::Final();
  for (const Expected& e : expected) {
    SCOPED_TRACE(std::string(e.table) + "." + e.column);
    const TableDef* table = tables.Find(e.table);
    ASSERT_NE(table, nullptr);
    // The lookup of "descr" finds the column named Descr, so column lookup also ignores case.
    const Column* column = table->FindColumn(e.column);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(*column, e.want);
  }
  // Before the widening step, Descr is still 30 wide.
  std::size_t widening = 0;
  while (!SchemaSteps()[widening].Script() || SchemaSteps()[widening].version.Text() != "1.2.19") ++widening;
  EXPECT_EQ(TableCatalog::Before(widening).Find("ordinance")->FindColumn("Descr")->type.width, 30);
  // Before the workstation columns were widened, they held 20 and 50 characters.
  while (!SchemaSteps()[widening].Script() || SchemaSteps()[widening].version.Text() != "1.2.22") ++widening;
  const TableCatalog before = TableCatalog::Before(widening);
  EXPECT_EQ(before.Find("process")->FindColumn("LastWorkstation")->type.width, 20);
  EXPECT_EQ(before.Find("processhistory")->FindColumn("WorkStation")->type.width, 50);
}

// Apply must throw tw::Error for each of these; "CONFIG" and "tag" are refused as clashes, so
// table and column names also clash regardless of case.
TEST(TableCatalog, RefusesStatementsThatDoNotFitTheTables) {
  TableCatalog tables = TableCatalog::Final();
  const std::pair<const char*, Statement> refused[] = {
      {"unknown table", AddColumns{"nosuch", {{"X", {ColumnKind::Int}}}}},
      {"column exists", AddColumns{"citation", {{"tag", {ColumnKind::Int}}}}},
      {"table exists", CreateTable{"CONFIG", {{"X", {ColumnKind::Int}}}}},
      {"unknown index column", CreateIndex{"citationX", "citation", {"NoSuch"}}},
      {"index name taken", CreateIndex{"ConfigC", "citation", {"Tag"}}},
      {"narrowing", AlterColumnWidth{"ordinance", "Descr", 20}},
      {"width of a number", AlterColumnWidth{"ordinance", "EarlyAmt", 20}},
  };
  // The same Final catalog takes every statement in turn.
  for (const auto& [what, statement] : refused) {
    SCOPED_TRACE(what);
    EXPECT_THROW(tables.Apply(statement), tw::Error);
  }
}

// Resolve replaces each term with the resolver's text and, when given a limit, keeps at most that
// many characters: "Ticket count by Date/Bylaw" has 26, so 30 leaves it whole and 22 keeps "Ticket
// count by Date/B".
TEST(TermText, JoinsTermsAsTheyStandAndCutsWholeCharacters) {
  TermResolver vernacular = [](eVernacular term) -> std::string {
    switch (term) {
      case eVenCitation: return "Ticket";
      case eVenOrdinance: return "Bylaw";
      case eVenPlate: return "Plaque";
      default: return "";
    }
  };
  struct Case {
    TermText text;
    const char* expected;
  };
  // A single argument means no limit, and literal text passes through unchanged between terms.
  const Case cases[] = {
      {{{"Delete ", eVenCitation, " after"}}, "Delete Ticket after"},
      {{{eVenCitation, " count by Date/", eVenOrdinance}, 30}, "Ticket count by Date/Bylaw"},
      {{{eVenCitation, " count by Date/", eVenOrdinance}, 22}, "Ticket count by Date/B"},
      {{{"Plaque ", "\xC3\xA9t\xC3\xA9"}, 8}, "Plaque \xC3\xA9"},  // "été" cut after its first letter
      {{{eVenDocket}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(c.text.Resolve(vernacular), c.expected);
  }
}

// Parts compare as numbers, so 1.2.9 comes before 1.2.10 even though the text "1.2.10" sorts
// first, and the minor part outranks the release part (1.1.7 < 1.2.0).
TEST(Version, OrdersByVersionNumber) {
  EXPECT_LT((Version{1, 2, 9}), (Version{1, 2, 10}));
  EXPECT_LT((Version{1, 1, 7}), (Version{1, 2, 0}));
  EXPECT_EQ((Version{0, 0, 1}).Number(), 1);
  EXPECT_EQ((Version{1, 2, 21}).Text(), "1.2.21");
}

}  // namespace
}  // namespace tw::schema
