// Enter as Tab for the forms that take it.
#include "desktop/shell/EnterAsTab.h"

#include <QKeyEvent>

#include "ui/UserInterface.h"

namespace tw {

bool MoveOnAtEnter(QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  UI().SendTab();
  return true;
}

}  // namespace tw
