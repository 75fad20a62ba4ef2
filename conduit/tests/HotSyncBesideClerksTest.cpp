// A HotSync run by the stand-in HotSync Manager program while another program commits to the
// embedded database between an import step's first read and its first write: the HotSync
// takes its turn beside the clerks instead of failing, on both builds.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "conduit/tests/ConduitFixture.h"
#include "conduit/tests/HotSyncProgram.h"
#include "testsupport/OpenHeld.h"
#include "platform/ado/ConnectionString.h"
#include "platform/palm/PdbFile.h"
#include "testsupport/CommandOutput.h"
#include "testsupport/HandheldGenerator.h"

namespace tw::conduit::test {
namespace {

using tw::test::OpenHeld;
namespace fs = std::filesystem;

constexpr const char* kBesideUser = "Unit Beside";
constexpr uint32_t kBesideUserId = 77;

class HotSyncBesideClerksTest : public ConduitTest {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "holding a program at a point of its work needs root";
    ASSERT_NO_FATAL_FAILURE(ConduitTest::SetUp());
    AddHandheld(kBesideUser);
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
      tw::test::WriteHandheld(HandheldDir(), kBesideUser, kBesideUserId, {}, {SampleChalk(0)}, {}, layout);
    else
      tw::test::WriteHandheld(HandheldDir(), kBesideUser, kBesideUserId, {SampleCitation(0)}, {}, {}, layout);
    const hotsync::HotSyncReport first = HotSync(plugin);
    const std::string table = chalk ? "echalk" : "citation";
    ASSERT_EQ(Number("select count(*) from " + table), 1) << ::testing::PrintToString(LogTexts(first));

    // A month 13: set aside, which opens a file of the quarantine folder.
    tw::test::HandheldCitation noDay = SampleCitation(1);
    noDay.citDate = 20261340;
    tw::test::HandheldChalk noMoment = SampleChalk(1);
    noMoment.encounterDate = 20261340;
    if (chalk)
      tw::test::WriteHandheld(HandheldDir(), kBesideUser, kBesideUserId, {},
                              {SampleChalk(0), noMoment, SampleChalk(2), SampleChalk(3)}, {}, layout);
    else
      tw::test::WriteHandheld(HandheldDir(), kBesideUser, kBesideUserId,
                              {SampleCitation(0), noDay, SampleCitation(2), SampleCitation(3)}, {}, {}, layout);
    const fs::path quarantine = temp / "data" / "hotsync-quarantine";
    fs::create_directories(quarantine);
    fs::permissions(quarantine, fs::perms::owner_all, fs::perm_options::replace);

    std::unique_ptr<HotSyncProgram> hotsync;  // ended only once its open is let go
    OpenHeld held(quarantine);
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

  // Whether the program sleeps between two tries for a lock.
  static bool WaitsForALock(pid_t pid) {
    std::error_code ec;
    for (fs::directory_iterator task("/proc/" + std::to_string(pid) + "/task", ec), end; !ec && task != end;
         task.increment(ec)) {
      std::ifstream in(task->path() / "wchan");
      std::string where;
      in >> where;
      for (const char* sleep : {"nanosleep", "select", "poll"})
        if (where.find(sleep) != std::string::npos) return true;
    }
    return false;
  }

  // A clerk's save of an officer the handheld holds, and whose change mark is set already,
  // made beside the push: the clerk holds the write lock with the row and its mark written but
  // not committed while the HotSync opens the handheld's officers, and commits once the HotSync
  // waits for the lock. The handheld has the change after this HotSync or the next, and the
  // mark is cleared only once it has.
  void ChangeBesideThePush(const std::string& plugin) {
    const auto layout = plugin == "TarnwickCN" ? tw::test::RecordLayout::Older : tw::test::RecordLayout::Current;
    tw::test::WriteHandheld(HandheldDir(), kBesideUser, kBesideUserId, {}, {}, {}, layout);
    AddFreeBooks();
    Db()->Execute(
        "INSERT INTO officer (AgencyID, Badge, FName, LName, Password, DeletedRecord, AuthType0) "
        "VALUES (3, '301', 'Ann', 'Firstname', 'pw-301', 0, 1)");
    const std::string id = std::to_string(Number("select max(UniqueID) from officer"));
    const std::string mark = "update hhmodofficer set ModiAttrib = 1 where Tabl = 'officer' and PCUID = " + id;
    const fs::path officers = HandheldDir() / "Officer-Tarnwick.pdb";
    auto holds = [&](const std::string& name) {
      const palm::PdbFile db = palm::PdbFile::load(officers);
      return std::any_of(db.records.begin(), db.records.end(), [&](const palm::PdbRecord& r) {
        return std::string(r.data.begin(), r.data.end()).find(name) != std::string::npos;
      });
    };
    const hotsync::HotSyncReport first = HotSync(plugin);
    ASSERT_TRUE(fs::exists(officers)) << ::testing::PrintToString(LogTexts(first));
    ASSERT_TRUE(holds("Firstname"));
    // Saved and marked before the HotSync, so that the officer is sent again.
    Db()->Execute("update officer set LName = 'Earlier' where UniqueID = " + id);
    Db()->Execute(mark);

    std::unique_ptr<HotSyncProgram> hotsync;  // ended only once its open is let go
    OpenHeld held(officers);
    if (!held.ready()) GTEST_SKIP() << "this system cannot hold a file's open (fanotify)";
    hotsync = std::make_unique<HotSyncProgram>(HandheldDir(), PluginPath(plugin), temp / (plugin + ".log"),
                                               "2026-03-10 09:31:00");
    if (!held.Wait(std::chrono::minutes(1))) {
      held.Release();
      FAIL() << "the HotSync never opened the handheld's officers: " << hotsync->End().log;
    }
    // The clerk's save as the desktop's editor makes it, the row then its mark, left open.
    FILE* clerk = ::popen(("sqlite3 -cmd '.timeout 60000' '" + file.string() + "' >/dev/null 2>&1").c_str(), "w");
    ASSERT_NE(clerk, nullptr);
    const std::string save =
        "BEGIN IMMEDIATE;\nupdate officer set LName = 'Meanwhile' where UniqueID = " + id + ";\n" + mark + ";\n";
    std::fputs(save.c_str(), clerk);
    std::fflush(clerk);
    bool locked = false;
    for (int tries = 0; tries < 3000 && !locked; ++tries) {
      locked = WriteLockTaken();
      if (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    held.Release();
    bool waited = false;
    for (int tries = 0; tries < 6000 && locked && !waited && !hotsync->Ended(); ++tries) {
      waited = WaitsForALock(hotsync->pid());
      if (!waited) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::fputs("COMMIT;\n", clerk);
    const int clerkEnd = ::pclose(clerk);
    const Ran ran = hotsync->End();

    ASSERT_TRUE(locked) << "the clerk's save never took the write lock";
    EXPECT_TRUE(waited) << "the HotSync never waited for the clerk's save: " << ran.log;
    EXPECT_EQ(clerkEnd, 0);
    EXPECT_TRUE(ran.ended) << ran.log;
    EXPECT_EQ(ran.status, 0) << ran.log;
    EXPECT_EQ(Number("select count(*) from officer where LName = 'Meanwhile'"), 1);
    const bool now = holds("Meanwhile");
    EXPECT_TRUE(now || Number("select ModiAttrib from hhmodofficer where PCUID = " + id) == 1)
        << "the change is neither on the handheld nor marked for the next HotSync";

    HotSync(plugin);
    EXPECT_TRUE(holds("Meanwhile")) << "sent by the HotSync beside the save: " << now;
    EXPECT_FALSE(holds("Earlier"));
    EXPECT_EQ(Number("select ModiAttrib from hhmodofficer where PCUID = " + id), 0);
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

TEST_P(HotSyncBesideClerksTest, TheOdbcBuildsPushLosesNoChangeSavedBesideIt) { ChangeBesideThePush("TarnwickCNodbc"); }

TEST_P(HotSyncBesideClerksTest, TheFileBuildsPushLosesNoChangeSavedBesideIt) { ChangeBesideThePush("TarnwickCN"); }

INSTANTIATE_TEST_SUITE_P(, HotSyncBesideClerksTest, ::testing::Values(ado::Backend::SQLite), ::tw::test::BackendName);

}  // namespace
}  // namespace tw::conduit::test
