// The files of one SQLite database that a connection of this process works on, known by device
// and inode, so that a write first makes sure the database's name still names them: a database
// replaced (a restore) or removed under a working program would otherwise take its saves into a
// file that no longer has a name.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cerrno>
#include <string>

namespace tw {

/// What the names of an SQLite database's files showed at one moment: the database by stat
/// (links followed, as SQLite follows them), then -wal, -shm and -journal by lstat. One look
/// taken before a write serves every check made then (HeldDatabaseFiles::Moved and
/// DatabaseFileFollower::Follow), four calls in all.
struct DatabaseNamesLook {
  struct Name {
    int error = ENOENT;  ///< 0 when the name was there; otherwise errno of the look
    struct stat named {};
  };
  std::array<Name, 4> names;  ///< the database, then -wal, -shm and -journal
};

/// Looks at the names of the database `database` (the full name SQLite opened it by) now.
DatabaseNamesLook LookAtDatabaseNames(const std::string& database);

/// The database, its -wal and its -shm as this process holds them. Nothing here opens a file:
/// this process's descriptors are looked at (fstat, and readlink in /proc/self/fd), the names
/// only looked up (stat), so no lock of SQLite's is ever touched.
class HeldDatabaseFiles {
 public:
  /// `database`: the database file by the full name SQLite opened it by.
  explicit HeldDatabaseFiles(std::string database);

  /// Learns, for each of the three files not yet known, which file a descriptor of this
  /// process holds under its name now. `databaseUnderName` is the caller's word (SQLite's own
  /// comparison, or a connection just opened by that name) on whether the file under the
  /// database's name is the one its connection holds: when it is not, the database counts as
  /// replaced from here on. A side file not open yet is learnt at a later call.
  void Learn(bool databaseUnderName);

  /// Whether each of the three files is known (held or gone): Learn has nothing left to learn,
  /// and its caller need not ask SQLite about the database's name.
  bool KnowsEveryFile() const;

  /// Why the names no longer name the files learnt, in words for the clerk that name the file
  /// and say what to do; empty while every name names its file. A side file this process no
  /// longer holds at all (its connection left WAL mode) is forgotten, to be learnt again.
  /// Once a name was found naming another file (or none), the answer stays so for good, even
  /// when a file is put back under it: what the connection holds may already differ from it.
  std::string Moved();
  /// Moved, from a look just taken at the names (LookAtDatabaseNames of database()) instead of
  /// a look of its own.
  std::string Moved(const DatabaseNamesLook& look);

  const std::string& database() const { return database_; }

 private:
  enum class Known : unsigned char { Not, Held, Gone };
  struct File {
    std::string name;
    Known known = Known::Not;
    dev_t device = 0;
    ino_t inode = 0;
  };
  // Whether a descriptor of this process still holds `file`, wherever it is now.
  static bool StillHeld(const File& file);
  // Moved, with each name's look given (its stat, or the errno of a name not there).
  std::string MovedAsSeen(const DatabaseNamesLook* look);

  std::string database_;
  std::string moved_;  // the words of the first name found naming another file, kept
  std::array<File, 3> files_;  // the database first, then -wal and -shm
};

}  // namespace tw
