// Telling the open database's files from any other file a clerk names, by what the system
// knows of a file (its device and inode) rather than by how the name is spelt.
#include "broker/DatabaseFiles.h"

#include <exception>

#include "broker/LibraryState.h"
#include "platform/ado/Connection.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/Recordset.h"

namespace tw {

std::string OpenDatabaseFile() {
  const std::shared_ptr<ado::Connection> connection = LibraryState::Current().SharedConnection;
  if (!connection || connection->State() != ado::adStateOpen || connection->backend() != ado::Backend::SQLite)
    return {};
  try {
    auto rows = ado::Recordset::Create();
    rows->Open("select file from pragma_database_list where name = 'main'", connection);
    std::string file = rows->Eof() ? std::string() : rows->Fields(0).Value().toText();
    rows->Close();
    return file;
  } catch (const std::exception&) {
    // A connection that answers nothing now (its transaction broken) still opened the file
    // its connection string names.
  }
  try {
    const ado::ConnectionString named = ado::ConnectionString::Parse(connection->ConnectionString());
    const std::string file = named.Get("Data Source").value_or(named.Get("Database", ""));
    return file == ":memory:" ? std::string() : file;
  } catch (const std::exception&) {
    return {};
  }
}

std::optional<std::string> DatabaseFileRefusal(const std::string& path) {
  const std::string database = OpenDatabaseFile();
  std::optional<std::string> words = DatabaseFileWords(WhichDatabaseFile(path, database), path, database);
  if (!words) words = OpenDatabaseFileRefusal(path);
  if (words) *words += " Choose another file.";
  return words;
}

}  // namespace tw
