// The fixture of every screen test: the program's main window with all its mode forms (the
// screens under test registered as the program's screen libraries register theirs, a stand-in
// for every other mode), its broker open on a fresh database of the test's backend at the
// current schema with its seed rows, the settings folders, clock, locale and settings object
// of a first start, and a scripted user. Suites run once per backend.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "common/Enums.h"
#include "common/TransactionGate.h"
#include "desktop/shell/ModeFormTable.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/PasswordStore.h"
#include "desktop/shell/core/tests/ShellCoreEnvironment.h"
#include "platform/ado/AdoTypes.h"
#include "testsupport/ScriptedUser.h"
#include "testsupport/TestDatabase.h"

namespace ado {
class Connection;
}

namespace tw {
class Broker;
class frmMain;
}  // namespace tw

namespace tw::test {

/// A screen under test in the program's main window. A suite derives from it, registers its
/// screens in `screens` in its constructor (as the program's main does with the screen
/// libraries), and is instantiated with TARNWICK_SCREEN_BACKENDS(Suite), so every test runs as
/// Suite.Test/SQLite and Suite.Test/PostgreSQL.
///
/// SetUp gives the test, in this order: temporary settings and data folders, the clock at
/// Friday 3 September 2004 17:30, the default locale, a fresh settings object set up on the
/// test's database, an in-memory keyring, the transaction gate of the program, the main window
/// (1024 x 700) with every mode form created by start-up's own AddModeForms, the broker open
/// on the database at the current schema with its seed rows, and the login screen (mode 1)
/// shown. Nobody is logged in: LogIn(level) logs in through the login screen.
class ScreenTest : public ShellCoreEnvironment, public ::testing::WithParamInterface<ado::Backend> {
 protected:
  ScreenTest();
  ~ScreenTest() override;
  void SetUp() override;
  void TearDown() override;

  /// Logs in at `level` (eUserLevel 1 to 4) the way a clerk does: makes the officer "TESTER"
  /// (password "SECRET") of that level, returns to the login screen when it is not shown, types both into the login screen and presses Login;
  /// the program is then at the idle screen (mode 3) with the work menus on. Fails the test
  /// when the login does not get there.
  void LogIn(int32_t level = eUserAdmin);

  /// The form of `mode` as the screen class `Form` (nullptr when it is another class).
  template <class Form>
  Form* Screen(int32_t mode) const {
    return dynamic_cast<Form*>(Modes().GetModeForm(mode));
  }

  /// The program's broker (GetBroker()).
  Broker& broker() const;
  /// A connection of the test's own to the database, for setting up rows and checking
  /// what a screen wrote (opened on first use).
  std::shared_ptr<ado::Connection> db();

  /// The in-memory keyring the login keeps its saved password in.
  MemoryPasswordStore& passwords() { return *passwords_; }

  /// The screens under test: register them in the derived fixture's constructor.
  ModeFormTable screens;
  /// Whether the keyring can keep a password: set it in the derived fixture's constructor.
  bool keyringAvailable = true;
  TestDatabase database;
  /// Answers the prompts; the test scripts them with user.Then(...).
  ScriptedUser user;
  frmMain* main = nullptr;

 private:
  std::unique_ptr<MemoryPasswordStore> passwords_;
  std::shared_ptr<ado::Connection> own_;
  PasswordStore* previousStore_ = nullptr;
  TransactionGate previousGate_;
};

}  // namespace tw::test

/// Runs every TEST_P of `suite` (a ScreenTest) on each backend.
#define TARNWICK_SCREEN_BACKENDS(suite)                                                          \
  INSTANTIATE_TEST_SUITE_P(, suite, ::testing::ValuesIn(::tw::test::TestDatabase::Backends()), \
                           [](const ::testing::TestParamInfo<::ado::Backend>& info) {      \
                             return ::tw::test::TestDatabase::Name(info.param);                 \
                           })
