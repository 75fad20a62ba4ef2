// The one formatter: named formats, date patterns with weeks, number patterns.
#include <string>

#include <gtest/gtest.h>

#include "common/DateTime.h"
#include "common/Format.h"

namespace tw {
namespace {

// Weeks start on Sunday and week 1 holds January 1. So 6 January 2024, a Saturday, is week 1, and
// Sunday the 7th starts week 2. Fixed rounds halves away from zero, so -0.005 gives -0.01. A
// negative currency is written in parentheses. Currency(250000) counts ten-thousandths, which is
// $25.00. Null gives an empty text, and a number pattern that cannot apply to a text leaves the
// text as it is.
TEST(FormatTest, NamedFormatsAndPatterns) {
  // The time of day is included, so the date-only formats show that it is dropped.
  const Variant march5 = Variant::Date(DateSerial(2024, 3, 5) + TimeSerial(14, 7, 0));
  struct FormatCase {
    const char* name;
    Variant value;
    const char* format;
    std::string text;
  };
  const FormatCase cases[] = {
      {"short date", march5, "Short Date", "3/5/2024"},
      {"short date of a date text", Variant("2024-03-05"), "short date", "3/5/2024"},
      {"general date with a time", march5, "General Date", "3/5/2024 2:07:00 PM"},
      {"hours and minutes", march5, "hh:nn", "14:07"},
      {"year", march5, "yyyy", "2024"},
      {"month name", march5, "mmmm", "March"},
      {"m/d/yyyy", march5, "m/d/yyyy", "3/5/2024"},
      {"week of a Tuesday in the year's tenth week", march5, "ww", "10"},
      {"week 1 holds January 1 (a Monday)", Variant::Date(DateSerial(2024, 1, 6)), "ww", "1"},
      {"the first Sunday starts week 2", Variant::Date(DateSerial(2024, 1, 7)), "ww", "2"},
      {"day of the week from Sunday", march5, "w", "3"},
      {"fixed", Variant(1234.5), "Fixed", "1234.50"},
      {"fixed of a negative half cent", Variant(-0.005), "Fixed", "-0.01"},
      {"currency", Variant(1234.5), "Currency", "$1,234.50"},
      {"negative currency", Variant(-3.0), "Currency", "($3.00)"},
      {"currency of a currency value", Variant::Currency(250000), "Currency", "$25.00"},
      {"two decimals", Variant(2.0), "0.00", "2.00"},
      {"two decimals of a text number", Variant("2.5"), "0.00", "2.50"},
      {"thousands", Variant(1234567.0), "#,##0", "1,234,567"},
      {"a pattern that does not apply keeps the text", Variant("abc"), "0.00", "abc"},
      {"null", Variant::Null(), "Short Date", ""},
      {"no format", Variant(int32_t{42}), "", "42"},
  };
  // The case name is traced, so a failing row is identified by its description.
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Format(c.value, c.format), c.text);
  }
  EXPECT_EQ(ExpandNamedFormat("Long Date"), "dddd, mmmm d, yyyy");
  // 1.005 has no exact binary form, yet the expected text is still rounded up to 1.01.
  EXPECT_EQ(FormatFixed(1.005), "1.01");
}

}  // namespace
}  // namespace tw
