// An export file written beside its name and put in place so that what the database records
// as sent is what the file under the name holds, whatever point a run is stopped at.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/Error.h"

namespace tw {
class BrokerTransaction;
class SessionLock;
}

namespace tw::process {

/// The file an export writes, beside its name (".<name>.part-XXXXXX") until it is whole:
/// readable and writable by its owner and the folder's group as far as the umask allows
/// (0660 less the umask) and by no other account, since it holds names and addresses, so
/// that every clerk account of the group can replace and mark it; and locked (flock) until it
/// has taken its name, so that no other run takes it for a leftover. Removed when the object
/// goes, unless it has taken its name.
class ExportTemp {
 public:
  /// Makes the file; raises error 75 naming `target` when it cannot be made.
  explicit ExportTemp(const std::string& target);
  ~ExportTemp();
  ExportTemp(const ExportTemp&) = delete;
  ExportTemp& operator=(const ExportTemp&) = delete;

  /// Appends the bytes; raises error 75 when they cannot be written.
  void Write(std::string_view bytes);
  /// Flushes the file to the disk and closes it (the lock stays); raises error 75 when
  /// that fails.
  void Finish();
  /// The name it will take.
  const std::string& target() const { return target_; }
  const std::filesystem::path& path() const { return path_; }
  /// Gives the file its name, in one step over whatever the name holds, only while the file
  /// beside the name is still this one (another account of the folder may have put its own
  /// there); then nothing is left to remove, and the lock goes. Answers why not, else nothing.
  std::string TakeName();
  /// Once it has taken its name: removes `name` (the name, or a second name of it beside the
  /// name) while it is this file, never another put under it. Answers why not, else nothing.
  std::string RemoveFrom(const std::filesystem::path& name) const;

 private:
  std::string target_;
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  int lock_ = -1;
  bool placed_ = false;
  std::pair<dev_t, ino_t> placedAs_{};  // the file that took the name (device and inode)
};

/// The file under an export's name kept beside it (".<name>.prev-XXXXXX") while the new file
/// takes the name, so that it can be put back; locked like ExportTemp while the object lives.
/// The object leaves the file where it is: the run removes it or puts it back. Where it must
/// be a copy, the copy takes ExportTemp's mode.
class EarlierFile {
 public:
  /// Keeps the file `target` (a second link to it, else a copy); raises error 75 naming
  /// `target`, with `source`, when it cannot be kept.
  EarlierFile(const std::string& target, const std::string& source);
  ~EarlierFile();
  EarlierFile(const EarlierFile&) = delete;
  EarlierFile& operator=(const EarlierFile&) = delete;

  const std::filesystem::path& path() const { return path_; }
  /// Puts the kept file back under `target`, in one step over whatever is there, while it is
  /// still the file kept beside it; answers why not, else nothing.
  std::string PutBack(const std::string& target) const;
  /// Removes the kept file while it is still under its name beside it; answers why not.
  std::string Remove() const;

 private:
  std::filesystem::path path_;
  int lock_ = -1;
};

/// The lock a run holds on its file name in the name's folder, from the check of what the
/// name holds to the commit of its record, so that runs of one name on this and other
/// workstations sharing the folder go one at a time: a file ".<name>.lock" beside it, locked
/// (flock) while the object lives and removed when it goes. The file is made with
/// ExportTemp's mode and opened read-only where this account may not write it, so that any
/// account of the folder's group takes the lock and no other account can hold it; one that
/// this account may not even read and that no process holds (a leftover) is removed.
/// Anything but a regular file under its name (a named pipe, a link, a folder) is refused
/// without being opened. Where the file system refuses locks the run goes on unlocked here
/// (the database's lock on the name still holds).
class NameLock {
 public:
  /// Takes the lock, waiting for another run at most ExportLockWait() seconds while the run
  /// dialog says so (ReportWaiting); raises error 75 naming `target`, with `source`, when
  /// that run still holds it then, and naming the lock file too when that cannot be used;
  /// CancelledWait when the clerk stops the wait.
  NameLock(const std::string& target, const std::string& source);
  ~NameLock();
  NameLock(const NameLock&) = delete;
  NameLock& operator=(const NameLock&) = delete;

 private:
  std::filesystem::path path_;
  int lock_ = -1;
};

/// Begins the transaction that records the export file `target` (recorded under its full
/// name `recordedName`), holding the name's lock in the database (BeginWithFileLock) while
/// the run dialog says what it waits for. Raises error 75 naming `target`, with `source`:
/// RaiseNameBusy when another run of the name still holds it after ExportLockWait(), and a
/// message naming the database as busy when another writer keeps it past the connection's
/// time-out; CancelledWait when the clerk stops the wait.
std::unique_ptr<BrokerTransaction> BeginNameRecord(const std::string& target, const std::string& recordedName,
                                                   const std::string& source);

/// What a wait for a name's lock (NameLock, BeginNameRecord) raises when the clerk stops it
/// in the run dialog: error 18, "Cancelled while waiting for <what>; nothing was recorded
/// and <file> is as it was." The run has then put nothing in place and recorded nothing.
class CancelledWait : public Error {
 public:
  using Error::Error;
};

/// How long a run waits for another run of the same file name to finish (seconds).
int ExportLockWait();
/// Sets it (tests); answers the value it replaces.
int SetExportLockWait(int seconds);

/// The flock every lock of the export files goes through; tests put one in that refuses, as
/// some network and FUSE file systems do. Answers the function it replaces.
using FlockFunction = int (*)(int fd, int operation);
FlockFunction SetExportFlock(FlockFunction function);

/// Raises error 75 for a run that finds another run of the name still holding it.
[[noreturn]] void RaiseNameBusy(const std::string& target, const std::string& source);

/// The error an export raises for a file it cannot write: number 75, "Path/File access error.
/// Cannot write <target>: <reason>".
[[noreturn]] void RaiseCannotWrite(const std::string& target, const std::string& reason, const std::string& source);

/// Removes the temporary files that runs of the same file name that were stopped left in
/// the folder of `target`, telling `log` each one removed, and each name of a run's files
/// that holds no regular file (it is never opened). The files of other names, those a
/// run still holds locked (one that is still going, here or on another workstation), those
/// whose lock cannot be asked for, and the one a stopped run's note names (it tells whether
/// that run's file took the name) are left alone, as are the earlier files runs kept aside:
/// RemoveSettledFiles sees to those under the name's lock, once a stopped run is settled.
void RemoveLeftovers(const std::string& target, const std::function<void(const std::string&)>& log);

/// The full name under which the export file `target` is recorded: made absolute, its "."
/// left out and each ".." kept, so that two workstations compare their paths by their text.
/// Names of one file that differ (a bind mount, a link, a "..") are one record: see
/// SameExportName.
std::string RecordedName(const std::string& target);

/// The text by which the export name `target` is compared where its folder cannot be
/// reached on this workstation: its folder with every link and ".." resolved as far as it
/// can be, then its own name as given; a folder that cannot be resolved here (another
/// workstation's path) keeps its text, absolute and lexically normal.
std::string CanonicalName(const std::string& target);

/// Whether the export names `a` and `b` (as given, or as recorded) are one file to every
/// settlement, replace, note, lock and mark: where this workstation reaches both folders,
/// they are one folder (device and inode, so that a bind mount, a second mount, a link or
/// a ".." of it is that folder) and their own names are the same text (a link under the
/// name is never followed); where it cannot reach one of them (another workstation's path),
/// their CanonicalName texts are the same.
bool SameExportName(const std::string& a, const std::string& b);

/// Holds the name of the export file `target` of process `major` in the database across the
/// run's transactions (HoldFileName), with every other name of the same file recorded for
/// `major` (SameExportName), waiting at most ExportLockWait() seconds for another run while
/// the run dialog says so; raises RaiseNameBusy's error when that run still holds one then.
std::unique_ptr<SessionLock> HoldName(const std::string& target, int32_t major, const std::string& source);

/// The SHA-256 digest of the file's bytes in lower-case hex; nothing when it cannot be read
/// or is no regular file, a link included (`failure`, when given, then tells why); never
/// waits on a named pipe or a device.
std::optional<std::string> FileDigest(const std::filesystem::path& path, std::string* failure = nullptr);

/// What the disk shows under an export's name, or under the names a run keeps the earlier
/// file beside it (".<name>.prev-*"), for the note of a run that stopped.
enum class OnDisk {
  /// No file.
  Nothing,
  /// The stopped run's file (the note's digest).
  RunsFile,
  /// The file recorded under the name before that run (the note's earlier digest).
  EarlierFile,
  /// A file of neither digest.
  AnotherFile,
  /// A file this account cannot read.
  Unreadable,
  /// Anything but a regular file (a named pipe, a link, a folder).
  NoFile,
};

/// What is known of a run of an export name: one that stopped between its note and its
/// record, or one that finished (its file took the name: `placed`).
struct StoppedRun {
  /// The note says its file took the name (a finished run's file did).
  bool placed = false;
  /// A file was under the name when it began (on the disk of the workstation that ran it).
  bool replacing = true;
  /// The folder it ran in held the file recorded under the name (the folder's token was that
  /// record's when it began), so that the name there speaks for it. A record without a
  /// token, or a folder whose token is gone or cannot be read, counts as another disk's.
  bool earlierHere = false;
  /// Its own file is still beside the name (".<name>.part-*", as the note names it).
  bool fileBeside = false;
  /// What is under the name.
  OnDisk name = OnDisk::Nothing;
  /// What the kept names hold: EarlierFile when one holds the earlier file, else Unreadable
  /// when one cannot be read, else Nothing.
  OnDisk kept = OnDisk::Nothing;
};

/// What the settling of a run does.
enum class Settling {
  /// Its file took the name: what it carries is recorded as sent, in place of the earlier
  /// record, which is forgotten (its file was replaced, or nothing tells that it left).
  TakeAsWritten,
  /// Its file took a name that was empty in the folder that held the file recorded under
  /// it: that file had been taken away, and its record stays, set aside as taken away; what
  /// the run's file carries is recorded as sent.
  TakeAfterTakenAway,
  /// The earlier record describes what the name holds (or held until it was taken away), or
  /// a file the run never touched: it stays; nothing of the run is recorded.
  KeepEarlier,
  /// The kept earlier file goes back under the name, and its record stays; nothing of the
  /// run is recorded.
  PutBack,
  /// The name was empty when the run began in the folder that held the file recorded under
  /// it: that file had been taken away before, and its record stays, set aside as taken
  /// away; nothing of the run is recorded.
  SetAside,
  /// Whether the run's file or the earlier one left under the name cannot be told: the
  /// earlier record is forgotten and nothing of the run is recorded, so that the citations
  /// of both go with later exports (at worst sent twice, never recorded as sent unsent).
  Forget,
  /// A file this account cannot read, or no regular file, would decide it: the export
  /// refuses, naming it, and the note stays.
  Refuse,
};

/// The one decision from what is known of a run to what its settling does, for a run that
/// stopped and for one that finished alike. A settlement records as sent only what a file
/// that took the name carried, keeps a record as sent only where its file is under the name
/// or certainly left it (never where it may still be kept beside the name, or may have been
/// removed from there by hand), and each of its outcomes is true whatever becomes of the
/// export that settles it. An empty name speaks only for a file its own folder held (by the
/// folder's token). What the disk shows is told by the files' contents, so another
/// workstation sharing the folder sees what this one sees, and one with a disk of its own
/// sees none of the run's files.
Settling SettlingOf(const StoppedRun& run);

/// Whether `writer`, the workstation recorded as the writer of a file, is `workstation`
/// (names compare without regard to case, as host names do; an empty one is no workstation).
/// Two desks may share a name: it says who, never which disk.
bool SameWorkstation(const std::optional<std::string>& writer, const std::string& workstation);

/// A new token for the file of one export: 32 hex digits, drawn afresh from the system's
/// random source each time, so that no two runs, on any workstation, share one (desks made
/// from one image included).
std::string NewExportToken();

/// The token the folder of the export name `target` holds beside it (".<name>.writer"): that
/// of the last file a run in this folder put under the name. Nothing when the folder holds
/// none, or one that cannot be told: anything but a regular file (it is never followed or
/// waited on), one this account cannot read, or one that holds no token.
std::optional<std::string> FolderToken(const std::string& target);

/// Leaves `token` beside the export name `target` as FolderToken reads it, in place of the one
/// there in one step (a new file renamed over it), or, given nothing, removes the one there;
/// false where that cannot be done. A run that cannot leave its token removes the earlier
/// one, so that the folder never speaks for a file it no longer holds.
bool LeaveFolderToken(const std::string& target, const std::optional<std::string>& token);

/// For a run of process `major` holding the name `target` (in its folder and in the
/// database), inside its transaction: first takes what is recorded under another name of the
/// same file (SameExportName: MoveFileRecord) as recorded under
/// RecordedName(target); then settles the note of a run of the name that stopped
/// between its note and its record as SettlingOf decides, and says in `log` which way and
/// why ("Took …", "Put back …", "Left …", "Did not record …"). Puts the kept earlier file
/// back where that is the outcome; raises error 75, naming the file and the account that
/// owns it, where a file this account cannot read would decide it (the note then stays).
/// Removes no file: RemoveSettledFiles does, once the settlement is committed. Answers the
/// name of the stopped run's own file (empty when no note stood).
std::string SettleStoppedRun(int32_t major, const std::string& target,
                             const std::function<void(const std::string&)>& log);

/// For a run holding the name `target`, once no note of a stopped run of the name stands
/// (its settlement committed): removes the files runs of the name kept beside it that no run
/// holds, and `stoppedFile` (the file of the run settled, as SettleStoppedRun answers it)
/// when no run holds it, telling `log` each one. One this account may not even open is
/// removed too: the name's locks keep every other run of it away.
void RemoveSettledFiles(const std::string& target, const std::string& stoppedFile,
                        const std::function<void(const std::string&)>& log);

/// For a mark of process `major`, inside its transaction: takes the lock of every file name
/// whose citations are recorded or whose replace is noted (no run of it is then between its
/// note and its commit), waiting for another run of one at most ExportLockWait() seconds
/// while the run dialog says so ("Waiting for another export of DAY.FIL to finish"); raises
/// error 75 naming that export and what to do when it still holds the name then, and while
/// the note of a run that stopped stands for one of them, naming the export, the workstation
/// and the account that ran it and what to do; CancelledWait ("…; nothing was marked.") when
/// the clerk stops a wait. Reads no export file: CheckFilesOfMark then looks at each.
void RefuseUnfinishedExports(int32_t major, const std::string& source);

/// A file recorded as carrying citations of a mark's process that this workstation wrote (by
/// its name) but cannot see leave: its folder is not there, or nothing is under its name
/// and its folder keeps no token of it. Only the clerk can say whether it was sent.
struct FileInDoubt {
  /// The name it is recorded under.
  std::string file;
  /// The citations recorded for it, in ascending order.
  std::vector<int32_t> citations;
  /// Its recorded digest and token, which tell it from a later file of the name.
  std::optional<std::string> digest;
  std::optional<std::string> token;
  /// When it was recorded (a date serial; 0 when that cannot be told).
  double writtenOn = 0;
  /// What this workstation sees of it, in words.
  std::string seen;
};

/// The clerk's word on a file in doubt: the file, and whether its citations were sent.
struct ClerkSaid {
  FileInDoubt file;
  bool sent = false;
};

/// What a mark of one process may move, as CheckFilesOfMark finds it.
struct MarkScope {
  /// The citations recorded as sent that the mark may move, in ascending order.
  std::vector<int32_t> citations;
  /// For the mark's log and its box: each file whose citations it leaves unmarked, how
  /// many, why, and what to do.
  std::vector<std::string> left;
  /// The citations each file of `left` carries, in its order.
  std::vector<std::vector<int32_t>> leftCarried;
  /// The citations it leaves unmarked, in ascending order.
  std::vector<int32_t> unmarked;
  /// The files the clerk said were not sent: their records are forgotten, so that their
  /// citations go with the next export.
  std::vector<std::string> released;
  /// The files the clerk said were sent: their citations move, and what the mark leaves of
  /// them stays recorded as sent, set aside as taken away.
  std::vector<std::string> confirmed;
};

/// For a mark of process `major`, outside any transaction and before it begins: the files
/// recorded for it that this workstation wrote but cannot see leave (FileInDoubt), as
/// CheckFilesOfMark would find them now, each with only its citations that still wait to be
/// sent (`stillToSend`, a condition on the citation table as ForgetSettledSent takes it); a
/// file it would refuse, or none of whose citations still waits, is not among them.
std::vector<FileInDoubt> FilesInDoubt(int32_t major, const std::string& stillToSend);

/// For a mark of process `major`, inside its transaction once RefuseUnfinishedExports has
/// passed: looks at each file recorded as carrying citations of `major` as this workstation
/// finds it under its name, by what it holds and by the token its folder keeps, never by the
/// name's text. A file whose contents are the recorded digest, a name left empty in a folder
/// whose token is the record's (a transfer job took the file, and this folder held it), a
/// file this account cannot read, or one recorded before digests were kept, vouches for its
/// citations. Anything else under the name (another file, whichever workstation or path
/// wrote it, that no other process's export recorded; a folder, a pipe, a device; an empty
/// name whose folder's token is that of another file of the same process) raises error 75,
/// "Cannot mark: <what the name holds, written on <workstation> (its export to <name>) by
/// <account> at <time>>, not the file written on <workstation> whose citations are recorded
/// as sent under that name. Nothing was marked: … Export again, then mark.", so that the mark
/// moves nothing. Where it cannot see the file leave (its folder is not there; the name is
/// empty and its folder keeps no token of it, or that of another process's file; the name
/// holds another process's file), its citations move only where this workstation wrote it
/// and `said` has the clerk's "sent" for that very record; the clerk's "not sent" releases
/// the record (`released`); anything else leaves them recorded, unmarked, and `left` says
/// so, unless a file that vouches carries them too. Citations no file carries (a printed
/// letter's) move. Reads each file through one descriptor, never waiting on it.
MarkScope CheckFilesOfMark(int32_t major, const std::string& source, const std::vector<ClerkSaid>& said = {});

/// Begins the transaction of a mark of process `major` on the program's broker, each wait
/// said in the run dialog and stopped by the clerk's Cancel (CancelledWait, nothing marked):
/// first for another run of one of its names between its note and its record (as
/// RefuseUnfinishedExports waits), then for another writer of the database (SQLite) up to
/// the connection's time-out, "Waiting for the database"; then RefuseUnfinishedExports.
/// A wait that runs out raises an error that names the export or the database and what to
/// do.
std::unique_ptr<BrokerTransaction> BeginMark(int32_t major, const std::string& source);

/// Runs a mark of process `major`, whose `writes` move the recorded citations that meet
/// `stillToSend` (a condition on the citation table, as ForgetSettledSent takes it): first
/// asks the clerk of each file in doubt (FilesInDoubt), in a box that names the file, how
/// many of its citations still wait to be sent and when it was written, "Were they sent?",
/// No (leave them for the next export) the default; then, in a transaction begun by
/// BeginMark, forgets what no longer waits to be sent (ForgetSettledSent), so that a record
/// with nothing left to do ends, and runs `writes` given the citations CheckFilesOfMark lets
/// it move (it moves no other), the records of the files the clerk said were not sent
/// forgotten in it and those the clerk said were sent set aside as taken away where the mark
/// left some of their citations (an answer holds for good), then its commit; answers that
/// scope. An answer holds for its record while no citation waiting to be sent has joined it
/// since. A statement of it that waits more than a short while for a row another change
/// holds (a server's row lock) undoes the whole mark, which is tried again from its beginning
/// while the run dialog says "Waiting for the database", so that every try marks all or
/// nothing; the clerk's Cancel stops the wait (CancelledWait, "Cancelled while waiting for the
/// database; nothing was marked."), and a wait past the connection's time-out raises error 75
/// naming the database as busy and what to do. Any other error of `writes` or of the commit
/// is raised after the rollback.
MarkScope RunMark(int32_t major, const std::string& source, const std::string& stillToSend,
                  const std::function<void(BrokerTransaction&, const std::vector<int32_t>&)>& writes);

/// What a mark's failure says: a statement that waited for another change until the
/// time-out is told as the database busy and what to do, never in the server's words; any
/// other error by its description.
std::string MarkFailure(const Error& error);

/// A test's stand-in for a kill: called with the name of each point the sequence passes
/// ("written": the file is whole beside its name, nothing is locked yet; "forgotten": the
/// note of the replace is committed, the file still beside its name; "renamed": the file has
/// taken its name, the note does not say so yet; "placed": the note says so, the record is
/// not yet written; "recorded": committed, the locks are going; "linked": a run that failed
/// after its rename is taking its file back, which is under the name and beside it again,
/// the earlier file still kept); nullptr for none.
void SetExportStopHook(std::function<void(const char* point)> hook);
/// Calls the stop hook, if any, with `point`.
void ExportStopPoint(const char* point);

/// Flushes the folder of `path` to the disk, so that a rename in it survives a power cut
/// (some file systems refuse this, which does no harm).
void SyncFolder(const std::filesystem::path& path);

}  // namespace tw::process
