// Emitting single statements: quoting, literals, data hooks, and what SQLite refuses.
#include <gtest/gtest.h>

#include "broker/schema/SqliteSchemaDialect.h"
#include "broker/schema/TableCatalog.h"
#include "common/Error.h"

namespace tw::schema {
namespace {

TEST(SchemaDialect, QuotesOnlyTheNamesTheSystemBrackets) {
  SqliteSchemaDialect dialect;
  const std::pair<const char*, const char*> cases[] = {
      {"User", "\"User\""}, {"percent", "\"percent\""}, {"book", "book"}, {"Release", "Release"}, {"Users", "Users"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(dialect.Identifier(name), expected) << name;
}

TEST(SchemaDialect, DataStatementsTurnBracketsIntoQuotesOutsideLiterals) {
  SqliteSchemaDialect dialect;
  DataStatement statement{{"Update processhistory set [User] = 'O''Neil [x]' where [Percent] = 1"}};
  EXPECT_EQ(dialect.DataStatementSql(statement),
            "Update processhistory set \"User\" = 'O''Neil [x]' where \"Percent\" = 1");
}

TEST(SchemaDialect, SeedRowsBecomeInsertsWithSafeLiterals) {
  SqliteSchemaDialect dialect;
  SeedStep seed{"processhistory", {"User", "RunNumber"}, {}};
  EXPECT_EQ(dialect.InsertSql(seed, {std::string("O'Neil"), int32_t{-3}}),
            "INSERT INTO processhistory (\"User\", RunNumber) VALUES ('O''Neil', -3)");
  EXPECT_THROW(dialect.InsertSql(seed, {int32_t{1}}), tw::Error);
}

TEST(SqliteSchemaDialect, AddsEachColumnByItself) {
  SqliteSchemaDialect dialect;
  TableCatalog tables = TableCatalog::Final();
  AddColumns add{"Detail", {{"A", {ColumnKind::Int}, Nullability::Null, false, 0}, {"B", {ColumnKind::VarChar, 9}}}};
  EXPECT_EQ(dialect.StatementSql(add, tables),
            (std::vector<std::string>{"ALTER TABLE Detail ADD COLUMN A INT NULL DEFAULT 0",
                                      "ALTER TABLE Detail ADD COLUMN B VARCHAR(9) COLLATE NOCASE"}));
}

TEST(SqliteSchemaDialect, RefusesWhatItCannotExpress) {
  SqliteSchemaDialect dialect;
  TableCatalog tables = TableCatalog::Final();
  const std::pair<const char*, Statement> refused[] = {
      {"adding an identity", AddColumns{"Detail", {{"Id", {ColumnKind::Int}, Nullability::NotNull, true}}}},
      {"narrowing", AlterColumnWidth{"ordinance", "Descr", 10}},
      {"widening a number", AlterColumnWidth{"ordinance", "EarlyAmt", 50}},
      {"widening in a missing table", AlterColumnWidth{"nosuch", "Descr", 50}},
  };
  for (const auto& [what, statement] : refused) {
    SCOPED_TRACE(what);
    EXPECT_THROW(dialect.StatementSql(statement, tables), tw::Error);
  }
}

}  // namespace
}  // namespace tw::schema
