#include "desktop/processes/ExportFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "broker/ProcessSent.h"
#include "common/Clock.h"
#include "common/Error.h"
#include "desktop/processes/IProcess.h"
#include "desktop/shell/StartUp.h"

namespace tw {
namespace process {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kPathAccess = 75;
constexpr const char* kPart = ".part-";
constexpr const char* kPrev = ".prev-";
constexpr size_t kUnique = 6;  // mkstemp's XXXXXX
// A new name is tried again when another run took the one just made for a leftover.
constexpr int kAttempts = 8;

std::function<void(const char*)>& StopHook() {
  static std::function<void(const char*)> hook;
  return hook;
}

fs::path FolderOf(const fs::path& target) { return target.has_parent_path() ? target.parent_path() : fs::path("."); }

// Whether the descriptor is open on the file the name stands for now.
bool IsNamed(int fd, const fs::path& path) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// Takes the lock a run holds on its files beside an export's name. Where the file system
// has no locks the file goes unlocked: the run must not fail for that.
bool Lock(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  return errno != EWOULDBLOCK && errno != EINTR;
}

// A descriptor that holds `path` locked, below 0 when it cannot be had (gone, or held by
// another run).
int LockNamed(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return fd;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && IsNamed(fd, path)) return fd;
  ::close(fd);
  return -1;
}

// A new file beside `target` named ".<name><kind>XXXXXX", readable by its owner only and
// locked while the descriptor is open; answers its descriptor (below 0 when it cannot be
// made, errno telling why) and sets `path`.
int MakeBeside(const fs::path& target, const char* kind, fs::path& path) {
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string pattern = (FolderOf(target) / ("." + target.filename().string() + kind + "XXXXXX")).string();
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return fd;
    ::fchmod(fd, 0600);
    // Between its making and its lock another run may have taken it for a leftover.
    if (Lock(fd) && IsNamed(fd, pattern)) {
      path = pattern;
      return fd;
    }
    ::close(fd);
  }
  errno = EAGAIN;
  return -1;
}

// Whether `entry` is a name a run of the file `name` makes beside it: ".<name>.part-XXXXXX"
// or ".<name>.prev-XXXXXX".
bool IsLeftoverOf(const std::string& entry, const std::string& name) {
  const std::string stem = "." + name;
  const size_t tag = std::strlen(kPart);
  if (entry.size() != stem.size() + tag + kUnique || entry.compare(0, stem.size(), stem) != 0) return false;
  const std::string kind = entry.substr(stem.size(), tag);
  return kind == kPart || kind == kPrev;
}

}  // namespace

ExportTemp::ExportTemp(const std::string& target) : target_(target) {
  lock_ = MakeBeside(target, kPart, path_);
  if (lock_ < 0) RaiseCannotWrite(target, std::strerror(errno), "Export");
  // The bytes go through a second descriptor: closing it at Finish leaves the lock held.
  const int fd = ::fcntl(lock_, F_DUPFD_CLOEXEC, 0);
  file_ = fd < 0 ? nullptr : ::fdopen(fd, "wb");
  if (!file_) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    std::error_code ignored;
    fs::remove(path_, ignored);
    ::close(lock_);
    RaiseCannotWrite(target, std::strerror(error), "Export");
  }
}

ExportTemp::~ExportTemp() {
  if (file_) std::fclose(file_);
  if (!placed_) {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  if (lock_ >= 0) ::close(lock_);
}

void ExportTemp::Placed() {
  placed_ = true;
  if (lock_ >= 0) ::close(lock_);
  lock_ = -1;
}

void ExportTemp::Write(std::string_view bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
    RaiseCannotWrite(target_, std::strerror(errno), "Export");
}

void ExportTemp::Finish() {
  if (!file_) return;
  bool good = std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
  const int error = errno;
  good = std::fclose(file_) == 0 && good;
  file_ = nullptr;
  if (!good) RaiseCannotWrite(target_, std::strerror(error), "Export");
}

EarlierFile::EarlierFile(const std::string& target, const std::string& source) {
  for (int attempt = 0; attempt < kAttempts && lock_ < 0; ++attempt) {
    const int made = MakeBeside(target, kPrev, path_);
    if (made < 0) RaiseCannotWrite(target, std::strerror(errno), source);
    // A second name for the same bytes costs nothing; a copy serves where links are refused.
    ::close(made);
    if (::unlink(path_.c_str()) == 0 && ::link(target.c_str(), path_.c_str()) == 0) {
      lock_ = LockNamed(path_);
      // Taken for a leftover before its lock, or held by another run keeping the same file.
      if (lock_ < 0) ::unlink(path_.c_str());
      continue;
    }
    const int copy = MakeBeside(target, kPrev, path_);
    if (copy < 0) RaiseCannotWrite(target, std::strerror(errno), source);
    std::error_code failed;
    fs::copy_file(target, path_, fs::copy_options::overwrite_existing, failed);
    if (failed) {
      std::error_code ignored;
      fs::remove(path_, ignored);
      ::close(copy);
      RaiseCannotWrite(target, failed.message(), source);
    }
    lock_ = copy;
  }
  if (lock_ < 0) RaiseCannotWrite(target, std::strerror(EAGAIN), source);
}

EarlierFile::~EarlierFile() {
  if (lock_ >= 0) ::close(lock_);
}

void RaiseCannotWrite(const std::string& target, const std::string& reason, const std::string& source) {
  throw Error(kPathAccess, "Path/File access error. Cannot write " + target + ": " + reason, source);
}

void RemoveLeftovers(const std::string& target, const std::function<void(const std::string&)>& log) {
  std::error_code failed;
  fs::directory_iterator entries(FolderOf(target), failed);
  if (failed) return;  // a folder that cannot be read is refused when the file is made
  const std::string name = fs::path(target).filename().string();
  std::vector<fs::path> leftovers;
  for (const fs::directory_entry& entry : entries) {
    std::error_code ignored;
    if (entry.is_regular_file(ignored) && IsLeftoverOf(entry.path().filename().string(), name))
      leftovers.push_back(entry.path());
  }
  for (const fs::path& leftover : leftovers) {
    // Held while it is removed, so that a run that is still going never loses its file.
    const int held = LockNamed(leftover);
    if (held < 0) continue;
    std::error_code removed;
    fs::remove(leftover, removed);
    ::close(held);
    if (removed) {
      log("Could not remove " + leftover.string() + ", left by a run that did not finish: " + removed.message());
    } else {
      log("Removed " + leftover.string() + ", left by a run that did not finish");
    }
  }
}

void SetExportStopHook(std::function<void(const char*)> hook) { StopHook() = std::move(hook); }

void ExportStopPoint(const char* point) {
  if (StopHook()) StopHook()(point);
}

void SyncFolder(const fs::path& path) {
  const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace process

// The order is what keeps the record true at every point a run can stop: when a file is
// replaced, the citations the new file no longer carries are forgotten first; when the name
// holds nothing, the file recorded under it was taken away and its citations are set aside,
// still recorded. The file then takes its name whole (the earlier one kept aside); only then
// is the new file recorded. A record that fails puts the earlier file back, so that the name
// again holds what the database still records.
bool clsProcessBase::PutExportInPlace(process::ExportTemp& file, int32_t major, const std::vector<int32_t>& sent,
                                      const std::string& caption, const std::string& source) {
  namespace fs = std::filesystem;
  const std::string& target = file.target();
  const std::string recordedName = fs::absolute(target).lexically_normal().string();
  file.Finish();
  process::ExportStopPoint("written");

  std::error_code missing;
  const fs::file_status status = fs::symlink_status(target, missing);
  const bool replacing = fs::exists(status);
  if (replacing && !fs::is_regular_file(status))
    process::RaiseCannotWrite(target, std::strerror(fs::is_directory(status) ? EISDIR : EEXIST), source);

  const auto recordFailed = [this](const std::string& what) { AddLog(Results() + " " + what); };
  if (replacing) {
    if (!WriteInTransaction(caption, [&] { ForgetFileSent(GetBroker(), major, recordedName, sent); })) {
      recordFailed("The earlier file was kept.");
      return false;
    }
    process::ExportStopPoint("forgotten");
  } else if (!WriteInTransaction(caption, [&] { SetAsideFileSent(GetBroker(), major, recordedName); })) {
    recordFailed("The new file was removed.");
    return false;
  }

  std::optional<process::EarlierFile> earlier;
  if (replacing) earlier.emplace(target, source);
  std::error_code renamed;
  fs::rename(file.path(), target, renamed);
  if (renamed) {
    std::error_code ignored;
    if (earlier) fs::remove(earlier->path(), ignored);
    process::RaiseCannotWrite(target, renamed.message(), source);
  }
  file.Placed();
  process::SyncFolder(target);
  process::ExportStopPoint("renamed");

  const bool recorded = WriteInTransaction(caption, [&] { AddFileSent(GetBroker(), major, recordedName, sent, Clock::Now()); });
  if (!recorded) {
    std::error_code undone;
    if (earlier) {
      fs::rename(earlier->path(), target, undone);
    } else {
      fs::remove(target, undone);
    }
    process::SyncFolder(target);
    if (undone) {
      recordFailed("The new file could not be taken back: " + undone.message());
    } else {
      recordFailed(earlier ? "The earlier file was put back." : "The new file was removed.");
    }
    return false;
  }
  process::ExportStopPoint("recorded");
  if (earlier) {
    std::error_code ignored;
    fs::remove(earlier->path(), ignored);
  }
  return true;
}

}  // namespace tw
