// A stored value that no entry of its drop-down's list shows (its entry deleted since, or never
// listed) survives a save of the record: the record opened by keys, a box beside the drop-down
// typed into, Ctrl+S; the typed text is stored and the drop-down's column holds what it held,
// until the clerk chooses an entry.
// One row per editor, each a real screen driven by real key events, once per backend.
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QTreeWidget>

#include "common/Enums.h"
#include "common/MessageBox.h"
#include "desktop/shell/ModeForm.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/frmMain.h"
#include "desktop/tests/EveryScreen.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "testsupport/FocusWalk.h"
#include "testsupport/KeyTyping.h"
#include "testsupport/ScreenTest.h"
#include "testsupport/WorkingAgency.h"

namespace tw::test {
namespace {

/// Tab presses that may take the keyboard from where a record opens to the box typed into.
constexpr int kTabs = 80;

/// One editor's record holding a value its drop-down's list does not show.
struct Row {
  const char* name;
  int32_t mode;
  int32_t data[2];      // the mode data: none, one number, or two (a citation's book and number)
  const char* group;    // the drop-down choosing what the list shows, and its entry; nullptr for none
  const char* entry;
  const char* key;      // typed into the list to reach the record's row, then Enter; nullptr for no list
  const char* unlist;   // SQL giving the record the value no entry shows
  const char* combo;    // the drop-down that shows no entry
  const char* box;      // the box typed into, and what is typed
  const char* text;
  const char* typed;    // SQL: the box's column after Ctrl+S
  const char* stored;   // SQL: the drop-down's column after Ctrl+S
  const char* held;     // SQL: what it held before
  const char* listed;   // what the record's list row still shows for the value; nullptr for no check
};

const Row kRows[] = {
    // A plate whose status entry was deleted from its list since: the plate list still names it.
    {"PlateStatus", 16, {}, nullptr, nullptr, "9XYZ",
     "update plate set Status = (select UniqueID from config where ConfigID = 800 and ElementID = 9)",
     "cboStatus", "cMName", "Q", "select OwnerMName from plate where Tag = '9XYZ999'",
     "select Status from plate where Tag = '9XYZ999'",
     "select UniqueID from config where ConfigID = 800 and ElementID = 9", "Old status"},
    // An officer at a level this program's list does not offer.
    {"OfficerLevel", 8, {}, "cboAgency", "HARBOR CITY", "100", "update officer set UserLevel = 5 where Badge = '100'",
     "cboUserLevel", "cMName", "Q", "select MName from officer where Badge = '100'",
     "select UserLevel from officer where Badge = '100'", "select 5", nullptr},
    // A docket whose status letter was written in lower case by another program: listed, since
    // the database compares texts without regard to case, but no entry of the list.
    {"DocketStatus", 22, {}, "cboDocket", "Open Dockets", "1",
     "update Docket set DocketStatus = 'o' where DocketStatus = 'O'", "cboDocketStatus", "cJudge", "Q",
     "select Judge from Docket where CourtRoom = 'Room 204'",
     "select DocketStatus from Docket where CourtRoom = 'Room 204'", "select 'o'", nullptr},
    // A citation whose make is no longer listed.
    {"CitationMake", 13, {1, 1000}, nullptr, nullptr, nullptr,
     "update citation set MakeID = 9999 where Citation = 1000",
     "cboMake", "cOwnerMName", "Q", "select OwnerMName from citation where Citation = 1000",
     "select MakeID from citation where Citation = 1000", "select 9999", nullptr},
    // A rescheduled docket line's "O", which no disposition of the list is.
    {"DocketLineDisposition", 23, {1}, nullptr, nullptr, "1", "update DocketDetail set LineStatus = 'O'",
     "cboDisposition", "sRemarks", "Q", "select Remarks from DocketDetail where DocketLine = 1",
     "select LineStatus from DocketDetail where DocketLine = 1", "select 'O'", nullptr},
};

class UnlistedValueKeptTest : public ScreenTest {
 public:
  UnlistedValueKeptTest() { AddEveryScreen(screens); }

  void SetUp() override {
    ScreenTest::SetUp();
    BuildWorkingAgency(*db());
    // The plate statuses: one listed, one deleted from the list since.
    db()->Execute(
        "insert into config (ConfigID, ElementID, ElementType, ElementText, Descr, DeletedRecord) values "
        "(800, 1, 1, 'TOW', 'Tow on sight', 0), (800, 9, 1, 'OLD', 'Old status', 1)");
    ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  }

 protected:
  std::string One(const std::string& sql) {
    auto rs = ado::Recordset::Create();
    rs->Open(sql, db(), ado::adOpenStatic, ado::adLockReadOnly);
    return rs->Eof() || rs->Fields(0).Value().isNull() ? std::string("<null>") : rs->Fields(0).Value().toText();
  }
  std::string Prompts() const {
    std::string all;
    for (const std::string& text : user.texts()) all += text + "\n";
    return all;
  }
  QWidget* Screen(const Row& row) const { return Modes().GetModeForm(row.mode); }

  /// Presses Tab until `name` holds the keyboard; false when it never does.
  bool TabTo(const char* name) {
    for (int i = 0; i < kTabs && FocusName() != QLatin1String(name); ++i) PressKey(QStringLiteral("Tab"));
    return FocusName() == QLatin1String(name);
  }
  /// Moves the drop-down by the arrows to the entry whose text is `entry`.
  bool ArrowTo(QComboBox& combo, const QString& entry) {
    const int at = combo.findText(entry, Qt::MatchStartsWith);
    if (at < 0) return false;
    for (int i = 0; i < combo.count() && combo.currentIndex() != at; ++i) {
      combo.setFocus();
      PressKey(combo.currentIndex() < at ? QStringLiteral("Down") : QStringLiteral("Up"));
    }
    return combo.currentIndex() == at;
  }

  /// Opens the row's record by keys and leaves the keyboard in its box.
  void Open(const Row& row) {
    ActivateForKeys(main);
    const Variant data = row.data[1] ? Variant::Array({Variant(row.data[0]), Variant(row.data[1])})
                         : row.data[0] ? Variant(row.data[0])
                                       : Variant();
    ASSERT_TRUE(ChangeMode(row.mode, data));
    ActivateForKeys(main);
    QCoreApplication::processEvents();
    if (QApplication::activePopupWidget()) PressKey(QStringLiteral("Escape"));  // a list dropped on entry
    if (row.group) {
      auto* group = Screen(row)->findChild<QComboBox*>(QLatin1String(row.group));
      ASSERT_NE(group, nullptr);
      ASSERT_TRUE(ArrowTo(*group, QLatin1String(row.entry))) << group->currentText().toStdString();
    }
    if (row.key) {
      auto* list = Screen(row)->findChild<QTreeWidget*>();
      ASSERT_NE(list, nullptr);
      ASSERT_GT(list->topLevelItemCount(), 0);
      list->setFocus();
      TypeText(QLatin1String(row.key));
      QCoreApplication::processEvents();
      ASSERT_NE(list->currentItem(), nullptr);
      ASSERT_TRUE(list->currentItem()->text(0).trimmed().startsWith(QLatin1String(row.key)))
          << list->currentItem()->text(0).toStdString();
      PressKey(QStringLiteral("Enter"));
      QCoreApplication::processEvents();
    }
    ASSERT_TRUE(TabTo(row.box)) << "the keyboard is on " << FocusName().toStdString();
  }

  /// The row named `name`: its record opened, its box typed into, Ctrl+S.
  void SaveBeside(const char* name) {
    const Row* found = nullptr;
    for (const Row& row : kRows)
      if (std::string(row.name) == name) found = &row;
    ASSERT_NE(found, nullptr) << name;
    const Row& row = *found;
    db()->Execute(row.unlist);
    const std::string held = One(row.held);
    ASSERT_EQ(One(row.stored), held);
    ASSERT_NO_FATAL_FAILURE(Open(row));
    auto* combo = Screen(row)->findChild<QComboBox*>(QLatin1String(row.combo));
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentIndex(), -1) << combo->currentText().toStdString();

    TypeText(QLatin1String(row.text));
    PressKey(QStringLiteral("Ctrl+S"));
    QCoreApplication::processEvents();
    EXPECT_EQ(Prompts(), "");
    EXPECT_EQ(One(row.typed), row.text) << "Ctrl+S did not save";
    EXPECT_EQ(One(row.stored), held) << "the value no entry shows was not kept";
    EXPECT_EQ(combo->currentIndex(), -1);
    if (row.listed) {
      auto* list = Screen(row)->findChild<QTreeWidget*>();
      ASSERT_NE(list->currentItem(), nullptr);
      bool shown = false;
      for (int c = 0; c < list->columnCount(); ++c)
        shown = shown || list->currentItem()->text(c) == QLatin1String(row.listed);
      EXPECT_TRUE(shown) << "the list row no longer names " << row.listed;
    }

    // The clerk who chooses an entry stores it. An opened docket's status is set by its
    // commands, not by the clerk: its drop-down only shows it.
    if (!combo->isEnabled()) return;
    ASSERT_TRUE(TabTo(row.combo)) << "the keyboard is on " << FocusName().toStdString();
    PressKey(QStringLiteral("Down"));
    ASSERT_EQ(combo->currentIndex(), 0);
    PressKey(QStringLiteral("Ctrl+S"));
    QCoreApplication::processEvents();
    EXPECT_EQ(Prompts(), "");
    EXPECT_NE(One(row.stored), held) << "the entry chosen was not stored";
  }
};

TEST_P(UnlistedValueKeptTest, PlateStatus) { SaveBeside("PlateStatus"); }
TEST_P(UnlistedValueKeptTest, OfficerLevel) { SaveBeside("OfficerLevel"); }
TEST_P(UnlistedValueKeptTest, DocketStatus) { SaveBeside("DocketStatus"); }
TEST_P(UnlistedValueKeptTest, CitationMake) { SaveBeside("CitationMake"); }
TEST_P(UnlistedValueKeptTest, DocketLineDisposition) { SaveBeside("DocketLineDisposition"); }

TARNWICK_SCREEN_BACKENDS(UnlistedValueKeptTest);

}  // namespace
}  // namespace tw::test
