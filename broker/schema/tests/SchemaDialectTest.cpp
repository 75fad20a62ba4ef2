// Emitting single statements: quoting, literals, data hooks, each backend's forms, and
// what a dialect refuses.
#include <gtest/gtest.h>

#include "broker/schema/PostgresSchemaDialect.h"
#include "broker/schema/SchemaPlan.h"
#include "broker/schema/SchemaSteps.h"
#include "broker/schema/SqliteSchemaDialect.h"
#include "broker/schema/TableCatalog.h"
#include "common/Error.h"

namespace tw::schema {
namespace {

// "User" and "percent" come back double-quoted, while "book", "Release" and "Users" come back
// unchanged, so a name merely close to a quoted one, such as the plural "Users", stays bare; each
// case is checked on both dialects, with the name streamed into any failure message.
TEST(SchemaDialect, QuotesOnlyTheNamesTheSystemBracketsTheSameOnEveryBackend) {
  SqliteSchemaDialect sqlite;
  PostgresSchemaDialect postgres;
  const std::pair<const char*, const char*> cases[] = {
      {"User", "\"User\""}, {"percent", "\"percent\""}, {"book", "book"}, {"Release", "Release"}, {"Users", "Users"},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(sqlite.Identifier(name), expected) << name;
    EXPECT_EQ(postgres.Identifier(name), expected) << name;
  }
}

TEST(SchemaDialect, DataStatementsTurnBracketsIntoQuotesOutsideLiterals) {
  // The literal holds brackets and a doubled quote, so the conversion has to track where string
  // literals begin and end: "[x]" inside 'O''Neil [x]' must survive untouched, while [User] and
  // [Percent] outside it become double-quoted names.
  DataStatement statement{{"Update processhistory set [User] = 'O''Neil [x]' where [Percent] = 1"}};
  const SqliteSchemaDialect sqlite;
  const PostgresSchemaDialect postgres;
  // Both dialects are walked through the SchemaDialect base pointer so that one call site is
  // checked on each; SCOPED_TRACE tags a failure with the dialect's Name().
  for (const SchemaDialect* dialect : {static_cast<const SchemaDialect*>(&sqlite), static_cast<const SchemaDialect*>(&postgres)}) {
    SCOPED_TRACE(dialect->Name());
    EXPECT_EQ(dialect->DataStatementSql(statement),
              "Update processhistory set \"User\" = 'O''Neil [x]' where \"Percent\" = 1");
  }
}

TEST(SchemaDialect, SeedRowsBecomeInsertsWithSafeLiterals) {
  SqliteSchemaDialect dialect;
  // The seed step names the table and its two columns; InsertSql pairs the values with these
  // columns in order.
  SeedStep seed{"processhistory", {"User", "RunNumber"}, {}};
  // The apostrophe in O'Neil is doubled inside the literal, the negative int is written bare, and
  // "User" is quoted just as Identifier quotes it.
  EXPECT_EQ(dialect.InsertSql(seed, {std::string("O'Neil"), int32_t{-3}}),
            "INSERT INTO processhistory (\"User\", RunNumber) VALUES ('O''Neil', -3)");
  // A row with one value for a step of two columns throws tw::Error instead of producing a short
  // insert.
  EXPECT_THROW(dialect.InsertSql(seed, {int32_t{1}}), tw::Error);
}

TEST(SqliteSchemaDialect, AddsEachColumnByItself) {
  SqliteSchemaDialect dialect;
  // The final catalog is passed so that StatementSql can look up a table's existing columns; the
  // refusal tests below show that a table missing from it makes the call throw.
  TableCatalog tables = TableCatalog::Final();
  // Column A is nullable with default 0 and so is written NULL DEFAULT 0; B is a VarChar of width
  // 9 and carries COLLATE NOCASE, the case-blind text comparison that SQLite gets here.
  AddColumns add{"Detail", {{"A", {ColumnKind::Int}, Nullability::Null, false, 0}, {"B", {ColumnKind::VarChar, 9}}}};
  EXPECT_EQ(dialect.StatementSql(add, tables),
            (std::vector<std::string>{"ALTER TABLE Detail ADD COLUMN A INT NULL DEFAULT 0",
                                      "ALTER TABLE Detail ADD COLUMN B VARCHAR(9) COLLATE NOCASE"}));
}

// Each refused statement must throw tw::Error: adding an identity column to an existing table,
// shrinking ordinance.Descr to 10, giving a width to the number column EarlyAmt, and widening a
// column in a table the catalog lacks.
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

TEST(PostgresSchemaDialect, WritesTheSchemasTypesAsServerTypes) {
  PostgresSchemaDialect dialect;
  // Identity does not change the type name. The three text kinds map to citext names, where
  // VarChar and Char carry their width (civarchar40, cichar4). Both date kinds become
  // timestamp(0), Image becomes bytea and RowVersion becomes bigint.
  const std::pair<Column, const char*> cases[] = {
      {{"UniqueID", {ColumnKind::Int}, Nullability::NotNull, true}, "integer"},
      {{"Book", {ColumnKind::Int}}, "integer"},
      {{"Status", {ColumnKind::SmallInt}}, "smallint"},
      {{"Qty", {ColumnKind::Float}}, "double precision"},
      {{"Descr", {ColumnKind::VarChar, 40}}, "civarchar40"},
      {{"Year", {ColumnKind::Char, 4}}, "cichar4"},
      {{"Remarks", {ColumnKind::Text}}, "citext"},
      {{"Details", {ColumnKind::NText}}, "citext"},
      {{"CitDate", {ColumnKind::DateTime}}, "timestamp(0)"},
      {{"LatePayDate", {ColumnKind::SmallDateTime}}, "timestamp(0)"},
      {{"InkControl", {ColumnKind::Image}}, "bytea"},
      {{"TStamp", {ColumnKind::RowVersion}}, "bigint"},
  };
  for (const auto& [column, expected] : cases) EXPECT_EQ(dialect.TypeName(column), expected) << column.name;
}

TEST(PostgresSchemaDialect, PreludeDeclaresEveryTextWidthTheStepsUse) {
  PostgresSchemaDialect dialect;
  const std::vector<std::string> prelude = dialect.Prelude();
  // The prelude is exactly two statements: the citext extension, then one block holding a guarded
  // CREATE DOMAIN for each width.
  ASSERT_EQ(prelude.size(), 2u);
  EXPECT_EQ(prelude[0], "CREATE EXTENSION IF NOT EXISTS citext");
  // Every width that a script step declares must appear, with its to_regtype guard and length
  // check: the columns of CreateTable and AddColumns, and an AlterColumnWidth taken as a VarChar
  // of its new width. Steps without a script are skipped.
  for (const Step& step : SchemaSteps()) {
    const ScriptStep* script = step.Script();
    if (!script) continue;
    for (const Statement& statement : script->statements) {
      std::vector<Column> columns;
      if (const auto* create = std::get_if<CreateTable>(&statement)) columns = create->columns;
      if (const auto* add = std::get_if<AddColumns>(&statement)) columns = add->columns;
      if (const auto* alter = std::get_if<AlterColumnWidth>(&statement))
        columns.push_back({alter->column, {ColumnKind::VarChar, alter->width}});
      for (const Column& column : columns) {
        if (column.type.kind != ColumnKind::VarChar && column.type.kind != ColumnKind::Char) continue;
        const std::string domain = dialect.TypeName(column);
        EXPECT_NE(prelude[1].find("IF to_regtype('" + domain + "') IS NULL THEN CREATE DOMAIN " + domain +
                                  " AS citext CHECK (char_length(VALUE) <= " + std::to_string(column.type.width) +
                                  "); END IF;"),
                  std::string::npos)
            << domain;
      }
    }
  }
  // civarchar41 must be absent, so the domains follow the widths the steps declare rather than a
  // fixed range.
  EXPECT_EQ(prelude[1].find("civarchar41"), std::string::npos) << "no width the schema does not use";
}

TEST(PostgresSchemaDialect, CreatesTablesWithIdentitiesKeysAndRowVersions) {
  PostgresSchemaDialect dialect;
  // The identity key, a single column, is written inline after that column.
  // Nullability::Unspecified writes neither NULL nor NOT NULL, and a default follows the type.
  CreateTable docket{"Docket",
                     {{"DocketNo", {ColumnKind::Int}, Nullability::Unspecified, true},
                      {"CourtRoom", {ColumnKind::VarChar, 40}, Nullability::Null},
                      {"LetterPrinted", {ColumnKind::Int}, Nullability::Unspecified, false, 0}},
                     PrimaryKey{"Docket_PK", {"DocketNo"}}};
  EXPECT_EQ(dialect.CreateTableSql(docket),
            std::vector<std::string>{
                "CREATE TABLE Docket (DocketNo integer GENERATED BY DEFAULT AS IDENTITY CONSTRAINT Docket_PK PRIMARY "
                "KEY, CourtRoom civarchar40 NULL, LetterPrinted integer DEFAULT 0)"});

  CreateTable detail{"DocketDetail",
                     {{"DocketNo", {ColumnKind::Int}}, {"DocketLine", {ColumnKind::Int}}},
                     PrimaryKey{"DocketDetail_PK", {"DocketNo", "DocketLine"}}};
  // A key of two columns becomes a separate ALTER TABLE ... ADD CONSTRAINT after the create.
  EXPECT_EQ(dialect.CreateTableSql(detail),
            (std::vector<std::string>{
                "CREATE TABLE DocketDetail (DocketNo integer, DocketLine integer)",
                "ALTER TABLE DocketDetail ADD CONSTRAINT DocketDetail_PK PRIMARY KEY (DocketNo, DocketLine)"}));

  CreateTable history{"processhistory",
                      {{"User", {ColumnKind::VarChar, 50}}, {"TStamp", {ColumnKind::RowVersion}}}};
  // A RowVersion column becomes a bigint maintained by three extra statements, all named from
  // table and column: a sequence, a plpgsql function that sets NEW.TStamp from nextval, and a
  // BEFORE INSERT OR UPDATE row trigger.
  EXPECT_EQ(dialect.CreateTableSql(history),
            (std::vector<std::string>{
                "CREATE TABLE processhistory (\"User\" civarchar50, TStamp bigint)",
                "CREATE SEQUENCE processhistory_TStamp_seq",
                "CREATE FUNCTION processhistory_TStamp_version() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                "NEW.TStamp := nextval('processhistory_TStamp_seq'); RETURN NEW; END $$",
                "CREATE TRIGGER processhistory_TStamp BEFORE INSERT OR UPDATE ON processhistory FOR EACH ROW EXECUTE "
                "FUNCTION processhistory_TStamp_version()",
            }));
}

TEST(PostgresSchemaDialect, AltersColumnsInPlace) {
  PostgresSchemaDialect dialect;
  const SchemaPlan plan(dialect);
  for (const Step& step : SchemaSteps()) {
    // Only the script step of version 1.2.19 is checked: through SchemaPlan it widens
    // ordinance.Descr in place with ALTER COLUMN ... TYPE civarchar40.
    if (step.Script() && step.version == Version{1, 2, 19}) {
      EXPECT_EQ(plan.StepSql(step), std::vector<SchemaPlan::StatementTexts>{
                                        {"ALTER TABLE ordinance ALTER COLUMN Descr TYPE civarchar40"}});
    }
  }
  TableCatalog tables = TableCatalog::Final();
  AddColumns add{"Detail", {{"A", {ColumnKind::Int}, Nullability::Null, false, 0}, {"B", {ColumnKind::Char, 9}}}};
  // Unlike SQLite, PostgreSQL puts both new columns into one ALTER TABLE with comma-separated ADD
  // COLUMN clauses, and the Char column takes its cichar9 domain with no collation clause.
  EXPECT_EQ(dialect.StatementSql(add, tables),
            std::vector<std::string>{"ALTER TABLE Detail ADD COLUMN A integer NULL DEFAULT 0, ADD COLUMN B cichar9"});
  // The day count is parenthesized before it is multiplied by a one-day interval, so a subquery
  // such as "(select 1)" works as the count.
  EXPECT_EQ(dialect.AddDaysExpression("CitDate", "(select 1)"), "(CitDate + ((select 1)) * interval '1 day')");

  // The same three changes that SQLite refuses must throw here too; adding an identity column is
  // not in this list.
  const std::pair<const char*, Statement> refused[] = {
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
