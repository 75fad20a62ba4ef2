// Day-serial dates: conversions, the stored ISO form, patterns and parsing.
#include "common/DateTime.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/Locale.h"

namespace tw {
namespace {

// Days from 1970-01-01 to a proleptic Gregorian date.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
  // Treats January and February as months 11 and 12 of the previous year, so each leap day falls
  // at the end of a counted year. Traced for 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306,
  // doe 135080, and 4*146097+135080-719468 gives 0.
  y -= m <= 2;
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year counted from March 1: March maps to 0 and February to 337.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& y, int& m, int& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Removes the era's leap days before dividing by 365, giving the year within the 400-year era (0
  // to 399).
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long yy = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp counts months from March, so 10 and 11 are January and February, which belong to the
  // following year; hence the m <= 2 step on the next line.
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

// Day 0 of the serial scale on the 1970-based count (-25569). Subtracting it turns a civil day
// count into a serial; adding it turns a serial back.
const long long kDayZero = DaysFromCivil(1899, 12, 30);

// Whole days and seconds of a serial, by the rule that the fraction always adds time.
void SplitSerial(double serial, long long& days, long long& seconds) {
  // trunc rounds toward zero, so for -1.25 days is -1 and the 0.25 fraction is read as 21600
  // seconds forward in that day, 1899-12-29 06:00.
  days = static_cast<long long>(std::trunc(serial));
  seconds = std::llround(std::fabs(serial - static_cast<double>(days)) * 86400.0);
  // A fraction within half a second of a whole day rounds to 86400; that full day moves into the
  // day count so seconds stays within 0 to 86399.
  if (seconds >= 86400) {
    seconds -= 86400;
    days += serial < 0 ? -1 : 1;
  }
}

// Inverse of SplitSerial: for a negative day the fraction is subtracted so it still means time
// after the start of that day, e.g. days -1 and 21600 seconds give -1.25.
double Compose(long long days, long long seconds) {
  double fraction = static_cast<double>(seconds) / 86400.0;
  return days < 0 ? static_cast<double>(days) - fraction : static_cast<double>(days) + fraction;
}

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1 to 12; IsValidDate checks the month before calling here.
  return m == 2 && IsLeap(y) ? 29 : days[static_cast<size_t>(m - 1)];
}

// Zero-pads to at least width digits: Pad(7, 2) gives "07", while 2004 keeps all four digits.
std::string Pad(int value, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", width, value);
  return buf;
}

bool StartsWithNoCase(std::string_view text, size_t at, std::string_view word) {
  // Callers pass at no greater than text.size(), which this unsigned subtraction depends on.
  if (text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[at + i])) !=
        std::tolower(static_cast<unsigned char>(word[i])))
      return false;
  return true;
}

}  // namespace

// Returns whole days only. The day is added as an offset from the 1st, so DateSerial(1900, 1, 1)
// is 2 and day 0 is the last day of the previous month.
double DateSerial(int year, int month, int day) {
  // Roll the month into range first, then let the day count run over.
  long long y = year + (month - 1) / 12;
  int m = (month - 1) % 12;
  // C++ remainder keeps the dividend's sign: month 0 gives m = -1, corrected here to December of
  // the year before; month -12 ends as December two years back.
  if (m < 0) {
    m += 12;
    --y;
  }
  long long days = DaysFromCivil(y, static_cast<unsigned>(m + 1), 1) - kDayZero + (day - 1);
  return static_cast<double>(days);
}

// Adds the parts as seconds without any range check, so 14:30:00 gives 52200/86400 = 0.604166...
// and 36 hours gives 1.5.
double TimeSerial(int hour, int minute, int second) {
  return (static_cast<double>(hour) * 3600 + minute * 60 + second) / 86400.0;
}

DateParts SplitDate(double serial) {
  long long days, seconds;
  SplitSerial(serial, days, seconds);
  DateParts p;
  CivilFromDays(days + kDayZero, p.year, p.month, p.day);
  p.hour = static_cast<int>(seconds / 3600);
  p.minute = static_cast<int>(seconds / 60 % 60);
  p.second = static_cast<int>(seconds % 60);
  return p;
}

// Builds the date through DateSerial, so out-of-range month and day roll over, then adds the time
// with Compose so negative serials keep the forward-fraction rule.
double JoinDate(const DateParts& p) {
  long long days = static_cast<long long>(DateSerial(p.year, p.month, p.day));
  return Compose(days, static_cast<long long>(p.hour) * 3600 + p.minute * 60 + p.second);
}

double DateValue(double serial) {
  long long days, seconds;
  SplitSerial(serial, days, seconds);
  return static_cast<double>(days);
}

// Always a fraction from 0 up to below 1, e.g. 0.25 for -1.25.
double TimeValue(double serial) {
  long long days, seconds;
  SplitSerial(serial, days, seconds);
  return static_cast<double>(seconds) / 86400.0;
}

int Weekday(double serial) {
  long long days, seconds;
  SplitSerial(serial, days, seconds);
  // Day 0 (1899-12-30) was a Saturday.
  long long w = (days + 6) % 7;
  // C++ % can return a negative remainder, e.g. day -7 gives -1; adding 7 makes it 6, so day -7 is
  // 7, a Saturday like day 0.
  if (w < 0) w += 7;
  return static_cast<int>(w) + 1;
}

bool IsValidDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

std::string IsoDate(double serial) {
  DateParts p = SplitDate(serial);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
  return buf;
}

std::string IsoDateTime(double serial) {
  DateParts p = SplitDate(serial);
  char buf[48];
  // Only an exact midnight, after rounding to the second, omits the time part.
  if (p.hour || p.minute || p.second)
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                  p.second);
  else
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
  return buf;
}

std::optional<double> ParseIsoDateTime(std::string_view s) {
  // Reads exactly n digits at a fixed position; fails if the text is too short or a character is
  // not 0-9, leaving out unchanged.
  auto digits = [&](size_t at, size_t n, int& out) {
    if (at + n > s.size()) return false;
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
  };
  DateParts p;
  if (s.size() < 10 || s[4] != '-' || s[7] != '-' || !digits(0, 4, p.year) ||
      !digits(5, 2, p.month) || !digits(8, 2, p.day) || !IsValidDate(p.year, p.month, p.day))
    return std::nullopt;
  // After the date, a space or 'T' then hh:mm is required, so lengths 11 to 15 fail; seconds are
  // optional, and text from position 19 on must start with '.' and is not read further.
  if (s.size() > 10) {
    if ((s[10] != ' ' && s[10] != 'T') || s.size() < 16 || s[13] != ':' ||
        !digits(11, 2, p.hour) || !digits(14, 2, p.minute))
      return std::nullopt;
    if (s.size() > 16 && (s[16] != ':' || !digits(17, 2, p.second))) return std::nullopt;
    if (s.size() > 19 && s[19] != '.') return std::nullopt;
    if (p.hour > 23 || p.minute > 59 || p.second > 59) return std::nullopt;
  }
  return JoinDate(p);
}

std::string FormatDate(double serial, std::string_view pattern) {
  return FormatDate(serial, pattern, Locale::Current());
}

std::string FormatDate(double serial, std::string_view pat, const Locale& locale) {
  DateParts p = SplitDate(serial);
  std::string out;
  bool afterHour = false;  // "m" right after an hour token means minutes
  bool hasAmPm = false;
  for (size_t k = 0; k < pat.size(); ++k)
    if (StartsWithNoCase(pat, k, "AM/PM") || StartsWithNoCase(pat, k, "A/P")) hasAmPm = true;
  int hour12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
  size_t i = 0;
  auto run = [&](char c) {
    size_t n = 0;
    while (i + n < pat.size() && std::tolower(static_cast<unsigned char>(pat[i + n])) == c) ++n;
    return n;
  };
  while (i < pat.size()) {
    char c = static_cast<char>(std::tolower(static_cast<unsigned char>(pat[i])));
    // Quoted text is copied without its quotes; an unclosed quote copies the rest of the pattern
    // and ends the loop.
    if (pat[i] == '"') {
      size_t end = pat.find('"', i + 1);
      if (end == std::string_view::npos) end = pat.size();
      out.append(pat.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    if (StartsWithNoCase(pat, i, "AM/PM")) {
      // Only the first letter's case decides the marker's case, so "AM/pm" prints "AM" or "PM".
      bool upper = pat[i] == 'A';
      out += p.hour < 12 ? (upper ? "AM" : "am") : (upper ? "PM" : "pm");
      i += 5;
      continue;
    }
    if (StartsWithNoCase(pat, i, "A/P")) {
      bool upper = pat[i] == 'A';
      out += p.hour < 12 ? (upper ? "A" : "a") : (upper ? "P" : "p");
      i += 3;
      continue;
    }
    size_t n = (c == 'y' || c == 'm' || c == 'd' || c == 'h' || c == 'n' || c == 's') ? run(c) : 0;
    switch (n ? c : '\0') {
      case 'y':
        // Three or more y give four digits; one or two give the last two, e.g. 2004 prints "04".
        out += n >= 3 ? Pad(p.year, 4) : Pad(p.year % 100, 2);
        afterHour = false;
        break;
      case 'm':
        // afterHour is cleared only by other tokens, not by copied characters, so in "h:mm" the
        // colon keeps it set and mm reads as minutes; "mmm" and longer stay month names.
        if (afterHour && n <= 2) {
          out += n == 2 ? Pad(p.minute, 2) : std::to_string(p.minute);
        } else if (n >= 4) {
          out += locale.monthNames[static_cast<size_t>(p.month - 1)];
        } else if (n == 3) {
          out += locale.monthAbbreviations[static_cast<size_t>(p.month - 1)];
        } else {
          out += n == 2 ? Pad(p.month, 2) : std::to_string(p.month);
        }
        afterHour = false;
        break;
      case 'd':
        if (n >= 4) {
          out += locale.dayNames[static_cast<size_t>(Weekday(serial) - 1)];
        } else if (n == 3) {
          out += locale.dayNames[static_cast<size_t>(Weekday(serial) - 1)].substr(0, 3);
        } else {
          out += n == 2 ? Pad(p.day, 2) : std::to_string(p.day);
        }
        afterHour = false;
        break;
      case 'h': {
        // 12-hour only when an AM/PM or A/P marker appears anywhere in the pattern: 13:05 with
        // "h:mm AM/PM" gives "1:05 PM".
        int h = hasAmPm ? hour12 : p.hour;
        out += n >= 2 ? Pad(h, 2) : std::to_string(h);
        afterHour = true;
        break;
      }
      case 'n':
        out += n >= 2 ? Pad(p.minute, 2) : std::to_string(p.minute);
        afterHour = false;
        break;
      case 's':
        out += n >= 2 ? Pad(p.second, 2) : std::to_string(p.second);
        afterHour = false;
        break;
      default:
        out += pat[i];
        n = 1;
        break;
    }
    i += n;
  }
  return out;
}

std::optional<double> ParseDate(std::string_view text) { return ParseDate(text, Locale::Current()); }

namespace {

// A small scanner over the words of a typed date.
struct Token {
  enum Kind { Number, Word, Sep } kind;
  std::string text;
  int value = 0;
  size_t digits = 0;
};

// Spaces and commas are dropped, so "Sep 3, 2004" becomes Word, Number, Number; runs of digits or
// letters become one token each, any other character a one-character Sep.
std::vector<Token> Tokenize(std::string_view s) {
  std::vector<Token> out;
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (std::isspace(c) || c == ',') {
      ++i;
    } else if (std::isdigit(c)) {
      Token t{Token::Number, {}, 0, 0};
      while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        // Only the first nine digits count toward value, keeping it within int; text and digits
        // still cover the whole run.
        if (t.digits < 9) t.value = t.value * 10 + (s[i] - '0');
        t.text += s[i++];
        ++t.digits;
      }
      out.push_back(t);
    } else if (std::isalpha(c)) {
      Token t{Token::Word, {}, 0, 0};
      while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i]))) t.text += s[i++];
      out.push_back(t);
    } else {
      out.push_back({Token::Sep, std::string(1, s[i++]), 0, 0});
    }
  }
  return out;
}

// Matches a word of at least three letters that begins the locale's full month name, ignoring
// case; the first month in list order wins, and 0 means no match, which callers use as false.
int MonthFromWord(const std::string& word, const Locale& locale) {
  if (word.size() < 3) return 0;
  for (size_t m = 0; m < 12; ++m) {
    const std::string& name = locale.monthNames[m];
    if (word.size() <= name.size() && StartsWithNoCase(name, 0, word)) return static_cast<int>(m) + 1;
  }
  return 0;
}

int FullYear(const Token& t) {
  // One or two digits pivot at 30: "04" gives 2004, "30" gives 1930, "7" gives 2007; longer
  // numbers are taken as written.
  if (t.digits <= 2) return t.value < 30 ? 2000 + t.value : 1900 + t.value;
  return t.value;
}

// Reads "h:mm[:ss] [AM|PM]" from position k to the end.
bool ParseTime(const std::vector<Token>& t, size_t k, DateParts& p) {
  // No tokens left means no time: the parts keep 00:00:00.
  if (k == t.size()) return true;
  if (t[k].kind != Token::Number) return false;
  p.hour = t[k].value;
  size_t at = k + 1;
  if (at + 1 < t.size() && t[at].kind == Token::Sep && t[at].text == ":" &&
      t[at + 1].kind == Token::Number) {
    p.minute = t[at + 1].value;
    at += 2;
    if (at + 1 < t.size() && t[at].kind == Token::Sep && t[at].text == ":" &&
        t[at + 1].kind == Token::Number) {
      p.second = t[at + 1].value;
      at += 2;
      if (at + 1 < t.size() && t[at].kind == Token::Sep && t[at].text == "." &&
          t[at + 1].kind == Token::Number)
        at += 2;  // fractions of a second are dropped
    }
  } else if (at == t.size() || t[at].kind != Token::Word) {
    return false;  // a bare number is no time
  }
  if (at < t.size() && t[at].kind == Token::Word) {
    std::string w = t[at].text;
    for (auto& ch : w) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (w != "AM" && w != "PM" && w != "A" && w != "P") return false;
    // "12 AM" becomes hour 0 and "2:30 PM" 14:30; "2 PM" is accepted because a word follows the
    // bare number.
    if (p.hour < 1 || p.hour > 12) return false;
    if (w[0] == 'A' && p.hour == 12) p.hour = 0;
    if (w[0] == 'P' && p.hour != 12) p.hour += 12;
    ++at;
  }
  return at == t.size() && p.hour <= 23 && p.minute <= 59 && p.second <= 59;
}

}  // namespace

std::optional<double> ParseDate(std::string_view text, const Locale& locale) {
  // The stored ISO forms are tried first, including the "T" form the token rules would reject.
  if (auto iso = ParseIsoDateTime(text)) return iso;
  std::vector<Token> t = Tokenize(text);
  if (t.empty()) return std::nullopt;
  DateParts p;
  auto isSep = [&](size_t k) {
    return k < t.size() && t[k].kind == Token::Sep &&
           (t[k].text == "/" || t[k].text == "-" || t[k].text == ".");
  };
  auto num = [&](size_t k) { return k < t.size() && t[k].kind == Token::Number; };
  size_t next = 0;
  bool haveDate = true;
  // Three numbers joined by the same separator twice; mixed separators such as "03/09-04" fall
  // through. With dayFirst, "03/09/04" is 3 September 2004, otherwise 9 March 2004.
  if (num(0) && isSep(1) && num(2) && isSep(3) && num(4) && t[3].text == t[1].text) {
    if (t[0].digits == 4) {  // yyyy/mm/dd
      p.year = t[0].value, p.month = t[2].value, p.day = t[4].value;
    } else if (locale.dayFirst) {
      p.day = t[0].value, p.month = t[2].value, p.year = FullYear(t[4]);
    } else {
      p.month = t[0].value, p.day = t[2].value, p.year = FullYear(t[4]);
    }
    next = 5;
  } else if (num(0) && isSep(1) && t.size() > 2 && t[2].kind == Token::Word && isSep(3) && num(4) &&
             t[3].text == t[1].text && MonthFromWord(t[2].text, locale)) {  // d-mmm-yy
    p.day = t[0].value, p.month = MonthFromWord(t[2].text, locale), p.year = FullYear(t[4]);
    next = 5;
  } else if (t[0].kind == Token::Word && isSep(1) && num(2) && isSep(3) && num(4) && t[3].text == t[1].text &&
             MonthFromWord(t[0].text, locale)) {  // mmm-d-yy
    p.month = MonthFromWord(t[0].text, locale), p.day = t[2].value, p.year = FullYear(t[4]);
    next = 5;
  } else if (num(0) && t.size() >= 3 && t[1].kind == Token::Word && num(2) &&
             MonthFromWord(t[1].text, locale)) {  // d mmm yyyy
    p.day = t[0].value, p.month = MonthFromWord(t[1].text, locale), p.year = FullYear(t[2]);
    next = 3;
  } else if (t[0].kind == Token::Word && MonthFromWord(t[0].text, locale) && num(1) && num(2)) {
    p.month = MonthFromWord(t[0].text, locale), p.day = t[1].value, p.year = FullYear(t[2]);
    next = 3;  // mmm d, yyyy
  } else {
    // No date form matched: the whole text must be a time on the DateParts default date, day 0, so
    // "14:30" gives 0.604166...
    haveDate = false;
  }
  // Out-of-range parts are refused here instead of rolled over by JoinDate, so "02/30/2004" fails.
  if (haveDate && !IsValidDate(p.year, p.month, p.day)) return std::nullopt;
  if (!ParseTime(t, next, p)) return std::nullopt;
  return JoinDate(p);
}

}  // namespace tw
