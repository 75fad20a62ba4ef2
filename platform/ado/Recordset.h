// Recordset: a client-side set of rows read when it opens, edited in place and
// written back to its base table row by row.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/Variant.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "platform/ado/RecordsetData.h"

namespace ado {

class Recordset;
class RowFilter;
struct RecordsetData;

/// One column of a recordset, reading and writing the current row.
class Field {
 public:
  const std::string& Name() const;
  DataTypeEnum Type() const;
  /// Declared width of a text column in characters; for other types the size of the value.
  int32_t DefinedSize() const;
  /// The table and column the field was read from; empty for an expression.
  const std::string& BaseTableName() const;
  const std::string& BaseColumnName() const;

  /// The current row's value; raises NoCurrentRecord at BOF or EOF. The reference
  /// stays valid until this field is read on another row or changed: copy the value
  /// to keep it.
  inline const tw::Variant& Value() const;
  /// Changes the current row's value, converted to the field's type (Empty becomes Null).
  /// A text longer than DefinedSize raises FieldTooSmall (3163); a value that does not
  /// convert raises the conversion error. The row is written by Recordset::Update.
  void setValue(const tw::Variant& value);
  /// The value as read from the database (or as last written by Update).
  const tw::Variant& OriginalValue() const;

 private:
  friend class Recordset;
  friend struct RecordsetData;
  Field(Recordset* owner, int32_t index) : owner_(owner), index_(index) {}
  // Value when the cursor's row is not plainly at hand (a closed recordset, no current
  // row, rows added or deleted through a clone): raises, or catches up and reads.
  const tw::Variant& currentValue() const;
  // Makes the value of the cell in `row` (a stored row index).
  inline const tw::Variant& load(int32_t row) const;
  Recordset* owner_;
  int32_t index_;
  // The value last made from the store, for the row and store version it was made for.
  mutable tw::Variant value_;
  mutable int32_t valueRow_ = -1;
  mutable uint64_t valueVersion_ = 0;
};

/// The fields of a recordset, by index or by name (without regard to case; the first
/// column wins on a repeated name).
class Fields {
 public:
  int32_t Count() const;
  /// Raises ItemNotFound (3265) for an index out of range.
  inline Field& Item(int32_t index);
  /// Raises ItemNotFound (3265) for a name no column has.
  Field& Item(std::string_view name);
  /// Whether a column of that name exists.
  bool Exists(std::string_view name) const;
  Field& operator[](int32_t index) { return Item(index); }
  Field& operator[](std::string_view name) { return Item(name); }

 private:
  friend class Recordset;
  explicit Fields(Recordset* owner) : owner_(owner) {}
  [[noreturn]] static void NoSuchItem();
  Recordset* owner_;
};

/// A client-side recordset. Every row is read when Open runs; nothing stays open on
/// the database between calls.
///
/// Update writes the changed columns of the current row to its base table with bound
/// parameters. The row is found by its key and, as optimistic locking, by the original
/// values of the changed columns: when another connection changed them since they were
/// read, Update raises RowChanged and writes nothing. A row of a table without a key is
/// found by the original values of all its columns, and Update is refused (RowNotUnique
/// or RowChanged) unless exactly one row matches. AddNew+Update inserts and reads back
/// the new row's identity. Delete removes the current row from its table at once, found
/// as Update finds it but by the original values of every column read from the table:
/// a row changed or deleted since it was read raises RowChanged and nothing is deleted.
/// Dates compare as moments (to the second), whatever text form the database holds them in.
///
/// Values are refused before anything is written: a text holding a NUL character
/// (InvalidArgument), a date outside the years 100 to 9999 or not a number (overflow, 6).
class Recordset : public tw::Object {
 public:
  static std::shared_ptr<Recordset> Create();
  ~Recordset() override;
  std::string TypeName() const override { return "Recordset"; }

  /// Runs the statement on the connection and reads its rows. A statement that yields
  /// no result columns (an INSERT, say) runs and leaves the recordset closed.
  void Open(std::string_view source, std::shared_ptr<Connection> connection,
            CursorTypeEnum cursorType = adOpenForwardOnly, LockTypeEnum lockType = adLockReadOnly,
            int32_t options = -1);
  void Close();
  int32_t State() const;
  const std::string& Source() const;
  std::shared_ptr<Connection> ActiveConnection() const;
  CursorTypeEnum CursorType() const;
  LockTypeEnum LockType() const;

  // Reading a field by index is the inner loop of every report and listing: these
  // calls are made here, without a call into the library.
  ado::Fields& Fields() {
    requireOpen();
    return fields_;
  }
  Field& Fields(int32_t index) { return Fields().Item(index); }
  Field& Fields(std::string_view name) { return Fields().Item(name); }
  Field& Fields(const char* name) { return Fields().Item(std::string_view(name)); }

  /// Past the last row (always true for an empty set).
  bool Eof() const;
  /// Before the first row (always true for an empty set).
  bool Bof() const;
  void MoveFirst();
  void MoveLast();
  void MoveNext();
  void MovePrevious();
  void Move(int32_t rows);
  /// The rows visible through the current filter.
  int32_t RecordCount() const;
  /// 1-based position of the current row; -1 at BOF or EOF. Setting it moves there.
  int32_t AbsolutePosition() const;
  void setAbsolutePosition(int32_t position);
  /// An opaque mark of the current row that stays valid across Filter changes.
  int64_t Bookmark() const;
  void setBookmark(int64_t bookmark);

  /// Shows only the rows that match: "Col = 5", "Col = 'text'" (an apostrophe doubled
  /// inside), "Col = null", "A = x and B = y"; texts compare without regard to case.
  /// An empty criterion shows every row. Moves to the first visible row.
  void setFilter(std::string_view criteria);
  const std::string& Filter() const;
  /// A text as a Filter value: between apostrophes, an apostrophe doubled inside. (SQL
  /// literal writers are for the database's SQL, whose forms differ by backend.)
  static std::string FilterText(std::string_view text);

  /// Starts a new row; its fields read Null until set.
  void AddNew();
  /// Writes the current row's changes (or the new row) to the database.
  void Update();
  /// Forgets the current row's changes, or the new row.
  void CancelUpdate();
  /// Deletes the current row from the database and from the set.
  void Delete();
  /// adEditNone, adEditInProgress (changed, not written) or adEditAdd.
  EditModeEnum EditMode() const;
  /// Runs the statement again and reads the rows anew.
  void Requery();
  /// A second cursor over the same rows: changes through either are seen by both.
  std::shared_ptr<Recordset> Clone();

 private:
  Recordset();
  friend class Field;
  friend class ado::Fields;
  friend struct RecordsetData;
  void requireOpen() const {
    if (!open_) [[unlikely]] RaiseClosed();
  }
  [[noreturn]] static void RaiseClosed();
  void requireUpdatable() const;
  // Takes the shared rows and shows all of them, on the first row.
  void attach(std::shared_ptr<RecordsetData> data);
  // Catches the view up after rows were added or deleted through a clone.
  void sync() const;
  void rebuildView() const;
  // The view's rows, its hole not counted.
  int32_t viewSize() const { return static_cast<int32_t>(view_.size()) - hole_; }
  // The stored index of the visible row at `position` (0 <= position < viewSize()).
  int32_t viewRow(int32_t position) const { return view_[static_cast<size_t>(position + (position >= holeAt_ ? hole_ : 0))]; }
  // Moves the hole to `position`: what lies between its place and there crosses it.
  void moveHole(int32_t position) const;
  // Takes the hole out of the view, for the operations that work on the view as a whole.
  void closeHole() const;
  // The stored index of the current row; raises NoCurrentRecord when there is none.
  int32_t currentRow() const;
  // Writes the current row's pending changes before the cursor leaves it.
  void updateBeforeMove();
  // Records the error in the connection's list and raises it again.
  [[noreturn]] void Fail(const std::exception& e) const;

  std::shared_ptr<RecordsetData> data_;  // rows, columns and statement, shared by clones
  ado::Fields fields_{this};
  std::vector<Field> fieldObjects_;
  std::shared_ptr<const RowFilter> criteria_;
  // Stored indices of the visible rows, ascending, but for a hole of `hole_` entries that
  // stand for no row, before the visible row at `holeAt_`. A row deleted leaves the view by
  // joining the hole, which follows the cursor: deleting row after row while walking costs
  // each row the same however many follow it.
  mutable std::vector<int32_t> view_;
  mutable int32_t holeAt_ = 0;
  mutable int32_t hole_ = 0;
  mutable int32_t position_ = -1;      // visible row; viewSize() at EOF, -1 at BOF
  // The row just deleted while the cursor still stands on it (-1 otherwise); position_
  // then indexes the row that followed it.
  mutable int32_t deletedRow_ = -1;
  mutable uint64_t generation_ = 0;  // data_->generation the view was built for
  int32_t beforeAdd_ = -1;           // the row current before AddNew
  std::string filter_;
  std::string source_;
  CursorTypeEnum cursorType_ = adOpenForwardOnly;
  LockTypeEnum lockType_ = adLockReadOnly;
  bool open_ = false;
};

// Reading the fields of row after row is the inner loop of every report and listing: the
// current row and its cell are read here, without a call into the library; every failure
// goes through currentValue.
inline const tw::Variant& Field::Value() const {
  const Recordset& rs = *owner_;
  if (!rs.open_ || rs.deletedRow_ >= 0 || rs.generation_ != rs.data_->generation || rs.hole_ != 0 ||
      static_cast<size_t>(static_cast<uint32_t>(rs.position_)) >= rs.view_.size()) [[unlikely]]
    return currentValue();
  const int32_t row = rs.view_[static_cast<size_t>(rs.position_)];
  if (row == valueRow_ && rs.data_->version == valueVersion_) return value_;
  return load(row);
}

inline const tw::Variant& Field::load(int32_t row) const {
  const RecordsetData& data = *owner_->data_;
  const RowStore& rows = data.result.rows;
  // A text goes into the room of the text read before; other values are made anew.
  if (rows.tag(row, index_) == RowStore::Text) value_.assignText(rows.text(row, index_));
  else value_ = rows.get(row, index_);
  valueRow_ = row;
  valueVersion_ = data.version;
  return value_;
}

inline Field& Fields::Item(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= owner_->fieldObjects_.size()) [[unlikely]] NoSuchItem();
  return owner_->fieldObjects_[static_cast<size_t>(index)];
}

}  // namespace ado
