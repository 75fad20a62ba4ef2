// What the citation search and the chalk inquiry share: their date options, the completion
// of a one-sided date range, and moving through their result lists.
#pragma once

#include <initializer_list>

#include <QString>

class QLineEdit;
class QRadioButton;
class QTreeWidget;

namespace tw {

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
