// A schema version triple (major, minor, release) as the Version table stores it,
// ordered by its version number.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace tw::schema {

/// One schema version. Versions compare by Number(), so 1.2.9 comes before 1.2.10.
struct Version {
  int16_t Major = 0;
  int16_t Minor = 0;
  int16_t Release = 0;

  /// (major × 100 + minor) × 100 + release; 1.2.21 gives 10221.
  int32_t Number() const;
  /// The triple as "major.minor.release", e.g. "1.2.21".
  std::string Text() const;

  friend bool operator==(const Version& a, const Version& b) { return a.Number() == b.Number(); }
  friend std::strong_ordering operator<=>(const Version& a, const Version& b) {
    return a.Number() <=> b.Number();
  }
};

}  // namespace tw::schema
