// The date forms each backend's dialect writes, run on that backend; the session lock of
// the embedded database as clerk accounts of one group share it.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "broker/DatabaseContents.h"
#include "broker/Dialect.h"
#include "broker/LibraryState.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Provider.h"
#include "platform/ado/Recordset.h"
#include "testsupport/AccountProcess.h"
#include "testsupport/BrokerFixture.h"

namespace tw::test {
namespace {

class DialectTest : public BrokerDatabaseTest {
 protected:
  // The one value a SELECT of `expression` answers.
  Variant Eval(const std::string& expression) {
    Variant result = broker->Request(bkrDB_Query, {Variant("Select " + expression + " as Answer")});
    auto rows = result.as<ado::Recordset>();
    EXPECT_TRUE(rows) << expression;
    if (!rows || rows->Eof()) return {};
    return rows->Fields(0).Value();
  }
};

TEST_P(DialectTest, DateArithmetic) {
  OpenDatabase();
  const Dialect& dialect = Dialect::For(GetParam());
  const std::string day = "CAST('2024-03-05' AS " + std::string(GetParam() == ado::Backend::SQLite ? "TEXT" : "timestamp") + ")";
  const std::string evening =
      "CAST('2024-03-07 23:59:59' AS " + std::string(GetParam() == ado::Backend::SQLite ? "TEXT" : "timestamp") + ")";
  struct Case {
    std::string expression;
    double expected;
  } cases[] = {
      {dialect.DaysBetween(day, evening), 2},
      {dialect.DaysBetween(evening, day), -2},
      {dialect.DatePart("year", day), 2024},
      {dialect.DatePart("month", day), 3},
      {dialect.DatePart("day", evening), 7},
      {dialect.DaysBetween(day, dialect.AddDays(day, "63")), 63},
      {dialect.DaysBetween(dialect.DateOnly(evening), day), -2},
  };
  for (const Case& c : cases) EXPECT_EQ(Val(Eval(c.expression)), c.expected) << c.expression;
  EXPECT_TRUE(Eval(dialect.AddDays("NULL", "3")).isNull());
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_P(DialectTest, MinutesBetweenCountsMinuteBoundaries) {
  OpenDatabase();
  const Dialect& dialect = Dialect::For(GetParam());
  const std::string type = GetParam() == ado::Backend::SQLite ? "TEXT" : "timestamp";
  const auto at = [&](const char* text) { return "CAST('" + std::string(text) + "' AS " + type + ")"; };
  struct Case {
    const char* from;
    const char* to;
    double minutes;
  } cases[] = {
      {"1899-12-30 09:00:00", "1899-12-30 11:00:00", 120},   // times of day on day 0
      {"1899-12-30 09:00:59", "1899-12-30 11:00:00", 120},   // seconds do not count
      {"1899-12-30 09:00:00", "1899-12-30 10:59:59", 119},   // a second before the minute
      {"1899-12-30 11:00:00", "1899-12-30 09:00:00", -120},  // the second time earlier
      {"1899-12-30 00:00:00", "1899-12-30 23:59:00", 1439},
      {"2024-03-05 23:50:00", "2024-03-06 00:10:00", 20},    // across midnight
      {"2024-03-06 00:10:00", "2024-03-05 23:50:00", -20},
      {"1969-12-31 23:59:30", "1970-01-01 00:00:10", 1},     // either side of 1970
  };
  for (const Case& c : cases)
    EXPECT_EQ(Val(Eval(dialect.MinutesBetween(at(c.from), at(c.to)))), c.minutes) << c.from << " to " << c.to;
  EXPECT_TRUE(Eval(dialect.MinutesBetween("CAST(NULL AS " + type + ")", at("1899-12-30 09:00:00"))).isNull());
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_P(DialectTest, ANumberListParameterAnswersEachOfItsNumbers) {
  OpenDatabase();
  const Dialect& dialect = Dialect::For(GetParam());
  auto connection = LibraryState::Current().RequireConnection();
  connection->Execute("create table numbers (n int)");
  std::vector<int32_t> many(20000);
  for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<int32_t>(i * 3) - 7;
  const std::vector<std::vector<int32_t>> lists = {{}, {7}, {-2147483647 - 1, 0, 2147483647}, {4, 4, 1}, many};
  for (const std::vector<int32_t>& list : lists) {
    connection->Execute("delete from numbers");
    const tw::Variant values[] = {Variant(dialect.NumberList(list))};
    const int64_t added = connection->provider().executePrepared(
        "insert into numbers (n) select ids.value from " + dialect.NumbersFromParameter("ids"), values);
    EXPECT_EQ(added, static_cast<int64_t>(list.size()));
    double sum = 0;
    for (int32_t n : list) sum += n;
    EXPECT_EQ(Val(Eval("count(*) from numbers")), static_cast<double>(list.size()));
    if (!list.empty()) EXPECT_EQ(Val(Eval("sum(n) from numbers")), sum) << list.size() << " numbers";
    // The same list as a condition finds each row it holds, and a list of others none.
    const std::vector<int32_t> others = {6, -2};
    for (const auto& [among, found] : {std::pair{list, list.size()}, std::pair{others, size_t{0}}}) {
      const tw::Variant condition[] = {Variant(dialect.NumberList(among))};
      ado::QueryResult rows;
      connection->provider().query("select count(*) from numbers where " + dialect.AmongNumbersParameter("n"),
                                   condition, false, rows);
      EXPECT_EQ(rows.rows.get(0, 0).toDouble(), static_cast<double>(found)) << among.size() << " numbers";
    }
  }
  EXPECT_TRUE(boxes.boxes().empty());
}

// A clerk's account: its user and its groups, its own first.
struct Account {
  uid_t user;
  std::vector<gid_t> groups;
};
constexpr gid_t kClerks = 64000;
const Account kFirstClerk{64001, {64001, kClerks}}, kSecondClerk{64002, {64002, kClerks}},
    kOutsider{64003, {64003}};

// What `step` answers when run in a process of its own as `account`, with `mask` as its
// umask, as another clerk's program on this computer. A step that has not ended within a
// minute is killed and answers "did not end".
std::string AsAccount(const Account& account, mode_t mask, const std::function<std::string()>& step) {
  const AccountRan ran = RunAsAccount(account.user, account.groups, mask, step);
  return ran.ended ? ran.told : "did not end";
}

// Takes the session lock `key` of the database on a connection of its own: "held", "another
// holds it", or (run as an account) "raised: " and why it cannot be had.
std::unique_ptr<SessionLock> Take(const std::string& connectionString, int64_t key) {
  auto connection = ado::Connection::Create();
  connection->Open(connectionString);
  return Dialect::For(*connection).TrySessionLock(*connection, key);
}
std::function<std::string()> Tries(const std::string& connectionString, int64_t key) {
  return [=] { return std::string(Take(connectionString, key) ? "held" : "another holds it"); };
}

// A session lock that another account's program holds until the test lets it go: the
// account's process takes it, says what became of it, and keeps it until Release().
class HeldAsAccount {
 public:
  HeldAsAccount(const Account& account, mode_t mask, const std::string& connectionString, int64_t key) {
    if (::pipe2(said_, O_CLOEXEC) != 0 || ::pipe2(release_, O_CLOEXEC) != 0) return;
    thread_ = std::thread([=, this] {
      ended_ = AsAccount(account, mask, [&] {
        std::string told;
        std::unique_ptr<SessionLock> held;
        try {
          held = Take(connectionString, key);
          told = held ? "held" : "another holds it";
        } catch (const std::exception& e) {
          told = std::string("raised: ") + e.what();
        }
        if (::write(said_[1], told.data(), std::min(told.size(), size_t{PIPE_BUF})) < 0) return told;
        char go = 0;
        while (::read(release_[0], &go, 1) < 0 && errno == EINTR) {
        }
        return told;
      });
    });
  }
  ~HeldAsAccount() { Release(); }
  HeldAsAccount(const HeldAsAccount&) = delete;
  HeldAsAccount& operator=(const HeldAsAccount&) = delete;

  /// What the account's process said of the lock, once it did (within a minute).
  std::string Told() {
    pollfd ready{said_[0], POLLIN, 0};
    if (::poll(&ready, 1, 60000) != 1) return "said nothing";
    char text[PIPE_BUF];
    const ssize_t n = ::read(said_[0], text, sizeof text);
    return n > 0 ? std::string(text, static_cast<size_t>(n)) : "said nothing";
  }
  /// Lets the lock go and waits until the account's process has ended.
  void Release() {
    if (!thread_.joinable()) return;
    if (::write(release_[1], "!", 1) < 0) ADD_FAILURE() << "the account's process was not let go";
    thread_.join();
    for (int fd : {said_[0], said_[1], release_[0], release_[1]}) ::close(fd);
  }

 private:
  int said_[2] = {-1, -1};
  int release_[2] = {-1, -1};
  std::string ended_;
  std::thread thread_;
};

// The embedded database shared by the clerk accounts of one group, as an administrator sets
// it up: its folder the group's and setgid, the database made 0660. Its session locks (which
// keep exports, marks and database updates of every program apart) are taken on the database
// file itself: whatever umask the clerks work under, each takes a key the other does not
// hold, finds one the other holds held, and takes it once let go; nothing else is made beside
// the database. A database that is still the first clerk's own (0644) serves the first; the
// second, who may only read it, and an account outside the group are told why they cannot
// take its locks and what to ask for; once the administrator opens it to the group, the
// second takes them. A named pipe or a link where earlier versions kept their lock file is
// never opened.
TEST_P(DialectTest, EveryAccountThatMayWriteTheDatabaseTakesItsLocksWhateverItsUmask) {
  if (GetParam() != ado::Backend::SQLite) GTEST_SKIP() << "a server's session locks have no file";
  if (::geteuid() != 0) GTEST_SKIP() << "other accounts' processes need root to start";
  namespace fs = std::filesystem;
  fs::permissions(database.dir().path(), fs::perms(0755));
  const fs::path folder = database.dir() / "clerks";
  fs::create_directory(folder);
  ASSERT_EQ(::chown(folder.c_str(), 0, kClerks), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 02770), 0);
  // A database as the administrator makes it for the clerks.
  const auto madeByTheAdministrator = [&](const std::string& name) {
    const std::string file = (folder / name).string();
    ado::Connection::Create()->Open("Provider=SQLite;Data Source=" + file);
    EXPECT_EQ(::chown(file.c_str(), 0, kClerks), 0);
    EXPECT_EQ(::chmod(file.c_str(), 0660), 0);
    return file;
  };
  // A database an account may only read, for a look at it (kept out of WAL mode, so that a
  // look makes no file beside it).
  const std::string looked = (database.dir() / "looked.db").string();
  {
    auto connection = ado::Connection::Create();
    connection->Open("Provider=SQLite;Data Source=" + looked);
    connection->Execute("PRAGMA journal_mode=DELETE");
  }
  ASSERT_EQ(::chown(looked.c_str(), kFirstClerk.user, kClerks), 0);
  ASSERT_EQ(::chmod(looked.c_str(), 0644), 0);
  const std::string lookingOnly = "Provider=SQLite;Data Source=" + looked + ";Mode=Read";
  constexpr int64_t kKey = 0x5458'0000'0042, kOtherKey = 0x5458'0000'0043;
  const std::string refused = "raised: Cannot open the database file " + looked +
                              " for writing: Permission denied. The locks that keep exports, marks and database "
                              "updates of every workstation from running over each other are taken on that file, "
                              "so nothing was done. Ask the administrator to let every account that works on the "
                              "database read and write it (the same group, with read and write for the group), "
                              "then try again.";
  // Only the databases: SQLite's own files go with the last connection.
  const auto besideTheDatabases = [&] {
    std::vector<std::string> others;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().extension() != ".db") others.push_back(entry.path().filename().string());
    return others;
  };
  for (const mode_t mask : {mode_t{002}, mode_t{022}, mode_t{027}, mode_t{077}}) {
    char named[16];
    std::snprintf(named, sizeof named, "umask %03o", static_cast<unsigned>(mask));
    SCOPED_TRACE(named);
    // One database for each umask, so that nothing one left serves another.
    const std::string file = madeByTheAdministrator(std::string(named).substr(6) + ".db");
    const std::string shared = "Provider=SQLite;Data Source=" + file;
    {
      HeldAsAccount first(kFirstClerk, mask, shared, kKey);
      ASSERT_EQ(first.Told(), "held");
      EXPECT_EQ(AsAccount(kSecondClerk, mask, Tries(shared, kKey)), "another holds it");
      EXPECT_EQ(AsAccount(kSecondClerk, mask, Tries(shared, kOtherKey)), "held");
      // This program, another workstation's as far as the lock goes.
      EXPECT_EQ(Take(shared, kKey), nullptr);
    }
    EXPECT_EQ(AsAccount(kSecondClerk, mask, Tries(shared, kKey)), "held");
    EXPECT_EQ(besideTheDatabases(), std::vector<std::string>{});

    // The database still the first clerk's own; the administrator opens it to the group
    // while the first clerk works.
    ASSERT_EQ(::chown(file.c_str(), kFirstClerk.user, kClerks), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    {
      HeldAsAccount first(kFirstClerk, mask, shared, kKey);
      ASSERT_EQ(first.Told(), "held");
      ASSERT_EQ(::chmod(file.c_str(), 0660), 0);
      EXPECT_EQ(AsAccount(kSecondClerk, mask, Tries(shared, kKey)), "another holds it");
      EXPECT_EQ(AsAccount(kSecondClerk, mask, Tries(shared, kOtherKey)), "held");
    }
    EXPECT_EQ(AsAccount(kSecondClerk, mask, Tries(shared, kKey)), "held");
    EXPECT_EQ(besideTheDatabases(), std::vector<std::string>{});

    // An account that may only read a database: of its group or not, it is told why.
    EXPECT_EQ(AsAccount(kSecondClerk, mask, Tries(lookingOnly, kKey)), refused);
    EXPECT_EQ(AsAccount(kOutsider, mask, Tries(lookingOnly, kKey)), refused);
  }

  // Two connections of one program hold a key apart, too.
  const std::string file = madeByTheAdministrator("tarnwick.db");
  const std::string shared = "Provider=SQLite;Data Source=" + file;
  {
    std::unique_ptr<SessionLock> held = Take(shared, kKey);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(Take(shared, kKey), nullptr);
    EXPECT_NE(Take(shared, kOtherKey), nullptr);
    held.reset();
    EXPECT_NE(Take(shared, kKey), nullptr);
  }

  // What earlier versions named their lock file is never opened, whatever is under that name.
  const std::string locks = file + "-locks";
  ASSERT_EQ(::mkfifo(locks.c_str(), 0660), 0);
  EXPECT_EQ(AsAccount(kSecondClerk, 022, Tries(shared, kKey)), "held");
  fs::remove(locks);
  fs::create_symlink(folder / "elsewhere", locks);
  EXPECT_EQ(AsAccount(kSecondClerk, 022, Tries(shared, kKey)), "held");
  EXPECT_FALSE(fs::exists(folder / "elsewhere"));
}

// ---------------------------------------------------------------------------------------------
// Clerk accounts starting, saving and exporting on one embedded database, as their programs
// do: each in a process of its own, opening through the broker as the program's start does.

constexpr int64_t kExportKey = 0x5458'0000'0051;
const Account kReader{64004, {64004, kClerks}};  // may read the clerks' files, not write them

// The rows a save leaves.
constexpr const char* kSaveScript = "INSERT INTO Saves (Who) VALUES ('clerk')\r\nINSERT INTO Saves (Who) VALUES ('clerk')";

// A program of this account: starts as the desktop program does (a look at what the file
// holds, then the broker's open), and answers "started", or "refused: " and the boxes shown.
struct Program {
  std::shared_ptr<Broker> broker;
  std::string shown;

  Program() = default;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  // As the program's end: the connection closes, and SQLite's files beside the database go
  // with the last one.
  ~Program() {
    broker.reset();
    LibraryState::Release();
  }

  std::string Start(const std::string& connection) {
    SetMessageBoxHandler([this](const std::string& prompt, int32_t, const std::string&) {
      shown += prompt;
      return int32_t{vbOK};
    });
    ReadDatabaseContents(connection);
    broker = Broker::Create();
    if (broker->Request(bkrDB_Open, {Variant(connection)}).TypeName() != "Connection") return "refused: " + shown;
    return "started";
  }
  // A save in a transaction of its own, then what an export takes first: "saved and
  // exported", or what failed.
  std::string SaveAndExport() {
    shown.clear();
    broker->Request(bkrDB_Query, {Variant(kSaveScript)});
    if (!shown.empty()) return "save failed: " + shown;
    auto connection = broker->Request(bkrDB_Create, {Variant("")}).as<ado::Connection>();
    try {
      std::unique_ptr<SessionLock> lock = Dialect::For(*connection).TrySessionLock(*connection, kExportKey);
      return lock ? "saved and exported" : "saved; the export waits for another";
    } catch (const std::exception& e) {
      return std::string("saved; the export failed: ") + e.what();
    }
  }
};

std::function<std::string()> StartsAndSaves(const std::string& connection) {
  return [=] {
    Program program;
    const std::string started = program.Start(connection);
    return started != "started" ? started : program.SaveAndExport();
  };
}

// A program of an account that stays open until the test ends it, saving when told to.
class OpenProgram {
 public:
  OpenProgram(const Account& account, mode_t mask, const std::string& connection) {
    if (::pipe2(said_, O_CLOEXEC) != 0 || ::pipe2(told_, O_CLOEXEC) != 0) return;
    thread_ = std::thread([=, this] {
      AsAccount(account, mask, [&] {
        Program program;
        std::string answer = program.Start(connection);
        if (answer == "started") answer = program.SaveAndExport();
        for (;;) {
          if (::write(said_[1], answer.data(), std::min(answer.size(), size_t{PIPE_BUF})) < 0) break;
          char command = 0;
          ssize_t n;
          while ((n = ::read(told_[0], &command, 1)) < 0 && errno == EINTR) {
          }
          if (n <= 0 || command != 's' || !program.broker) break;
          answer = program.SaveAndExport();
        }
        return std::string();
      });
    });
  }
  ~OpenProgram() { End(); }
  OpenProgram(const OpenProgram&) = delete;
  OpenProgram& operator=(const OpenProgram&) = delete;

  /// What the program said last (within a minute).
  std::string Told() {
    pollfd ready{said_[0], POLLIN, 0};
    if (::poll(&ready, 1, 60000) != 1) return "said nothing";
    char text[PIPE_BUF];
    const ssize_t n = ::read(said_[0], text, sizeof text);
    return n > 0 ? std::string(text, static_cast<size_t>(n)) : "said nothing";
  }
  /// Saves once more and answers what the program said.
  std::string Save() {
    if (::write(told_[1], "s", 1) != 1) return "not told";
    return Told();
  }
  /// Ends the program and waits until its process has ended.
  void End() {
    if (!thread_.joinable()) return;
    if (::write(told_[1], "q", 1) < 0) ADD_FAILURE() << "the program was not ended";
    thread_.join();
    for (int fd : {said_[0], said_[1], told_[0], told_[1]}) ::close(fd);
  }

 private:
  int said_[2] = {-1, -1};
  int told_[2] = {-1, -1};
  std::thread thread_;
};

// What lies beside `file` in its folder.
std::vector<std::string> Beside(const std::filesystem::path& file) {
  std::vector<std::string> others;
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
    if (entry.path() != file) others.push_back(entry.path().filename().string());
  std::sort(others.begin(), others.end());
  return others;
}

// A database the first clerk's program made in `folder` (under `mask`), with one save in it,
// the program then ended.
std::string MadeByTheFirstClerk(const std::filesystem::path& folder, mode_t mask) {
  const std::string connection = "Provider=SQLite;Data Source=" + (folder / "tarnwick.db").string();
  EXPECT_EQ(AsAccount(kFirstClerk, mask, [&] {
              Program program;
              const std::string started = program.Start(connection);
              if (started != "started") return started;
              program.broker->Request(bkrDB_Query, {Variant("CREATE TABLE Saves (Who TEXT)")});
              return program.SaveAndExport();
            }),
            "saved and exported");
  return connection;
}

// A folder of the first clerk's own, as its data folder is.
std::filesystem::path FirstClerksFolder(const TempDir& dir, const std::string& name) {
  namespace fs = std::filesystem;
  fs::permissions(dir.path(), fs::perms(0755));
  const fs::path folder = dir / name;
  fs::create_directory(folder);
  EXPECT_EQ(::chown(folder.c_str(), kFirstClerk.user, kFirstClerk.groups[0]), 0);
  EXPECT_EQ(::chmod(folder.c_str(), 0700), 0);
  return folder;
}

// An account that may read the database but not write it is refused at its start, before
// SQLite has the file, in words that name the file and why; nothing is left beside the
// database, and its owner's next start and saves work. A side file that another account left
// is named in the refusal, and the administrator's change it names lets the clerks in.
TEST_P(DialectTest, AnAccountThatMayNotWriteTheDatabaseIsRefusedAndLeavesNothingBesideIt) {
  if (GetParam() != ado::Backend::SQLite) GTEST_SKIP() << "a server's database has no file";
  if (::geteuid() != 0) GTEST_SKIP() << "other accounts' processes need root to start";
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    Account account;
    mode_t databaseMode;
    gid_t databaseGroup;
    mode_t folderMode;  // the folder is the clerks' group's
  } cases[] = {
      {"a clerk of the group, before the database is opened to it", kSecondClerk, 0644, kFirstClerk.groups[0], 0770},
      {"a read-only account of the group", kReader, 0640, kClerks, 0770},
      {"an account outside the group", kOutsider, 0644, kFirstClerk.groups[0], 0777},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = FirstClerksFolder(database.dir(), std::to_string(c.account.user));
    const std::string connection = MadeByTheFirstClerk(folder, 022);
    const fs::path file = folder / "tarnwick.db";
    ASSERT_EQ(Beside(file), std::vector<std::string>{});
    ASSERT_EQ(::chown(folder.c_str(), 0, kClerks), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    ASSERT_EQ(::chown(file.c_str(), kFirstClerk.user, c.databaseGroup), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.databaseMode), 0);

    const std::string told = AsAccount(c.account, 022, StartsAndSaves(connection));
    EXPECT_TRUE(told.starts_with("refused: ")) << told;
    EXPECT_NE(told.find("This account (user " + std::to_string(c.account.user) + ") may read the database " +
                        file.string() + " but not write it"),
              std::string::npos)
        << told;
    EXPECT_NE(told.find("chmod g+rw " + file.string()), std::string::npos) << told;
    EXPECT_EQ(Beside(file), std::vector<std::string>{});

    EXPECT_EQ(AsAccount(kFirstClerk, 022, StartsAndSaves(connection)), "saved and exported");
    EXPECT_EQ(Beside(file), std::vector<std::string>{});
  }

  // A side file of another account's, left from before: named, with its owner and mode.
  const fs::path folder = FirstClerksFolder(database.dir(), "left");
  const std::string connection = MadeByTheFirstClerk(folder, 022);
  const fs::path file = folder / "tarnwick.db";
  ASSERT_EQ(::chown(folder.c_str(), 0, kClerks), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0770), 0);
  ASSERT_EQ(::chown(file.c_str(), kFirstClerk.user, kClerks), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0660), 0);
  const std::string shm = file.string() + "-shm";
  { std::ofstream(shm) << ""; }
  ASSERT_EQ(::chown(shm.c_str(), kOutsider.user, kOutsider.groups[0]), 0);
  ASSERT_EQ(::chmod(shm.c_str(), 0644), 0);
  for (const Account& clerk : {kSecondClerk, kFirstClerk}) {
    const std::string told = AsAccount(clerk, 022, StartsAndSaves(connection));
    EXPECT_NE(told.find("This account (user " + std::to_string(clerk.user) + ") cannot write " + shm +
                        ": it belongs to user 64003, group 64003, with mode 0644."),
              std::string::npos)
        << told;
    // These accounts have no names: the group is left for the administrator to fill in.
    EXPECT_NE(told.find("chgrp CLERKS " + file.string() + " " + shm + " " + folder.string()), std::string::npos)
        << told;
  }
  EXPECT_EQ(Beside(file), std::vector<std::string>{"tarnwick.db-shm"});
  ASSERT_EQ(std::system(("chgrp 64000 " + shm + " && chmod g+rw " + shm).c_str()), 0);
  EXPECT_EQ(AsAccount(kSecondClerk, 022, StartsAndSaves(connection)), "saved and exported");
  EXPECT_EQ(AsAccount(kFirstClerk, 022, StartsAndSaves(connection)), "saved and exported");
}

// The database the first clerk's program made is opened to the clerks' group by the
// administrator (the file 0660 and its folder 0770 given to the group, no setgid): whether
// the first program works on it then or not, and whatever the first clerk's umask, the files
// SQLite keeps beside it take the database's group and mode, and the second clerk starts,
// saves and exports beside the first, who saves on. The administrator's recipe, followed as
// the README gives it, works with and without a setgid folder.
TEST_P(DialectTest, TheDatabaseOpenedToTheGroupServesEveryClerkWhetherProgramsWorkOnItOrNot) {
  if (GetParam() != ado::Backend::SQLite) GTEST_SKIP() << "a server's database has no file";
  if (::geteuid() != 0) GTEST_SKIP() << "other accounts' processes need root to start";
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    mode_t mask;
    bool whileOpen;  // the first clerk's program works on the database as it is opened
    bool recipe;     // the README's commands, the side files named too
    bool setgid;
  } cases[] = {
      {"umask 022, while the first program works", 022, true, false, false},
      {"umask 077, while the first program works", 077, true, false, false},
      {"umask 022, with no program open", 022, false, false, false},
      {"umask 077, with no program open", 077, false, false, false},
      {"the recipe, umask 077, while the first program works", 077, true, true, false},
      {"the recipe with a setgid folder, umask 022, with no program open", 022, false, true, true},
  };
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = FirstClerksFolder(database.dir(), "widened" + std::to_string(++row));
    const std::string connection = MadeByTheFirstClerk(folder, c.mask);
    const fs::path file = folder / "tarnwick.db";
    const std::string wal = file.string() + "-wal", shm = file.string() + "-shm";
    int saves = 1;
    const auto openToTheGroup = [&] {
      if (c.recipe) {
        // The README's commands, the clerks' group by its number: with every program closed,
        // the database given to root (step 2); then the group's read and write (step 3).
        const std::string given = c.whileOpen ? "" : "chown root:64000 '" + file.string() + "'* && ";
        const std::string commands = given + "chgrp 64000 '" + folder.string() + "' '" + file.string() + "'* && chmod 0660 '" +
                                     file.string() + "'* && chmod " + (c.setgid ? "2770 '" : "0770 '") +
                                     folder.string() + "'";
        ASSERT_EQ(std::system(commands.c_str()), 0) << commands;
        return;
      }
      ASSERT_EQ(::chown(file.c_str(), static_cast<uid_t>(-1), kClerks), 0);
      ASSERT_EQ(::chmod(file.c_str(), 0660), 0);
      ASSERT_EQ(::chown(folder.c_str(), static_cast<uid_t>(-1), kClerks), 0);
      ASSERT_EQ(::chmod(folder.c_str(), 0770), 0);
    };
    // The first program's side files, once they follow the database (bounded: a minute).
    const auto sideFilesFollow = [&] {
      for (int tries = 0; tries < 6000; ++tries) {
        bool followed = true;
        for (const std::string& side : {wal, shm}) {
          struct stat named {};
          followed = followed && ::stat(side.c_str(), &named) == 0 && named.st_gid == kClerks &&
                     (named.st_mode & 07777) == 0660;
        }
        if (followed) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      return false;
    };

    if (!c.whileOpen) openToTheGroup();
    {
      OpenProgram first(kFirstClerk, c.mask, connection);
      ASSERT_EQ(first.Told(), "saved and exported");
      ++saves;
      if (c.whileOpen) openToTheGroup();
      EXPECT_TRUE(sideFilesFollow());
      EXPECT_EQ(AsAccount(kSecondClerk, c.mask, StartsAndSaves(connection)), "saved and exported");
      ++saves;
      {
        OpenProgram second(kSecondClerk, c.mask, connection);
        EXPECT_EQ(second.Told(), "saved and exported");
        EXPECT_EQ(first.Save(), "saved and exported");
        EXPECT_EQ(second.Save(), "saved and exported");
        saves += 3;
      }
      EXPECT_EQ(first.Save(), "saved and exported");
      ++saves;
    }
    EXPECT_EQ(AsAccount(kSecondClerk, c.mask, StartsAndSaves(connection)), "saved and exported");
    ++saves;
    EXPECT_EQ(Beside(file), std::vector<std::string>{});
    auto check = ado::Connection::Create();
    check->Open(connection);
    auto rows = ado::Recordset::Create();
    rows->Open("SELECT count(*) FROM Saves", check);
    EXPECT_EQ(rows->Fields(0).Value().toLong(), 2 * saves);
    rows->Close();
    check->Close();
  }
}

TARNWICK_BROKER_BACKENDS(DialectTest);

}  // namespace
}  // namespace tw::test
