// Every setup editor's list from the keyboard: Tab reaches it, the row drawn selected is the
// row Open opens, the arrows move it, and Enter and Ctrl+O open it.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include "common/Enums.h"
#include "common/MessageBox.h"
#include "desktop/setup/RecordEditor.h"
#include "desktop/setup/tests/SetupScreenTest.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/frmMain.h"
#include "testsupport/FocusWalk.h"

namespace tw::test {
namespace {

class SetupListKeysTest : public SetupScreenTest {
 protected:
  void SetUp() override {
    SetupScreenTest::SetUp();
    Exec("INSERT INTO config (ConfigID, ElementID, ElementType, ElementText, Descr, DeletedRecord) VALUES "
         "(601, 1, 1, 'CITY', 'CITY', 0), (600, 1, 1, 'CITY PD', 'Agency Code', 0), "
         "(602, 1, 1, 'MA', 'Massachusetts', 0)");
    Exec("INSERT INTO ordinance (JurisdictionID, OrdinanceNo, Descr, OrdinancePrint, FullText, Synopsis, SetAmt, "
         "FineAllocGroup, CourtAllocGroup, DeletedRecord) SELECT UniqueID, n.No, 'METER', n.No, 'Full', 'Meter', "
         "250000, 'PAYCASH', 'PAYCASH', 0 FROM config, (SELECT '10-1' AS No UNION SELECT '10-2') n "
         "WHERE ConfigID = 601");
    Exec("INSERT INTO allocgroup (GroupID, Sequence, Type, Amount, \"Percent\", GLAccount, Descr, DeletedRecord) VALUES "
         "('LOT', 0, 'H', 0, 0, '', '', 0), ('LOT', 1, 'A', 125000, 0, '100-1', 'METER', 0), "
         "('LOT', 2, 'R', 0, 0, '100-2', 'REST', 0)");
    Exec("INSERT INTO officer (AgencyID, Badge, FName, LName, Password, UserLevel, DeletedRecord) "
         "SELECT UniqueID, b.Badge, 'ANN', 'LEE', 'PW', 3, 0 FROM config, (SELECT '101' AS Badge UNION SELECT '102') b "
         "WHERE ConfigID = 600");
    Exec("INSERT INTO book (Book, BookType, SeqFrom, SeqThru, HighestSeq, DeletedRecord) VALUES "
         "(12, 1, 1000, 1049, 0, 0), (14, 1, 2000, 2049, 0, 0)");
    Exec("INSERT INTO plate (StateID, Tag, Status, OwnerFName, Make, Message, DeletedRecord) "
         "SELECT UniqueID, t.Tag, 0, 'ANN', 'FORD', '', 0 FROM config, (SELECT 'ABC1' AS Tag UNION SELECT 'ABC2') t "
         "WHERE ConfigID = 602");
    ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  }
  // Changes the mode; leaving the ordinances keeps the expired ones on the handhelds.
  bool Enter(int32_t mode) {
    if (Modes().CurrentMode() == 5) user.Then({"Do you wish to remove expired", vbNo});
    return ChangeMode(mode);
  }
  // Presses a key on the widget that has the focus.
  static void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* at = QApplication::focusWidget();
    ASSERT_NE(at, nullptr);
    QTest::keyClick(at, key, modifiers);
  }
  static int Selected(QTreeWidget* list) {
    QTreeWidgetItem* row = list->currentItem();
    return row && row->isSelected() && list->selectedItems().size() == 1 ? list->indexOfTopLevelItem(row) : -1;
  }
  // Tabs from the focus until the list has it; false when it never comes.
  static bool TabTo(QWidget* list) {
    for (int i = 0; i < 40 && QApplication::focusWidget() != list; ++i) Key(Qt::Key_Tab);
    return QApplication::focusWidget() == list;
  }
};

TEST_P(SetupListKeysTest, TabArrowsEnterAndCtrlOReachEveryEditorsList) {
  const struct {
    int32_t mode;
    const char* combo;  // the combo that chooses what the list shows; nullptr for none
    const char* entry;  // its entry
    const char* list;
    const char* key;    // the key box an opened row fills
  } editors[] = {
      {5, "cboJurisdiction", "CITY", "lvOrdinances", "cOrdinanceNo"},
      {6, "cboConfig", "Cash Drawer", "lvConfig", "nCode"},
      {7, "cboGroup", "LOT", "lvAllocations", "nSequence"},
      {8, "cboAgency", "CITY PD", "lvOfficers", "nBadge"},
      {10, nullptr, nullptr, "lvBooks", "nBook"},
      {16, nullptr, nullptr, "lvPlates", "cTag"},
  };
  for (const auto& e : editors) {
    SCOPED_TRACE(e.list);
    ASSERT_TRUE(Enter(e.mode));
    ActivateForKeys(main);
    auto* editor = Screen<RecordEditor>(e.mode);
    auto* list = Control<QTreeWidget>(e.mode, e.list);
    auto* key = Control<QLineEdit>(e.mode, e.key);
    ASSERT_TRUE(editor && list && key);
    if (e.combo) {
      auto* combo = Control<QComboBox>(e.mode, e.combo);
      QApplication::processEvents();
      combo->hidePopup();
      const int at = combo->findText(QString::fromLatin1(e.entry), Qt::MatchEndsWith);
      ASSERT_GE(at, 0) << e.entry;
      combo->setCurrentIndex(at);
      emit combo->activated(at);
      combo->setFocus();
      EXPECT_TRUE(TabTo(list)) << "Tab never reaches the list from " << e.combo;
    }
    ASSERT_GE(list->topLevelItemCount(), 2);
    EXPECT_EQ(QApplication::focusWidget(), list);
    EXPECT_EQ(Selected(list), 0);
    EXPECT_NE(Commands().find("Open"), std::string::npos) << Commands();

    Key(Qt::Key_Down);
    EXPECT_EQ(Selected(list), 1);
    EXPECT_NE(Commands().find("Open"), std::string::npos) << Commands();
    Key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(editor->EditState(), eEditOpen);
    EXPECT_EQ(key->text().trimmed(), list->topLevelItem(1)->text(0).trimmed());

    EXPECT_TRUE(TabTo(list)) << "Tab never reaches the list from the panel";
    Key(Qt::Key_Up);
    EXPECT_EQ(Selected(list), 0);
    Key(Qt::Key_Return);
    EXPECT_EQ(editor->EditState(), eEditOpen);
    EXPECT_EQ(key->text().trimmed(), list->topLevelItem(0)->text(0).trimmed());
  }
}

// A new record saved with Ctrl+S stays drawn selected in the list while the panel starts the
// next one: Open is on, and Ctrl+O opens that row.
TEST_P(SetupListKeysTest, TheRowASaveDrawsSelectedIsTheOneCtrlOOpens) {
  ASSERT_TRUE(Enter(10));
  ActivateForKeys(main);
  auto* editor = Screen<RecordEditor>(10);
  auto* list = Control<QTreeWidget>(10, "lvBooks");
  auto* book = Control<QLineEdit>(10, "nBook");
  auto* type = Control<QComboBox>(10, "cboBookType");
  ASSERT_TRUE(editor && list && book && type);
  list->setFocus();
  Key(Qt::Key_N, Qt::ControlModifier);
  ASSERT_EQ(editor->EditState(), eEditNewKey);
  ASSERT_EQ(QApplication::focusWidget(), book);
  QTest::keyClicks(book, QStringLiteral("30"));
  Key(Qt::Key_Tab);
  ASSERT_EQ(editor->EditState(), eEditNewRecord);
  ASSERT_EQ(QApplication::focusWidget(), type);
  Key(Qt::Key_Down);
  ASSERT_GE(type->currentIndex(), 0);
  Key(Qt::Key_Tab);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("500"));
  Key(Qt::Key_Tab);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("509"));
  Key(Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(Rows("SELECT count(*) FROM book WHERE Book = 30").at(0), "1");
  EXPECT_EQ(editor->EditState(), eEditNewKey);

  // The row drawn selected is the saved one, and Open is on.
  const int drawn = Selected(list);
  ASSERT_GE(drawn, 0);
  EXPECT_EQ(list->topLevelItem(drawn)->text(0).trimmed(), "30");
  EXPECT_NE(Commands().find("Open"), std::string::npos) << Commands();
  Key(Qt::Key_O, Qt::ControlModifier);
  EXPECT_EQ(editor->EditState(), eEditOpen);
  EXPECT_EQ(book->text().trimmed(), "30");
  EXPECT_NE(Commands().find("Open"), std::string::npos) << "the open record's row is still drawn";
}

TARNWICK_SCREEN_BACKENDS(SetupListKeysTest);

}  // namespace
}  // namespace tw::test
