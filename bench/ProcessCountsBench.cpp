// The waiting counts of the process screen (mode 18) and the boot and suspension rebuilds on
// the generated database of a million citations (TARNWICK_BENCH_CITATIONS sets fewer), on
// SQLite and on the PostgreSQL server of bench/run, under the schema's indexes.
//
// The screen entered whole (LoadProcessList: its rows, then every count), the first time on a
// database just opened and then the best of several entries, each with when each count landed
// in its label and the longest time the program processed no events (the window undrawn, keys
// unheard), seen by a timer that fires whenever it does. On PostgreSQL the load is followed by a
// CHECKPOINT, as a server in use has written its pages out long before a clerk opens the screen
// (TARNWICK_BENCH_CHECKPOINT=0 leaves that to the first entry's reads).
//
// The counts: UpdateCount for the DMV query, DMV response, notice letter, court request, boot
// and suspension groups, each timed alone and all together, against the same SQL texts sent bare
// through sqlite3 or libpq with every row read (the plate counts as one statement each, where
// the screen reads them a page at a time). Prints "ratio process_counts VALUE" and
// "ratio process_counts_pg VALUE" (screen time over bare time).
//
// The rebuilds: the boot list's and then the suspension list's Mark, twice each (the first
// writes the whole list, the second finds it made), with the longest time the run dialog was
// told nothing (no bar moved, no stretch named, no words said) and the stretch it fell in.
//
// TARNWICK_BENCH_BACKEND=sqlite or postgresql runs one side alone; TARNWICK_BENCH_COUNTS_ONLY=1
// leaves out the rebuilds.
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include "bench/BenchBroker.h"
#include "bench/BenchSupport.h"
#include "bench/CitationData.h"
#include "bench/ProgramBench.h"
#include "broker/CitationSql.h"
#include "broker/LibraryState.h"
#include "broker/ObjVal.h"
#include "broker/PlateSql.h"
#include "common/Clock.h"
#include "common/Enums.h"
#include "desktop/processes/IProcess.h"
#include "desktop/processes/ListProcesses.h"
#include "desktop/processes/frmOPProcess.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/core/clsGlobals.h"
#include "desktop/shell/frmMain.h"

namespace {

const int kRuns = bench::TimedRuns(5);
constexpr int32_t kCountedMajors[] = {1, 2, 3, 4, 9, 10};

int32_t ConfigDays(tw::Broker& broker, int32_t element) {
  auto value = broker.Request(tw::bkrConfig_Get_Value, {tw::Variant(int32_t{103}), tw::Variant(element)});
  return value.as<tw::ObjVal>()->Value().toLong();
}

// The texts the requests send for the screen's counts.
std::vector<std::string> CountTexts(tw::Broker& broker) {
  const int32_t nicDays = ConfigDays(broker, 2);
  const int32_t courtDays = ConfigDays(broker, 3) + nicDays;
  return {tw::StatusDaysCountSql(1, nicDays),
          "Select count(*) from dmvresponse ",  // the DMV response count's text for the key 0
          tw::StatusDaysCountSql(4, 0),
          tw::CrcReadyCountSql(bench::kToday, courtDays),
          tw::BootCandidatesCountSql(),
          tw::SuspendCandidatesCountSql()};
}

// Steps through every row of a statement, reading every column, as the counts are read.
int64_t ReadAll(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  bench::Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), db, sql.c_str());
  int64_t sink = 0;
  const int columns = sqlite3_column_count(statement);
  while (sqlite3_step(statement) == SQLITE_ROW) {
    for (int c = 0; c < columns; ++c) {
      if (sqlite3_column_type(statement, c) == SQLITE_TEXT) {
        sink += sqlite3_column_bytes(statement, c);
      } else {
        sink += sqlite3_column_int64(statement, c);
      }
    }
  }
  sqlite3_finalize(statement);
  return sink;
}

int64_t ReadAll(PGconn* db, const std::string& sql) {
  const bench::Result result = bench::Run(db, sql, "count");
  int64_t sink = 0;
  for (int row = 0; row < PQntuples(result.get()); ++row)
    for (int c = 0; c < PQnfields(result.get()); ++c) sink += PQgetlength(result.get(), row, c);
  return sink;
}

double Best(const std::function<void()>& work) { return bench::Best(kRuns, work); }

// Hears what a step tells the run dialog and keeps the longest time it told nothing.
class UntoldStretches : public tw::IProcessProgress {
 public:
  void Begin() {
    last_ = std::chrono::steady_clock::now();
    longest_ = 0;
    stretch_ = "before its first stretch";
    longestIn_.clear();
  }
  void End() { Told(); }
  void UpdateProgress(int32_t, int32_t) override { Told(); }
  void Waiting(const std::string&) override { Told(); }
  void Stretch(const std::string& what) override {
    Told();
    if (!what.empty()) stretch_ = what;
  }
  double longest() const { return longest_; }
  const std::string& longestIn() const { return longestIn_; }

 private:
  void Told() {
    const auto now = std::chrono::steady_clock::now();
    const double gap = std::chrono::duration<double>(now - last_).count();
    if (gap > longest_) {
      longest_ = gap;
      longestIn_ = stretch_;
    }
    last_ = now;
  }
  std::chrono::steady_clock::time_point last_;
  double longest_ = 0;
  std::string stretch_, longestIn_;
};

// One entry of the screen (LoadProcessList) watched from the event loop: a timer that fires
// whenever the program processes events (the window is drawn) notes when, and when each count
// was first seen in its label. The longest stretch in which no events were processed, from the
// entry's start to its end, is how long the window went undrawn.
struct Entry {
  double seconds = 0;
  double undrawn = 0;  // the longest stretch without events processed
  std::vector<double> landed;  // per kCountedMajors, seconds from the start (-1: never seen)
};

Entry Enter(tw::frmOPProcess& screen) {
  using Steady = std::chrono::steady_clock;
  Entry entry;
  entry.landed.assign(std::size(kCountedMajors), -1);
  const Steady::time_point start = Steady::now();
  Steady::time_point last = start;
  auto since = [&](Steady::time_point t) { return std::chrono::duration<double>(t - start).count(); };
  auto look = [&] {
    const Steady::time_point now = Steady::now();
    entry.undrawn = std::max(entry.undrawn, std::chrono::duration<double>(now - last).count());
    last = now;
    for (size_t i = 0; i < std::size(kCountedMajors); ++i) {
      if (entry.landed[i] >= 0) continue;
      const auto* label = screen.findChild<QLabel*>(QString("lCount%1").arg(kCountedMajors[i]));
      if (label && !label->text().isEmpty()) entry.landed[i] = since(now);
    }
  };
  QTimer ticks;
  ticks.setInterval(0);
  QObject::connect(&ticks, &QTimer::timeout, look);
  ticks.start();
  screen.LoadProcessList();
  ticks.stop();
  look();
  entry.seconds = since(Steady::now());
  return entry;
}

std::string Described(const Entry& entry) {
  char text[96];
  std::snprintf(text, sizeof text, "%.2f s, window undrawn at most %.2f s; counts landed at", entry.seconds,
                entry.undrawn);
  std::string out = text;
  for (size_t i = 0; i < std::size(kCountedMajors); ++i) {
    std::snprintf(text, sizeof text, " %d: %.2f s;", kCountedMajors[i], entry.landed[i]);
    out += text;
  }
  return out;
}

// The screen's counts on the program's broker against `bare` (the texts sent bare).
void BenchCounts(const char* figure, const std::function<int64_t(const std::string&)>& bare) {
  auto* screen = new tw::frmOPProcess();
  tw::Modes().AddModeForm(18, screen);
  screen->show();
  const Entry first = Enter(*screen);
  std::printf("%s: first entry %s\n", figure, Described(first).c_str());
  Entry after;
  after.seconds = 1e9;
  for (int run = 0; run < kRuns; ++run) {
    const Entry again = Enter(*screen);
    if (again.seconds < after.seconds) after = again;
  }
  std::printf("%s: entered again (best of %d) %s\n", figure, kRuns, Described(after).c_str());
  const std::vector<std::string> texts = CountTexts(tw::GetBroker());
  int64_t sink = 0;
  auto screenCounts = [&] {
    for (int32_t major : kCountedMajors) screen->UpdateCount(major);
  };
  auto bareCounts = [&] {
    for (const std::string& sql : texts) sink += bare(sql);
  };
  bareCounts();  // untimed: both sides start on a warm database
  if (bench::BoxCount()) throw std::runtime_error("a count failed");
  std::string each;
  for (int32_t major : kCountedMajors) {
    const double seconds = Best([&] { screen->UpdateCount(major); });
    char text[48];
    std::snprintf(text, sizeof text, " %d: %.1f ms;", major, seconds * 1000);
    each += text;
  }
  const double screenSeconds = Best(screenCounts);
  const double bareSeconds = Best(bareCounts);
  auto count = [&](int32_t major) {
    return screen->findChild<QLabel*>(QString("lCount%1").arg(major))->text().toStdString();
  };
  std::printf("%s: counts by group:%s all %.1f ms, bare %.1f ms (best of %d; counts %s %s %s %s %s %s; checksum "
              "%lld)\n",
              figure, each.c_str(), screenSeconds * 1000, bareSeconds * 1000, kRuns, count(1).c_str(),
              count(2).c_str(), count(3).c_str(), count(4).c_str(), count(9).c_str(), count(10).c_str(),
              static_cast<long long>(sink));
  std::printf("ratio %s %.2f\n", figure, screenSeconds / bareSeconds);
  std::fflush(stdout);
  tw::Modes().ClearModeForms();
}

// Each list's rebuild, twice, with the longest stretch the run dialog was told nothing.
void BenchRebuilds(const char* figure) {
  UntoldStretches told;
  tw::IProcessProgress* previous = tw::SetProcessProgress(&told);
  for (int32_t major : {tw::eProcBoot, tw::eProcSuspend}) {
    for (const char* run : {"first", "again"}) {
      auto process = tw::CreateProcess(major);
      told.Begin();
      bool done = false;
      const double seconds = bench::Seconds([&] { done = process->Mark(); });
      told.End();
      std::printf("%s: %s rebuild (%s) %.2f s, %d rows written, %s; told nothing for at most %.2f s (in \"%s\")\n",
                  figure, major == tw::eProcBoot ? "boot" : "suspension", run, seconds, process->Affected(),
                  done ? "done" : process->Results().c_str(), told.longest(), told.longestIn().c_str());
      std::fflush(stdout);
    }
  }
  tw::SetProcessProgress(previous);
  if (bench::BoxCount()) throw std::runtime_error("a rebuild failed");
}

void Prepare() {
  tw::Globals().UserLevel = tw::eUserAdmin;
  tw::Globals().AsOfDate = bench::kToday;
  tw::RegisterListProcesses();
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QString backend = qEnvironmentVariable("TARNWICK_BENCH_BACKEND");
  const bool rebuilds = qEnvironmentVariableIntValue("TARNWICK_BENCH_COUNTS_ONLY") == 0;
  return bench::RunInScratchFolder("tarnwick-process-counts", [&](const std::string& folder) {
    if (backend.isEmpty() || backend == "sqlite") {
      auto program = bench::OpenGeneratedProgram(folder, [](sqlite3*, const bench::Generated& counts) {
        std::printf("process_counts: generated %d citations\n", counts.citations);
      });
      Prepare();
      program->main->show();
      BenchCounts("process_counts", [&](const std::string& sql) { return ReadAll(program->bare, sql); });
      if (rebuilds) BenchRebuilds("plate_rebuild");
    }
    tw::LibraryState::Release();
    if (backend.isEmpty() || backend == "postgresql") {
      bench::GeneratedProgramPg program(folder, "tw_bench_process_counts", [](PGconn*, const bench::Generated&) {});
      // A server that has run a while has written the load's pages out (its checkpoints), as
      // autovacuum has set their visibility: without this, the first read of each page after
      // the bulk load and its VACUUM writes it out first, a cost no agency's screen meets.
      // TARNWICK_BENCH_CHECKPOINT=0 leaves them to the first entry, to see it so.
      if (qEnvironmentVariable("TARNWICK_BENCH_CHECKPOINT") != "0") bench::Run(program.bare, "CHECKPOINT", "checkpoint");
      Prepare();
      program.main->show();
      BenchCounts("process_counts_pg", [&](const std::string& sql) { return ReadAll(program.bare, sql); });
      if (rebuilds) BenchRebuilds("plate_rebuild_pg");
    }
  });
}
