// The backend-independent half of emitting schema statements as SQL.
#include "broker/schema/SchemaDialect.h"

#include "common/Error.h"

namespace tw::schema {

bool IsBracketedName(std::string_view name) {
  // The original wrote these bracketed because SQL Server reserves them; PostgreSQL
  // reserves USER as well, so they are quoted everywhere.
  return SameName(name, "User") || SameName(name, "Percent");
}

// Wraps the name in the dialect's quote character and doubles any quote character inside it; with
// a double quote as QuoteChar, a"b becomes "a""b".
std::string SchemaDialect::Quoted(std::string_view name) const {
  std::string quoted(1, QuoteChar());
  for (char c : name) {
    quoted += c;
    if (c == QuoteChar()) quoted += c;
  }
  quoted += QuoteChar();
  return quoted;
}

// The name stays bare unless it is one of the always-quoted names or the dialect's IsReserved says
// so; only then is it quoted.
std::string SchemaDialect::Identifier(std::string_view name) const {
  if (!IsBracketedName(name) && !IsReserved(name)) return std::string(name);
  return Quoted(name);
}

// True only for an identity column that is the whole primary key, with names matched by SameName;
// an identity column in a two-column key does not count.
bool SchemaDialect::KeyIsIdentity(const CreateTable& table, const Column& column) {
  return column.identity && table.primaryKey && table.primaryKey->columns.size() == 1 &&
         SameName(table.primaryKey->columns.front(), column.name);
}

// Names are joined with ", ", each quoted as Identifier decides; an empty vector gives an empty
// string.
std::string SchemaDialect::IdentifierList(const std::vector<std::string>& names) const {
  std::string list;
  for (const std::string& name : names) {
    if (!list.empty()) list += ", ";
    list += Identifier(name);
  }
  return list;
}

// For example, a unique index ix on table t over (a, b), with ifNotExists set, gives "CREATE
// UNIQUE INDEX IF NOT EXISTS ix ON t (a, b)".
std::string SchemaDialect::CreateIndexSql(const CreateIndex& index, bool ifNotExists) const {
  return std::string("CREATE ") + (index.unique ? "UNIQUE " : "") + "INDEX " +
         (ifNotExists ? "IF NOT EXISTS " : "") + Identifier(index.name) + " ON " + Identifier(index.table) +
         " (" + IdentifierList(index.columns) + ")";
}

// Answers no statements here, so filling a text index writes nothing unless a dialect gives its
// own statements.
std::vector<std::string> SchemaDialect::TextIndexFillSql(const SearchedTexts&, int64_t, std::optional<int64_t>) const {
  return {};
}

std::string SchemaDialect::DropIndexSql(std::string_view index) const {
  return "DROP INDEX IF EXISTS " + Identifier(index);
}

// The count is 1 when the column's comparison takes 'a' as equal to 'A', and 0 otherwise; WHERE 1
// = 0 keeps every table row out, so only the probe row is compared.
std::string SchemaDialect::IgnoresCaseSql(std::string_view table, std::string_view column) const {
  // The column's comparison, seen on one text of its own type: the union takes the column's
  // collation on SQLite and its type (citext or text) on PostgreSQL.
  return "SELECT count(*) FROM (SELECT " + Identifier(column) + " AS probe FROM " + Identifier(table) +
         " WHERE 1 = 0 UNION ALL SELECT 'a') probes WHERE probe = 'A'";
}

// Turns each [name] outside apostrophe literals into a quoted identifier and leaves brackets
// inside literals as they are: [User] = 'x[y]' keeps 'x[y]' and quotes only User.
std::string SchemaDialect::TranslateBrackets(std::string_view sql) const {
  std::string out;
  out.reserve(sql.size());
  bool inLiteral = false;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    char c = sql[i];
    if (c == '\'') inLiteral = !inLiteral;  // a doubled '' toggles twice and stays put
    if (!inLiteral && c == '[') {
      // The name runs to the first ']', so a name cannot itself hold ']'.
      std::size_t close = sql.find(']', i + 1);
      if (close == std::string_view::npos)
        throw Error(err::InvalidProcedureCall, "Unclosed bracket in: " + std::string(sql), "tw::schema");
      out += Quoted(sql.substr(i + 1, close - i - 1));
      i = close;
      continue;
    }
    out += c;
  }
  return out;
}

// Pieces are joined in order; an AddDays piece becomes the dialect's AddDaysExpression of its date
// and days, each bracket-translated first.
std::string SchemaDialect::DataStatementSql(const DataStatement& statement) const {
  std::string sql;
  for (const DataStatement::Piece& piece : statement.pieces) {
    if (const auto* text = std::get_if<std::string>(&piece))
      sql += TranslateBrackets(*text);
    else {
      const AddDays& add = std::get<AddDays>(piece);
      sql += AddDaysExpression(TranslateBrackets(add.date), TranslateBrackets(add.days));
    }
  }
  return sql;
}

// An AlterColumnWidth needs the table's definition as it stands in `before`; a table missing from
// that catalog raises. Any kind not tested above is taken as a DataStatement.
std::vector<std::string> SchemaDialect::StatementSql(const Statement& statement,
                                                     const TableCatalog& before) const {
  if (const auto* create = std::get_if<CreateTable>(&statement)) return CreateTableSql(*create);
  if (const auto* add = std::get_if<AddColumns>(&statement)) return AddColumnsSql(*add);
  if (const auto* index = std::get_if<CreateIndex>(&statement)) return {CreateIndexSql(*index)};
  if (const auto* alter = std::get_if<AlterColumnWidth>(&statement)) {
    const TableDef* table = before.Find(alter->table);
    if (!table) throw Error(err::InvalidProcedureCall, "No table " + alter->table, "tw::schema");
    return AlterColumnWidthSql(*alter, *table);
  }
  return {DataStatementSql(std::get<DataStatement>(statement))};
}

// An int32_t becomes its decimal text; a text goes in apostrophes with each apostrophe doubled, so
// O'Neil becomes 'O''Neil'.
std::string SchemaDialect::Literal(const ResolvedValue& value) const {
  if (const auto* number = std::get_if<int32_t>(&value)) return std::to_string(*number);
  const std::string& text = std::get<std::string>(value);
  std::string literal = "'";
  for (char c : text) {
    literal += c;
    if (c == '\'') literal += c;
  }
  return literal + "'";
}

// Each row must hold exactly one value for each seed column, or the statement is refused.
std::string SchemaDialect::InsertSql(const SeedStep& seed, const std::vector<ResolvedValue>& row) const {
  if (row.size() != seed.columns.size())
    throw Error(err::InvalidProcedureCall, "A seed row of " + seed.table + " does not match its columns",
                "tw::schema");
  std::string values;
  for (const ResolvedValue& value : row) {
    if (!values.empty()) values += ", ";
    values += Literal(value);
  }
  return "INSERT INTO " + Identifier(seed.table) + " (" + IdentifierList(seed.columns) + ") VALUES (" +
         values + ")";
}

// For example, "CREATE TABLE t (a int)" followed by "ALTER TABLE t ADD CONSTRAINT pk PRIMARY KEY
// (a)" becomes "CREATE TABLE IF NOT EXISTS t (a int, CONSTRAINT pk PRIMARY KEY (a))".
std::vector<std::string> SchemaDialect::CreateTableIfMissingSql(const CreateTable& table) const {
  std::vector<std::string> sql;
  // The table and its key (an index of its own, or a constraint that goes into the table's
  // text); a table that needs more (a row version's triggers) cannot be made this way.
  const std::string addKey = "ALTER TABLE " + Identifier(table.table) + " ADD CONSTRAINT ";
  for (std::string& text : CreateTableSql(table)) {
    // A constraint is folded in only once a first statement ending in ')' exists; otherwise it
    // stays a statement of its own and fails the prefix check below.
    if (!sql.empty() && text.compare(0, addKey.size(), addKey) == 0 && sql.front().back() == ')') {
      sql.front().insert(sql.front().size() - 1, ", CONSTRAINT " + text.substr(addKey.size()));
      continue;
    }
    sql.push_back(std::move(text));
  }
  for (std::string& text : sql) {
    bool rewritten = false;
    for (std::string_view create : {"CREATE TABLE ", "CREATE UNIQUE INDEX ", "CREATE INDEX "}) {
      if (text.compare(0, create.size(), create) == 0) {
        text.insert(create.size(), "IF NOT EXISTS ");
        rewritten = true;
        break;
      }
    }
    // A statement beginning any other way, such as a trigger, has no IF NOT EXISTS form here, so
    // the whole table is refused.
    if (!rewritten)
      throw Error(err::InvalidProcedureCall, "The table " + table.table + " cannot be made only when missing",
                  "tw::schema::SchemaDialect");
  }
  return sql;
}

}  // namespace tw::schema
