// The schema steps' SQL for one backend, emitted once: what the step runner executes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "broker/schema/SchemaDialect.h"
#include "broker/schema/SchemaModel.h"

namespace tw::schema {

/// Every script step of SchemaSteps() turned into SQL texts by one dialect, with each
/// statement seeing the tables as the steps before it left them. Seed steps and marks
/// carry no SQL here: the runner writes their rows and versions itself (InsertSql
/// gives a seed row's statement).
class SchemaPlan {
 public:
  /// The SQL of one statement of a step: one text, or several that only make sense
  /// together (a table rebuild), to be retried or skipped as a whole.
  using StatementTexts = std::vector<std::string>;

  /// Emits every step; throws tw::Error when the dialect cannot express a statement.
  /// The dialect must outlive the plan.
  explicit SchemaPlan(const SchemaDialect& dialect);

  /// The SQL of a step of SchemaSteps(): one entry per statement, in order; empty for
  /// seeds and marks.
  const std::vector<StatementTexts>& StepSql(const Step& step) const;
  /// The same by the step's position in SchemaSteps().
  const std::vector<StatementTexts>& StepSql(std::size_t stepIndex) const;

  /// The statements that create the extra indexes when they are missing.
  const std::vector<std::string>& ExtraIndexSql() const { return extraIndexSql_; }
  /// One of ExtraIndexes(): its name and the statement that makes it when it is missing.
  struct ExtraIndex {
    std::string name;
    std::string createSql;
  };
  const std::vector<ExtraIndex>& ExtraIndexesSql() const { return extraIndexes_; }

  /// One of ExtraTables(): its name, the indexes its statements make beside it (its key's,
  /// where the backend keeps the key as an index of its own), and those statements.
  struct ExtraTable {
    std::string table;
    std::vector<std::string> indexes;
    std::vector<std::string> createSql;
  };
  const std::vector<ExtraTable>& ExtraTablesSql() const { return extraTables_; }

  /// One of ReshapedIndexes(): the query that lists the columns a database's index of
  /// that name has, and the statement that replaces it with the index as the steps make it.
  struct IndexReshape {
    CreateIndex index;
    std::string columnsSql;
    StatementTexts replaceSql;
  };
  const std::vector<IndexReshape>& IndexReshapes() const { return indexReshapes_; }

  /// A text column of an extra table that compares by its exact text: the query that tells
  /// whether a database holds it compared without case, and the statement that changes it.
  struct ExactText {
    std::string table;
    std::string column;
    std::string ignoresCaseSql;
    StatementTexts replaceSql;
  };
  const std::vector<ExactText>& ExactTexts() const { return exactTexts_; }

  /// The dialect the plan was emitted with.
  const SchemaDialect& Dialect() const { return dialect_; }

 private:
  const SchemaDialect& dialect_;
  std::vector<std::vector<StatementTexts>> stepSql_;
  std::vector<std::string> extraIndexSql_;
  std::vector<ExtraIndex> extraIndexes_;
  std::vector<ExtraTable> extraTables_;
  std::vector<IndexReshape> indexReshapes_;
  std::vector<ExactText> exactTexts_;
};

}  // namespace tw::schema
