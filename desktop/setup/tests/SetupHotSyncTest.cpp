// From the setup editors to the handheld, on each backend: a handheld that holds the officers,
// ordinances and plates after its HotSync has one of each changed and one of each deleted from
// the keyboard in the editors, and its next HotSync through the real conduit plug-in brings the
// changed records under their old record identifiers and removes the deleted ones.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>

#include "common/Enums.h"
#include "common/MessageBox.h"
#include "common/Windows1252.h"
#include "desktop/setup/frmOPPlates.h"
#include "desktop/setup/frmSUOfficers.h"
#include "desktop/setup/frmSUOrdinances.h"
#include "desktop/setup/tests/HandheldScreenFixture.h"
#include "desktop/setup/tests/SetupScreenTest.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/frmMain.h"
#include "platform/ado/Recordset.h"
#include "platform/palm/HandheldFolder.h"
#include "platform/palm/PdbFile.h"
#include "testsupport/HandheldGenerator.h"
#include "tools/hotsync/HotSyncManager.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

/// A handheld database and its record layout, one letter a field: "L" a 32-bit number or date,
/// "W" a 16-bit number, "S" a zero-ended Windows-1252 text.
struct HandheldTable {
  const char* db;
  const char* layout;
};
const HandheldTable kOfficers{"Officer-Tarnwick", "LLLLLLLLLLLLSSSSS"};          // Badge 12, LName 13
const HandheldTable kOrdinances{"Ordinance-Tarnwick", "LLLLLLLLSSSSSSSS"};       // SetAmt 6, Descr 11
const HandheldTable kPlates{"Plate-Tarnwick", "LWLLSSSSSSSSSSSSSSSSS"};          // Tag 4, Make 15

/// A record on the handheld: its record identifier and its fields as texts.
struct Record {
  uint32_t id = 0;
  std::vector<std::string> fields;
};
/// The handheld's records of one database by desktop UniqueID (the first field).
using Records = std::map<int32_t, Record>;

Record Decode(const HandheldTable& table, const palm::PdbRecord& record) {
  const std::vector<uint8_t>& d = record.data;
  Record out{record.uniqueId, {}};
  size_t at = 0;
  for (const char* kind = table.layout; *kind; ++kind) {
    if (*kind == 'S') {
      size_t end = at;
      while (end < d.size() && d[end] != 0) ++end;
      EXPECT_LT(end, d.size()) << table.db << ": a text without its end";
      out.fields.push_back(Windows1252ToUtf8(std::string(d.begin() + long(at), d.begin() + long(end))));
      at = end + 1;
    } else {
      const size_t size = *kind == 'W' ? 2 : 4;
      uint32_t value = 0;
      for (size_t i = 0; i < size; ++i) value = (value << 8) | d.at(at + i);
      out.fields.push_back(std::to_string(static_cast<int32_t>(value)));
      at += size;
    }
  }
  EXPECT_EQ(at, d.size()) << table.db << ": the record is not of its layout";
  return out;
}

class SetupHotSyncTest : public SetupScreenTest {
 protected:
  void SetUp() override {
    SetupScreenTest::SetUp();
    pc = std::make_unique<HandheldPC>(temp.path());
    PointTheConduitAt(database);
    Exec("INSERT INTO config (ConfigID, ElementID, ElementType, ElementText, Descr, DeletedRecord) VALUES "
         "(600, 1, 1, 'CITY PD', 'Agency Code', 0), (601, 1, 1, 'CITY', 'CITY', 0), "
         "(602, 1, 1, 'MA', 'Massachusetts', 0)");
    const std::string agency = Id("SELECT UniqueID FROM config WHERE ConfigID = 600");
    const std::string city = Id("SELECT UniqueID FROM config WHERE ConfigID = 601");
    const std::string ma = Id("SELECT UniqueID FROM config WHERE ConfigID = 602");
    Exec("INSERT INTO officer (AgencyID, Badge, FName, MName, LName, Password, UserLevel, AuthType0, DeletedRecord) "
         "VALUES (" + agency + ", '101', 'ANN', '', 'LEE', 'ANNPW', 1, 1, 0), (" + agency +
         ", '102', 'BOB', 'J', 'RAY', 'BOBPW', 1, 2, 0)");
    Exec("INSERT INTO ordinance (JurisdictionID, OrdinanceNo, Section, SubSection, Descr, OrdinancePrint, FullText, "
         "Synopsis, EffectiveDate1, EffectiveDate2, EarlyAmt, SetAmt, CourtAmt, AdminFee, NextDate, NextEarlyAmt, "
         "NextSetAmt, NextCourtAmt, NextAdminFee, FineAllocGroup, CourtAllocGroup, DeletedRecord) VALUES (" + city +
         ", '10-1', 'A', '1', 'EXPIRED METER', '10-1', 'Full', 'Meter ran out', '2004-01-01', NULL, 150000, "
         "250000, 0, 0, NULL, 0, 0, 0, 0, 'PAYCASH', 'ADMINFEE', 0), (" + city +
         ", '10-2', 'B', '', 'HYDRANT', '10-2', '', 'Blocked hydrant', '2003-01-01', NULL, 0, 500000, 0, 0, NULL, "
         "0, 0, 0, 0, 'PAYCASH', 'PAYCASH', 0)");
    Exec("INSERT INTO plate (StateID, Tag, Status, OwnerFName, OwnerLName, Make, Model, Year, Color, Message, "
         "DeletedRecord) VALUES (" + ma + ", 'ABC123', 0, 'ANN', 'LEE', 'FORD', 'T', '1927', 'BLACK', 'Tow', 0), (" +
         ma + ", 'XYZ789', 0, 'BOB', 'RAY', 'AUDI', 'A4', '2001', 'RED', '', 0)");
    Exec("INSERT INTO book (Book, SeqFrom, SeqThru, HighestSeq, LastHandheldID, PrimaryReserve, AgencyID, "
         "DeletedRecord) VALUES (9001, 1, 50, 0, 0, 0, 0, 0), (9002, 51, 100, 0, 0, 0, 0, 0)");
    auto rs = ado::Recordset::Create();
    rs->Open("select * from handheld where 1 = 0", db(), ado::adOpenStatic, ado::adLockOptimistic);
    rs->AddNew();
    rs->Fields("HandheldID").setValue(Variant("north"));
    rs->Fields("DeletedRecord").setValue(Variant(int16_t{0}));
    rs->Update();
    WriteHandheld(Handheld(), "north", 7001, {}, {}, {});
  }
  void TearDown() override {
    pc.reset();
    SetupScreenTest::TearDown();
  }

  fs::path Handheld() const { return temp.path() / "handheld"; }
  std::string Id(const std::string& sql) { return Rows(sql).at(0); }
  int32_t UniqueId(const std::string& sql) { return std::stoi(Id(sql)); }

  /// One HotSync of the handheld through the built conduit plug-in; fails the test unless it
  /// ends well.
  void HotSync() {
    hotsync::HotSyncOptions options;
    options.handheld = Handheld();
    options.conduits = {BuiltFolder() / "TarnwickCNodbc.so"};
    options.echoProgress = false;
    const hotsync::HotSyncReport report = hotsync::RunHotSync(options);
    ASSERT_EQ(report.conduits.size(), 1u);
    ASSERT_EQ(report.exitStatus(), hotsync::kExitDone) << report.resultLine();
  }
  Records OnHandheld(const HandheldTable& table) {
    Records records;
    palm::HandheldFolder folder(Handheld());
    auto file = folder.findDatabase(table.db);
    EXPECT_TRUE(file) << table.db << " is not on the handheld";
    if (!file) return records;
    for (const palm::PdbRecord& r : palm::PdbFile::load(*file).records) {
      Record record = Decode(table, r);
      const int32_t key = std::stoi(record.fields.at(0));
      EXPECT_TRUE(records.emplace(key, record).second) << table.db << " holds " << key << " twice";
    }
    return records;
  }

  /// The handheld's `table` now holds `changed` under its record identifier of `before` with
  /// the given fields, no longer holds `gone`, and otherwise the records of `before` and
  /// `added` new ones.
  void ExpectChangedAndGone(const HandheldTable& table, const Records& before, int32_t changed,
                            const std::vector<std::pair<size_t, std::string>>& fields, int32_t gone,
                            size_t added = 0) {
    SCOPED_TRACE(table.db);
    const Records after = OnHandheld(table);
    ASSERT_TRUE(after.count(changed)) << changed;
    for (const auto& [at, text] : fields) EXPECT_EQ(after.at(changed).fields.at(at), text) << "field " << at;
    EXPECT_EQ(after.at(changed).id, before.at(changed).id);
    EXPECT_FALSE(after.count(gone)) << gone;
    EXPECT_EQ(after.size(), before.size() - 1 + added);
    for (const auto& [key, record] : before)
      if (key != changed && key != gone) EXPECT_TRUE(after.count(key) && after.at(key).fields == record.fields) << key;
  }

  /// Runs a record command of the Edit menu as the clerk's key or click does; fails the test
  /// when the menu has it off.
  void Command(const char* word) {
    auto* item = main->findChild<QAction*>(QStringLiteral("mnuEdit") + QString::fromLatin1(word));
    ASSERT_NE(item, nullptr) << word;
    ASSERT_TRUE(item->isEnabled()) << word << " is off; on: " << Commands();
    item->trigger();
  }
  /// Picks the list row whose first columns read `keys` and opens it.
  void Open(int32_t mode, const char* list, const std::vector<QString>& keys) {
    auto* tree = Control<QTreeWidget>(mode, list);
    ASSERT_NE(tree, nullptr);
    QTreeWidgetItem* found = nullptr;
    for (int r = 0; r < tree->topLevelItemCount(); ++r) {
      QTreeWidgetItem* row = tree->topLevelItem(r);
      bool match = true;
      for (size_t c = 0; c < keys.size(); ++c) match = match && row->text(int(c)).trimmed() == keys[c];
      if (match) found = row;
    }
    ASSERT_NE(found, nullptr) << keys.front().toStdString();
    tree->setCurrentItem(found);
    Modes().GetModeForm(mode)->NotifyMenu(QStringLiteral("Open"));
  }
  void Choose(int32_t mode, const char* combo, const QString& entry) {
    auto* box = Control<QComboBox>(mode, combo);
    const int at = box->findText(entry);
    ASSERT_GE(at, 0) << entry.toStdString();
    box->setFocus();
    box->setCurrentIndex(at);
    emit box->activated(at);
  }
  /// Types into a box of the open record and saves it with the Save command.
  void ChangeAndSave(int32_t mode, const std::vector<std::pair<const char*, QString>>& typed) {
    for (const auto& [box, text] : typed) Type(Control<QLineEdit>(mode, box), text);
    ASSERT_NO_FATAL_FAILURE(Command("Save"));
    EXPECT_EQ(Commands().find("Save"), std::string::npos) << "still modified after the save";
  }
  /// Deletes the open record with the Delete command, answering its question Yes.
  void DeleteOpen() {
    ScriptedUser asked{{"Are you sure you wish to delete this", vbYes}};
    ASSERT_NO_FATAL_FAILURE(Command("Delete"));
    EXPECT_EQ(asked.shown(0).title, "Confirm Delete");
  }

  std::unique_ptr<HandheldPC> pc;
};

TEST_P(SetupHotSyncTest, ChangesAndDeletesFromTheEditorsReachTheHandheldAtItsNextHotSync) {
  const int32_t lee = UniqueId("SELECT UniqueID FROM officer WHERE Badge = '101'");
  const int32_t ray = UniqueId("SELECT UniqueID FROM officer WHERE Badge = '102'");
  const int32_t meter = UniqueId("SELECT UniqueID FROM ordinance WHERE OrdinanceNo = '10-1'");
  const int32_t hydrant = UniqueId("SELECT UniqueID FROM ordinance WHERE OrdinanceNo = '10-2'");
  const int32_t ford = UniqueId("SELECT UniqueID FROM plate WHERE Tag = 'ABC123'");
  const int32_t audi = UniqueId("SELECT UniqueID FROM plate WHERE Tag = 'XYZ789'");

  // The first HotSync gives the handheld every live officer, ordinance and plate.
  ASSERT_NO_FATAL_FAILURE(HotSync());
  const Records officers = OnHandheld(kOfficers);
  const Records ordinances = OnHandheld(kOrdinances);
  const Records plates = OnHandheld(kPlates);
  ASSERT_TRUE(officers.count(lee) && officers.count(ray));
  ASSERT_TRUE(ordinances.count(meter) && ordinances.count(hydrant));
  ASSERT_TRUE(plates.count(ford) && plates.count(audi));
  EXPECT_EQ(officers.at(lee).fields[13], "LEE");
  EXPECT_EQ(ordinances.at(meter).fields[11], "EXPIRED METER");
  EXPECT_EQ(plates.at(ford).fields[15], "FORD");

  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));

  // Officers: one renamed, the other deleted.
  ASSERT_TRUE(ChangeMode(8));
  ASSERT_NO_FATAL_FAILURE(Choose(8, "cboAgency", QStringLiteral("CITY PD")));
  ASSERT_NO_FATAL_FAILURE(Open(8, "lvOfficers", {QStringLiteral("101")}));
  ASSERT_NO_FATAL_FAILURE(ChangeAndSave(8, {{"cLName", QStringLiteral("leigh")}}));
  ASSERT_NO_FATAL_FAILURE(Open(8, "lvOfficers", {QStringLiteral("102")}));
  ASSERT_NO_FATAL_FAILURE(DeleteOpen());

  // Ordinances: one redescribed and repriced, the other deleted; leaving keeps the expired.
  ASSERT_TRUE(ChangeMode(5));
  ASSERT_NO_FATAL_FAILURE(Choose(5, "cboJurisdiction", QStringLiteral("CITY")));
  ASSERT_NO_FATAL_FAILURE(Open(5, "lvOrdinances", {QStringLiteral("10-1")}));
  ASSERT_NO_FATAL_FAILURE(ChangeAndSave(5, {{"cOrdDescription", QStringLiteral("meter expired")},
                                            {"mOrdSetAmount", QStringLiteral("30")}}));
  ASSERT_NO_FATAL_FAILURE(Open(5, "lvOrdinances", {QStringLiteral("10-2")}));
  ASSERT_NO_FATAL_FAILURE(DeleteOpen());
  {
    ScriptedUser asked{{"Do you wish to remove expired", vbNo}};
    ASSERT_TRUE(ChangeMode(16));
  }

  // Plates: one with a new make, the other deleted.
  ASSERT_NO_FATAL_FAILURE(Open(16, "lvPlates", {QStringLiteral("ABC123"), QStringLiteral("MA")}));
  ASSERT_NO_FATAL_FAILURE(ChangeAndSave(16, {{"cMake", QStringLiteral("saab")}}));
  ASSERT_NO_FATAL_FAILURE(Open(16, "lvPlates", {QStringLiteral("XYZ789"), QStringLiteral("MA")}));
  ASSERT_NO_FATAL_FAILURE(DeleteOpen());
  ASSERT_TRUE(ChangeMode(3));

  // The next HotSync: the changed records arrive changed under their old record identifiers,
  // the deleted ones are gone, the others are untouched.
  ASSERT_NO_FATAL_FAILURE(HotSync());
  // The officer the login made is new on the handheld.
  ExpectChangedAndGone(kOfficers, officers, lee, {{12, "101"}, {13, "LEIGH"}, {16, "ANNPW"}}, ray, 1);
  ExpectChangedAndGone(kOrdinances, ordinances, meter, {{8, "10-1"}, {6, "300000"}, {11, "METER EXPIRED"}}, hydrant);
  ExpectChangedAndGone(kPlates, plates, ford, {{4, "ABC123"}, {15, "SAAB"}, {20, "Tow"}}, audi);
}

TARNWICK_SCREEN_BACKENDS(SetupHotSyncTest);

}  // namespace
}  // namespace tw::test
