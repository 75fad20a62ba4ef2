// What every table of a database holds, in one statement.
#include "testsupport/TableSnapshot.h"

#include <algorithm>
#include <functional>

#include "broker/schema/tests/CatalogProbe.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"

namespace tw::test {
namespace {

std::string Quoted(const std::string& name) { return "\"" + name + "\""; }
std::string Literal(const std::string& text) { return "'" + text + "'"; }

// One table's line of the statement: its name, its row count and all its rows as one text
// (on SQLite each row a text of its own, sorted, so that the order the database keeps them in
// does not count; on PostgreSQL a sum over its row versions).
std::string TableLine(ado::Connection& connection, ado::Backend backend, const std::string& table) {
  if (backend == ado::Backend::PostgreSQL) {
    // Every insert and update makes a row version of its own (a new place and transaction),
    // so the versions tell a change as the rows' texts do, at a fraction of the server's work.
    return "SELECT " + Literal(table) +
           ", count(*), coalesce(sum(hashtext(r.ctid::text || ':' || r.xmin::text)::bigint), 0)::text FROM " +
           Quoted(table) + " r";
  }
  std::string row;
  for (const ColumnFacts& column : CatalogProbe::Of(backend).Columns(connection, table))
    row += (row.empty() ? "" : " || ',' || ") + std::string("quote(") + Quoted(column.name) + ")";
  if (row.empty()) row = "''";
  return "SELECT " + Literal(table) + ", count(*), coalesce(group_concat(r, '|'), '') FROM (SELECT " + row +
         " AS r FROM " + Quoted(table) + " ORDER BY 1)";
}

}  // namespace

std::map<std::string, TableSnapshot::Table> TableSnapshot::Take(ado::Connection& connection) {
  const ado::Backend backend = connection.backend();
  if (statement_.empty()) {
    const std::vector<std::string> names = CatalogProbe::Of(backend).Tables(connection);
    for (const std::string& table : names) {
      // A full-text index keeps its words in tables of its own (DetailSearch_data, ...): what
      // they hold follows the index's table, which is read.
      const bool shadow = std::any_of(names.begin(), names.end(), [&](const std::string& owner) {
        return table.size() > owner.size() + 1 && table.compare(0, owner.size() + 1, owner + "_") == 0;
      });
      if (!shadow) statement_ += (statement_.empty() ? "" : " UNION ALL ") + TableLine(connection, backend, table);
    }
  }
  std::map<std::string, Table> tables;
  if (statement_.empty()) return tables;
  auto rows = ado::Recordset::Create();
  rows->Open(statement_, connection.shared_from_this(), ado::adOpenStatic, ado::adLockReadOnly);
  for (; !rows->Eof(); rows->MoveNext()) {
    Table& table = tables[rows->Fields(0).Value().toText()];
    table.rows = static_cast<int64_t>(rows->Fields(1).Value().toDouble());
    table.hash = std::hash<std::string>{}(rows->Fields(2).Value().toText());
  }
  return tables;
}

std::vector<std::string> TableSnapshot::Changed(const std::map<std::string, Table>& before,
                                                const std::map<std::string, Table>& after) {
  std::vector<std::string> changed;
  auto told = [&](const std::string& name, int64_t from, int64_t to) {
    changed.push_back(from == to ? name : name + " " + std::to_string(from) + "->" + std::to_string(to));
  };
  for (const auto& [name, table] : before) {
    auto now = after.find(name);
    if (now == after.end()) told(name, table.rows, 0);
    else if (!(now->second == table)) told(name, table.rows, now->second.rows);
  }
  for (const auto& [name, table] : after)
    if (!before.count(name)) told(name, 0, table.rows);
  return changed;
}

namespace {

constexpr const char* kKept = "tw_kept";

// The tables a copy is kept of: the database's own, not a text index's (whose rows follow
// its table's through triggers) nor the words it keeps.
std::vector<std::string> KeptTables(ado::Connection& connection, ado::Backend backend) {
  std::vector<std::string> tables;
  std::vector<std::string> virtuals;
  if (backend == ado::Backend::SQLite) {
    auto rows = ado::Recordset::Create();
    rows->Open("SELECT name FROM sqlite_master WHERE type = 'table' AND sql LIKE 'CREATE VIRTUAL TABLE%'",
               connection.shared_from_this(), ado::adOpenStatic, ado::adLockReadOnly);
    for (; !rows->Eof(); rows->MoveNext()) virtuals.push_back(rows->Fields(0).Value().toText());
  }
  const std::vector<std::string> names = CatalogProbe::Of(backend).Tables(connection);
  for (const std::string& table : names) {
    const bool index = std::any_of(virtuals.begin(), virtuals.end(), [&](const std::string& v) {
      return table == v || (table.size() > v.size() + 1 && table.compare(0, v.size() + 1, v + "_") == 0);
    });
    if (!index) tables.push_back(table);
  }
  return tables;
}

}  // namespace

void TableSnapshot::Keep(ado::Connection& connection) {
  const ado::Backend backend = connection.backend();
  const std::string kept(kKept);
  if (backend == ado::Backend::PostgreSQL) {
    connection.Execute("DROP SCHEMA IF EXISTS " + kept + " CASCADE");
    connection.Execute("CREATE SCHEMA " + kept);
  } else if (kept_.empty()) {
    connection.Execute("ATTACH DATABASE ':memory:' AS " + kept);
  }
  for (const std::string& table : kept_)
    if (backend == ado::Backend::SQLite) connection.Execute("DROP TABLE IF EXISTS " + kept + "." + Quoted(table));
  kept_ = KeptTables(connection, backend);
  const std::string own = backend == ado::Backend::SQLite ? "main." : "";
  for (const std::string& table : kept_)
    connection.Execute("CREATE TABLE " + kept + "." + Quoted(table) + " AS SELECT * FROM " + own + Quoted(table));
}

void TableSnapshot::PutBack(ado::Connection& connection, const std::vector<std::string>& changed) {
  const std::string own = connection.backend() == ado::Backend::SQLite ? "main." : "";
  for (const std::string& told : changed) {
    const std::string table = told.substr(0, told.find(' '));
    if (std::find(kept_.begin(), kept_.end(), table) == kept_.end()) continue;
    connection.Execute("DELETE FROM " + own + Quoted(table));
    connection.Execute("INSERT INTO " + own + Quoted(table) + " SELECT * FROM " + std::string(kKept) + "." +
                       Quoted(table));
  }
}

}  // namespace tw::test
