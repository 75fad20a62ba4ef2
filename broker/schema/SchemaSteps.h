// The schema's version steps in the order they run, their transaction groups, and the
// indexes that are kept up to date after the last step.
#pragma once

#include <string>
#include <vector>

#include "broker/schema/SchemaModel.h"

namespace tw::schema {

/// Every version step, from 0.0.1 to the current version, in the order they run.
const std::vector<Step>& SchemaSteps();

/// The steps cut after every version mark: each group runs in one transaction
/// together with the mark that closes it.
std::vector<StepGroup> StepGroups();

/// The version that an up-to-date database records: the last mark's.
Version CurrentVersion();

/// Indexes that requests need beyond the versioned ones. They carry no version: they
/// are created after the last step whenever missing (CREATE INDEX IF NOT EXISTS).
const std::vector<CreateIndex>& ExtraIndexes();

/// A table whose text columns the searches look through for a typed text anywhere in them
/// ("like '%' || text || '%'"), with the identity column that names its rows. Each gets a
/// trigram index after the last step whenever it is missing or unfinished.
struct SearchedTexts {
  std::string table;
  std::string key;
  std::vector<std::string> columns;
  /// What its rows are, in the clerk's words ("citations").
  std::string rows;
};
const std::vector<SearchedTexts>& SearchedTextTables();
/// The name of a searched table's text index (its one object, or the stem of its objects).
std::string TextIndexName(const SearchedTexts& texts);

/// A text column the searches look through by its beginning ("like text || '%'"). Each gets
/// a case-insensitive index that such a pattern can use, after the last step when missing.
struct SearchedPrefix {
  std::string table;
  std::string column;
};
const std::vector<SearchedPrefix>& SearchedPrefixColumns();
/// The name of a searched column's prefix index.
std::string PrefixIndexName(const SearchedPrefix& prefix);

/// Tables that requests need beyond the versioned ones. They carry no version (the
/// database's version stays as the last step records it): they are created after the last
/// step whenever missing (CREATE TABLE IF NOT EXISTS), before the extra indexes. A text
/// column declared exact that a database holds compared without case (made before it was
/// declared so) is then changed to compare exactly, keeping the table's rows.
const std::vector<CreateTable>& ExtraTables();

/// Versioned indexes whose columns changed after databases were made with them, as the
/// steps now make them. They carry no version: after the last step, an index of that name
/// whose columns differ is dropped and made again.
const std::vector<CreateIndex>& ReshapedIndexes();

}  // namespace tw::schema
