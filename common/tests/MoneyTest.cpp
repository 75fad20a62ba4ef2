// Money in ten-thousandths.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <optional>

#include "common/Error.h"
#include "common/Money.h"
#include "common/Number.h"

namespace tw {
namespace {

// Amounts are 32-bit counts of ten-thousandths of a unit, so 123450000 is 12345 units and Format
// shows two decimals. -49 is -0.0049, which comes out as zero cents and loses its minus sign.
// Parse accepts a dollar sign and thousands commas, and refuses trailing letters and hexadecimal.
TEST(Money, FormatAndParse) {
  EXPECT_EQ(money::Format(123450000), "12345.00");
  EXPECT_EQ(money::Format(125), "0.01");  // half a cent rounds away from zero
  EXPECT_EQ(money::Format(-2500), "-0.25");
  EXPECT_EQ(money::Format(-49), "0.00");
  EXPECT_EQ(money::Parse("$1,234.56"), 12345600);
  EXPECT_EQ(money::Parse("-3.25"), -32500);
  EXPECT_FALSE(money::Parse("12abc"));
  EXPECT_FALSE(money::Parse("0x10"));
  // 999999999 units would be 9999999990000 ten-thousandths, far past INT32_MAX (2147483647).
  EXPECT_FALSE(money::Parse("999999999"));  // does not fit 32 bits in ten-thousandths
  // 0.1 + 0.2 is not exactly 0.3 as a double, yet FromUnits still gives exactly 3000.
  EXPECT_EQ(money::FromUnits(0.1 + 0.2), 3000);
  // 1e6 units is 1e10 ten-thousandths, which cannot be held in 32 bits, so FromUnits throws
  // instead of wrapping.
  EXPECT_THROW(money::FromUnits(1e6), Error);
}

// 214748.3647 is exactly INT32_MAX ten-thousandths, and one ten-thousandth more overflows; the
// same holds at INT32_MIN on the negative side. Empty text reads as 0, and "12abc" reads as 12
// units because only the leading number counts.
TEST(Money, TypedAmountsAndWholeNumbersThatDoNotFitAreRefusedNeverWrapped) {
  const struct {
    const char* typed;
    std::optional<int32_t> amount;
  } amounts[] = {
      {"214748.36", 2147483600},  {"214748.3647", INT32_MAX}, {"214748.3648", std::nullopt},
      {"214748.37", std::nullopt}, {"-214748.3648", INT32_MIN}, {"-214748.3649", std::nullopt},
      {"250000", std::nullopt},    {"99999999999", std::nullopt},     {"", 0},
      {"12abc", 120000},           {"10000.01", 100000100},
  };
  for (const auto& c : amounts) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(money::TryFromTyped(c.typed), c.amount);
    // Every nullopt case must throw an Error numbered err::Overflow whose text is
    // num::OverflowText(), never a wrapped amount.
    if (c.amount) {
      EXPECT_EQ(money::FromTyped(c.typed), *c.amount);
    } else {
      try {
        money::FromTyped(c.typed);
        ADD_FAILURE() << "no error";
      } catch (const Error& e) {
        EXPECT_EQ(e.number(), err::Overflow);
        EXPECT_EQ(e.description(), num::OverflowText());
      }
    }
  }
  // Long, Integer and Byte: halves to even, the ends of each range and one past them.
  EXPECT_EQ(num::TryWhole<int32_t>(2147483647.0), INT32_MAX);
  // 2147483647.5 rounds to even, giving 2147483648, one past INT32_MAX.
  EXPECT_FALSE(num::TryWhole<int32_t>(2147483647.5));
  // -2147483648.4 rounds to INT32_MIN, while -2147483648.6 rounds one below it.
  EXPECT_EQ(num::TryWhole<int32_t>(-2147483648.4), INT32_MIN);
  EXPECT_FALSE(num::TryWhole<int32_t>(-2147483648.6));
  EXPECT_EQ(num::TryWhole<int16_t>(-32768.0), -32768);
  EXPECT_FALSE(num::TryWhole<int16_t>(-40000.0));
  EXPECT_FALSE(num::TryWhole<int16_t>(3000000000.0));
  EXPECT_EQ(num::TryWhole<uint8_t>(255.0), 255);
  EXPECT_FALSE(num::TryWhole<uint8_t>(-1.0));
  EXPECT_FALSE(num::TryWhole<int32_t>(std::nan("")));
  EXPECT_FALSE(num::TryWhole<int64_t>(9223372036854775808.0));
  // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
  EXPECT_EQ(num::TryWhole<int32_t>(2.5), 2);
  EXPECT_EQ(num::TryWhole<int32_t>(3.5), 4);
  // An int64 argument of 2^31 (2147483648) is one past the int32 range.
  EXPECT_EQ(num::TryWhole<int32_t>(int64_t{1} << 31), std::nullopt);
  // Truncate drops the fraction toward zero. Nearest gives 3 for 2.5, unlike TryWhole's 2.
  EXPECT_EQ(num::Truncate(-2.7), -2);
  EXPECT_EQ(num::Nearest(2.5), 3);
  EXPECT_EQ(num::TypedLong("99999999999"), std::nullopt);
  EXPECT_EQ(num::TypedLong(" 42 "), 42);
  EXPECT_EQ(num::OverflowText(), "Overflow");
  // The throwing forms refuse 2.5e9 for 32 bits, 40000 for 16 bits and 256 for a byte.
  EXPECT_THROW(num::Long(2.5e9), Error);
  EXPECT_THROW(num::Integer(40000), Error);
  EXPECT_THROW(num::Byte(256), Error);
}

// Spaces and tabs between digits are skipped. Reading stops at the first other character or at a
// second point. No exponent, hex prefix, inf or nan is read, so "- 1 2.5x" gives -12.5 and "9e99"
// gives 9.
TEST(Number, ATypedNumberIsReadByItsDecimalDigitsWithBlanksSkipped) {
  const struct {
    const char* typed;
    double value;
  } cases[] = {
      {"", 0},          {"   ", 0},         {"12abc", 12},  {" 42 ", 42},   {"AB12", 0},
      {"9 30", 930},    {"1 030", 1030},    {"\t7\t5", 75}, {"30 PM", 30},  {"- 1 2.5x", -12.5},
      {"9.5", 9.5},     {".5", 0.5},        {"1.2.3", 1.2}, {"0x1A", 0},    {"1A", 1},
      {"9e99", 9},      {"inf", 0},         {"nan", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(num::TypedNumber(c.typed), c.value) << '"' << c.typed << '"';
}

}  // namespace
}  // namespace tw
