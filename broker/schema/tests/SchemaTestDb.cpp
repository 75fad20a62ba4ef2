// A fresh database and step runner for the schema tests.
#include "broker/schema/tests/SchemaTestDb.h"

#include <map>

#include "broker/schema/PostgresSchemaDialect.h"
#include "broker/schema/SchemaSteps.h"
#include "broker/schema/SqliteSchemaDialect.h"
#include "common/DateTime.h"
#include "platform/ado/Recordset.h"

namespace tw::schema::test {

// Each dialect and its plan are built once, on the first call; the dialects are declared first, so
// they are built before the plans made from them and destroyed after them. Any backend other than
// PostgreSQL gets the SQLite plan.
const SchemaPlan& PlanFor(ado::Backend backend) {
  static const SqliteSchemaDialect sqlite;
  static const PostgresSchemaDialect postgres;
  static const SchemaPlan sqlitePlan(sqlite);
  static const SchemaPlan postgresPlan(postgres);
  return backend == ado::Backend::PostgreSQL ? postgresPlan : sqlitePlan;
}

// connection_ is declared after database_ in the header, so the database exists before open() is
// called on it.
SchemaTestDb::SchemaTestDb(ado::Backend backend) : database_(backend), connection_(database_.open()) {}

void SchemaTestDb::Exec(const std::string& sql) { connection_->Execute(sql); }

std::vector<std::vector<std::string>> SchemaTestDb::Query(const std::string& sql) {
  auto recordset = ado::Recordset::Create();
  recordset->Open(sql, connection_);
  std::vector<std::vector<std::string>> rows;
  for (; !recordset->Eof(); recordset->MoveNext()) {
    std::vector<std::string> row;
    for (int32_t c = 0; c < recordset->Fields().Count(); ++c) {
      // Null and dates are checked before toText, so a Null reads "<null>" rather than some text
      // form, and dates use one ISO layout on every backend.
      const Variant& value = recordset->Fields(c).Value();
      if (value.isNull()) row.push_back("<null>");
      else if (value.isDate()) row.push_back(IsoDateTime(value.toDate()));
      else row.push_back(value.toText());
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::string SchemaTestDb::Value(const std::string& sql) {
  auto rows = Query(sql);
  return rows.empty() || rows.front().empty() ? "<none>" : rows.front().front();
}

std::vector<std::string> SchemaTestDb::Column(const std::string& sql) {
  std::vector<std::string> values;
  for (auto& row : Query(sql)) values.push_back(row.empty() ? "<none>" : row.front());
  return values;
}

void SchemaTestDb::RunSteps(Version from, std::optional<Version> until) {
  const SchemaPlan& plan = PlanFor(backend());
  // Reads the term from config list 100 each time a seed row is resolved, so every row sees the
  // terms as earlier steps, or the test itself, left them; a missing element gives empty text.
  auto vernacular = [this](eVernacular term) {
    auto rows = Query("SELECT ElementText FROM config WHERE ConfigID = 100 AND ElementID = " + std::to_string(term));
    return rows.empty() ? std::string() : rows.front().front();
  };
  // The prelude runs only when the run starts from the default version, that is, on an empty
  // database.
  if (from == Version{}) {
    connection_->BeginTrans();
    for (const std::string& sql : plan.Dialect().Prelude()) Exec(sql);
    connection_->CommitTrans();
  }
  for (const StepGroup& group : StepGroups()) {
    bool open = false;
    for (const Step& step : group.steps) {
      // from is inclusive and until is exclusive: with until 1.2.9, no 1.2.9 step runs.
      if (step.version < from || (until && !(step.version < *until))) continue;
      // The transaction opens at a group's first step that is in range, so a group with nothing in
      // range neither begins nor commits.
      if (!open) connection_->BeginTrans();
      open = true;
      if (const SeedStep* seed = step.Seed()) {
        for (std::size_t row = 0; row < seed->rows.size(); ++row)
          Exec(plan.Dialect().InsertSql(*seed, seed->ResolveRow(row, vernacular)));
      } else if (step.Kind() == StepKind::Mark) {
        const Version& v = step.version;
        std::string triple =
            std::to_string(v.Major) + ", " + std::to_string(v.Minor) + ", " + std::to_string(v.Release);
        // Deleting first keeps the Version table at a single row: the latest mark reached.
        Exec("DELETE FROM Version");
        Exec("INSERT INTO Version (Major, Minor, Release) VALUES (" + triple + ")");
      } else {
        for (const auto& statement : plan.StepSql(step))
          for (const std::string& sql : statement) Exec(sql);
      }
    }
    if (open) connection_->CommitTrans();
  }
}

}  // namespace tw::schema::test
