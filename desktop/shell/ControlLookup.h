// Finding a form's controls and a toolbar's buttons by tag or by name. A control's tag is
// its dynamic property "Tag" (text); its place in a control array is the property "Index".
#pragma once

#include <QString>

class QAction;
class QToolBar;
class QWidget;

namespace tw {

/// The first control of `form` (its widgets in creation order, nested ones included) whose
/// property "Tag" equals `tag` exactly; nullptr when none does.
QWidget* FindControlByTag(QWidget& form, const QString& tag);

/// The first control of `form` named `name` (without regard to case) whose property "Index"
/// equals `index`, or of any index when `index` is negative; nullptr when none matches. A
/// control of that name that is no array element (has no "Index") ends the search with
/// nullptr when an index is asked for.
QWidget* FindControl(QWidget& form, const QString& name, int index);

/// The first button of `toolbar`, or entry of a button's drop-down menu, whose property
/// "Tag" equals `tag` exactly (each button before its menu entries); nullptr when none does.
QAction* FindToolbarButton(QToolBar& toolbar, const QString& tag);

}  // namespace tw
