// The chalk import through a whole HotSync: every field of a chalk mark, the first HotSync of
// a day only, nothing imported twice, bad marks set aside, and the user name kept whole.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Requests.h"
#include "conduit/tests/ConduitFixture.h"
#include "platform/ado/Recordset.h"
#include "platform/palm/SyncManager.h"
#include "testsupport/HandheldGenerator.h"
#include "testsupport/PdbDamage.h"

namespace tw::conduit::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

/// The longest HotSync user name the handheld rows hold.
constexpr const char* kEChalkUser = "Parking Unit Twenty.";

/// An echalk row as the test reads it back.
struct ChalkRow {
  // Columns read as whole numbers; a Null reads as 0.
  int32_t sequence = 0, locationId = 0, zoneId = 0, officerId = 0, vehClass = 0, stateId = 0, tagExpire = 0,
          stemPos = 0, makeId = 0;
  // Variant date values, compared exactly against Moment's sums.
  double encounterDate = 0, encounterTime = 0;
  std::string handheldId, wheel, tag, position, model;
};

// Each test writes chalk records to the handheld image, runs HotSyncs, advancing Clock where the
// day matters, and checks the echalk table, the log and the marks left on the handheld.
class SyncEChalkTest : public ConduitTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ConduitTest::SetUp());
    // Both tables start empty, so row counts and book choice depend only on the test.
    Db()->Execute("delete from echalk");
    // Books for the handheld, so that every run ends well.
    Db()->Execute("delete from book");
    AddFreeBooks();
    AddHandheld(kEChalkUser);
    // The handheld's HotSync user is the 20-character name, whose whole width the rows must keep.
    Handheld().setUser(kEChalkUser, 20);
  }

  void PutChalks(const std::vector<tw::test::HandheldChalk>& chalks) {
    // Only chalk marks are given; the citation list and the third list stay empty, and 20 is the
    // user ID.
    tw::test::WriteHandheld(HandheldDir(), kEChalkUser, 20, {}, chalks, {});
  }

  std::vector<ChalkRow> ChalkRows() {
    std::vector<ChalkRow> rows;
    auto rs = ado::Recordset::Create();
    // Ordered by Sequence, then UniqueID, so rows line up with the marks by sequence.
    rs->Open("select * from echalk order by Sequence, UniqueID", Db(), ado::adOpenStatic, ado::adLockReadOnly);
    for (; !rs->Eof(); rs->MoveNext()) {
      // Null reads as 0, 0.0 or an empty text, so a missing value fails the comparisons.
      auto number = [&](const char* column) {
        Variant value = rs->Fields(column).Value();
        return value.isNull() ? 0 : value.toLong();
      };
      auto date = [&](const char* column) {
        Variant value = rs->Fields(column).Value();
        return value.isNull() ? 0.0 : value.toDate();
      };
      auto text = [&](const char* column) {
        Variant value = rs->Fields(column).Value();
        return value.isNull() ? std::string() : value.toText();
      };
      ChalkRow row;
      row.sequence = number("Sequence");
      row.locationId = number("LocationID");
      row.zoneId = number("ZoneID");
      row.officerId = number("OfficerID");
      row.vehClass = number("VehClass");
      row.stateId = number("StateID");
      row.tagExpire = number("TagExpire");
      row.stemPos = number("StemPos");
      row.makeId = number("MakeID");
      row.encounterDate = date("EncounterDate");
      row.encounterTime = date("EncounterTime");
      row.handheldId = text("HandheldID");
      row.wheel = text("Wheel");
      row.tag = text("Tag");
      row.position = text("Position");
      row.model = text("Model");
      rows.push_back(row);
    }
    rs->Close();
    return rows;
  }

  /// The chalk marks still on the handheld.
  size_t MarksOnHandheld() { return RecordsOnHandheld(tw::test::kChalkDb); }

  // Joins a YYYYMMDD date and an HHMMSS time into one date value: 20260301 and 80000 give
  // DateSerial(2026, 3, 1) plus TimeSerial(8, 0, 0); a time of 0 gives the day alone.
  static double Moment(int32_t date, int32_t time) {
    return DateSerial(date / 10000, date / 100 % 100, date % 100) +
           TimeSerial(time / 10000, time / 100 % 100, time % 100);
  }
};

// Four sample marks must come back field by field, each with the whole 20-character user name as
// HandheldID.
TEST_P(SyncEChalkTest, EveryFieldOfEveryMarkIsStoredWithTheWholeUserName) {
  std::vector<tw::test::HandheldChalk> marks;
  for (int i = 0; i < 4; ++i) marks.push_back(tw::test::SampleChalk(i));
  PutChalks(marks);

  auto log = LogTexts(HotSync());
  EXPECT_THAT(log, Contains("OK Tarnwick"));
  std::vector<ChalkRow> rows = ChalkRows();
  ASSERT_EQ(rows.size(), marks.size());
  for (size_t i = 0; i < marks.size(); ++i) {
    SCOPED_TRACE("mark " + std::to_string(i));
    const tw::test::HandheldChalk& m = marks[i];
    const ChalkRow& r = rows[i];
    EXPECT_EQ(r.sequence, m.sequence);
    EXPECT_EQ(r.locationId, m.locationId);
    EXPECT_EQ(r.zoneId, m.zoneId);
    EXPECT_EQ(r.officerId, m.officerId);
    EXPECT_EQ(r.vehClass, m.vehClass);
    EXPECT_EQ(r.stateId, m.stateId);
    EXPECT_EQ(r.tagExpire, m.tagExpire);
    EXPECT_EQ(r.stemPos, m.stemPos);
    EXPECT_EQ(r.makeId, m.makeId);
    // EncounterDate holds the day alone, and EncounterTime the day with its time.
    EXPECT_EQ(r.encounterDate, Moment(m.encounterDate, 0));
    EXPECT_EQ(r.encounterTime, Moment(m.encounterDate, m.encounterTime));
    EXPECT_EQ(r.wheel, m.wheel);
    EXPECT_EQ(r.tag, m.tag);
    EXPECT_EQ(r.position, m.position);
    EXPECT_EQ(r.model, m.model);
    EXPECT_EQ(r.handheldId, kEChalkUser);
  }
  // A non-ASCII model survives the round trip.
  EXPECT_EQ(rows[3].model, "Mégane");
  EXPECT_EQ(MarksOnHandheld(), 0u);
}

// Chalk is imported only by the first HotSync of a day: an hour later the marks stay on the
// handheld, and a day later they come in.
TEST_P(SyncEChalkTest, MarksComeInOnlyOnTheFirstHotSyncOfADay) {
  PutChalks({tw::test::SampleChalk(0)});
  HotSync();
  ASSERT_EQ(ChalkRows().size(), 1u);

  PutChalks({tw::test::SampleChalk(1), tw::test::SampleChalk(2)});
  // Same day, one hour on: the run ends well but skips chalk.
  Clock::Advance(3600);
  EXPECT_THAT(LogTexts(HotSync()), Contains("OK Tarnwick"));
  EXPECT_EQ(ChalkRows().size(), 1u);
  EXPECT_EQ(MarksOnHandheld(), 2u);

  Clock::Advance(24 * 3600);
  HotSync();
  EXPECT_EQ(ChalkRows().size(), 3u);
  EXPECT_EQ(MarksOnHandheld(), 0u);
}

// A mark with the same sequence, user and moment as a stored one is skipped, and the log names it
// by those three.
TEST_P(SyncEChalkTest, AMarkStoredAlreadyIsSkipped) {
  PutChalks({tw::test::SampleChalk(0), tw::test::SampleChalk(1)});
  HotSync();
  // A HotSync cut off after storing: the handheld still offers the same marks.
  PutChalks({tw::test::SampleChalk(0), tw::test::SampleChalk(1), tw::test::SampleChalk(2)});
  // A day on, so this run is the day's first and reads chalk.
  Clock::Advance(24 * 3600);

  auto log = LogTexts(HotSync());
  EXPECT_THAT(log, Contains("OK Tarnwick"));
  EXPECT_THAT(log, Contains(std::string("Tarnwick conduit: chalk mark 1 of ") + kEChalkUser +
                            " on 2026-03-01 at 08:00:00 is already stored; skipped"));
  std::vector<ChalkRow> rows = ChalkRows();
  ASSERT_EQ(rows.size(), 3u);
  // The new mark follows the two skipped ones.
  EXPECT_EQ(rows[2].sequence, 3);
  EXPECT_EQ(MarksOnHandheld(), 0u);
}

// Records 1 (cut to 30 bytes) and 3 (dated 30 February) are set aside; records 0 and 2 are stored,
// with sequences 1 and 3.
TEST_P(SyncEChalkTest, BadMarksAreSetAsideAndTheOthersStored) {
  tw::test::HandheldChalk noMoment = tw::test::SampleChalk(3);
  // 30 February is no date, so the mark has no moment.
  noMoment.encounterDate = 20260230;
  std::vector<uint8_t> cut = tw::test::PackChalk(tw::test::SampleChalk(1));
  cut.resize(30);
  // Raw records let a cut one sit among whole ones.
  tw::test::WriteRecords(HandheldDir(), tw::test::kChalkDb,
                         {tw::test::PackChalk(tw::test::SampleChalk(0)), cut,
                          tw::test::PackChalk(tw::test::SampleChalk(2)), tw::test::PackChalk(noMoment)});

  auto log = LogTexts(HotSync());
  EXPECT_THAT(log, Contains("OK Tarnwick"));
  std::vector<ChalkRow> rows = ChalkRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].sequence, 1);
  EXPECT_EQ(rows[1].sequence, 3);
  EXPECT_THAT(log, Contains(HasSubstr("record 1 of EChalk-Tarnwick set aside in")));
  EXPECT_THAT(log, Contains(HasSubstr("record 3 of EChalk-Tarnwick set aside in")));
  // Set aside is not lost: the handheld may drop its marks.
  EXPECT_EQ(MarksOnHandheld(), 0u);
}

// If quarantine cannot be written, the good marks are stored but none leaves the handheld; once
// the folder can be made, the next day's run sets the bad mark aside.
TEST_P(SyncEChalkTest, AMarkThatCannotBeSetAsideKeepsTheMarksOnTheHandheld) {
  // The quarantine folder's name is taken by a file: no record can be written there.
  std::filesystem::create_directories(temp / "data");
  { std::ofstream(temp / "data" / "hotsync-quarantine") << "in the way"; }
  std::vector<uint8_t> cut = tw::test::PackChalk(tw::test::SampleChalk(1));
  cut.resize(30);
  tw::test::WriteRecords(HandheldDir(), tw::test::kChalkDb,
                         {tw::test::PackChalk(tw::test::SampleChalk(0)), cut,
                          tw::test::PackChalk(tw::test::SampleChalk(2))});

  auto log = LogTexts(HotSync());
  EXPECT_THAT(log, Contains("OK Tarnwick"));
  EXPECT_THAT(log, Contains(HasSubstr("record 1 of EChalk-Tarnwick could not be set aside")));
  EXPECT_EQ(ChalkRows().size(), 2u);
  // The bad mark exists nowhere else: the handheld keeps every mark.
  EXPECT_EQ(MarksOnHandheld(), 3u);

  std::filesystem::remove(temp / "data" / "hotsync-quarantine");
  Clock::Advance(24 * 3600);
  log = LogTexts(HotSync());
  EXPECT_THAT(log, Contains(HasSubstr("record 1 of EChalk-Tarnwick set aside in")));
  // The good marks are skipped as stored, so the table still holds 2.
  EXPECT_EQ(ChalkRows().size(), 2u);
  EXPECT_EQ(MarksOnHandheld(), 0u);
}

// A 2100-byte mark is kept whole in quarantine, its file reads back equal to the record, and the
// marks on either side are still stored.
TEST_P(SyncEChalkTest, AMarkLargerThanTheRecordBufferIsSetAsideWholeAndTheOthersStored) {
  tw::test::HandheldChalk large = tw::test::SampleChalk(1);
  large.model.clear();
  // Model is sized so the packed mark reaches exactly 2100 bytes, one byte per 'M'.
  large.model.assign(2100 - tw::test::PackChalk(large).size(), 'M');
  const std::vector<uint8_t> oversized = tw::test::PackChalk(large);
  ASSERT_EQ(oversized.size(), 2100u);
  tw::test::WriteRecords(HandheldDir(), tw::test::kChalkDb,
                         {tw::test::PackChalk(tw::test::SampleChalk(0)), oversized,
                          tw::test::PackChalk(tw::test::SampleChalk(2))});

  // While it cannot be set aside it stays on the handheld, and so does every mark.
  std::filesystem::create_directories(temp / "data");
  { std::ofstream(temp / "data" / "hotsync-quarantine") << "in the way"; }
  auto log = LogTexts(HotSync());
  EXPECT_THAT(log, Contains("OK Tarnwick"));
  EXPECT_THAT(log, Contains(HasSubstr("record 1 of EChalk-Tarnwick could not be set aside")));
  EXPECT_EQ(ChalkRows().size(), 2u) << "the mark after the large one is stored";
  EXPECT_EQ(MarksOnHandheld(), 3u);

  std::filesystem::remove(temp / "data" / "hotsync-quarantine");
  Clock::Advance(24 * 3600);
  log = LogTexts(HotSync());
  EXPECT_THAT(log, Contains("OK Tarnwick"));
  const std::string marker = "Tarnwick conduit: record 1 of EChalk-Tarnwick set aside in ";
  // The set-aside line starts with this marker and ends with the size reason; the text between
  // them is the quarantine file's path.
  auto line = std::find_if(log.begin(), log.end(), [&](const std::string& t) { return t.rfind(marker, 0) == 0; });
  ASSERT_NE(line, log.end());
  const std::string reason = ": its 2100 bytes pass the 2048-byte record buffer";
  ASSERT_TRUE(line->size() > reason.size() && line->compare(line->size() - reason.size(), reason.size(), reason) == 0)
      << *line;
  const std::filesystem::path kept = line->substr(marker.size(), line->size() - marker.size() - reason.size());
  EXPECT_EQ(tw::test::ReadImage(kept), oversized);
  std::vector<ChalkRow> rows = ChalkRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].sequence, 1);
  EXPECT_EQ(rows[1].sequence, 3);
  EXPECT_EQ(MarksOnHandheld(), 0u);
}

// PostgreSQL refuses the 15-character tag for its 12-wide column; the refused mark is set aside
// like a bad record, while the others go in.
TEST_P(SyncEChalkTest, AMarkTheDatabaseRefusesIsSetAsideAndTheOthersStored) {
  if (database.backend() == ado::Backend::SQLite) GTEST_SKIP() << "SQLite does not hold texts to their width";
  tw::test::HandheldChalk tooLong = tw::test::SampleChalk(1);
  tooLong.tag = "TAG-OF-15-CHARS";  // the column holds 12
  PutChalks({tw::test::SampleChalk(0), tooLong, tw::test::SampleChalk(2)});

  auto log = LogTexts(HotSync());
  EXPECT_THAT(log, Contains("OK Tarnwick"));
  std::vector<ChalkRow> rows = ChalkRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].sequence, 3);
  EXPECT_THAT(log, Contains(HasSubstr("record 1 of EChalk-Tarnwick set aside in")));
  EXPECT_EQ(MarksOnHandheld(), 0u);
}

// With the echalk table renamed away, the run fails and keeps both marks; only the next day's run
// brings them in.
TEST_P(SyncEChalkTest, ADatabaseFailureLeavesTheMarksOnTheHandheldAndEndsTheRun) {
  PutChalks({tw::test::SampleChalk(0), tw::test::SampleChalk(1)});
  Db()->Execute("alter table echalk rename to echalk_away");

  auto log = LogTexts(HotSync());
  EXPECT_THAT(log, Contains("TarnwickCN returned: -3"));
  EXPECT_EQ(MarksOnHandheld(), 2u);
  // Put back before the next runs, so they can store.
  Db()->Execute("alter table echalk_away rename to echalk");

  // The same day skips chalk; the next day brings the marks in.
  HotSync();
  EXPECT_EQ(ChalkRows().size(), 0u);
  Clock::Advance(24 * 3600);
  HotSync();
  EXPECT_EQ(ChalkRows().size(), 2u);
}

// A chalk database file that holds no database fails the run with BadDatabase and stores nothing.
TEST_P(SyncEChalkTest, AChalkDatabaseTheHandheldCannotOpenEndsTheRun) {
  PutChalks({tw::test::SampleChalk(0)});
  // The handheld image keeps each database as a file named after it with ".pdb".
  const std::filesystem::path file = HandheldDir() / (std::string(tw::test::kChalkDb) + ".pdb");
  ASSERT_TRUE(std::filesystem::exists(file));
  { std::ofstream(file, std::ios::trunc) << "not a database"; }

  auto log = LogTexts(HotSync());
  EXPECT_THAT(log, Contains("TarnwickCN returned: " + std::to_string(palm::syncerr::BadDatabase)));
  EXPECT_THAT(log, Not(Contains("OK Tarnwick")));
  EXPECT_EQ(ChalkRows().size(), 0u);
  // Kept whole in the quarantine folder; the next first HotSync of a day starts afresh.
  EXPECT_FALSE(std::filesystem::exists(file));
}

// A table whose HandheldID holds 12 characters is widened to 20 by the database upgrade, keeping
// its rows, so the whole user name can be stored.
TEST_P(SyncEChalkTest, TheUpgradeWidensANarrowerHandheldIdColumn) {
  // SQLite cannot change a column's type, so a narrow table is built anew and takes echalk's name.
  if (database.backend() == ado::Backend::SQLite) {
    Db()->Execute(
        "create table echalk_narrow (UniqueID INTEGER PRIMARY KEY AUTOINCREMENT, Sequence INT NULL, "
        "LocationID INT NULL, ZoneID INT NULL, Position VARCHAR(12) COLLATE NOCASE NULL, EncounterDate DATETIME "
        "NULL, EncounterTime DATETIME, OfficerID INT NULL, HandheldID VARCHAR(12) COLLATE NOCASE NULL, VehClass "
        "INT NULL, StateID INT NULL, Tag VARCHAR(12) COLLATE NOCASE NULL, TagExpire INT NULL, MakeID INT NULL, "
        "Model VARCHAR(15) COLLATE NOCASE NULL, Wheel CHAR(2) COLLATE NOCASE NULL, StemPos SMALLINT NULL)");
    Db()->Execute("drop table echalk");
    Db()->Execute("alter table echalk_narrow rename to echalk");
  } else {
    Db()->Execute("alter table echalk alter column HandheldID type civarchar12");
  }
  Db()->Execute(
      "insert into echalk (Sequence, HandheldID, EncounterDate, EncounterTime) values "
      "(77, 'Unit 12', '2026-03-02', '2026-03-02 10:00:00')");
  // Reads HandheldID's declared width from an empty result, through a connection of its own.
  auto width = [this] {
    auto connection = database.open();
    auto rs = ado::Recordset::Create();
    rs->Open("select HandheldID from echalk where 1 = 2", connection, ado::adOpenStatic, ado::adLockReadOnly);
    int32_t size = rs->Fields("HandheldID").DefinedSize();
    rs->Close();
    return size;
  };
  ASSERT_EQ(width(), 12);

  broker->Request(bkrDB_Upgrade, {Variant(int16_t{1}), Variant(int16_t{2}), Variant(int16_t{21})});
  // Any message box shown during the upgrade fails the test with its prompt.
  ASSERT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  EXPECT_EQ(width(), 20);

  PutChalks({tw::test::SampleChalk(0)});
  HotSync();
  std::vector<ChalkRow> rows = ChalkRows();
  ASSERT_EQ(rows.size(), 2u);
  // The new mark sorts first by its sequence 1, ahead of the older row's 77.
  EXPECT_EQ(rows[0].sequence, 1);
  EXPECT_EQ(rows[0].handheldId, kEChalkUser);
  EXPECT_EQ(rows[1].handheldId, "Unit 12");
}

// Instantiated once for each backend.
TARNWICK_CONDUIT_BACKENDS(SyncEChalkTest);

}  // namespace
}  // namespace tw::conduit::test
