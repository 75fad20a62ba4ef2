// Enter as Tab for the forms that take it.
#include "desktop/shell/EnterAsTab.h"

#include <QAbstractScrollArea>
#include <QKeyEvent>

#include "ui/UserInterface.h"

namespace tw {

bool IsEnterPress(const QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<const QKeyEvent*>(event);
  if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
  return (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool MoveOnAtEnter(QEvent* event) {
  if (!IsEnterPress(event)) return false;
  UI().SendTab();
  return true;
}

bool OpenOrMoveOnAtEnter(QObject* watched, QEvent* event, const QWidget* list, const std::function<void()>& open) {
  if (!IsEnterPress(event)) return false;
  const auto* area = qobject_cast<const QAbstractScrollArea*>(list);
  const bool onList = list && (watched == list || (area && watched == area->viewport()));
  if (!onList) {
    UI().SendTab();
  } else if (open) {
    open();
  }
  return true;
}

}  // namespace tw
