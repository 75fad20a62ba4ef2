// Walking a screen's focus chain from the keyboard.
#include "testsupport/FocusWalk.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QMap>
#include <QMenuBar>
#include <QTest>
#include <QWidget>

namespace tw::test {

namespace {

// Each press goes to whatever widget holds the focus at that moment, and the name is read after
// the press. If a press leaves no focus, that press records "" and the next turn stops the loop,
// so the list can be shorter than `steps`.
QStringList Walk(QWidget* start, int steps, int key, Qt::KeyboardModifiers modifiers) {
  ActivateForKeys(start->window());
  start->setFocus(Qt::OtherFocusReason);
  QStringList names;
  for (int i = 0; i < steps; ++i) {
    QWidget* at = QApplication::focusWidget();
    if (!at) break;
    QTest::keyClick(at, static_cast<Qt::Key>(key), modifiers);
    names << FocusName();
  }
  return names;
}

}  // namespace

// Both calls are made: activateWindow asks the window system for the focus window, and
// setActiveWindow sets the window Qt treats as active.
void ActivateForKeys(QWidget* window) {
  window->activateWindow();
  QApplication::setActiveWindow(window);
  // The platform tells the activation through its event queue.
  QApplication::processEvents();
}

QString FocusName() {
  QWidget* at = QApplication::focusWidget();
  if (!at) return {};
  // The editor inside a combo or a spin box stands for its owner.
  for (QWidget* owner = at->parentWidget(); owner; owner = owner->parentWidget()) {
    // The climb checks each parent up to and including the enclosing window, then stops there.
    if (qobject_cast<QComboBox*>(owner) || qobject_cast<QAbstractSpinBox*>(owner)) return owner->objectName();
    if (owner->isWindow()) break;
  }
  return at->objectName();
}

QStringList TabWalk(QWidget* start, int steps) { return Walk(start, steps, Qt::Key_Tab, Qt::NoModifier); }

QStringList EnterWalk(QWidget* start, int steps, int key) {
  return Walk(start, steps, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
}

// A doubled "&&" stands for a literal ampersand, so both characters are skipped. A '&' in the last
// place has no letter after it and is ignored. For "Save && &Close", the pair is passed over and
// "C" is answered.
QString AccessLetter(const QString& caption) {
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != QLatin1Char('&')) continue;
    if (caption[i + 1] == QLatin1Char('&')) {
      ++i;
      continue;
    }
    return caption.mid(i + 1, 1).toUpper();
  }
  return {};
}

// Only buttons, and labels with a buddy, are checked. `owners` keeps the last widget seen with
// each letter, so a third widget sharing a letter is reported against the second. `menuLetters` is
// searched as one string.
QStringList AccessKeyClashes(QWidget* screen, const QString& menuLetters) {
  QStringList clashes;
  QMap<QString, QString> owners;
  for (QWidget* widget : screen->findChildren<QWidget*>()) {
    QString caption;
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) caption = button->text();
    else if (auto* label = qobject_cast<QLabel*>(widget); label && label->buddy()) caption = label->text();
    const QString letter = AccessLetter(caption);
    if (letter.isEmpty()) continue;
    const QString name = widget->objectName() + QStringLiteral(": ") + letter;
    if (menuLetters.contains(letter)) clashes << name + QStringLiteral(" (menu bar)");
    if (owners.contains(letter)) clashes << name + QStringLiteral(" (also ") + owners[letter] + QStringLiteral(")");
    owners.insert(letter, widget->objectName());
  }
  return clashes;
}

// Only visible top-level menus count; a menu without an access letter adds "" to the list.
QStringList MenuBarLetters(QWidget* window) {
  QStringList letters;
  auto* main = qobject_cast<QMainWindow*>(window);
  if (!main || !main->menuBar()) return letters;
  for (QAction* menu : main->menuBar()->actions())
    if (menu->isVisible()) letters << AccessLetter(menu->text());
  return letters;
}

}  // namespace tw::test
