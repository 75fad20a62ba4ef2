// The business day: the payment date that receipts carry, closed at the end of a working day
// so that the following day's receipts can be taken, and kept across restarts on the same
// calendar day. The questions and the date prompt are the program's dialogs; these routines
// take their answers.
#pragma once

#include <string>

namespace tw {

/// The machine-wide key that holds the closed day (values Closed and Opened).
inline constexpr const char* kBusinessDayKey = "Software\\Quobel, Inc.\\Tarnwick\\BusinessDay";

/// The title and prompt of the supervisor's password question (Change Date).
inline constexpr const char* kChangeDateTitle = "Change Date";
inline constexpr const char* kChangeDatePrompt =
    "This options allows you to change the business day \n"
    "to a specific date.  You will rarely really need to do \n"
    "this.  Typically you would use the other option: \n"
    "'CLOSE DATE'.  To continue anyway, please type \n"
    "the supervisor password.";

/// The title and text of the question before closing the day (OK and Cancel).
inline constexpr const char* kCloseDayTitle = "Close Business Day";
inline constexpr const char* kCloseDayQuestion =
    "This options allows you to close the business day and resume data entry \n"
    "for the following business day.  You will not be able to reverse this \n"
    "without a supervisor password.  \n"
    "\n"
    "The next weekday is automatically chosen.  Adjust it as necessary for \n"
    "holidays or other non-working days.";

/// What became of a date chosen for closing or changing the day.
struct BusinessDayResult {
  enum Kind {
    Applied,    ///< the payment date (and the stored day) changed
    Blank,      ///< the chosen text was blank: nothing changed, nothing to show
    NotADate,   ///< nothing changed; show `message`
    OutOfRange  ///< nothing changed; show `message`
  };
  Kind kind = Blank;
  /// The message box text for NotADate and OutOfRange (titled with the program's title).
  std::string message;
};

/// At start-up, after the settings object's Setup: when the day was closed by an instance
/// started on today's run date, the payment date becomes the stored Opened day (the run date
/// when Opened is no date); otherwise the stored day is cleared, and a failure to clear it is
/// not reported (the payment date is the run date all the same).
void LoadBusinessDay();

/// The day proposed for closing: the day after `paymentDate`, moved to the Monday after
/// when it is a Saturday or a Sunday.
double ProposeNextBusinessDay(double paymentDate);

/// The text the close offers in the date prompt: FormatDate of the proposal after the
/// settings object's PaymentDate.
std::string ProposedCloseText();

/// The text the supervisor's change starts the date prompt with: FormatDate of PaymentDate.
std::string ChangeDateStartText();

/// True when `date` lies at most 7 calendar days either side of the computer's date (tw::Clock).
bool WithinAWeekOfComputerDate(double date);

/// The supervisor password (the machine-wide value SupervisorPassword under the business-day
/// key, "ZQ" when not set), compared exactly, case included.
bool IsSupervisorPassword(const std::string& answer);

/// Closes the day with the date the prompt returned: stores Closed (the run date as
/// RunDateFormatted) and Opened (`chosen` as returned) together and moves the payment date
/// to the chosen day. A blank, unreadable or out-of-range text changes nothing. A failed
/// write raises tw::Error and leaves the payment date as it was.
BusinessDayResult CloseBusinessDay(const std::string& chosen);

/// The supervisor's change of the payment date to the date the prompt returned: clears the
/// stored day and moves the payment date. A blank, unreadable or out-of-range text changes
/// nothing. A failed write raises tw::Error and leaves the payment date as it was.
BusinessDayResult ChangeBusinessDate(const std::string& chosen);

}  // namespace tw
