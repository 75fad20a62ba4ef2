// The maintenance operations of the main window: the SQL script runner sending each line of
// a script file through the broker to a real database of each backend, and the database
// change; both open to a logged-in administrator only.
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "broker/DatabaseContents.h"
#include "broker/DatabaseFiles.h"
#include "broker/DatabaseLockWait.h"
#include "broker/BrokerEvents.h"
#include "broker/LibraryState.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "desktop/shell/PasswordStore.h"
#include "desktop/shell/ScriptRunner.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/core/Registry.h"
#include "desktop/shell/core/clsGlobals.h"
#include "desktop/shell/frmDBConnect.h"
#include "desktop/shell/tests/RecordingModeForm.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/Recordset.h"
#include "platform/settings/Settings.h"
#include "testsupport/BrokerFixture.h"
#include "testsupport/FocusWalk.h"
#include "testsupport/ScreenTest.h"
#include "testsupport/ScriptedUser.h"
#include "testsupport/TestDatabase.h"
#include "ui/QuestionGuard.h"

namespace tw::test {
namespace {

// Counts the requests the broker runs (each raises StatusNotify with state 1 first) and
// passes every event on to the main window.
class RequestCounter : public BrokerEvents {
 public:
  explicit RequestCounter(BrokerEvents& next) : next_(next) {}
  void StatusNotify(int16_t& State, std::string& Message, float& Percentage) override {
    if (State == 1) ++requests;
    next_.StatusNotify(State, Message, Percentage);
  }
  void TransactionNotify(bool open) override { next_.TransactionNotify(open); }
  int requests = 0;

 private:
  BrokerEvents& next_;
};

TEST(ScriptLinesTest, SplitsAtCrLfOnlyAndKeepsEveryNonEmptyLineAsWritten) {
  struct Case {
    const char* name;
    QByteArray bytes;
    QStringList lines;
  };
  const Case cases[] = {
      {"final line break", "select 1\r\nselect 2\r\nselect 3\r\n", {"select 1", "select 2", "select 3"}},
      {"no final line break", "select 1\r\nselect 2", {"select 1", "select 2"}},
      {"blanks kept, empty skipped", "  select 1 \r\n\r\n   \r\n", {"  select 1 ", "   "}},
      {"LF only is one line", "select 1\nselect 2\n", {"select 1\nselect 2\n"}},
      {"lone CR does not split", "select 1\rselect 2", {"select 1\rselect 2"}},
      {"comments are lines", "# note\r\n-- note\r\nGO\r\n", {"# note", "-- note", "GO"}},
      {"two statements one line", "select 1; select 2", {"select 1; select 2"}},
      {"only line breaks", "\r\n\r\n", {}},
      {"empty", "", {}},
      {"Windows-1252", "select '\x80\xE9'", {QStringLiteral("select '\u20AC\u00E9'")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ScriptLines(c.bytes), c.lines);
  }
}

class MaintenanceTest : public ScreenTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ScreenTest::SetUp());
    counter.emplace(*main);
    broker().SetListener(&*counter);
    db()->Execute("CREATE TABLE t (n INTEGER)", -1);
  }
  void TearDown() override {
    broker().SetListener(main);
    ScreenTest::TearDown();
  }

  QAction* Item(const char* name) { return main->findChild<QAction*>(QString::fromLatin1(name)); }

  // Logs in through the login screen; its own requests are not the script's.
  void LogIn(int32_t level) {
    ASSERT_NO_FATAL_FAILURE(ScreenTest::LogIn(level));
    counter->requests = 0;
  }

  // A script file in the test's folder, its bytes as given.
  std::string Script(const std::string& bytes, const std::string& name = "script.sql") {
    const std::filesystem::path path = database.dir() / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  // The values of t, in order.
  std::vector<int> Values() {
    std::vector<int> values;
    auto rs = ado::Recordset::Create();
    rs->Open("SELECT n FROM t ORDER BY n", db());
    for (; !rs->Eof(); rs->MoveNext()) values.push_back(static_cast<int>(rs->Fields("n").Value().toLong()));
    return values;
  }

  std::optional<RequestCounter> counter;  // made with the main window
};

TEST_P(MaintenanceTest, BothItemsAreAnAdministratorsAloneAfterLogin) {
  for (const char* name : {"mnuHDBScript", "mnuPGChangeDatabase"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Item(name)->isEnabled()) << "before login";
  }
  for (eUserLevel level : {eUserInquiry, eUserCashier, eUserUpdates, eUserAdmin}) {
    SCOPED_TRACE(level);
    LogIn(level);
    for (const char* name : {"mnuHDBScript", "mnuPGChangeDatabase"}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(Item(name)->isEnabled(), level == eUserAdmin);
    }
    // The login screen switches the post-login group off again.
    SetMenuState(QStringLiteral("Login"), false);
    EXPECT_FALSE(Item("mnuHDBScript")->isEnabled());
    EXPECT_FALSE(Item("mnuPGChangeDatabase")->isEnabled());
  }
  // A disabled item runs nothing, whatever way it is triggered.
  ScriptedUser nobody;
  Item("mnuHDBScript")->trigger();
  Item("mnuPGChangeDatabase")->trigger();
  EXPECT_EQ(nobody.size(), 0u);
}

TEST_P(MaintenanceTest, AScriptOfThreeStatementsSendsThreeRequests) {
  LogIn(eUserAdmin);
  const std::string path =
      Script("INSERT INTO t VALUES (1)\r\nINSERT INTO t VALUES (2)\r\nUPDATE t SET n = n * 10\r\n");
  ScriptedUser user{{"Database Script", path}};
  Item("mnuHDBScript")->trigger();
  EXPECT_EQ(counter->requests, 3);
  EXPECT_EQ(Values(), (std::vector<int>{10, 20}));
  EXPECT_EQ(user.shown(0).kind, ScriptedUser::Kind::OpenFile);
  EXPECT_EQ(user.shown(0).filter, "SQL Script files (*.sql)");
}

TEST_P(MaintenanceTest, AFailingLineIsShownAndTheOthersStandOnTheirOwn) {
  LogIn(eUserAdmin);
  // No transaction: the first line stays after the second fails, and the third still runs.
  const std::string path =
      Script("INSERT INTO t VALUES (1)\r\nINSERT INTO missing VALUES (2)\r\nINSERT INTO t VALUES (3)\r\n");
  ScriptedUser user{{"Database Script", path}, {"missing", vbOK}};
  Item("mnuHDBScript")->trigger();
  EXPECT_EQ(counter->requests, 3);
  EXPECT_EQ(Values(), (std::vector<int>{1, 3}));
  EXPECT_EQ(user.shown(1).kind, ScriptedUser::Kind::MessageBox);
}

// Each line is committed on its own, so a later line that waits for another program in vain
// follows stored work. The second line is refused, and while its box shows another program
// takes the table the third line writes (on a server, locked whole; on SQLite, the database's
// write lock). The third line's one box says which lines ran and are stored and that the rest
// did not run, never that nothing was saved: Retry, once the other program has finished, runs
// it and goes on; Cancel ends the run there.
TEST_P(MaintenanceTest, ALaterLinesWaitSaysWhichLinesRanAndAreStored) {
  const bool sqlite = GetParam() == ado::Backend::SQLite;
  LogIn(eUserAdmin);
  db()->Execute("CREATE TABLE b (n INTEGER)", -1);
  std::shared_ptr<ado::Connection> shared = LibraryState::Current().SharedConnection;
  ASSERT_TRUE(shared);
  const int32_t bound = SetDatabaseLockWait(1);
  const int32_t timeout = std::exchange(shared->LockTimeout, 1);
  const std::string path = Script(
      "INSERT INTO t VALUES (1)\r\nINSERT INTO missing VALUES (2)\r\nINSERT INTO b VALUES (3)\r\n"
      "INSERT INTO t VALUES (4)\r\n");
  const struct {
    const char* name;
    int32_t answer;
    std::vector<int> t, b;
  } cases[] = {
      {"Retry runs the line and goes on", vbRetry, {1, 4}, {3}},
      {"Cancel ends the run", vbCancel, {1}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    db()->Execute("DELETE FROM t", -1);
    db()->Execute("DELETE FROM b", -1);
    auto other = database.open();
    std::vector<ScriptedUser::Prompt> said;
    ScriptedUser user{{"Database Script", path}};
    ScriptedUser::Unscripted clerk;
    clerk.box = [&](const ScriptedUser::Prompt& prompt) -> int32_t {
      said.push_back(prompt);
      if (prompt.text.find("missing") != std::string::npos) {
        other->BeginTrans();
        other->Execute(sqlite ? "INSERT INTO b VALUES (0)" : "LOCK TABLE b IN EXCLUSIVE MODE");
        return vbOK;
      }
      // It has finished by the time the clerk answers.
      if (other->TransactionLevel() > 0) other->RollbackTrans();
      return c.answer;
    };
    user.AnswerUnscripted(clerk);
    Item("mnuHDBScript")->trigger();
    user.FailUnscripted();
    if (other->TransactionLevel() > 0) other->RollbackTrans();
    ASSERT_EQ(said.size(), 2u) << (said.empty() ? std::string() : said.back().text);
    EXPECT_EQ(said[1].text,
              "Another program kept the database busy for longer than 1 second; line 1 of the script ran and its "
              "changes are stored, but line 3 and the lines after it did not run.\r\nRetry runs line 3 now and "
              "goes on with the script; Cancel stops it.");
    EXPECT_EQ(said[1].title, "Database Script");
    EXPECT_EQ(Values(), c.t);
    std::vector<int> b;
    auto rs = ado::Recordset::Create();
    rs->Open("SELECT n FROM b ORDER BY n", db());
    for (; !rs->Eof(); rs->MoveNext()) b.push_back(static_cast<int>(rs->Fields("n").Value().toLong()));
    EXPECT_EQ(b, c.b);
  }
  shared->LockTimeout = timeout;
  SetDatabaseLockWait(bound);
}

TEST_P(MaintenanceTest, AHashLineIsSentLikeAnyOther) {
  LogIn(eUserAdmin);
  // The database, not the runner, refuses it: the broker's box shows its syntax error.
  const std::string path = Script("INSERT INTO t VALUES (1)\r\n# INSERT INTO t VALUES (2)\r\n   \r\n\r\n");
  ScriptedUser user{{"Database Script", path}, {"#", vbOK}};
  Item("mnuHDBScript")->trigger();
  EXPECT_EQ(counter->requests, 3);  // the line of blanks is sent too; the empty one is not
  EXPECT_EQ(Values(), (std::vector<int>{1}));
}

TEST_P(MaintenanceTest, TheScriptDialogRemembersItsFolderAndACancelSendsNothing) {
  LogIn(eUserAdmin);
  const std::string path = Script("INSERT INTO t VALUES (7)\r\n", "first.sql");
  const std::string folder = database.dir().path().string();
  ScriptedUser user{{"Database Script", path}, {"Database Script", Cancelled}};
  Item("mnuHDBScript")->trigger();
  Item("mnuHDBScript")->trigger();
  EXPECT_EQ(user.shown(1).value, folder);
  EXPECT_EQ(GetSetting(QCoreApplication::applicationName().toStdString(), "Files", "DatabaseScript"), folder);
  EXPECT_EQ(counter->requests, 1);
  EXPECT_EQ(Values(), (std::vector<int>{7}));
}

TEST_P(MaintenanceTest, AFileThatCannotBeReadIsReported) {
  LogIn(eUserAdmin);
  const std::string path = (database.dir() / "gone.sql").string();
  ScriptedUser user{{"Database Script", path}, {"Unable to read", vbOK}};
  Item("mnuHDBScript")->trigger();
  EXPECT_EQ(counter->requests, 0);
}

// The database the program is using, by its name or a link, and its log are no script: each
// is refused by name and nothing is read or sent.
TEST_P(MaintenanceTest, TheDatabaseAndItsFilesAreNoScript) {
  LogIn(eUserAdmin);
  const std::string file = OpenDatabaseFile();
  if (file.empty()) {
    // A server's database has no file here: a script of any name is only a script.
    const std::string script = Script("INSERT INTO t VALUES (5)\r\n", "tarnwick.db");
    ScriptedUser user{{"Database Script", script}};
    Item("mnuHDBScript")->trigger();
    EXPECT_EQ(counter->requests, 1);
    EXPECT_EQ(Values(), (std::vector<int>{5}));
    return;
  }
  const std::filesystem::path link = database.dir() / "update.sql";
  std::filesystem::create_symlink(file, link);
  const std::pair<std::string, std::string> rows[] = {
      {file, file + " is the database this program is using. Choose another file."},
      {link.string(), link.string() + " is the database this program is using. Choose another file."},
      {file + "-wal", file + "-wal is part of the database this program is using (" + file + "). Choose another file."},
  };
  for (const auto& [chosen, refusal] : rows) {
    ScriptedUser user{{"Database Script", chosen}, {refusal, vbOK}};
    Item("mnuHDBScript")->trigger();
    EXPECT_EQ(user.remaining(), 0u) << chosen;
    EXPECT_EQ(user.shown(1).icon, vbExclamation);
  }
  EXPECT_EQ(counter->requests, 0);
  auto check = ado::Recordset::Create();
  check->Open("pragma integrity_check", db());
  EXPECT_EQ(check->Fields(0).Value().toText(), "ok");
}

class DatabaseChangeTest : public MaintenanceTest {
 protected:
  // Ordinances: a screen that records the shell's calls and refuses when told to.
  DatabaseChangeTest() {
    screens.Add(5, "frmSUOrdinances", [this] { return new RecordingModeForm(log, QStringLiteral("frmSUOrdinances")); });
  }
  RecordingModeForm* Ordinances() const { return Screen<RecordingModeForm>(5); }

  // Chooses the other database's file in the connection dialog and connects. The file is
  // there: a database of its own, still empty.
  ScriptedUser::Step ChooseOther() {
    const std::filesystem::path path = other.dir() / "other.db";
    std::ofstream{path};
    const QString file = QString::fromStdString(path.string());
    return {"frmDBConnect", [file](QDialog& dialog) {
              dialog.findChild<QRadioButton*>(QStringLiteral("optSQLite"))->setChecked(true);
              dialog.findChild<QLineEdit*>(QStringLiteral("xFile"))->setText(file);
              dialog.findChild<QPushButton*>(QStringLiteral("btnDBConnect"))->click();
              return dialog.result();
            }};
  }
  // The question an empty database asks before it is made a Tarnwick one, answered.
  static ScriptedUser::Step CreateIt(int32_t answer = vbYes) {
    return {" holds no Tarnwick database. Create one in it?", answer};
  }
  TestDatabase other;
  std::vector<std::string> log;
};

// A database of the test's backend that the dialog can name: an SQLite file, or a PostgreSQL
// database whose name fits the dialog's Database box. Removed at the end.
class DialogDatabase {
 public:
  DialogDatabase(ado::Backend backend, const std::filesystem::path& folder, const std::string& tag) {
    if (backend == ado::Backend::SQLite) {
      connection_.Set("Provider", "SQLite");
      connection_.Set("Data Source", (folder / (tag + ".db")).string());
      std::ofstream{folder / (tag + ".db")};
      return;
    }
    connection_ = ado::ConnectionString::Parse(TestDatabase::PostgreSQLServer());
    name_ = "twc" + std::to_string(::getpid() % 100000) + tag;
    Server()->Execute("CREATE DATABASE " + name_);
    connection_.Set("Database", name_);
  }
  ~DialogDatabase() {
    if (!name_.empty()) Server()->Execute("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  }
  DialogDatabase(const DialogDatabase&) = delete;
  DialogDatabase& operator=(const DialogDatabase&) = delete;

  std::string connectionString() const { return connection_.ToString(); }
  std::shared_ptr<ado::Connection> open() const {
    auto connection = ado::Connection::Create();
    connection->Open(connection_.ToString());
    return connection;
  }

  // Fills the dialog's boxes with this database, as a clerk would type them. The server's
  // port, which the dialog has no box for, comes from the environment as libpq reads it.
  void Choose(QDialog& dialog) const {
    if (name_.empty()) {
      dialog.findChild<QRadioButton*>(QStringLiteral("optSQLite"))->setChecked(true);
      dialog.findChild<QLineEdit*>(QStringLiteral("xFile"))->setText(QString::fromStdString(connection_.Get("Data Source", "")));
      return;
    }
    ::setenv("PGPORT", connection_.Get("Port", "5432").c_str(), 1);
    dialog.findChild<QRadioButton*>(QStringLiteral("optPostgreSQL"))->setChecked(true);
    dialog.findChild<QLineEdit*>(QStringLiteral("cServer"))->setText(QString::fromStdString(connection_.Get("Host", "")));
    dialog.findChild<QLineEdit*>(QStringLiteral("cDatabase"))->setText(QString::fromStdString(name_));
    dialog.findChild<QCheckBox*>(QStringLiteral("chkWinAuth"))->setChecked(false);
    dialog.findChild<QLineEdit*>(QStringLiteral("xUserID"))->setText(QString::fromStdString(connection_.Get("User ID", "")));
  }

 private:
  std::shared_ptr<ado::Connection> Server() const {
    ado::ConnectionString server = ado::ConnectionString::Parse(TestDatabase::PostgreSQLServer());
    server.Set("Database", "postgres");
    auto connection = ado::Connection::Create();
    connection->Open(server.ToString());
    return connection;
  }

  ado::ConnectionString connection_;
  std::string name_;
};

TEST_P(DatabaseChangeTest, ASuccessBecomesTheDefaultAndLeadsToTheLogin) {
  LogIn(eUserAdmin);
  ScriptedUser user{ChooseOther(), CreateIt(), {"Database Changed", vbOK}};
  Item("mnuPGChangeDatabase")->trigger();
  EXPECT_EQ(user.remaining(), 0u);
  // The empty database was made a Tarnwick one before the login.
  EXPECT_EQ(ReadDatabaseContents(Globals().ConnectionString), DatabaseContents::Tarnwick);
  EXPECT_NE(GetRegValue(HKEY_LOCAL_MACHINE, kDatabaseKey, "Connection").find("other.db"), std::string::npos);
  EXPECT_EQ(Modes().CurrentMode(), 1);
}

TEST_P(DatabaseChangeTest, AFailedWriteOfTheDefaultIsReported) {
  LogIn(eUserAdmin);
  BreakMachineStore();
  ScriptedUser user{ChooseOther(), CreateIt(), {"could not be made the default", vbOK}};
  Item("mnuPGChangeDatabase")->trigger();
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(user.shown(2).icon, vbExclamation);
  EXPECT_EQ(Modes().CurrentMode(), 1);  // the new database is open: log in to it
}

TEST_P(DatabaseChangeTest, ACancelOrARefusingScreenChangesNothing) {
  LogIn(eUserAdmin);
  ASSERT_TRUE(ChangeMode(5));
  Ordinances()->consent = false;  // the screen keeps the clerk: no dialog at all
  ScriptedUser nobody;
  Item("mnuPGChangeDatabase")->trigger();
  EXPECT_EQ(nobody.size(), 0u);
  EXPECT_EQ(Modes().CurrentMode(), 5);

  Ordinances()->consent = true;
  nobody.Then({"frmDBConnect", Cancelled});
  Item("mnuPGChangeDatabase")->trigger();
  EXPECT_EQ(Modes().CurrentMode(), 3);
  EXPECT_TRUE(GetRegValue(HKEY_LOCAL_MACHINE, kDatabaseKey, "Connection").empty());
}

TEST_P(DatabaseChangeTest, AFileThatDoesNotExistIsRefusedByNameAndTheStoredConnectionStays) {
  LogIn(eUserAdmin);
  SetRegValue(HKEY_LOCAL_MACHINE, kDatabaseKey, "Connection", database.connectionString());
  const std::string before = Globals().ConnectionString;
  const std::filesystem::path typo = other.dir() / "tarnwik.db";
  bool stayedOpen = false;
  QString focusAfter;
  ScriptedUser user{{"frmDBConnect",
                     [&](QDialog& dialog) {
                       dialog.findChild<QRadioButton*>(QStringLiteral("optSQLite"))->setChecked(true);
                       auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("xFile"));
                       file->setFocus();
                       QTest::keyClick(file, Qt::Key_A, Qt::ControlModifier);
                       QTest::keyClicks(file, QString::fromStdString(typo.string()));
                       auto* connect = dialog.findChild<QPushButton*>(QStringLiteral("btnDBConnect"));
                       connect->setFocus();
                       QTest::keyClick(connect, Qt::Key_Space);
                       stayedOpen = dialog.isVisible();
                       focusAfter = dialog.focusWidget() ? dialog.focusWidget()->objectName() : QString();
                       QTest::keyClick(dialog.focusWidget(), Qt::Key_Escape);
                       return dialog.result();
                     }},
                    {"does not exist", vbOK}};
  Item("mnuPGChangeDatabase")->trigger();
  ASSERT_EQ(user.size(), 2u);
  EXPECT_EQ(user.shown(1).text, "The database file \"" + typo.string() +
                                    "\" does not exist.\r\nChoose the file of an existing database.");
  EXPECT_EQ(user.shown(1).icon, vbExclamation);
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(focusAfter, "xFile");
  // Nothing was made, stored or switched: the program still works on its own database.
  EXPECT_FALSE(std::filesystem::exists(typo));
  EXPECT_EQ(GetRegValue(HKEY_LOCAL_MACHINE, kDatabaseKey, "Connection"), database.connectionString());
  EXPECT_EQ(Globals().ConnectionString, before);
  EXPECT_EQ(Modes().CurrentMode(), 3);
  db()->Execute("INSERT INTO t (n) VALUES (7)", -1);
  auto rows = broker().Request(bkrDB_Query, {Variant("SELECT n FROM t")}).as<ado::Recordset>();
  ASSERT_TRUE(rows && !rows->Eof());
  EXPECT_EQ(rows->Fields("n").Value().toLong(), 7);
}

TEST_P(DatabaseChangeTest, AnotherProgramsDatabaseIsRefusedByNameAndAnEmptyOneIsMadeOnlyAfterYes) {
  LogIn(eUserAdmin);
  SetRegValue(HKEY_LOCAL_MACHINE, kDatabaseKey, "Connection", database.connectionString());
  const std::string before = Globals().ConnectionString;
  DialogDatabase theirs(GetParam(), other.dir().path(), "theirs");
  theirs.open()->Execute("CREATE TABLE customers (id INT)");
  DialogDatabase empty(GetParam(), other.dir().path(), "empty");
  const auto choose = [](const DialogDatabase& chosen) -> ScriptedUser::Step {
    return {"frmDBConnect", [&chosen](QDialog& dialog) {
              chosen.Choose(dialog);
              dialog.findChild<QPushButton*>(QStringLiteral("btnDBConnect"))->click();
              const bool open = dialog.isVisible();
              if (open) QTest::keyClick(dialog.focusWidget(), Qt::Key_Escape);
              return open ? int(QDialog::Rejected) : dialog.result();
            }};
  };
  const struct {
    const char* name;
    const DialogDatabase& chosen;
    ScriptedUser::Step answer;
  } refusals[] = {
      {"another program's tables", theirs, {"holds another program's tables, not a Tarnwick database.", vbOK}},
      {"an empty database, No", empty, CreateIt(vbNo)},
  };
  for (const auto& c : refusals) {
    SCOPED_TRACE(c.name);
    ScriptedUser user{choose(c.chosen), c.answer};
    Item("mnuPGChangeDatabase")->trigger();
    ASSERT_EQ(user.size(), 2u);
    // Named first, as the clerk typed it.
    EXPECT_EQ(user.shown(1).text.rfind(DatabaseLabel(c.chosen.connectionString()).toStdString() + " holds", 0), 0u)
        << user.shown(1).text;
    // Nothing written there, nothing stored or switched.
    EXPECT_NE(ReadDatabaseContents(c.chosen.connectionString()), DatabaseContents::Tarnwick);
    EXPECT_EQ(GetRegValue(HKEY_LOCAL_MACHINE, kDatabaseKey, "Connection"), database.connectionString());
    EXPECT_EQ(Globals().ConnectionString, before);
    EXPECT_EQ(Modes().CurrentMode(), 3);
  }
  EXPECT_EQ(ReadDatabaseContents(theirs.connectionString()), DatabaseContents::OtherTables);
  EXPECT_EQ(ReadDatabaseContents(empty.connectionString()), DatabaseContents::Nothing);
  if (GetParam() == ado::Backend::SQLite) EXPECT_EQ(std::filesystem::file_size(other.dir() / "empty.db"), 0u);
  // The program still works on its own database.
  auto rows = broker().Request(bkrDB_Query, {Variant("SELECT count(*) FROM t")}).as<ado::Recordset>();
  EXPECT_TRUE(rows && !rows->Eof());

  // Yes makes the empty one a Tarnwick database, and the program moves to it.
  ScriptedUser user{choose(empty), CreateIt(vbYes), {"Database Changed", vbOK}};
  Item("mnuPGChangeDatabase")->trigger();
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(user.shown(1).style & vbDefaultButton2, vbDefaultButton2);
  EXPECT_EQ(ReadDatabaseContents(empty.connectionString()), DatabaseContents::Tarnwick);
  EXPECT_EQ(Modes().CurrentMode(), 1);
  ::unsetenv("PGPORT");
}

// The chosen database is at an older version while another program holds its write lock (on
// PostgreSQL, its Version row). Whether the upgrade's wait runs out or the clerk stops it, the
// wait's words come first, then the change ends in words of its own: the program works on its
// database as before, the machine settings still name it, and the chosen one keeps its version.
TEST_P(DatabaseChangeTest, AChosenDatabaseWhoseUpgradeDidNotRunIsLeftAndTheProgramStaysOnItsOwn) {
  const bool sqlite = GetParam() == ado::Backend::SQLite;
  LogIn(eUserAdmin);
  broker().SetListener(main);  // the wait shows in the program's own box
  SetRegValue(HKEY_LOCAL_MACHINE, kDatabaseKey, "Connection", database.connectionString());
  const std::string before = Globals().ConnectionString;
  DialogDatabase older(GetParam(), other.dir().path(), "older");
  broker().Request(bkrDB_Open, {Variant(older.connectionString())});
  broker().Request(bkrDB_Upgrade, {Variant(int16_t{1}), Variant(int16_t{2}), Variant(int16_t{57})});
  broker().Request(bkrDB_Open, {Variant(before)});
  auto holder = older.open();
  holder->Execute("UPDATE Version SET Release = 21");
  const int32_t bound = SetDatabaseLockWait(1);
  const struct {
    const char* name;
    bool cancel;
    const char* words;
  } cases[] = {
      {"the wait runs out", false, "Another program kept the database busy for longer than 1 second; nothing was saved."},
      {"the clerk stops waiting", true, "You stopped waiting for another program that kept the database busy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.cancel && !sqlite) continue;  // a wait on the server is not watched
    SetDatabaseLockWait(c.cancel ? 300 : 1);
    holder->BeginTrans();
    holder->Execute("UPDATE Version SET Release = Release");
    bool escaped = false;
    QTimer look;
    look.setInterval(10);
    QObject::connect(&look, &QTimer::timeout, [&] {
      for (QWidget* window : QApplication::topLevelWidgets())
        if (c.cancel && !escaped && window->objectName() == QStringLiteral("frmWaiting") && window->isVisible() &&
            QuestionHearsKeys(window)) {
          QTest::keyClick(window, Qt::Key_Escape);
          escaped = true;
        }
    });
    look.start();
    ScriptedUser user{{"frmDBConnect",
                       [&older](QDialog& dialog) {
                         older.Choose(dialog);
                         dialog.findChild<QPushButton*>(QStringLiteral("btnDBConnect"))->click();
                         return dialog.result();
                       }},
                      {c.words, vbOK},
                      {"was not brought up to this version of the program", vbOK}};
    Item("mnuPGChangeDatabase")->trigger();
    look.stop();
    holder->RollbackTrans();
    EXPECT_EQ(escaped, c.cancel);
    ASSERT_EQ(user.size(), 3u);
    EXPECT_EQ(user.shown(2).text, "The database " + DatabaseLabel(older.connectionString()).toStdString() +
                                      " was not brought up to this version of the program. The program works on " +
                                      DatabaseLabel(before).toStdString() +
                                      " as before, and the machine settings still name it. Change the database "
                                      "again once the chosen one is free.");
    EXPECT_EQ(user.shown(2).icon, vbExclamation);
    EXPECT_EQ(GetRegValue(HKEY_LOCAL_MACHINE, kDatabaseKey, "Connection"), database.connectionString());
    EXPECT_EQ(Globals().ConnectionString, before);
    EXPECT_EQ(Modes().CurrentMode(), 3);
    auto rows = broker().Request(bkrDB_Query, {Variant("SELECT count(*) FROM t")}).as<ado::Recordset>();
    EXPECT_TRUE(rows && !rows->Eof());
    auto version = ado::Recordset::Create();
    version->Open("SELECT Release FROM Version", holder);
    EXPECT_EQ(version->Fields(0).Value().toLong(), 21);
  }
  SetDatabaseLockWait(bound);
  broker().SetListener(&*counter);
  ::unsetenv("PGPORT");
}

// The chosen database is at this version while another program holds a write open on it (a
// long Mark holds its citations): the change only reads its schema, so it goes through at once
// with no wait, and the other program's write stays its own to commit.
TEST_P(DatabaseChangeTest, AChosenDatabaseAtThisVersionIsTakenBesideAnotherProgramsWrite) {
  LogIn(eUserAdmin);
  broker().SetListener(main);  // a wait would show in the program's own box
  SetRegValue(HKEY_LOCAL_MACHINE, kDatabaseKey, "Connection", database.connectionString());
  const std::string before = Globals().ConnectionString;
  DialogDatabase current(GetParam(), other.dir().path(), "current");
  broker().Request(bkrDB_Open, {Variant(current.connectionString())});
  broker().Request(bkrDB_Upgrade, {Variant(int16_t{1}), Variant(int16_t{2}), Variant(int16_t{57})});
  broker().Request(bkrDB_Open, {Variant(before)});
  auto holder = current.open();
  holder->Execute("INSERT INTO citation (Book, Citation) VALUES (1, 1000)");
  const int32_t bound = SetDatabaseLockWait(1);
  holder->BeginTrans();
  holder->Execute("UPDATE citation SET Remarks = 'marked' WHERE Book = 1 AND Citation = 1000");
  {
    ScriptedUser user{{"frmDBConnect",
                       [&current](QDialog& dialog) {
                         current.Choose(dialog);
                         dialog.findChild<QPushButton*>(QStringLiteral("btnDBConnect"))->click();
                         return dialog.result();
                       }},
                      {"Database Changed", vbOK}};
    Item("mnuPGChangeDatabase")->trigger();
    EXPECT_EQ(user.remaining(), 0u);
  }
  holder->CommitTrans();
  EXPECT_NE(Globals().ConnectionString, before);
  EXPECT_EQ(ado::ConnectionString::Parse(GetRegValue(HKEY_LOCAL_MACHINE, kDatabaseKey, "Connection"))
                .Get(GetParam() == ado::Backend::SQLite ? "Data Source" : "Database", ""),
            ado::ConnectionString::Parse(current.connectionString())
                .Get(GetParam() == ado::Backend::SQLite ? "Data Source" : "Database", ""));
  EXPECT_EQ(Modes().CurrentMode(), 1);
  auto remarks = ado::Recordset::Create();
  remarks->Open("SELECT Remarks FROM citation WHERE Book = 1 AND Citation = 1000", holder);
  EXPECT_EQ(remarks->Fields(0).Value().toText(), "marked");
  SetDatabaseLockWait(bound);
  broker().SetListener(&*counter);
  ::unsetenv("PGPORT");
}

TEST_P(DatabaseChangeTest, AnEnterWalkFromTheFileReachesConnectAndBrowseOnlyByTabOrItsKey) {
  LogIn(eUserAdmin);
  // A Tarnwick database of its own to change to.
  OpenUpgraded(broker(), other);
  broker().Request(bkrDB_Open, {Variant(database.connectionString())});
  const std::string target = ado::ConnectionString::Parse(other.connectionString()).Get("Data Source", "");
  QStringList walk;
  bool closedAtConnect = false;
  ScriptedUser user{{"frmDBConnect",
                     [&](QDialog& dialog) {
                       ActivateForKeys(&dialog);
                       // The dialog opens in its first box, the file.
                       EXPECT_EQ(FocusName(), QStringLiteral("xFile"));
                       auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("xFile"));
                       // Tab reaches Browse, and Enter there opens the file dialog.
                       EXPECT_EQ(TabWalk(file, 1), QStringList{QStringLiteral("btnBrowse")});
                       QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                       // Enter from the file box walks to Connect without opening anything,
                       // and presses it there.
                       file->setFocus();
                       QTest::keyClick(file, Qt::Key_A, Qt::ControlModifier);
                       QTest::keyClicks(file, QString::fromStdString(target));
                       walk = EnterWalk(file, 1, Qt::Key_Return);
                       EXPECT_TRUE(dialog.isVisible());
                       QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                       closedAtConnect = dialog.isHidden();
                       return dialog.result();
                     }},
                    {"Database file", Cancelled},
                    {"Database Changed", vbOK}};
  Item("mnuPGChangeDatabase")->trigger();
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(walk, QStringList{QStringLiteral("btnDBConnect")});
  EXPECT_TRUE(closedAtConnect);
  EXPECT_EQ(ado::ConnectionString::Parse(Globals().ConnectionString).Get("Data Source", ""), target);
  EXPECT_EQ(Modes().CurrentMode(), 1);
}

// A side file of the open database is never opened as a database of its own (which would drop
// SQLite's locks on it): refused from Browse, keeping the file box, and when typed. The open
// database itself may be named.
TEST_P(DatabaseChangeTest, ASideFileOfTheOpenDatabaseIsRefusedAndTheDatabaseStaysOpen) {
  LogIn(eUserAdmin);
  const std::string file = OpenDatabaseFile();
  if (file.empty()) GTEST_SKIP() << "a server's database has no file here";
  const std::string wal = file + "-wal";
  const std::string before = Globals().ConnectionString;
  const std::string refusal = wal + " is part of the database this program is using (" + file + "). Choose another file.";
  QString afterBrowse;
  ScriptedUser user{{"frmDBConnect",
                     [&](QDialog& dialog) {
                       dialog.findChild<QRadioButton*>(QStringLiteral("optSQLite"))->setChecked(true);
                       auto* box = dialog.findChild<QLineEdit*>(QStringLiteral("xFile"));
                       box->setFocus();
                       QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
                       QTest::keyClicks(box, QString::fromStdString(file));
                       dialog.findChild<QPushButton*>(QStringLiteral("btnBrowse"))->click();
                       afterBrowse = box->text();
                       box->setFocus();
                       QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
                       QTest::keyClicks(box, QString::fromStdString(wal));
                       auto* connect = dialog.findChild<QPushButton*>(QStringLiteral("btnDBConnect"));
                       connect->setFocus();
                       QTest::keyClick(connect, Qt::Key_Space);
                       QTest::keyClick(dialog.focusWidget(), Qt::Key_Escape);
                       return dialog.result();
                     }},
                    {"Database file", wal},
                    {refusal, vbOK},
                    {refusal, vbOK}};
  Item("mnuPGChangeDatabase")->trigger();
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(afterBrowse.toStdString(), file);
  EXPECT_EQ(Globals().ConnectionString, before);
  db()->Execute("INSERT INTO t (n) VALUES (7)", -1);
  auto rows = broker().Request(bkrDB_Query, {Variant("SELECT n FROM t")}).as<ado::Recordset>();
  ASSERT_TRUE(rows && !rows->Eof());
  EXPECT_EQ(rows->Fields("n").Value().toLong(), 7);
}

// A second name of the open database's file (a hard link) would be a journal of its own over
// the file every other program works on through its first name: refused at Connect, naming the
// file and its other name, and the program works on through the name it has.
TEST_P(DatabaseChangeTest, ASecondNameOfTheOpenDatabaseIsRefusedAndTheDatabaseStaysOpen) {
  LogIn(eUserAdmin);
  const std::string file = OpenDatabaseFile();
  if (file.empty()) GTEST_SKIP() << "a server's database has no file here";
  const std::filesystem::path hard = other.dir() / "hard.db";
  std::filesystem::create_hard_link(file, hard);
  const std::string before = Globals().ConnectionString;
  ScriptedUser user{{"frmDBConnect",
                     [&](QDialog& dialog) {
                       dialog.findChild<QRadioButton*>(QStringLiteral("optSQLite"))->setChecked(true);
                       auto* box = dialog.findChild<QLineEdit*>(QStringLiteral("xFile"));
                       box->setFocus();
                       QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
                       QTest::keyClicks(box, QString::fromStdString(hard.string()));
                       auto* connect = dialog.findChild<QPushButton*>(QStringLiteral("btnDBConnect"));
                       connect->setFocus();
                       QTest::keyClick(connect, Qt::Key_Space);
                       QTest::keyClick(dialog.focusWidget(), Qt::Key_Escape);
                       return dialog.result();
                     }},
                    {"The database " + hard.string() + " has 1 other name (a hard link) on its disk.", vbOK}};
  Item("mnuPGChangeDatabase")->trigger();
  EXPECT_EQ(user.remaining(), 0u);
  ASSERT_GE(user.size(), 2u);
  EXPECT_NE(user.shown(1).text.find("remove its other name"), std::string::npos) << user.shown(1).text;
  EXPECT_EQ(Globals().ConnectionString, before);
  EXPECT_EQ(GetRegValue(HKEY_LOCAL_MACHINE, kDatabaseKey, "Connection"), "");
  for (const char* side : {"hard.db-wal", "hard.db-shm"}) EXPECT_FALSE(std::filesystem::exists(other.dir() / side));
  db()->Execute("INSERT INTO t (n) VALUES (7)", -1);
  auto rows = broker().Request(bkrDB_Query, {Variant("SELECT n FROM t")}).as<ado::Recordset>();
  ASSERT_TRUE(rows && !rows->Eof());
  EXPECT_EQ(rows->Fields("n").Value().toLong(), 7);
}

TARNWICK_SCREEN_BACKENDS(MaintenanceTest);
TARNWICK_SCREEN_BACKENDS(DatabaseChangeTest);

}  // namespace
}  // namespace tw::test
