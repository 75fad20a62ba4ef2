#include "desktop/processes/ExportFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <QByteArrayView>
#include <QCryptographicHash>

#include "broker/BrokerTransaction.h"
#include "broker/Dialect.h"
#include "broker/LibraryState.h"
#include "broker/ProcessSent.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "common/Error.h"
#include "common/Locale.h"
#include "common/MessageBox.h"
#include "common/RegularFile.h"
#include "desktop/processes/IProcess.h"
#include "desktop/processes/ProcessHelpers.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/core/Workstation.h"
#include "desktop/shell/frmDBConnect.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Provider.h"
#include "ui/UserInterface.h"

namespace tw {
namespace process {
namespace {

namespace fs = std::filesystem;

constexpr int32_t kUserInterrupt = 18;
constexpr const char* kPart = ".part-";
constexpr const char* kPrev = ".prev-";
constexpr const char* kLock = ".lock";
constexpr const char* kToken = ".writer";
constexpr size_t kTokenDigits = 32;
constexpr size_t kUnique = 6;  // mkstemp's XXXXXX
// A new name is tried again when another run took the one just made for a leftover.
constexpr int kAttempts = 8;

// What the run dialog says while a mark may be stopped, and what a stop says.
constexpr const char* kMarkStoppable = "Cancel stops the mark; nothing is marked.";
constexpr const char* kMarkStopped = "Cancelled; nothing was marked.";

// What a long read or write of the record tells as it goes: the run dialog's bar, within the
// stretch named.
CitationsDone Told() {
  return [](size_t done, size_t total) { ReportProgress(done, total); };
}

std::function<void(const char*)>& StopHook() {
  static std::function<void(const char*)> hook;
  return hook;
}

// A short while: long enough for another run to put its file in place and record it.
int& LockWait() {
  static int wait = 10;
  return wait;
}

FlockFunction& Flock() {
  static FlockFunction function = &::flock;
  return function;
}

// Whether the error says the file system has no locks at all (network and FUSE mounts):
// the run then goes unlocked, as it must not fail for that.
bool Refused(int error) { return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL; }

fs::path FolderOf(const fs::path& target) { return target.has_parent_path() ? target.parent_path() : fs::path("."); }

// Where the folder keeps the token of the last file its runs put under the name.
fs::path TokenFile(const fs::path& target) { return FolderOf(target) / ("." + target.filename().string() + kToken); }

// Whether the descriptor is open on the file the name stands for now.
bool IsNamed(int fd, const fs::path& path) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// Why OnEntryOf left an entry alone.
constexpr const char* kAnotherFile = "another file is under its name now";

// The folder may be written by every account of its group, any of which may put a link or a
// file of its own under any name in it at any moment. So an entry the run removes or renames
// is named relative to a descriptor of the folder (found once for the act, the entry's own
// name never followed), and only while it is the very file the run means (device and
// inode): one that another account has put under the name since is left alone. `act` is
// given the folder's descriptor and the entry's name; answers why nothing was done, else
// nothing. An entry that is gone counts as done where `goneIsDone`.
std::string OnEntryOf(const fs::path& path, const struct stat& meant, const std::function<int(int, const char*)>& act,
                      bool goneIsDone) {
  const FileDescriptor folder(::open(FolderOf(path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return std::strerror(errno);
  const std::string name = path.filename().string();
  struct stat named {};
  if (::fstatat(folder.get(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT && goneIsDone) return {};
    return std::strerror(errno);
  }
  if (named.st_dev != meant.st_dev || named.st_ino != meant.st_ino) return kAnotherFile;
  if (act(folder.get(), name.c_str()) != 0) return errno == ENOENT && goneIsDone ? "" : std::strerror(errno);
  return {};
}

// The identity of the file open as `fd`, for OnEntryOf; all zero when it cannot be told (no
// entry then matches it).
struct stat IdentityOf(int fd) {
  struct stat held {};
  if (fd < 0 || ::fstat(fd, &held) != 0) return {};
  return held;
}

// Removes `path` while it is the file `meant`; answers why not (a file that is gone is removed).
std::string RemoveEntry(const fs::path& path, const struct stat& meant) {
  return OnEntryOf(path, meant, [](int folder, const char* name) { return ::unlinkat(folder, name, 0); }, true);
}

// Gives the file `meant`, under the name `from`, the name `to` of the same folder, in one
// step over whatever `to` holds (never following it); answers why not.
std::string RenameEntry(const fs::path& from, const struct stat& meant, const fs::path& to) {
  const std::string into = to.filename().string();
  return OnEntryOf(
      from, meant, [&](int folder, const char* name) { return ::renameat(folder, name, folder, into.c_str()); },
      false);
}

// Takes the lock a run holds on its files beside an export's name; true too where the
// file system refuses locks (the file goes unlocked).
bool Lock(int fd) { return Flock()(fd, LOCK_EX | LOCK_NB) == 0 || Refused(errno); }

// A descriptor that holds `path` locked, below 0 when it cannot be had (gone, no regular
// file, or held by another run). Where the file system refuses locks, the file is had
// unlocked when `unlocked` allows it, else not at all.
int LockNamed(const fs::path& path, bool unlocked = false) {
  FileDescriptor fd = OpenRegularFile(path, O_RDONLY | O_NOFOLLOW);
  if (!fd) return -1;
  const bool locked = Flock()(fd.get(), LOCK_EX | LOCK_NB) == 0 || (unlocked && Refused(errno));
  if (locked && IsNamed(fd.get(), path)) return fd.release();
  return -1;
}

// The mode of every file an export makes: it carries owners' names and addresses, so no
// account outside the folder's group may read it, while every account of the group exports,
// replaces and marks the name. The umask takes off what the agency keeps from the group.
constexpr mode_t kExportMode = 0660;

// Six letters or digits that no other file of the folder is likely to have, as mkstemp
// makes them (mkstemp itself makes its files readable by their owner only).
std::string UniqueLetters() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Drawn afresh each time from the system's source: a generator kept between calls would
  // give a forked copy of the program the same names as its parent.
  std::random_device random;
  std::uniform_int_distribution<size_t> letter(0, sizeof kLetters - 2);
  std::string letters(kUnique, ' ');
  for (char& c : letters) c = kLetters[letter(random)];
  return letters;
}

// A new file beside `target` named ".<name><kind>XXXXXX", of the export's mode and locked
// while the descriptor is open; answers its descriptor (below 0 when it cannot be made,
// errno telling why) and sets `path`.
int MakeBeside(const fs::path& target, const char* kind, fs::path& path) {
  const std::string stem = (FolderOf(target) / ("." + target.filename().string() + kind)).string();
  for (int attempt = 0, taken = 0; attempt < kAttempts;) {
    const std::string name = stem + UniqueLetters();
    // A new name, never another's file: O_EXCL, which follows no link either.
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, kExportMode);
    if (fd < 0) {
      if (errno == EEXIST && ++taken < 100) continue;
      return fd;
    }
    ++attempt;
    // Between its making and its lock another run may have taken it for a leftover.
    if (Lock(fd) && IsNamed(fd, name)) {
      path = name;
      return fd;
    }
    ::close(fd);
  }
  errno = EAGAIN;
  return -1;
}

// Whether `entry` is a name of the kind `kind` a run of the file `name` makes beside it:
// ".<name>.part-XXXXXX" or ".<name>.prev-XXXXXX".
bool IsLeftoverOf(const std::string& entry, const std::string& name, const char* kind) {
  const std::string stem = "." + name;
  const size_t tag = std::strlen(kind);
  return entry.size() == stem.size() + tag + kUnique && entry.compare(0, stem.size(), stem) == 0 &&
         entry.compare(stem.size(), tag, kind) == 0;
}

// The files of the kind `kind` that runs of the name `target` made beside it, in name order.
std::vector<fs::path> LeftoversOf(const std::string& target, const char* kind) {
  std::vector<fs::path> leftovers;
  std::error_code failed;
  fs::directory_iterator entries(FolderOf(target), failed);
  if (failed) return leftovers;  // a folder that cannot be read is refused when the file is made
  const std::string name = fs::path(target).filename().string();
  for (const fs::directory_entry& entry : entries) {
    std::error_code ignored;
    if (entry.is_regular_file(ignored) && IsLeftoverOf(entry.path().filename().string(), name, kind))
      leftovers.push_back(entry.path());
  }
  std::sort(leftovers.begin(), leftovers.end());
  return leftovers;
}

// Removes the leftover while it is held (`held`, closed here; below 0: none), telling `log`.
// One this account may not open (`held` below 0) is removed while it is the regular file the
// name held when it was looked at.
void RemoveHeld(const fs::path& leftover, int held, const std::function<void(const std::string&)>& log) {
  struct stat meant = IdentityOf(held);
  if (held < 0 && (::lstat(leftover.c_str(), &meant) != 0 || !S_ISREG(meant.st_mode))) meant = {};
  const std::string failed = RemoveEntry(leftover, meant);
  if (held >= 0) ::close(held);
  if (!failed.empty()) {
    log("Could not remove " + leftover.string() + ", left by a run that did not finish: " + failed);
  } else {
    log("Removed " + leftover.string() + ", left by a run that did not finish");
  }
}

// The one refusal of a mark while the note of a run that stopped stands: who ran it, where,
// and what to do. Its workstation's disk is the one that holds what the run left.
[[noreturn]] void RaiseUnfinished(const ExportNote& note, const std::string& source) {
  const std::string where = note.workstation.empty() ? "another workstation" : note.workstation;
  const std::string who = note.account.empty() ? "an account not recorded" : note.account;
  throw Error(err::PathFileAccess,
              "The export to " + note.file + " did not finish: it was run on " + where + " by " + who + " at " +
                  Locale::Current().DateText(note.startedOn) +
                  " and stopped before the citations its file carries were recorded as sent. Run that export "
                  "again, on " + where + " if you can, then mark.",
              source);
}

// What a mark's wait is for when another export holds one of its names.
std::string AnotherExportOf(const std::string& file) {
  return "another export of " + fs::path(file).filename().string() + " to finish";
}

// What a mark says when the clerk stops its wait: it has marked nothing.
std::string MarkCancelled(const std::string& forWhat) {
  return "Cancelled while waiting for " + forWhat + "; nothing was marked.";
}

// A mark that finds another export of one of its names still running after the wait.
[[noreturn]] void RaiseMarkNameBusy(const std::string& file, const std::string& source) {
  throw Error(err::PathFileAccess, "Another export of " + file + " is running. Mark when it has finished.", source);
}

// A mark that finds the database still busy with another change after the time-out.
std::string MarkDatabaseBusy() {
  const auto connection = LibraryState::Current().SharedConnection;
  const std::string database = connection ? DatabaseLabel(connection->ConnectionString()).toStdString() : "";
  return "The database " + (database.empty() ? std::string() : database + " ") +
         "is busy with another change (an import, a purge or a HotSync); nothing was marked. Mark again when it "
         "has finished.";
}

// The names whose runs a mark of `major` waits for: every file whose citations are recorded
// and every name whose replace is noted, always in one order, so that two marks never wait
// for each other's names.
std::vector<std::string> NamesOfMark(int32_t major) {
  std::vector<std::string> files = FilesSent(major);
  for (const ExportNote& note : ExportNotes(major)) files.push_back(note.file);
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  return files;
}

// The notes standing for the export file `target`, whatever their process and whichever text
// of its name they were noted under.
std::vector<ExportNote> NotesOfName(const std::string& target) {
  std::vector<ExportNote> notes = AllExportNotes();
  std::erase_if(notes, [&](const ExportNote& note) { return !SameExportName(note.file, target); });
  return notes;
}

// How long a wait for a lock sleeps between two tries; the run dialog repaints between them.
constexpr std::chrono::milliseconds kLockTry{50};
// How long a mark's statement waits for a row another change holds before the mark is undone
// and tried again.
constexpr std::chrono::milliseconds kRowLockTry{100};

// Says, while a run waits, what it waits for ("Waiting for " and `forWhat`), and lets the
// program repaint between tries; the run dialog's word goes when the wait is over. A wait the
// clerk stops raises CancelledWait, saying that the run left the file `target` as it was.
class WaitShown {
 public:
  // What a stop of the wait says, where it is not the export's word on its file.
  struct Stopped {
    std::string text;
  };
  WaitShown(const std::string& forWhat, const std::string& target, std::string source)
      : WaitShown(forWhat,
                  Stopped{"Cancelled while waiting for " + forWhat + "; nothing was recorded and " + target +
                          " is as it was."},
                  std::move(source)) {}
  WaitShown(const std::string& forWhat, Stopped stopped, std::string source)
      : what_("Waiting for " + forWhat), cancelled_(std::move(stopped.text)), source_(std::move(source)) {}
  ~WaitShown() {
    try {
      if (shown_) ReportWaiting({});
    } catch (...) {
      // The wait is over either way; the dialog's word goes at its next showing.
    }
  }
  WaitShown(const WaitShown&) = delete;
  WaitShown& operator=(const WaitShown&) = delete;
  // One more try is due: says so, lets the program repaint, and sleeps what is left.
  void Now() const {
    const auto wake = std::chrono::steady_clock::now() + kLockTry;
    Told();
    std::this_thread::sleep_until(wake);
  }
  // Says so and lets the program repaint (the wait between tries is the waiter's); raises
  // CancelledWait when the clerk has stopped the wait.
  void Told() const {
    shown_ = true;
    ReportWaiting(what_);
    if (WaitCancelled()) throw CancelledWait(kUserInterrupt, cancelled_, source_);
  }

 private:
  std::string what_;
  std::string cancelled_;
  std::string source_;
  mutable bool shown_ = false;
};

// Whether the file is missing while its folder lets it be made.
bool Vanished(const fs::path& path) {
  struct stat file {};
  return ::lstat(path.c_str(), &file) != 0 && errno == ENOENT && ::access(FolderOf(path).c_str(), W_OK) == 0;
}

// Opens the lock file of a name, making it when it is missing, with the export's mode less
// the umask: read-write where this account may write it, else read-only, since flock works
// on either. So a lock file that another account of the folder's group made serves every
// account of the group. Below 0 when it cannot be opened (errno and `refusal` tell why: a
// named pipe, a link or anything but a regular file under the name is refused without
// being waited on), `gone` set when it was there at the first open and had gone at the
// second.
int OpenLockFile(const fs::path& path, bool& gone, OpenRefusal& refusal) {
  FileDescriptor fd = OpenRegularFile(path, O_RDWR | O_CREAT | O_NOFOLLOW, kExportMode, &refusal);
  if (fd || (refusal.error != EACCES && refusal.error != EPERM)) return fd.release();
  const OpenRefusal refused = refusal;
  FileDescriptor readOnly = OpenRegularFile(path, O_RDONLY | O_NOFOLLOW, 0, &refusal);
  if (readOnly) return readOnly.release();
  gone = refusal.error == ENOENT && Vanished(path);
  // Missing where it cannot be made anew: what this account may do is what the first open said.
  if (refusal.error == ENOENT && !gone) refusal = refused;
  errno = refusal.error;
  return -1;
}

// The account numbered `uid`, by its name where the system knows it.
std::string AccountOf(uid_t uid) {
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found) return found->pw_name;
  return "the account numbered " + std::to_string(uid);
}

// The account that owns the file, by name where the system knows it.
std::string OwnerOf(const fs::path& path) {
  struct stat file {};
  if (::lstat(path.c_str(), &file) != 0) return "an account that cannot be told";
  const std::string account = AccountOf(file.st_uid);
  return account.rfind("the account ", 0) == 0 ? account : "the account " + account;
}

// Copies the file `from` into the new file open as `into`, to the disk; answers why when it
// cannot, else nothing. The copy is of the export's mode, whatever the mode of the file.
std::string CopyInto(const fs::path& from, int into) {
  // Read to be kept aside: the file under the name, never waited on.
  std::string bytes;
  OpenRefusal refusal;
  if (!ReadRegularFile(from, bytes, O_NOFOLLOW, &refusal)) {
    if (refusal.error != EACCES && refusal.error != EPERM) return refusal.reason;
    return "it belongs to " + OwnerOf(from) + " and this account cannot read it (" + refusal.reason +
           "), so it cannot be kept aside until the new file is recorded";
  }
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t n = ::write(into, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::strerror(errno);
    at += static_cast<size_t>(n);
  }
  if (::fsync(into) != 0) return std::strerror(errno);
  return {};
}

// Whether a process on this computer holds a lock on the file, read from the system's list
// of locks (/proc/locks); nothing when that cannot be told.
std::optional<bool> LockedHere(const fs::path& path) {
  struct stat file {};
  if (::lstat(path.c_str(), &file) != 0) return std::nullopt;
  std::ifstream locks("/proc/locks");
  if (!locks) return std::nullopt;
  // "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10953746 0 EOF": the device's numbers in hex.
  char wanted[64];
  std::snprintf(wanted, sizeof wanted, "%02x:%02x:%lu", major(file.st_dev), minor(file.st_dev),
                static_cast<unsigned long>(file.st_ino));
  std::string word;
  while (locks >> word)
    if (word == wanted) return true;
  return false;
}

// Raises error 75 for a lock file that cannot be had, naming it: the clerk's administrator
// is the one to look at it.
[[noreturn]] void RaiseLockFile(const std::string& target, const fs::path& lock, const std::string& reason,
                                const std::string& source) {
  RaiseCannotWrite(target, "its lock file " + lock.string() + " cannot be used: " + reason, source);
}

}  // namespace

ExportTemp::ExportTemp(const std::string& target) : target_(target) {
  lock_ = MakeBeside(target, kPart, path_);
  if (lock_ < 0) RaiseCannotWrite(target, std::strerror(errno), "Export");
  // The bytes go through a second descriptor: closing it at Finish leaves the lock held.
  const int fd = ::fcntl(lock_, F_DUPFD_CLOEXEC, 0);
  file_ = fd < 0 ? nullptr : ::fdopen(fd, "wb");
  if (!file_) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    RemoveEntry(path_, IdentityOf(lock_));
    ::close(lock_);
    RaiseCannotWrite(target, std::strerror(error), "Export");
  }
}

ExportTemp::~ExportTemp() {
  if (file_) std::fclose(file_);
  if (!placed_) RemoveEntry(path_, IdentityOf(lock_));
  if (lock_ >= 0) ::close(lock_);
}

std::string ExportTemp::TakeName() {
  const struct stat self = IdentityOf(lock_);
  // Another account may have put its own file under this file's name since it was written:
  // that one never takes the export's name.
  const std::string failed = RenameEntry(path_, self, target_);
  if (failed == kAnotherFile)
    return "another file was put under the name of its new file " + path_.string() + " before that took the name";
  if (!failed.empty()) return failed;
  placed_ = true;
  placedAs_ = {self.st_dev, self.st_ino};
  if (lock_ >= 0) ::close(lock_);
  lock_ = -1;
  return {};
}

std::string ExportTemp::RemoveFrom(const std::filesystem::path& name) const {
  struct stat self {};
  self.st_dev = placedAs_.first;
  self.st_ino = placedAs_.second;
  return placed_ ? RemoveEntry(name, self) : "it has not taken its name";
}

void ExportTemp::Write(std::string_view bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
    RaiseCannotWrite(target_, std::strerror(errno), "Export");
}

void ExportTemp::Finish() {
  if (!file_) return;
  bool good = std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
  const int error = errno;
  good = std::fclose(file_) == 0 && good;
  file_ = nullptr;
  if (!good) RaiseCannotWrite(target_, std::strerror(error), "Export");
}

EarlierFile::EarlierFile(const std::string& target, const std::string& source) {
  for (int attempt = 0; attempt < kAttempts && lock_ < 0; ++attempt) {
    const int made = MakeBeside(target, kPrev, path_);
    if (made < 0) RaiseCannotWrite(target, std::strerror(errno), source);
    // A second name for the same bytes costs nothing; a copy serves where links are refused.
    // (link follows no link under the name: one there is refused by the lock's open.)
    const bool cleared = RemoveEntry(path_, IdentityOf(made)).empty();
    ::close(made);
    struct stat linked {};
    if (cleared && ::lstat(target.c_str(), &linked) == 0 && ::link(target.c_str(), path_.c_str()) == 0) {
      lock_ = LockNamed(path_, true);
      // Taken for a leftover before its lock, or held by another run keeping the same file.
      if (lock_ < 0) RemoveEntry(path_, linked);
      continue;
    }
    const int copy = MakeBeside(target, kPrev, path_);
    if (copy < 0) RaiseCannotWrite(target, std::strerror(errno), source);
    const std::string failed = CopyInto(target, copy);
    if (!failed.empty()) {
      RemoveEntry(path_, IdentityOf(copy));
      ::close(copy);
      RaiseCannotWrite(target, failed, source);
    }
    lock_ = copy;
  }
  if (lock_ < 0) RaiseCannotWrite(target, std::strerror(EAGAIN), source);
}

EarlierFile::~EarlierFile() {
  if (lock_ >= 0) ::close(lock_);
}

std::string EarlierFile::PutBack(const std::string& target) const { return RenameEntry(path_, IdentityOf(lock_), target); }

std::string EarlierFile::Remove() const { return RemoveEntry(path_, IdentityOf(lock_)); }

NameLock::NameLock(const std::string& target, const std::string& source) {
  const fs::path name(target);
  path_ = FolderOf(name) / ("." + name.filename().string() + kLock);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(LockWait(), 1));
  const WaitShown shown("another export of " + name.filename().string() + " to finish", target, source);
  for (;;) {
    bool gone = false;
    OpenRefusal refusal;
    const int fd = OpenLockFile(path_, gone, refusal);
    if (fd < 0) {
      const int error = refusal.error;
      const bool late = std::chrono::steady_clock::now() >= deadline;
      // Removed by a run that has just finished, between two looks: make it anew.
      if (gone && !late) continue;
      if (error != EACCES && error != EPERM) RaiseLockFile(target, path_, refusal.reason, source);
      // This account may not even read it (another account's, made under a umask that
      // keeps others out, or by an earlier version): what holds it is read from the list
      // of the system's locks. One that no run holds is a leftover, removed.
      const std::optional<bool> held = LockedHere(path_);
      if (!held && !late && Vanished(path_)) continue;
      if (!held) RaiseLockFile(target, path_, std::strerror(error), source);
      if (!*held) {
        // The regular file LockedHere looked at, and no other put under the name since.
        struct stat leftover {};
        if (::lstat(path_.c_str(), &leftover) != 0 || !S_ISREG(leftover.st_mode)) leftover = {};
        const std::string failed = RemoveEntry(path_, leftover);
        if (!failed.empty()) RaiseLockFile(target, path_, failed, source);
        continue;
      }
      if (late) RaiseNameBusy(target, source);
      shown.Now();
      continue;
    }
    if (Flock()(fd, LOCK_EX | LOCK_NB) == 0) {
      // A run that has just finished removes the file it held: lock the one the name has.
      if (IsNamed(fd, path_)) {
        lock_ = fd;
        return;
      }
      ::close(fd);
      continue;
    }
    const int error = errno;
    if (Refused(error)) {
      // No run can hold it here: the file only marks a lock that cannot be taken.
      RemoveEntry(path_, IdentityOf(fd));
      ::close(fd);
      return;
    }
    ::close(fd);
    if (error != EWOULDBLOCK && error != EINTR) RaiseLockFile(target, path_, std::strerror(error), source);
    if (std::chrono::steady_clock::now() >= deadline) RaiseNameBusy(target, source);
    shown.Now();
  }
}

NameLock::~NameLock() {
  if (lock_ < 0) return;
  // Removed while it is held, so that a run waiting for it takes the next one.
  RemoveEntry(path_, IdentityOf(lock_));
  ::close(lock_);
}

std::unique_ptr<BrokerTransaction> BeginNameRecord(const std::string& target, const std::string& recordedName,
                                                   const std::string& source) {
  const std::string file = fs::path(target).filename().string();
  const WaitShown forDatabase("the database", target, source);
  const WaitShown forRun("another export of " + file + " to finish", target, source);
  std::unique_ptr<BrokerTransaction> transaction;
  try {
    transaction = BeginWithFileLock(GetBroker(), recordedName, LockWait(), [&](FileLockWait what) {
      (what == FileLockWait::Database ? forDatabase : forRun).Told();
    });
  } catch (const DatabaseBusy&) {
    const std::string database =
        DatabaseLabel(LibraryState::Current().RequireConnection()->ConnectionString()).toStdString();
    RaiseCannotWrite(target,
                     "the database " + database +
                         " is busy with another change (an import, a purge or a HotSync); try again when it has "
                         "finished",
                     source);
  }
  if (!transaction) RaiseNameBusy(target, source);
  return transaction;
}

int ExportLockWait() { return LockWait(); }

int SetExportLockWait(int seconds) { return std::exchange(LockWait(), seconds); }

FlockFunction SetExportFlock(FlockFunction function) { return std::exchange(Flock(), function ? function : &::flock); }

void RaiseNameBusy(const std::string& target, const std::string& source) {
  RaiseCannotWrite(target, "another export of this file is running; try again when it has finished", source);
}

void RaiseCannotWrite(const std::string& target, const std::string& reason, const std::string& source) {
  throw Error(err::PathFileAccess, "Path/File access error. Cannot write " + target + ": " + reason, source);
}

void RemoveLeftovers(const std::string& target, const std::function<void(const std::string&)>& log) {
  // The file of a run that stopped with its note standing tells the next run whether it
  // took the name: it stays until that run settles the note. Where the notes cannot be
  // read, every file stays for the next run.
  std::vector<std::string> noted;
  try {
    for (const ExportNote& note : NotesOfName(target)) noted.push_back(note.part);
  } catch (const std::exception&) {
    return;
  }
  for (const fs::path& leftover : LeftoversOf(target, kPart)) {
    if (std::any_of(noted.begin(), noted.end(),
                    [&](const std::string& part) { return SameExportName(part, leftover.string()); }))
      continue;
    // Held while it is removed, so that a run that is still going never loses its file.
    const int held = LockNamed(leftover);
    if (held >= 0) RemoveHeld(leftover, held, log);
  }
  // Named as a run names its files, but no file a run makes: never opened, left alone.
  std::error_code failed;
  const std::string name = fs::path(target).filename().string();
  for (const fs::directory_entry& entry : fs::directory_iterator(FolderOf(target), failed)) {
    const std::string entryName = entry.path().filename().string();
    if (!IsLeftoverOf(entryName, name, kPart) && !IsLeftoverOf(entryName, name, kPrev)) continue;
    struct stat file {};
    if (::lstat(entry.path().c_str(), &file) == 0 && !S_ISREG(file.st_mode))
      log("Left " + entry.path().string() + " alone: " + NotRegular(file.st_mode).reason);
  }
}

std::string RecordedName(const std::string& target) {
  std::error_code failed;
  fs::path named = fs::absolute(target, failed);
  if (failed) named = target;
  // Each ".." stays: after a link it leads where the link's target is, not where the text
  // says, so that taking it away by the text would name another file. CanonicalName tells
  // which file the name is.
  fs::path text;
  for (const fs::path& part : named)
    if (!part.empty() && part != ".") text /= part;
  return text.string();
}

std::string CanonicalName(const std::string& target) {
  std::error_code failed;
  const fs::path named = fs::absolute(target, failed);
  if (failed) return fs::path(target).lexically_normal().string();
  const fs::path file = named.filename();
  // The folder as the system finds it: its links followed and each ".." taken where it
  // leads. The file's own name stays as it is: a link under it is no export's file (a run
  // refuses it), and a rename replaces the link, never what it points to. A folder this
  // workstation cannot resolve (another desk's path) keeps its text.
  if (file.empty() || file == "." || file == "..") return named.lexically_normal().string();
  const fs::path folder = fs::weakly_canonical(named.parent_path(), failed);
  if (failed) return named.lexically_normal().string();
  return (folder / file).string();
}

namespace {

// The folder of the export name `target` as this workstation finds it (device and inode);
// nothing where it cannot be reached here.
std::optional<std::pair<dev_t, ino_t>> FolderIdentity(const std::string& target) {
  std::error_code failed;
  const fs::path named = fs::absolute(target, failed);
  if (failed) return std::nullopt;
  const fs::path file = named.filename();
  if (file.empty() || file == "." || file == "..") return std::nullopt;
  // The kernel's own walk: each link followed and each ".." taken where it leads, and a
  // bind mount or a second mount of a disk found as the folder it shows.
  struct stat folder {};
  if (::stat(named.parent_path().c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode)) return std::nullopt;
  return std::pair(folder.st_dev, folder.st_ino);
}

}  // namespace

bool SameExportName(const std::string& a, const std::string& b) {
  if (a == b) return true;
  const std::optional<std::pair<dev_t, ino_t>> folderA = FolderIdentity(a), folderB = FolderIdentity(b);
  if (folderA && folderB) return *folderA == *folderB && fs::path(a).filename() == fs::path(b).filename();
  // A folder this workstation cannot reach (another desk's path): its text is all there is.
  return CanonicalName(a) == CanonicalName(b);
}

namespace {

// The database's locks of every name a run holds for one file.
class HeldNames : public SessionLock {
 public:
  std::vector<std::unique_ptr<SessionLock>> held;
};

}  // namespace

std::unique_ptr<SessionLock> HoldName(const std::string& target, int32_t major, const std::string& source) {
  const WaitShown forRun("another export of " + fs::path(target).filename().string() + " to finish", target, source);
  const std::string recordedName = RecordedName(target);
  // Another name of the file recorded or noted (a bind mount, a link, a ".." of its folder)
  // is held too, so that a mark that waits for a run of that name waits for this one; the
  // names in one order, so that two runs never wait for each other's.
  std::vector<std::string> names{recordedName};
  for (const std::string& name : NamesRecorded(major))
    if (name != recordedName && SameExportName(name, recordedName)) names.push_back(name);
  std::sort(names.begin(), names.end());
  auto held = std::make_unique<HeldNames>();
  for (const std::string& name : names) {
    std::unique_ptr<SessionLock> one = HoldFileName(name, LockWait(), [&](FileLockWait) { forRun.Told(); });
    if (!one) RaiseNameBusy(target, source);
    held->held.push_back(std::move(one));
  }
  return held;
}

namespace {

// The SHA-256 digest of what the open file `fd` holds from where it stands to its end.
std::optional<std::string> DigestOf(int fd, std::string* failure) {
  QCryptographicHash digest(QCryptographicHash::Sha256);
  char block[65536];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n == 0) break;
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (failure) *failure = std::strerror(errno);
      return std::nullopt;
    }
    digest.addData(QByteArrayView(block, n));
  }
  return digest.result().toHex().toStdString();
}

}  // namespace

std::optional<std::string> FileDigest(const fs::path& path, std::string* failure) {
  // Read to be hashed: what a run wrote, what the name holds, or what a run kept aside. A
  // link under the name is no file a run made.
  OpenRefusal refusal;
  const FileDescriptor file = OpenRegularFile(path, O_RDONLY | O_NOFOLLOW, 0, &refusal);
  if (!file) {
    if (failure) *failure = refusal.reason;
    return std::nullopt;
  }
  return DigestOf(file.get(), failure);
}

Settling SettlingOf(const StoppedRun& run) {
  // The name was empty, when the run began, in the folder that held the file recorded under
  // it: that file had left before. Of a file another folder held (another workstation's
  // disk, whatever its name), an empty name in this one says nothing.
  const bool earlierLeft = !run.replacing && run.earlierHere;
  // The database says its file took the name.
  if (run.placed) return earlierLeft ? Settling::TakeAfterTakenAway : Settling::TakeAsWritten;
  if (earlierLeft) return Settling::SetAside;
  // Nothing was under the name on its disk: it kept nothing aside and replaced nothing, so
  // the earlier record is as true as it was before the run.
  if (!run.replacing) return Settling::KeepEarlier;
  if (run.name == OnDisk::EarlierFile) return Settling::KeepEarlier;
  // Past here the earlier file is not under the name, and its own file beside the name
  // tells no more than the rest: a run stopped halfway through taking its file back has it
  // both beside and under the name, and once that one has left and the earlier file kept
  // aside is removed by hand, the folder looks as it does where its file never took the name
  // and the earlier one left. A kept file that is gone may have been removed, never sent.
  switch (run.name) {
    case OnDisk::Unreadable:
    case OnDisk::NoFile:
      return Settling::Refuse;
    case OnDisk::AnotherFile:
      // Neither file is under the name: nothing tells which left. A file no run wrote stays.
      return Settling::Forget;
    case OnDisk::RunsFile:
    case OnDisk::Nothing:
    case OnDisk::EarlierFile:
      break;
  }
  // Its file is under the name, or whichever was there was taken away: the earlier record
  // stands only where its file can go back under the name.
  switch (run.kept) {
    case OnDisk::EarlierFile:
      return Settling::PutBack;
    case OnDisk::Unreadable:
      return Settling::Refuse;
    default:
      return Settling::Forget;
  }
}

bool SameWorkstation(const std::optional<std::string>& writer, const std::string& workstation) {
  if (!writer || writer->empty() || workstation.empty() || writer->size() != workstation.size()) return false;
  return std::equal(writer->begin(), writer->end(), workstation.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

std::string NewExportToken() {
  static constexpr char kDigits[] = "0123456789abcdef";
  // Drawn afresh each time: a generator kept between calls would give a forked copy of the
  // program its parent's tokens, and one seeded from the machine a cloned desk its twin's.
  std::random_device random;
  std::uniform_int_distribution<int> digit(0, 15);
  std::string token(kTokenDigits, '0');
  for (char& c : token) c = kDigits[digit(random)];
  return token;
}

std::optional<std::string> FolderToken(const std::string& target) {
  // Read without waiting and never through a link: a token that cannot be told is none.
  const FileDescriptor file = OpenRegularFile(TokenFile(target), O_RDONLY | O_NOFOLLOW);
  if (!file) return std::nullopt;
  // Only as far as a token and its line end go, and one byte past them: anyone of the
  // folder may leave a file of any size under the name, and this is read inside the name's
  // record transaction.
  char bytes[kTokenDigits + 2];
  size_t read = 0;
  while (read < sizeof bytes) {
    const ssize_t n = ::read(file.get(), bytes + read, sizeof bytes - read);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    read += static_cast<size_t>(n);
  }
  if (read == sizeof bytes || (read == kTokenDigits + 1 && bytes[kTokenDigits] != '\n')) return std::nullopt;
  const std::string token(bytes, std::min(read, kTokenDigits));
  const bool hex = std::all_of(token.begin(), token.end(),
                               [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
  if (token.size() != kTokenDigits || !hex) return std::nullopt;
  return token;
}

bool LeaveFolderToken(const std::string& target, const std::optional<std::string>& token) {
  const fs::path named = TokenFile(target);
  // Whatever is under the name goes (a link, never followed; not a folder), relative to a
  // descriptor of the folder.
  const auto removed = [&] {
    const FileDescriptor folder(::open(FolderOf(named).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return folder && (::unlinkat(folder.get(), named.filename().c_str(), 0) == 0 || errno == ENOENT);
  };
  if (!token) return removed();
  // A new file renamed over the name, so that the folder holds the old token or the new one,
  // whole, at every moment, and whoever made the old one; made as a run's file is, so that a
  // run stopped before the rename leaves a file the next run removes.
  fs::path made;
  const int fd = MakeBeside(target, kPart, made);
  if (fd < 0) {
    removed();
    return false;
  }
  const std::string line = *token + "\n";
  const struct stat self = IdentityOf(fd);
  const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
                       ::fsync(fd) == 0 && RenameEntry(made, self, named).empty();
  if (!written) {
    RemoveEntry(made, self);
    removed();
  }
  ::close(fd);
  return written;
}

namespace {

// Records what the file that took the name `file` carries, written on `workstation` under
// `token`, as `settling` (TakeAsWritten or TakeAfterTakenAway) says: in place of the earlier
// record, or beside it set aside as taken away.
void RecordPlacedFile(Broker& broker, Settling settling, int32_t major, const std::string& file,
                      const std::vector<int32_t>& citations, double sentOn, const std::string& digest,
                      const std::string& workstation, const std::string& token) {
  if (settling == Settling::TakeAfterTakenAway) {
    SetAsideFileSent(broker, major, file);
    AddFileSent(broker, major, file, citations, sentOn, Told());
  } else {
    ReplaceFileSent(broker, major, file, citations, sentOn, Told());
  }
  RecordFileSentDigest(broker, major, file, digest, workstation, token);
}

// What the file `path` is, told by its contents: `run` and `earlier` the digests of the
// stopped run's file and of the file recorded before it. `why` tells why it cannot be read.
OnDisk Look(const fs::path& path, const std::string& run, const std::optional<std::string>& earlier,
            std::string* why = nullptr) {
  struct stat file {};
  if (::lstat(path.c_str(), &file) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return OnDisk::Nothing;
    if (why) *why = std::strerror(errno);
    return OnDisk::Unreadable;
  }
  if (!S_ISREG(file.st_mode)) {
    if (why) *why = NotRegular(file.st_mode).reason;
    return OnDisk::NoFile;
  }
  std::string failure;
  const std::optional<std::string> digest = FileDigest(path, &failure);
  if (!digest) {
    if (why) *why = failure;
    return OnDisk::Unreadable;
  }
  if (*digest == run) return OnDisk::RunsFile;
  if (earlier && *digest == *earlier) return OnDisk::EarlierFile;
  return OnDisk::AnotherFile;
}

// Where the file recorded under a name was written, said of a run in a folder that did not
// hold it (`folder`): a name another workstation shares says who, never which disk.
std::string WrittenOn(const std::optional<std::string>& writer, const std::string& workstation,
                      const std::string& folder) {
  if (!writer || writer->empty()) return "a workstation not recorded";
  if (!SameWorkstation(writer, workstation)) return *writer;
  return *writer + ", but not, as far as it shows, in " + folder +
         " (another workstation of that name, or a folder emptied since)";
}

// Raises error 75 for a file this account cannot read where what it holds decides how a
// stopped run is settled: it names the file and its owner, and what to do.
[[noreturn]] void RaiseUnreadable(const std::string& target, const fs::path& path, const std::string& why,
                                  const std::string& run) {
  const std::string me = AccountName().empty() ? "this account" : "this account (" + AccountName() + ")";
  RaiseCannotWrite(target,
                   path.string() + " belongs to " + OwnerOf(path) + " and " + me + " cannot read it (" + why +
                       "), so what became of the export to it by " + run +
                       " cannot be told. Run this export as that account, or have the file made readable to the "
                       "folder's group, then mark",
                   "Export");
}

// Takes what is recorded of `major` under another name of the file recorded as `recordedName`
// (a path through a link, or a ".." after one) as recorded under it, telling `log`: one file
// has one record, whichever path reached it. A name this workstation cannot resolve (another
// desk's path) compares by its text.
void TakeRecordsOfOtherNames(Broker& broker, int32_t major, const std::string& recordedName,
                             const std::function<void(const std::string&)>& log) {
  for (const std::string& name : NamesRecorded(major)) {
    if (name == recordedName || !SameExportName(name, recordedName)) continue;
    MoveFileRecord(broker, major, name, recordedName);
    log("Took what was recorded under " + name + " as recorded under " + recordedName + ": they name one file");
  }
}

// The export a record describes, in words: "the DMV query export to <name>".
std::string ExportOfRecord(const FileRecord& record) {
  std::string kind;
  switch (record.major) {
    case eProcDMVQuery: kind = "DMV query"; break;
    case eProcLetter: kind = "notice letter"; break;
    case eProcCourtQuery: kind = "court request"; break;
    default: kind = "process " + std::to_string(record.major);
  }
  return "the " + kind + " export to " + record.file;
}

// What became of the files other exports recorded (another process's, or the file's under a
// name of another workstation that this one cannot join to it) that a run of `major` putting
// its file under `target` (recorded as `recordedName`) finds were this folder's, by the token
// the folder held when it began (`folderToken`) or by the contents of the file it replaced
// (`replaced`, where `replacing` and it could be read): a file replaced here never left, so its record
// is forgotten and its citations go with a later export; one whose token the folder held while
// the name was empty was taken away from here, and its citations stay recorded as sent. Each
// is told to `log`. A file of the same contents in a folder this workstation reaches by
// another name is another file, and its record is left alone.
void SettleOtherRecords(Broker& broker, int32_t major, const std::string& recordedName, const std::string& target,
                        const std::optional<std::string>& folderToken, bool replacing,
                        const std::optional<std::string>& replaced,
                        const std::function<void(const std::string&)>& log) {
  std::vector<FileRecord> records;
  if (folderToken) records = FileRecordsOfToken(*folderToken);
  if (replaced) {
    for (const FileRecord& record : FileRecordsOfDigest(*replaced)) {
      if (FolderIdentity(record.file) && !SameExportName(record.file, target)) continue;
      const bool known = std::any_of(records.begin(), records.end(), [&](const FileRecord& r) {
        return r.major == record.major && r.file == record.file;
      });
      if (!known) records.push_back(record);
    }
  }
  for (const FileRecord& record : records) {
    if (record.major == major && record.file == recordedName) continue;
    const std::vector<int32_t> carried = FileSentCitations(record.major, record.file);
    if (carried.empty()) continue;
    const std::string what = "The file recorded for " + ExportOfRecord(record) + ", written on " +
                             (record.writer ? *record.writer : std::string("a workstation not recorded"));
    const std::string count = std::to_string(carried.size()) + (carried.size() == 1 ? " citation" : " citations");
    if (replacing) {
      ForgetFileRecord(broker, record.major, record.file);
      log(what + ", was under " + target + " and this export replaced it, so it never left: its " + count +
          " are no longer recorded as sent and go with a later export");
    } else {
      SetAsideFileSent(broker, record.major, record.file);
      log(what + ", was taken away from " + target + " before this export: its " + count +
          " stay recorded as sent");
    }
  }
}

}  // namespace

std::string SettleStoppedRun(int32_t major, const std::string& target,
                             const std::function<void(const std::string&)>& log) {
  Broker& broker = GetBroker();
  const std::string recordedName = RecordedName(target);
  TakeRecordsOfOtherNames(broker, major, recordedName, log);
  const std::optional<ExportNote> note = ExportNoteOf(major, recordedName);
  if (!note) return {};
  const std::string run = "the run that did not finish (" + (note->account.empty() ? "?" : note->account) + " on " +
                          (note->workstation.empty() ? "?" : note->workstation) + ", " +
                          Locale::Current().DateText(note->startedOn) + ")";

  StoppedRun known;
  known.placed = note->placed;
  known.replacing = note->replacing;
  const std::optional<std::string> writer = FileSentWriter(major, recordedName);
  known.earlierHere = note->earlierHere;
  std::error_code unknown;
  known.fileBeside = !note->part.empty() && fs::is_regular_file(fs::symlink_status(note->part, unknown));
  std::string nameWhy;
  known.name = Look(target, note->digest, note->earlier, &nameWhy);
  // The kept file of the earlier digest, if this disk holds one; else one that cannot be read.
  std::optional<fs::path> keptEarlier;
  std::optional<std::pair<fs::path, std::string>> keptUnread;
  for (const fs::path& kept : LeftoversOf(target, kPrev)) {
    std::string why;
    const OnDisk holds = Look(kept, note->digest, note->earlier, &why);
    if (holds == OnDisk::EarlierFile) {
      keptEarlier = kept;
      break;
    }
    if (holds == OnDisk::Unreadable && !keptUnread) keptUnread.emplace(kept, why);
  }
  known.kept = keptEarlier ? OnDisk::EarlierFile : keptUnread ? OnDisk::Unreadable : OnDisk::Nothing;

  // Where the run replaced a file, which of the two left cannot be told: the earlier record is
  // forgotten and its citations go with a later export. Where the name was empty when the
  // run began in the folder that held the file recorded under it, that file had been taken
  // away before: it stays recorded.
  const bool earlierRecord = !FileSentCitations(major, recordedName).empty();
  const auto forget = [&] { ForgetFileRecord(broker, major, recordedName); };
  const std::string notRecorded = "Did not record " + target + " as written by " + run + ": ";
  const std::string goesWith = ", so the citations it carries go with this export";
  const std::string forgotten =
      earlierRecord ? "; forgot the record of the file recorded under the name before it, whose citations go with "
                      "a later export"
                    : "";
  const std::string ranOn = note->workstation.empty() ? "its workstation" : note->workstation;
  const std::string wroteOn = WrittenOn(writer, note->workstation, "the folder that run used");

  const Settling settling = SettlingOf(known);
  switch (settling) {
    case Settling::TakeAsWritten:
    case Settling::TakeAfterTakenAway:
      RecordPlacedFile(broker, settling, major, recordedName, note->citations, note->startedOn, note->digest,
                       note->workstation, note->token);
      log("Took " + target + " as written by " + run + ": the citations it carries are recorded as sent" +
          (!earlierRecord ? ""
           : settling == Settling::TakeAfterTakenAway
               ? "; the file recorded under the name had been taken away before it and stays recorded as sent"
           : note->replacing ? ""
                             : "; the name was empty on " + ranOn + " when it began, which tells nothing of the file "
                               "recorded under it, written on " + wroteOn + forgotten));
      break;
    case Settling::SetAside:
      SetAsideFileSent(broker, major, recordedName);
      log(notRecorded + "the name was empty when it began, and its record of the file under it was never made" +
          goesWith +
          (earlierRecord ? "; the file recorded under the name had been taken away before it and stays recorded "
                           "as sent"
                         : ""));
      break;
    case Settling::KeepEarlier:
      if (known.fileBeside) {
        std::string since;
        if (known.name == OnDisk::AnotherFile) since = "; the name holds another file since";
        if (known.name == OnDisk::Unreadable) since = "; the name holds a file this account cannot read";
        if (known.name == OnDisk::NoFile) since = "; the name holds no file: " + nameWhy;
        log("Left " + target + " as it was: the file of " + run + " is beside the name, not under it" + since);
      } else if (known.name == OnDisk::EarlierFile || note->replacing) {
        log(notRecorded + "the name holds the file recorded before it" + goesWith);
      } else {
        log(notRecorded + "the name was empty on " + ranOn + " when it began, and the file recorded under it was " +
            "written on " + wroteOn + ", which that run did not touch" + goesWith);
      }
      break;
    case Settling::PutBack: {
      std::string failed;
      const int held = LockNamed(*keptEarlier, true);
      if (held < 0) {
        failed = std::strerror(EAGAIN);
      } else {
        failed = RenameEntry(*keptEarlier, IdentityOf(held), target);
        ::close(held);
        // The file of the record is under the name again, put there in this folder.
        if (failed.empty()) LeaveFolderToken(target, FileSentToken(major, recordedName));
        SyncFolder(target);
      }
      if (!failed.empty()) {
        forget();
        log("Could not put back " + target + " from " + keptEarlier->string() + ", kept by " + run + ": " + failed +
            ". " + notRecorded + "whether its file took the name cannot be told" + goesWith + forgotten);
      } else if (known.name == OnDisk::RunsFile) {
        log("Put back " + target + " from " + keptEarlier->string() + ": the run that replaced it did not finish");
      } else {
        log("Put back " + target + " from " + keptEarlier->string() + ": what was under the name was taken away, " +
            "and nothing shows whether it was the file of " + run +
            "; the record of the file put back stands, and the citations that run's file carries go with this "
            "export");
      }
      break;
    }
    case Settling::Forget:
      forget();
      if (known.name == OnDisk::RunsFile) {
        log(notRecorded + "its file is under the name, but it stopped before it recorded that its file took the "
                          "name, and the file it replaced is not kept" +
            goesWith + forgotten);
      } else if (known.name == OnDisk::Nothing && known.fileBeside) {
        log(notRecorded + "its file is beside the name, nothing is under it and no earlier file is kept: "
                          "whether its file or the one recorded before it left cannot be told" +
            goesWith + forgotten);
      } else if (known.name == OnDisk::AnotherFile) {
        log(notRecorded + "the name holds a file that neither it nor the run before it wrote, which is left there" +
            goesWith + forgotten);
      } else {
        log(notRecorded + "nothing shows that its file took the name" + goesWith + forgotten);
      }
      break;
    case Settling::Refuse:
      if (known.name == OnDisk::NoFile) RaiseCannotWrite(target, nameWhy, "Export");
      if (known.name == OnDisk::Unreadable) RaiseUnreadable(target, target, nameWhy, run);
      RaiseUnreadable(target, keptUnread->first, keptUnread->second, run);
  }
  ClearExportNote(broker, major, recordedName);
  return note->part;
}

void RemoveSettledFiles(const std::string& target, const std::string& stoppedFile,
                        const std::function<void(const std::string&)>& log) {
  std::error_code ignored;
  // No note of the name stands now, so none of these tells anything any more: the kept
  // files, and the file of the run that stopped.
  std::vector<fs::path> left = LeftoversOf(target, kPrev);
  if (!stoppedFile.empty()) left.emplace_back(stoppedFile);
  for (const fs::path& file : left) {
    const int held = LockNamed(file, true);
    if (held >= 0) {
      RemoveHeld(file, held, log);
      continue;
    }
    // One this account may not open (another account's, under a umask that keeps the group
    // out) is no run's: the name's locks, held here, keep every other run of it away.
    const int error = errno;
    if ((error == EACCES || error == EPERM) && fs::is_regular_file(fs::symlink_status(file, ignored)))
      RemoveHeld(file, -1, log);
  }
}

void RefuseUnfinishedExports(int32_t major, const std::string& source) {
  for (const std::string& file : NamesOfMark(major)) {
    const std::string forWhat = AnotherExportOf(file);
    const WaitShown shown(forWhat, WaitShown::Stopped{MarkCancelled(forWhat)}, source);
    if (!WaitForFileLock(file, LockWait(), [&](FileLockWait) { shown.Told(); })) RaiseMarkNameBusy(file, source);
  }
  // Read again once no run of them is between its note and its record: a run that finished
  // has cleared its own.
  for (const ExportNote& note : ExportNotes(major)) {
    if (FileNameHeldElsewhere(note.file)) RaiseMarkNameBusy(note.file, source);
    RaiseUnfinished(note, source);
  }
}

namespace {

// When the file `file` (as fstat tells it) was last written, in the clerk's date form; empty
// when that cannot be told.
std::string WrittenAt(const struct stat& file) {
  struct tm local {};
  const time_t when = file.st_mtime;
  if (::localtime_r(&when, &local) == nullptr) return {};
  return Locale::Current().DateText(DateSerial(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
                                    TimeSerial(local.tm_hour, local.tm_min, local.tm_sec));
}

// Who a record says wrote its file: "<workstation> (the export to <name>)".
std::string WriterOf(const FileRecord& record) {
  return (record.writer ? *record.writer : std::string("a workstation not recorded")) + " (its export to " +
         record.file + ")";
}

// A mark that finds, under the name `file` of `major`, something else than the file whose
// citations are recorded as sent under it: `found` says what, and who wrote it.
[[noreturn]] void RaiseNotTheFileRecorded(int32_t major, const std::string& file, const std::string& found,
                                          const std::string& source) {
  const std::optional<std::string> writer = FileSentWriter(major, file);
  throw Error(err::PathFileAccess,
              "Cannot mark: " + found + ", not the file written on " +
                  (writer && !writer->empty() ? *writer : std::string("a workstation not recorded")) +
                  " whose citations are recorded as sent under that name. Nothing was marked: those citations may "
                  "never have been sent. Export again, then mark.",
              source);
}

// What the name of a file recorded for a mark shows on this workstation.
enum class FileOfMark {
  // The file recorded, or nothing that tells otherwise: its citations move.
  Carries,
  // A folder this workstation does not reach by that name.
  NotReached,
  // A name where this workstation cannot see the file leave: empty, in a folder that keeps no
  // token of it; or holding, or last given, another process's file.
  NotSeen,
};

// What LookAtFileOfMark finds, and what it sees in words where the file does not vouch.
struct Looked {
  FileOfMark what = FileOfMark::Carries;
  std::string seen;
};

// Looks at the file recorded under `file` of `major` as this workstation finds it, through one
// descriptor and by its contents, never by the name's text; raises RaiseNotTheFileRecorded's
// error where it shows another file of the same process, or one no export recorded.
Looked LookAtFileOfMark(int32_t major, const std::string& file, const std::string& source) {
  const fs::path path(file);
  struct stat folder {};
  if (::stat(FolderOf(path).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))
    return {FileOfMark::NotReached, "its folder " + FolderOf(path).string() + " is not there"};
  const std::optional<std::string> recorded = FileSentDigest(major, file);
  const std::optional<std::string> token = FileSentToken(major, file);
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0) {
    if (errno != ENOENT && errno != ENOTDIR)
      return {FileOfMark::NotReached, "its name cannot be looked at (" + std::string(std::strerror(errno)) + ")"};
    // Nothing under the name: the file left it (a transfer job took it) where the folder's
    // token is the record's, since this folder then held it last. A record made before
    // digests were kept has nothing else to tell it by.
    const std::optional<std::string> here = FolderToken(file);
    if (token && here == token) return {};
    if (!recorded) return {};
    if (!here)
      return {FileOfMark::NotSeen, "nothing is under that name, and its folder keeps no note of which file left it"};
    std::vector<FileRecord> same, other;
    for (const FileRecord& record : FileRecordsOfToken(*here)) (record.major == major ? same : other).push_back(record);
    if (!same.empty())
      RaiseNotTheFileRecorded(major, file,
                              "the last file put under " + file + " was written on " + WriterOf(same.front()) +
                                  " and has left it since",
                              source);
    if (!other.empty())
      return {FileOfMark::NotSeen, "nothing is under that name, and its folder's note is of a later file, " +
                                       ExportOfRecord(other.front()) + " written on " +
                                       (other.front().writer ? *other.front().writer : "a workstation not recorded")};
    return {FileOfMark::NotSeen, "nothing is under that name, and its folder's note is of a file no record describes"};
  }
  if (!S_ISREG(named.st_mode))
    RaiseNotTheFileRecorded(major, file, file + " holds no file (" + NotRegular(named.st_mode).reason + ")", source);
  // A file recorded before contents were kept, or one this account cannot read, tells
  // nothing: the record stands.
  if (!recorded) return {};
  const FileDescriptor held = OpenRegularFile(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
  struct stat opened {};
  if (!held || ::fstat(held.get(), &opened) != 0) return {};
  const std::optional<std::string> digest = DigestOf(held.get(), nullptr);
  if (!digest || *digest == *recorded) return {};
  const std::string holds = *digest;
  const std::string owner = AccountOf(opened.st_uid);
  const std::string at = WrittenAt(opened);
  const std::string byWhom = " by " + owner + (at.empty() ? "" : " at " + at);
  std::string who;
  std::optional<FileRecord> ofAnother;
  for (const FileRecord& record : FileRecordsOfDigest(holds)) {
    if (record.major == major && record.file == file) continue;
    if (record.major != major) {
      if (!ofAnother) ofAnother = record;
      continue;
    }
    who = "written on " + WriterOf(record) + byWhom;
    break;
  }
  // Another process's export put its file under the name since: it would have released this
  // record had it replaced this file, so this one left before it, or was never here.
  if (who.empty() && ofAnother)
    return {FileOfMark::NotSeen, "the name holds the file of " + ExportOfRecord(*ofAnother) + ", written on " +
                                     (ofAnother->writer ? *ofAnother->writer : "a workstation not recorded")};
  if (who.empty()) who = "written" + byWhom + ", which no export recorded";
  RaiseNotTheFileRecorded(major, file, file + " holds a file " + who, source);
}

// The record under `file` of `major` as a file in doubt, `citations` those of it that still
// wait to be sent, `seen` what this workstation sees.
FileInDoubt InDoubt(int32_t major, const std::string& file, std::vector<int32_t> citations, const std::string& seen) {
  FileInDoubt doubt;
  doubt.file = file;
  doubt.citations = std::move(citations);
  doubt.digest = FileSentDigest(major, file);
  doubt.token = FileSentToken(major, file);
  doubt.writtenOn = FileSentOn(major, file).value_or(0);
  doubt.seen = seen;
  return doubt;
}

// Whether the clerk's word on `asked` holds for the record as it is `now`: the same file,
// none of whose citations waiting to be sent was left out of the question (one paid since
// has left the record, and the answer still holds for the others).
bool AnswerHolds(const FileInDoubt& asked, const FileInDoubt& now) {
  return asked.file == now.file && asked.digest == now.digest && asked.token == now.token &&
         std::includes(asked.citations.begin(), asked.citations.end(), now.citations.begin(), now.citations.end());
}

std::string Citations(size_t n) { return std::to_string(n) + (n == 1 ? " citation" : " citations"); }

// The question a mark asks of a file in doubt: what is known, and whether it was sent. It
// counts only the citations the mark would move (one paid since is none of them).
std::string QuestionOf(const FileInDoubt& doubt) {
  const std::string when = doubt.writtenOn > 0 ? " at " + Locale::Current().DateText(doubt.writtenOn) : "";
  return doubt.file + " was written on this workstation (" + WorkstationName() + ")" + when + " and carries " +
         Citations(doubt.citations.size()) +
         " still to be marked as sent, but this workstation cannot see that it left: " + doubt.seen +
         ".\n\nWere those " + Citations(doubt.citations.size()) +
         " sent?\n\nYes marks them as sent. No leaves them for the next export.";
}

}  // namespace

std::vector<FileInDoubt> FilesInDoubt(int32_t major, const std::string& stillToSend) {
  std::vector<FileInDoubt> doubts;
  // A mark that will refuse asks nothing: another export of one of its names is not settled.
  if (!ExportNotes(major).empty()) return doubts;
  const std::vector<std::string> files = FilesSent(major);
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& file = files[i];
    // The file is looked at first, its citations read only where it is in doubt: a file that
    // vouches for them, or another workstation's, asks nothing whatever they are.
    Looked looked;
    bool refused = false;
    try {
      looked = LookAtFileOfMark(major, file, "Mark");
    } catch (const Error&) {
      refused = true;
    }
    ReportProgress(i + 1, files.size());
    if (!refused && (looked.what == FileOfMark::Carries || !SameWorkstation(FileSentWriter(major, file), WorkstationName())))
      continue;
    // A file none of whose citations waits to be sent any more (paid, voided, moved on) is
    // settled by the mark without a look: there is nothing left to ask about.
    std::vector<int32_t> toSend = FileCitationsToSend(major, file, stillToSend);
    if (toSend.empty()) continue;
    if (refused) return {};  // the mark refuses, in its transaction, and asks nothing
    doubts.push_back(InDoubt(major, file, std::move(toSend), looked.seen));
  }
  return doubts;
}

MarkScope CheckFilesOfMark(int32_t major, const std::string& source, const std::vector<ClerkSaid>& said) {
  MarkScope scope;
  std::vector<int32_t> vouched, unreached;
  for (const std::string& file : FilesSent(major)) {
    const std::vector<int32_t> carried = FileSentCitations(major, file, Told());
    const Looked looked = LookAtFileOfMark(major, file, source);
    if (looked.what == FileOfMark::Carries) {
      vouched.insert(vouched.end(), carried.begin(), carried.end());
      continue;
    }
    const std::optional<std::string> writer = FileSentWriter(major, file);
    const std::string left = "Left " + Citations(carried.size()) + " recorded as sent in " + file + " unmarked: ";
    const auto leave = [&](const std::string& why) {
      scope.left.push_back(left + why);
      scope.leftCarried.push_back(carried);
    };
    if (SameWorkstation(writer, WorkstationName())) {
      // Only the clerk's word on this very record moves its citations.
      const FileInDoubt now = InDoubt(major, file, carried, looked.seen);
      const auto answer = std::find_if(said.begin(), said.end(), [&](const ClerkSaid& a) { return AnswerHolds(a.file, now); });
      if (answer != said.end() && answer->sent) {
        vouched.insert(vouched.end(), carried.begin(), carried.end());
        scope.confirmed.push_back(file);
        continue;
      }
      unreached.insert(unreached.end(), carried.begin(), carried.end());
      if (answer != said.end()) {
        scope.released.push_back(file);
        leave("the clerk said they were not sent (" + looked.seen +
                             "), so they are no longer recorded as sent and go with the next export. Export again, "
                             "then mark.");
      } else {
        leave(looked.seen + ", and the clerk was not asked of this file as it is now. Mark "
                                                  "again.");
      }
      continue;
    }
    unreached.insert(unreached.end(), carried.begin(), carried.end());
    const std::string on = writer && !writer->empty() ? *writer : std::string("the workstation that wrote it");
    if (looked.what == FileOfMark::NotReached) {
      leave("this workstation does not reach that name, so it cannot look at the file. Mark "
                                  "on " + on + ", or on a workstation that reaches it by that name.");
    } else {
      leave("the file was written on " + on + ", and this workstation cannot see that it left (" +
                           looked.seen + "; the name may be on another workstation's disk). Mark on " + on +
                           " once the file has left, or export them again.");
    }
  }
  // A citation a file not reached carries moves only where another file that is there (or
  // one taken away) carries it too; one no file carries (a printed letter's) moves.
  for (const std::string& name : NamesRecorded(major)) {
    const std::vector<int32_t> away = FileSentCitations(major, TakenAwayName(name), Told());
    vouched.insert(vouched.end(), away.begin(), away.end());
  }
  std::sort(vouched.begin(), vouched.end());
  std::sort(unreached.begin(), unreached.end());
  for (int32_t citation : ProcessSentCitations(major, Told())) {
    if (std::binary_search(unreached.begin(), unreached.end(), citation) &&
        !std::binary_search(vouched.begin(), vouched.end(), citation)) {
      scope.unmarked.push_back(citation);
      continue;
    }
    scope.citations.push_back(citation);
  }
  return scope;
}

std::unique_ptr<BrokerTransaction> BeginMark(int32_t major, const std::string& source) {
  // A run of one of the names between its note and its record is waited for before the
  // transaction begins, while this mark holds nothing it needs (on SQLite the write lock
  // is the whole database's, and its record waits for it).
  for (const std::string& file : NamesOfMark(major)) {
    const std::string forWhat = AnotherExportOf(file);
    const WaitShown shown(forWhat, WaitShown::Stopped{MarkCancelled(forWhat)}, source);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(std::max(LockWait(), 1));
    while (FileNameHeldElsewhere(file)) {
      if (std::chrono::steady_clock::now() >= deadline) RaiseMarkNameBusy(file, source);
      shown.Now();
    }
  }
  std::unique_ptr<BrokerTransaction> transaction;
  {
    const WaitShown forDatabase("the database", WaitShown::Stopped{MarkCancelled("the database")}, source);
    try {
      transaction = BeginWaitingForWriters(GetBroker(), [&](FileLockWait) { forDatabase.Told(); });
    } catch (const DatabaseBusy&) {
      throw Error(err::PathFileAccess, MarkDatabaseBusy(), source);
    }
  }
  RefuseUnfinishedExports(major, source);
  return transaction;
}

MarkScope RunMark(int32_t major, const std::string& source, const std::string& stillToSend,
                  const std::function<void(BrokerTransaction&, const std::vector<int32_t>&)>& writes) {
  const auto connection = LibraryState::Current().RequireConnection();
  const Dialect& dialect = Dialect::For(*connection);
  // Rows another change holds are waited for as long as any statement waits for another
  // program's lock (the connection's lock wait, where it is the shorter), not the time-out of
  // a statement that merely runs long.
  const int32_t timeout = connection->LockTimeout > 0 && (connection->CommandTimeout <= 0 ||
                                                          connection->LockTimeout < connection->CommandTimeout)
                              ? connection->LockTimeout
                              : connection->CommandTimeout;
  // The clerk is asked before the transaction, which asks nothing; the answers hold only
  // for the records they were given about.
  std::vector<ClerkSaid> said;
  ReportStretch(clsProcessBase::kLookingAtFilesStretch);
  std::vector<FileInDoubt> doubts;
  {
    StoppableStretch stoppable(kMarkStoppable, kMarkStopped, source);
    doubts = FilesInDoubt(major, stillToSend);
  }
  for (const FileInDoubt& doubt : doubts) {
    const int32_t answer = UI().MsgBox(QString::fromStdString(QuestionOf(doubt)),
                                       vbYesNo | vbQuestion | vbDefaultButton2, QString());
    said.push_back({doubt, answer == vbYes});
  }
  const auto start = std::chrono::steady_clock::now();
  // Said from the first row another change holds until the mark ends either way.
  std::optional<WaitShown> forRows;
  for (;;) {
    {
      const std::unique_ptr<BrokerTransaction> transaction = BeginMark(major, source);
      try {
        // A row another change holds stops the statement after a short wait, instead of
        // holding the program until the time-out: the whole mark is undone and tried again.
        transaction->WaitBrieflyForLocks(static_cast<int32_t>(kRowLockTry.count()));
        // Up to its commit the clerk may stop it, which undoes it whole. A try after a row
        // another change held is still the wait for the database the dialog says, and a stop
        // in it says so.
        std::optional<StoppableStretch> stoppable;
        if (forRows) {
          stoppable.emplace("Waiting for the database", MarkCancelled("the database"), source);
        } else {
          stoppable.emplace(kMarkStoppable, kMarkStopped, source);
        }
        // What no longer waits to be sent (paid, voided, moved on by another step) leaves
        // the records first: a file with nothing left in it is neither looked at, asked
        // about nor told as left, on any workstation.
        ReportStretch(clsProcessBase::kClearingSettledStretch);
        ForgetSettledSent(GetBroker(), major, stillToSend, Told());
        // What the files under the names show, looked at under their locks.
        ReportStretch(clsProcessBase::kReadingSentStretch);
        MarkScope scope = CheckFilesOfMark(major, source, said);
        for (const std::string& file : scope.released) ForgetFileRecord(GetBroker(), major, file);
        writes(*transaction, scope.citations);
        // A file the clerk said was sent left: what it carries that this mark did not move
        // (another state's, for that state's own mark) stays recorded as sent, set aside as
        // taken away, so that no later mark asks about it again.
        for (const std::string& file : scope.confirmed)
          if (!FileSentCitations(major, file).empty()) SetAsideFileSent(GetBroker(), major, file);
        stoppable.reset();
        // The commit is one call the window cannot be drawn in: its words are drawn first.
        ReportStretch(clsProcessBase::kSavingStretch);
        transaction->Commit();
        return scope;
      } catch (const Error& e) {
        transaction->Rollback();
        if (!dialect.IsLockTimeout(e)) throw;
      } catch (...) {
        transaction->Rollback();
        throw;
      }
    }
    if (timeout > 0 && std::chrono::steady_clock::now() - start >= std::chrono::seconds(timeout))
      throw Error(err::PathFileAccess, MarkDatabaseBusy(), source);
    if (!forRows) forRows.emplace("the database", WaitShown::Stopped{MarkCancelled("the database")}, source);
    forRows->Now();
  }
}

std::string MarkFailure(const Error& error) {
  const auto* database = dynamic_cast<const ado::DatabaseError*>(&error);
  if (!database) return error.description();
  const auto connection = LibraryState::Current().SharedConnection;
  // A statement that waited for another change until the time-out: the server's words
  // ("canceling statement due to statement timeout", "database is locked") say neither
  // what held it nor what to do.
  const bool waitedOut =
      database->sqlState() == "57014" || (connection && Dialect::For(*connection).IsLockTimeout(error));
  return waitedOut ? MarkDatabaseBusy() : error.description();
}

void SetExportStopHook(std::function<void(const char*)> hook) { StopHook() = std::move(hook); }

void ExportStopPoint(const char* point) {
  if (StopHook()) StopHook()(point);
}

void SyncFolder(const fs::path& path) {
  const int fd = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace process

// One run of a name at a time, here and on every workstation: from the look at what the name
// holds to the commit of the record, the run holds the name's lock in its folder and in the
// database (across its transactions). Before its file takes the name, the run commits a note
// of the replace under way; once the file has taken the name (the earlier one kept aside), a
// commit of its own says so in the note; then the transaction that records what its file
// carries (the record of the earlier file forgotten, the new file and its digest recorded)
// clears the note. A run that fails or is stopped before that commit leaves the earlier
// record; one stopped after its note leaves the note too, which tells every workstation, from
// the database alone, that the name may hold a file its record does not describe: a mark
// refuses while it stands (RefuseUnfinishedExports), and the next run of the name settles it
// first (SettleStoppedRun), recording what the run's file carries only when the note says the
// file took the name, and keeping the earlier record only where the file it describes is, or
// goes back, under the name (or never left it); the files kept beside the name go only once
// that settlement is committed. When nothing is under the name in this folder and the
// folder's token says it held the file recorded under the name, that file was taken away
// and its citations are set aside, still recorded, in the record's transaction; of a file
// the folder does not show it held (another disk's, whatever its workstation's name) an
// empty name here says nothing, and its record is forgotten (SettlingOf decides both, as it
// does for a run that stopped). The run's token takes the folder's once its file takes the
// name, and goes with the file's record.
bool clsProcessBase::PutExportInPlace(process::ExportTemp& file, int32_t major, const std::vector<int32_t>& sent,
                                      const std::string& caption, const std::string& source) {
  namespace fs = std::filesystem;
  const std::string& target = file.target();
  const std::string recordedName = process::RecordedName(target);
  file.Finish();
  std::string unread;
  const std::optional<std::string> digest = process::FileDigest(file.path(), &unread);
  if (!digest) process::RaiseCannotWrite(target, unread, source);
  process::ExportStopPoint("written");

  std::optional<process::NameLock> folderLock;
  std::unique_ptr<SessionLock> held;
  std::unique_ptr<BrokerTransaction> transaction;
  try {
    folderLock.emplace(target, source);
    held = process::HoldName(target, major, source);
    transaction = process::BeginNameRecord(target, recordedName, source);
  } catch (const process::CancelledWait& cancelled) {
    // The clerk stopped a wait for a lock: nothing is in place or recorded, and the run
    // says so as a failed record does.
    StepFailed(cancelled.description());
    process::ShowProcessError(cancelled.description(), caption);
    AddLog(cancelled.description());
    return false;
  }

  // A database error: rolled back, recorded, logged and shown once the database is free.
  std::string description;
  const auto recorded = [&](const std::function<void()>& writes) {
    try {
      writes();
      if (transaction->RequestFailed()) throw Error(err::ObjectRequired, transaction->TakeRequestFailure(), "Process");
      return true;
    } catch (const Error& e) {
      description = e.description();
    } catch (const std::exception& e) {
      description = e.what();
    }
    transaction->Rollback();
    return false;
  };
  const auto failed = [&](const std::string& what) {
    StepFailed(description);
    process::ShowProcessError(description, caption);
    AddLog(Results() + " " + what);
    return false;
  };
  // The note of a run that goes no further than its rename is its own to clear, in a wait
  // for the database the run dialog shows and the clerk can stop; where the database
  // refuses, or the clerk stops the wait, the note stays and the next run of the name
  // settles it. With `wait` false, one try: after the clerk has stopped a wait, the run
  // waits no more.
  const auto beginAgain = [&](bool wait) {
    if (wait) return process::BeginNameRecord(target, recordedName, source);
    struct Busy {};
    std::unique_ptr<BrokerTransaction> begun;
    try {
      begun = BeginWithFileLock(GetBroker(), recordedName, 1, [](FileLockWait) { throw Busy{}; });
    } catch (const Busy&) {
    }
    if (!begun) throw std::runtime_error("The database is busy.");
    return begun;
  };
  const auto clearNote = [&](bool wait) {
    try {
      const std::unique_ptr<BrokerTransaction> clearing = beginAgain(wait);
      ClearExportNote(GetBroker(), major, recordedName);
      clearing->Commit();
      return true;
    } catch (const std::exception&) {
      AddLog("The note of this run could not be cleared: the next export of " + target + " settles it.");
      return false;
    }
  };

  // A run of the name stopped after its note: settled first, so that what follows replaces
  // the file the record describes. The settlement is committed with this run's note and is
  // true by itself, whatever becomes of this run.
  const auto log = [this](const std::string& line) { AddLog(line); };
  std::string stoppedFile;
  if (!recorded([&] { stoppedFile = process::SettleStoppedRun(major, target, log); }))
    return failed("The new file was removed.");

  std::error_code missing;
  const fs::file_status status = fs::symlink_status(target, missing);
  const bool replacing = fs::exists(status);
  if (replacing && !fs::is_regular_file(status)) {
    struct stat named {};
    const bool told = ::lstat(target.c_str(), &named) == 0;
    process::RaiseCannotWrite(target, told ? NotRegular(named.st_mode).reason : std::strerror(errno), source);
  }

  // What the file this run replaces holds, read under the name's lock: another export's record
  // of it is settled with this run's record.
  const std::optional<std::string> replacedDigest =
      replacing ? process::FileDigest(target) : std::optional<std::string>();

  std::optional<process::EarlierFile> earlier;
  const auto dropEarlier = [&] {
    if (earlier) earlier->Remove();
  };
  ExportNote note;
  note.file = recordedName;
  note.digest = *digest;
  note.part = file.path().string();
  note.replacing = replacing;
  note.citations = sent;
  std::sort(note.citations.begin(), note.citations.end());
  note.citations.erase(std::unique(note.citations.begin(), note.citations.end()), note.citations.end());
  note.workstation = WorkstationName();
  note.account = AccountName();
  note.startedOn = Clock::Now();
  note.token = process::NewExportToken();
  // What this folder held before the run, read under the name's lock in the folder: whether
  // it held the file recorded under the name is the run's to note, since its own token takes
  // the folder's place once its file takes the name; and a run that takes its file back
  // leaves the folder's token as it found it.
  const std::optional<std::string> folderToken = process::FolderToken(target);
  // From the note (one statement) to the record, which forgets what the file it replaces
  // carried and records what this one carries, telling the bar after each statement.
  ShowStretch(kRecordingSentStretch);
  const bool noted = recorded([&] {
    note.earlier = FileSentDigest(major, recordedName);
    const std::optional<std::string> recordToken = FileSentToken(major, recordedName);
    note.earlierHere = recordToken && folderToken == recordToken;
    NoteExportUnderWay(GetBroker(), major, note);
    transaction->Commit();
  });
  if (!noted) return failed(replacing ? "The earlier file was kept." : "The new file was removed.");
  // No note of the name stands but this run's: what stopped runs kept beside it has told
  // what it could.
  process::RemoveSettledFiles(target, stoppedFile, log);

  process::ExportStopPoint("forgotten");

  try {
    if (replacing) earlier.emplace(target, source);
  } catch (...) {
    clearNote(true);
    throw;
  }
  if (const std::string renamed = file.TakeName(); !renamed.empty()) {
    dropEarlier();
    clearNote(true);
    process::RaiseCannotWrite(target, renamed, source);
  }
  // Where the token cannot be left, the folder holds none, and then speaks for no file.
  process::LeaveFolderToken(target, note.token);
  process::SyncFolder(target);
  process::ExportStopPoint("renamed");

  // After the rename, a failure takes the file back. A note that says the file is placed is
  // first made to say otherwise, so that it never says so of a file the name no longer
  // holds; where the database refuses that, the file stays under the name with its note,
  // which the next run of the name settles by taking it as written. A note that does not say
  // so needs no database: the files go back on disk first (this run's file beside the name
  // again, the earlier one under it, or nothing where nothing was), and the note is cleared
  // after where the database lets it. One that stays finds this run's file beside the name,
  // which tells the next run that the name holds what it held. Answers what became of it
  // and whether the name is as it was.
  bool placedNoted = false;
  struct TakenBack {
    std::string said;
    bool asItWas = false;
    bool noteStays = false;
  };
  const auto takeBack = [&](bool wait) -> TakenBack {
    if (placedNoted) {
      try {
        const std::unique_ptr<BrokerTransaction> unplacing = beginAgain(wait);
        SetExportNotePlaced(GetBroker(), major, recordedName, false);
        unplacing->Commit();
        placedNoted = false;
      } catch (const std::exception&) {
        return {"The new file was left under the name: the next export of " + target + " settles it.", false, true};
      }
    }
    const std::string beside = file.path().string();
    const bool kept = ::link(target.c_str(), beside.c_str()) == 0;
    if (kept) process::ExportStopPoint("linked");
    // Only this run's file leaves the name, and only the kept earlier file takes it back.
    const std::string undone = earlier ? earlier->PutBack(target) : file.RemoveFrom(target);
    if (!undone.empty() && kept) file.RemoveFrom(beside);
    if (undone.empty()) process::LeaveFolderToken(target, folderToken);
    process::SyncFolder(target);
    // The note stays: the name holds this run's file, and the earlier one is still kept.
    if (!undone.empty()) return {"The new file could not be taken back: " + undone, false, true};
    const bool cleared = clearNote(wait);
    if (cleared && kept) {
      file.RemoveFrom(beside);
      process::SyncFolder(target);
    }
    return {earlier ? "The earlier file was put back." : "The new file was removed.", true, !cleared};
  };
  // Each of the two commits takes the name's database lock as the note's did; one that
  // cannot be begun takes the file back too. A wait the clerk stops ends the run with a box
  // that says what is under the name now, and what to do.
  const auto begin = [&]() -> bool {
    try {
      transaction = process::BeginNameRecord(target, recordedName, source);
      return true;
    } catch (const process::CancelledWait& cancelled) {
      const TakenBack back = takeBack(false);
      std::string said = cancelled.description();
      const std::string asItWas = " is as it was.";
      said.erase(said.rfind("; nothing was recorded"));
      if (back.asItWas) {
        said += "; nothing was recorded and " + target + asItWas;
        if (back.noteStays)
          said += " The database still notes this run, so a mark refuses until the next export of " + target +
                  " has settled it: export again before you mark.";
      } else if (placedNoted) {
        said += "; " + target + " holds this run's file, which the database says took the name but does not yet "
                "record as sent: export again before you mark, and that export records what it carries.";
      } else {
        said += "; nothing was recorded, but " + target + " holds this run's file, which could not be taken back (" +
                back.said + "): do not send it; export again before you mark.";
      }
      StepFailed(said);
      process::ShowProcessError(said, caption);
      AddLog(said);
      return false;
    } catch (...) {
      // The database kept the run waiting as long as any write waits: one more try at most.
      AddLog(takeBack(false).said);
      throw;
    }
  };

  // The database says, in a commit of its own, that the file took the name: from then on its
  // citations are recorded as sent even when the run stops before its record.
  if (!begin()) return false;
  if (!recorded([&] {
        SetExportNotePlaced(GetBroker(), major, recordedName, true);
        transaction->Commit();
      }))
    return failed(takeBack(true).said);
  placedNoted = true;
  process::ExportStopPoint("placed");

  if (!begin()) return false;
  // Whether the file recorded under the name had left is decided as for a run that stopped
  // here, now: an empty name on this disk speaks only for a file this workstation wrote.
  std::string forgotOther;
  const bool written = recorded([&] {
    // Up to its commit the clerk may stop it, which undoes it and takes the file back.
    std::optional<StoppableStretch> stoppable(std::in_place, "Cancel stops the export; nothing is recorded.",
                                              "Cancelled; nothing of this export was recorded.", source);
    process::StoppedRun finished;
    finished.placed = true;
    finished.replacing = replacing;
    const std::optional<std::string> writer = FileSentWriter(major, recordedName);
    finished.earlierHere = note.earlierHere;
    const process::Settling settling = process::SettlingOf(finished);
    if (!replacing && settling == process::Settling::TakeAsWritten &&
        !FileSentCitations(major, recordedName).empty())
      forgotOther = process::WrittenOn(writer, note.workstation, "this folder");
    process::SettleOtherRecords(GetBroker(), major, recordedName, target, folderToken, replacing, replacedDigest,
                                log);
    process::RecordPlacedFile(GetBroker(), settling, major, recordedName, sent, Clock::Now(), *digest,
                              note.workstation, note.token);
    ClearExportNote(GetBroker(), major, recordedName);
    stoppable.reset();
    // The commit is one call the window cannot be drawn in: its words are drawn first.
    ShowStretch(kSavingChangesStretch);
    transaction->Commit();
  });
  if (!written) return failed(takeBack(true).said);
  if (!forgotOther.empty())
    AddLog("The file recorded under " + target + " before this export was written on " + forgotOther +
           ", and an empty name here tells nothing of it: its citations are no longer recorded as sent and go "
           "with a later export");
  transaction.reset();
  process::ExportStopPoint("recorded");
  dropEarlier();
  return true;
}

}  // namespace tw
