// The files this process holds open, looked at through /proc/self/fd.
#include "common/ProcessDescriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace tw {
namespace {

// Calls `look` with each descriptor of this process; false when they cannot be listed.
template <class Look>
bool ForEachDescriptor(Look look) {
  DIR* descriptors = ::opendir("/proc/self/fd");
  if (!descriptors) return false;
  while (const dirent* entry = ::readdir(descriptors)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    // Skips "." and "..", where strtol parses no digit and `end` stays at the name. Also skips the
    // listing's own descriptor, which closedir closes.
    if (end == entry->d_name || *end != '\0' || fd == ::dirfd(descriptors)) continue;
    look(static_cast<int>(fd));
  }
  ::closedir(descriptors);
  return true;
}

}  // namespace

std::optional<std::vector<HeldFile>> FilesThisProcessHolds() {
  std::vector<HeldFile> files;
  const bool listed = ForEachDescriptor([&](int fd) {
    struct stat opened {};
    if (::fstat(fd, &opened) != 0) return;
    const int flags = ::fcntl(fd, F_GETFL);
    // A failed F_GETFL counts as not reading or writing. An O_PATH descriptor only names its file.
    files.push_back({fd, opened.st_dev, opened.st_ino, flags >= 0 && (flags & O_PATH) == 0});
  });
  // nullopt tells a listing that failed apart from a process that holds no file.
  if (!listed) return std::nullopt;
  return files;
}

bool Holds(const std::vector<HeldFile>& files, const struct stat& named, bool readsOrWrites) {
  for (const HeldFile& file : files)
    if (file.device == named.st_dev && file.inode == named.st_ino && (!readsOrWrites || file.readsOrWrites))
      return true;
  return false;
}

void ForEachDescriptorName(const std::function<void(int fd, std::string_view name)>& look) {
  ForEachDescriptor([&](int fd) {
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    // readlink writes no terminator, and a result that fills the whole buffer may be cut short, so
    // it is skipped like a failure.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof target) return;
    look(fd, std::string_view(target, static_cast<size_t>(length)));
  });
}

}  // namespace tw
