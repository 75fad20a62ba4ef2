// Opens the embedded database through the broker, creating it on first start, and
// says where it is.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "broker/Broker.h"
#include "common/Requests.h"
#include "platform/ado/ConnectionString.h"
#include "platform/settings/Settings.h"

int main() {
  namespace fs = std::filesystem;
  const fs::path folder = tw::DataFolder();
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "Cannot create %s: %s\n", folder.c_str(), ec.message().c_str());
    return 1;
  }
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);

  const fs::path file = folder / "tarnwick.db";
  ado::ConnectionString connection;
  connection.Set("Provider", "SQLite");
  connection.Set("Data Source", file.string());

  auto broker = tw::Broker::Create();
  tw::Variant opened = broker->Request(tw::bkrDB_Open, {tw::Variant(connection.ToString())});
  if (!opened.isObject() || opened.isNothing()) {
    std::fprintf(stderr, "Unable to open database %s\n", file.c_str());
    return 1;
  }
  std::printf("Tarnwick database: %s\n", file.c_str());
  return 0;
}
