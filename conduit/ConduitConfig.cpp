// Reading the conduit's database settings from the machine store, value by value, with
// the log entry of each problem.
#include "conduit/ConduitConfig.h"

#include <cctype>
#include <optional>

#include "common/Error.h"
#include "conduit/ConduitBuild.h"
#include "conduit/ConduitLog.h"
#include "platform/settings/SettingsData.h"
#include "platform/settings/Settings.h"
#include "platform/settings/SettingsStore.h"

namespace tw::conduit {

namespace {

/// Registry error numbers the log entries carry.
constexpr long kFileNotFound = 2;  ///< no such key or value (a value of the wrong kind counts so too)
constexpr long kMoreData = 234;    ///< a text longer than the 127 characters a read takes
constexpr long kAccessDenied = 5;  ///< the store is there but may not be read
/// The run-time error the settings store raises for a file it may not read.
constexpr int32_t kPermissionDenied = 70;

/// One value as a registry read gives it.
struct RegistryValue {
  long error = 0;                 ///< 0 when read
  std::optional<std::string> text;
  std::optional<uint32_t> number;
};

RegistryValue ReadValue(SettingsStore& store, const char* name) {
  RegistryValue value;
  std::optional<std::string> stored = store.GetValue(kDatabaseKey, name);
  if (!stored) {
    value.error = kFileNotFound;
  } else if (auto number = tw::ParseDword(*stored)) {
    value.number = number;
  } else if (stored->size() > kMaxValueLength) {
    value.error = kMoreData;
  } else {
    value.text = *stored;
  }
  return value;
}

/// Reads one of the texts after MSSQL_DB: true when it was there and not empty.
bool ReadText(SettingsStore& store, const char* name, std::string& out) {
  RegistryValue value = ReadValue(store, name);
  if (!value.text) {
    LogEntry(std::string(name) + " not in registry", kLogWarning);
    return false;
  }
  out = *value.text;
  if (out.empty()) {
    LogEntry(std::string(name) + " is empty", kLogWarning);
    return false;
  }
  return true;
}

ConduitConfig ReadOdbcConfig(SettingsStore& store) {
  ConduitConfig config;
  if (!store.KeyExists(kDatabaseKey)) {
    LogEntry(Format("Vexlor: Could not open registry hive %s, error = %ld", kDatabaseKey, kFileNotFound), kLogWarning);
    return config;
  }
  RegistryValue debug = ReadValue(store, "Debug");
  config.debug = debug.number ? static_cast<int32_t>(*debug.number) : 0;

  RegistryValue database = ReadValue(store, "MSSQL_DB");
  if (!database.text) {
    // A number where a text belongs counts as missing.
    LogEntry(Format("MSSQL_DB not in registry error = %ld", database.error ? database.error : kFileNotFound),
             kLogWarning);
    return config;
  }
  config.database = *database.text;
  if (config.database.empty()) {
    LogEntry("MSSQL_DB is empty", kLogWarning);
    return config;
  }
  // The first value missing or empty ends the reading.
  config.valid = ReadText(store, "MSSQL_Driver", config.driver) && ReadText(store, "MSSQL_PWD", config.password) &&
                 ReadText(store, "MSSQL_Server", config.server) && ReadText(store, "MSSQL_UID", config.user);
  return config;
}

ConduitConfig ReadFileConfig(SettingsStore& store) {
  ConduitConfig config;
  if (!store.KeyExists(kDatabaseKey)) {
    LogEntry("Tarnwick Database entry not found in registry", kLogWarning);
    return config;
  }
  RegistryValue path = ReadValue(store, "Path");
  if (!path.text) {
    LogEntry("Path value in registry not found", kLogWarning);
    return config;
  }
  config.valid = true;
  config.folder = *path.text;
  if (config.folder.empty() || config.folder.back() != '/') config.folder += '/';
  config.databaseFile = config.folder + "TarnwickDT.mdb";
  return config;
}

}  // namespace

ConduitConfig ReadConduitConfig() {
  try {
    SettingsStore& store = tw::MachineStore();
    return ThisBuild().fileDatabase ? ReadFileConfig(store) : ReadOdbcConfig(store);
  } catch (const tw::Error& e) {
    // A store that cannot be read (its file kept from the HotSync Manager's user, say) is a
    // key that cannot be opened: the run ends without a configuration. A file that is no
    // settings file (the database named as the store) is said first: it is neither read nor
    // written.
    if (dynamic_cast<const tw::NotSettingsFile*>(&e)) LogEntry(e.description(), kLogFailure);
    if (ThisBuild().fileDatabase) {
      LogEntry("Tarnwick Database entry not found in registry", kLogWarning);
    } else {
      long error = e.number() == kPermissionDenied ? kAccessDenied : kFileNotFound;
      LogEntry(Format("Vexlor: Could not open registry hive %s, error = %ld", kDatabaseKey, error), kLogWarning);
    }
    return ConduitConfig{};
  }
}

}  // namespace tw::conduit
