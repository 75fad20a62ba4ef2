// An SQLite database file that several accounts share: whether this account may write it
// before SQLite is let near it, and the files SQLite keeps beside it (-wal, -shm, -journal)
// kept to the database file's group and mode. Nothing here opens any of those files to read
// or write them: a process's locks on a file go at the close of any such descriptor of it.
#pragma once

#include <sys/types.h>

#include <array>
#include <string>

#include "common/HeldDatabaseFiles.h"

namespace tw {

/// Why this account cannot work on the SQLite database `file` as a writer, in words that
/// name the file or folder that refuses, its owner, group and mode, and what the
/// administrator must change; empty when it can (or when SQLite's own open will say why: a
/// missing folder, a folder where the file should be). Asks only the file system (stat,
/// faccessat as this account): the database, its folder while SQLite must make a file
/// there, and every -wal, -shm and -journal file beside it.
std::string CannotWriteDatabase(const std::string& file);

/// Why the SQLite database `file` cannot be worked on through this name: the file (links
/// followed, as SQLite follows them) has other names on its disk (hard links). SQLite keeps
/// -wal and -shm beside the name it is given, so two programs working through two names of
/// one file would each keep a journal of its own over it and lose each other's saves. The
/// words name the file, how many other names it has and what the administrator must change;
/// empty when the file is missing or has this one name. Asks only stat.
std::string DatabaseHasOtherNames(const std::string& file);

/// Why the name `file` cannot be a database at all: what is there (links followed, as SQLite
/// follows them) is no regular file but a folder, a named pipe, a device or a socket, which
/// SQLite would refuse, misread or wait on for ever (a pipe without a writer). The words name
/// the file, say what it is and what to change; empty when it is a regular file or nothing is
/// there. Asks only stat: nothing is opened.
std::string NotADatabaseFile(const std::string& file);

/// The gate every program of the system passes before SQLite opens the database `file` to
/// work on it: a regular file (NotADatabaseFile), one name (DatabaseHasOtherNames), then this
/// account may write it (CannotWriteDatabase). Empty when it may go on.
std::string CannotWorkOnDatabase(const std::string& file);

/// Whether a read-only look at the SQLite database `file` by this account could make files
/// beside it that would lock others out: this account could not work on it as a writer
/// (CannotWriteDatabase) and its -wal or -shm file is not there yet. Such a look must read
/// the file as it stands, with no shared memory and no lock.
bool LookMustNotMakeSideFiles(const std::string& file);

/// Gives the side files of `file` that this program's SQLite has open and this account owns
/// (any owner's, for root) the database file's group and its mode bits (owner's and group's
/// bits added to theirs, others' bits as the database has them), so that every account that
/// may write the database may write them too. Only while the database under its name is the
/// file this program has open. Each side file is changed through a descriptor of its own
/// that follows no link (O_PATH, whose close keeps SQLite's locks), and only while it is the
/// very file SQLite has open (device and inode): a link or another file that another account
/// puts under its name, at any moment, is never changed. The side files end with the mode
/// the database has when the follow ends, even where the database changed during it and
/// another follow (of this program or another) gave them the new mode before this one ended.
void FollowDatabaseFile(const std::string& file);

/// A test's window into FollowDatabaseFile, called on the thread that follows, with the side
/// file's name: "opening" before the side file is taken by its name; "changing" once it is
/// known to be the very file SQLite has open and before its group or mode is changed (only
/// where one of them will be); "done" when its turn ends, whichever way. nullptr for none.
using FollowPointHook = void (*)(const char* point, const char* side);
/// Sets it (tests); answers the one it replaces.
FollowPointHook SetFollowPointHook(FollowPointHook hook);

/// FollowDatabaseFile for one database, made before every write of a connection: as cheap as
/// a stat of the database and of each side file's name while none of them has changed since
/// the last look, or while no side file under its name needs a change this account may make
/// (it has the database's group and mode already, or is another account's, or is no file).
/// Only then are this process's descriptors looked at, and FollowDatabaseFile changes what it
/// changes: only the very files SQLite has open.
class DatabaseFileFollower {
 public:
  /// `file`: the database by the full name SQLite gives it (sqlite3_db_filename: links
  /// already followed), so that its side files are the names beside it.
  explicit DatabaseFileFollower(std::string file);

  /// Gives the side files their group and mode where one needs it (see FollowDatabaseFile).
  void Follow();
  /// Follow, from a look just taken at the names (LookAtDatabaseNames of the file) instead of
  /// a look of its own.
  void Follow(const DatabaseNamesLook& look);

 private:
  // What a name showed: nothing there, or the file's identity and attributes.
  struct Seen {
    bool there = false;
    dev_t device = 0;
    ino_t inode = 0;
    mode_t mode = 0;
    uid_t user = 0;
    gid_t group = 0;
    bool operator==(const Seen&) const = default;
  };
  using Look = std::array<Seen, 4>;  // the database, then -wal, -shm and -journal
  Look LookNow() const;
  static Look LookOf(const DatabaseNamesLook& look);
  static bool NeedsChange(const Look& look);

  std::string file_;
  Look left_{};   // what the names showed after the last follow
  bool looked_ = false;
};

/// FollowDatabaseFile now, and again whenever the administrator changes the database
/// file's owner, group or mode for as long as this program runs (a watch of the file's
/// attributes on a thread of its own), so that a database opened to the clerks' group
/// while programs work on it is open to them at once.
void KeepFollowingDatabaseFile(const std::string& file);

}  // namespace tw
