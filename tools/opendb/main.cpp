// Opens the embedded database through the broker, creating it and bringing it to the
// current schema on first start, and says where it is.
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "broker/Broker.h"
#include "common/Requests.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/Recordset.h"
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
  // Brings the schema to the current version; the keys are the program's version, which
  // the broker does not read.
  broker->Request(tw::bkrDB_Upgrade, {tw::Variant(int16_t{1}), tw::Variant(int16_t{2}), tw::Variant(int16_t{21})});
  tw::Variant version = broker->Request(tw::bkrDB_Query, {tw::Variant("Select * from Version")});
  auto rows = version.as<ado::Recordset>();
  if (!rows || rows->Eof()) {
    std::fprintf(stderr, "The database %s has no schema version\n", file.c_str());
    return 1;
  }
  std::printf("Tarnwick database: %s (schema %s.%s.%s)\n", file.c_str(),
              rows->Fields("Major").Value().toText().c_str(), rows->Fields("Minor").Value().toText().c_str(),
              rows->Fields("Release").Value().toText().c_str());
  return 0;
}
