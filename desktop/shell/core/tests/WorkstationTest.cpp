// The names of the workstation and the account, and how a column of a given width keeps them.
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "desktop/shell/core/Workstation.h"
#include "desktop/shell/core/clsGlobals.h"
#include "desktop/shell/core/tests/ShellCoreEnvironment.h"

namespace tw {
namespace {

// Uses the shared environment, which puts the host and account names back after each test.
class WorkstationTest : public test::ShellCoreEnvironment {};

// A 64-character host name, 24 plus 40, is kept whole by the settings object. ReleaseGlobals drops
// the old object, so the next Globals() builds one that takes the fixed host name.
TEST_F(WorkstationTest, ANewSettingsObjectTakesTheHostNameAsItsWorkstation) {
  const std::string longest = "parking-finance-desk-07." + std::string(40, 'x');
  SetHostName(longest);
  ReleaseGlobals();
  EXPECT_EQ(Globals().Workstation, longest);
  EXPECT_EQ(WorkstationName(), longest);
  // Clearing the object's Workstation field leaves WorkstationName unchanged, so that function
  // does not read the field.
  Globals().Workstation.clear();
  EXPECT_EQ(WorkstationName(), longest);
  SetAccountName("clerk");
  EXPECT_EQ(AccountName(), "clerk");
}

// The width counts characters, not bytes. "caf\xC3\xA9" is five bytes but four characters: width 4
// keeps the two-byte character, width 3 stops before it. Width 0 keeps nothing; the int32 maximum
// keeps 300 characters whole.
TEST_F(WorkstationTest, ANameIsKeptWholeOrCutToTheWholeCharactersItsColumnHolds) {
  struct Case {
    const char* what;
    std::string name;
    int32_t width;
    std::string kept;
  };
  const Case cases[] = {
      {"fits", "desk-07", 20, "desk-07"},
      {"fits exactly", "parking-finance-desk", 20, "parking-finance-desk"},
      {"cut", "parking-finance-desk-07", 20, "parking-finance-desk"},
      {"cut after a character of two bytes", "caf\xC3\xA9-desk", 4, "caf\xC3\xA9"},
      {"cut before a character of two bytes", "caf\xC3\xA9-desk", 3, "caf"},
      {"a column without a width", std::string(300, 'm'), std::numeric_limits<int32_t>::max(), std::string(300, 'm')},
      {"no room", "desk-07", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(NameFitting(c.name, c.width), c.kept);
  }
}

}  // namespace
}  // namespace tw
