// What only the PostgreSQL provider has: its connection string, numbered placeholders,
// a transaction spoilt by a failed statement, time-outs, waits for a row told apart from
// statements that compute, table names as the server folds them, and a schema changed under
// an open session.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/ado/ConnectionString.h"
#include "platform/ado/PgPlaceholders.h"
#include "platform/ado/Provider.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/tests/AdoTestSupport.h"

namespace ado::test {
namespace {

TEST(PlaceholderTest, OnlyPlaceholdersOutsideQuotesAndCommentsAreNumbered) {
  struct Case {
    const char* sql;
    const char* numbered;
    int32_t count;
  } cases[] = {
      {"SELECT 1", "SELECT 1", 0},
      {"UPDATE t SET a=?,b=? WHERE id=?", "UPDATE t SET a=$1,b=$2 WHERE id=$3", 3},
      {"SELECT '?', ?", "SELECT '?', $1", 1},
      {"SELECT 'it''s ?', ?", "SELECT 'it''s ?', $1", 1},
      {"SELECT E'\\'?', ?", "SELECT E'\\'?', $1", 1},
      {"SELECT '\\', ?", "SELECT '\\', $1", 1},  // a plain literal keeps its backslash
      {"SELECT \"a?\" FROM \"t\"\"?\" WHERE x = ?", "SELECT \"a?\" FROM \"t\"\"?\" WHERE x = $1", 1},
      {"SELECT ? -- what?\n, ?", "SELECT $1 -- what?\n, $2", 2},
      {"SELECT ? /* a /* nested? */ comment? */ , ?", "SELECT $1 /* a /* nested? */ comment? */ , $2", 2},
      {"SELECT $$?$$, $tag$ ? $$ ? $tag$, ?", "SELECT $$?$$, $tag$ ? $$ ? $tag$, $1", 1},
      {"SELECT a$b, ?", "SELECT a$b, $1", 1},
      {"SELECT 'open ?", "SELECT 'open ?", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    int32_t count = -1;
    EXPECT_EQ(NumberPlaceholders(c.sql, count), c.numbered);
    EXPECT_EQ(count, c.count);
  }
}

class PostgreSQLTest : public ::testing::Test {
 protected:
  PostgreSQLTest() { ctx.declareTextTypes(*conn); }

  /// The test database's connection string with some keys changed (an empty value
  /// removes the key).
  std::string with(std::vector<std::pair<std::string, std::string>> changes) const {
    ConnectionString cs = ConnectionString::Parse(db.connectionString());
    for (const auto& [key, value] : changes) {
      if (value.empty()) cs.Remove(key);
      else cs.Set(key, value);
    }
    return cs.ToString();
  }

  tw::Variant scalar(const std::shared_ptr<Connection>& c, std::string_view sql) {
    auto rs = Recordset::Create();
    rs->Open(sql, c);
    return rs->Fields(0).Value();
  }

  const tw::test::BackendContext& ctx = tw::test::BackendContext::Of(Backend::PostgreSQL);
  tw::test::TestDatabase db{Backend::PostgreSQL};
  std::shared_ptr<Connection> conn = db.open();
};

TEST_F(PostgreSQLTest, TheConnectionStringNamesServerDatabaseAndUser) {
  const ConnectionString server = ConnectionString::Parse(db.connectionString());
  const std::string host = server.Get("Host", ""), port = server.Get("Port", "");
  const std::string strings[] = {
      db.connectionString(),
      "Provider=postgresql;Server=" + host + ";Port=" + port + ";Initial Catalog=" + db.serverName() +
          ";UID=postgres;Connect Timeout=5;SSL Mode=disable",
      "Provider=PostgreSQL;Host=" + host + ";Port=" + port + ";Database=" + db.serverName() +
          ";User=postgres;PWD=unused-with-trust",
  };
  for (const auto& text : strings) {
    SCOPED_TRACE(text);
    auto c = Connection::Create();
    c->Open(text);
    EXPECT_EQ(c->backend(), Backend::PostgreSQL);
    EXPECT_EQ(scalar(c, "SELECT current_database()").toText(), db.serverName());
    EXPECT_EQ(scalar(c, "SELECT current_user").toText(), "postgres");
    EXPECT_EQ(scalar(c, "SHOW DateStyle").toText(), "ISO, YMD");
  }
}

TEST_F(PostgreSQLTest, NoValueAddsAnOptionAndNoFailureShowsThePassword) {
  const std::string password = "Sesame-Open-42";
  struct Case {
    std::string text;
    std::string words;  // the description holds these
  } cases[] = {
      // Read as connection strings, these would open the test database.
      {with({{"Database", "dbname=" + db.serverName()}}), "database \"dbname=" + db.serverName() + "\" does not exist"},
      {with({{"Database", db.serverName() + " user=postgres"}}), "does not exist"},
      {with({{"User ID", "postgres' dbname='postgres"}}), "role \"postgres' dbname='postgres\" does not exist"},
      {with({{"Database", "missing"}, {"Password", password}}), "database \"missing\" does not exist"},
      {with({{"Port", "1"}, {"Password", password}}), "Could not connect to the PostgreSQL server"},
      {with({{"SSL Mode", "require"}, {"PWD", password}}), "SSL"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto other = Connection::Create();
    try {
      other->Open(c.text);
      ADD_FAILURE() << "opened";
    } catch (const tw::Error& e) {
      EXPECT_EQ(e.number(), errors::ProviderError);
      EXPECT_EQ(e.source(), "PostgreSQL");
      EXPECT_NE(e.description().find(c.words), std::string::npos) << e.description();
      EXPECT_EQ(e.description().find(password), std::string::npos) << e.description();
      ASSERT_EQ(other->Errors().size(), 1u);
      EXPECT_EQ(other->Errors()[0].Description, e.description());
    }
    EXPECT_EQ(other->State(), adStateClosed);
  }
}

TEST_F(PostgreSQLTest, ParametersReachTheServerNumbered) {
  Provider& provider = conn->provider();
  QueryResult result;
  const tw::Variant params[] = {tw::Variant(int32_t{5}), tw::Variant("it's")};
  ASSERT_TRUE(provider.query("SELECT ? AS a, '?' AS b, $$?$$ AS c /* ? */, ? AS d -- ?", params, true, result));
  ASSERT_EQ(result.rows.rows(), 1u);
  EXPECT_EQ(result.rows.get(0, 0), tw::Variant("5"));
  EXPECT_EQ(result.rows.get(0, 1), tw::Variant("?"));
  EXPECT_EQ(result.rows.get(0, 2), tw::Variant("?"));
  EXPECT_EQ(result.rows.get(0, 3), tw::Variant("it's"));

  // Where the server cannot tell a parameter's type, the value's own is declared.
  const tw::Variant null[] = {tw::Variant::Null()};
  ASSERT_TRUE(provider.query("SELECT CASE WHEN ? IS NULL THEN 'none' ELSE 'some' END", null, true, result));
  EXPECT_EQ(result.rows.get(0, 0), tw::Variant("none"));

  const tw::Variant one[] = {tw::Variant(int32_t{1})};
  EXPECT_EQ(ErrorOf([&] { provider.query("SELECT ?, ?", one, true, result); }), errors::InvalidArgument);
  EXPECT_EQ(ErrorOf([&] { provider.query("SELECT ?, ?", one, false, result); }), errors::InvalidArgument);

  // count(*) is a bigint on the server and a Long here.
  auto rs = Recordset::Create();
  rs->Open("SELECT count(*) AS n FROM pg_catalog.pg_class", conn);
  EXPECT_EQ(rs->Fields("n").Type(), adInteger);
  EXPECT_EQ(rs->Fields("n").Value().type(), tw::VarType::Long);
}

TEST_F(PostgreSQLTest, AFailedStatementSpoilsTheTransactionUntilItIsRolledBack) {
  conn->Execute("CREATE TABLE t (n INT PRIMARY KEY)");
  conn->BeginTrans();
  conn->Execute("INSERT INTO t VALUES (1)");
  EXPECT_EQ(ErrorOf([&] { conn->Execute("INSERT INTO t VALUES (1)"); }), errors::ProviderError);
  EXPECT_EQ(conn->Errors()[0].SQLState, "23505");
  EXPECT_NE(conn->Errors()[0].Description.find("Key (n)=(1) already exists."), std::string::npos);
  EXPECT_EQ(conn->TransactionLevel(), 1);  // open, and refusing work
  EXPECT_TRUE(conn->provider().inTransaction());
  EXPECT_EQ(ErrorOf([&] { conn->Execute("INSERT INTO t VALUES (2)"); }), errors::ProviderError);
  EXPECT_EQ(conn->Errors()[0].SQLState, "25P02");
  // A commit cannot make it land; it says so, and the transaction refuses every statement
  // until its owner has rolled it back (none runs on its own).
  EXPECT_EQ(ErrorOf([&] { conn->CommitTrans(); }), errors::ProviderError);
  EXPECT_EQ(conn->TransactionLevel(), 1);
  EXPECT_EQ(ErrorOf([&] { conn->Execute("INSERT INTO t VALUES (2)"); }), errors::ProviderError);
  conn->RollbackTrans();
  EXPECT_EQ(conn->TransactionLevel(), 0);
  EXPECT_EQ(scalar(db.open(), "SELECT count(*) FROM t").toLong(), 0);

  conn->BeginTrans();
  conn->Execute("INSERT INTO t VALUES (3)");
  EXPECT_EQ(ErrorOf([&] { conn->Execute("SELECT 1 / 0"); }), errors::ProviderError);
  conn->RollbackTrans();
  EXPECT_EQ(conn->TransactionLevel(), 0);
  conn->Execute("INSERT INTO t VALUES (4)");
  EXPECT_EQ(scalar(db.open(), "SELECT sum(n) FROM t").toLong(), 4);
}

TEST_F(PostgreSQLTest, CommandTimeoutLimitsLockWaits) {
  conn->Execute("CREATE TABLE t (n INT PRIMARY KEY, v INT); INSERT INTO t VALUES (1, 0)");
  auto other = db.open();
  other->CommandTimeout = 1;
  EXPECT_EQ(scalar(other, "SHOW lock_timeout").toText(), "1s");
  EXPECT_EQ(scalar(other, "SHOW statement_timeout").toText(), "1s");

  conn->BeginTrans();
  conn->Execute("UPDATE t SET v = 1 WHERE n = 1");
  EXPECT_EQ(ErrorOf([&] { other->Execute("UPDATE t SET v = 2 WHERE n = 1"); }), errors::ProviderError);
  // Cancelled by whichever limit strikes first: the lock wait's or the statement's.
  const std::string state = other->Errors()[0].SQLState;
  EXPECT_TRUE(state == "55P03" || state == "57014") << state;
  // The lock wait's end in the words every program says of another program's lock.
  if (state == "55P03")
    EXPECT_EQ(other->Errors()[0].Description,
              "Another program kept the database busy for longer than 1 second; nothing was saved. Try again when it "
              "has finished.");
  else
    EXPECT_NE(other->Errors()[0].Description.find("canceling statement due to"), std::string::npos);
  conn->CommitTrans();
  EXPECT_EQ(other->Execute("UPDATE t SET v = 2 WHERE n = 1"), 1);

  // A time-out set inside a transaction outlives its rollback.
  other->BeginTrans();
  other->CommandTimeout = 0;
  other->Execute("UPDATE t SET v = 3 WHERE n = 1");
  other->RollbackTrans();
  EXPECT_EQ(scalar(other, "SHOW lock_timeout").toText(), "0");
  EXPECT_EQ(scalar(other, "SELECT v FROM t").toLong(), 2);
}

// Only a wait for a lock another session holds is told as one: neither a statement that takes
// its time for anything else (told as running on) nor the rest of a text whose first statement
// has had its lock. A wait that ends because the other session lets go is told over once, while what follows still
// runs, and its statement lands; one the watcher stops inside a transaction is undone on the
// server and leaves the transaction refusing work until its owner rolls it back, nothing of it
// stored.
TEST_F(PostgreSQLTest, OnlyAWaitForAnotherSessionsLockIsToldAndAStoppedOneWritesNothing) {
  conn->Execute("CREATE TABLE t (n INT PRIMARY KEY, v INT); INSERT INTO t VALUES (1, 0)");
  auto watcher = std::make_shared<RecordingWatcher>();
  conn->SetLockWaitWatcher(watcher);
  conn->LockTimeout = 300;
  EXPECT_EQ(scalar(conn, "SELECT count(*) FROM pg_sleep(0.6)").toLong(), 1);
  EXPECT_EQ(watcher->told, 0);
  EXPECT_EQ(watcher->over, 0);
  EXPECT_GT(watcher->computing, 0);  // told as running on, for the program to draw its windows

  auto other = db.open();
  other->BeginTrans();
  other->Execute("UPDATE t SET v = 1 WHERE n = 1");
  watcher->onWaiting = [&] {
    if (other->TransactionLevel() > 0) other->CommitTrans();
  };
  // Whether the text still runs (in its pg_sleep) when the end of its wait is told.
  auto probe = db.open();
  bool runningAtOver = false;
  watcher->onOver = [&] {
    runningAtOver = scalar(probe,
                           "SELECT count(*) FROM pg_catalog.pg_stat_activity WHERE state = 'active' AND query LIKE "
                           "'%pg_sleep(2)%' AND pid <> pg_backend_pid()")
                        .toLong() == 1;
  };
  EXPECT_EQ(conn->Execute("UPDATE t SET v = v + 10 WHERE n = 1; SELECT pg_sleep(2)"), 1);
  EXPECT_GT(watcher->told, 0);
  EXPECT_EQ(watcher->over, 1);
  EXPECT_TRUE(runningAtOver);
  EXPECT_EQ(scalar(db.open(), "SELECT v FROM t").toLong(), 11);

  watcher->onWaiting = nullptr;
  watcher->onOver = nullptr;
  watcher->told = 0;
  watcher->stop = true;
  other->BeginTrans();
  other->Execute("UPDATE t SET v = 2 WHERE n = 1");
  conn->BeginTrans();
  conn->Execute("INSERT INTO t VALUES (2, 0)");
  EXPECT_EQ(FailureOf([&] { conn->Execute("UPDATE t SET v = 20 WHERE n = 1"); }).second, kLockWaitStopped);
  EXPECT_EQ(watcher->told, 1);
  EXPECT_EQ(watcher->over, 2);
  EXPECT_EQ(conn->TransactionLevel(), 1);
  EXPECT_EQ(FailureOf([&] { conn->Execute("INSERT INTO t VALUES (3, 0)"); }).second, "25P02");
  conn->RollbackTrans();
  other->CommitTrans();
  EXPECT_EQ(scalar(db.open(), "SELECT string_agg(n || ':' || v, ',' ORDER BY n) FROM t").toText(), "1:2");
  EXPECT_EQ(watcher->told, 1);
}

TEST_F(PostgreSQLTest, TablesAreFoundAsTheServerNamesThem) {
  conn->Execute(
      "CREATE TABLE \"MixedCase\" (\"Id\" serial PRIMARY KEY, \"Name\" varchar(10));"
      "CREATE TABLE plain (a int, b int, PRIMARY KEY (b, a));"
      "CREATE SCHEMA other; CREATE TABLE other.plain (z int)");
  Provider& provider = conn->provider();
  struct Case {
    const char* asked;
    const char* name;
    std::vector<std::string> columns;
    std::vector<int32_t> key;
    int32_t identity;
  } cases[] = {
      {"MixedCase", "MixedCase", {"Id", "Name"}, {0}, 0},
      {"\"MixedCase\"", "MixedCase", {"Id", "Name"}, {0}, 0},
      {"PLAIN", "plain", {"a", "b"}, {1, 0}, -1},
      {"public.Plain", "plain", {"a", "b"}, {1, 0}, -1},
      {"other.plain", "plain", {"z"}, {}, -1},
      {"\"PLAIN\"", "PLAIN", {}, {}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    const TableInfo info = provider.tableInfo(c.asked);
    EXPECT_EQ(info.name, c.name);
    std::vector<std::string> columns;
    for (const auto& column : info.columns) columns.push_back(column.name);
    EXPECT_EQ(columns, c.columns);
    EXPECT_EQ(info.keyColumns, c.key);
    EXPECT_EQ(info.identityColumn, c.identity);
    EXPECT_TRUE(info.rowIdColumn.empty());
  }

  // A serial column is numbered and read back; quoted names are written as they are.
  auto rs = Recordset::Create();
  rs->Open("SELECT * FROM \"MixedCase\"", conn, adOpenStatic, adLockOptimistic);
  rs->AddNew();
  rs->Fields("name").setValue("first");
  rs->Update();
  EXPECT_EQ(rs->Fields("Id").Value(), tw::Variant(int32_t{1}));
  EXPECT_EQ(rs->Fields("Id").BaseTableName(), "MixedCase");
  rs->Fields("Name").setValue("renamed");
  rs->Update();
  EXPECT_EQ(scalar(db.open(), "SELECT \"Name\" FROM \"MixedCase\" WHERE \"Id\" = 1").toText(), "renamed");
}

TEST_F(PostgreSQLTest, AChangedTableIsSeenAgainOnTheSameSession) {
  conn->Execute("CREATE TABLE t (id int PRIMARY KEY, v civarchar10); INSERT INTO t VALUES (1, 'a')");
  auto read = [&] {
    auto rs = Recordset::Create();
    rs->Open("SELECT * FROM t", conn, adOpenStatic, adLockOptimistic);
    return rs;
  };
  auto rs = read();
  EXPECT_EQ(rs->Fields("v").DefinedSize(), 10);
  rs->Fields("v").setValue("b");
  rs->Update();

  conn->Execute("ALTER TABLE t ALTER COLUMN v TYPE civarchar20; ALTER TABLE t ADD COLUMN w int");
  rs = read();
  EXPECT_EQ(rs->Fields("v").DefinedSize(), 20);
  EXPECT_EQ(rs->Fields("w").Type(), adInteger);
  rs->Fields("v").setValue("twenty characters!!!");
  rs->Fields("w").setValue(int32_t{7});
  rs->Update();
  EXPECT_EQ(scalar(db.open(), "SELECT v || w FROM t").toText(), "twenty characters!!!7");
}

TEST_F(PostgreSQLTest, SeveralStatementsOutsideATransactionLandTogetherOrNotAtAll) {
  conn->Execute("CREATE TABLE t (n INT PRIMARY KEY)");
  EXPECT_EQ(ErrorOf([&] { conn->Execute("INSERT INTO t VALUES (1); INSERT INTO t VALUES (1)"); }),
            errors::ProviderError);
  EXPECT_EQ(scalar(conn, "SELECT count(*) FROM t").toLong(), 0);
  EXPECT_EQ(conn->TransactionLevel(), 0);
  EXPECT_FALSE(conn->provider().inTransaction());
}

}  // namespace
}  // namespace ado::test
