// The one value formatter: named formats, date patterns with week tokens, number patterns.
#include "common/Format.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "common/DateTime.h"
#include "common/Error.h"

namespace tw {

namespace {

// Equal length and equal characters ignoring ASCII case; used for the format names.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// A number, or a text that holds one. Texts are read without raising: most texts that reach
// a number format are already formatted ("$25.00"), and a raised error per value costs.
std::optional<double> NumberIn(const Variant& value) {
  // Strings are trimmed of spaces only and must be a number strtod reads in full: " 12.5 " gives
  // 12.5, while "$25.00" and "1-2" give nullopt, so the caller prints the text unchanged.
  if (value.isNumeric()) return value.toDouble();
  if (!value.isString()) return std::nullopt;
  const std::string& text = value.str();
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  const size_t last = text.find_last_not_of(' ');
  const std::string number = text.substr(first, last - first + 1);
  if (number.find_first_not_of("+-.0123456789eE") != std::string::npos) return std::nullopt;
  char* end = nullptr;
  const double parsed = std::strtod(number.c_str(), &end);
  if (end != number.c_str() + number.size()) return std::nullopt;
  return parsed;
}

// The week of the year, weeks starting on Sunday and week 1 holding January 1.
int WeekOfYear(double serial) {
  // Adds January 1's weekday offset to the day count: with January 1 a Wednesday (4), January 4
  // gives (3+3)/7 = 0, week 1, and Sunday January 5 gives (4+3)/7 = 1, week 2.
  const double day = std::floor(serial);
  const double first = DateSerial(SplitDate(day).year, 1, 1);
  const int firstWeekday = Weekday(first);  // 1 Sunday .. 7 Saturday
  return static_cast<int>((day - first + (firstWeekday - 1)) / 7) + 1;
}

// The week tokens become quoted literals, so the date tokens of the rest stay as they are.
std::string WithWeekTokens(std::string_view pattern, double serial) {
  std::string out;
  bool quoted = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == 'w' || c == 'W')) {
      // "ww" gives the week of the year, a single w the weekday 1 to 7; "www" is read as ww then
      // w. Inside quotes w stays literal.
      const bool twice = i + 1 < pattern.size() && (pattern[i + 1] == 'w' || pattern[i + 1] == 'W');
      out += '"' + std::to_string(twice ? WeekOfYear(serial) : Weekday(serial)) + '"';
      if (twice) ++i;
      continue;
    }
    out += c;
  }
  return out;
}

bool IsNumberPattern(std::string_view pattern) {
  // Needs a 0 or # and no letters, so "#,##0.00" qualifies and "yyyy" does not; FormatNumber
  // relies on finding a digit character.
  if (pattern.find_first_of("0#") == std::string_view::npos) return false;
  for (char c : pattern)
    if (std::isalpha(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string GroupThousands(const std::string& digits, char separator) {
  std::string out;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    out += digits[i];
    // A zero separator character means no grouping; otherwise one goes before each group of three
    // counted from the right, "1234567" giving "1,234,567".
    if (separator && i + 1 < n && (n - i - 1) % 3 == 0) out += separator;
  }
  return out;
}

// Digits of |number| rounded half away from zero to `decimals` places: whole part and fraction.
std::pair<std::string, std::string> Digits(double number, int decimals) {
  const long double scale = std::pow(10.0L, decimals);
  long double scaled = std::fabs(static_cast<long double>(number)) * scale;
  // The small nudge lifts values stored just under a half, such as 2.345 scaled to about
  // 234.4999..., so they round up to 235 as written.
  const long double rounded = std::floor(scaled + 0.5L + scaled * 1e-15L);
  const long double whole = std::floor(rounded / scale);
  const long double part = rounded - whole * scale;
  char buffer[80];
  std::snprintf(buffer, sizeof buffer, "%.0Lf", whole);
  std::string fraction;
  if (decimals > 0) {
    char partText[40];
    std::snprintf(partText, sizeof partText, "%0*.0Lf", decimals, part);
    fraction = partText;
  }
  return {buffer, fraction};
}

std::string FormatNumber(double number, std::string_view pattern, const Locale& locale) {
  // Everything before the first and after the last of 0 # , . is literal prefix and suffix text.
  const size_t firstDigit = pattern.find_first_of("0#,.");
  const size_t lastDigit = pattern.find_last_of("0#,.");
  const std::string_view prefix = pattern.substr(0, firstDigit);
  const std::string_view body = pattern.substr(firstDigit, lastDigit - firstDigit + 1);
  const std::string_view suffix = pattern.substr(lastDigit + 1);
  const size_t point = body.find('.');
  const std::string_view whole = body.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : body.substr(point + 1);
  int decimals = 0;
  for (char c : fraction)
    if (c == '0' || c == '#') ++decimals;
  int minimumWhole = 0;
  for (char c : whole)
    if (c == '0') ++minimumWhole;
  auto [wholeDigits, fractionDigits] = Digits(number, decimals);
  // With no required whole digit a zero whole part disappears: 0.5 with "#.##" prints ".5" when
  // the locale's decimal point is a period.
  if (wholeDigits == "0" && minimumWhole == 0) wholeDigits.clear();
  while (static_cast<int>(wholeDigits.size()) < minimumWhole) wholeDigits.insert(wholeDigits.begin(), '0');
  // Optional decimals ("#") drop their trailing zeros.
  size_t required = 0;
  // Only the 0s before the first # in the fraction are required; trailing zeros beyond them are
  // trimmed.
  for (char c : fraction) {
    if (c == '0') ++required;
    else if (c == '#') break;
  }
  while (fractionDigits.size() > required && fractionDigits.back() == '0') fractionDigits.pop_back();
  std::string text = GroupThousands(wholeDigits, whole.find(',') != std::string_view::npos
                                                     ? locale.thousandsSeparator
                                                     : '\0');
  if (point != std::string_view::npos) text += locale.decimalPoint + fractionDigits;
  // The minus sign goes before the prefix, and only when a printed digit is non-zero: -0.001 with
  // "0.00" prints "0.00", -5 with "$0" prints "-$5".
  const bool negative = number < 0 && (wholeDigits.find_first_not_of('0') != std::string::npos ||
                                       fractionDigits.find_first_not_of('0') != std::string::npos);
  return (negative ? "-" : "") + std::string(prefix) + text + std::string(suffix);
}

std::string FormatCurrency(double number, const Locale& locale) {
  const std::string amount = FormatNumber(std::fabs(number), "#,##0.00", locale);
  // Negatives go in parentheses unless they round to zero: -12.5 gives "($12.50)" with a period
  // and comma locale, -0.004 gives "$0.00".
  if (number < 0 && amount != FormatNumber(0, "#,##0.00", locale)) return "($" + amount + ")";
  return "$" + amount;
}

}  // namespace

std::optional<double> ReadDate(const Variant& value) {
  // Dates pass through; blank text of spaces or tabs and every other kind, numbers included, give
  // nullopt, so Format prints those as text.
  if (value.isDate()) return value.toDate();
  if (value.isString()) {
    const std::string& text = value.str();
    if (text.find_first_not_of(" \t") == std::string::npos) return std::nullopt;
    return ParseDate(text);
  }
  return std::nullopt;
}

std::string ExpandNamedFormat(std::string_view format, const Locale& locale) {
  // Names compare ignoring case; three come from the locale, three are fixed patterns, and any
  // other text is returned unchanged as a pattern.
  if (SameText(format, "Short Date")) return locale.shortDate;
  if (SameText(format, "Short Time")) return locale.shortTime;
  if (SameText(format, "Long Time")) return locale.longTime;
  if (SameText(format, "Medium Time")) return "hh:mm AM/PM";
  if (SameText(format, "Medium Date")) return "dd-mmm-yy";
  if (SameText(format, "Long Date")) return "dddd, mmmm d, yyyy";
  return std::string(format);
}

std::string ExpandNamedFormat(std::string_view format) {
  return ExpandNamedFormat(format, Locale::Current());
}

std::string FormatFixed(double units) {
  if (!std::isfinite(units)) RaiseRuntime(err::Overflow, "FormatFixed");
  long double scaled = std::fabs(static_cast<long double>(units)) * 100.0L;
  // A hair over the binary value, so that an amount such as 1.005 rounds as written.
  long double cents = std::floor(scaled + 0.5L + scaled * 1e-15L);
  // No sign when the amount rounds to zero cents, so -0.001 prints "0.00"; output always has a
  // period, two decimals and no grouping.
  bool negative = units < 0 && cents > 0;
  long double whole = std::floor(cents / 100.0L);
  long double part = cents - whole * 100.0L;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s%.0Lf.%02d", negative ? "-" : "", whole, static_cast<int>(part));
  return buffer;
}

std::string Format(const Variant& value, std::string_view format, const Locale& locale) {
  if (value.isNull() || value.isEmpty()) return {};
  if (format.empty()) return value.toText();
  // Checks run in order: Fixed or Currency, then number patterns, then dates; a value that does
  // not fit the chosen kind falls back to its own text.
  if (SameText(format, "Fixed") || SameText(format, "Currency")) {
    if (std::optional<double> number = NumberIn(value)) {
      return SameText(format, "Fixed") ? FormatFixed(*number) : FormatCurrency(*number, locale);
    }
    return value.toText();
  }
  if (IsNumberPattern(format)) {
    if (std::optional<double> number = NumberIn(value)) return FormatNumber(*number, format, locale);
    return value.toText();
  }
  std::optional<double> serial = ReadDate(value);
  if (!serial) return value.toText();
  if (SameText(format, "General Date")) return locale.DateText(*serial);
  // Named formats expand before week tokens are replaced, so week tokens inside a locale pattern
  // are replaced too.
  return FormatDate(*serial, WithWeekTokens(ExpandNamedFormat(format, locale), *serial), locale);
}

std::string Format(const Variant& value, std::string_view format) {
  return Format(value, format, Locale::Current());
}

}  // namespace tw
