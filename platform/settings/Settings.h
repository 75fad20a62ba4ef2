// Where the settings and data live, the two settings stores (the machine-wide one standing
// for HKEY_LOCAL_MACHINE, the per-user one for HKEY_CURRENT_USER) and the per-user
// application settings that the program keeps under its title.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/settings/SettingsStore.h"

namespace tw {

class Error;

/// The folder of the settings files: $TARNWICK_CONFIG_DIR when set, else
/// $XDG_CONFIG_HOME/tarnwick, else ~/.config/tarnwick. Creates nothing.
std::filesystem::path ConfigFolder();

/// The folder of the program's data (the embedded database): $TARNWICK_DATA_DIR when set,
/// else $XDG_DATA_HOME/tarnwick, else ~/.local/share/tarnwick. Creates nothing.
std::filesystem::path DataFolder();

/// The machine-wide store: $TARNWICK_MACHINE_SETTINGS when set, else ConfigFolder()/machine.ini.
/// The environment is read at every call; the reference stays valid for the process's life.
SettingsStore& MachineStore();

/// The per-user store: $TARNWICK_USER_SETTINGS when set, else ConfigFolder()/user.ini.
/// The environment is read at every call; the reference stays valid for the process's life.
SettingsStore& UserStore();

/// The key of the per-user store that holds one section of an application's settings.
std::string SettingsKey(std::string_view app, std::string_view section);

/// Told about each failure of the per-user store under the application settings below.
using SettingsFailureHandler = std::function<void(const Error& error)>;

/// What the application settings below do when the per-user store cannot be read or written.
/// Without a handler (the default) they raise the store's tw::Error. With one, the program
/// works on without the store: a change that cannot be written is kept in memory for this
/// process (later reads answer it, and the next write that succeeds saves it too), a store
/// that cannot be read reads as empty, and the handler is told of each failure (called
/// without any lock held, so it may show a box). Setting a handler, or none, forgets the
/// changes kept so far. Answers the handler it replaces.
SettingsFailureHandler SetSettingsFailureHandler(SettingsFailureHandler handler);

/// One application setting, or `defaultValue` when the section or the key is absent.
std::string GetSetting(std::string_view app, std::string_view section, std::string_view key,
                       std::string_view defaultValue = "");

/// Saves one application setting, creating its section when needed.
void SaveSetting(std::string_view app, std::string_view section, std::string_view key, std::string_view value);

/// Deletes one application setting; a missing one is no error.
void DeleteSetting(std::string_view app, std::string_view section, std::string_view key);

/// Deletes a whole section of application settings; a missing one is no error.
void DeleteSetting(std::string_view app, std::string_view section);

/// Every (key, value) of a section in stored order; empty when the section is absent or empty.
std::vector<std::pair<std::string, std::string>> GetAllSettings(std::string_view app, std::string_view section);

}  // namespace tw
