// The library's registration exports, writing to a settings store in a temporary folder.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "broker/DllRegistration.h"
#include "platform/settings/Settings.h"
#include "testsupport/TempDir.h"

namespace tw {
namespace {

// Points the settings stores at a temporary folder and puts the environment back after.
class DllRegistrationTest : public ::testing::Test {
 protected:
  // Both variables are saved and cleared first, so a machine-settings path already in the
  // environment cannot send the writes outside the temporary folder.
  DllRegistrationTest() {
    for (size_t i = 0; i < std::size(kVariables); ++i) {
      const char* value = std::getenv(kVariables[i]);
      if (value) saved_[i] = value;
      ::unsetenv(kVariables[i]);
    }
    ::setenv("TARNWICK_CONFIG_DIR", (temp / "config").c_str(), 1);
  }
  ~DllRegistrationTest() override {
    // Each variable goes back to its saved value, or is unset when it had none.
    for (size_t i = 0; i < std::size(kVariables); ++i) {
      if (saved_[i]) {
        ::setenv(kVariables[i], saved_[i]->c_str(), 1);
      } else {
        ::unsetenv(kVariables[i]);
      }
    }
  }

  test::TempDir temp;

 private:
  static constexpr const char* kVariables[] = {"TARNWICK_CONFIG_DIR", "TARNWICK_MACHINE_SETTINGS"};
  // One slot per entry of kVariables, at the same index; a slot is empty when its variable was
  // unset.
  std::optional<std::string> saved_[2];
};

TEST_F(DllRegistrationTest, RegisterWritesTheClassKeysAndUnregisterRemovesThem) {
  ASSERT_EQ(DllRegisterServer(), 0);
  for (const char* name : {"Broker", "ObjVal", "clsDocPath"}) {
    SCOPED_TRACE(name);
    const std::string key = std::string("Software\\Classes\\TarnwickDB.") + name;
    EXPECT_EQ(MachineStore().GetValue(key, "Class"), name);
    std::optional<std::string> library = MachineStore().GetValue(key, "Library");
    ASSERT_TRUE(library);
    // The library path must name the shared library and must exist on disk.
    EXPECT_EQ(std::filesystem::path(*library).filename(), "libTarnwickDB.so");
    EXPECT_TRUE(std::filesystem::exists(*library));
  }
  EXPECT_TRUE(std::filesystem::exists(temp / "config" / "machine.ini"));

  ASSERT_EQ(DllUnregisterServer(), 0);
  EXPECT_FALSE(MachineStore().KeyExists("Software\\Classes\\TarnwickDB.Broker"));
}

TEST_F(DllRegistrationTest, AStoreThatCannotBeWrittenAnswersAFailureCode) {
  // A file stands where the store's folder should be, so machine.ini cannot be created beneath it
  // and registration answers a negative code.
  std::ofstream(temp / "blocker") << "a file where the folder should be";
  ::setenv("TARNWICK_MACHINE_SETTINGS", (temp / "blocker" / "machine.ini").c_str(), 1);
  EXPECT_LT(DllRegisterServer(), 0);
}

}  // namespace
}  // namespace tw
