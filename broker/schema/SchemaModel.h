// The database schema as data, independent of any backend: column types, the
// statements of the script steps, seed rows and version marks. A SchemaDialect
// turns the statements into SQL for one backend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "broker/schema/TermText.h"
#include "broker/schema/Version.h"

namespace tw::schema {

/// The column types the schema uses, named as the original SQL Server schema names them.
enum class ColumnKind {
  Int,            ///< 32-bit integer
  SmallInt,       ///< 16-bit integer
  Float,          ///< double precision
  VarChar,        ///< text up to `width` characters
  Char,           ///< text of `width` characters
  Text,           ///< long text
  NText,          ///< long text (national characters)
  DateTime,       ///< date and time
  SmallDateTime,  ///< date and time to the minute
  Image,          ///< binary data
  RowVersion,     ///< a row version that the database sets on every insert and update
};

/// A column type: its kind and, for VarChar and Char, its width in characters.
struct ColumnType {
  ColumnKind kind = ColumnKind::Int;
  int32_t width = 0;
  /// A long text compared by its exact text (a file's name, which the file system keeps
  /// apart by case); every other text compares without regard to case.
  bool exactCase = false;

  /// True for the kinds that hold text.
  bool IsText() const;
  /// True for a text compared without regard to case.
  bool IgnoresCase() const { return IsText() && !exactCase; }
  /// True for DateTime and SmallDateTime.
  bool IsDate() const;

  friend bool operator==(const ColumnType&, const ColumnType&) = default;
};

/// Nullability as a step declares it; Unspecified takes the backend's default
/// (nullable on every backend we use).
enum class Nullability { Unspecified, Null, NotNull };

/// One column as a step declares it.
struct Column {
  std::string name;
  ColumnType type;
  Nullability nulls = Nullability::Unspecified;
  /// An identity column: the database numbers new rows (SQL Server IDENTITY).
  bool identity = false;
  /// A declared default; every default the schema uses is a number.
  std::optional<int32_t> defaultValue = std::nullopt;

  friend bool operator==(const Column&, const Column&) = default;
};

/// A named primary key constraint.
struct PrimaryKey {
  std::string name;
  std::vector<std::string> columns;

  friend bool operator==(const PrimaryKey&, const PrimaryKey&) = default;
};

/// CREATE TABLE with its columns in order and an optional named primary key.
struct CreateTable {
  std::string table;
  std::vector<Column> columns;
  std::optional<PrimaryKey> primaryKey = std::nullopt;
};

/// ALTER TABLE ... ADD of one or more columns, appended in order.
struct AddColumns {
  std::string table;
  std::vector<Column> columns;
};

/// Whether SQL Server was told to cluster an index; backends without the notion ignore it.
enum class Clustering { Unspecified, Clustered, NonClustered };

/// CREATE [UNIQUE] INDEX name ON table (columns).
struct CreateIndex {
  std::string name;
  std::string table;
  std::vector<std::string> columns;
  bool unique = false;
  Clustering clustering = Clustering::Unspecified;

  friend bool operator==(const CreateIndex&, const CreateIndex&) = default;
};

/// Widens a VarChar or Char column to `width`, keeping its rows, nullability and indexes.
struct AlterColumnWidth {
  std::string table;
  std::string column;
  int32_t width = 0;
};

/// The backend's form of "date plus a number of days" (SQL Server's DATEADD(d, days, date)),
/// keeping the time of day. Both members are SQL expressions.
struct AddDays {
  std::string date;
  std::string days;
};

/// A statement that changes rows, written once: portable SQL text pieces (identifiers
/// that need quoting are bracketed, [User]) and dialect hooks for what has no portable form.
struct DataStatement {
  using Piece = std::variant<std::string, AddDays>;
  std::vector<Piece> pieces;
};

/// One statement of a script step.
using Statement = std::variant<CreateTable, AddColumns, CreateIndex, AlterColumnWidth, DataStatement>;

/// A value of a seed row: a number, a fixed text, or a text with agency terms.
using SeedValue = std::variant<int32_t, std::string, TermText>;
/// A seed value after its terms were resolved: a number or a text.
using ResolvedValue = std::variant<int32_t, std::string>;

/// Script step: statements run in order.
struct ScriptStep {
  std::vector<Statement> statements;
};

/// Seed step: rows added to `table`, each row lining up with `columns`; columns not
/// named keep their defaults.
struct SeedStep {
  std::string table;
  std::vector<std::string> columns;
  std::vector<std::vector<SeedValue>> rows;
  /// When true, every row opens its own version gate (the step is a run of one-row
  /// seeds of the same version); otherwise one gate covers all rows.
  bool gatePerRow = false;

  /// Row `index` with its term texts resolved through `vernacular`.
  std::vector<ResolvedValue> ResolveRow(std::size_t index, const TermResolver& vernacular) const;
};

/// Version mark: records the step's version in the Version table.
struct MarkStep {};

/// The three kinds of version step.
enum class StepKind { Script, Seed, Mark };

/// One version step. Script and seed steps run when their version is newer than the
/// database's; a mark raises the database's version to its own.
struct Step {
  Version version;
  std::variant<ScriptStep, SeedStep, MarkStep> body;

  /// Which of the three kinds the step is.
  StepKind Kind() const { return static_cast<StepKind>(body.index()); }
  /// The script, or null when the step is not a script step.
  const ScriptStep* Script() const { return std::get_if<ScriptStep>(&body); }
  /// The seed, or null when the step is not a seed step.
  const SeedStep* Seed() const { return std::get_if<SeedStep>(&body); }
};

/// The steps that run in one transaction: everything after the previous mark, up to
/// and including the mark that closes the group.
struct StepGroup {
  std::span<const Step> steps;

  /// The version that the group's closing mark records.
  Version Mark() const { return steps.back().version; }
};

}  // namespace tw::schema
