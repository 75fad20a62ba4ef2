// The start-up check of the two settings files, in words that name the variable and the file.
#include "platform/settings/SettingsFiles.h"

#include <cstdlib>
#include <filesystem>

#include "common/Error.h"
#include "platform/settings/Settings.h"
#include "platform/settings/SettingsStore.h"

namespace tw {

namespace {

// An unset and an empty variable both mean "not given", as for the stores themselves.
const char* Env(const char* name) {
  const char* value = std::getenv(name);
  return (value && *value) ? value : nullptr;
}

// The variable that put a store's file in its default place: the one ConfigFolder obeys.
const char* FolderVariable() {
  if (Env("TARNWICK_CONFIG_DIR")) return "TARNWICK_CONFIG_DIR";
  if (const char* xdg = Env("XDG_CONFIG_HOME"); xdg && std::filesystem::path(xdg).is_absolute()) {
    return "XDG_CONFIG_HOME";
  }
  return "HOME";
}

}  // namespace

std::optional<std::string> SettingsFilesRefusal() {
  struct Named {
    SettingsStore& store;
    const char* variable;
    const char* which;
  };
  for (const Named& named : {Named{MachineStore(), "TARNWICK_MACHINE_SETTINGS", "machine-wide"},
                             Named{UserStore(), "TARNWICK_USER_SETTINGS", "per-user"}}) {
    try {
      named.store.Read();
    } catch (const NotSettingsFile& refused) {
      std::string words;
      const std::string file = "\"" + refused.file().string() + "\"";
      if (Env(named.variable)) {
        words = std::string(named.variable) + " names " + file + " as the " + named.which +
                " settings file, but it is not a settings file: " + refused.reason() + ".";
      } else {
        const char* folder = FolderVariable();
        words = std::string("The ") + named.which + " settings file " + file + " (its default place, under " + folder +
                "; " + named.variable + " is not set) is not a settings file: " + refused.reason() + ".";
      }
      words += std::string(" The program does not start, and nothing was written to the file. Name a settings file of "
                           "its own in ") +
               named.variable + ".";
      return words;
    } catch (const Error&) {
      // Unreadable for another reason: each program says so where it reads the store.
    }
  }
  return std::nullopt;
}

}  // namespace tw
