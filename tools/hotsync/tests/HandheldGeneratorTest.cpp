// Tests of the handheld generator: records read back at the layouts' offsets, Windows-1252
// texts, and the folder it writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Windows1252.h"
#include "platform/palm/HandheldFolder.h"
#include "platform/palm/PdbFile.h"
#include "testsupport/HandheldGenerator.h"
#include "testsupport/TempDir.h"

namespace tw::test {
namespace {

// Reads four bytes at `at` as a big-endian signed 32-bit value. The cast to int32_t before
// widening keeps negatives negative, so FF FF FF FE gives -2, as the origLocation check below
// needs. b.at() throws out_of_range past the end, so a record that is too short fails the test
// instead of being read beyond.
int64_t Long(const std::vector<uint8_t>& b, size_t at) {
  return int32_t((uint32_t(b.at(at)) << 24) | (uint32_t(b.at(at + 1)) << 16) | (uint32_t(b.at(at + 2)) << 8) |
                 uint32_t(b.at(at + 3)));
}
// Two bytes, big-endian and unsigned, so the result is 0 to 65535; FE DC gives 0xFEDC.
int64_t Word(const std::vector<uint8_t>& b, size_t at) { return (b.at(at) << 8) | b.at(at + 1); }

// The zero-terminated text at `at`; moves `at` past its terminator.
std::string Text(const std::vector<uint8_t>& b, size_t& at) {
  // b.at() throws if no zero comes before the end, so a missing terminator fails instead of
  // overrunning.
  std::string s;
  while (b.at(at) != 0) s += char(b[at++]);
  // Steps over the terminator so that the next call starts on the next text.
  ++at;
  return s;
}

// Walks every numeric field in the order CitationNumbers gives it and checks its value against the
// packed bytes. It then reads the texts from CitationTextOffset and finally the ink size word, in
// both layouts.
TEST(HandheldGenerator, CitationFieldsSitAtTheirOffsetsInBothLayouts) {
  for (RecordLayout layout : {RecordLayout::Current, RecordLayout::Older}) {
    SCOPED_TRACE(layout == RecordLayout::Current ? "current" : "older");
    HandheldCitation c = SampleCitation(7);
    auto fields = CitationNumbers(c, layout);
    const std::vector<uint8_t> bytes = PackCitation(c, layout);
    // The current layout has one numeric field more than the older one, and the count catches a
    // field added to one list but not the other.
    ASSERT_EQ(fields.size(), layout == RecordLayout::Current ? 46u : 45u);
    size_t end = 0;
    for (const RecordField& f : fields) {
      SCOPED_TRACE(f.column);
      const bool word = f.kind == FieldKind::Word;
      EXPECT_EQ(word ? Word(bytes, f.offset) : Long(bytes, f.offset), f.value);
      // A word takes 2 bytes and a long 4, so each offset must be the previous offset plus that
      // size; any gap or overlap breaks the chain.
      EXPECT_EQ(f.offset, end) << "fields follow one another without padding";
      end = f.offset + (word ? 2 : 4);
    }
    // The numeric block ends exactly where the first text begins.
    EXPECT_EQ(end, CitationTextOffset(layout));
    size_t at = CitationTextOffset(layout);
    for (const auto& [column, text] : CitationTexts(c)) {
      SCOPED_TRACE(column);
      // Texts are stored in Windows-1252, so the expected bytes are the UTF-8 sample converted.
      EXPECT_EQ(Text(bytes, at), Utf8ToWindows1252(text));
    }
    // The ink size word follows the last text's terminator and ends the record.
    EXPECT_EQ(Word(bytes, at), c.inkSize);
    EXPECT_EQ(bytes.size(), at + 2);
  }
}

// Hand-set values checked at fixed byte offsets of the current layout, independent of
// CitationNumbers.
TEST(HandheldGenerator, SpotValuesOfTheCitationLayout) {
  HandheldCitation c;
  c.book = 0x01020304;
  c.status = 0xFEDC;
  c.citDate = 20260501;
  c.citTime = 134501;
  c.plateTypeIdObserved = 77;
  c.origLocation = -2;
  c.ownerLName = "Müller €";
  c.patrolZone = "Z9";
  c.inkSize = 300;
  const auto bytes = PackCitation(c);
  // Stored big-endian, book 0x01020304 puts 1 at byte 4 and 4 at byte 7, which places the field at
  // offset 4.
  EXPECT_EQ(bytes[4], 1);
  EXPECT_EQ(bytes[7], 4);
  EXPECT_EQ(Word(bytes, 20), 0xFEDC);
  EXPECT_EQ(Long(bytes, 38), 20260501);
  EXPECT_EQ(Long(bytes, 42), 134501);
  // A negative long survives packing; the next field sits at 174, and the texts start at 178.
  EXPECT_EQ(Long(bytes, 170), -2);
  EXPECT_EQ(Long(bytes, 174), 77);
  // Nine empty texts, then OwnerLName in Windows-1252: ü is 0xFC, € is 0x80.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 178 + 9, bytes.begin() + 178 + 9 + 9),
            (std::vector<uint8_t>{'M', 0xFC, 'l', 'l', 'e', 'r', ' ', 0x80, 0}));
  // The ink size is always the last two bytes, whatever the texts' lengths.
  EXPECT_EQ(Word(bytes, bytes.size() - 2), 300);

  // The older layout is four bytes shorter and its texts start at 174, so one long before the
  // texts is absent from it.
  const auto older = PackCitation(c, RecordLayout::Older);
  EXPECT_EQ(older.size(), bytes.size() - 4);
  EXPECT_EQ(older[174 + 9], 'M');
}

// The chalk record has longs and a word at fixed offsets and a one-character wheel with its
// terminator at 46 and 47. Three texts then run from 48 to the end, with é stored as the single
// byte E9.
TEST(HandheldGenerator, ChalkAndBookLayouts) {
  HandheldChalk chalk = SampleChalk(3);
  chalk.stemPos = 0x0A0B;
  chalk.wheel = "R";
  chalk.tag = "AB1";
  chalk.position = "Bay 4";
  chalk.model = "Mégane";
  const auto c = PackChalk(chalk);
  EXPECT_EQ(Long(c, 4), chalk.sequence);
  EXPECT_EQ(Long(c, 16), chalk.encounterDate);
  EXPECT_EQ(Long(c, 20), chalk.encounterTime);
  EXPECT_EQ(Long(c, 36), chalk.tagExpire);
  EXPECT_EQ(Word(c, 40), 0x0A0B);
  EXPECT_EQ(Long(c, 42), chalk.makeId);
  EXPECT_EQ(c[46], 'R');
  EXPECT_EQ(c[47], 0);
  size_t at = 48;
  EXPECT_EQ(Text(c, at), "AB1");
  EXPECT_EQ(Text(c, at), "Bay 4");
  EXPECT_EQ(Text(c, at), "M\xE9gane");
  EXPECT_EQ(at, c.size());

  // The book record is a fixed 52 bytes. The ten bytes at 24 are repeated at 34, and UnpackBook
  // reads the fields back.
  HandheldBook book{11, 5001, 1, 50, 17, 20260309, 1, 3, 42, 9, 2};
  const auto b = PackBook(book);
  ASSERT_EQ(b.size(), 52u);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 24, b.begin() + 34), std::vector<uint8_t>(b.begin() + 34, b.begin() + 44));
  EXPECT_EQ(Long(b, 44), 9);
  const HandheldBook back = UnpackBook(b);
  EXPECT_EQ(back.book, 5001);
  EXPECT_EQ(back.highestSeq, 17);
  EXPECT_EQ(back.lastDateUsed, 20260309);
  EXPECT_EQ(back.primaryReserve, 1);
  EXPECT_EQ(back.lastOfficerId, 42);
  EXPECT_EQ(back.bookType, 2);
  // A record one byte short of 52 is rejected with an exception.
  EXPECT_THROW(UnpackBook(std::vector<uint8_t>(b.begin(), b.begin() + 51)), std::exception);
}

// Over 200 samples, every text fits its desktop column width and converts to Windows-1252 without
// loss.
TEST(HandheldGenerator, SamplesFitTheDesktopColumns) {
  for (int i = 0; i < 200; ++i) {
    const HandheldCitation c = SampleCitation(i);
    EXPECT_LE(c.tag.size(), 12u);
    EXPECT_LE(c.model.size(), 15u);
    EXPECT_LE(c.year.size(), 4u);
    EXPECT_LE(c.position.size(), 12u);
    EXPECT_LE(c.patrolZone.size(), 10u);
    EXPECT_LE(c.ownerPostal.size(), 10u);
    EXPECT_GT(c.citDate, 20260200);
    EXPECT_LT(c.citTime, 240000);
    for (const auto& [column, text] : CitationTexts(c)) {
      bool lossy = false;
      // The flag is set when a character has no Windows-1252 byte.
      Utf8ToWindows1252(text, &lossy);
      EXPECT_FALSE(lossy) << column << " of sample " << i;
    }
  }
}

// Only non-empty databases are written: with no chalk marks there is no chalk database, while one
// book gives a book database of one record.
TEST(HandheldGenerator, WritesTheUserAndTheNonEmptyDatabases) {
  TempDir dir;
  WriteHandheld(dir / "hh", "Officer Ann", 12, {SampleCitation(0), SampleCitation(1)}, {}, {HandheldBook{}});
  palm::HandheldFolder folder(dir / "hh");
  EXPECT_EQ(folder.userName(), "Officer Ann");
  EXPECT_EQ(folder.userId(), 12u);
  EXPECT_FALSE(folder.findDatabase(kChalkDb));
  auto file = folder.findDatabase(kCitationDb);
  ASSERT_TRUE(file);
  const palm::PdbFile db = palm::PdbFile::load(*file);
  EXPECT_EQ(db.name, "Citation-Tarnwick");
  EXPECT_EQ(db.creator, palm::fourCC("QTKW"));
  EXPECT_EQ(db.type, 0x44415441u);
  ASSERT_EQ(db.records.size(), 2u);
  EXPECT_EQ(db.records[1].data, PackCitation(SampleCitation(1)));
  // Each record gets its own unique id.
  EXPECT_NE(db.records[0].uniqueId, db.records[1].uniqueId);
  EXPECT_EQ(palm::PdbFile::load(*folder.findDatabase(kBookDb)).records.size(), 1u);
}

}  // namespace
}  // namespace tw::test
