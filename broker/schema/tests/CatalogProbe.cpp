// The catalogue probes of SQLite and PostgreSQL.
#include "broker/schema/tests/CatalogProbe.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>

#include "common/DateTime.h"
#include "platform/ado/Recordset.h"

namespace tw::test {

namespace {

/// Runs a query and hands each row's values to `row`.
void ForEachRow(ado::Connection& connection, const std::string& sql,
                const std::function<void(ado::Recordset&)>& row) {
  // Opening with shared_from_this() requires the connection to be owned by a std::shared_ptr.
  auto recordset = ado::Recordset::Create();
  recordset->Open(sql, connection.shared_from_this());
  for (; !recordset->Eof(); recordset->MoveNext()) row(*recordset);
  recordset->Close();
}

// Null and Empty both read as empty text. A date becomes its ISO form, so snapshots carry the same
// date text on either backend.
std::string Text(ado::Recordset& recordset, int32_t column) {
  const Variant& value = recordset.Fields(column).Value();
  if (value.isNull() || value.isEmpty()) return {};
  if (value.isDate()) return IsoDateTime(value.toDate());
  return value.toText();
}

/// A literal of a name for the catalogue's own queries.
std::string Literal(std::string_view text) {
  // Doubles each single quote, so O'Neil becomes 'O''Neil'.
  std::string literal = "'";
  for (char c : text) {
    literal += c;
    if (c == '\'') literal += c;
  }
  return literal + "'";
}

// An empty list gives no parts. Otherwise each comma splits, so "a,,b" gives three parts with an
// empty middle one. "a," gives "a" and "", because `from` then equals size() and the loop runs
// once more.
std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> parts;
  std::size_t from = 0;
  while (from <= list.size() && !list.empty()) {
    std::size_t comma = list.find(',', from);
    if (comma == std::string::npos) comma = list.size();
    parts.push_back(list.substr(from, comma - from));
    from = comma + 1;
  }
  return parts;
}

class SqliteProbe final : public CatalogProbe {
 public:
  std::vector<std::string> Tables(ado::Connection& connection) const override {
    std::vector<std::string> tables;
    // Names starting with sqlite are SQLite's own tables, such as sqlite_sequence; they are kept
    // out of the table list.
    ForEachRow(connection,
               "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY name",
               [&](ado::Recordset& r) { tables.push_back(Text(r, 0)); });
    return tables;
  }

  std::vector<ColumnFacts> Columns(ado::Connection& connection, std::string_view table) const override {
    std::vector<ColumnFacts> columns;
    ForEachRow(connection,
               "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(" + Literal(table) +
                   ") ORDER BY cid",
               [&](ado::Recordset& r) {
                 // The notnull and pk values arrive as numbers and are read here as text. pk holds
                 // the column's position in the key, so any non-zero value marks a key column.
                 columns.push_back({Text(r, 0), Text(r, 1), Text(r, 2) == "1", Text(r, 3), Text(r, 4) != "0"});
               });
    return columns;
  }

  std::vector<IndexFacts> Indexes(ado::Connection& connection) const override {
    std::vector<IndexFacts> indexes;
    ForEachRow(connection, "SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' ORDER BY name",
               [&](ado::Recordset& r) { indexes.push_back({Text(r, 0), Text(r, 1), false, {}}); });
    for (IndexFacts& index : indexes) {
      ForEachRow(connection,
                 "SELECT \"unique\" FROM pragma_index_list(" + Literal(index.table) + ") WHERE name = " +
                     Literal(index.name),
                 [&](ado::Recordset& r) { index.unique = Text(r, 0) == "1"; });
      ForEachRow(connection, "SELECT name FROM pragma_index_info(" + Literal(index.name) + ") ORDER BY seqno",
                 [&](ado::Recordset& r) { index.columns.push_back(Text(r, 0)); });
    }
    return indexes;
  }

  std::vector<std::string> Triggers(ado::Connection& connection) const override {
    std::vector<std::string> triggers;
    ForEachRow(connection, "SELECT tbl_name || '.' || name FROM sqlite_master WHERE type = 'trigger' ORDER BY 1",
               [&](ado::Recordset& r) { triggers.push_back(Text(r, 0)); });
    return triggers;
  }

  std::vector<std::string> Counters(ado::Connection& connection) const override {
    std::vector<std::string> counters;
    // SQLite creates sqlite_sequence only once some table uses AUTOINCREMENT, so selecting from it
    // unguarded would fail on a database without one.
    bool exists = false;
    ForEachRow(connection, "SELECT 1 FROM sqlite_master WHERE name = 'sqlite_sequence'",
               [&](ado::Recordset&) { exists = true; });
    if (exists)
      ForEachRow(connection, "SELECT name || '=' || seq FROM sqlite_sequence ORDER BY name",
                 [&](ado::Recordset& r) { counters.push_back(Text(r, 0)); });
    return counters;
  }

  std::string NameTaken(std::string_view kind, std::string_view name) const override {
    return std::string(kind) + " " + std::string(name) + " already exists";
  }

  // Table T with columns A and B gives "UNIQUE constraint failed: T.A, T.B". The index and the
  // values are unused because this message names neither.
  std::string DuplicateKey(std::string_view, std::string_view table, const std::vector<std::string>& columns,
                           std::string_view) const override {
    std::string message = "UNIQUE constraint failed: ";
    for (std::size_t i = 0; i < columns.size(); ++i)
      message += (i ? ", " : "") + std::string(table) + "." + columns[i];
    return message;
  }

  // SQLite's type affinity stores 'one' as text even in an integer column, so a single UPDATE is
  // enough.
  std::vector<std::string> SpoilVersion() const override { return {"UPDATE Version SET Major = 'one'"}; }
};

class PostgresProbe final : public CatalogProbe {
 public:
  std::vector<std::string> Tables(ado::Connection& connection) const override {
    std::vector<std::string> tables;
    // relkind 'r' keeps ordinary tables only, and the namespace join keeps those of the current
    // schema.
    ForEachRow(connection,
               "SELECT c.relname FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
               "WHERE c.relkind = 'r' AND n.nspname = current_schema() ORDER BY 1",
               [&](ado::Recordset& r) { tables.push_back(Text(r, 0)); });
    return tables;
  }

  std::vector<ColumnFacts> Columns(ado::Connection& connection, std::string_view table) const override {
    std::vector<ColumnFacts> columns;
    // to_regclass yields null for an unknown table, so no row matches and the result is empty.
    // attnum > 0 skips system columns, and attisdropped skips dropped ones. A column counts as key
    // when the table's primary index lists its number.
    ForEachRow(connection,
               "SELECT a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull, "
               "coalesce(pg_get_expr(d.adbin, d.adrelid), ''), "
               "EXISTS (SELECT 1 FROM pg_index i WHERE i.indrelid = a.attrelid AND i.indisprimary "
               "AND a.attnum = ANY (i.indkey::int2[])) "
               "FROM pg_attribute a LEFT JOIN pg_attrdef d ON d.adrelid = a.attrelid AND d.adnum = a.attnum "
               "WHERE a.attrelid = to_regclass(" +
                   Literal(table) + ") AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
               [&](ado::Recordset& r) {
                 ColumnFacts column{Text(r, 0), Text(r, 1), r.Fields(2).Value().toBool(), Text(r, 3),
                                    r.Fields(4).Value().toBool()};
                 // The schema's names for the types: a date is timestamp(0).
                 const std::string zone = " without time zone";
                 // format_type writes "timestamp(0) without time zone"; cutting the suffix leaves
                 // "timestamp(0)".
                 if (auto at = column.type.find(zone); at != std::string::npos) column.type.erase(at, zone.size());
                 // A default reads back as its typed constant ('0'::double precision).
                 if (auto cast = column.defaultValue.find("::"); cast != std::string::npos) {
                   column.defaultValue.erase(cast);
                   if (column.defaultValue.size() >= 2 && column.defaultValue.front() == '\'')
                     column.defaultValue = column.defaultValue.substr(1, column.defaultValue.size() - 2);
                 }
                 columns.push_back(std::move(column));
               });
    return columns;
  }

  std::vector<IndexFacts> Indexes(ado::Connection& connection) const override {
    std::vector<IndexFacts> indexes;
    // Columns are gathered in index order through unnest WITH ORDINALITY and joined by commas for
    // Split. The last condition drops a primary index whose columns include an identity column
    // (attidentity not empty).
    ForEachRow(connection,
               "SELECT ic.relname, t.relname, i.indisunique, array_to_string(ARRAY("
               " SELECT a.attname FROM unnest(i.indkey::int2[]) WITH ORDINALITY AS k(attnum, position)"
               " JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.attnum ORDER BY k.position), ',') "
               "FROM pg_index i JOIN pg_class ic ON ic.oid = i.indexrelid JOIN pg_class t ON t.oid = i.indrelid "
               "JOIN pg_namespace n ON n.oid = t.relnamespace "
               "WHERE n.nspname = current_schema() AND NOT (i.indisprimary AND EXISTS ("
               " SELECT 1 FROM pg_attribute a WHERE a.attrelid = i.indrelid AND a.attnum = ANY (i.indkey::int2[])"
               " AND a.attidentity <> '')) "
               "ORDER BY 1",
               [&](ado::Recordset& r) {
                 indexes.push_back({Text(r, 0), Text(r, 1), r.Fields(2).Value().toBool(), Split(Text(r, 3))});
               });
    return indexes;
  }

  std::vector<std::string> Triggers(ado::Connection& connection) const override {
    std::vector<std::string> triggers;
    // tgisinternal marks triggers the system creates itself; only the schema's own triggers are
    // listed.
    ForEachRow(connection,
               "SELECT c.relname || '.' || t.tgname FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid "
               "WHERE NOT t.tgisinternal ORDER BY 1",
               [&](ado::Recordset& r) { triggers.push_back(Text(r, 0)); });
    return triggers;
  }

  std::vector<std::string> Counters(ado::Connection& connection) const override {
    std::vector<std::string> counters;
    // last_value stays null until a sequence is first used, and '-' stands in the text for that
    // state.
    ForEachRow(connection,
               "SELECT sequencename || '=' || coalesce(last_value::text, '-') FROM pg_sequences "
               "WHERE schemaname = current_schema() ORDER BY 1",
               [&](ado::Recordset& r) { counters.push_back(Text(r, 0)); });
    return counters;
  }

  // The name is folded the way PostgreSQL folds bare names. `kind` is unused because the message
  // says relation for both tables and indexes.
  std::string NameTaken(std::string_view, std::string_view name) const override {
    return "relation \"" + Folded(name) + "\" already exists";
  }

  // Index IX_A on columns A and B with values "100, 22" gives: duplicate key value violates unique
  // constraint "ix_a" (Key (a, b)=(100, 22) already exists.)
  std::string DuplicateKey(std::string_view index, std::string_view, const std::vector<std::string>& columns,
                           std::string_view values) const override {
    std::string list;
    for (std::size_t i = 0; i < columns.size(); ++i) list += (i ? ", " : "") + Folded(columns[i]);
    return "duplicate key value violates unique constraint \"" + Folded(index) + "\" (Key (" + list + ")=(" +
           std::string(values) + ") already exists.)";
  }

  // The integer column would reject 'one', so the column is first retyped to citext and the text
  // then fits.
  std::vector<std::string> SpoilVersion() const override {
    return {"ALTER TABLE Version ALTER COLUMN Major TYPE citext", "UPDATE Version SET Major = 'one'"};
  }
};

}  // namespace

// Both probes are function-local statics, built once on first use. Any backend other than
// PostgreSQL gets the SQLite probe.
const CatalogProbe& CatalogProbe::Of(ado::Backend backend) {
  static const SqliteProbe sqlite;
  static const PostgresProbe postgres;
  return backend == ado::Backend::PostgreSQL ? static_cast<const CatalogProbe&>(postgres) : sqlite;
}

// The order comes from each probe's sorted queries, so equal schemas give equal texts. A table
// reads like "table T: Id INTEGER key, Name VARCHAR(40) not null default 0,", with a comma after
// each column.
std::string CatalogProbe::Snapshot(ado::Connection& connection) const {
  std::string text;
  for (const std::string& table : Tables(connection)) {
    text += "table " + table + ":";
    for (const ColumnFacts& c : Columns(connection, table))
      text += " " + c.name + " " + c.type + (c.notNull ? " not null" : "") +
              (c.defaultValue.empty() ? "" : " default " + c.defaultValue) + (c.key ? " key" : "") + ",";
    text += "\n";
  }
  for (const IndexFacts& index : Indexes(connection)) {
    text += "index " + index.name + " on " + index.table + (index.unique ? " unique" : "") + ":";
    for (const std::string& column : index.columns) text += " " + column;
    text += "\n";
  }
  for (const std::string& trigger : Triggers(connection)) text += "trigger " + trigger + "\n";
  for (const std::string& counter : Counters(connection)) text += "counter " + counter + "\n";
  return text;
}

// Rows (1, NULL) and (2, 'x') give "1|Null 2|x". Null is tested here because Text would read it as
// empty. An Empty value still reads as empty.
std::string QueryText(ado::Connection& connection, const std::string& sql) {
  std::string text;
  ForEachRow(connection, sql, [&](ado::Recordset& r) {
    if (!text.empty()) text += " ";
    for (int32_t c = 0; c < r.Fields().Count(); ++c) {
      const Variant& value = r.Fields(c).Value();
      text += (c ? "|" : "") + (value.isNull() ? std::string("Null") : Text(r, c));
    }
  });
  return text;
}

// The cast to unsigned char keeps std::tolower defined for bytes above 127. Unlike SameName, the
// result follows the current C locale.
std::string Folded(std::string_view name) {
  std::string out(name);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace tw::test
