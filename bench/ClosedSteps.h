// What the benchmarks of the steps over closed citations share (the purge and the archive,
// at the usual size and at a large city's): the ages the configuration gives them, the
// program's own step on a database of its own, and the bare steps through sqlite3 and libpq
// that do the same reads and writes (per pass one transaction, the pass's selection read
// with every column of every row, and one reused prepared UPDATE or DELETE by key for each
// row it changes, or one statement for all of them keyed by the list of their keys).
#pragma once

#include <libpq-fe.h>
#include <sqlite3.h>
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bench/BenchBroker.h"
#include "bench/BenchSupport.h"
#include "bench/CitationData.h"
#include "broker/CitationSql.h"
#include "broker/LibraryState.h"
#include "broker/ObjVal.h"
#include "common/Enums.h"
#include "desktop/processes/IProcess.h"
#include "desktop/shell/core/clsGlobals.h"
#include "desktop/shell/frmMain.h"

namespace bench::closed {

/// The closed statuses, in the order of the program's passes.
constexpr int kStatuses[] = {15, 16, 23, 22};
/// The purge never deletes a citation younger than this, whatever the configuration says.
constexpr int kLeastDeletionDays = 60;

constexpr const char* kOwnerText[] = {"OwnerLName", "OwnerFName", "OwnerMName", "OwnerAddr1", "OwnerAddr2",
                                      "OwnerCity",  "OwnerState", "OwnerPostal", "OwnerPhone", "OwnerFax",
                                      "OwnerEMail", "OwnerSex",   "OwnerDriverLicense", "OperatorEmployer",
                                      "OperatorEmplAddr"};
constexpr const char* kOwnerNumber[] = {"OperatorRace", "OperatorWeight", "OperatorHeight", "OperatorDLState",
                                        "OperatorCDL",  "OperatorCMV",    "OperatorHazMat", "OperatorCustody",
                                        "OwnerDOB"};

/// The UPDATE that clears the owner data of the rows `which` (a condition on them): `noDate`
/// is the cleared birth date.
inline std::string ClearSql(const std::string& noDate, const std::string& which) {
  std::string update = "update citation set OwnerLName = 'PURGED'";
  for (const char* column : kOwnerText)
    if (std::string(column) != "OwnerLName") update += std::string(", ") + column + " = ''";
  for (const char* column : kOwnerNumber)
    update += std::string(", ") + column + " = " + (std::string(column) == "OwnerDOB" ? noDate : "0");
  return update + " where " + which;
}

/// The statements that set ages of list 103 (days to keep owner data, before deletion,
/// before archiving) in a generated database: each element with its days.
inline std::vector<std::string> AgeSql(const std::vector<std::pair<int32_t, int32_t>>& ages) {
  std::vector<std::string> sql;
  for (auto [element, days] : ages) {
    const char* descr = element == tw::eDaysOwnershipData ? "Days to keep owner data"
                        : element == tw::eDaysDelete      ? "Days before deletion"
                                                          : "Days before archiving";
    const std::string text = std::to_string(days), id = std::to_string(element);
    sql.push_back("delete from config where ConfigID = 103 and ElementID = " + id);
    sql.push_back("insert into config (ConfigID, ElementID, ElementType, ElementLong, ElementText, Descr, "
                  "DeletedRecord) values (103, " + id + ", " + std::to_string(tw::eCfgTypeLong) + ", " + text +
                  ", '" + text + "', '" + descr + "', 0)");
  }
  return sql;
}

/// The days the program reads for an element of list 103.
inline int32_t ConfigDays(tw::Broker& broker, int32_t element) {
  auto value = broker.Request(tw::bkrConfig_Get_Value, {tw::Variant(int32_t{103}), tw::Variant(element)});
  const tw::Variant days = value.as<tw::ObjVal>()->Value();
  return days.isEmpty() || days.isNull() ? 0 : days.toLong();
}

/// What a run of the program's step did.
struct StepRun {
  double seconds = 0;
  int32_t affected = 0;
};

/// The program's step `major` (the purge, the archive) on the database of `connection`, as
/// an administrator runs it from the process screen: the program opened first, untimed; the
/// step's Mark timed. `opened` is handed the broker before the step runs (to read the ages
/// it will use). Raises when the step fails or a box shows.
inline StepRun RunStep(const std::string& connection, int32_t major,
                       const std::function<void(tw::Broker&)>& opened = [](tw::Broker&) {}) {
  auto broker = OpenUpgradedBroker(connection);
  tw::Globals().Setup(std::string(), connection);
  tw::Globals().UserLevel = tw::eUserAdmin;
  tw::Globals().AsOfDate = kToday;
  auto main = std::make_unique<tw::frmMain>();
  main->SetBroker(broker);
  opened(*broker);
  auto step = tw::CreateProcess(major);
  if (!step) throw std::runtime_error("no process " + std::to_string(major) + " is registered");
  bool done = false;
  StepRun run;
  run.seconds = Seconds([&] { done = step->Mark(); });
  if (!done || BoxCount()) throw std::runtime_error("the step " + std::to_string(major) + " failed");
  run.affected = step->Affected();
  step.reset();
  main.reset();
  broker.reset();
  tw::LibraryState::Release();
  return run;
}

inline void ExecBare(sqlite3* db, const std::string& sql) {
  Check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db, sql.c_str());
}

inline sqlite3_stmt* PrepareBare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), db, sql.c_str());
  return statement;
}

/// What a bare pass does with a row it read: nothing, clear its owner data, delete it, or
/// mark it archived.
enum class Write { Clear, Delete, Archive };

/// The statement of a bare pass that changes the rows `which` (a condition on them).
inline std::string ChangeSql(Write write, const std::string& noDate, const std::string& which) {
  return write == Write::Clear    ? ClearSql(noDate, which)
         : write == Write::Delete ? "delete from citation where " + which
                                  : "update citation set archived = 1 where " + which;
}

/// One bare pass through sqlite3: in one transaction, the selection of closed citations of
/// `status` past `days` (the archived ones too, unless archiving) read with every column of
/// every row, and the reused statement by key for each row it changes (`together`: one
/// statement for all of them, bound to the list of their keys as JSON). Answers the rows
/// changed.
inline int64_t BarePass(sqlite3* db, int status, int32_t days, Write write, bool together = false) {
  sqlite3_stmt* change = PrepareBare(
      db, ChangeSql(write, "0", together ? "UniqueID in (select value from json_each(?))" : "UniqueID = ?"));
  std::string keys;
  ExecBare(db, "begin");
  sqlite3_stmt* rows =
      PrepareBare(db, tw::StatusDaysSql(static_cast<int16_t>(status), days, write == Write::Archive ? 0 : 1));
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
  int64_t sink = 0, changed = 0;
  while (sqlite3_step(rows) == SQLITE_ROW) {
    for (int c = 0; c < columns; ++c) sink += sqlite3_column_bytes(rows, c);
    if (write == Write::Clear) {
      const unsigned char* lastName = sqlite3_column_text(rows, last);
      bool holds = lastName && *lastName && std::string(reinterpret_cast<const char*>(lastName)) != "PURGED";
      for (int c : owner) {
        if (holds) break;
        const int type = sqlite3_column_type(rows, c);
        holds = type == SQLITE_TEXT ? sqlite3_column_bytes(rows, c) > 0
                                    : type != SQLITE_NULL && sqlite3_column_double(rows, c) != 0;
      }
      if (!holds) continue;
    }
    ++changed;
    if (together) {
      keys += (keys.empty() ? "[" : ",") + std::to_string(sqlite3_column_int64(rows, key));
      continue;
    }
    sqlite3_bind_int64(change, 1, sqlite3_column_int64(rows, key));
    if (sqlite3_step(change) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_reset(change);
  }
  sqlite3_finalize(rows);
  if (together && !keys.empty()) {
    keys += "]";
    sqlite3_bind_text(change, 1, keys.c_str(), static_cast<int>(keys.size()), SQLITE_STATIC);
    if (sqlite3_step(change) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_reset(change);
  }
  ExecBare(db, "commit");
  sqlite3_finalize(change);
  return changed + (sink < 0 ? 1 : 0);
}

/// The same pass through libpq: the selection read whole, each row's values looked at as
/// text, and one reused prepared statement by key for each row it changes (`together`: one
/// statement for all of them, bound to the array of their keys).
inline int64_t BarePassPg(PGconn* db, int status, int32_t days, Write write, bool together = false) {
  const std::string statement = std::string(write == Write::Clear ? "clear" : write == Write::Delete ? "drop" : "archive") +
                                (together ? "_together" : "");
  Result known = Run(db, "select count(*) from pg_prepared_statements where name = '" + statement + "'", "prepared");
  if (std::string(PQgetvalue(known.get(), 0, 0)) == "0")
    Run(db,
        "prepare " + statement + (together ? " (integer[]) as " : " (bigint) as ") +
            ChangeSql(write, "'1899-12-30'", together ? "UniqueID = any($1)" : "UniqueID = $1"),
        "prepare");
  std::string keys;
  Run(db, "begin", "begin");
  const Result rows =
      Run(db, tw::StatusDaysSql(static_cast<int16_t>(status), days, write == Write::Archive ? 0 : 1), "select");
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
  int64_t sink = 0, changed = 0;
  for (int row = 0; row < PQntuples(r); ++row) {
    for (int c = 0; c < columns; ++c) sink += PQgetlength(r, row, c);
    if (write == Write::Clear) {
      const std::string lastName = PQgetvalue(r, row, last);
      bool holds = !lastName.empty() && lastName != "PURGED";
      holds = holds || (!PQgetisnull(r, row, dob) && std::string(PQgetvalue(r, row, dob)).rfind("1899-12-30", 0) != 0);
      for (int c : owner) {
        if (holds) break;
        const char* value = PQgetvalue(r, row, c);
        holds = !PQgetisnull(r, row, c) && *value && std::string(value) != "0";
      }
      if (!holds) continue;
    }
    ++changed;
    if (together) {
      keys += (keys.empty() ? "{" : ",") + std::string(PQgetvalue(r, row, key));
      continue;
    }
    const char* values[] = {PQgetvalue(r, row, key)};
    Result done(PQexecPrepared(db, statement.c_str(), 1, values, nullptr, nullptr, 0));
    if (PQresultStatus(done.get()) != PGRES_COMMAND_OK) throw std::runtime_error(PQerrorMessage(db));
  }
  if (together && !keys.empty()) {
    keys += "}";
    const char* values[] = {keys.c_str()};
    Result done(PQexecPrepared(db, statement.c_str(), 1, values, nullptr, nullptr, 0));
    if (PQresultStatus(done.get()) != PGRES_COMMAND_OK) throw std::runtime_error(PQerrorMessage(db));
  }
  Run(db, "commit", "commit");
  return changed + (sink < 0 ? 1 : 0);
}

/// The bare purge: the owner-data pass of each closed status, then its deletion pass (never
/// younger than kLeastDeletionDays). `pass` is BarePass or BarePassPg on a session.
inline int64_t BarePurge(const std::function<int64_t(int, int32_t, Write)>& pass, int32_t ownerDays,
                         int32_t deleteDays) {
  int64_t changed = 0;
  for (int status : kStatuses) changed += pass(status, ownerDays, Write::Clear);
  for (int status : kStatuses) changed += pass(status, std::max(deleteDays, kLeastDeletionDays), Write::Delete);
  return changed;
}

/// The bare archive: a pass over each closed status.
inline int64_t BareArchive(const std::function<int64_t(int, int32_t, Write)>& pass, int32_t archiveDays) {
  int64_t changed = 0;
  for (int status : kStatuses) changed += pass(status, archiveDays, Write::Archive);
  return changed;
}

}  // namespace bench::closed
