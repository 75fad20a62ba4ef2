// The date forms each backend's dialect writes, run on that backend; the session lock of
// the embedded database as clerk accounts of one group share it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "broker/Dialect.h"
#include "broker/LibraryState.h"
#include "testsupport/AccountProcess.h"
#include "testsupport/BrokerFixture.h"
#include "common/Requests.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Provider.h"
#include "platform/ado/Recordset.h"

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
  }
  EXPECT_TRUE(boxes.boxes().empty());
}

// A clerk's account: its user, its own group and the group the database is shared with.
struct Account {
  uid_t user;
  gid_t own;
};
constexpr gid_t kClerks = 64000;
constexpr Account kFirstClerk{64001, 64001}, kSecondClerk{64002, 64002};

// What `step` answers when run in a process of its own as `account` (its own group first,
// the clerks' group beside it), with `mask` as its umask, as another clerk's program on this
// computer. A step that has not ended within a minute is killed and answers "did not end".
std::string AsAccount(const Account& account, mode_t mask, const std::function<std::string()>& step) {
  const AccountRan ran = RunAsAccount(account.user, {account.own, kClerks}, mask, step);
  return ran.ended ? ran.told : "did not end";
}

// The embedded database is shared by the clerk accounts of one group, as an administrator
// sets it up: the database's folder and file belong to the group. The lock file beside it
// that keeps exports, marks and upgrades of every program apart takes the database file's
// group and its group bits, less the umask of the account that makes it; an account that
// cannot write it is told so, naming the file, and never works as if it held the lock.
TEST_P(DialectTest, TheLockFileTakesTheDatabasesGroupBitsAndAnAccountThatCannotWriteItIsTold) {
  if (GetParam() != ado::Backend::SQLite) GTEST_SKIP() << "a server's session locks have no file";
  if (::geteuid() != 0) GTEST_SKIP() << "other accounts' processes need root to start";
  namespace fs = std::filesystem;
  OpenDatabase();
  const std::string connectionString = database.connectionString();
  const fs::path folder = database.dir().path();
  fs::path file;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".db") file = entry.path();
  ASSERT_FALSE(file.empty());
  const std::string locks = file.string() + "-locks";
  // The folder is the clerks' (not setgid: a file made there takes its maker's own group).
  ASSERT_EQ(::chown(folder.c_str(), 0, kClerks), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0770), 0);
  constexpr int64_t kKey = 0x5458'0000'0042;
  const auto tryLock = [&] {
    auto connection = ado::Connection::Create();
    connection->Open(connectionString);
    std::unique_ptr<SessionLock> held = Dialect::For(*connection).TrySessionLock(*connection, kKey);
    return std::string(held ? "held" : "another holds it");
  };
  struct Case {
    const char* name;
    mode_t database;  // the database file's mode
    mode_t umask;     // both clerks'
    mode_t locks;     // the lock file's mode as the first clerk makes it
    enum { Shared, Told, NotTried } second;  // what the second clerk meets
  } cases[] = {
      {"the group writes the database, umask 002", 0660, 002, 0660, Case::Shared},
      {"the group writes the database, umask 007", 0660, 007, 0660, Case::Shared},
      {"the group writes the database, umask 022", 0660, 022, 0640, Case::Told},
      {"the group writes the database, umask 077", 0660, 077, 0600, Case::Told},
      // Where the group may not write the database, the second clerk cannot open it at all.
      {"the group reads the database, umask 002", 0640, 002, 0640, Case::NotTried},
      {"the database is its owner's, umask 000", 0600, 000, 0600, Case::NotTried},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(locks);
    ASSERT_EQ(::chown(file.c_str(), kFirstClerk.user, kClerks), 0);
    ASSERT_EQ(::chmod(file.c_str(), c.database), 0);
    ASSERT_EQ(AsAccount(kFirstClerk, c.umask, tryLock), "held");
    struct stat made {};
    ASSERT_EQ(::lstat(locks.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, c.locks);
    EXPECT_EQ(made.st_uid, kFirstClerk.user);
    EXPECT_EQ(made.st_gid, kClerks);
    // This program holds the lock; then lets it go.
    std::unique_ptr<SessionLock> here = Dialect::For(GetParam()).TrySessionLock(*database.open(), kKey);
    ASSERT_NE(here, nullptr);
    if (c.second == Case::NotTried) continue;
    const std::string whileHeld = AsAccount(kSecondClerk, c.umask, tryLock);
    here.reset();
    const std::string afterwards = AsAccount(kSecondClerk, c.umask, tryLock);
    if (c.second == Case::Shared) {
      EXPECT_EQ(whileHeld, "another holds it");
      EXPECT_EQ(afterwards, "held");
    } else {
      const std::string said = "raised: Cannot open the lock file " + locks + " for writing: Permission denied. That "
                               "file keeps exports, marks and database updates of every workstation from running over "
                               "each other, so nothing was done. Ask the administrator to let every account that works "
                               "on the database read and write it, as they do " +
                               file.string() + " (the same group, with read and write for the group), then try again.";
      EXPECT_EQ(whileHeld, said);
      EXPECT_EQ(afterwards, said);
    }
  }
  // Anything but a plain file under the name is no lock file: said, never waited on.
  fs::remove(locks);
  ASSERT_EQ(::mkfifo(locks.c_str(), 0660), 0);
  try {
    Dialect::For(GetParam()).TrySessionLock(*database.open(), kKey);
    ADD_FAILURE() << "a pipe was taken for the lock file";
  } catch (const SessionLockUnavailable& e) {
    EXPECT_NE(e.description().find("The lock file " + locks + " is not a plain file"), std::string::npos)
        << e.description();
  }
  fs::remove(locks);
  fs::create_symlink(folder / "elsewhere", locks);
  EXPECT_THROW(Dialect::For(GetParam()).TrySessionLock(*database.open(), kKey), SessionLockUnavailable);
  EXPECT_FALSE(fs::exists(folder / "elsewhere"));
}

TARNWICK_BROKER_BACKENDS(DialectTest);

}  // namespace
}  // namespace tw::test
