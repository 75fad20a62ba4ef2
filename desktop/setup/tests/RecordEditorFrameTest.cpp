// The record editor frame every setup editor shares, from the keyboard: both Enter keys, the
// steps through the list with nothing selected, and the list row a delete removes.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>

#include "common/Enums.h"
#include "common/MessageBox.h"
#include "desktop/setup/frmSUAllocation.h"
#include "desktop/setup/frmSUOrdinances.h"
#include "desktop/setup/tests/SetupScreenTest.h"
#include "desktop/shell/AccessKeys.h"
#include "desktop/shell/ModeManager.h"
#include "testsupport/FocusWalk.h"

namespace tw::test {
namespace {

class RecordEditorFrameTest : public SetupScreenTest {
 protected:
  void SetUp() override {
    SetupScreenTest::SetUp();
    Exec("INSERT INTO allocgroup (GroupID, Sequence, Type, Amount, \"Percent\", GLAccount, Descr, DeletedRecord) VALUES "
         "('LOT', 0, 'H', 0, 0, '', '', 0), "
         "('LOT', 1, 'A', 125000, 0, '100-1', 'METER', 0), "
         "('LOT', 2, 'A', 25000, 0, '100-2', 'SIGN', 0), "
         "('LOT', 3, 'R', 0, 0, '100-3', 'REST', 0)");
    Exec("INSERT INTO config (ConfigID, ElementID, ElementType, ElementText, Descr, DeletedRecord) VALUES "
         "(601, 1, 1, 'CITY', 'CITY', 0)");
    Exec("INSERT INTO ordinance (JurisdictionID, OrdinanceNo, Descr, OrdinancePrint, FullText, Synopsis, SetAmt, "
         "FineAllocGroup, CourtAllocGroup, DeletedRecord) SELECT UniqueID, '10-1', 'EXPIRED METER', '10-1', 'Full', "
         "'Meter ran out', 250000, 'PAYCASH', 'PAYCASH', 0 FROM config WHERE ConfigID = 601");
    ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
    ASSERT_TRUE(ChangeMode(7));
    ASSERT_NO_FATAL_FAILURE(Choose(7, "cboGroup", QStringLiteral("LOT")));
  }
  void TearDown() override {
    if (Modes().CurrentMode() == 5) {
      ScriptedUser leave{{"Do you wish to remove expired", vbNo}};
      ChangeMode(3);
    }
    SetupScreenTest::TearDown();
  }

  frmSUAllocation* Allocations() const { return Screen<frmSUAllocation>(7); }
  QTreeWidget* List() const { return Control<QTreeWidget>(7, "lvAllocations"); }
  QLineEdit* Box(const char* name) const { return Control<QLineEdit>(7, name); }
  void Choose(int32_t mode, const char* name, const QString& entry) {
    auto* combo = Control<QComboBox>(mode, name);
    const int at = combo->findText(entry);
    ASSERT_GE(at, 0) << entry.toStdString();
    combo->setCurrentIndex(at);
    emit combo->activated(at);
  }
  // The first column of each row of the list.
  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (const std::string& row : ListRows(List())) keys.push_back(row.substr(0, row.find('|')));
    return keys;
  }
  int SelectedRow() const {
    QTreeWidgetItem* row = List()->currentItem();
    return row && row->isSelected() ? List()->indexOfTopLevelItem(row) : -1;
  }
};

// The numeric keypad's Enter is Enter: on the list it opens the row, in a box it moves on,
// and a multi-line box takes no line break from it.
TEST_P(RecordEditorFrameTest, BothEnterKeysOpenTheRowAndMoveOnWithoutALineBreak) {
  for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
    SCOPED_TRACE(key == Qt::Key_Enter ? "keypad Enter" : "Return");
    ASSERT_TRUE(ChangeMode(7));
    ASSERT_NO_FATAL_FAILURE(Choose(7, "cboGroup", QStringLiteral("LOT")));
    List()->setCurrentItem(List()->topLevelItem(1));
    EnterWalk(List(), 1, key);
    EXPECT_EQ(Box("nSequence")->text(), QStringLiteral("2"));
    EXPECT_EQ(EnterWalk(Box("cGLAccount"), 1, key), QStringList{"cDescr"});

    ASSERT_TRUE(ChangeMode(5));
    ASSERT_NO_FATAL_FAILURE(Choose(5, "cboJurisdiction", QStringLiteral("CITY")));
    auto* ordinances = Control<QTreeWidget>(5, "lvOrdinances");
    ordinances->setCurrentItem(ordinances->topLevelItem(0));
    EnterWalk(ordinances, 1, key);
    ASSERT_EQ(Control<QLineEdit>(5, "cOrdinanceNo")->text(), QStringLiteral("10-1"));
    for (const char* name : {"sOrdFullText", "sOrdSynopsis"}) {
      SCOPED_TRACE(name);
      auto* text = Control<QPlainTextEdit>(5, name);
      text->moveCursor(QTextCursor::End);
      const QString before = text->toPlainText();
      const QStringList walked = EnterWalk(text, 1, key);
      ASSERT_EQ(walked.size(), 1);
      EXPECT_NE(walked[0], QString::fromLatin1(name));
      EXPECT_EQ(text->toPlainText(), before);
    }
    ScriptedUser leave{{"Do you wish to remove expired", vbNo}};
    ASSERT_TRUE(ChangeMode(3));
  }
}

// "Next" with nothing selected selects the first row and moves on to the second; "Prior"
// the last and moves back to the one before it.
TEST_P(RecordEditorFrameTest, NextAndPriorWithNothingSelectedMoveOnFromTheEndRow) {
  ASSERT_EQ(Keys(), (std::vector<std::string>{"1", "2", "3"}));
  const struct {
    const char* command;
    int from;  // -1: nothing selected
    int to;
  } cases[] = {{"Next", -1, 1}, {"Prior", -1, 1}, {"Next", 0, 1}, {"Prior", 2, 1}, {"Next", 2, 2}, {"Prior", 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " from " + std::to_string(c.from));
    List()->clearSelection();
    List()->setCurrentItem(c.from < 0 ? nullptr : List()->topLevelItem(c.from));
    Allocations()->NotifyMenu(QString::fromLatin1(c.command));
    EXPECT_EQ(SelectedRow(), c.to);
  }
}

// A line opened by its key ("View it now?" Yes) while another row is selected: the delete
// takes the opened line's row off the list, and the selected one stays.
TEST_P(RecordEditorFrameTest, DeletingALineOpenedByItsKeyRemovesItsOwnRow) {
  List()->setCurrentItem(List()->topLevelItem(0));
  Allocations()->NotifyMenu(QStringLiteral("New"));
  {
    ScriptedUser asked{{"That sequence number already exists.\r\nView it now?", vbYes}};
    Type(Box("nSequence"), QStringLiteral("2"));
    Press(Qt::Key_Tab);
  }
  ASSERT_EQ(Allocations()->EditState(), eEditOpen);
  ASSERT_EQ(Box("cDescr")->text(), QStringLiteral("SIGN"));
  {
    ScriptedUser asked{{"Are you sure you wish to delete this Allocation?", vbYes}};
    Allocations()->NotifyMenu(QStringLiteral("Delete"));
  }
  EXPECT_EQ(Rows("SELECT Sequence FROM allocgroup WHERE GroupID = 'LOT' AND DeletedRecord = 0 ORDER BY Sequence"),
            (std::vector<std::string>{"0", "1", "3"}));
  EXPECT_EQ(Keys(), (std::vector<std::string>{"1", "3"}));
}

// No button of a setup screen takes a letter of the menu bar, nor one another button takes.
TEST_P(RecordEditorFrameTest, TheSetupScreensAccessKeysAreTheirOwn) {
  for (int32_t mode : {5, 6, 7, 8, 10, 16, 17}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(AccessKeyClashes(Modes().GetModeForm(mode), QString::fromLatin1(kMenuBarLetters)), QStringList());
  }
}

TARNWICK_SCREEN_BACKENDS(RecordEditorFrameTest);

}  // namespace
}  // namespace tw::test
