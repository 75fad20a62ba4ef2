// A HotSync run by the stand-in HotSync Manager program while another program commits to the
// embedded database between an import step's first read and its first write: the HotSync
// takes its turn beside the clerks instead of failing, on both builds.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "conduit/tests/ConduitFixture.h"
#include "conduit/tests/HotSyncProgram.h"
#include "conduit/tests/OpenHeld.h"
#include "platform/ado/ConnectionString.h"
#include "testsupport/CommandOutput.h"
#include "testsupport/HandheldGenerator.h"

namespace tw::conduit::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUser = "Unit Beside";
constexpr uint32_t kUserId = 77;

class HotSyncBesideClerksTest : public ConduitTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "holding a program at a point of its work needs root";
    ASSERT_NO_FATAL_FAILURE(ConduitTest::SetUp());
    AddHandheld(kUser);
    AddFreeBooks();
    Db()->Execute("CREATE TABLE Saves (Who TEXT)");
    file = ado::ConnectionString::Parse(database.connectionString()).Get("Data Source", "");
  }

  // Another program's save: the sqlite3 shell, waiting up to a minute for its turn.
  std::string Save() {
    return tw::test::CommandOutput("sqlite3 -cmd '.timeout 60000' '" + file.string() +
                                   "' \"INSERT INTO Saves (Who) VALUES ('clerk'); SELECT 'saved';\" 2>&1");
  }
  // Whether a program holds the write lock now: another program's begin of a writing
  // transaction, with no wait, is refused.
  bool WriteLockTaken() {
    return tw::test::CommandOutput("sqlite3 '" + file.string() + "' 'BEGIN IMMEDIATE; ROLLBACK;' 2>&1")
               .find("locked") != std::string::npos;
  }

  // The step (citations, or chalk marks on a day's first HotSync) reads (for the handheld's
  // first record, stored by an earlier HotSync) and is held at the second record, set aside,
  // before its first write; another program then commits a save. The HotSync ends well,
  // stores each record once, and the other program's save stays.
  void HotSyncBesideASave(const std::string& plugin, bool chalk) {
    using tw::test::SampleChalk;
    using tw::test::SampleCitation;
    const auto layout = plugin == "TarnwickCN" ? tw::test::RecordLayout::Older : tw::test::RecordLayout::Current;
    if (chalk)
      tw::test::WriteHandheld(HandheldDir(), kUser, kUserId, {}, {SampleChalk(0)}, {}, layout);
    else
      tw::test::WriteHandheld(HandheldDir(), kUser, kUserId, {SampleCitation(0)}, {}, {}, layout);
    const hotsync::HotSyncReport first = HotSync(plugin);
    const std::string table = chalk ? "echalk" : "citation";
    ASSERT_EQ(Number("select count(*) from " + table), 1) << ::testing::PrintToString(LogTexts(first));

    // A month 13: set aside, which opens a file of the quarantine folder.
    tw::test::HandheldCitation noDay = SampleCitation(1);
    noDay.citDate = 20261340;
    tw::test::HandheldChalk noMoment = SampleChalk(1);
    noMoment.encounterDate = 20261340;
    if (chalk)
      tw::test::WriteHandheld(HandheldDir(), kUser, kUserId, {},
                              {SampleChalk(0), noMoment, SampleChalk(2), SampleChalk(3)}, {}, layout);
    else
      tw::test::WriteHandheld(HandheldDir(), kUser, kUserId,
                              {SampleCitation(0), noDay, SampleCitation(2), SampleCitation(3)}, {}, {}, layout);
    const fs::path quarantine = temp / "data" / "hotsync-quarantine";
    fs::create_directories(quarantine);
    fs::permissions(quarantine, fs::perms::owner_all, fs::perm_options::replace);

    std::unique_ptr<HotSyncProgram> hotsync;  // ended only once its open is let go
    OpenHeld held(quarantine, true);
    if (!held.ready()) GTEST_SKIP() << "this system cannot hold a file's open (fanotify)";
    // The chalk marks are taken on a day's first HotSync only.
    hotsync = std::make_unique<HotSyncProgram>(HandheldDir(), PluginPath(plugin), temp / (plugin + ".log"),
                                               chalk ? "2026-03-11 09:31:00" : "2026-03-10 09:31:00");
    if (!held.Wait(std::chrono::minutes(1))) {
      held.Release();
      FAIL() << "the HotSync never set the record aside: " << hotsync->End().log;
    }
    // The save is on its way; the HotSync stays held until the save has landed or cannot land
    // before the HotSync's transaction ends (it holds the write lock).
    std::atomic<bool> saveEnded{false};
    std::string saved;
    std::thread clerk([&] {
      saved = Save();
      saveEnded = true;
    });
    bool locked = false;
    for (int tries = 0; tries < 3000 && !saveEnded && !locked; ++tries) {
      locked = WriteLockTaken();
      if (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    held.Release();
    const Ran ran = hotsync->End();
    clerk.join();

    EXPECT_TRUE(saveEnded || locked) << "neither the save nor the HotSync's lock came";
    EXPECT_TRUE(ran.ended) << ran.log;
    EXPECT_EQ(ran.status, 0) << ran.log;
    EXPECT_EQ(ran.log.find("locked"), std::string::npos) << ran.log;
    EXPECT_NE(ran.log.find("set aside"), std::string::npos) << ran.log;
    EXPECT_EQ(saved, "saved");
    EXPECT_EQ(Number("select count(*) from Saves where Who = 'clerk'"), 1);
    EXPECT_EQ(Number("select count(*) from " + table), 3) << ran.log;
    const std::string key = chalk ? "HandheldID, Sequence, EncounterDate" : "Book, Citation";
    EXPECT_EQ(Number("select count(*) from (select " + key + " from " + table + " group by " + key +
                     " having count(*) > 1) twice"),
              0);
  }

  fs::path file;
};

TEST_P(HotSyncBesideClerksTest, TheOdbcBuildsCitationsTakeTheirTurnBesideAnotherProgramsSave) {
  HotSyncBesideASave("TarnwickCNodbc", false);
}

TEST_P(HotSyncBesideClerksTest, TheFileBuildsCitationsTakeTheirTurnBesideAnotherProgramsSave) {
  HotSyncBesideASave("TarnwickCN", false);
}

TEST_P(HotSyncBesideClerksTest, TheOdbcBuildsChalkMarksTakeTheirTurnBesideAnotherProgramsSave) {
  HotSyncBesideASave("TarnwickCNodbc", true);
}

TEST_P(HotSyncBesideClerksTest, TheFileBuildsChalkMarksTakeTheirTurnBesideAnotherProgramsSave) {
  HotSyncBesideASave("TarnwickCN", true);
}

INSTANTIATE_TEST_SUITE_P(, HotSyncBesideClerksTest, ::testing::Values(ado::Backend::SQLite), ::tw::test::BackendName);

}  // namespace
}  // namespace tw::conduit::test
