// Building the setup editors' screens: named controls, the panel's boxes and labels, the tab
// order, and the frame's layout (the list, below its grouping combo, filling the left, the
// detail panel on the right at its designed size).
#pragma once

#include <initializer_list>

#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QTreeWidget;

namespace tw {

/// A new control of type T inside `parent`, named `name` (the name its behaviour goes by).
template <class T>
T* NewControl(QWidget* parent, const char* name) {
  auto* control = new T(parent);
  control->setObjectName(QString::fromLatin1(name));
  return control;
}

/// A label with its caption.
QLabel* NewLabel(QWidget* parent, const char* name, const QString& caption);
/// A text box that takes at most `length` characters.
QLineEdit* NewBox(QWidget* parent, const char* name, int length);
/// The Tab key visits the controls in this order.
void SetTabOrder(std::initializer_list<QWidget*> controls);
/// Lays the form out: the grouping combo (may be nullptr) above the list on the left, the
/// panel on the right at its own size.
void LayOut(QWidget* form, QComboBox* group, QTreeWidget* list, QWidget* details);

}  // namespace tw
