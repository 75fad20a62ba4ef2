// Archive and purge of closed citations: the ages of the configuration (a missing element,
// the least deletion age), the four closed statuses in order, what the purge clears and
// what it leaves, and the exact logs.
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "broker/BrokerTransaction.h"
#include "broker/CitationLocks.h"
#include "broker/SqlLiterals.h"
#include "common/Clock.h"
#include "common/Enums.h"
#include "common/Error.h"
#include "common/Requests.h"
#include "desktop/processes/tests/ProcessDataTest.h"
#include "broker/LibraryState.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Provider.h"
#include "testsupport/SecondClerk.h"

namespace tw::test {
namespace {

class ArchivePurgeTest : public ProcessDataTest {
 protected:

  /// A citation of `status` issued `age` days before today; `more` adds columns. Answers its number.
  int Citation(int status, int age, const std::map<std::string, std::string>& more = {}) {
    std::map<std::string, std::string> columns = {
        {"Book", "12"}, {"Citation", std::to_string(next_)}, {"Status", std::to_string(status)},
        {"CitDate", SqlDate(Variant::Date(Clock::Today() - age))}, {"Archived", "0"}, {"OwnerLName", "'SMITH'"}};
    for (const auto& [k, v] : more) columns[k] = v;
    InsertCitation(columns);
    return next_++;
  }
  /// The numbers of the citations matching a condition, in order.
  std::vector<int> Numbers(const std::string& condition) {
    std::vector<int> numbers;
    auto rows = Rows("select Citation from citation where " + condition + " order by Citation");
    for (; !rows->Eof(); rows->MoveNext()) numbers.push_back(rows->Fields(0).Value().toLong());
    return numbers;
  }
  void SetDays(int element, int days) {
    db()->Execute("update config set ElementLong = " + std::to_string(days) + ", ElementText = '" +
                  std::to_string(days) + "' where ConfigID = 103 and ElementID = " + std::to_string(element));
  }
  std::unique_ptr<IProcess> MarkOnce(int32_t major) {
    auto process = CreateProcess(major);
    EXPECT_TRUE(process->Mark());
    EXPECT_TRUE(process->Success());
    return process;
  }

  int next_ = 1000;
};

TEST_P(ArchivePurgeTest, ArchiveTakesTheClosedStatusesPastTheirAgeOnce) {
  const int paid = Citation(15, 181), young = Citation(15, 180), voided = Citation(16, 400), crc = Citation(23, 181),
            cancelled = Citation(22, 181), partly = Citation(14, 400), recent = Citation(15, 1), today = Citation(15, 0);
  Citation(15, 300, {{"Archived", "1"}});
  auto archive = MarkOnce(eProcArchive);
  EXPECT_EQ(Numbers("Archived = 1 and Citation <> 1008"), (std::vector<int>{paid, voided, crc, cancelled}));
  EXPECT_EQ(archive->Affected(), 4);
  EXPECT_EQ(archive->Log(), std::string(kStart) +
                                "Archiving Fully Paid\r\nArchiving Voided\r\nArchiving Fully Paid CRC\r\n"
                                "Archiving Cancelled\r\n" +
                                kFinish);

  // Archived rows are never taken again; a missing age is 0 days: everything before today.
  db()->Execute("delete from config where ConfigID = 103 and ElementID = 4");
  archive = MarkOnce(eProcArchive);
  EXPECT_EQ(archive->Affected(), 2);
  EXPECT_EQ(Numbers("Archived = 0"), (std::vector<int>{partly, today}));
  (void)young;
  (void)recent;
}

// Each pass of an archive or a purge names its stretches beside the bar: "Reading the
// citations" before the one statement that sizes its selection, then its own words while its
// rows are written a page at a time; the bar ends full on every pass, an empty one too, so that a
// finished run's dialog shows its last stretch done and never a commit standing unfinished.
TEST_P(ArchivePurgeTest, EachPassNamesItsStretchesAndEndsItsBarFull) {
  Citation(15, 700);
  Citation(16, 700);
  struct Seen : IProcessProgress {
    std::vector<std::string> stretches;
    std::vector<std::string> ends;  // the bar as each stretch ended, "value/max"
    int32_t value = -1, max = -1;
    void UpdateProgress(int32_t v, int32_t m) override { value = v, max = m; }
    void Stretch(const std::string& what) override {
      if (!stretches.empty()) ends.push_back(std::to_string(value) + "/" + std::to_string(max));
      stretches.push_back(what);
      value = max = -1;
    }
  };
  const struct {
    int32_t major;
    std::vector<const char*> lines;
  } cases[] = {
      {eProcArchive, {"Archiving Fully Paid", "Archiving Voided", "Archiving Fully Paid CRC", "Archiving Cancelled"}},
      {eProcPurge,
       {"Removing Owner Info Fully Paid", "Removing Owner Info Voided", "Removing Owner Info Fully Paid CRC",
        "Removing Owner Info Cancelled", "Dropping old Fully Paid", "Dropping old Voided",
        "Dropping old Fully Paid CRC", "Dropping old Cancelled"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.major);
    Seen seen;
    IProcessProgress* previous = SetProcessProgress(&seen);
    MarkOnce(c.major);
    SetProcessProgress(previous);
    seen.Stretch("(end)");
    std::vector<std::string> stretches, full;
    for (const char* line : c.lines) stretches.insert(stretches.end(), {"Reading the citations", line});
    stretches.push_back("(end)");
    EXPECT_EQ(seen.stretches, stretches);
    ASSERT_EQ(seen.ends.size(), c.lines.size() * 2);
    for (size_t i = 1; i < seen.ends.size(); i += 2) {
      const std::string& end = seen.ends[i];
      const size_t slash = end.find('/');
      EXPECT_EQ(end.substr(0, slash), end.substr(slash + 1)) << c.lines[i / 2];
      EXPECT_NE(end.substr(slash + 1), "0") << c.lines[i / 2];
      EXPECT_NE(end.substr(slash + 1), "-1") << c.lines[i / 2];
    }
  }
}

TEST_P(ArchivePurgeTest, PurgeClearsOwnerDataPastItsAgeAndDeletesPastTheLongerOne) {
  const std::string address = "'APT 4'";
  const int cleared = Citation(15, 31, {{"OwnerAddr2", address}, {"OperatorRace", "3"}});
  const int young = Citation(15, 30);
  const int noLastName = Citation(16, 31, {{"OwnerLName", "''"}, {"OwnerAddr1", "'1 MAIN ST'"}});
  const int purged = Citation(22, 31, {{"OwnerLName", "'PURGED'"}});
  const int purgedButAddress = Citation(22, 31, {{"OwnerLName", "'PURGED'"}, {"OwnerCity", "'SALEM'"}});
  const int archived = Citation(23, 200, {{"Archived", "1"}});
  const int partly = Citation(14, 900);
  const int old = Citation(15, 541);
  const int notOld = Citation(15, 540);
  const int oldArchived = Citation(22, 700, {{"Archived", "1"}});
  db()->Execute("insert into Detail (CitationUnique, TransType, TransAmt) values ((select UniqueID from citation "
                "where Citation = " + std::to_string(old) + "), 1, 100)");

  auto purge = MarkOnce(eProcPurge);
  EXPECT_EQ(purge->Log(), std::string(kStart) +
                              "Removing Owner Info Fully Paid\r\nRemoving Owner Info Voided\r\n"
                              "Removing Owner Info Fully Paid CRC\r\nRemoving Owner Info Cancelled\r\n"
                              "Dropping old Fully Paid\r\nDropping old Voided\r\nDropping old Fully Paid CRC\r\n"
                              "Dropping old Cancelled\r\n" +
                              kFinish);
  // Deleted: the two past 540 days, whether archived or not; the others stay.
  EXPECT_EQ(Numbers("1 = 1"), (std::vector<int>{cleared, young, noLastName, purged, purgedButAddress, archived,
                                                 partly, notOld}));
  // Cleared: every row past 30 days holding owner data (the two deleted ones were cleared
  // first), whatever its last name.
  EXPECT_EQ(Numbers("OwnerLName = 'PURGED' and (OwnerAddr2 is null or OwnerAddr2 = '') and "
                    "(OwnerAddr1 is null or OwnerAddr1 = '') and (OwnerCity is null or OwnerCity = '')"),
            (std::vector<int>{cleared, noLastName, purged, purgedButAddress, archived, notOld}));
  EXPECT_EQ(Numbers("OperatorRace = 0"), (std::vector<int>{cleared, noLastName, purgedButAddress, archived, notOld}));
  EXPECT_EQ(Numbers("OwnerLName = 'SMITH'"), (std::vector<int>{young, partly}));
  // Cleared rows: cleared, noLastName, purgedButAddress, archived, notOld, old, oldArchived; deleted: two.
  EXPECT_EQ(purge->Affected(), 9);
  // The transactions of a deleted citation stay.
  EXPECT_EQ(Rows("select count(*) from Detail where TransAmt = 100")->Fields(0).Value().toLong(), 1);

  // A second run finds nothing to clear; a deletion age of 30 is raised to 60.
  SetDays(eDaysDelete, 30);
  const int sixtyOne = Citation(16, 61, {{"OwnerLName", "'PURGED'"}}), sixty = Citation(16, 60);
  purge = MarkOnce(eProcPurge);
  EXPECT_EQ(Numbers("Citation >= " + std::to_string(sixtyOne)), std::vector<int>{sixty});
  EXPECT_EQ(Numbers("Citation = " + std::to_string(notOld)), std::vector<int>{});
  // Cleared: sixty; deleted: sixtyOne, archived and notOld, the closed rows past 60 days.
  EXPECT_EQ(purge->Affected(), 4);
  EXPECT_EQ(Numbers("Citation = " + std::to_string(archived)), std::vector<int>{});
}

// A row the database refuses in the third pass (fully paid CRC) rolls that pass back, shows
// the error and ends the run; the two passes before it stay done.
TEST_P(ArchivePurgeTest, AFailingPassIsRolledBackAndEndsTheRunWithThePassesBeforeItDone) {
  const int paid = Citation(15, 31), voided = Citation(16, 31), crcFirst = Citation(23, 32),
            crcRefused = Citation(23, 31, {{"OwnerCity", "'REFUSED'"}}), cancelled = Citation(22, 31);
  if (GetParam() == ado::Backend::PostgreSQL) {
    db()->Execute("alter table citation add constraint refused check (OwnerCity is distinct from '' or Citation <> " +
                  std::to_string(crcRefused) + ")");
  } else {
    db()->Execute("create trigger refused before update on citation when new.Citation = " +
                  std::to_string(crcRefused) + " begin select raise(abort, 'refused'); end");
  }
  user.Then({"", vbOK});
  auto purge = CreateProcess(eProcPurge);
  EXPECT_FALSE(purge->Mark());
  EXPECT_FALSE(purge->Success());
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(purge->Log(), std::string(kStart) +
                              "Removing Owner Info Fully Paid\r\nRemoving Owner Info Voided\r\n"
                              "Removing Owner Info Fully Paid CRC\r\n" +
                              kFinish);
  EXPECT_EQ(Numbers("OwnerLName = 'PURGED'"), (std::vector<int>{paid, voided}));
  EXPECT_EQ(Numbers("OwnerLName = 'SMITH'"), (std::vector<int>{crcFirst, crcRefused, cancelled}));
  EXPECT_EQ(purge->Affected(), 2);
}

// Another program takes the citations (on a server, the table, locked whole) once a run's
// first pass is stored: the next pass waits until its wait runs out, and the one box says that
// what the passes before it did is saved and the rest is not, never that nothing was saved;
// the run's results keep the same words.
TEST_P(ArchivePurgeTest, APassAfterAStoredPassThatWaitsInVainSaysWhatIsSaved) {
  if (GetParam() == ado::Backend::SQLite)
    GTEST_SKIP() << "on SQLite a pass takes the database's write lock as its transaction begins, before the run "
                    "tells of it";
  std::shared_ptr<ado::Connection> shared = LibraryState::Current().SharedConnection;
  ASSERT_TRUE(shared);
  shared->LockTimeout = 1;
  const struct {
    int32_t major;
    const char* words;
  } cases[] = {
      {eProcArchive, "1 citation archived before the wait is saved, the rest are not. Archive again when it has "
                     "finished."},
      {eProcPurge, "1 citation purged before the wait is saved, the rest are not. Purge again when it has finished."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.major);
    db()->Execute("delete from citation");
    Citation(15, 4000);
    const int voided = Citation(16, 4000);
    auto other = database.open();
    // The second pass's first stretch: the first pass is committed.
    struct Between : IProcessProgress {
      int captions = 0;
      std::shared_ptr<ado::Connection> other;
      void UpdateProgress(int32_t, int32_t) override {}
      void Stretch(const std::string& what) override {
        if (what != clsProcessBase::kReadingCitationsStretch || ++captions != 2) return;
        other->BeginTrans();
        other->Execute("lock table citation in exclusive mode");
      }
    } between;
    between.other = other;
    user.Then({"", vbOK});
    IProcessProgress* previous = SetProcessProgress(&between);
    auto run = CreateProcess(c.major);
    EXPECT_FALSE(run->Mark());
    SetProcessProgress(previous);
    if (other->TransactionLevel() > 0) other->RollbackTrans();
    const std::string words =
        "Another program kept the database busy for longer than 1 second; " + std::string(c.words);
    ASSERT_EQ(user.size(), 1u);
    EXPECT_EQ(user.shown(0).text, words);
    EXPECT_EQ(run->Results(), words);
    EXPECT_EQ(Numbers("Archived = 1 or OwnerLName = 'PURGED'").size(), 1u);
    EXPECT_EQ(Numbers("Citation = " + std::to_string(voided) + " and Archived = 0 and OwnerLName = 'SMITH'"),
              std::vector<int>{voided});
    user.clear();
  }
}

// A returned cheque reopens a fully paid citation (status 14) while the archive or the owner
// purge runs. The cashier holds its transaction open right after its read under the
// citation's lock until the pass has begun and is held back by it (PostgreSQL: the pass's
// session waits for the lock; SQLite: the pass has begun, and its transaction cannot begin
// while the cashier's is open). The reopened citation is left alone, and the pass counts only
// what it changed.
TEST_P(ArchivePurgeTest, ACitationReopenedWhileThePassRunsIsLeftAlone) {
  const struct {
    const char* what;
    int32_t major;
    const char* changed;  // the rows the pass changed
  } cases[] = {
      {"archive", eProcArchive, "Archived = 1"},
      {"owner purge", eProcPurge, "OwnerLName = 'PURGED'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    db()->Execute("delete from citation");
    const int reopened = Citation(15, 200), other = Citation(15, 201);
    const int32_t id = Rows("select UniqueID from citation where Citation = " + std::to_string(reopened))
                           ->Fields(0)
                           .Value()
                           .toLong();
    auto returnCheque = [id](Broker& own) {
      BrokerTransaction transaction(own);
      auto citation = LockCitation(id);
      own.Request(bkrDetail_CitationUnique, {Variant(id)});
      citation->Fields("Status").setValue(Variant(int16_t{eTicketPartiallyPaid}));
      citation->Update();
      transaction.Commit();
    };
    Lineup lineup;
    Clerk cashier(database);
    cashier.Start(lineup, returnCheque, [&] { lineup.Hold(); });
    lineup.WaitUntil([&] { return cashier.read || cashier.done; });
    ASSERT_TRUE(cashier.read.load()) << cashier.failure;
    std::atomic<bool> running{false};
    std::thread releaser([&] {
      lineup.WaitUntil([&] {
        return running && (database.backend() == ado::Backend::SQLite || AnotherSessionWaitsForALock(database));
      });
      lineup.Release();
    });
    auto process = CreateProcess(c.major);
    running = true;
    lineup.Notify();
    EXPECT_TRUE(process->Mark());
    releaser.join();
    cashier.Join();
    EXPECT_EQ(Numbers("Status = 14"), std::vector<int>{reopened});
    EXPECT_EQ(Numbers(c.changed), std::vector<int>{other});
    EXPECT_EQ(process->Affected(), 1);
  }
}

// Many closed citations, written by one statement: `count` of `status` issued `age` days before
// today, numbered from `first`.
class ManyCitationsTest : public ArchivePurgeTest {
 protected:
  void ManyCitations(int count, int status, int age, int first) {
    db()->Execute("with recursive n(i) as (select 0 union all select i + 1 from n where i < " +
                  std::to_string(count - 1) +
                  ") insert into citation (Book, Citation, Status, CitDate, Archived, OwnerLName) select 12, " +
                  std::to_string(first) + " + i, " + std::to_string(status) + ", " +
                  SqlDate(Variant::Date(Clock::Today() - age)) + ", 0, 'SMITH' from n");
  }
  int Count(const std::string& condition) {
    return Rows("select count(*) from citation where " + condition)->Fields(0).Value().toLong();
  }
};

// Refuses every wait for another session's lock: a statement that would wait fails at once,
// having written nothing.
struct NeverWaits : ado::LockWaitWatcher {
  bool Waiting(std::chrono::milliseconds) override { return false; }
  bool Unsure(std::chrono::milliseconds) override { return true; }
  void WaitOver() override {}
};

// A clerk saves beside an archive or a purge of many citations, on a workstation of its own that
// will not wait for any lock. The step's passes read and write a page at a time, each page its
// own transaction: on SQLite the save lands as soon as a page is committed, while the pass still
// has pages to do; on PostgreSQL at once, the clerk's citations outside the page under way never
// held. One of the clerk's citations is the pass's last, which the pass then takes as saved.
TEST_P(ManyCitationsTest, AClerksSaveLandsWhileAPassStillHasPagesToDo) {
  constexpr int kRows = 1200, kFirst = 10000;
  const struct {
    const char* what;
    int32_t major;
    int age;
    const char* during;  // the pass the clerk saves in
    const char* after;   // what the closed citations hold once the step is over (none when it deletes them)
  } cases[] = {
      {"archive", eProcArchive, 200, "Archiving Fully Paid", "Archived = 1"},
      {"owner purge", eProcPurge, 200, "Removing Owner Info Fully Paid", "OwnerLName = 'PURGED'"},
      {"deleting purge", eProcPurge, 600, "Dropping old Fully Paid", nullptr},
  };
  struct SavesBeside : IProcessProgress {
    std::shared_ptr<ado::Connection> clerk;
    std::string save, during, stretch;
    int32_t savedAt = -1, savedOf = -1;
    int refused = 0;
    void Stretch(const std::string& what) override { stretch = what; }
    void UpdateProgress(int32_t value, int32_t max) override {
      if (savedAt >= 0 || stretch != during || value == 0) return;
      try {
        clerk->Execute(save);
      } catch (const Error&) {
        ++refused;
        return;
      }
      savedAt = value;
      savedOf = max;
    }
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    db()->Execute("delete from citation");
    ManyCitations(kRows, 15, c.age, kFirst);
    const int open = Citation(1, 400);
    SavesBeside beside;
    beside.clerk = database.open();
    beside.clerk->SetLockWaitWatcher(std::make_shared<NeverWaits>());
    // Where a wait cannot be told from work, it still ends: the step waits in this very thread.
    beside.clerk->LockTimeout = 10;
    beside.during = c.during;
    beside.save = "update citation set Remarks = 'saved' where Citation in (" + std::to_string(open) + ", " +
                  std::to_string(kFirst + kRows - 1) + ")";
    IProcessProgress* previous = SetProcessProgress(&beside);
    auto process = CreateProcess(c.major);
    const bool marked = process->Mark();
    SetProcessProgress(previous);
    EXPECT_TRUE(marked);
    ASSERT_GT(beside.savedAt, 0) << "refused " << beside.refused << " times";
    EXPECT_LT(beside.savedAt, beside.savedOf) << "refused " << beside.refused << " times";
    if (GetParam() == ado::Backend::PostgreSQL) {
      EXPECT_EQ(beside.refused, 0);
    }
    // The step did all its work, the clerk's save included.
    EXPECT_EQ(Count("Status = 15"), c.after ? kRows : 0);
    if (c.after) {
      EXPECT_EQ(Count("Status = 15 and " + std::string(c.after)), kRows);
    }
    const std::vector<int> saved = c.after ? std::vector<int>{open, kFirst + kRows - 1} : std::vector<int>{open};
    EXPECT_EQ(Numbers("Remarks = 'saved'"), saved);
    EXPECT_EQ(Numbers("Status = 1 and Archived = 0 and OwnerLName = 'SMITH'"), std::vector<int>{open});
  }
}

// Stopped by the clerk, an archive or a purge of many citations stops between two pages: what
// it did stays done, its results and its log say it stopped, and it is no success. Run again, it
// goes on from there and ends whole: every citation it selects done once, no other touched.
TEST_P(ManyCitationsTest, ARunStoppedBetweenPagesKeepsThemAndTheNextRunEndsWhole) {
  constexpr int kRows = 1200, kFirst = 10000;
  const struct {
    const char* what;
    int32_t major;
    int age;
    const char* done;  // what a closed citation the step has done holds (or no longer is)
    bool deletes;
  } cases[] = {
      {"archive", eProcArchive, 200, "Archived = 1", false},
      {"owner purge", eProcPurge, 200, "OwnerLName = 'PURGED'", false},
      {"deleting purge", eProcPurge, 600, "OwnerLName = 'PURGED'", true},
  };
  struct StopsAfterAPage : IProcessProgress {
    bool begun = false;
    void UpdateProgress(int32_t value, int32_t) override { begun = begun || value > 0; }
    bool StopAsked() const override { return begun; }
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    db()->Execute("delete from citation");
    ManyCitations(kRows, 15, c.age, kFirst);
    const int young = Citation(15, 10), open = Citation(1, 900), partly = Citation(14, 900);
    StopsAfterAPage stops;
    IProcessProgress* previous = SetProcessProgress(&stops);
    auto first = CreateProcess(c.major);
    const bool marked = first->Mark();
    SetProcessProgress(previous);
    EXPECT_FALSE(marked);
    EXPECT_FALSE(first->Success());
    EXPECT_EQ(first->Results(), clsProcessBase::kStoppedResults);
    const std::string log = first->Log();
    EXPECT_NE(log.find(std::string(clsProcessBase::kStoppedResults) + "\r\n" + kFinish), std::string::npos) << log;
    // Some pages done, the rest left; nothing deleted yet (the owner data comes first).
    const int doneFirst = Count("Citation >= " + std::to_string(kFirst) + " and " + c.done);
    EXPECT_GT(doneFirst, 0);
    EXPECT_LT(doneFirst, kRows);
    EXPECT_EQ(first->Affected(), doneFirst);
    EXPECT_EQ(Count("Status = 15"), kRows + 1);

    auto second = MarkOnce(c.major);
    EXPECT_EQ(Count("Citation >= " + std::to_string(kFirst) + " and " + c.done), c.deletes ? 0 : kRows);
    EXPECT_EQ(Count("Citation >= " + std::to_string(kFirst)), c.deletes ? 0 : kRows);
    // Each citation done once: the second run did what the first left (the deleting purge
    // clears and then deletes the rest, and deletes those the first run cleared).
    EXPECT_EQ(second->Affected(), c.deletes ? (kRows - doneFirst) + kRows : kRows - doneFirst);
    EXPECT_EQ(Numbers("Citation < " + std::to_string(kFirst) + " and Archived = 0 and OwnerLName = 'SMITH'"),
              (std::vector<int>{young, open, partly}));
  }
}

TARNWICK_SCREEN_BACKENDS(ManyCitationsTest);

TARNWICK_SCREEN_BACKENDS(ArchivePurgeTest);

}  // namespace
}  // namespace tw::test
