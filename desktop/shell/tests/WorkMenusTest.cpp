// The work menus through the mode changes the program makes: off from the moment the login
// shows (at start and after Change User) until a login succeeds, whatever happens at the
// login meanwhile, and on through every work screen's mode change; a real login on each
// backend, the program's own screens in every mode.
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "broker/LibraryState.h"
#include "common/Requests.h"
#include "desktop/shell/ControlLookup.h"
#include "desktop/shell/ModeForm.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/PasswordStore.h"
#include "desktop/shell/PlaceholderForm.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/core/tests/ShellCoreEnvironment.h"
#include "desktop/shell/frmLogin.h"
#include "desktop/shell/frmMain.h"
#include "testsupport/ScriptedUser.h"
#include "testsupport/TestDatabase.h"

namespace tw::test {
namespace {

// The items of the work menus that enter a mode, and the mode each enters.
struct ModeItem {
  const char* item;
  int32_t mode;
};
constexpr ModeItem kModeItems[] = {
    {"mnuSUOrdinances", 5},  {"mnuConfiguration", 6}, {"mnuSUOfficer", 8},    {"mnuSUAllocation", 7},
    {"mnuOPBooks", 10},      {"mnuOPLookup", 11},     {"mnuOPeChalk", 21},    {"mnuOpDesktopBook", 12},
    {"mnuOpInput", 13},      {"mnuOPDetail", 14},     {"mnuOPRapid", 15},     {"mnuOPMisc", 20},
    {"mnuOPPosting", 19},    {"mnuOPPlates", 16},     {"mnuOPHandhelds", 17}, {"mnuOPProcess", 18},
    {"mnuDKDocket", 22}};

// The post-login group as the clerk meets it: the menu bar's entries, the Program menu's
// items and the Lookup button.
constexpr const char* kWorkItems[] = {"mnuEdit",         "mnuSU",           "mnuOP",
                                      "mnuOPProcess",    "mnuDKDocket",     "mnuPGChangeUser",
                                      "mnuPGChangeDate", "mnuPGCloseDate",  "Lookup"};

// The main window with the program's screens (the login, the idle screen, a stand-in for
// every other screen), its broker on a new database of the test's backend, at the login as
// start-up leaves it.
class WorkMenusTest : public ShellCoreEnvironment, public ::testing::WithParamInterface<ado::Backend> {
 protected:
  WorkMenusTest() : database(GetParam()) {
    previousStore_ = SetPasswordStore(&passwords);
    main = std::make_unique<frmMain>();
    for (int32_t mode : {1, 3, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23}) {
      ModeForm* form = nullptr;
      if (mode == 1) {
        form = login = new frmLogin();
      } else if (mode == 3) {
        form = new ModeForm();  // the idle screen is an empty form
        form->setObjectName(QStringLiteral("frmIdle"));
      } else {
        form = new PlaceholderForm(mode, QStringLiteral("frmMode%1").arg(mode));
      }
      Modes().AddModeForm(mode, form);
    }

    GetBroker().Request(bkrDB_Open, {Variant(database.connectionString())});
    GetBroker().Request(bkrDB_Upgrade, {Variant(int16_t{1}), Variant(int16_t{2}), Variant(int16_t{57})});
    main->show();
    QApplication::setActiveWindow(main.get());
    ChangeMode(1);
  }
  ~WorkMenusTest() override {
    main.reset();
    LibraryState::Release();
    SetPasswordStore(previousStore_);
  }

  QAction* Item(const char* name) const {
    if (QString::fromLatin1(name) == QLatin1String("Lookup"))
      return FindToolbarButton(*main->findChild<QToolBar*>(QStringLiteral("Toolbar1")), QStringLiteral("Lookup"));
    return main->findChild<QAction*>(QString::fromLatin1(name));
  }
  // The items of the group that are on.
  std::vector<std::string> WorkItemsOn() const {
    std::vector<std::string> on;
    for (const char* name : kWorkItems)
      if (Item(name)->isEnabled()) on.emplace_back(name);
    return on;
  }
  static std::vector<std::string> AllWorkItems() { return {std::begin(kWorkItems), std::end(kWorkItems)}; }

  QLineEdit* Field(const char* name) const { return login->findChild<QLineEdit*>(QString::fromLatin1(name)); }
  void LogIn(const char* user, const char* password) {
    Field("cUserID")->setText(QString::fromLatin1(user));
    Field("cPassword")->setText(QString::fromLatin1(password));
    QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("btnLogin")), Qt::LeftButton);
  }

  TestDatabase database;
  MemoryPasswordStore passwords;
  std::unique_ptr<frmMain> main;
  frmLogin* login = nullptr;

 private:
  PasswordStore* previousStore_ = nullptr;
};

TEST_P(WorkMenusTest, OffAtTheLoginUntilALoginSucceedsAndOnThroughEveryScreen) {
  // Start: the login shows with the group off.
  ASSERT_EQ(Modes().CurrentMode(), 1);
  EXPECT_EQ(WorkItemsOn(), std::vector<std::string>{});

  LogIn("ADMIN", "QUILMERT");
  ASSERT_EQ(Modes().CurrentMode(), 3);
  EXPECT_EQ(WorkItemsOn(), AllWorkItems());

  // Every work screen's menu item, and the Lookup button, keeps the group as it was.
  for (const ModeItem& entry : kModeItems) {
    SCOPED_TRACE(entry.item);
    Item(entry.item)->trigger();
    EXPECT_EQ(Modes().CurrentMode(), entry.mode);
    EXPECT_EQ(WorkItemsOn(), AllWorkItems());
  }
  Item("Lookup")->trigger();
  EXPECT_EQ(Modes().CurrentMode(), 11);
  EXPECT_EQ(WorkItemsOn(), AllWorkItems());

  // Change User: the group goes off and stays off through what can happen at the login.
  Item("mnuPGChangeUser")->trigger();
  ASSERT_EQ(Modes().CurrentMode(), 1);
  EXPECT_EQ(WorkItemsOn(), std::vector<std::string>{});
  ASSERT_TRUE(ChangeMode(1));  // the login entered again
  EXPECT_EQ(WorkItemsOn(), std::vector<std::string>{});
  // The previous administrator's level stays, but no work screen opens from the login.
  for (const ModeItem& entry : kModeItems) {
    SCOPED_TRACE(entry.item);
    Item(entry.item)->trigger();
    EXPECT_EQ(Modes().CurrentMode(), 1);
  }
  // Go To's key stays with the text box (select all) and opens no prompt.
  ASSERT_EQ(QApplication::focusWidget(), Field("cUserID"));
  QTest::keyClick(Field("cUserID"), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(Field("cUserID")->selectedText(), QStringLiteral("ADMIN"));
  EXPECT_EQ(Modes().CurrentMode(), 1);
  {
    ScriptedUser user{{"Invalid Credentials", vbOK}, {"Please login", vbOK}};
    LogIn("ADMIN", "WRONG");
    EXPECT_EQ(WorkItemsOn(), std::vector<std::string>{});
    EXPECT_FALSE(ChangeMode(3));
    EXPECT_EQ(WorkItemsOn(), std::vector<std::string>{});
  }

  LogIn("ADMIN", "QUILMERT");
  ASSERT_EQ(Modes().CurrentMode(), 3);
  EXPECT_EQ(WorkItemsOn(), AllWorkItems());
}

INSTANTIATE_TEST_SUITE_P(, WorkMenusTest, ::testing::ValuesIn(TestDatabase::Backends()),
                         [](const ::testing::TestParamInfo<ado::Backend>& info) {
                           return TestDatabase::Name(info.param);
                         });

}  // namespace
}  // namespace tw::test
