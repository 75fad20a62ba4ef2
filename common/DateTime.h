// Dates and times as day serials: whole days counted from 1899-12-30 (day 0), the
// fraction being the time of day. 1900-01-01 is day 2, so "at or before 1900-01-01"
// means a serial of 2 or less. Before day 0 the whole part counts backwards and the
// fraction still adds time forwards (-1.25 is 1899-12-29 06:00).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tw {

class Locale;

/// The calendar parts of a day serial.
struct DateParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0;
};

/// The serial of a calendar date; month and day out of range roll over as on a calendar
/// (month 13 is January of the next year, day 0 the last day of the previous month).
double DateSerial(int year, int month, int day);
/// The fraction of a day for a time of day; values out of range roll over into days.
double TimeSerial(int hour, int minute, int second);
/// Splits a serial into its calendar parts, rounded to the nearest second.
DateParts SplitDate(double serial);
/// The serial of the given parts.
double JoinDate(const DateParts& parts);
/// The date part alone (midnight).
double DateValue(double serial);
/// The time part alone (a serial on day 0).
double TimeValue(double serial);
/// The day of the week, 1 for Sunday to 7 for Saturday.
int Weekday(double serial);
/// Whether a year, month and day name a real calendar day.
bool IsValidDate(int year, int month, int day);

/// "YYYY-MM-DD" at midnight, "YYYY-MM-DD HH:MM:SS" otherwise: the stored form of
/// dates in the embedded database and the form of every date literal in SQL.
std::string IsoDateTime(double serial);
/// "YYYY-MM-DD" of the date part.
std::string IsoDate(double serial);
/// Reads the stored form above (also "YYYY-MM-DDTHH:MM:SS", fractions of seconds ignored).
std::optional<double> ParseIsoDateTime(std::string_view text);

/// Formats with a pattern of the usual tokens: yyyy yy mmmm mmm mm m dddd ddd dd d
/// hh h nn n ss s AM/PM am/pm A/P; "m" and "mm" straight after an hour token are
/// minutes. Text in double quotes and any other character is copied.
std::string FormatDate(double serial, std::string_view pattern, const Locale& locale);
std::string FormatDate(double serial, std::string_view pattern);

/// Reads a text as a date the way a clerk may type it or the system stored it:
/// ISO forms, "yyyy/mm/dd", the locale's month/day/year order with "/", "-" or "."
/// (two-digit years 00-29 are 2000s, 30-99 1900s), the same with the month's name
/// between the separators ("03-Sep-04", "Sep-03-2004"), "d mmm yyyy" and "mmm d, yyyy",
/// each optionally followed by a time; or a time alone ("14:30", "2:30 PM").
std::optional<double> ParseDate(std::string_view text, const Locale& locale);
std::optional<double> ParseDate(std::string_view text);

}  // namespace tw
