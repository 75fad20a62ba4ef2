// A bare SQLite database and step runner for the schema tests.
#include "broker/schema/tests/SqliteTestDb.h"

#include <sqlite3.h>

#include <stdexcept>

#include "broker/schema/SchemaSteps.h"

namespace tw::schema::test {

// sqlite3_open can hand back a handle even when it fails, so the error text is read from that
// handle first. It is copied into a std::string before the close, because closing the handle frees
// the text.
SqliteTestDb::SqliteTestDb(const std::string& file) {
  if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) {
    std::string message = sqlite3_errmsg(db_);
    sqlite3_close(db_);
    throw std::runtime_error("cannot open " + file + ": " + message);
  }
}

// When opening fails, the constructor throws and this object is never constructed, so the
// destructor only closes a handle the constructor left open.
SqliteTestDb::~SqliteTestDb() { sqlite3_close(db_); }

void SqliteTestDb::Exec(const std::string& sql) {
  char* error = nullptr;
  // sqlite3_exec runs the statements of `sql` in turn and stops at the first failure. SQLite
  // allocates its error text, which must be released with sqlite3_free, so the text is copied
  // first. A failure that reports no text reads "unknown error".
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw std::runtime_error(message + " in: " + sql);
  }
}

std::vector<std::vector<std::string>> SqliteTestDb::Query(const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
    throw std::runtime_error(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
  std::vector<std::vector<std::string>> rows;
  int rc;
  // rc keeps the last step's result so that, after the loop, an error partway through the rows can
  // be told apart from SQLITE_DONE.
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
      const unsigned char* text = sqlite3_column_text(statement, i);
      // A null column reads as "<null>" so a test can tell it from a stored empty string.
      row.push_back(text ? reinterpret_cast<const char*>(text) : "<null>");
    }
    rows.push_back(std::move(row));
  }
  // The message is read while the failing statement still exists. The statement is finalized on
  // both the success path and the error path, so a failed query does not leave it prepared.
  std::string message = sqlite3_errmsg(db_);
  sqlite3_finalize(statement);
  if (rc != SQLITE_DONE) throw std::runtime_error(message + " in: " + sql);
  return rows;
}

std::string SqliteTestDb::Value(const std::string& sql) {
  auto rows = Query(sql);
  return rows.empty() || rows.front().empty() ? "<none>" : rows.front().front();
}

void SqliteTestDb::RunSteps(const SchemaPlan& plan, Version from, std::optional<Version> until) {
  // Terms are read from list 100 at the moment each seed row is resolved, so a term seeded earlier
  // in the same run is seen. A term with no element resolves to an empty string.
  auto vernacular = [this](eVernacular term) {
    auto rows = Query("SELECT ElementText FROM config WHERE ConfigID = 100 AND ElementID = " + std::to_string(term));
    return rows.empty() ? std::string() : rows.front().front();
  };
  for (const StepGroup& group : StepGroups()) {
    bool open = false;
    for (const Step& step : group.steps) {
      // The range is half open: `from` is inclusive and `until` is exclusive. With from 1.2.0 and
      // until 1.3.0, steps 1.2.0 and 1.2.5 run but 1.3.0 is skipped.
      if (step.version < from || (until && !(step.version < *until))) continue;
      // BEGIN is sent only at the first step in range, so a group with no step in the range opens
      // no transaction and sends no COMMIT.
      if (!open) Exec("BEGIN");
      open = true;
      if (const SeedStep* seed = step.Seed()) {
        for (std::size_t row = 0; row < seed->rows.size(); ++row)
          Exec(plan.Dialect().InsertSql(*seed, seed->ResolveRow(row, vernacular)));
      } else if (step.Kind() == StepKind::Mark) {
        const Version& v = step.version;
        std::string triple =
            std::to_string(v.Major) + ", " + std::to_string(v.Minor) + ", " + std::to_string(v.Release);
        // The Version table is cleared before the new triple is written, so it holds one row after
        // a mark.
        Exec("DELETE FROM Version");
        Exec("INSERT INTO Version (Major, Minor, Release) VALUES (" + triple + ")");
      } else {
        for (const auto& statement : plan.StepSql(step))
          for (const std::string& sql : statement) Exec(sql);
      }
    }
    if (open) Exec("COMMIT");
  }
}

}  // namespace tw::schema::test
