// A test fixture for the shell's core: settings stores in a temporary folder, a fixed clock,
// the default locale and a fresh settings object, all put back when the test ends, as are
// the computer's host and account names when a test fixed them.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Locale.h"
#include "desktop/shell/core/Workstation.h"
#include "desktop/shell/core/clsGlobals.h"
#include "platform/settings/tests/SettingsEnvironment.h"

namespace tw::test {

class ShellCoreEnvironment : public SettingsEnvironment {
 protected:
  ShellCoreEnvironment() {
    Locale::SetCurrent(Locale());
    ReleaseGlobals();
    SetNow(2004, 9, 3, 17, 30);  // a Friday afternoon
  }
  ~ShellCoreEnvironment() override {
    ReleaseGlobals();
    Clock::Set(std::nullopt);
    SetHostName(std::nullopt);
    SetAccountName(std::nullopt);
  }

  /// Fixes the clock at a moment.
  static void SetNow(int year, int month, int day, int hour = 9, int minute = 0) {
    Clock::Set(DateSerial(year, month, day) + TimeSerial(hour, minute, 0));
  }

  /// Makes every write to the machine store fail: its file would lie below a plain file.
  void BreakMachineStore() {
    std::filesystem::create_directories(temp.path());
    std::ofstream(temp / "blocker") << "not a folder";
    Set("TARNWICK_MACHINE_SETTINGS", (temp / "blocker" / "machine.ini").string());
  }
};

}  // namespace tw::test
