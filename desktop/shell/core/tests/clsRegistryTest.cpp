// Tests of the path-array registry class.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/Error.h"
#include "desktop/shell/core/Registry.h"
#include "desktop/shell/core/clsRegistry.h"
#include "desktop/shell/core/tests/ShellCoreEnvironment.h"
#include "platform/settings/Settings.h"
#include "testsupport/RecordedBoxes.h"

namespace tw {
namespace {

using Names = std::vector<std::string>;

// A fresh clsRegistry for each test. The settings stores behind it come from the environment.
class clsRegistryTest : public test::ShellCoreEnvironment {
 protected:
  clsRegistry reg;
};

TEST_F(clsRegistryTest, KeyPathJoinsComponentsUnderTheNamedHive) {
  // KeyPath answers whether the first element names a hive and sets root only then. It builds path
  // from the remaining elements either way.
  struct Row {
    clsRegistry::PathArray array;
    bool found;
    uint32_t root;  // 7 when the root is left as the caller set it
    std::string path;
  };
  // Components are joined with one backslash; "X\\" followed by "Y" gives "Software\\X\\Y", not a
  // doubled separator. The result always ends in one NUL, so a hive alone gives just "\0". Hive
  // names must match exactly: lower case is not found.
  const Row rows[] = {
      {{"HKEY_LOCAL_MACHINE", "Software", "X\\", "Y"}, true, HKEY_LOCAL_MACHINE, std::string("Software\\X\\Y\0", 13)},
      {{"HKEY_CURRENT_USER", "Software"}, true, HKEY_CURRENT_USER, std::string("Software\0", 9)},
      {{"HKEY_DYN_DATA"}, true, HKEY_DYN_DATA, std::string("\0", 1)},
      {{"hkey_local_machine", "Software"}, false, 7, std::string("Software\0", 9)},
      {{"HKEY_USERS", std::string("A\0B", 3), std::string("Software\\Q\0", 11)}, true, HKEY_USERS,
       std::string("AB\\Software\\Q\0", 14)},  // NULs inside components are removed
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.array[0]);
    // Sentinels: 7 shows when root is left untouched, and "old" shows that path is always
    // overwritten.
    uint32_t root = 7;
    std::string path = "old";
    EXPECT_EQ(reg.KeyPath(root, path, row.array), row.found);
    EXPECT_EQ(root, row.root);
    EXPECT_EQ(path, row.path);
  }
}

TEST_F(clsRegistryTest, ValuesRoundTripAndEnumerate) {
  // The last element of each array is the value name; the elements before it are the hive and key.
  reg.SaveValue("one", {"HKEY_LOCAL_MACHINE", "Software", "T", "A"});
  // Unlike SetRegValue, this class stores an empty text as empty, not as one blank.
  reg.SaveValue("", {"HKEY_LOCAL_MACHINE", "Software", "T", "B"});  // saved as it is
  reg.SaveValue(std::string(1100, 'x'), {"HKEY_LOCAL_MACHINE", "Software", "T", "Long"});
  reg.SaveValue("after", {"HKEY_LOCAL_MACHINE", "Software", "T", "C"});
  reg.SaveValue("s", {"HKEY_LOCAL_MACHINE", "Software", "T", "Sub", "V"});
  EXPECT_EQ(reg.GetValue({"HKEY_LOCAL_MACHINE", "Software", "T", "A"}), Variant("one"));
  EXPECT_EQ(reg.GetValue({"HKEY_LOCAL_MACHINE", "Software", "T", "B"}), Variant(""));
  // A value of 1100 characters is too long to read and comes back empty, like a missing one.
  EXPECT_TRUE(reg.GetValue({"HKEY_LOCAL_MACHINE", "Software", "T", "Long"}).isEmpty());
  EXPECT_TRUE(reg.GetValue({"HKEY_LOCAL_MACHINE", "Software", "T", "Missing"}).isEmpty());
  EXPECT_TRUE(reg.GetValue({"HKEY_CURRENT_USER", "Software", "T", "A"}).isEmpty());
  EXPECT_TRUE(reg.GetValue({"HKEY_LOCAL_MACHINE", "Software", "Nowhere", "A"}).isEmpty());
  // Enumeration ends at the first value it cannot read: Long stops it, so C, written after it, is
  // not listed.
  EXPECT_EQ(reg.GetValues({"HKEY_LOCAL_MACHINE", "Software", "T"}), (Names{"A", "B"}));  // stops at Long
  EXPECT_EQ(reg.GetKeys({"HKEY_LOCAL_MACHINE", "Software", "T"}), (Names{"Sub"}));
  EXPECT_EQ(reg.GetKeys({"HKEY_LOCAL_MACHINE", "Software", "Nowhere"}), Names{});
  // Failed reads and listings under a missing key leave the store without that key.
  EXPECT_FALSE(MachineStore().KeyExists("Software\\Nowhere"));  // reading creates nothing
}

TEST_F(clsRegistryTest, DeleteValueCreatesAMissingKey) {
  reg.SaveValue("x", {"HKEY_CURRENT_USER", "Software", "T", "A"});
  // DeleteValue answers true only when a value was removed. A second delete answers false.
  EXPECT_TRUE(reg.DeleteValue({"HKEY_CURRENT_USER", "Software", "T", "A"}));
  EXPECT_FALSE(reg.DeleteValue({"HKEY_CURRENT_USER", "Software", "T", "A"}));
  // Deleting under a missing key answers false but creates the key on its way.
  EXPECT_FALSE(reg.DeleteValue({"HKEY_CURRENT_USER", "Software", "New", "A"}));
  EXPECT_TRUE(UserStore().KeyExists("Software\\New"));
}

TEST_F(clsRegistryTest, FailedWritesAreReported) {
  // Both an unrecognised hive name and a hive with no store make writes and deletes throw.
  EXPECT_THROW(reg.SaveValue("x", {"HKEY_USERS", "Software", "A"}), Error);
  EXPECT_THROW(reg.SaveValue("x", {"hkey_local_machine", "Software", "A"}), Error);
  EXPECT_THROW(reg.DeleteValue({"HKEY_USERS", "Software", "A"}), Error);
  BreakMachineStore();
  EXPECT_THROW(reg.SaveValue("x", {"HKEY_LOCAL_MACHINE", "Software", "A"}), Error);
  // With the machine store broken, OpenKey(false) answers false while OpenKey(true) throws. The
  // flag chooses how the failure surfaces.
  EXPECT_FALSE(reg.OpenKey(false, {"HKEY_LOCAL_MACHINE", "Software"}));
  EXPECT_THROW(reg.OpenKey(true, {"HKEY_LOCAL_MACHINE", "Software"}), Error);
}

TEST_F(clsRegistryTest, KeyInfoListsValuesThenEachSubkeyWithItsTree) {
  reg.SaveValue("x", {"HKEY_LOCAL_MACHINE", "Software", "K", "A"});
  reg.SaveValue("10", {"HKEY_LOCAL_MACHINE", "Software", "K", "B"});
  MachineStore().CreateKey("Software\\K\\S");
  // Values come first as "> name = \"text\"", each line ending in CRLF. Then each subkey follows
  // as "name: ". The first argument adds that many leading spaces to every line, as the indent-4
  // case shows.
  EXPECT_EQ(reg.GetKeyInfo(0, {"HKEY_LOCAL_MACHINE", "Software", "K"}),
            "> A = \"x\"\r\n> B = \"10\"\r\nS: \r\n");
  EXPECT_EQ(reg.GetKeyInfo(4, {"HKEY_LOCAL_MACHINE", "Software", "K"}),
            "    > A = \"x\"\r\n    > B = \"10\"\r\n    S: \r\n");

  // Each nesting level adds four spaces under its parent. Subkeys S and U each list their own tree
  // before the next subkey starts.
  reg.SaveValue("deep", {"HKEY_LOCAL_MACHINE", "Software", "K", "S", "T", "V"});
  reg.SaveValue("two", {"HKEY_LOCAL_MACHINE", "Software", "K", "U", "W"});
  EXPECT_EQ(reg.GetKeyInfo(0, {"HKEY_LOCAL_MACHINE", "Software", "K"}),
            "> A = \"x\"\r\n> B = \"10\"\r\n"
            "S: \r\n"
            "    T: \r\n"
            "        > V = \"deep\"\r\n"
            "U: \r\n"
            "    > W = \"two\"\r\n");
}

TEST_F(clsRegistryTest, DwordsReadAsNumbersAndShowInHexadecimal) {
  MachineStore().SetDwordValue("Software\\D", "B", 10);
  MachineStore().SetDwordValue("Software\\D", "Creator", 1364478807);
  MachineStore().SetDwordValue("Software\\D", "High", 0x80000000u);
  // DWORDs read as signed 32-bit Variants rather than text, unlike GetRegValue.
  EXPECT_EQ(reg.GetValue({"HKEY_LOCAL_MACHINE", "Software", "D", "B"}), Variant(int32_t{10}));
  EXPECT_EQ(reg.GetValue({"HKEY_LOCAL_MACHINE", "Software", "D", "Creator"}), Variant(int32_t{1364478807}));
  // 0x80000000 is one above the largest int32, so the read throws err::Overflow instead of
  // wrapping.
  try {
    reg.GetValue({"HKEY_LOCAL_MACHINE", "Software", "D", "High"});
    FAIL() << "a DWORD of 2^31 read as a signed number";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::Overflow);
  }
  // Enumeration still lists High, since listing names reads no numbers.
  EXPECT_EQ(reg.GetValues({"HKEY_LOCAL_MACHINE", "Software", "D"}), (Names{"B", "Creator", "High"}));
  // Key info shows DWORDs unquoted as "&H" and eight upper-case hexadecimal digits, padded with
  // zeros; 10 shows as &H0000000A. High is shown here even though it cannot be read as a number.
  EXPECT_EQ(reg.GetKeyInfo(0, {"HKEY_LOCAL_MACHINE", "Software", "D"}),
            "> B = &H0000000A\r\n> Creator = &H51544B57\r\n> High = &H80000000\r\n");
}

TEST_F(clsRegistryTest, KeyInfoOfAMissingKeySaysSo) {
  // Records each message box shown while it lives, so the test can check the error box for the
  // missing key.
  test::RecordedBoxes boxes;
  EXPECT_EQ(reg.GetKeyInfo(0, {"HKEY_LOCAL_MACHINE", "Software", "Nowhere"}), "");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.shown(0).prompt, "Error opening key.");
  EXPECT_EQ(boxes.shown(0).title, "TarnwickDT");
}

}  // namespace
}  // namespace tw
