// The schema steps run for real on each backend: an empty database reaches the current
// version with the model's tables, columns, indexes and seed rows, and the
// data-changing steps do their work on a database that holds rows from before them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "broker/schema/SchemaPlan.h"
#include "broker/schema/SchemaSteps.h"
#include "broker/schema/TableCatalog.h"
#include "broker/schema/tests/CatalogProbe.h"
#include "broker/schema/tests/SchemaTestDb.h"
#include "common/Error.h"
#include "common/Variant.h"
#include "platform/ado/Recordset.h"
#include "testsupport/TestDatabase.h"

namespace tw::schema::test {
namespace {

using tw::test::CatalogProbe;
using tw::test::Folded;
using tw::test::TestDatabase;

// Values are joined by "," with no spaces, and an empty list gives "". Many tests below compare a
// query's column against such a string.
std::string Joined(const std::vector<std::string>& values) {
  std::string text;
  for (const std::string& value : values) text += (text.empty() ? "" : ",") + value;
  return text;
}

// Names each instantiation after its backend, so a test's name shows the backend it ran on.
std::string BackendName(const ::testing::TestParamInfo<ado::Backend>& info) { return TestDatabase::Name(info.param); }

/// A transaction on the test's connection, rolled back when the test ends (also when it
/// fails), so that the shared database stays as the upgrade left it.
class Probing {
 public:
  // The transaction begins in the constructor, so every statement the test runs afterwards is
  // inside it. The destructor swallows any rollback error, because a destructor that throws while
  // a failing test unwinds would terminate the run.
  explicit Probing(ado::Connection& connection) : connection_(connection) { connection_.BeginTrans(); }
  ~Probing() {
    try {
      connection_.RollbackTrans();
    } catch (...) {
    }
  }
  // Copying is deleted so that exactly one object rolls back each transaction it began.
  Probing(const Probing&) = delete;
  Probing& operator=(const Probing&) = delete;

 private:
  ado::Connection& connection_;
};

/// The statements of the extra indexes on the versioned tables: those on the extra tables
/// (which the upgrade makes first) are the upgrade's to check.
std::vector<std::string> ExtraIndexSqlOfVersionedTables(ado::Backend backend) {
  const TableCatalog model = TableCatalog::Final();
  const std::vector<std::string>& sql = PlanFor(backend).ExtraIndexSql();
  std::vector<std::string> statements;
  // ExtraIndexes() and ExtraIndexSql() are read in parallel, so entry i of one must belong to
  // statement i of the other; the loop stops at the shorter list and keeps only indexes whose
  // table is in the final catalog.
  for (size_t i = 0; i < ExtraIndexes().size() && i < sql.size(); ++i)
    if (model.Find(ExtraIndexes()[i].table)) statements.push_back(sql[i]);
  return statements;
}

/// One database per backend brought from empty to the current version (with the extra
/// indexes of its tables), shared by the tests that only read it or undo what they change.
class UpgradedSchema : public ::testing::TestWithParam<ado::Backend> {
 protected:
  // Drops the shared databases after the suite's last test, closing each backend's database once.
  static void TearDownTestSuite() { databases_.clear(); }

  // The first test on a backend builds its database, runs every step and then adds the extra
  // indexes. A failure is stored rather than rethrown, so later tests on that backend stop at the
  // ASSERT below instead of retrying the upgrade. A null db with an empty failure means the
  // upgrade has not been tried yet.
  void SetUp() override {
    Upgraded& upgraded = databases_[GetParam()];
    if (!upgraded.db && upgraded.failure.empty()) {
      try {
        upgraded.db = std::make_unique<SchemaTestDb>(GetParam());
        upgraded.db->RunSteps();
        for (const std::string& sql : ExtraIndexSqlOfVersionedTables(GetParam())) upgraded.db->Exec(sql);
      } catch (const std::exception& e) {
        upgraded.failure = e.what();
      }
    }
    // An ASSERT inside SetUp ends the test before its body runs.
    ASSERT_EQ(upgraded.failure, "") << "the upgrade failed";
    db_ = upgraded.db.get();
  }

  SchemaTestDb& Db() { return *db_; }
  // Both the probe and the dialect are looked up from the test parameter on each call, so they
  // always match the backend of the database in db_.
  const CatalogProbe& Probe() const { return CatalogProbe::Of(GetParam()); }
  const SchemaDialect& Dialect() const { return PlanFor(GetParam()).Dialect(); }
  /// Whether the backend keeps a key on other columns than the identity as a primary
  /// key (whose columns are then never Null), rather than as a unique index.
  bool KeysAreConstraints() const { return GetParam() == ado::Backend::PostgreSQL; }

 private:
  // Exactly one of the two members is set once the upgrade has been tried: db on success, failure
  // on an exception.
  struct Upgraded {
    std::unique_ptr<SchemaTestDb> db;
    std::string failure;
  };
  // Keyed by backend, and alive across every test of the suite until TearDownTestSuite clears it.
  static inline std::map<ado::Backend, Upgraded> databases_;
  SchemaTestDb* db_ = nullptr;
};

TEST_P(UpgradedSchema, RecordsTheCurrentVersionInOneRow) {
  // Query returns each row as strings, so the single Version row reads as {"1", "2", "22"}.
  EXPECT_EQ(Db().Query("SELECT Major, Minor, Release FROM Version"),
            (std::vector<std::vector<std::string>>{{"1", "2", "22"}}));
}

TEST_P(UpgradedSchema, HasExactlyTheModelsTablesAndColumns) {
  TableCatalog model = TableCatalog::Final();
  std::vector<std::string> expectedNames, actualNames;
  // Table names are folded and sorted on both sides, so neither case nor catalog order affects the
  // comparison.
  for (const TableDef& table : model.Tables()) expectedNames.push_back(Folded(table.name));
  for (const std::string& table : Probe().Tables(Db().Connection())) actualNames.push_back(Folded(table));
  std::ranges::sort(expectedNames);
  std::ranges::sort(actualNames);
  EXPECT_EQ(actualNames, expectedNames);

  for (const TableDef& table : model.Tables()) {
    SCOPED_TRACE(table.name);
    // name, type, not null, default, key
    std::vector<std::string> expected, actual;
    for (const Column& c : table.columns) {
      const bool inKey = table.primaryKey && std::ranges::any_of(table.primaryKey->columns, [&](const std::string& k) {
                           return SameName(k, c.name);
                         });
      // For example, a column of a two-column key with Nullability::Unspecified is expected as
      // "name type not null key" on PostgreSQL. On other backends it gets neither mark, because
      // its key is a unique index there, which the index test checks. An identity column is marked
      // key on every backend.
      const bool key = c.identity || (KeysAreConstraints() && inKey);
      const bool notNull = c.nulls == Nullability::NotNull || (KeysAreConstraints() && key);
      expected.push_back(Folded(c.name) + " " + Folded(Dialect().TypeName(c)) + (notNull ? " not null" : "") +
                         (c.defaultValue ? " default " + std::to_string(*c.defaultValue) : "") + (key ? " key" : ""));
    }
    // The probe lists the columns as the database holds them, and the vectors are compared in
    // order, so the database's column order must match the model's.
    for (const tw::test::ColumnFacts& c : Probe().Columns(Db().Connection(), table.name))
      actual.push_back(Folded(c.name) + " " + Folded(c.type) + (c.notNull ? " not null" : "") +
                       (c.defaultValue.empty() ? "" : " default " + c.defaultValue) + (c.key ? " key" : ""));
    EXPECT_EQ(actual, expected);
  }

  // The columns that later steps widened or added, by their declared types.
  const std::pair<const char*, const char*> changed[] = {
      {"ordinance", "Descr"}, {"citation", "LatePayDate"}, {"echalk", "HandheldID"}, {"DocketDetail", "InvitationDate"},
      {"process", "LastWorkstation"}, {"processhistory", "WorkStation"}};
  // Each listed column's declared type in the database must match, once folded, the dialect's type
  // for the model column. A column missing from the database leaves type empty and fails.
  for (const auto& [table, column] : changed) {
    SCOPED_TRACE(std::string(table) + "." + column);
    std::string type;
    for (const tw::test::ColumnFacts& c : Probe().Columns(Db().Connection(), table))
      if (SameName(c.name, column)) type = c.type;
    EXPECT_EQ(Folded(type), Folded(Dialect().TypeName(*model.Find(table)->FindColumn(column))));
  }
}

TEST_P(UpgradedSchema, HasExactlyTheModelsIndexes) {
  // name -> "table UNIQUE? (columns)", all folded: names compare without regard to case.
  auto describe = [](const std::string& table, bool unique, const std::vector<std::string>& columns) {
    std::string text = Folded(table) + (unique ? " unique (" : " (");
    for (const std::string& column : columns) text += Folded(column) + ",";
    return text + ")";
  };
  std::map<std::string, std::string> expected, actual;
  TableCatalog model = TableCatalog::Final();
  // Expected are the model's indexes, a unique index named after each key on a table without an
  // identity, and the extra indexes of tables in the model. Because the maps are compared whole,
  // any further index in the database fails the test.
  for (const TableDef& table : model.Tables()) {
    for (const CreateIndex& index : table.indexes)
      expected[Folded(index.name)] = describe(table.name, index.unique, index.columns);
    // A key that is not the identity has a unique index of the key's name.
    if (table.primaryKey && !table.Identity())
      expected[Folded(table.primaryKey->name)] = describe(table.name, true, table.primaryKey->columns);
  }
  for (const CreateIndex& index : ExtraIndexes())
    if (model.Find(index.table)) expected[Folded(index.name)] = describe(index.table, index.unique, index.columns);

  for (const tw::test::IndexFacts& index : Probe().Indexes(Db().Connection()))
    actual[Folded(index.name)] = describe(index.table, index.unique, index.columns);
  EXPECT_EQ(actual, expected);
}

TEST_P(UpgradedSchema, ConfigListsHoldTheirSeededRows) {
  // The twenty counts add up to 221, so the check below says that every seeded config row is live
  // and has no ElementDate.
  const std::vector<std::vector<std::string>> expected = {
      {"100", "22"}, {"103", "11"}, {"104", "10"}, {"105", "8"},  {"106", "10"}, {"107", "3"},  {"109", "3"},
      {"114", "1"},  {"115", "3"},  {"116", "11"}, {"117", "56"}, {"119", "3"},  {"120", "2"},  {"121", "1"},
      {"122", "2"},  {"123", "1"},  {"124", "2"},  {"704", "41"}, {"801", "20"}, {"900", "11"},
  };
  EXPECT_EQ(Db().Query("SELECT ConfigID, COUNT(*) FROM config GROUP BY ConfigID ORDER BY ConfigID"), expected);
  // ElementIDs 2, 6, 8 and 17 are absent; RetiredStatusElementsAreRemoved shows the upgrade
  // deleting exactly those.
  EXPECT_EQ(Joined(Db().Column("SELECT ElementID FROM config WHERE ConfigID = 801 ORDER BY ElementID")),
            "1,3,4,5,7,9,10,11,12,13,14,15,16,18,19,20,21,22,23,25");
  EXPECT_EQ(Db().Value("SELECT COUNT(*) FROM config WHERE DeletedRecord = 0 AND ElementDate IS NULL"), "221");
  EXPECT_EQ(Db().Value("SELECT COUNT(*) FROM process"), "38");
  EXPECT_EQ(Db().Value("SELECT COUNT(*) FROM allocgroup"), "7");
}

TEST_P(UpgradedSchema, SeedRowsHoldTheirTexts) {
  // Each query's rows, joined by ",".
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
      {"SELECT CASE WHEN ElementText IS NULL THEN 'NULL' ELSE '''' || ElementText || '''' END || '|' || Descr "
       "FROM config WHERE ConfigID = 122 AND ElementID = 1",
       "''|DMV Authorization Code"},
      {"SELECT ElementType || '|' || ElementText || '|' || Descr FROM config WHERE ConfigID = 114",
       "5|%Y-%M-%D.FIL|MTO Export Path"},
      {"SELECT ElementType || '|' || ElementText FROM config WHERE ConfigID = 124 AND ElementID = 2", "1|\\G"},
      {"SELECT ElementType || '|' || ElementText || '|' || CASE WHEN ElementMemo IS NULL THEN 'NULL' ELSE 'text' END "
       "FROM config WHERE ConfigID = 123",
       "2|1|NULL"},
      {"SELECT ElementLong FROM config WHERE ConfigID = 121 AND ElementID = 121", "2"},
      {"SELECT ElementText || '|' || Descr FROM config WHERE ConfigID = 117 AND ElementID = 55", "AQ|Antique"},
      {"SELECT ElementText || '|' || Descr FROM config WHERE ConfigID = 117 AND ElementID = 32", "RV|Livery(Rental,0)"},
      {"SELECT ElementID FROM config WHERE ConfigID = 117 AND ElementText = 'TK' ORDER BY ElementID", "44,52"},
      {"SELECT ElementType || '|' || ElementLong || '|' || Descr FROM config WHERE ConfigID = 704 AND ElementID = 410",
       "3|1|Zone"},
      {"SELECT ElementID FROM config WHERE ConfigID = 105 ORDER BY UniqueID", "1,2,3,4,5,6,8,7"},
      {"SELECT ElementID FROM config WHERE ConfigID = 100 ORDER BY UniqueID",
       "3,4,5,6,7,8,9,10,11,12,13,14,15,16,19,20,17,21,22,23,24,25"},
      {"SELECT Descr FROM process WHERE Major = 7 AND Minor = 114", "Citation count by Date/Ordinan"},
      {"SELECT Descr FROM process WHERE Major = 7 AND Minor = 115", "Citation count/revenue Locatio"},
      {"SELECT Descr FROM process WHERE Major = 7 AND Minor = 111", "Officer Citation Counts"},
      {"SELECT Descr || '|' || Details FROM process WHERE Major = 11",
       "Drop Owner and Citation Info|Drop old ownership info and old Citations"},
      {"SELECT Details FROM process WHERE Major = 10 AND Minor = 102",
       "Print Report for Plate currently in Suspend List"},
      {"SELECT Details FROM process WHERE Major = 1 AND Minor = 101", "Print Report for %T%s exported to %D% "},
      {"SELECT Major || '/' || Minor FROM process ORDER BY ProcessID",
       "1/1,1/101,1/0,2/2,2/101,2/102,2/0,3/101,3/1,4/1,4/101,4/102,4/0,7/101,7/102,7/103,8/0,7/104,7/105,7/106,"
       "7/107,7/108,9/101,9/0,9/102,10/101,10/0,10/102,7/110,7/111,7/112,11/0,7/113,3/102,3/0,7/114,7/115,7/116"},
      {"SELECT COUNT(*) FROM process WHERE Status IS NULL AND LastRun IS NULL AND LastUser IS NULL", "38"},
      {"SELECT GroupID || ':' || Sequence || ':' || Type || ':' || DeletedRecord FROM allocgroup ORDER BY UniqueID",
       "ADMINFEE:0:S:0,NSFFEE:0:S:0,COLLOSS:0:S:0,PAYCC:0:S:0,PAYCHECK:0:S:0,PAYMO:0:S:0,PAYCASH:0:S:0"},
  };
  for (const auto& [sql, expected] : cases) EXPECT_EQ(Joined(Db().Column(sql)), expected) << sql;
}

// For each table with text columns, a row is inserted holding 'q' in every text column, and each
// column must then find it by 'Q'. The Probing inside the loop body rolls the row back at the end
// of every iteration, before the next table is tried.
TEST_P(UpgradedSchema, TextColumnsCompareWithoutRegardToCase) {
  TableCatalog model = TableCatalog::Final();
  for (const TableDef& table : model.Tables()) {
    std::vector<std::string> textColumns;
    for (const Column& column : table.columns)
      if (column.type.IsText()) textColumns.push_back(column.name);
    if (textColumns.empty()) continue;
    SCOPED_TRACE(table.name);
    std::string names, values;
    for (const std::string& column : textColumns) {
      names += (names.empty() ? "" : ", ") + Dialect().Identifier(column);
      values += values.empty() ? "'q'" : ", 'q'";
    }
    // A key's columns may not be Null.
    if (table.primaryKey && !table.Identity())
      for (const std::string& column : table.primaryKey->columns) {
        names += ", " + Dialect().Identifier(column);
        values += ", 1";
      }
    Probing probe(Db().Connection());
    Db().Exec("INSERT INTO " + Dialect().Identifier(table.name) + " (" + names + ") VALUES (" + values + ")");
    for (const std::string& column : textColumns)
      EXPECT_EQ(Db().Value("SELECT COUNT(*) FROM " + Dialect().Identifier(table.name) + " WHERE " +
                           Dialect().Identifier(column) + " = 'Q'"),
                "1")
          << column;
  }
  // The unique indexes compare the same way: a change row differing only in case repeats one.
  Probing probe(Db().Connection());
  Db().Exec("INSERT INTO hhmodofficer (Tabl, HandHeldID, PCUID, HHUID) VALUES ('officer', 1, 2, 3)");
  EXPECT_THROW(Db().Exec("INSERT INTO hhmodofficer (Tabl, HandHeldID, PCUID, HHUID) VALUES ('OFFICER', 1, 2, 3)"),
               tw::Error);
}

TEST_P(UpgradedSchema, KeepsTheProcessHistoryRowVersion) {
  // The row version takes a new, higher number on every insert and every update.
  auto stamp = [&](int run) {
    // Reads the row version of the history row with the given RunNumber as a 64-bit number.
    return std::stoll(Db().Value("SELECT TStamp FROM processhistory WHERE RunNumber = " + std::to_string(run)));
  };
  Probing probe(Db().Connection());
  Db().Exec("INSERT INTO processhistory (ProcessID, RunNumber, \"User\") VALUES (1, 1, 'ann')");
  const long long first = stamp(1);
  Db().Exec("INSERT INTO processhistory (ProcessID, RunNumber, \"User\") VALUES (1, 2, 'bob')");
  const long long second = stamp(2);
  // Only run 1 is updated, so its version must exceed the one that run 2 got at insert time, while
  // run 2 keeps its own.
  Db().Exec("UPDATE processhistory SET Success = 1 WHERE RunNumber = 1");
  const long long updated = stamp(1);
  EXPECT_LT(first, second);
  EXPECT_LT(second, updated);
  EXPECT_EQ(stamp(2), second) << "a row not updated keeps its version";
}

TEST_P(UpgradedSchema, ListsAnIndexsColumnsInTheIndexsOrder) {
  auto columns = [&](const std::string& index) {
    std::vector<std::string> names;
    // IndexColumnsSql gives the dialect's query for an index's columns in key order; its first
    // result column holds each column name.
    for (const std::vector<std::string>& row : Db().Query(Dialect().IndexColumnsSql(index)))
      names.push_back(Folded(row.at(0)));
    return Joined(names);
  };
  EXPECT_EQ(columns("hhmodofficerI2"), "handheldid,tabl,pcuid");
  EXPECT_EQ(columns("HHMODOFFICERi2"), "handheldid,tabl,pcuid") << "named in another case";
  EXPECT_EQ(columns("Detail1"), "transtype,citationunique,transdate,tendertype,checknum,transamt,fname,lname,mname");
  // An unknown index yields no rows. A name containing an apostrophe must reach the query as an
  // escaped literal, so the query still runs and simply finds nothing.
  EXPECT_EQ(columns("nosuchindex"), "");
  EXPECT_EQ(columns("it's"), "") << "the name is a literal";
}

TEST_P(UpgradedSchema, CreatesTheExtraIndexesOnlyWhenMissing) {
  // SetUp already ran these statements once, so running them again without an error means each one
  // checks for its index before creating it.
  for (const std::string& sql : ExtraIndexSqlOfVersionedTables(GetParam())) EXPECT_NO_THROW(Db().Exec(sql)) << sql;
}

TEST_P(UpgradedSchema, PreludeRunsAgainWithoutHarm) {
  // Equal snapshots before and after running the prelude again show that it changes nothing on an
  // upgraded database.
  const std::string before = Probe().Snapshot(Db().Connection());
  for (const std::string& sql : Dialect().Prelude()) EXPECT_NO_THROW(Db().Exec(sql)) << sql;
  EXPECT_EQ(Probe().Snapshot(Db().Connection()), before);
}

// One instantiation per backend that TestDatabase::Backends() lists, named by BackendName.
INSTANTIATE_TEST_SUITE_P(, UpgradedSchema, ::testing::ValuesIn(TestDatabase::Backends()), BackendName);

TEST(PostgresSchema, WritesNoReservedWordBare) {
  // A bare name that the server reserves would fail in some statement; the names the
  // system brackets are quoted on every backend.
  TestDatabase database(ado::Backend::PostgreSQL);
  auto connection = database.open();
  // Table names, unbracketed column names and index names are folded and checked against the
  // server's keyword list for categories R and T; no match may come back. Bracketed names are left
  // out because they are quoted on every backend.
  std::vector<std::string> names;
  TableCatalog model = TableCatalog::Final();
  for (const TableDef& table : model.Tables()) {
    names.push_back(table.name);
    for (const Column& column : table.columns)
      if (!IsBracketedName(column.name)) names.push_back(column.name);
    for (const CreateIndex& index : table.indexes) names.push_back(index.name);
  }
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "'" : ", '") + Folded(name) + "'";
  EXPECT_EQ(tw::test::QueryText(*connection, "SELECT word FROM pg_get_keywords() WHERE catcode IN ('R', 'T') "
                                             "AND word IN (" + list + ") ORDER BY word"),
            "");
  // 'user' is such a keyword, so the same query is shown able to find one; otherwise a query that
  // never matched would pass the check above.
  EXPECT_EQ(tw::test::QueryText(*connection,
                                "SELECT count(*) FROM pg_get_keywords() WHERE catcode IN ('R', 'T') AND word = 'user'"),
            "1")
      << "the probe itself finds a reserved word";
}

/// A database that holds rows from before a step: the steps before `stopBefore` run,
/// then `setup`, then the remaining steps; the last statement of `check` answers with
/// its rows joined by ",".
struct DataChange {
  const char* name;
  Version stopBefore;
  std::vector<std::string> setup;
  std::vector<std::string> check;
  const char* expected;
};

// Lets gtest print a DataChange by its name instead of dumping its bytes.
void PrintTo(const DataChange& change, std::ostream* os) { *os << change.name; }

class DataChangingSteps : public ::testing::TestWithParam<std::tuple<ado::Backend, DataChange>> {};

TEST_P(DataChangingSteps, ChangeTheRowsThatExistedBefore) {
  const auto& [backend, change] = GetParam();
  // Each case gets a fresh database. The first RunSteps stops before stopBefore, the setup rows
  // are written in that older schema, and the second RunSteps runs the remaining steps over them.
  // Every check statement but the last is executed, and the last one's column is compared joined
  // by commas.
  SchemaTestDb db(backend);
  db.RunSteps({}, change.stopBefore);
  for (const std::string& sql : change.setup) db.Exec(sql);
  db.RunSteps(change.stopBefore);
  for (std::size_t i = 0; i + 1 < change.check.size(); ++i) db.Exec(change.check[i]);
  EXPECT_EQ(Joined(db.Column(change.check.back())), change.expected);
  EXPECT_EQ(db.Value("SELECT Major || '.' || Minor || '.' || Release FROM Version"), "1.2.22");
}

// Worked numbers: 2024-01-10 plus 63 days is 2024-03-13, across the leap February. The court-date
// case counts the same 63 days from 2024-02-01 09:30 and keeps the time. Setting config 103/10 to
// 10 gives 2025-01-04, and a Null CitDate stays Null. Widening Descr keeps UniqueIDs 1 and 2 and
// the gap left by C, and D takes 4 with exactly 40 characters.
const DataChange kDataChanges[] = {
    {"RetiredStatusSeventeenBecomesArchivedAndFullyPaid", {1, 0, 6},
     {"INSERT INTO citation (Book, Citation, Status) VALUES (1, 1, 17), (1, 2, 3)"},
     {"SELECT Status || ':' || Archived FROM citation ORDER BY Citation"},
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
     {"SELECT LatePayDate FROM citation ORDER BY Citation"},
     "2025-01-04,<null>"},
    {"WideningDescrKeepsOrdinancesAndTheirNumbers", {1, 2, 19},
     {"INSERT INTO ordinance (OrdinanceNo, Descr) VALUES ('A', 'Expired meter'), ('B', 'Hydrant'), ('C', 'Gone')",
      "DELETE FROM ordinance WHERE OrdinanceNo = 'C'"},
     {"INSERT INTO ordinance (OrdinanceNo, Descr) VALUES ('D', 'Forty characters of description, exactly')",
      "SELECT UniqueID || '=' || OrdinanceNo || ':' || length(Descr) FROM ordinance ORDER BY UniqueID"},
     "1=A:13,2=B:7,4=D:40"},
    {"SeededTextsTakeTheTermsOfTheirTime", {1, 2, 2},
     {"UPDATE config SET ElementText = 'Ticket' WHERE ConfigID = 100 AND ElementID = 3"},
     {"SELECT Descr FROM (SELECT 0 AS k, Descr FROM config WHERE ConfigID = 116 AND ElementID = 2 "
      "UNION ALL SELECT Minor, Descr FROM process WHERE Major = 7 AND Minor IN (114, 115)) x ORDER BY k"},
     "Receipt (Ticket),Ticket count by Date/Ordinance,Ticket count/revenue Location"},
};

class WorkstationColumns : public ::testing::TestWithParam<ado::Backend> {};

// A database of the previous version, where a process row kept 20 characters of the
// workstation's name and a history row 50: it keeps its runs and then takes the longest
// host name the system gives, written as the process screen writes it.
TEST_P(WorkstationColumns, KeepTheRunsOfTheVersionBeforeAndThenTakeTheLongestHostName) {
  SchemaTestDb db(GetParam());
  // Running up to 1.2.22 stops before that step, so the database holds the schema of 1.2.21, as
  // the assertion confirms.
  db.RunSteps({}, Version{1, 2, 22});
  ASSERT_EQ(db.Value("SELECT Major || '.' || Minor || '.' || Release FROM Version"), "1.2.21");
  db.Exec("INSERT INTO process (Major, Minor, Descr, LastWorkstation, LastUser) "
          "VALUES (1, 0, 'Run at desk 07', 'parking-finance-desk', 'B12')");
  const std::string id = db.Value("SELECT ProcessID FROM process WHERE Descr = 'Run at desk 07'");
  db.Exec("INSERT INTO processhistory (ProcessID, RunNumber, WorkStation) VALUES (" + id +
          ", 1, 'parking-finance-desk-07')");
  // The query matches no rows, since 1 = 2 is false, but the recordset still describes its fields,
  // so DefinedSize reports the column's declared width.
  const auto width = [&](const char* table, const char* column) {
    auto rows = ado::Recordset::Create();
    rows->Open(std::string("SELECT ") + column + " FROM " + table + " WHERE 1 = 2", db.SharedConnection());
    return rows->Fields(column).DefinedSize();
  };
  EXPECT_EQ(width("process", "LastWorkstation"), 20);
  EXPECT_EQ(width("processhistory", "WorkStation"), 50);

  // Runs only the remaining step. The widths grow to 64 while the earlier process and history rows
  // keep their ids and texts.
  db.RunSteps(Version{1, 2, 22});
  EXPECT_EQ(db.Value("SELECT Major || '.' || Minor || '.' || Release FROM Version"), "1.2.22");
  EXPECT_EQ(width("process", "LastWorkstation"), 64);
  EXPECT_EQ(width("processhistory", "WorkStation"), 64);
  EXPECT_EQ(Joined(db.Column("SELECT ProcessID || ':' || LastWorkstation || ':' || LastUser FROM process "
                             "WHERE Descr = 'Run at desk 07'")),
            id + ":parking-finance-desk:B12");
  EXPECT_EQ(Joined(db.Column("SELECT ProcessID || ':' || RunNumber || ':' || WorkStation FROM processhistory")),
            id + ":1:parking-finance-desk-07");

  // 8 characters of "finance-" plus 56 of 'x' make 64, exactly the new width, so one more
  // character would exceed it.
  const std::string longest = "finance-" + std::string(56, 'x');
  ASSERT_EQ(longest.size(), 64u);
  for (const auto& [table, column] : {std::pair{"process", "LastWorkstation"}, std::pair{"processhistory", "WorkStation"}}) {
    SCOPED_TRACE(table);
    // The row is changed through an updatable recordset with a dynamic cursor and optimistic
    // locking, not through plain SQL. The full 64 characters must be accepted and must read back
    // unchanged.
    auto rows = ado::Recordset::Create();
    rows->Open(std::string("SELECT * FROM ") + table + " WHERE ProcessID = " + id, db.SharedConnection(),
               ado::adOpenDynamic, ado::adLockOptimistic);
    ASSERT_FALSE(rows->Eof());
    EXPECT_NO_THROW({
      rows->Fields(column).setValue(Variant(longest));
      rows->Update();
    });
    EXPECT_EQ(db.Value(std::string("SELECT ") + column + " FROM " + table + " WHERE ProcessID = " + id), longest);
  }
  // The history write updated the one existing row rather than adding another.
  EXPECT_EQ(db.Value("SELECT count(*) FROM processhistory"), "1");
}

INSTANTIATE_TEST_SUITE_P(, WorkstationColumns, ::testing::ValuesIn(TestDatabase::Backends()), BackendName);

INSTANTIATE_TEST_SUITE_P(, DataChangingSteps,
                         ::testing::Combine(::testing::ValuesIn(TestDatabase::Backends()),
                                            ::testing::ValuesIn(kDataChanges)),
                         [](const ::testing::TestParamInfo<std::tuple<ado::Backend, DataChange>>& info) {
                           // Names each case after the change and its backend, for example
                           // OlderBooksBecomeParkingBooks followed by "_" and the backend's name.
                           return std::string(std::get<1>(info.param).name) + "_" +
                                  TestDatabase::Name(std::get<0>(info.param));
                         });

}  // namespace
}  // namespace tw::schema::test
