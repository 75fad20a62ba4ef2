// bkrDB_Upgrade on real databases of each backend: an empty database reaches the current
// version, a database gets exactly the steps it lacks, and a run cut short leaves the
// previous mark.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <barrier>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "broker/BrokerTransaction.h"
#include "broker/Dialect.h"
#include "broker/LibraryState.h"
#include "broker/SqliteDialect.h"
#include "broker/schema/SchemaDialect.h"
#include "broker/schema/SchemaSteps.h"
#include "broker/schema/TableCatalog.h"
#include "common/Error.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "platform/ado/Connection.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/Recordset.h"
#include "testsupport/BrokerFixture.h"
#include "testsupport/FilePermissions.h"

namespace tw {
namespace {

/// The rows each configuration list holds on a new database.
constexpr const char* kListCounts =
    "100|22 103|11 104|10 105|8 106|10 107|3 109|3 114|1 115|3 116|11 117|56 119|3 120|2 121|1 122|2 "
    "123|1 124|2 704|41 801|20 900|11";

constexpr const char* kUpdateErrorTitle = "Database Version Update Error";

/// The prompt of the update-error box for a statement and the database's description.
std::string UpdateErrorPrompt(const std::string& statement, const std::string& description) {
  return "Error occurred during database update\r\nWhile executing: " + statement + "\r\n\r\n" + description;
}

/// Stands in front of the fixture's recorder: notes whether the broker's transaction was
/// open when each box showed, and runs `onBox` (with the box's 1-based number) before the
/// recorder answers, as a clerk could act on the database before answering.
class BoxWatcher {
 public:
  explicit BoxWatcher(std::function<void(std::size_t)> onBox = {}) : onBox_(std::move(onBox)) {
    previous_ = SetMessageBoxHandler([this](const std::string& prompt, int32_t style, const std::string& title) {
      shownInTransaction.push_back(BrokerTransaction::IsOpen());
      if (onBox_) onBox_(shownInTransaction.size());
      return previous_(prompt, style, title);
    });
  }
  ~BoxWatcher() { SetMessageBoxHandler(std::move(previous_)); }
  BoxWatcher(const BoxWatcher&) = delete;
  BoxWatcher& operator=(const BoxWatcher&) = delete;

  std::vector<bool> shownInTransaction;

 private:
  std::function<void(std::size_t)> onBox_;
  MessageBoxHandler previous_;
};

/// The texts that create a table as the backend's schema dialect writes them.
std::vector<std::string> CreateTableTexts(ado::Backend backend, const std::string& table) {
  for (const schema::Step& step : schema::SchemaSteps())
    if (const schema::ScriptStep* script = step.Script())
      for (const schema::Statement& statement : script->statements)
        if (const auto* create = std::get_if<schema::CreateTable>(&statement); create && create->table == table)
          return Dialect::For(backend).Schema().CreateTableSql(*create);
  return {};
}

class SchemaUpgradeTest : public test::BrokerDatabaseTest {
 protected:
  void SetUp() override { OpenDatabase(); }

  /// Sends bkrDB_Upgrade with the program's version as the keys, as start-up does; answers
  /// its answer, which is never an object but the dispatch's Nothing.
  Variant Upgrade() {
    Variant result = broker->Request(bkrDB_Upgrade, {Variant(int16_t{1}), Variant(int16_t{2}), Variant(int16_t{21})});
    EXPECT_TRUE(!result.isObject() || result.isNothing()) << result.TypeName();
    return result;
  }

  /// Runs statements through a connection of the test's own.
  void Exec(const std::vector<std::string>& statements) {
    auto connection = database.open();
    for (const std::string& sql : statements) connection->Execute(sql);
  }

  /// The rows of a query through a connection of the test's own: the columns of a row
  /// joined by "|", the rows by " ", Null as "Null".
  std::string Query(const std::string& sql) {
    auto recordset = ado::Recordset::Create();
    recordset->Open(sql, database.open());
    std::string text;
    for (; !recordset->Eof(); recordset->MoveNext()) {
      if (!text.empty()) text += " ";
      for (int32_t c = 0; c < recordset->Fields().Count(); ++c) {
        const Variant& value = recordset->Fields(c).Value();
        text += (c ? "|" : "") + (value.isNull() ? std::string("Null") : value.toText());
      }
    }
    return text;
  }

  std::string StoredVersion() { return Query("SELECT Major || '.' || Minor || '.' || Release FROM Version"); }
  /// The embedded database's file, as SQLite names it.
  std::string DatabaseFile() { return Query("SELECT file FROM pragma_database_list WHERE name = 'main'"); }
  std::string ListCount(int32_t list) {
    return Query("SELECT count(*) FROM config WHERE ConfigID = " + std::to_string(list));
  }
  bool TableExists(const std::string& table) {
    for (const std::string& name : Probe().Tables(*database.open()))
      if (test::Folded(name) == test::Folded(table)) return true;
    return false;
  }
  /// The table of an index of that name; empty when there is none.
  std::string IndexTable(const std::string& index) {
    for (const test::IndexFacts& facts : Probe().Indexes(*database.open()))
      if (test::Folded(facts.name) == test::Folded(index)) return test::Folded(facts.table);
    return {};
  }

  /// Everything an upgrade could change: the schema with its counters, and the seeded
  /// tables with their identities.
  std::string Snapshot() {
    std::string snapshot = Probe().Snapshot(*database.open());
    for (const char* sql : {"SELECT * FROM Version ORDER BY Major, Minor, Release", "SELECT * FROM config ORDER BY UniqueID",
                            "SELECT * FROM process ORDER BY ProcessID", "SELECT * FROM allocgroup ORDER BY UniqueID"})
      snapshot += "\n" + Query(sql);
    return snapshot;
  }

  /// The seeded rows without their identities: config in key order, process and
  /// allocgroup in the order they were inserted.
  std::string SeededRows() {
    return Query("SELECT ConfigID, ElementID, ElementType, ElementText, ElementLong, Descr, DeletedRecord "
                 "FROM config ORDER BY ConfigID, ElementID") +
           "\n" + Query("SELECT Major, Minor, Descr, Details FROM process ORDER BY ProcessID") + "\n" +
           Query("SELECT GroupID, Sequence, Type, Descr, DeletedRecord FROM allocgroup ORDER BY UniqueID");
  }

  /// Runs the upgrade into a conflicting index of the 1.1.7 stretch and answers Abort,
  /// then removes the conflict: the database is left at 1.1.6.
  void UpgradeStoppingAt116() {
    Exec({"CREATE TABLE zz (a INT)", "CREATE INDEX DocketDetail_Citation ON zz (a)"});
    boxes.Answer(vbAbort);
    Upgrade();
    ASSERT_EQ(boxes.size(), 1u);
    ASSERT_EQ(StoredVersion(), "1.1.6");
    Exec({"DROP INDEX DocketDetail_Citation"});
    boxes.clear();
  }
};

TEST_P(SchemaUpgradeTest, EmptyDatabaseGetsEveryTableIndexAndTheCurrentVersion) {
  Upgrade();
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  EXPECT_EQ(StoredVersion(), "1.2.22");

  const schema::TableCatalog catalog = schema::TableCatalog::Final();
  for (const schema::TableDef& table : catalog.Tables()) {
    SCOPED_TRACE(table.name);
    std::vector<std::string> expected, actual;
    for (const schema::Column& column : table.columns) expected.push_back(test::Folded(column.name));
    for (const test::ColumnFacts& column : Probe().Columns(*database.open(), table.name))
      actual.push_back(test::Folded(column.name));
    EXPECT_EQ(actual, expected);
  }
  std::vector<schema::CreateIndex> indexes = schema::ExtraIndexes();
  for (const schema::TableDef& table : catalog.Tables())
    indexes.insert(indexes.end(), table.indexes.begin(), table.indexes.end());
  for (const schema::CreateIndex& index : indexes) {
    SCOPED_TRACE(index.name);
    EXPECT_EQ(IndexTable(index.name), test::Folded(index.table));
  }
}

TEST_P(SchemaUpgradeTest, EmptyDatabaseGetsEverySeedRow) {
  Upgrade();
  EXPECT_EQ(Query("SELECT ConfigID, count(*) FROM config GROUP BY ConfigID ORDER BY ConfigID"), kListCounts);
  EXPECT_EQ(Query("SELECT count(*) FROM process"), "38");
  EXPECT_EQ(Query("SELECT count(*) FROM allocgroup"), "7");

  // Texts with an agency term hold the term as it stood when their step ran.
  struct Case {
    const char* what;
    const char* sql;
    const char* expected;
  };
  const Case cases[] = {
      {"term: officer citation counts", "SELECT Descr FROM process WHERE Major = 7 AND Minor = 111",
       "Officer Citation Counts"},
      {"term, cut at 30", "SELECT Descr FROM process WHERE Major = 7 AND Minor = 114",
       "Citation count by Date/Ordinan"},
      {"term, cut at 30", "SELECT Descr FROM process WHERE Major = 7 AND Minor = 115",
       "Citation count/revenue Locatio"},
      {"term in details", "SELECT Details FROM process WHERE Major = 9 AND Minor = 101",
       "Print Report for Plate newly eligible to Boot"},
      {"term in a document's name", "SELECT Descr FROM config WHERE ConfigID = 116 AND ElementID = 2",
       "Receipt (Citation)"},
      {"term in a count's name", "SELECT Descr FROM config WHERE ConfigID = 120 AND ElementID = 3",
       "Suspend unpaid Citation count"},
      {"term 15", "SELECT Descr FROM config WHERE ConfigID = 122 AND ElementID = 1", "DMV Authorization Code"},
      {"placeholders stay", "SELECT Descr, Details FROM process WHERE Major = 1 AND Minor = 101",
       "Report %T%|Print Report for %T%s exported to %D% "},
      {"plain process", "SELECT Descr FROM process WHERE Major = 7 AND Minor = 116", "V-Irizu Statistics"},
      {"rows replaced at 1.2.14 follow the older ones",
       "SELECT Major, Minor FROM process WHERE ProcessID > "
       "(SELECT ProcessID FROM process WHERE Major = 7 AND Minor = 112) ORDER BY ProcessID",
       "11|0 7|113 3|102 3|0 7|114 7|115 7|116"},
      {"statuses after the removals of 1.0.6", "SELECT ElementID FROM config WHERE ConfigID = 801 ORDER BY ElementID",
       "1 3 4 5 7 9 10 11 12 13 14 15 16 18 19 20 21 22 23 25"},
      {"payment phases in insertion order", "SELECT ElementID FROM config WHERE ConfigID = 105 ORDER BY UniqueID",
       "1 2 3 4 5 6 8 7"},
      {"cash drawer retyped at 1.2.18", "SELECT ElementType, ElementText FROM config WHERE ConfigID = 124 ORDER BY ElementID",
       "1|LPT1: 1|\\G"},
      {"default status as text", "SELECT ElementType, ElementText, ElementLong FROM config WHERE ConfigID = 123",
       "2|1|Null"},
      {"last citation field", "SELECT ElementID, ElementType, ElementLong, Descr FROM config WHERE ConfigID = 704 "
       "ORDER BY ElementID DESC LIMIT 1", "410|3|1|Zone"},
      {"allocation group", "SELECT Sequence, Type, Descr, DeletedRecord FROM allocgroup WHERE GroupID = 'PAYCASH'",
       "0|S|Cash Allocation|0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Query(c.sql), c.expected);
  }
}

TEST_P(SchemaUpgradeTest, SeededTextsTakeTheAgencysWordsAsTheyStandWhenTheStepRuns) {
  ASSERT_NO_FATAL_FAILURE(UpgradeStoppingAt116());
  // No step has asked for a term yet; the agency calls its citations tickets.
  Exec({"UPDATE config SET ElementText = 'Ticket' WHERE ConfigID = 100 AND ElementID = 3"});
  Upgrade();
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  struct Case {
    const char* sql;
    const char* expected;
  };
  const Case cases[] = {
      {"SELECT Descr FROM config WHERE ConfigID = 116 AND ElementID = 1", "Ticket Reprint"},
      {"SELECT Descr FROM config WHERE ConfigID = 103 AND ElementID = 13", "Delete Ticket after"},
      {"SELECT Descr FROM process WHERE Major = 7 AND Minor = 111", "Officer Ticket Counts"},
      {"SELECT Details FROM process WHERE Major = 11 AND Minor = 0", "Drop old ownership info and old Tickets"},
      // The shorter word leaves room: neither text is cut.
      {"SELECT Descr FROM process WHERE Major = 7 AND Minor = 114", "Ticket count by Date/Ordinance"},
      {"SELECT Descr FROM process WHERE Major = 7 AND Minor = 115", "Ticket count/revenue Location"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(Query(c.sql), c.expected);
  }
}

TEST_P(SchemaUpgradeTest, SecondRunChangesNothing) {
  Upgrade();
  const std::string before = Snapshot();
  boxes.clear();
  Upgrade();
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  EXPECT_EQ(Snapshot(), before);

  // The extra indexes carry no version: every start puts back one that went missing.
  Exec({"DROP INDEX citationBook"});
  Upgrade();
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  EXPECT_EQ(Snapshot(), before);
}

TEST_P(SchemaUpgradeTest, ChangeTablesKeyTheirRecordIdsByHandheld) {
  const char* const changeTables[] = {"hhmodofficer", "hhmodconfig", "hhmodordinance", "hhmodplate"};
  auto firstIndex = [&](const std::string& table) {
    std::string shape;
    for (const test::IndexFacts& facts : Probe().Indexes(*database.open())) {
      if (test::Folded(facts.name) != test::Folded(table + "I1")) continue;
      shape = facts.unique ? "unique" : "not unique";
      for (const std::string& column : facts.columns) shape += " " + test::Folded(column);
    }
    return shape;
  };
  const std::string keyed = "unique tabl pcuid hhuid handheldid";

  Upgrade();
  for (const char* table : changeTables) EXPECT_EQ(firstIndex(table), keyed) << table << " of a new database";

  // A database made before the handheld was part of the key; one index is missing as well.
  for (const char* table : changeTables) {
    const std::string index = std::string(table) + "I1";
    Exec({"DROP INDEX " + index});
    if (std::string(table) != "hhmodplate")
      Exec({"CREATE UNIQUE INDEX " + index + " ON " + table + " (Tabl, PCUID, HHUID)"});
  }
  Exec({"INSERT INTO hhmodofficer (Tabl, HandHeldID, PCUID, HHUID) VALUES ('officer', 1, 12, 5001)"});
  boxes.clear();
  Upgrade();
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  for (const char* table : changeTables) EXPECT_EQ(firstIndex(table), keyed) << table << " brought up to date";
  const std::string before = Snapshot();
  Upgrade();
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  EXPECT_EQ(Snapshot(), before);

  // Two handhelds that gave one desktop row the same record id each keep their change row;
  // one handheld still holds one row per desktop row and record id.
  EXPECT_NO_THROW(Exec({"INSERT INTO hhmodofficer (Tabl, HandHeldID, PCUID, HHUID) VALUES ('officer', 2, 12, 5001)"}));
  EXPECT_THROW(Exec({"INSERT INTO hhmodofficer (Tabl, HandHeldID, PCUID, HHUID) VALUES ('officer', 2, 12, 5001)"}),
               Error);
  EXPECT_EQ(Query("SELECT HandHeldID FROM hhmodofficer ORDER BY HandHeldID"), "1 2");
}

TEST_P(SchemaUpgradeTest, DatabaseAt129GetsExactlyTheLaterSteps) {
  Upgrade();
  const std::string current = SeededRows();
  // What a 1.2.9 database lacks: the rows that 1.2.10 and later seed.
  Exec({"UPDATE Version SET Major = 1, Minor = 2, Release = 9",
        "DELETE FROM config WHERE ConfigID IN (121, 122, 123, 124, 704) OR (ConfigID = 103 AND ElementID > 11)",
        "DELETE FROM process WHERE (Major = 7 AND Minor >= 110) OR (Major = 11) OR (Major = 3 AND Minor = 102)"});
  boxes.clear();

  Upgrade();
  // An earlier step that ran again would have shown a box (a column or table that exists,
  // a config row refused) or seeded a process row twice.
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  EXPECT_EQ(StoredVersion(), "1.2.22");
  EXPECT_EQ(SeededRows(), current);
}

TEST_P(SchemaUpgradeTest, LaterVersionRunsNothingAndKeepsIt) {
  Upgrade();
  // 1.2.21 would put this row back if it ran.
  Exec({"DELETE FROM process WHERE Major = 7 AND Minor = 116"});
  for (const char* later : {"2.0.0", "1.3.0", "1.2.23"}) {
    SCOPED_TRACE(later);
    const std::string version(later);
    Exec({"UPDATE Version SET Major = " + version.substr(0, 1) + ", Minor = " + version.substr(2, 1) +
          ", Release = " + version.substr(4)});
    const std::string before = Snapshot();
    boxes.clear();
    Upgrade();
    EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
    EXPECT_EQ(StoredVersion(), later);
    EXPECT_EQ(Snapshot(), before);
  }
}

TEST_P(SchemaUpgradeTest, UnreadableVersionSkipsEveryStepAndRecordsNothing) {
  Upgrade();
  Exec(Probe().SpoilVersion());
  Exec({"DELETE FROM process WHERE Major = 7 AND Minor = 116"});
  const std::string before = Snapshot();
  BoxWatcher watcher;
  boxes.clear();
  Upgrade();
  // One box per gate and per mark, each kept until its stretch's transaction ended.
  std::size_t gatesAndMarks = 0;
  for (const schema::Step& step : schema::SchemaSteps())
    gatesAndMarks += step.Seed() && step.Seed()->gatePerRow ? step.Seed()->rows.size() : 1;
  EXPECT_EQ(boxes.size(), gatesAndMarks);
  EXPECT_EQ(boxes.prompts(), std::vector<std::string>(boxes.size(), "Type mismatch"));
  EXPECT_EQ(boxes.shown(0).title, "TarnwickDB");
  EXPECT_EQ(watcher.shownInTransaction, std::vector<bool>(boxes.size(), false));
  EXPECT_EQ(Snapshot(), before);
}

TEST_P(SchemaUpgradeTest, AbortLeavesThePreviousMarkAndARerunCompletesWithoutDuplicates) {
  // A conflicting index stops the stretch 1.1.7-1.2.0 after it created Docket.
  Exec({"CREATE TABLE zz (a INT)", "CREATE INDEX DocketDetail_Citation ON zz (a)"});
  BoxWatcher watcher;
  boxes.Answer(vbAbort);
  Upgrade();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.shown(0).title, kUpdateErrorTitle);
  EXPECT_EQ(boxes.shown(0).style, vbAbortRetryIgnore + vbCritical);
  EXPECT_EQ(boxes.shown(0).prompt,
            UpdateErrorPrompt("CREATE INDEX DocketDetail_Citation ON DocketDetail (CitationUnique, DocketNo)",
                              Probe().NameTaken("index", "DocketDetail_Citation")));
  EXPECT_EQ(watcher.shownInTransaction, std::vector<bool>{true});
  EXPECT_EQ(StoredVersion(), "1.1.6");
  EXPECT_FALSE(TableExists("Docket"));
  EXPECT_EQ(ListCount(100), "18");
  // The run ended there: no later stretch, no extra index.
  EXPECT_EQ(ListCount(116), "0");
  EXPECT_EQ(IndexTable("citationBook"), "");

  // An old database's antique plate type under 0 collides with the one seeded at 1.2.2
  // when 1.2.5 moves it: that stretch had already written its process rows.
  Exec({"DROP INDEX DocketDetail_Citation",
        "INSERT INTO config (ConfigID, ElementID, ElementType, ElementText, Descr, DeletedRecord) "
        "VALUES (117, 0, 1, 'AQ', 'Antique', 0)"});
  boxes.clear();
  boxes.Answer(vbAbort);
  Upgrade();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.shown(0).prompt,
            UpdateErrorPrompt("Update Config set elementid = 55 where ConfigID = 117 and ElementID = 0",
                              Probe().DuplicateKey("configC", "config", {"ConfigID", "ElementID"}, "117, 55")));
  EXPECT_EQ(StoredVersion(), "1.2.4");
  EXPECT_TRUE(TableExists("Docket"));
  EXPECT_EQ(Query("SELECT count(*) FROM process WHERE Major IN (9, 10)"), "0");
  EXPECT_EQ(ListCount(119), "0");

  Exec({"DELETE FROM config WHERE ConfigID = 117 AND ElementID = 0"});
  boxes.clear();
  Upgrade();
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  EXPECT_EQ(StoredVersion(), "1.2.22");
  EXPECT_EQ(Query("SELECT ConfigID, count(*) FROM config GROUP BY ConfigID ORDER BY ConfigID"), kListCounts);
  EXPECT_EQ(Query("SELECT count(*), count(DISTINCT Major || '/' || Minor) FROM process"), "38|38");
  EXPECT_EQ(Query("SELECT count(*), count(DISTINCT GroupID) FROM allocgroup"), "7|7");
}

TEST_P(SchemaUpgradeTest, RefusedSeedRowRollsTheStretchBackAndEndsTheRun) {
  ASSERT_NO_FATAL_FAILURE(UpgradeStoppingAt116());
  // The agency entered its own word for dockets by hand before 1.2.0 seeds it.
  Exec({"INSERT INTO config (ConfigID, ElementID, ElementType, ElementText, Descr, DeletedRecord) "
        "VALUES (100, 22, 1, 'Calendar', 'Term used for court schedule ', 0)"});
  BoxWatcher watcher;
  Upgrade();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.shown(0).prompt, Probe().DuplicateKey("configC", "config", {"ConfigID", "ElementID"}, "100, 22"));
  EXPECT_EQ(boxes.shown(0).title, "TarnwickDB");
  EXPECT_EQ(boxes.shown(0).style, vbOKOnly);
  // Shown once the stretch was rolled back, not while it held the database.
  EXPECT_EQ(watcher.shownInTransaction, std::vector<bool>{false});
  EXPECT_EQ(StoredVersion(), "1.1.6");
  EXPECT_FALSE(TableExists("Docket"));
  EXPECT_EQ(Query("SELECT ElementID, ElementText FROM config WHERE ConfigID = 100 AND ElementID > 21"), "22|Calendar");
  EXPECT_EQ(ListCount(116), "0");
}

TEST_P(SchemaUpgradeTest, RetryRunsTheWholeStatementAgain) {
  // DocketDetail's key (and its index) is the second text of the statement that creates
  // the table: a retry that did not roll the first text back would meet "table already
  // exists".
  const std::vector<std::string> texts = CreateTableTexts(GetParam(), "DocketDetail");
  ASSERT_EQ(texts.size(), 2u);
  Exec({"CREATE TABLE zz (a INT)", "CREATE INDEX DocketDetail_PK ON zz (a)"});
  BoxWatcher watcher([](std::size_t box) {
    if (box == 2) LibraryState::Current().SharedConnection->Execute("DROP INDEX DocketDetail_PK");
  });
  boxes.Answer(vbRetry);
  boxes.Answer(vbRetry);
  Upgrade();
  const std::string prompt = UpdateErrorPrompt(texts[1], Probe().NameTaken("index", "DocketDetail_PK"));
  EXPECT_EQ(boxes.prompts(), (std::vector<std::string>{prompt, prompt}));
  EXPECT_EQ(watcher.shownInTransaction, (std::vector<bool>{true, true}));
  EXPECT_EQ(StoredVersion(), "1.2.22");
  EXPECT_EQ(IndexTable("DocketDetail_PK"), "docketdetail");
  EXPECT_EQ(ListCount(100), "22");
}

TEST_P(SchemaUpgradeTest, IgnoreSkipsTheStatementAndGoesOn) {
  // A Version table without a row counts as 0.0.0: the step that creates it runs again.
  Exec({"CREATE TABLE Version (Major INT, Minor INT, Release INT)"});
  boxes.Answer(vbIgnore);
  Upgrade();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.shown(0).prompt,
            UpdateErrorPrompt(CreateTableTexts(GetParam(), "Version").at(0), Probe().NameTaken("table", "Version")));
  // The first mark added the one row, and every later step ran.
  EXPECT_EQ(StoredVersion(), "1.2.22");
  EXPECT_EQ(Query("SELECT ConfigID, count(*) FROM config GROUP BY ConfigID ORDER BY ConfigID"), kListCounts);
}

// Two programs that start a new version at once on a database of an older version: one
// start's pass waits for the other's and finds the work done, so that neither shows a box
// and the database ends as one start leaves it.
TEST_P(SchemaUpgradeTest, TwoStartsAtOnceShowNoBoxAndEndAtTheCurrentSchema) {
  ASSERT_NO_FATAL_FAILURE(UpgradeStoppingAt116());
  std::mutex shownLock;
  std::vector<std::string> shown;
  const MessageBoxHandler recorder =
      SetMessageBoxHandler([&](const std::string& prompt, int32_t style, const std::string& title) {
        const std::lock_guard lock(shownLock);
        shown.push_back(title + ": " + prompt);
        return DefaultButton(style);
      });
  // Each start on a thread of its own, with its own broker and connection, as two programs.
  std::barrier opened(2);
  const auto start = [&] {
    std::shared_ptr<Broker> own = Broker::Create();
    const bool open = own->Request(bkrDB_Open, {Variant(database.connectionString())}).TypeName() == "Connection";
    opened.arrive_and_wait();
    if (open) own->Request(bkrDB_Upgrade, {Variant(int16_t{1}), Variant(int16_t{2}), Variant(int16_t{21})});
    own.reset();
    LibraryState::Release();
    return open;
  };
  bool firstOpen = false, secondOpen = false;
  std::thread first([&] { firstOpen = start(); });
  std::thread second([&] { secondOpen = start(); });
  first.join();
  second.join();
  SetMessageBoxHandler(recorder);
  EXPECT_TRUE(firstOpen && secondOpen);
  EXPECT_EQ(shown, std::vector<std::string>{});
  EXPECT_EQ(StoredVersion(), "1.2.22");
  EXPECT_EQ(Query("SELECT ConfigID, count(*) FROM config GROUP BY ConfigID ORDER BY ConfigID"), kListCounts);
  EXPECT_EQ(Query("SELECT count(*), count(DISTINCT Major || '/' || Minor) FROM process"), "38|38");
  EXPECT_EQ(Query("SELECT count(*), count(DISTINCT GroupID) FROM allocgroup"), "7|7");
  // Nothing was left undone: one more start changes nothing.
  const std::string after = Snapshot();
  Upgrade();
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  EXPECT_EQ(Snapshot(), after);
}

/// A program's start on a thread of its own, with its own broker and connection: opens the
/// test's database and sends the upgrade, its broker's events told to `listener` (if any).
/// False when the database did not open; `upgraded` (if any) takes the upgrade's answer.
bool StartElsewhere(const test::TestDatabase& database, BrokerEvents* listener = nullptr, Variant* upgraded = nullptr) {
  std::shared_ptr<Broker> own = Broker::Create();
  own->SetListener(listener);
  const bool open = own->Request(bkrDB_Open, {Variant(database.connectionString())}).TypeName() == "Connection";
  Variant answer;
  if (open) answer = own->Request(bkrDB_Upgrade, {Variant(int16_t{1}), Variant(int16_t{2}), Variant(int16_t{21})});
  if (upgraded) *upgraded = answer;
  own->SetListener(nullptr);
  own.reset();
  LibraryState::Release();
  return open;
}

/// A start's clerk who watches the wait for another start and stops it after a few looks.
class StoppingClerk : public test::RecordingListener {
 public:
  bool StopWaiting(const std::string& what) override {
    const std::lock_guard lock(mutex_);
    if (what.empty()) {
      told.push_back("wait over");
      return false;
    }
    if (told.empty() || told.back() != what) told.push_back(what);
    return ++looks >= 3;
  }
  std::vector<std::string> Told() {
    const std::lock_guard lock(mutex_);
    return told;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> told;
  int looks = 0;
};

// A start whose upgrade asks its clerk about a failed statement holds the upgrade's lock
// while the question waits. Another start meanwhile says that it waits, and its clerk may
// stop waiting: that start then ends its request at once, having changed nothing and shown
// no box of its own; the first start's answer then decides as before.
TEST_P(SchemaUpgradeTest, AStartWaitingBehindAnotherStartsQuestionCanStopWaiting) {
  Exec({"CREATE TABLE zz (a INT)", "CREATE INDEX DocketDetail_Citation ON zz (a)"});
  std::mutex shownLock;
  std::vector<std::string> shown;
  std::promise<void> secondDone;
  std::shared_future<void> secondEnded = secondDone.get_future().share();
  std::atomic<bool> secondEndedInTime{false};
  const std::thread::id firstThread = std::this_thread::get_id();
  const MessageBoxHandler recorder =
      SetMessageBoxHandler([&](const std::string& prompt, int32_t style, const std::string& title) {
        {
          const std::lock_guard lock(shownLock);
          shown.push_back((std::this_thread::get_id() == firstThread ? "first: " : "second: ") + title + ": " +
                          prompt.substr(0, prompt.find("\r\n")));
        }
        if (std::this_thread::get_id() != firstThread) return DefaultButton(style);
        // The first start's clerk is away while another start comes up.
        secondEndedInTime = secondEnded.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
        return static_cast<int32_t>(vbAbort);
      });
  StoppingClerk clerk;
  bool secondOpen = false;
  Variant secondAnswer;
  std::thread second([&] {
    // Once the first start holds the lock and asks.
    for (int i = 0; i < 6000; ++i) {
      {
        const std::lock_guard lock(shownLock);
        if (!shown.empty()) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    secondOpen = StartElsewhere(database, &clerk, &secondAnswer);
    secondDone.set_value();
  });
  Upgrade();
  second.join();
  SetMessageBoxHandler(recorder);
  EXPECT_TRUE(secondOpen);
  // Stopped, it answers False: nothing was changed, and no box said so.
  EXPECT_EQ(secondAnswer.TypeName(), "Boolean");
  EXPECT_FALSE(secondAnswer.toBool());
  EXPECT_TRUE(secondEndedInTime);
  EXPECT_EQ(shown, std::vector<std::string>{std::string("first: ") + kUpdateErrorTitle +
                                            ": Error occurred during database update"});
  EXPECT_EQ(clerk.Told(), (std::vector<std::string>{"Waiting for another workstation to update the database...",
                                                    "wait over"}));
  // The first start's Abort left the previous mark; the second changed nothing.
  EXPECT_EQ(StoredVersion(), "1.1.6");
  EXPECT_FALSE(TableExists("Docket"));
}

// Another program holds the database's write lock (on PostgreSQL, the Version row) while an
// older database is brought up to date: the upgrade waits its bound, or until the clerk stops
// waiting, and then ends in the wait's words, having recorded no version and answering Nothing,
// so that no start or change of database takes the schema as current. Once the other program
// has finished the next upgrade runs, and answers True.
TEST_P(SchemaUpgradeTest, AnUpgradeThatMeetsAnotherProgramsLockEndsInItsWordsAndIsNotTakenAsRun) {
  const bool sqlite = GetParam() == ado::Backend::SQLite;
  EXPECT_TRUE(Upgrade().toBool());
  ASSERT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  auto shared = broker->Request(bkrDB_Create, {Variant("")}).as<ado::Connection>();
  ASSERT_TRUE(shared);
  const struct {
    const char* name;
    bool cancel;
    const char* words;
  } cases[] = {
      {"the bound runs out", false,
       "Another program kept the database busy for longer than 1 second; nothing was saved. Try again when it has "
       "finished."},
      {"the clerk stops waiting", true,
       "You stopped waiting for another program that kept the database busy; nothing was saved. Try again when it "
       "has finished."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.cancel && !sqlite) continue;  // a wait on the server is not watched
    Exec({"UPDATE Version SET Release = 21"});
    shared->LockTimeout = c.cancel ? 300 : 1;
    listener.onWaiting = [&c](const std::string&) { return c.cancel; };
    auto other = database.open();
    other->BeginTrans();
    other->Execute("UPDATE Version SET Release = Release");
    boxes.clear();
    const Variant answer = Upgrade();
    other->RollbackTrans();
    EXPECT_TRUE(answer.isNothing()) << answer.TypeName();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.shown(0).prompt, c.words);
    EXPECT_EQ(StoredVersion(), "1.2.21");
  }
  listener.onWaiting = nullptr;
  shared->LockTimeout = 30;
  boxes.clear();
  EXPECT_TRUE(Upgrade().toBool());
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  EXPECT_EQ(StoredVersion(), "1.2.22");
}

// A start on a database at the current schema only reads: beside another program that holds
// a write open (a long Mark, purge or posting: citations, receipts, plates, chalk marks, DMV
// responses and the version row) it answers at once, shows nothing and changes nothing, and
// another clerk's save of another citation meanwhile waits for nothing. A database that lacks
// something (an extra index, the last version's steps) still waits for that program and ends
// in the wait's words, having changed nothing and answering Nothing, so that no start takes it
// as brought up to date; once the other program has finished, the next start brings it up.
TEST_P(SchemaUpgradeTest, ACurrentDatabaseIsCheckedBesideAnotherProgramsWriteAndALackingOneWaits) {
  const bool sqlite = GetParam() == ado::Backend::SQLite;
  ASSERT_TRUE(Upgrade().toBool());
  ASSERT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  Exec({"INSERT INTO citation (Book, Citation) VALUES (1, 1000)", "INSERT INTO citation (Book, Citation) VALUES (1, 1001)"});
  auto shared = broker->Request(bkrDB_Create, {Variant("")}).as<ado::Connection>();
  ASSERT_TRUE(shared);
  // A start that waits says so within a second rather than thirty.
  shared->LockTimeout = 1;
  const struct {
    const char* name;
    std::vector<std::string> lack;
    bool waits;
  } cases[] = {
      {"at the current schema", {}, false},
      {"an extra index missing", {"DROP INDEX citationBook"}, true},
      {"a version behind", {"UPDATE Version SET Release = 21"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Exec(c.lack);
    const std::string before = Snapshot();
    auto other = database.open();
    other->BeginTrans();
    for (const char* held : {"UPDATE citation SET Remarks = Remarks WHERE Book = 1 AND Citation = 1000",
                             "UPDATE Detail SET Remarks = Remarks", "UPDATE plate SET Tag = Tag",
                             "UPDATE echalk SET Tag = Tag", "UPDATE dmvresponse SET Tag = Tag",
                             "UPDATE Version SET Release = Release"})
      other->Execute(held);
    boxes.clear();
    const Variant answer = Upgrade();
    if (c.waits) {
      EXPECT_TRUE(answer.isNothing()) << answer.TypeName();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes.shown(0).prompt,
                "Another program kept the database busy for longer than 1 second; nothing was saved. Try again "
                "when it has finished.");
    } else {
      EXPECT_EQ(answer.TypeName(), "Boolean");
      EXPECT_TRUE(answer.toBool());
      EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
      if (!sqlite) {
        // The server locks rows: another clerk's citation is saved while the other program
        // still holds its own.
        auto clerk = database.open();
        clerk->LockTimeout = 1;
        EXPECT_NO_THROW(clerk->Execute("UPDATE citation SET Remarks = 'paid' WHERE Book = 1 AND Citation = 1001"));
      }
    }
    // Read while the other program still holds its write.
    EXPECT_EQ(Snapshot(), before);
    other->RollbackTrans();
    boxes.clear();
    EXPECT_TRUE(Upgrade().toBool());
    EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
    EXPECT_EQ(StoredVersion(), "1.2.22");
    EXPECT_EQ(IndexTable("citationBook"), "citation");
  }
}

// An object of the schema that carries no version and went missing (an extra index, a search
// prefix index, an extra table with its key) is put back at the next start, alone: on
// PostgreSQL the start locks only the table that lacks it, so that another program's write on
// every other table holds it up no more than it holds up that program.
TEST_P(SchemaUpgradeTest, AnUnversionedObjectThatWentMissingIsPutBackAloneBesideWritesOnOtherTables) {
  const bool sqlite = GetParam() == ado::Backend::SQLite;
  ASSERT_TRUE(Upgrade().toBool());
  const std::string before = Snapshot();
  auto shared = broker->Request(bkrDB_Create, {Variant("")}).as<ado::Connection>();
  ASSERT_TRUE(shared);
  shared->LockTimeout = 1;
  for (const char* lack : {"DROP INDEX citationBook", "DROP INDEX citationOwnerFNamePrefix", "DROP TABLE processsent"}) {
    SCOPED_TRACE(lack);
    Exec({lack});
    auto other = database.open();
    // The embedded database has one writer at a time: there the start waits for any write.
    if (!sqlite) {
      other->BeginTrans();
      for (const char* held : {"UPDATE Detail SET Remarks = Remarks", "UPDATE plate SET Tag = Tag",
                               "UPDATE echalk SET Tag = Tag", "UPDATE dmvresponse SET Tag = Tag"})
        other->Execute(held);
    }
    boxes.clear();
    EXPECT_TRUE(Upgrade().toBool());
    EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
    if (!sqlite) other->RollbackTrans();
    EXPECT_EQ(Snapshot(), before);
  }
}

// A seed row that the database refuses ends the pass with a box: shown once the pass has let
// its lock go, so that another start meanwhile runs its own pass to its end.
TEST_P(SchemaUpgradeTest, ARefusedSeedRowsBoxHoldsNoOtherStart) {
  ASSERT_NO_FATAL_FAILURE(UpgradeStoppingAt116());
  Exec({"INSERT INTO config (ConfigID, ElementID, ElementType, ElementText, Descr, DeletedRecord) "
        "VALUES (100, 22, 1, 'Calendar', 'Term used for court schedule ', 0)"});
  std::mutex shownLock;
  std::vector<std::string> shown;
  std::future_status other = std::future_status::deferred;
  std::future<bool> start;
  const std::thread::id firstThread = std::this_thread::get_id();
  const MessageBoxHandler recorder =
      SetMessageBoxHandler([&](const std::string& prompt, int32_t style, const std::string& title) {
        const bool first = std::this_thread::get_id() == firstThread;
        {
          const std::lock_guard lock(shownLock);
          shown.push_back((first ? "first: " : "second: ") + title);
        }
        if (first && !start.valid()) {
          start = std::async(std::launch::async, [&] { return StartElsewhere(database); });
          other = start.wait_for(std::chrono::minutes(1));
        }
        return DefaultButton(style);
      });
  Upgrade();
  // A start still waiting goes on once this one's box is answered.
  EXPECT_TRUE(start.get());
  SetMessageBoxHandler(recorder);
  EXPECT_EQ(other, std::future_status::ready);
  // Each start met the refused row and said so.
  EXPECT_EQ(shown, (std::vector<std::string>{"first: TarnwickDB", "second: TarnwickDB"}));
  EXPECT_EQ(StoredVersion(), "1.1.6");
}

// On the embedded database, the upgrade's lock lives in a file beside the database that
// every account of the database's group writes. An account that cannot write it is told so,
// naming the file, and its start changes nothing rather than updating the database unguarded.
// A disk that refuses locks, as some network and FUSE file systems do.
int NoLocks(int, struct flock*) {
  errno = ENOLCK;
  return -1;
}

TEST_P(SchemaUpgradeTest, AnUpgradeThatCannotTakeItsLockSaysSoAndChangesNothing) {
  if (GetParam() != ado::Backend::SQLite) GTEST_SKIP() << "a server's session locks are not the file system's";
  ASSERT_NO_FATAL_FAILURE(UpgradeStoppingAt116());
  const std::string file = DatabaseFile();
  ASSERT_FALSE(file.empty());
  const std::string before = Snapshot();
  const SessionLockFunction system = SetSessionLockFunction(&NoLocks);
  Upgrade();
  SetSessionLockFunction(system);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.shown(0).prompt.rfind("Cannot lock the database file " + file + ": No locks available.", 0), 0u)
      << boxes.shown(0).prompt;
  EXPECT_NE(boxes.shown(0).prompt.find("Keep the database on a disk that allows file locks (ask the administrator)"),
            std::string::npos)
      << boxes.shown(0).prompt;
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(StoredVersion(), "1.1.6");
}

// The upgrade's lock is taken on the database file itself: a lock file that an earlier
// version left beside the database, another clerk's account's and closed to this one, stops
// no start of an account that may write the database.
TEST_P(SchemaUpgradeTest, ALockFileLeftBesideTheDatabaseNeverStopsTheUpgrade) {
  if (GetParam() != ado::Backend::SQLite) GTEST_SKIP() << "a server's session locks have no file";
  ASSERT_NO_FATAL_FAILURE(UpgradeStoppingAt116());
  const std::string locks = DatabaseFile() + "-locks";
  std::filesystem::remove(locks);
  {
    const int fd = ::open(locks.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  ASSERT_EQ(::chown(locks.c_str(), 64001, 64000), 0);
  {
    test::FilePermissionsApply asAClerk;
    ASSERT_TRUE(asAClerk.applied());
    Upgrade();
  }
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  EXPECT_EQ(StoredVersion(), "1.2.22");
}

/// A login of the test's server for one test, dropped with its sessions when the object goes:
/// a clerk's role that may read and write the tables without owning them (as a database
/// administrator grants it), with a schema of its own name or without.
class ClerkRole {
 public:
  ClerkRole(const test::TestDatabase& database, const std::string& suffix, bool ownSchema)
      : admin_(database.open()) {
    ado::ConnectionString login = ado::ConnectionString::Parse(database.connectionString());
    name_ = login.Get("Database", "") + "_" + suffix;
    admin_->Execute("CREATE ROLE " + name_ + " LOGIN");
    admin_->Execute("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO " + name_);
    admin_->Execute("GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA public TO " + name_);
    // PostgreSQL's per-user schema: the default search path "$user", public then names it first.
    if (ownSchema) admin_->Execute("CREATE SCHEMA AUTHORIZATION " + name_);
    login.Set("User ID", name_);
    connectionString_ = login.ToString();
  }
  ~ClerkRole() {
    try {
      admin_->Execute("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = '" + name_ + "'");
      admin_->Execute("DROP OWNED BY " + name_ + "; DROP ROLE " + name_);
    } catch (...) {
      // The server goes away with the test run, and the role with it.
    }
  }
  ClerkRole(const ClerkRole&) = delete;
  ClerkRole& operator=(const ClerkRole&) = delete;

  const std::string& connectionString() const { return connectionString_; }

 private:
  std::shared_ptr<ado::Connection> admin_;
  std::string name_;
  std::string connectionString_;
};

/// Another program's transaction that keeps every table of the program but Version to itself
/// (ACCESS EXCLUSIVE, as VACUUM FULL or ALTER TABLE holds one), and holds Version in SHARE ROW
/// EXCLUSIVE mode, which lets readers in and keeps out every lock beyond a reader's, a
/// writer's included: a start that reads more than the catalog and the version, or locks
/// Version for more than reading, waits for it.
class TablesHeld {
 public:
  explicit TablesHeld(const test::TestDatabase& database) : other_(database.open()) {
    const schema::SchemaDialect& sql = Dialect::For(ado::Backend::PostgreSQL).Schema();
    std::string tables;
    const schema::TableCatalog steps = schema::TableCatalog::Final();
    for (const schema::TableDef& table : steps.Tables())
      if (!schema::SameName(table.name, "Version")) tables += (tables.empty() ? "" : ", ") + sql.Identifier(table.name);
    for (const schema::CreateTable& table : schema::ExtraTables()) tables += ", " + sql.Identifier(table.table);
    other_->BeginTrans();
    other_->Execute("LOCK TABLE " + tables + " IN ACCESS EXCLUSIVE MODE");
    other_->Execute("LOCK TABLE Version IN SHARE ROW EXCLUSIVE MODE");
  }
  ~TablesHeld() { other_->RollbackTrans(); }
  TablesHeld(const TablesHeld&) = delete;
  TablesHeld& operator=(const TablesHeld&) = delete;

 private:
  std::shared_ptr<ado::Connection> other_;
};

/// Every index of the schema public as the server holds it: name, usable or not, definition.
std::string PublicIndexes(const test::TestDatabase& database) {
  auto recordset = ado::Recordset::Create();
  recordset->Open("SELECT CAST(c.relname AS text) || '|' || CASE WHEN i.indisvalid THEN 'usable' ELSE 'unusable' "
                  "END || '|' || pg_get_indexdef(i.indexrelid) FROM pg_index i JOIN pg_class c ON c.oid = "
                  "i.indexrelid JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = 'public' ORDER BY 1",
                  database.open());
  std::string text;
  for (; !recordset->Eof(); recordset->MoveNext()) text += recordset->Fields(0).Value().toText() + "\n";
  return text;
}

// An index of the program's that a database administrator's build stopped part way left
// unusable (a cancelled CREATE INDEX CONCURRENTLY) is made again at the next start, in a way
// that keeps no other program from writing its table. Where it cannot be made again (another
// program holds its table, or the start's login does not own it), the start says so once, in
// words that name the index and why, and goes on without waiting; the next start tries again.
// Once made, no start locks a table beyond reading it, beside another program's hold of every
// table.
TEST_P(SchemaUpgradeTest, AnUnusableIndexIsMadeAgainOrToldAndLaterStartsLockNoTable) {
  if (GetParam() != ado::Backend::PostgreSQL) GTEST_SKIP() << "SQLite leaves no index unusable";
  ASSERT_TRUE(Upgrade().toBool());
  ASSERT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  Exec({"INSERT INTO citation (Book, Citation, Tag) VALUES (1, 1000, 'ABC123')"});
  const std::string made = PublicIndexes(database);
  const std::string definition = Query("SELECT pg_get_indexdef(to_regclass('citationSearchTag'))");
  ASSERT_EQ(definition.rfind("CREATE INDEX citationsearchtag ON ", 0), 0u) << definition;
  {
    // The administrator's build meets another program's write and is cancelled.
    Exec({"DROP INDEX citationSearchTag"});
    auto writer = database.open();
    writer->BeginTrans();
    writer->Execute("UPDATE citation SET Remarks = Remarks WHERE Book = 1 AND Citation = 1000");
    auto administrator = database.open();
    administrator->LockTimeout = 1;
    EXPECT_ANY_THROW(administrator->Execute("CREATE INDEX CONCURRENTLY" + definition.substr(std::string("CREATE INDEX").size())));
    writer->RollbackTrans();
  }
  const std::string unusable = PublicIndexes(database);
  ASSERT_NE(unusable, made);
  auto shared = broker->Request(bkrDB_Create, {Variant("")}).as<ado::Connection>();
  ASSERT_TRUE(shared);
  // A start that waits for another program says so within a second.
  shared->LockTimeout = 1;
  const std::string after =
      ".\r\nThe program works without it, only more slowly where it would be used. The next start tries again; the "
      "database administrator may also make it again (REINDEX INDEX, as the owner of the table).";
  for (const bool everyTable : {false, true}) {
    // A posting that holds a citation it writes, or a hold of every table.
    SCOPED_TRACE(everyTable ? "another program holds every table" : "another program writes a citation");
    std::optional<TablesHeld> held;
    auto writer = database.open();
    if (everyTable) {
      held.emplace(database);
    } else {
      writer->BeginTrans();
      writer->Execute("UPDATE citation SET Remarks = Remarks WHERE Book = 1 AND Citation = 1000");
    }
    boxes.clear();
    const Variant answer = Upgrade();
    held.reset();
    if (!everyTable) writer->RollbackTrans();
    EXPECT_TRUE(answer.TypeName() == "Boolean" && answer.toBool()) << answer.TypeName();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.shown(0).prompt,
              "The index citationsearchtag of the table citation is unusable (a making of it was stopped before it "
              "finished), and it could not be made again: another program kept its table busy" + after);
    EXPECT_EQ(PublicIndexes(database), unusable);
  }
  {
    SCOPED_TRACE("a login that does not own the table");
    const ClerkRole clerk(database, "clerk", false);
    ASSERT_EQ(broker->Request(bkrDB_Open, {Variant(clerk.connectionString())}).TypeName(), "Connection");
    boxes.clear();
    const Variant answer = Upgrade();
    EXPECT_TRUE(answer.TypeName() == "Boolean" && answer.toBool()) << answer.TypeName();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.shown(0).prompt,
              "The index citationsearchtag of the table citation is unusable (a making of it was stopped before it "
              "finished), and it could not be made again: must be owner of index citationsearchtag" + after);
    EXPECT_EQ(PublicIndexes(database), unusable);
    ASSERT_EQ(broker->Request(bkrDB_Open, {Variant(database.connectionString())}).TypeName(), "Connection");
    shared = broker->Request(bkrDB_Create, {Variant("")}).as<ado::Connection>();
    ASSERT_TRUE(shared);
    shared->LockTimeout = 1;
  }
  {
    SCOPED_TRACE("the table free again");
    boxes.clear();
    EXPECT_TRUE(Upgrade().toBool());
    EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
    EXPECT_EQ(PublicIndexes(database), made);
  }
  {
    SCOPED_TRACE("made again, beside another program's hold");
    std::optional<TablesHeld> held(std::in_place, database);
    boxes.clear();
    const Variant answer = Upgrade();
    held.reset();
    EXPECT_TRUE(answer.TypeName() == "Boolean" && answer.toBool()) << answer.TypeName();
    EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
    EXPECT_EQ(PublicIndexes(database), made);
  }
}

// A start of a database at the current schema, whose tables are in the schema public, by
// every kind of login an agency may give a workstation: the owner of the tables, a clerk's
// login that only reads and writes them, and either with a schema of its own name (the
// search path then names that schema first). Each start finds the schema current as its
// statements would find the tables: beside another program's hold of every table it answers
// at once, shows nothing, and changes nothing.
TEST_P(SchemaUpgradeTest, EveryLoginsStartOfACurrentDatabaseLocksNoTableAndShowsNothing) {
  if (GetParam() != ado::Backend::PostgreSQL) GTEST_SKIP() << "an embedded database has no logins or schemas";
  ASSERT_TRUE(Upgrade().toBool());
  ASSERT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  const std::string server = ado::ConnectionString::Parse(database.connectionString()).Get("User ID", "");
  const struct {
    const char* name;
    bool owner;
    bool ownSchema;
  } cases[] = {
      {"the tables' owner", true, false},
      {"a clerk's login", false, false},
      {"a clerk's login with a schema of its own", false, true},
      {"the tables' owner with a schema of its own", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ClerkRole> clerk;
    if (!c.owner) clerk.emplace(database, "clerk", c.ownSchema);
    if (c.owner && c.ownSchema) Exec({"CREATE SCHEMA AUTHORIZATION " + server});
    const std::string before = PublicIndexes(database) + Query("SELECT * FROM Version");
    ASSERT_EQ(broker->Request(bkrDB_Open, {Variant(clerk ? clerk->connectionString() : database.connectionString())})
                  .TypeName(),
              "Connection");
    auto shared = broker->Request(bkrDB_Create, {Variant("")}).as<ado::Connection>();
    ASSERT_TRUE(shared);
    shared->LockTimeout = 1;
    {
      const TablesHeld held(database);
      boxes.clear();
      const Variant answer = Upgrade();
      EXPECT_TRUE(answer.TypeName() == "Boolean" && answer.toBool()) << answer.TypeName();
      EXPECT_TRUE(boxes.empty()) << boxes.shown(0).title << ": " << boxes.shown(0).prompt;
    }
    EXPECT_EQ(PublicIndexes(database) + Query("SELECT * FROM Version"), before);
    ASSERT_EQ(broker->Request(bkrDB_Open, {Variant(database.connectionString())}).TypeName(), "Connection");
  }
}

TARNWICK_BROKER_BACKENDS(SchemaUpgradeTest);

}  // namespace
}  // namespace tw
