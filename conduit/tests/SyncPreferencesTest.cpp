// The preference step at the end of a HotSync: the word at byte 28 of the handheld
// application's preference block set to 1, and nothing written where there is no block.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "conduit/tests/ConduitFixture.h"
#include "platform/palm/PdbFile.h"

namespace tw::conduit::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr uint32_t kApplication = palm::fourCC("QTKW");

class SyncPreferencesTest : public ConduitTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ConduitTest::SetUp());
    // Two free books, so that every run gets as far as the preference step.
    Db()->Execute("delete from book");
    AddFreeBooks();
    AddHandheld("Unit 4");
    Handheld().setUser("Unit 4", 4);
  }

  /// A block the application might keep: every byte different, the word at 28 not 1.
  static std::vector<uint8_t> Block(uint8_t high, uint8_t low) {
    std::vector<uint8_t> block(48);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(0xA0 + i);
    block[28] = high;
    block[29] = low;
    return block;
  }
};

struct PreferenceCase {
  const char* name;
  std::optional<std::vector<uint8_t>> stored;    ///< nothing: the application never stored one
  std::optional<std::vector<uint8_t>> expected;  ///< nothing: still none afterwards
};

TEST_P(SyncPreferencesTest, TheWordAtByte28IsSetToOneWhereTheBlockExists) {
  const PreferenceCase cases[] = {
      {"a block with the word 0x1234", Block(0x12, 0x34), Block(0, 1)},
      {"a block with the word set already", Block(0, 1), Block(0, 1)},
      {"a block with the word 0x0100 (byte order)", Block(1, 0), Block(0, 1)},
      {"no block (16387)", std::nullopt, std::nullopt},
  };
  for (const PreferenceCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(HandheldDir() / "prefs.ini");
    if (c.stored) Handheld().writePreference(kApplication, 0, palm::AppPreference{7, *c.stored});

    auto log = LogTexts(HotSync());
    EXPECT_THAT(log, Contains("OK Tarnwick"));
    EXPECT_THAT(log, Not(Contains(HasSubstr("non zero return from prefs"))));
    std::optional<palm::AppPreference> after = Handheld().readPreference(kApplication, 0);
    ASSERT_EQ(after.has_value(), c.expected.has_value());
    if (!after) continue;
    EXPECT_EQ(after->data, *c.expected);
    EXPECT_EQ(after->version, 7);
  }
}

TEST_P(SyncPreferencesTest, ABlockThatCannotBeReadIsLoggedOnceAndNotWritten) {
  // A block the handheld cannot hand over (its data is not hexadecimal).
  const std::string unreadable = "[QTKW 0]\nVersion=7\nData=ZZ\n";
  { std::ofstream(HandheldDir() / "prefs.ini", std::ios::trunc) << unreadable; }

  auto log = LogTexts(HotSync());
  EXPECT_THAT(log, Contains("OK Tarnwick"));
  EXPECT_EQ(std::count(log.begin(), log.end(), "non zero return from prefs HHUpdate"), 1);
  std::ifstream in(HandheldDir() / "prefs.ini");
  const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(after.find("Data=ZZ"), std::string::npos) << after;
}

TARNWICK_CONDUIT_BACKENDS(SyncPreferencesTest);

}  // namespace
}  // namespace tw::conduit::test
