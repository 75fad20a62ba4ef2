// The DMV query's export and mark on the embedded database, whose session locks keep every
// program's runs of a name apart: a lock file an earlier version left beside the database
// stops neither; where the locks cannot be taken at all, both stop and say so, naming the
// database file and what to do, instead of running as if they held the name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "broker/ProcessSent.h"
#include "broker/SqliteDialect.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "common/Variant.h"
#include "desktop/processes/DmvProcesses.h"
#include "desktop/processes/ProcDMVQuery.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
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

TARNWICK_SCREEN_BACKENDS(ExportLockFileTest);

}  // namespace
}  // namespace tw::test
