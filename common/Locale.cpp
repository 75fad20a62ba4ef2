// The program's locale.
#include "common/Locale.h"

#include "common/DateTime.h"

namespace tw {
namespace {
Locale& Instance() {
  static Locale locale;
  return locale;
}
}  // namespace

const Locale& Locale::Current() { return Instance(); }

void Locale::SetCurrent(const Locale& locale) { Instance() = locale; }

std::string Locale::DateText(double serial) const {
  double date = DateValue(serial);
  double time = TimeValue(serial);
  // Day 0 first: a time of day stored alone (midnight included) is no date the value ever had.
  if (date == 0) return FormatDate(serial, longTime, *this);
  if (time == 0) return FormatDate(serial, shortDate, *this);
  return FormatDate(serial, shortDate, *this) + " " + FormatDate(serial, longTime, *this);
}

}  // namespace tw
