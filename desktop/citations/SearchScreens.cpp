/*
 * Helpers shared by the search screens' result lists and date filters. Result lists take their
 * headings from ListColumn tables (SetListColumns). ShowResults fills a list from a recordset and
 * switches Next, Prior and Open by whether rows came back. LeaveResults closes the held recordset
 * when the screen is left. The row-moving helpers treat a current item as selected only while it
 * really is selected. The date helpers fill, complete and lock from/thru boxes.
 */
#include "desktop/citations/SearchScreens.h"

#include <string>
#include <vector>

#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>

#include "common/Clock.h"
#include "common/Variant.h"
#include "desktop/shell/ListHelpers.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/core/FormatHelpers.h"
#include "platform/ado/Recordset.h"

namespace tw {
namespace {

// A list can keep a current item after its selection is cleared; such an item does not count here,
// so Move restarts from an end.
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
  // With nothing selected, the starting end is selected first and the move still happens. With
  // rows 0 to 4, a forward move selects row 0, then moves to row 1; a backward move selects row 4,
  // then moves to row 3.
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

void SetListColumns(QTreeWidget& list, std::span<const ListColumn> columns) {
  QStringList headers;
  for (const ListColumn& column : columns)
    headers << (column.heading ? QString::fromLatin1(column.heading) : LookupVernacular(column.term));
  list.setHeaderLabels(headers);
  // Each heading takes the alignment of the column at the same index, with vertical centring added
  // to it.
  for (int i = 0; i < headers.size(); ++i) list.headerItem()->setTextAlignment(i, columns[i].align | Qt::AlignVCenter);
}

void ShowResults(QTreeWidget& list, ado::Recordset& rs, std::span<const ListColumn> columns) {
  const bool rows = !rs.Eof();
  for (const char* command : {"Next", "Prior", "Open"}) SetMenuState(QString::fromLatin1(command), rows);
  std::vector<std::string> fields;
  for (const ListColumn& column : columns) fields.emplace_back(column.field);
  FillListView(list, rs, fields);
  SelectFirstRow(list);
}

void ShowResultsNotRead(QTreeWidget& list) {
  for (const char* command : {"Next", "Prior", "Open"}) SetMenuState(QString::fromLatin1(command), false);
  ShowListNotRead(list, QStringLiteral("The search"));
}

void LeaveResults(std::shared_ptr<ado::Recordset>& results) {
  if (results) {
    results->Close();
    results.reset();
  }
  for (const char* command : {"New", "Edit", "Open", "Print", "Find", "Next", "Prior"})
    SetMenuState(QString::fromLatin1(command), false);
}

void FitResultList(QWidget& screen, QTreeWidget& list) {
  if (QLayout* box = screen.layout()) {
    const QMargins margins = box->contentsMargins();
    // Only the bottom margin changes, to one text line's height.
    box->setContentsMargins(margins.left(), margins.top(), margins.right(), screen.fontMetrics().height());
  }
  AutoSizeColumns(list);
}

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
  // A text of more than 3 trimmed characters counts as a date worth copying. After a copy both
  // boxes are filled, so the second test does nothing.
  if (from.text().trimmed().size() > 3 && thru.text().trimmed().isEmpty()) thru.setText(from.text());
  if (thru.text().trimmed().size() > 3 && from.text().trimmed().isEmpty()) from.setText(thru.text());
}

void SetOptionsOff(std::initializer_list<QRadioButton*> options) {
  for (QRadioButton* option : options) {
    // An auto-exclusive button refuses to be unchecked, so exclusivity is lifted for the uncheck
    // and then restored.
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
