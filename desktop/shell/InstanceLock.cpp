// The single-instance locks: lock files held by flock while their copy runs, taken over in
// place once their copy is gone.
#include "desktop/shell/InstanceLock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <utility>

#include <QCryptographicHash>
#include <QDir>
#include <QSysInfo>

#include "desktop/shell/ProgramVersion.h"
#include "platform/settings/Settings.h"

namespace tw {
namespace {

InstanceLock::FlockFunction& Flock() {
  static InstanceLock::FlockFunction flock = &::flock;
  return flock;
}

/// What became of an attempt at one of the locks.
enum class LockTaken { Yes, HeldByARunningCopy, CannotBeUsed };

std::optional<uint64_t> Number(const std::string& text) {
  uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || at != end) return std::nullopt;
  return value;
}

std::string FirstLineOf(const std::string& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// When the process started, in clock ticks since the boot: the 22nd field of its stat file,
// which every account may read. Nothing when there is no such process (or no /proc).
std::optional<uint64_t> StartOf(int64_t pid) {
  const std::string stat = FirstLineOf("/proc/" + std::to_string(pid) + "/stat");
  // The program name in parentheses may hold blanks and parentheses of its own.
  const size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(nameEnd + 1));
  std::string field;
  for (int number = 3; number <= 22; ++number) {
    if (!(fields >> field)) return std::nullopt;
  }
  return Number(field);
}

std::string ProgramNameOf(int64_t pid) { return FirstLineOf("/proc/" + std::to_string(pid) + "/comm"); }

std::string BootId() { return QSysInfo::bootUniqueId().trimmed().toStdString(); }

bool MadeOnAnotherMachine(const InstanceLockRecord& record) {
  const std::string machine = QSysInfo::machineUniqueId().toStdString();
  if (!record.machineId.empty() && !machine.empty()) return record.machineId != machine;
  return !record.host.empty() && record.host != QSysInfo::machineHostName().toStdString();
}

// Whether the process a lock's record names still runs, where no file lock can tell: the
// process under its number is the lock's only when it started when the record says, in this
// boot. A record of an earlier version names no start: the process counts as the lock's when
// it bears this program's name.
bool HolderRuns(const InstanceLockRecord& record, const struct stat& file) {
  if (record.pid <= 0) {
    // A copy writes its record at once after making the file: a file still without one after
    // a few seconds was left by a copy killed in between.
    return std::time(nullptr) - file.st_mtime < 5;
  }
  if (!record.bootId.empty() && record.bootId != BootId()) return false;
  const std::optional<uint64_t> started = StartOf(record.pid);
  if (!started) {
    // Without /proc only a number that belongs to no process says the copy is gone.
    return ::kill(static_cast<pid_t>(record.pid), 0) == 0 || errno != ESRCH;
  }
  if (record.started) return *record.started == *started;
  const std::string name = ProgramNameOf(record.pid);
  return name.empty() || name == ProgramNameOf(::getpid());
}

InstanceLockRecord ReadRecord(int fd) {
  std::string text(4096, '\0');
  const ssize_t read = ::pread(fd, text.data(), text.size(), 0);
  text.resize(read > 0 ? static_cast<size_t>(read) : 0);
  return InstanceLockRecord::Parse(text);
}

// False also where the file was opened read-only.
bool WriteRecord(int fd) {
  if ((::fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDWR) return false;
  const std::string text = InstanceLockRecord::Of(::getpid()).Text();
  return ::ftruncate(fd, 0) == 0 && ::pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

bool SameFile(const std::string& path, const struct stat& held) {
  struct stat now {};
  return ::stat(path.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino;
}

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Opens the lock file at `path`, making it when there is none: read-write where it may be
// written, else read-only (flock needs no more). Sets `made` when this call made it.
int OpenLockFile(const std::string& path, bool& made) {
  constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kFlags, 0644);
  made = fd >= 0;
  if (made || errno != EEXIST) return fd;
  fd = ::open(path.c_str(), O_RDWR | kFlags);
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) fd = ::open(path.c_str(), O_RDONLY | kFlags);
  return fd;
}

// A lock file taken: its open descriptor and what it was when taken.
struct TakenFile {
  int fd = -1;
  struct stat file {};
};

// Takes the lock at `path`; `taken` holds it on Yes.
LockTaken TakeLockAt(const std::string& path, TakenFile& taken) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    bool made = false;
    FileDescriptor fd(OpenLockFile(path, made));
    if (fd.get() < 0) {
      if (errno == ENOENT) continue;  // removed since it was found
      return LockTaken::CannotBeUsed;
    }
    struct stat file {};
    if (::fstat(fd.get(), &file) != 0) return LockTaken::CannotBeUsed;
    // This account's copies make the file as this account: any other file there is no lock
    // of this user's, and may not decide whether the program starts.
    if (!S_ISREG(file.st_mode) || file.st_uid != ::geteuid()) return LockTaken::CannotBeUsed;

    bool locked = Flock()(fd.get(), LOCK_EX | LOCK_NB) == 0;
    if (!locked && errno == EWOULDBLOCK) return LockTaken::HeldByARunningCopy;
    // A file removed (by a copy ending) or made anew while it was being locked is another
    // lock by now: look again.
    if (locked && !SameFile(path, file)) continue;
    if (!made) {
      // Locked by nobody: its copy is gone, unless it runs on another machine, whose locks this
      // one may not see. Where the file system has no locks, the record alone tells.
      const InstanceLockRecord holder = ReadRecord(fd.get());
      if (MadeOnAnotherMachine(holder)) return LockTaken::HeldByARunningCopy;
      if (!locked) {
        if (HolderRuns(holder, file)) return LockTaken::HeldByARunningCopy;
        // Nothing keeps out another copy here: a new file takes the place of the leftover, or
        // where the folder does not allow that, the leftover is written over.
        if (::unlink(path.c_str()) == 0) continue;
      }
    }
    // A locked file that cannot be written is held all the same: the lock is what counts.
    if (!WriteRecord(fd.get()) && !locked) {
      if (made) ::unlink(path.c_str());
      return LockTaken::CannotBeUsed;
    }
    taken = {fd.release(), file};
    return LockTaken::Yes;
  }
  return LockTaken::HeldByARunningCopy;
}

std::vector<std::string> LockPaths() {
  std::error_code ec;
  const std::filesystem::path folder = ConfigFolder();
  std::filesystem::create_directories(folder, ec);
  const QByteArray where = QCryptographicHash::hash(QByteArray::fromStdString(folder.string()),
                                                    QCryptographicHash::Sha1).toHex().left(16);
  return {
      (folder / (AppName() + ".lock")).string(),
      (QDir::tempPath() + u'/' + QString::fromStdString(AppName()) + u'-' + QString::number(::getuid()) + u'-' +
       QString::fromLatin1(where) + QStringLiteral(".lock"))
          .toStdString(),
  };
}

}  // namespace

InstanceLockRecord InstanceLockRecord::Of(int64_t pid) {
  InstanceLockRecord record;
  record.pid = pid;
  record.program = ProgramNameOf(pid);
  record.host = QSysInfo::machineHostName().toStdString();
  record.machineId = QSysInfo::machineUniqueId().toStdString();
  record.bootId = BootId();
  record.started = StartOf(pid);
  return record;
}

InstanceLockRecord InstanceLockRecord::Parse(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  lines.resize(std::max<size_t>(lines.size(), 6));
  InstanceLockRecord record;
  if (std::optional<uint64_t> pid = Number(lines[0]); pid && *pid <= INT64_MAX) record.pid = static_cast<int64_t>(*pid);
  record.program = lines[1];
  record.host = lines[2];
  record.machineId = lines[3];
  record.bootId = lines[4];
  record.started = Number(lines[5]);
  return record;
}

std::string InstanceLockRecord::Text() const {
  std::string text = std::to_string(pid) + '\n' + program + '\n' + host + '\n' + machineId + '\n' + bootId + '\n';
  if (started) text += std::to_string(*started) + '\n';
  return text;
}

InstanceLock::~InstanceLock() { Release(); }

bool InstanceLock::Take() {
  Release();
  for (const std::string& path : LockPaths()) {
    TakenFile taken;
    switch (TakeLockAt(path, taken)) {
      case LockTaken::Yes:
        held_.push_back({path, taken.fd, taken.file.st_dev, taken.file.st_ino});
        break;
      case LockTaken::HeldByARunningCopy:
        Release();
        return false;
      case LockTaken::CannotBeUsed:
        break;
    }
  }
  return true;
}

void InstanceLock::Release() {
  for (const Held& held : held_) {
    // Removed while still locked, and only while the name is still this lock's: a copy that
    // opened the file meanwhile finds it gone once it has it locked, and looks again.
    struct stat now {};
    if (::stat(held.path.c_str(), &now) == 0 && now.st_dev == held.device && now.st_ino == held.inode)
      ::unlink(held.path.c_str());
    ::close(held.fd);
  }
  held_.clear();
}

std::vector<std::string> InstanceLock::Files() const {
  std::vector<std::string> files;
  for (const Held& held : held_) files.push_back(held.path);
  return files;
}

void InstanceLock::SetFlock(FlockFunction flock) { Flock() = flock ? flock : &::flock; }

}  // namespace tw
