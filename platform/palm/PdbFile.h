// A Palm record database (.pdb) in the public file format: big-endian header, record list, data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "common/Error.h"
#include "platform/palm/PdbRecord.h"

namespace tw::palm {

/// Error numbers raised by the handheld file layer.
namespace pdberr {
inline constexpr int32_t FileNotFound = 53;
inline constexpr int32_t DeviceIo = 57;
inline constexpr int32_t BadFileFormat = 321;
}  // namespace pdberr

/// Makes a four-character code (type, creator) with the first character in the high byte.
constexpr uint32_t fourCC(const char (&c)[5]) {
  return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) |
         (uint32_t(uint8_t(c[2])) << 8) | uint32_t(uint8_t(c[3]));
}

/// A record database held in memory; loads and saves the file format byte for byte.
class PdbFile {
 public:
  static constexpr size_t kHeaderSize = 78;
  static constexpr size_t kRecordEntrySize = 8;
  static constexpr size_t kMaxNameLength = 31;
  static constexpr uint16_t kResourceDbAttribute = 0x0001;
  /// Seconds from 1904-01-01 (the handheld's epoch) to 1970-01-01.
  static constexpr int64_t kEpochOffset = 2082844800;

  std::string name;  ///< at most 31 bytes
  uint16_t attributes = 0;
  uint16_t version = 0;
  uint32_t creationDate = 0;      ///< seconds since 1904-01-01
  uint32_t modificationDate = 0;  ///< seconds since 1904-01-01
  uint32_t backupDate = 0;        ///< seconds since 1904-01-01
  uint32_t modificationNumber = 0;
  uint32_t type = 0;
  uint32_t creator = 0;
  uint32_t uniqueIdSeed = 0;
  std::vector<uint8_t> appInfo;   ///< empty: the file has no application information block
  std::vector<uint8_t> sortInfo;  ///< empty: the file has no sort information block
  std::vector<PdbRecord> records;

  /// A new empty database; its dates are set to `now`.
  static PdbFile create(const std::string& name, uint32_t type, uint32_t creator, std::time_t now);

  /// Decodes a file image. Raises tw::Error (BadFileFormat) for a truncated or inconsistent
  /// image; never reads outside `bytes`.
  static PdbFile parse(const std::vector<uint8_t>& bytes, const std::string& source = {});
  /// Encodes the database; parse(serialize()) gives the same database and the same bytes.
  std::vector<uint8_t> serialize() const;

  /// Reads and decodes a file (FileNotFound, DeviceIo, BadFileFormat).
  static PdbFile load(const std::filesystem::path& path);
  /// Writes the file through a temporary beside it, so a failed save leaves the old file whole.
  void save(const std::filesystem::path& path) const;

  /// Index of the record with this unique id, or -1.
  int indexOfId(uint32_t uniqueId) const;
  /// A unique id that no record holds yet; advances the seed.
  uint32_t newUniqueId();

  /// Converts between the handheld's time (seconds since 1904) and the Unix time.
  static std::time_t toUnixTime(uint32_t palmTime) { return std::time_t(int64_t(palmTime) - kEpochOffset); }
  static uint32_t fromUnixTime(std::time_t t) { return uint32_t(int64_t(t) + kEpochOffset); }
 private:
  // The highest id newUniqueId knows of, and the record count it was taken at: a count that
  // no longer matches means the records changed behind its back and are scanned again.
  uint32_t idHighWater_ = 0;
  size_t idHighWaterCount_ = SIZE_MAX;
};

}  // namespace tw::palm
