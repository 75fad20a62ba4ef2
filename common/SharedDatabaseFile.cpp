// Whether this account may write a shared SQLite database, and its side files kept to the
// database file's group and mode.
#include "common/SharedDatabaseFile.h"

#include <fcntl.h>
#include <grp.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/ProcessDescriptors.h"
#include "common/RegularFile.h"

namespace tw {
namespace {

// The files SQLite makes beside a database, in the order a refusal names them.
constexpr std::array<const char*, 3> kSideFiles = {"-wal", "-shm", "-journal"};

std::atomic<FollowPointHook> followPoint{nullptr};

// Calls the test's hook, if any, at a point of FollowDatabaseFile.
void FollowPoint(const char* point, const std::string& side) {
  if (const FollowPointHook hook = followPoint.load()) hook(point, side.c_str());
}

// Says "done" of a side file however its turn ends.
struct SideDone {
  const std::string& side;
  ~SideDone() { FollowPoint("done", side); }
};

std::string FolderOf(const std::string& file) {
  const size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : file.substr(0, slash);
}

// The file SQLite works on for `file`: links followed, as SQLite follows them, so that its
// side files are looked for beside the database itself. Nothing is opened.
std::string Resolved(const std::string& file) {
  std::error_code ec;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(file, ec);
  return ec || resolved.empty() ? file : resolved.string();
}

std::string UserName(uid_t user) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->pw_name;
  return "user " + std::to_string(user);
}

std::string GroupName(gid_t group) {
  std::vector<char> buffer(16384);
  struct group entry {};
  struct group* found = nullptr;
  if (::getgrgid_r(group, &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->gr_name;
  return std::to_string(group);
}

// The group a database already given to a group of its own has; otherwise a name the
// administrator puts the clerks' group in for.
std::string ClerksGroup(const struct stat& database) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(database.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_gid != database.st_gid)
    return GroupName(database.st_gid);
  return "CLERKS";
}

std::string Mode(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

bool Exists(const std::string& path) {
  struct stat named {};
  return ::lstat(path.c_str(), &named) == 0;
}

// What the administrator must change, naming every file and the folder by their paths.
std::string Remedy(const std::string& database) {
  const std::string folder = FolderOf(database);
  std::string files = database;
  for (const char* side : {"-wal", "-shm"})
    if (Exists(database + side)) files += " " + database + side;
  struct stat named {};
  const std::string group = ::stat(database.c_str(), &named) == 0 ? ClerksGroup(named) : "CLERKS";
  return "Ask the administrator to give the clerks' group read and write on the database, its -wal and -shm "
         "files and its folder (chgrp " +
         group + " " + files + " " + folder + "; chmod g+rw " + files + "; chmod g+rwx " + folder +
         "), or start the program as an account that may write it.";
}

std::string Refusal(const std::string& what, const struct stat& named, const std::string& database) {
  return "This account (" + UserName(::geteuid()) + ") " + what + ": it belongs to " + UserName(named.st_uid) +
         ", group " + GroupName(named.st_gid) + ", with mode " + Mode(named.st_mode) + ". " + Remedy(database);
}

bool MayWrite(const std::string& path, int how) { return ::faccessat(AT_FDCWD, path.c_str(), how, AT_EACCESS) == 0; }

// Whether a descriptor of this process refers to the file `named` is; where the process's
// descriptors cannot be looked at, yes: the careful answer.
bool OpenInThisProcess(const struct stat& named) {
  const auto held = FilesThisProcessHolds();
  return !held || Holds(*held, named);
}

// The database under the name `file`, when it is a file a descriptor of this process reads or
// writes: the one this program's SQLite has open. A file put under its name since (another
// account's, or a link to one) gives no side file its mode.
bool HeldDatabase(const std::string& file, const std::vector<HeldFile>& held, struct stat& database) {
  return ::stat(file.c_str(), &database) == 0 && S_ISREG(database.st_mode) && Holds(held, database, true);
}

// Whether two looks at the database show one file with one owner, group and mode.
bool SameAttributes(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_uid == b.st_uid && a.st_gid == b.st_gid &&
         a.st_mode == b.st_mode;
}

// Gives the side files of `file` that this program's SQLite has open and this account owns
// (any owner's, for root) the group and mode bits of `database`, as FollowDatabaseFile tells.
void GiveSideFiles(const std::string& file, const struct stat& database, const std::vector<HeldFile>& held) {
  const uid_t self = ::geteuid();
  for (const char* suffix : kSideFiles) {
    // The folder is the clerks' to write: any of them may put a link or another file under
    // the side file's name at any moment. So the file is taken by a descriptor that follows
    // no link, and changed only through it, only while it is the very file this program's
    // SQLite has open. An O_PATH descriptor reads and writes nothing, and its close leaves
    // the process's record locks alone, where the close of any other would drop SQLite's.
    const std::string name = file + suffix;
    FollowPoint("opening", name);
    const SideDone done{name};
    const int side = ::open(name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (side < 0) continue;
    struct stat opened {};
    if (::fstat(side, &opened) == 0 && S_ISREG(opened.st_mode) && (self == 0 || opened.st_uid == self) &&
        Holds(held, opened, true)) {
      // The owner's and the group's bits are only ever added: a database narrowed for a
      // moment (given to one clerk, then to the group again) never takes a working clerk's
      // side files from the group. Others' bits are the database's.
      const mode_t bits = (database.st_mode & 0777) | (opened.st_mode & 0770);
      if (opened.st_gid != database.st_gid || (opened.st_mode & 07777) != bits) FollowPoint("changing", name);
      // An account outside the database's group keeps its own; the mode still follows.
      if (opened.st_gid != database.st_gid)
        (void)::fchownat(side, "", static_cast<uid_t>(-1), database.st_gid, AT_EMPTY_PATH);
      // fchmod refuses an O_PATH descriptor; the descriptor's own entry in /proc names the
      // file it holds, whatever its name in the folder has become.
      if ((opened.st_mode & 07777) != bits)
        (void)::chmod(("/proc/self/fd/" + std::to_string(side)).c_str(), bits);
    }
    ::close(side);
  }
}


}  // namespace

std::string CannotWriteDatabase(const std::string& named) {
  if (named.empty() || named == ":memory:") return {};
  const std::string file = Resolved(named);
  struct stat database {};
  const bool exists = ::stat(file.c_str(), &database) == 0;
  if (!exists && errno != ENOENT) return {};
  // A folder under the name, or a pipe: SQLite's open refuses it in its own words.
  if (exists && !S_ISREG(database.st_mode)) return {};
  if (exists && !MayWrite(file, W_OK)) {
    if (errno == EROFS)
      return file + " lies on a disk that cannot be written. Ask the administrator to keep the database on a disk "
                    "that can be written.";
    if (errno == EACCES || errno == EPERM)
      return Refusal(MayWrite(file, R_OK) ? "may read the database " + file + " but not write it"
                                          : "may neither read nor write the database " + file,
                     database, file);
  }
  // SQLite opens a side file that is there and makes one that is not; one this account
  // cannot write would fail every save after the start, or lock out its owner.
  bool mustMake = !exists;
  for (const char* suffix : kSideFiles) {
    const std::string side = file + suffix;
    struct stat named {};
    if (::lstat(side.c_str(), &named) != 0) {
      if (std::string_view(suffix) != "-journal") mustMake = true;
      continue;
    }
    if (!S_ISREG(named.st_mode))
      return side + " is not a file SQLite can use beside the database. Ask the administrator to remove it while "
                    "no program works on the database.";
    if (!MayWrite(side, R_OK | W_OK) && (errno == EACCES || errno == EPERM))
      return Refusal("cannot write " + side, named, file);
  }
  if (!mustMake) return {};
  const std::string folder = FolderOf(file);
  struct stat where {};
  if (::stat(folder.c_str(), &where) != 0 || !S_ISDIR(where.st_mode)) return {};
  if (!MayWrite(folder, W_OK | X_OK) && (errno == EACCES || errno == EPERM))
    return Refusal("cannot make files in " + folder +
                       ", the database's folder, where SQLite keeps the database's -wal and -shm files",
                   where, file);
  return {};
}

std::string DatabaseHasOtherNames(const std::string& named) {
  if (named.empty() || named == ":memory:") return {};
  const std::string file = Resolved(named);
  struct stat database {};
  if (::stat(file.c_str(), &database) != 0 || !S_ISREG(database.st_mode) || database.st_nlink <= 1) return {};
  const nlink_t others = database.st_nlink - 1;
  return "The database " + file + " has " + std::to_string(others) +
         (others == 1 ? " other name (a hard link)" : " other names (hard links)") +
         " on its disk. SQLite keeps the -wal and -shm files beside the name it is given, so programs working "
         "through different names of one file lose each other's saves; no program works on it while it has "
         "another name. Ask the administrator to close every program of the database, remove its other " +
         (others == 1 ? "name" : "names") + " (find \"$(stat -c %m " + file + ")\" -xdev -samefile " + file + " lists them) and keep " +
         file + " as the one name in every program's settings.";
}

std::string NotADatabaseFile(const std::string& file) {
  if (file.empty() || file == ":memory:") return {};
  struct stat named {};
  if (::stat(file.c_str(), &named) != 0 || S_ISREG(named.st_mode)) return {};
  const std::string what = S_ISDIR(named.st_mode) ? std::string("it is a folder, not a file") : NotRegular(named.st_mode).reason;
  return file + " cannot be a database: " + what + ". Name the database file itself in the settings.";
}

std::string CannotWorkOnDatabase(const std::string& file) {
  if (std::string notAFile = NotADatabaseFile(file); !notAFile.empty()) return notAFile;
  if (std::string otherNames = DatabaseHasOtherNames(file); !otherNames.empty()) return otherNames;
  return CannotWriteDatabase(file);
}

bool LookMustNotMakeSideFiles(const std::string& named) {
  if (named.empty() || named == ":memory:") return false;
  const std::string file = Resolved(named);
  // With both there SQLite only opens them, to read if it may not write them.
  if (Exists(file + "-wal") && Exists(file + "-shm")) return false;
  struct stat database {};
  if (::stat(file.c_str(), &database) != 0 || !S_ISREG(database.st_mode)) return false;
  // A look without locks closes its descriptor as it goes, which would take the locks of
  // another connection of this program with it: where this program has the file open
  // already, its side files are there too.
  if (OpenInThisProcess(database)) return false;
  return !CannotWriteDatabase(file).empty();
}

void FollowDatabaseFile(const std::string& named) {
  if (named.empty() || named == ":memory:") return;
  const std::string file = Resolved(named);
  // Only SQLite opens the database's files, so a file a descriptor of this process reads or
  // writes is SQLite's; where the descriptors cannot be looked at, nothing is changed.
  const auto held = FilesThisProcessHolds();
  if (!held) return;
  struct stat database {};
  if (!HeldDatabase(file, *held, database)) return;
  for (;;) {
    GiveSideFiles(file, database, *held);
    // The side files take the database's mode as it was when this follow looked at it. A
    // change made since has a follow of its own (the watch's), which may have ended first:
    // this one's would then be the last word, and an old one. So the database is looked at
    // again, and while it changed meanwhile the side files follow it again.
    struct stat now {};
    if (!HeldDatabase(file, *held, now) || SameAttributes(now, database)) return;
    database = now;
  }
}

FollowPointHook SetFollowPointHook(FollowPointHook hook) { return followPoint.exchange(hook); }

DatabaseFileFollower::DatabaseFileFollower(std::string file) : file_(std::move(file)) {}

DatabaseFileFollower::Look DatabaseFileFollower::LookNow() const { return LookOf(LookAtDatabaseNames(file_)); }

DatabaseFileFollower::Look DatabaseFileFollower::LookOf(const DatabaseNamesLook& names) {
  Look look{};
  for (size_t i = 0; i < look.size(); ++i) {
    if (names.names[i].error != 0) continue;
    const struct stat& named = names.names[i].named;
    look[i] = Seen{true, named.st_dev, named.st_ino, named.st_mode, named.st_uid, named.st_gid};
  }
  return look;
}

bool DatabaseFileFollower::NeedsChange(const Look& look) {
  const Seen& database = look[0];
  if (!database.there || !S_ISREG(database.mode)) return false;
  const uid_t self = ::geteuid();
  for (size_t i = 1; i < look.size(); ++i) {
    const Seen& side = look[i];
    // What FollowDatabaseFile would change, from the names alone; it checks the descriptors.
    if (!side.there || !S_ISREG(side.mode) || (self != 0 && side.user != self)) continue;
    const mode_t bits = (database.mode & 0777) | (side.mode & 0770);
    if (side.group != database.group || (side.mode & 07777) != bits) return true;
  }
  return false;
}

void DatabaseFileFollower::Follow() {
  if (file_.empty() || file_ == ":memory:") return;
  Follow(LookAtDatabaseNames(file_));
}

void DatabaseFileFollower::Follow(const DatabaseNamesLook& names) {
  if (file_.empty() || file_ == ":memory:") return;
  Look now = LookOf(names);
  // Unchanged since the last follow: it would do again what it did (or could not do) then.
  if (looked_ && now == left_) return;
  if (NeedsChange(now)) {
    FollowDatabaseFile(file_);
    now = LookNow();
  }
  left_ = now;
  looked_ = true;
}

namespace {

// One watch of this program on the attributes of every database file it works on, read on a
// thread of its own for as long as the program runs.
struct Watcher {
  std::mutex mutex;
  pid_t process = 0;
  int fd = -1;
  std::map<int, std::string> files;  // by watch

  static Watcher& Here() {
    // Never destroyed: its thread reads on until the program's very end. A fork while the
    // thread holds the mutex would leave the copy's mutex held for ever: a fork waits for it.
    static Watcher* watcher = [] {
      auto* made = new Watcher;
      ::pthread_atfork([] { Here().mutex.lock(); }, [] { Here().mutex.unlock(); }, [] { Here().mutex.unlock(); });
      return made;
    }();
    return *watcher;
  }

  void Read(int from) {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(from, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        std::string file;
        {
          std::lock_guard guard(mutex);
          if (fd != from) return;  // a copy of the program made by fork has its own
          const auto found = files.find(event->wd);
          if (found == files.end()) continue;
          if (event->mask & IN_IGNORED) {
            files.erase(found);
            continue;
          }
          file = found->second;
        }
        FollowDatabaseFile(file);
      }
    }
  }
};

}  // namespace

void KeepFollowingDatabaseFile(const std::string& file) {
  FollowDatabaseFile(file);
  if (file.empty() || file == ":memory:") return;
  Watcher& watcher = Watcher::Here();
  std::lock_guard guard(watcher.mutex);
  // A copy of the program made by fork has no thread of its parent's: it watches anew.
  if (watcher.process != ::getpid()) {
    if (watcher.fd >= 0) ::close(watcher.fd);
    watcher.fd = -1;
    watcher.files.clear();
    watcher.process = ::getpid();
  }
  if (watcher.fd < 0) {
    const int fd = ::inotify_init1(IN_CLOEXEC);
    if (fd < 0) return;
    watcher.fd = fd;
    std::thread([&watcher, fd] { watcher.Read(fd); }).detach();
  }
  const int watch = ::inotify_add_watch(watcher.fd, file.c_str(), IN_ATTRIB);
  if (watch >= 0) watcher.files[watch] = file;
}

}  // namespace tw
