#include "desktop/processes/IProcess.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdint>
#include <utility>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include <QString>

#include "broker/BrokerMessageBox.h"
#include "broker/BrokerTransaction.h"
#include "broker/DatabaseFiles.h"
#include "broker/Dialect.h"
#include "broker/LibraryState.h"
#include "common/Clock.h"
#include "common/Error.h"
#include "common/Locale.h"
#include "common/MessageBox.h"
#include "common/Utf8.h"
#include "desktop/processes/ExportFile.h"
#include "desktop/processes/ProcessHelpers.h"
#include "desktop/shell/StartUp.h"
#include "ui/UserInterface.h"

namespace tw {
namespace {

IProcessProgress*& Progress() {
  static IProcessProgress* progress = nullptr;
  return progress;
}

StoppableStretch*& Stoppable() {
  static StoppableStretch* stoppable = nullptr;
  return stoppable;
}

// Error 18, a stop the clerk asked for.
constexpr int32_t kUserInterrupt = 18;
// How often a stoppable stretch tells the dialog again: as often as it repaints.
constexpr int64_t kHearEveryNs = 50'000'000;

// The stoppable stretch under way (if any) hears the clerk.
void HearStop() {
  if (StoppableStretch* stoppable = Stoppable()) stoppable->Heard();
}

std::map<int32_t, ProcessFactory>& Registry() {
  static std::map<int32_t, ProcessFactory> registry;
  return registry;
}

constexpr int32_t kProcCourtResponse = 5;
constexpr int32_t kProcPA = 6;
constexpr const char* kCrLf = "\r\n";
// How long a step writing in groups leaves SQLite's write lock free between two of them: a
// program waiting for it looks again after a pause of its own (this one every 25 ms at most),
// and a begin right after the commit would take it again before it looks, group after group.
constexpr auto kTurnForOthers = std::chrono::milliseconds(50);

}  // namespace

IProcessProgress* SetProcessProgress(IProcessProgress* progress) {
  IProcessProgress* previous = Progress();
  Progress() = progress;
  return previous;
}

void ReportWaiting(const std::string& what) {
  if (IProcessProgress* progress = Progress()) progress->Waiting(what);
}

bool WaitCancelled() {
  const IProcessProgress* progress = Progress();
  return progress && progress->WaitCancelled();
}

void ReportStretch(const std::string& what) {
  if (IProcessProgress* progress = Progress()) progress->Stretch(what);
}

bool StopAsked() {
  const IProcessProgress* progress = Progress();
  return progress && (progress->StopAsked() || progress->WaitCancelled());
}

StoppableStretch::StoppableStretch(std::string said, std::string stopped, std::string source)
    : said_(std::move(said)), stopped_(std::move(stopped)), source_(std::move(source)), outer_(Stoppable()) {
  Stoppable() = this;
  // A stop already asked for raises here, and a constructor that raises runs no destructor:
  // the stretch gives way to the outer one itself, or the next report would reach a dead one.
  try {
    Heard();
  } catch (...) {
    Stoppable() = outer_;
    throw;
  }
}

const StoppableStretch* StoppableStretch::Current() { return Stoppable(); }

StoppableStretch::~StoppableStretch() {
  Stoppable() = outer_;
  if (outer_) return;
  try {
    ReportWaiting({});
  } catch (...) {
    // The stretch is over either way; the dialog's words go at its next showing.
  }
}

void StoppableStretch::Heard() {
  const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  // The clerk's stop is asked for at every report; the dialog is told again only as often as
  // it repaints, and once more for a stop, so that it knows the run stopped.
  const bool stopped = WaitCancelled();
  if (stopped || toldAt_ == 0 || now - toldAt_ >= kHearEveryNs) {
    toldAt_ = now;
    ReportWaiting(said_);
  }
  if (stopped || WaitCancelled()) throw Error(kUserInterrupt, stopped_, source_);
}

void ReportProgress(size_t value, size_t max) {
  IProcessProgress* progress = Progress();
  if (!progress) return;
  constexpr size_t kLargest = INT32_MAX;
  while (max > kLargest) {
    value /= 2;
    max /= 2;
  }
  progress->UpdateProgress(static_cast<int32_t>(std::min(value, kLargest)), static_cast<int32_t>(max));
  HearStop();
}

bool clsProcessBase::Success() const { return !failed_ && !unsupported_; }

std::string clsProcessBase::Results() const {
  if (failed_) return firstError_;
  if (unsupported_) return "";
  return left_.empty() ? "OK" : left_;
}

void clsProcessBase::AddLog(const std::string& text) {
  if (log_.empty()) log_ = Locale::Current().DateText(Clock::Now()) + " Started" + kCrLf;
  // The limit counts characters; a log of no more bytes than that is within it anyway.
  if (log_.size() <= kLogLimit || CodePoints(log_) <= kLogLimit) {
    log_ += text + kCrLf;
  } else if (log_.find("Log full") == std::string::npos) {
    log_ += std::string("Log full") + kCrLf;
  }
}

void clsProcessBase::LogFinished() { AddLog(Locale::Current().DateText(Clock::Now()) + " Finished"); }

void clsProcessBase::UpdateProgress(int32_t value, int32_t max) {
  if (IProcessProgress* progress = Progress()) progress->UpdateProgress(value, max);
  HearStop();
}

void clsProcessBase::ShowStretch(const std::string& what) { ReportStretch(what); }

MarkProgress clsProcessBase::ShowsMarkProgress() {
  auto shown = std::make_shared<std::optional<MarkStretch>>();
  return [this, shown](MarkStretch stretch, size_t done, size_t total) {
    if (*shown != stretch) {
      *shown = stretch;
      ShowStretch(stretch == MarkStretch::Marking ? kMarkingStretch : kRecordingStretch);
    }
    UpdateProgress(static_cast<int32_t>(done), static_cast<int32_t>(total));
  };
}

void clsProcessBase::StepFailed(const std::string& description) {
  if (!failed_) firstError_ = description;
  failed_ = true;
}

void clsProcessBase::StepDone() {}

void clsProcessBase::StepLeft(const std::string& what) {
  if (left_.empty()) left_ = what;
}

bool clsProcessBase::RefusedAsDatabase(const std::string& caption) {
  const std::optional<std::string> refusal = DatabaseFileRefusal(FileName());
  if (!refusal) return false;
  AddLog(*refusal);
  StepFailed(*refusal);
  UI().MsgBox(process::Q(*refusal), vbOKOnly | vbExclamation, process::Q(caption));
  LogFinished();
  return true;
}

bool clsProcessBase::WriteInTransaction(const std::string& caption, const std::function<void()>& writes) {
  return Transact(caption, writes, true);
}

clsProcessBase::GroupsEnded clsProcessBase::WriteInGroups(const std::string& caption,
                                                          const std::function<bool()>& group,
                                                          const std::function<void()>& between) {
  // The run dialog hears its Cancel while the groups run (its status line says what a stop
  // keeps), and the step stops between two groups, where nothing is left half written. Inside
  // a stoppable stretch that one speaks.
  struct HearsCancel {
    bool own = !StoppableStretch::Current();
    HearsCancel() {
      if (own) ReportWaiting(kStopBetweenGroupsWords);
    }
    ~HearsCancel() {
      try {
        if (own) ReportWaiting({});
      } catch (...) {
        // The groups are over either way; the dialog's words go at its next showing.
      }
    }
  } hearsCancel;
  // Each group is short: its commit is not named apart from the rows it writes.
  for (;;) {
    bool more = false;
    if (!Transact(caption, [&] { more = group(); }, false)) return GroupsEnded::Failed;
    if (between) between();
    if (!more) return GroupsEnded::Done;
    if (SharedDialect().backend() == ado::Backend::SQLite) std::this_thread::sleep_for(kTurnForOthers);
    if (hearsCancel.own) ReportWaiting(kStopBetweenGroupsWords);
    if (StopAsked()) {
      AddLog(kStoppedResults);
      StepFailed(kStoppedResults);
      return GroupsEnded::Stopped;
    }
  }
}

bool clsProcessBase::Transact(const std::string& caption, const std::function<void()>& writes, bool nameCommit) {
  std::string description;
  try {
    BrokerTransaction transaction(GetBroker());
    try {
      // The bar's own caption for the writes; their commit, one call the window cannot be
      // drawn in, named before it runs.
      if (nameCommit) ShowStretch({});
      writes();
      if (transaction.RequestFailed()) throw Error(err::ObjectRequired, transaction.TakeRequestFailure(), "Process");
      if (nameCommit) ShowStretch(kSavingChangesStretch);
      transaction.Commit();
      return true;
    } catch (const Error& e) {
      // A request's failure is told here, in its own words, once: its kept box is taken back.
      const std::string told = e.number() == kFailureTold ? transaction.TakeRequestFailure() : std::string();
      transaction.Rollback();
      if (!told.empty()) throw Error(err::ObjectRequired, told, "Process");
      throw;
    } catch (...) {
      transaction.Rollback();
      throw;
    }
  } catch (const Error& e) {
    description = e.description();
  } catch (const std::exception& e) {
    description = e.what();
  }
  // The box comes once the database is free again.
  StepFailed(description);
  process::ShowProcessError(description, caption);
  return false;
}

bool clsProcessBase::MarkInTransaction(int32_t major, const std::string& source, const std::string& stillToSend,
                                       const std::function<void(const std::vector<int32_t>&)>& writes,
                                       const std::function<bool(int32_t)>& concerns) {
  std::string description;
  try {
    const process::MarkScope scope =
        process::RunMark(major, source, stillToSend,
                         [&](BrokerTransaction& transaction, const std::vector<int32_t>& recorded) {
          try {
            writes(recorded);
          } catch (const Error& e) {
            if (e.number() != kFailureTold || !transaction.RequestFailed()) throw;
          }
          // A request's failure is told in the step's box, in its own words, once.
          if (transaction.RequestFailed())
            throw Error(err::ObjectRequired, transaction.TakeRequestFailure(), "Process");
        });
    for (const std::string& line : scope.left) AddLog(line);
    const auto concerned = [&](int32_t citation) { return !concerns || concerns(citation); };
    const size_t n = static_cast<size_t>(std::count_if(scope.unmarked.begin(), scope.unmarked.end(), concerned));
    if (n > 0) {
      const std::string count = std::to_string(n) + (n == 1 ? " citation" : " citations");
      std::string told = count + " recorded as sent " + (n == 1 ? "was" : "were") + " left unmarked:";
      for (size_t i = 0; i < scope.left.size(); ++i) {
        const std::vector<int32_t>& carried = scope.leftCarried[i];
        if (std::any_of(carried.begin(), carried.end(), concerned)) told += "\n\n" + scope.left[i];
      }
      UI().MsgBox(process::Q(told), vbOKOnly | vbExclamation, QString());
      StepLeft("Left " + count + " unmarked");
    }
    return true;
  } catch (const Error& e) {
    description = process::MarkFailure(e);
  } catch (const std::exception& e) {
    description = e.what();
  }
  // The box comes once the database is free again.
  StepFailed(description);
  process::ShowProcessError(description, std::string());
  return false;
}

void RegisterProcess(int32_t major, ProcessFactory factory) {
  if (major == kProcCourtResponse || major == kProcPA) return;
  if (factory) {
    Registry()[major] = std::move(factory);
  } else {
    Registry().erase(major);
  }
}

std::unique_ptr<IProcess> CreateProcess(int32_t major) {
  auto found = Registry().find(major);
  if (found == Registry().end()) return nullptr;
  return found->second();
}

}  // namespace tw
