// The data broker and report libraries each register their classes with their own file,
// whichever of the two a program loads first.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/settings/ClassRegistration.h"
#include "platform/settings/Settings.h"
#include "testsupport/BuildTree.h"
#include "testsupport/TempDir.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

// One load order for the probe: `name` becomes the test's suffix and printed form, and `libraries`
// go to the probe in the order listed.
struct LoadOrder {
  const char* name;
  std::vector<const char*> libraries;
};

// Prints only the name, so gtest shows BrokerFirst or ReportFirst instead of the raw pointers in
// the vector.
void PrintTo(const LoadOrder& order, std::ostream* out) { *out << order.name; }

// Points the settings stores at a temporary folder, for this test and the probe it runs.
class RegistrationOrderTest : public ::testing::TestWithParam<LoadOrder> {
 protected:
  // The probe started through std::system inherits this environment, so it registers into the same
  // temporary folder the test then reads back.
  RegistrationOrderTest() {
    if (const char* value = std::getenv("TARNWICK_CONFIG_DIR")) saved_ = value;
    ::setenv("TARNWICK_CONFIG_DIR", (temp_ / "config").c_str(), 1);
    ::unsetenv("TARNWICK_MACHINE_SETTINGS");
  }
  // Puts the earlier TARNWICK_CONFIG_DIR back, or removes the variable if it was unset, so later
  // tests see the original store.
  ~RegistrationOrderTest() override {
    if (saved_) ::setenv("TARNWICK_CONFIG_DIR", saved_->c_str(), 1);
    else ::unsetenv("TARNWICK_CONFIG_DIR");
  }

 private:
  test::TempDir temp_;
  // Empty when the variable was unset, which the destructor tells apart from a variable set to an
  // empty text.
  std::optional<std::string> saved_;
};

TEST_P(RegistrationOrderTest, EachLibraryRegistersItsOwnFile) {
  std::string command = test::Built(TW_REGISTRATION_PROBE);
  // Each library path is single-quoted for the shell and appended after the probe's path, in load
  // order.
  for (const char* library : GetParam().libraries) command += " '" + test::Built(library) + "'";
  const int status = std::system(command.c_str());

  const std::optional<fs::path> broker = RegisteredLibrary("TarnwickDB.Broker");
  const std::optional<fs::path> report = RegisteredLibrary("TarnwickRpt.RptCitations");

  ASSERT_EQ(status, 0) << command;
  ASSERT_TRUE(broker);
  ASSERT_TRUE(report);
  // weakly_canonical resolves relative parts and links before comparing, and each class must name
  // its own library whichever one loaded first.
  EXPECT_EQ(fs::weakly_canonical(*broker), fs::weakly_canonical(test::Built(TW_BROKER_LIBRARY)));
  EXPECT_EQ(fs::weakly_canonical(*report), fs::weakly_canonical(test::Built(TW_REPORT_LIBRARY)));
}

INSTANTIATE_TEST_SUITE_P(
    BothOrders, RegistrationOrderTest,
    ::testing::Values(LoadOrder{"BrokerFirst", {TW_BROKER_LIBRARY, TW_REPORT_LIBRARY}},
                      LoadOrder{"ReportFirst", {TW_REPORT_LIBRARY, TW_BROKER_LIBRARY}}),
    [](const ::testing::TestParamInfo<LoadOrder>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tw
