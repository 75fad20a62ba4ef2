// The calendar dialog of the date prompt.
#include "ui/CalendarDialog.h"

#include <cmath>

#include <QCalendarWidget>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/Clock.h"
#include "common/Number.h"

namespace tw {
namespace {
// Day serials count from 30 December 1899, as the system's dates do.
QDate Today() {
  return QDate(1899, 12, 30).addDays(num::Whole<qint64>(std::floor(Clock::Today())));
}
}  // namespace

CalendarDialog::CalendarDialog(const QDate& initial, QWidget* parent)
    : QDialog(parent), calendar_(new QCalendarWidget(this)) {
  setObjectName(QStringLiteral("frmDatePrompt"));
  calendar_->setObjectName(QStringLiteral("Calendar1"));
  calendar_->setSelectedDate(initial.isValid() ? initial : Today());

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("btnOK"));
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("btnCancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // A double-click on a day chooses it, as OK does.
  connect(calendar_, &QCalendarWidget::activated, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(calendar_);
  layout->addWidget(buttons);
  setModal(true);
}

QDate CalendarDialog::date() const { return calendar_->selectedDate(); }

}  // namespace tw
