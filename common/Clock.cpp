// The one clock of the system.
#include "common/Clock.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "common/DateTime.h"

namespace tw {
namespace {
// While this holds a moment, Now answers it instead of the system time; it is shared by all
// threads.
std::optional<double> fixedMoment;
}

double Clock::Now() {
  if (fixedMoment) return *fixedMoment;
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  // Local time to whole seconds, as a day number plus the fraction of a day.
  localtime_r(&t, &local);
  return DateSerial(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         TimeSerial(local.tm_hour, local.tm_min, local.tm_sec);
}

// Dropping the fraction gives midnight of the current day, fixed or real.
double Clock::Today() { return std::floor(Now()); }

void Clock::Set(std::optional<double> moment) { fixedMoment = moment; }

void Clock::Advance(double seconds) {
  // Seconds become days, so 3600 seconds adds 3600 / 86400 of a day; with no fixed moment, nothing
  // changes.
  if (fixedMoment) *fixedMoment += seconds / 86400.0;
}

}  // namespace tw
