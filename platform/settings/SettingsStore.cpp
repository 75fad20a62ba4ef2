// One settings hive in an INI file: locked read-modify-write, atomic replacement, 0600, and
// the checks that keep a file which is not a settings file from ever being written as one.
#include "platform/settings/SettingsStore.h"

#include <cctype>
#include <cerrno>
#include <string_view>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/Error.h"
#include "common/OpenDatabaseFiles.h"
#include "common/RegularFile.h"
#include "platform/ado/ConnectionString.h"
#include "platform/settings/Settings.h"

namespace tw {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSource = "Settings";

// The machine-wide key of the database settings: the desktop program's `Connection`, the
// conduits' `Path` and `MSSQL_DB`.
constexpr const char* kDatabaseKey = "Software\\Quobel, Inc.\\Tarnwick\\Database";

// The run-time error numbers a file operation raises, by cause.
int32_t ErrorNumber(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return 61;  // Disk full
    case EACCES:
    case EPERM:
    case EROFS:
      return 70;  // Permission denied
    case ENOENT:
    case ENOTDIR:
      return 76;  // Path not found
    default:
      return 75;  // Path/File access error
  }
}

[[noreturn]] void Fail(const std::string& what, int error) {
  throw Error(ErrorNumber(error), what + ": " + std::generic_category().message(error), kSource);
}

std::string Quoted(const fs::path& p) { return "\"" + p.string() + "\""; }

/// Closes its descriptor when it goes out of scope.
class FileHandle {
 public:
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// A settings file is named by the environment, never by the program: one that names a
// database this process has open is neither read (the close would drop SQLite's locks) nor
// written over.
void RefuseDatabaseFile(const fs::path& file, const std::string& what) {
  RaiseIfOpenDatabaseFile(file.string(), 75, what + " " + Quoted(file), kSource);
}

struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileId&) const = default;
};

// A settings file as one descriptor read it: its bytes and the file they came from; no
// bytes (and no file) when there is none under the name.
struct FileContents {
  std::optional<std::string> text;
  std::optional<FileId> id;
};

// Missing files read as an empty hive. Only a regular file is opened, and never waited on.
FileContents ReadFile(const fs::path& file) {
  RefuseDatabaseFile(file, "Cannot read the settings file");
  OpenRefusal refusal;
  FileDescriptor fd = OpenRegularFile(file, O_RDONLY, 0, &refusal);
  if (!fd) {
    if (refusal.error == ENOENT || refusal.error == ENOTDIR) return {};
    // A folder, a named pipe, a device or a socket under the name is no settings file: every
    // program refuses to start on it as on any other (SettingsFilesRefusal), never waits on it.
    if (refusal.error == EISDIR) throw NotSettingsFile(file, "it is a folder, not a file");
    if (refusal.error == 0) throw NotSettingsFile(file, refusal.reason);
    Fail("Cannot read the settings file " + Quoted(file), refusal.error);
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) Fail("Cannot read the settings file " + Quoted(file), errno);
  FileContents contents{std::string(), FileId{info.st_dev, info.st_ino}};
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot read the settings file " + Quoted(file), errno);
    }
    if (n == 0) break;
    contents.text->append(buffer, static_cast<size_t>(n));
  }
  return contents;
}

// The first bytes of every SQLite database, its format's own mark.
constexpr std::string_view kSQLiteHeader{"SQLite format 3\0", 16};

// True when the regular file `path` begins as an SQLite database does. Only a file no
// connection of this process holds is opened (OpenRegularFile refuses those), so its close
// drops no lock of SQLite's.
bool HoldsSQLiteDatabase(const fs::path& path) {
  FileDescriptor fd = OpenRegularFile(path, O_RDONLY);
  if (!fd) return false;
  char head[16];
  size_t got = 0;
  while (got < sizeof head) {
    ssize_t n = ::read(fd.get(), head + got, sizeof head - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return std::string_view(head, got) == kSQLiteHeader;
}

std::string LowerText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The SQLite file a connection string of the desktop program names; nothing for a server's.
std::optional<std::string> SQLiteFileOf(const std::string& connection) {
  try {
    const ado::ConnectionString parsed = ado::ConnectionString::Parse(connection);
    std::string provider;
    for (const char c : parsed.Get("Provider", "")) {
      if (!std::isspace(static_cast<unsigned char>(c))) provider += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (!provider.empty() && provider != "sqlite" && provider != "sqlite3") return std::nullopt;
    for (const char* key : {"Data Source", "Database"}) {
      if (auto file = parsed.Get(key); file && !file->empty()) return *file;
    }
  } catch (const Error&) {
    // A string that does not parse names no file any program opens.
  }
  return std::nullopt;
}

// Every database file a program of the system opens as the machine settings `machine` stand:
// the desktop program's and tarnwick-opendb's `Connection` (or, without one, the embedded
// database), the file conduit's `Path` and the ODBC conduit's `MSSQL_DB` through SQLite's
// driver.
std::vector<std::string> NamedDatabases(const SettingsData& machine) {
  // The embedded database serves when no Connection is given: tarnwick.db in the data folder.
  std::vector<std::string> files{(DataFolder() / "tarnwick.db").string()};
  if (auto connection = machine.GetValue(kDatabaseKey, "Connection")) {
    if (auto file = SQLiteFileOf(*connection)) files.push_back(*file);
  }
  if (auto folder = machine.GetValue(kDatabaseKey, "Path"); folder && !folder->empty()) {
    files.push_back((fs::path(*folder) / "TarnwickDT.mdb").string());
  }
  const std::string driver = LowerText(machine.GetValue(kDatabaseKey, "MSSQL_Driver").value_or(""));
  if (auto file = machine.GetValue(kDatabaseKey, "MSSQL_DB");
      file && !file->empty() && driver.find("sqlite") != std::string::npos) {
    files.push_back(*file);
  }
  return files;
}

// The SQLite database whose -wal, -shm or -journal `file` is by its name (there or not yet).
std::optional<std::string> SideFileByName(const fs::path& file) {
  const std::string name = file.string();
  for (const std::string_view suffix : kDatabaseSideSuffixes) {
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
      const fs::path database = name.substr(0, name.size() - suffix.size());
      if (HoldsSQLiteDatabase(database)) {
        return "it is one of the files SQLite keeps beside the database " + Quoted(database);
      }
    }
  }
  return std::nullopt;
}

// What the bytes of `file` are when they are not settings: an SQLite database, a file SQLite
// keeps beside one (by its name), or text that is not the INI form.
std::optional<std::string> NotSettingsText(const fs::path& file, const std::string& text) {
  if (text.compare(0, kSQLiteHeader.size(), kSQLiteHeader) == 0) return "it is an SQLite database";
  if (auto why = SideFileByName(file)) return why;
  if (auto why = SettingsData::NotSettings(text)) return "it is not settings: " + *why;
  return std::nullopt;
}

// What a name that leads to no file yet would be made as: a database's name or one of its
// side files' names (so that a write would put settings where SQLite looks for its own).
std::optional<std::string> DatabaseNamed(const fs::path& file, const std::vector<std::string>& databases) {
  for (const std::string& database : databases) {
    switch (WhichDatabaseFile(file.string(), database)) {
      case DatabaseFileKind::Database:
        return "it is the name of the database " + Quoted(database);
      case DatabaseFileKind::SideFile:
        return "it is the name of a file SQLite keeps beside the database " + Quoted(database);
      case DatabaseFileKind::None:
        break;
    }
  }
  return SideFileByName(file);
}

// What the file read as `id` is when it is one of `databases` or a file beside one.
std::optional<std::string> DatabaseOf(const FileId& id, const std::vector<std::string>& databases) {
  for (const std::string& database : databases) {
    switch (WhichDatabaseFile(id.device, id.inode, database)) {
      case DatabaseFileKind::Database:
        return "it is the database " + Quoted(database);
      case DatabaseFileKind::SideFile:
        return "it is one of the files SQLite keeps beside the database " + Quoted(database);
      case DatabaseFileKind::None:
        break;
    }
  }
  return std::nullopt;
}

// The databases named by the machine store as it stands now; only the embedded one when the
// machine store cannot be read or is no settings file (its own read says so).
std::vector<std::string> MachineDatabases() {
  try {
    const fs::path machine = MachineStore().file();
    FileContents contents = ReadFile(machine);
    if (contents.text && !NotSettingsText(machine, *contents.text)) {
      return NamedDatabases(SettingsData::Parse(*contents.text));
    }
  } catch (const Error&) {
  }
  return NamedDatabases(SettingsData());
}

struct CheckedRead {
  SettingsData data;
  std::optional<FileId> id;  // the file read; nothing when there was none
};

// Reads `file` as settings, raising NotSettingsFile when it is none. The machine store is
// compared with the databases it names itself; every other store with those the machine
// store names now.
CheckedRead ReadSettingsFile(const fs::path& file) {
  FileContents contents = ReadFile(file);
  if (!contents.text) {
    if (auto why = DatabaseNamed(file, MachineDatabases())) throw NotSettingsFile(file, *why);
    return {};
  }
  if (auto why = NotSettingsText(file, *contents.text)) throw NotSettingsFile(file, *why);
  SettingsData data = SettingsData::Parse(*contents.text);
  struct stat machine {};
  const bool isMachine = ::stat(MachineStore().file().c_str(), &machine) == 0 &&
                         FileId{machine.st_dev, machine.st_ino} == *contents.id;
  if (auto why = DatabaseOf(*contents.id, isMachine ? NamedDatabases(data) : MachineDatabases())) {
    throw NotSettingsFile(file, *why);
  }
  return {std::move(data), contents.id};
}

// Where a write of `file` lands: the file its symbolic links lead to (one not made yet
// included), so that the rename replaces that file and not the link.
fs::path Followed(fs::path file) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return file;
    std::error_code ec;
    const fs::path target = fs::read_symlink(file, ec);
    if (ec) return file;
    file = target.is_absolute() ? target : file.parent_path() / target;
  }
  return file;
}

// Creates the missing folders above the file, each readable by its owner only.
void CreateFolder(const fs::path& folder, const fs::path& file) {
  std::vector<fs::path> missing;
  for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) {
        Fail("Cannot create the folder of the settings file " + Quoted(file) + " (" + Quoted(p) + " is not a folder)",
             ENOTDIR);
      }
      break;
    }
    if (errno != ENOENT) Fail("Cannot create the folder of the settings file " + Quoted(file), errno);
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;  // another process was quicker
      Fail("Cannot create the folder " + Quoted(*it) + " for the settings file " + Quoted(file), errno);
    }
    ::chmod(it->c_str(), 0700);  // whatever the umask took away
  }
}

// Holds an exclusive advisory lock on a side file while a write is in progress, so that two
// writers (in this or another process) never both read the old contents.
FileHandle LockFile(const fs::path& file) {
  fs::path lockPath = file;
  lockPath += ".lock";
  FileHandle fd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.get() < 0) Fail("Cannot lock the settings file " + Quoted(file) + " (" + Quoted(lockPath) + ")", errno);
  while (::flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR) Fail("Cannot lock the settings file " + Quoted(file), errno);
  }
  return FileHandle(fd.release());
}

void WriteAll(int fd, const std::string& text, const fs::path& file) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot write the settings file " + Quoted(file), errno);
    }
    done += static_cast<size_t>(n);
  }
}

// Replaces the file as a whole, so that a reader sees either the old or the new contents and
// a crash never leaves half a file; only while the name still leads to the file `read` (or,
// when nothing was read, to nothing): a file put under the name meanwhile is never replaced.
void ReplaceFile(const fs::path& file, const std::string& text, const std::optional<FileId>& read) {
  std::string temp = file.string() + ".XXXXXX";
  FileHandle fd(::mkostemp(temp.data(), O_CLOEXEC));
  if (fd.get() < 0) Fail("Cannot write the settings file " + Quoted(file), errno);
  struct RemoveTemp {
    const std::string& path;
    bool keep = false;
    ~RemoveTemp() {
      if (!keep) ::unlink(path.c_str());
    }
  } removeTemp{temp};

  if (::fchmod(fd.get(), 0600) != 0) Fail("Cannot write the settings file " + Quoted(file), errno);
  WriteAll(fd.get(), text, file);
  if (::fsync(fd.get()) != 0) Fail("Cannot write the settings file " + Quoted(file), errno);
  if (::close(fd.release()) != 0) Fail("Cannot write the settings file " + Quoted(file), errno);
  struct stat now {};
  const bool there = ::lstat(file.c_str(), &now) == 0;
  if (!there && errno != ENOENT) Fail("Cannot write the settings file " + Quoted(file), errno);
  if (there != read.has_value() || (there && !(S_ISREG(now.st_mode) && FileId{now.st_dev, now.st_ino} == *read))) {
    throw Error(75,
                "Cannot write the settings file " + Quoted(file) +
                    ": another file was put under its name while it was being changed; that file was left as it is",
                kSource);
  }
  if (::rename(temp.c_str(), file.c_str()) != 0) Fail("Cannot write the settings file " + Quoted(file), errno);
  removeTemp.keep = true;

  // Make the rename itself durable; some file systems refuse fsync on a folder, which is harmless.
  fs::path folder = file.parent_path();
  FileHandle dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

}  // namespace

NotSettingsFile::NotSettingsFile(fs::path file, std::string reason)
    : Error(75, Quoted(file) + " is not a settings file: " + reason, kSource),
      file_(std::move(file)),
      reason_(std::move(reason)) {}

SettingsStore::SettingsStore(fs::path file) : file_(fs::absolute(file)) {}

SettingsData SettingsStore::Read() const { return ReadSettingsFile(file_).data; }

void SettingsStore::Edit(const std::function<void(SettingsData&)>& change) {
  const fs::path file = Followed(file_);
  RefuseDatabaseFile(file, "Cannot write the settings file");
  CreateFolder(file.parent_path(), file);
  FileHandle lock = LockFile(file);
  const CheckedRead before = ReadSettingsFile(file);
  SettingsData after = before.data;
  change(after);
  if (after == before.data) return;
  ReplaceFile(file, after.ToText(), before.id);
}

std::optional<std::string> SettingsStore::GetValue(std::string_view keyPath, std::string_view name) const {
  return Read().GetValue(keyPath, name);
}

std::optional<TypedValue> SettingsStore::GetTypedValue(std::string_view keyPath, std::string_view name) const {
  return Read().GetTypedValue(keyPath, name);
}

void SettingsStore::SetValue(std::string_view keyPath, std::string_view name, std::string_view value) {
  Edit([&](SettingsData& data) { data.SetValue(keyPath, name, value); });
}

void SettingsStore::SetDwordValue(std::string_view keyPath, std::string_view name, uint32_t number) {
  Edit([&](SettingsData& data) { data.SetDwordValue(keyPath, name, number); });
}

void SettingsStore::DeleteValue(std::string_view keyPath, std::string_view name) {
  Edit([&](SettingsData& data) { data.DeleteValue(keyPath, name); });
}

void SettingsStore::CreateKey(std::string_view keyPath) {
  Edit([&](SettingsData& data) { data.CreateKey(keyPath); });
}

void SettingsStore::DeleteKey(std::string_view keyPath) {
  Edit([&](SettingsData& data) { data.DeleteKey(keyPath); });
}

bool SettingsStore::KeyExists(std::string_view keyPath) const { return Read().KeyExists(keyPath); }

std::vector<std::string> SettingsStore::ValueNames(std::string_view keyPath) const {
  return Read().ValueNames(keyPath);
}

std::vector<std::pair<std::string, std::string>> SettingsStore::Values(std::string_view keyPath) const {
  return Read().Values(keyPath);
}

std::vector<std::string> SettingsStore::SubKeys(std::string_view keyPath) const { return Read().SubKeys(keyPath); }

}  // namespace tw
