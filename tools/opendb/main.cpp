// Opens the embedded database through the broker, creating it and bringing it to the
// current schema on first start, and says where it is.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "broker/Broker.h"
#include "broker/DatabaseContents.h"
#include "common/Requests.h"
#include "desktop/shell/core/EmbeddedDatabase.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/Recordset.h"
#include "platform/settings/Settings.h"

int main() {
  std::error_code ec;
  const std::string embedded = tw::EmbeddedConnection(ec);
  if (ec) {
    std::fprintf(stderr, "Cannot create %s: %s\n", tw::DataFolder().c_str(), ec.message().c_str());
    return 1;
  }

  // A workstation of an agency with a shared server names it in the machine store;
  // otherwise the embedded database in the user's data folder serves.
  const std::filesystem::path file = tw::EmbeddedDatabaseFile();
  std::string connection = tw::MachineStore().GetValue(tw::kDatabaseKey, "Connection").value_or("");
  if (connection.find_first_not_of(' ') == std::string::npos) connection = embedded;
  std::string provider = ado::ConnectionString::Parse(connection).Get("Provider", "SQLite");
  for (char& c : provider) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string where =
      provider == "postgresql" ? "the PostgreSQL server named in the Connection setting" : file.string();

  // Another program's tables are never written to; an empty database is made a Tarnwick one.
  if (tw::ReadDatabaseContents(connection) == tw::DatabaseContents::OtherTables) {
    std::fprintf(stderr, "Not a Tarnwick database (it holds another program's tables): %s\n", where.c_str());
    return 1;
  }

  auto broker = tw::Broker::Create();
  tw::Variant opened = broker->Request(tw::bkrDB_Open, {tw::Variant(connection)});
  if (!opened.isObject() || opened.isNothing()) {
    std::fprintf(stderr, "Unable to open database: %s\n", where.c_str());
    return 1;
  }
  // Brings the schema to the current version; the keys are the program's version, which
  // the broker does not read.
  broker->Request(tw::bkrDB_Upgrade, {tw::Variant(int16_t{1}), tw::Variant(int16_t{2}), tw::Variant(int16_t{21})});
  tw::Variant version = broker->Request(tw::bkrDB_Query, {tw::Variant("Select * from Version")});
  auto rows = version.as<ado::Recordset>();
  if (!rows || rows->Eof()) {
    std::fprintf(stderr, "The database has no schema version: %s\n", where.c_str());
    return 1;
  }
  std::printf("Tarnwick database: %s (schema %s.%s.%s)\n", where.c_str(),
              rows->Fields("Major").Value().toText().c_str(), rows->Fields("Minor").Value().toText().c_str(),
              rows->Fields("Release").Value().toText().c_str());
  return 0;
}
