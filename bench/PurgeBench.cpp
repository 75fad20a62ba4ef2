// The purge of closed citations on a generated database of a million citations over three
// years, of which 100,000 are closed, evenly over the years, with the owner-data and deletion
// ages set so that about 60,000 are past the first and 30,000 past the second; against bare
// sqlite3 reading the same eight selections with every column of every row, clearing the
// owner data of a row through one reused prepared UPDATE by key and deleting through one
// reused prepared DELETE by key, one transaction per pass. The purge changes what it reads,
// so each side runs once on its own fresh copy of the database, copied before the clock
// starts (on PostgreSQL two databases made from one template, against libpq). Prints
// "ratio purge VALUE" and "ratio purge_pg VALUE".
#include <sqlite3.h>
#include <strings.h>

#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <QApplication>

#include "bench/BenchBroker.h"
#include "bench/BenchSupport.h"
#include "bench/CitationData.h"
#include "broker/CitationSql.h"
#include "broker/LibraryState.h"
#include "broker/ObjVal.h"
#include "broker/SqlLiterals.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "platform/ado/ConnectionString.h"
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

// The UPDATE that clears a row's owner data by key: `noDate` is the cleared birth date.
std::string ClearSql(const std::string& noDate, const std::string& key) {
  std::string update = "update citation set OwnerLName = 'PURGED'";
  for (const char* column : kOwnerText)
    if (std::string(column) != "OwnerLName") update += std::string(", ") + column + " = ''";
  for (const char* column : kOwnerNumber)
    update += std::string(", ") + column + " = " + (std::string(column) == "OwnerDOB" ? noDate : "0");
  return update + " where UniqueID = " + key;
}

// A million citations (TARNWICK_BENCH_CITATIONS fewer) over 2022 to 2024, one in ten of them
// (at most 100,000) closed.
bench::Profile PurgeProfile() {
  bench::Profile p = bench::DefaultProfile();
  p.firstDay = tw::DateSerial(2022, 1, 1);
  p.days = 1096;
  p.closed = std::min(kClosedKept, std::max(1, p.citations / 10));
  return p;
}

// The age in days that leaves `share` of the profile's citations older than it on the day
// the benchmark runs.
int32_t AgeOfShare(const bench::Profile& p, double share) {
  return static_cast<int32_t>(bench::kToday - (p.firstDay + share * p.days) + 0.5);
}
const double kPastOwnerAge = 0.6, kPastDeletionAge = 0.3;

// The statements that configure the owner-data and the deletion ages (list 103, elements 12
// and 13) of the generated database.
std::vector<std::string> AgeSql(const bench::Profile& p) {
  std::vector<std::string> sql = {"delete from config where ConfigID = 103 and ElementID in (12, 13)"};
  for (auto [element, share, descr] : {std::tuple{tw::eDaysOwnershipData, kPastOwnerAge, "Days to keep owner data"},
                                       std::tuple{tw::eDaysDelete, kPastDeletionAge, "Days before deletion"}}) {
    const std::string days = std::to_string(AgeOfShare(p, share));
    sql.push_back("insert into config (ConfigID, ElementID, ElementType, ElementLong, ElementText, Descr, "
                  "DeletedRecord) values (103, " + std::to_string(element) + ", " + std::to_string(tw::eCfgTypeLong) +
                  ", " + days + ", '" + days + "', '" + descr + "', 0)");
  }
  return sql;
}

// Counts the closed citations, those past the owner-data age and those past the deletion age.
std::string SpreadSql(const bench::Profile& p) {
  auto before = [&](double share) {
    return "sum(case when CitDate < " + tw::SqlDate(tw::Variant::Date(bench::kToday - AgeOfShare(p, share))) +
           " then 1 else 0 end)";
  };
  return "select count(*), " + before(kPastOwnerAge) + ", " + before(kPastDeletionAge) +
         " from citation where Status in (15, 16, 22, 23)";
}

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
  sqlite3_stmt* clear = Prepare(db, ClearSql("0", "?"));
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

// Our purge on the database of `connection`: its time and rows.
std::pair<double, int32_t> OurPurge(const std::string& connection, int32_t& ownerDays, int32_t& deleteDays) {
  auto broker = bench::OpenUpgradedBroker(connection);
  tw::Globals().Setup(std::string(), connection);
  tw::Globals().UserLevel = tw::eUserAdmin;
  tw::Globals().AsOfDate = bench::kToday;
  auto* main = new tw::frmMain;
  main->SetBroker(broker);
  ownerDays = ConfigDays(*broker, tw::eDaysOwnershipData);
  deleteDays = ConfigDays(*broker, tw::eDaysDelete);
  auto purge = tw::CreateProcess(tw::eProcPurge);
  bool done = false;
  const double seconds = bench::Seconds([&] { done = purge->Mark(); });
  if (!done || bench::BoxCount()) throw std::runtime_error("the purge failed");
  const int32_t affected = purge->Affected();
  purge.reset();
  delete main;
  tw::LibraryState::Release();
  return {seconds, affected};
}

// The bare purge through libpq, as BarePurge does it.
int64_t BarePurgePg(PGconn* db, int32_t ownerDays, int32_t deleteDays) {
  bench::Run(db, "prepare clear (bigint) as " + ClearSql("'1899-12-30'", "$1"), "prepare");
  bench::Run(db, "prepare drop (bigint) as delete from citation where UniqueID = $1", "prepare");
  int64_t changed = 0;
  auto pass = [&](int status, int32_t days, bool deleting) {
    bench::Run(db, "begin", "begin");
    const bench::Result rows = bench::Run(db, tw::StatusDaysSql(static_cast<int16_t>(status), days, 1), "select");
    PGresult* r = rows.get();
    const int columns = PQnfields(r);
    std::vector<int> owner;
    int key = -1, last = -1, dob = -1;
    for (int c = 0; c < columns; ++c) {
      const char* name = PQfname(r, c);
      auto is = [&](const char* other) { return strcasecmp(name, other) == 0; };
      if (is("UniqueID")) key = c;
      if (is("OwnerLName")) last = c;
      if (is("OwnerDOB")) dob = c;
      for (const char* column : kOwnerText)
        if (is(column) && !is("OwnerLName")) owner.push_back(c);
      for (const char* column : kOwnerNumber)
        if (is(column) && !is("OwnerDOB")) owner.push_back(c);
    }
    int64_t sink = 0;
    for (int row = 0; row < PQntuples(r); ++row) {
      for (int c = 0; c < columns; ++c) sink += PQgetlength(r, row, c);
      const char* statement = nullptr;
      if (deleting) {
        statement = "drop";
      } else {
        const std::string lastName = PQgetvalue(r, row, last);
        bool holds = !lastName.empty() && lastName != "PURGED";
        holds = holds || (!PQgetisnull(r, row, dob) && std::string(PQgetvalue(r, row, dob)).rfind("1899-12-30", 0) != 0);
        for (int c : owner) {
          if (holds) break;
          const char* value = PQgetvalue(r, row, c);
          holds = !PQgetisnull(r, row, c) && *value && std::string(value) != "0";
        }
        if (holds) statement = "clear";
      }
      if (!statement) continue;
      const char* values[] = {PQgetvalue(r, row, key)};
      bench::Result done(PQexecPrepared(db, statement, 1, values, nullptr, nullptr, 0));
      if (PQresultStatus(done.get()) != PGRES_COMMAND_OK) throw std::runtime_error(PQerrorMessage(db));
      ++changed;
    }
    bench::Run(db, "commit", "commit");
    return sink;
  };
  for (int status : kClosed) pass(status, ownerDays, false);
  for (int status : kClosed) pass(status, std::max(deleteDays, kLeastDeletionDays), true);
  return changed;
}

void BenchPostgreSQL() {
  const char* server = std::getenv("TARNWICK_TEST_PG");
  if (!server || !*server)
    throw std::runtime_error(
        "TARNWICK_TEST_PG is not set: run the benchmarks through bench/run, which starts a PostgreSQL server");
  const std::string database = "tw_bench_purge_" + std::to_string(getpid());
  const std::string ours = database + "_ours", theirs = database + "_bare";
  PGconn* maintenance = bench::OpenBarePg(server, "postgres");
  PGconn* bare = nullptr;
  auto connectionTo = [&](const std::string& name) {
    ado::ConnectionString cs = ado::ConnectionString::Parse(server);
    cs.Set("Database", name);
    return cs.ToString();
  };
  try {
    bench::Run(maintenance, "CREATE DATABASE " + database, "create database");
    bench::OpenUpgradedBroker(connectionTo(database));
    tw::LibraryState::Release();
    PGconn* load = bench::OpenBarePg(server, database);
    const bench::Profile profile = PurgeProfile();
    const bench::Generated counts = bench::CopyCitations(load, profile);
    for (const char* table : {"citation", "detail", "config", "officer", "ordinance"})
      bench::Run(load,
                 std::string("SELECT setval(pg_get_serial_sequence('") + table + "', 'uniqueid'), (SELECT max(uniqueid) FROM " +
                     table + "))",
                 "sequence");
    for (const std::string& sql : AgeSql(profile)) bench::Run(load, sql, "ages");
    const bench::Result spread = bench::Run(load, SpreadSql(profile), "count");
    bench::Run(load, "VACUUM ANALYZE", "vacuum");
    std::printf("purge_pg: generated %d citations over three years, %s closed, %s past the owner-data age, %s past the "
                "deletion age\n",
                counts.citations, PQgetvalue(spread.get(), 0, 0), PQgetvalue(spread.get(), 0, 1),
                PQgetvalue(spread.get(), 0, 2));
    PQfinish(load);
    bench::Run(maintenance, "CREATE DATABASE " + ours + " TEMPLATE " + database, "copy database");
    bench::Run(maintenance, "CREATE DATABASE " + theirs + " TEMPLATE " + database, "copy database");

    int32_t ownerDays = 0, deleteDays = 0;
    const auto [oursSeconds, affected] = OurPurge(connectionTo(ours), ownerDays, deleteDays);
    bare = bench::OpenBarePg(server, theirs);
    int64_t changed = 0;
    const double bareSeconds = bench::Seconds([&] { changed = BarePurgePg(bare, ownerDays, deleteDays); });
    std::printf("purge_pg: ours %.1f ms (%d rows), bare libpq %.1f ms (%lld rows)\n", oursSeconds * 1000, affected,
                bareSeconds * 1000, static_cast<long long>(changed));
    std::printf("ratio purge_pg %.2f\n", oursSeconds / bareSeconds);
  } catch (...) {
    if (bare) PQfinish(bare);
    tw::LibraryState::Release();
    for (const std::string& name : {database, ours, theirs})
      PQclear(PQexec(maintenance, ("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)").c_str()));
    PQfinish(maintenance);
    throw;
  }
  PQfinish(bare);
  for (const std::string& name : {database, ours, theirs})
    PQclear(PQexec(maintenance, ("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)").c_str()));
  PQfinish(maintenance);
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
      const bench::Profile profile = PurgeProfile();
      const bench::Generated counts = bench::LoadCitations(load, profile);
      for (const std::string& sql : AgeSql(profile)) Exec(load, sql);
      sqlite3_stmt* spread = Prepare(load, SpreadSql(profile));
      sqlite3_step(spread);
      std::printf("purge: generated %d citations over three years, %lld closed, %lld past the owner-data age, %lld "
                  "past the deletion age\n",
                  counts.citations, static_cast<long long>(sqlite3_column_int64(spread, 0)),
                  static_cast<long long>(sqlite3_column_int64(spread, 1)),
                  static_cast<long long>(sqlite3_column_int64(spread, 2)));
      sqlite3_finalize(spread);
      sqlite3_close_v2(load);
    }
    const std::string ours = folder + "/ours.db", theirs = folder + "/bare.db";
    std::filesystem::copy_file(source, ours);
    std::filesystem::copy_file(source, theirs);

    tw::RegisterListProcesses();
    int32_t ownerDays = 0, deleteDays = 0;
    const auto [oursSeconds, affected] = OurPurge("Provider=SQLite;Data Source=" + ours, ownerDays, deleteDays);

    sqlite3* bare = bench::OpenBare(theirs);
    int64_t changed = 0;
    const double bareSeconds = bench::Seconds([&] { changed = BarePurge(bare, ownerDays, deleteDays); });
    sqlite3_close_v2(bare);
    std::printf("purge: ours %.1f ms (%d rows), bare sqlite3 %.1f ms (%lld rows; owner age %d, deletion age %d)\n",
                oursSeconds * 1000, affected, bareSeconds * 1000, static_cast<long long>(changed), ownerDays,
                deleteDays);
    std::printf("ratio purge %.2f\n", oursSeconds / bareSeconds);
    std::fflush(stdout);
    BenchPostgreSQL();
  });
}
