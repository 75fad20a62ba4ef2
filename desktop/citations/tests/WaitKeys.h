// Helpers of the tests that type real keys through xdotool while a save waits for another
// program's lock: typing, the X server's focus, and the wait's box.
#pragma once

#include <QApplication>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

#include "testsupport/ManagedDisplay.h"

namespace tw::test::waitkeys {

/// Types `keys` through xdotool, `pace` milliseconds apart; a failure to type fails the test.
inline void Keys(const QStringList& keys, int pace) {
  ASSERT_EQ(ManagedDisplay::Command(QStringLiteral("xdotool"), ManagedDisplay::KeysAtAPace(keys, pace)).failure, "")
      << keys.join(u' ').toStdString();
}

/// The window that has the X server's input focus, 0 when it cannot be asked.
inline WId XFocus() {
  const ManagedDisplay::Ran ran = ManagedDisplay::Command(QStringLiteral("xdotool"), {"getwindowfocus"});
  return ran.failure.empty() ? ran.output.trimmed().toULongLong() : 0;
}

/// The wait's box when it shows.
inline QWidget* WaitingBox() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->objectName() == QLatin1String("frmWaiting") && window->isVisible()) return window;
  return nullptr;
}

}  // namespace tw::test::waitkeys
