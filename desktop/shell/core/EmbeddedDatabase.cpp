// The embedded database of the user's data folder.
#include "desktop/shell/core/EmbeddedDatabase.h"

#include "platform/ado/ConnectionString.h"
#include "platform/settings/Settings.h"

namespace tw {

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

}  // namespace tw
