// Two units that carry the same citations (or one HotSync user's same chalk marks) HotSynced
// at once, by two stand-in HotSync Manager programs on each backend: every citation and mark
// is stored once, the second copy skipped in words, and both HotSyncs end well; a clerk's save
// numbering a citation of a book the HotSync is storing waits for it.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "broker/BrokerTransaction.h"
#include "broker/LibraryState.h"
#include "broker/ObjVal.h"
#include "common/Requests.h"
#include "common/Variant.h"
#include "conduit/tests/ConduitFixture.h"
#include "conduit/tests/HotSyncProgram.h"
#include "testsupport/HandheldGenerator.h"
#include "testsupport/OpenHeld.h"

namespace tw::conduit::test {
namespace {

namespace fs = std::filesystem;
using tw::test::HandheldChalk;
using tw::test::HandheldCitation;
using tw::test::SampleChalk;
using tw::test::SampleCitation;

constexpr const char* kTwinsRunAt = "2026-03-10 09:31:00";
constexpr const char* kCitationsTwice =
    "select count(*) from (select Book, Citation from citation group by Book, Citation having count(*) > 1) twice";
constexpr const char* kMarksTwice =
    "select count(*) from (select HandheldID, Sequence, EncounterDate, EncounterTime from echalk group by "
    "HandheldID, Sequence, EncounterDate, EncounterTime having count(*) > 1) twice";

class HotSyncsOfTheSameCitationsTest : public ConduitTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ConduitTest::SetUp());
    // Free books, so that each unit's book exchange ends well.
    AddFreeBooks(8);
  }

  // A HotSync of the unit in folder `unit` started now, at the moment `now` by its clock.
  std::unique_ptr<HotSyncProgram> Start(const std::string& unit, const char* now = kTwinsRunAt) {
    return std::make_unique<HotSyncProgram>(temp / unit, PluginPath("TarnwickCNodbc"), temp / (unit + ".log"), now);
  }

  // What hotsync printed to the one who ran it.
  std::string Printed(const std::string& unit) {
    std::ifstream in(temp / (unit + ".log.out"));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // A HotSync that ended by itself, well, with the closing words.
  void EndedWell(const Ran& ran, const std::string& unit) {
    EXPECT_TRUE(ran.ended) << ran.log;
    EXPECT_EQ(ran.status, 0) << ran.log << Printed(unit);
    EXPECT_NE(Printed(unit).find("HotSync done"), std::string::npos) << Printed(unit);
  }

  // Whether the HotSync `pid` waits for a lock that another program holds: a session that
  // waits for a lock on the server, or, on SQLite, a program that sleeps between its tries
  // for the write lock.
  bool WaitsForALock(pid_t pid) {
    if (GetParam() == ado::Backend::PostgreSQL)
      return Number("select count(*) from pg_locks where not granted and database = "
                    "(select oid from pg_database where datname = current_database())") > 0;
    std::error_code ec;
    for (fs::directory_iterator task("/proc/" + std::to_string(pid) + "/task", ec), end; !ec && task != end;
         task.increment(ec)) {
      std::ifstream in(task->path() / "wchan");
      std::string where;
      in >> where;
      if (where.find("nanosleep") != std::string::npos) return true;
    }
    return false;
  }
};

// Two units carrying the same 1,500 citations (two parts of the import each) HotSynced at
// once: each citation stored once, and both HotSyncs end well.
TEST_P(HotSyncsOfTheSameCitationsTest, TwoUnitsHotSyncedAtOnceStoreEachCitationOnce) {
  constexpr int kCitations = 1500;
  std::vector<HandheldCitation> citations;
  for (int i = 0; i < kCitations; ++i) citations.push_back(SampleCitation(i));
  const std::string units[] = {"unit-one", "unit-two"};
  for (int k = 0; k < 2; ++k) {
    const std::string user = "Unit Twin " + std::to_string(k);
    AddHandheld(user);
    tw::test::WriteHandheld(temp / units[k], user, 60 + k, citations, {}, {});
  }

  std::unique_ptr<HotSyncProgram> hotsyncs[] = {Start(units[0]), Start(units[1])};
  const Ran ran[] = {hotsyncs[0]->End(), hotsyncs[1]->End()};

  for (int k = 0; k < 2; ++k) EndedWell(ran[k], units[k]);
  EXPECT_EQ(Number("select count(*) from citation"), kCitations);
  EXPECT_EQ(Number(kCitationsTwice), 0);
}

// What the units carry in each case, and the table that receives it.
enum class TwinsCarry { Citations, ChalkMarks };

struct TwinCase {
  const char* name;
  TwinsCarry carries;
};

// The first unit's HotSync is held inside its import's first part, its looks made and its
// first rows stored but not committed (at a record set aside, which opens a file of the
// quarantine folder); the second unit, carrying the same records, is HotSynced meanwhile and
// waits for the first's commit. Once the first goes on, both end well, every record is stored
// once, and the second says in its log that it skipped what the first stored.
TEST_P(HotSyncsOfTheSameCitationsTest, ASecondUnitWaitsForTheFirstsPartAndSkipsWhatItStored) {
  if (::geteuid() != 0) GTEST_SKIP() << "holding a program at a point of its work needs root";
  const TwinCase cases[] = {{"citations", TwinsCarry::Citations}, {"chalk marks", TwinsCarry::ChalkMarks}};
  for (const TwinCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool chalk = c.carries == TwinsCarry::ChalkMarks;
    const std::string prefix = chalk ? "chalk-" : "citations-";
    const std::string units[] = {prefix + "first", prefix + "second"};
    // Chalk marks are stamped with the HotSync user: both units are the same user's.
    const std::string users[] = {prefix + "Unit A", chalk ? prefix + "Unit A" : prefix + "Unit B"};
    AddHandheld(users[0]);
    if (!chalk) AddHandheld(users[1]);
    constexpr int kRecords = 40, kSetAside = 30;
    std::vector<HandheldCitation> citations;
    std::vector<HandheldChalk> marks;
    for (int i = 0; i < kRecords; ++i) {
      if (chalk) {
        marks.push_back(SampleChalk(i));
        if (i == kSetAside) marks.back().encounterDate = 20261340;  // a month 13
      } else {
        citations.push_back(SampleCitation(i));
        if (i == kSetAside) citations.back().citDate = 20261340;
      }
    }
    for (int k = 0; k < 2; ++k) tw::test::WriteHandheld(temp / units[k], users[k], 70 + k, citations, marks, {});
    const fs::path quarantine = temp / "data" / "hotsync-quarantine";
    fs::create_directories(quarantine);
    fs::permissions(quarantine, fs::perms::owner_all, fs::perm_options::replace);

    std::unique_ptr<HotSyncProgram> first, second;  // ended only once the open is let go
    tw::test::OpenHeld held(quarantine);
    if (!held.ready()) GTEST_SKIP() << "this system cannot hold a file's open (fanotify)";
    first = Start(units[0]);
    if (!held.Wait(std::chrono::minutes(1))) {
      held.Release();
      FAIL() << "the first HotSync never set its record aside: " << first->End().log;
    }
    // The marks come in on a HotSync user's first HotSync of a day: the second unit's is the
    // next day's first.
    second = Start(units[1], chalk ? "2026-03-11 09:31:00" : kTwinsRunAt);
    bool waited = false;
    for (int tries = 0; tries < 6000 && !waited && !second->Ended(); ++tries) {
      waited = WaitsForALock(second->pid());
      if (!waited) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    held.Release();
    const Ran ran[] = {first->End(), second->End()};

    EXPECT_TRUE(waited) << "the second HotSync did not wait for the first: " << ran[1].log;
    for (int k = 0; k < 2; ++k) EndedWell(ran[k], units[k]);
    EXPECT_EQ(Number(chalk ? "select count(*) from echalk" : "select count(*) from citation"), kRecords - 1);
    EXPECT_EQ(Number(chalk ? kMarksTwice : kCitationsTwice), 0);
    EXPECT_NE(ran[1].log.find(chalk ? "is already stored; skipped" : "already stored, skipped"), std::string::npos)
        << ran[1].log;
    Db()->Execute("delete from citation");
    Db()->Execute("delete from echalk");
  }
}

// A clerk's save asks for a book's next number while a HotSync is storing citations of that
// book (held inside its part, the citations stored but not committed): the save waits for the
// part and then numbers after what it stored, so that no number is given twice.
TEST_P(HotSyncsOfTheSameCitationsTest, ASavesNextNumberWaitsForAHotSyncStoringTheBook) {
  if (::geteuid() != 0) GTEST_SKIP() << "holding a program at a point of its work needs root";
  constexpr int kRecords = 40, kSetAside = 30, kBook = 5000;  // numbers 1 to 25 of the book, then 5001
  Db()->Execute("insert into book (Book, SeqFrom, SeqThru, HighestSeq, LastHandheldID, PrimaryReserve, AgencyID, "
                "DeletedRecord) values (" + std::to_string(kBook) + ", 1, 50, 0, 0, 1, 0, 0)");
  AddHandheld("Unit Beside A Desk");
  std::vector<HandheldCitation> citations;
  for (int i = 0; i < kRecords; ++i) citations.push_back(SampleCitation(i));
  citations[kSetAside].citDate = 20261340;  // a month 13
  tw::test::WriteHandheld(temp / "desk", "Unit Beside A Desk", 80, citations, {}, {});
  const fs::path quarantine = temp / "data" / "hotsync-quarantine";
  fs::create_directories(quarantine);
  fs::permissions(quarantine, fs::perms::owner_all, fs::perm_options::replace);

  std::unique_ptr<HotSyncProgram> hotsync;  // ended only once the open is let go
  tw::test::OpenHeld held(quarantine);
  if (!held.ready()) GTEST_SKIP() << "this system cannot hold a file's open (fanotify)";
  hotsync = Start("desk");
  if (!held.Wait(std::chrono::minutes(1))) {
    held.Release();
    FAIL() << "the HotSync never set its record aside: " << hotsync->End().log;
  }

  std::atomic<bool> begun{false}, done{false};
  int32_t next = -1;
  std::thread desk([&] {
    {
      std::shared_ptr<Broker> broker = Broker::Create();
      tw::test::RecordingListener listener;
      broker->SetListener(&listener);
      if (broker->Request(bkrDB_Open, {Variant(database.connectionString())}).TypeName() == "Connection") {
        begun = true;
        BrokerTransaction save(*broker);
        if (auto number = broker->Request(bkrBook_NextSeq, {Variant(kBook)}).as<ObjVal>())
          next = static_cast<int32_t>(number->Value().toLong());
        save.Commit();
      }
      broker->SetListener(nullptr);
    }
    LibraryState::Release();
    done = true;
  });
  // Held back: PostgreSQL shows the desk's session waiting for a lock; SQLite lets no second
  // writing transaction begin while the HotSync's is open, so there the desk is held from
  // its save's begin.
  bool waited = false;
  for (int tries = 0; tries < 6000 && !waited && !done; ++tries) {
    waited = GetParam() == ado::Backend::SQLite ? begun.load() : WaitsForALock(hotsync->pid());
    if (!waited) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const bool answeredFirst = done;
  held.Release();
  const Ran ran = hotsync->End();
  desk.join();

  EXPECT_FALSE(answeredFirst) << "the save's next number did not wait for the HotSync: " << next;
  EndedWell(ran, "desk");
  EXPECT_EQ(next, 26);
}

TARNWICK_CONDUIT_BACKENDS(HotSyncsOfTheSameCitationsTest);

}  // namespace
}  // namespace tw::conduit::test
