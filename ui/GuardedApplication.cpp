// The program's application object and its error box.
#include "ui/GuardedApplication.h"

#include <cstdio>
#include <optional>
#include <string>

#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

#include "common/ClerkAction.h"
#include "common/Error.h"
#include "common/MessageBox.h"
#include "ui/AltKeys.h"
#include "ui/ComposedKeys.h"
#include "ui/InputDuringWork.h"
#include "ui/InputMethodText.h"
#include "ui/KeyboardHandBack.h"
#include "ui/KeyKind.h"
#include "ui/KeysToOpeningBox.h"
#include "ui/OneLineBox.h"
#include "ui/QuestionGuard.h"
#include "ui/UserInterface.h"

namespace tw {
namespace {
// Whether `event` is the showing of a window that takes keys as a question does: any window of
// the program shown modal (exec, setModal, a window modality) and any dialog, shown modal or not
// (a date prompt, the payment wizard, a run dialog, report parameters, the preview, details, a
// file dialog, a progress box). Menus, drop-down lists and tool tips are not windows of their
// own to the clerk. A window shown again after being minimized is no new showing.
QWidget* ModalWindowShowing(QObject* receiver, const QEvent* event) {
  if (event->type() != QEvent::Show || event->spontaneous() || !receiver->isWidgetType()) return nullptr;
  auto* window = static_cast<QWidget*>(receiver);
  if (!IsClerksWindow(*window)) return nullptr;
  return window->isModal() || qobject_cast<QDialog*>(window) ? window : nullptr;
}

// A key event as Qt delivered it, marked as the keyboard's repeat of a key held down or as a
// press or release of its own, as IsRepeatedKey tells it: what the X server repeated and Qt did
// not flag, or what Qt flagged and the server did not repeat (a key typed straight on at the very
// time of its release), so that every rule and control of the program reads it as what it is.
class RepeatedKey : public QKeyEvent {
 public:
  RepeatedKey(const QKeyEvent& key, bool repeat) : QKeyEvent(key) { m_autoRepeat = repeat ? 1 : 0; }
};

// A key event as Qt delivered it, without its character: still the clerk's key, from the window
// system as the key itself was (a key the program sends itself is not held during work).
class SilentKey : public QKeyEvent {
 public:
  explicit SilentKey(const QKeyEvent& key) : QKeyEvent(key) { m_text.clear(); }
};

// Whether `event` is a key event whose repeat flag Qt set otherwise than IsRepeatedKey tells.
bool MisflaggedRepeat(const QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride &&
      event->type() != QEvent::KeyRelease)
    return false;
  const auto* key = static_cast<const QKeyEvent*>(event);
  return key->isAutoRepeat() != IsRepeatedKey(*key);
}

bool IsClerksRequest(const QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
      return true;
    default:
      return false;
  }
}

void ShowBox(const QString& description, const QString& source) {
  const QString prompt = description + QStringLiteral("\r\nSource: ") +
                         (source.isEmpty() ? QCoreApplication::applicationName() : source);
  try {
    UI().MsgBox(prompt, vbOKOnly | vbCritical, QString());
  } catch (...) {
    // The box itself failed: standard error is all that is left.
    std::fprintf(stderr, "%s\n", qPrintable(prompt));
  }
}
}  // namespace

namespace {
// The program composes dead keys itself: decided before QApplication chooses its input context.
int& ComposingInOrder(int& argc) {
  TakeOverComposition();
  return argc;
}
}  // namespace

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(ComposingInOrder(argc), argv) {
  HandBackInputMethodChoice();
  KeepKeysOnShownWindows(*this);
  SendKeysToOpeningBoxes(*this);
  // Last, so that the server's account of held keys hears each key before any rule takes it.
  KnowHeldKeysByTheServer(*this);
}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
  try {
    // A key, a shortcut or a click is one thing the clerk asks for, whatever work it starts.
    std::optional<ClerkAction> action;
    if (IsClerksRequest(event)) action.emplace();
    // A key held down is one press, by the X server's account: its repeats reach every rule and
    // control of the program as repeats.
    if (MisflaggedRepeat(event)) {
      auto* key = static_cast<QKeyEvent*>(event);
      RepeatedKey repeated(*key, !key->isAutoRepeat());
      const bool handled = notify(receiver, &repeated);
      key->setAccepted(repeated.isAccepted());
      return handled;
    }
    // A key typed on into a window that has just closed is the keyboard's next window's.
    if (HeldForAClosedWindow(receiver, event)) return true;
    // A question hears no key the clerk pressed before it could be seen: decided before any
    // other key rule of the program (application event filters, a widget's own) hears the key.
    // Every window that opens over the program's work is a question to that rule, from its first
    // showing, before it can hear a key.
    if (QWidget* opening = ModalWindowShowing(receiver, event)) GuardQuestionAsItShows(*opening);
    // A window that opens or closes ends what a key held down does: its repeats are nothing.
    NoteWindowShownOrClosed(receiver, event);
    // An input method's text joins the keys' queue, behind the keys typed before it, and comes
    // back through here as a key.
    if (QueueInputMethodText(receiver, event)) return true;
    NoteKeysReachingProgram(receiver, event);
    if (SwallowedByQuestionRule(receiver, event)) return true;
    // A dead key or compose sequence becomes its character here, with the key that completes
    // it, in the order the keys reach the program and in the widget that key reaches.
    if (ComposeKey(receiver, event)) {
      event->accept();
      return true;
    }
    // A line box is given its one-line rules before a clerk can paste or drop into it: when
    // it is first shown, and again should a screen have taken its validator away since.
    const QEvent::Type type = event->type();
    if (type == QEvent::Polish || type == QEvent::FocusIn || type == QEvent::DragEnter) {
      if (auto* box = qobject_cast<QLineEdit*>(receiver)) KeepToOneLine(box);
    }
    // Alt and a key is an access key: when no control answered it as one, it reaches the widget
    // with the keyboard without its character, so no box, drop-down or list of any screen or
    // dialog types or searches by it, while a handler of the key itself still hears it.
    // An open menu and the menu bar choose their entries by these letters, Alt held or not.
    if (type == QEvent::KeyPress && IsAltCharacter(*static_cast<QKeyEvent*>(event)) &&
        !qobject_cast<QMenu*>(receiver) && !qobject_cast<QMenuBar*>(receiver)) {
      auto* key = static_cast<QKeyEvent*>(event);
      SilentKey silent(*key);
      const bool handled = QApplication::notify(receiver, &silent);
      key->setAccepted(silent.isAccepted());
      return handled;
    }
    const bool handled = QApplication::notify(receiver, event);
    NoteQuestionShown(receiver, event);
    // One of the program's windows has closed (not minimized): the window beneath takes the
    // keyboard.
    if (type == QEvent::Hide && !event->spontaneous() && receiver->isWidgetType()) {
      auto* window = static_cast<QWidget*>(receiver);
      if (window->isWindow() && (window->windowType() == Qt::Dialog || window->windowType() == Qt::Window))
        HandKeyboardBack(window);
    }
    return handled;
  } catch (const std::exception& error) {
    ShowErrorBox(error);
  } catch (...) {
    ShowUnknownErrorBox();
  }
  return false;
}

void ShowErrorBox(const std::exception& error) {
  if (auto* known = dynamic_cast<const Error*>(&error)) {
    ShowBox(QString::fromStdString(known->description()), QString::fromStdString(known->source()));
  } else {
    ShowBox(QString::fromUtf8(error.what()), QString());
  }
}

void ShowUnknownErrorBox() { ShowBox(QStringLiteral("An unexpected error occurred."), QString()); }

}  // namespace tw
