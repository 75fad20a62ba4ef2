// The schema steps run for real on SQLite: an empty database reaches the current
// version with the model's tables, indexes and seed rows, and the data-changing steps
// do their work on a database that holds rows from before them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "broker/schema/SchemaPlan.h"
#include "broker/schema/SchemaSteps.h"
#include "broker/schema/SqliteSchemaDialect.h"
#include "broker/schema/TableCatalog.h"
#include "broker/schema/tests/SqliteTestDb.h"
#include "testsupport/TempDir.h"

namespace tw::schema::test {
namespace {

// Built once on the first call; the dialect is declared first, so it outlives the plan made from
// it.
const SchemaPlan& SqlitePlan() {
  static const SqliteSchemaDialect dialect;
  static const SchemaPlan plan(dialect);
  return plan;
}

std::string Upper(std::string text) {
  // std::toupper gets an unsigned char because a negative char value would be undefined behaviour
  // for it.
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

/// One database file brought from empty to the current version (with the extra
/// indexes), shared by the tests that only read it or undo what they change.
class UpgradedSqlite : public ::testing::Test {
 protected:
  // The upgrade runs once for the whole suite, and the extra indexes are created only after every
  // step. A throw is caught and its message kept, so each test then fails through SetUp with that
  // message.
  static void SetUpTestSuite() {
    dir_ = std::make_unique<tw::test::TempDir>();
    db_ = std::make_unique<SqliteTestDb>((dir_->path() / "tarnwick.db").string());
    try {
      db_->RunSteps(SqlitePlan());
      for (const std::string& sql : SqlitePlan().ExtraIndexSql()) db_->Exec(sql);
    } catch (const std::exception& e) {
      failure_ = e.what();
    }
  }
  // db_ is released before dir_, so the database goes before the directory that holds its file.
  static void TearDownTestSuite() {
    db_.reset();
    dir_.reset();
  }
  void SetUp() override { ASSERT_EQ(failure_, "") << "the upgrade failed"; }

  SqliteTestDb& Db() { return *db_; }

 private:
  static inline std::unique_ptr<tw::test::TempDir> dir_;
  static inline std::unique_ptr<SqliteTestDb> db_;
  static inline std::string failure_;
};

TEST_F(UpgradedSqlite, RecordsTheCurrentVersionInOneRow) {
  EXPECT_EQ(Db().Query("SELECT Major, Minor, Release FROM Version"),
            (std::vector<std::vector<std::string>>{{"1", "2", "21"}}));
}

// Table names are upper-cased and sorted on both sides, so neither case nor creation order
// matters; SQLite's own sqlite_ tables are left out.
TEST_F(UpgradedSqlite, HasExactlyTheModelsTablesAndColumns) {
  const SchemaDialect& dialect = SqlitePlan().Dialect();
  TableCatalog model = TableCatalog::Final();

  std::vector<std::string> expectedNames, actualNames;
  for (const TableDef& table : model.Tables()) expectedNames.push_back(Upper(table.name));
  for (const auto& row : Db().Query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'"))
    actualNames.push_back(Upper(row[0]));
  std::ranges::sort(expectedNames);
  std::ranges::sort(actualNames);
  EXPECT_EQ(actualNames, expectedNames);

  for (const TableDef& table : model.Tables()) {
    SCOPED_TRACE(table.name);
    // cid, name, type, notnull, dflt_value, pk
    std::vector<std::vector<std::string>> expected;
    // Builds each column's expected table_info row from the model: the dialect's type name,
    // notnull 1 only for NotNull (Null and Unspecified both read 0), the default as integer text
    // or "<null>", and pk 1 only for the identity column.
    for (std::size_t i = 0; i < table.columns.size(); ++i) {
      const Column& c = table.columns[i];
      expected.push_back({std::to_string(i), c.name, dialect.TypeName(c), c.nulls == Nullability::NotNull ? "1" : "0",
                          c.defaultValue ? std::to_string(*c.defaultValue) : "<null>", c.identity ? "1" : "0"});
    }
    EXPECT_EQ(Db().Query("PRAGMA table_info(\"" + table.name + "\")"), expected);
  }

  // Spot checks on changed columns: Descr at its widened 40, and LatePayDate, a SmallDateTime in
  // the model, stored as DATETIME.
  EXPECT_EQ(Upper(Db().Value("SELECT type FROM pragma_table_info('ordinance') WHERE name = 'Descr'")), "VARCHAR(40)");
  EXPECT_EQ(Upper(Db().Value("SELECT type FROM pragma_table_info('citation') WHERE name = 'LatePayDate'")), "DATETIME");
  EXPECT_EQ(Upper(Db().Value("SELECT type FROM pragma_table_info('echalk') WHERE name = 'HandheldID'")), "VARCHAR(20)");
}

TEST_F(UpgradedSqlite, HasExactlyTheModelsIndexes) {
  // name -> "UNIQUE? (COLUMNS)", all upper-cased: names compare without regard to case.
  auto describe = [](bool unique, const std::vector<std::string>& columns) {
    std::string text = unique ? "UNIQUE (" : "(";
    for (const std::string& column : columns) text += Upper(column) + ",";
    return text + ")";
  };
  std::map<std::string, std::string> expected, actual;
  TableCatalog model = TableCatalog::Final();
  for (const TableDef& table : model.Tables()) {
    // An index on Tabl and HHUID, for example, reads "(TABL,HHUID,)", trailing comma included,
    // with "UNIQUE " in front when it is unique.
    for (const CreateIndex& index : table.indexes) expected[Upper(index.name)] = describe(index.unique, index.columns);
    // A key that is not the identity is kept as a unique index of the key's name.
    if (table.primaryKey && !table.Identity())
      expected[Upper(table.primaryKey->name)] = describe(true, table.primaryKey->columns);
  }
  // The extra indexes are expected as well, because SetUpTestSuite created them.
  for (const CreateIndex& index : ExtraIndexes()) expected[Upper(index.name)] = describe(index.unique, index.columns);

  for (const auto& row : Db().Query("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index'")) {
    bool unique =
        Db().Value("SELECT \"unique\" FROM pragma_index_list('" + row[1] + "') WHERE name = '" + row[0] + "'") == "1";
    std::vector<std::string> columns;
    for (const auto& c : Db().Query("SELECT name FROM pragma_index_info('" + row[0] + "') ORDER BY seqno"))
      columns.push_back(c[0]);
    actual[Upper(row[0])] = describe(unique, columns);
  }
  EXPECT_EQ(actual, expected);
}

TEST_F(UpgradedSqlite, ConfigListsHoldTheirSeededRows) {
  // The per-list counts add up to 221 rows, the same number that is checked below as live rows
  // with no date.
  const std::vector<std::vector<std::string>> expected = {
      {"100", "22"}, {"103", "11"}, {"104", "10"}, {"105", "8"},  {"106", "10"}, {"107", "3"},  {"109", "3"},
      {"114", "1"},  {"115", "3"},  {"116", "11"}, {"117", "56"}, {"119", "3"},  {"120", "2"},  {"121", "1"},
      {"122", "2"},  {"123", "1"},  {"124", "2"},  {"704", "41"}, {"801", "20"}, {"900", "11"},
  };
  EXPECT_EQ(Db().Query("SELECT ConfigID, COUNT(*) FROM config GROUP BY ConfigID ORDER BY ConfigID"), expected);
  // Elements 2, 6, 8 and 17 are absent; the 1.0.6 data change below removes exactly those from
  // list 801.
  EXPECT_EQ(Db().Value("SELECT group_concat(ElementID) FROM (SELECT ElementID FROM config WHERE ConfigID = 801 "
                       "ORDER BY ElementID)"),
            "1,3,4,5,7,9,10,11,12,13,14,15,16,18,19,20,21,22,23,25");
  EXPECT_EQ(Db().Value("SELECT COUNT(*) FROM config WHERE DeletedRecord = 0 AND ElementDate IS NULL"), "221");
  EXPECT_EQ(Db().Value("SELECT COUNT(*) FROM process"), "38");
  EXPECT_EQ(Db().Value("SELECT COUNT(*) FROM allocgroup"), "7");
}

TEST_F(UpgradedSqlite, SeedRowsHoldTheirTexts) {
  // quote() tells empty text from NULL ("''" against "NULL"). Ordering by UniqueID shows that
  // seeds keep their own order (8 before 7 in list 105), and process texts are cut to 30
  // characters: "Citation count by Date/Ordinan".
  const std::pair<const char*, const char*> cases[] = {
      {"SELECT ElementText || '|' || Descr FROM config WHERE ConfigID = 100 AND ElementID = 3",
       "Citation|Term used for notice of violation "},
      {"SELECT ElementText || '|' || Descr FROM config WHERE ConfigID = 100 AND ElementID = 25",
       "Liable by Default|Term when convicted in absence of defendant"},
      {"SELECT Descr FROM config WHERE ConfigID = 116 AND ElementID = 1", "Citation Reprint"},
      {"SELECT Descr FROM config WHERE ConfigID = 116 AND ElementID = 2", "Receipt (Citation)"},
      {"SELECT Descr FROM config WHERE ConfigID = 116 AND ElementID = 3", "NIC"},
      {"SELECT Descr FROM config WHERE ConfigID = 116 AND ElementID = 4", "Court Convict"},
      {"SELECT Descr FROM config WHERE ConfigID = 116 AND ElementID = 10", "Court Rescheduled"},
      {"SELECT ElementType || '|' || ElementText FROM config WHERE ConfigID = 116 AND ElementID = 11",
       "5|Worksheet.Doc"},
      {"SELECT ElementLong || '|' || Descr FROM config WHERE ConfigID = 103 AND ElementID = 13",
       "540|Delete Citation after"},
      {"SELECT ElementLong || '|' || Descr FROM config WHERE ConfigID = 120 AND ElementID = 2",
       "5|Boot unpaid Citation count"},
      {"SELECT quote(ElementText) || '|' || Descr FROM config WHERE ConfigID = 122 AND ElementID = 1",
       "''|DMV Authorization Code"},
      {"SELECT ElementType || '|' || ElementText || '|' || Descr FROM config WHERE ConfigID = 114",
       "5|%Y-%M-%D.FIL|MTO Export Path"},
      {"SELECT ElementType || '|' || ElementText FROM config WHERE ConfigID = 124 AND ElementID = 2", "1|\\G"},
      {"SELECT ElementType || '|' || ElementText || '|' || quote(ElementMemo) FROM config WHERE ConfigID = 123",
       "2|1|NULL"},
      {"SELECT ElementLong FROM config WHERE ConfigID = 121 AND ElementID = 121", "2"},
      {"SELECT ElementText || '|' || Descr FROM config WHERE ConfigID = 117 AND ElementID = 55", "AQ|Antique"},
      {"SELECT ElementText || '|' || Descr FROM config WHERE ConfigID = 117 AND ElementID = 32", "RV|Livery(Rental,0)"},
      {"SELECT group_concat(ElementID) FROM config WHERE ConfigID = 117 AND ElementText = 'TK'", "44,52"},
      {"SELECT ElementType || '|' || ElementLong || '|' || Descr FROM config WHERE ConfigID = 704 AND ElementID = 410",
       "3|1|Zone"},
      {"SELECT group_concat(ElementID) FROM (SELECT ElementID FROM config WHERE ConfigID = 105 ORDER BY UniqueID)",
       "1,2,3,4,5,6,8,7"},
      {"SELECT group_concat(ElementID) FROM (SELECT ElementID FROM config WHERE ConfigID = 100 ORDER BY UniqueID)",
       "3,4,5,6,7,8,9,10,11,12,13,14,15,16,19,20,17,21,22,23,24,25"},
      {"SELECT Descr FROM process WHERE Major = 7 AND Minor = 114", "Citation count by Date/Ordinan"},
      {"SELECT Descr FROM process WHERE Major = 7 AND Minor = 115", "Citation count/revenue Locatio"},
      {"SELECT Descr FROM process WHERE Major = 7 AND Minor = 111", "Officer Citation Counts"},
      {"SELECT Descr || '|' || Details FROM process WHERE Major = 11",
       "Drop Owner and Citation Info|Drop old ownership info and old Citations"},
      {"SELECT Details FROM process WHERE Major = 10 AND Minor = 102",
       "Print Report for Plate currently in Suspend List"},
      {"SELECT Details FROM process WHERE Major = 1 AND Minor = 101", "Print Report for %T%s exported to %D% "},
      {"SELECT group_concat(Major || '/' || Minor) FROM (SELECT Major, Minor FROM process ORDER BY ProcessID)",
       "1/1,1/101,1/0,2/2,2/101,2/102,2/0,3/101,3/1,4/1,4/101,4/102,4/0,7/101,7/102,7/103,8/0,7/104,7/105,7/106,"
       "7/107,7/108,9/101,9/0,9/102,10/101,10/0,10/102,7/110,7/111,7/112,11/0,7/113,3/102,3/0,7/114,7/115,7/116"},
      {"SELECT COUNT(*) FROM process WHERE Status IS NULL AND LastRun IS NULL AND LastUser IS NULL", "38"},
      {"SELECT group_concat(GroupID || ':' || Sequence || ':' || Type || ':' || DeletedRecord) FROM "
       "(SELECT * FROM allocgroup ORDER BY UniqueID)",
       "ADMINFEE:0:S:0,NSFFEE:0:S:0,COLLOSS:0:S:0,PAYCC:0:S:0,PAYCHECK:0:S:0,PAYMO:0:S:0,PAYCASH:0:S:0"},
  };
  for (const auto& [sql, expected] : cases) EXPECT_EQ(Db().Value(sql), expected) << sql;
}

// For each table, every text column gets 'q' in one probe row, and exactly one row must then match
// 'Q', so the probe row is found case-insensitively and no seeded row holds 'q'.
TEST_F(UpgradedSqlite, TextColumnsCompareWithoutRegardToCase) {
  TableCatalog model = TableCatalog::Final();
  for (const TableDef& table : model.Tables()) {
    std::vector<std::string> textColumns;
    for (const Column& column : table.columns)
      if (column.type.IsText()) textColumns.push_back(column.name);
    if (textColumns.empty()) continue;
    SCOPED_TRACE(table.name);
    std::string names, values;
    for (const std::string& column : textColumns) {
      names += (names.empty() ? "" : ", ") + SqlitePlan().Dialect().Identifier(column);
      values += values.empty() ? "'q'" : ", 'q'";
    }
    // The probe is undone with ROLLBACK TO, which leaves the savepoint open, so RELEASE follows;
    // the shared database stays as it was after the upgrade.
    Db().Exec("SAVEPOINT probe");
    Db().Exec("INSERT INTO " + table.name + " (" + names + ") VALUES (" + values + ")");
    for (const std::string& column : textColumns)
      EXPECT_EQ(Db().Value("SELECT COUNT(*) FROM " + table.name + " WHERE " +
                           SqlitePlan().Dialect().Identifier(column) + " = 'Q'"),
                "1")
          << column;
    Db().Exec("ROLLBACK TO probe");
    Db().Exec("RELEASE probe");
  }
  // The unique indexes compare the same way: a change row differing only in case repeats one.
  Db().Exec("SAVEPOINT probe");
  Db().Exec("INSERT INTO hhmodofficer (Tabl, HandHeldID, PCUID, HHUID) VALUES ('officer', 1, 2, 3)");
  // The second row differs only in the case of Tabl, so the unique index must reject it as a
  // repeat.
  EXPECT_THROW(Db().Exec("INSERT INTO hhmodofficer (Tabl, HandHeldID, PCUID, HHUID) VALUES ('OFFICER', 1, 2, 3)"),
               std::runtime_error);
  Db().Exec("ROLLBACK TO probe");
  Db().Exec("RELEASE probe");
}

TEST_F(UpgradedSqlite, KeepsTheProcessHistoryRowVersion) {
  Db().Exec("SAVEPOINT probe");
  Db().Exec("INSERT INTO processhistory (ProcessID, RunNumber, \"User\") VALUES (1, 1, 'ann')");
  Db().Exec("INSERT INTO processhistory (ProcessID, RunNumber, \"User\") VALUES (1, 2, 'bob')");
  Db().Exec("UPDATE processhistory SET Success = 1 WHERE RunNumber = 1");
  // Each write stamps a rising counter: run 1's insert gets 1, run 2's insert gets 2, and the
  // update of run 1 moves it to 3.
  EXPECT_EQ(Db().Query("SELECT RunNumber, TStamp FROM processhistory ORDER BY RunNumber"),
            (std::vector<std::vector<std::string>>{{"1", "3"}, {"2", "2"}}));
  Db().Exec("ROLLBACK TO probe");
  Db().Exec("RELEASE probe");
}

TEST_F(UpgradedSqlite, CreatesTheExtraIndexesOnlyWhenMissing) {
  // These statements already ran in SetUpTestSuite, so a second run on the same database must not
  // throw.
  for (const std::string& sql : SqlitePlan().ExtraIndexSql()) EXPECT_NO_THROW(Db().Exec(sql)) << sql;
}

/// A database that holds rows from before a step: the steps before `stopBefore` run,
/// then `setup`, then the remaining steps; the last statement of `check` answers.
struct DataChange {
  const char* name;
  // Steps below this version run before the setup rows go in; this version and every later step
  // run afterwards.
  Version stopBefore;
  std::vector<std::string> setup;
  // Every statement but the last is executed; the last is read through Value and compared with
  // expected.
  std::vector<std::string> check;
  const char* expected;
};

// gtest uses this to print a parameter, so a failure shows the case's name.
void PrintTo(const DataChange& change, std::ostream* os) { *os << change.name; }

class DataChangingSteps : public ::testing::TestWithParam<DataChange> {};

TEST_P(DataChangingSteps, ChangeTheRowsThatExistedBefore) {
  const DataChange& change = GetParam();
  // Each case gets a fresh database of its own, so its setup rows never reach another case.
  SqliteTestDb db;
  db.RunSteps(SqlitePlan(), {}, change.stopBefore);
  for (const std::string& sql : change.setup) db.Exec(sql);
  db.RunSteps(SqlitePlan(), change.stopBefore);
  for (std::size_t i = 0; i + 1 < change.check.size(); ++i) db.Exec(change.check[i]);
  EXPECT_EQ(db.Value(change.check.back()), change.expected);
  // After the second run every case must stand at the same final version.
  EXPECT_EQ(db.Value("SELECT Major || '.' || Minor || '.' || Release FROM Version"), "1.2.21");
}

// A citation dated 2024-01-10 gets LatePayDate 2024-03-13, 63 days later. With a court date of
// 2024-02-01 09:30, the same 63 days run from the court date and keep its time, giving 2024-04-04
// 09:30. Setting element 10 of list 103 to 10 turns 2024-12-25 into 2025-01-04, and a NULL date
// stays NULL. In the widening case, UniqueIDs 1 and 2 survive and the next row gets 4, not 3, and
// a 40-character Descr then fits.
const DataChange kDataChanges[] = {
    {"RetiredStatusSeventeenBecomesArchivedAndFullyPaid", {1, 0, 6},
     {"INSERT INTO citation (Book, Citation, Status) VALUES (1, 1, 17), (1, 2, 3)"},
     {"SELECT group_concat(Status || ':' || Archived) FROM (SELECT * FROM citation ORDER BY Citation)"},
     "15:1,3:0"},
    {"RetiredStatusElementsAreRemoved", {1, 0, 6},
     {"INSERT INTO config (ConfigID, ElementID, ElementType, ElementText) VALUES (801, 2, 1, 'a'), (801, 6, 1, 'b'), "
      "(801, 8, 1, 'c'), (801, 17, 1, 'd')"},
     {"SELECT COUNT(*) FROM config WHERE ConfigID = 801 AND ElementID IN (2, 6, 8, 17)"},
     "0"},
    {"OlderBooksBecomeParkingBooks", {1, 0, 6},
     {"INSERT INTO book (Book) VALUES (100)"},
     {"SELECT BookType FROM book"},
     "1"},
    {"OrdinancePrintStartsAsTheOrdinanceNumber", {1, 0, 7},
     {"INSERT INTO ordinance (OrdinanceNo) VALUES ('PK-12')"},
     {"SELECT OrdinancePrint FROM ordinance"},
     "PK-12"},
    {"OlderOfficersBecomeAdministrators", {1, 1, 6},
     {"INSERT INTO officer (Badge) VALUES ('B7')"},
     {"SELECT UserLevel FROM officer"},
     "4"},
    {"OlderDocketLinesAreUnprinted", {1, 2, 2},
     {"INSERT INTO DocketDetail (DocketNo, DocketLine, CitationUnique) VALUES (1, 1, 5)"},
     {"SELECT LetterPrinted FROM DocketDetail"},
     "0"},
    {"AntiquePlateTypeMovesFromZeroToFiftyFive", {1, 2, 5},
     {"DELETE FROM config WHERE ConfigID = 117 AND ElementID = 55",
      "INSERT INTO config (ConfigID, ElementID, ElementType, ElementText) VALUES (117, 0, 1, 'AQ')"},
     {"SELECT ElementID FROM config WHERE ConfigID = 117 AND ElementText = 'AQ'"},
     "55"},
    {"OlderPlatesCountAsEnteredByHand", {1, 2, 5},
     {"INSERT INTO plate (Tag) VALUES ('ABC123')"},
     {"SELECT ReasonID FROM plate"},
     "1"},
    {"LatePayDateIsCitationDatePlusPaymentDueDays", {1, 2, 9},
     {"INSERT INTO citation (Book, Citation, CitDate) VALUES (1, 1, '2024-01-10')"},
     {"SELECT LatePayDate FROM citation"},
     "2024-03-13"},
    {"LatePayDateFollowsTheCourtDateAndKeepsItsTime", {1, 2, 9},
     {"INSERT INTO citation (Book, Citation, CitDate, CourtDate) VALUES (1, 1, '2024-01-10', '2024-02-01 09:30:00')"},
     {"SELECT LatePayDate FROM citation"},
     "2024-04-04 09:30:00"},
    {"LatePayDateFollowsTheAgencysPaymentDueDays", {1, 2, 9},
     {"UPDATE config SET ElementLong = 10 WHERE ConfigID = 103 AND ElementID = 10",
      "INSERT INTO citation (Book, Citation, CitDate) VALUES (1, 1, '2024-12-25'), (1, 2, NULL)"},
     {"SELECT group_concat(coalesce(LatePayDate, 'none')) FROM (SELECT LatePayDate FROM citation ORDER BY Citation)"},
     "2025-01-04,none"},
    {"WideningDescrKeepsOrdinancesAndTheirNumbers", {1, 2, 19},
     {"INSERT INTO ordinance (OrdinanceNo, Descr) VALUES ('A', 'Expired meter'), ('B', 'Hydrant'), ('C', 'Gone')",
      "DELETE FROM ordinance WHERE OrdinanceNo = 'C'"},
     {"INSERT INTO ordinance (OrdinanceNo, Descr) VALUES ('D', 'Forty characters of description, exactly')",
      "SELECT group_concat(UniqueID || '=' || OrdinanceNo || ':' || length(Descr)) FROM "
      "(SELECT * FROM ordinance ORDER BY UniqueID)"},
     "1=A:13,2=B:7,4=D:40"},
    {"SeededTextsTakeTheTermsOfTheirTime", {1, 2, 2},
     {"UPDATE config SET ElementText = 'Ticket' WHERE ConfigID = 100 AND ElementID = 3"},
     {"SELECT (SELECT Descr FROM config WHERE ConfigID = 116 AND ElementID = 2) || '|' || "
      "group_concat(Descr, '|') FROM (SELECT Descr FROM process WHERE Major = 7 AND Minor IN (114, 115) "
      "ORDER BY Minor)"},
     "Receipt (Ticket)|Ticket count by Date/Ordinance|Ticket count/revenue Location"},
};

// Each case's name becomes part of its test name, so names must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sqlite, DataChangingSteps, ::testing::ValuesIn(kDataChanges),
                         [](const ::testing::TestParamInfo<DataChange>& info) { return info.param.name; });

}  // namespace
}  // namespace tw::schema::test
