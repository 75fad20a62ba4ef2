// What the citation search and the chalk inquiry share: their date options, the completion
// of a one-sided date range, and moving through their result lists.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>

#include <QString>
#include <Qt>

class QEvent;
class QLineEdit;
class QRadioButton;
class QTreeWidget;
class QWidget;

namespace ado {
class Recordset;
}

namespace tw {

/// One column of a result list: its heading (the agency's word for `term` when the heading
/// is null), its alignment and the recordset field it shows.
struct ListColumn {
  const char* heading;
  int32_t term;
  Qt::Alignment align;
  const char* field;
};

/// Gives the list its column headings and their alignments.
void SetListColumns(QTreeWidget& list, std::span<const ListColumn> columns);

/// Shows a search's answer: "Next", "Prior" and "Open" on when it has rows, off otherwise;
/// the list filled with the columns' fields; the first row selected and the list focused.
void ShowResults(QTreeWidget& list, ado::Recordset& rs, std::span<const ListColumn> columns);

/// A search that answered nothing (its request's Nothing): the list says the search was not
/// read and lists nothing of an earlier one (ShowListNotRead); "Next", "Prior" and "Open" off.
void ShowResultsNotRead(QTreeWidget& list);

/// Leaving a search screen: closes and drops its answer and switches off "New", "Edit",
/// "Open", "Print", "Find", "Next" and "Prior".
void LeaveResults(std::shared_ptr<ado::Recordset>& results);

/// The list reaches the screen's inner height less one line of text; columns fit their texts.
void FitResultList(QWidget& screen, QTreeWidget& list);

/// A date option's range ending today: `thru` takes today as FormatDate writes it, `from`
/// the day `daysBack` days before; with `trimmed`, without their blanks. Both are disabled.
void SetRangeBack(QLineEdit& from, QLineEdit& thru, int daysBack, bool trimmed);

/// One filled date searches that single day: a from-date (more than 3 characters) with an
/// empty thru-date is copied into it, then a thru-date with an empty from-date the other way.
void CompleteDateRange(QLineEdit& from, QLineEdit& thru);

/// Sets a group of option buttons all off (an exclusive group cannot be unset otherwise).
void SetOptionsOff(std::initializer_list<QRadioButton*> options);

/// "Next": with no row selected the first row is selected first; then the row after the
/// selected one (the list taking the focus), and the selected row is scrolled into view.
void SelectNextRow(QTreeWidget& list);
/// "Prior": as SelectNextRow, from the last row and backwards.
void SelectPriorRow(QTreeWidget& list);

/// Selects the first row and gives the list the focus, when the list has rows.
void SelectFirstRow(QTreeWidget& list);

}  // namespace tw
