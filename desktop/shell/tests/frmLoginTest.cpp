// The login screen in the program's main window over a fresh database of each backend: the
// built-in administrator, refused credentials and levels, the saved login and Enter as Tab.
#include <memory>
#include <string>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "common/Locale.h"
#include "common/Requests.h"
#include "desktop/shell/ModeForm.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/PasswordStore.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/frmLogin.h"
#include "desktop/shell/frmMain.h"
#include "desktop/shell/core/Workstation.h"
#include "desktop/shell/core/clsGlobals.h"
#include "platform/ado/Connection.h"
#include "platform/settings/Settings.h"
#include "testsupport/ScreenTest.h"
#include "testsupport/ScriptedUser.h"

namespace tw {
namespace {

using test::ScriptedUser;

// The program's main window on a new database of each backend at the current schema, the
// login shown, and an in-memory keyring.
class LoginTest : public test::ScreenTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ScreenTest::SetUp());
    login = Screen<frmLogin>(1);
    ASSERT_NE(login, nullptr);
  }

  void AddOfficer(const char* badge, const char* password, int level) {
    db()->Execute(std::string("insert into officer (Badge, Password, UserLevel, DeletedRecord) values ('") + badge +
                  "', '" + password + "', " + std::to_string(level) + ", 0)");
  }

  QLineEdit* Field(const char* name) const { return login->findChild<QLineEdit*>(QString::fromLatin1(name)); }
  QCheckBox* SaveBox() const { return login->findChild<QCheckBox*>(QStringLiteral("chkSavePwd")); }

  // Types into the two fields as a clerk would (the shared behaviour upper-cases them).
  void Type(const QString& user, const QString& password) {
    Field("cUserID")->clear();
    QTest::keyClicks(Field("cUserID"), user);
    Field("cPassword")->clear();
    QTest::keyClicks(Field("cPassword"), password);
  }
  void ClickLogin() { QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("btnLogin")), Qt::LeftButton); }

  static std::string Saved(const char* key) {
    return GetSetting("TarnwickDT", "Login", key, "<absent>");
  }

  frmLogin* login = nullptr;
};

TEST_P(LoginTest, TheFirstStartShowsTheComputerUserAndNoSavedPassword) {
  EXPECT_EQ(Modes().CurrentMode(), 1);
  EXPECT_FALSE(Field("cUserID")->text().isEmpty());
  EXPECT_EQ(Field("cUserID")->text().toStdString(), AccountName());
  EXPECT_TRUE(Field("cPassword")->text().isEmpty());
  EXPECT_EQ(Field("cPassword")->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(SaveBox()->isChecked());
  EXPECT_TRUE(SaveBox()->isEnabled());
  EXPECT_EQ(main->StatusText(), QStringLiteral("Login"));

  // An account's name shows whole, however long the computer lets it be (LOGIN_NAME_MAX).
  const std::string longest = "parking-finance-clerk-" + std::string(233, 'm');
  SetAccountName(longest);
  login->SetupModeData(Variant());  // as each entry to the login does
  EXPECT_EQ(Field("cUserID")->text().toStdString(), longest);
}

TEST_P(LoginTest, TheBuiltInAdministratorOfAnEmptyOfficerTableEntersTheIdleScreen) {
  Type(QStringLiteral("admin"), QStringLiteral("quilmert"));
  EXPECT_EQ(Field("cUserID")->text(), QStringLiteral("ADMIN"));
  ClickLogin();

  EXPECT_EQ(Modes().CurrentMode(), 3);
  EXPECT_EQ(main->windowTitle(), QStringLiteral("Choose a Function"));
  EXPECT_EQ(Globals().UserLevel, eUserAdmin);
  EXPECT_EQ(Globals().UserID, "ADMIN");
  EXPECT_EQ(Saved("UserName"), "ADMIN");
  EXPECT_EQ(Saved("SavePassword"), "0");
  EXPECT_EQ(Saved("Password"), "<absent>");
  EXPECT_TRUE(passwords().passwords().empty());
}

TEST_P(LoginTest, AMachineStoreThatCannotBeWrittenDoesNotStopTheLogin) {
  // The business day the login stores is not reported when it cannot be written.
  BreakMachineStore();
  Type(QStringLiteral("admin"), QStringLiteral("quilmert"));
  ClickLogin();
  EXPECT_EQ(Modes().CurrentMode(), 3);
  EXPECT_EQ(Globals().UserLevel, eUserAdmin);
  EXPECT_EQ(Globals().PaymentDate, Globals().RunDate);
}

TEST_P(LoginTest, RefusedLoginsSayWhyAndSaveNothing) {
  AddOfficer("B100", "RIGHT", 3);
  AddOfficer("H200", "PALM", 0);
  AddOfficer("X300", "ODD", 7);
  const struct {
    const char* user;
    const char* password;
    const char* message;
  } cases[] = {
      {"B100", "WRONG", "Invalid Credentials"},
      {"ADMIN", "QUILMERT", "Invalid Credentials"},  // no built-in login once officers exist
      {"H200", "PALM", "User ID not valid for desktop operations"},
      {"X300", "ODD", "User ID not valid for desktop operations"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    ScriptedUser user{{c.message, vbOK}};
    Type(QString::fromLatin1(c.user), QString::fromLatin1(c.password));
    ClickLogin();
    ASSERT_EQ(user.size(), 1u);
    EXPECT_EQ(user.shown(0).text, c.message);
    EXPECT_EQ(user.shown(0).title, "Login");
    EXPECT_EQ(Modes().CurrentMode(), 1);
    EXPECT_EQ(Globals().UserLevel, eUserHandheld);
    EXPECT_EQ(Saved("UserName"), "<absent>");
  }
}

TEST_P(LoginTest, LeavingTheLoginBeforeAnyoneLoggedInSaysPleaseLogin) {
  ScriptedUser user{{"Please login", vbOK}};
  EXPECT_FALSE(ChangeMode(3));
  EXPECT_EQ(Modes().CurrentMode(), 1);
  EXPECT_EQ(user.shown(0).title, "");
}

TEST_P(LoginTest, ASavedLoginKeepsThePasswordInTheKeyringOnly) {
  AddOfficer("B100", "RIGHT", 2);
  Type(QStringLiteral("b100"), QStringLiteral("right"));
  SaveBox()->setChecked(true);
  ClickLogin();
  ASSERT_EQ(Modes().CurrentMode(), 3);
  EXPECT_EQ(Globals().UserLevel, eUserCashier);
  EXPECT_EQ(passwords().passwords().at(QStringLiteral("Password")), QStringLiteral("RIGHT"));
  EXPECT_EQ(Saved("SavePassword"), "1");
  EXPECT_EQ(Saved("Password"), "<absent>");

  // "Change User": the saved login comes back.
  ASSERT_TRUE(ChangeMode(1));
  EXPECT_EQ(Field("cUserID")->text(), QStringLiteral("B100"));
  EXPECT_EQ(Field("cPassword")->text(), QStringLiteral("RIGHT"));
  EXPECT_TRUE(SaveBox()->isChecked());

  // Unticked at the next login, the password is forgotten.
  SaveBox()->setChecked(false);
  ClickLogin();
  ASSERT_EQ(Modes().CurrentMode(), 3);
  EXPECT_TRUE(passwords().passwords().empty());
  EXPECT_EQ(Saved("SavePassword"), "0");
  ASSERT_TRUE(ChangeMode(1));
  EXPECT_TRUE(Field("cPassword")->text().isEmpty());
  EXPECT_FALSE(SaveBox()->isChecked());
}

// Enter moves on from the boxes and the check box as Tab does, and presses Login once the
// focus is on it: a clerk logs in with typing, Tab and Enter alone.
TEST_P(LoginTest, EnterMovesToTheNextFieldAsTabAndPressesLogin) {
  QApplication::setActiveWindow(main);
  Field("cUserID")->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), Field("cUserID"));
  Field("cUserID")->selectAll();
  QTest::keyClicks(Field("cUserID"), QStringLiteral("admin"));
  QTest::keyClick(Field("cUserID"), Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), Field("cPassword"));
  QTest::keyClicks(Field("cPassword"), QStringLiteral("quilmert"));
  QTest::keyClick(Field("cPassword"), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(QApplication::focusWidget(), SaveBox());
  EXPECT_EQ(Modes().CurrentMode(), 1);  // Enter in a box never presses Login
  QTest::keyClick(SaveBox(), Qt::Key_Return);
  EXPECT_FALSE(SaveBox()->isChecked());
  auto* button = login->findChild<QPushButton*>(QStringLiteral("btnLogin"));
  ASSERT_EQ(QApplication::focusWidget(), button);
  EXPECT_EQ(Modes().CurrentMode(), 1);
  QTest::keyClick(button, Qt::Key_Return);
  EXPECT_EQ(Modes().CurrentMode(), 3);
}

class LoginWithoutKeyringTest : public LoginTest {
 protected:
  LoginWithoutKeyringTest() { keyringAvailable = false; }
};

TEST_P(LoginWithoutKeyringTest, TheSaveBoxIsDisabledAndNothingIsSaved) {
  EXPECT_FALSE(SaveBox()->isEnabled());
  SaveSetting("TarnwickDT", "Login", "SavePassword", "1");
  login->SetupModeData(Variant());
  EXPECT_FALSE(SaveBox()->isChecked());
  Type(QStringLiteral("admin"), QStringLiteral("quilmert"));
  ClickLogin();
  ASSERT_EQ(Modes().CurrentMode(), 3);
  EXPECT_EQ(Saved("SavePassword"), "0");
}

TARNWICK_SCREEN_BACKENDS(LoginTest);
TARNWICK_SCREEN_BACKENDS(LoginWithoutKeyringTest);

}  // namespace
}  // namespace tw
