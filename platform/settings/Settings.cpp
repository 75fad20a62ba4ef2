// Settings and data folders, the two stores, and the per-user application settings (kept in
// memory for the process when a handler says the program works on without its store).
#include "platform/settings/Settings.h"

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "common/Error.h"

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

using Change = std::function<void(SettingsData&)>;

// The per-user changes this process could not write, replayed over the store's contents at
// every read, and the handler told of each failure.
struct KeptChanges {
  std::mutex mutex;
  SettingsFailureHandler handler;
  const SettingsStore* store = nullptr;  // the store the changes belong to
  std::vector<Change> changes;
};

KeptChanges& Kept() {
  static KeptChanges kept;
  return kept;
}

// The per-user hive as this process sees it: the file's contents with the kept changes on top.
SettingsData UserHive() {
  SettingsStore& store = UserStore();
  KeptChanges& kept = Kept();
  std::unique_lock lock(kept.mutex);
  if (!kept.handler) {
    lock.unlock();
    return store.Read();
  }
  SettingsData hive;
  try {
    hive = store.Read();
  } catch (const Error& error) {
    SettingsFailureHandler tell = kept.handler;
    lock.unlock();
    tell(error);
    lock.lock();
  }
  if (kept.store == &store)
    for (const Change& change : kept.changes) change(hive);
  return hive;
}

// Applies one change to the per-user store; `change` owns everything it uses, since it may
// be kept.
void ChangeUserHive(Change change) {
  SettingsStore& store = UserStore();
  KeptChanges& kept = Kept();
  std::unique_lock lock(kept.mutex);
  if (!kept.handler) {
    lock.unlock();
    store.Edit(change);
    return;
  }
  if (kept.store != &store) {
    kept.store = &store;
    kept.changes.clear();
  }
  try {
    store.Edit([&](SettingsData& hive) {
      for (const Change& earlier : kept.changes) earlier(hive);
      change(hive);
    });
    kept.changes.clear();
  } catch (const Error& error) {
    kept.changes.push_back(std::move(change));
    SettingsFailureHandler tell = kept.handler;
    lock.unlock();
    tell(error);
  }
}

}  // namespace

SettingsFailureHandler SetSettingsFailureHandler(SettingsFailureHandler handler) {
  KeptChanges& kept = Kept();
  std::lock_guard lock(kept.mutex);
  kept.changes.clear();
  kept.store = nullptr;
  return std::exchange(kept.handler, std::move(handler));
}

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
  return UserHive().GetValue(SettingsKey(app, section), key).value_or(std::string(defaultValue));
}

void SaveSetting(std::string_view app, std::string_view section, std::string_view key, std::string_view value) {
  ChangeUserHive([path = SettingsKey(app, section), key = std::string(key), value = std::string(value)](
                     SettingsData& hive) { hive.SetValue(path, key, value); });
}

void DeleteSetting(std::string_view app, std::string_view section, std::string_view key) {
  ChangeUserHive([path = SettingsKey(app, section), key = std::string(key)](SettingsData& hive) {
    hive.DeleteValue(path, key);
  });
}

void DeleteSetting(std::string_view app, std::string_view section) {
  ChangeUserHive([path = SettingsKey(app, section)](SettingsData& hive) { hive.DeleteKey(path); });
}

std::vector<std::pair<std::string, std::string>> GetAllSettings(std::string_view app, std::string_view section) {
  return UserHive().Values(SettingsKey(app, section));
}

}  // namespace tw
