// Settings and data folders, the two stores, and the per-user application settings.
#include "platform/settings/Settings.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>

#include <pwd.h>
#include <unistd.h>

namespace tw {

namespace fs = std::filesystem;

namespace {

// An unset and an empty variable both mean "not given".
const char* Env(const char* name) {
  const char* value = std::getenv(name);
  return (value && *value) ? value : nullptr;
}

fs::path HomeFolder() {
  if (const char* home = Env("HOME")) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir) {
    return found->pw_dir;
  }
  return fs::current_path();
}

// $OWN when set; else $XDG/tarnwick when that is an absolute path (the XDG rule: relative
// values are ignored); else ~/fallback/tarnwick.
fs::path Folder(const char* own, const char* xdg, const char* fallback) {
  if (const char* dir = Env(own)) return dir;
  if (const char* base = Env(xdg); base && fs::path(base).is_absolute()) return fs::path(base) / "tarnwick";
  return HomeFolder() / fallback / "tarnwick";
}

// One store object per file for the process's life, so that references handed out stay valid
// when a test points the environment elsewhere.
SettingsStore& StoreFor(const char* variable, const char* fileName) {
  static std::mutex mutex;
  static std::map<fs::path, std::unique_ptr<SettingsStore>> stores;
  fs::path file = Env(variable) ? fs::path(Env(variable)) : ConfigFolder() / fileName;
  file = fs::absolute(file);
  std::lock_guard lock(mutex);
  auto& store = stores[file];
  if (!store) store = std::make_unique<SettingsStore>(file);
  return *store;
}

}  // namespace

fs::path ConfigFolder() { return Folder("TARNWICK_CONFIG_DIR", "XDG_CONFIG_HOME", ".config"); }

fs::path DataFolder() { return Folder("TARNWICK_DATA_DIR", "XDG_DATA_HOME", ".local/share"); }

SettingsStore& MachineStore() { return StoreFor("TARNWICK_MACHINE_SETTINGS", "machine.ini"); }

SettingsStore& UserStore() { return StoreFor("TARNWICK_USER_SETTINGS", "user.ini"); }

std::string SettingsKey(std::string_view app, std::string_view section) {
  std::string key = "Software\\VB and VBA Program Settings\\";
  key += app;
  key += '\\';
  key += section;
  return key;
}

std::string GetSetting(std::string_view app, std::string_view section, std::string_view key,
                       std::string_view defaultValue) {
  return UserStore().GetValue(SettingsKey(app, section), key).value_or(std::string(defaultValue));
}

void SaveSetting(std::string_view app, std::string_view section, std::string_view key, std::string_view value) {
  UserStore().SetValue(SettingsKey(app, section), key, value);
}

void DeleteSetting(std::string_view app, std::string_view section, std::string_view key) {
  UserStore().DeleteValue(SettingsKey(app, section), key);
}

void DeleteSetting(std::string_view app, std::string_view section) {
  UserStore().DeleteKey(SettingsKey(app, section));
}

std::vector<std::pair<std::string, std::string>> GetAllSettings(std::string_view app, std::string_view section) {
  return UserStore().Values(SettingsKey(app, section));
}

}  // namespace tw
