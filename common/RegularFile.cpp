/*
 * Opens a caller-named path only when it is a regular file, without ever waiting on it.
 * OpenRegularFile first refuses names of open database files, then checks what the name holds
 * (stat, or lstat under O_NOFOLLOW) before opening, opens with O_NONBLOCK, checks the opened
 * descriptor again with fstat, and finally clears O_NONBLOCK unless the caller asked for it.
 * FileDescriptor owns the result, so every refusal after the open closes it. ReadRegularFile reads
 * a whole file through OpenRegularFile.
 */
#include "common/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "common/OpenDatabaseFiles.h"

namespace tw {

FileDescriptor::~FileDescriptor() {
  if (fd_ >= 0) ::close(fd_);
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    // release() leaves `other` at -1, so its destructor cannot close the descriptor this object
    // now owns.
    fd_ = other.release();
  }
  return *this;
}

int FileDescriptor::release() noexcept { return std::exchange(fd_, -1); }

OpenRefusal NotRegular(mode_t mode) {
  if (S_ISDIR(mode)) return {EISDIR, std::strerror(EISDIR)};
  if (S_ISFIFO(mode)) return {0, "it is a named pipe, not a file"};
  if (S_ISLNK(mode)) return {0, "it is a symbolic link, not a file"};
  if (S_ISSOCK(mode)) return {0, "it is a socket, not a file"};
  if (S_ISCHR(mode) || S_ISBLK(mode)) return {0, "it is a device, not a file"};
  return {0, "it is not a file"};
}

FileDescriptor OpenRegularFile(const std::filesystem::path& path, int flags, mode_t mode, OpenRefusal* refusal,
                               DatabaseFiles databaseFiles) {
  const bool follow = (flags & O_NOFOLLOW) == 0;
  const auto refuse = [&](OpenRefusal why) {
    // Sets errno from the refusal, so errno is 0 for the refusals that carry no system error.
    errno = why.error;
    if (refusal) *refusal = std::move(why);
    return FileDescriptor();
  };
  if (databaseFiles == DatabaseFiles::Refused) {
    std::string database;
    switch (WhichOpenDatabaseFile(path.string(), &database)) {
      case DatabaseFileKind::Database:
        return refuse({0, "it is the database this program is using"});
      case DatabaseFileKind::SideFile:
        return refuse({0, "it is part of the database this program is using (" + database + ")"});
      case DatabaseFileKind::None:
        break;
    }
  }
  const auto failed = [&](int error) { return refuse({error, std::strerror(error)}); };
  // What the name holds, asked without opening it: an open alone acts on some devices.
  const auto named = [&](struct stat& file) { return (follow ? ::stat : ::lstat)(path.c_str(), &file) == 0; };
  struct stat file {};
  if (named(file)) {
    if (!S_ISREG(file.st_mode)) return refuse(NotRegular(file.st_mode));
  } else if (errno != ENOENT || (flags & O_CREAT) == 0) {
    return failed(errno);
  }
  // Should the name hold something else by now, the open still never waits on it.
  FileDescriptor fd(::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
  if (!fd) {
    // Saves errno before named() runs another stat, which may overwrite it; a name that now holds
    // a non-regular file is reported as that instead.
    const int error = errno;
    if (named(file) && !S_ISREG(file.st_mode)) return refuse(NotRegular(file.st_mode));
    return failed(error);
  }
  if (::fstat(fd.get(), &file) != 0) return failed(errno);
  if (!S_ISREG(file.st_mode)) return refuse(NotRegular(file.st_mode));
  // The open always added O_NONBLOCK; it is removed again here unless the caller's own flags asked
  // for it.
  if ((flags & O_NONBLOCK) == 0) {
    const int now = ::fcntl(fd.get(), F_GETFL);
    if (now < 0 || ::fcntl(fd.get(), F_SETFL, now & ~O_NONBLOCK) != 0) return failed(errno);
  }
  return fd;
}

bool ReadRegularFile(const std::filesystem::path& path, std::string& bytes, int flags, OpenRefusal* refusal) {
  // Refuses the database's files through OpenRegularFile.
  const FileDescriptor fd = OpenRegularFile(path, O_RDONLY | flags, 0, refusal);
  if (!fd) return false;
  bytes.clear();
  char block[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), block, sizeof block);
    // A read of 0 bytes is the end of the file, so `bytes` now holds all of it.
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      if (refusal) *refusal = {error, std::strerror(error)};
      errno = error;
      return false;
    }
    bytes.append(block, static_cast<size_t>(n));
  }
}

}  // namespace tw
