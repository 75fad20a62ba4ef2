// Opens the program's database through the broker, creating the embedded one and bringing it
// to the current schema on first start, and says which database it is. Every message names
// the database it works on.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <system_error>

#include "broker/Broker.h"
#include "broker/DatabaseContents.h"
#include "broker/DatabaseLockWait.h"
#include "common/Error.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "desktop/shell/core/EmbeddedDatabase.h"
#include "platform/ado/Recordset.h"
#include "platform/settings/Settings.h"
#include "platform/settings/SettingsFiles.h"

namespace {

int Run() {
  // Neither settings file is read or written unless it is one.
  if (const std::optional<std::string> refused = tw::SettingsFilesRefusal()) {
    std::fprintf(stderr, "%s\n", refused->c_str());
    return 1;
  }
  // A workstation of an agency with a shared server or file names it in the machine store;
  // otherwise the embedded database in the user's data folder serves.
  std::string connection = tw::MachineStore().GetValue(tw::kDatabaseKey, "Connection").value_or("");
  if (connection.find_first_not_of(' ') == std::string::npos) {
    std::error_code ec;
    connection = tw::EmbeddedConnection(ec);
    if (ec) {
      std::fprintf(stderr, "Cannot create %s: %s\n", tw::DataFolder().c_str(), ec.message().c_str());
      return 1;
    }
  }
  const std::string where = tw::DatabaseName(connection);

  // As at the desktop's start, a stored file that is gone is never made afresh: only the
  // user's own embedded file is, in its folder, named with the reason when that cannot be made.
  std::error_code unmade;
  const std::optional<std::string> missing = tw::MissingStoredDatabaseFile(connection, unmade);
  if (unmade) {
    std::fprintf(stderr, "Cannot create %s: %s\n", tw::DataFolder().c_str(), unmade.message().c_str());
    return 1;
  }
  if (missing) {
    std::fprintf(stderr,
                 "The database file \"%s\" does not exist; nothing was made in its place. Restore the file or "
                 "name an existing database in the Connection setting.\n",
                 missing->c_str());
    return 1;
  }
  // Another program's tables are never written to; an empty database is made a Tarnwick one.
  if (tw::ReadDatabaseContents(connection) == tw::DatabaseContents::OtherTables) {
    std::fprintf(stderr, "Not a Tarnwick database (it holds another program's tables): %s\n", where.c_str());
    return 1;
  }

  auto broker = tw::Broker::Create();
  // A wait for another program writing the database (a HotSync) is said once it lasts a moment.
  static tw::WaitsOnStandardError waits;
  broker->SetListener(&waits);
  tw::Variant opened = broker->Request(tw::bkrDB_Open, {tw::Variant(connection)});
  if (!opened.isObject() || opened.isNothing()) {
    std::fprintf(stderr, "Unable to open database: %s\n", where.c_str());
    return 1;
  }
  // Brings the schema to the current version; the keys are the program's version, which
  // the broker does not read.
  const uint64_t boxesBefore = tw::MsgBoxCount();
  const tw::Variant upgraded =
      broker->Request(tw::bkrDB_Upgrade, {tw::Variant(int16_t{1}), tw::Variant(int16_t{2}), tw::Variant(int16_t{21})});
  // The upgrade did not run, or said why it stopped (another program kept the database busy,
  // a step failed): the database is not known to be at the current schema.
  const bool ran = !upgraded.isObject() && !upgraded.isEmpty() && upgraded.toBool();
  if (!ran || tw::MsgBoxCount() != boxesBefore) {
    std::fprintf(stderr, "The database was not brought to the current schema: %s\n", where.c_str());
    return 1;
  }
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

}  // namespace

int main() {
  // Whatever stops it is said in words, never left to end the program uncaught.
  try {
    return Run();
  } catch (const tw::Error& e) {
    std::fprintf(stderr, "tarnwick-opendb: %s\n", e.description().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tarnwick-opendb: %s\n", e.what());
  }
  return 1;
}
