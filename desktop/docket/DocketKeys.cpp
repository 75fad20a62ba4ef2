// The docket screens' shared list steps and Enter key.
#include "desktop/docket/DocketKeys.h"

#include <QKeyEvent>
#include <QTreeWidget>

#include "ui/UserInterface.h"

namespace tw {

bool StepSelection(QTreeWidget& list, bool next) {
  const int count = list.topLevelItemCount();
  if (count == 0) return false;
  if (!list.currentItem()) list.setCurrentItem(list.topLevelItem(next ? 0 : count - 1));
  const int to = list.indexOfTopLevelItem(list.currentItem()) + (next ? 1 : -1);
  if (to >= 0 && to < count) {
    list.setFocus();
    list.setCurrentItem(list.topLevelItem(to));
  }
  list.scrollToItem(list.currentItem());
  return true;
}

bool HandleEnter(QObject* watched, QEvent* event, const QTreeWidget* list, const std::function<void()>& open) {
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  if (watched == list) open();
  else UI().SendTab();
  return true;
}

}  // namespace tw
