// Display text for stored money, dates and times, the same on every screen, and the
// conversions of such texts back into values.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/Format.h"  // ExpandNamedFormat, FormatFixed: the one formatter
#include "common/Variant.h"

namespace tw {

/// The day serial of a value that is a date, or of a text that reads as one (blanks around it
/// allowed); nothing for anything else, numbers included.
std::optional<double> DateOf(const Variant& value);

/// Stored ten-thousandths as FormatFixed text; the empty text for Null, Empty or the empty
/// text. An object (a recordset field) is read through its value. Raises 13 for a text that
/// is no number.
std::string FormatMoney(const Variant& value);

/// A date in `format` (empty: "Short Date"); the empty text when the value is no date or is
/// on or before 1900-01-01. Months 1 to 9 get one blank in front, so the texts line up.
std::string FormatDate(const Variant& value, std::string_view format);
/// FormatDate with the settings object's DateFormat.
std::string FormatDate(const Variant& value);

/// A time in `format` (empty: "Short Time"), or "hh:mm:ss" when it has seconds. A 16-bit
/// integer is read as HHMM (930 is 9:30) and raises 13 when that makes no time. The empty
/// text when the value is no date or time, or is the integer 0 or the date-time zero.
std::string FormatTime(const Variant& value, std::string_view format);
/// FormatTime with the settings object's TimeFormat.
std::string FormatTime(const Variant& value);

/// The text with `separator` after every `groupSize` characters, never at the end
/// ("ABCDEFGHIJKL", "-", 5 gives "ABCDE-FGHIJ-KL"). A group size below 1 leaves the text as it is.
std::string InsertDashes(std::string_view text, std::string_view separator, int groupSize);

}  // namespace tw
