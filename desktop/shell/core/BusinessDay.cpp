// The business day kept in the machine-wide registry key.
#include "desktop/shell/core/BusinessDay.h"

#include <cmath>
#include <exception>
#include <optional>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Locale.h"
#include "common/Variant.h"
#include "desktop/shell/core/FormatHelpers.h"
#include "desktop/shell/core/Registry.h"
#include "desktop/shell/core/clsGlobals.h"

namespace tw {

namespace {

constexpr const char* kClosed = "Closed";
constexpr const char* kOpened = "Opened";

std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

void ClearStoredDay() { SetRegValues(HKEY_LOCAL_MACHINE, kBusinessDayKey, {{kClosed, ""}, {kOpened, ""}}); }

// Steps shared by close and change: the chosen day, or why it is refused.
std::optional<double> CheckChosen(const std::string& chosen, BusinessDayResult& result) {
  if (Trimmed(chosen).empty()) {
    result = {BusinessDayResult::Blank, {}};
    return std::nullopt;
  }
  std::optional<double> date = DateOf(Variant(chosen));
  if (!date) {
    result = {BusinessDayResult::NotADate, chosen + " is not a valid date"};
    return std::nullopt;
  }
  if (!WithinAWeekOfComputerDate(*date)) {
    result = {BusinessDayResult::OutOfRange, "New date must be within a week of computer date (" +
                                                 FormatDate(Variant::Date(Clock::Today())) + ")"};
    return std::nullopt;
  }
  result = {BusinessDayResult::Applied, {}};
  return date;
}

// The chosen day without time. (Read back through the agency's display format, a day-first
// format such as dd/mm/yyyy would turn 6 September into 9 June.)
double PaymentDayOf(double chosen) { return DateValue(chosen); }

}  // namespace

void LoadBusinessDay() {
  clsGlobals& globals = Globals();
  std::string closed = GetRegValue(HKEY_LOCAL_MACHINE, kBusinessDayKey, kClosed);
  std::optional<double> closedDay = DateOf(Variant(closed));
  // The stored text is the closing instance's RunDateFormatted; equal text also identifies
  // today when the agency's date format cannot be read back as a date.
  bool closedToday = closedDay ? DateValue(*closedDay) == globals.RunDate
                               : !Trimmed(closed).empty() && Trimmed(closed) == Trimmed(globals.RunDateFormatted);
  if (closedToday) {
    std::optional<double> opened = DateOf(Variant(GetRegValue(HKEY_LOCAL_MACHINE, kBusinessDayKey, kOpened)));
    globals.PaymentDate = opened ? DateValue(*opened) : globals.RunDate;
  } else {
    // A machine store that cannot be written leaves the day open all the same: the payment
    // date is today's, and start-up and the login go on.
    try {
      ClearStoredDay();
    } catch (const std::exception&) {
    }
  }
}

double ProposeNextBusinessDay(double paymentDate) {
  double next = DateValue(paymentDate) + 1;
  switch (Weekday(next)) {
    case 7:  // Saturday
      return next + 2;
    case 1:  // Sunday
      return next + 1;
    default:
      return next;
  }
}

std::string ProposedCloseText() {
  return FormatDate(Variant::Date(ProposeNextBusinessDay(Globals().PaymentDate)));
}

std::string ChangeDateStartText() { return FormatDate(Variant::Date(Globals().PaymentDate)); }

bool WithinAWeekOfComputerDate(double date) {
  return std::fabs(DateValue(date) - DateValue(Clock::Today())) <= 7;
}

bool IsSupervisorPassword(const std::string& answer) {
  std::string password = GetRegValue(HKEY_LOCAL_MACHINE, kBusinessDayKey, "SupervisorPassword");
  if (Trimmed(password).empty()) password = "ZQ";
  return answer == password;
}

BusinessDayResult CloseBusinessDay(const std::string& chosen) {
  BusinessDayResult result;
  std::optional<double> date = CheckChosen(chosen, result);
  if (!date) return result;
  clsGlobals& globals = Globals();
  // The closing day is stored in the system's short date form, as the chosen day is: in the
  // agency's display format a day-first date ("03/09/2004") would be read back as another
  // day at the next start, and the close would be lost.
  const std::string closed = Locale::Current().DateText(globals.RunDate);
  SetRegValues(HKEY_LOCAL_MACHINE, kBusinessDayKey, {{kClosed, closed}, {kOpened, chosen}});
  globals.PaymentDate = PaymentDayOf(*date);
  return result;
}

BusinessDayResult ChangeBusinessDate(const std::string& chosen) {
  BusinessDayResult result;
  std::optional<double> date = CheckChosen(chosen, result);
  if (!date) return result;
  ClearStoredDay();
  Globals().PaymentDate = PaymentDayOf(*date);
  return result;
}

}  // namespace tw
