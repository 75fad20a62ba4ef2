// The batch process protocol: what the run dialog asks of every process class, and the
// base that holds what all of them keep alike (file name, log, counts, the outcome).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "broker/SentMarks.h"
#include "common/Variant.h"

namespace tw {

class BrokerTransaction;

namespace process {
class ExportTemp;
}

/// One batch process (DMV query, notices, court requests, reports, archive, boot, ...). The
/// run dialog makes a new object for every run, sets its parameters and file name, calls the
/// one step the process row's Minor names and then reads the log and the outcome.
class IProcess {
 public:
  virtual ~IProcess() = default;

  virtual std::string FileName() const = 0;
  virtual void setFileName(const std::string& name) = 0;
  /// The number of rows the step wrote, exported, marked or deleted.
  virtual int32_t Affected() const = 0;
  /// After a step: true when it returned with no error and no refusal recorded.
  virtual bool Success() const = 0;
  /// The run's text log; empty until the first line.
  virtual std::string Log() const = 0;
  virtual bool Export() = 0;
  virtual bool Import() = 0;
  virtual bool Report(int32_t& n) = 0;
  virtual bool Mark() = 0;
  /// Sets a named parameter (such as "State"); classes that take none ignore it.
  virtual void setParameter(const std::string& name, const Variant& value) = 0;
  /// "OK" after a successful step, else the first error's description or the refusal's
  /// text, or, for a step that left part of its work undone, what it left; empty when no
  /// step ran to an outcome (an unsupported step).
  virtual std::string Results() const = 0;
};

/// Where the steps report how far they have come: the run dialog's one instance installs
/// itself while it runs a step.
class IProcessProgress {
 public:
  virtual ~IProcessProgress() = default;
  virtual void UpdateProgress(int32_t value, int32_t max) = 0;
  /// While a step waits (for another export of its file, for the database), says what for
  /// and lets the program repaint without taking input; told again and again while the
  /// wait lasts, and with an empty text once it is over.
  virtual void Waiting(const std::string& what) { (void)what; }
  /// Whether the clerk has asked, during the wait under way, to stop it (Cancel, Escape or
  /// closing the window): the step then stops waiting, records nothing and says so.
  virtual bool WaitCancelled() const { return false; }
  /// Names the stretch of the step under way ("Marking", "Recording the marks"), shown
  /// beside the bar, which from then on tells how far that stretch has come; empty: the
  /// bar's own caption.
  virtual void Stretch(const std::string& what) { (void)what; }
  /// Whether the clerk has asked the step under way to stop where it can (Cancel, Escape or
  /// closing the window): a step that commits its writes in groups (WriteInGroups) stops
  /// between two of them, keeping the groups done.
  virtual bool StopAsked() const { return false; }
};

/// Installs the progress receiver (nullptr: none) and answers the one it replaces.
IProcessProgress* SetProcessProgress(IProcessProgress* progress);

/// Tells the progress receiver (if any) what a step waits for (IProcessProgress::Waiting).
void ReportWaiting(const std::string& what);

/// Whether the clerk has stopped the wait under way (IProcessProgress::WaitCancelled).
bool WaitCancelled();

/// Tells the progress receiver (if any) which stretch of the step runs (IProcessProgress::Stretch).
void ReportStretch(const std::string& what);

/// Whether the clerk has asked the step under way to stop (IProcessProgress::StopAsked).
bool StopAsked();

/// Tells the progress receiver (if any) how far the stretch under way has come, for the parts
/// of a step outside its process class (IProcessProgress::UpdateProgress); counts past a
/// 32-bit integer are scaled down together.
void ReportProgress(size_t value, size_t max);

/// While it lives, the clerk may stop the step's work: the run dialog says `said` in its status
/// line and hears its Cancel alone (IProcessProgress::Waiting, told again at most every 50 ms
/// from the step's progress reports: clsProcessBase::UpdateProgress, ReportProgress), and the
/// first report once the clerk has pressed it raises error 18 with `stopped` and `source`. For
/// work that error undoes whole (a transaction's), `stopped` says what stands. The dialog's
/// words go when it goes, unless it stands inside another.
class StoppableStretch {
 public:
  StoppableStretch(std::string said, std::string stopped, std::string source);
  ~StoppableStretch();
  StoppableStretch(const StoppableStretch&) = delete;
  StoppableStretch& operator=(const StoppableStretch&) = delete;
  /// Tells the dialog again and raises when the clerk has stopped the work.
  void Heard();
  /// The innermost one alive; nullptr when none is.
  static const StoppableStretch* Current();

 private:
  std::string said_;
  std::string stopped_;
  std::string source_;
  StoppableStretch* outer_;
  int64_t toldAt_ = 0;  // steady clock, ns; 0: not told yet
};

/// What every process class shares. A class overrides the steps it supports; the others do
/// nothing, write no log line and answer false. A step that returns is a success with "OK"
/// unless it recorded a failure (StepFailed, WriteInTransaction); a step that raises is a
/// failure the run dialog records.
class clsProcessBase : public IProcess {
 public:
  std::string FileName() const override { return fileName_; }
  void setFileName(const std::string& name) override { fileName_ = name; }
  int32_t Affected() const override { return affected_; }
  bool Success() const override;
  std::string Log() const override { return log_; }
  bool Export() override { return Unsupported(); }
  bool Import() override { return Unsupported(); }
  bool Report(int32_t&) override { return Unsupported(); }
  bool Mark() override { return Unsupported(); }
  void setParameter(const std::string&, const Variant&) override {}
  std::string Results() const override;

  /// The log's limit: a line is appended whole while the log holds at most this many
  /// characters; after that one "Log full" line ends it.
  static constexpr size_t kLogLimit = 60000;

  /// The words of a mark's stretches beside the bar (ShowStretch): the record of what was
  /// sent and the files under its names read, the citations read (a query's one statement),
  /// their new status, then the record forgetting what moved.
  static constexpr const char* kReadingSentStretch = "Reading what was sent";
  /// Before a mark's transaction: the files recorded as sent, looked at on the disk.
  static constexpr const char* kLookingAtFilesStretch = "Looking at the files sent";
  /// In a mark's transaction, first: the citations paid, voided or moved on since they were
  /// sent leave the record.
  static constexpr const char* kClearingSettledStretch = "Clearing settled citations from what was sent";
  static constexpr const char* kReadingCitationsStretch = "Reading the citations";
  static constexpr const char* kMarkingStretch = "Marking";
  static constexpr const char* kRecordingStretch = "Recording the marks";
  /// The words of a mark's last stretch, its commit (one statement the window waits for).
  static constexpr const char* kSavingStretch = "Saving the marks";
  /// The words of the commit of a step's writes (WriteInTransaction: an archive's or a
  /// purge's pass, an import).
  static constexpr const char* kSavingChangesStretch = "Saving the changes";
  /// The results (and the log line) of a step the clerk stopped between two of its groups
  /// (WriteInGroups).
  static constexpr const char* kStoppedResults =
      "Stopped by the clerk: what was done is saved, and running it again goes on from there";
  /// The run dialog's status line while a step writes in groups (WriteInGroups).
  static constexpr const char* kStopBetweenGroupsWords =
      "Cancel stops the run after the group under way; what is done is saved.";

  /// How a run of groups ended (WriteInGroups).
  enum class GroupsEnded { Done, Stopped, Failed };

  /// The words of an export's stretches: its file written beside its name, then the record of
  /// what the file carries (what the file it replaces carried forgotten), then that record's
  /// commit (kSavingChangesStretch).
  static constexpr const char* kWritingFileStretch = "Writing the file";
  static constexpr const char* kRecordingSentStretch = "Recording what was sent";

 protected:
  /// Appends one CR LF line to the log; the first line of a log is the time of the first
  /// entry and " Started".
  void AddLog(const std::string& text);
  /// Logs the current time followed by " Finished".
  void LogFinished();
  /// Tells the run dialog how far the step has come (nothing when no dialog runs it).
  void UpdateProgress(int32_t value, int32_t max);
  /// Tells the run dialog which stretch of the step runs (IProcessProgress::Stretch).
  void ShowStretch(const std::string& what);
  /// What a mark's writes tell of how far they have come (MarkSentCitations): each
  /// stretch named as it begins ("Marking", then "Recording the marks") and the bar moved
  /// within it.
  MarkProgress ShowsMarkProgress();
  /// Records an error the step trapped (or a refusal): the run is no success, and the first
  /// such text becomes the results.
  void StepFailed(const std::string& description);
  /// Records that the step reached its end (what returning does anyway); a success unless
  /// StepFailed came first.
  void StepDone();
  /// Records that the step did what it could but left part of its work undone: still a
  /// success, its results `what` in place of "OK" (the first such text).
  void StepLeft(const std::string& what);
  void setAffected(int32_t count) { affected_ = count; }
  /// Runs a step's writes in one database transaction on the program's broker. An error
  /// rolls everything back, is recorded (StepFailed) and then shown in a box with its
  /// description and source, titled `caption` (the program's title when empty); answers
  /// whether the writes were committed. Nothing inside may ask the clerk anything. The run
  /// dialog shows the bar's own caption while the writes run and "Saving the changes:"
  /// while they are committed.
  bool WriteInTransaction(const std::string& caption, const std::function<void()>& writes);
  /// Runs a step's writes as a run of transactions on the program's broker (groups), each
  /// committed before the next begins, for a step whose rows may each be saved on its own:
  /// `group` does one group's writes inside its transaction (a few hundred rows, or about half
  /// a second of work) and answers whether another group follows. After each commit `between`
  /// (when given) runs outside any transaction, to tell how far the step has come; then the
  /// database is left to others for a moment (on SQLite, where a writing transaction holds the
  /// whole database, another program's save waiting for the write lock takes it then; on a
  /// database server only the group's own rows were held), and a stop the clerk asked for
  /// (StopAsked) ends the run there: logged and recorded as the step's failure in the words of
  /// kStoppedResults. A group that fails is rolled back, recorded and shown as
  /// WriteInTransaction does, and ends the run. Whatever ends it, the groups committed stay.
  GroupsEnded WriteInGroups(const std::string& caption, const std::function<bool()>& group,
                            const std::function<void()>& between = {});
  /// Runs a mark's writes of process `major` as WriteInTransaction does (the box titled with
  /// the program's title), through process::RunMark: what it waits for (another export of
  /// one of its names, another writer of the database, a row another change holds) is said
  /// in the run dialog, the clerk's Cancel stops it with nothing marked, and a wait that runs
  /// out is told by what held it and what to do, never in the server's words. `writes` is
  /// given the recorded citations it may move (process::CheckFilesOfMark: only those the files
  /// under their names still carry; a name that holds another file refuses the whole mark) and
  /// moves no other. What stays recorded unmarked is logged, told in one box (how many
  /// citations, of which file, why, and what to do) and recorded as the step's results
  /// (StepLeft, "Left <n> citations unmarked"). `writes` may run more than once (each try
  /// undone but the last): it sets what it answers afresh.
  /// `concerns` (when given) tells which of the citations left unmarked this mark would
  /// otherwise have moved (a mark of one state's): only those, and the files that carry them,
  /// are told in the box and the results; the log says every file left.
  /// `stillToSend` is the condition on the citation table's columns that a recorded citation
  /// meets while `writes` may still move it (process::RunMark): one that no longer meets it
  /// (paid, voided, moved on by another step) leaves the record, is asked about and told of
  /// nowhere.
  bool MarkInTransaction(int32_t major, const std::string& source, const std::string& stillToSend,
                         const std::function<void(const std::vector<int32_t>& recorded)>& writes,
                         const std::function<bool(int32_t citation)>& concerns = {});
  /// Puts a written export file under its name and records, in one transaction, that it
  /// carries the citations `sent` of process `major`, holding the name's lock (in its folder
  /// and in the database) from the look at what the name holds to that commit; another run
  /// of the name still holding it after a short wait raises error 75 naming the file. What
  /// a replaced file carried and this one does not is forgotten in that same transaction;
  /// when nothing is under the name, what an earlier file of the name carried (it was taken
  /// away) stays recorded. A record that fails is shown as WriteInTransaction shows it,
  /// logged, and the earlier file (or none) is put back with its record as it was; answers
  /// whether the file is in place and recorded. A file error raises error 75 with `source`
  /// before anything is recorded, the earlier file left as it was.
  bool PutExportInPlace(process::ExportTemp& file, int32_t major, const std::vector<int32_t>& sent,
                        const std::string& caption, const std::string& source);
  /// Refuses a FileName() that is the open database or one of its side files before the step
  /// writes, reads or opens anything of it: the refusal (DatabaseFileRefusal) is logged,
  /// recorded as the step's failure and shown in a box titled `caption` (the program's title
  /// when empty). Answers whether it refused.
  bool RefusedAsDatabase(const std::string& caption);

 private:
  // WriteInTransaction's work; `nameCommit` names the commit's stretch before it runs.
  bool Transact(const std::string& caption, const std::function<void()>& writes, bool nameCommit);
  bool Unsupported() {
    unsupported_ = true;
    return false;
  }

  std::string fileName_;
  bool unsupported_ = false;
  bool failed_ = false;
  std::string log_;
  int32_t affected_ = 0;
  std::string firstError_;
  std::string left_;
};

/// Makes a new object of one process class.
using ProcessFactory = std::function<std::unique_ptr<IProcess>()>;

/// Registers the class of a process Major (replacing an earlier one); an empty factory
/// removes it. Majors 5 (court response) and 6 (PA) never have a class.
void RegisterProcess(int32_t major, ProcessFactory factory);
/// A new object of the class registered for `major`; nullptr when there is none.
std::unique_ptr<IProcess> CreateProcess(int32_t major);

}  // namespace tw
