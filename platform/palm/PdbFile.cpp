// Reading and writing the record database file format.
#include "platform/palm/PdbFile.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <system_error>

#include "common/OpenDatabaseFiles.h"
#include "platform/palm/HandheldFolder.h"

namespace tw::palm {

namespace {

const char* const kSource = "PdbFile";

// Every parse failure raises BadFileFormat; a file with no source name is called "database" in the
// message.
[[noreturn]] void badFile(const std::string& source, const std::string& why) {
  throw Error(pdberr::BadFileFormat,
              "Bad file format: " + (source.empty() ? std::string("database") : source) + ": " + why,
              kSource);
}

// Big-endian, with no bounds check: bytes 0x12 0x34 give 0x1234, so callers must have checked that
// both bytes exist.
uint16_t get16(const std::vector<uint8_t>& b, size_t at) {
  return uint16_t((b[at] << 8) | b[at + 1]);
}
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
  return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) |
         uint32_t(b[at + 3]);
}
void put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(uint8_t(v >> shift));
}

}  // namespace

// The 31-byte limit counts bytes, not characters; both dates come from one conversion, and every
// other field keeps its zero default.
PdbFile PdbFile::create(const std::string& name, uint32_t type, uint32_t creator, std::time_t now) {
  if (name.empty() || name.size() > kMaxNameLength)
    throw Error(err::InvalidProcedureCall, "Database name must have 1 to 31 characters: " + name, kSource);
  PdbFile db;
  db.name = name;
  db.type = type;
  db.creator = creator;
  db.creationDate = db.modificationDate = fromUnixTime(now);
  return db;
}

PdbFile PdbFile::parse(const std::vector<uint8_t>& b, const std::string& source) {
  // With at least 78 bytes, every fixed read of the header below stays inside the image.
  if (b.size() < kHeaderSize)
    badFile(source, "the file's " + std::to_string(b.size()) + " bytes are shorter than the 78-byte header");
  PdbFile db;
  // The name field is the first 32 bytes and must hold a NUL; what follows the NUL is dropped, and
  // serialize writes zeros there.
  auto nameEnd = std::find(b.begin(), b.begin() + 32, uint8_t(0));
  if (nameEnd == b.begin() + 32) badFile(source, "database name is not terminated");
  db.name.assign(b.begin(), nameEnd);
  db.attributes = get16(b, 32);
  db.version = get16(b, 34);
  db.creationDate = get32(b, 36);
  db.modificationDate = get32(b, 40);
  db.backupDate = get32(b, 44);
  db.modificationNumber = get32(b, 48);
  const uint32_t appInfoOffset = get32(b, 52);
  const uint32_t sortInfoOffset = get32(b, 56);
  db.type = get32(b, 60);
  db.creator = get32(b, 64);
  db.uniqueIdSeed = get32(b, 68);
  const uint32_t nextRecordList = get32(b, 72);
  const uint16_t count = get16(b, 76);

  if (db.attributes & kResourceDbAttribute) badFile(source, "resource databases are not supported");
  if (nextRecordList != 0) badFile(source, "chained record lists are not supported");
  // For 3 records the list ends at 78 + 3 * 8 = 102; this check keeps the entry reads of the loop
  // below inside the image.
  const size_t listEnd = kHeaderSize + size_t(count) * kRecordEntrySize;
  if (listEnd > b.size())
    badFile(source, "the record list of " + std::to_string(count) + " records runs past the end of the file (" +
                        std::to_string(b.size()) + " bytes)");

  // Every block lies between the record list and the end of the file, in the order
  // appInfo, sortInfo, records; each ends where the next one starts.
  std::vector<size_t> recordOffsets(count);
  // Offsets may not go down from one block to the next, starting at the end of the list, so each
  // slice taken below runs forward inside the image; equal offsets make an empty block.
  size_t previous = listEnd;
  auto checkOffset = [&](size_t offset, const std::string& what) {
    const std::string at = what + " offset " + std::to_string(offset);
    if (offset < listEnd) badFile(source, at + " points into the header");
    if (offset > b.size())
      badFile(source, at + " is past the end of the file (" + std::to_string(b.size()) + " bytes)");
    if (offset < previous) badFile(source, at + " is out of order");
    previous = offset;
  };
  if (appInfoOffset) checkOffset(appInfoOffset, "the application information");
  if (sortInfoOffset) checkOffset(sortInfoOffset, "the sort information");
  db.records.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const size_t entry = kHeaderSize + i * kRecordEntrySize;
    recordOffsets[i] = get32(b, entry);
    checkOffset(recordOffsets[i], "record " + std::to_string(i) + "'s");
    // Entry byte 4 is the attribute byte and bytes 5 to 7 are the 24-bit unique id.
    db.records[i].attributes = b[entry + 4];
    db.records[i].uniqueId = (uint32_t(b[entry + 5]) << 16) | (uint32_t(b[entry + 6]) << 8) | b[entry + 7];
  }
  {
    std::vector<uint32_t> ids;
    ids.reserve(count);
    // Id 0 marks a record not yet given an id and may repeat; the other ids are sorted so that a
    // twin sits next to its match: 5, 9, 5 becomes 5, 5, 9.
    for (const PdbRecord& r : db.records)
      if (r.uniqueId != 0) ids.push_back(r.uniqueId);
    std::sort(ids.begin(), ids.end());
    if (auto twin = std::adjacent_find(ids.begin(), ids.end()); twin != ids.end())
      badFile(source, "two records share the unique id " + std::to_string(*twin));
  }

  // With no records, the last block runs to the end of the file.
  const size_t firstRecord = count ? recordOffsets[0] : b.size();
  if (appInfoOffset) {
    const size_t end = sortInfoOffset ? sortInfoOffset : firstRecord;
    db.appInfo.assign(b.begin() + appInfoOffset, b.begin() + end);
  }
  if (sortInfoOffset) db.sortInfo.assign(b.begin() + sortInfoOffset, b.begin() + firstRecord);
  for (size_t i = 0; i < count; ++i) {
    // Each record runs to the next one's offset and the last to the end: offsets 110 and 120 in a
    // 130-byte image give two 10-byte records.
    const size_t end = i + 1 < count ? recordOffsets[i + 1] : b.size();
    db.records[i].data.assign(b.begin() + recordOffsets[i], b.begin() + end);
  }
  return db;
}

std::vector<uint8_t> PdbFile::serialize() const {
  if (name.empty() || name.size() > kMaxNameLength)
    throw Error(err::InvalidProcedureCall, "Database name must have 1 to 31 characters: " + name, kSource);
  if (records.size() > 0xFFFF)
    throw Error(err::Overflow, "Too many records in database " + name, kSource);
  // An empty block is written as "no block": an offset of 0.
  const size_t listEnd = kHeaderSize + records.size() * kRecordEntrySize;
  // The layout is header, record list, two zero bytes, appInfo, sortInfo, records: with 2 records,
  // a 10-byte appInfo and no sortInfo, appInfo starts at 96 and the first record at 106.
  size_t offset = listEnd + 2;  // two bytes of padding after the record list
  const uint32_t appInfoOffset = appInfo.empty() ? 0 : uint32_t(offset);
  offset += appInfo.size();
  const uint32_t sortInfoOffset = sortInfo.empty() ? 0 : uint32_t(offset);
  offset += sortInfo.size();

  std::vector<uint8_t> b;
  b.reserve(offset);
  b.insert(b.end(), name.begin(), name.end());
  // Zero padding to 32 bytes; with at most 31 name bytes, at least one NUL remains, as parse
  // requires.
  b.resize(32, 0);
  put16(b, attributes);
  put16(b, version);
  put32(b, creationDate);
  put32(b, modificationDate);
  put32(b, backupDate);
  put32(b, modificationNumber);
  put32(b, appInfoOffset);
  put32(b, sortInfoOffset);
  put32(b, type);
  put32(b, creator);
  put32(b, uniqueIdSeed);
  put32(b, 0);
  put16(b, uint16_t(records.size()));
  for (const PdbRecord& r : records) {
    if (offset > 0xFFFFFFFFu) throw Error(err::Overflow, "Database too large: " + name, kSource);
    put32(b, uint32_t(offset));
    b.push_back(r.attributes);
    // Only the low 24 bits of the id are written.
    b.push_back(uint8_t(r.uniqueId >> 16));
    b.push_back(uint8_t(r.uniqueId >> 8));
    b.push_back(uint8_t(r.uniqueId));
    offset += r.data.size();
  }
  b.push_back(0);
  b.push_back(0);
  b.insert(b.end(), appInfo.begin(), appInfo.end());
  b.insert(b.end(), sortInfo.begin(), sortInfo.end());
  for (const PdbRecord& r : records) b.insert(b.end(), r.data.begin(), r.data.end());
  return b;
}

PdbFile PdbFile::load(const std::filesystem::path& path) {
  RaiseIfOpenDatabaseFile(path.string(), pdberr::FileNotFound, "Cannot read " + path.string(), kSource);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Error(pdberr::FileNotFound, "File not found: " + path.string(), kSource);
  // The whole file is read into memory before parse; a failed open answers FileNotFound and a read
  // error DeviceIo.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw Error(pdberr::DeviceIo, "Device I/O error reading " + path.string(), kSource);
  return parse(bytes, path.string());
}

void PdbFile::save(const std::filesystem::path& path) const {
  RaiseIfOpenDatabaseFile(path.string(), pdberr::DeviceIo, "Device I/O error writing " + path.string(), kSource);
  // Serializing first lets a bad name or an overflow raise before any file is touched.
  const std::vector<uint8_t> bytes = serialize();
  std::filesystem::path temp = path;
  temp += ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    MakeOwnerOnly(temp);  // a handheld's databases hold passwords
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing before the check lets a failure to open, write or flush show in the stream state.
    out.close();
    if (!out) throw Error(pdberr::DeviceIo, "Device I/O error writing " + temp.string(), kSource);
  }
  std::error_code ec;
  // The rename replaces the old file in one step; when it fails, the temporary is removed and the
  // old file stays as it was.
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    throw Error(pdberr::DeviceIo, "Device I/O error writing " + path.string() + ": " + ec.message(), kSource);
  }
}

int PdbFile::indexOfId(uint32_t uniqueId) const {
  for (size_t i = 0; i < records.size(); ++i)
    if (records[i].uniqueId == uniqueId) return int(i);
  return -1;
}

uint32_t PdbFile::newUniqueId() {
  // Ids are 24 bits and never 0; the seed only moves forward so an id is not handed out twice
  // while the database lives. Filling a database adds one record after another, so the
  // highest id is kept between calls instead of scanning every record each time.
  if (idHighWaterCount_ != records.size()) {
    // This scan runs on the first call (count SIZE_MAX) and whenever the record count differs from
    // what the previous call expected.
    idHighWater_ = 0;
    for (const PdbRecord& r : records) idHighWater_ = std::max(idHighWater_, r.uniqueId);
  }
  // A seed of 0x10 with a highest id of 0x20 gives 0x21; the seed is masked to 24 bits first.
  uint32_t id = std::max(uniqueIdSeed & 0xFFFFFF, idHighWater_) + 1;
  // Once the mark has reached 0xFFFFFF it is no longer raised, so every later call takes this
  // branch and searches from 1.
  if (id > 0xFFFFFF) {
    // The ids ran out at the top: take the first free one from the bottom.
    id = 1;
    while (indexOfId(id) >= 0) ++id;
  } else {
    idHighWater_ = id;
  }
  // This is set to the count the caller is expected to reach; if it adds no record, the counts
  // differ and the next call scans again.
  idHighWaterCount_ = records.size() + 1;  // the caller adds the record next
  uniqueIdSeed = id;
  return id;
}

}  // namespace tw::palm
