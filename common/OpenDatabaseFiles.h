// The SQLite database files this process has open, and the one rule that tells them (and the
// files SQLite keeps beside them) from any other file. Nothing but SQLite may open them while
// they are open: a close of any other descriptor of such a file drops SQLite's locks on it,
// and a file written or read there in a clerk's name would replace or damage the database.
// Every layer asks here before it opens a path it did not make itself (a clerk's typing, a
// setting, a list of the database): the layers below the broker know no connection.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tw {

/// How a path stands to a database file.
enum class DatabaseFileKind {
  None,      ///< another file
  Database,  ///< the database file itself, under this or another name
  SideFile,  ///< one of SQLite's files beside it: its -wal, -shm or -journal
};

/// The names SQLite gives the files it keeps beside a database: "-wal", "-shm", "-journal".
inline constexpr const char* kDatabaseSideSuffixes[] = {"-wal", "-shm", "-journal"};

/// How `path` stands to the SQLite file `database`: the same file (same device and inode,
/// through any name, hard link or symbolic link) as the database or as one of its side files
/// that exists; or, for a name that does not exist yet, one of those names in the database's
/// folder (the folder compared as a file too, so a linked folder is seen through). An empty
/// `path` or `database` is None. Only names are looked at: nothing is opened.
DatabaseFileKind WhichDatabaseFile(const std::string& path, const std::string& database);

/// How the file with this device and inode (an fstat of a descriptor, so a file already
/// reached and not a name that may change) stands to the SQLite file `database`.
DatabaseFileKind WhichDatabaseFile(dev_t device, ino_t inode, const std::string& database);

/// The words that refuse `path` standing so to `database`, without advice:
///   "PATH is the database this program is using."
///   "PATH is part of the database this program is using (DATABASE)."
/// Nothing for None.
std::optional<std::string> DatabaseFileWords(DatabaseFileKind kind, const std::string& path,
                                             const std::string& database);

/// Keeps a database file on the list of files this process has open for as long as the
/// object lives (SQLite's connections take one at open and drop it at close). An empty one
/// keeps nothing. Movable, not copyable.
class OpenDatabaseFileEntry {
 public:
  OpenDatabaseFileEntry() = default;
  explicit OpenDatabaseFileEntry(std::string file);
  ~OpenDatabaseFileEntry();
  OpenDatabaseFileEntry(OpenDatabaseFileEntry&& other) noexcept;
  OpenDatabaseFileEntry& operator=(OpenDatabaseFileEntry&& other) noexcept;
  OpenDatabaseFileEntry(const OpenDatabaseFileEntry&) = delete;
  OpenDatabaseFileEntry& operator=(const OpenDatabaseFileEntry&) = delete;

 private:
  std::string file_;
};

/// The database files open in this process now, each once, in the order they were opened.
std::vector<std::string> OpenDatabaseFiles();

/// How `path` stands to the database files open in this process (WhichDatabaseFile against
/// each), with the file it stands to in `database` when given; None when it is no such file.
DatabaseFileKind WhichOpenDatabaseFile(const std::string& path, std::string* database = nullptr);

/// The words that refuse `path` (DatabaseFileWords) when it is one of the database files
/// open in this process or a side file of one (WhichDatabaseFile by name); nothing for any
/// other file and when none is open. Never throws.
std::optional<std::string> OpenDatabaseFileRefusal(const std::string& path);

/// The same for a file already reached (an fstat of a descriptor that cannot drop a lock,
/// such as one opened with O_PATH), named `path` in the words.
std::optional<std::string> OpenDatabaseFileRefusal(const std::string& path, dev_t device, ino_t inode);

/// Raises tw::Error `number` from `source`, "WHAT: " and the words of OpenDatabaseFileRefusal,
/// when `path` is a database file this process has open or one beside it; nothing otherwise.
/// For a layer whose failures are errors raised, before it opens `path`.
void RaiseIfOpenDatabaseFile(const std::string& path, int32_t number, const std::string& what,
                             const std::string& source);

}  // namespace tw
