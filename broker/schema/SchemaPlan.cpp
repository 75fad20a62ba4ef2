// Emitting the schema steps for one backend.
#include "broker/schema/SchemaPlan.h"

#include <algorithm>
#include <functional>

#include "broker/schema/SchemaSteps.h"
#include "broker/schema/TableCatalog.h"
#include "common/Error.h"

namespace tw::schema {

SchemaPlan::SchemaPlan(const SchemaDialect& dialect) : dialect_(dialect) {
  TableCatalog tables;
  for (const Step& step : SchemaSteps()) {
    std::vector<StatementTexts> sql;
    if (const ScriptStep* script = step.Script()) {
      for (const Statement& statement : script->statements) {
        sql.push_back(dialect.StatementSql(statement, tables));
        tables.Apply(statement);
      }
    }
    stepSql_.push_back(std::move(sql));
  }
  for (const CreateIndex& index : ReshapedIndexes()) {
    // The steps must make the index as it is reshaped to, or a new database would differ
    // from an old one brought up to date.
    const TableDef* table = tables.Find(index.table);
    if (!table || std::ranges::find(table->indexes, index) == table->indexes.end())
      throw Error(err::InvalidProcedureCall, "The steps do not make the reshaped index " + index.name,
                  "tw::schema::SchemaPlan");
    indexReshapes_.push_back(
        {index, dialect.IndexColumnsSql(index.name), {dialect.DropIndexSql(index.name), dialect.CreateIndexSql(index)}});
  }
  for (const CreateTable& table : ExtraTables()) {
    tables.Apply(Statement(table));
    ExtraTable extra{table.table, {}, dialect.CreateTableIfMissingSql(table)};
    // The key is the one index the statements may make beside the table.
    const auto makesIndex = [](const std::string& sql) {
      return sql.starts_with("CREATE UNIQUE INDEX ") || sql.starts_with("CREATE INDEX ");
    };
    if (table.primaryKey && std::ranges::any_of(extra.createSql, makesIndex))
      extra.indexes.push_back(table.primaryKey->name);
    extraTables_.push_back(std::move(extra));
    for (const Column& column : table.columns) {
      if (!column.type.exactCase) continue;
      // Databases made before the column compared exactly hold it as every other text.
      TableDef before = *tables.Find(table.table);
      for (Column& held : before.columns)
        if (SameName(held.name, column.name)) held.type.exactCase = false;
      exactTexts_.push_back({table.table, column.name, dialect.IgnoresCaseSql(table.table, column.name),
                             dialect.ExactTextSql(before, column.name)});
    }
  }
  for (const CreateIndex& index : ExtraIndexes()) {
    tables.Apply(index);  // refuses an unknown table or column, or a name already taken
    extraIndexSql_.push_back(dialect.CreateIndexSql(index, true));
    extraIndexes_.push_back({index.name, extraIndexSql_.back()});
  }
}

const std::vector<SchemaPlan::StatementTexts>& SchemaPlan::StepSql(std::size_t stepIndex) const {
  if (stepIndex >= stepSql_.size())
    throw Error(err::SubscriptOutOfRange, "No schema step " + std::to_string(stepIndex), "tw::schema::SchemaPlan");
  return stepSql_[stepIndex];
}

const std::vector<SchemaPlan::StatementTexts>& SchemaPlan::StepSql(const Step& step) const {
  const std::vector<Step>& steps = SchemaSteps();
  std::less<const Step*> before;
  if (before(&step, steps.data()) || !before(&step, steps.data() + steps.size()))
    throw Error(err::InvalidProcedureCall, "The step is not one of the schema's steps", "tw::schema::SchemaPlan");
  return stepSql_[static_cast<std::size_t>(&step - steps.data())];
}

}  // namespace tw::schema
