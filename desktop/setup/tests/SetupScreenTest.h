// The fixture of the setup editors' tests: the screen fixture with the setup screens
// registered, and the few things every editor's test reads (a control by name, the record
// commands that are on, rows of the database as text).
#pragma once

#include <string>
#include <vector>

#include <QString>
#include <QWidget>

#include "desktop/shell/ModeForm.h"
#include "testsupport/ScreenTest.h"

namespace tw::test {

class SetupScreenTest : public ScreenTest {
 protected:
  SetupScreenTest();

  /// The control named `name` on the screen of `mode`; fails the test when there is none.
  template <class T>
  T* Control(int32_t mode, const char* name) const {
    T* control = Modes().GetModeForm(mode)->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
  }
  /// The record commands that are on, in the Edit menu's order ("New Open Save …").
  std::string Commands() const;
  /// Each row of the statement as its columns' texts joined by "|".
  std::vector<std::string> Rows(const std::string& sql);
  /// Runs a statement on the test's own connection.
  void Exec(const std::string& sql);
  /// Types `text` into `box` as a clerk does: the box takes the focus, and the typing
  /// replaces what it held.
  static void Type(QWidget* box, const QString& text);
  /// Presses a key on the focused control (through the program's keystroke seam).
  static void Press(Qt::Key key);
  /// The texts of the list's rows, each row's columns trimmed and joined by "|".
  static std::vector<std::string> ListRows(QWidget* list);
};

}  // namespace tw::test
