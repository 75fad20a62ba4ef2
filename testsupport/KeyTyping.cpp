// Typing as a clerk does.
#include "testsupport/KeyTyping.h"

#include <cstdlib>
#include <string_view>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QTest>
#include <QWidget>

#include "ui/QuestionGuard.h"

namespace tw::test {
namespace {

// The keys written by their names.
const QHash<QString, Qt::Key>& NamedKeys() {
  static const QHash<QString, Qt::Key> keys = {
      {QStringLiteral("Enter"), Qt::Key_Return}, {QStringLiteral("Tab"), Qt::Key_Tab},
      {QStringLiteral("Space"), Qt::Key_Space},  {QStringLiteral("Down"), Qt::Key_Down},
      {QStringLiteral("Up"), Qt::Key_Up},        {QStringLiteral("Left"), Qt::Key_Left},
      {QStringLiteral("Right"), Qt::Key_Right},  {QStringLiteral("Home"), Qt::Key_Home},
      {QStringLiteral("End"), Qt::Key_End},      {QStringLiteral("Escape"), Qt::Key_Escape},
      {QStringLiteral("Esc"), Qt::Key_Escape},   {QStringLiteral("Delete"), Qt::Key_Delete},
      {QStringLiteral("Backspace"), Qt::Key_Backspace},
  };
  return keys;
}

// The pause after which a list's keyboard search starts afresh.
void PastTheKeyboardInterval() { QTest::qWait(QApplication::keyboardInputInterval() + 100); }

// Makes the next letters typed on `target` a search of their own when it is a list.
void StartKeyboardSearch(QWidget* target) {
  if (auto* combo = qobject_cast<QComboBox*>(target); combo && !combo->isEditable()) {
    // An empty search is Qt's own reset of the joined letters. It moves only the hidden
    // popup's highlight, which the combo sets from its chosen entry before each search.
    combo->view()->keyboardSearch(QString());
  } else if (qobject_cast<QAbstractItemView*>(target)) {
    // A list view's empty search would move its current row: let the interval pass instead.
    PastTheKeyboardInterval();
  }
}

}  // namespace

bool SlowTyping() {
  const char* slow = std::getenv("TARNWICK_SLOW_TYPING");
  return slow && *slow && std::string_view(slow) != "0";
}

namespace {

// The modal window that blocks `window` (the window the keyboard is in, or none), as the X path
// finds it (SendKeysToOpeningBoxes): the program's top modal window, shown, unless `window` is
// that one or inside it; a window-modal box blocks only the windows it belongs to.
QWidget* BlockingBox(QWidget* window) {
  QWidget* box = QApplication::activeModalWidget();
  if (!box || !box->isVisible()) return nullptr;
  if (!window) return box;
  window = window->window();
  if (window == box || box->isAncestorOf(window)) return nullptr;
  if (box->windowModality() == Qt::WindowModal) {
    for (QWidget* owner = box->parentWidget(); owner; owner = owner->parentWidget())
      if (owner->window() == window) return box;
    return nullptr;
  }
  return box;
}

}  // namespace

QWidget* KeyTarget() {
  // A drop-down list takes keys in its view; a menu takes them itself.
  if (QWidget* popup = QApplication::activePopupWidget())
    return popup->focusWidget() && popup->isAncestorOf(popup->focusWidget()) ? popup->focusWidget() : popup;
  // A modal window that has shown has the keyboard, before the window system has given it (the
  // program's X path tells Qt at once, KeysToOpeningBox.h): keys typed on never go to the window
  // it blocks. It is made the active window as Qt is told, so the keys go where Qt sends them
  // then: to the control that takes the box's keyboard.
  QWidget* focus = QApplication::focusWidget();
  if (QWidget* box = BlockingBox(focus ? focus : QApplication::activeWindow())) {
    QApplication::setActiveWindow(box);
    focus = QApplication::focusWidget();
    return focus && (focus == box || box->isAncestorOf(focus)) ? focus : box;
  }
  if (focus) return focus;
  return QApplication::activeWindow();
}

bool PressKey(const QString& written) {
  Qt::KeyboardModifiers modifiers;
  QString name = written.trimmed();
  for (;;) {
    if (name.startsWith(QLatin1String("Alt+")) && name.size() > 4) modifiers |= Qt::AltModifier;
    else if (name.startsWith(QLatin1String("Ctrl+")) && name.size() > 5) modifiers |= Qt::ControlModifier;
    else if (name.startsWith(QLatin1String("Shift+")) && name.size() > 6) modifiers |= Qt::ShiftModifier;
    else break;
    name = name.mid(name.indexOf(QLatin1Char('+')) + 1);
  }
  Qt::Key key = Qt::Key_unknown;
  if (NamedKeys().contains(name)) {
    key = NamedKeys().value(name);
    if (key == Qt::Key_Tab && (modifiers & Qt::ShiftModifier)) key = Qt::Key_Backtab;
  } else if (name.size() == 1 && name[0].isLetterOrNumber() && name[0].unicode() < 128) {
    key = static_cast<Qt::Key>(name[0].toUpper().unicode());
  } else if (name.size() >= 2 && name.size() <= 3 && name[0] == QLatin1Char('F') && name.mid(1).toInt() > 0) {
    key = static_cast<Qt::Key>(Qt::Key_F1 + name.mid(1).toInt() - 1);
  }
  QWidget* target = KeyTarget();
  if (key == Qt::Key_unknown || !target) return false;
  QTest::keyClick(target, key, modifiers);
  QApplication::processEvents();
  return true;
}

QStringList PressKeys(const QString& keys) {
  QStringList missed;
  for (const QString& part : keys.split(QStringLiteral(", "), Qt::SkipEmptyParts)) {
    QString key = part.trimmed();
    int times = 1;
    if (const qsizetype at = key.indexOf(QChar(0x00d7)); at > 0) {
      times = key.mid(at + 1).trimmed().toInt();
      key = key.left(at).trimmed();
    }
    for (int i = 0; i < times; ++i)
      if (!PressKey(key)) missed << part;
  }
  return missed;
}

bool LookAtTheScreen() {
  constexpr int kLookBound = 10000;
  return QuestionHearsKeys() || QTest::qWaitFor([] { return QuestionHearsKeys(); }, kLookBound);
}

void TypeText(const QString& text) {
  if (SlowTyping()) PastTheKeyboardInterval();
  if (QWidget* target = KeyTarget()) {
    if (!SlowTyping()) StartKeyboardSearch(target);
    QTest::keyClicks(target, text);
  }
  QApplication::processEvents();
}

}  // namespace tw::test
