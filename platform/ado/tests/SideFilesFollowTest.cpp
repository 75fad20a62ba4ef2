// The files SQLite keeps beside a shared embedded database follow the database's group and
// mode only as the very files the program's SQLite has open: a link or a file of another
// account's put under a side file's name, while the database's mode changes, is never changed.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "common/SharedDatabaseFile.h"
#include "platform/ado/Connection.h"
#include "testsupport/AccountProcess.h"
#include "testsupport/RecordLocks.h"
#include "testsupport/TempDir.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

constexpr gid_t kClerks = 64000;
constexpr uid_t kWorkingClerk = 64001;  // works on the database
constexpr uid_t kOwner = 64002;         // owns the database and may change its mode at will
// How many times the owner changes the database's mode and races the program's follow of
// it: each round swaps each side file's name once at the point it names (before the follow
// takes the file by its name in one round, between its check and its change in the next).
constexpr int kRounds = 40;
// How long either end of the race waits for the other's next word.
constexpr int kWordWait = 20000;

struct Stat {
  uid_t user;
  gid_t group;
  mode_t mode;
  bool operator==(const Stat&) const = default;
};
Stat StatOf(const fs::path& file) {
  struct stat info {};
  if (::lstat(file.c_str(), &info) != 0) return {0, 0, 0};
  return {info.st_uid, info.st_gid, info.st_mode & 07777};
}
std::ostream& operator<<(std::ostream& out, const Stat& s) {
  return out << s.user << ":" << s.group << " " << std::oct << s.mode << std::dec;
}

// The working program's follow, held at each of its points until the owner's racer has done
// what it does there: every round of the race meets the window it means, whatever the pace.
// The program's end of the two pipes, its follows taken one at a time (the saving thread
// and the attribute watch both follow), and whether the race is over.
struct FollowRace {
  int ask = -1;     // to the racer: a point and the side file ('w' or 's')
  int answer = -1;  // from the racer: 'k' go on, 'x' the race is over
  std::mutex one;
  bool over = false;
};
FollowRace race;
thread_local bool holdingRace = false;

// The hook the working program sets: tells the racer each point of the -wal's and the
// -shm's follow and waits for its word (a minute at most, then the race is over).
void AtFollowPoint(const char* point, const char* side) {
  const std::string_view name(side);
  const char which = name.ends_with("-wal") ? 'w' : name.ends_with("-shm") ? 's' : 0;
  if (!which) return;
  if (std::string_view(point) == "opening") {
    race.one.lock();
    if (race.over) {
      race.one.unlock();
      return;
    }
    holdingRace = true;
  }
  if (!holdingRace) return;
  const char word[2] = {point[0], which};
  char said = 'x';
  pollfd ready{race.answer, POLLIN, 0};
  if (::write(race.ask, word, 2) != 2 || ::poll(&ready, 1, kWordWait) != 1 || ::read(race.answer, &said, 1) != 1)
    said = 'x';
  if (said == 'x') race.over = true;
  if (std::string_view(point) == "done") {
    holdingRace = false;
    race.one.unlock();
  }
}

// One line from the other end of a pipe within a minute; "said nothing" when none came.
std::string Heard(int from) {
  pollfd ready{from, POLLIN, 0};
  if (::poll(&ready, 1, 60000) != 1) return "said nothing";
  char text[PIPE_BUF];
  const ssize_t n = ::read(from, text, sizeof text);
  return n > 0 ? std::string(text, static_cast<size_t>(n)) : "said nothing";
}

// A program of `user` that opens the database, saves, says "working", and saves on (every
// save's begin follows the database, as the attribute watch does whenever its mode changes)
// until the test writes to `stop`; it answers whether SQLite's record locks on the database
// and its -shm at rest are what they were before all that following.
class WorkingProgram {
 public:
  // `raced`: the ends of the pipes to and from the owner's racer, whose word the program's
  // follow waits for at each of its points once it has said "working".
  WorkingProgram(uid_t user, const fs::path& database, std::pair<int, int> raced) {
    if (::pipe2(said_, O_CLOEXEC) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0) return;
    const std::vector<gid_t> groups = user == 0 ? std::vector<gid_t>{0} : std::vector<gid_t>{user, kClerks};
    thread_ = std::thread([=, this] {
      ended_ = Answered(RunAsAccount(user, groups, 022, [&] {
                 auto connection = ado::Connection::Create();
                 connection->Open("Provider=SQLite;Data Source=" + database.string());
                 const auto save = [&] {
                   connection->BeginTrans();
                   connection->Execute("INSERT INTO Saves (Who) VALUES ('clerk')");
                   connection->CommitTrans();
                 };
                 save();
                 race.ask = raced.first;
                 race.answer = raced.second;
                 SetFollowPointHook(&AtFollowPoint);
                 // A save that meets another file under a side file's name is refused, as it
                 // must be; the program goes on working, and its watch goes on following.
                 const auto saveOn = [&] {
                   try {
                     save();
                   } catch (const std::exception& e) {
                     if (std::string_view(e.what()).find("was replaced or removed") == std::string_view::npos) throw;
                     try {
                       connection->RollbackTrans();
                     } catch (const std::exception&) {
                       // Refused at its begin: there was no transaction to end.
                     }
                   }
                 };
                 const fs::path shm = database.string() + "-shm";
                 const auto before = std::pair(LocksOn(database), LocksOn(shm));
                 if (::write(said_[1], "working", 7) != 7) return std::string("not heard");
                 for (pollfd stop{stop_[0], POLLIN, 0}; ::poll(&stop, 1, 0) == 0;) saveOn();
                 const auto after = std::pair(LocksOn(database), LocksOn(shm));
                 if (before.second.empty()) return std::string("held no lock on the -shm");
                 return std::string(before == after ? "kept its locks" : "lost or changed its locks");
               }));
    });
  }
  ~WorkingProgram() { End(); }
  WorkingProgram(const WorkingProgram&) = delete;
  WorkingProgram& operator=(const WorkingProgram&) = delete;

  std::string Told() { return Heard(said_[0]); }
  /// Stops its saves and answers what it said at its end, or how its process ended without a
  /// word (killed at its bound, by a signal).
  std::string End() {
    if (!thread_.joinable()) return ended_;
    if (::write(stop_[1], "!", 1) < 0) ADD_FAILURE() << "the program was not stopped";
    thread_.join();
    for (int fd : {said_[0], said_[1], stop_[0], stop_[1]}) ::close(fd);
    return ended_;
  }

 private:
  int said_[2] = {-1, -1};
  int stop_[2] = {-1, -1};
  std::string ended_;
  std::thread thread_;
};

// While a program of the working clerk (or root) saves on a database of the clerks' folder,
// the database's owner, a clerk of the group, changes the database's group and mode, and
// each time, as the program follows it, swaps the name of its -wal with a link to a file of
// the working clerk's, and that of its -shm with a file of the owner's own: in one round
// before the program takes the side file by its name, in the next between the program's
// check that it is the file SQLite has open and its change. Neither the link's target nor
// the owner's file changes; SQLite's locks stay as they were; and the real side files still
// follow the database's last group and mode.
TEST(SideFilesFollow, ALinkOrAnotherFileUnderASideFilesNameIsNeverChanged) {
  if (::geteuid() != 0) GTEST_SKIP() << "other accounts' processes need root to start";
  struct Case {
    const char* name;
    uid_t program;
  } cases[] = {
      {"a clerk's program", kWorkingClerk},
      {"a program run as root", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::permissions(dir.path(), fs::perms(0755));
    const fs::path folder = dir / "tarnwick", home = dir / "home";
    fs::create_directory(folder);
    fs::create_directory(home);
    ASSERT_EQ(::chown(folder.c_str(), 0, kClerks), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0770), 0);
    ASSERT_EQ(::chown(home.c_str(), kWorkingClerk, kWorkingClerk), 0);
    ASSERT_EQ(::chmod(home.c_str(), 0700), 0);
    const fs::path database = folder / "tarnwick.db";
    const fs::path wal = database.string() + "-wal", shm = database.string() + "-shm";
    // The working clerk's own file, and one of the owner's.
    const fs::path secret = home / "secret.txt", owners = folder / "owners.txt";
    std::ofstream(secret) << "the clerk's own\n";
    ASSERT_EQ(::chown(secret.c_str(), kWorkingClerk, kWorkingClerk), 0);
    ASSERT_EQ(::chmod(secret.c_str(), 0600), 0);
    const AccountRan made = RunAsAccount(kOwner, {kOwner, kClerks}, 077, [&] {
      auto connection = ado::Connection::Create();
      connection->Open("Provider=SQLite;Data Source=" + database.string());
      connection->Execute("CREATE TABLE Saves (Who TEXT)");
      connection->Close();
      std::ofstream(owners) << "the owner's own\n";
      return std::string(::chmod(database.c_str(), 0660) == 0 && ::chown(database.c_str(), -1, kClerks) == 0
                             ? "made"
                             : "not opened to the group");
    });
    ASSERT_EQ(made.told, "made");
    const Stat secretWas = StatOf(secret), ownersWas = StatOf(owners);
    ASSERT_EQ(secretWas.mode, 0600u);
    ASSERT_EQ(ownersWas.mode, 0600u);

    int asks[2], answers[2];
    ASSERT_EQ(::pipe2(asks, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(answers, O_CLOEXEC), 0);
    WorkingProgram program(c.program, database, {asks[1], answers[0]});
    ASSERT_EQ(program.Told(), "working");
    // SQLite run as root gives the files it makes the database's owner.
    ASSERT_EQ(StatOf(wal).user, c.program == 0 ? kOwner : c.program);
    const AccountRan swapped = RunAsAccount(kOwner, {kOwner, kClerks}, 077, [&] {
      const fs::path link = folder / "link";
      if (::symlink(secret.c_str(), link.c_str()) != 0) return std::string("no link: ") + std::strerror(errno);
      const auto swap = [&](char which) {
        const fs::path& side = which == 'w' ? wal : shm;
        const fs::path& other = which == 'w' ? link : owners;
        return ::renameat2(AT_FDCWD, side.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) == 0;
      };
      // The database's group and mode, changed between the group's (0660) and its owner's
      // with others' bits (0666): the side files' next follow has something to change.
      bool wide = false;
      const auto change = [&] {
        wide = !wide;
        return ::chown(database.c_str(), -1, wide ? kOwner : kClerks) == 0 &&
               ::chmod(database.c_str(), wide ? 0666 : 0660) == 0;
      };
      // The same mode given again: the watch's next follow, whatever the program's saves do
      // (a save refused once the program met a swapped side file never follows again, so
      // the watch may be the program's only follower).
      const auto nudge = [&] { return ::chmod(database.c_str(), wide ? 0666 : 0660) == 0; };
      // Whether the real side file already has the database's group and mode: a follow finds
      // nothing to change there (SQLite makes a side file anew with the database's mode).
      const auto followsAlready = [&](char which) {
        const Stat side = StatOf(which == 'w' ? wal : shm);
        return side.group == (wide ? kOwner : kClerks) && side.mode == (wide ? 0666u : 0660u);
      };
      if (!change()) return std::string("the database's mode not changed: ") + std::strerror(errno);
      int round = 0;
      std::set<char> raced;    // the side files raced this round
      char swappedNow = 0;     // the side file whose name holds the other file now
      while (round < kRounds) {
        // The round's point: the follow's look by the name, or its change after its check.
        const char at = round % 2 == 0 ? 'o' : 'c';
        char word[2];
        pollfd ready{asks[0], POLLIN, 0};
        if (::poll(&ready, 1, kWordWait) != 1 || ::read(asks[0], word, 2) != 2)
          return "the program's follow was not heard in round " + std::to_string(round);
        const char point = word[0], which = word[1];
        bool changed = false;
        if (point == at && !swappedNow && !raced.count(which)) {
          if (!swap(which)) return std::string("not swapped: ") + std::strerror(errno);
          swappedNow = which;
          raced.insert(which);
        } else if (point == 'd' && swappedNow == which) {
          if (!swap(which)) return std::string("not swapped back: ") + std::strerror(errno);
          swappedNow = 0;
          if (raced.size() == 2) {
            raced.clear();
            if (++round < kRounds && !change())
              return std::string("the database's mode not changed: ") + std::strerror(errno);
            changed = true;
          }
        }
        // A follow's last turn with the round not done: the watch follows once more. In a
        // round that races the change, a side file still to race that already follows the
        // database gets another mode to follow, once, whatever this follow saw: two changes
        // in one follow would give back the mode it saw, and the next would see it again.
        if (point == 'd' && which == 's' && round < kRounds && !changed) {
          const bool toChange = at == 'c' && ((!raced.count('w') && followsAlready('w')) ||
                                              (!raced.count('s') && followsAlready('s')));
          if (toChange ? !change() : !nudge())
            return std::string("the database's mode not given again: ") + std::strerror(errno);
        }
        const char go = round < kRounds ? 'k' : 'x';
        if (::write(answers[1], &go, 1) != 1) return std::string("the program not answered");
      }
      // The last change: the group's, and others may read.
      if (::chown(database.c_str(), -1, kClerks) != 0 || ::chmod(database.c_str(), 0664) != 0)
        return std::string("the last mode not given");
      return std::string("swapped");
    });
    EXPECT_EQ(swapped.told, "swapped");
    for (int fd : {asks[0], asks[1], answers[0], answers[1]}) ::close(fd);

    // The real side files follow the last change (looked at for a minute at most).
    const auto followed = [&] {
      for (int tries = 0; tries < 6000; ++tries) {
        bool all = true;
        for (const fs::path& side : {wal, shm}) {
          const Stat s = StatOf(side);
          all = all && s.group == kClerks && s.mode == 0664;
        }
        if (all) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      return false;
    };
    EXPECT_TRUE(followed()) << "-wal " << StatOf(wal) << ", -shm " << StatOf(shm);
    EXPECT_EQ(program.End(), "kept its locks");
    EXPECT_EQ(StatOf(secret), secretWas) << "the link's target changed";
    EXPECT_EQ(StatOf(owners), ownersWas) << "the owner's file under the -shm's name changed";
    EXPECT_EQ(StatOf(database).user, kOwner);
  }
}

// Each save's begin looks at the side files by their names: one narrowed while the program
// works (its -wal or -shm given the owner's bits alone) has the database's group bits again
// after the next save, though the database itself has not changed since the last one.
TEST(SideFilesFollow, ASideFileNarrowedBetweenSavesIsOpenedToTheGroupAgainAtTheNextSave) {
  TempDir dir;
  const fs::path database = dir / "tarnwick.db";
  const fs::path wal = database.string() + "-wal", shm = database.string() + "-shm";
  auto connection = ado::Connection::Create();
  connection->Open("Provider=SQLite;Data Source=" + database.string());
  connection->Execute("CREATE TABLE Saves (Who TEXT)");
  ASSERT_EQ(::chmod(database.c_str(), 0660), 0);
  const auto save = [&] {
    connection->BeginTrans();
    connection->Execute("INSERT INTO Saves (Who) VALUES ('clerk')");
    connection->CommitTrans();
  };
  save();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(::chmod(wal.c_str(), 0600), 0);
    if (round != 1) ASSERT_EQ(::chmod(shm.c_str(), 0600), 0);
    save();
    EXPECT_EQ(StatOf(wal).mode, 0660u);
    EXPECT_EQ(StatOf(shm).mode, 0660u);
  }
}

// A follow that read the database's mode before the owner changed it, held up at one side
// file's change (its thread descheduled) until the follow of that change (the watch's) has
// ended, still leaves both side files with the database's last mode: the late follow does
// not have the last word with the mode it read first.
struct LateFollow {
  std::string database;
  std::string_view heldAt;  // the side file whose change the owner's change comes before
  bool changed = false;
};
LateFollow late;

void ChangedWhileHeldUp(const char* point, const char* side) {
  if (late.changed || std::string_view(point) != "changing" || !std::string_view(side).ends_with(late.heldAt))
    return;
  late.changed = true;
  if (::chmod(late.database.c_str(), 0664) != 0) ADD_FAILURE() << "the database's mode not changed";
  // The watch's follow, on a thread of its own, runs to its end while this one waits.
  std::thread([] { FollowDatabaseFile(late.database); }).join();
}

TEST(SideFilesFollow, AFollowThatEndsLastLeavesTheDatabasesLastMode) {
  for (const char* heldAt : {"-wal", "-shm"}) {
    SCOPED_TRACE(heldAt);
    TempDir dir;
    const fs::path database = dir / "tarnwick.db";
    const fs::path wal = database.string() + "-wal", shm = database.string() + "-shm";
    // SQLite of this program holds the database, its -wal and its -shm open.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(database.c_str(), &db), SQLITE_OK);
    const std::unique_ptr<sqlite3, int (*)(sqlite3*)> closed(db, &sqlite3_close);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE Saves (Who TEXT); INSERT INTO Saves VALUES ('clerk')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    ASSERT_EQ(::chmod(wal.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(shm.c_str(), 0600), 0);
    ASSERT_EQ(::chmod(database.c_str(), 0660), 0);

    late = {database.string(), heldAt, false};
    const FollowPointHook was = SetFollowPointHook(&ChangedWhileHeldUp);
    FollowDatabaseFile(database.string());
    SetFollowPointHook(was);
    ASSERT_TRUE(late.changed);
    EXPECT_EQ(StatOf(wal).mode, 0664u) << "-wal " << StatOf(wal);
    EXPECT_EQ(StatOf(shm).mode, 0664u) << "-shm " << StatOf(shm);
  }
}

}  // namespace
}  // namespace tw::test
