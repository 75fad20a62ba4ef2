// Connection: providers, the SQLite session settings, and on every backend Execute,
// errors and transactions.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/ado/Connection.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/Provider.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/tests/AdoTestSupport.h"
#include "testsupport/FilePermissions.h"
#include "testsupport/TempDir.h"

namespace ado::test {
namespace {

tw::Variant Scalar(const std::shared_ptr<Connection>& conn, std::string_view sql) {
  auto rs = Recordset::Create();
  rs->Open(sql, conn);
  return rs->Fields(0).Value();
}

TEST(SQLiteConnectionTest, TheFileIsCreatedAndSharedInWalMode) {
  tw::test::TempDir dir;
  const auto file = dir / "new.db";
  auto conn = Connection::Create();
  conn->CommandTimeout = 7;
  conn->Open("data source=" + file.string());  // no Provider: SQLite
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(conn->State(), adStateOpen);
  EXPECT_EQ(conn->backend(), Backend::SQLite);
  EXPECT_EQ(Scalar(conn, "PRAGMA journal_mode").toText(), "wal");
  EXPECT_EQ(Scalar(conn, "PRAGMA synchronous").toLong(), 1);  // NORMAL
  EXPECT_EQ(Scalar(conn, "PRAGMA foreign_keys").toLong(), 0);
  EXPECT_EQ(conn->provider().lockWaitMilliseconds(), 7000);
  conn->CommandTimeout = 3;  // takes effect with the next statement
  EXPECT_EQ(conn->provider().lockWaitMilliseconds(), 3000);
  // A caller waiting in short tries shortens the wait for a while, and the time-out comes back.
  conn->provider().setLockWait(100);
  EXPECT_EQ(conn->provider().lockWaitMilliseconds(), 100);
  conn->provider().setLockWait(0);
  EXPECT_EQ(conn->provider().lockWaitMilliseconds(), 3000);
  // The wait for another program's lock may be shorter than the time-out, never longer.
  conn->LockTimeout = 2;
  EXPECT_EQ(conn->provider().lockWaitMilliseconds(), 2000);
  conn->LockTimeout = 9;
  EXPECT_EQ(conn->provider().lockWaitMilliseconds(), 3000);
  conn->LockTimeout = 0;

  EXPECT_EQ(ErrorOf([&] { conn->Open("Data Source=" + file.string()); }), errors::ObjectOpen);
  conn->Close();
  conn->Close();
  EXPECT_EQ(conn->State(), adStateClosed);
  EXPECT_EQ(ErrorOf([&] { conn->Execute("SELECT 1"); }), errors::ConnectionClosed);
}

TEST(ProviderTest, ProvidersThatCannotBeUsedAreRefused) {
  tw::test::TempDir dir;
  struct Case {
    std::string text;
    int32_t number;
    std::string words;  // the description holds these
  } cases[] = {
      {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=c:\\data\\tw.mdb", errors::ProviderNotFound,
       "Access database engine"},
      {"Provider=Microsoft.ACE.OLEDB.12.0;Data Source=tw.accdb", errors::ProviderNotFound,
       "Use Provider=SQLite"},
      {"Provider=Oracle;Data Source=server", errors::ProviderNotFound,
       "Provider cannot be found. It may not be properly installed."},
      {"Provider=SQLOLEDB;Data Source=server", errors::ProviderNotFound, "Provider cannot be found."},
      {"Provider=SQLite;Data Source=" + (dir / "missing" / "x.db").string(), errors::CannotOpenFile,
       (dir / "missing" / "x.db").string()},
      {"Provider=SQLite", errors::InvalidArgument, "Data Source"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto conn = Connection::Create();
    try {
      conn->Open(c.text);
      ADD_FAILURE() << "opened";
    } catch (const tw::Error& e) {
      EXPECT_EQ(e.number(), c.number);
      EXPECT_NE(e.description().find(c.words), std::string::npos) << e.description();
      ASSERT_EQ(conn->Errors().size(), 1u);
      EXPECT_EQ(conn->Errors()[0].Number, c.number);
      EXPECT_EQ(conn->Errors()[0].Description, e.description());
    }
    EXPECT_EQ(conn->State(), adStateClosed);
  }
}

TEST(SQLiteConnectionTest, AFileThatIsNoDatabaseCannotBeOpened) {
  tw::test::TempDir dir;
  const auto file = dir / "notes.txt";
  {
    std::FILE* f = std::fopen(file.c_str(), "w");
    std::fputs("these are not the pages of a database, just a few lines of text.\n", f);
    std::fclose(f);
  }
  // Not the quiet "cannot open" of a missing folder: the user must hear why, and of which file.
  auto conn = Connection::Create();
  EXPECT_EQ(ErrorOf([&] { conn->Open("Data Source=" + file.string()); }), errors::ProviderError);
  ASSERT_EQ(conn->Errors().size(), 1u);
  EXPECT_NE(conn->Errors()[0].Description.find("'" + file.string() + "'"), std::string::npos);
  EXPECT_NE(conn->Errors()[0].Description.find("not a database"), std::string::npos) << conn->Errors()[0].Description;
  EXPECT_EQ(conn->State(), adStateClosed);
}

// A database this account may read but not write: a look at it reads it as it stands and makes
// nothing beside it (SQLite's shared memory file would be this account's, and lock out the
// database's owner), whatever characters its name holds; an open to write is refused before
// SQLite has the file, naming it and why.
TEST(SQLiteConnectionTest, ADatabaseThisAccountMayOnlyReadIsLookedAtAsItStandsAndRefusedToWriters) {
  tw::test::TempDir dir;
  for (const char* name : {"plain.db", "100% sure.db", "what?.db", "#1.db"}) {
    SCOPED_TRACE(name);
    const auto file = dir / name;
    {
      auto conn = Connection::Create();
      conn->Open("Data Source=" + file.string());
      conn->Execute("CREATE TABLE t (x INTEGER); INSERT INTO t VALUES (42)");
      conn->Close();
    }
    std::filesystem::permissions(file, std::filesystem::perms(0444));
    const auto beside = [&] {
      std::vector<std::string> others;
      for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().filename().string().starts_with(std::string(name) + "-"))
          others.push_back(entry.path().filename().string());
      return others;
    };
    tw::test::FilePermissionsApply asAnAccount;
    ASSERT_TRUE(asAnAccount.applied());
    auto look = Connection::Create();
    look->Open("Data Source=" + file.string() + ";Mode=Read");
    EXPECT_EQ(Scalar(look, "SELECT x FROM t").toLong(), 42);
    EXPECT_EQ(beside(), std::vector<std::string>{});
    look->Close();

    auto writer = Connection::Create();
    EXPECT_EQ(ErrorOf([&] { writer->Open("Data Source=" + file.string()); }), errors::ProviderError);
    ASSERT_EQ(writer->Errors().size(), 1u);
    const std::string& description = writer->Errors()[0].Description;
    EXPECT_NE(description.find("may read the database " + file.string() + " but not write it: it belongs to "),
              std::string::npos)
        << description;
    EXPECT_NE(description.find("with mode 0444. Ask the administrator"), std::string::npos) << description;
    EXPECT_EQ(beside(), std::vector<std::string>{});
  }
}

TEST(SQLiteConnectionTest, ATransactionTheDatabaseEndsIsRefusedUntilItsOwnerRollsBack) {
  // SQLite rolls the whole transaction back on its own after some failures (a full disk,
  // an I/O error, a trigger's RAISE(ROLLBACK)). What the transaction's owners send after
  // that must not run on its own and be committed statement by statement.
  tw::test::TestDatabase db;
  auto conn = db.open();
  conn->Execute("CREATE TABLE t (n INT);"
                "CREATE TRIGGER no13 BEFORE INSERT ON t WHEN NEW.n = 13 BEGIN SELECT RAISE(ROLLBACK, 'no 13'); END");
  auto count = [&] { return Scalar(db.open(), "SELECT count(*) FROM t").toLong(); };
  auto rs = Recordset::Create();
  rs->Open("SELECT n FROM t", conn, adOpenDynamic, adLockOptimistic);

  conn->BeginTrans();
  conn->Execute("INSERT INTO t VALUES (1)");
  conn->BeginTrans();
  EXPECT_EQ(ErrorOf([&] { conn->Execute("INSERT INTO t VALUES (13)"); }), errors::ProviderError);
  EXPECT_EQ(conn->Errors().at(0).Description, "no 13");
  EXPECT_TRUE(conn->TransactionBroken());
  EXPECT_EQ(conn->TransactionLevel(), 2);

  const std::function<void()> refused[] = {
      [&] { conn->Execute("INSERT INTO t VALUES (2)"); },
      [&] { conn->BeginTrans(); },
      [&] { Recordset::Create()->Open("SELECT n FROM t", conn); },
      [&] {
        rs->AddNew();
        rs->Fields("n").setValue(int32_t{3});
        rs->Update();
      },
      [&] { conn->CommitTrans(); },
  };
  for (const auto& action : refused) {
    EXPECT_EQ(ErrorOf(action), errors::ProviderError);
    EXPECT_NE(conn->Errors().at(0).Description.find("rolled"), std::string::npos) << conn->Errors().at(0).Description;
    EXPECT_EQ(conn->TransactionLevel(), 2);
  }
  rs->CancelUpdate();
  conn->RollbackTrans();  // the inner owner
  EXPECT_TRUE(conn->TransactionBroken());
  EXPECT_EQ(ErrorOf([&] { conn->Execute("INSERT INTO t VALUES (4)"); }), errors::ProviderError);
  EXPECT_EQ(ErrorOf([&] { conn->CommitTrans(); }), errors::ProviderError);
  EXPECT_EQ(conn->TransactionLevel(), 1);
  conn->RollbackTrans();  // the outermost owner
  EXPECT_FALSE(conn->TransactionBroken());
  EXPECT_EQ(conn->TransactionLevel(), 0);
  EXPECT_EQ(count(), 0) << "nothing of the transaction is committed";

  // The connection works again; a COMMIT of the caller's own is noticed the same way.
  conn->Execute("INSERT INTO t VALUES (5)");
  conn->BeginTrans();
  conn->Execute("INSERT INTO t VALUES (6); COMMIT");
  EXPECT_TRUE(conn->TransactionBroken());
  EXPECT_EQ(ErrorOf([&] { conn->Execute("INSERT INTO t VALUES (7)"); }), errors::ProviderError);
  conn->RollbackTrans();
  EXPECT_EQ(count(), 2);
}

class ConnectionTest : public AdoTest {};
ADO_TEST_ON_EVERY_BACKEND(ConnectionTest);

TEST_P(ConnectionTest, ExecuteRunsEveryStatementAndCountsRows) {
  EXPECT_EQ(conn->backend(), GetParam());
  EXPECT_EQ(conn->Execute("CREATE TABLE t (id " + identityKey() + ", n INT);\n"
                          "INSERT INTO t (n) VALUES (1); INSERT INTO t (n) VALUES (2);\n"
                          "INSERT INTO t (n) VALUES (3)"),
            3);
  EXPECT_EQ(conn->Execute("UPDATE t SET n = n + 10 WHERE n >= 2"), 2);
  EXPECT_EQ(conn->Execute("DELETE FROM t WHERE n = 99"), 0);
  EXPECT_EQ(conn->Execute("SELECT * FROM t"), 0);  // rows read are no rows changed
  EXPECT_EQ(conn->Execute(""), 0);
  EXPECT_EQ(conn->Execute("  \r\n\t "), 0);
  EXPECT_EQ(Scalar(conn, "SELECT sum(n) FROM t").toLong(), 26);
}

TEST_P(ConnectionTest, DatabaseErrorsAreRaisedAndListed) {
  const std::string missing = ctx.noSuchTable("nope");
  try {
    conn->Execute("UPDATE nope SET a = 1");
    FAIL() << "no error";
  } catch (const tw::Error& e) {
    EXPECT_EQ(e.number(), errors::ProviderError);
    EXPECT_EQ(e.source(), tw::test::TestDatabase::Name(GetParam()));
    EXPECT_EQ(e.description(), missing);
  }
  ASSERT_EQ(conn->Errors().size(), 1u);
  EXPECT_EQ(conn->Errors()[0].Number, errors::ProviderError);
  EXPECT_EQ(conn->Errors()[0].Description, missing);
  if (onPostgreSQL()) EXPECT_EQ(conn->Errors()[0].SQLState, "42P01");
  else EXPECT_NE(conn->Errors()[0].NativeError, 0);
  // A later success leaves the list as it was, a later failure replaces it.
  conn->Execute("CREATE TABLE t (a INT)");
  EXPECT_EQ(conn->Errors().size(), 1u);
  EXPECT_EQ(ErrorOf([&] { conn->Execute("SELEC 1"); }), errors::ProviderError);
  ASSERT_EQ(conn->Errors().size(), 1u);
  EXPECT_NE(conn->Errors()[0].Description.find("syntax error"), std::string::npos);
  conn->ClearErrors();
  EXPECT_TRUE(conn->Errors().empty());
}

TEST_P(ConnectionTest, InnerTransactionLevelsAreSavepoints) {
  auto other = db.open();
  conn->Execute("CREATE TABLE t (n INT)");
  auto count = [&](std::string_view where) {
    return Scalar(other, "SELECT count(*) FROM t WHERE " + std::string(where)).toLong();
  };

  EXPECT_EQ(conn->BeginTrans(), 1);
  conn->Execute("INSERT INTO t VALUES (1)");
  EXPECT_EQ(conn->BeginTrans(), 2);
  conn->Execute("INSERT INTO t VALUES (2)");
  EXPECT_EQ(conn->BeginTrans(), 3);
  conn->Execute("INSERT INTO t VALUES (3)");
  conn->CommitTrans();  // level 3 folds into level 2
  EXPECT_EQ(conn->TransactionLevel(), 2);
  conn->RollbackTrans();  // undoes 2 and 3
  EXPECT_EQ(conn->TransactionLevel(), 1);
  EXPECT_EQ(count("1=1"), 0);  // nothing is visible before the commit
  conn->CommitTrans();
  EXPECT_EQ(conn->TransactionLevel(), 0);
  EXPECT_EQ(count("n = 1"), 1);
  EXPECT_EQ(count("n > 1"), 0);

  conn->BeginTrans();
  conn->Execute("DELETE FROM t");
  conn->RollbackTrans();
  EXPECT_EQ(count("1=1"), 1);
  EXPECT_EQ(ErrorOf([&] { conn->CommitTrans(); }), errors::IllegalOperation);
  EXPECT_EQ(ErrorOf([&] { conn->RollbackTrans(); }), errors::IllegalOperation);
}

TEST_P(ConnectionTest, RollingBackAFailedInnerLevelLetsTheTransactionGoOn) {
  conn->Execute("CREATE TABLE t (n INT PRIMARY KEY)");
  conn->BeginTrans();
  conn->Execute("INSERT INTO t VALUES (1)");
  conn->BeginTrans();
  EXPECT_EQ(ErrorOf([&] { conn->Execute("INSERT INTO t VALUES (1)"); }), errors::ProviderError);
  EXPECT_EQ(conn->TransactionLevel(), 2);
  conn->RollbackTrans();
  conn->Execute("INSERT INTO t VALUES (2)");
  conn->CommitTrans();
  EXPECT_EQ(conn->TransactionLevel(), 0);
  EXPECT_EQ(Scalar(db.open(), "SELECT sum(n) FROM t").toLong(), 3);
}

TEST(SQLiteConnectionTest, ATransactionHoldsTheWriteLockFromItsStart) {
  tw::test::TestDatabase db;
  auto first = db.open();
  auto second = db.open();
  second->CommandTimeout = 1;
  first->Execute("CREATE TABLE t (n INT)");
  first->BeginTrans();
  EXPECT_EQ(ErrorOf([&] { second->BeginTrans(); }), errors::ProviderError);
  EXPECT_EQ(second->TransactionLevel(), 0);
  // Readers are not blocked by the writer.
  EXPECT_EQ(Scalar(second, "SELECT count(*) FROM t").toLong(), 0);
  first->CommitTrans();
  EXPECT_EQ(second->BeginTrans(), 1);
  second->RollbackTrans();
}

// Another program holds what a statement needs (on SQLite the write lock, on PostgreSQL the
// row): the statement waits at most the connection's lock time-out, however long the
// command time-out, then fails in words that say so, having written nothing; once the other
// program has ended, the same statement works.
TEST_P(ConnectionTest, AWaitForAnotherProgramsLockEndsAtItsBoundInWordsAndTheNextTryWorks) {
  conn->Execute("CREATE TABLE w (n INT)");
  conn->Execute("INSERT INTO w VALUES (1)");
  auto other = db.open();
  other->BeginTrans();
  other->Execute("UPDATE w SET n = n + 1");
  conn->CommandTimeout = 300;
  conn->LockTimeout = 1;
  const std::string words =
      "Another program kept the database busy for longer than 1 second; nothing was saved. Try again when it has "
      "finished.";
  EXPECT_EQ(FailureOf([&] { conn->Execute("UPDATE w SET n = n + 10"); }),
            std::make_pair(words, std::string(onPostgreSQL() ? "55P03" : kLockWaitRanOut)));
  if (!onPostgreSQL()) {
    // A save's transaction waits at its begin, and is not begun.
    EXPECT_EQ(FailureOf([&] { conn->BeginTrans(); }).first, words);
    EXPECT_EQ(conn->TransactionLevel(), 0);
  }
  other->CommitTrans();
  EXPECT_EQ(stored("SELECT n FROM w"), std::vector<std::string>{"2"});
  conn->Execute("UPDATE w SET n = n + 10");
  EXPECT_EQ(stored("SELECT n FROM w"), std::vector<std::string>{"12"});
}

// The wait is watched on every backend: the watcher is told again and again while it lasts,
// never past its bound, and once when it is over; its stop ends the wait at once in words of
// their own, nothing written. A statement that meets no lock tells nothing.
TEST_P(ConnectionTest, AWaitForAnotherProgramsLockIsToldAndCanBeStopped) {
  auto clerk = db.open();
  auto other = db.open();
  clerk->Execute("CREATE TABLE w (n INT)");
  auto watcher = std::make_shared<RecordingWatcher>();
  clerk->SetLockWaitWatcher(watcher);
  clerk->LockTimeout = 1;
  clerk->Execute("INSERT INTO w VALUES (1)");
  EXPECT_EQ(watcher->told, 0);

  // The other program holds the database's write lock (SQLite) or the row (PostgreSQL).
  other->BeginTrans();
  other->Execute("UPDATE w SET n = n");
  // On SQLite a save's transaction waits at its begin; on PostgreSQL at the row.
  const std::function<void()> waits = onPostgreSQL() ? std::function<void()>([&] {
    clerk->Execute("UPDATE w SET n = n + 10");
  })
                                                     : [&] { clerk->BeginTrans(); };
  EXPECT_EQ(FailureOf(waits).second, onPostgreSQL() ? "55P03" : kLockWaitRanOut);
  EXPECT_GT(watcher->told, 1);
  EXPECT_LT(watcher->longest, std::chrono::milliseconds(1000));
  EXPECT_EQ(watcher->over, 1);

  watcher->stop = true;
  watcher->told = 0;
  clerk->LockTimeout = 300;
  EXPECT_EQ(FailureOf([&] { clerk->Execute("UPDATE w SET n = n + 100"); }),
            std::make_pair(std::string("You stopped waiting for another program that kept the database busy; nothing "
                                       "was saved. Try again when it has finished."),
                           std::string(kLockWaitStopped)));
  EXPECT_EQ(watcher->told, 1);
  EXPECT_EQ(watcher->over, 2);
  other->RollbackTrans();

  watcher->stop = false;
  clerk->Execute("UPDATE w SET n = n + 2");
  EXPECT_EQ(watcher->told, 1);
  EXPECT_EQ(stored("SELECT n FROM w"), std::vector<std::string>{"3"});
}

// A long work holds the write lock in one transaction (a Mark over every citation), its
// changes far below what the page cache holds: another program waiting for the lock can still
// see it move on, its changes written into the -wal as it goes (uncommitted).
TEST(SQLiteConnectionTest, ALongTransactionShowsInTheWalThatItMovesOn) {
  tw::test::TestDatabase db;
  auto conn = db.open();
  conn->Execute("CREATE TABLE t (n INT, filler TEXT)");
  const std::filesystem::path wal =
      ConnectionString::Parse(db.connectionString()).Get("Data Source", "") + "-wal";
  auto size = [&] {
    std::error_code ec;
    const auto bytes = std::filesystem::file_size(wal, ec);
    return ec ? 0 : bytes;
  };
  conn->BeginTrans();
  conn->Execute("INSERT INTO t VALUES (0, 'x')");
  const auto before = size();
  bool grew = false;
  // The work: a small change each 10 ms, four seconds of it at most.
  for (int n = 1; n < 400 && !grew; ++n) {
    conn->Execute("INSERT INTO t VALUES (" + std::to_string(n) + ", 'x')");
    grew = size() > before;
    if (!grew) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(grew) << "the -wal stayed at " << before << " bytes";
  conn->RollbackTrans();
  EXPECT_EQ(Scalar(conn, "SELECT count(*) FROM t").toLong(), 0);
}

// The words of a wait's end tell a read (nothing shown) from a save (nothing stored): only a
// plain read outside any transaction is a read; a read that locks its rows, a change hidden in
// a WITH or after a first statement, and every statement of an open transaction are a save's.
// A word inside a literal, a quoted name or a comment changes nothing.
TEST(LockWaitWordsTest, OnlyAPlainReadOutsideATransactionIsWordedAsARead) {
  const struct {
    const char* sql;
    bool inTransaction;
    WaitedWork work;
  } cases[] = {
      {"SELECT x FROM t WHERE x > 0", false, WaitedWork::Read},
      {"  select * from citation where Remarks = 'update; delete' -- insert\n", false, WaitedWork::Read},
      {"SELECT \"Update\" FROM t /* for update */", false, WaitedWork::Read},
      {"WITH a AS (SELECT 1) SELECT * FROM a;", false, WaitedWork::Read},
      {"SELECT x FROM t WHERE x > 0", true, WaitedWork::Save},
      {"SELECT x FROM t FOR UPDATE", false, WaitedWork::Save},
      {"SELECT x FROM t FOR NO KEY UPDATE NOWAIT", false, WaitedWork::Save},
      {"SELECT x FROM t FOR SHARE", false, WaitedWork::Save},
      {"WITH a AS (UPDATE t SET x = 1 RETURNING x) SELECT * FROM a", false, WaitedWork::Save},
      {"SELECT 1; DELETE FROM t", false, WaitedWork::Save},
      {"SELECT x INTO u FROM t", false, WaitedWork::Save},
      {"UPDATE t SET x = 1", false, WaitedWork::Save},
      {"BEGIN IMMEDIATE", false, WaitedWork::Save},
      {"", false, WaitedWork::Save},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(WorkOf(c.sql, c.inTransaction), c.work);
  }
}

}  // namespace
}  // namespace ado::test
