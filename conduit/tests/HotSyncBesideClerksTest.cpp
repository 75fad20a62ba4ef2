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
#include "conduit/tests/OtherProgram.h"
#include "testsupport/OpenHeld.h"
#include "platform/ado/ConnectionString.h"
#include "platform/odbc/Database.h"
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

  // What the handheld holds in each case of a step that reads it before its database work.
  enum class Holds { Citations, ChalkMarks, Books };

  // The HotSync held at its first handheld record read (a cradle link that has not yet handed
  // the record over): a clerk's save through SQLite, with no wait at all, lands meanwhile;
  // once the read goes on the HotSync ends well and stores each record once.
  void SaveBesideAHandheldRead(const std::string& plugin, Holds holds) {
    using tw::test::SampleChalk;
    using tw::test::SampleCitation;
    const auto layout = plugin == "TarnwickCN" ? tw::test::RecordLayout::Older : tw::test::RecordLayout::Current;
    tw::test::HandheldBook book;
    book.uniqueId = 1;
    book.book = 9001;  // one of the free books, taken up by the usage pass
    book.seqFrom = 1;
    book.seqThru = 50;
    book.highestSeq = 3;
    book.lastDateUsed = 20260309;
    book.primaryReserve = 1;
    tw::test::WriteHandheld(
        HandheldDir(), kBesideUser, kBesideUserId,
        holds == Holds::Citations ? std::vector<tw::test::HandheldCitation>{SampleCitation(0), SampleCitation(1)}
                                  : std::vector<tw::test::HandheldCitation>{},
        holds == Holds::ChalkMarks ? std::vector<tw::test::HandheldChalk>{SampleChalk(0), SampleChalk(1)}
                                   : std::vector<tw::test::HandheldChalk>{},
        holds == Holds::Books ? std::vector<tw::test::HandheldBook>{book} : std::vector<tw::test::HandheldBook>{},
        layout);
    // Only this step's records are on the handheld: its first record read is the run's first.
    const fs::path gate = temp / "record-read";
    std::ofstream(gate) << "";
    ::setenv("TARNWICK_TEST_HANDHELD_READ_GATE", gate.c_str(), 1);
    std::unique_ptr<HotSyncProgram> hotsync;  // ended only once its open is let go
    OpenHeld held(gate);
    if (!held.ready()) GTEST_SKIP() << "this system cannot hold a file's open (fanotify)";
    hotsync = std::make_unique<HotSyncProgram>(HandheldDir(), PluginPath(plugin), temp / (plugin + ".log"),
                                               "2026-03-10 09:31:00");
    ::unsetenv("TARNWICK_TEST_HANDHELD_READ_GATE");
    if (!held.Wait(std::chrono::minutes(1))) {
      held.Release();
      FAIL() << "the HotSync never read a handheld record: " << hotsync->End().log;
    }
    // No wait: a save that meets the write lock is refused at once.
    const std::string saved = tw::test::CommandOutput(
        "sqlite3 '" + file.string() +
        "' \"BEGIN IMMEDIATE; INSERT INTO Saves (Who) VALUES ('clerk'); COMMIT; SELECT 'saved';\" 2>&1");
    held.Release();
    const Ran ran = hotsync->End();

    EXPECT_EQ(saved, "saved") << "the clerk's save waited for the handheld";
    EXPECT_TRUE(ran.ended) << ran.log;
    EXPECT_EQ(ran.status, 0) << ran.log;
    EXPECT_EQ(Number("select count(*) from Saves where Who = 'clerk'"), 1);
    switch (holds) {
      case Holds::Citations:
        EXPECT_EQ(Number("select count(*) from citation"), 2) << ran.log;
        break;
      case Holds::ChalkMarks:
        EXPECT_EQ(Number("select count(*) from echalk"), 2) << ran.log;
        break;
      case Holds::Books:
        EXPECT_EQ(Number("select HighestSeq from book where Book = 9001"), 3) << ran.log;
        break;
    }
  }

  // The sqlite3 shell holding the write lock in a transaction it began, having run `then`
  // in it; waited for (up to a minute) until it says so. Its begin waits for a look of
  // another program's to end. Null when it never said so (the failure is recorded).
  std::unique_ptr<OtherProgram> HoldWriteLock(const std::string& then) {
    auto shell = std::make_unique<OtherProgram>(
        std::vector<std::string>{"sqlite3", "-bail", "-cmd", ".timeout 60000", file.string()});
    shell->Send("BEGIN IMMEDIATE;\n" + then + "SELECT 'began';\n");
    if (shell->WaitForLine("began", std::chrono::minutes(1))) return shell;
    ADD_FAILURE() << "the other program never took the write lock: " << shell->Output();
    return nullptr;
  }

  // The desktop's database layer at `work` on the test's database ("long-statement", "save").
  std::unique_ptr<OtherProgram> DesktopWork(const std::string& work) {
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "desktop-work";
    return std::make_unique<OtherProgram>(std::vector<std::string>{program.string(), file.string(), work});
  }

  enum class LongWork {
    WritesAsItGoes,  // the sqlite3 shell, writing rows whose pages go into the -wal
    OneStatement,    // the desktop's database layer, in one statement that writes nothing
  };

  // Three HotSyncs (of both builds) started while `kind` of long work holds the write lock past
  // their bound: none ends meanwhile; once the work ends (its commit, or its end by a
  // signal), each ends well and every citation is stored once.
  void HotSyncsBesideALongWork(LongWork kind) {
    constexpr int kHotSyncs = 3, kCitations = 300;
    constexpr auto kBound = std::chrono::seconds(odbc::Database::kSQLiteLockWaitSeconds);
    for (int k = 0; k < kHotSyncs; ++k) {
      const std::string user = "Unit Turn " + std::to_string(k);
      AddHandheld(user);
      std::vector<tw::test::HandheldCitation> citations;
      for (int i = 0; i < kCitations; ++i) citations.push_back(tw::test::SampleCitation(k * 1000 + i));
      tw::test::WriteHandheld(temp / ("turn" + std::to_string(k)), user, 90 + k, citations, {}, {});
    }
    for (int i = 0; i < 2 * kHotSyncs; ++i)
      Db()->Execute("insert into book (Book, SeqFrom, SeqThru, HighestSeq, LastHandheldID, PrimaryReserve, AgencyID, "
                    "DeletedRecord) values (" + std::to_string(9101 + i) + ", 1, 50, 0, 0, 0, 0, 0)");

    std::unique_ptr<OtherProgram> work;
    if (kind == LongWork::WritesAsItGoes) {
      // Its pages spill into the -wal as it goes.
      work = HoldWriteLock("PRAGMA cache_size = 10;\n");
      if (!work) return;
    } else {
      work = DesktopWork("long-statement");
      ASSERT_TRUE(work->WaitForLine("began", std::chrono::minutes(1)))
          << "the long statement never took the write lock: " << work->Output();
    }
    std::vector<std::unique_ptr<HotSyncProgram>> hotsyncs;
    for (int k = 0; k < kHotSyncs; ++k)
      hotsyncs.push_back(std::make_unique<HotSyncProgram>(temp / ("turn" + std::to_string(k)),
                                                          PluginPath(k % 2 ? "TarnwickCN" : "TarnwickCNodbc"),
                                                          temp / ("turn" + std::to_string(k) + ".log"),
                                                          "2026-03-10 09:31:00"));
    // Held past the HotSyncs' bound from their start, moving on.
    const auto start = std::chrono::steady_clock::now();
    bool anyEnded = false;
    for (int n = 0; !anyEnded && std::chrono::steady_clock::now() - start < kBound + std::chrono::seconds(3); ++n) {
      if (kind == LongWork::WritesAsItGoes)
        work->Send("INSERT INTO Saves (Who) VALUES (hex(randomblob(20000)) || '" + std::to_string(n) + "');\n");
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      for (auto& hotsync : hotsyncs) anyEnded = anyEnded || hotsync->Ended();
    }
    if (kind == LongWork::WritesAsItGoes) {
      work->Send("COMMIT;\n");
      EXPECT_EQ(work->End(std::chrono::minutes(1)), 0) << work->Output();
      EXPECT_GT(Number("select count(*) from Saves"), 0);
    } else {
      work->Kill();
    }

    EXPECT_FALSE(anyEnded) << "a HotSync ended while the long work held the write lock";
    for (int k = 0; k < kHotSyncs; ++k) {
      const Ran ran = hotsyncs[k]->End();
      EXPECT_TRUE(ran.ended) << ran.log;
      EXPECT_EQ(ran.status, 0) << ran.log;
      EXPECT_EQ(ran.log.find("busy"), std::string::npos) << ran.log;
    }
    EXPECT_EQ(Number("select count(*) from citation"), kHotSyncs * kCitations);
    EXPECT_EQ(Number("select count(*) from (select Book, Citation from citation group by Book, Citation having "
                     "count(*) > 1) twice"),
              0);
  }

  fs::path file;
};

TEST_P(HotSyncBesideClerksTest, AClerksSaveNeverWaitsForAHandheldRecordRead) {
  struct Case {
    const char* plugin;
    Holds holds;
  };
  const Case cases[] = {
      {"TarnwickCNodbc", Holds::Citations}, {"TarnwickCN", Holds::Citations},
      {"TarnwickCNodbc", Holds::ChalkMarks}, {"TarnwickCN", Holds::ChalkMarks},
      {"TarnwickCNodbc", Holds::Books},     {"TarnwickCN", Holds::Books},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.plugin) + " " + std::to_string(static_cast<int>(c.holds)));
    Db()->Execute("delete from citation");
    Db()->Execute("delete from echalk");
    Db()->Execute("delete from Saves");
    Db()->Execute("delete from book");
    Db()->Execute("update handheld set LastSyncDate = null");
    AddFreeBooks();
    fs::remove_all(HandheldDir());
    SaveBesideAHandheldRead(c.plugin, c.holds);
    if (HasFatalFailure() || IsSkipped()) return;
  }
}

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

// A large import stores its citations in parts, each its own transaction: held at a record set
// aside in its second part, the HotSync has committed the first part whole (other programs
// have had their turn in between), and once let go it stores every citation once.
TEST_P(HotSyncBesideClerksTest, ALargeImportCommitsItsPartsAsItGoes) {
  constexpr int kCitations = 1200, kNoDay = 1100;
  std::vector<tw::test::HandheldCitation> citations;
  for (int i = 0; i < kCitations; ++i) citations.push_back(tw::test::SampleCitation(i));
  citations[kNoDay].citDate = 20261340;  // a month 13: set aside
  tw::test::WriteHandheld(HandheldDir(), kBesideUser, kBesideUserId, citations, {}, {});
  const fs::path quarantine = temp / "data" / "hotsync-quarantine";
  fs::create_directories(quarantine);
  fs::permissions(quarantine, fs::perms::owner_all, fs::perm_options::replace);

  std::unique_ptr<HotSyncProgram> hotsync;  // ended only once its open is let go
  OpenHeld held(quarantine);
  if (!held.ready()) GTEST_SKIP() << "this system cannot hold a file's open (fanotify)";
  hotsync = std::make_unique<HotSyncProgram>(HandheldDir(), PluginPath("TarnwickCNodbc"), temp / "parts.log",
                                             "2026-03-10 09:31:00");
  if (!held.Wait(std::chrono::minutes(1))) {
    held.Release();
    FAIL() << "the HotSync never set the record aside: " << hotsync->End().log;
  }
  const int32_t committed = Number("select count(*) from citation");
  held.Release();
  const Ran ran = hotsync->End();

  EXPECT_EQ(committed, 1000);
  EXPECT_TRUE(ran.ended) << ran.log;
  EXPECT_EQ(ran.status, 0) << ran.log;
  EXPECT_EQ(Number("select count(*) from citation"), kCitations - 1);
  EXPECT_EQ(Number("select count(*) from (select Book, Citation from citation group by Book, Citation having "
                   "count(*) > 1) twice"),
            0);
}

// A clerk's save that meets a large import's part waits for a part, not for the whole import:
// the import leaves the write lock free between its parts long enough for the save, waiting as
// the desktop program waits, to take its turn. Held in its first part (at a record set aside)
// with the save waiting, the HotSync is let go: the save lands between two parts, never inside
// one, and long before the import's end. Which pause it takes depends on when the machine runs
// the waiting program: at once on an idle one (after the first part), or a pause or two later
// on a busy one, where a twentieth of a second may pass before it looks again.
TEST_P(HotSyncBesideClerksTest, AClerksSaveBesideALargeImportWaitsForAPartNotForAll) {
  constexpr int kPart = 1000, kCitations = 8 * kPart, kNoDay = kPart / 2;
  std::vector<tw::test::HandheldCitation> citations;
  for (int i = 0; i < kCitations; ++i) citations.push_back(tw::test::SampleCitation(i));
  citations[kNoDay].citDate = 20261340;  // a month 13: set aside
  tw::test::WriteHandheld(HandheldDir(), kBesideUser, kBesideUserId, citations, {}, {});
  const fs::path quarantine = temp / "data" / "hotsync-quarantine";
  fs::create_directories(quarantine);
  fs::permissions(quarantine, fs::perms::owner_all, fs::perm_options::replace);

  std::unique_ptr<HotSyncProgram> hotsync;  // ended only once its open is let go
  OpenHeld held(quarantine);
  if (!held.ready()) GTEST_SKIP() << "this system cannot hold a file's open (fanotify)";
  hotsync = std::make_unique<HotSyncProgram>(HandheldDir(), PluginPath("TarnwickCNodbc"), temp / "turns.log",
                                             "2026-03-10 09:31:00");
  if (!held.Wait(std::chrono::minutes(1))) {
    held.Release();
    FAIL() << "the HotSync never set the record aside: " << hotsync->End().log;
  }
  const std::unique_ptr<OtherProgram> save = DesktopWork("save");
  const bool saving = save->WaitForLine("saving", std::chrono::minutes(1));
  bool waited = false;
  for (int tries = 0; tries < 6000 && saving && !waited; ++tries) {
    waited = WaitsForALock(save->pid());
    if (!waited) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  held.Release();
  const bool saved = save->WaitForLine("saved", std::chrono::minutes(1));
  const Ran ran = hotsync->End();

  ASSERT_TRUE(waited) << "the save never waited for the HotSync: " << save->Output();
  EXPECT_TRUE(saved) << save->Output();
  EXPECT_TRUE(ran.ended) << ran.log;
  EXPECT_EQ(ran.status, 0) << ran.log;
  EXPECT_EQ(Number("select count(*) from citation"), kCitations - 1);
  // Whole parts stored when the save landed (the first without its record set aside), the
  // last not among them: it did not wait for the import to end.
  const int32_t stored = Number("select Who from Saves");
  EXPECT_EQ(stored % kPart, kPart - 1) << stored << " citations stored when the save landed: within a part";
  EXPECT_LT(stored, kCitations - kPart) << stored << " citations stored when the save landed: after the import";
}

// Another program's long work holds the write lock in one transaction for longer than a
// HotSync waits for a program that moves nothing on, and moves on all the while; three
// HotSyncs start meanwhile. Each waits while the work moves on, then takes its turn beside the
// others: all end well, every citation stored once.
TEST_P(HotSyncBesideClerksTest, HotSyncsBesideEachOtherAndBesideALongWorkThatMovesOnAllEndWell) {
  HotSyncsBesideALongWork(LongWork::WritesAsItGoes);
}

// The same beside the desktop's database layer running one statement that writes nothing for
// longer than that (a read of every citation, a sort): the statement shows that it moves on.
TEST_P(HotSyncBesideClerksTest, HotSyncsBesideALongStatementOfTheDesktopAllEndWell) {
  HotSyncsBesideALongWork(LongWork::OneStatement);
}

// A HotSync whose first write (the handheld's LastSyncDate, a statement on its own) meets
// another program's write lock that moves nothing on: it waits its bound and says so in the
// README's words, in its log and in hotsync's last line, having written nothing.
TEST_P(HotSyncBesideClerksTest, AFirstWriteThatMeetsALockThatNeverMovesSaysSoInWords) {
  tw::test::WriteHandheld(HandheldDir(), kBesideUser, kBesideUserId, {tw::test::SampleCitation(0)}, {}, {});
  const std::unique_ptr<OtherProgram> work = HoldWriteLock("INSERT INTO Saves (Who) VALUES ('held');\n");
  if (!work) return;
  HotSyncProgram hotsync(HandheldDir(), PluginPath("TarnwickCNodbc"), temp / "held.log", "2026-03-10 09:31:00");
  const Ran ran = hotsync.End();
  work->Send("COMMIT;\n");
  EXPECT_EQ(work->End(std::chrono::minutes(1)), 0) << work->Output();
  std::ifstream out(temp / "held.log.out");
  std::ostringstream printed;
  printed << out.rdbuf();

  const std::string words = "Another program kept the database busy for longer than " +
                            std::to_string(odbc::Database::kSQLiteLockWaitSeconds) +
                            " seconds; nothing was written. Try again when it has finished";
  EXPECT_TRUE(ran.ended) << ran.log;
  EXPECT_EQ(ran.status, 1) << ran.log;
  EXPECT_NE(ran.log.find("update handheld set LastSyncDate"), std::string::npos) << ran.log;
  EXPECT_NE(ran.log.find(words), std::string::npos) << ran.log;
  EXPECT_NE(printed.str().find("returned -3 (" + words + ")"), std::string::npos) << printed.str();
  EXPECT_EQ(Number("select count(*) from handheld where HandheldID = 'Unit Beside' and LastSyncDate is not null"), 0);
  EXPECT_EQ(Number("select count(*) from citation"), 0);
}

INSTANTIATE_TEST_SUITE_P(, HotSyncBesideClerksTest, ::testing::Values(ado::Backend::SQLite), ::tw::test::BackendName);

}  // namespace
}  // namespace tw::conduit::test
