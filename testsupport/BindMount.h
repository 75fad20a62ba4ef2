// A folder mounted again under another name (a bind mount), for tests of what one folder
// reached by two mount points is: two texts that nothing but its device and inode join.
#pragma once

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace tw::test {

/// `folder` mounted again at `at` (an empty folder) until the object goes, in a mount
/// namespace of the calling thread's own (made once, its mounts private), so that nothing
/// outside the test program sees it; processes forked from the thread see it too. Where
/// mounting is not permitted here (no root, a container without the right), `refused`
/// says why and nothing is mounted: the test skips, saying so.
class BindMount {
 public:
  BindMount(const std::filesystem::path& folder, const std::filesystem::path& at) : at_(at) {
    static const std::string own = [] {
      if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
      if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("private mounts: ") + std::strerror(errno);
      return std::string();
    }();
    refused = own;
    if (refused.empty() && ::mount(folder.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0)
      refused = std::string("mount --bind: ") + std::strerror(errno);
  }
  ~BindMount() {
    if (refused.empty()) ::umount2(at_.c_str(), MNT_DETACH);
  }
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;

  /// Why nothing was mounted; empty when `at` shows the folder.
  std::string refused;

 private:
  std::filesystem::path at_;
};

}  // namespace tw::test
