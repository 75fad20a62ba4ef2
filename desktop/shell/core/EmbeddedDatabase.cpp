// The embedded database of the user's data folder, and the stored connection's file.
#include "desktop/shell/core/EmbeddedDatabase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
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

void MakeOwnFolder(const std::filesystem::path& folder, std::error_code& ec) {
  namespace fs = std::filesystem;
  ec.clear();
  if (folder.has_parent_path() && folder.parent_path() != folder) {
    fs::create_directories(folder.parent_path(), ec);
    if (ec) return;
  }
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    ec.assign(errno, std::generic_category());
    return;
  }
  // Known by what it is before its mode changes, through the folder itself: a file, a named
  // pipe or a device under the name is refused, never opened.
  const int flags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC;
  const int fd = ::open(folder.c_str(), flags | O_NOFOLLOW);
  struct stat named {};
  if (fd < 0 && (errno == ELOOP || errno == ENOTDIR) && ::lstat(folder.c_str(), &named) == 0 &&
      S_ISLNK(named.st_mode)) {
    // A link the account put in its place leads to a folder it chose: used as it is, its
    // mode left alone, since what it leads to is not known to be the program's.
    const int linked = ::open(folder.c_str(), flags);
    if (linked < 0) ec.assign(errno, std::generic_category());
    else ::close(linked);
    return;
  }
  if (fd < 0) {
    ec.assign(errno, std::generic_category());
    return;
  }
  struct stat made {};
  // Another account's folder is left as it is: only this account's own is made private.
  if (::fstat(fd, &made) != 0) {
    ec.assign(errno, std::generic_category());
  } else if (made.st_uid == ::geteuid() && (made.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
    ec.assign(errno, std::generic_category());
  }
  ::close(fd);
}

std::string EmbeddedConnection(std::error_code& ec) {
  MakeOwnFolder(DataFolder(), ec);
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
  MakeOwnFolder(folder, ec);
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
  // A folder that cannot be made shows as the open's failure.
  std::error_code ignored;
  return MissingStoredDatabaseFile(connection, ignored);
}

std::optional<std::string> MissingStoredDatabaseFile(const std::string& connection, std::error_code& unmade) {
  unmade.clear();
  std::optional<std::string> missing = MissingDatabaseFile(connection);
  if (!missing || !IsEmbeddedDatabaseFile(*missing)) return missing;
  EmbeddedConnection(unmade);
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
