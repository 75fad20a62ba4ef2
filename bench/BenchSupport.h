// What every benchmark program shares: bare sqlite3 and libpq sessions, parsing of
// text results, and the stopwatch with its best of several runs.
#pragma once

#include <libpq-fe.h>
#include <sqlite3.h>

#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "platform/ado/ConnectionString.h"
#include "platform/ado/SQLitePageCache.h"

namespace bench {

/// Raises when a sqlite3 call did not succeed.
inline void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

/// A bare sqlite3 session set up as the data layer sets up its own.
inline sqlite3* OpenBare(const std::string& file, bool create = false) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  Check(sqlite3_open_v2(file.c_str(), &db, flags, nullptr), db, "open");
  const std::string pragmas = "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=OFF; "
                              "PRAGMA cache_size=-" + std::to_string(ado::kPageCacheKiB);
  Check(sqlite3_exec(db, pragmas.c_str(), nullptr, nullptr, nullptr), db, "pragmas");
  sqlite3_busy_timeout(db, 30000);
  return db;
}

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

/// Runs a statement on a bare libpq session; raises when it fails.
inline Result Run(PGconn* db, const std::string& sql, const char* what) {
  Result r(PQexec(db, sql.c_str()));
  const ExecStatusType status = PQresultStatus(r.get());
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    throw std::runtime_error(std::string(what) + ": " + PQerrorMessage(db));
  return r;
}

/// A bare session on the server that the data layer's connection string names.
inline PGconn* OpenBarePg(const std::string& connectionString, const std::string& database) {
  const ado::ConnectionString cs = ado::ConnectionString::Parse(connectionString);
  const std::string host = cs.Get("Host", "127.0.0.1"), port = cs.Get("Port", "5432"),
                    user = cs.Get("User ID", "postgres");
  const char* keywords[] = {"host", "port", "user", "dbname", nullptr};
  const char* values[] = {host.c_str(), port.c_str(), user.c_str(), database.c_str(), nullptr};
  PGconn* db = PQconnectdbParams(keywords, values, 0);
  if (PQstatus(db) != CONNECTION_OK) {
    std::string message = PQerrorMessage(db);
    PQfinish(db);
    throw std::runtime_error("cannot connect to PostgreSQL: " + message);
  }
  return db;
}

/// A number read from the text of a result field.
template <class T>
T Parse(const char* text, int length) {
  T v{};
  std::from_chars(text, text + length, v);
  return v;
}

/// Runs a benchmark's body in a temporary folder of its own ("PREFIX.XXXXXX" in the system's
/// temporary folder), removed afterwards. Answers the program's exit status: 1 when the
/// folder cannot be made or the body fails (its reason is written to standard error).
inline int RunInScratchFolder(const char* prefix, const std::function<void(const std::string&)>& body) {
  std::string folder = (std::filesystem::temp_directory_path() / (std::string(prefix) + ".XXXXXX")).string();
  if (!mkdtemp(folder.data())) {
    std::fprintf(stderr, "cannot create a temporary folder\n");
    return 1;
  }
  int status = 0;
  try {
    body(folder);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    status = 1;
  }
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  return status;
}

/// `source` copied to `copy` (an earlier file of the name replaced), for work that changes
/// what it reads: each run starts from the same database. No session may be writing `source`.
inline std::string FreshCopy(const std::string& source, const std::string& copy) {
  std::filesystem::remove(copy + "-wal");
  std::filesystem::remove(copy + "-shm");
  std::filesystem::copy_file(source, copy, std::filesystem::copy_options::overwrite_existing);
  return copy;
}

/// Points the settings stores and the data folder into `folder`, never the user's own.
inline void PointSettingsAt(const std::string& folder) {
  const std::filesystem::path base(folder);
  ::setenv("TARNWICK_CONFIG_DIR", (base / "config").c_str(), 1);
  ::setenv("TARNWICK_MACHINE_SETTINGS", (base / "config" / "machine.ini").c_str(), 1);
  ::setenv("TARNWICK_USER_SETTINGS", (base / "config" / "user.ini").c_str(), 1);
  ::setenv("TARNWICK_DATA_DIR", (base / "data").c_str(), 1);
}

/// The number of desktop citations to generate: TARNWICK_BENCH_CITATIONS sets a smaller
/// database for a quick look; the figures are measured on the full million.
inline int CitationCount() {
  const char* count = std::getenv("TARNWICK_BENCH_CITATIONS");
  return count && std::atoi(count) >= 1000 ? std::atoi(count) : 1000000;
}

/// How long some work takes, in seconds.
inline double Seconds(const std::function<void()>& work) {
  auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// How many timed runs each side of a figure takes the best of: `usual`, or the number that
/// TARNWICK_BENCH_RUNS gives every benchmark (at least 1). One timed run of a side on a shared
/// machine reads whatever else ran beside it; the best of several reads the work itself.
inline int TimedRuns(int usual = 3) {
  const char* runs = std::getenv("TARNWICK_BENCH_RUNS");
  return runs && std::atoi(runs) >= 1 ? std::atoi(runs) : usual;
}

/// The shortest of `runs` timings of some work, in seconds.
inline double Best(int runs, const std::function<void()>& work) {
  double best = 1e9;
  for (int run = 0; run < runs; ++run) best = std::min(best, Seconds(work));
  return best;
}

/// The best of `runs` timings of each side, the two sides timed in turn (ours, then bare,
/// `runs` times), so that a spell of load beside the benchmark falls on both. Each side
/// answers its own seconds, so that a run can leave out what it must do first untimed (a
/// fresh copy of the data for work that changes what it reads).
inline std::pair<double, double> BestOfTimed(int runs, const std::function<double()>& ours,
                                             const std::function<double()>& bare) {
  double ourSeconds = 1e9, bareSeconds = 1e9;
  for (int run = 0; run < runs; ++run) {
    ourSeconds = std::min(ourSeconds, ours());
    bareSeconds = std::min(bareSeconds, bare());
  }
  return {ourSeconds, bareSeconds};
}

/// Times `ours` and `bare` in turn, `reset` after every run, each after one untimed run of
/// both: the best of `runs` of each, in seconds.
inline std::pair<double, double> BestInTurn(int runs, const std::function<void()>& ours,
                                            const std::function<void()>& bare,
                                            const std::function<void()>& reset = [] {}) {
  ours();
  reset();
  bare();
  reset();
  auto timed = [&](const std::function<void()>& work) {
    return [&] {
      const double seconds = Seconds(work);
      reset();
      return seconds;
    };
  };
  return BestOfTimed(runs, timed(ours), timed(bare));
}

}  // namespace bench
