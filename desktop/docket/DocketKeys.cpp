// The docket screens' shared list steps.
#include "desktop/docket/DocketKeys.h"

#include <QTreeWidget>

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

}  // namespace tw
