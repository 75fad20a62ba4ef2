// The docket screens' shared list steps and toolbar keys.
#include "desktop/docket/DocketKeys.h"

#include <QAction>
#include <QEvent>
#include <QShortcutEvent>
#include <QToolButton>
#include <QTreeWidget>

namespace tw {
namespace {

// A button's own access key presses it only after its pressed look has shown for a while,
// and a drop-down's menu would wait as long: the clerk's key acts at once instead.
class PressAtAccessKey : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Shortcut || static_cast<QShortcutEvent*>(event)->isAmbiguous()) return false;
    static_cast<QToolButton*>(watched)->click();
    return true;
  }
};

}  // namespace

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

bool ListDrawsRowSelected(const QTreeWidget& list) {
  const QTreeWidgetItem* item = list.currentItem();
  return item && item->isSelected() && !list.isHidden();
}

void KeyToolButton(QToolButton& button, const QString& caption) {
  // A tool bar's button shows its action's icon text, which keeps the '&' the text would lose.
  if (QAction* action = button.defaultAction()) action->setIconText(caption);
  else button.setText(caption);
  button.setFocusPolicy(Qt::TabFocus);
  button.installEventFilter(new PressAtAccessKey(&button));
}

}  // namespace tw
