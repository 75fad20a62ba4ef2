// What a batch step sent: the citations a DMV query file, a notice letter or a court
// request carried, so that the step's mark changes only those.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/Error.h"

namespace tw {

class Broker;
class BrokerTransaction;
class SessionLock;

/// Records that process `major` sent the citations (by UniqueID) at `sentOn` (a day serial).
/// A citation recorded already keeps its one row, with the new time. All rows are written
/// in one transaction (a savepoint inside the caller's when one is open); errors are raised
/// and leave nothing of the call written.
void AddProcessSent(Broker& broker, int32_t major, const std::vector<int32_t>& citations, double sentOn);

/// Told, between the statements of a long step over many citations, how many of them it has
/// done of how many: `done` rises to `total`.
using CitationsDone = std::function<void(size_t done, size_t total)>;

/// The citations recorded for `major`, in ascending order, read a few thousand a statement by
/// their key with `done` (if any) told after each.
std::vector<int32_t> ProcessSentCitations(int32_t major, const CitationsDone& done = {});

/// Forgets the given citations of `major` (and which files carried them); the others stay.
/// In one transaction (a savepoint inside the caller's), a few thousand citations a
/// statement, each found by its key, with `done` (if any) told after each statement: a
/// Mark's million citations take seconds, never a read of the whole record again and again.
void RemoveProcessSent(Broker& broker, int32_t major, const std::vector<int32_t>& citations,
                       const CitationsDone& done = {});

/// Forgets every citation of `major` (and the files, digests, writers, tokens and notes
/// recorded for it).
void ClearProcessSent(int32_t major);

/// Forgets the citations recorded for `major` (under any file, a file taken away among them,
/// or none) that no longer wait to be sent: those whose citation row does not meet
/// `stillToSend` (a condition on the citation table's columns, a fixed text of the caller's,
/// never outside text), or that is gone. A citation paid, voided or moved on by another step
/// so leaves the record, and a file whose citations all leave it ends as a file whose
/// citations were all marked does (its digest, writer and token stay). A citation that waits
/// again later is not recorded as sent: it goes with a later export. In one transaction (a
/// savepoint inside the caller's), a range of a few thousand recorded citations a statement,
/// each range found through the key, with `done` (if any) told after each.
void ForgetSettledSent(Broker& broker, int32_t major, const std::string& stillToSend,
                       const CitationsDone& done = {});

/// The citations recorded for `file` of `major` that still wait to be sent (their rows meet
/// `stillToSend`, as ForgetSettledSent takes it), in ascending order.
std::vector<int32_t> FileCitationsToSend(int32_t major, const std::string& file, const std::string& stillToSend);

/// Records that the export file `file` (its full name, compared by its exact text; other
/// names of the same file are joined by MoveFileRecord) of process `major` carries the citations, as AddProcessSent records them, in one transaction
/// (a savepoint inside the caller's). What an earlier file of the name carried stays
/// recorded: a file that replaces one on disk calls ForgetFileSent first.
/// A few thousand citations a statement, with `done` (if any) told after each.
void AddFileSent(Broker& broker, int32_t major, const std::string& file, const std::vector<int32_t>& citations,
                 double sentOn, const CitationsDone& done = {});

/// Forgets the citations recorded for `file` of `major` that `carried` does not hold: they
/// are no longer recorded as sent unless another file of `major` still carries them. For a
/// file about to be replaced on disk by one that carries `carried`. In one transaction (a
/// savepoint inside the caller's). The file's record is read a page at a time, then what it
/// drops forgotten a few thousand citations a statement, each found by its key and each
/// other file's by the record's index on the citation: its cost grows with the file, never
/// with the file times the record. `done` (if any) is told after each page and each
/// statement.
void ForgetFileSent(Broker& broker, int32_t major, const std::string& file, const std::vector<int32_t>& carried,
                    const CitationsDone& done = {});

/// Forgets the record of the export file `file` of `major`: the citations it carried are no
/// longer recorded as sent unless another file of `major` still carries them (a file taken
/// away among them), and its digest, writer and token are forgotten. For a file of which it
/// cannot be told whether it left: its citations then go with a later export. In one
/// transaction (a savepoint inside the caller's).
void ForgetFileRecord(Broker& broker, int32_t major, const std::string& file);

/// The file recorded under `file` of `major` was taken away (nothing is under the name any
/// more): its citations stay recorded as sent, carried by a file under TakenAwayName(file),
/// so that a later file of the name that is replaced forgets none of them; its digest,
/// writer and token are forgotten. In one transaction (a savepoint inside the caller's).
void SetAsideFileSent(Broker& broker, int32_t major, const std::string& file);

/// The name under which the files taken away from `file` stay recorded; no export file's
/// full name has that form.
std::string TakenAwayName(const std::string& file);

/// Records that the export file `file` of process `major`, now in place of the one recorded
/// under its name (if any), carries the citations: what the earlier file carried and this
/// one does not is forgotten (ForgetFileSent) and the new file recorded (AddFileSent), in
/// one transaction (a savepoint inside the caller's); `done` (if any) told after each page and
/// statement of both, on one count.
void ReplaceFileSent(Broker& broker, int32_t major, const std::string& file, const std::vector<int32_t>& citations,
                     double sentOn, const CitationsDone& done = {});

/// What a run waiting in BeginWithFileLock waits for.
enum class FileLockWait {
  /// Another writer of the database (an import, a purge, a HotSync) holds the write lock
  /// that the transaction takes at its beginning (SQLite's, which is the whole database's).
  Database,
  /// Another run holds the lock on the file name.
  AnotherRun,
};

/// Told, again and again, what a wait in BeginWithFileLock waits for while it waits.
using FileLockWaiting = std::function<void(FileLockWait)>;

/// What BeginWithFileLock raises when another writer still holds the database's write lock
/// once the connection's CommandTimeout has passed: the database is busy, no run of the name.
class DatabaseBusy : public Error {
 public:
  using Error::Error;
};

/// Begins the outermost transaction on `broker` holding an exclusive lock on the export file
/// name `file` (its full name; names that differ only in case share the lock) that every
/// workstation on the database honours until the transaction ends. Another run holding it
/// is waited for at most `waitSeconds` (at least one); nullptr when it still holds it then.
/// Where the transaction takes the database's write lock at its beginning (SQLite, whose
/// write lock holds the name too), another writer is waited for as long as any write waits,
/// the connection's CommandTimeout; DatabaseBusy when it still holds the lock then. While
/// it waits, `waiting` (if any) is told what for, at least ten times a second. Raises what
/// else keeps the transaction from beginning.
std::unique_ptr<BrokerTransaction> BeginWithFileLock(Broker& broker, const std::string& file, int32_t waitSeconds,
                                                     const FileLockWaiting& waiting = {});

/// Every name under which something is recorded for `major`: a file's citations, digest or
/// note, and the name files taken away from were taken from; each once, in ascending order.
std::vector<std::string> NamesRecorded(int32_t major);

/// Takes what is recorded under the name `from` of `major` as recorded under `to`, another
/// name of the same file (one an earlier version recorded as the clerk typed it, or one
/// whose folder has since become a link): the citations of the file and of the files taken
/// away from it join those of `to`; its digest, writer and token become `to`'s where `to`
/// records no file, and where both do, neither stays, since one file cannot be what two
/// records describe (an empty name then forgets, at worst sending twice). A note of a run of
/// `from` becomes `to`'s where `to` has none, else it stays for a later run of the name. In
/// one transaction (a savepoint inside the caller's).
void MoveFileRecord(Broker& broker, int32_t major, const std::string& from, const std::string& to);

/// The citations recorded for `file` of `major`, in ascending order, read a few thousand a
/// statement by their key with `done` (if any) told after each.
std::vector<int32_t> FileSentCitations(int32_t major, const std::string& file, const CitationsDone& done = {});

/// The export files of `major` whose citations are recorded (their full names, in
/// ascending order), the names files taken away stay under left out.
std::vector<std::string> FilesSent(int32_t major);

/// Records the contents (`digest`, a SHA-256 digest in lower-case hex) of the file recorded
/// under `file` of `major`, the workstation that wrote it (`workstation`, its name; empty
/// when it cannot be told) and the token the run that wrote it left in its folder (`token`;
/// empty: none), in place of earlier ones. In the caller's transaction.
void RecordFileSentDigest(Broker& broker, int32_t major, const std::string& file, const std::string& digest,
                          const std::string& workstation, const std::string& token = {});

/// The token recorded with the file recorded under `file` of `major`; nothing when none is
/// (no file recorded, one recorded without a token, or a token recorded with other
/// contents than the name's recorded digest).
std::optional<std::string> FileSentToken(int32_t major, const std::string& file);

/// The workstation recorded as the writer of the file recorded under `file` of `major`;
/// nothing when none is (no file recorded, one recorded before writers were kept, or one
/// whose writer could not be told).
std::optional<std::string> FileSentWriter(int32_t major, const std::string& file);

/// The digest recorded for `file` of `major`; nothing when none was (a record made before
/// digests were kept, or a name whose file was taken away).
std::optional<std::string> FileSentDigest(int32_t major, const std::string& file);

/// When the file recorded under `file` of `major` was recorded as sent (a date serial, the
/// latest of its citations'); nothing when it carries none.
std::optional<double> FileSentOn(int32_t major, const std::string& file);

/// A record of an export file: its process, its full name and the workstation recorded as
/// its writer (nothing where none is).
struct FileRecord {
  int32_t major = 0;
  std::string file;
  std::optional<std::string> writer;
};

/// The records, whatever their process, of a file whose contents are `digest`, in order of
/// process and name.
std::vector<FileRecord> FileRecordsOfDigest(const std::string& digest);

/// The records, whatever their process, whose token (as FileSentToken tells it) is `token`.
std::vector<FileRecord> FileRecordsOfToken(const std::string& token);

/// Holds the export file name `file`'s lock (the one BeginWithFileLock and WaitForFileLock
/// take) on the program's connection across its transactions, from before the note of a
/// replace is committed until the commit of its record, so that every workstation tells a
/// run still going from one that stopped: the lock goes with the object, or with the
/// program when it ends. Waits for another run holding it at most `waitSeconds` (at least
/// one), `waiting` told as in BeginWithFileLock; nullptr when it still holds it then.
std::unique_ptr<SessionLock> HoldFileName(const std::string& file, int32_t waitSeconds,
                                          const FileLockWaiting& waiting = {});

/// Whether a run of the export file name `file` holds it now (HoldFileName) on another
/// connection; asked without waiting.
bool FileNameHeldElsewhere(const std::string& file);

/// A replace of an export file under way, noted in the database before the run puts its file
/// under the name and cleared by the commit that records what the file carries: a note that
/// stands while no run holds the name (FileNameHeldElsewhere) is a run that stopped.
struct ExportNote {
  /// The name (its full name, as the record holds it).
  std::string file;
  /// The digest of the run's file.
  std::string digest;
  /// The digest recorded under the name before the run, if any: the run keeps the file
  /// under the name beside it (".<name>.prev-*") until its record is committed, so that the
  /// file of that digest can be put back.
  std::optional<std::string> earlier;
  /// The run's file beside the name until it takes the name.
  std::string part;
  /// Whether a file was under the name (its record is replaced rather than set aside).
  bool replacing = false;
  /// The citations the run's file carries, in ascending order.
  std::vector<int32_t> citations;
  /// The workstation and the account that ran it, and when (a date serial).
  std::string workstation;
  std::string account;
  double startedOn = 0;
  /// Whether the run's file took the name: set by a commit of its own after the rename, so
  /// that a note not placed never has its citations recorded without a file that carried them.
  bool placed = false;
  /// The token the run leaves in its folder with its file, recorded with the file once it is
  /// taken as written; empty when none was noted (a note of an earlier version).
  std::string token;
  /// Whether the folder the run ran in held the file recorded under the name when it began
  /// (its token there was that record's).
  bool earlierHere = false;
};

/// Notes the replace under way for process `major`, in place of any earlier note of the name,
/// in one transaction (a savepoint inside the caller's).
void NoteExportUnderWay(Broker& broker, int32_t major, const ExportNote& note);

/// The note standing for `file` of `major`, if any.
std::optional<ExportNote> ExportNoteOf(int32_t major, const std::string& file);

/// The notes standing for `major`, by name.
std::vector<ExportNote> ExportNotes(int32_t major);

/// The notes standing for `file`, whatever their process.
std::vector<ExportNote> ExportNotesOfFile(const std::string& file);

/// Every note standing, whatever its process, by name.
std::vector<ExportNote> AllExportNotes();

/// Records, in the caller's transaction, whether the run of the note of `file` of `major`
/// has its file under the name (`placed`): set once the file has taken the name, and unset
/// before a run that fails takes its file back.
void SetExportNotePlaced(Broker& broker, int32_t major, const std::string& file, bool placed);

/// Clears the note of `file` of `major`, in the caller's transaction.
void ClearExportNote(Broker& broker, int32_t major, const std::string& file);

/// Inside the transaction open on the program's connection, takes the export file name
/// `file`'s lock (the one BeginWithFileLock takes) and holds it until that transaction ends,
/// so that what the name holds on disk and in the record is read while no run of the name is
/// between its lock and its commit. Another run holding it is waited for at most
/// `waitSeconds` (at least one), in short tries with `waiting` told between them; false when
/// it still holds it then. Nothing to wait for where the transaction holds the database's
/// write lock from its start.
bool WaitForFileLock(const std::string& file, int32_t waitSeconds, const FileLockWaiting& waiting = {});

/// Begins the outermost transaction on `broker` as BeginWithFileLock does, for no file name:
/// where its beginning takes the database's write lock (SQLite), another writer is waited for
/// up to the connection's CommandTimeout, `waiting` told FileLockWait::Database between
/// tries; DatabaseBusy when it still holds the lock then.
std::unique_ptr<BrokerTransaction> BeginWaitingForWriters(Broker& broker, const FileLockWaiting& waiting = {});

}  // namespace tw
