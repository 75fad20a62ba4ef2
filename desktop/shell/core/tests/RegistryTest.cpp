// Tests of the registry values kept in the machine and per-user stores.
#include <string>

#include <gtest/gtest.h>

#include "common/Error.h"
#include "desktop/shell/core/Registry.h"
#include "desktop/shell/core/tests/ShellCoreEnvironment.h"
#include "platform/settings/Settings.h"

namespace tw {
namespace {

// Adds nothing to the shared environment. The tests below rely on each one starting with empty
// machine and user stores: several expect an empty read before anything is written.
class RegistryTest : public test::ShellCoreEnvironment {};

constexpr const char* kKey = "Software\\Quobel, Inc.\\Tarnwick\\Database";

TEST_F(RegistryTest, ValuesRoundTripAsText) {
  // Rows differ in only two places. An empty text is written and read back as one blank. A
  // 1024-character text is stored whole, but GetRegValue answers "" for it. 1023 characters still
  // read back in full, so a read holds at most 1023.
  struct Row {
    const char* name;
    std::string written;
    std::string read;   // what GetRegValue answers
    std::string stored;  // what the store holds
  };
  const Row rows[] = {
      {"Connection", "Provider=SQLite;Data Source=/srv/tw.db", "Provider=SQLite;Data Source=/srv/tw.db",
       "Provider=SQLite;Data Source=/srv/tw.db"},
      {"Empty", "", " ", " "},  // an empty text is kept as one blank
      {"Blank", " ", " ", " "},
      {"Padded", "  a b  ", "  a b  ", "  a b  "},
      {"Longest", std::string(1023, 'x'), std::string(1023, 'x'), std::string(1023, 'x')},
      {"TooLong", std::string(1024, 'x'), "", std::string(1024, 'x')},  // does not fit a read
  };
  // Each row runs against both roots under the same key, so both stores must behave alike.
  for (uint32_t root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
    for (const Row& row : rows) {
      // Labels a failure with its root and value name, e.g. "HKCU Empty", because one loop covers
      // all twelve cases.
      SCOPED_TRACE(std::string(root == HKEY_LOCAL_MACHINE ? "HKLM " : "HKCU ") + row.name);
      SetRegValue(root, kKey, row.name, row.written);
      EXPECT_EQ(GetRegValue(root, kKey, row.name), row.read);
      // StoreForRoot reaches the settings store behind the root. This checks what was actually
      // written, apart from what a read turns it into.
      EXPECT_EQ(StoreForRoot(root)->GetValue(kKey, row.name), row.stored);
    }
  }
}

// A DWORD reads as the decimal text of its bits taken as a signed 32-bit number. 256 gives "256";
// 0xFFFFFFFF gives "-1".
TEST_F(RegistryTest, ADwordReadsAsItsSignedDecimalNumber) {
  constexpr const char* kApp = "Software\\U.S. Robotics\\Pilot Desktop\\Application1";
  UserStore().SetDwordValue(kApp, "Creator", 1364478807);  // QTKW
  UserStore().SetDwordValue(kApp, "Small", 256);
  UserStore().SetDwordValue(kApp, "Top", 0xFFFFFFFF);
  // A plain text value that looks like letters stays text and is returned unchanged.
  UserStore().SetValue(kApp, "Old", "QTKW");  // written before numbers had a kind
  EXPECT_EQ(GetRegValue(HKEY_CURRENT_USER, kApp, "Creator"), "1364478807");
  EXPECT_EQ(GetRegValue(HKEY_CURRENT_USER, kApp, "Small"), "256");
  EXPECT_EQ(GetRegValue(HKEY_CURRENT_USER, kApp, "Top"), "-1");
  EXPECT_EQ(GetRegValue(HKEY_CURRENT_USER, kApp, "Old"), "QTKW");
}

// The machine and user roots are separate stores. Key paths and value names match without regard
// to case.
TEST_F(RegistryTest, RootsKeepTheirOwnValuesAndNamesIgnoreCase) {
  SetRegValue(HKEY_LOCAL_MACHINE, kKey, "Connection", "machine");
  EXPECT_EQ(GetRegValue(HKEY_CURRENT_USER, kKey, "Connection"), "");
  EXPECT_EQ(GetRegValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\quobel, inc.\\TARNWICK\\database", "CONNECTION"), "machine");
  EXPECT_TRUE(MachineStore().KeyExists("Software\\Quobel, Inc."));  // parents are created
  // Writing with a differently cased name updates the existing value and keeps its first spelling,
  // so the key still holds one name, "Connection".
  SetRegValue(HKEY_LOCAL_MACHINE, kKey, "connection", "again");
  EXPECT_EQ(MachineStore().ValueNames(kKey), std::vector<std::string>{"Connection"});
  EXPECT_EQ(GetRegValue(HKEY_LOCAL_MACHINE, kKey, "Connection"), "again");
}

// Three kinds of absence read as empty text rather than failing: a missing value, a missing key,
// and a root with no store behind it (HKEY_CLASSES_ROOT).
TEST_F(RegistryTest, MissingValuesReadEmpty) {
  SetRegValue(HKEY_LOCAL_MACHINE, kKey, "Connection", "x");
  EXPECT_EQ(GetRegValue(HKEY_LOCAL_MACHINE, kKey, "Other"), "");
  EXPECT_EQ(GetRegValue(HKEY_LOCAL_MACHINE, "Software\\Nowhere", "Connection"), "");
  EXPECT_EQ(GetRegValue(HKEY_CLASSES_ROOT, kKey, "Connection"), "");
}

TEST_F(RegistryTest, ReadStopsAtTheFirstNul) {
  // The length 12 keeps the embedded NUL and the text after it in the stored value.
  UserStore().SetValue(kKey, "Split", std::string("before\0after", 12));
  EXPECT_EQ(GetRegValue(HKEY_CURRENT_USER, kKey, "Split"), "before");
}

// With the machine store's file placed below a plain file, the write must throw. The error number
// is kRegistryWriteFailed and the description names the key.
TEST_F(RegistryTest, AFailedWriteIsReported) {
  BreakMachineStore();
  try {
    SetRegValue(HKEY_LOCAL_MACHINE, kKey, "Connection", "x");
    // Reached only when SetRegValue returned without throwing.
    FAIL() << "the write was dropped silently";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), kRegistryWriteFailed);
    EXPECT_NE(e.description().find("Tarnwick\\Database"), std::string::npos) << e.description();
  }
  // HKEY_USERS has no store, so a write there throws as well. The failed machine write left
  // nothing behind, so the read is empty.
  EXPECT_THROW(SetRegValue(HKEY_USERS, kKey, "Connection", "x"), Error);  // no store behind it
  EXPECT_EQ(GetRegValue(HKEY_LOCAL_MACHINE, kKey, "Connection"), "");
}

TEST_F(RegistryTest, SeveralValuesLandTogether) {
  // SetRegValues writes several name/text pairs in one call. Its empty text becomes one blank, as
  // with a single write.
  SetRegValues(HKEY_LOCAL_MACHINE, kKey, {{"A", "1"}, {"B", ""}});
  EXPECT_EQ(GetRegValue(HKEY_LOCAL_MACHINE, kKey, "A"), "1");
  EXPECT_EQ(GetRegValue(HKEY_LOCAL_MACHINE, kKey, "B"), " ");
}

// GetPalmDesktopPath answers the per-user "Path" value of the Core key. It is empty until that
// value is written.
TEST_F(RegistryTest, PalmDesktopPathIsThePerUserCoreValue) {
  EXPECT_EQ(GetPalmDesktopPath(), "");
  SetRegValue(HKEY_CURRENT_USER, "Software\\U.S. Robotics\\Pilot Desktop\\Core", "Path", "/opt/palm");
  EXPECT_EQ(GetPalmDesktopPath(), "/opt/palm");
}

}  // namespace
}  // namespace tw
