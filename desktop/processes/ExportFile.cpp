#include "desktop/processes/ExportFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

std::function<void(const char*)>& StopHook() {
  static std::function<void(const char*)> hook;
  return hook;
}

fs::path FolderOf(const fs::path& target) { return target.has_parent_path() ? target.parent_path() : fs::path("."); }

// A new file beside `target` named ".<name><kind>XXXXXX", readable by its owner only;
// answers its descriptor (below 0 when it cannot be made) and sets `path`.
int MakeBeside(const fs::path& target, const char* kind, fs::path& path) {
  std::string pattern = (FolderOf(target) / ("." + target.filename().string() + kind + "XXXXXX")).string();
  const int fd = ::mkstemp(pattern.data());
  if (fd >= 0) {
    ::fchmod(fd, 0600);
    path = pattern;
  }
  return fd;
}

// Whether a name is one a run makes beside its file: ".<name>.part-XXXXXX" or ".prev-".
bool IsLeftoverName(const std::string& name) {
  const size_t tag = std::strlen(kPart);
  if (name.size() < 2 + tag + kUnique || name[0] != '.') return false;
  const std::string kind = name.substr(name.size() - kUnique - tag, tag);
  return kind == kPart || kind == kPrev;
}

// The file under the name kept beside it (a second link, else a copy), so that it can be put
// back; raises when it cannot be made.
fs::path KeepEarlier(const std::string& target, const std::string& source) {
  fs::path kept;
  const int fd = MakeBeside(target, kPrev, kept);
  if (fd < 0) RaiseCannotWrite(target, std::strerror(errno), source);
  ::close(fd);
  // A second name for the same bytes costs nothing; a copy serves where links are refused.
  if (::unlink(kept.c_str()) == 0 && ::link(target.c_str(), kept.c_str()) == 0) return kept;
  std::error_code failed;
  fs::copy_file(target, kept, fs::copy_options::overwrite_existing, failed);
  if (failed) {
    std::error_code ignored;
    fs::remove(kept, ignored);
    RaiseCannotWrite(target, failed.message(), source);
  }
  return kept;
}

}  // namespace

ExportTemp::ExportTemp(const std::string& target) : target_(target) {
  const int fd = MakeBeside(target, kPart, path_);
  if (fd < 0) RaiseCannotWrite(target, std::strerror(errno), "Export");
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    const int error = errno;
    ::close(fd);
    std::error_code ignored;
    fs::remove(path_, ignored);
    RaiseCannotWrite(target, std::strerror(error), "Export");
  }
}

ExportTemp::~ExportTemp() {
  if (file_) std::fclose(file_);
  if (!placed_) {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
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

void RaiseCannotWrite(const std::string& target, const std::string& reason, const std::string& source) {
  throw Error(kPathAccess, "Path/File access error. Cannot write " + target + ": " + reason, source);
}

void RemoveLeftovers(const std::string& target, const std::function<void(const std::string&)>& log) {
  std::error_code failed;
  fs::directory_iterator entries(FolderOf(target), failed);
  if (failed) return;  // a folder that cannot be read is refused when the file is made
  std::vector<fs::path> leftovers;
  for (const fs::directory_entry& entry : entries) {
    std::error_code ignored;
    if (entry.is_regular_file(ignored) && IsLeftoverName(entry.path().filename().string()))
      leftovers.push_back(entry.path());
  }
  for (const fs::path& leftover : leftovers) {
    std::error_code removed;
    fs::remove(leftover, removed);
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

// The order is what keeps the record true at every point a run can stop: the citations the
// new file no longer carries are forgotten first; the file then takes its name whole (the
// earlier one kept aside); only then is the new file recorded. A record that fails puts the
// earlier file back, so that the name again holds what the database still records.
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
  }

  fs::path earlier;
  if (replacing) earlier = process::KeepEarlier(target, source);
  std::error_code renamed;
  fs::rename(file.path(), target, renamed);
  if (renamed) {
    std::error_code ignored;
    if (!earlier.empty()) fs::remove(earlier, ignored);
    process::RaiseCannotWrite(target, renamed.message(), source);
  }
  file.Placed();
  process::SyncFolder(target);
  process::ExportStopPoint("renamed");

  const bool recorded = WriteInTransaction(caption, [&] { AddFileSent(GetBroker(), major, recordedName, sent, Clock::Now()); });
  if (!recorded) {
    std::error_code undone;
    if (!earlier.empty()) {
      fs::rename(earlier, target, undone);
    } else {
      fs::remove(target, undone);
    }
    process::SyncFolder(target);
    if (undone) {
      recordFailed("The new file could not be taken back: " + undone.message());
    } else {
      recordFailed(earlier.empty() ? "The new file was removed." : "The earlier file was put back.");
    }
    return false;
  }
  process::ExportStopPoint("recorded");
  if (!earlier.empty()) {
    std::error_code ignored;
    fs::remove(earlier, ignored);
  }
  return true;
}

}  // namespace tw
