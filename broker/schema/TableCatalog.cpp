// Replaying the schema statements into table definitions.
#include "broker/schema/TableCatalog.h"

#include <algorithm>

#include "broker/schema/SchemaSteps.h"
#include "common/Error.h"

namespace tw::schema {

namespace {

// The source every refusal names in its tw::Error, so a failure points at the catalogue rather
// than at the statement runner.
constexpr const char* kSource = "tw::schema::TableCatalog";

// Every failed check in Apply ends here. Because it never returns, the code after a check can rely
// on that check having passed, as Require does when it dereferences the iterator it found.
[[noreturn]] void Refuse(const std::string& what) {
  throw Error(err::InvalidProcedureCall, what, kSource);
}

}  // namespace

// std::ranges::equal compares lengths too, so "Ab" and "ab " differ. Only A to Z fold; bytes above
// 127 must match exactly.
bool SameName(std::string_view a, std::string_view b) {
  // ASCII only, whatever the program's locale: names are ASCII, and a locale's own case
  // rules (a Turkish dotless i) must not part names the database takes as one.
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

// The pointer aims into `columns`, so a later push_back on the same table (as addColumn does) can
// leave it dangling.
const Column* TableDef::FindColumn(std::string_view column) const {
  auto it = std::ranges::find_if(columns, [&](const Column& c) { return SameName(c.name, column); });
  return it == columns.end() ? nullptr : &*it;
}

const Column* TableDef::Identity() const {
  auto it = std::ranges::find_if(columns, [](const Column& c) { return c.identity; });
  return it == columns.end() ? nullptr : &*it;
}

// Replays the whole step list on each call; nothing is cached between calls.
TableCatalog TableCatalog::Final() {
  return Before(SchemaSteps().size());
}

// A `stepIndex` past the end is clamped, so any index at or above SchemaSteps().size() gives the
// same tables as Final(). Index 0 gives an empty catalogue.
TableCatalog TableCatalog::Before(std::size_t stepIndex) {
  const std::vector<Step>& steps = SchemaSteps();
  TableCatalog catalog;
  for (std::size_t i = 0; i < std::min(stepIndex, steps.size()); ++i) catalog.Apply(steps[i]);
  return catalog;
}

const TableDef* TableCatalog::Find(std::string_view table) const {
  auto it = std::ranges::find_if(tables_, [&](const TableDef& t) { return SameName(t.name, table); });
  return it == tables_.end() ? nullptr : &*it;
}

// The writable form of Find for Apply: an unknown table throws instead of returning null.
TableDef& TableCatalog::Require(std::string_view table) {
  auto it = std::ranges::find_if(tables_, [&](const TableDef& t) { return SameName(t.name, table); });
  if (it == tables_.end()) Refuse("No table " + std::string(table));
  return *it;
}

// Only script steps carry statements; any other step leaves the catalogue unchanged.
void TableCatalog::Apply(const Step& step) {
  if (const ScriptStep* script = step.Script())
    for (const Statement& statement : script->statements) Apply(statement);
}

void TableCatalog::Apply(const Statement& statement) {
  // Checks run before the push, so the offending column is never added. In an AddColumns
  // statement, columns accepted earlier in the same statement stay in the table when a later one
  // is refused.
  auto addColumn = [](TableDef& table, const Column& column) {
    if (table.FindColumn(column.name)) Refuse("Column " + column.name + " exists in " + table.name);
    if (column.identity && table.Identity()) Refuse("A second identity column in " + table.name);
    table.columns.push_back(column);
  };
  auto requireColumns = [](const TableDef& table, const std::vector<std::string>& columns) {
    if (columns.empty()) Refuse("No columns given for " + table.name);
    for (const std::string& column : columns)
      if (!table.FindColumn(column)) Refuse("No column " + column + " in " + table.name);
  };

  // The new table is built locally and pushed only after every check, so a refused CREATE leaves
  // no table behind. The key is checked after all columns are added, so it may name any column of
  // the statement.
  if (const auto* create = std::get_if<CreateTable>(&statement)) {
    if (Find(create->table)) Refuse("Table " + create->table + " exists");
    TableDef table{create->table, {}, create->primaryKey, {}};
    for (const Column& column : create->columns) addColumn(table, column);
    if (table.primaryKey) requireColumns(table, table.primaryKey->columns);
    tables_.push_back(std::move(table));
  } else if (const auto* add = std::get_if<AddColumns>(&statement)) {
    TableDef& table = Require(add->table);
    for (const Column& column : add->columns) addColumn(table, column);
  } else if (const auto* index = std::get_if<CreateIndex>(&statement)) {
    TableDef& table = Require(index->table);
    requireColumns(table, index->columns);
    // Index names are checked against the indexes of every table, not only the target table.
    for (const TableDef& other : tables_)
      for (const CreateIndex& existing : other.indexes)
        if (SameName(existing.name, index->name)) Refuse("Index " + index->name + " exists");
    table.indexes.push_back(*index);
  } else if (const auto* alter = std::get_if<AlterColumnWidth>(&statement)) {
    TableDef& table = Require(alter->table);
    auto it = std::ranges::find_if(table.columns, [&](const Column& c) { return SameName(c.name, alter->column); });
    if (it == table.columns.end()) Refuse("No column " + alter->column + " in " + table.name);
    // Only VarChar and Char columns have a width. An equal width is accepted and changes nothing:
    // 40 to 60 passes, 60 to 40 is refused.
    if (it->type.kind != ColumnKind::VarChar && it->type.kind != ColumnKind::Char)
      Refuse("Column " + it->name + " has no width");
    if (alter->width < it->type.width) Refuse("Column " + it->name + " would narrow");
    it->type.width = alter->width;
  }
}

}  // namespace tw::schema
