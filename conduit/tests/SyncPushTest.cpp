// The reference data push through the plug-in, on each backend: what a new handheld
// receives, how desktop changes reach it at the next HotSync, two handhelds with their own
// change rows, a row too long for a record, and a HotSync that ended between a handheld
// write and its change row. Handheld records are decoded from the .pdb files.
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/DateTime.h"
#include "common/Requests.h"
#include "common/Windows1252.h"
#include "conduit/tests/ConduitFixture.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/palm/HandheldFolder.h"
#include "platform/palm/PdbFile.h"
#include "tools/hotsync/HotSyncManager.h"

namespace tw::conduit::test {
namespace {

namespace fs = std::filesystem;

/// One kind of reference data: its handheld database, its change table and word, and its
/// record layout as the columns in record order with their encodings ("D" number, "W"
/// 16-bit number, "T" date, "S" text).
struct Kind {
  const char* db;
  const char* table;
  const char* changeTable;
  const char* word;
  std::vector<std::pair<const char*, char>> layout;
};

const Kind kOfficer{"Officer-Tarnwick", "officer", "hhmodofficer", "officer",
                    {{"UniqueID", 'D'},  {"AgencyID", 'D'},  {"AuthType0", 'D'}, {"AuthType1", 'D'}, {"AuthType2", 'D'},
                     {"AuthType3", 'D'}, {"AuthType4", 'D'}, {"AuthType5", 'D'}, {"AuthType6", 'D'}, {"AuthType7", 'D'},
                     {"AuthType8", 'D'}, {"AuthType9", 'D'}, {"Badge", 'S'},     {"LName", 'S'},     {"FName", 'S'},
                     {"MName", 'S'},     {"Password", 'S'}}};
const Kind kConfig{"Config-Tarnwick", "config", "hhmodconfig", "config",
                   {{"UniqueID", 'D'}, {"ConfigID", 'D'}, {"ElementID", 'D'}, {"ElementType", 'D'}, {"ElementLong", 'D'},
                    {"ElementDate", 'T'}, {"ElementText", 'S'}, {"ElementMemo", 'S'}, {"Descr", 'S'}}};
const Kind kOrdinance{"Ordinance-Tarnwick", "ordinance", "hhmodordinance", "ordinance",
                      {{"UniqueID", 'D'}, {"JurisdictionID", 'D'}, {"EffectiveDate1", 'T'}, {"EffectiveDate2", 'T'},
                       {"AllorPick", 'D'}, {"EarlyAmt", 'D'}, {"SetAmt", 'D'}, {"CourtAmt", 'D'}, {"OrdinanceNo", 'S'},
                       {"Section", 'S'}, {"SubSection", 'S'}, {"Descr", 'S'}, {"Synopsis", 'S'},
                       {"FineAllocGroup", 'S'}, {"CourtAllocGroup", 'S'}, {"OrdinancePrint", 'S'}}};
const Kind kPlate{"Plate-Tarnwick", "plate", "hhmodplate", "plate",
                  {{"UniqueID", 'D'},    {"Status", 'W'},      {"StateID", 'D'},     {"PlateTypeID", 'D'},
                   {"Tag", 'S'},         {"OwnerLName", 'S'},  {"OwnerFName", 'S'},  {"OwnerAddr1", 'S'},
                   {"OwnerAddr2", 'S'},  {"OwnerCity", 'S'},   {"OwnerState", 'S'},  {"OwnerPostal", 'S'},
                   {"OwnerPhone1", 'S'}, {"OwnerFax", 'S'},    {"OwnerEmail", 'S'},  {"Make", 'S'},
                   {"Model", 'S'},       {"Year", 'S'},        {"Color", 'S'},       {"DistMark", 'S'},
                   {"Message", 'S'}}};
const Kind* const kKinds[] = {&kOfficer, &kConfig, &kOrdinance, &kPlate};

/// The plate record of TarnwickCN, the file-database build: no PlateTypeID.
Kind OlderPlate() {
  Kind kind = kPlate;
  kind.layout.erase(kind.layout.begin() + 3);
  return kind;
}

/// A record's fields as texts, keyed by the desktop UniqueID (its first field).
using Rows = std::map<int32_t, std::vector<std::string>>;

/// A handheld record: its identifier and fields.
struct HandheldRecord {
  uint32_t id;
  std::vector<std::string> fields;
};

uint32_t Be32(const std::vector<uint8_t>& d, size_t at) {
  return (uint32_t(d.at(at)) << 24) | (uint32_t(d.at(at + 1)) << 16) | (uint32_t(d.at(at + 2)) << 8) |
         uint32_t(d.at(at + 3));
}

/// Decodes a record by the layout; fails the test when it does not end with its last text.
std::vector<std::string> Decode(const Kind& kind, const std::vector<uint8_t>& data) {
  std::vector<std::string> fields;
  size_t at = 0;
  for (const auto& [column, type] : kind.layout) {
    if (type == 'W') {
      fields.push_back(std::to_string((uint32_t(data.at(at)) << 8) | data.at(at + 1)));
      at += 2;
    } else if (type == 'S') {
      size_t end = at;
      while (end < data.size() && data[end] != 0) ++end;
      EXPECT_LT(end, data.size()) << column << " has no terminator";
      fields.push_back(Windows1252ToUtf8(std::string(data.begin() + at, data.begin() + end)));
      at = end + 1;
    } else {
      fields.push_back(std::to_string(static_cast<int32_t>(Be32(data, at))));
      at += 4;
    }
  }
  EXPECT_EQ(at, data.size()) << kind.db << " record longer than its layout";
  return fields;
}

class SyncPushTest : public ConduitTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ConduitTest::SetUp());
    handheldNumber = AddHandheld("north");
    Handheld().setUser("north", 7001);
  }

  void Exec(const std::string& sql) { Db()->Execute(sql); }


  /// Adds a row and answers its UniqueID.
  int32_t Insert(const std::string& table, const std::string& columns, const std::string& values) {
    Exec("INSERT INTO " + table + " (" + columns + ") VALUES (" + values + ")");
    return Number("SELECT max(UniqueID) FROM " + table);
  }

  int32_t AddOfficer(const std::string& badge, const std::string& last, const std::string& password,
                     int deleted = 0) {
    return Insert("officer",
                  "AgencyID, Badge, FName, LName, MName, Password, DeletedRecord, AuthType0, AuthType3, AuthType9",
                  "3, '" + badge + "', 'Ann', '" + last + "', NULL, '" + password + "', " + std::to_string(deleted) +
                      ", 1, 70000, -2");
  }
  int32_t AddConfig(int configId, int elementId, const std::string& text, const std::string& memo, int deleted = 0) {
    return Insert("config", "ConfigID, ElementID, ElementType, ElementText, ElementMemo, ElementLong, ElementDate, "
                            "Descr, DeletedRecord",
                  std::to_string(configId) + ", " + std::to_string(elementId) + ", 1, '" + text + "', '" + memo +
                      "', 42, '2025-12-31', 'Test', " + std::to_string(deleted));
  }
  int32_t AddOrdinance(const std::string& number, const std::string& until, int deleted = 0) {
    return Insert("ordinance",
                  "JurisdictionID, OrdinanceNo, Section, SubSection, Descr, FullText, Synopsis, EffectiveDate1, "
                  "EffectiveDate2, AllorPick, EarlyAmt, SetAmt, CourtAmt, FineAllocGroup, CourtAllocGroup, "
                  "DeletedRecord, OrdinancePrint",
                  "2, '" + number + "', '10', 'a', 'No parking', 'Long text', 'Parked where not allowed', "
                  "'2020-01-01', " + until + ", 1, 250000, 400000, 150000, 'FINE', 'COURT', " +
                      std::to_string(deleted) + ", 'Print " + number + "'");
  }
  int32_t AddPlate(const std::string& tag, const std::string& owner, int deleted = 0) {
    return Insert("plate",
                  "StateID, Tag, Status, Expires, OwnerFName, OwnerMName, OwnerLName, OwnerAddr1, OwnerCity, "
                  "OwnerState, OwnerPostal, OwnerPhone1, Make, Model, Year, Color, Message, DeletedRecord, "
                  "PlateTypeID",
                  "14, '" + tag + "', 70001, '2027-01-01', 'Bo', 'X', '" + owner +
                      "', '1 Main St', 'Springfield', 'IL', '62701', '555-0100', 'Ford', 'Focus', '2019', 'Red', "
                      "'Scofflaw', " + std::to_string(deleted) + ", 5");
  }

  /// The desktop's rows as the handheld should hold them.
  Rows DesktopRows(const Kind& kind, const std::string& where) {
    std::string columns;
    for (const auto& [column, type] : kind.layout) columns += std::string(columns.empty() ? "" : ", ") + column;
    auto rs = ado::Recordset::Create();
    rs->Open("SELECT " + columns + " FROM " + kind.table + " WHERE " + where, Db());
    Rows rows;
    for (; !rs->Eof(); rs->MoveNext()) {
      std::vector<std::string> fields;
      for (size_t i = 0; i < kind.layout.size(); ++i) {
        const Variant& v = rs->Fields(static_cast<int32_t>(i)).Value();
        switch (kind.layout[i].second) {
          // The handheld's texts are Windows-1252: a character without a byte there is "?".
          case 'S': fields.push_back(v.isNull() ? "" : Windows1252ToUtf8(Utf8ToWindows1252(v.toText()))); break;
          case 'T': {
            if (v.isNull()) {
              fields.push_back("0");
            } else {
              const DateParts p = SplitDate(v.toDate());
              fields.push_back(std::to_string(p.year * 10000 + p.month * 100 + p.day));
            }
            break;
          }
          case 'W': fields.push_back(v.isNull() ? "0" : std::to_string(uint16_t(v.toLong()))); break;
          default: fields.push_back(v.isNull() ? "0" : std::to_string(v.toLong())); break;
        }
      }
      rows[std::stoi(fields[0])] = fields;
    }
    return rows;
  }

  std::vector<HandheldRecord> HandheldRecords(const Kind& kind, const fs::path& dir) {
    palm::HandheldFolder folder(dir);
    auto file = folder.findDatabase(kind.db);
    if (!file) return {};
    palm::PdbFile db = palm::PdbFile::load(*file);
    std::vector<HandheldRecord> records;
    for (const palm::PdbRecord& r : db.records) records.push_back({r.uniqueId, Decode(kind, r.data)});
    return records;
  }
  std::vector<HandheldRecord> HandheldRecords(const Kind& kind) { return HandheldRecords(kind, HandheldDir()); }

  /// The handheld's records by desktop UniqueID; fails the test when one is there twice.
  Rows HandheldRows(const Kind& kind, const fs::path& dir) {
    Rows rows;
    for (const HandheldRecord& r : HandheldRecords(kind, dir))
      EXPECT_TRUE(rows.emplace(std::stoi(r.fields[0]), r.fields).second) << kind.db << " holds " << r.fields[0] << " twice";
    return rows;
  }
  Rows HandheldRows(const Kind& kind) { return HandheldRows(kind, HandheldDir()); }

  struct ChangeRow {
    std::string tabl;
    uint32_t hhuid;
    int modi, del;
  };
  /// A handheld's change rows by PCUID.
  std::map<int32_t, ChangeRow> ChangeRows(const Kind& kind, int32_t handheld) {
    auto rs = ado::Recordset::Create();
    rs->Open(std::string("SELECT PCUID, Tabl, HHUID, ModiAttrib, DelAttrib FROM ") + kind.changeTable +
                 " WHERE HandHeldID = " + std::to_string(handheld),
             Db());
    std::map<int32_t, ChangeRow> rows;
    for (; !rs->Eof(); rs->MoveNext())
      rows[rs->Fields(0).Value().toLong()] = {rs->Fields(1).Value().toText(),
                                              static_cast<uint32_t>(rs->Fields(2).Value().toLong()),
                                              rs->Fields(3).Value().toLong(), rs->Fields(4).Value().toLong()};
    return rows;
  }

  /// The handheld holds exactly `expected`, and a clean change row names each record.
  void ExpectInStep(const Kind& kind, const Rows& expected, const fs::path& dir, int32_t handheld) {
    SCOPED_TRACE(kind.db);
    EXPECT_EQ(HandheldRows(kind, dir), expected);
    const auto changes = ChangeRows(kind, handheld);
    for (const HandheldRecord& r : HandheldRecords(kind, dir)) {
      const int32_t pcuid = std::stoi(r.fields[0]);
      auto it = changes.find(pcuid);
      ASSERT_NE(it, changes.end()) << "no change row for " << pcuid;
      EXPECT_EQ(it->second.tabl, kind.word);
      EXPECT_EQ(it->second.hhuid, r.id) << pcuid;
      EXPECT_EQ(it->second.modi, 0) << pcuid;
      EXPECT_EQ(it->second.del, 0) << pcuid;
    }
  }
  void ExpectInStep(const Kind& kind, const Rows& expected) {
    ExpectInStep(kind, expected, HandheldDir(), handheldNumber);
  }

  /// What a handheld in step with the desktop holds: live rows, and of the ordinances those
  /// in force on the test's day (2026-03-10).
  static std::string Live(const Kind& kind) {
    std::string where = "DeletedRecord <> 1";
    if (&kind == &kOrdinance) where += " AND (EffectiveDate2 IS NULL OR EffectiveDate2 > '2026-03-10 09:30:00')";
    return where;
  }

  void Flag(int32_t request, const char* word, int32_t uniqueId) {
    broker->Request(request, {Variant(word), Variant(uniqueId)});
  }

  /// The reference data of most tests: two live officers and a retired one, two added
  /// configuration elements (one deleted) besides the seeded ones, ordinances in force,
  /// open-ended, expired and deleted, and plates live and deleted.
  void AddReferenceData() {
    officerA = AddOfficer("101", "Smith", "s3cret-one");
    officerB = AddOfficer("102", "\xC5\x81ukasz", "s3cret-two");  // "Ł" has no Windows-1252 byte
    AddOfficer("103", "Gone", "s3cret-three", 1);
    configA = AddConfig(2000, 9001, "Main St & 1st", "A memo");
    AddConfig(2000, 9002, "Removed", "", 1);
    ordinanceCurrent = AddOrdinance("10-1", "'2027-01-01'");
    ordinanceOpen = AddOrdinance("10-2", "NULL");
    AddOrdinance("10-3", "'2026-03-01'");
    AddOrdinance("10-4", "NULL", 1);
    plateA = AddPlate("ABC123", "Jones");
    plateB = AddPlate("XYZ789", "M\xC3\xBCller");  // "ü" is in Windows-1252
    AddPlate("OLD001", "Former", 1);
  }

  int32_t handheldNumber = 0;
  int32_t officerA = 0, officerB = 0, configA = 0, ordinanceCurrent = 0, ordinanceOpen = 0, plateA = 0, plateB = 0;
};

TEST_P(SyncPushTest, ANewHandheldGetsEveryLiveRowWithAChangeRow) {
  AddReferenceData();
  const auto report = HotSync();
  for (const Kind* kind : kKinds) ExpectInStep(*kind, DesktopRows(*kind, Live(*kind)));

  // The expired and the deleted rows stayed behind; the seeded configuration went along.
  EXPECT_EQ(HandheldRows(kOrdinance).size(), 2u);
  EXPECT_EQ(HandheldRows(kOfficer).size(), 2u);
  EXPECT_GT(HandheldRows(kConfig).size(), 40u);
  EXPECT_EQ(HandheldRows(kOfficer).at(officerB)[13], "?ukasz");
  EXPECT_EQ(HandheldRows(kPlate).at(plateB)[5], "M\xC3\xBCller");

  // Passwords travel in the record and nowhere else; the lost character is logged.
  EXPECT_EQ(HandheldRows(kOfficer).at(officerA)[16], "s3cret-one");
  const auto log = LogTexts(report);
  for (const std::string& line : log) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
  const std::string lossy = "Tarnwick conduit: officer " + std::to_string(officerB) +
                            ": a character with no Windows-1252 form was sent as \"?\"";
  EXPECT_EQ(std::count(log.begin(), log.end(), lossy), 1) << ::testing::PrintToString(log);
  for (const std::string& line : log) EXPECT_EQ(line.find("Source: "), std::string::npos) << line;
}

TEST_P(SyncPushTest, DesktopChangesReachTheHandheldAtTheNextHotSync) {
  AddReferenceData();
  const int32_t ordinanceExpiring = AddOrdinance("10-5", "'2026-12-31'");
  HotSync();
  const auto firstOfficers = HandheldRecords(kOfficer);
  const uint32_t officerRecord = ChangeRows(kOfficer, handheldNumber).at(officerA).hhuid;
  const uint32_t plateRecord = ChangeRows(kPlate, handheldNumber).at(plateA).hhuid;

  // The desktop's editors: an officer renamed, a plate deleted, a configuration element
  // removed outright, an ordinance expired; and an officer added.
  Exec("UPDATE officer SET LName = 'Smythe', Password = 'n3w-pass' WHERE UniqueID = " + std::to_string(officerA));
  Flag(bkrMod_Change, "Officer", officerA);
  Exec("UPDATE plate SET DeletedRecord = 1 WHERE UniqueID = " + std::to_string(plateA));
  Flag(bkrMod_Delete, "Plate", plateA);
  Exec("DELETE FROM config WHERE UniqueID = " + std::to_string(configA));
  Flag(bkrMod_Delete, "Config", configA);
  Exec("UPDATE ordinance SET EffectiveDate2 = '2026-03-09' WHERE UniqueID = " + std::to_string(ordinanceExpiring));
  Flag(bkrMod_Change, "Ordinance", ordinanceExpiring);
  const int32_t officerC = AddOfficer("104", "Newman", "s3cret-four");

  const auto report = HotSync();
  for (const std::string& line : LogTexts(report)) EXPECT_EQ(line.find("Source: "), std::string::npos) << line;

  // Officers: the renamed one under its old record identifier, the new one added.
  ExpectInStep(kOfficer, DesktopRows(kOfficer, Live(kOfficer)));
  EXPECT_EQ(ChangeRows(kOfficer, handheldNumber).at(officerA).hhuid, officerRecord);
  EXPECT_EQ(HandheldRows(kOfficer).at(officerA)[13], "Smythe");
  EXPECT_TRUE(HandheldRows(kOfficer).count(officerC));
  EXPECT_EQ(HandheldRecords(kOfficer).size(), firstOfficers.size() + 1);

  // The deleted plate and the removed element are gone; their change rows say so and are
  // not taken up again.
  ExpectInStep(kPlate, DesktopRows(kPlate, Live(kPlate)));
  const ChangeRow plateChange = ChangeRows(kPlate, handheldNumber).at(plateA);
  EXPECT_EQ(plateChange.hhuid, plateRecord);
  EXPECT_EQ(plateChange.modi, 0);
  EXPECT_EQ(plateChange.del, 1);
  ExpectInStep(kConfig, DesktopRows(kConfig, Live(kConfig)));
  EXPECT_FALSE(HandheldRows(kConfig).count(configA));
  const ChangeRow configChange = ChangeRows(kConfig, handheldNumber).at(configA);
  EXPECT_EQ(configChange.modi, 0);
  EXPECT_EQ(configChange.del, 1);

  // The expired ordinance was flagged, so the handheld has its new end date; an ordinance
  // that expired without a flag is neither sent nor deleted.
  const Rows ordinances = HandheldRows(kOrdinance);
  EXPECT_EQ(ordinances.at(ordinanceExpiring)[3], "20260309");
  Rows expected = DesktopRows(kOrdinance, Live(kOrdinance));
  expected[ordinanceExpiring] = DesktopRows(kOrdinance, "UniqueID = " + std::to_string(ordinanceExpiring)).at(ordinanceExpiring);
  ExpectInStep(kOrdinance, expected);

  // A third HotSync finds nothing to do.
  const auto before = HandheldRecords(kPlate);
  HotSync();
  ExpectInStep(kPlate, DesktopRows(kPlate, Live(kPlate)));
  EXPECT_EQ(HandheldRecords(kPlate).size(), before.size());
  EXPECT_EQ(ChangeRows(kPlate, handheldNumber).at(plateA).del, 1);
}

TEST_P(SyncPushTest, TwoHandheldsEachClearTheirOwnFlags) {
  AddReferenceData();
  // A second unit. Record identifiers differ between units (the change tables hold each
  // (word, desktop row, record) once over all handhelds): its databases start from a seed
  // of their own.
  const fs::path southDir = HandheldDir().parent_path() / "south";
  palm::HandheldFolder south(southDir);
  south.setUser("south", 7002);
  for (const Kind* kind : kKinds) {
    palm::PdbFile db = palm::PdbFile::create(kind->db, palm::fourCC("DATA"), palm::fourCC("QTKW"), 0);
    db.uniqueIdSeed = 0x400000;
    db.save(south.pathForNewDatabase(kind->db));
  }
  const int32_t southNumber = AddHandheld("south");
  auto syncSouth = [&] {
    hotsync::HotSyncOptions options;
    options.handheld = southDir;
    options.conduits = {PluginPath("TarnwickCNodbc")};
    options.echoProgress = false;
    return hotsync::RunHotSync(options);
  };
  HotSync();
  syncSouth();

  Exec("UPDATE officer SET FName = 'Anne' WHERE UniqueID = " + std::to_string(officerA));
  Flag(bkrMod_Change, "Officer", officerA);
  EXPECT_EQ(ChangeRows(kOfficer, handheldNumber).at(officerA).modi, 1);
  EXPECT_EQ(ChangeRows(kOfficer, southNumber).at(officerA).modi, 1);

  HotSync();
  EXPECT_EQ(ChangeRows(kOfficer, handheldNumber).at(officerA).modi, 0);
  EXPECT_EQ(ChangeRows(kOfficer, southNumber).at(officerA).modi, 1);
  EXPECT_EQ(HandheldRows(kOfficer).at(officerA)[14], "Anne");
  EXPECT_EQ(HandheldRows(kOfficer, southDir).at(officerA)[14], "Ann");

  syncSouth();
  for (const Kind* kind : kKinds) {
    ExpectInStep(*kind, DesktopRows(*kind, Live(*kind)), HandheldDir(), handheldNumber);
    ExpectInStep(*kind, DesktopRows(*kind, Live(*kind)), southDir, southNumber);
  }
}

TEST_P(SyncPushTest, ARowTooLongForARecordIsLoggedAndLeftForLater) {
  AddReferenceData();
  const int32_t oversized = AddConfig(2000, 9003, "Long memo", std::string(2100, 'm'));
  const auto report = HotSync();
  const std::string line = "Tarnwick conduit: config " + std::to_string(oversized) +
                           " not sent: its record would pass 2048 bytes";
  const auto log = LogTexts(report);
  EXPECT_EQ(std::count(log.begin(), log.end(), line), 1) << ::testing::PrintToString(log);
  // The step went on: everything else arrived, the long row has no change row.
  ExpectInStep(kConfig, DesktopRows(kConfig, Live(kConfig) + " AND UniqueID <> " + std::to_string(oversized)));
  ExpectInStep(kPlate, DesktopRows(kPlate, Live(kPlate)));
  EXPECT_FALSE(ChangeRows(kConfig, handheldNumber).count(oversized));

  // Shortened on the desktop, it goes at the next HotSync as a row never sent.
  Exec("UPDATE config SET ElementMemo = 'short now' WHERE UniqueID = " + std::to_string(oversized));
  HotSync();
  ExpectInStep(kConfig, DesktopRows(kConfig, Live(kConfig)));
}

TEST_P(SyncPushTest, ARecordWhoseChangeRowWasNotStoredIsNotSentAgainAsNew) {
  AddReferenceData();
  const int32_t plateC = AddPlate("MMM555", "Refused");  // between the two others by Tag
  // The database refuses the change row of one plate once.
  if (database.backend() == ado::Backend::SQLite) {
    Exec("CREATE TRIGGER refuse BEFORE INSERT ON hhmodplate WHEN NEW.PCUID = " + std::to_string(plateC) +
         " BEGIN SELECT RAISE(ABORT, 'refused'); END");
  } else {
    Exec("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN IF NEW.pcuid = " + std::to_string(plateC) +
         " THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql");
    Exec("CREATE TRIGGER refuse BEFORE INSERT ON hhmodplate FOR EACH ROW EXECUTE FUNCTION refuse()");
  }
  const auto failed = HotSync();
  const auto log = LogTexts(failed);
  EXPECT_EQ(std::count(log.begin(), log.end(), "TarnwickCN returned: -8"), 1) << ::testing::PrintToString(log);
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
    return l.rfind("Tarnwick conduit: insert into hhmodplate", 0) == 0;
  })) << ::testing::PrintToString(log);
  // The refused plate reached the handheld before its change row failed.
  EXPECT_TRUE(HandheldRows(kPlate).count(plateC));

  Exec("DROP TRIGGER refuse" + std::string(database.backend() == ado::Backend::SQLite ? "" : " ON hhmodplate"));
  HotSync();
  for (const Kind* kind : kKinds) ExpectInStep(*kind, DesktopRows(*kind, Live(*kind)));
}

TEST_P(SyncPushTest, TheFileDatabaseBuildSendsItsOwnPlateLayoutAndEveryLiveOrdinance) {
  if (database.backend() != ado::Backend::SQLite) GTEST_SKIP() << "TarnwickCN opens a database file";
  AddReferenceData();
  const auto report = HotSync("TarnwickCN");
  for (const std::string& line : LogTexts(report)) EXPECT_EQ(line.find("Source: "), std::string::npos) << line;
  const Kind older = OlderPlate();
  ExpectInStep(older, DesktopRows(older, Live(older)));
  // Expired ordinances go too: this build knows no end date condition.
  ExpectInStep(kOrdinance, DesktopRows(kOrdinance, "DeletedRecord <> 1"));
  EXPECT_EQ(HandheldRows(kOrdinance).size(), 3u);
  ExpectInStep(kOfficer, DesktopRows(kOfficer, Live(kOfficer)));
  ExpectInStep(kConfig, DesktopRows(kConfig, Live(kConfig)));
}

TARNWICK_CONDUIT_BACKENDS(SyncPushTest);

}  // namespace
}  // namespace tw::conduit::test
