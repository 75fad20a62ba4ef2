// Windows-1252 conversions.
#include <gtest/gtest.h>

#include "common/Windows1252.h"

namespace tw {
namespace {

// All 256 bytes survive the trip through UTF-8 and back. A character the code page lacks, or a
// byte that is not valid UTF-8, becomes '?' and sets lossy when a flag is given.
TEST(Windows1252, RoundTripsEveryByteAndMarksWhatItCannotHold) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(Utf8ToWindows1252(Windows1252ToUtf8(all)), all);

  EXPECT_EQ(Windows1252ToUtf8("\x80 caf\xE9 \x93ok\x94"), "\u20AC caf\u00E9 \u201Cok\u201D");
  bool lossy = false;
  EXPECT_EQ(Utf8ToWindows1252("O\u2019Neil", &lossy), "O\x92Neil");
  EXPECT_FALSE(lossy);
  EXPECT_EQ(Utf8ToWindows1252("\u65E5 x", &lossy), "? x");
  EXPECT_TRUE(lossy);
  EXPECT_EQ(Utf8ToWindows1252("\xFF broken"), "? broken");
}

}  // namespace
}  // namespace tw
