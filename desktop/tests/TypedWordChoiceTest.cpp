// A word typed into a drop-down whose choice acts, beside typed unsaved work: while the word is
// being typed the drop-down shows the entry it matches, and the choice acts (here: asks "Save
// changes?") only once the word has ended, on the entry the whole word matches. None of the
// word's keys ever reaches the question; the clerk's own key after the word answers it, and
// with Cancel the database is as it was and the typed work is still on the screen.
// Each row is a clerk's session: the record opened from its list, the typed work, Shift+Tab back
// to the drop-down, and the word typed by real key events at a clerk's pace (65 ms and 280 ms
// a key) through the event loop, on whatever holds the keyboard at each key's moment: a
// question opened in the middle of the word takes the rest of it, as the program's modal box
// does (ScriptedUser's AnsweredByKeys).
#include <algorithm>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "common/Enums.h"
#include "common/MessageBox.h"
#include "desktop/shell/ModeForm.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/frmMain.h"
#include "desktop/tests/EveryScreen.h"
#include "platform/ado/Connection.h"
#include "testsupport/FocusWalk.h"
#include "testsupport/KeyTyping.h"
#include "testsupport/PacedKeys.h"
#include "testsupport/ScreenTest.h"
#include "testsupport/TableSnapshot.h"
#include "testsupport/WorkingAgency.h"

namespace tw::test {
namespace {

/// Tab or Shift+Tab presses that may take the keyboard from one box to another.
constexpr int kTabs = 60;
/// Arrow presses that may take a drop-down to an entry.
constexpr int kArrows = 60;
/// How often a case is typed again when the machine held two keys of its word apart past the
/// keyboard interval (a clerk's pause, which ends a word): the case then typed another word.
constexpr int kTries = 3;
/// How long the question may take to open once the word has ended.
constexpr int kQuestionMsecs = 5000;

/// A clerk's pace: milliseconds between two keys of a word.
const int kPaces[] = {65, 280};

/// One session: typed work in a record, and a word typed into the drop-down that chooses the
/// list the record was opened from.
struct Row {
  const char* name;
  int32_t mode;
  const char* group;   // the drop-down that chooses what the list shows, and the word goes into
  const char* entry;   // its entry whose list holds the record
  const char* record;  // the list row opened (its first column); nullptr: the first row
  const char* box;     // the box typed into
  const char* keys;    // keys pressed in the box before the typing ("" for none)
  const char* typed;   // the typed work
  const char* word;    // the word typed into the drop-down
  const char* end;     // the key that ends the word; "" for a pause
  const char* chosen;  // the entry the whole word matches
};

const Row kRows[] = {
    {"OrdinanceSectionThenCity", 5, "cboJurisdiction", "COUNTY", "20.10.010", "cOrdSection", "", "XYZ", "CITY", "",
     "CITY"},
    {"OrdinanceSubThenCounty", 5, "cboJurisdiction", "CITY", "10.12.040", "cOrdSubSection", "", "SUB", "COUNTY", "",
     "COUNTY"},
    {"AllocationDescriptionThenPaycheck", 7, "cboGroup", "FINE", "1", "cDescr", "End", "X", "PAYCHECK", "",
     "PAYCHECK"},
    {"AllocationDescriptionThenCourtEnter", 7, "cboGroup", "FINE", "1", "cDescr", "End", "X", "COURT", "Enter",
     "COURT"},
    {"OfficerMiddleThenCity", 8, "cboAgency", "HARBOR CITY", "100", "cMName", "", "Q", "CITY", "", "CITY"},
    // A word ended by Tab, as by Enter: the choice acts before the keyboard moves on.
    {"OfficerMiddleThenCityTab", 8, "cboAgency", "HARBOR CITY", "100", "cMName", "", "Q", "CITY", "Tab", "CITY"},
    {"DocketRoomThenOpen", 22, "cboDocket", "New Dockets", nullptr, "cRoom", "", "ROOM 5", "OPEN", "",
     "Open Dockets"},
};

/// The text a box shows ("" for no such box or one hidden).
std::string BoxText(QWidget* screen, const char* name) {
  auto* w = screen->findChild<QWidget*>(QLatin1String(name));
  if (!w || !w->isVisible()) return {};
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text().toStdString();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) return plain->toPlainText().toStdString();
  return {};
}

/// The question box open now, if any.
QMessageBox* OpenQuestion() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

class TypedWordChoiceTest : public ScreenTest {
 public:
  TypedWordChoiceTest() { AddEveryScreen(screens); }

  void SetUp() override {
    ScreenTest::SetUp();
    BuildWorkingAgency(*db());
    // Another jurisdiction with an ordinance of its own, two more agencies, and two groups whose
    // names begin alike, so that each word's first letters choose another entry than the word.
    db()->Execute(
        "insert into config (ConfigID, ElementID, ElementType, ElementText, Descr, DeletedRecord) values "
        "(601, 2, 1, 'COUNTY', 'County', 0), (600, 2, 1, 'COUNTY', 'County Sheriff', 0), "
        "(600, 3, 1, 'CITY', 'City Police', 0)");
    db()->Execute(
        "insert into ordinance (JurisdictionID, OrdinanceNo, Section, SubSection, Descr, "
        "OrdinancePrint, SetAmt, EarlyAmt, CourtAmt, FineAllocGroup, CourtAllocGroup, EffectiveDate1, DeletedRecord) "
        "values ((select UniqueID from config where ConfigID = 601 and ElementID = 2), '20.10.010', '20', '10', "
        "'NO PARKING', '20.10.010', 400000, 300000, 0, 'FINE', 'COURT', '2004-01-01', 0)");
    db()->Execute(
        "insert into allocgroup (GroupID, Sequence, Type, Amount, \"Percent\", GLAccount, Descr, DeletedRecord) "
        "values ('PAYCASH', 0, 'H', 0, 0, '', '', 0), ('PAYCASH', 1, 'R', 0, 0, '300-1', 'CASH', 0), "
        "('PAYCHECK', 0, 'H', 0, 0, '', '', 0), ('PAYCHECK', 1, 'R', 0, 0, '300-2', 'CHECKS', 0)");
    ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
    snapshot_.Keep(*db());
    kept_ = snapshot_.Take(*db());
  }

 protected:
  QWidget* Screen(const Row& row) const { return Modes().GetModeForm(row.mode); }
  QComboBox* Group(const Row& row) const { return Screen(row)->findChild<QComboBox*>(QLatin1String(row.group)); }
  std::string Prompts() const {
    std::string all;
    for (const std::string& text : user.texts()) all += text + "\n";
    return all;
  }
  /// Presses `key` until `name` holds the keyboard; false when it never does or a question
  /// comes on the way.
  bool TabTo(const char* name, const char* key) {
    const size_t asked = user.size();
    for (int i = 0; i < kTabs && FocusName() != QLatin1String(name); ++i) PressKey(QLatin1String(key));
    EXPECT_EQ(user.size(), asked) << "a question on the way to " << name << ":\n" << Prompts();
    return FocusName() == QLatin1String(name) && user.size() == asked;
  }
  /// Moves the drop-down by the arrows to the entry whose text is `entry`.
  bool ArrowTo(QComboBox& combo, const QString& entry) {
    const int at = combo.findText(entry);
    if (at < 0) return false;
    for (int i = 0; i < kArrows && combo.currentIndex() != at; ++i) {
      combo.setFocus();
      PressKey(combo.currentIndex() < at ? QStringLiteral("Down") : QStringLiteral("Up"));
    }
    return combo.currentIndex() == at;
  }

  /// Opens the row's record from its list, types the work, and takes the keyboard back to the
  /// drop-down with Shift+Tab. Nothing is asked on the way.
  void ReachTypedWork(const Row& row) {
    // Every question on the way is the test's failure; those of the word wait for keys.
    user.AnswerUnscripted({{}, {}, {}, true});
    ActivateForKeys(main);
    ASSERT_TRUE(ChangeMode(row.mode));
    QCoreApplication::processEvents();
    if (QApplication::activePopupWidget()) PressKey(QStringLiteral("Escape"));
    QComboBox* group = Group(row);
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(ArrowTo(*group, QLatin1String(row.entry))) << row.entry << " not reached";
    auto* list = Screen(row)->findChild<QTreeWidget*>();
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->topLevelItemCount(), 0);
    QTreeWidgetItem* item = list->topLevelItem(0);
    if (row.record) {
      item = nullptr;
      for (int i = 0; i < list->topLevelItemCount() && !item; ++i)
        if (list->topLevelItem(i)->text(0).trimmed() == QLatin1String(row.record)) item = list->topLevelItem(i);
      ASSERT_NE(item, nullptr) << row.record << " is not listed";
    }
    list->setFocus();
    list->setCurrentItem(item);
    PressKey(QStringLiteral("Enter"));
    ASSERT_TRUE(TabTo(row.box, "Tab"));
    if (*row.keys) EXPECT_EQ(PressKeys(QLatin1String(row.keys)), QStringList());
    TypeText(QLatin1String(row.typed));
    ASSERT_NE(BoxText(Screen(row), row.box).find(row.typed), std::string::npos)
        << row.box << " shows " << BoxText(Screen(row), row.box);
    ASSERT_TRUE(TabTo(row.group, "Shift+Tab"));
    ASSERT_EQ(Prompts(), "");
  }

  /// Leaves the row's mode with nothing kept, the tables as they were at SetUp.
  void PutBack() {
    user.AnswerUnscripted({[](const ScriptedUser::Prompt&) { return vbNo; }, {}, {}, false});
    if (QMessageBox* box = OpenQuestion()) box->reject();
    ActivateForKeys(main);
    if (QApplication::activePopupWidget()) PressKey(QStringLiteral("Escape"));
    ChangeMode(3);
    user.clear();
    snapshot_.PutBack(*db(), TableSnapshot::Changed(kept_, snapshot_.Take(*db())));
  }

  TableSnapshot snapshot_;
  std::map<std::string, TableSnapshot::Table> kept_;
};

// The word goes to the drop-down whole, and what its choice does waits for its end: the
// question opens after the word, on the entry the whole word matches, and only the clerk's
// Escape answers it. Nothing is stored; the typed work stays.
TEST_P(TypedWordChoiceTest, TheQuestionComesAfterTheWordAndOnlyTheClerkAnswersIt) {
  for (const Row& row : kRows) {
    for (const int pace : kPaces) {
      const std::string kase = std::string(row.name) + " at " + std::to_string(pace) + " ms a key";
      SCOPED_TRACE(kase);
      for (int attempt = 1; attempt <= kTries; ++attempt) {
        ASSERT_NO_FATAL_FAILURE(ReachTypedWork(row));
        QComboBox* group = Group(row);
        const auto before = snapshot_.Take(*db());
        PacedKeys clerk;
        std::vector<PacedKeys::Step> steps = clerk.Word(QLatin1String(row.word), pace);
        const size_t wordKeys = steps.size();
        if (*row.end) steps.push_back(clerk.Key(QLatin1String(row.end), pace));
        QString chosenAtQuestion = QStringLiteral("(no question)");
        std::vector<std::string> changedAtQuestion;
        steps.push_back({"\"Save changes?\" asks once the word has ended", [](qint64) { return OpenQuestion() != nullptr; },
                         [&] {
                           chosenAtQuestion = group->currentText();
                           changedAtQuestion = TableSnapshot::Changed(before, snapshot_.Take(*db()));
                         },
                         kQuestionMsecs});
        steps.push_back(clerk.Key(QStringLiteral("Escape"), pace));
        steps.push_back({"the question has closed", [](qint64) { return OpenQuestion() == nullptr; }, {}, kQuestionMsecs});
        const std::string failed = clerk.Play(std::move(steps));
        // A key held up past the keyboard interval by a loaded machine is a pause of the
        // clerk's: the word typed was two words. Type the case again.
        qint64 longest = 0;
        // The key that ends the word counts too: held back past the interval, it would come after
        // a pause that had ended the word already.
        for (size_t i = 1; i < wordKeys + (*row.end ? 1 : 0) && i < clerk.pressed().size(); ++i)
          longest = std::max(longest, clerk.pressed()[i].gap);
        const bool paused = longest >= QApplication::keyboardInputInterval();
        if (paused && attempt < kTries) {
          std::cout << "  typed again: two keys of the word came " << longest << " ms apart\n";
          user.clear();
          PutBack();
          continue;
        }
        EXPECT_FALSE(paused) << "the machine held the word's keys apart past the keyboard interval " << kTries
                             << " times";
        QStringList wordTargets;
        for (size_t i = 0; i < wordKeys + (*row.end ? 1 : 0) && i < clerk.pressed().size(); ++i)
          wordTargets << clerk.pressed()[i].target;
        EXPECT_EQ(failed, "");
        EXPECT_EQ(wordTargets.join(u' ').toStdString(),
                  QStringList(QList<QString>(wordTargets.size(), QLatin1String(row.group))).join(u' ').toStdString())
            << "where the keys of the word went";
        EXPECT_EQ(clerk.KeysTo(QStringLiteral("question")).toStdString(), "Escape")
            << "the keys the question took";
        EXPECT_EQ(Prompts(), "Save changes?\n");
        EXPECT_EQ(chosenAtQuestion.toStdString(), row.chosen) << "the drop-down's entry as the question opened";
        EXPECT_EQ(changedAtQuestion, std::vector<std::string>()) << "written before the question was answered";
        EXPECT_EQ(TableSnapshot::Changed(before, snapshot_.Take(*db())), std::vector<std::string>());
        EXPECT_NE(BoxText(Screen(row), row.box).find(row.typed), std::string::npos)
            << "the typed work: " << row.box << " shows \"" << BoxText(Screen(row), row.box) << "\"";
        user.clear();
        PutBack();
        break;
      }
    }
  }
}

TARNWICK_SCREEN_BACKENDS(TypedWordChoiceTest);

}  // namespace
}  // namespace tw::test
