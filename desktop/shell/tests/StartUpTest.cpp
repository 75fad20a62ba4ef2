// The program's start-up in temporary settings and data folders: the first start on the
// embedded database through the login, the single-instance refusal, a stored connection
// that fails, and the registration of the two libraries.
#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "common/Locale.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/PasswordStore.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/frmLogin.h"
#include "desktop/shell/frmMain.h"
#include "desktop/shell/frmSplash.h"
#include "desktop/shell/core/Registry.h"
#include "desktop/shell/core/clsGlobals.h"
#include "platform/settings/Settings.h"
#include "platform/settings/tests/SettingsEnvironment.h"
#include "testsupport/ScriptedUser.h"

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

TEST_F(StartUpTest, AStoredConnectionThatFailsEndsTheProgram) {
  const std::string stored = "Provider=SQLite;Data Source=" + (temp / "no such folder" / "x.db").string();
  SetRegValue(HKEY_LOCAL_MACHINE, kDatabaseKey, "Connection", stored);

  // The connection dialog comes between the two boxes; closing it ends the program.
  ScriptedUser user{{"Database Connection Failed or not set up", vbOK},
                    {"frmDBConnect", test::Cancelled},
                    {"Unable to open database", vbOK}};
  EXPECT_FALSE(Main());
  ASSERT_EQ(user.size(), 3u);
  EXPECT_EQ(user.shown(0).title, "");
  EXPECT_EQ(user.shown(2).title, "");
  EXPECT_EQ(Modes().MainWindow(), nullptr);
  EXPECT_EQ(splashes, 0);
  EXPECT_EQ(Connection(), stored);

  // The program ended: its instance lock is free again.
  QLockFile next(QString::fromStdString((ConfigFolder() / "TarnwickDT.lock").string()));
  EXPECT_TRUE(next.tryLock(0));
}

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
