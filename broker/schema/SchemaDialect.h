// What differs between database backends when the schema's statements become SQL:
// identifiers, type names, table creation, column widening and the data hooks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "broker/schema/SchemaModel.h"
#include "broker/schema/SchemaSteps.h"
#include "broker/schema/TableCatalog.h"

namespace tw::schema {

/// Turns the backend-neutral schema statements into SQL texts for one backend.
/// Names are emitted without a schema prefix; an identifier that the system writes
/// bracketed ([User], [Percent]) is emitted in the backend's quotes, all others bare.
class SchemaDialect {
 public:
  virtual ~SchemaDialect() = default;

  /// The backend's name, for messages ("SQLite", "PostgreSQL").
  virtual std::string_view Name() const = 0;

  /// Statements that must run once on a database before any step (extensions and the like).
  virtual std::vector<std::string> Prelude() const { return {}; }
  /// A query whose one value is 1 when everything the prelude makes is there already, 0 when
  /// something is missing; it reads only the database's catalog. Empty when there is no prelude.
  virtual std::string PreludeDoneSql() const { return {}; }

  /// An identifier as SQL: quoted when the system brackets it or the backend reserves it.
  virtual std::string Identifier(std::string_view name) const;

  /// The declared type of a column on this backend, e.g. "VARCHAR(40)".
  virtual std::string TypeName(const Column& column) const = 0;

  /// The SQL texts that create a table, its primary key and whatever the backend needs
  /// to keep its columns' promises (a row version, for example).
  virtual std::vector<std::string> CreateTableSql(const CreateTable& table) const = 0;

  /// CreateTableSql for a table that may exist already: one that does is left alone.
  std::vector<std::string> CreateTableIfMissingSql(const CreateTable& table) const;

  /// The SQL texts that append columns to a table.
  virtual std::vector<std::string> AddColumnsSql(const AddColumns& add) const = 0;

  /// CREATE INDEX; with `ifNotExists` an index that exists already is left alone.
  virtual std::string CreateIndexSql(const CreateIndex& index, bool ifNotExists = false) const;

  /// DROP INDEX of an index that may be missing.
  std::string DropIndexSql(std::string_view index) const;

  /// A query that lists the columns of the index named `index` in the index's order, one
  /// row per column, the name in its one column; no rows when there is no such index.
  virtual std::string IndexColumnsSql(std::string_view index) const = 0;

  /// A query whose one value is 1 when the database holds an index named `index`, else 0; it
  /// reads only the database's catalog (it takes no lock on any table).
  virtual std::string IndexExistsSql(std::string_view index) const = 0;
  /// The same for a table named `table`.
  virtual std::string TableExistsSql(std::string_view table) const = 0;

  /// A query that lists the tables and views a database holds besides the database's own
  /// (and its extensions'), one row per table, the name in its one column.
  virtual std::string TableNamesSql() const = 0;

  /// The SQL texts that widen a column; `before` is the table as the statement meets it.
  /// The table keeps its rows, identities and indexes.
  virtual std::vector<std::string> AlterColumnWidthSql(const AlterColumnWidth& alter,
                                                       const TableDef& before) const = 0;

  /// A query whose one value is 1 when the text column `column` of `table` compares texts
  /// without regard to case on this database, 0 when it compares them exactly. It reads no row.
  virtual std::string IgnoresCaseSql(std::string_view table, std::string_view column) const;
  /// A query whose one value is the declared width of the text column `column` of `table`
  /// (0 when it has none, or there is no such column), read from the database's catalog alone;
  /// empty where the width is read from the column itself.
  virtual std::string DeclaredWidthSql(std::string_view table, std::string_view column) const { return {}; }
  /// The SQL texts that make the text column `column` compare by its exact text; `before`
  /// is the table as the database holds it. The table keeps its rows, key and indexes.
  virtual std::vector<std::string> ExactTextSql(const TableDef& before, std::string_view column) const = 0;

  /// The expression "date plus days", keeping the time of day; Null when either is Null.
  virtual std::string AddDaysExpression(std::string_view date, std::string_view days) const = 0;

  // The indexes of the searches (SearchedTextTables, SearchedPrefixColumns). They carry no
  // version: the upgrade makes each one whenever it is missing or unfinished.

  /// CREATE INDEX IF NOT EXISTS of the case-insensitive index that a search by the column's
  /// beginning ("like text || '%'") can use.
  virtual std::string PrefixIndexSql(const SearchedPrefix& prefix) const = 0;
  /// A query whose one value is the number of objects of the table's text index that the
  /// database holds in their finished form (an unusable index counts: it is made again as
  /// such, see RemakeIndexSql); TextIndexObjects() when the index is complete.
  virtual std::string TextIndexStateSql(const SearchedTexts& texts) const = 0;
  virtual int TextIndexObjects(const SearchedTexts& texts) const = 0;
  /// The transactions, in order, that make the table's text index afresh (whatever an
  /// unfinished build left is dropped first). Each is short enough that a writer waiting
  /// on the database does not give up.
  virtual std::vector<std::vector<std::string>> TextIndexStartSql(const SearchedTexts& texts) const = 0;
  /// About how long the index takes to make on a table of a million rows, for the message
  /// shown while it is made.
  virtual int TextIndexSecondsPerMillionRows() const = 0;
  /// Whether the rows are then copied into the index in steps (TextIndexFillSql).
  virtual bool FillsTextIndexInSteps() const { return false; }
  /// One step of that copy, in one transaction: the rows whose key lies in (after, upTo],
  /// the index kept up to date for those rows from then on. Without `upTo`, every row after
  /// `after`, and the index kept up to date for every row: the index is finished.
  virtual std::vector<std::string> TextIndexFillSql(const SearchedTexts& texts, int64_t after,
                                                    std::optional<int64_t> upTo) const;
  /// The statements that remove every search index, leaving a database as it was before
  /// they existed.
  virtual std::vector<std::string> DropSearchIndexesSql() const = 0;
  /// The plain indexes a table's text index consists of, each named with the statement that
  /// makes it; none where the text index is an object of another kind.
  struct NamedIndex {
    std::string name;
    std::string createSql;
  };
  virtual std::vector<NamedIndex> TextIndexIndexes(const SearchedTexts& texts) const { return {}; }

  // Indexes that the server holds but does not use: an index build that was stopped part way
  // (PostgreSQL's CREATE INDEX CONCURRENTLY cancelled) leaves one, which no statement that
  // makes the index when it is missing ever finishes.

  /// A query that lists each unusable index on the tables named (as statements find them),
  /// one row each: the index's name, its table's name and its schema, as the catalog holds
  /// them. Empty where the backend leaves no index unusable.
  virtual std::string UnusableIndexesSql(const std::vector<std::string>& tables) const { return {}; }
  /// The statements, each run on its own outside any transaction, that make such an index of
  /// `schema` again as `createSql` makes it, without keeping other programs from writing its
  /// table meanwhile; empty when the backend has no such form for that statement.
  virtual std::vector<std::string> RemakeIndexSql(std::string_view schema, std::string_view index,
                                                  std::string_view createSql) const {
    return {};
  }

  /// A data statement: portable text with brackets turned into quotes, hooks filled in.
  std::string DataStatementSql(const DataStatement& statement) const;

  /// Every SQL text of one statement, in order. `before` holds the tables as the
  /// statement meets them (the widening rebuilds a table from it).
  std::vector<std::string> StatementSql(const Statement& statement, const TableCatalog& before) const;

  /// A literal: a number as digits, a text in apostrophes with apostrophes doubled.
  std::string Literal(const ResolvedValue& value) const;

  /// INSERT of one seed row whose terms are already resolved, as a literal statement.
  std::string InsertSql(const SeedStep& seed, const std::vector<ResolvedValue>& row) const;

 protected:
  /// The backend's identifier quote, written on both sides of a quoted name.
  virtual char QuoteChar() const { return '"'; }
  /// Names the backend cannot take bare (beyond those the system brackets).
  virtual bool IsReserved(std::string_view name) const { return false; }
  /// Turns [name] into a quoted identifier, leaving text inside '...' literals alone.
  std::string TranslateBrackets(std::string_view sql) const;
  /// "a, b, c" with each name passed through Identifier().
  std::string IdentifierList(const std::vector<std::string>& names) const;
  /// True when the table's primary key is exactly `column`, its identity column.
  static bool KeyIsIdentity(const CreateTable& table, const Column& column);

 private:
  /// The name between the backend's quotes, inner quotes doubled.
  std::string Quoted(std::string_view name) const;
};

/// True for the names the system always writes bracketed, on every backend.
bool IsBracketedName(std::string_view name);

}  // namespace tw::schema
