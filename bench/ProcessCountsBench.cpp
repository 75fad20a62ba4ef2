// The waiting counts of the process screen (mode 18) on the generated database of a million
// citations under the schema's indexes: UpdateCount for the DMV query, DMV response, notice
// letter, court request, boot and suspension groups, against the same SQL texts sent bare
// through sqlite3 with every row read. One untimed run of both sides first, then the best of
// several runs each. Prints "ratio process_counts VALUE" (screen time over bare time).
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>
#include <QLabel>

#include "bench/BenchBroker.h"
#include "bench/BenchSupport.h"
#include "bench/CitationData.h"
#include "broker/CitationSql.h"
#include "broker/LibraryState.h"
#include "broker/ObjVal.h"
#include "broker/PlateSql.h"
#include "common/Clock.h"
#include "common/Enums.h"
#include "desktop/processes/frmOPProcess.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/core/clsGlobals.h"
#include "desktop/shell/frmMain.h"

namespace {

const int kRuns = bench::TimedRuns(5);
constexpr int32_t kCountedMajors[] = {1, 2, 3, 4, 9, 10};

int32_t ConfigDays(tw::Broker& broker, int32_t element) {
  auto value = broker.Request(tw::bkrConfig_Get_Value, {tw::Variant(int32_t{103}), tw::Variant(element)});
  return value.as<tw::ObjVal>()->Value().toLong();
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

double Best(const std::function<void()>& work) { return bench::Best(kRuns, work); }

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return bench::RunInScratchFolder("tarnwick-process-counts", [](const std::string& folder) {
    bench::PointSettingsAt(folder);
    bench::CountBoxes();
    const std::string file = folder + "/citations.db";
    const std::string connection = "Provider=SQLite;Data Source=" + file;
    tw::Clock::Set(bench::kToday + 0.5);
    bench::OpenUpgradedBroker(connection);
    tw::LibraryState::Release();
    {
      sqlite3* load = bench::OpenBare(file);
      const bench::Generated counts = bench::LoadCitations(load);
      sqlite3_close_v2(load);
      std::printf("process_counts: generated %d citations\n", counts.citations);
    }
    auto broker = bench::OpenUpgradedBroker(connection);
    tw::Globals().Setup(std::string(), connection);
    tw::Globals().UserLevel = tw::eUserAdmin;
    tw::Globals().AsOfDate = bench::kToday;
    auto* main = new tw::frmMain;
    main->SetBroker(broker);
    auto* screen = new tw::frmOPProcess();
    tw::Modes().AddModeForm(18, screen);
    screen->LoadProcessList();

    // The texts the requests send for the screen's keys.
    const int32_t nicDays = ConfigDays(*broker, 2);
    const int32_t courtDays = ConfigDays(*broker, 3) + nicDays;
    const std::vector<std::string> texts = {
        tw::StatusDaysCountSql(1, nicDays),
        "Select count(*) from dmvresponse ",  // the DMV response count's text for the key 0
        tw::StatusDaysCountSql(4, 0),
        tw::CrcReadyCountSql(bench::kToday, courtDays),
        tw::BootCandidatesSql(true),
        tw::SuspendCandidatesSql(true)};
    sqlite3* bare = bench::OpenBare(file);
    int64_t sink = 0;
    auto screenCounts = [&] {
      for (int32_t major : kCountedMajors) screen->UpdateCount(major);
    };
    auto bareCounts = [&] {
      for (const std::string& sql : texts) sink += ReadAll(bare, sql);
    };
    screenCounts();  // untimed: both sides start on a warm database
    bareCounts();
    if (bench::BoxCount()) throw std::runtime_error("a count failed");
    const double screenSeconds = Best(screenCounts);
    const double bareSeconds = Best(bareCounts);
    sqlite3_close_v2(bare);
    std::printf("process_counts: screen %.1f ms, bare sqlite3 %.1f ms (best of %d; boot %s, suspend %s; checksum %lld)\n",
                screenSeconds * 1000, bareSeconds * 1000, kRuns,
                screen->findChild<QLabel*>("lCount9")->text().toUtf8().constData(),
                screen->findChild<QLabel*>("lCount10")->text().toUtf8().constData(), static_cast<long long>(sink));
    std::printf("ratio process_counts %.2f\n", screenSeconds / bareSeconds);
    tw::Modes().ClearModeForms();
    delete main;
  });
}
