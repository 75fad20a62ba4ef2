// The DMV query's export and mark on the embedded database when the lock file beside the
// database, which keeps every program's runs of a name apart, cannot be written by this
// account: both stop and say so, naming the file and what to do, instead of running as if
// they held the name.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "broker/ProcessSent.h"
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
  // The lock file as another clerk's account made it under umask 022: its own and the
  // clerks' group's, which this account is not of.
  std::string LockFileOfAnotherAccount() {
    std::filesystem::path file;
    for (const auto& entry : std::filesystem::directory_iterator(database.dir().path()))
      if (entry.path().extension() == ".db") file = entry.path();
    const std::string locks = file.string() + "-locks";
    std::filesystem::remove(locks);
    const int fd = ::open(locks.c_str(), O_RDWR | O_CREAT | O_EXCL, 0640);
    if (fd < 0) return {};
    ::close(fd);
    if (::chown(locks.c_str(), 64001, 64000) != 0) return {};
    ::chmod(locks.c_str(), 0640);
    return locks;
  }

  TempDir folder;
};

TEST_P(ExportLockFileTest, AnExportAndAMarkThatCannotTakeTheNamesLockStopAndNameTheLockFile) {
  if (GetParam() != ado::Backend::SQLite) GTEST_SKIP() << "a server's session locks have no file";
  Cite(1);
  Cite(2);
  const std::string locks = LockFileOfAnotherAccount();
  ASSERT_FALSE(locks.empty());
  const std::string told = "Cannot open the lock file " + locks + " for writing: Permission denied.";
  const std::filesystem::path file = folder / "DAY.FIL";
  const std::string recorded = std::filesystem::absolute(file).lexically_normal().string();

  test::FilePermissionsApply asAnotherClerk;
  ASSERT_TRUE(asAnotherClerk.applied());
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
      EXPECT_NE(user.shown(box).text.find("Ask the administrator"), std::string::npos) << user.shown(box).text;
    }
  }
  EXPECT_EQ(Submitted(), 0);
}

TARNWICK_SCREEN_BACKENDS(ExportLockFileTest);

}  // namespace
}  // namespace tw::test
