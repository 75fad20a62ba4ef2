// What a database's catalogue tells of the tables, indexes, triggers and counters that
// the schema steps built, asked the same way on each backend, and the database's own
// words for the failures the schema tests provoke.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"

namespace tw::test {

/// One column as the catalogue declares it.
struct ColumnFacts {
  std::string name;
  /// The declared type: "VARCHAR(40)" on SQLite, "civarchar40" or "timestamp(0)" on
  /// PostgreSQL (the type names the schema dialects write).
  std::string type;
  bool notNull = false;
  /// The default's text ("0"); empty for none.
  std::string defaultValue;
  /// Part of the table's primary key (SQLite: the rowid alias only).
  bool key = false;
};

/// One index: its name, table, uniqueness and columns in order, names as the catalogue
/// holds them.
struct IndexFacts {
  std::string name;
  std::string table;
  bool unique = false;
  std::vector<std::string> columns;
};

/// The catalogue questions of one backend. Names are given as the schema writes them;
/// answers carry the names the catalogue holds (PostgreSQL folds bare names to lower
/// case), so callers compare names without regard to case.
class CatalogProbe {
 public:
  /// The probe of a backend.
  static const CatalogProbe& Of(ado::Backend backend);
  virtual ~CatalogProbe() = default;

  /// The tables, sorted.
  virtual std::vector<std::string> Tables(ado::Connection& connection) const = 0;
  /// A table's columns in order; empty when the table does not exist.
  virtual std::vector<ColumnFacts> Columns(ado::Connection& connection, std::string_view table) const = 0;
  /// Every index the schema named, sorted by name. PostgreSQL's index of an identity key
  /// is left out: SQLite keeps that key in the table's rowid, and the schema names no index.
  virtual std::vector<IndexFacts> Indexes(ado::Connection& connection) const = 0;
  /// The triggers as "table.trigger", sorted.
  virtual std::vector<std::string> Triggers(ado::Connection& connection) const = 0;
  /// Where each identity or row-version counter stands, as "name=value", sorted.
  virtual std::vector<std::string> Counters(ado::Connection& connection) const = 0;

  /// The database's message when CREATE `kind` ("index", "table") meets a name in use.
  virtual std::string NameTaken(std::string_view kind, std::string_view name) const = 0;
  /// Its message when a row repeats the key of unique index `index` on `table`;
  /// `values` as the server lists them ("100, 22").
  virtual std::string DuplicateKey(std::string_view index, std::string_view table,
                                   const std::vector<std::string>& columns, std::string_view values) const = 0;
  /// Statements after which the Version table holds a text where a number belongs.
  virtual std::vector<std::string> SpoilVersion() const = 0;

  /// Everything above as one text: tables with their columns, indexes, triggers and
  /// counters. Two snapshots are equal when the schema has not changed.
  std::string Snapshot(ado::Connection& connection) const;
};

/// The rows of a query, each row's columns joined by "|" and the rows by " "; Null
/// reads "Null", a date its ISO form.
std::string QueryText(ado::Connection& connection, const std::string& sql);

/// The name in lower case, for comparing catalogue names.
std::string Folded(std::string_view name);

}  // namespace tw::test
