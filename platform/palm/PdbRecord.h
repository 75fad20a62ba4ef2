// One record of a Palm database: its attribute byte, its unique id and its bytes.
#pragma once

#include <cstdint>
#include <vector>

namespace tw::palm {

/// A record as the database file keeps it; the low four attribute bits are its category.
struct PdbRecord {
  static constexpr uint8_t kDeleted = 0x80;
  static constexpr uint8_t kDirty = 0x40;
  static constexpr uint8_t kBusy = 0x20;
  static constexpr uint8_t kSecret = 0x10;
  static constexpr uint8_t kCategoryMask = 0x0F;

  uint8_t attributes = 0;
  uint32_t uniqueId = 0;  ///< 24 bits; 0 only before the record is given an id
  std::vector<uint8_t> data;

  /// The record's category, 0 to 15.
  uint8_t category() const { return attributes & kCategoryMask; }
  /// Replaces the category and keeps the flag bits.
  void setCategory(uint8_t category) {
    attributes = static_cast<uint8_t>((attributes & ~kCategoryMask) | (category & kCategoryMask));
  }
};

}  // namespace tw::palm
