// Money, date and time display texts.
#include "desktop/shell/core/FormatHelpers.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "common/DateTime.h"
#include "common/Error.h"
#include "common/Format.h"
#include "common/Locale.h"
#include "common/Money.h"
#include "common/Number.h"
#include "desktop/shell/core/clsGlobals.h"

namespace tw {

namespace {

// Strips blanks and tabs both, so a date typed or pasted with a tab around it still reads; an
// all-blank text becomes empty.
std::string Trimmed(std::string_view text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(" \t");
  return std::string(text.substr(first, last - first + 1));
}

// Through the one formatter, which knows the named formats and "General Date".
std::string FormatWith(double serial, std::string_view format) {
  return Format(Variant::Date(serial), format);
}

}  // namespace

// A number gives nothing rather than being taken as a day serial. A text is trimmed first, so an
// all-blank text answers nothing without reaching ParseDate.
std::optional<double> DateOf(const Variant& value) {
  if (value.isDate()) return value.toDate();
  if (value.isString()) {
    std::string text = Trimmed(value.str());
    if (text.empty()) return std::nullopt;
    return ParseDate(text);
  }
  return std::nullopt;
}

std::string FormatMoney(const Variant& value) {
  // A recordset field is read through its DefaultValue; a Nothing object is passed on as it is.
  Variant v = value.isObject() && !value.isNothing() ? value.object()->DefaultValue() : value;
  if (v.isNull() || v.isEmpty()) return {};
  if (v.isString() && v.str().empty()) return {};
  double amount = v.toDouble();
  // Whole amounts under 9e15 stay within the integers a double holds exactly, so the int64
  // conversion loses nothing; any other amount is scaled down from ten-thousandths and shown by
  // FormatFixed.
  if (std::floor(amount) == amount && std::fabs(amount) < 9e15) {
    return money::Format(num::Whole<int64_t>(amount));
  }
  return FormatFixed(amount / 10000.0);
}

std::string FormatDate(const Variant& value, std::string_view format) {
  std::optional<double> serial = DateOf(value);
  // No date, or a serial of 2 or less (on or before 1900-01-01), gives the empty text.
  if (!serial || *serial <= 2.0) return {};
  std::string text = FormatWith(*serial, format.empty() ? std::string_view("Short Date") : format);
  // The blank goes in front of the text whatever the format, keyed only on the month number.
  if (SplitDate(*serial).month < 10) text.insert(text.begin(), ' ');
  return text;
}

std::string FormatDate(const Variant& value) { return FormatDate(value, Globals().DateFormat); }

std::string FormatTime(const Variant& value, std::string_view format) {
  std::optional<double> serial;
  // An integer is read as HHMM: 930 gives hours 9 and minutes 30, the text "9:30", which is then
  // parsed as a time.
  if (value.type() == VarType::Integer) {
    int hhmm = value.toInteger();
    char text[32];
    std::snprintf(text, sizeof text, "%d:%02d", hhmm / 100, hhmm % 100);
    serial = ParseDate(text);  // hours and minutes that are no time of day show nothing
  } else {
    serial = DateOf(value);
  }
  if (!serial) return {};
  // These checks come after parsing, because the integer 0 becomes "0:00" and the date zero is
  // midnight, both readable, yet they show nothing.
  if (value.type() == VarType::Integer && value.toInteger() == 0) return {};
  if (value.isDate() && value.toDate() == 0) return {};
  if (SplitDate(*serial).second != 0) return FormatDate(*serial, "hh:mm:ss");
  return FormatWith(*serial, format.empty() ? std::string_view("Short Time") : format);
}

std::string FormatTime(const Variant& value) { return FormatTime(value, Globals().TimeFormat); }

std::string InsertDashes(std::string_view text, std::string_view separator, int groupSize) {
  std::string out(text);
  if (groupSize < 1 || out.empty()) return out;
  size_t n = static_cast<size_t>(groupSize);
  // Starts at the largest multiple of the group size below the length and inserts right to left,
  // so earlier positions stay valid. For length 12 and size 5 the inserts are at 10 and 5; for
  // length 10, only at 5, never at the end.
  size_t p = ((out.size() - 1) / n) * n;
  while (p > 0) {
    out.insert(p, separator);
    p -= n;
  }
  return out;
}

}  // namespace tw
