// The ordinance editor (mode 5): its save checks and what a save and a delete write, the
// change flags the handhelds go by, the expiry question on leaving, and the numbers a save
// may not take.
#include <set>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>

#include "broker/BrokerTransaction.h"
#include "common/Enums.h"
#include "common/MessageBox.h"
#include "desktop/setup/frmSUOrdinances.h"
#include "desktop/setup/tests/SetupScreenTest.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/StartUp.h"

namespace tw::test {
namespace {

class OrdinanceEditorTest : public SetupScreenTest {
 protected:
  void SetUp() override {
    SetupScreenTest::SetUp();
    Exec("INSERT INTO config (ConfigID, ElementID, ElementType, ElementText, Descr, DeletedRecord) VALUES "
         "(601, 1, 1, 'CITY', 'CITY', 0), (601, 2, 1, 'COUNTY', 'COUNTY', 0)");
    city = Id("SELECT UniqueID FROM config WHERE ConfigID = 601 AND ElementText = 'CITY'");
    county = Id("SELECT UniqueID FROM config WHERE ConfigID = 601 AND ElementText = 'COUNTY'");
    const std::string columns =
        "INSERT INTO ordinance (JurisdictionID, OrdinanceNo, Section, SubSection, Descr, OrdinancePrint, FullText, "
        "Synopsis, EffectiveDate1, EffectiveDate2, EarlyAmt, SetAmt, CourtAmt, AdminFee, NextDate, NextEarlyAmt, "
        "NextSetAmt, NextCourtAmt, NextAdminFee, FineAllocGroup, CourtAllocGroup, DeletedRecord) VALUES ";
    Exec(columns + "(" + city + ", '10-1', 'A', '1', 'EXPIRED METER', '10-1', 'Full', 'Meter ran out', "
                   "'2004-01-01', NULL, 150000, 250000, 0, 50000, NULL, 0, 0, 0, 0, 'PAYCASH', 'ADMINFEE', 0)");
    Exec(columns + "(" + city + ", '10-2', 'B', '', 'HYDRANT', '10-2', '', 'Blocked hydrant', "
                   "'2003-01-01', '2004-06-30', 0, 500000, 0, 0, NULL, 0, 0, 0, 0, 'PAYCASH', 'PAYCASH', 0)");
    Exec(columns + "(" + county + ", '20-1', '', '', 'FIRE LANE', '20-1', '', 'Fire lane', "
                   "NULL, NULL, 0, 750000, 0, 0, NULL, 0, 0, 0, 0, 'PAYCASH', 'PAYCASH', 0)");
    for (const char* number : {"10-1", "10-2", "20-1"})
      Exec("INSERT INTO hhmodordinance (Tabl, HandHeldID, PCUID, HHUID, ModiAttrib, DelAttrib) SELECT "
           "'Ordinance', 1, UniqueID, UniqueID + 1000, 0, 0 FROM ordinance WHERE OrdinanceNo = '" +
           std::string(number) + "'");
    ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
    ASSERT_TRUE(ChangeMode(5));
  }

  // Leaves the mode, answering the expiry question No.
  void TearDown() override {
    if (Modes().CurrentMode() == 5) {
      ScriptedUser leave;
      if (Editor()->Modified()) leave.Then({"Save changes?", vbNo});
      leave.Then({"Do you wish to remove expired", vbNo});
      ChangeMode(3);
    }
    SetupScreenTest::TearDown();
  }

  std::string Id(const std::string& sql) { return Rows(sql).at(0); }
  frmSUOrdinances* Editor() const { return Screen<frmSUOrdinances>(5); }
  QLineEdit* Box(const char* name) const { return Control<QLineEdit>(5, name); }
  QComboBox* Combo(const char* name) const { return Control<QComboBox>(5, name); }
  QTreeWidget* List() const { return Control<QTreeWidget>(5, "lvOrdinances"); }
  void Choose(const char* combo, const QString& entry) {
    QComboBox* c = Combo(combo);
    const int at = c->findText(entry);
    ASSERT_GE(at, 0) << entry.toStdString();
    c->setFocus();
    c->setCurrentIndex(at);
    emit c->activated(at);
  }
  void Open(const QString& number) {
    for (int r = 0; r < List()->topLevelItemCount(); ++r)
      if (List()->topLevelItem(r)->text(0).trimmed() == number) List()->setCurrentItem(List()->topLevelItem(r));
    Editor()->NotifyMenu(QStringLiteral("Open"));
    ASSERT_EQ(Box("cOrdinanceNo")->text(), number);
  }
  std::string Ordinance(const std::string& number) {
    const auto rows = Rows(
        "SELECT JurisdictionID, OrdinanceNo, Section, Descr, OrdinancePrint, EffectiveDate1, EffectiveDate2, "
        "SetAmt, EarlyAmt, AdminFee, NextDate, NextSetAmt, FineAllocGroup, CourtAllocGroup, DeletedRecord "
        "FROM ordinance WHERE OrdinanceNo = '" + number + "'");
    return rows.empty() ? std::string("(none)") : rows.at(0);
  }
  // The change rows as "number:ModiAttrib/DelAttrib", in number order.
  std::vector<std::string> Flags() {
    return Rows("SELECT COALESCE(o.OrdinanceNo, '-') || ':' || h.ModiAttrib || '/' || h.DelAttrib FROM hhmodordinance h "
                "JOIN ordinance o ON o.UniqueID = h.PCUID ORDER BY h.HHUID");
  }

  std::string city, county;
};

TEST_P(OrdinanceEditorTest, TheScreenShowsTheAgencysTermsAndTheCurrentJurisdictionsOrdinances) {
  const QString term = LookupVernacular(eVenOrdinance);
  EXPECT_EQ(Control<QLabel>(5, "lOrdinanceNo")->text(), term + ":");
  EXPECT_EQ(Control<QLabel>(5, "lOrdinancePrint")->text(), "Print " + term + ":");
  EXPECT_EQ(Control<QLabel>(5, "lOrdNextSetAmt")->text(), Control<QLabel>(5, "lOrdAmount")->text());
  EXPECT_EQ(List()->headerItem()->text(4), "Print" + term);
  EXPECT_EQ(Editor()->EditState(), eEditNone);
  EXPECT_EQ(Commands(), "Find Next Prior");
  Choose("cboJurisdiction", QStringLiteral("CITY"));
  EXPECT_EQ(ListRows(List()), (std::vector<std::string>{
                                  "10-1|A|1|EXPIRED METER|10-1|1/1/2004||25.00|15.00|0.00",
                                  "10-2|B||HYDRANT|10-2|1/1/2003|6/30/2004|50.00|0.00|0.00"}));
  Open(QStringLiteral("10-1"));
  EXPECT_EQ(Box("mOrdSetAmount")->text(), QStringLiteral("25.00"));
  EXPECT_EQ(Box("mOrdAdminFee")->text(), QStringLiteral("5.00"));
  EXPECT_EQ(Box("dOrdEffFrom")->text(), QStringLiteral(" 1/1/2004"));
  EXPECT_EQ(Box("dOrdEffThru")->text(), QString());
  EXPECT_EQ(Combo("cboOrdAllocation")->currentText(), QStringLiteral("PAYCASH"));
  EXPECT_EQ(Combo("cboCourtAllocation")->currentText(), QStringLiteral("ADMINFEE"));
  EXPECT_EQ(Control<QPlainTextEdit>(5, "sOrdSynopsis")->toPlainText(), QStringLiteral("Meter ran out"));
  EXPECT_EQ(Commands(), "New Open Delete Find Next Prior");
}

// A new ordinance: the allocation checks first (both lines, fine first), then what the save
// writes: money in ten-thousandths, dates, the print number defaulting to the number, the
// chosen jurisdiction, and no change flag.
TEST_P(OrdinanceEditorTest, ANewOrdinanceIsCheckedAndWritten) {
  Choose("cboJurisdiction", QStringLiteral("COUNTY"));
  Editor()->NotifyMenu(QStringLiteral("New"));
  Type(Box("cOrdinanceNo"), QStringLiteral("30-5"));
  Press(Qt::Key_Tab);
  ASSERT_EQ(Editor()->EditState(), eEditNewRecord);
  Type(Box("cOrdDescription"), QStringLiteral("double parked"));
  Type(Box("dOrdEffFrom"), QStringLiteral("090104"));
  Type(Box("mOrdSetAmount"), QStringLiteral("35.5"));
  Type(Box("mOrdAdminFee"), QStringLiteral("2"));
  Type(Box("dOrdNextDate"), QStringLiteral("1/1/2005"));
  Type(Box("mOrdNextSetAmount"), QStringLiteral("40"));
  const std::string title = "Problems with " + LookupVernacular(eVenOrdinance).toStdString();
  {
    ScriptedUser asked{{"Fine Allocation is required", vbOK}};
    EXPECT_FALSE(Editor()->SaveOrdinance());
    EXPECT_EQ(asked.shown(0).text, "Fine Allocation is required\r\nCourt Allocation is required\r\n");
    EXPECT_EQ(asked.shown(0).title, title);
    EXPECT_EQ(QApplication::focusWidget(), Combo("cboOrdAllocation"));
    EXPECT_EQ(Ordinance("30-5"), "(none)");
  }
  Combo("cboOrdAllocation")->setCurrentIndex(Combo("cboOrdAllocation")->findText("PAYCC"));
  {
    ScriptedUser asked{{"Court Allocation is required", vbOK}};
    EXPECT_FALSE(Editor()->SaveOrdinance());
    EXPECT_EQ(asked.shown(0).text, "Court Allocation is required\r\n");
    EXPECT_EQ(QApplication::focusWidget(), Combo("cboCourtAllocation"));
  }
  Combo("cboCourtAllocation")->setCurrentIndex(Combo("cboCourtAllocation")->findText("ADMINFEE"));
  EXPECT_TRUE(Editor()->SaveOrdinance());
  EXPECT_EQ(Ordinance("30-5"), county + "|30-5||DOUBLE PARKED|30-5|9/1/2004|NULL|355000|0|20000|1/1/2005|400000|PAYCC|ADMINFEE|0");
  EXPECT_EQ(Editor()->EditState(), eEditNewKey);
  EXPECT_EQ(ListRows(List()).back(), "30-5|||DOUBLE PARKED||9/1/2004||35.50|0.00|0.00");
  EXPECT_EQ(Flags(), (std::vector<std::string>{"10-1:0/0", "10-2:0/0", "20-1:0/0"}));
}

// An opened ordinance saved and one deleted flag their change rows; the delete clears the
// row's data but keeps its administration fees and court allocation.
TEST_P(OrdinanceEditorTest, SavingAndDeletingFlagTheHandheldsCopies) {
  Choose("cboJurisdiction", QStringLiteral("CITY"));
  Open(QStringLiteral("10-1"));
  Type(Box("mOrdEarlyAmount"), QStringLiteral("12"));
  EXPECT_TRUE(Editor()->SaveOrdinance());
  EXPECT_EQ(Ordinance("10-1"), city + "|10-1|A|EXPIRED METER|10-1|1/1/2004|NULL|250000|120000|50000|NULL|0|PAYCASH|ADMINFEE|0");
  EXPECT_EQ(Editor()->EditState(), eEditOpen);
  EXPECT_EQ(Flags(), (std::vector<std::string>{"10-1:1/0", "10-2:0/0", "20-1:0/0"}));

  Open(QStringLiteral("10-2"));
  ScriptedUser asked{{"Are you sure you wish to delete this " + LookupVernacular(eVenOrdinance).toStdString() + "?",
                      vbYes}};
  Editor()->NotifyMenu(QStringLiteral("Delete"));
  EXPECT_EQ(asked.shown(0).title, "Confirm Delete");
  EXPECT_EQ(Rows("SELECT JurisdictionID, OrdinanceNo, SetAmt, AdminFee, NextAdminFee, FineAllocGroup, "
                 "CourtAllocGroup, DeletedRecord FROM ordinance WHERE DeletedRecord = 1"),
            std::vector<std::string>{"NULL|NULL|NULL|0|0|NULL|PAYCASH|1"});
  EXPECT_EQ(Rows("SELECT ModiAttrib, DelAttrib FROM hhmodordinance h JOIN ordinance o ON o.UniqueID = h.PCUID "
                 "WHERE o.DeletedRecord = 1"),
            std::vector<std::string>{"1|1"});
  EXPECT_EQ(ListRows(List()).size(), 1u);
}

// Leaving the mode asks about expired ordinances every time; Yes flags them and tells the count.
TEST_P(OrdinanceEditorTest, LeavingOffersToWithdrawExpiredOrdinances) {
  const std::string question = "Do you wish to remove expired " + LookupVernacular(eVenOrdinance).toStdString() +
                               " from the Handhelds?";
  {
    ScriptedUser asked{{question, vbNo}};
    ASSERT_TRUE(ChangeMode(3));
    EXPECT_EQ(asked.shown(0).buttons, vbYesNo);
    EXPECT_EQ(asked.shown(0).icon, vbQuestion);
  }
  EXPECT_EQ(Flags(), (std::vector<std::string>{"10-1:0/0", "10-2:0/0", "20-1:0/0"}));
  ASSERT_TRUE(ChangeMode(5));
  ScriptedUser asked{{question, vbYes}, {"1 records expired across all known handhelds", vbOK}};
  ASSERT_TRUE(ChangeMode(3));
  EXPECT_EQ(Flags(), (std::vector<std::string>{"10-1:0/0", "10-2:1/1", "20-1:0/0"}));
}

// A number is checked against every live ordinance of the jurisdiction, not only those the
// last find listed: on leaving the number box, and again when a renumbered one is saved.
TEST_P(OrdinanceEditorTest, ANumberHeldOutsideTheLastFindIsRefused) {
  Choose("cboJurisdiction", QStringLiteral("CITY"));
  {
    ScriptedUser asked{{"Find", std::string("hydrant")}};
    Editor()->NotifyMenu(QStringLiteral("Find"));
  }
  ASSERT_EQ(ListRows(List()).size(), 1u);
  Editor()->NotifyMenu(QStringLiteral("New"));
  {
    ScriptedUser asked{{"That Ordinance number already exists.", vbOK}};
    Type(Box("cOrdinanceNo"), QStringLiteral("10-1"));
    Press(Qt::Key_Tab);
    EXPECT_EQ(asked.shown(0).buttons, vbOKOnly);
    EXPECT_EQ(Editor()->EditState(), eEditNewKey);
  }
  {
    ScriptedUser asked{{"That Ordinance number already exists.", vbOK}};
    Box("cOrdinanceNo")->setFocus();
    EXPECT_FALSE(Editor()->SaveOrdinance());
    EXPECT_EQ(asked.size(), 1u);
  }
  // Another jurisdiction's number is free here.
  Box("cOrdinanceNo")->clear();
  Type(Box("cOrdinanceNo"), QStringLiteral("20-1"));
  Press(Qt::Key_Tab);
  EXPECT_EQ(Editor()->EditState(), eEditNewRecord);

  // Renumbering the listed ordinance onto the other one's number is refused.
  Open(QStringLiteral("10-2"));
  Type(Box("cOrdinanceNo"), QStringLiteral("10-1"));
  {
    ScriptedUser asked{{"That Ordinance number already exists.", vbOK}};
    EXPECT_FALSE(Editor()->SaveOrdinance());
  }
  EXPECT_EQ(Ordinance("10-2").substr(0, city.size() + 5), city + "|10-2");
  // A free new number keeps the same list row.
  Box("cOrdinanceNo")->clear();
  Type(Box("cOrdinanceNo"), QStringLiteral("10-9"));
  EXPECT_TRUE(Editor()->SaveOrdinance());
  EXPECT_EQ(ListRows(List()).at(0).substr(0, 5), "10-9|");
  EXPECT_EQ(Flags(), (std::vector<std::string>{"10-1:0/0", "10-9:1/0", "20-1:0/0"}));
}

// An ordinance opened from a find across every jurisdiction keeps its own when saved.
TEST_P(OrdinanceEditorTest, AnOpenedOrdinanceKeepsItsJurisdiction) {
  {
    ScriptedUser asked{{"Find", std::string("fire")}};
    Editor()->NotifyMenu(QStringLiteral("Find"));
  }
  Open(QStringLiteral("20-1"));
  EXPECT_EQ(Commands(), "Open Find Next Prior");
  Type(Box("cOrdDescription"), QStringLiteral("FIRE ROAD"));
  EXPECT_TRUE(Editor()->SaveOrdinance());
  EXPECT_EQ(Ordinance("20-1").substr(0, county.size() + 21), county + "|20-1||FIRE ROAD|20-1");
}

// An amount no money column holds is refused with the editor's own message: nothing written
// and no change flag, so no handheld hears of it.
TEST_P(OrdinanceEditorTest, AnAmountNoMoneyColumnHoldsIsRefusedAndFlagsNothing) {
  Choose("cboJurisdiction", QStringLiteral("CITY"));
  Open(QStringLiteral("10-1"));
  Box("mOrdSetAmount")->setMaxLength(12);  // wide enough for every amount, whatever its Max
  for (const char* typed : {"214748.37", "300000", "-214748.37"}) {
    SCOPED_TRACE(typed);
    Type(Box("mOrdSetAmount"), QString::fromLatin1(typed));
    ScriptedUser asked{{"Overflow", vbOK}};
    EXPECT_FALSE(Editor()->SaveOrdinance());
    EXPECT_EQ(asked.remaining(), 0u);
    EXPECT_EQ(Rows("SELECT SetAmt FROM ordinance WHERE OrdinanceNo = '10-1'"), std::vector<std::string>{"250000"});
    EXPECT_EQ(Flags(), (std::vector<std::string>{"10-1:0/0", "10-2:0/0", "20-1:0/0"}));
    EXPECT_TRUE(Editor()->Modified());
  }
  Type(Box("mOrdSetAmount"), QStringLiteral("214748.36"));
  EXPECT_TRUE(Editor()->SaveOrdinance());
  EXPECT_EQ(Rows("SELECT SetAmt FROM ordinance WHERE OrdinanceNo = '10-1'"), std::vector<std::string>{"2147483600"});
  EXPECT_EQ(Flags(), (std::vector<std::string>{"10-1:1/0", "10-2:0/0", "20-1:0/0"}));
}

// A date box holding no date refuses the save, with the focus on it: nothing is stored, and
// no end date is dropped while the box still shows one.
TEST_P(OrdinanceEditorTest, ADateBoxHoldingNoDateRefusesTheSave) {
  const struct {
    const char* box;
    const char* text;
  } cases[] = {{"dOrdEffThru", "02/30/2027"}, {"dOrdEffFrom", "13/01/2024"}, {"dOrdNextDate", "2/30/2025"},
               {"dOrdEffThru", "1225"}};
  Choose("cboJurisdiction", QStringLiteral("CITY"));
  Open(QStringLiteral("10-2"));
  const std::string stored = Ordinance("10-2");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.box) + " " + c.text);
    Type(Box("cOrdDescription"), QStringLiteral("HYDRANT ZONE"));
    Type(Box(c.box), QLatin1String(c.text));
    ScriptedUser asked{{"Invalid Date", vbOK}, {"Invalid Date", vbOK}};  // leaving the box, then the save
    EXPECT_FALSE(Editor()->SaveOrdinance());
    EXPECT_EQ(asked.remaining(), 0u);
    EXPECT_EQ(QApplication::focusWidget(), Box(c.box));
    EXPECT_EQ(Box(c.box)->text(), QLatin1String(c.text));
    EXPECT_EQ(Ordinance("10-2"), stored);
    EXPECT_TRUE(Editor()->Modified());
    Box(c.box)->setText(c.box == std::string("dOrdEffFrom") ? QStringLiteral("1/1/2003")
                        : c.box == std::string("dOrdEffThru") ? QStringLiteral("6/30/2004")
                                                              : QString());
  }
  Type(Box("cOrdDescription"), QStringLiteral("HYDRANT ZONE"));
  EXPECT_TRUE(Editor()->SaveOrdinance());
  EXPECT_NE(Ordinance("10-2").find("HYDRANT ZONE"), std::string::npos);
}

// The synopsis takes what its column holds, typed or pasted; a longer stored one is kept.
TEST_P(OrdinanceEditorTest, TheSynopsisTakesAtMostItsColumn) {
  Choose("cboJurisdiction", QStringLiteral("CITY"));
  Open(QStringLiteral("10-1"));
  auto* synopsis = Control<QPlainTextEdit>(5, "sOrdSynopsis");
  synopsis->setFocus();
  synopsis->selectAll();
  QTest::keyClicks(synopsis, QString(160, QLatin1Char('s')));
  EXPECT_EQ(synopsis->toPlainText().size(), 150);
  QApplication::clipboard()->setText(QStringLiteral("more"));
  synopsis->paste();
  EXPECT_EQ(synopsis->toPlainText().size(), 150);
  EXPECT_TRUE(Editor()->SaveOrdinance());
  EXPECT_EQ(Rows("SELECT Synopsis FROM ordinance WHERE OrdinanceNo = '10-1'").at(0), "S" + std::string(149, 's'));
  // A section number stops at the column's twelve characters too.
  Type(Box("cOrdSection"), QStringLiteral("ABCDEFGHIJKLMNOP"));
  EXPECT_EQ(Box("cOrdSection")->text(), "ABCDEFGHIJKL");
}

// A line another workstation changed since it was listed is not overwritten, and its change
// flag is not set.
TEST_P(OrdinanceEditorTest, AStaleOrdinanceIsNotOverwritten) {
  Choose("cboJurisdiction", QStringLiteral("CITY"));
  Open(QStringLiteral("10-1"));
  Exec("UPDATE ordinance SET Descr = 'ELSEWHERE' WHERE OrdinanceNo = '10-1'");
  Type(Box("cOrdDescription"), QStringLiteral("MINE"));
  ScriptedUser asked{{"", vbOK}};
  EXPECT_FALSE(Editor()->SaveOrdinance());
  EXPECT_EQ(Ordinance("10-1").substr(0, city.size() + 23), city + "|10-1|A|ELSEWHERE|10-1|");
  EXPECT_EQ(Flags(), (std::vector<std::string>{"10-1:0/0", "10-2:0/0", "20-1:0/0"}));
  EXPECT_TRUE(Editor()->Modified());
}

// A change flag that cannot be set takes the save back with it: the handhelds would never
// hear of a row saved without it.
TEST_P(OrdinanceEditorTest, AFailingChangeFlagTakesTheSaveBack) {
  Choose("cboJurisdiction", QStringLiteral("CITY"));
  Open(QStringLiteral("10-1"));
  Exec("DROP TABLE hhmodordinance");
  Type(Box("cOrdDescription"), QStringLiteral("MINE"));
  ScriptedUser asked{{"", vbOK}};
  EXPECT_FALSE(Editor()->SaveOrdinance());
  EXPECT_GE(asked.size(), 1u);
  EXPECT_EQ(Ordinance("10-1").substr(0, city.size() + 27), city + "|10-1|A|EXPIRED METER|10-1|");
  EXPECT_TRUE(Editor()->Modified());
}

// Enter through an opened ordinance's boxes: the clean-up of a box left (0.00 emptied) is no
// change of the clerk's, so with nothing typed nothing is asked and nothing written, and Find
// asks only for its text; with typed work the walk stays within the boxes, never reaching the
// list (whose Enter asks "Save changes?", Yes by default), and the typed text stays.
TEST_P(OrdinanceEditorTest, EnterThroughAnOpenedOrdinanceChangesNothing) {
  for (const bool typed : {false, true}) {
    SCOPED_TRACE(typed ? "typed" : "nothing typed");
    Choose("cboJurisdiction", QStringLiteral("CITY"));
    Open(QStringLiteral("10-1"));
    ASSERT_EQ(Box("mOrdCourtCost")->text(), QStringLiteral("0.00"));
    if (typed) Type(Box("cOrdDescription"), QStringLiteral("towed"));
    const std::string before = Ordinance("10-1");
    const QWidget* panel = Control<QWidget>(5, "picDetails");
    ScriptedUser asked;
    std::set<std::string> visited;
    for (int i = 0; i < 50; ++i) {
      Press(Qt::Key_Return);
      ASSERT_TRUE(panel->isAncestorOf(QApplication::focusWidget())) << i;
      visited.insert(QApplication::focusWidget()->objectName().toStdString());
    }
    EXPECT_EQ(asked.size(), 0u);
    EXPECT_TRUE(visited.count("mOrdNextAdminFee") && visited.count("cOrdinanceNo"));
    EXPECT_EQ(Ordinance("10-1"), before);
    EXPECT_EQ(Editor()->Modified(), typed);
    EXPECT_EQ(Box("cOrdDescription")->text(), typed ? QStringLiteral("TOWED") : QStringLiteral("EXPIRED METER"));
    if (typed) break;
    ScriptedUser find{{"Find", Cancelled}};
    Editor()->NotifyMenu(QStringLiteral("Find"));
    EXPECT_EQ(find.texts(), std::vector<std::string>{"Find"});
  }
}

TARNWICK_SCREEN_BACKENDS(OrdinanceEditorTest);

}  // namespace
}  // namespace tw::test
