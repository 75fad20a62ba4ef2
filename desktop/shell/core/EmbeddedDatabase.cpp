// The embedded database of the user's data folder, and the stored connection's file.
#include "desktop/shell/core/EmbeddedDatabase.h"

#include <sys/stat.h>

#include <cctype>
#include <initializer_list>

#include "common/Error.h"
#include "platform/ado/ConnectionString.h"
#include "platform/settings/Settings.h"

namespace tw {
namespace {

std::optional<ado::ConnectionString> Parsed(const std::string& connection) {
  try {
    return ado::ConnectionString::Parse(connection);
  } catch (const Error&) {
    return std::nullopt;
  }
}

std::string Provider(const ado::ConnectionString& connection) {
  std::string provider;
  for (const char c : connection.Get("Provider", "")) {
    if (!std::isspace(static_cast<unsigned char>(c))) provider += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return provider;
}

bool IsSQLite(const ado::ConnectionString& connection) {
  const std::string provider = Provider(connection);
  return provider.empty() || provider == "sqlite" || provider == "sqlite3";
}

bool IsPostgreSQL(const ado::ConnectionString& connection) {
  const std::string provider = Provider(connection);
  return provider == "postgresql" || provider == "postgres" || provider == "pgsql";
}

std::string FirstOf(const ado::ConnectionString& connection, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    if (auto value = connection.Get(key); value && !value->empty()) return *value;
  }
  return {};
}

}  // namespace

std::filesystem::path EmbeddedDatabaseFile() { return DataFolder() / "tarnwick.db"; }

std::string EmbeddedConnection(std::error_code& ec) {
  namespace fs = std::filesystem;
  const fs::path folder = DataFolder();
  fs::create_directories(folder, ec);
  std::error_code ignored;
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ignored);
  ado::ConnectionString embedded;
  embedded.Set("Provider", "SQLite");
  embedded.Set("Data Source", EmbeddedDatabaseFile().string());
  return embedded.ToString();
}

void EnsureDataFolder(std::error_code& ec) {
  namespace fs = std::filesystem;
  const fs::path folder = DataFolder();
  ec.clear();
  if (fs::is_directory(folder, ec)) return;
  ec.clear();
  if (!fs::create_directories(folder, ec) || ec) return;
  std::error_code ignored;
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ignored);
}

std::optional<std::string> MissingDatabaseFile(const std::string& connection) {
  std::optional<ado::ConnectionString> parsed = Parsed(connection);
  if (!parsed || !IsSQLite(*parsed)) return std::nullopt;
  std::string file = FirstOf(*parsed, {"Data Source", "Database"});
  std::error_code ec;
  if (file.empty() || std::filesystem::exists(file, ec) || ec) return std::nullopt;
  return file;
}

namespace {

// Whether `file` (missing) names this user's embedded database file: the same name in the
// same folder, the folder known by its device and inode (whatever link, ".." or mount point
// reaches it), or by its text where it is not there yet.
bool IsEmbeddedDatabaseFile(const std::string& file) {
  namespace fs = std::filesystem;
  const fs::path embedded = EmbeddedDatabaseFile();
  if (fs::path(file).lexically_normal() == embedded.lexically_normal()) return true;
  std::error_code ec;
  const fs::path named = fs::absolute(file, ec);
  if (ec || named.filename() != embedded.filename()) return false;
  struct stat folder {}, own {};
  return ::stat(named.parent_path().c_str(), &folder) == 0 && ::stat(embedded.parent_path().c_str(), &own) == 0 &&
         folder.st_dev == own.st_dev && folder.st_ino == own.st_ino;
}

}  // namespace

std::optional<std::string> MissingStoredDatabaseFile(const std::string& connection) {
  std::optional<std::string> missing = MissingDatabaseFile(connection);
  if (!missing || !IsEmbeddedDatabaseFile(*missing)) return missing;
  // A folder that cannot be made shows as the open's failure.
  std::error_code ignored;
  EmbeddedConnection(ignored);
  return std::nullopt;
}

std::string DatabaseName(const std::string& connection) {
  const auto quoted = [](const std::string& name) { return '"' + name + '"'; };
  std::optional<ado::ConnectionString> parsed = Parsed(connection);
  if (!parsed) return quoted(connection);
  if (!IsPostgreSQL(*parsed)) return quoted(FirstOf(*parsed, {"Data Source", "Database"}));
  const std::string host = FirstOf(*parsed, {"Host", "Server"});
  const std::string database = quoted(FirstOf(*parsed, {"Database", "Initial Catalog"}));
  return host.empty() ? database : database + " on " + host;
}

}  // namespace tw
