// The waiting counts of the process screen (mode 18) and the boot and suspension rebuilds on
// the generated database of a million citations (TARNWICK_BENCH_CITATIONS sets fewer), on
// SQLite and on the PostgreSQL server of bench/run, under the schema's indexes.
//
// The counts: UpdateCount for the DMV query, DMV response, notice letter, court request, boot
// and suspension groups, each timed alone and all together, and the screen entered whole
// (LoadProcessList: its rows and every count), against the same SQL texts sent bare through
// sqlite3 or libpq with every row read. One untimed run of both sides first, then the best of
// several runs each. Prints "ratio process_counts VALUE" and "ratio process_counts_pg VALUE"
// (screen time over bare time).
//
// The rebuilds: the boot list's and then the suspension list's Mark, twice each (the first
// writes the whole list, the second finds it made), with the longest time the run dialog was
// told nothing (no bar moved, no stretch named, no words said) and the stretch it fell in.
#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>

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

// The screen's counts on the program's broker against `bare` (the texts sent bare).
void BenchCounts(const char* figure, const std::function<int64_t(const std::string&)>& bare) {
  auto* screen = new tw::frmOPProcess();
  tw::Modes().AddModeForm(18, screen);
  const double entered = bench::Seconds([&] { screen->LoadProcessList(); });
  const std::vector<std::string> texts = CountTexts(tw::GetBroker());
  int64_t sink = 0;
  auto screenCounts = [&] {
    for (int32_t major : kCountedMajors) screen->UpdateCount(major);
  };
  auto bareCounts = [&] {
    for (const std::string& sql : texts) sink += bare(sql);
  };
  screenCounts();  // untimed: both sides start on a warm database
  bareCounts();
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
  std::printf("%s: screen entered in %.1f ms (its first time); counts by group:%s all %.1f ms, bare %.1f ms (best of "
              "%d; counts %s %s %s %s %s %s; checksum %lld)\n",
              figure, entered * 1000, each.c_str(), screenSeconds * 1000, bareSeconds * 1000, kRuns, count(1).c_str(),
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
  return bench::RunInScratchFolder("tarnwick-process-counts", [](const std::string& folder) {
    {
      auto program = bench::OpenGeneratedProgram(folder, [](sqlite3*, const bench::Generated& counts) {
        std::printf("process_counts: generated %d citations\n", counts.citations);
      });
      Prepare();
      BenchCounts("process_counts", [&](const std::string& sql) { return ReadAll(program->bare, sql); });
      BenchRebuilds("plate_rebuild");
    }
    tw::LibraryState::Release();
    {
      bench::GeneratedProgramPg program(folder, "tw_bench_process_counts", [](PGconn*, const bench::Generated&) {});
      Prepare();
      BenchCounts("process_counts_pg", [&](const std::string& sql) { return ReadAll(program.bare, sql); });
      BenchRebuilds("plate_rebuild_pg");
    }
  });
}
