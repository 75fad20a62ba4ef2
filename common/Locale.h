// The one locale of the program: date, time and number forms for every display
// text, log line and export. The default is en-US.
#pragma once

#include <array>
#include <string>

namespace tw {

/// Display forms of dates, times and numbers.
class Locale {
 public:
  std::string shortDate = "m/d/yyyy";
  std::string longTime = "h:mm:ss AM/PM";
  std::string shortTime = "h:mm AM/PM";
  bool dayFirst = false;  // how a typed n/n/n date is read
  char decimalPoint = '.';
  char thousandsSeparator = ',';
  std::array<std::string, 12> monthNames{"January", "February", "March",     "April",
                                         "May",     "June",     "July",      "August",
                                         "September", "October", "November", "December"};
  std::array<std::string, 12> monthAbbreviations{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::array<std::string, 7> dayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};

  /// The program's locale.
  static const Locale& Current();
  /// Replaces the program's locale (start-up, tests).
  static void SetCurrent(const Locale& locale);

  /// A date the way the program shows a date-time value: the short date, the long time,
  /// or both, leaving out a zero time and a day-0 date; day 0 at midnight is the time alone
  /// ("12:00:00 AM"), a time of day that was stored without a date.
  std::string DateText(double serial) const;
};

}  // namespace tw
