// tarnwick-opendb and make-handheld held at work on the embedded database while the
// administrator restores a backup over it, then let go to their end: the file under the name is
// the copy, byte for byte, and nothing of the -wal they worked through reaches it.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/BuildTree.h"
#include "testsupport/CommandOutput.h"
#include "testsupport/DatabaseRestore.h"
#include "testsupport/OpenHeld.h"
#include "testsupport/TempDir.h"

extern char** environ;

namespace tw::test {
namespace {

namespace fs = std::filesystem;

struct Program {
  const char* name;
  // Its command line, from the database and a folder of the test's.
  std::vector<std::string> (*arguments)(const fs::path& database, const fs::path& dir);
  // Where it is held once its SQLite works on the database: the file (or folder) whose open
  // waits, after how many opens of it went on.
  fs::path (*holdAt)(const fs::path& database, const fs::path& dir);
  int allowed;
  // What the saves after the backup leave for it to bring up.
  const char* behind;
};

const Program kPrograms[] = {
    // Held at its first open of the database after SQLite's (the descriptor of its record
    // locks), before it brings the schema up: the database is a version behind, since a start
    // on a current one only reads and takes no lock.
    {"OpenDb", [](const fs::path&, const fs::path&) { return std::vector<std::string>{tw::test::Built(TW_OPENDB)}; },
     [](const fs::path& database, const fs::path&) { return database; }, 2, "UPDATE Version SET Release = 21;"},
    // Held at its first file of the handheld, its references read and the database still open.
    {"MakeHandheld",
     [](const fs::path& database, const fs::path& dir) {
       return std::vector<std::string>{tw::test::Built(TW_MAKE_HANDHELD), (dir / "handheld").string(), "--user", "Officer Lee",
                                       "--database", database.string()};
     },
     [](const fs::path&, const fs::path& dir) { return dir / "handheld"; }, 0, ""},
};

void PrintTo(const Program& program, std::ostream* os) { *os << program.name; }

// A program in a process of its own, with the test's settings variables; killed when it
// outlives the test.
class Started {
 public:
  Started(const std::vector<std::string>& arguments, const fs::path& home, const fs::path& output) {
    std::vector<std::string> environment{"HOME=" + home.string(),
                                         "TARNWICK_DATA_DIR=" + (home / "data").string(),
                                         "TARNWICK_MACHINE_SETTINGS=" + (home / "machine.ini").string(),
                                         "TARNWICK_USER_SETTINGS=" + (home / "user.ini").string(),
                                         "XDG_CONFIG_HOME=" + (home / "config").string(), "PATH=/usr/bin:/bin"};
    std::vector<char*> argv, envp;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Started() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Started(const Started&) = delete;
  Started& operator=(const Started&) = delete;

  /// Whether it ended by itself within two minutes.
  bool Ended() {
    for (int tries = 0; tries < 12000 && pid_ > 0; ++tries) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
      else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pid_ <= 0;
  }

 private:
  pid_t pid_ = -1;
};

class RestoreWhileProgramWorksTest : public ::testing::TestWithParam<std::tuple<Program, DatabaseRestore>> {};

TEST_P(RestoreWhileProgramWorksTest, TheFileUnderTheNameIsTheCopyAfterTheProgramEnds) {
  const auto& [program, restore] = GetParam();
  TempDir home;
  const fs::path database = home / "data" / "tarnwick.db";
  const fs::path copy = home / "copy.db";
  fs::create_directories(home / "handheld");
  {
    Started first({tw::test::Built(TW_OPENDB)}, home.path(), home / "first.out");  // makes the embedded database
    ASSERT_TRUE(first.Ended());
  }
  ASSERT_TRUE(fs::exists(database)) << CommandOutput("cat '" + (home / "first.out").string() + "'");
  ASSERT_TRUE(BackUp(database, copy));
  // Saves after the backup, left in the -wal alone (the program that made them ended without
  // copying them into the file): the program about to start works through them.
  ASSERT_EQ(CommandOutput("sqlite3 '" + database.string() +
                          "' '.dbconfig no_ckpt_on_close on' 'CREATE TABLE AfterTheBackup (x); "
                          "INSERT INTO AfterTheBackup VALUES (1); " + program.behind + "' >/dev/null && echo saved"),
            "saved");
  ASSERT_TRUE(fs::exists(database.string() + "-wal"));

  OpenHeld held(program.holdAt(database, home.path()));
  if (!held.ready()) GTEST_SKIP() << "this system cannot hold a file's open (fanotify)";
  const fs::path output = home / "program.out";
  Started working(program.arguments(database, home.path()), home.path(), output);
  if (!held.Wait(std::chrono::minutes(1), program.allowed)) {
    held.Release();
    FAIL() << "the program was never held: " << CommandOutput("cat '" + output.string() + "'");
  }
  ASSERT_TRUE(Restore(restore, database, copy));
  held.Release();
  ASSERT_TRUE(working.Ended());

  EXPECT_TRUE(FileBytes(database) == FileBytes(copy))
      << "not the copy after the program's end: " << CommandOutput("cat '" + output.string() + "'");
  EXPECT_FALSE(fs::exists(database.string() + "-wal"));
  EXPECT_EQ(IntegrityCheck(database), "ok");
  EXPECT_EQ(CommandOutput("sqlite3 '" + database.string() +
                          "' \"SELECT count(*) FROM sqlite_master WHERE name = 'AfterTheBackup'\""),
            "0");
}

INSTANTIATE_TEST_SUITE_P(, RestoreWhileProgramWorksTest,
                         ::testing::Combine(::testing::ValuesIn(kPrograms), ::testing::ValuesIn(kDatabaseRestores)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace tw::test
