// Tests of the money, date and time display texts and of InsertDashes.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "common/DateTime.h"
#include "common/Error.h"
#include "common/Variant.h"
#include "desktop/shell/core/FormatHelpers.h"
#include "desktop/shell/core/clsGlobals.h"
#include "desktop/shell/core/tests/ShellCoreEnvironment.h"

namespace tw {
namespace {

class FormatHelpersTest : public test::ShellCoreEnvironment {};

// A recordset field as the list filling passes it: read through its value.
class FakeField : public Object {
 public:
  explicit FakeField(Variant value) : value_(std::move(value)) {}
  std::string TypeName() const override { return "Field"; }
  Variant DefaultValue() const override { return value_; }

 private:
  Variant value_;
};

// The time is added to the day serial as a fraction of a day.
Variant Date(int y, int m, int d, int h = 0, int n = 0, int s = 0) {
  return Variant::Date(DateSerial(y, m, d) + TimeSerial(h, n, s));
}

TEST_F(FormatHelpersTest, MoneyShowsStoredTenThousandthsWithTwoDecimals) {
  struct Row {
    const char* what;
    Variant value;
    std::string text;
  };
  // The value is in ten-thousandths of a unit, rounded half away from zero to cents. Example:
  // 12350 is 1.235 and shows 1.24; -12350 shows -1.24. -49 (-0.0049) rounds to 0.00 with no minus
  // sign. 2147483647 shows 214748.36.
  const Row rows[] = {
      {"null", Variant::Null(), ""},
      {"empty", Variant(), ""},
      {"empty text", Variant(""), ""},
      {"zero", Variant(int32_t{0}), "0.00"},
      {"one unit", Variant(int32_t{10000}), "1.00"},
      {"negative, cut", Variant(int32_t{-12345}), "-1.23"},
      {"half a cent up", Variant(int32_t{12350}), "1.24"},
      {"negative half a cent", Variant(int32_t{-12350}), "-1.24"},
      {"less than half a cent below zero", Variant(int32_t{-49}), "0.00"},
      {"largest", Variant(int32_t{2147483647}), "214748.36"},
      {"no thousands separator", Variant(int32_t{123456789}), "12345.68"},
      {"16-bit", Variant(int16_t{2500}), "0.25"},
      {"number text", Variant("25000"), "2.50"},
      {"fraction of a ten-thousandth", Variant(15.5), "0.00"},
      {"field", Variant(std::make_shared<FakeField>(Variant(int32_t{10000}))), "1.00"},
      {"null field", Variant(std::make_shared<FakeField>(Variant::Null())), ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(FormatMoney(row.value), row.text);
  }
  // A text that is no number raises rather than showing empty.
  EXPECT_THROW(FormatMoney(Variant("abc")), Error);
}

TEST_F(FormatHelpersTest, FixedTakesUnits) {
  struct Row {
    double units;
    std::string text;
  } rows[] = {{0, "0.00"}, {2.5, "2.50"}, {1.005, "1.01"}, {-1.005, "-1.01"}, {-0.004, "0.00"},
              {0.5, "0.50"}, {1234567.891, "1234567.89"}, {-3.25, "-3.25"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.units);
    EXPECT_EQ(FormatFixed(row.units), row.text);
  }
}

TEST_F(FormatHelpersTest, DatesAfter1900ShowInTheFormatWithMonthsAligned) {
  struct Row {
    const char* what;
    Variant value;
    const char* format;
    std::string text;
  };
  // Days up to and including 1900-01-01 show nothing. A month below 10 gets one leading blank
  // whatever the pattern: "mm/dd/yyyy" gives " 09/05/2004" and Medium Date gives " 05-Sep-04".
  const Row rows[] = {
      {"day 0", Date(1899, 12, 30), "", ""},
      {"before day 0", Date(1850, 6, 1), "", ""},
      {"1900-01-01", Date(1900, 1, 1), "", ""},
      {"1900-01-02", Date(1900, 1, 2), "", " 1/2/1900"},
      {"September", Date(2004, 9, 5), "", " 9/5/2004"},
      {"October", Date(2004, 10, 5), "", "10/5/2004"},
      {"time of day dropped", Date(2004, 12, 31, 14, 5), "", "12/31/2004"},
      {"named short date", Date(2004, 10, 5), "Short Date", "10/5/2004"},
      {"agency pattern", Date(2004, 9, 5), "mm/dd/yyyy", " 09/05/2004"},
      {"medium date", Date(2004, 9, 5), "Medium Date", " 05-Sep-04"},
      {"date text", Variant("2004-10-05"), "", "10/5/2004"},
      {"typed date text", Variant(" 9/5/2004 "), "", " 9/5/2004"},
      {"old date text", Variant("1/1/1900"), "", ""},
      {"no date text", Variant("hello"), "", ""},
      {"blank text", Variant(" "), "", ""},
      {"number", Variant(38000.0), "", ""},
      {"null", Variant::Null(), "", ""},
      {"empty", Variant(), "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(FormatDate(row.value, row.format), row.text);
  }
}

// Without a format argument, the settings object's DateFormat and TimeFormat apply, falling back
// to short date and short time while they are empty.
TEST_F(FormatHelpersTest, DatesAndTimesFollowTheSettingsObjectsFormats) {
  EXPECT_EQ(FormatDate(Date(2004, 10, 5)), "10/5/2004");
  EXPECT_EQ(FormatTime(Date(2004, 10, 5, 14, 5)), "2:05 PM");
  Globals().DateFormat = "yyyy-mm-dd";
  Globals().TimeFormat = "hh:nn";
  EXPECT_EQ(FormatDate(Date(2004, 10, 5)), "2004-10-05");
  // The blank follows the month, not its position, so it leads even when the year comes first.
  EXPECT_EQ(FormatDate(Date(2004, 9, 5)), " 2004-09-05");
  EXPECT_EQ(FormatTime(Date(2004, 10, 5, 14, 5)), "14:05");
}

TEST_F(FormatHelpersTest, TimesShowInTheFormatOrWithSeconds) {
  struct Row {
    const char* what;
    Variant value;
    const char* format;
    std::string text;
  };
  // Only 16-bit integers are read as HHMM (930 is 9:30); a 32-bit 930 shows nothing. Date-time
  // zero shows nothing, while a date alone shows midnight. The row with seconds shows 24-hour
  // h:m:s whatever its format.
  const Row rows[] = {
      {"integer zero", Variant(int16_t{0}), "", ""},
      {"HHMM morning", Variant(int16_t{930}), "", "9:30 AM"},
      {"HHMM afternoon", Variant(int16_t{1415}), "hh:nn", "14:15"},
      {"HHMM midnight minutes", Variant(int16_t{5}), "hh:nn", "00:05"},
      {"32-bit integer is no time", Variant(int32_t{930}), "", ""},
      {"date-time zero", Variant::Date(0), "", ""},
      {"time with seconds", Variant::Date(TimeSerial(14, 5, 9)), "h:mm AM/PM", "14:05:09"},
      {"date and time", Date(2004, 9, 5, 14, 5), "", "2:05 PM"},
      {"date alone is midnight", Date(2004, 9, 5), "hh:nn", "00:00"},
      {"long time", Variant(int16_t{930}), "Long Time", "9:30:00 AM"},
      {"time text", Variant("14:30"), "", "2:30 PM"},
      {"no time text", Variant("abc"), "", ""},
      {"null", Variant::Null(), "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(FormatTime(row.value, row.format), row.text);
  }
  // Hours and minutes that are no time of day show nothing, as any value that is no time:
  // a stored odd value never stops a list from loading.
  for (int16_t bad : {int16_t{2575}, int16_t{2400}, int16_t{-5}, int16_t{-100}, int16_t{32767}, int16_t{-32768}}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(FormatTime(Variant(bad), ""), "");
  }
}

TEST_F(FormatHelpersTest, DashesGoBetweenGroupsNeverAtTheEnd) {
  struct Row {
    const char* text;
    const char* separator;
    int group;
    const char* result;
  } rows[] = {
      {"ABCDEFGHIJKL", "-", 5, "ABCDE-FGHIJ-KL"},
      {"ABCDEFGHIJ", "-", 5, "ABCDE-FGHIJ"},
      {"ABCDEF", "-", 5, "ABCDE-F"},
      {"ABCDE", "-", 5, "ABCDE"},
      {"", "-", 5, ""},
      {"ABCD", " / ", 1, "A / B / C / D"},
      {"ABCD", "-", 0, "ABCD"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(InsertDashes(row.text, row.separator, row.group), row.result);
  }
}

}  // namespace
}  // namespace tw
