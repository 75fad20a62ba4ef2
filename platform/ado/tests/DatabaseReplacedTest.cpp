// An SQLite database replaced, removed or moved away under a working connection (a restore made
// while programs work): every later save is refused in words that name the database and say what
// to do, and nothing is told as saved that is not in the file under the database's name.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/ado/Connection.h"
#include "platform/ado/Provider.h"
#include "platform/ado/Recordset.h"
#include "testsupport/CommandOutput.h"
#include "testsupport/DatabaseRestore.h"
#include "testsupport/TempDir.h"

namespace ado::test {
namespace {

namespace fs = std::filesystem;

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

const std::string kPrograms = "every clerk's desktop program, hotsync and tarnwick-opendb";

std::string ReplacedWords(const std::string& db) {
  return "The database " + db +
         " was replaced by another file while this program was working on it. This change was not saved, and "
         "none will be until the program starts again. Close this program and every other program working on the "
         "database (" + kPrograms + "), then start them again: they will work on the database now under that name.";
}

std::string RemovedWords(const std::string& db) {
  return "The database " + db +
         " was removed or moved away while this program was working on it. This change was not saved, and none "
         "will be until the program starts again. Close this program and every other program working on the "
         "database (" + kPrograms + "), put the database back under that name, then start them again.";
}

std::string SideFileWords(const std::string& db, const std::string& suffix) {
  return "The file " + db + suffix + ", which SQLite keeps beside the database " + db +
         ", was replaced or removed while this program was working on the database. This change was not saved, "
         "and none will be until the program starts again. Close this program and every other program working "
         "on the database (" + kPrograms + "), then start them again.";
}

struct Case {
  const char* name;
  // What another process does to the folder while the connection is open: the database is
  // DB, its copy made with SQLite's backup COPY.
  const char* done;
  // The refusal, from the database's full name; empty: the saves go through.
  std::string (*refusal)(const std::string& db);
};

const Case kCases[] = {
    // The README's restore, taken while a program works.
    {"Restored", "rm -f \"$DB-wal\" \"$DB-shm\" && mv \"$COPY\" \"$DB\"", ReplacedWords},
    {"CopyRenamedOver", "mv \"$COPY\" \"$DB\"", ReplacedWords},
    {"Removed", "rm \"$DB\" \"$DB-wal\" \"$DB-shm\"", RemovedWords},
    {"RemovedAlone", "rm \"$DB\"", RemovedWords},
    {"RenamedAway", "mv \"$DB\" \"$DB.old\"", RemovedWords},
    {"SideFilesRemoved", "rm \"$DB-wal\" \"$DB-shm\"", [](const std::string& db) { return SideFileWords(db, "-wal"); }},
    {"ShmReplaced", "cp \"$DB-shm\" \"$DB-shm.new\" && mv \"$DB-shm.new\" \"$DB-shm\"",
     [](const std::string& db) { return SideFileWords(db, "-shm"); }},
    // A backup and the administrator's step 3 change no file: the saves go on.
    {"BackedUpAndOpenedToTheGroup", "chmod 0660 \"$DB\" \"$DB-wal\" \"$DB-shm\"", nullptr},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class DatabaseReplacedTest : public ::testing::TestWithParam<Case> {};

// Every row that connection was told it saved must be in the file under the name, read by a
// program of its own (sqlite3); a program started after gives out no number told before.
TEST_P(DatabaseReplacedTest, EverySaveAfterwardsIsRefusedAndNothingToldAsSavedIsMissing) {
  const Case& c = GetParam();
  tw::test::TempDir dir;
  const fs::path db = dir / "tarnwick.db";
  const fs::path copy = dir / "copy.db";
  auto working = Connection::Create();
  working->Open("Provider=SQLite;Data Source=" + db.string());
  working->Execute("CREATE TABLE numbered (id INTEGER PRIMARY KEY, what TEXT)");
  working->Execute("INSERT INTO numbered (what) VALUES ('before 1'), ('before 2')");
  // SQLite's own backup, while the connection works on the file (as the README makes it).
  ASSERT_EQ(tw::test::CommandOutput("sqlite3 " + Quoted(db) + " \".backup " + copy.string() + "\" && echo made"),
            "made");
  // Everything so far in the database file itself, so that a row that takes the side files away
  // takes nothing the file held.
  working->Execute("PRAGMA wal_checkpoint(TRUNCATE)");
  // A save under way while the file is replaced.
  working->BeginTrans();
  working->Execute("INSERT INTO numbered (what) VALUES ('across')");

  ASSERT_EQ(tw::test::CommandOutput("DB=" + Quoted(db) + " COPY=" + Quoted(copy) + " sh -c '" + c.done +
                                    "' && echo done"),
            "done");

  // Four roads to a save: one begun before, a statement on its own, a transaction, a
  // recordset's row.
  std::vector<std::string> told;  // "id:what" of every save the connection answered as done
  std::vector<std::string> refusals;
  const auto attempt = [&](const std::string& what, const std::function<int64_t()>& save) {
    try {
      told.push_back(std::to_string(save()) + ":" + what);
    } catch (const tw::Error& e) {
      refusals.push_back(e.description());
    }
  };
  attempt("across", [&] {
    auto rs = Recordset::Create();
    rs->Open("SELECT max(id) FROM numbered", working, adOpenForwardOnly, adLockReadOnly);
    const int64_t id = rs->Fields(0).Value().toLong();
    try {
      working->CommitTrans();
    } catch (...) {
      working->RollbackTrans();
      throw;
    }
    return id;
  });
  attempt("alone", [&] {
    working->Execute("INSERT INTO numbered (what) VALUES ('alone')");
    auto rs = Recordset::Create();
    rs->Open("SELECT max(id) FROM numbered", working, adOpenForwardOnly, adLockReadOnly);
    return rs->Fields(0).Value().toLong();
  });
  attempt("in a transaction", [&] {
    working->BeginTrans();
    try {
      working->Execute("INSERT INTO numbered (what) VALUES ('in a transaction')");
      auto rs = Recordset::Create();
      rs->Open("SELECT max(id) FROM numbered", working, adOpenForwardOnly, adLockReadOnly);
      const int64_t id = rs->Fields(0).Value().toLong();
      working->CommitTrans();
      return id;
    } catch (...) {
      if (working->TransactionLevel() > 0) working->RollbackTrans();
      throw;
    }
  });
  attempt("a row", [&] {
    auto rs = Recordset::Create();
    rs->Open("SELECT id, what FROM numbered WHERE id = 0", working, adOpenDynamic, adLockOptimistic);
    rs->AddNew();
    rs->Fields("what").setValue(tw::Variant("a row"));
    rs->Update();
    return static_cast<int64_t>(rs->Fields("id").Value().toLong());
  });

  const std::string named = (dir.path() / "tarnwick.db").string();
  if (c.refusal) {
    EXPECT_EQ(refusals, std::vector<std::string>(4, c.refusal(named)));
    EXPECT_EQ(told, std::vector<std::string>{});
  } else {
    EXPECT_EQ(refusals, std::vector<std::string>{});
  }

  if (!fs::exists(db)) {
    EXPECT_EQ(told, std::vector<std::string>{}) << "saves told done, and no file under the name";
    return;
  }
  // A program started now: what the file under the name holds, and the number it gives next.
  const std::string held =
      tw::test::CommandOutput("sqlite3 " + Quoted(db) + " \"SELECT id || ':' || what FROM numbered ORDER BY id\"");
  for (const std::string& row : told) EXPECT_NE(held.find(row), std::string::npos) << row << " told saved, not in:\n" << held;
  if (c.refusal) {
    for (const char* trace : {"across", "alone", "in a transaction", "a row"})
      EXPECT_EQ(held.find(trace), std::string::npos) << trace << " in:\n" << held;
  }
  const std::string next = tw::test::CommandOutput(
      "sqlite3 " + Quoted(db) + " \"INSERT INTO numbered (what) VALUES ('next program'); SELECT last_insert_rowid()\"");
  for (const std::string& row : told)
    EXPECT_NE(row.substr(0, row.find(':')), next) << "number " << next << " given out again after " << row;
}

INSTANTIATE_TEST_SUITE_P(, DatabaseReplacedTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// What a program does between a restore made while it works and its close.
struct Then {
  enum { SaveRefused, NoSave, SaveUnderWay } first;
  const char* second;
};
void PrintTo(const Then& then, std::ostream* os) { *os << then.second; }

const Then kThens[] = {
    {Then::SaveRefused, "ASaveIsRefusedThenItCloses"},
    {Then::NoSave, "ItClosesWithoutASave"},
    {Then::SaveUnderWay, "ItClosesInsideASaveBegunBefore"},
};

class RestoreUnderAWorkingConnectionTest
    : public ::testing::TestWithParam<std::tuple<tw::test::DatabaseRestore, Then>> {};

// The connection is the file's last: its close would copy its -wal, full of rows made after the
// backup, into the file it holds. Nothing of it may reach the restored file, nor take away the
// side files of a program started on it.
TEST_P(RestoreUnderAWorkingConnectionTest, TheFileUnderTheNameStaysTheCopyByteForByte) {
  const auto& [restore, then] = GetParam();
  tw::test::TempDir dir;
  const fs::path db = dir / "tarnwick.db";
  const fs::path copy = dir / "copy.db";
  auto working = Connection::Create();
  working->Open("Provider=SQLite;Data Source=" + db.string());
  working->Execute("CREATE TABLE numbered (id INTEGER PRIMARY KEY, what TEXT)");
  working->Execute(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30) "
      "INSERT INTO numbered (what) SELECT 'backed up ' || i FROM n");
  working->Execute("PRAGMA wal_checkpoint(TRUNCATE)");
  ASSERT_TRUE(tw::test::BackUp(db, copy));
  // After the backup: rows taken away and 3,000 more, in pages the backup's rows had, all of
  // it only in this connection's -wal.
  working->Execute("DELETE FROM numbered WHERE id <= 20");
  working->Execute(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
      "INSERT INTO numbered (what) SELECT printf('after %d %.*c', i, 60, 'x') FROM n");
  if (then.first == Then::SaveUnderWay) {
    working->BeginTrans();
    working->Execute("UPDATE numbered SET what = 'under way ' || id");
  }

  ASSERT_TRUE(tw::test::Restore(restore, db, copy));
  const std::string restored = tw::test::FileBytes(db);
  ASSERT_EQ(restored, tw::test::FileBytes(copy));

  if (then.first == Then::SaveRefused) {
    EXPECT_THROW(working->Execute("INSERT INTO numbered (what) VALUES ('refused')"), tw::Error);
  }
  working->Close();
  working.reset();

  EXPECT_TRUE(tw::test::FileBytes(db) == restored) << "the file under the name is no longer the copy";
  EXPECT_FALSE(fs::exists(db.string() + "-wal"));
  EXPECT_FALSE(fs::exists(db.string() + "-shm"));
  EXPECT_EQ(tw::test::IntegrityCheck(db), "ok");
  EXPECT_EQ(tw::test::CommandOutput("sqlite3 " + Quoted(db) + " 'SELECT count(*) FROM numbered'"), "30");
}

INSTANTIATE_TEST_SUITE_P(, RestoreUnderAWorkingConnectionTest,
                         ::testing::Combine(::testing::ValuesIn(tw::test::kDatabaseRestores), ::testing::ValuesIn(kThens)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).second;
                         });

}  // namespace
}  // namespace ado::test
