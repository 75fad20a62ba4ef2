// The one clock of the system: every "today" and "now" comes from here, so tests
// can fix the date.
#pragma once

#include <optional>

namespace tw {

/// Answers the current date and time as day serials (see DateTime.h).
class Clock {
 public:
  /// The current local date and time.
  static double Now();
  /// The current local date at midnight.
  static double Today();
  /// Fixes the clock at a moment (tests); std::nullopt returns to the system clock.
  static void Set(std::optional<double> moment);
  /// Moves a fixed clock on by a number of seconds; no effect on the system clock.
  static void Advance(double seconds);
};

}  // namespace tw
