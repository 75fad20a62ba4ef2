// What both docket screens do alike with their lists and their toolbars' keys.
#pragma once

#include <QString>

class QToolButton;
class QTreeWidget;

namespace tw {

/// "Next" and "Prior": with no row selected, selects the first (Next) or the last (Prior)
/// row; then moves one row on when there is one, and scrolls the selection into view.
/// Answers false for an empty list (nothing moved).
bool StepSelection(QTreeWidget& list, bool next);

/// Whether the list draws a row selected: its current row, selected, on a list that is not
/// hidden. "Open" is on exactly then.
bool ListDrawsRowSelected(const QTreeWidget& list);

/// Makes a toolbar's button a stop of the Tab walk and gives it `caption`, its access key
/// marked with '&': Alt and that letter presses the button at once, as a click does (a
/// drop-down button opens its menu), while the button is shown and enabled. The button's
/// action keeps its own text.
void KeyToolButton(QToolButton& button, const QString& caption);

}  // namespace tw
