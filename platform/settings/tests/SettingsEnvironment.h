// A test fixture that points every settings and data folder at a fresh temporary folder, so
// that no test reads or writes the real stores, and puts the environment back afterwards.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/TempDir.h"

namespace tw::test {

class SettingsEnvironment : public ::testing::Test {
 protected:
  SettingsEnvironment() {
    for (const char* name : kVariables) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
      ::unsetenv(name);
    }
    ::setenv("HOME", (temp / "home").c_str(), 1);
    ::setenv("TARNWICK_CONFIG_DIR", (temp / "config").c_str(), 1);
    ::setenv("TARNWICK_DATA_DIR", (temp / "data").c_str(), 1);
  }

  ~SettingsEnvironment() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

  static void Set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }
  static void Unset(const char* name) { ::unsetenv(name); }

  TempDir temp;

 private:
  static constexpr const char* kVariables[] = {
      "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TARNWICK_CONFIG_DIR", "TARNWICK_DATA_DIR",
      "TARNWICK_MACHINE_SETTINGS", "TARNWICK_USER_SETTINGS"};
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace tw::test
