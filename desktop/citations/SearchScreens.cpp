#include "desktop/citations/SearchScreens.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>

#include "common/Clock.h"
#include "common/Variant.h"
#include "desktop/shell/core/FormatHelpers.h"

namespace tw {
namespace {

QTreeWidgetItem* SelectedRow(QTreeWidget& list) {
  QTreeWidgetItem* row = list.currentItem();
  return row && row->isSelected() ? row : nullptr;
}

void Select(QTreeWidget& list, QTreeWidgetItem* row) {
  list.setCurrentItem(row);
  row->setSelected(true);
}

void Move(QTreeWidget& list, bool forward) {
  const int count = list.topLevelItemCount();
  if (count == 0) return;
  if (!SelectedRow(list)) Select(list, list.topLevelItem(forward ? 0 : count - 1));
  const int at = list.indexOfTopLevelItem(SelectedRow(list));
  const int next = forward ? at + 1 : at - 1;
  if (next >= 0 && next < count) {
    list.setFocus();
    Select(list, list.topLevelItem(next));
  }
  list.scrollToItem(SelectedRow(list));
}

}  // namespace

void SetRangeBack(QLineEdit& from, QLineEdit& thru, int daysBack, bool trimmed) {
  const double today = Clock::Today();
  auto text = [trimmed](double day) {
    const QString written = QString::fromStdString(FormatDate(Variant::Date(day)));
    return trimmed ? written.trimmed() : written;
  };
  thru.setText(text(today));
  from.setText(text(today - daysBack));
  from.setEnabled(false);
  thru.setEnabled(false);
}

void CompleteDateRange(QLineEdit& from, QLineEdit& thru) {
  if (from.text().trimmed().size() > 3 && thru.text().trimmed().isEmpty()) thru.setText(from.text());
  if (thru.text().trimmed().size() > 3 && from.text().trimmed().isEmpty()) from.setText(thru.text());
}

void SetOptionsOff(std::initializer_list<QRadioButton*> options) {
  for (QRadioButton* option : options) {
    option->setAutoExclusive(false);
    option->setChecked(false);
    option->setAutoExclusive(true);
  }
}

void SelectNextRow(QTreeWidget& list) { Move(list, true); }
void SelectPriorRow(QTreeWidget& list) { Move(list, false); }

void SelectFirstRow(QTreeWidget& list) {
  if (list.topLevelItemCount() == 0) return;
  Select(list, list.topLevelItem(0));
  list.setFocus();
}

}  // namespace tw
