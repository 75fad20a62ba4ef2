// The one value formatter of the program: the named formats ("Short Date", "Fixed",
// "Currency", ...) and the date and number patterns that screens and reports write.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/Locale.h"
#include "common/Variant.h"

namespace tw {

/// The day serial of a date, or of a text that reads as one; nothing for anything else.
std::optional<double> ReadDate(const Variant& value);

/// The pattern behind a named date or time format ("Short Date", "Short Time", "Long Time",
/// "Medium Date", "Long Date", "Medium Time"; letter case ignored) in `locale`; any other
/// text is taken as a pattern itself ("General Date", "Fixed" and "Currency" have none).
std::string ExpandNamedFormat(std::string_view format, const Locale& locale);
std::string ExpandNamedFormat(std::string_view format);

/// An amount in currency units with exactly two decimals, at least one digit before the
/// point, a leading minus when negative and no thousands separators; halves round away
/// from zero.
std::string FormatFixed(double units);

/// A value in a named format or a pattern:
/// - Null and Empty give the empty text, an empty format the value's own text;
/// - "Fixed" and "Currency" ("$1,234.50", "($3.00)" when negative) and number patterns of
///   "0", "#", "." and "," ("0.00", "#,##0") format numbers and texts that hold one;
/// - "General Date" gives the locale's date, time or both; any other format is a date
///   pattern (common/DateTime.h's tokens, plus "ww", the week of the year counted from
///   Sunday with week 1 holding January 1, and "w", the day of the week, 1 for Sunday),
///   applied to dates and to texts that read as one;
/// - anything that the format does not apply to gives the value's own text.
std::string Format(const Variant& value, std::string_view format, const Locale& locale);
std::string Format(const Variant& value, std::string_view format);

}  // namespace tw
