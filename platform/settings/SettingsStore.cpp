// One settings hive in an INI file: locked read-modify-write, atomic replacement, 0600.
#include "platform/settings/SettingsStore.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/Error.h"
#include "common/OpenDatabaseFiles.h"

namespace tw {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSource = "Settings";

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

// Missing and unreachable files both read as an empty hive.
std::optional<std::string> ReadFile(const fs::path& file) {
  RefuseDatabaseFile(file, "Cannot read the settings file");
  FileHandle fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    Fail("Cannot read the settings file " + Quoted(file), errno);
  }
  std::string text;
  char buffer[8192];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot read the settings file " + Quoted(file), errno);
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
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
  FileHandle fd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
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
// a crash never leaves half a file.
void ReplaceFile(const fs::path& file, const std::string& text) {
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
  if (::rename(temp.c_str(), file.c_str()) != 0) Fail("Cannot write the settings file " + Quoted(file), errno);
  removeTemp.keep = true;

  // Make the rename itself durable; some file systems refuse fsync on a folder, which is harmless.
  fs::path folder = file.parent_path();
  FileHandle dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

}  // namespace

SettingsStore::SettingsStore(fs::path file) : file_(fs::absolute(file)) {}

SettingsData SettingsStore::Read() const {
  std::optional<std::string> text = ReadFile(file_);
  return text ? SettingsData::Parse(*text) : SettingsData();
}

void SettingsStore::Edit(const std::function<void(SettingsData&)>& change) {
  RefuseDatabaseFile(file_, "Cannot write the settings file");
  CreateFolder(file_.parent_path(), file_);
  FileHandle lock = LockFile(file_);
  const SettingsData before = Read();
  SettingsData after = before;
  change(after);
  if (after == before) return;
  ReplaceFile(file_, after.ToText());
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
