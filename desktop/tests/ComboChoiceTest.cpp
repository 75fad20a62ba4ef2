// A drop-down that only re-chooses the entry it shows changes nothing: opened by F4 or
// Alt+Down and closed by Enter on that entry (after looking along it with the arrows, or by
// Escape), it reloads nothing, asks nothing, writes nothing and keeps the typed work and the
// keyboard. Choosing another entry where that would hide or drop typed work asks "Save
// changes?" first, as leaving the record does: Cancel puts the drop-down back and keeps the
// typed work and the keyboard, Yes saves and then switches, No drops the work and switches.
// Enter on a drop-down beside typed work, closed, re-chosen or after another entry, goes into
// the record being typed, and a run of Enters from there stays in it.
// Every drop-down whose choice acts is a row: the docket list's list choice, the setup
// editors' grouping and panel drop-downs, the receipt screens' tender and item. Every key is
// a real key event on whatever holds the keyboard.
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>

#include "common/Enums.h"
#include "common/MessageBox.h"
#include "desktop/shell/ModeForm.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/frmMain.h"
#include "desktop/tests/EveryScreen.h"
#include "platform/ado/Connection.h"
#include "platform/printing/Printers.h"
#include "testsupport/FocusWalk.h"
#include "testsupport/KeyTyping.h"
#include "testsupport/ScreenTest.h"
#include "testsupport/TableSnapshot.h"
#include "testsupport/TempDir.h"
#include "testsupport/WorkingAgency.h"

namespace tw::test {
namespace {

/// Tab or Shift+Tab presses that may take the keyboard from one box to another.
constexpr int kTabs = 60;
/// Arrow presses that may take a drop-down to an entry.
constexpr int kArrows = 60;

/// How a row reaches its typed work.
enum class Reach {
  Record,  // the mode's list (after `group` chose `entry`), Enter on its first row, Tab to `box`
  Rapid,   // Receipts Rapid Entry: citation 1/1000 found and opened, `Cash`, Enter, the amount
  Misc,    // Miscellaneous Receipts: Ctrl+N, Tab to the tender, `Cash`, Enter, the amount
};

/// One drop-down whose choice acts, and the typed work it must leave alone.
struct Row {
  const char* name;
  int32_t mode;
  Reach reach;
  const char* group;  // the drop-down choosing what the list shows; nullptr for none
  const char* entry;  // its entry the record is opened from
  const char* box;    // the box typed into
  const char* text;   // what is typed there
  const char* combo;  // the drop-down re-chosen
  const char* table;  // what Yes on "Save changes?" writes when another entry is chosen;
                      // nullptr where choosing another entry is an edit of the typed work
};

const Row kRows[] = {
    {"DocketListChoice", 22, Reach::Record, "cboDocket", "Open Dockets", "cRoom", "ROOM 5", "cboDocket", "docket"},
    {"OrdinanceJurisdiction", 5, Reach::Record, "cboJurisdiction", "CITY", "cOrdDescription", "METER 2",
     "cboJurisdiction", "ordinance"},
    {"OrdinanceAllocation", 5, Reach::Record, "cboJurisdiction", "CITY", "cOrdDescription", "METER 2",
     "cboOrdAllocation", nullptr},
    {"ConfigurationList", 6, Reach::Record, "cboConfig", "Tender Type", "xDescr", "CASH 2", "cboConfig", "config"},
    {"AllocationGroup", 7, Reach::Record, "cboGroup", "FINE", "cDescr", "FINES 2", "cboGroup", "allocgroup"},
    {"OfficerAgency", 8, Reach::Record, "cboAgency", "HARBOR CITY", "cLName", "QUILLER", "cboAgency", "officer"},
    {"OfficerUserLevel", 8, Reach::Record, "cboAgency", "HARBOR CITY", "cLName", "QUILLER", "cboUserLevel", nullptr},
    {"TicketBookType", 10, Reach::Record, nullptr, nullptr, "nSeqThru", "1048", "cboBookType", nullptr},
    {"PlateState", 16, Reach::Record, nullptr, nullptr, "cCity", "HARBOR CITY", "cboState", nullptr},
    {"PlateStatus", 16, Reach::Record, nullptr, nullptr, "cCity", "HARBOR CITY", "cboStatus", nullptr},
    {"RapidReceiptTender", 15, Reach::Rapid, nullptr, nullptr, "mTender", "25", "cboTender", nullptr},
    {"MiscReceiptTender", 20, Reach::Misc, nullptr, nullptr, "mTender", "5", "cboTender", nullptr},
    {"MiscReceiptItem", 20, Reach::Misc, nullptr, nullptr, "mTender", "5", "cboItemCode", nullptr},
};

/// The ways of opening a drop-down and closing it on the entry it shows; a look along the
/// list (`Away, Back`) goes down and up again, or up and down from the last entry.
const char* const kSameEntry[] = {"F4, Enter", "Alt+Down, Enter", "F4, Away, Back, Enter", "F4, Escape",
                                  "Alt+Down, Away, Back, Enter"};

/// `keys` with the look along the list spelt for a drop-down standing on `at` of `count`.
QString Spelt(const char* keys, int at, int count) {
  const bool last = at == count - 1;
  return QString::fromLatin1(keys)
      .replace(QLatin1String("Away"), last ? QLatin1String("Up") : QLatin1String("Down"))
      .replace(QLatin1String("Back"), last ? QLatin1String("Down") : QLatin1String("Up"));
}

/// What a screen shows: each visible box's and drop-down's text by its name.
std::map<std::string, std::string> Shown(QWidget* screen) {
  std::map<std::string, std::string> shown;
  for (QWidget* w : screen->findChildren<QWidget*>()) {
    if (!w->isVisible() || w->objectName().isEmpty()) continue;
    QString text;
    if (auto* edit = qobject_cast<QLineEdit*>(w)) text = edit->text();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) text = plain->toPlainText();
    else if (auto* combo = qobject_cast<QComboBox*>(w)) text = QString::number(combo->currentIndex()) + u':' + combo->currentText();
    else if (auto* list = qobject_cast<QTreeWidget*>(w)) text = QString::number(list->topLevelItemCount()) + QStringLiteral(" rows");
    else continue;
    shown[w->objectName().toStdString()] = text.toStdString();
  }
  return shown;
}

class ComboChoiceTest : public ScreenTest {
 public:
  ComboChoiceTest() { AddEveryScreen(screens); }

  void SetUp() override {
    ScreenTest::SetUp();
    ::setenv(kPrintToPdfVariable, printed_.path().c_str(), 1);
    BuildWorkingAgency(*db());
    // A second jurisdiction and agency, so that each grouping drop-down has another entry, and
    // the plate statuses a plate's drop-down offers.
    db()->Execute(
        "insert into config (ConfigID, ElementID, ElementType, ElementText, Descr, DeletedRecord) values "
        "(601, 2, 1, 'COUNTY', 'County', 0), (600, 2, 1, 'PORT', 'Port Police', 0), "
        "(800, 1, 1, 'TOW', 'Tow on sight', 0), (800, 2, 1, 'WARN', 'Warn', 0)");
    ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
    snapshot_.Keep(*db());
    // Leaving a mode after a row asks what the clerk would answer: nothing is kept.
    ScriptedUser::Unscripted nothingKept;
    nothingKept.box = [](const ScriptedUser::Prompt&) { return vbNo; };
    user.AnswerUnscripted(nothingKept);
  }
  void TearDown() override {
    ::unsetenv(kPrintToPdfVariable);
    ScreenTest::TearDown();
  }

 protected:
  QWidget* Screen(const Row& row) const { return Modes().GetModeForm(row.mode); }
  template <class T>
  T* In(const Row& row, const char* name) const {
    return Screen(row)->findChild<T*>(QString::fromLatin1(name));
  }
  /// The prompts so far, one a line.
  std::string Prompts() const {
    std::string all;
    for (const std::string& text : user.texts()) all += text + "\n";
    return all;
  }
  /// Presses `key` (Tab or Shift+Tab) until `name` holds the keyboard; false when it never does
  /// or a question comes on the way.
  bool TabTo(const char* name, const char* key = "Tab") {
    const size_t asked = user.size();
    for (int i = 0; i < kTabs && FocusName() != QLatin1String(name); ++i) PressKey(QLatin1String(key));
    EXPECT_EQ(user.size(), asked) << "a question on the way to " << name << ":\n" << Prompts();
    return FocusName() == QLatin1String(name) && user.size() == asked;
  }
  /// Moves the drop-down by the arrows to the entry whose text ends with `entry` (each arrow a
  /// choice of the clerk's, whose list may take the keyboard).
  bool ArrowTo(QComboBox& combo, const QString& entry) {
    const int at = combo.findText(entry, Qt::MatchEndsWith);
    if (at < 0) return false;
    for (int i = 0; i < kArrows && combo.currentIndex() != at; ++i) {
      combo.setFocus();
      PressKey(combo.currentIndex() < at ? QStringLiteral("Down") : QStringLiteral("Up"));
    }
    return combo.currentIndex() == at;
  }

  /// Gets to the row's typed work and leaves the keyboard on its drop-down. Fails the test
  /// when a step does not get where it should.
  void ReachTypedWork(const Row& row) {
    ActivateForKeys(main);
    if (Modes().CurrentMode() != row.mode) {
      ASSERT_TRUE(ChangeMode(row.mode));
    }
    QCoreApplication::processEvents();
    if (QApplication::activePopupWidget()) PressKey(QStringLiteral("Escape"));  // a list dropped on entry
    switch (row.reach) {
      case Reach::Record: {
        if (row.group) {
          auto* group = In<QComboBox>(row, row.group);
          ASSERT_NE(group, nullptr);
          ASSERT_TRUE(ArrowTo(*group, QLatin1String(row.entry)))
              << row.entry << " not reached from " << group->currentText().toStdString() << " with the keyboard on "
              << FocusName().toStdString();
        }
        auto* list = Screen(row)->findChild<QTreeWidget*>();
        ASSERT_NE(list, nullptr);
        ASSERT_GT(list->topLevelItemCount(), 0);
        list->setFocus();
        list->setCurrentItem(list->topLevelItem(0));
        PressKey(QStringLiteral("Enter"));
        ASSERT_TRUE(TabTo(row.box));
        TypeText(QLatin1String(row.text));
        break;
      }
      case Reach::Rapid:
        ASSERT_EQ(FocusName().toStdString(), "cOwner");
        PressKeys(QStringLiteral("Tab ×2"));
        TypeText(QStringLiteral("1"));
        PressKey(QStringLiteral("Tab"));
        TypeText(QStringLiteral("1000"));
        PressKeys(QStringLiteral("Alt+A"));
        ASSERT_EQ(FocusName().toStdString(), "lvCitations");
        PressKey(QStringLiteral("Enter"));
        ASSERT_TRUE(TabTo("cboTender"));
        TypeTender(row);
        break;
      case Reach::Misc:
        PressKeys(QStringLiteral("Ctrl+N"));
        ASSERT_TRUE(TabTo("cboTender"));
        TypeTender(row);
        break;
    }
    ASSERT_EQ(user.size(), 0u) << Prompts();
    auto* box = Screen(row)->findChild<QWidget*>(QLatin1String(row.box));
    ASSERT_NE(box, nullptr);
    const std::string shown = Shown(Screen(row))[row.box];
    ASSERT_NE(shown.find(row.text), std::string::npos) << row.box << " shows " << shown;
    ASSERT_TRUE(TabTo(row.combo, "Shift+Tab"));
    auto* combo = In<QComboBox>(row, row.combo);
    ASSERT_NE(combo, nullptr);
    // A drop-down the typed work left empty takes its first entry, as a clerk's part of it.
    if (combo->currentIndex() < 0) PressKey(QStringLiteral("Down"));
    ASSERT_GE(combo->currentIndex(), 0);
    ASSERT_EQ(user.size(), 0u) << Prompts();
  }
  void TypeTender(const Row& row) {
    auto* tender = In<QComboBox>(row, "cboTender");
    // The list forgets the letters typed into it before, as a clerk's pause makes it forget.
    tender->view()->keyboardSearch(QString());
    TypeText(QStringLiteral("Cash"));
    ASSERT_EQ(tender->currentText().toStdString(), "Cash");
    PressKey(QStringLiteral("Enter"));
    ASSERT_EQ(FocusName().toStdString(), row.box);
    TypeText(QLatin1String(row.text));
  }

  /// Leaves the row's mode with nothing kept and the tables as they were at SetUp.
  void PutBack() {
    ActivateForKeys(main);
    if (QApplication::activePopupWidget()) PressKey(QStringLiteral("Escape"));
    ChangeMode(3);
    user.clear();
    const std::vector<std::string> changed = TableSnapshot::Changed(kept_, snapshot_.Take(*db()));
    snapshot_.PutBack(*db(), changed);
  }

  TempDir printed_;
  TableSnapshot snapshot_;
  std::map<std::string, TableSnapshot::Table> kept_;
};

// The two reproductions and every other drop-down whose choice acts, opened and
// closed on the entry it shows in each way a clerk does it.
TEST_P(ComboChoiceTest, ReChoosingTheShownEntryChangesNothing) {
  kept_ = snapshot_.Take(*db());
  user.clear();
  for (const Row& row : kRows) {
    for (const char* keys : kSameEntry) {
      SCOPED_TRACE(std::string(row.name) + ": " + keys);
      ASSERT_NO_FATAL_FAILURE(ReachTypedWork(row));
      auto* combo = In<QComboBox>(row, row.combo);
      const auto before = snapshot_.Take(*db());
      const auto shown = Shown(Screen(row));
      EXPECT_EQ(PressKeys(Spelt(keys, combo->currentIndex(), combo->count())), QStringList());
      QCoreApplication::processEvents();
      EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
      EXPECT_EQ(Prompts(), "");
      EXPECT_EQ(TableSnapshot::Changed(before, snapshot_.Take(*db())), std::vector<std::string>());
      EXPECT_EQ(Shown(Screen(row)), shown);
      EXPECT_EQ(FocusName().toStdString(), row.combo);
      EXPECT_TRUE(combo->hasFocus());
      PutBack();
    }
  }
}

// Another entry where the typed work would be hidden or dropped: the question first.
TEST_P(ComboChoiceTest, AnotherEntryAsksFirstAndCancelKeepsEverything) {
  kept_ = snapshot_.Take(*db());
  user.clear();
  for (const Row& row : kRows) {
    if (!row.table) continue;
    for (const int32_t answer : {vbCancel, vbNo, vbYes}) {
      SCOPED_TRACE(std::string(row.name) + (answer == vbCancel ? ": Cancel" : answer == vbNo ? ": No" : ": Yes"));
      ASSERT_NO_FATAL_FAILURE(ReachTypedWork(row));
      auto* combo = In<QComboBox>(row, row.combo);
      const int from = combo->currentIndex();
      // The next entry that is no heading and adds nothing.
      int to = from + 1;
      if (to >= combo->count() - (combo->itemText(combo->count() - 1) == QLatin1String("<NEW>") ? 1 : 0) ||
          combo->itemText(to) == QLatin1String("Payment"))
        to = from - 1;
      ASSERT_GE(to, 0);
      const auto before = snapshot_.Take(*db());
      const auto shown = Shown(Screen(row));
      user.Then({"Save changes?", answer});
      EXPECT_EQ(PressKeys(QStringLiteral("F4, ") + (to > from ? QStringLiteral("Down") : QStringLiteral("Up")) +
                          QStringLiteral(", Enter")),
                QStringList());
      QCoreApplication::processEvents();
      EXPECT_EQ(user.remaining(), 0u) << "no question";
      ASSERT_EQ(user.size(), 1u) << Prompts();
      const std::vector<std::string> changed = TableSnapshot::Changed(before, snapshot_.Take(*db()));
      if (answer == vbCancel) {
        EXPECT_EQ(combo->currentIndex(), from);
        EXPECT_EQ(Shown(Screen(row)), shown);
        EXPECT_EQ(changed, std::vector<std::string>());
        EXPECT_EQ(FocusName().toStdString(), row.combo);
      } else {
        EXPECT_EQ(combo->currentIndex(), to);
        const bool wrote = std::any_of(changed.begin(), changed.end(), [&](const std::string& table) {
          return QString::fromStdString(table).startsWith(QLatin1String(row.table), Qt::CaseInsensitive);
        });
        EXPECT_EQ(wrote, answer == vbYes) << ::testing::PrintToString(changed);
        // The typed work is no longer on the screen: the record was put away.
        auto* box = Screen(row)->findChild<QWidget*>(QLatin1String(row.box));
        EXPECT_FALSE(box->isVisible() && Shown(Screen(row))[row.box].find(row.text) != std::string::npos);
      }
      PutBack();
    }
  }
}

/// How the drop-down is left before the Enters: untouched, its shown entry chosen again, or
/// another entry chosen (where that asks "Save changes?", answered Cancel).
const char* const kBeforeEnters[] = {"", "F4, Enter", "F4, Another, Enter"};

/// Whether the keyboard is in the row's typed record: for a record of a list, in the panel of
/// its typed box; for a payment, anywhere but a list.
bool InTypedRecord(const Row& row, QWidget* box) {
  QWidget* focus = QApplication::focusWidget();
  if (!focus || qobject_cast<QAbstractItemView*>(focus)) return false;
  return row.reach != Reach::Record || box->parentWidget()->isAncestorOf(focus);
}

// Enter from a drop-down beside typed work, closed, re-chosen or after another entry, goes
// into the record being typed and stays there: ten Enters ask nothing, store nothing and keep
// the typed work.
TEST_P(ComboChoiceTest, EntersAfterADropDownStayInTheTypedRecord) {
  kept_ = snapshot_.Take(*db());
  user.clear();
  for (const Row& row : kRows) {
    for (const char* keys : kBeforeEnters) {
      SCOPED_TRACE(std::string(row.name) + ": " + (*keys ? keys : "closed") + ", Enter ×10");
      ASSERT_NO_FATAL_FAILURE(ReachTypedWork(row));
      auto* combo = In<QComboBox>(row, row.combo);
      auto* box = Screen(row)->findChild<QWidget*>(QLatin1String(row.box));
      const std::string reached = Shown(Screen(row))[row.box];
      const bool another = QString::fromLatin1(keys).contains(QLatin1String("Another"));
      const int from = combo->currentIndex();
      const bool last = from == combo->count() - 1 ||
                        (from == combo->count() - 2 && combo->itemText(from + 1) == QLatin1String("<NEW>"));
      // Another entry that would put the typed record away asks first: Cancel keeps it.
      if (another && row.table) user.Then({"Save changes?", vbCancel});
      const auto before = snapshot_.Take(*db());
      EXPECT_EQ(PressKeys(QString::fromLatin1(keys).replace(QLatin1String("Another"),
                                                             last ? QLatin1String("Up") : QLatin1String("Down"))),
                QStringList());
      QCoreApplication::processEvents();
      EXPECT_EQ(user.remaining(), 0u);
      user.clear();
      const std::string typed = Shown(Screen(row))[row.box];
      // Another entry of a drop-down of the record itself is part of the typed work from now on
      // (an item brings its price): the box keeps what it shows after the choice.
      if (!another || row.table) {
        EXPECT_EQ(typed, reached);
      }
      for (int i = 1; i <= 10; ++i) {
        PressKey(QStringLiteral("Enter"));
        QCoreApplication::processEvents();
        EXPECT_TRUE(InTypedRecord(row, box)) << "Enter " << i << " took the keyboard to " << FocusName().toStdString();
        if (!InTypedRecord(row, box)) break;
      }
      EXPECT_EQ(Prompts(), "");
      EXPECT_EQ(TableSnapshot::Changed(before, snapshot_.Take(*db())), std::vector<std::string>());
      EXPECT_EQ(Shown(Screen(row))[row.box], typed);
      PutBack();
    }
  }
}

// The keys on the ordinance editor: the section typed, the keyboard taken back to the
// jurisdiction, its entry chosen again, and Enters: the section is never stored.
TEST_P(ComboChoiceTest, TheOrdinanceSectionIsNotStoredByEntersAfterTheJurisdiction) {
  ActivateForKeys(main);
  EXPECT_EQ(PressKeys(QStringLiteral("Alt+S, O")), QStringList());
  ASSERT_EQ(Modes().CurrentMode(), 5);
  QCoreApplication::processEvents();
  ASSERT_EQ(FocusName().toStdString(), "cboJurisdiction");
  TypeText(QStringLiteral("C"));
  // The jurisdiction is chosen when the clerk ends the typed word: its list takes the keyboard,
  // and the Enter that ended the word is spent there; the next Enter opens the list's first row.
  PressKey(QStringLiteral("Enter"));
  ASSERT_EQ(FocusName().toStdString(), "lvOrdinances");
  PressKey(QStringLiteral("Enter"));
  ASSERT_EQ(FocusName().toStdString(), "cOrdSection");
  TypeText(QStringLiteral("SEC"));
  const auto before = snapshot_.Take(*db());
  EXPECT_EQ(PressKeys(QStringLiteral("Shift+Tab ×3, F4, Enter, Enter ×10")), QStringList());
  EXPECT_EQ(Prompts(), "");
  EXPECT_EQ(TableSnapshot::Changed(before, snapshot_.Take(*db())), std::vector<std::string>());
  EXPECT_EQ(Modes().GetModeForm(5)->findChild<QLineEdit*>(QStringLiteral("cOrdSection"))->text().toStdString(), "SEC");
}

TARNWICK_SCREEN_BACKENDS(ComboChoiceTest);

}  // namespace
}  // namespace tw::test
