// The database requests on real databases of each backend: opening, handing out the
// connection, one statement and scripts.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "broker/DatabaseContents.h"
#include "broker/DatabaseLockWait.h"
#include "broker/Dialect.h"
#include "broker/schema/SchemaDialect.h"
#include "common/Requests.h"
#include "platform/ado/Connection.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/Recordset.h"
#include "testsupport/BrokerFixture.h"

namespace tw {
namespace {

class DatabaseRequestsTest : public test::BrokerDatabaseTest {
 protected:
  void SetUp() override {
    OpenDatabase();
    Run("CREATE TABLE t (x INTEGER)");
    Run("INSERT INTO t VALUES (1)");
    boxes.clear();
    listener.events.clear();
  }

  Variant Run(const std::string& sql) { return broker->Request(bkrDB_Query, {Variant(sql)}); }

  std::shared_ptr<ado::Connection> Shared() { return broker->Request(bkrDB_Create, {Variant("")}).as<ado::Connection>(); }

  /// The values of column x in order, read through a connection of its own.
  std::vector<int32_t> Rows(const std::string& table = "t") {
    auto connection = database.open();
    auto rs = ado::Recordset::Create();
    rs->Open("SELECT x FROM " + table + " ORDER BY x", connection);
    std::vector<int32_t> rows;
    for (; !rs->Eof(); rs->MoveNext()) rows.push_back(rs->Fields("x").Value().toLong());
    return rows;
  }
};

TEST_P(DatabaseRequestsTest, OpenAnswersTheOpenClientSideConnection) {
  auto connection = Shared();
  ASSERT_TRUE(connection);
  EXPECT_EQ(connection->State(), ado::adStateOpen);
  EXPECT_EQ(connection->CursorLocation, ado::adUseClient);
  EXPECT_EQ(connection->CommandTimeout, 300);
  // Another program's lock is waited for the README's 30 seconds, not the command's 300.
  EXPECT_EQ(connection->LockTimeout, 30);
  EXPECT_EQ(Dialect::For(*connection).Name(), test::TestDatabase::Name(GetParam()));
}

TEST_P(DatabaseRequestsTest, FailedOpenKeepsTheOpenConnection) {
  struct Case {
    const char* name;
    std::string connectionString;
    bool boxShown;
  };
  const Case cases[] = {
      {"refused provider shows its description", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb", true},
      {"a file that cannot be opened is silent",
       "Provider=SQLite;Data Source=" + (temp / "no such folder" / "x.db").string(), false},
  };
  auto before = Shared();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    Variant result = broker->Request(bkrDB_Open, {Variant(c.connectionString)});
    EXPECT_TRUE(result.isNothing());
    ASSERT_EQ(boxes.size(), c.boxShown ? 1u : 0u);
    if (c.boxShown) {
      EXPECT_FALSE(boxes.shown(0).prompt.empty());
      EXPECT_EQ(boxes.shown(0).prompt.find(" seconds"), std::string::npos) << "no dispatch box";
      EXPECT_EQ(boxes.shown(0).title, "TarnwickDB");
      EXPECT_EQ(boxes.shown(0).style, vbOKOnly);
    }
    EXPECT_EQ(Shared(), before);
    EXPECT_EQ(before->State(), ado::adStateOpen);
    EXPECT_EQ(Run("SELECT x FROM t").TypeName(), "Recordset");
  }
}

// Takes the rights of an ordinary user while it lives, when the tests run as root (whom
// file permissions do not stop).
class AsOrdinaryUser {
 public:
  AsOrdinaryUser() {
    if (::geteuid() == 0) switched_ = ::seteuid(65534) == 0;
  }
  ~AsOrdinaryUser() {
    if (switched_ && ::seteuid(0) != 0) std::abort();
  }
  AsOrdinaryUser(const AsOrdinaryUser&) = delete;
  AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;
  /// Whether file permissions now apply to the test.
  bool bound() const { return switched_ || ::geteuid() != 0; }

 private:
  bool switched_ = false;
};

TEST_P(DatabaseRequestsTest, AnSQLiteFileThatCannotBeUsedShowsWhyNamingIt) {
  // A missing folder stays quiet (the connection dialog follows); a file that is there,
  // or could be made, but cannot be used must tell the clerk why.
  namespace fs = std::filesystem;
  const fs::path folder = temp / "shared";
  fs::create_directory(folder);
  fs::permissions(temp.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(folder, fs::status(temp.path()).permissions());
  std::ofstream(folder / "notes.db") << "these are a few lines of text, not the pages of a database\n";
  fs::create_directory(folder / "folder.db");
  ASSERT_EQ(::mkfifo((folder / "pipe.db").c_str(), 0600), 0);
  // A device node of the test's own (as root; /dev/null otherwise, which nothing may write
  // beside), reached by a link.
  const fs::path node = folder / "null";
  fs::create_symlink(::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 ? node : fs::path("/dev/null"),
                     folder / "device.db");
  const fs::path open = temp / "open to all";
  fs::create_directory(open);
  fs::permissions(open, fs::perms::all);
  for (const fs::path& file : {folder / "locked.db", folder / "readonly.db", open / "readonly.db"}) {
    auto connection = ado::Connection::Create();
    connection->Open("Data Source=" + file.string());
    connection->Execute("CREATE TABLE t (x INTEGER)");
    connection->Close();
  }
  const fs::perms readOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  fs::permissions(folder / "locked.db", fs::perms::owner_write);
  fs::permissions(folder / "readonly.db", readOnly);
  fs::permissions(open / "readonly.db", readOnly);
  // One database file by two names (a hard link), and a symbolic link to one of them.
  {
    auto connection = ado::Connection::Create();
    connection->Open("Data Source=" + (folder / "first.db").string());
    connection->Execute("CREATE TABLE t (x INTEGER)");
    connection->Close();
  }
  fs::create_hard_link(folder / "first.db", folder / "second.db");
  fs::create_symlink(folder / "second.db", folder / "link.db");

  struct Case {
    const char* name;
    fs::path file;
    bool asOrdinaryUser;
    const char* words;  // in the box; nullptr for no box
  } cases[] = {
      {"a missing folder", folder / "no such folder" / "x.db", false, nullptr},
      {"a file under a file", folder / "notes.db" / "x.db", false, nullptr},
      {"no database", folder / "notes.db", false, "file is not a database"},
      {"a folder", folder / "folder.db", false, "cannot be a database: it is a folder, not a file"},
      // Never waited on: SQLite would wait on a pipe for a writer for ever.
      {"a named pipe", folder / "pipe.db", false, "cannot be a database: it is a named pipe, not a file"},
      {"a device by a link", folder / "device.db", false, "cannot be a database: it is a device, not a file"},
      {"a file that may not be read", folder / "locked.db", true, "may neither read nor write the database"},
      {"a file that may not be written", folder / "readonly.db", true, "but not write it"},
      {"a file that may not be written in a folder open to all", open / "readonly.db", true, "but not write it"},
      {"a file by its first of two names", folder / "first.db", false, "has 1 other name (a hard link) on its disk"},
      {"a file by its second name", folder / "second.db", false, "has 1 other name (a hard link) on its disk"},
      {"a symbolic link to a file of two names", folder / "link.db", false,
       "second.db has 1 other name (a hard link) on its disk"},
  };
  auto before = Shared();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    Variant result;
    {
      AsOrdinaryUser user;
      if (c.asOrdinaryUser && !user.bound()) {
        ADD_FAILURE() << "cannot take an ordinary user's rights to make the permission real";
        continue;
      }
      result = broker->Request(bkrDB_Open, {Variant("Provider=SQLite;Data Source=" + c.file.string())});
    }
    EXPECT_TRUE(result.isNothing());
    EXPECT_EQ(Shared(), before);
    if (!c.words) {
      EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
      continue;
    }
    ASSERT_EQ(boxes.size(), 1u);
    const std::string& prompt = boxes.shown(0).prompt;
    EXPECT_NE(prompt.find("'" + c.file.string() + "'"), std::string::npos) << prompt;
    EXPECT_NE(prompt.find(c.words), std::string::npos) << prompt;
    EXPECT_EQ(prompt.find(" seconds"), std::string::npos) << "no dispatch box";
    EXPECT_EQ(boxes.shown(0).title, "TarnwickDB");
  }
  // No name of the file of two names was given a journal of its own.
  for (const char* side : {"first.db-wal", "first.db-shm", "second.db-wal", "second.db-shm", "link.db-wal"})
    EXPECT_FALSE(fs::exists(folder / side)) << side;
}

TEST_P(DatabaseRequestsTest, ReplacedConnectionLivesOnWithItsRecordsets) {
  auto rs = Run("SELECT x FROM t").as<ado::Recordset>();
  ASSERT_TRUE(rs);
  auto first = Shared();
  test::TestDatabase other(GetParam());
  OpenDatabase(other);
  EXPECT_NE(Shared(), first);
  rs->Fields("x").setValue(Variant(int32_t{5}));
  rs->Update();
  EXPECT_EQ(Rows(), (std::vector<int32_t>{5}));
}

TEST_P(DatabaseRequestsTest, OneStatementTakesItsRoadByItsFirstCharacters) {
  struct Case {
    const char* sql;
    const char* resultType;
    std::vector<int32_t> rowsAfter;
    size_t boxesShown = 0;
  };
  const Case cases[] = {
      {"INSERT INTO t VALUES (2)", "Recordset", {1, 2}},
      {"SELECT x FROM t", "Recordset", {1, 2}},
      {"update t SET x = x + 10", "Nothing", {11, 12}},
      {" Delete from t where x = 11", "Recordset", {12}},
      {"delete from t where x = 12", "Nothing", {}},
      {"CREATE TABLE u (x INTEGER)", "Nothing", {}},
      {"drop table u", "Nothing", {}},
      {"DROPx TABLE t", "Nothing", {}, 1},
      {"SELECT nothing FROM nowhere", "Nothing", {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    boxes.clear();
    Variant result = Run(c.sql);
    EXPECT_EQ(result.TypeName(), c.resultType);
    EXPECT_EQ(boxes.size(), c.boxesShown) << (boxes.empty() ? "" : boxes.shown(0).prompt);
    EXPECT_EQ(Rows(), c.rowsAfter);
  }
}

TEST_P(DatabaseRequestsTest, SelectAnswersAnEditableRecordset) {
  auto rs = Run("SELECT x FROM t").as<ado::Recordset>();
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->State(), ado::adStateOpen);
  EXPECT_EQ(rs->LockType(), ado::adLockOptimistic);
  ASSERT_FALSE(rs->Eof());
  rs->Fields("x").setValue(Variant(int32_t{9}));
  rs->Update();
  EXPECT_EQ(Rows(), (std::vector<int32_t>{9}));
}

TEST_P(DatabaseRequestsTest, ScriptRunsInOneTransaction) {
  struct Case {
    const char* name;
    std::string script;
    std::vector<int32_t> rowsAfter;
    std::string boxPart;  // empty: no box
  };
  const Case cases[] = {
      {"lines committed", "INSERT INTO t VALUES (2)\r\nUPDATE t SET x = x * 10", {10, 20}, ""},
      {"comment lines skipped", "INSERT INTO t VALUES (2)\r\n  # INSERT INTO t VALUES (3)\r\nINSERT INTO t VALUES (4)",
       {1, 2, 4}, ""},
      {"blank lines skipped", "\r\nINSERT INTO t VALUES (2)\r\n\r\n   \r\n\t\r\nINSERT INTO t VALUES (3)\r\n",
       {1, 2, 3}, ""},
      {"a failing line rolls back the lines before it",
       "INSERT INTO t VALUES (2)\r\nINSERT INTO t VALUES (3)\r\nINSERT INTO nosuch VALUES (4)\r\nINSERT INTO t VALUES (5)",
       {1}, "nosuch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run("DELETE FROM t");
    Run("INSERT INTO t VALUES (1)");
    boxes.clear();
    listener.events.clear();
    Variant result = Run(c.script);
    EXPECT_TRUE(result.isNothing()) << result.TypeName();
    EXPECT_EQ(Rows(), c.rowsAfter);
    if (c.boxPart.empty()) {
      EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_NE(boxes.shown(0).prompt.find(c.boxPart), std::string::npos) << boxes.shown(0).prompt;
      EXPECT_EQ(boxes.shown(0).prompt.find(" seconds"), std::string::npos) << "no dispatch box follows";
      EXPECT_EQ(boxes.shown(0).title, "TarnwickDB");
    }
    EXPECT_EQ(listener.events, (std::vector<std::string>{"1 Please Wait...", "transaction open",
                                                         "transaction closed", "0 "}));
    EXPECT_EQ(Shared()->TransactionLevel(), 0);
  }
}

TEST_P(DatabaseRequestsTest, ScriptLongerThanSixteenBitsOfLinesRuns) {
  std::string script;
  for (int i = 0; i < 33000; ++i) script += "# line\r\n";
  script += "INSERT INTO t VALUES (2)";
  EXPECT_TRUE(Run(script).isNothing());
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(Rows(), (std::vector<int32_t>{1, 2}));
}

TARNWICK_BROKER_BACKENDS(DatabaseRequestsTest);

class NoDatabaseTest : public test::BrokerTest {};

TEST_F(NoDatabaseTest, CreateBeforeAnyOpenAnswersNothing) {
  EXPECT_TRUE(broker->Request(bkrDB_Create, {Variant("")}).isNothing());
  EXPECT_TRUE(boxes.empty());
}

TEST_F(NoDatabaseTest, FailedFirstOpenLeavesTheUnopenedConnection) {
  Variant result = broker->Request(bkrDB_Open, {Variant("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x.mdb")});
  EXPECT_TRUE(result.isNothing());
  EXPECT_EQ(boxes.size(), 1u);
  auto connection = broker->Request(bkrDB_Create, {Variant("")}).as<ado::Connection>();
  ASSERT_TRUE(connection);
  EXPECT_EQ(connection->State(), ado::adStateClosed);
}

TEST_F(NoDatabaseTest, QueryWithoutAConnectionFailsThroughTheDispatchBox) {
  Variant result = broker->Request(bkrDB_Query, {Variant("SELECT 1")});
  EXPECT_TRUE(result.isNothing());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes.shown(0).prompt.find("\r\n 5 Empty 0 seconds"), std::string::npos) << boxes.shown(0).prompt;
}

}  // namespace
}  // namespace tw

namespace tw {
namespace {

// What a database holds, as start-up and the connection dialog look at it before writing.
class DatabaseContentsTest : public test::BrokerDatabaseTest {};

TEST_P(DatabaseContentsTest, TellsNothingATarnwickDatabaseAndAnotherProgramsTablesApart) {
  const std::string table = "CREATE TABLE customers (id INT)";
  const std::string version = "CREATE TABLE Version (Major INT, Minor INT, Release INT)";
  const struct {
    const char* name;
    std::vector<std::string> statements;
    bool upgraded;
    DatabaseContents expected;
  } cases[] = {
      {"nothing at all", {}, false, DatabaseContents::Nothing},
      {"what a first upgrade cut short leaves", {}, false, DatabaseContents::Nothing},
      {"another program's table", {table}, false, DatabaseContents::OtherTables},
      {"a view alone", {"CREATE VIEW seen AS SELECT 1 AS one"}, false, DatabaseContents::OtherTables},
      {"an empty Version table", {version, table}, false, DatabaseContents::OtherTables},
      {"a Version table of another shape", {"CREATE TABLE version (id INT)", "INSERT INTO version VALUES (1)"},
       false, DatabaseContents::OtherTables},
      {"a Tarnwick database", {}, true, DatabaseContents::Tarnwick},
      {"a Tarnwick database and a table of the agency's own", {table}, true, DatabaseContents::Tarnwick},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TestDatabase db(GetParam());
    if (c.upgraded) test::OpenUpgraded(*broker, db);
    auto connection = db.open();
    if (std::string(c.name) == "what a first upgrade cut short leaves") {
      // The prelude (PostgreSQL's text types) lands on its own before the first stretch.
      for (const std::string& sql : Dialect::For(*connection).Schema().Prelude()) connection->Execute(sql);
    }
    for (const std::string& sql : c.statements) connection->Execute(sql);
    connection->Close();
    EXPECT_EQ(ReadDatabaseContents(db.connectionString()), c.expected);
  }
}

TEST_P(DatabaseContentsTest, ADatabaseThatCannotBeOpenedIsNotMade) {
  std::string connection;
  if (GetParam() == ado::Backend::SQLite) {
    connection = "Provider=SQLite;Data Source=" + (temp / "missing.db").string();
  } else {
    auto server = ado::ConnectionString::Parse(test::TestDatabase::PostgreSQLServer());
    server.Set("Database", "tw_no_such_database");
    connection = server.ToString();
  }
  EXPECT_EQ(ReadDatabaseContents(connection), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(temp / "missing.db"));
  EXPECT_TRUE(boxes.empty());
}

TEST(DatabaseContentsOfAFileTest, LookingChangesNotOneByteOfAnotherProgramsFile) {
  test::TempDir temp;
  const std::filesystem::path file = temp / "theirs.db";
  const std::string connection = "Provider=SQLite;Data Source=" + file.string();
  {
    // Their own file, in SQLite's default journal mode (not ours, which is WAL).
    auto theirs = ado::Connection::Create();
    theirs->Open(connection);
    theirs->Execute("PRAGMA journal_mode=DELETE");
    theirs->Execute("CREATE TABLE customers (id INT)");
  }
  auto bytes = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  };
  const std::string before = bytes();
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(ReadDatabaseContents(connection), DatabaseContents::OtherTables);
  EXPECT_EQ(bytes(), before);
  EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal"));

  // An empty file stays empty.
  const std::filesystem::path empty = temp / "empty.db";
  std::ofstream{empty};
  EXPECT_EQ(ReadDatabaseContents("Provider=SQLite;Data Source=" + empty.string()), DatabaseContents::Nothing);
  EXPECT_EQ(std::filesystem::file_size(empty), 0u);
}

TARNWICK_BROKER_BACKENDS(DatabaseContentsTest);

// While another program writes the database (on SQLite it holds the write lock, on PostgreSQL
// the row), a request waits for it: for a first moment the program repaints, then it is told
// the wait and what for, and the end of the wait; the wait ends at its bound (a short one
// here) with the words alone, and at once when the clerk stops it, in words of their own;
// nothing is written either way, and the next try works.
class LockWaitTest : public DatabaseRequestsTest {
 protected:
  void SetUp() override {
    const int32_t before = SetDatabaseLockWait(1);
    DatabaseRequestsTest::SetUp();
    SetDatabaseLockWait(before);
  }
};

TEST_P(LockWaitTest, ARequestWaitsForAnotherProgramShownBoundedAndStoppableAndTheNextTryWorks) {
  auto shared = Shared();
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared->LockTimeout, 1);
  listener.events.clear();
  auto other = database.open();
  other->BeginTrans();
  other->Execute("UPDATE t SET x = 9");

  EXPECT_TRUE(Run("UPDATE t SET x = 1").isNothing());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.shown(0).prompt,
            "Another program kept the database busy for longer than 1 second; nothing was saved. Try again when it "
            "has finished.");
  EXPECT_GT(listener.repaints, 0);
  EXPECT_EQ(listener.events, (std::vector<std::string>{"1 Please Wait...", std::string("waiting: ") + kWaitingForAnotherProgram,
                                                      "wait over", "0 "}));

  boxes.clear();
  listener.events.clear();
  shared->LockTimeout = 300;
  listener.onWaiting = [](const std::string&) { return true; };
  EXPECT_TRUE(Run("UPDATE t SET x = 2").isNothing());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.shown(0).prompt,
            "You stopped waiting for another program that kept the database busy; nothing was saved. Try again when "
            "it has finished.");
  EXPECT_EQ(listener.events, (std::vector<std::string>{"1 Please Wait...", std::string("waiting: ") + kWaitingForAnotherProgram,
                                                      "wait over", "0 "}));

  other->RollbackTrans();
  boxes.clear();
  listener.events.clear();
  Run("UPDATE t SET x = x + 3");
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(listener.events, (std::vector<std::string>{"1 Please Wait...", "0 "}));
  EXPECT_EQ(Rows(), std::vector<int32_t>{4});
}

// A read (a search, a list) waits only where another program keeps readers out of the table
// itself: on PostgreSQL a table lock (a row another change holds is read as it was), on SQLite
// never (a writer keeps no reader out). Its end, at the bound or at the clerk's stop, says that
// nothing was read or shown, never that nothing was saved.
TEST_P(LockWaitTest, AReadThatWaitsInVainSaysNothingWasShownNotThatNothingWasSaved) {
  auto shared = Shared();
  ASSERT_TRUE(shared);
  auto other = database.open();
  other->BeginTrans();
  other->Execute("UPDATE t SET x = 9");
  EXPECT_TRUE(Run("SELECT x FROM t WHERE x > 0").as<ado::Recordset>());
  EXPECT_TRUE(boxes.empty());
  if (GetParam() == ado::Backend::PostgreSQL) {
    other->Execute("LOCK TABLE t IN ACCESS EXCLUSIVE MODE");
    const struct {
      const char* name;
      int32_t bound;
      bool stop;
      std::string words;
    } cases[] = {
        {"the bound runs out", 1, false,
         "Another program kept the database busy for longer than 1 second; nothing was read or shown. Try again "
         "when it has finished."},
        {"the clerk stops it", 300, true,
         "You stopped waiting for another program that kept the database busy; nothing was read or shown. Try "
         "again when it has finished."},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      boxes.clear();
      listener.events.clear();
      shared->LockTimeout = c.bound;
      listener.onWaiting = [&](const std::string&) { return c.stop; };
      EXPECT_TRUE(Run("SELECT x FROM t WHERE x > 0").isNothing());
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes.shown(0).prompt, c.words);
      EXPECT_EQ(listener.events, (std::vector<std::string>{"1 Please Wait...", std::string("waiting: ") +
                                                          kWaitingForAnotherProgram, "wait over", "0 "}));
    }
  }
  other->RollbackTrans();
  boxes.clear();
  listener.onWaiting = nullptr;
  EXPECT_TRUE(Run("SELECT x FROM t WHERE x > 0").as<ado::Recordset>());
  EXPECT_TRUE(boxes.empty());
}

// A statement that reads or counts for seconds (a count over a city's year) is the program's
// own work, not a wait for another program: the window is drawn meanwhile, no wait is shown,
// and its answer lands. SQLite runs such a statement without telling anyone.
TEST_P(LockWaitTest, AStatementThatComputesForAWhileHasTheWindowDrawnAndShowsNoWait) {
  if (GetParam() != ado::Backend::PostgreSQL) GTEST_SKIP() << "told only by the PostgreSQL provider";
  listener.events.clear();
  listener.repaints = 0;
  auto rs = Run("SELECT count(*) AS n FROM pg_sleep(1)").as<ado::Recordset>();
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->Fields("n").Value().toLong(), 1);
  EXPECT_TRUE(boxes.empty());
  EXPECT_GT(listener.repaints, 0);
  EXPECT_EQ(listener.events, (std::vector<std::string>{"1 Please Wait...", "0 "}));
}

// On PostgreSQL a program that cannot have its second connection (the server's slots taken;
// here its account may hold one connection) cannot ask the server whether a statement waits
// for another program. The window still paints from the first moment; a statement that runs on
// shows after a while in words that claim no more than that, and the clerk may stop it there;
// the words of its end say what is stored, or for a read that nothing is shown; a wait that
// runs out first says so as ever, and the next try works.
TEST_P(LockWaitTest, WithoutItsSecondConnectionAStatementThatRunsOnIsShownAndCanBeStopped) {
  if (GetParam() != ado::Backend::PostgreSQL) GTEST_SKIP() << "SQLite knows every wait without asking";
  ado::ConnectionString one = ado::ConnectionString::Parse(database.connectionString());
  const std::string role = one.Get("Database", "") + "_one";
  auto admin = database.open();
  admin->Execute("CREATE ROLE " + role + " LOGIN CONNECTION LIMIT 1; GRANT ALL ON t TO " + role);
  struct DropRole {
    std::shared_ptr<ado::Connection> admin;
    std::string role;
    ~DropRole() {
      try {
        admin->Execute("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = '" + role + "'");
        admin->Execute("DROP OWNED BY " + role + "; DROP ROLE " + role);
      } catch (...) {
        // The server goes away with the test run, and the role with it.
      }
    }
  } dropRole{admin, role};
  one.Set("User ID", role);
  ASSERT_EQ(broker->Request(bkrDB_Open, {Variant(one.ToString())}).TypeName(), "Connection")
      << (boxes.empty() ? "" : boxes.shown(0).prompt);
  auto shared = Shared();
  ASSERT_TRUE(shared);
  auto sessions = [&] {
    auto rs = ado::Recordset::Create();
    rs->Open("SELECT count(*) FROM pg_stat_activity WHERE usename = '" + role + "'", admin);
    return rs->Fields(0).Value().toLong();
  };
  // The program has its one connection, and no second one to ask with.
  EXPECT_EQ(sessions(), 1);

  auto other = database.open();
  other->BeginTrans();
  other->Execute("UPDATE t SET x = 9");
  const struct {
    const char* name;
    const char* sql;
    const char* lock;
    int32_t bound;
    bool stop;
    std::string words;
  } cases[] = {
      {"a save whose wait runs out", "UPDATE t SET x = 1", nullptr, 1, false,
       "Another program kept the database busy for longer than 1 second; nothing was saved. Try again when it has "
       "finished."},
      {"a save the clerk stops", "UPDATE t SET x = 2", nullptr, 10, true,
       "You stopped waiting for the database to answer; nothing was saved. Try again in a moment."},
      {"a read the clerk stops", "SELECT x FROM t WHERE x > 0", "LOCK TABLE t IN ACCESS EXCLUSIVE MODE", 10, true,
       "You stopped waiting for the database to answer; nothing was read or shown. Try again in a moment."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.lock) other->Execute(c.lock);
    boxes.clear();
    listener.events.clear();
    listener.repaints = 0;
    shared->LockTimeout = c.bound;
    listener.onWaiting = [&](const std::string&) { return c.stop; };
    EXPECT_TRUE(Run(c.sql).isNothing());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.shown(0).prompt, c.words);
    EXPECT_GT(listener.repaints, 0);
    if (c.stop)
      EXPECT_EQ(listener.events, (std::vector<std::string>{"1 Please Wait...", std::string("waiting: ") +
                                                          kWaitingForTheDatabase, "wait over", "0 "}));
    else
      EXPECT_EQ(listener.events, (std::vector<std::string>{"1 Please Wait...", "0 "}));
  }
  other->RollbackTrans();
  boxes.clear();
  listener.events.clear();
  Run("UPDATE t SET x = x + 3");
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(Rows(), std::vector<int32_t>{4});
}

TARNWICK_BROKER_BACKENDS(LockWaitTest);

// A program without a window says once on standard error that it waits, and for what.
TEST(WaitsOnStandardErrorTest, SaysOnceAWaitThatItWaits) {
  WaitsOnStandardError waits("tool: ");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(waits.StopWaiting("Waiting for X..."));
  EXPECT_FALSE(waits.StopWaiting("Waiting for X..."));
  waits.StopWaiting({});
  EXPECT_FALSE(waits.StopWaiting("Waiting for X..."));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tool: Waiting for X...\ntool: Waiting for X...\n");
}


}  // namespace
}  // namespace tw
