// Conversions between the value kinds of the conduit's database classes.
#include "platform/odbc/Value.h"

#include <cstdio>
#include <cstdlib>

namespace tw::odbc {

std::string Timestamp::ToString() const {
  char buf[32];
  // A time of 00:00:00 prints as the date alone, which Parse reads back to the same value.
  if (hour == 0 && minute == 0 && second == 0)
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
  else
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
  return buf;
}

std::optional<Timestamp> Timestamp::Parse(const std::string& text) {
  Timestamp t;
  int n = 0;
  // %n must reach 10, so each field needs its full width: "20-01-01" consumes 8 characters and is
  // rejected.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &t.year, &t.month, &t.day, &n) != 3 || n != 10) return std::nullopt;
  if (text.size() > 10) {
    char sep = text[10];
    // The separator may be a space or 'T'. Anything after the seconds, such as a fraction or a
    // zone, is ignored.
    if ((sep != ' ' && sep != 'T') ||
        std::sscanf(text.c_str() + 11, "%2d:%2d:%2d", &t.hour, &t.minute, &t.second) != 3)
      return std::nullopt;
  }
  // Only month and day ranges are checked; day 31 passes in every month, and the time is not
  // checked.
  if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31) return std::nullopt;
  return t;
}

int64_t Value::toInt() const {
  if (auto p = std::get_if<int64_t>(&v_)) return *p;
  // Doubles are truncated toward zero, so 2.9 gives 2. Null and Timestamp values give 0.
  if (auto p = std::get_if<double>(&v_)) return static_cast<int64_t>(*p);
  if (auto p = std::get_if<std::string>(&v_)) return std::strtoll(p->c_str(), nullptr, 10);
  return 0;
}

double Value::toDouble() const {
  if (auto p = std::get_if<double>(&v_)) return *p;
  if (auto p = std::get_if<int64_t>(&v_)) return static_cast<double>(*p);
  if (auto p = std::get_if<std::string>(&v_)) return std::strtod(p->c_str(), nullptr);
  return 0;
}

std::string Value::toText() const {
  if (auto p = std::get_if<std::string>(&v_)) return *p;
  if (auto p = std::get_if<int64_t>(&v_)) return std::to_string(*p);
  if (auto p = std::get_if<double>(&v_)) {
    char buf[64];
    // %.15g prints up to 15 significant digits without trailing zeros, so 0.1 gives "0.1".
    std::snprintf(buf, sizeof buf, "%.15g", *p);
    return buf;
  }
  if (auto p = std::get_if<Timestamp>(&v_)) return p->ToString();
  return {};
}

std::optional<Timestamp> Value::toTimestamp() const {
  if (auto p = std::get_if<Timestamp>(&v_)) return *p;
  // Text converts only in the forms Parse accepts; integers and doubles never convert.
  if (auto p = std::get_if<std::string>(&v_)) return Timestamp::Parse(*p);
  return std::nullopt;
}

}  // namespace tw::odbc
