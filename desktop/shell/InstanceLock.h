// The desktop program's single-instance test: one running copy per user and settings store,
// told by a lock file that the running copy holds locked for as long as it runs.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tw {

/// What a lock file says of the copy that made it: the lines the program writes, the first
/// five as Qt's lock files have them (so a lock of an earlier version reads the same way).
struct InstanceLockRecord {
  /// The process's number; 0 when the file holds none.
  int64_t pid = 0;
  /// The program's file name.
  std::string program;
  /// The machine's host name and its unique id; either may be empty.
  std::string host;
  std::string machineId;
  /// The id of the system boot the process ran in; empty in a lock that names none.
  std::string bootId;
  /// The process's start, in clock ticks since that boot; absent in a lock of an earlier
  /// version.
  std::optional<uint64_t> started;

  /// The record of the running process `pid` as this machine sees it now: its program
  /// name, start and this machine's names and boot. The start is absent when the process
  /// does not exist.
  static InstanceLockRecord Of(int64_t pid);
  /// The record a lock file holds; a pid of 0 when the text names no process.
  static InstanceLockRecord Parse(const std::string& text);
  /// The text of the lock file, a line for each field.
  std::string Text() const;
};

/// The single-instance locks of this user's settings store: one beside the settings, and one
/// in the temporary folder, named after the user and the settings folder, which stands in
/// where the settings folder cannot be written. A copy holds each where it can, so a running
/// copy is found in either place.
///
/// A lock is held as a file locked (flock) while its copy runs: the system frees it when the
/// copy ends, however it ends, and whatever became of the copy's program file. A lock file
/// that nobody holds locked was left by a copy that is gone: it is taken over (locked and
/// written afresh) in place, so a read-only settings folder does not stop it. Where the file
/// system has no such locks, the file's record tells: its process is gone when no process has
/// its number, or the one there started at another moment or in another boot (a copy of an
/// earlier version, which recorded no start, by another program name). A lock made on another
/// machine (a settings folder shared over the network) is counted as running: that copy
/// cannot be asked. A lock file not owned by this account is no lock of this user's: it is
/// passed by.
class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  /// Takes both locks where it can. False when a running copy holds either (nothing is
  /// held then); true otherwise, also when neither place can hold a lock.
  bool Take();
  /// Gives up the locks and removes their files. Nothing happens when none is held.
  void Release();
  /// The files of the locks held.
  std::vector<std::string> Files() const;

  /// Replaces flock (tests stand in a file system without locks); nullptr restores it.
  using FlockFunction = int (*)(int fd, int operation);
  static void SetFlock(FlockFunction flock);

 private:
  struct Held {
    std::string path;
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
  };
  std::vector<Held> held_;
};

}  // namespace tw
