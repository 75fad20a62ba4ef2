// The handheld administration's test surroundings.
#include "desktop/setup/tests/HandheldScreenFixture.h"

#include <QDialog>
#include <QLabel>

#include "conduit/ConduitConfig.h"
#include "desktop/setup/frmOPInstall.h"
#include "desktop/shell/StartUp.h"
#include "platform/ado/ConnectionString.h"
#include "platform/palm/PalmDesktop.h"
#include "platform/palm/PdbFile.h"
#include "platform/settings/Settings.h"
#include "tools/hotsync/HotSyncManager.h"

namespace tw::test {

namespace fs = std::filesystem;

fs::path BuiltFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

void PointTheConduitAt(const TestDatabase& database) {
  auto set = [](const char* name, const std::string& value) { MachineStore().SetValue(conduit::kDatabaseKey, name, value); };
  if (database.backend() == ado::Backend::SQLite) {
    set("MSSQL_Driver", "SQLite3");
    set("MSSQL_DB", ado::ConnectionString::Parse(database.connectionString()).Get("Data Source", ""));
    set("MSSQL_Server", "localhost");
    set("MSSQL_UID", "tarnwick");
  } else {
    const auto server = ado::ConnectionString::Parse(TestDatabase::PostgreSQLServer());
    set("MSSQL_Driver", "PostgreSQL Unicode");
    set("MSSQL_DB", database.serverName());
    set("MSSQL_Server", server.Get("Host", "") + "," + server.Get("Port", ""));
    set("MSSQL_UID", server.Get("User ID", ""));
  }
  set("MSSQL_PWD", "unused");
}

HandheldPC::HandheldPC(const fs::path& root) : program(root / "program"), desktop(root / "Palm Desktop") {
  fs::create_directories(program);
  fs::copy_file(BuiltFolder() / "TarnwickCNodbc.so", program / "TarnwickCNodbc.so");
  StartUpSeams seams;
  seams.libraryFolder = program;
  SetStartUpSeams(seams);
  hotsync::SetUpPalmDesktop(desktop);
}

HandheldPC::~HandheldPC() { SetStartUpSeams(StartUpSeams()); }

void HandheldPC::WriteHandheldFile(const fs::path& folder, const std::string& file) {
  fs::create_directories(folder);
  const std::string name = fs::path(file).stem().string();
  palm::PdbFile::create(name, palm::fourCC("appl"), palm::fourCC("QTKW"), 0).save(folder / file);
}

void HandheldPC::WriteUnitFiles(const fs::path& folder) {
  for (const QString& file : frmOPInstall::UnitFiles())
    WriteHandheldFile(folder.empty() ? program : folder, file.toStdString());
}

void HandheldPC::AddUsers(const std::vector<std::string>& names) {
  for (const std::string& name : names) palm::UmAddUser(name, 0);
}

std::vector<std::string> HandheldPC::Queued(const std::string& user) const {
  std::vector<std::string> names;
  for (const fs::path& file : palm::QueuedFiles(user)) names.push_back(file.filename().string());
  return names;
}

ScriptedUser::Step MessagesSeen::Answer() {
  return {"frmMessage", [this](QDialog& form) {
            if (auto* label = form.findChild<QLabel*>(QStringLiteral("lMessage")))
              texts.push_back(label->text().toStdString());
            return int(QDialog::Accepted);
          }};
}

}  // namespace tw::test
