// The schema's SQL for SQLite.
#include "broker/schema/SqliteSchemaDialect.h"

#include <iterator>

#include "broker/schema/SchemaSteps.h"
#include "common/Error.h"

namespace tw::schema {

namespace {

constexpr const char* kSource = "tw::schema::SqliteSchemaDialect";

[[noreturn]] void Unsupported(const std::string& what) {
  throw Error(err::InvalidProcedureCall, what, kSource);
}

/// The three triggers of a text index: after insert, delete and update of its columns.
constexpr const char* kTriggerKinds[] = {"Insert", "Delete", "Update"};

/// "a, b, c" of `prefix` followed by each name.
std::string Prefixed(std::string_view prefix, const std::vector<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + std::string(prefix) + name;
  return list;
}

}  // namespace

std::string SqliteSchemaDialect::TypeName(const Column& column) const {
  // The rowid alias needs exactly INTEGER; the other names follow the original's
  // types so that readers can tell an int from a smallint and a text's width.
  if (column.identity) return "INTEGER";
  switch (column.type.kind) {
    case ColumnKind::Int: return "INT";
    case ColumnKind::SmallInt: return "SMALLINT";
    case ColumnKind::Float: return "FLOAT";
    case ColumnKind::VarChar: return "VARCHAR(" + std::to_string(column.type.width) + ")";
    case ColumnKind::Char: return "CHAR(" + std::to_string(column.type.width) + ")";
    case ColumnKind::Text:
    case ColumnKind::NText: return "TEXT";
    case ColumnKind::DateTime:
    case ColumnKind::SmallDateTime: return "DATETIME";
    case ColumnKind::Image: return "BLOB";
    case ColumnKind::RowVersion: return "BIGINT";
  }
  Unsupported("Unknown column type of " + column.name);
}

std::string SqliteSchemaDialect::ColumnDefinition(const Column& column, std::string_view primaryKeyName) const {
  std::string sql = Identifier(column.name) + " " + TypeName(column);
  if (column.identity) {
    if (!primaryKeyName.empty()) sql += " CONSTRAINT " + Identifier(primaryKeyName);
    sql += " PRIMARY KEY AUTOINCREMENT";
  }
  if (column.type.IgnoresCase()) sql += " COLLATE NOCASE";
  if (column.nulls == Nullability::NotNull) sql += " NOT NULL";
  if (column.nulls == Nullability::Null) sql += " NULL";
  if (column.defaultValue) sql += " DEFAULT " + std::to_string(*column.defaultValue);
  return sql;
}

std::string SqliteSchemaDialect::CreateTableText(const CreateTable& table, std::string_view name) const {
  std::string sql = "CREATE TABLE " + Identifier(name) + " (";
  bool first = true;
  for (const Column& column : table.columns) {
    if (column.identity && table.primaryKey && !KeyIsIdentity(table, column))
      Unsupported("Table " + table.table + " has an identity outside its primary key");
    if (!first) sql += ", ";
    first = false;
    sql += ColumnDefinition(column, KeyIsIdentity(table, column) ? table.primaryKey->name : "");
  }
  return sql + ")";
}

namespace {

/// Triggers that set a row-version column on every insert and on every update that
/// does not set it itself; the WHEN clause also keeps the trigger from re-firing.
std::vector<std::string> RowVersionTriggers(const SchemaDialect& dialect, std::string_view table,
                                             const Column& column) {
  std::string t = dialect.Identifier(table);
  std::string c = dialect.Identifier(column.name);
  std::string bump = " BEGIN UPDATE " + t + " SET " + c + " = (SELECT COALESCE(MAX(" + c + "), 0) + 1 FROM " + t +
                     ") WHERE rowid = NEW.rowid; END";
  std::string name = std::string(table) + "_" + column.name;
  return {
      "CREATE TRIGGER " + dialect.Identifier(name + "_insert") + " AFTER INSERT ON " + t + " FOR EACH ROW" + bump,
      "CREATE TRIGGER " + dialect.Identifier(name + "_update") + " AFTER UPDATE ON " + t + " FOR EACH ROW WHEN NEW." +
          c + " IS OLD." + c + bump,
  };
}

}  // namespace

std::vector<std::string> SqliteSchemaDialect::TableCompanions(const CreateTable& table) const {
  std::vector<std::string> sql;
  const Column* identity = nullptr;
  for (const Column& column : table.columns)
    if (column.identity) identity = &column;
  if (table.primaryKey && !(identity && KeyIsIdentity(table, *identity)))
    sql.push_back(CreateIndexSql({table.primaryKey->name, table.table, table.primaryKey->columns, true}));
  for (const Column& column : table.columns)
    if (column.type.kind == ColumnKind::RowVersion)
      for (std::string& trigger : RowVersionTriggers(*this, table.table, column)) sql.push_back(std::move(trigger));
  return sql;
}

std::vector<std::string> SqliteSchemaDialect::CreateTableSql(const CreateTable& table) const {
  std::vector<std::string> sql{CreateTableText(table, table.table)};
  for (std::string& companion : TableCompanions(table)) sql.push_back(std::move(companion));
  return sql;
}

std::vector<std::string> SqliteSchemaDialect::AddColumnsSql(const AddColumns& add) const {
  // SQLite adds one column per statement.
  std::vector<std::string> sql;
  for (const Column& column : add.columns) {
    if (column.identity) Unsupported("SQLite cannot add the identity column " + column.name);
    sql.push_back("ALTER TABLE " + Identifier(add.table) + " ADD COLUMN " + ColumnDefinition(column));
    if (column.type.kind == ColumnKind::RowVersion)
      for (std::string& trigger : RowVersionTriggers(*this, add.table, column)) sql.push_back(std::move(trigger));
  }
  return sql;
}

std::vector<std::string> SqliteSchemaDialect::AlterColumnWidthSql(const AlterColumnWidth& alter,
                                                                  const TableDef& before) const {
  CreateTable widened{before.name, before.columns, before.primaryKey};
  bool found = false;
  for (Column& column : widened.columns) {
    if (!SameName(column.name, alter.column)) continue;
    if (column.type.kind != ColumnKind::VarChar && column.type.kind != ColumnKind::Char)
      Unsupported("Column " + column.name + " has no width");
    if (alter.width < column.type.width) Unsupported("Column " + column.name + " would narrow");
    column.type.width = alter.width;
    found = true;
  }
  if (!found) Unsupported("No column " + alter.column + " in " + before.name);
  return RebuildSql(before, widened);
}

std::vector<std::string> SqliteSchemaDialect::ExactTextSql(const TableDef& before, std::string_view column) const {
  CreateTable exact{before.name, before.columns, before.primaryKey};
  bool found = false;
  for (Column& each : exact.columns) {
    if (!SameName(each.name, column)) continue;
    if (!each.type.IsText()) Unsupported("Column " + each.name + " holds no text");
    each.type.exactCase = true;
    found = true;
  }
  if (!found) Unsupported("No column " + std::string(column) + " in " + before.name);
  return RebuildSql(before, exact);
}

std::vector<std::string> SqliteSchemaDialect::RebuildSql(const TableDef& before, const CreateTable& after) const {
  // SQLite cannot change a column's declared type, so the table is rebuilt the way the
  // SQLite documentation lays out for ALTER TABLE: create the new form under another
  // name, copy the rows, drop the old table, rename the new one, then re-create its
  // indexes and triggers. The caller runs it inside a transaction. The schema has no
  // foreign keys and no views, so those steps of the procedure fall away.
  const std::string table = Identifier(before.name);
  const std::string temporaryName = "new_" + before.name;
  const std::string temporary = Identifier(temporaryName);
  std::vector<std::string> columns;
  for (const Column& column : before.columns) columns.push_back(column.name);
  const std::string columnList = IdentifierList(columns);

  std::vector<std::string> sql{
      CreateTableText(after, temporaryName),
      "INSERT INTO " + temporary + " (" + columnList + ") SELECT " + columnList + " FROM " + table,
  };
  if (before.Identity()) {
    // Keep the identity counter, so that numbers of rows deleted earlier are not handed
    // out again (the copy alone would set it to the highest number still present).
    sql.push_back("DELETE FROM sqlite_sequence WHERE name = " + Literal(temporaryName));
    sql.push_back("INSERT INTO sqlite_sequence (name, seq) SELECT " + Literal(temporaryName) +
                  ", seq FROM sqlite_sequence WHERE name = " + Literal(before.name) + " COLLATE NOCASE");
  }
  sql.push_back("DROP TABLE " + table);
  sql.push_back("ALTER TABLE " + temporary + " RENAME TO " + table);
  for (std::string& companion : TableCompanions(after)) sql.push_back(std::move(companion));
  for (const CreateIndex& index : before.indexes) sql.push_back(CreateIndexSql(index));
  return sql;
}

std::string SqliteSchemaDialect::AddDaysExpression(std::string_view date, std::string_view days) const {
  // A date at midnight is stored as its day alone, any other as day and time.
  std::string d(date);
  std::string modifier = "(" + std::string(days) + ") || ' days'";
  return "CASE WHEN time(" + d + ") = '00:00:00' THEN date(" + d + ", " + modifier + ") ELSE datetime(" + d + ", " +
         modifier + ") END";
}

std::string SqliteSchemaDialect::IndexColumnsSql(std::string_view index) const {
  // Index names are matched without regard to case, as statements name them.
  return "SELECT name FROM pragma_index_info(" + Literal(std::string(index)) + ") ORDER BY seqno";
}

std::string SqliteSchemaDialect::IndexExistsSql(std::string_view index) const {
  return "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = " + Literal(std::string(index)) +
         " COLLATE NOCASE";
}

std::string SqliteSchemaDialect::TableExistsSql(std::string_view table) const {
  return "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = " + Literal(std::string(table)) +
         " COLLATE NOCASE";
}

std::string SqliteSchemaDialect::TableNamesSql() const {
  return "SELECT name FROM sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'";
}

std::string SqliteSchemaDialect::PrefixIndexSql(const SearchedPrefix& prefix) const {
  return CreateIndexSql({PrefixIndexName(prefix), prefix.table, {prefix.column}}, true);
}

std::string SqliteSchemaDialect::TextIndexStateSql(const SearchedTexts& texts) const {
  // Triggers that reach only the rows copied so far carry a WHEN: the build did not finish.
  const std::string name = TextIndexName(texts);
  std::string triggers;
  for (const char* kind : kTriggerKinds) triggers += (triggers.empty() ? "" : ", ") + Literal(name + kind);
  return "SELECT count(*) FROM sqlite_master WHERE (type = 'table' AND name = " + Literal(name) +
         ") OR (type = 'trigger' AND name IN (" + triggers + ") AND sql NOT LIKE '%WHEN%')";
}

int SqliteSchemaDialect::TextIndexObjects(const SearchedTexts&) const { return 1 + std::size(kTriggerKinds); }

std::vector<std::vector<std::string>> SqliteSchemaDialect::TextIndexStartSql(const SearchedTexts& texts) const {
  const std::string name = TextIndexName(texts);
  std::vector<std::string> sql = DropTextIndexSql(texts);
  // Case-insensitive trigrams of every character; the rows' texts stay in the table itself.
  sql.push_back("CREATE VIRTUAL TABLE " + Identifier(name) + " USING fts5(" + IdentifierList(texts.columns) +
                ", content=" + Literal(texts.table) + ", content_rowid=" + Literal(texts.key) +
                ", tokenize='trigram')");
  for (std::string& trigger : TextIndexTriggersSql(texts, 0)) sql.push_back(std::move(trigger));
  return {sql};
}

std::vector<std::string> SqliteSchemaDialect::TextIndexFillSql(const SearchedTexts& texts, int64_t after,
                                                               std::optional<int64_t> upTo) const {
  const std::string key = Identifier(texts.key);
  std::vector<std::string> sql{"INSERT INTO " + Identifier(TextIndexName(texts)) + "(rowid, " +
                               IdentifierList(texts.columns) + ") SELECT " + key + ", " +
                               IdentifierList(texts.columns) + " FROM " + Identifier(texts.table) + " WHERE " + key +
                               " > " + std::to_string(after) +
                               (upTo ? " AND " + key + " <= " + std::to_string(*upTo) : std::string())};
  for (const char* kind : kTriggerKinds) sql.push_back(DropTriggerSql(texts, kind));
  for (std::string& trigger : TextIndexTriggersSql(texts, upTo)) sql.push_back(std::move(trigger));
  return sql;
}

std::string SqliteSchemaDialect::DropTriggerSql(const SearchedTexts& texts, const char* kind) const {
  return "DROP TRIGGER IF EXISTS " + Identifier(TextIndexName(texts) + kind);
}

std::vector<std::string> SqliteSchemaDialect::DropTextIndexSql(const SearchedTexts& texts) const {
  std::vector<std::string> sql;
  for (const char* kind : kTriggerKinds) sql.push_back(DropTriggerSql(texts, kind));
  sql.push_back("DROP TABLE IF EXISTS " + Identifier(TextIndexName(texts)));
  return sql;
}

std::vector<std::string> SqliteSchemaDialect::TextIndexTriggersSql(const SearchedTexts& texts,
                                                                   std::optional<int64_t> upTo) const {
  // An external-content index forgets a row by being told the values it was given, so the
  // update trigger removes the old values before it adds the new ones. It fires only when
  // a searched column is written: a change of status costs nothing.
  const std::string name = TextIndexName(texts);
  const std::string index = Identifier(name);
  const std::string table = Identifier(texts.table);
  const std::string key = Identifier(texts.key);
  const std::string columns = IdentifierList(texts.columns);
  auto reach = [&](const char* row) {
    return upTo ? " WHEN " + std::string(row) + "." + key + " <= " + std::to_string(*upTo) : std::string();
  };
  const std::string add = "INSERT INTO " + index + "(rowid, " + columns + ") VALUES (new." + key + ", " +
                          Prefixed("new.", texts.columns) + "); ";
  const std::string remove = "INSERT INTO " + index + "(" + index + ", rowid, " + columns + ") VALUES ('delete', old." +
                             key + ", " + Prefixed("old.", texts.columns) + "); ";
  return {
      "CREATE TRIGGER " + Identifier(name + "Insert") + " AFTER INSERT ON " + table + reach("new") + " BEGIN " + add +
          "END",
      "CREATE TRIGGER " + Identifier(name + "Delete") + " AFTER DELETE ON " + table + reach("old") + " BEGIN " +
          remove + "END",
      "CREATE TRIGGER " + Identifier(name + "Update") + " AFTER UPDATE OF " + columns + " ON " + table + reach("old") +
          " BEGIN " + remove + add + "END",
  };
}

std::vector<std::string> SqliteSchemaDialect::DropSearchIndexesSql() const {
  std::vector<std::string> sql;
  for (const SearchedTexts& texts : SearchedTextTables())
    for (std::string& drop : DropTextIndexSql(texts)) sql.push_back(std::move(drop));
  for (const SearchedPrefix& prefix : SearchedPrefixColumns())
    sql.push_back(DropIndexSql(PrefixIndexName(prefix)));
  return sql;
}

}  // namespace tw::schema
