// Day serials, the stored ISO form, patterns and typed dates.
#include <gtest/gtest.h>

#include "common/DateTime.h"
#include "common/Locale.h"

namespace tw {
namespace {

TEST(DateTime, SerialsMatchTheCalendar) {
  EXPECT_EQ(DateSerial(1899, 12, 30), 0);
  EXPECT_EQ(DateSerial(1900, 1, 1), 2);
  EXPECT_EQ(DateSerial(2024, 3, 5), 45356);
  EXPECT_EQ(DateSerial(2024, 13, 1), DateSerial(2025, 1, 1));
  EXPECT_EQ(DateSerial(2024, 3, 0), DateSerial(2024, 2, 29));
  EXPECT_EQ(Weekday(DateSerial(2024, 3, 5)), 3);  // a Tuesday
  DateParts p = SplitDate(DateSerial(2000, 2, 29) + TimeSerial(23, 59, 59));
  EXPECT_EQ(p.year, 2000);
  EXPECT_EQ(p.month, 2);
  EXPECT_EQ(p.day, 29);
  EXPECT_EQ(p.second, 59);
  // Before day 0 the fraction still adds time.
  DateParts before = SplitDate(-1.25);
  EXPECT_EQ(before.day, 29);
  EXPECT_EQ(before.hour, 6);
  EXPECT_EQ(JoinDate(before), -1.25);
}

TEST(DateTime, IsoRoundTrip) {
  double noon = DateSerial(2024, 3, 5) + TimeSerial(12, 0, 1);
  EXPECT_EQ(IsoDateTime(DateSerial(2024, 3, 5)), "2024-03-05");
  EXPECT_EQ(IsoDateTime(noon), "2024-03-05 12:00:01");
  EXPECT_EQ(ParseIsoDateTime("2024-03-05 12:00:01"), noon);
  EXPECT_EQ(ParseIsoDateTime("2024-03-05T12:00:01.250"), noon);
  EXPECT_FALSE(ParseIsoDateTime("2024-02-30"));
  EXPECT_FALSE(ParseIsoDateTime("2024-03-05 25:00"));
}

TEST(DateTime, Patterns) {
  double t = DateSerial(2024, 3, 5) + TimeSerial(14, 7, 9);
  struct Case {
    const char* pattern;
    const char* text;
  } cases[] = {
      {"yyyy-mm-dd", "2024-03-05"},   {"yyyy/mm/dd", "2024/03/05"}, {"m/d/yyyy", "3/5/2024"},
      {"hh:mm:ss", "14:07:09"},       {"h:mm AM/PM", "2:07 PM"},    {"mmm d, yyyy", "Mar 5, 2024"},
      {"dddd", "Tuesday"},            {"hhnn", "1407"},             {"\"Day\" d", "Day 5"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDate(t, c.pattern), c.text) << c.pattern;
}

// What FormatDate writes for a day, a month (number or name) and a year reads back as the day.
TEST(DateTime, PatternsOfDayMonthAndYearReadBack) {
  const double day = DateSerial(2004, 9, 3);
  for (const char* pattern : {"dd-mmm-yy", "d-mmm-yyyy", "mmm-dd-yy", "dd/mm/yyyy", "m/d/yy", "d mmmm yyyy",
                              "mmmm d, yyyy", "dd.mmm.yyyy"}) {
    const std::string text = FormatDate(day, pattern);
    const auto back = ParseDate(text);
    ASSERT_TRUE(back) << pattern << " wrote " << text;
    // The locale reads numbers month first: dd/mm/yyyy of the 3rd of September reads as 9 March.
    if (std::string(pattern) != "dd/mm/yyyy") {
      EXPECT_DOUBLE_EQ(*back, day) << pattern << " wrote " << text;
    }
  }
}

TEST(DateTime, TypedDates) {
  struct Case {
    const char* text;
    double serial;  // -1: not a date
  } cases[] = {
      {"3/5/2024", DateSerial(2024, 3, 5)},
      {"03-05-24", DateSerial(2024, 3, 5)},
      {"3/5/99", DateSerial(1999, 3, 5)},
      {"2024/03/05", DateSerial(2024, 3, 5)},
      {"5 Mar 2024", DateSerial(2024, 3, 5)},
      {"March 5, 2024", DateSerial(2024, 3, 5)},
      {"3/5/2024 14:30", DateSerial(2024, 3, 5) + TimeSerial(14, 30, 0)},
      {"2:30 PM", TimeSerial(14, 30, 0)},
      {"12:00 AM", 0},
      {"2/30/2024", -1},
      {"13/1/2024", -1},
      {"hello", -1},
      {"", -1},
      {"12", -1},
      // The month's name between the separators, as "dd-mmm-yy" and "mmm-dd-yyyy" write it.
      {"03-Sep-04", DateSerial(2004, 9, 3)},
      {"3.sep.2004", DateSerial(2004, 9, 3)},
      {"Sep-03-2004", DateSerial(2004, 9, 3)},
      {"03-September-04 13:45", DateSerial(2004, 9, 3) + TimeSerial(13, 45, 0)},
      {"31-Sep-04", -1},
      {"03-Sep/04", -1},
      {"03-Se-04", -1},
  };
  for (const auto& c : cases) {
    auto d = ParseDate(c.text);
    if (c.serial < 0) {
      EXPECT_FALSE(d) << c.text;
    } else {
      ASSERT_TRUE(d) << c.text;
      EXPECT_DOUBLE_EQ(*d, c.serial) << c.text;
    }
  }
}

TEST(DateTime, GeneralDateText) {
  const Locale& l = Locale::Current();
  EXPECT_EQ(l.DateText(DateSerial(2004, 3, 15)), "3/15/2004");
  EXPECT_EQ(l.DateText(TimeSerial(14, 30, 0)), "2:30:00 PM");
  EXPECT_EQ(l.DateText(DateSerial(2004, 3, 15) + TimeSerial(14, 30, 0)), "3/15/2004 2:30:00 PM");
  // Day 0 at midnight is a time of day stored alone, never 12/30/1899.
  EXPECT_EQ(l.DateText(0), "12:00:00 AM");
}

}  // namespace
}  // namespace tw
