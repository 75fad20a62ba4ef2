// The screen fixture: the program's main window, its mode forms and its broker on a fresh
// database of the test's backend.
#include "testsupport/ScreenTest.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "broker/Broker.h"
#include "broker/LibraryState.h"
#include "desktop/shell/ModeForm.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/frmMain.h"
#include "desktop/shell/core/clsGlobals.h"
#include "platform/ado/Connection.h"
#include "testsupport/BrokerFixture.h"

namespace tw::test {

// The fixture's database is built from the backend parameter, so each instantiated test gets a
// database of its own backend.
ScreenTest::ScreenTest() : database(GetParam()) {}

ScreenTest::~ScreenTest() = default;

void ScreenTest::SetUp() {
  // The in-memory keyring is installed, and the earlier store saved, before anything can read a
  // password. The gate is then cleared and the program's own gate connected, and the settings
  // object is set up on the test's connection string before the window and its forms exist.
  passwords_ = std::make_unique<MemoryPasswordStore>(keyringAvailable);
  previousStore_ = SetPasswordStore(passwords_.get());
  previousGate_ = SetTransactionGate({});
  ConnectTransactionGate();
  Globals().Setup(std::string(), database.connectionString());
  main = new frmMain;
  main->resize(1024, 700);
  AddModeForms(screens);
  // If the database cannot be opened and upgraded, SetUp returns here, leaving the main window
  // built but unshown.
  ASSERT_NO_FATAL_FAILURE(OpenUpgraded(broker(), database));
  main->show();
  ChangeMode(1);
}

void ScreenTest::TearDown() {
  // Teardown runs roughly in reverse. The test's own connection is dropped first, and the mode
  // forms are cleared before the window is deleted. Posted deferred deletes are flushed so the
  // widgets are gone before the library state is released, and the gate and keyring go back last.
  own_.reset();
  Modes().ClearModeForms();
  delete main;
  main = nullptr;
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  LibraryState::Release();
  SetTransactionGate(previousGate_);
  SetPasswordStore(previousStore_);
}

void ScreenTest::LogIn(int32_t level) {
  // Deleting any earlier TESTER row first lets LogIn run more than once in a test without leaving
  // two officers with that badge.
  db()->Execute("delete from officer where Badge = 'TESTER'");
  db()->Execute("insert into officer (Badge, Password, UserLevel, DeletedRecord) values ('TESTER', 'SECRET', " +
               std::to_string(level) + ", 0)");
  if (Modes().CurrentMode() != 1) ASSERT_TRUE(ChangeMode(1));
  QWidget* login = Modes().GetModeForm(1);
  login->findChild<QLineEdit*>(QStringLiteral("cUserID"))->setText(QStringLiteral("TESTER"));
  login->findChild<QLineEdit*>(QStringLiteral("cPassword"))->setText(QStringLiteral("SECRET"));
  QTest::mouseClick(login->findChild<QPushButton*>(QStringLiteral("btnLogin")), Qt::LeftButton);
  ASSERT_EQ(Modes().CurrentMode(), 3) << "the login did not reach the idle screen";
  ASSERT_EQ(Globals().UserLevel, level);
}

Broker& ScreenTest::broker() const { return GetBroker(); }

std::shared_ptr<ado::Connection> ScreenTest::db() {
  // The connection opens on first use and stays cached in own_ until TearDown releases it.
  if (!own_) own_ = database.open();
  return own_;
}

}  // namespace tw::test
