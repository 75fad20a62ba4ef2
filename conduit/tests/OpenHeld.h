// Holds a program at a known point of its work: the first open of a file (or of any file in a
// folder) by any process waits in the kernel until the test lets it go.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <vector>

namespace tw::conduit::test {

/// The opens of one file, or with `inFolder` of every file in that folder (one made by the open
/// too), held from construction until Release() or destruction. Needs root (fanotify).
class OpenHeld {
 public:
  explicit OpenHeld(const std::filesystem::path& file, bool inFolder = false) {
    fd_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
    const uint64_t mask = FAN_OPEN_PERM | (inFolder ? FAN_EVENT_ON_CHILD : 0);
    if (fd_ >= 0 && ::fanotify_mark(fd_, FAN_MARK_ADD, mask, AT_FDCWD, file.c_str()) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~OpenHeld() { Release(); }
  OpenHeld(const OpenHeld&) = delete;
  OpenHeld& operator=(const OpenHeld&) = delete;

  /// Whether this system can hold opens (false: the test skips).
  bool ready() const { return fd_ >= 0; }
  /// Waits up to `bound` for an open of the file; true once one is held.
  bool Wait(std::chrono::milliseconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    while (held_.empty()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      pollfd ready{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
      alignas(fanotify_event_metadata) char buffer[4096];
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) continue;
      auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
      for (ssize_t length = n; FAN_EVENT_OK(event, length); event = FAN_EVENT_NEXT(event, length)) {
        if (event->fd < 0) continue;
        if (event->mask & FAN_OPEN_PERM)
          held_.push_back(event->fd);
        else
          ::close(event->fd);
      }
    }
    return true;
  }
  /// Lets every held open go on, and every later one.
  void Release() {
    for (int fd : held_) {
      fanotify_response allow{fd, FAN_ALLOW};
      (void)!::write(fd_, &allow, sizeof allow);
      ::close(fd);
    }
    held_.clear();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  std::vector<int> held_;
};

}  // namespace tw::conduit::test
