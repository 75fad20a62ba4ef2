// Telling the open databases' files from any other file, by what the system knows of a file
// (its device and inode) rather than by how the name is spelt.
#include "common/OpenDatabaseFiles.h"

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <utility>

#include "common/Error.h"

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

DatabaseFileKind KindOf(const FileId& chosen, const std::string& database) {
  if (chosen == IdOf(database)) return DatabaseFileKind::Database;
  for (const char* suffix : kDatabaseSideSuffixes) {
    if (chosen == IdOf(database + suffix)) return DatabaseFileKind::SideFile;
  }
  return DatabaseFileKind::None;
}

// The files SQLite's connections of this process have open, once per connection.
struct OpenFiles {
  std::mutex mutex;
  std::vector<std::string> files;

  static OpenFiles& Here() {
    static OpenFiles* here = new OpenFiles();  // outlives every connection closed at exit
    return *here;
  }
};

}  // namespace

DatabaseFileKind WhichDatabaseFile(const std::string& path, const std::string& database) {
  if (path.empty() || database.empty()) return DatabaseFileKind::None;
  const fs::path databasePath(database);

  // The same file under whatever name: the database, or a side file while it exists.
  if (const std::optional<FileId> chosen = IdOf(path)) {
    const DatabaseFileKind kind = KindOf(*chosen, database);
    if (kind != DatabaseFileKind::None) return kind;
  }

  // A name in the database's folder that SQLite uses or will make there, whether or not it
  // exists now: writing to it makes that file.
  const fs::path followed = Followed(path);
  const std::optional<FileId> folder = IdOf(followed.parent_path());
  std::error_code ec;
  if (!folder || folder != IdOf(fs::absolute(databasePath, ec).parent_path())) return DatabaseFileKind::None;
  const std::string name = followed.filename().string();
  const std::string databaseName = databasePath.filename().string();
  if (name == databaseName) return DatabaseFileKind::Database;
  for (const char* suffix : kDatabaseSideSuffixes) {
    if (name == databaseName + suffix) return DatabaseFileKind::SideFile;
  }
  return DatabaseFileKind::None;
}

DatabaseFileKind WhichDatabaseFile(dev_t device, ino_t inode, const std::string& database) {
  if (database.empty()) return DatabaseFileKind::None;
  return KindOf(FileId{device, inode}, database);
}

std::optional<std::string> DatabaseFileWords(DatabaseFileKind kind, const std::string& path,
                                             const std::string& database) {
  switch (kind) {
    case DatabaseFileKind::Database:
      return path + " is the database this program is using.";
    case DatabaseFileKind::SideFile:
      return path + " is part of the database this program is using (" + database + ").";
    case DatabaseFileKind::None:
      break;
  }
  return std::nullopt;
}

OpenDatabaseFileEntry::OpenDatabaseFileEntry(std::string file) : file_(std::move(file)) {
  if (file_.empty()) return;
  OpenFiles& open = OpenFiles::Here();
  std::lock_guard guard(open.mutex);
  open.files.push_back(file_);
}

OpenDatabaseFileEntry::~OpenDatabaseFileEntry() {
  if (file_.empty()) return;
  OpenFiles& open = OpenFiles::Here();
  std::lock_guard guard(open.mutex);
  const auto found = std::find(open.files.begin(), open.files.end(), file_);
  if (found != open.files.end()) open.files.erase(found);
}

OpenDatabaseFileEntry::OpenDatabaseFileEntry(OpenDatabaseFileEntry&& other) noexcept
    : file_(std::exchange(other.file_, std::string())) {}

OpenDatabaseFileEntry& OpenDatabaseFileEntry::operator=(OpenDatabaseFileEntry&& other) noexcept {
  if (this != &other) {
    OpenDatabaseFileEntry dropped(std::move(*this));
    file_ = std::exchange(other.file_, std::string());
  }
  return *this;
}

std::vector<std::string> OpenDatabaseFiles() {
  OpenFiles& open = OpenFiles::Here();
  std::lock_guard guard(open.mutex);
  std::vector<std::string> files;
  for (const std::string& file : open.files) {
    if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
  }
  return files;
}

DatabaseFileKind WhichOpenDatabaseFile(const std::string& path, std::string* database) {
  try {
    for (const std::string& file : OpenDatabaseFiles()) {
      const DatabaseFileKind kind = WhichDatabaseFile(path, file);
      if (kind == DatabaseFileKind::None) continue;
      if (database) *database = file;
      return kind;
    }
  } catch (const std::exception&) {
    // Only names are compared; a name too odd to compare is no database's.
  }
  return DatabaseFileKind::None;
}

std::optional<std::string> OpenDatabaseFileRefusal(const std::string& path) {
  std::string database;
  const DatabaseFileKind kind = WhichOpenDatabaseFile(path, &database);
  return DatabaseFileWords(kind, path, database);
}

std::optional<std::string> OpenDatabaseFileRefusal(const std::string& path, dev_t device, ino_t inode) {
  try {
    for (const std::string& database : OpenDatabaseFiles()) {
      if (auto words = DatabaseFileWords(WhichDatabaseFile(device, inode, database), path, database)) return words;
    }
  } catch (const std::exception&) {
    // As above: no file of a database.
  }
  return std::nullopt;
}

void RaiseIfOpenDatabaseFile(const std::string& path, int32_t number, const std::string& what,
                             const std::string& source) {
  if (std::optional<std::string> refused = OpenDatabaseFileRefusal(path))
    throw Error(number, what + ": " + *refused, source);
}

}  // namespace tw
