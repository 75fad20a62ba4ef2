// The conduit's recordset: reading rows and writing them back with bound parameters.
#include "platform/odbc/Recordset.h"

#include <sqlext.h>

#include <strings.h>

#include "common/Error.h"
#include "platform/odbc/Database.h"
#include "platform/odbc/DatabaseException.h"

namespace tw::odbc {

namespace {

// Every misuse of the recordset is reported as SQL_ERROR with SQLSTATE "HY010".
DatabaseException UsageError(const std::string& message, const char* what) {
  return DatabaseException(SQL_ERROR, "HY010", 0, message, what);
}

}  // namespace

Recordset::Recordset(Database& db) : db_(db) {}

void Recordset::Open(const std::string& sql, const std::string& table, const std::string& keyColumn) {
  // Closing first means a query that throws leaves the recordset closed, with no rows from an
  // earlier Open.
  Close();
  Statement st(db_);
  st.ExecuteDirect(sql);
  // Columns are described before fetching. Every row is then read into memory, and the statement
  // is freed when Open returns.
  columns_ = st.Columns();
  while (st.Fetch()) {
    std::vector<Value> row;
    row.reserve(columns_.size());
    // Columns are read in ascending order, each converted by its SQL type.
    for (size_t i = 0; i < columns_.size(); ++i) row.push_back(st.GetValue(static_cast<int>(i), columns_[i].sqlType));
    rows_.push_back(std::move(row));
  }
  table_ = table;
  // When no table is given, the first column that reports a base table supplies it. If none does,
  // the table stays empty and AddNew, Edit and Delete throw through RequireTable.
  if (table_.empty()) {
    for (const auto& c : columns_)
      if (!c.baseTable.empty()) {
        table_ = c.baseTable;
        break;
      }
  }
  key_ = keyColumn;
  position_ = 0;
  open_ = true;
}

void Recordset::Close() noexcept {
  open_ = false;
  columns_.clear();
  rows_.clear();
  position_ = 0;
  mode_ = EditMode::None;
  buffer_.clear();
  dirty_.clear();
}

void Recordset::MoveNext() {
  // Moving during AddNew or Edit would leave the buffer belonging to another row.
  if (mode_ != EditMode::None) throw UsageError("Update or CancelUpdate before moving", "MoveNext");
  if (IsEOF()) throw UsageError("No current record", "MoveNext");
  ++position_;
}

size_t Recordset::Find(const std::string& name) const {
  // The first column of a repeated name wins, as a name lookup on a joined result should.
  for (size_t i = 0; i < columns_.size(); ++i)
    if (strcasecmp(columns_[i].name.c_str(), name.c_str()) == 0) return i;
  // columns_.size() stands for "not found"; HasField, Index and KeyIndex test for it.
  return columns_.size();
}

bool Recordset::HasField(const std::string& name) const { return Find(name) < columns_.size(); }

size_t Recordset::Index(const std::string& name) const {
  const size_t i = Find(name);
  if (i == columns_.size())
    throw tw::Error(tw::err::SubscriptOutOfRange, "Item cannot be found: " + name, "Recordset");
  return i;
}

const Value& Recordset::GetFieldValue(const std::string& name) const {
  size_t i = Index(name);
  // During AddNew or Edit, reads come from the buffer, so a value just set shows before Update.
  // This works even at EOF, as after AddNew on an empty result.
  if (mode_ != EditMode::None) return buffer_[i];
  if (IsEOF()) throw UsageError("No current record", "GetFieldValue");
  return rows_[position_][i];
}

void Recordset::SetFieldValue(const std::string& name, Value value) {
  size_t i = Index(name);
  if (mode_ == EditMode::None) throw UsageError("Call AddNew or Edit before setting " + name, "SetFieldValue");
  buffer_[i] = std::move(value);
  // Update writes only the columns marked here.
  dirty_[i] = true;
}

void Recordset::AddNew() {
  // AddNew needs no current row, so it works on an empty result.
  if (!open_) throw UsageError("The recordset is not open", "AddNew");
  RequireTable("AddNew");
  buffer_.assign(columns_.size(), Value());
  dirty_.assign(columns_.size(), false);
  mode_ = EditMode::Adding;
}

void Recordset::Edit() {
  if (!open_ || IsEOF()) throw UsageError("No current record", "Edit");
  RequireTable("Edit");
  // Called only for its throw, so a missing key column is refused before editing starts.
  KeyIndex("Edit");
  buffer_ = rows_[position_];
  dirty_.assign(columns_.size(), false);
  mode_ = EditMode::Editing;
}

void Recordset::CancelUpdate() noexcept {
  mode_ = EditMode::None;
  buffer_.clear();
  dirty_.clear();
}

void Recordset::Update() {
  if (mode_ == EditMode::None) throw UsageError("Call AddNew or Edit before Update", "Update");
  std::vector<Value> params;
  std::vector<SQLSMALLINT> types;
  std::string sql;
  if (mode_ == EditMode::Adding) {
    std::string names, markers;
    for (size_t i = 0; i < columns_.size(); ++i) {
      // Columns never set, or set to null, are left out so their defaults apply. With none left,
      // the statement is INSERT ... DEFAULT VALUES.
      if (!dirty_[i] || buffer_[i].isNull()) continue;
      if (!names.empty()) {
        names += ", ";
        markers += ", ";
      }
      names += WriteColumn(i);
      markers += "?";
      params.push_back(buffer_[i]);  // never null here, so its own kind binds it
    }
    sql = names.empty() ? "INSERT INTO " + Quote(table_) + " DEFAULT VALUES"
                        : "INSERT INTO " + Quote(table_) + " (" + names + ") VALUES (" + markers + ")";
    // The new row is not added to rows_, so the count and position stay as they were.
    db_.Execute(sql, params);
    CancelUpdate();
    return;
  }
  size_t key = KeyIndex("Update");
  std::string sets;
  for (size_t i = 0; i < columns_.size(); ++i) {
    // A column set back to the value it was read with is skipped. When nothing differs, no UPDATE
    // runs.
    if (!dirty_[i] || buffer_[i] == rows_[position_][i]) continue;
    if (!sets.empty()) sets += ", ";
    sets += WriteColumn(i) + " = ?";
    params.push_back(buffer_[i]);
    // The column types are passed so that a value set to null binds with its column's SQL type.
    types.push_back(columns_[i].sqlType);
  }
  if (sets.empty()) {
    CancelUpdate();
    return;
  }
  // The key value comes from the row as read, not from the buffer, so an edit that changes the key
  // still finds its row. It is bound last, matching the marker after all the SET markers.
  params.push_back(rows_[position_][key]);
  types.push_back(columns_[key].sqlType);
  sql = "UPDATE " + Quote(table_) + " SET " + sets + " WHERE " + WriteColumn(key) + " = ?";
  Statement st(db_);
  st.Prepare(sql);
  // Zero rows changed means the row is gone or its key changed elsewhere. The edit stays in
  // progress because CancelUpdate is not reached. A count of -1 (unknown) is not treated as a
  // failure.
  if (st.Execute(params, types) == 0)
    throw DatabaseException(SQL_ERROR, "01001", 0, "The row to update was not found in " + table_, "Update");
  // The cached row is replaced only after the database accepted the change.
  rows_[position_] = std::move(buffer_);
  CancelUpdate();
}

void Recordset::Delete() {
  if (mode_ != EditMode::None) throw UsageError("Update or CancelUpdate before Delete", "Delete");
  if (!open_ || IsEOF()) throw UsageError("No current record", "Delete");
  RequireTable("Delete");
  size_t key = KeyIndex("Delete");
  Statement st(db_);
  st.Prepare("DELETE FROM " + Quote(table_) + " WHERE " + WriteColumn(key) + " = ?");
  if (st.Execute({rows_[position_][key]}, {columns_[key].sqlType}) == 0)
    throw DatabaseException(SQL_ERROR, "01001", 0, "The row to delete was not found in " + table_, "Delete");
  // Erasing shifts the next row into position_; deleting the last row leaves IsEOF() true.
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(position_));
}

std::string Recordset::Quote(const std::string& identifier) const {
  const std::string& q = db_.IdentifierQuote();
  std::string out = q;
  for (char c : identifier) {
    out += c;
    // A one-character quote inside the name is doubled; with '"', the name a"b becomes "a""b".
    if (q.size() == 1 && c == q[0]) out += c;
  }
  return out + q;
}

std::string Recordset::WriteColumn(size_t i) const {
  const ColumnInfo& c = columns_[i];
  // Where the driver reports a base column, that name is used, so an aliased column writes to its
  // real column.
  return Quote(c.baseColumn.empty() ? c.name : c.baseColumn);
}

void Recordset::RequireTable(const char* what) const {
  if (table_.empty()) throw UsageError("The recordset has no table to write to", what);
}

size_t Recordset::KeyIndex(const char* what) const {
  const size_t i = Find(key_);
  if (i == columns_.size()) throw UsageError("The recordset has no key column " + key_, what);
  return i;
}

}  // namespace tw::odbc
