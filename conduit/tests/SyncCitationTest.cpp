// The citation import through a whole HotSync on each backend: every field of the record
// layout, dates and times, the late-payment fill, a HotSync run again or interrupted, bad
// and refused records, and the imported citations found by the citation search.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/DateTime.h"
#include "common/Requests.h"
#include "common/Variant.h"
#include "conduit/tests/ConduitFixture.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "testsupport/HandheldGenerator.h"
#include "testsupport/PdbDamage.h"

namespace tw::conduit::test {
namespace {

using tw::test::HandheldCitation;
using tw::test::SampleCitation;

constexpr const char* kUser = "Officer Kent";
// The HotSync user ID written beside kUser into every handheld image this suite builds.
constexpr uint32_t kUserId = 4711;

// Each test builds a handheld image in HandheldDir, runs one or more HotSyncs through the fixture,
// and checks the citation table, the run's log and the records left on the handheld; the backend
// comes from the test parameter.
class SyncCitationTest : public ConduitTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ConduitTest::SetUp());
    // The handheld row comes first; the books inserted next span citations 30000–30049,
    // 30100–30149 and 30200–30249, each with HighestSeq one below its start (29999 for book 300)
    // and LastHandheldID 0.
    AddHandheld(kUser);
    // Free ticket books, so that the book exchange after the import lets the run end well.
    for (int book : {300, 301, 302})
      Exec("insert into book (Book, SeqFrom, SeqThru, HighestSeq, LastHandheldID, PrimaryReserve, AgencyID, "
           "DeletedRecord, BookType) values (" + std::to_string(book) + ", " + std::to_string(book * 100) + ", " +
           std::to_string(book * 100 + 49) + ", " + std::to_string(book * 100 - 1) + ", 0, 0, 1, 0, 1)");
  }

  // Tests branch on this where SQLite lacks what PostgreSQL does by itself: column widths, typed
  // date storage and its own trigger syntax.
  bool Sqlite() const { return GetParam() == ado::Backend::SQLite; }

  /// Puts the citations on the handheld and runs a HotSync.
  hotsync::HotSyncReport Sync(const std::vector<HandheldCitation>& citations) {
    // Only citations are given; the other two record lists stay empty.
    tw::test::WriteHandheld(HandheldDir(), kUser, kUserId, citations, {}, {});
    return HotSync();
  }

  void Exec(const std::string& sql) { Db()->Execute(sql); }

  /// Every column of the citations of a book and number, as texts: "Null", whole numbers,
  /// and dates as "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS".
  std::vector<std::map<std::string, std::string>> Rows(int book, int number) {
    auto rs = ado::Recordset::Create();
    // Ordering by UniqueID puts rows in the order the database numbered them, so a second row
    // stored under an existing number comes last.
    rs->Open("select * from citation where Book = " + std::to_string(book) + " and Citation = " +
                 std::to_string(number) + " order by UniqueID",
             Db());
    std::vector<std::map<std::string, std::string>> rows;
    for (; !rs->Eof(); rs->MoveNext()) {
      std::map<std::string, std::string> row;
      for (int32_t i = 0; i < rs->Fields().Count(); ++i) {
        ado::Field& field = rs->Fields(i);
        std::string name = field.Name();
        // Column names are lowered so the expected maps match on both backends, whatever case each
        // reports them in.
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        row[name] = Text(field.Value());
      }
      rows.push_back(std::move(row));
    }
    return rows;
  }

  /// The one citation of a book and number (an empty row when there is not exactly one).
  std::map<std::string, std::string> Row(int book, int number) {
    // A missing or duplicated row fails the expectation here and yields an empty map, whose
    // lookups then read as empty strings and fail the caller's checks too.
    auto rows = Rows(book, number);
    EXPECT_EQ(rows.size(), 1u) << "citation " << number << " of book " << book;
    return rows.size() == 1 ? rows[0] : std::map<std::string, std::string>{};
  }

  static std::string Text(const Variant& v) {
    // Null and Empty both read as "Null", so an expected "" means a stored empty text, not a
    // missing value.
    if (v.isNull() || v.isEmpty()) return "Null";
    // Dates are tested before text so they come out in ISO form, regardless of each backend's own
    // date text.
    if (v.isDate()) return IsoDateTime(v.toDate());
    return v.toText();
  }

  // The default condition counts the whole table; callers pass a SQL fragment that is pasted in as
  // it stands.
  int64_t Count(const std::string& where = "1 = 1") {
    auto rs = ado::Recordset::Create();
    rs->Open("select count(*) from citation where " + where, Db());
    return rs->Fields(0).Value().toLong();
  }

  /// The records the handheld still holds in its citation database.
  size_t HandheldCitations() { return RecordsOnHandheld(tw::test::kCitationDb); }

  static bool Logged(const hotsync::HotSyncReport& report, const std::string& text) {
    // Matches a whole log line exactly; tests that want part of a line search Joined instead.
    auto texts = LogTexts(report);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }

  // Every log line followed by a newline, for failure messages and substring searches.
  static std::string Joined(const hotsync::HotSyncReport& report) {
    std::string all;
    for (const auto& text : LogTexts(report)) all += text + "\n";
    return all;
  }

  /// The quarantine files named in the log.
  static std::vector<std::filesystem::path> QuarantineFiles(const hotsync::HotSyncReport& report) {
    std::vector<std::filesystem::path> files;
    // A quarantine line reads "... set aside in <path>: <reason>", so the path lies between this
    // marker and the first ": " after it.
    const std::string marker = " set aside in ";
    for (const auto& text : LogTexts(report)) {
      size_t at = text.find(marker);
      if (at == std::string::npos) continue;
      size_t start = at + marker.size();
      // With no ": " after the path, end is npos and substr takes the rest of the line.
      size_t end = text.find(": ", start);
      files.emplace_back(text.substr(start, end - start));
    }
    return files;
  }

  /// Makes the database refuse, for its data, a citation whose Tag is longer than 12
  /// characters: the width limit holds on PostgreSQL already, SQLite keeps no widths.
  void RefuseLongTags() {
    // The trigger's message reads as a CHECK failure, unlike the lock message of
    // FailDatabaseOnTag, and the tests expect this record to be set aside as refused while the run
    // ends well.
    if (Sqlite())
      Exec("create trigger citationTagWidth before insert on citation when length(new.Tag) > 12 "
           "begin select raise(abort, 'CHECK constraint failed: Tag'); end");
  }

  /// Makes the database itself fail (as a lock time-out does) when a citation with this tag
  /// is stored.
  void FailDatabaseOnTag(const std::string& tag) {
    // Each backend gets a trigger that aborts the insert for this tag only, with the message or
    // error code that backend gives for a lock time-out, so the import sees a database failure
    // rather than a refused record.
    if (Sqlite()) {
      Exec("create trigger citationLockFail before insert on citation when new.Tag = '" + tag +
           "' begin select raise(abort, 'database is locked'); end");
    } else {
      Exec("create function citationlockfail() returns trigger language plpgsql as $$ begin "
           "if new.tag = '" + tag + "' then raise exception 'canceling statement due to lock timeout' "
           "using errcode = 'lock_not_available'; end if; return new; end $$");
      // A PostgreSQL trigger calls a function, so the function has to exist before this trigger is
      // created.
      Exec("create trigger citationlockfail before insert on citation for each row execute function "
           "citationlockfail()");
    }
  }

  void StopFailing() {
    if (Sqlite()) {
      Exec("drop trigger citationLockFail");
    } else {
      // The trigger goes before its function, which it depends on.
      Exec("drop trigger citationlockfail on citation");
      Exec("drop function citationlockfail()");
    }
  }
};

/// A citation with every field set, each to a value of its own.
HandheldCitation RichCitation() {
  // Most fields get a value no other field has, so a field written to the wrong column shows as a
  // mismatch; several texts carry non-ASCII letters.
  HandheldCitation c;
  // Not stored: the database gives the row its own UniqueID.
  c.uniqueId = 777777;
  c.book = 4321;
  c.citation = 17;
  c.agencyId = 3;
  c.officerId = 41;
  c.status = 25;
  // Dates are YYYYMMDD whole numbers; 20260301 becomes 2026-03-01.
  c.obs1Date = 20260301;
  // Times are HHMMSS whole numbers: 133000 is 13:30:00, and 90005 below is 09:00:05.
  c.obs1Time = 133000;
  c.obs2Date = 20260302;
  c.obs2Time = 90005;
  c.citDate = 20260303;
  c.citTime = 141523;
  c.locationId = 2001;
  c.zoneId = 3002;
  c.ordinanceId = 12;
  c.ordinanceAmt = 350000;
  c.earlyFineAmt = 250000;
  c.setFineAmt = 360000;
  c.courtAmt = 1250000;
  c.colorId = 7;
  c.stateId = 44;
  c.makeId = 19;
  // Expiry months stay YYYYMM numbers and are stored unchanged, 202611 as 202611.
  c.tagExpire = 202611;
  c.stickerExpire = 202705;
  c.voided = 1;
  c.voidDate = 20260304;
  c.ownerDob = 19750412;
  c.officerResponse = 2;
  c.bookType = 5;
  c.postedSpeed = 35;
  c.measuredSpeed = 52;
  c.roadType = 3;
  c.operatorRace = 4;
  c.operatorWeight = 181;
  c.operatorHeight = 71;
  c.operatorDlState = 36;
  c.operatorCdl = 1;
  c.operatorCmv = 6;
  c.operatorHazMat = 8;
  c.vehRegisterWeight = 5200;
  c.operatorCustody = 9;
  c.detectionMethod = 11;
  c.accidentType = 13;
  c.followUp = 14;
  c.origLocation = 2015;
  c.plateTypeIdObserved = 55;
  c.position = "N SIDE";
  c.fineAllocGroup = "FINE2";
  c.courtAllocGroup = "CRT1";
  c.model = "Mégane";
  c.year = "2019";
  c.tag = "ÄBC1234";
  c.sticker = "S123456";
  c.distMark = "Dent in rear bumper";
  c.remarks = "Café – blocking the ramp";
  c.ownerLName = "Ødegård";
  c.ownerFName = "Zoë";
  c.ownerMName = "Q";
  c.ownerAddr1 = "12 Main St";
  c.ownerAddr2 = "Apt 3";
  c.ownerCity = "Tarnwick";
  c.ownerState = "OH";
  c.ownerPostal = "43210";
  c.ownerPhone = "(614) 555-0101";
  c.ownerFax = "(614) 555-0102";
  c.ownerEMail = "zoe@example.org";
  // Stored as "F", while the debug trace shows the whole word.
  c.ownerSex = "Female";
  c.ownerDriverLicense = "OD123456";
  c.address = "400 Elm St";
  c.operatorEmployer = "Acme Hauling";
  c.operatorEmplAddr = "1 Depot Rd";
  c.patrolZone = "Z9";
  // Checked only in the debug trace; the table's InkControl stays Null.
  c.inkSize = 7;
  return c;
}

// One citation with every field set must land field by field in its columns, together with the
// defaults and the late-payment date the import adds.
TEST_P(SyncCitationTest, EveryFieldOfTheRecordBecomesItsColumn) {
  auto report = Sync({RichCitation()});
  EXPECT_TRUE(Logged(report, "OK Tarnwick")) << Joined(report);

  auto row = Row(4321, 17);
  // Times come back joined to their own day: obs2Time 90005 with obs2Date 20260302 is 2026-03-02
  // 09:00:05.
  const std::map<std::string, std::string> expected = {
      {"book", "4321"}, {"citation", "17"}, {"agencyid", "3"}, {"officerid", "41"}, {"status", "25"},
      {"obs1date", "2026-03-01"}, {"obs1time", "2026-03-01 13:30:00"}, {"obs2date", "2026-03-02"},
      {"obs2time", "2026-03-02 09:00:05"}, {"citdate", "2026-03-03"}, {"cittime", "2026-03-03 14:15:23"},
      {"locationid", "2001"}, {"zoneid", "3002"}, {"ordinanceid", "12"}, {"ordinanceamt", "350000"},
      {"earlyfineamt", "250000"}, {"setfineamt", "360000"}, {"courtamt", "1250000"}, {"colorid", "7"},
      {"stateid", "44"}, {"makeid", "19"}, {"tagexpire", "202611"}, {"stickerexpire", "202705"},
      {"voided", "1"}, {"voiddate", "2026-03-04"}, {"ownerdob", "1975-04-12"}, {"officerresponse", "2"},
      {"booktype", "5"}, {"postedspeed", "35"}, {"measuredspeed", "52"}, {"roadtype", "3"},
      {"operatorrace", "4"}, {"operatorweight", "181"}, {"operatorheight", "71"}, {"operatordlstate", "36"},
      {"operatorcdl", "1"}, {"operatorcmv", "6"}, {"operatorhazmat", "8"}, {"vehregisterweight", "5200"},
      {"operatorcustody", "9"}, {"detectionmethod", "11"}, {"accidenttype", "13"}, {"followup", "14"},
      {"origlocation", "2015"}, {"platetypeidobserved", "55"},
      {"position", "N SIDE"}, {"fineallocgroup", "FINE2"}, {"courtallocgroup", "CRT1"}, {"model", "Mégane"},
      {"year", "2019"}, {"tag", "ÄBC1234"}, {"sticker", "S123456"}, {"distmark", "Dent in rear bumper"},
      {"remarks", "Café – blocking the ramp"}, {"ownerlname", "Ødegård"}, {"ownerfname", "Zoë"},
      {"ownermname", "Q"}, {"owneraddr1", "12 Main St"}, {"owneraddr2", "Apt 3"}, {"ownercity", "Tarnwick"},
      {"ownerstate", "OH"}, {"ownerpostal", "43210"}, {"ownerphone", "(614) 555-0101"},
      {"ownerfax", "(614) 555-0102"}, {"owneremail", "zoe@example.org"}, {"ownersex", "F"},
      {"ownerdriverlicense", "OD123456"}, {"address", "400 Elm St"}, {"operatoremployer", "Acme Hauling"},
      {"operatorempladdr", "1 Depot Rd"}, {"patrolzone", "Z9"},
      // Set on every imported citation, or left for the desk.
      {"voidreason", "0"}, {"archived", "0"}, {"platetypeidauthority", "0"}, {"adminfee", "0"},
      {"paiddate", "Null"}, {"reminderdate", "Null"}, {"courtdate", "Null"}, {"crcdate", "Null"},
      {"trialrequestdate", "Null"}, {"courttime", "Null"}, {"inkcontrol", "Null"},
      // The seeded 63 days to the late-payment date.
      {"latepaydate", "2026-05-05"},
  };
  // A missing column ends the test with its name, rather than comparing the empty text that row[]
  // would insert.
  for (const auto& [column, value] : expected) {
    SCOPED_TRACE(column);
    ASSERT_TRUE(row.count(column)) << "no column " << column;
    EXPECT_EQ(row[column], value);
  }
  // The database numbers the row; the handheld's own number is not kept.
  EXPECT_NE(row["uniqueid"], "777777");
  // A Null here would mean the row got no number at all.
  EXPECT_NE(row["uniqueid"], "Null");
  // Imported and finished: the handheld drops what it handed over.
  EXPECT_EQ(HandheldCitations(), 0u);
  // The handheld's HotSync is stamped by the identification that comes first.
  auto rs = ado::Recordset::Create();
  rs->Open("select LastSyncDate from handheld where HandheldID = '" + std::string(kUser) + "'", Db());
  // No handheld row would leave no LastSyncDate to compare.
  ASSERT_FALSE(rs->Eof());
  EXPECT_EQ(IsoDate(rs->Fields(0).Value().toDate()), "2026-03-10");
}

// A zero or negative date leaves both the date and its moment Null; a zero time with a valid date
// leaves only the time Null, so zero never means midnight on this path, while a time of 1 is
// 00:00:01.
TEST_P(SyncCitationTest, DatesAndTimesAreJoinedAndEmptyOnesStayNull) {
  struct Case {
    const char* name;
    int32_t obsDate, obsTime, citDate, citTime;
    const char* obs1Date;
    const char* obs1Time;
    const char* citDateText;
    const char* citTimeText;
  };
  // 81502 is 08:15:02: a time below 100000 has only one hour digit.
  const Case cases[] = {
      {"date and time joined", 20260305, 81502, 20260305, 91000, "2026-03-05", "2026-03-05 08:15:02", "2026-03-05",
       "2026-03-05 09:10:00"},
      {"zero date and zero time stay empty", 0, 0, 20260305, 91000, "Null", "Null", "2026-03-05",
       "2026-03-05 09:10:00"},
      {"a time without its date names no moment", 0, 81502, 20260306, 0, "Null", "Null", "2026-03-06", "Null"},
      {"a date without a time is that day", 20260307, 0, 20260307, 1, "2026-03-07", "Null", "2026-03-07",
       "2026-03-07 00:00:01"},
      {"negative values are no dates", -1, -1, -5, -5, "Null", "Null", "Null", "Null"},
  };
  std::vector<HandheldCitation> citations;
  // Each case becomes one citation of book 6000, numbered from 1 in case order, so the second loop
  // finds each case's row by the same counter.
  int number = 0;
  for (const Case& c : cases) {
    // The sample supplies every other field; only the four date and time fields vary.
    HandheldCitation citation = SampleCitation(0);
    citation.book = 6000;
    citation.citation = ++number;
    citation.obs1Date = c.obsDate;
    citation.obs1Time = c.obsTime;
    citation.citDate = c.citDate;
    citation.citTime = c.citTime;
    citations.push_back(citation);
  }
  auto report = Sync(citations);
  EXPECT_TRUE(Logged(report, "OK Tarnwick")) << Joined(report);
  // None of these values sets the record aside; they are stored with Nulls instead.
  EXPECT_TRUE(QuarantineFiles(report).empty()) << Joined(report);
  // Reset so the second loop walks citation numbers 1 to 5 in the same order.
  number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto row = Row(6000, ++number);
    EXPECT_EQ(row["obs1date"], c.obs1Date);
    EXPECT_EQ(row["obs1time"], c.obs1Time);
    EXPECT_EQ(row["citdate"], c.citDateText);
    EXPECT_EQ(row["cittime"], c.citTimeText);
  }
  if (Sqlite()) {
    // The stored form every reader of the file expects: the day alone at midnight.
    auto rs = ado::Recordset::Create();
    // Concatenating with '' makes SQLite return the stored text instead of a parsed date.
    rs->Open("select CitDate || '', CitTime || '' from citation where Book = 6000 and Citation = 1", Db());
    EXPECT_EQ(rs->Fields(0).Value().toText(), "2026-03-05");
    EXPECT_EQ(rs->Fields(1).Value().toText(), "2026-03-05 09:10:00");
  }
}

// With the due days set to 30, the fill sets LatePayDate only where it is Null and the citation
// has a date, across the whole table including desk-entered rows: 2026-05-01 becomes 2026-05-31.
TEST_P(SyncCitationTest, LatePaymentDatesAreFilledFromTheDueDaysOrTheCitationDate) {
  // A desk citation issued with a time of day, one already dated, one with no date at all.
  Exec("insert into citation (Book, Citation, CitDate, LatePayDate) values (1, 1, '2026-02-01 10:30:00', null)");
  Exec("insert into citation (Book, Citation, CitDate, LatePayDate) values (1, 2, '2026-02-01', '2026-12-24')");
  Exec("insert into citation (Book, Citation, CitDate, LatePayDate) values (1, 3, null, null)");
  // Config 103/10 holds the due days the fill adds; 30 here.
  Exec("update config set ElementLong = 30 where ConfigID = 103 and ElementID = 10");
  HandheldCitation first = SampleCitation(1);
  first.citDate = 20260501;
  Sync({first});
  EXPECT_EQ(Row(first.book, first.citation)["latepaydate"], "2026-05-31");
  // Adding days keeps the time of day: 2026-02-01 10:30:00 plus 30 days, with February's 28, is
  // 2026-03-03 10:30:00.
  EXPECT_EQ(Row(1, 1)["latepaydate"], "2026-03-03 10:30:00");
  // An existing late-payment date is not overwritten.
  EXPECT_EQ(Row(1, 2)["latepaydate"], "2026-12-24");
  // No CitDate leaves nothing to add to, so it stays Null.
  EXPECT_EQ(Row(1, 3)["latepaydate"], "Null");
  if (Sqlite()) {
    auto rs = ado::Recordset::Create();
    rs->Open("select LatePayDate || '' from citation where Book = 1 and Citation = 1", Db());
    EXPECT_EQ(rs->Fields(0).Value().toText(), "2026-03-03 10:30:00");
    std::string plan;
    rs = ado::Recordset::Create();
    // The plan of a statement that picks the same rows as the fill must name the citationLatePay
    // index, so those rows are found through it rather than by a scan of every citation.
    rs->Open("explain query plan " + std::string("update citation set LatePayDate = CitDate where LatePayDate is null"),
             Db());
    for (; !rs->Eof(); rs->MoveNext()) plan += rs->Fields("detail").Value().toText() + "\n";
    EXPECT_NE(plan.find("citationLatePay"), std::string::npos) << plan;
  }

  // Without the due days a citation's late-payment date is its own date; a handheld with
  // nothing to import still fills it.
  Exec("delete from config where ConfigID = 103 and ElementID = 10");
  Exec("insert into citation (Book, Citation, CitDate) values (1, 4, '2026-02-10')");
  HandheldCitation second = SampleCitation(2);
  second.citDate = 20260502;
  Sync({second});
  // Without the due days, 2026-05-02 is its own late-payment date.
  EXPECT_EQ(Row(second.book, second.citation)["latepaydate"], "2026-05-02");
  // A date filled on the earlier run is kept, not recomputed without the due days.
  EXPECT_EQ(Row(first.book, first.citation)["latepaydate"], "2026-05-31");
  EXPECT_EQ(Row(1, 4)["latepaydate"], "2026-02-10");
  Exec("insert into citation (Book, Citation, CitDate) values (1, 5, '2026-02-11')");
  // No new citations are written for this run, yet the fill still reaches the desk row.
  HotSync();
  EXPECT_EQ(Row(1, 5)["latepaydate"], "2026-02-11");
}

// On a repeated offer, citations already stored are skipped one by one, while a record sharing
// book and number with a stored one but differing in its details is stored as a further row and
// logged.
TEST_P(SyncCitationTest, ARunAgainImportsNothingTwiceAndKeepsADifferentCitationUnderAStoredNumber) {
  std::vector<HandheldCitation> citations = {SampleCitation(0), SampleCitation(1), SampleCitation(2)};
  Sync(citations);
  ASSERT_EQ(Count(), 3);
  // The same records handed over again, as a HotSync that failed before finishing leaves them.
  HandheldCitation other = SampleCitation(1);
  // Same book and number as SampleCitation(1); only the tag differs.
  other.tag = "OTHER1";
  citations.push_back(other);
  auto report = Sync(citations);
  // Three skips plus one new row: 3 stored before, 4 now.
  EXPECT_EQ(Count(), 4);
  for (int i : {0, 1, 2}) {
    HandheldCitation c = SampleCitation(i);
    EXPECT_TRUE(Logged(report, "Tarnwick conduit: citation " + std::to_string(c.citation) + " of book " +
                                   std::to_string(c.book) + " already stored, skipped"))
        << Joined(report);
  }
  auto rows = Rows(other.book, other.citation);
  ASSERT_EQ(rows.size(), 2u);
  // rows[1] is the newer row, since Rows orders by UniqueID.
  EXPECT_EQ(rows[1]["tag"], "OTHER1");
  EXPECT_NE(Joined(report).find("citation " + std::to_string(other.citation) + " of book " +
                                std::to_string(other.book) + " is stored already with other details"),
            std::string::npos)
      << Joined(report);
  // Skipped records count as handed over, so the handheld still drops all four.
  EXPECT_EQ(HandheldCitations(), 0u);
}

// A database failure partway through stops the import at that record, keeps the rows stored before
// it, and leaves every record on the handheld for the next run.
TEST_P(SyncCitationTest, AnInterruptedImportKeepsWhatItStoredAndTheNextHotSyncTakesTheRest) {
  std::vector<HandheldCitation> citations;
  for (int i = 0; i < 5; ++i) citations.push_back(SampleCitation(i));
  // The third citation trips the trigger; the two before it are stored, and the two after it are
  // never tried.
  citations[2].tag = "FAILS";
  FailDatabaseOnTag("FAILS");
  auto report = Sync(citations);
  EXPECT_TRUE(Logged(report, "TarnwickCN returned: -8")) << Joined(report);
  // The database error is logged with a statement beside it.
  EXPECT_TRUE(Logged(report, "Tarnwick conduit: select * from citation where 1 = 0")) << Joined(report);
  // Two: the citations before the failing one.
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(HandheldCitations(), 5u);  // not finished: nothing is lost
  EXPECT_TRUE(QuarantineFiles(report).empty());

  StopFailing();
  // The same five records are offered again, as the handheld kept them.
  report = HotSync();
  EXPECT_TRUE(Logged(report, "OK Tarnwick")) << Joined(report);
  EXPECT_EQ(Count(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Rows(citations[i].book, citations[i].citation).size(), 1u) << i;
  // SampleCitation(0) is citation 1 of book 5000; it and the next one are skipped as stored.
  EXPECT_TRUE(Logged(report, "Tarnwick conduit: citation 1 of book 5000 already stored, skipped")) << Joined(report);
  EXPECT_EQ(HandheldCitations(), 0u);
}

// Six records, a good one at each end and four between that each fail differently; the four are
// copied whole to quarantine files in record order, and the run still ends well with the handheld
// emptied.
TEST_P(SyncCitationTest, BadAndRefusedRecordsAreSetAsideAndTheOthersStored) {
  RefuseLongTags();
  HandheldCitation refused = SampleCitation(2);
  // Thirteen characters, one past the 12 that RefuseLongTags allows.
  refused.tag = "THIRTEENCHARS";
  // PackCitation gives the raw record bytes, so records can be cut or built by hand.
  std::vector<uint8_t> unterminated = tw::test::PackCitation(SampleCitation(3));
  unterminated.resize(unterminated.size() - 3);  // the ink size and the last text's terminator
  HandheldCitation noDay = SampleCitation(4);
  noDay.citDate = 20261340;  // month 13: stored without its date, the citation would be lost
  const std::vector<std::vector<uint8_t>> records = {
      tw::test::PackCitation(SampleCitation(0)),
      {0, 0, 0, 1, 0, 0, 0x13, 0x88},  // too short for the layout
      tw::test::PackCitation(refused),
      unterminated,
      tw::test::PackCitation(noDay),
      tw::test::PackCitation(SampleCitation(1)),
  };
  // An image with no citations first; WriteRecords then writes the six raw records into its
  // citation database.
  tw::test::WriteHandheld(HandheldDir(), kUser, kUserId, {}, {}, {});
  tw::test::WriteRecords(HandheldDir(), tw::test::kCitationDb, records);
  auto report = HotSync();

  EXPECT_TRUE(Logged(report, "OK Tarnwick")) << Joined(report);
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(Rows(5000, 1).size(), 1u);
  EXPECT_EQ(Rows(5000, 2).size(), 1u);
  auto files = QuarantineFiles(report);
  ASSERT_EQ(files.size(), 4u) << Joined(report);
  // Quarantine files come in record order, so the i-th file holds the i-th bad record.
  const std::vector<uint8_t>* kept[] = {&records[1], &records[2], &records[3], &records[4]};
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].string());
    ASSERT_TRUE(std::filesystem::exists(files[i]));
    // Each file is exactly its record's size: the record is kept whole, not cut to the layout.
    EXPECT_EQ(std::filesystem::file_size(files[i]), kept[i]->size());
  }
  // The refused record is logged as a database error first.
  EXPECT_TRUE(Logged(report, "Tarnwick conduit: select * from citation where 1 = 0")) << Joined(report);
  // Four of six: every record except the two sample ones at the ends.
  EXPECT_TRUE(Logged(report, "Tarnwick conduit: 4 of 6 citation records set aside")) << Joined(report);
  // Nothing blocks the next HotSync: the handheld dropped every record.
  EXPECT_EQ(HandheldCitations(), 0u);
}

// When quarantine cannot be written, the good records are still stored, but no record leaves the
// handheld, because the bad one would be lost with it.
TEST_P(SyncCitationTest, ABadRecordThatCannotBeSetAsideKeepsTheCitationsOnTheHandheld) {
  // The quarantine folder's name is taken by a file: no record can be written there.
  std::filesystem::create_directories(temp / "data");
  { std::ofstream(temp / "data" / "hotsync-quarantine") << "in the way"; }
  const std::vector<std::vector<uint8_t>> records = {
      tw::test::PackCitation(SampleCitation(0)),
      {0, 0, 0, 1, 0, 0, 0x13, 0x88},  // too short for the layout
      tw::test::PackCitation(SampleCitation(1)),
  };
  tw::test::WriteHandheld(HandheldDir(), kUser, kUserId, {}, {}, {});
  tw::test::WriteRecords(HandheldDir(), tw::test::kCitationDb, records);
  auto report = HotSync();
  // Records are numbered from 0, so record 1 is the short one.
  EXPECT_NE(Joined(report).find("record 1 of Citation-Tarnwick could not be set aside"), std::string::npos)
      << Joined(report);
  // Both good citations are stored even though the bad one could not be set aside.
  EXPECT_EQ(Count(), 2);
  // The bad record exists nowhere else: the handheld keeps every record.
  EXPECT_EQ(HandheldCitations(), 3u);

  std::filesystem::remove(temp / "data" / "hotsync-quarantine");
  report = HotSync();
  // The second run sets the bad record aside; the good ones are offered again and skipped, so
  // Count stays 2.
  EXPECT_EQ(QuarantineFiles(report).size(), 1u) << Joined(report);
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(HandheldCitations(), 0u);
}

// A 2100-byte record, past the 2048-byte record buffer, must be kept whole rather than cut, while
// the records around it are still stored.
TEST_P(SyncCitationTest, ARecordLargerThanTheRecordBufferIsSetAsideWholeAndTheOthersStored) {
  HandheldCitation large = SampleCitation(1);
  large.remarks.clear();
  // The packed size without remarks is taken from 2100, so with one byte per 'r' the packed record
  // reaches exactly 2100 bytes.
  large.remarks.assign(2100 - tw::test::PackCitation(large).size(), 'r');
  const std::vector<std::vector<uint8_t>> records = {
      tw::test::PackCitation(SampleCitation(0)),
      tw::test::PackCitation(large),
      tw::test::PackCitation(SampleCitation(2)),
  };
  // Confirms that each 'r' added exactly one byte.
  ASSERT_EQ(records[1].size(), 2100u);
  tw::test::WriteHandheld(HandheldDir(), kUser, kUserId, {}, {}, {});
  tw::test::WriteRecords(HandheldDir(), tw::test::kCitationDb, records);

  // While it cannot be set aside it stays on the handheld, and so does every citation.
  std::filesystem::create_directories(temp / "data");
  { std::ofstream(temp / "data" / "hotsync-quarantine") << "in the way"; }
  auto report = HotSync();
  EXPECT_TRUE(Logged(report, "OK Tarnwick")) << Joined(report);
  EXPECT_NE(Joined(report).find("record 1 of Citation-Tarnwick could not be set aside"), std::string::npos)
      << Joined(report);
  EXPECT_EQ(Count(), 2) << "the citation after the large one is stored";
  // All three stay, since the large one could not be saved anywhere.
  EXPECT_EQ(HandheldCitations(), 3u);

  std::filesystem::remove(temp / "data" / "hotsync-quarantine");
  report = HotSync();
  EXPECT_TRUE(Logged(report, "OK Tarnwick")) << Joined(report);
  auto files = QuarantineFiles(report);
  ASSERT_EQ(files.size(), 1u) << Joined(report);
  EXPECT_TRUE(Logged(report, "Tarnwick conduit: record 1 of Citation-Tarnwick set aside in " + files[0].string() +
                                 ": its 2100 bytes pass the 2048-byte record buffer"))
      << Joined(report);
  EXPECT_TRUE(Logged(report, "Tarnwick conduit: 1 of 3 citation records set aside")) << Joined(report);
  // The quarantine file is byte for byte the 2100-byte record, not its first 2048 bytes.
  EXPECT_EQ(tw::test::ReadImage(files[0]), records[1]);
  EXPECT_EQ(Count(), 2);
  // The large citation is only set aside, never stored.
  EXPECT_EQ(Rows(SampleCitation(1).book, SampleCitation(1).citation).size(), 0u);
  EXPECT_EQ(HandheldCitations(), 0u);
}

// A citation table that cannot be opened stops the import before any record, and the handheld
// keeps both citations for the next run.
TEST_P(SyncCitationTest, ACitationTableThatCannotBeOpenedImportsAndFinishesNothing) {
  Exec("alter table citation rename to citation_away");
  auto report = Sync({SampleCitation(0), SampleCitation(1)});
  // The table is put back before the checks, so Count and the next HotSync can use it.
  Exec("alter table citation_away rename to citation");
  EXPECT_TRUE(Logged(report, "Tarnwick conduit: select * from citation where 1 = 0")) << Joined(report);
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(HandheldCitations(), 2u);

  // A plain HotSync offers the two records the handheld kept.
  report = HotSync();
  EXPECT_TRUE(Logged(report, "OK Tarnwick")) << Joined(report);
  EXPECT_EQ(Count(), 2);
  EXPECT_EQ(HandheldCitations(), 0u);
}

// With Debug set to 1, each citation is written to stderr field by field before it is stored; the
// checks match pieces of that trace exactly as printed.
TEST_P(SyncCitationTest, DebugShowsEachCitationInTheTraceBeforeItIsStored) {
  SetConduitValue("Debug", "dword:00000001");
  HandheldCitation plain = SampleCitation(1);
  plain.ownerSex = "";
  ::testing::internal::CaptureStderr();
  // The trace is captured from just before this HotSync until GetCapturedStderr.
  auto report = Sync({RichCitation(), plain});
  std::string trace = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(Logged(report, "OK Tarnwick")) << Joined(report);
  // The trace shows UniqueID as 0, not the handheld's 777777, and dates as day/month/two-digit
  // year: 01/03/26 for 2026-03-01.
  for (const char* part : {
           "] UniqueID: [0]\nBook: [4321]\nCitation: [17]\nAgencyID: [3]\nOfficerID: [41]\nStatus: [25]\n",
           "\nVoided: [1]\nOfficerResponse: [2]\nBookType=5, PostedSpeed=35, MeasuredSpeed=52, RoadType=3"
           "OperatorRace=4, ",
           "FollowUp=14OrigLocation=2015Observed 1st: [01/03/26 13:30:00], next: [02/03/26 09:00:05]\n"
           "Position: [N SIDE]\n",
           // Shown as the handheld gave it; the stored value is cut afterwards.
           "\nOwnerSex: [Female]\n",
           "\nPatrolZone: [Z9]\nInkControlSize: [7]\n",
       }) {
    EXPECT_NE(trace.find(part), std::string::npos) << part << "\n---\n" << trace;
  }
  // Text reads an empty string as "" and a Null as "Null", so the check after this one tells an
  // empty value from a missing one.
  EXPECT_EQ(Row(4321, 17)["ownersex"], "F");
  // An empty OwnerSex stays empty.
  EXPECT_EQ(Row(plain.book, plain.citation)["ownersex"], "");
}

// SampleCitation(4) is imported, then found through the broker's citation filter by book and
// number, and again by plate.
TEST_P(SyncCitationTest, TheCitationSearchFindsImportedCitations) {
  HandheldCitation c = SampleCitation(4);
  Sync({c});
  // Slots 4 and 5 carry the book and number, and slot 8 the plate in the second search; the other
  // slots keep the values given here.
  std::vector<Variant> keys = {Variant(""), Variant(""), Variant(0),  Variant(""),         Variant(c.book),
                               Variant(c.citation), Variant(""), Variant(""), Variant(""), Variant(""),
                               Variant(),   Variant(""), Variant(true), Variant(true)};
  Variant result = broker->Request(bkrCitation_Filter_Ex, keys);
  auto rs = result.as<ado::Recordset>();
  ASSERT_TRUE(rs) << result.TypeName();
  // Exactly one row: it is found, and one MoveNext reaches the end.
  ASSERT_FALSE(rs->Eof());
  EXPECT_EQ(rs->Fields("Tag").Value().toText(), c.tag);
  rs->MoveNext();
  EXPECT_TRUE(rs->Eof());

  // And by plate, the way a clerk looks a car up.
  keys[4] = Variant(0);
  // With book and number zeroed, the plate in slot 8 must still find the one citation.
  keys[5] = Variant(0);
  keys[8] = Variant(c.tag);
  rs = broker->Request(bkrCitation_Filter_Ex, keys).as<ado::Recordset>();
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->RecordCount(), 1);
}

// The file build, run as TarnwickCN on SQLite only, reads the older record layout and stores times
// of day on the day shown as 1899-12-30.
TEST_P(SyncCitationTest, TheFileBuildReadsTheOlderLayoutAndKeepsTimesOfDay) {
  if (!Sqlite()) GTEST_SKIP() << "the file build works on a database file";
  HandheldCitation c = RichCitation();
  c.obs2Date = -1;  // not observed
  c.obs2Time = -1;
  c.obs1Time = 0;   // taken: midnight
  tw::test::WriteHandheld(HandheldDir(), kUser, kUserId, {c}, {}, {}, tw::test::RecordLayout::Older);
  auto report = HotSync("TarnwickCN");
  EXPECT_TRUE(Logged(report, "OK Tarnwick")) << Joined(report);

  auto row = Row(4321, 17);
  // Unlike the newer import, obs1Time 0 is midnight, shown as the bare 1899-12-30; the paid,
  // reminder and court dates get 1899-12-30 instead of Null, no late-payment date is filled, and
  // RichCitation's 55 for the observed plate type arrives as Null.
  const std::map<std::string, std::string> expected = {
      {"obs1date", "2026-03-01"},        {"obs1time", "1899-12-30"},
      {"obs2date", "Null"},              {"obs2time", "Null"},
      {"citdate", "2026-03-03"},         {"cittime", "1899-12-30 14:15:23"},
      {"voiddate", "2026-03-04"},        {"ownerdob", "1975-04-12"},
      {"paiddate", "1899-12-30"},        {"reminderdate", "1899-12-30"},
      {"courtdate", "1899-12-30"},       {"voidreason", "0"},
      {"archived", "0"},                 {"origlocation", "2015"},
      {"platetypeidobserved", "Null"},   {"platetypeidauthority", "Null"},
      {"adminfee", "Null"},              {"latepaydate", "Null"},
      {"position", "N SIDE"},            {"ownersex", "F"},
      {"patrolzone", "Z9"},              {"tag", "ÄBC1234"},
  };
  for (const auto& [column, value] : expected) {
    SCOPED_TRACE(column);
    EXPECT_EQ(row[column], value);
  }
  EXPECT_EQ(HandheldCitations(), 0u);
}

// Instantiates every test once for each backend the fixture supports.
TARNWICK_CONDUIT_BACKENDS(SyncCitationTest);

}  // namespace
}  // namespace tw::conduit::test
