// Packing and unpacking handheld records: 32-bit (D) and 16-bit (W) numbers most
// significant byte first, zero-terminated texts in Windows-1252, dates as
// year*10000+month*100+day and times as hour*10000+minute*100+second.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/odbc/Value.h"

namespace tw::conduit {

/// A record that does not hold what its layout needs (too short, a text without its end).
class BadRecord : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Reads a record within the size the handheld returned; every read past its end raises
/// BadRecord.
class RecordReader {
 public:
  RecordReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  int32_t Long(size_t offset) const;    ///< D, signed
  uint16_t Word(size_t offset) const;   ///< W, unsigned
  /// `count` raw bytes at `offset` as a text of that many characters (Windows-1252, as
  /// UTF-8); a zero byte among them ends the text early (a database text cannot hold one).
  std::string Chars(size_t offset, size_t count) const;
  /// The zero-terminated text at `offset` (UTF-8); `next` is set past its terminator.
  std::string Text(size_t offset, size_t* next) const;
  size_t size() const { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
};

/// Writes a record into a buffer of fixed capacity. A write past the capacity is not made
/// and sets overflow(); a character without a Windows-1252 form is written as "?" and sets
/// lossy().
class RecordWriter {
 public:
  RecordWriter(uint8_t* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) {}
  void Long(int64_t value);   ///< D (the low 32 bits)
  void Word(int64_t value);   ///< W (the low 16 bits)
  void Text(const std::string& utf8);
  size_t size() const { return size_; }
  bool overflow() const { return overflow_; }
  bool lossy() const { return lossy_; }

 private:
  void Put(const uint8_t* bytes, size_t count);
  uint8_t* buffer_;
  size_t capacity_;
  size_t size_ = 0;
  bool overflow_ = false;
  bool lossy_ = false;
};

/// A date field: year*10000+month*100+day of the timestamp's date (0 for null).
int32_t PackDate(const odbc::Value& value);
/// A time field: hour*10000+minute*100+second.
int32_t PackTime(const odbc::Value& value);
/// A date field as a timestamp at midnight; nullopt when it names no calendar day.
std::optional<odbc::Timestamp> UnpackDate(int32_t date);
/// A date and a time field joined; nullopt when they name no moment.
std::optional<odbc::Timestamp> UnpackDateTime(int32_t date, int32_t time);

}  // namespace tw::conduit
