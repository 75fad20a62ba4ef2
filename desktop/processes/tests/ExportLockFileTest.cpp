// The DMV query's export and mark on the embedded database, whose session locks keep every
// program's runs of a name apart: a lock file an earlier version left beside the database
// stops neither; where the locks cannot be taken at all, both stop and say so, naming the
// database file and what to do, instead of running as if they held the name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include "broker/LibraryState.h"
#include "broker/ProcessSent.h"
#include "broker/SqliteDialect.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "common/Variant.h"
#include "desktop/processes/DmvProcesses.h"
#include "desktop/processes/ProcDMVQuery.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "testsupport/AccountProcess.h"
#include "testsupport/FilePermissions.h"
#include "testsupport/ScreenTest.h"
#include "testsupport/TempDir.h"

namespace tw::test {
namespace {

class ExportLockFileTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    RegisterDmvProcesses();
  }
  void Cite(int32_t number) {
    db()->Execute("insert into citation (Book, Citation, Tag, CitDate, Status, StateID, archived) values (1, " +
                  std::to_string(number) + ", 'TAG" + std::to_string(number) + "', '2004-08-0" +
                  std::to_string(number) + "', 1, null, 0)");
  }
  int32_t Submitted() {
    auto rows = ado::Recordset::Create();
    rows->Open("select count(*) from citation where Status = 3", db(), ado::adOpenStatic, ado::adLockReadOnly);
    return rows->Fields(0).Value().toLong();
  }
  std::string DatabaseFile() {
    auto rows = ado::Recordset::Create();
    rows->Open("select file from pragma_database_list where name = 'main'", db());
    return rows->Fields(0).Value().toText();
  }

  // A clerk's account: its user and its groups, its own first.
  struct Account {
    uid_t user;
    std::vector<gid_t> groups;
  };
  static constexpr gid_t kClerks = 64000;
  // Runs `step` in a process of its own as `account` under the umask `mask`, as another
  // clerk's program with a connection of its own; answers "1" or "0" (what the step
  // answered), then what it logged and the boxes it showed, or why it could not run.
  std::string RunAs(const Account& account, mode_t mask, const std::function<bool(std::string&)>& step) {
    const AccountRan ran = RunAsAccount(account.user, account.groups, mask, [&] {
      // The test's session stays open for the parent.
      new std::shared_ptr<ado::Connection>(LibraryState::Current().SharedConnection);
      // Nothing painted: the painter's threads stayed with the parent.
      for (QWidget* window : QApplication::topLevelWidgets()) window->hide();
      std::string said;
      bool succeeded = false;
      try {
        LibraryState::Current().SharedConnection = database.open();
        for (int box = 0; box < 4; ++box) user.Then({"", vbOK});
        succeeded = step(said);
      } catch (const std::exception& e) {
        said += "\nraised: " + std::string(e.what());
      }
      for (size_t box = 0; box < user.size(); ++box) said += "\nbox: " + user.shown(box).text;
      return (succeeded ? "1" : "0") + said;
    });
    return ran.ended ? ran.told : "did not end";
  }
  static std::function<bool(std::string&)> Exports(const std::string& file) {
    return [file](std::string& said) {
      auto exporting = CreateProcess(eProcDMVQuery);
      exporting->setFileName(file);
      const bool exported = exporting->Export();
      said = exporting->Log();
      return exported;
    };
  }
  static bool Marks(std::string& said) {
    auto marking = CreateProcess(eProcDMVQuery);
    const bool marked = marking->Mark();
    said = marking->Log();
    return marked;
  }

  TempDir folder;
};

// A disk that refuses locks, as some network and FUSE file systems do.
int NoLocks(int, struct flock*) {
  errno = ENOLCK;
  return -1;
}

TEST_P(ExportLockFileTest, AnExportAndAMarkThatCannotTakeTheNamesLockStopAndNameTheDatabaseFile) {
  if (GetParam() != ado::Backend::SQLite) GTEST_SKIP() << "a server's session locks are not the file system's";
  Cite(1);
  Cite(2);
  const std::string told = "Cannot lock the database file " + DatabaseFile() + ": No locks available.";
  const std::filesystem::path file = folder / "DAY.FIL";
  const std::string recorded = std::filesystem::absolute(file).lexically_normal().string();

  struct Refused {
    SessionLockFunction system = SetSessionLockFunction(&NoLocks);
    ~Refused() { SetSessionLockFunction(system); }
  } refused;
  // The export writes no file and records nothing.
  auto exporting = CreateProcess(eProcDMVQuery);
  exporting->setFileName(file.string());
  user.Then({told, vbOK});
  EXPECT_FALSE(exporting->Export());
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_TRUE(ProcessSentCitations(eProcDMVQuery).empty());
  EXPECT_TRUE(ExportNotes(eProcDMVQuery).empty());

  // Another clerk's export of the name is between its note and its record: the mark cannot
  // tell whether it still runs, and says why instead of taking it for one that stopped.
  ExportNote running;
  running.file = recorded;
  running.digest = "0";
  running.citations = {1};
  running.workstation = "DESK-7";
  running.account = "clerk7";
  running.startedOn = DateSerial(2004, 9, 1);
  NoteExportUnderWay(broker(), eProcDMVQuery, running);
  auto marking = CreateProcess(eProcDMVQuery);
  user.Then({told, vbOK});
  EXPECT_FALSE(marking->Mark());
  EXPECT_EQ(user.remaining(), 0u);
  for (size_t box = 0; box < user.size(); ++box) {
    EXPECT_EQ(user.shown(box).text.find("did not finish"), std::string::npos) << user.shown(box).text;
    if (user.shown(box).text.find(told) != std::string::npos) {
      EXPECT_NE(user.shown(box).text.find("Keep the database on a disk that allows file locks (ask the administrator)"),
                std::string::npos)
          << user.shown(box).text;
    }
  }
  EXPECT_EQ(Submitted(), 0);
}

// The lock file of an earlier version, made by another clerk's account under umask 022 (its
// own and the clerks' group's, which this account is not of), stands beside the database:
// the export and the mark of an account that may write the database run as ever.
TEST_P(ExportLockFileTest, ALockFileAnotherAccountLeftBesideTheDatabaseStopsNoExportOrMark) {
  if (GetParam() != ado::Backend::SQLite) GTEST_SKIP() << "a server's session locks have no file";
  Cite(1);
  Cite(2);
  const std::string locks = DatabaseFile() + "-locks";
  std::filesystem::remove(locks);
  const int fd = ::open(locks.c_str(), O_RDWR | O_CREAT | O_EXCL, 0640);
  ASSERT_GE(fd, 0);
  ::close(fd);
  ASSERT_EQ(::chown(locks.c_str(), 64001, 64000), 0);
  ASSERT_EQ(::chmod(locks.c_str(), 0640), 0);
  const std::filesystem::path file = folder / "DAY.FIL";

  test::FilePermissionsApply asAnotherClerk;
  ASSERT_TRUE(asAnotherClerk.applied());
  auto exporting = CreateProcess(eProcDMVQuery);
  exporting->setFileName(file.string());
  EXPECT_TRUE(exporting->Export()) << exporting->Log();
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_EQ(ProcessSentCitations(eProcDMVQuery).size(), 2u);
  auto marking = CreateProcess(eProcDMVQuery);
  EXPECT_TRUE(marking->Mark()) << marking->Log();
  EXPECT_EQ(Submitted(), 2);
  EXPECT_EQ(user.size(), 0u) << user.shown(0).text;
}

// Two clerk accounts of one group share the embedded database, which the administrator made
// 0660 in the group's setgid folder, and an export folder of the group. Whatever umask they
// work under, the second exports, replaces and marks the first's name; a database that was
// the first's own (0644) when the first exported serves the second once the administrator
// opens it to the group; an account outside the group exports nothing.
TEST_P(ExportLockFileTest, EveryAccountThatMayWriteTheDatabaseExportsReplacesAndMarksWhateverItsUmask) {
  if (GetParam() != ado::Backend::SQLite) GTEST_SKIP() << "a server's session locks have no file";
  if (::geteuid() != 0) GTEST_SKIP() << "acting as other accounts needs root";
  namespace fs = std::filesystem;
  const Account first{64001, {64001, kClerks}}, second{64002, {64002, kClerks}}, outsider{64003, {64003}};
  const std::string data = DatabaseFile();
  // This program's connection made SQLite's own files already: they are the group's too.
  for (const std::string& file : {data, data + "-wal", data + "-shm"}) {
    ASSERT_EQ(::chown(file.c_str(), 0, kClerks), 0) << file;
    ASSERT_EQ(::chmod(file.c_str(), 0660), 0) << file;
  }
  const fs::path databases = fs::path(data).parent_path();
  ASSERT_EQ(::chown(databases.c_str(), 0, kClerks), 0);
  ASSERT_EQ(::chmod(databases.c_str(), 02770), 0);
  fs::permissions(folder.path(), fs::perms(0755));
  const fs::path exports = folder / "clerks";
  fs::create_directory(exports);
  ASSERT_EQ(::chown(exports.c_str(), 0, kClerks), 0);
  ASSERT_EQ(::chmod(exports.c_str(), 02770), 0);
  for (const mode_t mask : {mode_t{002}, mode_t{022}, mode_t{027}, mode_t{077}}) {
    char named[16];
    std::snprintf(named, sizeof named, "umask %03o", static_cast<unsigned>(mask));
    SCOPED_TRACE(named);
    const std::string file = (exports / (std::string(named).substr(6) + ".FIL")).string();
    db()->Execute("delete from citation");
    ClearProcessSent(eProcDMVQuery);
    Cite(1);
    Cite(2);
    std::string said = RunAs(first, mask, Exports(file));
    EXPECT_EQ(said.substr(0, 1), "1") << said;
    // Where the first clerk's umask keeps the group from reading its file, a transfer job has
    // taken it away, as files that leave are: whether another account may keep it aside while
    // replacing it is the export files' business, not the lock's.
    if (((0660 & ~mask) & 0040) == 0) fs::remove(file);
    said = RunAs(second, mask, Exports(file));
    EXPECT_EQ(said.substr(0, 1), "1") << said;
    EXPECT_TRUE(fs::exists(file));
    said = RunAs(second, mask, &Marks);
    EXPECT_EQ(said.substr(0, 1), "1") << said;
    EXPECT_EQ(Submitted(), 2);

    // The database still the first clerk's own when it exports.
    db()->Execute("update citation set Status = 1");
    ClearProcessSent(eProcDMVQuery);
    ASSERT_EQ(::chown(data.c_str(), first.user, kClerks), 0);
    ASSERT_EQ(::chmod(data.c_str(), 0644), 0);
    fs::remove(file);
    said = RunAs(first, mask, Exports(file));
    EXPECT_EQ(said.substr(0, 1), "1") << said;
    ASSERT_EQ(::chmod(data.c_str(), 0660), 0);
    if (((0660 & ~mask) & 0040) == 0) fs::remove(file);
    said = RunAs(second, mask, Exports(file));
    EXPECT_EQ(said.substr(0, 1), "1") << said;
    said = RunAs(second, mask, &Marks);
    EXPECT_EQ(said.substr(0, 1), "1") << said;
    EXPECT_EQ(Submitted(), 2);
    ASSERT_EQ(::chown(data.c_str(), 0, kClerks), 0);

    // An account outside the group cannot open the database, and exports nothing.
    db()->Execute("update citation set Status = 1");
    const std::string outside = (folder / "outside.FIL").string();
    said = RunAs(outsider, mask, Exports(outside));
    EXPECT_EQ(said.substr(0, 1), "0") << said;
    EXPECT_NE(said.find(data), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_EQ(Submitted(), 0);
  }
}

TARNWICK_SCREEN_BACKENDS(ExportLockFileTest);

}  // namespace
}  // namespace tw::test
