// Tests that run as root and need a file's permissions to refuse this process as they refuse
// a clerk's account: root's power to pass them by, set aside for one thread.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tw::test {

/// While it lives, this thread reads, writes, searches and changes files as their owners and
/// permissions say, also as root (whose capabilities to override them it sets aside). An
/// account that is not root has nothing to set aside: applied() is then true as well.
class FilePermissionsApply {
 public:
  FilePermissionsApply() {
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
    for (int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
      reduced[capability / 32].effective &= ~(1u << (capability % 32));
    changed_ = ::syscall(SYS_capset, &header_, reduced) == 0;
  }
  ~FilePermissionsApply() {
    if (changed_) ::syscall(SYS_capset, &header_, saved_);
  }
  FilePermissionsApply(const FilePermissionsApply&) = delete;
  FilePermissionsApply& operator=(const FilePermissionsApply&) = delete;

  /// Whether the permissions now apply to this thread.
  bool applied() const { return changed_ || ::geteuid() != 0; }

 private:
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2] = {};
  bool changed_ = false;
};

}  // namespace tw::test
