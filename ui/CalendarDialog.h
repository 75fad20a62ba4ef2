// The calendar dialog of the date prompt: a month calendar with OK and Cancel.
#pragma once

#include <QDate>
#include <QDialog>

class QCalendarWidget;

namespace tw {

/// A modal month calendar (`Calendar1`) with `btnOK` (default, Enter) and `btnCancel`
/// (Escape); the dialog's objectName is `frmDatePrompt`.
class CalendarDialog : public QDialog {
 public:
  /// Starts on `initial`, or on today (tw::Clock) when `initial` is not a valid date.
  explicit CalendarDialog(const QDate& initial, QWidget* parent = nullptr);

  /// The date selected in the calendar.
  QDate date() const;

 private:
  QCalendarWidget* calendar_;
};

}  // namespace tw
