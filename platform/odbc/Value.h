// One column or parameter value as the conduit's database classes carry it: null, a
// whole number, a decimal, a text (UTF-8) or a date and time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace tw::odbc {

/// A date and time to the second, as the database stores it.
struct Timestamp {
  int year = 1900, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  bool operator==(const Timestamp&) const = default;
  /// "YYYY-MM-DD" at midnight, "YYYY-MM-DD HH:MM:SS" otherwise: text order is date order.
  std::string ToString() const;
  /// Reads "YYYY-MM-DD" optionally followed by " HH:MM:SS" (fractions ignored).
  static std::optional<Timestamp> Parse(const std::string& text);
};

/// A nullable value of one of the binding kinds.
class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}
  Value(int v) : v_(int64_t{v}) {}
  Value(int64_t v) : v_(v) {}
  Value(double v) : v_(v) {}
  Value(std::string v) : v_(std::move(v)) {}
  Value(const char* v) : v_(std::string(v)) {}
  Value(Timestamp v) : v_(v) {}

  bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
  bool isInteger() const { return std::holds_alternative<int64_t>(v_); }
  bool isDouble() const { return std::holds_alternative<double>(v_); }
  bool isText() const { return std::holds_alternative<std::string>(v_); }
  bool isTimestamp() const { return std::holds_alternative<Timestamp>(v_); }

  /// The whole number; a decimal is truncated, a text parsed; null gives 0.
  int64_t toInt() const;
  /// The number as a decimal; null gives 0.
  double toDouble() const;
  /// The value as text (a date as Timestamp::ToString); null gives "".
  std::string toText() const;
  /// The date; a text is parsed; anything else gives nullopt.
  std::optional<Timestamp> toTimestamp() const;

  bool operator==(const Value&) const = default;

 private:
  std::variant<std::monostate, int64_t, double, std::string, Timestamp> v_;
};

}  // namespace tw::odbc
