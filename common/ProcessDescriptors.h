// The files this process holds open, as /proc/self/fd shows them. Descriptors are looked at
// (fstat, readlink), never opened: the close of a second descriptor of a database file would
// take SQLite's record locks on it with it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace tw {

/// One descriptor of this process and the file it holds.
struct HeldFile {
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  /// False for a descriptor that only names its file (O_PATH), as a look at a file does.
  bool readsOrWrites = false;
};

/// Every descriptor of this process with its file, read in one pass; nothing when the
/// process's descriptors cannot be looked at.
std::optional<std::vector<HeldFile>> FilesThisProcessHolds();

/// Whether one of `files` holds the file `named` describes (device and inode); with
/// `readsOrWrites`, only a descriptor that reads or writes it counts.
bool Holds(const std::vector<HeldFile>& files, const struct stat& named, bool readsOrWrites = false);

/// Calls `look` with each descriptor of this process and the name the kernel gives its file
/// now (where the file is, whatever name it was opened by).
void ForEachDescriptorName(const std::function<void(int fd, std::string_view name)>& look);

}  // namespace tw
