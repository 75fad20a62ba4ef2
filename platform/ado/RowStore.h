// The rows of a result, kept compact: per cell a one-byte tag and an eight-byte slot
// (the number itself, or where its text lies), rows and texts packed in one arena.
// A Variant is made only when a value is asked for.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string_view>
#include <vector>

#include "common/Variant.h"

namespace ado {

/// A growing table of values, a fixed number of columns per row.
class RowStore {
 public:
  /// What a cell holds.
  enum Tag : uint8_t { Null, Empty, Integer, Long, Single, Double, Currency, Date, Boolean, Text, Boxed };

  /// The cells of one row, for writing values as they are read.
  struct Cells {
    uint8_t* tags;
    uint64_t* values;  // the slots (not named so: Qt makes that word a macro)
    void setInteger(size_t c, int16_t v) { put(c, Integer, static_cast<uint64_t>(static_cast<int64_t>(v))); }
    void setLong(size_t c, int32_t v) { put(c, Long, static_cast<uint64_t>(static_cast<int64_t>(v))); }
    /// A whole number: a Long when it fits, a Double otherwise.
    void setWhole(size_t c, int64_t v) {
      if (v >= INT32_MIN && v <= INT32_MAX) setLong(c, static_cast<int32_t>(v));
      else setDouble(c, static_cast<double>(v));
    }
    void setDouble(size_t c, double v) { put(c, Double, std::bit_cast<uint64_t>(v)); }
    void setCurrency(size_t c, int64_t tenThousandths) { put(c, Currency, static_cast<uint64_t>(tenThousandths)); }
    void setDate(size_t c, double serial) { put(c, Date, std::bit_cast<uint64_t>(serial)); }
    void setBoolean(size_t c, bool v) { put(c, Boolean, v ? 1 : 0); }
    void put(size_t c, Tag tag, uint64_t slot) {
      tags[c] = tag;
      values[c] = slot;
    }
  };

  RowStore() = default;
  ~RowStore();
  RowStore(RowStore&& other) noexcept;
  RowStore& operator=(RowStore&& other) noexcept;
  RowStore(const RowStore&) = delete;
  RowStore& operator=(const RowStore&) = delete;

  /// Forgets every row and sets the number of columns.
  void reset(size_t columns);
  size_t columns() const { return columns_; }
  size_t rows() const { return rows_.size(); }

  /// Adds a row of Null cells.
  Cells appendRow() {
    if (rows_.size() == rows_.capacity()) growIndex();
    char* record = allocate(tagBytes_ + columns_ * sizeof(uint64_t), 8);
    std::memset(record, Null, columns_);
    rows_.push_back(record);
    return {reinterpret_cast<uint8_t*>(record), reinterpret_cast<uint64_t*>(record + tagBytes_)};
  }
  Cells row(size_t r) const {
    return {reinterpret_cast<uint8_t*>(rows_[r]), reinterpret_cast<uint64_t*>(rows_[r] + tagBytes_)};
  }

  /// Stores a text in a cell.
  void setText(Cells cells, size_t c, std::string_view text) {
    char* at = allocate(sizeof(uint32_t) + text.size(), 1);
    const uint32_t size = static_cast<uint32_t>(text.size());
    std::memcpy(at, &size, sizeof size);
    std::memcpy(at + sizeof size, text.data(), text.size());
    cells.put(c, Text, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(at)));
  }
  /// Stores any value.
  void set(size_t r, size_t c, const tw::Variant& value);

  Tag tag(size_t r, size_t c) const { return static_cast<Tag>(static_cast<uint8_t>(rows_[r][c])); }
  uint64_t slot(size_t r, size_t c) const { return row(r).values[c]; }
  /// The text of a Text cell.
  std::string_view text(size_t r, size_t c) const { return TextAt(slot(r, c)); }
  /// The value as a Variant.
  tw::Variant get(size_t r, size_t c) const {
    const uint64_t s = slot(r, c);
    switch (tag(r, c)) {
      case Empty:
        return {};
      case Integer:
        return tw::Variant(static_cast<int16_t>(s));
      case Long:
        return tw::Variant(static_cast<int32_t>(s));
      case Single:
        return tw::Variant(std::bit_cast<float>(static_cast<uint32_t>(s)));
      case Double:
        return tw::Variant(std::bit_cast<double>(s));
      case Currency:
        return tw::Variant::Currency(static_cast<int64_t>(s));
      case Date:
        return tw::Variant::Date(std::bit_cast<double>(s));
      case Boolean:
        return tw::Variant(s != 0);
      case Text:
        return tw::Variant(TextAt(s));
      case Boxed:
        return boxed_[s];
      default:
        return tw::Variant::Null();
    }
  }

  static std::string_view TextAt(uint64_t slot) {
    const char* at = reinterpret_cast<const char*>(static_cast<uintptr_t>(slot));
    uint32_t size;
    std::memcpy(&size, at, sizeof size);
    return {at + sizeof size, size};
  }

 private:
  struct Chunk {
    char* data;
    size_t size;
  };

  // Room from the arena; `align` is 1 or 8 (texts need none: their length is copied out).
  char* allocate(size_t bytes, size_t align) {
    const size_t pad = (align - (reinterpret_cast<uintptr_t>(next_) & (align - 1))) & (align - 1);
    if (bytes + pad > left_) {
      grow(bytes + align);
      return allocate(bytes, align);
    }
    char* at = next_ + pad;
    next_ += pad + bytes;
    left_ -= pad + bytes;
    return at;
  }
  void grow(size_t bytes);
  // Makes room in the row index for more rows, in a kept one when there is one.
  void growIndex();
  void release();

  size_t columns_ = 0;
  size_t tagBytes_ = 0;
  std::vector<char*> rows_;  // each row: its tags, then its slots
  std::vector<Chunk> chunks_;
  char* next_ = nullptr;
  size_t left_ = 0;
  size_t nextChunk_ = 0;
  std::deque<tw::Variant> boxed_;  // values no tag stands for (objects, arrays)
};

}  // namespace ado
