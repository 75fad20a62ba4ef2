// The program's start-up in temporary settings and data folders: the first start on the
// embedded database through the login, the screens of the table of mode forms, a machine
// store that cannot be written, a failing upgrade step's question, the single-instance
// refusal, a stored connection that fails, and the registration of the two libraries.
#include <linux/capability.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "broker/DatabaseContents.h"
#include "broker/DatabaseLockWait.h"
#include "broker/LibraryState.h"
#include "broker/Dialect.h"
#include "broker/schema/SchemaDialect.h"
#include "common/Locale.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "common/Error.h"
#include "desktop/shell/ModeFormTable.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/PlaceholderForm.h"
#include "desktop/shell/InstanceLock.h"
#include "desktop/shell/PasswordStore.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/frmDBConnect.h"
#include "desktop/shell/frmLogin.h"
#include "desktop/shell/frmMain.h"
#include "desktop/shell/frmSplash.h"
#include "desktop/shell/core/Registry.h"
#include "desktop/shell/core/clsGlobals.h"
#include "platform/settings/Settings.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/settings/tests/SettingsEnvironment.h"
#include "testsupport/BuildTree.h"
#include "testsupport/ScriptedUser.h"
#include "testsupport/TestDatabase.h"
#include "ui/QuestionGuard.h"

namespace tw {
namespace {

using test::ScriptedUser;

constexpr const char* kBrokerClassKey = "Software\\Classes\\TarnwickDB.Broker";

// Start-up seams for a test: the splash wait ends as soon as the splash is up, after the
// test has looked at what the screen shows at that moment.
class StartUpTest : public test::SettingsEnvironment {
 protected:
  StartUpTest() {
    Locale::SetCurrent(Locale());
    ReleaseGlobals();
    previousStore_ = SetPasswordStore(&passwords);
    UseSeams({});
  }
  ~StartUpTest() override {
    ShutDown();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetStartUpSeams({});
    SetPasswordStore(previousStore_);
  }

  void UseSeams(std::filesystem::path libraryFolder) {
    StartUpSeams seams;
    seams.libraryFolder = std::move(libraryFolder);
    seams.splashShown = [this](frmSplash& splash) {
      ++splashes;
      frmMain* main = Modes().MainWindow();
      mainHiddenDuringSplash = main && !main->isVisible();
      splashVersion = splash.findChild<QLabel*>(QStringLiteral("lblVersion"))->text();
      splash.Timer1_Timer();
    };
    SetStartUpSeams(seams);
  }

  static std::string LastRegistered() { return GetSetting("TarnwickDT", "Dll", "LastRegistered", "<absent>"); }
  static std::string Connection() {
    return GetRegValue(HKEY_LOCAL_MACHINE, kDatabaseKey, "Connection");
  }
  static bool BrokerRegistered() { return MachineStore().KeyExists(kBrokerClassKey); }

  MemoryPasswordStore passwords;
  int splashes = 0;
  bool mainHiddenDuringSplash = false;
  QString splashVersion;

 private:
  PasswordStore* previousStore_ = nullptr;
};

TEST_F(StartUpTest, AFirstStartOpensTheEmbeddedDatabaseAndLogsInToTheIdleScreen) {
  ASSERT_TRUE(Main());

  const std::filesystem::path database = temp / "data" / "tarnwick.db";
  EXPECT_TRUE(std::filesystem::exists(database));
  EXPECT_NE(Connection().find(database.string()), std::string::npos) << Connection();
  EXPECT_EQ(Globals().ConnectionString, Connection());
  // Both libraries were newer than the first start's 1 January 1900.
  EXPECT_TRUE(BrokerRegistered());
  EXPECT_NE(LastRegistered(), "<absent>");

  EXPECT_EQ(splashes, 1);
  EXPECT_TRUE(mainHiddenDuringSplash);
  EXPECT_EQ(splashVersion, QStringLiteral("Version 1.2.57"));
  EXPECT_FALSE(SplashPicture().isNull());

  frmMain* main = Modes().MainWindow();
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(main->isVisible());
  ASSERT_EQ(Modes().CurrentMode(), 1);
  for (int mode : {3, 5, 13, 23}) EXPECT_NE(Modes().GetModeForm(mode), nullptr) << mode;

  auto* login = Modes().GetModeForm(1);
  login->findChild<QLineEdit*>(QStringLiteral("cUserID"))->setText(QStringLiteral("ADMIN"));
  login->findChild<QLineEdit*>(QStringLiteral("cPassword"))->setText(QStringLiteral("QUILMERT"));
  QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("btnLogin")), Qt::LeftButton);
  EXPECT_EQ(Modes().CurrentMode(), 3);
  EXPECT_EQ(Globals().UserLevel, eUserAdmin);
  EXPECT_EQ(main->windowTitle(), QStringLiteral("Choose a Function"));
}

TEST_F(StartUpTest, TheTablesScreensTakeTheirModesInTheProgramsOrderAndTheRestKeepTheirStandIns) {
  std::vector<int32_t> made;
  ModeFormTable screens;
  for (auto [mode, name] : {std::pair{13, "frmOPCitations"}, {22, "frmDKDocket"}, {5, "frmSUOrdinances"}}) {
    screens.Add(mode, name, [&made, mode = mode] {
      made.push_back(mode);
      return new ModeForm();  // named by the table
    });
  }
  ASSERT_TRUE(Main(screens));
  EXPECT_EQ(made, (std::vector<int32_t>{5, 13, 22}));
  for (const ModeFormSlot& slot : ModeFormOrder()) {
    SCOPED_TRACE(slot.mode);
    ModeForm* form = Modes().GetModeForm(slot.mode);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->objectName(), QString::fromLatin1(slot.formName));
    const bool registered = slot.mode == 5 || slot.mode == 13 || slot.mode == 22;
    EXPECT_EQ(dynamic_cast<PlaceholderForm*>(form) != nullptr, !registered && slot.mode != 1 && slot.mode != 3);
  }
}

TEST(ModeFormTable, RefusesWhatIsNoScreenOfTheProgram) {
  const auto make = [] { return static_cast<ModeForm*>(nullptr); };
  const struct {
    int32_t mode;
    const char* name;
    const char* why;
  } cases[] = {
      {1, "frmLogin", "the shell's own screen"}, {3, "frmIdle", "the shell's own screen"},
      {2, "frmEnd", "no such mode"},             {9, "frmOPNine", "no such mode"},
      {13, "frmOPLookup", "named frmOPCitations"}, {22, "frmDKDocket", "registered already"},
  };
  ModeFormTable table;
  table.Add(22, "frmDKDocket", make);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    try {
      table.Add(c.mode, c.name, make);
      ADD_FAILURE() << "taken";
    } catch (const Error& error) {
      EXPECT_EQ(error.number(), err::InvalidProcedureCall);
      EXPECT_NE(error.description().find(c.why), std::string::npos) << error.description();
    }
  }
  EXPECT_THROW(table.Add(23, "frmDKDetail", nullptr), Error);
  EXPECT_EQ(table.Modes(), std::vector<int32_t>{22});
  EXPECT_EQ(table.Find(23), nullptr);
}

TEST_F(StartUpTest, AMachineStoreThatCannotBeWrittenGivesOneBoxAndTheProgramRunsOn) {
  std::filesystem::create_directories(temp.path());
  std::ofstream(temp / "blocker") << "not a folder";
  Set("TARNWICK_MACHINE_SETTINGS", (temp / "blocker" / "machine.ini").string());

  ScriptedUser user{{"its connection could not be saved for the next start", vbOK}};
  ASSERT_TRUE(Main());
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(user.shown(0).icon, vbExclamation);
  EXPECT_NE(user.shown(0).text.find("machine.ini"), std::string::npos) << user.shown(0).text;
  EXPECT_EQ(Modes().CurrentMode(), 1);
  EXPECT_TRUE(Modes().MainWindow()->isVisible());
  EXPECT_EQ(Globals().PaymentDate, Globals().RunDate);  // the business day is today's all the same
}

TEST_F(StartUpTest, PerUserSettingsThatCannotBeSavedGiveOneBoxAndTheProgramWorksOn) {
  // The settings folder would lie below a plain file: nothing can be written there, not even
  // by the superuser. The machine store is elsewhere and works.
  std::filesystem::create_directories(temp.path());
  std::ofstream(temp / "blocker") << "not a folder";
  Set("TARNWICK_CONFIG_DIR", (temp / "blocker" / "config").string());
  Set("TARNWICK_MACHINE_SETTINGS", (temp / "machine" / "machine.ini").string());

  ScriptedUser user{{"Your settings cannot be saved", vbOK}};
  ASSERT_TRUE(Main());
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(user.shown(0).icon, vbExclamation);
  EXPECT_NE(user.shown(0).text.find("user.ini"), std::string::npos) << user.shown(0).text;
  EXPECT_EQ(Modes().CurrentMode(), 1);
  EXPECT_TRUE(BrokerRegistered());

  // A second copy is still refused, its lock kept elsewhere.
  user.Then({"There is already an instance of TarnwickDT running.", vbOK});
  EXPECT_FALSE(Main());
  ASSERT_EQ(user.size(), 2u);

  // The clerk logs in; what the login would save lasts for this run, without another box.
  auto* login = Modes().GetModeForm(1);
  auto* userID = login->findChild<QLineEdit*>(QStringLiteral("cUserID"));
  userID->clear();
  QTest::keyClicks(userID, QStringLiteral("ADMIN"));
  QTest::keyClicks(login->findChild<QLineEdit*>(QStringLiteral("cPassword")), QStringLiteral("QUILMERT"));
  auto* button = login->findChild<QPushButton*>(QStringLiteral("btnLogin"));
  button->setFocus();
  QTest::keyClick(button, Qt::Key_Space);
  EXPECT_EQ(Modes().CurrentMode(), 3);
  EXPECT_EQ(Globals().UserLevel, eUserAdmin);
  EXPECT_EQ(user.size(), 2u);
  EXPECT_EQ(GetSetting("TarnwickDT", "Login", "UserName", "<absent>"), "ADMIN");
  EXPECT_FALSE(std::filesystem::exists(temp / "blocker" / "config"));
}

TEST_F(StartUpTest, AFailingUpgradeStepStillAsksAbortRetryIgnoreInsideItsTransaction) {
  // A Tarnwick database at 1.2.3 that lacks the table 1.2.4 adds a column to: that step
  // fails and asks the clerk.
  const std::filesystem::path database = temp / "data" / "tarnwick.db";
  std::filesystem::create_directories(database.parent_path());
  {
    auto connection = ado::Connection::Create();
    connection->Open("Provider=SQLite;Data Source=" + database.string());
    connection->Execute("create table Version (Major integer, Minor integer, Release integer)");
    connection->Execute("insert into Version values (1, 2, 3)");
  }
  ScriptedUser user;
  user.Then({"Error occurred during database update", vbAbort});
  ASSERT_TRUE(Main());
  ASSERT_GE(user.size(), 1u);
  EXPECT_EQ(user.shown(0).buttons, vbAbortRetryIgnore);
  // Whatever the aborted upgrade reports after its transaction is answered OK.
  for (size_t i = 1; i < user.size(); ++i) EXPECT_EQ(user.shown(i).buttons, vbOKOnly) << user.shown(i).text;
}

// Another workstation's start that came first and whose upgrade waits on its clerk's answer
// to an update error: a program of its own (a child process), holding the upgrade's lock
// until the test lets its clerk answer Abort.
class AnotherStartAsking {
 public:
  explicit AnotherStartAsking(const std::string& connection) {
    int asked[2], answer[2];
    if (::pipe2(asked, O_CLOEXEC) != 0 || ::pipe2(answer, O_CLOEXEC) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      ::close(asked[0]);
      ::close(answer[1]);
      // Nothing painted: the painter's threads stayed with the test.
      SetMessageBoxHandler([&](const std::string& prompt, int32_t, const std::string&) {
        const char word = prompt.rfind("Error occurred during database update", 0) == 0 ? 'q' : 'x';
        if (::write(asked[1], &word, 1) != 1) ::_exit(3);
        char go = 0;
        if (::read(answer[0], &go, 1) < 0) ::_exit(4);
        return static_cast<int32_t>(vbAbort);
      });
      std::shared_ptr<Broker> own = Broker::Create();
      own->Request(bkrDB_Open, {Variant(connection)});
      own->Request(bkrDB_Upgrade, {Variant(int16_t{1}), Variant(int16_t{2}), Variant(int16_t{57})});
      ::_exit(0);
    }
    ::close(asked[1]);
    ::close(answer[0]);
    asked_ = asked[0];
    answer_ = answer[1];
  }
  ~AnotherStartAsking() { End(); }
  AnotherStartAsking(const AnotherStartAsking&) = delete;
  AnotherStartAsking& operator=(const AnotherStartAsking&) = delete;

  /// Waits (a minute at most) until its clerk is asked; what it was asked ('q' the update
  /// error's question, 'x' anything else, 0 nothing).
  char WaitUntilAsked() {
    pollfd ready{asked_, POLLIN, 0};
    char word = 0;
    if (::poll(&ready, 1, 60000) == 1 && ::read(asked_, &word, 1) != 1) word = 0;
    return word;
  }
  /// Its clerk answers Abort, and its start goes on to its end (a minute at most, or it is
  /// stopped); whether it ended by itself.
  bool End() {
    const std::lock_guard once(ending_);
    if (answer_ >= 0) ::close(answer_);
    answer_ = -1;
    if (asked_ >= 0) ::close(asked_);
    asked_ = -1;
    if (child_ <= 0) return false;
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 600 && !(ended = ::waitpid(child_, &status, WNOHANG) == child_); ++i) ::usleep(100000);
    if (!ended) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, &status, 0);
    }
    child_ = -1;
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

 private:
  std::mutex ending_;
  pid_t child_ = -1;
  int asked_ = -1;
  int answer_ = -1;
};

// Two workstations start a new version at once, and the first one's upgrade asks its clerk
// about a failed step. The second start does not wait behind that question without a way
// out: it shows that it waits for another workstation, Escape leaves it, and the program
// ends saying why, without having changed the database.
TEST_F(StartUpTest, AStartWaitingForAnotherWorkstationsUpdateShowsItAndEscapeLeavesIt) {
  // A Tarnwick database at 1.2.3 that lacks the table 1.2.4 adds a column to.
  const std::filesystem::path database = temp / "data" / "tarnwick.db";
  std::filesystem::create_directories(database.parent_path());
  const std::string connection = "Provider=SQLite;Data Source=" + database.string();
  {
    auto made = ado::Connection::Create();
    made->Open(connection);
    made->Execute("create table Version (Major integer, Minor integer, Release integer)");
    made->Execute("insert into Version values (1, 2, 3)");
  }
  AnotherStartAsking first(connection);
  ASSERT_EQ(first.WaitUntilAsked(), 'q');

  QString shown;
  bool escaped = false;
  // A start that never shows its wait is let through by the first one's answer after half a
  // minute, to fail below rather than wait for ever.
  std::atomic<bool> seen{false};
  std::thread bound([&] {
    for (int i = 0; i < 300 && !seen; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!seen) first.End();
  });
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window->objectName() != QStringLiteral("frmWaiting") || !window->isVisible() || escaped) continue;
      shown = window->findChild<QLabel*>(QStringLiteral("lWaiting"))->text();
      seen = true;
      // The box is a question to the rule for questions: the clerk's Escape comes once it is read.
      if (!QuestionHearsKeys(window)) {
        QApplication::setActiveWindow(window);
        continue;
      }
      QTest::keyClick(window, Qt::Key_Escape);
      escaped = true;
    }
  });
  look.start(50);
  ScriptedUser user{{"Stopped waiting for another workstation to update the database", vbOK}};
  EXPECT_FALSE(Main());
  look.stop();
  seen = true;
  bound.join();
  EXPECT_TRUE(escaped);
  EXPECT_TRUE(shown.startsWith(QStringLiteral("Waiting for another workstation to update the database..."))) << shown.toStdString();
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(user.shown(0).text,
            "Stopped waiting for another workstation to update the database; the program ends without changing it. "
            "Start the program again once that workstation has finished.");
  EXPECT_EQ(splashes, 0);
  EXPECT_EQ(Modes().MainWindow(), nullptr);

  // The first start's clerk answers; its start goes on as before.
  EXPECT_TRUE(first.End());
  auto check = ado::Connection::Create();
  check->Open(connection);
  auto version = ado::Recordset::Create();
  version->Open("select Major, Minor, Release from Version", check);
  EXPECT_EQ(version->Fields(2).Value().toLong(), 3);
}

TEST_F(StartUpTest, ASecondInstanceIsRefusedBeforeAnythingIsDone) {
  std::filesystem::create_directories(ConfigFolder());
  QLockFile running(QString::fromStdString((ConfigFolder() / "TarnwickDT.lock").string()));
  ASSERT_TRUE(running.tryLock(0));

  ScriptedUser user{{"There is already an instance of TarnwickDT running.", vbOK}};
  EXPECT_FALSE(Main());
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(user.shown(0).title, "Duplicate");
  EXPECT_EQ(user.shown(0).buttons, vbOKOnly);
  EXPECT_EQ(Modes().MainWindow(), nullptr);
  EXPECT_FALSE(BrokerRegistered());
  EXPECT_EQ(LastRegistered(), "<absent>");
  EXPECT_EQ(Connection(), "");
}

// Takes from this thread, while it lives, the superuser's powers over what is not its own (the
// tests may run as root): to write where file permissions forbid it, and to signal or look into
// another account's processes. A read-only folder and another account's process then refuse
// this process as they refuse a clerk.
class ClerkPowersOnly {
 public:
  ClerkPowersOnly() {
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER, CAP_KILL, CAP_SYS_PTRACE})
      reduced[capability / 32].effective &= ~(1u << (capability % 32));
    held_ = ::syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~ClerkPowersOnly() {
    if (held_) ::syscall(SYS_capset, &header_, saved_);
  }
  ClerkPowersOnly(const ClerkPowersOnly&) = delete;
  ClerkPowersOnly& operator=(const ClerkPowersOnly&) = delete;

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2] = {};
  bool held_ = false;
};

// The number of a process that has ended.
qint64 EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// Leaves at `path` the lock of a run that was killed: a lock file as the program writes it,
// naming a process that is gone.
void LeaveLockOfAKilledRun(const QString& path) {
  QByteArray content;
  {
    QLockFile lock(path);
    ASSERT_TRUE(lock.tryLock(0));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    content = file.readAll();
  }
  const qsizetype lineEnd = content.indexOf('\n');
  ASSERT_GT(lineEnd, 0);
  content = QByteArray::number(EndedProcess()) + content.mid(lineEnd);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(content);
}

TEST_F(StartUpTest, ALockLeftByAKilledRunNeverStopsAStartAndARunningCopyIsStillRefused) {
  // The machine store lies elsewhere: only the user's settings folder is in question.
  Set("TARNWICK_MACHINE_SETTINGS", (temp / "machine" / "machine.ini").string());
  const std::filesystem::path folder = ConfigFolder();
  const QString lock = QString::fromStdString((folder / "TarnwickDT.lock").string());
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "in a folder that cannot be written" : "in a folder that can be written");
    std::filesystem::create_directories(folder);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    // Whatever the start writes to the user's settings shows whether they can be written.
    std::filesystem::remove(folder / "user.ini");
    ASSERT_NO_FATAL_FAILURE(LeaveLockOfAKilledRun(lock));
    ScriptedUser user;
    std::optional<ClerkPowersOnly> hold;
    if (readOnly) {
      std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
      hold.emplace();
      ASSERT_FALSE(std::ofstream(folder / "written") << "x") << "the folder can still be written";
      user.Then({"Your settings cannot be saved", vbOK});
    }
    ASSERT_TRUE(Main());
    EXPECT_EQ(Modes().CurrentMode(), 1);

    // A second copy while this one runs is refused, wherever its lock lies.
    user.Then({"There is already an instance of TarnwickDT running.", vbOK});
    EXPECT_FALSE(Main());
    EXPECT_EQ(user.remaining(), 0u);
    ShutDown();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
}

// A file system without locks, while it lives: flock answers ENOLCK, and the single-instance
// test has only the lock files' records to go by.
class NoFileLocks {
 public:
  NoFileLocks() {
    InstanceLock::SetFlock([](int, int) {
      errno = ENOLCK;
      return -1;
    });
  }
  ~NoFileLocks() { InstanceLock::SetFlock(nullptr); }
  NoFileLocks(const NoFileLocks&) = delete;
  NoFileLocks& operator=(const NoFileLocks&) = delete;
};

// Another program running (`sleep`), under this account or, given a user id, another's. It
// runs once its constructor returns, and is killed at the end.
class OtherProgram {
 public:
  explicit OtherProgram(std::optional<uid_t> uid = std::nullopt) {
    const char* const path = std::filesystem::exists("/usr/bin/sleep") ? "/usr/bin/sleep" : "/bin/sleep";
    char* const argv[] = {const_cast<char*>("sleep"), const_cast<char*>("1000"), nullptr};
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      if (uid && (::setgroups(0, nullptr) != 0 || ::setgid(*uid) != 0 || ::setuid(*uid) != 0)) ::_exit(127);
      ::execv(path, argv);
      ::_exit(127);
    }
    ::close(ready[1]);
    // The pipe closes as the program replaces the child.
    char byte = 0;
    while (::read(ready[0], &byte, 1) < 0 && errno == EINTR) {
    }
    ::close(ready[0]);
  }
  ~OtherProgram() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  pid_t pid() const { return pid_; }
  bool runs() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

// A running copy of the program, started from a file of its own, which holds the instance
// locks (as far as the single-instance test can see, a copy is what holds them) until it is
// ended at the end.
class RunningCopy {
 public:
  explicit RunningCopy(std::filesystem::path program) : program_(std::move(program)) {
    std::filesystem::copy_file(tw::test::Built(TW_INSTANCE_HOLDER), program_, std::filesystem::copy_options::overwrite_existing);
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    const std::string path = program_.string();
    char* const argv[] = {const_cast<char*>(path.c_str()), nullptr};
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      ::execv(path.c_str(), argv);
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    // It answers once it holds the locks, or was refused them.
    char byte = 0;
    while (::read(out[0], &byte, 1) == 1 && byte != '\n') said_ += byte;
    ::close(out[0]);
  }
  ~RunningCopy() {
    if (input_ >= 0) ::close(input_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  RunningCopy(const RunningCopy&) = delete;
  RunningCopy& operator=(const RunningCopy&) = delete;

  const std::string& said() const { return said_; }
  // What the system says the copy runs: the path of its program file, " (deleted)" after it
  // once that file is gone or another took its name.
  std::string ProgramFile() const {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid_) + "/exe", ec).string();
  }
  // An update installs a new program file under the name while the copy runs.
  void ReplaceProgramFile() {
    const std::filesystem::path update = program_.string() + ".new";
    std::filesystem::copy_file(tw::test::Built(TW_INSTANCE_HOLDER), update);
    std::filesystem::rename(update, program_);
  }
  void DeleteProgramFile() { std::filesystem::remove(program_); }

 private:
  std::filesystem::path program_;
  pid_t pid_ = -1;
  int input_ = -1;
  std::string said_;
};

TEST_F(StartUpTest, ALiveCopyIsRefusedWhateverBecameOfItsProgramFile) {
  // The copy's file bears the name of this program's, as an installed copy and its update do.
  const std::filesystem::path program =
      temp / "program" / QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString();
  std::filesystem::create_directories(program.parent_path());
  for (const bool fileLocks : {true, false}) {
    for (const bool replaced : {true, false}) {
      SCOPED_TRACE(std::string(replaced ? "its program file replaced" : "its program file deleted") +
                   (fileLocks ? "" : ", on a file system without locks"));
      RunningCopy copy(program);
      ASSERT_EQ(copy.said(), "held");
      if (replaced) {
        copy.ReplaceProgramFile();
      } else {
        copy.DeleteProgramFile();
      }
      ASSERT_EQ(copy.ProgramFile(), program.string() + " (deleted)");

      std::optional<NoFileLocks> noLocks;
      if (!fileLocks) noLocks.emplace();
      ScriptedUser user{{"There is already an instance of TarnwickDT running.", vbOK}};
      const bool started = Main();
      EXPECT_FALSE(started) << "a second copy started beside the running one";
      EXPECT_EQ(user.remaining(), 0u);
      EXPECT_FALSE(BrokerRegistered());
      if (started) {
        ShutDown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      }
      EXPECT_EQ(Modes().MainWindow(), nullptr);
    }
  }
}

// Each way a lock's copy can be gone, as a record left in the lock file beside the settings:
// the lock is taken over, with the folder writable or read-only, on a file system with locks
// and on one without; and then refuses a second copy. A lock made on another machine counts
// as running: that copy cannot be asked.
void ExpectEachLockTakenOver(const std::filesystem::path& folder,
                             const std::vector<std::pair<std::string, std::optional<InstanceLockRecord>>>& leftovers,
                             bool runs = false) {
  const std::string path = (folder / "TarnwickDT.lock").string();
  for (const auto& [what, record] : leftovers) {
    for (const bool readOnly : {false, true}) {
      for (const bool fileLocks : {true, false}) {
        SCOPED_TRACE(what + (readOnly ? ", in a read-only folder" : "") +
                     (fileLocks ? "" : ", on a file system without locks"));
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        std::filesystem::remove(path);
        std::ofstream(path) << (record ? record->Text() : std::string());
        if (!record) {
          // Killed between making the file and writing its record, a minute ago.
          std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() - std::chrono::minutes(1));
        }
        std::optional<NoFileLocks> noLocks;
        if (!fileLocks) noLocks.emplace();
        ClerkPowersOnly clerk;
        if (readOnly) {
          std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
          ASSERT_FALSE(std::ofstream(folder / "written") << "x") << "the folder can still be written";
        }

        InstanceLock first;
        if (runs) {
          EXPECT_FALSE(first.Take());
          continue;
        }
        ASSERT_TRUE(first.Take());
        const std::vector<std::string> held = first.Files();
        EXPECT_NE(std::find(held.begin(), held.end(), path), held.end()) << "passed by, not taken over";
        InstanceLock second;
        EXPECT_FALSE(second.Take()) << "a second copy started beside the first";
      }
    }
  }
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
}

// A record as a copy writes it, changed by `change`.
template <typename Change>
InstanceLockRecord RecordOf(int64_t pid, Change change) {
  InstanceLockRecord record = InstanceLockRecord::Of(pid);
  change(record);
  return record;
}

TEST_F(StartUpTest, ALockWhoseCopyIsGoneIsTakenOverAndOneOnAnotherMachineCountsAsRunning) {
  const OtherProgram other;
  ASSERT_TRUE(other.runs());
  const int64_t self = ::getpid();
  const int64_t ended = EndedProcess();
  ExpectEachLockTakenOver(
      ConfigFolder(),
      {
          {"a copy that ended", RecordOf(self, [&](auto& r) { r.pid = ended; })},
          {"a copy whose number is another program's now", RecordOf(self, [&](auto& r) { r.pid = other.pid(); })},
          {"an earlier version's copy whose number is another program's now",
           RecordOf(other.pid(), [](auto& r) {
             r.program = "TarnwickDT";
             r.started.reset();
           })},
          {"a copy of another boot",
           RecordOf(other.pid(), [](auto& r) { r.bootId = "00000000-0000-0000-0000-000000000000"; })},
          {"a copy killed before it wrote its record", std::nullopt},
      });
  ExpectEachLockTakenOver(ConfigFolder(),
                          {{"a copy on another machine",
                            RecordOf(self, [](auto& r) {
                              r.host = "elsewhere";
                              r.machineId = "0123456789abcdef";
                            })}},
                          true);
}

TEST_F(StartUpTest, ALockWhoseNumberIsAnotherAccountsProcessNowIsTakenOver) {
  if (::geteuid() != 0) GTEST_SKIP() << "starting a process of another account takes the superuser";
  const OtherProgram theirs(65534);
  ASSERT_TRUE(theirs.runs());
  {
    ClerkPowersOnly clerk;
    ASSERT_NE(::kill(theirs.pid(), 0), 0);
    ASSERT_EQ(errno, EPERM) << "the process can be signalled";
  }
  ExpectEachLockTakenOver(
      ConfigFolder(),
      {
          {"a copy whose number is another account's process now",
           RecordOf(::getpid(), [&](auto& r) { r.pid = theirs.pid(); })},
          {"an earlier version's copy whose number is another account's process now",
           RecordOf(theirs.pid(), [](auto& r) {
             r.program = "TarnwickDT";
             r.started.reset();
           })},
      });
}

// The per-user settings named at the machine's database: the start says so in a box before
// anything reads or writes either settings file (the instance lock and the libraries'
// registration included), and the database keeps every byte.
TEST_F(StartUpTest, ASettingsFileThatIsTheDatabaseEndsTheStartBeforeAnythingIsWritten) {
  const std::filesystem::path database = temp / "data" / "tarnwick.db";
  std::filesystem::create_directories(database.parent_path());
  {
    auto made = ado::Connection::Create();
    made->Open("Provider=SQLite;Data Source=" + database.string());
    made->Execute("create table kept (word text)");
  }
  std::ifstream in(database, std::ios::binary);
  const std::string before{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  Set("TARNWICK_USER_SETTINGS", database.string());

  ScriptedUser user{{"TARNWICK_USER_SETTINGS names \"" + database.string() + "\"", vbOK}};
  EXPECT_FALSE(Main());
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(user.shown(0).title, "Settings File");
  EXPECT_EQ(user.shown(0).icon, vbCritical);
  EXPECT_EQ(user.shown(0).text,
            "TARNWICK_USER_SETTINGS names \"" + database.string() +
                "\" as the per-user settings file, but it is not a settings file: it is an SQLite database. The "
                "program does not start, and nothing was written to the file. Name a settings file of its own in "
                "TARNWICK_USER_SETTINGS.");
  EXPECT_EQ(Modes().MainWindow(), nullptr);
  std::ifstream after(database, std::ios::binary);
  EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(after), std::istreambuf_iterator<char>()) == before);
  EXPECT_FALSE(std::filesystem::exists(ConfigFolder() / "TarnwickDT.lock"));
  EXPECT_FALSE(std::filesystem::exists(temp / "config" / "machine.ini"));
}

TEST_F(StartUpTest, AStoredConnectionThatFailsEndsTheProgram) {
  const std::string stored = "Provider=SQLite;Data Source=" + (temp / "no such folder" / "x.db").string();
  SetRegValue(HKEY_LOCAL_MACHINE, kDatabaseKey, "Connection", stored);

  // The file is not there, and is not made: a box names it. The connection dialog comes
  // between the two boxes that follow; closing it ends the program.
  ScriptedUser user{{"does not exist", vbOK},
                    {"Database Connection Failed or not set up", vbOK},
                    {"frmDBConnect", test::Cancelled},
                    {"Unable to open database", vbOK}};
  EXPECT_FALSE(Main());
  ASSERT_EQ(user.size(), 4u);
  EXPECT_NE(user.shown(0).text.find((temp / "no such folder" / "x.db").string()), std::string::npos);
  EXPECT_EQ(user.shown(1).title, "");
  EXPECT_EQ(user.shown(3).title, "");
  EXPECT_EQ(Modes().MainWindow(), nullptr);
  EXPECT_EQ(splashes, 0);
  EXPECT_EQ(Connection(), stored);

  // The program ended: its instance lock is free again.
  QLockFile next(QString::fromStdString((ConfigFolder() / "TarnwickDT.lock").string()));
  EXPECT_TRUE(next.tryLock(0));
}

// A data folder whose name is taken by a file, a named pipe or a device (here the system's
// own /dev/null): the start names the folder and why it cannot be made, changes nothing under
// that name and goes on as for a connection that fails, whether the embedded database is used
// for want of a stored connection or is the stored one.
TEST_F(StartUpTest, ADataFolderThatCannotBeMadeIsNamedWithTheReason) {
  const std::filesystem::path file = temp / "a file", pipe = temp / "a pipe";
  { std::ofstream(file) << "notes"; }
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
  std::filesystem::permissions(file, std::filesystem::perms(0666));
  std::filesystem::permissions(pipe, std::filesystem::perms(0666));
  for (const std::filesystem::path& folder : {file, pipe, std::filesystem::path("/dev/null")}) {
    for (const bool stored : {false, true}) {
      SCOPED_TRACE(folder.string() + (stored ? ", stored" : ", not stored"));
      Set("TARNWICK_DATA_DIR", folder.string());
      const std::string connection = stored ? "Provider=SQLite;Data Source=" + (folder / "tarnwick.db").string() : "";
      SetRegValue(HKEY_LOCAL_MACHINE, kDatabaseKey, "Connection", connection);
      struct stat before {};
      ASSERT_EQ(::stat(folder.c_str(), &before), 0);
      const std::string words = "Cannot create the data folder \"" + folder.string() + "\": Not a directory.";
      ScriptedUser user{{words, vbOK},
                        {"Database Connection Failed or not set up", vbOK},
                        {"frmDBConnect", test::Cancelled},
                        {"Unable to open database", vbOK}};
      EXPECT_FALSE(Main());
      ASSERT_EQ(user.size(), 4u);
      EXPECT_EQ(user.shown(0).text.rfind(words, 0), 0u) << user.shown(0).text;
      EXPECT_EQ(user.shown(0).icon, vbExclamation);
      struct stat after {};
      ASSERT_EQ(::stat(folder.c_str(), &after), 0);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_size, before.st_size);
      // Nothing stored in its place (a blank stands for none).
      EXPECT_EQ(Connection(), stored ? connection : " ");
    }
  }
}

TEST_F(StartUpTest, AStoredDatabaseFileThatIsGoneIsNotMadeAfreshButTheEmbeddedOneIs) {
  // The machine's database on a disk that is not mounted: its folder is there, the file not.
  const std::filesystem::path gone = temp / "shared" / "tarnwick.db";
  std::filesystem::create_directories(gone.parent_path());
  const std::string stored = "Provider=SQLite;Data Source=" + gone.string();
  SetRegValue(HKEY_LOCAL_MACHINE, kDatabaseKey, "Connection", stored);
  {
    ScriptedUser user{{"The database file \"" + gone.string() + "\" does not exist.", vbOK},
                      {"Database Connection Failed or not set up", vbOK},
                      {"frmDBConnect", test::Cancelled},
                      {"Unable to open database", vbOK}};
    EXPECT_FALSE(Main());
    EXPECT_EQ(user.remaining(), 0u);
  }
  EXPECT_FALSE(std::filesystem::exists(gone));
  EXPECT_EQ(Connection(), stored);

  // The user's own embedded database, once stored, is made again like at a first start, its
  // folder too.
  std::error_code ec;
  SetRegValue(HKEY_LOCAL_MACHINE, kDatabaseKey, "Connection", EmbeddedConnection(ec));
  std::filesystem::remove_all(DataFolder());
  ScriptedUser nobody;
  ASSERT_TRUE(Main());
  EXPECT_EQ(nobody.size(), 0u);
  EXPECT_TRUE(std::filesystem::exists(EmbeddedDatabaseFile()));

  // So is it when stored under another name of its folder (a link to the data folder): the
  // folder is known by what it is, not by the text of its name.
  ShutDown();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  const std::filesystem::path linked = temp / "data-link";
  std::filesystem::create_directory_symlink(EmbeddedDatabaseFile().parent_path(), linked);
  const std::filesystem::path named = linked / EmbeddedDatabaseFile().filename();
  for (const char* suffix : {"", "-wal", "-shm"})
    std::filesystem::remove(EmbeddedDatabaseFile().string() + suffix);
  SetRegValue(HKEY_LOCAL_MACHINE, kDatabaseKey, "Connection", "Provider=SQLite;Data Source=" + named.string());
  ScriptedUser stillNobody;
  ASSERT_TRUE(Main());
  EXPECT_EQ(stillNobody.size(), 0u);
  EXPECT_TRUE(std::filesystem::exists(EmbeddedDatabaseFile()));
}

// The stored database file has a second name (a hard link), through which another program
// could keep a journal of its own: the start names the file and its other name and goes on as
// for a connection that fails, making nothing beside it; with the other name gone it starts.
TEST_F(StartUpTest, AStoredDatabaseFileWithASecondNameIsRefusedNamingIt) {
  const std::filesystem::path file = temp / "shared" / "tarnwick.db";
  std::filesystem::create_directories(file.parent_path());
  auto made = ado::Connection::Create();  // an agency's new database, still empty
  made->Open("Provider=SQLite;Data Source=" + file.string());
  made->Close();
  const std::filesystem::path hard = file.parent_path() / "hard.db";
  std::filesystem::create_hard_link(file, hard);
  for (const std::filesystem::path& name : {file, hard}) {
    SCOPED_TRACE(name);
    const std::string stored = "Provider=SQLite;Data Source=" + name.string();
    SetRegValue(HKEY_LOCAL_MACHINE, kDatabaseKey, "Connection", stored);
    ScriptedUser user{{"The database " + name.string() + " has 1 other name (a hard link) on its disk.", vbOK},
                      {"Database Connection Failed or not set up", vbOK},
                      {"frmDBConnect", test::Cancelled},
                      {"Unable to open database", vbOK}};
    EXPECT_FALSE(Main());
    EXPECT_EQ(user.remaining(), 0u);
    EXPECT_EQ(Connection(), stored);
    std::set<std::string> beside;
    for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
      beside.insert(entry.path().filename().string());
    EXPECT_EQ(beside, (std::set<std::string>{"hard.db", "tarnwick.db"}));
  }
  std::filesystem::remove(hard);
  SetRegValue(HKEY_LOCAL_MACHINE, kDatabaseKey, "Connection", "Provider=SQLite;Data Source=" + file.string());
  ScriptedUser nobody;
  EXPECT_TRUE(Main());
  EXPECT_EQ(nobody.size(), 0u);
  EXPECT_EQ(ReadDatabaseContents("Provider=SQLite;Data Source=" + file.string()), DatabaseContents::Tarnwick);
}

TEST_F(StartUpTest, AStoredEmptyDatabaseIsMadeAndAnotherProgramsIsRefusedByNameUntouched) {
  for (const ado::Backend backend : test::TestDatabase::Backends()) {
    SCOPED_TRACE(test::TestDatabase::Name(backend));
    {
      // An agency's new, empty database: the first start makes its schema without a question.
      test::TestDatabase empty(backend);
      empty.open()->Close();
      SetRegValue(HKEY_LOCAL_MACHINE, kDatabaseKey, "Connection", empty.connectionString());
      ScriptedUser nobody;
      ASSERT_TRUE(Main());
      EXPECT_EQ(nobody.size(), 0u);
      EXPECT_EQ(ReadDatabaseContents(empty.connectionString()), DatabaseContents::Tarnwick);
      ShutDown();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Another program's database: named, left as it is, and the start goes on as for a
    // connection that fails.
    test::TestDatabase theirs(backend);
    theirs.open()->Execute("CREATE TABLE customers (id INT)");
    SetRegValue(HKEY_LOCAL_MACHINE, kDatabaseKey, "Connection", theirs.connectionString());
    ScriptedUser user{{"holds another program's tables, not a Tarnwick database.", vbOK},
                      {"Database Connection Failed or not set up", vbOK},
                      {"frmDBConnect", test::Cancelled},
                      {"Unable to open database", vbOK}};
    EXPECT_FALSE(Main());
    ASSERT_EQ(user.size(), 4u);
    EXPECT_EQ(user.shown(0).text.rfind(DatabaseLabel(theirs.connectionString()).toStdString() + " holds", 0), 0u)
        << user.shown(0).text;
    EXPECT_EQ(user.shown(0).icon, vbExclamation);
    EXPECT_EQ(ReadDatabaseContents(theirs.connectionString()), DatabaseContents::OtherTables);
    auto connection = theirs.open();
    auto tables = ado::Recordset::Create();
    tables->Open(Dialect::For(*connection).Schema().TableNamesSql(), connection);
    EXPECT_EQ(tables->RecordCount(), 1);
    EXPECT_EQ(Connection(), theirs.connectionString());
  }
}

// A start on an older database while another program holds its write lock (on PostgreSQL,
// its Version row): the upgrade waits its bound and says so, and the start then ends in words
// rather than log in to a database this version does not know; the database keeps its version.
TEST_F(StartUpTest, AnUpgradeThatMeetsAnotherProgramsLockEndsTheStartInWords) {
  const int32_t bound = SetDatabaseLockWait(1);
  for (const ado::Backend backend : test::TestDatabase::Backends()) {
    SCOPED_TRACE(test::TestDatabase::Name(backend));
    test::TestDatabase older(backend);
    // Made current by a program of its own, then set back one version.
    std::thread made([&] {
      std::shared_ptr<Broker> own = Broker::Create();
      own->Request(bkrDB_Open, {Variant(older.connectionString())});
      own->Request(bkrDB_Upgrade, {Variant(int16_t{1}), Variant(int16_t{2}), Variant(int16_t{57})});
      own.reset();
      LibraryState::Release();
    });
    made.join();
    auto other = older.open();
    other->Execute("UPDATE Version SET Release = 21");
    SetRegValue(HKEY_LOCAL_MACHINE, kDatabaseKey, "Connection", older.connectionString());
    other->BeginTrans();
    other->Execute("UPDATE Version SET Release = Release");
    ScriptedUser user{{"Another program kept the database busy for longer than 1 second; nothing was saved.", vbOK},
                      {"was not brought up to this version of the program", vbOK}};
    EXPECT_FALSE(Main());
    other->RollbackTrans();
    ASSERT_EQ(user.size(), 2u);
    EXPECT_EQ(user.shown(1).text, "The database " + DatabaseLabel(older.connectionString()).toStdString() +
                                      " was not brought up to this version of the program, so the program ends "
                                      "without working on it. Start the program again once the database is free.");
    EXPECT_EQ(user.shown(1).icon, vbExclamation);
    EXPECT_EQ(splashes, 0);
    EXPECT_EQ(Modes().MainWindow(), nullptr);
    auto version = ado::Recordset::Create();
    version->Open("select Release from Version", other);
    EXPECT_EQ(version->Fields(0).Value().toLong(), 21);
    EXPECT_EQ(Connection(), older.connectionString());
  }
  SetDatabaseLockWait(bound);
}

// A start on a database at the current schema while another program holds a write open (a
// long Mark, purge or posting holds citations and receipts for a minute): the schema check
// only reads, so the program comes up at once, shows no box, and the other program's write
// goes on untouched.
class CurrentDatabaseStartTest : public StartUpTest, public ::testing::WithParamInterface<ado::Backend> {};

TEST_P(CurrentDatabaseStartTest, StartsBesideAnotherProgramsWrite) {
  const int32_t bound = SetDatabaseLockWait(1);
  test::TestDatabase current(GetParam());
  // Made current by a program of its own.
  std::thread made([&] {
    std::shared_ptr<Broker> own = Broker::Create();
    own->Request(bkrDB_Open, {Variant(current.connectionString())});
    own->Request(bkrDB_Upgrade, {Variant(int16_t{1}), Variant(int16_t{2}), Variant(int16_t{57})});
    own.reset();
    LibraryState::Release();
  });
  made.join();
  auto other = current.open();
  other->Execute("INSERT INTO citation (Book, Citation, Remarks) VALUES (1, 1000, 'kept')");
  SetRegValue(HKEY_LOCAL_MACHINE, kDatabaseKey, "Connection", current.connectionString());
  other->BeginTrans();
  other->Execute("UPDATE citation SET Remarks = 'marked' WHERE Book = 1 AND Citation = 1000");
  other->Execute("UPDATE Detail SET Remarks = Remarks");
  {
    ScriptedUser nobody;
    EXPECT_TRUE(Main());
  }
  ASSERT_NE(Modes().MainWindow(), nullptr);
  EXPECT_EQ(splashes, 1);
  // The other program's write is still its own to commit.
  other->CommitTrans();
  auto remarks = ado::Recordset::Create();
  remarks->Open("select Remarks from citation where Book = 1 and Citation = 1000", other);
  EXPECT_EQ(remarks->Fields(0).Value().toText(), "marked");
  SetDatabaseLockWait(bound);
}

INSTANTIATE_TEST_SUITE_P(, CurrentDatabaseStartTest, ::testing::ValuesIn(test::TestDatabase::Backends()),
                         [](const ::testing::TestParamInfo<ado::Backend>& info) {
                           return test::TestDatabase::Name(info.param);
                         });

TEST_F(StartUpTest, LibrariesOlderThanTheLastRegistrationAreLeftAlone) {
  SaveSetting("TarnwickDT", "Dll", "LastRegistered", "1/1/2200 10:00:00 AM");
  RegisterComponents(kComponentLibraries);
  EXPECT_FALSE(BrokerRegistered());
  EXPECT_EQ(LastRegistered(), "1/1/2200 10:00:00 AM");
}

TEST_F(StartUpTest, AMissingLibraryGivesAFatalErrorBoxAndTheOtherIsStillRegistered) {
  const std::filesystem::path folder = temp / "program";
  std::filesystem::create_directories(folder);
  std::filesystem::create_symlink(QCoreApplication::applicationDirPath().toStdString() + "/libTarnwickDB.so",
                                  folder / "libTarnwickDB.so");
  UseSeams(folder);

  ScriptedUser user{{"Unable to locate dll: libTarnwickRpt.so\r\nApplication will likely fail", vbOK}};
  RegisterComponents(kComponentLibraries);
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(user.shown(0).title, "Fatal error");
  EXPECT_EQ(user.shown(0).icon, vbCritical);
  EXPECT_TRUE(BrokerRegistered());
  EXPECT_NE(LastRegistered(), "<absent>");
}

}  // namespace
}  // namespace tw
