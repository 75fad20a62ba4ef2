// SQL text building: the literal writers and SubstituteParms, which puts values into a
// statement's "?" places. The report library uses the same procedures with its own date
// literal and box caption (kReportSql).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/Variant.h"

namespace tw {

/// " 'text' ": the value's text without outer blanks, every apostrophe doubled. On a
/// PostgreSQL connection " E'text' " with every backslash doubled too, so that the text
/// reads the same whatever the session's standard_conforming_strings. A text holding a
/// NUL character raises InvalidArgument (3001).
std::string SqlText(const Variant& value);
/// The literal SqlText writes, of the text as it is: its outer blanks kept (a value read back
/// from the database, compared as it is stored).
std::string SqlExactText(const Variant& value);
/// " 'text%' ": a starts-with pattern for LIKE, written as SqlText writes texts; a
/// backslash in the text matches a backslash on every backend.
std::string SqlLike(const Variant& value);
/// " n ": the value as a 32-bit integer.
std::string SqlLong(const Variant& value);
/// " x ": the value as a number in its ordinary text form.
std::string SqlDouble(const Variant& value);
/// " 'yyyy-mm-dd' ": the date without its time (the broker's date literal). The date
/// writers raise the overflow error (6) for a date outside the years 100 to 9999 or not
/// a number.
std::string SqlDate(const Variant& value);
/// " 'yyyy-mm-dd hh:mm:ss' " of a date (a day serial), " 'yyyy-mm-dd' " at midnight: the
/// form stored dates have, so that it compares with them time and all.
std::string SqlDateTime(double serial);
/// " 'yyyy-mm-dd' " of a date, or of a text that reads as one, after 1900-01-01, else
/// " '1900-01-01' " (the report library's date literal, where an unset date stands for no date).
std::string SqlReportDate(const Variant& value);
/// "yyyy/mm/dd" of a date, or of a text that reads as a date, lying after 1900-01-01;
/// "" otherwise.
std::string FormatDateText(const Variant& value);
/// The text without leading and trailing blanks; tabs and line breaks stay.
std::string TrimBlanks(std::string_view text);
/// The value's text with every apostrophe and double quote turned into "_" and outer
/// blanks removed: a user's filter text made safe for a literal.
std::string StripQuotes(const Variant& value);

/// What differs between the broker's and the report library's SubstituteParms.
struct SqlFlavour {
  std::string (*dateLiteral)(const Variant&);
  /// Caption of the Excess and Insufficient boxes.
  const char* caption;
};
inline constexpr SqlFlavour kBrokerSql{&SqlDate, "TarnwickDB"};
inline constexpr SqlFlavour kReportSql{&SqlReportDate, "TarnwickRpt"};

/// Replaces each "?" of `statement`, in order, by the literal of the next value, chosen by
/// the value's type: String (SqlLike when "LIKE" and one character precede the "?", else
/// SqlText), Single/Double, Date, Integer/Long, and a TextBox object (its Text). The search
/// resumes after each inserted literal, so a "?" inside a value stays. Too many or too few
/// values, or a value of another type, show a box and go on ("X" for a "?" without a
/// literal); the text is returned in every case.
std::string SubstituteParms(std::string_view statement, const std::vector<Variant>& values,
                            const SqlFlavour& flavour = kBrokerSql);

}  // namespace tw
