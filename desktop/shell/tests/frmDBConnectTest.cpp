// The database connection dialog, alone and at start-up, in temporary settings and data
// folders with an in-memory keyring: the choice written back, the cancelled dialog, the
// server password kept out of every settings file, and values that try to add options.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include "common/Locale.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/PasswordStore.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/frmDBConnect.h"
#include "desktop/shell/frmSplash.h"
#include "desktop/shell/core/Registry.h"
#include "desktop/shell/core/clsGlobals.h"
#include "platform/ado/ConnectionString.h"
#include "platform/settings/Settings.h"
#include "platform/settings/tests/SettingsEnvironment.h"
#include "testsupport/ScriptedUser.h"

namespace tw {
namespace {

using test::Cancelled;
using test::ScriptedUser;

// Finds a named child widget of type T; a missing child records a non-fatal failure with its name
// and gives null.
template <typename T>
T* Child(QWidget& form, const char* name) {
  T* child = form.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// Reads the stored connection string that start-up tries first.
std::string Connection() { return GetRegValue(HKEY_LOCAL_MACHINE, kDatabaseKey, "Connection"); }

// The "<absent>" default tells a setting that was never written apart from one saved as empty.
std::string DBSetting(const char* key) { return GetSetting("TarnwickDT", "DBConnect", key, "<absent>"); }

// A PostgreSQL login whose server cannot be reached (its socket folder does not exist).
ado::ConnectionString UnreachableServer(const std::filesystem::path& folder) {
  // No password is set here; tests put it in the keyring under the host, database and user.
  ado::ConnectionString stored;
  stored.Set("Provider", "PostgreSQL");
  stored.Set("Host", (folder / "no such socket folder").string());
  stored.Set("Database", "tw");
  stored.Set("User ID", "clerk");
  return stored;
}

// Each test runs with temporary settings, an in-memory password store and a splash screen that
// does not wait.
class DBConnectTest : public test::SettingsEnvironment {
 protected:
  DBConnectTest() {
    // Resets the locale and releases globals so no state carries over from an earlier test.
    Locale::SetCurrent(Locale());
    ReleaseGlobals();
    // The previous store is kept so the destructor can put it back.
    previousStore_ = SetPasswordStore(&passwords);
    StartUpSeams seams;
    // Calling the splash timer handler at once moves start-up past the splash without a real
    // timer.
    seams.splashShown = [](frmSplash& splash) { splash.Timer1_Timer(); };
    SetStartUpSeams(seams);
  }
  ~DBConnectTest() override {
    // ShutDown comes first, and deferred deletions are flushed before the seams and store are
    // reset, so windows closed at shutdown are destroyed while the test's hooks are still in
    // place.
    ShutDown();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetStartUpSeams({});
    SetPasswordStore(previousStore_);
  }

  // True when some file under the temporary folder holds `text`.
  bool AnyFileHolds(const std::string& text) const {
    // Reads every regular file whole in binary, so a secret in any settings or data file is found
    // wherever it sits.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.path())) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (content.find(text) != std::string::npos) return true;
    }
    return false;
  }

  // Public so tests can inspect what was kept and under which name.
  MemoryPasswordStore passwords;

 private:
  PasswordStore* previousStore_ = nullptr;
};

TEST_F(DBConnectTest, AFailingStoredConnectionLeadsToTheDialogAndTheChosenFileIsWrittenBack) {
  // The secret holds a semicolon and a double quote, both characters that are significant inside a
  // connection string.
  const std::string secret = "pa;ss\"word";
  ado::ConnectionString stored = UnreachableServer(temp.path());
  SetRegValue(HKEY_LOCAL_MACHINE, kDatabaseKey, "Connection", stored.ToString());
  passwords.Write(DatabasePasswordName(stored.Get("Host", ""), "tw", "clerk"), QString::fromStdString(secret));
  const std::filesystem::path chosen = temp / "data" / "chosen file with a Long Name.db";
  std::filesystem::create_directories(chosen.parent_path());
  // Creating the file empty makes the later prompt ask whether to create the database in it.
  std::ofstream{chosen};  // a new, empty database file: the upgrade makes its tables

  // The broker reports the failed open itself, without the password.
  ScriptedUser user{{"Could not connect to the PostgreSQL server", vbOK},
                    {"Database Connection Failed or not set up", vbOK},
                    {"frmDBConnect",
                     [&](QDialog& dialog) {
                       // The stored string reached the open with the keyring's password,
                       // in memory only.
                       const auto inMemory = ado::ConnectionString::Parse(Globals().ConnectionString);
                       // Start-up added the keyring password to the string in memory before trying
                       // to open the connection.
                       EXPECT_EQ(inMemory.Get("Password", ""), secret);
                       // The registry still holds the string without the password.
                       EXPECT_EQ(Connection(), stored.ToString());
                       EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Database Connect"));
                       Child<QRadioButton>(dialog, "optSQLite")->setChecked(true);
                       // No file yet: Connect asks for one first.
                       QTest::mouseClick(Child<QPushButton>(dialog, "btnDBConnect"), Qt::LeftButton);
                       EXPECT_TRUE(dialog.isHidden());
                       return dialog.result();
                     }},
                    {"Database file", chosen.string()},
                    {"\"" + chosen.string() + "\" holds no Tarnwick database. Create one in it?", vbYes}};
  ASSERT_TRUE(Main());
  // Entry 4 is the create-database question; it offers Yes and No with No as the default button.
  EXPECT_EQ(user.shown(4).buttons, vbYesNo);
  EXPECT_EQ(user.shown(4).style & vbDefaultButton2, vbDefaultButton2);

  ado::ConnectionString expected;
  expected.Set("Provider", "SQLite");
  expected.Set("Data Source", chosen.string());
  EXPECT_EQ(Connection(), expected.ToString());
  EXPECT_EQ(Globals().ConnectionString, expected.ToString());
  EXPECT_TRUE(std::filesystem::exists(chosen));
  EXPECT_EQ(DBSetting("Provider"), "SQLite");
  EXPECT_EQ(DBSetting("File"), chosen.string());
  // The program went on to the login.
  EXPECT_EQ(Modes().CurrentMode(), 1);
  // Neither any file nor the first message (the failed-open report) may contain the password, here
  // matched on its tail.
  EXPECT_FALSE(AnyFileHolds(secret));
  EXPECT_EQ(user.texts()[0].find("ss\"word"), std::string::npos);
}

// MissingDatabaseFile gives the path only for a file-based connection whose file is not there.
TEST_F(DBConnectTest, OnlyASQLiteFileThatIsNotThereCountsAsMissing) {
  const std::filesystem::path there = temp / "there.db";
  std::filesystem::create_directories(temp.path());
  std::ofstream{there};
  const std::string missing = (temp / "missing.db").string();
  const struct {
    const char* name;
    std::string connection;
    std::optional<std::string> answer;
  } cases[] = {
      {"an existing file", "Provider=SQLite;Data Source=" + there.string(), std::nullopt},
      {"a file that is not there", "Provider=SQLite;Data Source=" + missing, missing},
      {"no provider named", "Data Source=" + missing, missing},
      {"named as Database", "Provider=sqlite3;Database=" + missing, missing},
      {"a folder that is not there", "Provider=SQLite;Data Source=" + (temp / "no" / "x.db").string(),
       (temp / "no" / "x.db").string()},
      {"a server", "Provider=PostgreSQL;Host=/tmp;Database=" + missing, std::nullopt},
      {"no file at all", "Provider=SQLite", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MissingDatabaseFile(c.connection), c.answer);
  }
}

// Cancelling the dialog at start-up leads to one more message and a false result from Main.
TEST_F(DBConnectTest, ClosingTheDialogAtStartUpEndsTheProgram) {
  const std::string stored = UnreachableServer(temp.path()).ToString();
  SetRegValue(HKEY_LOCAL_MACHINE, kDatabaseKey, "Connection", stored);

  ScriptedUser user{{"Could not connect to the PostgreSQL server", vbOK},
                    {"Database Connection Failed or not set up", vbOK},
                    {"frmDBConnect", Cancelled},
                    {"Unable to open database", vbOK}};
  EXPECT_FALSE(Main());
  // That last message is shown with an empty title.
  EXPECT_EQ(user.shown(3).title, "");
  EXPECT_EQ(Modes().MainWindow(), nullptr);
  // The stored string is left as it was, and no DBConnect choice is saved.
  EXPECT_EQ(Connection(), stored);
  EXPECT_EQ(DBSetting("Provider"), "<absent>");
}

TEST_F(DBConnectTest, AServerPasswordGoesToTheKeyringAndValuesCannotAddOptions) {
  const std::string secret = "se\"cr;et";
  // The semicolon must stay inside the Host value rather than adding a Port option.
  const std::string server = "db.example;Port=1";  // a value that tries to add an option
  {
    frmDBConnect dialog;
    ScriptedUser user{{"frmDBConnect", [&](QDialog&) {
                         Child<QRadioButton>(dialog, "optPostgreSQL")->setChecked(true);
                         // Server names keep their lower case.
                         QTest::keyClicks(Child<QLineEdit>(dialog, "cServer"), QString::fromStdString(server));
                         QTest::keyClicks(Child<QLineEdit>(dialog, "cDatabase"), QStringLiteral("tw_Main"));
                         Child<QLineEdit>(dialog, "xUserID")->setText(QStringLiteral("clerk"));
                         Child<QLineEdit>(dialog, "xPassword")->setText(QString::fromStdString(secret));
                         EXPECT_EQ(Child<QLineEdit>(dialog, "cServer")->text().toStdString(), server);

                         // With true the built string carries the password; with false it must
                         // equal the same string with the password removed.
                         const auto open = ado::ConnectionString::Parse(dialog.BuildConnectionString(true));
                         EXPECT_EQ(open.Get("Host", ""), server);
                         EXPECT_FALSE(open.Get("Port").has_value());
                         EXPECT_EQ(open.Get("Database", ""), "tw_Main");
                         EXPECT_EQ(open.Get("User ID", ""), "clerk");
                         EXPECT_EQ(open.Get("Password", ""), secret);
                         EXPECT_EQ(dialog.BuildConnectionString(false), WithoutPassword(open.ToString()));
                         // SaveChoice keeps the choice even though the dialog then ends rejected,
                         // so Display returns false.
                         dialog.SaveChoice();
                         return int(QDialog::Rejected);
                       }}};
    EXPECT_FALSE(dialog.Display());
  }
  // The password went to the keyring only, under the name built from server, database and user.
  EXPECT_FALSE(AnyFileHolds("cr;et"));
  const QString name = DatabasePasswordName(server, "tw_Main", "clerk");
  ASSERT_EQ(passwords.passwords().count(name), 1u);
  EXPECT_EQ(passwords.passwords().at(name).toStdString(), secret);

  // The next start adds the kept password to the stored string, in memory.
  ado::ConnectionString stored;
  stored.Set("Provider", "PostgreSQL");
  stored.Set("Host", server);
  stored.Set("Database", "tw_Main");
  stored.Set("User ID", "clerk");
  // WithKeyringPassword looks the password up by host, database and user and adds it to the
  // string.
  EXPECT_EQ(ado::ConnectionString::Parse(WithKeyringPassword(stored.ToString())).Get("Password", ""), secret);

  // The next dialog shows the same choice, the password read from the keyring.
  frmDBConnect again;
  ScriptedUser user{{"frmDBConnect", [&](QDialog&) {
                       EXPECT_TRUE(Child<QRadioButton>(again, "optPostgreSQL")->isChecked());
                       EXPECT_EQ(Child<QLineEdit>(again, "cServer")->text().toStdString(), server);
                       EXPECT_EQ(Child<QLineEdit>(again, "cDatabase")->text(), QStringLiteral("tw_Main"));
                       EXPECT_EQ(Child<QLineEdit>(again, "xPassword")->text().toStdString(), secret);
                       return int(QDialog::Rejected);
                     }}};
  EXPECT_FALSE(again.Display());
}

TEST_F(DBConnectTest, WindowsAuthenticationLeavesTheLoginOutAndHidesItsFields) {
  SaveSetting("TarnwickDT", "DBConnect", "Server", "db1");
  SaveSetting("TarnwickDT", "DBConnect", "Database", "tw");
  SaveSetting("TarnwickDT", "DBConnect", "UserName", "clerk");
  // A WinAuth setting of "1" starts the dialog with Windows authentication checked.
  SaveSetting("TarnwickDT", "DBConnect", "WinAuth", "1");
  frmDBConnect dialog;
  ScriptedUser user{{"frmDBConnect", [&](QDialog&) {
                       EXPECT_TRUE(Child<QRadioButton>(dialog, "optPostgreSQL")->isChecked());
                       auto* winAuth = Child<QCheckBox>(dialog, "chkWinAuth");
                       EXPECT_TRUE(winAuth->isChecked());
                       for (const char* name : {"lUser", "xUserID", "lPassword", "xPassword"})
                         EXPECT_TRUE(Child<QWidget>(dialog, name)->isHidden()) << name;
                       // A password typed into the hidden field is still left out of the built
                       // string.
                       Child<QLineEdit>(dialog, "xPassword")->setText(QStringLiteral("unused"));
                       const auto open = ado::ConnectionString::Parse(dialog.BuildConnectionString(true));
                       EXPECT_EQ(open.Get("Host", ""), "db1");
                       EXPECT_FALSE(open.Get("User ID").has_value());
                       EXPECT_FALSE(open.Get("Password").has_value());

                       // Unchecking shows the login fields again, and the user name saved earlier
                       // is still there.
                       winAuth->setChecked(false);
                       EXPECT_FALSE(Child<QWidget>(dialog, "xUserID")->isHidden());
                       EXPECT_EQ(Child<QLineEdit>(dialog, "xUserID")->text(), QStringLiteral("clerk"));
                       // The no-keyring notice stays hidden while a store is available.
                       EXPECT_TRUE(Child<QLabel>(dialog, "lNoKeyring")->isHidden());
                       return int(QDialog::Rejected);
                     }}};
  EXPECT_FALSE(dialog.Display());
}

TEST_F(DBConnectTest, WithoutAKeyringNoPasswordCanBeTypedOrKept) {
  // With this store the password field is disabled and the no-keyring notice is shown.
  MemoryPasswordStore none(false);
  PasswordStore* before = SetPasswordStore(&none);
  SaveSetting("TarnwickDT", "DBConnect", "Server", "db1");
  SaveSetting("TarnwickDT", "DBConnect", "UserName", "clerk");
  frmDBConnect dialog;
  ScriptedUser user{{"frmDBConnect", [&](QDialog&) {
                       EXPECT_FALSE(Child<QLineEdit>(dialog, "xPassword")->isEnabled());
                       EXPECT_FALSE(Child<QLabel>(dialog, "lNoKeyring")->isHidden());
                       // Text forced into the disabled field is ignored: the user is kept but no
                       // Password appears.
                       Child<QLineEdit>(dialog, "xPassword")->setText(QStringLiteral("typed"));
                       const auto open = ado::ConnectionString::Parse(dialog.BuildConnectionString(true));
                       EXPECT_EQ(open.Get("User ID", ""), "clerk");
                       EXPECT_FALSE(open.Get("Password").has_value());
                       dialog.SaveChoice();
                       return int(QDialog::Rejected);
                     }}};
  EXPECT_FALSE(dialog.Display());
  // Nothing reached the store, and no file holds the typed text.
  EXPECT_TRUE(none.passwords().empty());
  EXPECT_FALSE(AnyFileHolds("typed"));
  // The fixture's store is put back for the destructor, which then restores the one it replaced.
  SetPasswordStore(before);
}

}  // namespace
}  // namespace tw
