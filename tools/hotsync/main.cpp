// The stand-in HotSync Manager program: one HotSync of a simulated handheld folder.
#include <sys/stat.h>

#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "platform/settings/SettingsFiles.h"
#include "tools/hotsync/HotSyncManager.h"

namespace {

// The usage text goes to standard output for --help and to standard error after a usage fault. The
// exit statuses it lists are the kExit constants of the HotSync manager header.
const char* const kUsage =
    "usage: hotsync --handheld DIR [--conduit FILE]... [--log FILE] [--now \"YYYY-MM-DD HH:MM:SS\"]\n"
    "       hotsync --palm-desktop DIR\n"
    "  --handheld DIR   the simulated handheld folder to synchronise\n"
    "  --conduit FILE   a conduit plug-in to run (repeatable); without it the conduits\n"
    "                   registered for the user (Application<n> keys) run in slot order\n"
    "  --log FILE       the HotSync log to append to (default DIR/HotSync.log)\n"
    "  --now TIME       the date and time the HotSync runs at (default: the system clock)\n"
    "  --palm-desktop DIR  makes DIR (an absolute path) the Palm Desktop folder: creates it,\n"
    "                   links this program into it and writes it as the Palm Desktop's Path\n"
    "prints the HotSync log, then one line that says how the HotSync ended.\n"
    "exit status:\n"
    "  0  every conduit ran and its run ended well (records set aside included)\n"
    "  1  the HotSync failed: a conduit's run ended \"TarnwickCN returned: N\" (-1 no\n"
    "     configuration, -9 too few free ticket books, ...), a conduit could not be\n"
    "     loaded, the handheld's user name is longer than a handheld keeps, or the\n"
    "     handheld folder does not exist\n"
    "  2  bad usage\n"
    "  3  nothing was synchronised: no conduit is registered, or the handheld is not\n"
    "     configured on the desktop (no live row of the handheld table has its HotSync\n"
    "     user name; the conduit's log still ends \"OK Tarnwick\")\n";

// Prints the reason, when one is given, and then the usage to standard error. It returns
// kExitUsage (2), so every usage fault ends with the same status.
int BadUsage(const std::string& why) {
  if (!why.empty()) std::cerr << "hotsync: " << why << "\n";
  std::cerr << kUsage;
  return tw::hotsync::kExitUsage;
}

// Neither settings file is read or written unless it is one: a HotSync reads the conduits'
// registration and their database settings there, and the Palm Desktop's folder is written.
bool SettingsFilesRefused() {
  // A settings file that is not one comes back as a reason. The reason is printed, and the caller
  // stops with kExitFailed before the HotSync or the Palm Desktop setup touches either file.
  const std::optional<std::string> refused = tw::SettingsFilesRefusal();
  if (refused) std::cerr << "hotsync: " << *refused << std::endl;
  return refused.has_value();
}

}  // namespace

int main(int argc, char** argv) {
  tw::hotsync::HotSyncOptions options;
  // Arguments are read in pairs: each known option takes the next argument as its value. So
  // "--conduit a --conduit b" queues both conduits in that order, and a later --log or --handheld
  // replaces an earlier one.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg != "--handheld" && arg != "--conduit" && arg != "--log" && arg != "--now" && arg != "--palm-desktop")
      return BadUsage("unknown argument " + arg);
    if (i + 1 >= argc) return BadUsage(arg + " needs a value");
    const std::string value = argv[++i];
    if (arg == "--palm-desktop") {
      // --palm-desktop must stand alone: an argc of 3 counts the program name, the option and its
      // value. So "hotsync --palm-desktop /x --log y" is refused as bad usage.
      if (argc != 3) return BadUsage("--palm-desktop stands alone");
      if (SettingsFilesRefused()) return tw::hotsync::kExitFailed;
      try {
        tw::hotsync::SetUpPalmDesktop(value);
        std::cout << "Palm Desktop folder: " << value << std::endl;
        return 0;
      } catch (const std::exception& e) {
        std::cerr << "hotsync: " << e.what() << std::endl;
        return tw::hotsync::kExitFailed;
      }
    } else if (arg == "--handheld") {
      options.handheld = value;
    } else if (arg == "--conduit") {
      options.conduits.emplace_back(value);
    } else if (arg == "--log") {
      options.logFile = value;
    } else {
      auto moment = tw::ParseIsoDateTime(value);
      // Besides parsing, the value must be exactly 19 characters, the length of "2004-09-01
      // 08:00:00". The clock is set at once, before --handheld is checked, and every time the
      // HotSync takes comes from it.
      if (!moment || value.size() != 19) return BadUsage("--now takes \"YYYY-MM-DD HH:MM:SS\", not " + value);
      tw::Clock::Set(*moment);
    }
  }
  // Only the option's presence is checked here; RunHotSync raises when the folder does not exist.
  if (options.handheld.empty()) return BadUsage("--handheld is required");
  if (SettingsFilesRefused()) return tw::hotsync::kExitFailed;

  // What a HotSync writes (handheld databases, logs, records set aside) is for its owner's
  // eyes only: the handhelds carry passwords.
  ::umask(077);
  try {
    const tw::hotsync::HotSyncReport report = tw::hotsync::RunHotSync(options);
    // The log is printed with its line breaks as they stand, unlike the log file, which escapes
    // them. The result line follows, and the exit status is taken from the same report.
    for (const auto& entry : report.log) std::cout << entry.activity << '\t' << entry.text << '\n';
    std::cout << report.resultLine() << std::endl;
    return report.exitStatus();
  } catch (const std::exception& e) {
    // An Error raised by RunHotSync, such as for a missing handheld folder, ends with kExitFailed
    // (1), not as a usage fault.
    std::cerr << "hotsync: " << e.what() << std::endl;
    return tw::hotsync::kExitFailed;
  }
}
