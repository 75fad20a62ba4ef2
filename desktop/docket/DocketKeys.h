// What both docket screens do alike with their lists.
#pragma once

class QTreeWidget;

namespace tw {

/// "Next" and "Prior": with no row selected, selects the first (Next) or the last (Prior)
/// row; then moves one row on when there is one, and scrolls the selection into view.
/// Answers false for an empty list (nothing moved).
bool StepSelection(QTreeWidget& list, bool next);

}  // namespace tw
