// Tests of the database file format: decoding, exact round trip, refusal of damaged files.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "platform/palm/PdbFile.h"
#include "testsupport/TempDir.h"

using tw::palm::PdbFile;
using tw::palm::PdbRecord;
using tw::palm::fourCC;

namespace {

// Appends v most significant byte first, the order the file format uses for every field.
void put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}
// Does the same for 32 bits, shifting by 24, 16, 8 and 0.
void put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(uint8_t(v >> s));
}
// Overwrites four bytes in place at offset at; the caller must keep at + 4 within the image.
void set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
}

// 2001-01-01 00:00:00 UTC and 2026-12-12 08:30:00 UTC in seconds since 1904.
constexpr uint32_t kCreated = 3061152000u;
// Both are 2082844800 seconds above the Unix times checked below, which is the span from 1904 to
// 1970.
constexpr uint32_t kModified = 3879909000u;

// A file image laid out by hand: header, two records, padding, a 4-byte appInfo, the data.
std::vector<uint8_t> handMadeImage() {
  // The tests use these offsets: the 78-byte header holds the name at 0 to 31, attributes at 32,
  // the appInfo offset at 52, the next record list at 72 and the record count at 76. Each 8-byte
  // record entry holds a data offset, an attribute byte and a 3-byte unique id.
  std::vector<uint8_t> b;
  const std::string name = "Citation-Tarnwick";
  b.insert(b.end(), name.begin(), name.end());
  // The name is padded with zeros to its fixed 32 bytes, which also supplies its terminator.
  b.resize(32, 0);
  put16(b, 0x0008);  // backup flag
  put16(b, 3);
  put32(b, kCreated);
  put32(b, kModified);
  // A backup date of zero, then modification number 17; the appInfo offset that follows is 78 for
  // the header, 16 for two entries and 2 for padding, which gives 96.
  put32(b, 0);
  put32(b, 17);
  put32(b, 78 + 16 + 2);  // appInfo
  // A sortInfo offset of zero means there is no sortInfo.
  put32(b, 0);
  put32(b, 0x44415441);  // "DATA"
  put32(b, 0x51544B57);  // "QTKW"
  // The unique id seed, 0x102, the same value as the first record's id.
  put32(b, 0x000102);
  // No next record list; a nonzero value here is refused as chained.
  put32(b, 0);
  put16(b, 2);
  // The first entry points at 100, just past the 4-byte appInfo.
  put32(b, 78 + 16 + 2 + 4);
  // 0x40 is the dirty bit, and the low four bits are the category, 3.
  b.push_back(0x43);  // dirty, category 3
  put16(b, 0x0001);
  b.push_back(0x02);
  // The second record starts at 105, after the five bytes of "hello".
  put32(b, 78 + 16 + 2 + 4 + 5);
  b.push_back(0x00);
  put16(b, 0x0A0B);
  b.push_back(0x0C);
  // The two padding bytes that follow the entries.
  put16(b, 0);
  for (uint8_t c : {1, 2, 3, 4}) b.push_back(c);
  for (uint8_t c : {'h', 'e', 'l', 'l', 'o'}) b.push_back(c);
  for (uint8_t c : {'x', 'y', '\0'}) b.push_back(c);
  return b;
}

std::vector<uint8_t> readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(PdbFile, DecodesHeaderRecordsAndAppInfo) {
  const auto image = handMadeImage();
  const PdbFile db = PdbFile::parse(image);
  EXPECT_EQ(db.name, "Citation-Tarnwick");
  EXPECT_EQ(db.attributes, 0x0008);
  EXPECT_EQ(db.version, 3);
  EXPECT_EQ(db.type, fourCC("DATA"));
  EXPECT_EQ(db.creator, fourCC("QTKW"));
  EXPECT_EQ(db.type, 0x44415441u);
  // toUnixTime subtracts the span from 1904 to 1970, so 3061152000 becomes 978307200.
  EXPECT_EQ(PdbFile::toUnixTime(db.creationDate), std::time_t(978307200));
  EXPECT_EQ(PdbFile::toUnixTime(db.modificationDate), std::time_t(1797064200));
  EXPECT_EQ(db.backupDate, 0u);
  EXPECT_EQ(db.modificationNumber, 17u);
  // The seed is the header field at 68, not a record's id, though the values agree here.
  EXPECT_EQ(db.uniqueIdSeed, 0x102u);
  EXPECT_EQ(db.appInfo, (std::vector<uint8_t>{1, 2, 3, 4}));
  // A zero sortInfo offset gives an empty sortInfo.
  EXPECT_TRUE(db.sortInfo.empty());
  ASSERT_EQ(db.records.size(), 2u);
  EXPECT_EQ(db.records[0].uniqueId, 0x000102u);
  // category() takes 3 from the attribute byte 0x43.
  EXPECT_EQ(db.records[0].category(), 3);
  EXPECT_EQ(db.records[0].attributes & PdbRecord::kDirty, PdbRecord::kDirty);
  EXPECT_EQ(std::string(db.records[0].data.begin(), db.records[0].data.end()), "hello");
  EXPECT_EQ(db.records[1].uniqueId, 0x0A0B0Cu);
  EXPECT_EQ(db.records[1].data, (std::vector<uint8_t>{'x', 'y', 0}));
  // The image follows the same layout the writer uses, so it comes back byte for byte.
  EXPECT_EQ(db.serialize(), image);
}

TEST(PdbFile, SavedFileLoadsBackByteExactly) {
  tw::test::TempDir dir;
  // create stores the given Unix time in the 1904 base, as the creationDate check below shows.
  PdbFile db = PdbFile::create("Plate-Tarnwick", fourCC("DATA"), fourCC("QTKW"), 1796977800);
  db.appInfo = {9, 8, 7};
  db.sortInfo = {6, 5};
  for (int i = 0; i < 4; ++i) {
    PdbRecord r;
    // Ids come from newUniqueId, so each record has its own.
    r.uniqueId = db.newUniqueId();
    r.setCategory(uint8_t(i));
    // The sizes are 0, 3, 6 and 9, so the file holds an empty record as well as records of
    // differing lengths.
    r.data.assign(size_t(i * 3), uint8_t('a' + i));  // the first record is empty
    db.records.push_back(r);
  }
  db.save(dir / "Plate-Tarnwick.pdb");
  const auto written = readFile(dir / "Plate-Tarnwick.pdb");

  const PdbFile back = PdbFile::load(dir / "Plate-Tarnwick.pdb");
  // Serializing what was loaded gives the very bytes on disk.
  EXPECT_EQ(back.serialize(), written);
  EXPECT_EQ(back.name, db.name);
  // The stored date is the converted Unix time, not the Unix time itself.
  EXPECT_EQ(back.creationDate, PdbFile::fromUnixTime(1796977800));
  EXPECT_EQ(back.appInfo, db.appInfo);
  EXPECT_EQ(back.sortInfo, db.sortInfo);
  ASSERT_EQ(back.records.size(), db.records.size());
  for (size_t i = 0; i < db.records.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(back.records[i].uniqueId, db.records[i].uniqueId);
    EXPECT_EQ(back.records[i].attributes, db.records[i].attributes);
    EXPECT_EQ(back.records[i].data, db.records[i].data);
  }
}

TEST(PdbFile, RefusesEveryTruncationThatLosesStructure) {
  const auto image = handMadeImage();
  // 78 + 16 + 2 + 4 + 5 = 105, where the second record begins; every shorter image lacks a header
  // field, an entry, the appInfo or bytes of the first record.
  const size_t lastRecordStart = 78 + 16 + 2 + 4 + 5;
  for (size_t length = 0; length < lastRecordStart; ++length) {
    SCOPED_TRACE(length);
    std::vector<uint8_t> cut(image.begin(), image.begin() + std::ptrdiff_t(length));
    try {
      // The given file name must appear in the message, so the refused file can be identified.
      PdbFile::parse(cut, "cut.pdb");
      ADD_FAILURE() << "a truncated file was accepted";
    } catch (const tw::Error& e) {
      // Every cut gives the same error number, whatever part is lost.
      EXPECT_EQ(e.number(), tw::palm::pdberr::BadFileFormat);
      EXPECT_NE(e.description().find("cut.pdb"), std::string::npos) << e.description();
    }
  }
}

TEST(PdbFile, RefusesInconsistentFiles) {
  struct Case {
    const char* name;
    void (*damage)(std::vector<uint8_t>&);
    const char* expected;
  };
  // Offsets used here: 78 is the first entry's data offset, 78 + 8 the second's, 52 the appInfo
  // offset, 33 the low byte of the attributes, 72 the next list, 76 the high byte of the count,
  // and 78 + 13 to 15 the second id. Setting the second offset to 96 puts it before the first
  // record's 100; a count of 0x4002 records cannot fit, and the id 0x000102 repeats the first.
  const Case cases[] = {
      {"record offset past the end", [](auto& b) { set32(b, 78 + 8, uint32_t(b.size() + 1)); }, "past the end"},
      {"record offset into the header", [](auto& b) { set32(b, 78, 40); }, "into the header"},
      {"records out of order", [](auto& b) { set32(b, 78 + 8, 78 + 16 + 2); }, "out of order"},
      {"appInfo past the end", [](auto& b) { set32(b, 52, 0x7FFFFFFF); }, "past the end"},
      {"name without terminator", [](auto& b) { std::fill(b.begin(), b.begin() + 32, 'A'); }, "not terminated"},
      {"resource database", [](auto& b) { b[33] |= 1; }, "resource"},
      {"chained record list", [](auto& b) { set32(b, 72, 200); }, "chained"},
      {"record count beyond the file", [](auto& b) { b[76] = 0x40; }, "record list"},
      {"two records with one id", [](auto& b) { b[78 + 13] = 0; b[78 + 14] = 1; b[78 + 15] = 2; }, "unique id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto image = handMadeImage();
    c.damage(image);
    try {
      PdbFile::parse(image);
      ADD_FAILURE() << "accepted";
    } catch (const tw::Error& e) {
      EXPECT_EQ(e.number(), tw::palm::pdberr::BadFileFormat);
      // Each case is recognised by a phrase in the message, not by a separate error number.
      EXPECT_NE(e.description().find(c.expected), std::string::npos) << e.description();
    }
  }
}

TEST(PdbFile, DamagedBytesAreRefusedOrDecodedWithinTheBuffer) {
  // Random damage must end in a clean refusal or a consistent decode, never a read outside
  // the image (run under a sanitizer this also shows the bounds).
  const auto image = handMadeImage();
  // A fixed seed makes every run damage the same bytes, so a failure can be repeated.
  std::mt19937 random(8);
  for (int round = 0; round < 3000; ++round) {
    auto damaged = image;
    // Three bytes are changed each round, at random places and to random values; two changes may
    // land on the same byte.
    for (int flips = 0; flips < 3; ++flips)
      damaged[random() % damaged.size()] = uint8_t(random());
    try {
      const PdbFile db = PdbFile::parse(damaged);
      // Whatever is accepted must not claim more payload than the image holds.
      size_t total = db.appInfo.size() + db.sortInfo.size();
      for (const auto& r : db.records) total += r.data.size();
      EXPECT_LE(total, damaged.size());
    } catch (const tw::Error& e) {
      EXPECT_EQ(e.number(), tw::palm::pdberr::BadFileFormat);
    }
  }
}

TEST(PdbFile, MissingFileAndOverlongNameAreErrors) {
  tw::test::TempDir dir;
  // load throws for a file that does not exist.
  EXPECT_THROW(PdbFile::load(dir / "none.pdb"), tw::Error);
  // A 32-byte name leaves no room for the terminator in the 32-byte field; 31 bytes is the longest
  // that works, and that file serializes.
  EXPECT_THROW(PdbFile::create(std::string(32, 'n'), 0, 0, 0), tw::Error);
  EXPECT_NO_THROW(PdbFile::create(std::string(31, 'n'), 0, 0, 0).serialize());
}

TEST(PdbFile, NewIdsAreUniqueNonZeroAndAboveExisting) {
  PdbFile db = PdbFile::create("Ids", 0, 0, 0);
  PdbRecord r;
  r.uniqueId = 500;
  db.records.push_back(r);
  // New ids are taken above those already present, here above 500.
  const uint32_t a = db.newUniqueId();
  const uint32_t b = db.newUniqueId();
  EXPECT_GT(a, 500u);
  EXPECT_NE(a, b);
  // 0xFFFFFF is the largest value the 3-byte id field holds, and the next id must not come out as
  // zero.
  db.uniqueIdSeed = 0xFFFFFF;
  EXPECT_NE(db.newUniqueId(), 0u);
}
