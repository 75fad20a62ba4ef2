// Files opened by a name that a clerk, a setting or another workstation chose: only regular
// files, and never waiting on one. A named pipe waits at its open for the other end and at
// every read for a writer, and a device may answer nothing for ever; in the desktop program
// that is the window's thread, with no repaint and no way out but a kill.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace tw {

/// An open file's descriptor, closed when the object goes.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  ~FileDescriptor();
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept;
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;

  int get() const noexcept { return fd_; }
  explicit operator bool() const noexcept { return fd_ >= 0; }
  /// Hands the descriptor over: the object no longer closes it.
  int release() noexcept;

 private:
  int fd_ = -1;
};

/// Why OpenRegularFile opened nothing.
struct OpenRefusal {
  /// The system's error number (EISDIR for a folder); 0 for a named pipe, a device, a socket
  /// or, under O_NOFOLLOW, a symbolic link, and for a database file this process has open.
  int error = 0;
  /// In words that follow "Cannot read <name>: ": the system's text, or what the file is
  /// ("it is a named pipe, not a file").
  std::string reason;
};

/// Whether OpenRegularFile may open a database file this process has open.
enum class DatabaseFiles {
  Refused,  ///< never: any name that leads to one, or to a file SQLite keeps beside one
  Allowed,  ///< only to open the database itself, as its own connection knows it, for good
};

/// Opens `path` as open(2)'s `flags` ask (under O_CREAT making it with `mode`, less the
/// umask), but only when it is a regular file, and without ever waiting on it: anything else
/// under the name is refused, what is there now before it is opened, and what was opened
/// (should the name have changed in between) before it is used. With O_NOFOLLOW a symbolic
/// link is refused too. The descriptor is close-on-exec and, unless `flags` ask otherwise,
/// blocks as usual once open (a regular file never keeps a read waiting). An empty one when
/// the file cannot be opened or is not a regular file: errno, and `refusal` when given, then
/// tell why. Unless `databaseFiles` allows it, a name that leads to a database file this
/// process has open or to one beside it (OpenDatabaseFiles) is refused before anything is
/// opened: a close of such a descriptor would drop SQLite's locks (error 0, "it is the
/// database this program is using").
FileDescriptor OpenRegularFile(const std::filesystem::path& path, int flags, mode_t mode = 0,
                               OpenRefusal* refusal = nullptr, DatabaseFiles databaseFiles = DatabaseFiles::Refused);

/// Why a file of the type `mode` (stat's st_mode) is refused, in OpenRegularFile's words.
OpenRefusal NotRegular(mode_t mode);

/// Reads the whole of the regular file `path` into `bytes` (OpenRegularFile with O_RDONLY
/// and `flags`); false, with `refusal` telling why when given, when it cannot.
bool ReadRegularFile(const std::filesystem::path& path, std::string& bytes, int flags = 0,
                     OpenRefusal* refusal = nullptr);

}  // namespace tw
