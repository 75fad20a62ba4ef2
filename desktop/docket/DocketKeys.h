// What both docket screens do alike with their lists and the Enter key.
#pragma once

#include <functional>

class QEvent;
class QObject;
class QTreeWidget;

namespace tw {

/// "Next" and "Prior": with no row selected, selects the first (Next) or the last (Prior)
/// row; then moves one row on when there is one, and scrolls the selection into view.
/// Answers false for an empty list (nothing moved).
bool StepSelection(QTreeWidget& list, bool next);

/// Enter on a docket screen: on the list it opens the selected row (`open`), elsewhere it
/// moves to the next field. Answers true when the event was that keystroke (swallowed).
bool HandleEnter(QObject* watched, QEvent* event, const QTreeWidget* list, const std::function<void()>& open);

}  // namespace tw
