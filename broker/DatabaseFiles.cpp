// Telling the open database's files from any other file a clerk names, by what the system
// knows of a file (its device and inode) rather than by how the name is spelt.
#include "broker/DatabaseFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <filesystem>
#include <system_error>

#include "broker/LibraryState.h"
#include "platform/ado/Connection.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/Recordset.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// The file a name leads to, symbolic links followed; nothing when there is none. Only the
// file's entry is looked at (stat): nothing is opened.
std::optional<FileId> IdOf(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileId{info.st_dev, info.st_ino};
}

// Where a name that need not exist leads: every symbolic link of its last part followed
// (a link to a file not made yet names that file), relative to the working folder.
fs::path Followed(fs::path path) {
  std::error_code ec;
  path = fs::absolute(path, ec);
  // As the system does, a chain of links stops somewhere: one longer than its limit leads
  // nowhere that could be written.
  for (int hop = 0; hop < 40; ++hop) {
    if (!fs::is_symlink(fs::symlink_status(path, ec))) return path;
    const fs::path target = fs::read_symlink(path, ec);
    if (ec) return path;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path;
}

}  // namespace

DatabaseFileKind WhichDatabaseFile(const std::string& path, const std::string& database) {
  if (path.empty() || database.empty()) return DatabaseFileKind::None;
  const fs::path databasePath(database);

  // The same file under whatever name: the database, or a side file while it exists.
  if (const std::optional<FileId> chosen = IdOf(path)) {
    if (chosen == IdOf(databasePath)) return DatabaseFileKind::Database;
    for (const char* suffix : kDatabaseSideSuffixes) {
      if (chosen == IdOf(database + suffix)) return DatabaseFileKind::SideFile;
    }
  }

  // A name in the database's folder that SQLite uses or will make there, whether or not it
  // exists now: writing to it makes that file.
  const fs::path followed = Followed(path);
  const std::optional<FileId> folder = IdOf(followed.parent_path());
  if (!folder || folder != IdOf(fs::absolute(databasePath).parent_path())) return DatabaseFileKind::None;
  const std::string name = followed.filename().string();
  const std::string databaseName = databasePath.filename().string();
  if (name == databaseName) return DatabaseFileKind::Database;
  for (const char* suffix : kDatabaseSideSuffixes) {
    if (name == databaseName + suffix) return DatabaseFileKind::SideFile;
  }
  return DatabaseFileKind::None;
}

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
  switch (WhichDatabaseFile(path, database)) {
    case DatabaseFileKind::Database:
      return path + " is the database this program is using. Choose another file.";
    case DatabaseFileKind::SideFile:
      return path + " is part of the database this program is using (" + database + "). Choose another file.";
    case DatabaseFileKind::None:
      break;
  }
  return std::nullopt;
}

}  // namespace tw
