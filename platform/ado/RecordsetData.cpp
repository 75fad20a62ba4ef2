// Writing a recordset's rows back: UPDATE by key and original values, INSERT with the
// identity read back, DELETE; every value a bound parameter.
#include "platform/ado/RecordsetData.h"

#include <algorithm>

#include "platform/ado/AdoError.h"
#include "platform/ado/Names.h"

namespace ado {
namespace {

constexpr const char* kSource = "ADODB.Recordset";
constexpr const char* kWriteSavepoint = "tw_write";

[[noreturn]] void NoBaseTable() {
  Raise(errors::NotUpdatable, kSource, "Insufficient base table information for updating or refreshing.");
}

// Makes several statements one unit: a transaction of its own, or a savepoint inside
// the caller's. Rolled back unless committed.
class WriteScope {
 public:
  WriteScope(Provider& provider, bool active) : provider_(provider), active_(active) {
    if (!active_) return;
    own_ = !provider_.inTransaction();
    if (own_) provider_.begin();
    else provider_.savepoint(kWriteSavepoint);
  }
  WriteScope(const WriteScope&) = delete;
  WriteScope& operator=(const WriteScope&) = delete;
  ~WriteScope() {
    if (!active_) return;
    try {
      if (own_) provider_.rollback();
      else provider_.rollbackToSavepoint(kWriteSavepoint);
    } catch (...) {
    }
  }
  void commit() {
    if (!active_) return;
    if (own_) provider_.commit();
    else provider_.releaseSavepoint(kWriteSavepoint);
    active_ = false;
  }

 private:
  Provider& provider_;
  bool active_;
  bool own_ = false;
};

tw::Variant IdValue(int64_t id) {
  if (id >= INT32_MIN && id <= INT32_MAX) return tw::Variant(static_cast<int32_t>(id));
  return tw::Variant(static_cast<double>(id));
}

}  // namespace

PendingEdit& RecordsetData::startEdit(int32_t row, bool isNew) {
  PendingEdit edit;
  if (!spareEdits_.empty()) {
    edit = std::move(spareEdits_.back());
    spareEdits_.pop_back();
  }
  edit.row = row;
  edit.isNew = isNew;
  edits.push_back(std::move(edit));
  return edits.back();
}

void RecordsetData::dropEdit(int32_t row) {
  // From the end: the edit just written is most often the last (and only) one, which goes
  // without moving the others.
  for (size_t i = edits.size(); i-- > 0;) {
    if (edits[i].row != row) continue;
    PendingEdit& dropped = edits[i];
    dropped.columns.clear();
    dropped.originals.clear();
    if (spareEdits_.size() < 4) spareEdits_.push_back(std::move(dropped));
    edits.erase(edits.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void RecordsetData::restore(const PendingEdit& edit) {
  for (size_t i = 0; i < edit.columns.size(); ++i) setValue(edit.row, edit.columns[i], edit.originals[i]);
}

TablePlan& RecordsetData::plan(const std::string& table) {
  // Every written row asks: the name as the table was asked for by is compared first.
  for (auto& p : plans)
    if (p->info.name == table || SameName(p->info.name, table)) return *p;
  auto p = std::make_unique<TablePlan>();
  p->info = connection->provider().tableInfo(table);
  const auto& cols = columns();
  for (size_t i = 0; i < cols.size(); ++i)
    if (!cols[i].baseColumn.empty() && SameName(cols[i].baseTable, table))
      p->fields.push_back(static_cast<int32_t>(i));
  auto fieldOf = [&](int32_t tableColumn) {
    for (int32_t f : p->fields)
      if (SameName(cols[f].baseColumn, p->info.columns[tableColumn].name)) return f;
    return -1;
  };
  for (int32_t k : p->info.keyColumns) p->keyFields.push_back(fieldOf(k));
  if (p->info.identityColumn >= 0) p->identityField = fieldOf(p->info.identityColumn);
  plans.push_back(std::move(p));
  return *plans.back();
}

std::string RecordsetData::onlyTable(const char* action) const {
  std::string table;
  for (const auto& column : columns()) {
    if (column.baseTable.empty() || column.baseColumn.empty()) continue;
    if (table.empty()) table = column.baseTable;
    else if (!SameName(table, column.baseTable))
      Raise(errors::NotUpdatable, kSource,
            std::string("The recordset joins several tables: its rows cannot be ") + action + ".");
  }
  if (table.empty()) NoBaseTable();
  return table;
}

void RecordsetData::appendLocator(std::string* sql, std::vector<tw::Variant>& params,
                                  const TablePlan& table, int32_t row, const PendingEdit* edit,
                                  const std::vector<int32_t>& checked, Provider& provider) {
  auto original = [&](int32_t field) -> tw::Variant {
    if (edit)
      if (const tw::Variant* o = edit->original(field)) return *o;
    return value(row, field);
  };
  const std::string_view same = provider.nullSafeEquals();
  bool first = true;
  auto add = [&](std::string_view column, std::string_view op, const tw::Variant& value) {
    params.push_back(value);
    if (!sql) return;
    if (!first) *sql += " AND ";
    first = false;
    *sql += QuoteIdentifier(column);
    *sql += op;
    *sql += '?';
  };
  const auto& cols = columns();
  // A column compared with the value read from it: a date as a moment, since the
  // database may store the same moment in another form than the one written back.
  auto addOriginal = [&](int32_t f) {
    const tw::Variant value = original(f);
    if (cols[f].type != adDBTimeStamp || !value.isDate()) return add(cols[f].baseColumn, same, value);
    params.push_back(value);
    if (!sql) return;
    if (!first) *sql += " AND ";
    first = false;
    *sql += provider.sameMoment(QuoteIdentifier(cols[f].baseColumn));
  };
  if (table.info.keyColumns.empty()) {
    for (int32_t f : table.fields) addOriginal(f);
    return;
  }
  for (size_t k = 0; k < table.keyFields.size(); ++k) {
    int32_t f = table.keyFields[k];
    const std::string& name = table.info.columns[table.info.keyColumns[k]].name;
    if (f < 0)
      Raise(errors::NotUpdatable, kSource,
            "The key column " + name + " of table " + table.info.name +
                " is not in the recordset: its rows cannot be written.");
    add(name, "=", original(f));
  }
  // Optimistic locking: the columns being changed must still hold what was read.
  for (int32_t f : checked) addOriginal(f);
}

void RecordsetData::write(PendingEdit& edit) {
  if (edit.isNew) insert(edit);
  else update(edit);
}

void RecordsetData::update(PendingEdit& edit) {
  const auto& cols = columns();
  std::vector<int32_t>& changed = scratch_.changed;
  changed.clear();
  for (size_t i = 0; i < edit.columns.size(); ++i)
    if (!(value(edit.row, edit.columns[i]) == edit.originals[i])) changed.push_back(edit.columns[i]);
  if (changed.empty()) return;

  Provider& provider = connection->provider();
  std::vector<TablePlan*>& tables = scratch_.tables;
  tables.clear();
  bool keyless = false;
  for (int32_t f : changed) {
    if (cols[f].baseTable.empty() || cols[f].baseColumn.empty()) NoBaseTable();
    TablePlan* t = &plan(cols[f].baseTable);
    if (std::find(tables.begin(), tables.end(), t) == tables.end()) tables.push_back(t);
    keyless = keyless || t->info.keyColumns.empty();
  }
  // A keyed row of one table is written by one statement that either finds it or not;
  // anything else must be undone when a statement does not hit exactly one row.
  WriteScope scope(provider, keyless || tables.size() > 1);
  std::vector<tw::Variant>& params = scratch_.params;
  // The values written are not held on to once the row is written (or refused).
  struct ClearParams {
    std::vector<tw::Variant>& params;
    ~ClearParams() { params.clear(); }
  } clearParams{params};
  std::vector<int32_t>& checked = scratch_.checked;
  std::vector<int32_t>& shape = scratch_.shape;
  for (TablePlan* t : tables) {
    params.clear();
    checked.clear();
    shape.clear();
    for (int32_t f : changed) {
      if (cols[f].baseTable != t->info.name && !SameName(cols[f].baseTable, t->info.name)) continue;
      params.push_back(value(edit.row, f));
      checked.push_back(f);
      // The text differs only where an original date is compared as a moment.
      const tw::Variant* original = edit.original(f);
      const bool moment =
          cols[f].type == adDBTimeStamp && (original ? original->isDate() : value(edit.row, f).isDate());
      shape.push_back(f * 2 + (moment ? 1 : 0));
    }
    // A table without a key is located by every column's original value: its text is built
    // for each row.
    const bool keyed = !t->info.keyColumns.empty();
    const std::string* text = nullptr;
    std::string built;
    if (auto known = keyed ? t->updateSql.find(shape) : t->updateSql.end(); known != t->updateSql.end()) {
      text = &known->second;
      appendLocator(nullptr, params, *t, edit.row, &edit, checked, provider);
    } else {
      built = "UPDATE ";
      built += QuoteIdentifier(t->info.name);
      built += " SET ";
      for (size_t i = 0; i < checked.size(); ++i) {
        if (i) built += ',';
        built += QuoteIdentifier(cols[checked[i]].baseColumn);
        built += "=?";
      }
      built += " WHERE ";
      appendLocator(&built, params, *t, edit.row, &edit, checked, provider);
      text = keyed ? &t->updateSql.emplace(shape, std::move(built)).first->second : &built;
    }
    int64_t hit = provider.executePrepared(*text, params);
    if (hit != 1) Raise(hit == 0 ? errors::RowChanged : errors::RowNotUnique, kSource);
  }
  scope.commit();
}

void RecordsetData::insert(PendingEdit& edit) {
  const auto& cols = columns();
  const RowStore& rows = result.rows;
  auto isNull = [&](int32_t f) { return rows.tag(edit.row, f) == RowStore::Null; };
  // Only the columns that were set are written: the others take their defaults.
  std::string table;
  std::vector<int32_t> set;
  for (int32_t f : edit.columns) {
    if (cols[f].baseTable.empty() || cols[f].baseColumn.empty()) NoBaseTable();
    if (table.empty()) table = cols[f].baseTable;
    else if (!SameName(table, cols[f].baseTable))
      Raise(errors::NotUpdatable, kSource, "A new row can be added to one table only.");
    set.push_back(f);
  }
  if (table.empty()) table = onlyTable("added");

  Provider& provider = connection->provider();
  TablePlan& t = plan(table);
  std::string sql = "INSERT INTO " + QuoteIdentifier(t.info.name);
  std::vector<tw::Variant> params;
  if (set.empty()) {
    sql += " DEFAULT VALUES";
  } else {
    sql += " (";
    for (size_t i = 0; i < set.size(); ++i) {
      if (i) sql += ',';
      sql += QuoteIdentifier(cols[set[i]].baseColumn);
      params.push_back(value(edit.row, set[i]));
    }
    sql += ") VALUES (";
    for (size_t i = 0; i < set.size(); ++i) sql += i ? ",?" : "?";
    sql += ')';
  }
  int64_t id = provider.insert(sql, params, t.info);

  // Read the new row back, so that the identity and the defaults the database filled
  // in are what the recordset holds (and what a later Update compares with).
  std::string where;
  std::vector<tw::Variant> locator;
  if (t.info.identityColumn >= 0) {
    where = QuoteIdentifier(t.info.columns[t.info.identityColumn].name) + "=?";
    locator.push_back(IdValue(id));
  } else if (!t.info.rowIdColumn.empty()) {
    where = t.info.rowIdColumn + "=?";
    locator.push_back(IdValue(id));
  } else if (!t.info.keyColumns.empty() &&
             std::none_of(t.keyFields.begin(), t.keyFields.end(),
                          [&](int32_t f) { return f < 0 || isNull(f); })) {
    for (int32_t f : t.keyFields) {
      if (!where.empty()) where += " AND ";
      where += QuoteIdentifier(cols[f].baseColumn) + "=?";
      locator.push_back(value(edit.row, f));
    }
  }
  if (!where.empty() && !t.fields.empty()) {
    std::string select = "SELECT ";
    for (size_t i = 0; i < t.fields.size(); ++i) {
      if (i) select += ',';
      select += QuoteIdentifier(cols[t.fields[i]].baseColumn);
    }
    select += " FROM " + QuoteIdentifier(t.info.name) + " WHERE " + where;
    QueryResult stored;
    provider.query(select, locator, true, stored);
    if (stored.rows.rows() == 1)
      for (size_t i = 0; i < t.fields.size(); ++i) setValue(edit.row, t.fields[i], stored.rows.get(0, i));
  } else if (t.identityField >= 0) {
    setValue(edit.row, t.identityField, IdValue(id));
  }
}

void RecordsetData::remove(int32_t row, const PendingEdit* edit) {
  Provider& provider = connection->provider();
  TablePlan& t = plan(onlyTable("deleted"));
  std::vector<tw::Variant>& params = scratch_.params;
  struct ClearParams {
    std::vector<tw::Variant>& params;
    ~ClearParams() { params.clear(); }
  } clearParams{params};
  params.clear();
  // Optimistic locking as for an update: every column read from the row must still hold
  // what was read, so that a delete from a stale read never removes a colleague's change.
  std::vector<int32_t>& checked = scratch_.checked;
  std::vector<int32_t>& shape = scratch_.shape;
  checked.clear();
  shape.clear();
  const auto& cols = columns();
  for (int32_t f : t.fields) {
    if (std::find(t.keyFields.begin(), t.keyFields.end(), f) != t.keyFields.end()) continue;
    checked.push_back(f);
    // The text differs only where an original date is compared as a moment.
    const tw::Variant* original = edit ? edit->original(f) : nullptr;
    const bool moment = cols[f].type == adDBTimeStamp && (original ? original->isDate() : value(row, f).isDate());
    shape.push_back(f * 2 + (moment ? 1 : 0));
  }
  // A table without a key is located by every column's original value: its text is built
  // for each row.
  const bool keyed = !t.info.keyColumns.empty();
  const std::string* text = nullptr;
  std::string built;
  if (auto known = keyed ? t.deleteSql.find(shape) : t.deleteSql.end(); known != t.deleteSql.end()) {
    text = &known->second;
    appendLocator(nullptr, params, t, row, edit, checked, provider);
  } else {
    built = "DELETE FROM " + QuoteIdentifier(t.info.name) + " WHERE ";
    appendLocator(&built, params, t, row, edit, checked, provider);
    text = keyed ? &t.deleteSql.emplace(shape, std::move(built)).first->second : &built;
  }
  WriteScope scope(provider, !keyed);
  int64_t hit = provider.executePrepared(*text, params);
  if (hit == 0)
    Raise(errors::RowChanged, kSource,
          "Row cannot be located for deletion. Some values may have been changed since it was "
          "last read.");
  if (hit > 1) Raise(errors::RowNotUnique, kSource);
  scope.commit();
}

}  // namespace ado
