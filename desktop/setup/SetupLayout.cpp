// Building the setup editors' screens.
#include "desktop/setup/SetupLayout.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace tw {

// Builds the setup editors' screens through four free helpers: labels and length-limited text
// boxes as named children, the Tab order, and the frame's two-column layout.
QLabel* NewLabel(QWidget* parent, const char* name, const QString& caption) {
  auto* label = NewControl<QLabel>(parent, name);
  label->setText(caption);
  return label;
}

QLineEdit* NewBox(QWidget* parent, const char* name, int length) {
  auto* box = NewControl<QLineEdit>(parent, name);
  box->setMaxLength(length);
  return box;
}

// Links each control to the next, pairwise: {a, b, c} makes a→b and b→c. A list of one or no
// controls sets nothing.
void SetTabOrder(std::initializer_list<QWidget*> controls) {
  const QWidget* before = nullptr;
  for (QWidget* control : controls) {
    if (before) QWidget::setTabOrder(const_cast<QWidget*>(before), control);
    before = control;
  }
}

// The QHBoxLayout is installed on `form` itself. The list stretches inside the left column and
// that column stretches across the row. The panel has stretch 0 and a fixed horizontal policy, so
// any extra width goes to the list.
void LayOut(QWidget* form, QComboBox* group, QTreeWidget* list, QWidget* details) {
  auto* left = new QVBoxLayout;
  if (group) left->addWidget(group);
  left->addWidget(list, 1);
  auto* row = new QHBoxLayout(form);
  row->addLayout(left, 1);
  details->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  row->addWidget(details, 0);
}

}  // namespace tw
