// Money in ten-thousandths.
#include <gtest/gtest.h>

#include "common/Error.h"
#include "common/Money.h"

namespace tw {
namespace {

TEST(Money, FormatAndParse) {
  EXPECT_EQ(money::Format(123450000), "12345.00");
  EXPECT_EQ(money::Format(125), "0.01");  // half a cent rounds away from zero
  EXPECT_EQ(money::Format(-2500), "-0.25");
  EXPECT_EQ(money::Format(-49), "0.00");
  EXPECT_EQ(money::Parse("$1,234.56"), 12345600);
  EXPECT_EQ(money::Parse("-3.25"), -32500);
  EXPECT_FALSE(money::Parse("12abc"));
  EXPECT_FALSE(money::Parse("0x10"));
  EXPECT_FALSE(money::Parse("999999999"));  // does not fit 32 bits in ten-thousandths
  EXPECT_EQ(money::FromUnits(0.1 + 0.2), 3000);
  EXPECT_THROW(money::FromUnits(1e6), Error);
}

}  // namespace
}  // namespace tw
