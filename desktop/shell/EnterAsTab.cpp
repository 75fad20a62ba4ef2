// Enter as Tab for the forms that take it, and Enter on a push button as its press.
#include "desktop/shell/EnterAsTab.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPointer>
#include <QRadioButton>

#include "ui/UserInterface.h"

namespace tw {
namespace {

// The application's filter behind PressButtonsAtEnter: it hears each key before the widget
// it goes to and before that widget's own filters.
class ButtonEnter : public QObject {
 public:
  explicit ButtonEnter(QObject& owner) : QObject(&owner) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override { return PressButtonAtEnter(watched, event); }
};

}  // namespace

bool TakesTab(const QWidget* widget) {
  return (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy() && widget->isVisible() &&
         widget->isEnabled();
}

bool PopupHoldsKeys(const QObject* watched) {
  // While a popup is open the window system gives it every key, whatever widget of the
  // screen keeps the focus beneath it.
  if (QApplication::activePopupWidget()) return true;
  const auto* widget = qobject_cast<const QWidget*>(watched);
  return widget && widget->window()->windowType() == Qt::Popup;
}

bool IsEnterPress(const QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<const QKeyEvent*>(event);
  if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
  if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  return !PopupHoldsKeys();
}

bool PressButtonAtEnter(QObject* target, const QEvent* event) {
  if (!IsEnterPress(event) || PopupHoldsKeys(target)) return false;
  auto* button = qobject_cast<QAbstractButton*>(target);
  // A check box or an option button is a field: Enter moves on from it.
  if (!button || qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) return false;
  if (!button->hasFocus() || !button->isEnabled() || !button->isVisible()) return false;
  button->click();
  return true;
}

bool MoveOnAtEnter(QEvent* event) {
  if (!IsEnterPress(event)) return false;
  if (PressButtonAtEnter(QApplication::focusWidget(), event)) return true;
  UI().SendTab();
  return true;
}

bool OpenOrMoveOnAtEnter(QObject* watched, QEvent* event, const QWidget* list, const std::function<void()>& open) {
  if (!IsEnterPress(event) || PopupHoldsKeys(watched)) return false;
  const auto* area = qobject_cast<const QAbstractScrollArea*>(list);
  const bool onList = list && (watched == list || (area && watched == area->viewport()));
  if (onList) {
    if (open) open();
  } else if (!PressButtonAtEnter(QApplication::focusWidget(), event)) {
    UI().SendTab();
  }
  return true;
}

void PressButtonsAtEnter(QObject& owner) { qApp->installEventFilter(new ButtonEnter(owner)); }

void LeaveFieldForCommand() {
  QPointer<QWidget> pressedIn = QApplication::focusWidget();
  UI().SendTab();
  // The clean-up may have shown a box, or closed or disabled the widget: then the keyboard
  // stays where the Tab left it.
  if (!pressedIn || QApplication::focusWidget() == pressedIn) return;
  if (!pressedIn->isVisible() || !pressedIn->isEnabled() || pressedIn->focusPolicy() == Qt::NoFocus) return;
  pressedIn->setFocus(Qt::OtherFocusReason);
}

void EnterRing::Set(std::initializer_list<QWidget*> parts) { parts_.assign(parts.begin(), parts.end()); }

void EnterRing::SetTyped(std::function<bool()> typed) { typed_ = std::move(typed); }

bool EnterRing::Holds(const QWidget* widget) const {
  if (!widget) return false;
  for (const QPointer<QWidget>& part : parts_)
    if (part && (part == widget || part->isAncestorOf(widget))) return true;
  return false;
}

QWidget* EnterRing::NextStop(QWidget* from) const {
  // The window's focus chain is a ring; the bound only guards against a broken one.
  int left = 100000;
  for (QWidget* next = from->nextInFocusChain(); next && next != from && left > 0; next = next->nextInFocusChain(), --left)
    if (Holds(next) && TakesTab(next)) return next;
  return nullptr;
}

bool EnterRing::MoveOnAtEnter(QObject* watched, QEvent* event) const {
  if (!IsEnterPress(event)) return false;
  if (PopupHoldsKeys(watched)) return false;
  auto* at = qobject_cast<QWidget*>(watched);
  if (!Holds(at)) return IntoWorkAtEnter(watched, event);
  if (QWidget* focus = QApplication::focusWidget(); Holds(focus)) at = focus;
  if (QWidget* next = NextStop(at)) MoveTo(next);
  return true;
}

bool EnterRing::IntoWorkAtEnter(QObject* watched, QEvent* event) const {
  if (!typed_ || !IsEnterPress(event) || PopupHoldsKeys(watched)) return false;
  auto* at = qobject_cast<QWidget*>(watched);
  QWidget* focus = QApplication::focusWidget();
  // The keyboard's widget decides (a drop-down's edit part is its drop-down's), and only a key
  // that reached this window.
  if (!at || !focus || focus->window() != at->window()) return false;
  if (Holds(focus)) return false;
  // A button's Enter is its press and a list's opens its row: commands the clerk chose.
  auto* button = qobject_cast<QAbstractButton*>(focus);
  if (button && !qobject_cast<QCheckBox*>(button) && !qobject_cast<QRadioButton*>(button)) return false;
  for (QWidget* w = focus; w && !w->isWindow(); w = w->parentWidget())
    if (qobject_cast<QAbstractItemView*>(w)) return false;
  if (!typed_()) return false;
  QWidget* next = NextStop(focus);
  if (!next) return false;
  MoveTo(next);
  return true;
}

void EnterRing::MoveTo(QWidget* next) {
  // A move by the keyboard, as Tab's: the box reached shows its focus frame.
  next->window()->setAttribute(Qt::WA_KeyboardFocusChange);
  next->setFocus(Qt::TabFocusReason);
}

}  // namespace tw
