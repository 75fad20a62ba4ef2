// The purge of closed citations on the generated database of a million citations, of which
// 100,000 are kept closed (the others reopened), against bare sqlite3 reading the same eight
// selections with every column of every row, clearing the owner data of a row through one
// reused prepared UPDATE by key and deleting through one reused prepared DELETE by key, one
// transaction per pass. The purge changes what it reads, so each side runs once on its own
// fresh copy of the database, copied before the clock starts. Prints "ratio purge VALUE".
#include <sqlite3.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <QApplication>

#include "bench/BenchBroker.h"
#include "bench/BenchSupport.h"
#include "bench/CitationData.h"
#include "broker/CitationSql.h"
#include "broker/LibraryState.h"
#include "broker/ObjVal.h"
#include "common/Clock.h"
#include "common/Enums.h"
#include "desktop/processes/IProcess.h"
#include "desktop/processes/ListProcesses.h"
#include "desktop/shell/core/clsGlobals.h"
#include "desktop/shell/frmMain.h"

namespace {

constexpr int kClosedKept = 100000;
constexpr int kClosed[] = {15, 16, 23, 22};
constexpr int kLeastDeletionDays = 60;

constexpr const char* kOwnerText[] = {"OwnerLName", "OwnerFName", "OwnerMName", "OwnerAddr1", "OwnerAddr2",
                                      "OwnerCity",  "OwnerState", "OwnerPostal", "OwnerPhone", "OwnerFax",
                                      "OwnerEMail", "OwnerSex",   "OwnerDriverLicense", "OperatorEmployer",
                                      "OperatorEmplAddr"};
constexpr const char* kOwnerNumber[] = {"OperatorRace", "OperatorWeight", "OperatorHeight", "OperatorDLState",
                                        "OperatorCDL",  "OperatorCMV",    "OperatorHazMat", "OperatorCustody",
                                        "OwnerDOB"};

int32_t ConfigDays(tw::Broker& broker, int32_t element) {
  auto value = broker.Request(tw::bkrConfig_Get_Value, {tw::Variant(int32_t{103}), tw::Variant(element)});
  const tw::Variant days = value.as<tw::ObjVal>()->Value();
  return days.isEmpty() || days.isNull() ? 0 : days.toLong();
}

void Exec(sqlite3* db, const std::string& sql) {
  bench::Check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db, sql.c_str());
}

sqlite3_stmt* Prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  bench::Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), db, sql.c_str());
  return statement;
}

// The bare purge: per pass one transaction, every column of every row read, and the
// reused UPDATE or DELETE run by key for each row it changes.
int64_t BarePurge(sqlite3* db, int32_t ownerDays, int32_t deleteDays) {
  std::string update = "update citation set OwnerLName = 'PURGED'";
  for (const char* column : kOwnerText)
    if (std::string(column) != "OwnerLName") update += std::string(", ") + column + " = ''";
  for (const char* column : kOwnerNumber) update += std::string(", ") + column + " = 0";
  update += " where UniqueID = ?";
  sqlite3_stmt* clear = Prepare(db, update);
  sqlite3_stmt* drop = Prepare(db, "delete from citation where UniqueID = ?");
  int64_t changed = 0;
  auto pass = [&](int status, int32_t days, bool deleting) {
    Exec(db, "begin");
    sqlite3_stmt* rows = Prepare(db, tw::StatusDaysSql(static_cast<int16_t>(status), days, 1));
    const int columns = sqlite3_column_count(rows);
    std::vector<int> owner;
    int key = -1, last = -1;
    for (int c = 0; c < columns; ++c) {
      const std::string name = sqlite3_column_name(rows, c);
      auto is = [&](const char* other) { return strcasecmp(name.c_str(), other) == 0; };
      if (is("UniqueID")) key = c;
      if (is("OwnerLName")) last = c;
      for (const char* column : kOwnerText)
        if (is(column) && !is("OwnerLName")) owner.push_back(c);
      for (const char* column : kOwnerNumber)
        if (is(column)) owner.push_back(c);
    }
    int64_t sink = 0;
    while (sqlite3_step(rows) == SQLITE_ROW) {
      for (int c = 0; c < columns; ++c) sink += sqlite3_column_bytes(rows, c);
      sqlite3_stmt* write = nullptr;
      if (deleting) {
        write = drop;
      } else {
        const unsigned char* lastName = sqlite3_column_text(rows, last);
        bool holds = lastName && *lastName && std::string(reinterpret_cast<const char*>(lastName)) != "PURGED";
        for (int c : owner) {
          if (holds) break;
          const int type = sqlite3_column_type(rows, c);
          holds = type == SQLITE_TEXT ? sqlite3_column_bytes(rows, c) > 0
                                      : type != SQLITE_NULL && sqlite3_column_double(rows, c) != 0;
        }
        if (holds) write = clear;
      }
      if (!write) continue;
      sqlite3_bind_int64(write, 1, sqlite3_column_int64(rows, key));
      if (sqlite3_step(write) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
      sqlite3_reset(write);
      ++changed;
    }
    sqlite3_finalize(rows);
    Exec(db, "commit");
    return sink;
  };
  for (int status : kClosed) pass(status, ownerDays, false);
  for (int status : kClosed) pass(status, std::max(deleteDays, kLeastDeletionDays), true);
  sqlite3_finalize(clear);
  sqlite3_finalize(drop);
  return changed;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return bench::RunInScratchFolder("tarnwick-purge", [](const std::string& folder) {
    bench::PointSettingsAt(folder);
    bench::CountBoxes();
    const std::string source = folder + "/generated.db";
    tw::Clock::Set(bench::kToday + 0.5);
    bench::OpenUpgradedBroker("Provider=SQLite;Data Source=" + source);
    tw::LibraryState::Release();
    {
      sqlite3* load = bench::OpenBare(source);
      const bench::Generated counts = bench::LoadCitations(load);
      // Keep 100,000 closed citations spread over the years; reopen the others.
      sqlite3_stmt* closed = Prepare(load, "select count(*) from citation where Status in (15, 16, 22, 23)");
      sqlite3_step(closed);
      const int64_t all = sqlite3_column_int64(closed, 0);
      sqlite3_finalize(closed);
      const int64_t every = std::max<int64_t>(1, (all + kClosedKept - 1) / kClosedKept);
      Exec(load, "update citation set Status = 4 where Status in (15, 16, 22, 23) and UniqueID % " +
                     std::to_string(every) + " <> 0");
      sqlite3_close_v2(load);
      std::printf("purge: generated %d citations, %lld closed kept of %lld\n", counts.citations,
                  static_cast<long long>((all + every - 1) / every), static_cast<long long>(all));
    }
    const std::string ours = folder + "/ours.db", theirs = folder + "/bare.db";
    std::filesystem::copy_file(source, ours);
    std::filesystem::copy_file(source, theirs);

    const std::string connection = "Provider=SQLite;Data Source=" + ours;
    auto broker = bench::OpenUpgradedBroker(connection);
    tw::Globals().Setup(std::string(), connection);
    tw::Globals().UserLevel = tw::eUserAdmin;
    tw::Globals().AsOfDate = bench::kToday;
    auto* main = new tw::frmMain;
    main->SetBroker(broker);
    tw::RegisterListProcesses();
    const int32_t ownerDays = ConfigDays(*broker, tw::eDaysOwnershipData);
    const int32_t deleteDays = ConfigDays(*broker, tw::eDaysDelete);

    auto purge = tw::CreateProcess(tw::eProcPurge);
    bool done = false;
    const double oursSeconds = bench::Seconds([&] { done = purge->Mark(); });
    if (!done || bench::BoxCount()) throw std::runtime_error("the purge failed");

    sqlite3* bare = bench::OpenBare(theirs);
    int64_t changed = 0;
    const double bareSeconds = bench::Seconds([&] { changed = BarePurge(bare, ownerDays, deleteDays); });
    sqlite3_close_v2(bare);
    std::printf("purge: ours %.1f ms (%d rows), bare sqlite3 %.1f ms (%lld rows; owner age %d, deletion age %d)\n",
                oursSeconds * 1000, purge->Affected(), bareSeconds * 1000, static_cast<long long>(changed), ownerDays,
                deleteDays);
    std::printf("ratio purge %.2f\n", oursSeconds / bareSeconds);
    delete main;
  });
}
