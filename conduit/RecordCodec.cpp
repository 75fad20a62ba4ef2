// Handheld record encoding: numbers most significant byte first, zero-terminated
// Windows-1252 texts, and the date and time fields of the record layouts.
#include "conduit/RecordCodec.h"

#include <cstring>

#include "common/DateTime.h"
#include "common/Windows1252.h"

namespace tw::conduit {

namespace {

// Every bounds check of the reader ends here, so no read goes past size_; the message names the
// record's size, the bytes needed and the offset.
[[noreturn]] void Short(size_t offset, size_t need, size_t size) {
  throw BadRecord("the record of " + std::to_string(size) + " bytes ends before the " + std::to_string(need) +
                  " bytes at offset " + std::to_string(offset));
}

}  // namespace

int32_t RecordReader::Long(size_t offset) const {
  // The test is written so that a huge offset cannot wrap around. For example, with a size of 10
  // and an offset of 8, only 2 bytes are left, so the read throws.
  if (offset > size_ || size_ - offset < 4) Short(offset, 4, size_);
  const uint8_t* p = data_ + offset;
  // Bytes 00 00 01 02 give 258. A first byte of 0x80 or more gives a negative value after the
  // cast.
  uint32_t v = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
  return static_cast<int32_t>(v);
}

uint16_t RecordReader::Word(size_t offset) const {
  if (offset > size_ || size_ - offset < 2) Short(offset, 2, size_);
  const uint8_t* p = data_ + offset;
  // p[0] is promoted to int, so the high byte survives the shift before the cast to 16 bits.
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

std::string RecordReader::Chars(size_t offset, size_t count) const {
  if (offset > size_ || size_ - offset < count) Short(offset, count, size_);
  const char* p = reinterpret_cast<const char*>(data_ + offset);
  // A zero byte ends the text early: a database text cannot carry one.
  size_t length = strnlen(p, count);
  // strnlen stops at count, so the raw bytes need no terminator of their own.
  return Windows1252ToUtf8(std::string_view(p, length));
}

std::string RecordReader::Text(size_t offset, size_t* next) const {
  // An offset equal to size_ is refused here, though Chars accepts it for a count of 0, because a
  // text needs at least its terminator.
  if (offset >= size_)
    throw BadRecord("a text starts at offset " + std::to_string(offset) + ", past the record's " +
                    std::to_string(size_) + " bytes");
  const void* end = std::memchr(data_ + offset, 0, size_ - offset);
  if (!end) throw BadRecord("the text at offset " + std::to_string(offset) + " has no terminator");
  size_t length = static_cast<size_t>(static_cast<const uint8_t*>(end) - (data_ + offset));
  // next is set one past the zero, so successive calls walk a run of texts. For example, "AB\0" at
  // offset 10 sets next to 13.
  if (next) *next = offset + length + 1;
  return Windows1252ToUtf8(std::string_view(reinterpret_cast<const char*>(data_ + offset), length));
}

void RecordWriter::Put(const uint8_t* bytes, size_t count) {
  // Once a field did not fit, nothing after it is written: the fields would be misplaced.
  if (overflow_ || count > capacity_ - size_) {
    overflow_ = true;
    return;
  }
  std::memcpy(buffer_ + size_, bytes, count);
  size_ += count;
}

void RecordWriter::Long(int64_t value) {
  // Only the low 32 bits are kept, so -1 is written as FF FF FF FF.
  uint32_t v = static_cast<uint32_t>(value);
  uint8_t bytes[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                      static_cast<uint8_t>(v)};
  Put(bytes, 4);
}

void RecordWriter::Word(int64_t value) {
  uint16_t v = static_cast<uint16_t>(value);
  uint8_t bytes[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  Put(bytes, 2);
}

void RecordWriter::Text(const std::string& utf8) {
  bool lossy = false;
  std::string bytes = Utf8ToWindows1252(utf8, &lossy);
  // A zero byte would end the text early on the handheld and shift every field after it.
  bytes.resize(strnlen(bytes.c_str(), bytes.size()));
  // lossy_ is never cleared, so it reports a loss in any text of the record.
  if (lossy) lossy_ = true;
  bytes.push_back('\0');
  // The terminator goes in the same Put as the text, so a text that does not fit leaves no partial
  // bytes.
  Put(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

int32_t PackDate(const odbc::Value& value) {
  auto t = value.toTimestamp();
  if (!t) return 0;
  // Month 3 and day 7 add 307 to year*10000. Null packs as 0, which UnpackDate turns back into
  // nullopt.
  return t->year * 10000 + t->month * 100 + t->day;
}

int32_t PackTime(const odbc::Value& value) {
  auto t = value.toTimestamp();
  if (!t) return 0;
  // 13:05:09 packs as 130509.
  return t->hour * 10000 + t->minute * 100 + t->second;
}

std::optional<odbc::Timestamp> UnpackDate(int32_t date) {
  if (date <= 0) return std::nullopt;
  int year = date / 10000, month = (date / 100) % 100, day = date % 100;
  // IsValidDate rejects a split such as month 13 or day 30 of month 2.
  if (!IsValidDate(year, month, day)) return std::nullopt;
  return odbc::Timestamp{year, month, day, 0, 0, 0};
}

std::optional<odbc::Timestamp> UnpackDateTime(int32_t date, int32_t time) {
  auto day = UnpackDate(date);
  if (!day || time < 0) return std::nullopt;
  int hour = time / 10000, minute = (time / 100) % 100, second = time % 100;
  // A value of 126000 splits into minute 60 and is refused, while a time of 0 is midnight.
  if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
  day->hour = hour;
  day->minute = minute;
  day->second = second;
  return day;
}

}  // namespace tw::conduit
