// The record locks this process holds on a file, as the kernel lists them: what SQLite holds
// on the database and its shared memory, which a close of any other descriptor of the file
// would drop.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace tw::test {

/// The locks this process holds on `file` as /proc/locks lists them (kind, mode and range),
/// without the lock numbers.
inline std::set<std::string> LocksOn(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return {};
  std::ostringstream inode;
  inode << ':' << info.st_ino << ' ';
  const std::string pid = ' ' + std::to_string(::getpid()) + ' ';
  std::set<std::string> locks;
  std::ifstream table("/proc/locks");
  for (std::string line; std::getline(table, line);) {
    if (line.find(pid) == std::string::npos || line.find(inode.str()) == std::string::npos) continue;
    const size_t numbered = line.find(": ");
    std::string lock = line.substr(numbered == std::string::npos ? 0 : numbered + 2);
    lock.erase(lock.find(pid), pid.size() - 1);
    locks.insert(lock);
  }
  return locks;
}

}  // namespace tw::test
