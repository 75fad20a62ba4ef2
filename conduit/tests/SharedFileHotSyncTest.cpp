// HotSyncs of the stand-in HotSync Manager program, run as clerk accounts of one group, on an
// embedded database the clerks share, with the conduit's embedded settings as the README gives
// them: the account check before the driver opens the file, side files in the database's group
// for the whole HotSync, and one name for the file.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "broker/DatabaseContents.h"
#include "broker/LibraryState.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "conduit/tests/ConduitFixture.h"
#include "platform/ado/Recordset.h"
#include "platform/palm/HandheldFolder.h"
#include "testsupport/AccountProcess.h"
#include "testsupport/DatabaseRestore.h"
#include "testsupport/OpenHeld.h"
#include "testsupport/HandheldGenerator.h"

namespace tw::conduit::test {
namespace {

namespace fs = std::filesystem;

constexpr gid_t kClerks = 64000;
struct Account {
  uid_t user;
  std::vector<gid_t> groups;  // the first is its own
};
const Account kFirstClerk{64001, {64001, kClerks}};
const Account kSecondClerk{64002, {64002, kClerks}};
const Account kReader{64004, {64004, kClerks}};  // may read the clerks' files, not write them

constexpr const char* kSharedUser = "Unit Shared";
constexpr int kCitations = 3;

// How a program run as an account ended, and what it wrote.
struct Ran {
  bool ended = false;  // by itself, within the bound
  int status = -1;     // its exit status
  std::string output;
};

// What lies beside `file` in its folder.
std::vector<std::string> Beside(const fs::path& file) {
  std::vector<std::string> others;
  for (const auto& entry : fs::directory_iterator(file.parent_path()))
    if (entry.path() != file) others.push_back(entry.path().filename().string());
  std::sort(others.begin(), others.end());
  return others;
}

using tw::test::OpenHeld;

// A program of an account, started as its own process (fork, the account's user, groups and
// umask, then exec), its output in a file.
class AccountProgram {
 public:
  AccountProgram(const Account& account, mode_t mask, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, const fs::path& output) {
    std::vector<char*> argv, envp;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid_ = ::fork();
    if (pid_ == 0) {
      // Only calls that are safe after a fork of a program with threads, up to the exec.
      if (::setgroups(account.groups.size(), account.groups.data()) != 0 ||
          ::setresgid(account.groups[0], account.groups[0], account.groups[0]) != 0 ||
          ::setresuid(account.user, account.user, account.user) != 0)
        ::_exit(126);
      ::umask(mask);
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    ::close(out);
    output_ = output;
  }
  ~AccountProgram() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  AccountProgram(const AccountProgram&) = delete;
  AccountProgram& operator=(const AccountProgram&) = delete;

  // Whether it is still running.
  bool Running() {
    if (waited_ || pid_ <= 0) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
    Ended(status);
    return false;
  }
  // Waits up to two minutes for its end; killed after that.
  Ran End() {
    for (int tries = 0; tries < 12000 && Running(); ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!waited_ && pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
      waited_ = true;
    }
    std::ifstream in(output_);
    std::ostringstream text;
    text << in.rdbuf();
    ran_.output = text.str();
    return ran_;
  }

 private:
  void Ended(int status) {
    waited_ = true;
    ran_.ended = true;
    ran_.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  pid_t pid_ = -1;
  bool waited_ = false;
  fs::path output_;
  Ran ran_;
};

// A clerk's program: starts as the desktop program does (a look at what the file holds, then
// the broker's open) and saves a row; answers "saved", or what was shown.
std::function<std::string()> StartsAndSaves(const std::string& file, const std::string& who) {
  return [=] {
    std::string shown;
    SetMessageBoxHandler([&](const std::string& prompt, int32_t, const std::string&) {
      shown += prompt;
      return int32_t{vbOK};
    });
    const std::string connection = "Provider=SQLite;Data Source=" + file;
    ReadDatabaseContents(connection);
    std::string answer;
    {
      std::shared_ptr<Broker> broker = Broker::Create();
      if (broker->Request(bkrDB_Open, {Variant(connection)}).TypeName() != "Connection") {
        answer = "refused: " + shown;
      } else {
        broker->Request(bkrDB_Query, {Variant("INSERT INTO Saves (Who) VALUES ('" + who + "')")});
        answer = shown.empty() ? "saved" : "save failed: " + shown;
      }
    }
    LibraryState::Release();
    return answer;
  };
}

class SharedFileHotSyncTest : public ConduitTest {
 protected:
  void SetUp() override {
    if (GetParam() != ado::Backend::SQLite) GTEST_SKIP() << "a server's database has no file";
    if (::geteuid() != 0) GTEST_SKIP() << "other accounts' processes need root to start";
    ConduitTest::SetUp();
    fs::permissions(temp.path(), fs::perms(0755));
    // The shared database: the test's, with a handheld, free books and a table of saves,
    // put in a folder of its own as the README's several-accounts section has it.
    AddHandheld(kSharedUser);
    AddFreeBooks();
    Db()->Execute("CREATE TABLE Saves (Who TEXT)");
    folder = temp / "srv";
    fs::create_directory(folder);
    file = folder / "tarnwick.db";
    Db()->Execute("VACUUM INTO '" + file.string() + "'");
    {
      auto wal = ado::Connection::Create();  // every program opens it in WAL mode
      wal->Open("Provider=SQLite;Data Source=" + file.string());
      wal->Close();
    }
    ASSERT_EQ(Beside(file), std::vector<std::string>{});
    Share(0, 0660);
    for (const Account& account : {kFirstClerk, kSecondClerk, kReader}) MakeHome(account);
  }

  // The database file given to `owner` and the clerks' group with `mode`; its folder to
  // root and the group, 0770.
  void Share(uid_t owner, mode_t mode) {
    ASSERT_EQ(::chown(folder.c_str(), 0, kClerks), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0770), 0);
    ASSERT_EQ(::chown(file.c_str(), owner, kClerks), 0);
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
  }

  fs::path Home(const Account& account) { return temp / ("home" + std::to_string(account.user)); }

  // The account's home: its machine settings (the conduit's embedded settings, MSSQL_DB
  // naming `database`) and a handheld of three citations, all its own.
  void MakeHome(const Account& account, const fs::path& database = {}) {
    const fs::path home = Home(account);
    fs::create_directories(home / "handheld");
    std::ofstream(home / "machine.ini", std::ios::trunc)
        << "[Software\\Quobel, Inc.\\Tarnwick\\Database]\n"
        << "MSSQL_Driver=SQLite3\n"
        << "MSSQL_DB=" << (database.empty() ? file : database).string() << "\n"
        << "MSSQL_Server=local\nMSSQL_UID=tarnwick\nMSSQL_PWD=unused\n"
        << "Path=" << (home / "filedb").string() << "\n";
    // TarnwickCN's Path: the folder that holds TarnwickDT.mdb, a symbolic link to the database.
    fs::create_directories(home / "filedb");
    fs::remove(home / "filedb" / "TarnwickDT.mdb");
    fs::create_symlink(database.empty() ? file : database, home / "filedb" / "TarnwickDT.mdb");
    std::vector<tw::test::HandheldCitation> citations;
    for (int i = 0; i < kCitations; ++i) citations.push_back(tw::test::SampleCitation(i));
    tw::test::WriteHandheld(home / "handheld", kSharedUser, 31, citations, {}, {});
    for (const auto& entry : fs::recursive_directory_iterator(home))
      ASSERT_EQ(::lchown(entry.path().c_str(), account.user, account.groups[0]), 0);
    ASSERT_EQ(::chown(home.c_str(), account.user, account.groups[0]), 0);
    ASSERT_EQ(::chmod((home / "machine.ini").c_str(), 0600), 0);
  }

  // A HotSync of the account's handheld by the hotsync program with `plugin`, run as that
  // account.
  std::unique_ptr<AccountProgram> StartHotSync(const Account& account, mode_t mask,
                                               const std::string& plugin = "TarnwickCNodbc") {
    const fs::path home = Home(account);
    const fs::path hotsync = fs::read_symlink("/proc/self/exe").parent_path() / "hotsync";
    return std::make_unique<AccountProgram>(
        account, mask,
        std::vector<std::string>{hotsync.string(), "--handheld", (home / "handheld").string(), "--conduit",
                                 PluginPath(plugin).string(), "--log", (home / "HotSync.log").string(),
                                 "--now", "2026-03-10 09:30:00"},
        std::vector<std::string>{"HOME=" + home.string(), "TARNWICK_MACHINE_SETTINGS=" + (home / "machine.ini").string(),
                                 "TARNWICK_USER_SETTINGS=" + (home / "user.ini").string(),
                                 "TARNWICK_CONFIG_DIR=" + (home / "config").string(),
                                 "TARNWICK_DATA_DIR=" + (home / "data").string(), "PATH=/usr/bin:/bin"},
        temp / ("hotsync" + std::to_string(account.user) + ".out"));
  }
  Ran HotSyncAs(const Account& account, mode_t mask) { return StartHotSync(account, mask)->End(); }

  // An account's program, in a process of its own.
  std::string AsAccount(const Account& account, mode_t mask, const std::function<std::string()>& step) {
    return tw::test::RunAsAccount(account.user, account.groups, mask, step).told;
  }

  // The first value of `sql` on the shared file, read by root's program.
  int64_t Count(const std::string& sql, std::shared_ptr<ado::Connection> through = nullptr) {
    std::shared_ptr<ado::Connection> connection = through;
    if (!connection) {
      connection = ado::Connection::Create();
      connection->Open("Provider=SQLite;Data Source=" + file.string());
    }
    auto rows = ado::Recordset::Create();
    rows->Open(sql, connection);
    const int64_t n = rows->Eof() ? -1 : rows->Fields(0).Value().toLong();
    rows->Close();
    if (!through) connection->Close();
    return n;
  }

  fs::path folder, file;
};

// A read-only account of the group, with the README's embedded settings, is refused before the
// driver opens the file, naming it; it leaves nothing beside the database, and the owner's
// HotSync and start that follow work.
TEST_P(SharedFileHotSyncTest, AReadOnlyAccountOfTheGroupIsRefusedAndLeavesNothing) {
  Share(kFirstClerk.user, 0640);
  const Ran reader = HotSyncAs(kReader, 022);
  ASSERT_TRUE(reader.ended) << reader.output;
  EXPECT_EQ(reader.status, 1) << reader.output;
  EXPECT_NE(reader.output.find("Tarnwick Conduit Open - Could not open Database"), std::string::npos)
      << reader.output;
  EXPECT_NE(reader.output.find("This account (user 64004) may read the database " + file.string() +
                               " but not write it"),
            std::string::npos)
      << reader.output;
  EXPECT_EQ(Beside(file), std::vector<std::string>{});

  const Ran owner = HotSyncAs(kFirstClerk, 022);
  EXPECT_EQ(owner.status, 0) << owner.output;
  EXPECT_EQ(AsAccount(kFirstClerk, 022, StartsAndSaves(file, "owner")), "saved");
  EXPECT_EQ(Count("SELECT count(*) FROM citation"), kCitations);
  EXPECT_EQ(Beside(file), std::vector<std::string>{});
}

// A clerk's HotSync, with no other program on the database, under a umask that keeps its group
// out: held at the citations' turn, its -wal and -shm are in the database's group and mode, and
// another clerk starts and saves meanwhile; the HotSync then ends well and nothing is lost.
TEST_P(SharedFileHotSyncTest, AClerksHotSyncKeepsTheSideFilesInTheDatabasesGroupWhileItWorks) {
  const std::optional<fs::path> citations =
      palm::HandheldFolder(Home(kFirstClerk) / "handheld").findDatabase(tw::test::kCitationDb);
  ASSERT_TRUE(citations);
  std::unique_ptr<AccountProgram> hotsync;  // ended only once its open is let go
  OpenHeld held(*citations);
  if (!held.ready()) GTEST_SKIP() << "this system cannot hold a file's open (fanotify)";
  hotsync = StartHotSync(kFirstClerk, 077);
  if (!held.Wait(std::chrono::minutes(1))) {
    held.Release();
    FAIL() << "the HotSync never came to the citations: " << hotsync->End().output;
  }
  for (const char* side : {"-wal", "-shm"}) {
    SCOPED_TRACE(side);
    struct stat named {};
    ASSERT_EQ(::stat((file.string() + side).c_str(), &named), 0);
    EXPECT_EQ(named.st_uid, kFirstClerk.user);
    EXPECT_EQ(named.st_gid, kClerks);
    EXPECT_EQ(named.st_mode & 0777, 0660u);
  }
  EXPECT_EQ(AsAccount(kSecondClerk, 077, StartsAndSaves(file, "second")), "saved");
  held.Release();
  const Ran ran = hotsync->End();
  EXPECT_EQ(ran.status, 0) << ran.output;
  EXPECT_EQ(Count("SELECT count(*) FROM citation"), kCitations);
  EXPECT_EQ(Count("SELECT count(*) FROM Saves WHERE Who = 'second'"), 1);
  EXPECT_EQ(AsAccount(kSecondClerk, 077, StartsAndSaves(file, "second")), "saved");
  EXPECT_EQ(Count("SELECT count(*) FROM Saves WHERE Who = 'second'"), 2);
  EXPECT_EQ(Beside(file), std::vector<std::string>{});
}

// A second name of the database (a hard link), as Change Database could be given: no program
// works through either name while it stands, whether the desktop's open or a HotSync by either
// name; the program already at work goes on through its name. Once the link is gone the
// HotSync runs, and every save of both is in the file.
TEST_P(SharedFileHotSyncTest, ASecondNameOfTheDatabaseIsRefusedByEveryProgramAndNothingIsLost) {
  const std::string connection = "Provider=SQLite;Data Source=" + file.string();
  auto working = ado::Connection::Create();
  working->Open(connection);
  working->Execute("INSERT INTO Saves (Who) VALUES ('working')");
  const fs::path hard = folder / "hard.db";
  fs::create_hard_link(file, hard);
  const std::string refusal = " has 1 other name (a hard link) on its disk.";

  EXPECT_EQ(AsAccount(kSecondClerk, 022, StartsAndSaves(hard, "second")).find("refused: "), 0u);
  EXPECT_EQ(AsAccount(kSecondClerk, 022, StartsAndSaves(file, "second")).find("refused: "), 0u);
  for (const fs::path& name : {hard, file}) {
    SCOPED_TRACE(name);
    MakeHome(kFirstClerk, name);
    const Ran ran = HotSyncAs(kFirstClerk, 022);
    EXPECT_EQ(ran.status, 1) << ran.output;
    EXPECT_NE(ran.output.find("The database " + name.string() + refusal), std::string::npos) << ran.output;
    working->Execute("INSERT INTO Saves (Who) VALUES ('working')");
  }
  EXPECT_FALSE(fs::exists(folder / "hard.db-wal"));
  EXPECT_FALSE(fs::exists(folder / "hard.db-shm"));
  EXPECT_EQ(Count("SELECT count(*) FROM citation", working), 0);

  fs::remove(hard);
  MakeHome(kFirstClerk);
  const Ran ran = HotSyncAs(kFirstClerk, 022);
  EXPECT_EQ(ran.status, 0) << ran.output;
  working->Execute("INSERT INTO Saves (Who) VALUES ('working')");
  working->Close();
  EXPECT_EQ(Count("SELECT count(*) FROM Saves WHERE Who = 'working'"), 4);
  EXPECT_EQ(Count("SELECT count(*) FROM citation"), kCitations);
  EXPECT_EQ(Beside(file), std::vector<std::string>{});
}

// A restore made while a HotSync of either conduit is held at the citations' turn, by the
// README's steps or by a copy written into the file itself: the HotSync's saves are refused,
// and after its end the file under the name is the copy, byte for byte, with nothing beside it;
// neither the -wal it worked through nor a save another clerk made after the backup reaches it.
TEST_P(SharedFileHotSyncTest, ARestoreMadeWhileAHotSyncWorksIsTheFileUnderTheNameAfterItsEnd) {
  const fs::path copy = temp / "copy.db";
  for (const char* plugin : {"TarnwickCNodbc", "TarnwickCN"}) {
    for (const tw::test::DatabaseRestore& restore : tw::test::kDatabaseRestores) {
      SCOPED_TRACE(std::string(plugin) + ", " + restore.name);
      MakeHome(kFirstClerk);
      fs::remove(Home(kFirstClerk) / "HotSync.log");
      ASSERT_EQ(AsAccount(kSecondClerk, 022, StartsAndSaves(file, "backed up")), "saved");
      ASSERT_TRUE(tw::test::BackUp(file, copy));
      const std::optional<fs::path> citations =
          palm::HandheldFolder(Home(kFirstClerk) / "handheld").findDatabase(tw::test::kCitationDb);
      ASSERT_TRUE(citations);
      std::unique_ptr<AccountProgram> hotsync;  // ended only once its open is let go
      OpenHeld held(*citations);
      if (!held.ready()) GTEST_SKIP() << "this system cannot hold a file's open (fanotify)";
      hotsync = StartHotSync(kFirstClerk, 022, plugin);
      if (!held.Wait(std::chrono::minutes(1))) {
        held.Release();
        FAIL() << "the HotSync never came to the citations: " << hotsync->End().output;
      }
      // Kept in the -wal alone: the HotSync holds the file.
      EXPECT_EQ(AsAccount(kSecondClerk, 022, StartsAndSaves(file, "after the backup")), "saved");
      ASSERT_TRUE(tw::test::Restore(restore, file, copy));
      held.Release();
      const Ran ran = hotsync->End();
      ASSERT_TRUE(ran.ended) << ran.output;
      std::ifstream log(Home(kFirstClerk) / "HotSync.log");
      const std::string logged{std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
      EXPECT_NE(logged.find("This change was not saved"), std::string::npos) << logged;

      EXPECT_TRUE(tw::test::FileBytes(file) == tw::test::FileBytes(copy)) << "not the copy after the HotSync";
      EXPECT_EQ(Beside(file), std::vector<std::string>{});
      EXPECT_EQ(tw::test::IntegrityCheck(file), "ok");
      EXPECT_EQ(Count("SELECT count(*) FROM Saves WHERE Who = 'after the backup'"), 0);
      EXPECT_EQ(Count("SELECT count(*) FROM citation"), 0);
    }
  }
}

TARNWICK_CONDUIT_BACKENDS(SharedFileHotSyncTest);

}  // namespace
}  // namespace tw::conduit::test
