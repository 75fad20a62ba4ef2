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
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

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
// How many times the owner changes the database's mode and swaps each side file's name.
constexpr int kRounds = 20000;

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
  WorkingProgram(uid_t user, const fs::path& database) {
    if (::pipe2(said_, O_CLOEXEC) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0) return;
    const std::vector<gid_t> groups = user == 0 ? std::vector<gid_t>{0} : std::vector<gid_t>{user, kClerks};
    thread_ = std::thread([=, this] {
      ended_ = RunAsAccount(user, groups, 022, [&] {
                 auto connection = ado::Connection::Create();
                 connection->Open("Provider=SQLite;Data Source=" + database.string());
                 const auto save = [&] {
                   connection->BeginTrans();
                   connection->Execute("INSERT INTO Saves (Who) VALUES ('clerk')");
                   connection->CommitTrans();
                 };
                 save();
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
               }).told;
    });
  }
  ~WorkingProgram() { End(); }
  WorkingProgram(const WorkingProgram&) = delete;
  WorkingProgram& operator=(const WorkingProgram&) = delete;

  std::string Told() { return Heard(said_[0]); }
  /// Stops its saves and answers what it said at its end.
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
// the database's owner, a clerk of the group, changes the database's group and mode in a
// loop, and meanwhile swaps the name of its -wal with a link to a file of the working clerk's,
// and that of its -shm with a file of the owner's own. Neither the link's target nor the
// owner's file changes; SQLite's locks stay as they were; and the real side files still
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

    WorkingProgram program(c.program, database);
    ASSERT_EQ(program.Told(), "working");
    // SQLite run as root gives the files it makes the database's owner.
    ASSERT_EQ(StatOf(wal).user, c.program == 0 ? kOwner : c.program);
    const AccountRan swapped = RunAsAccount(kOwner, {kOwner, kClerks}, 077, [&] {
      const fs::path link = folder / "link", other = owners;
      if (::symlink(secret.c_str(), link.c_str()) != 0) return std::string("no link: ") + std::strerror(errno);
      const auto swap = [](const fs::path& a, const fs::path& b) {
        return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
      };
      for (int round = 0; round < kRounds; ++round) {
        const bool wide = round % 2 == 1;
        if (::chown(database.c_str(), -1, wide ? kOwner : kClerks) != 0 ||
            ::chmod(database.c_str(), wide ? 0666 : 0660) != 0)
          return std::string("the database's mode not changed: ") + std::strerror(errno);
        if (!swap(wal, link) || !swap(shm, other)) return std::string("not swapped: ") + std::strerror(errno);
        std::this_thread::yield();
        if (!swap(wal, link) || !swap(shm, other)) return std::string("not swapped back: ") + std::strerror(errno);
      }
      // The last change: the group's, and others may read.
      if (::chown(database.c_str(), -1, kClerks) != 0 || ::chmod(database.c_str(), 0664) != 0)
        return std::string("the last mode not given");
      return std::string("swapped");
    });
    EXPECT_EQ(swapped.told, "swapped");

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

}  // namespace
}  // namespace tw::test
