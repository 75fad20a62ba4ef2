// Recordset, Fields and Field: navigation, filtering and editing of the client-side rows.
#include "platform/ado/Recordset.h"

#include <algorithm>

#include "common/Error.h"
#include "common/Utf8.h"
#include "platform/ado/AdoError.h"
#include "platform/ado/RecordsetData.h"
#include "platform/ado/RowFilter.h"

namespace ado {
namespace {

constexpr const char* kSource = "ADODB.Recordset";
constexpr const char* kFieldSource = "ADODB.Field";

// A value converted to a field's type, as assigning it to the field does.
tw::Variant ConvertFor(const ColumnInfo& column, const tw::Variant& value) {
  // Empty and Null both become Null before the column type is looked at, so no size or range check
  // runs for them.
  if (value.isEmpty() || value.isNull()) return tw::Variant::Null();
  switch (column.type) {
    case adChar:
    case adVarChar:
    case adLongVarChar: {
      std::string text = value.toText();
      RefuseNul(text, kFieldSource);
      // Length is counted in code points, not bytes, and only for columns sized below
      // kUnboundedText: with definedSize 3, "héé" (3 code points, 5 bytes) passes while "abcd"
      // raises FieldTooSmall.
      if (column.definedSize < kUnboundedText && tw::CodePoints(text) > static_cast<size_t>(column.definedSize))
        Raise(errors::FieldTooSmall, kFieldSource);
      return tw::Variant(std::move(text));
    }
    case adInteger:
      return tw::Variant(value.toLong());
    // A value that fits in 32 bits is stored as a Long, and a larger one stays a double: 42
    // becomes Long 42, while 3e9 stays the double 3000000000.
    case adBigInt: {
      double d = value.toDouble();
      if (d >= INT32_MIN && d <= INT32_MAX) return tw::Variant(value.toLong());
      return tw::Variant(d);
    }
    case adSmallInt:
      return tw::Variant(value.toInteger());
    case adTinyInt:
    case adUnsignedTinyInt: {
      int16_t v = value.toInteger();
      // Unsigned tiny ints accept 0 to 255 and signed ones -128 to 127, so 300 or -1 into
      // adUnsignedTinyInt raises Overflow.
      if (column.type == adUnsignedTinyInt ? (v < 0 || v > 255) : (v < -128 || v > 127))
        tw::RaiseRuntime(tw::err::Overflow, kFieldSource);
      return tw::Variant(v);
    }
    case adBoolean:
      return tw::Variant(value.toBool());
    case adSingle:
      return tw::Variant(value.toSingle());
    case adDouble:
      return tw::Variant(value.toDouble());
    case adCurrency:
      return tw::Variant::Currency(value.toCurrency());
    case adDBTimeStamp: {
      const double serial = value.toDate();
      RefuseUnstorableDate(serial, kFieldSource);
      return tw::Variant::Date(serial);
    }
    default:
      // Other types keep the value as given, once strings have been refused a NUL and dates an
      // unstorable serial.
      if (value.isString()) RefuseNul(value.str(), kFieldSource);
      if (value.isDate()) RefuseUnstorableDate(value.toDate(), kFieldSource);
      return value;
  }
}

}  // namespace

// Wraps text in single quotes and doubles each inner quote, so O'Brien becomes 'O''Brien'.
std::string Recordset::FilterText(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

// ---- Field ----

const std::string& Field::Name() const { return owner_->data_->columns()[index_].name; }

DataTypeEnum Field::Type() const { return owner_->data_->columns()[index_].type; }

int32_t Field::DefinedSize() const { return owner_->data_->columns()[index_].definedSize; }

const std::string& Field::BaseTableName() const {
  const ColumnInfo& column = owner_->data_->columns()[index_];
  return column.canonicalTable.empty() ? column.baseTable : column.canonicalTable;
}

const std::string& Field::BaseColumnName() const {
  const ColumnInfo& column = owner_->data_->columns()[index_];
  return column.canonicalColumn.empty() ? column.baseColumn : column.canonicalColumn;
}

// The cached value_ holds only while both the row and the data version match; Requery bumps
// version, so every Field reloads after it.
const tw::Variant& Field::currentValue() const {
  const int32_t row = owner_->currentRow();
  if (row == valueRow_ && owner_->data_->version == valueVersion_) return value_;
  return load(row);
}

// A pending edit that changed this column holds the value from before the first change; otherwise
// the current value is the original.
const tw::Variant& Field::OriginalValue() const {
  RecordsetData& data = *owner_->data_;
  int32_t row = owner_->currentRow();
  if (PendingEdit* edit = data.findEdit(row))
    if (const tw::Variant* original = edit->original(index_)) return *original;
  return Value();
}

// Conversion runs before an edit is started, so a value that fails to convert leaves no edit
// behind.
void Field::setValue(const tw::Variant& value) {
  Recordset& rs = *owner_;
  rs.requireUpdatable();
  int32_t row = rs.currentRow();
  RecordsetData& data = *rs.data_;
  tw::Variant converted = ConvertFor(data.columns()[index_], value);
  PendingEdit* edit = data.findEdit(row);
  if (!edit) {
    edit = &data.startEdit(row, false);
  }
  // Only the first assignment to a column records its original, so setting it twice keeps the
  // value from before both.
  if (!edit->original(index_)) {
    edit->columns.push_back(index_);
    edit->originals.push_back(data.value(row, index_));
  }
  data.setValue(row, index_, converted);
}

// ---- Fields ----

int32_t Fields::Count() const { return static_cast<int32_t>(owner_->fieldObjects_.size()); }

void Fields::NoSuchItem() { Raise(errors::ItemNotFound, kSource); }

// Field objects are built one per column in column order by attach, so a column's index is also
// its Field's index.
Field& Fields::Item(std::string_view name) {
  int32_t index = FindColumn(owner_->data_->columns(), name);
  if (index < 0) Raise(errors::ItemNotFound, kSource);
  return owner_->fieldObjects_[index];
}

bool Fields::Exists(std::string_view name) const { return FindColumn(owner_->data_->columns(), name) >= 0; }

// ---- Recordset ----

std::shared_ptr<Recordset> Recordset::Create() { return std::shared_ptr<Recordset>(new Recordset()); }

Recordset::Recordset() = default;

Recordset::~Recordset() = default;

void Recordset::RaiseClosed() { Raise(errors::ObjectClosed, kSource); }

void Recordset::requireUpdatable() const {
  requireOpen();
  // adLockUnspecified is refused as well, although Open turns it into adLockReadOnly.
  if (lockType_ == adLockReadOnly || lockType_ == adLockUnspecified) Raise(errors::NotUpdatable, kSource);
}

// The bare throw rethrows the exception being handled, so this may only be called from inside a
// catch block, as every caller here does.
void Recordset::Fail(const std::exception& e) const {
  if (data_ && data_->connection) data_->connection->Fail(e);
  throw;
}

void Recordset::Open(std::string_view source, std::shared_ptr<Connection> connection,
                     CursorTypeEnum cursorType, LockTypeEnum lockType, int32_t) {
  if (open_) Raise(errors::ObjectOpen, kSource);
  if (!connection) Raise(errors::ConnectionClosed, kSource);
  source_ = std::string(source);
  // Every recordset here is a client-side static cursor, whatever was asked.
  cursorType_ = adOpenStatic;
  // An unspecified lock type opens read-only.
  lockType_ = lockType == adLockUnspecified ? adLockReadOnly : lockType;
  auto data = std::make_shared<RecordsetData>();
  data->connection = connection;
  data->source = source_;
  bool hasColumns = false;
  try {
    RefuseNul(source, kSource);
    hasColumns = connection->usable().query(source, {}, false, data->result);
    connection->noteTransactionEnd();  // a COMMIT or ROLLBACK of the caller's own
  } catch (const std::exception& e) {
    connection->Fail(e);
  }
  if (!hasColumns) return;  // the statement ran; there is nothing to show
  connection->Canonicalize(data->result.columns);
  // One deleted flag per fetched row, all cleared.
  data->deleted.assign(data->result.rows.rows(), 0);
  attach(std::move(data));
}

// Clones share the same RecordsetData; attach gives this recordset fresh Field objects, no filter,
// and the first row current.
void Recordset::attach(std::shared_ptr<RecordsetData> data) {
  data_ = std::move(data);
  fieldObjects_.clear();
  fieldObjects_.reserve(data_->columns().size());
  for (size_t i = 0; i < data_->columns().size(); ++i)
    fieldObjects_.push_back(Field(this, static_cast<int32_t>(i)));
  criteria_.reset();
  filter_.clear();
  open_ = true;
  // The generation is taken before rebuildView, so the next sync sees nothing to rebuild.
  generation_ = data_->generation;
  rebuildView();
  position_ = 0;
  deletedRow_ = -1;
  beforeAdd_ = -1;
}

void Recordset::Close() {
  if (!open_) return;
  // Changes never written are forgotten, as CancelUpdate would.
  try {
    // Only the current row's pending edit is cancelled; any failure is swallowed so that Close
    // always finishes.
    CancelUpdate();
  } catch (...) {
  }
  open_ = false;
  data_.reset();
  fieldObjects_.clear();
  view_.clear();
  hole_ = 0;
  holeAt_ = 0;
  criteria_.reset();
  filter_.clear();
  position_ = -1;
  deletedRow_ = -1;
}

int32_t Recordset::State() const { return open_ ? adStateOpen : adStateClosed; }

const std::string& Recordset::Source() const { return source_; }

std::shared_ptr<Connection> Recordset::ActiveConnection() const { return data_ ? data_->connection : nullptr; }

CursorTypeEnum Recordset::CursorType() const { return cursorType_; }

LockTypeEnum Recordset::LockType() const { return lockType_; }

// view_ lists the data row indices that are neither deleted nor filtered out, in ascending order,
// which the binary searches in sync, setBookmark and CancelUpdate rely on.
void Recordset::rebuildView() const {
  view_.clear();
  hole_ = 0;
  holeAt_ = 0;
  const int32_t n = data_->rowCount();
  view_.reserve(n);
  for (int32_t r = 0; r < n; ++r)
    if (!data_->deleted[r] && (!criteria_ || criteria_->matches(data_->result.rows, r))) view_.push_back(r);
}

// hole_ stale slots start at holeAt_; moving the hole shifts the live entries across it. Example:
// view [0,1,2,3,4] with one slot at 1, moveHole(3) copies entries 2 and 3 into slots 1 and 2,
// giving [0,2,3,-,4] with the hole at 3.
void Recordset::moveHole(int32_t position) const {
  if (hole_ == 0) {
    holeAt_ = position;
    return;
  }
  const auto at = view_.begin();
  if (position > holeAt_) {
    std::move(at + holeAt_ + hole_, at + position + hole_, at + holeAt_);
  } else if (position < holeAt_) {
    std::move_backward(at + position, at + holeAt_, at + holeAt_ + hole_);
  }
  holeAt_ = position;
}

// The hole is moved to the end and trimmed, making view_ contiguous again; this must happen before
// view_ is indexed directly or searched.
void Recordset::closeHole() const {
  if (hole_ == 0) return;
  moveHole(viewSize());
  view_.resize(view_.size() - static_cast<size_t>(hole_));
  hole_ = 0;
  holeAt_ = 0;
}

void Recordset::sync() const {
  // The generation differs when another recordset sharing the data has added or deleted rows, or
  // it was requeried.
  if (generation_ == data_->generation) return;
  closeHole();
  const int32_t size = static_cast<int32_t>(view_.size());
  int32_t anchor = deletedRow_;
  // The cursor is anchored on its data row, not its position, so it stays on the same record after
  // the rebuild.
  if (anchor < 0 && position_ >= 0 && position_ < size) anchor = view_[position_];
  // A cursor past the end of a non-empty view stays at EOF after the rebuild.
  const bool atEof = anchor < 0 && position_ >= size && size > 0;
  rebuildView();
  generation_ = data_->generation;
  if (anchor >= 0) {
    auto it = std::lower_bound(view_.begin(), view_.end(), anchor);
    position_ = static_cast<int32_t>(it - view_.begin());
    // A row deleted through a clone leaves the cursor standing on it.
    deletedRow_ = it != view_.end() && *it == anchor ? -1 : anchor;
  } else if (atEof) {
    position_ = static_cast<int32_t>(view_.size());
  } else if (position_ > static_cast<int32_t>(view_.size())) {
    position_ = static_cast<int32_t>(view_.size());
  }
}

int32_t Recordset::currentRow() const {
  requireOpen();
  sync();
  // Standing on a deleted row, at BOF or at EOF raises NoCurrentRecord.
  if (deletedRow_ >= 0 || position_ < 0 || position_ >= viewSize()) Raise(errors::NoCurrentRecord, kSource);
  return viewRow(position_);
}

// As with any move, the current row's pending edit is written first; edits on other rows are left
// pending.
void Recordset::updateBeforeMove() {
  requireOpen();
  if (data_->edits.empty()) return;
  sync();
  if (deletedRow_ >= 0 || position_ < 0 || position_ >= viewSize()) return;
  if (data_->findEdit(viewRow(position_))) Update();
}

bool Recordset::Eof() const {
  requireOpen();
  sync();
  // While the cursor stands on a deleted row, neither Eof nor Bof is true, even when position_
  // equals the view size.
  return deletedRow_ < 0 && (viewSize() == 0 || position_ >= viewSize());
}

bool Recordset::Bof() const {
  requireOpen();
  sync();
  return deletedRow_ < 0 && (viewSize() == 0 || position_ < 0);
}

void Recordset::MoveFirst() {
  updateBeforeMove();
  sync();
  deletedRow_ = -1;
  position_ = 0;
}

void Recordset::MoveLast() {
  updateBeforeMove();
  sync();
  deletedRow_ = -1;
  // In an empty view this gives -1, which Bof reports.
  position_ = viewSize() - 1;
}

void Recordset::MoveNext() {
  updateBeforeMove();
  sync();
  if (deletedRow_ >= 0) {  // position_ already indexes the row that followed
    deletedRow_ = -1;
    return;
  }
  if (Eof()) Raise(errors::NoCurrentRecord, kSource);
  ++position_;
}

void Recordset::MovePrevious() {
  updateBeforeMove();
  sync();
  if (deletedRow_ >= 0) {
    deletedRow_ = -1;
    // After a Delete, position_ already indexes the following row, so the previous row is one
    // before it.
    --position_;
    return;
  }
  if (Bof()) Raise(errors::NoCurrentRecord, kSource);
  --position_;
}

void Recordset::Move(int32_t rows) {
  updateBeforeMove();
  sync();
  if (rows == 0) return;
  int64_t base = position_;
  if (deletedRow_ >= 0) {
    // From a deleted row the base steps back one: when the deleted row was at position 2 and its
    // follower now sits at 2, Move(1) lands on 2.
    if (rows > 0) --base;
    deletedRow_ = -1;
  } else if ((rows > 0 && Eof()) || (rows < 0 && Bof())) {
    Raise(errors::NoCurrentRecord, kSource);
  }
  const int64_t size = viewSize();
  // Overshooting clamps to BOF (-1) or EOF (size) rather than raising.
  position_ = static_cast<int32_t>(std::clamp<int64_t>(base + rows, -1, size));
}

int32_t Recordset::RecordCount() const {
  requireOpen();
  sync();
  return viewSize();
}

int32_t Recordset::AbsolutePosition() const {
  requireOpen();
  sync();
  if (deletedRow_ >= 0 || position_ < 0 || position_ >= viewSize()) return -1;
  return position_ + 1;
}

void Recordset::setAbsolutePosition(int32_t position) {
  updateBeforeMove();
  sync();
  if (position < 1 || position > viewSize()) Raise(errors::InvalidArgument, kSource);
  position_ = position - 1;
  deletedRow_ = -1;
}

// A bookmark is the data row index plus one, so it stays valid across filters and deletions of
// other rows.
int64_t Recordset::Bookmark() const { return static_cast<int64_t>(currentRow()) + 1; }

void Recordset::setBookmark(int64_t bookmark) {
  updateBeforeMove();
  sync();
  closeHole();
  // view_ is ascending once closeHole has run, so a binary search finds the row; a row that is
  // filtered out or deleted is refused.
  auto it = std::lower_bound(view_.begin(), view_.end(), bookmark - 1,
                             [](int32_t row, int64_t wanted) { return row < wanted; });
  if (it == view_.end() || *it != bookmark - 1) Raise(errors::InvalidArgument, kSource);
  position_ = static_cast<int32_t>(it - view_.begin());
  deletedRow_ = -1;
}

void Recordset::setFilter(std::string_view criteria) {
  updateBeforeMove();
  // Criteria are parsed before anything changes, so bad criteria leave the old filter in force.
  auto parsed = std::make_shared<RowFilter>(RowFilter::Parse(criteria, data_->columns()));
  filter_ = std::string(criteria);
  criteria_ = std::move(parsed);
  generation_ = data_->generation;
  rebuildView();
  position_ = 0;
  deletedRow_ = -1;
}

const std::string& Recordset::Filter() const { return filter_; }

void Recordset::AddNew() {
  requireUpdatable();
  updateBeforeMove();
  sync();
  closeHole();
  // The current data row is remembered so that CancelUpdate can come back to it.
  beforeAdd_ = deletedRow_ < 0 && position_ >= 0 && position_ < static_cast<int32_t>(view_.size())
                   ? view_[position_]
                   : -1;
  const int32_t row = data_->rowCount();
  data_->result.rows.appendRow();  // every cell Null
  data_->deleted.push_back(0);
  data_->startEdit(row, true);
  generation_ = ++data_->generation;
  // The new row's index is larger than every other, so appending it keeps view_ ascending; it is
  // shown whatever the filter.
  view_.push_back(row);
  position_ = static_cast<int32_t>(view_.size()) - 1;
  deletedRow_ = -1;
}

void Recordset::Update() {
  requireOpen();
  int32_t row = currentRow();
  PendingEdit* edit = data_->findEdit(row);
  if (!edit) return;
  try {
    // The edit is dropped only after the write succeeds; on failure Fail rethrows and the edit
    // stays pending.
    data_->write(*edit);
  } catch (const std::exception& e) {
    Fail(e);
  }
  data_->dropEdit(row);
}

void Recordset::CancelUpdate() {
  requireOpen();
  sync();
  closeHole();
  if (deletedRow_ >= 0 || position_ < 0 || position_ >= static_cast<int32_t>(view_.size())) return;
  const int32_t row = view_[position_];
  PendingEdit* edit = data_->findEdit(row);
  if (!edit) return;
  // An existing row gets its original values back; a new row is marked deleted and taken out of
  // the view.
  if (!edit->isNew) {
    data_->restore(*edit);
    data_->dropEdit(row);
    return;
  }
  data_->dropEdit(row);
  data_->deleted[row] = 1;
  generation_ = ++data_->generation;
  view_.erase(view_.begin() + position_);
  // Back on the row that was current before AddNew.
  auto it = std::lower_bound(view_.begin(), view_.end(), beforeAdd_);
  // The cursor goes to EOF when there was no row before AddNew, or when that row has since gone.
  position_ = beforeAdd_ >= 0 && it != view_.end() && *it == beforeAdd_ ? static_cast<int32_t>(it - view_.begin())
                                                                        : static_cast<int32_t>(view_.size());
  beforeAdd_ = -1;
}

void Recordset::Delete() {
  requireUpdatable();
  const int32_t row = currentRow();
  PendingEdit* edit = data_->findEdit(row);
  // A new row that was never written is not removed from the database; an existing row is,
  // together with its pending edit.
  if (!edit || !edit->isNew) {
    try {
      data_->remove(row, edit);
    } catch (const std::exception& e) {
      Fail(e);
    }
  }
  if (edit) {
    if (!edit->isNew) data_->restore(*edit);
    data_->dropEdit(row);
  }
  data_->deleted[row] = 1;
  generation_ = ++data_->generation;
  // The row joins the hole, brought to it first: the rows after it stay where they are.
  moveHole(position_);
  ++hole_;
  deletedRow_ = row;
}

EditModeEnum Recordset::EditMode() const {
  requireOpen();
  sync();
  if (deletedRow_ >= 0 || position_ < 0 || position_ >= viewSize()) return adEditNone;
  const PendingEdit* edit = data_->findEdit(viewRow(position_));
  if (!edit) return adEditNone;
  return edit->isNew ? adEditAdd : adEditInProgress;
}

void Recordset::Requery() {
  requireOpen();
  QueryResult fresh;
  bool hasColumns = false;
  try {
    hasColumns = data_->connection->usable().query(source_, {}, false, fresh);
  } catch (const std::exception& e) {
    Fail(e);
  }
  // Pending edits are discarded; a statement that returns no columns closes the recordset.
  data_->edits.clear();
  if (!hasColumns) {
    Close();
    return;
  }
  data_->connection->Canonicalize(fresh.columns);
  // Only the column count is compared; with the same count the existing Field objects are kept.
  const bool sameShape = fresh.columns.size() == data_->columns().size();
  data_->result = std::move(fresh);
  data_->deleted.assign(data_->result.rows.rows(), 0);
  data_->plans.clear();
  ++data_->generation;
  // version invalidates every Field's cached value, and generation makes clones rebuild their
  // views.
  ++data_->version;
  std::string filter = filter_;
  if (!sameShape) {
    attach(data_);
  } else {
    criteria_.reset();
    filter_.clear();
  }
  // The filter is parsed again against the new columns; no edits remain, so its updateBeforeMove
  // writes nothing.
  if (!filter.empty()) setFilter(filter);
  generation_ = data_->generation;
  rebuildView();
  position_ = 0;
  deletedRow_ = -1;
}

// The clone shares the data, so edits, additions and deletions made through either one reach the
// other through the generation counter; the clone starts unfiltered on the first row.
std::shared_ptr<Recordset> Recordset::Clone() {
  requireOpen();
  auto clone = Create();
  clone->source_ = source_;
  clone->cursorType_ = cursorType_;
  clone->lockType_ = lockType_;
  clone->attach(data_);
  return clone;
}

}  // namespace ado
