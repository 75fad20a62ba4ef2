// A word typed into a drop-down whose choice acts, beside typed unsaved work, as clerks type it:
// at 65, 280, 450 and 700 ms a key, ended by a pause, or by Enter or Tab 50, 450 or 800 ms after
// its last letter. While the word is typed, at any pace, the drop-down shows the entry it matches
// and nothing acts; a pause ends nothing and asks nothing; the clerk's own Enter or Tab chooses
// the whole word's entry, whose "Save changes?" then waits for the clerk, that key spent on it.
// Each case ends with the database as it was and the typed work still on the screen.
// Each row is a clerk's session: the record opened from its list, the typed work, Shift+Tab back
// to the drop-down, and the word typed by real key events through the event loop, on whatever
// holds the keyboard at each key's moment: a question that opened would take the keys after it,
// as the program's modal box does (ScriptedUser's AnsweredByKeys).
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
#include "desktop/shell/TypedWord.h"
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
/// How long a question may take to open once the word has ended.
constexpr int kQuestionMsecs = 5000;
/// How long past the keyboard interval a clerk's pause lasts.
constexpr int kPauseBeyondMsecs = 600;

/// Typed work in a record, and the drop-down that chooses the list the record was opened from.
struct Work {
  int32_t mode;
  const char* group;   // the drop-down that chooses what the list shows, and the word goes into
  const char* entry;   // its entry whose list holds the record
  const char* record;  // the list row opened (its first column); nullptr: the first row
  const char* box;     // the box typed into
  const char* typed;   // the typed work
  const char* shows = nullptr;  // what the box shows of it once left (nullptr: as typed)
  const char* Shows() const { return shows ? shows : typed; }
};

const Work kSection2010{5, "cboJurisdiction", "COUNTY", "20.10.010", "cOrdSection", "V"};
const Work kSection1012{5, "cboJurisdiction", "CITY", "10.12.040", "cOrdSection", "S7"};
const Work kSub2010{5, "cboJurisdiction", "COUNTY", "20.10.010", "cOrdSubSection", "Q"};
const Work kSub1012{5, "cboJurisdiction", "CITY", "10.12.040", "cOrdSubSection", "K"};
const Work kOfficerMiddle{8, "cboAgency", "HARBOR CITY", "100", "cMName", "Q"};
const Work kLinePercent{7, "cboGroup", "FINE", "2", "mPercent", "90", "90.00"};
const Work kLineDescription{7, "cboGroup", "FINE", "1", "cDescr", "X"};
const Work kDocketRoom{22, "cboDocket", "New Dockets", nullptr, "cRoom", "R5"};

/// How the clerk ends the word.
enum class Ending { Pause, Enter, Tab };

/// One case: the work, the word and its pace, its ending and what the clerk types after it.
struct Case {
  const char* name;
  const Work* work;
  const char* word;    // the word typed into the drop-down
  int pace;            // milliseconds between two of its keys
  Ending ending;
  int endAfter;        // milliseconds from the last letter to the ending key
  const char* then;    // keys pressed at once after the ending key, at the word's pace ("" for none):
                       // a question that shows at the ending key hears none of them
  const char* chosen;  // the entry the drop-down shows at the end
  bool asks;           // "Save changes?" waits at the end
};

// The rows of the slow clerk's sessions, each screen at two or three paces and endings; every
// pace and every ending appears.
const Case kOrdinances[] = {
    {"SectionThenCityAt450EndedByAPause", &kSection2010, "CITY", 450, Ending::Pause, 0, "", "CITY", false},
    {"SectionThenCityAt280EnterAfter800", &kSection2010, "CITY", 280, Ending::Enter, 800, "", "CITY", true},
    {"SectionThenCountyAt700EnterAfter450", &kSection1012, "COUNTY", 700, Ending::Enter, 450, "", "COUNTY", true},
    {"SectionThenCountyAt65EndedByAPause", &kSection1012, "COUNTY", 65, Ending::Pause, 0, "", "COUNTY", false},
    {"SubThenCityAt700TabAfter800", &kSub2010, "CITY", 700, Ending::Tab, 800, "", "CITY", true},
    {"SubThenCityAt65TabAfter450", &kSub2010, "CITY", 65, Ending::Tab, 450, "", "CITY", true},
    {"SectionThenCountyAt65EnterAfter450", &kSection1012, "COUNTY", 65, Ending::Enter, 450, "", "COUNTY", true},
    // The clerk types on at once, as into the list the word would load: a type-ahead and Enter.
    {"SectionThenCityAt65EnterThenTypeAhead", &kSection2010, "CITY", 65, Ending::Enter, 50, "2, 0, Enter", "CITY",
     true},
};
const Case kOfficersAndAllocations[] = {
    {"OfficerMiddleThenCityAt450TabAfter50", &kOfficerMiddle, "CITY", 450, Ending::Tab, 50, "", "CITY", true},
    {"OfficerMiddleThenCityAt280EndedByAPause", &kOfficerMiddle, "CITY", 280, Ending::Pause, 0, "", "CITY", false},
    {"LinePercentThenPaycheckAt700EndedByAPause", &kLinePercent, "PAYCHECK", 700, Ending::Pause, 0, "", "PAYCHECK",
     false},
    {"LinePercentThenPaycheckAt65EnterAfter800", &kLinePercent, "PAYCHECK", 65, Ending::Enter, 800, "", "PAYCHECK",
     true},
    {"LineDescriptionThenCourtAt65EnterAfter50", &kLineDescription, "COURT", 65, Ending::Enter, 50, "", "COURT",
     true},
};
const Case kDockets[] = {
    {"RoomThenOpenAt450EnterAfter50", &kDocketRoom, "OPEN", 450, Ending::Enter, 50, "", "Open Dockets", true},
    {"RoomThenOpenAt700EndedByAPause", &kDocketRoom, "OPEN", 700, Ending::Pause, 0, "", "Open Dockets", false},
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
    // Another jurisdiction with an ordinance of its own, two more agencies, two groups whose
    // names begin alike, and a percent line, so that each word's first letters choose another
    // entry than the word.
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
        "('PAYCHECK', 0, 'H', 0, 0, '', '', 0), ('PAYCHECK', 1, 'R', 0, 0, '300-2', 'CHECKS', 0), "
        "('FINE', 2, 'P', 0, 10, '100-2', 'STATE', 0)");
    ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
    snapshot_.Keep(*db());
    kept_ = snapshot_.Take(*db());
  }

 protected:
  QWidget* Screen(const Work& work) const { return Modes().GetModeForm(work.mode); }
  QComboBox* Group(const Work& work) const {
    return Screen(work)->findChild<QComboBox*>(QLatin1String(work.group));
  }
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

  /// Opens the work's record from its list, types the work, and takes the keyboard back to the
  /// drop-down with Shift+Tab. Nothing is asked on the way.
  void ReachTypedWork(const Work& work) {
    // Every question on the way is the test's failure; those of the word wait for keys.
    user.AnswerUnscripted({{}, {}, {}, true});
    ActivateForKeys(main);
    ASSERT_TRUE(ChangeMode(work.mode));
    QCoreApplication::processEvents();
    if (QApplication::activePopupWidget()) PressKey(QStringLiteral("Escape"));
    QComboBox* group = Group(work);
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(ArrowTo(*group, QLatin1String(work.entry))) << work.entry << " not reached";
    // The arrows' word-free choice is made; the keyboard goes on to the list from here.
    auto* list = Screen(work)->findChild<QTreeWidget*>();
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->topLevelItemCount(), 0);
    QTreeWidgetItem* item = list->topLevelItem(0);
    if (work.record) {
      item = nullptr;
      for (int i = 0; i < list->topLevelItemCount() && !item; ++i)
        if (list->topLevelItem(i)->text(0).trimmed() == QLatin1String(work.record)) item = list->topLevelItem(i);
      ASSERT_NE(item, nullptr) << work.record << " is not listed";
    }
    list->setFocus();
    list->setCurrentItem(item);
    PressKey(QStringLiteral("Enter"));
    ASSERT_TRUE(TabTo(work.box, "Tab"));
    TypeText(QLatin1String(work.typed));
    ASSERT_EQ(BoxText(Screen(work), work.box), work.typed) << work.box;
    ASSERT_TRUE(TabTo(work.group, "Shift+Tab"));
    ASSERT_EQ(Prompts(), "");
  }

  /// Leaves the mode with nothing kept, the tables as they were at SetUp.
  void PutBack() {
    user.AnswerUnscripted({[](const ScriptedUser::Prompt&) { return vbNo; }, {}, {}, false});
    if (QMessageBox* box = OpenQuestion()) box->reject();
    ActivateForKeys(main);
    if (QApplication::activePopupWidget()) PressKey(QStringLiteral("Escape"));
    ChangeMode(3);
    user.clear();
    snapshot_.PutBack(*db(), TableSnapshot::Changed(kept_, snapshot_.Take(*db())));
  }

  /// Plays each case's session and checks how it ended.
  template <size_t N>
  void Play(const Case (&cases)[N]) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      std::cout << "  " << c.name << "\n";
      const Work& work = *c.work;
      ASSERT_NO_FATAL_FAILURE(ReachTypedWork(work));
      QComboBox* group = Group(work);
      const auto before = snapshot_.Take(*db());
      PacedKeys clerk;
      std::vector<PacedKeys::Step> steps = clerk.Word(QLatin1String(c.word), c.pace);
      const size_t wordKeys = steps.size();
      std::vector<std::string> shownDuringWord;
      std::vector<std::string> changedDuringWord;
      std::string askedDuringWord;
      // After each key but the first, what the key before left: nothing asked, nothing written.
      for (size_t i = 1; i < steps.size(); ++i) {
        steps[i].act = [&, press = steps[i].act] {
          shownDuringWord.push_back(group->currentText().toStdString());
          if (user.size() > 0) askedDuringWord = Prompts();
          if (changedDuringWord.empty()) changedDuringWord = TableSnapshot::Changed(before, snapshot_.Take(*db()));
          press();
        };
      }
      if (c.ending == Ending::Pause) {
        steps.push_back({"a clerk's pause after the word",
                         [](qint64 msecs) {
                           return OpenQuestion() || msecs > QApplication::keyboardInputInterval() + kPauseBeyondMsecs;
                         },
                         {}, kQuestionMsecs});
      } else {
        const QString end = c.ending == Ending::Enter ? QStringLiteral("Enter") : QStringLiteral("Tab");
        steps.push_back(clerk.Key(end, c.endAfter));
        for (const QString& key : QString::fromLatin1(c.then).split(QStringLiteral(", "), Qt::SkipEmptyParts))
          steps.push_back(clerk.Key(key, c.pace));
        if (c.asks)
          steps.push_back({"\"Save changes?\" asks once the clerk has ended the word",
                           [](qint64) { return OpenQuestion() != nullptr; }, {}, kQuestionMsecs});
      }
      // The end as the clerk sees it: with a question, while it waits (its own event loop runs the
      // rest of the play), a second after it showed; the clerk's Escape then cancels it.
      QString chosen;
      bool stillTyping = false;
      bool waiting = false;
      std::vector<std::string> changedAtTheEnd;
      std::string typedAtTheEnd;
      steps.push_back({"the end is seen", [asks = c.asks](qint64 msecs) { return !asks || msecs >= 1000; },
                       [&] {
                         chosen = group->currentText();
                         stillTyping = TypedWord::Typing(group);
                         waiting = OpenQuestion() != nullptr;
                         changedAtTheEnd = TableSnapshot::Changed(before, snapshot_.Take(*db()));
                         typedAtTheEnd = BoxText(Screen(work), work.box);
                         if (OpenQuestion()) PressKey(QStringLiteral("Escape"));
                       },
                       kQuestionMsecs});
      steps.push_back({"no question waits", [](qint64) { return OpenQuestion() == nullptr; }, {}, kQuestionMsecs});
      const std::string failed = clerk.Play(std::move(steps));
      QStringList wordTargets;
      for (size_t i = 0; i < wordKeys && i < clerk.pressed().size(); ++i) wordTargets << clerk.pressed()[i].target;
      EXPECT_EQ(failed, "");
      EXPECT_EQ(wordTargets.join(u' ').toStdString(),
                QStringList(QList<QString>(wordTargets.size(), QLatin1String(work.group))).join(u' ').toStdString())
          << "where the keys of the word went";
      EXPECT_EQ(askedDuringWord, "") << "asked while the word was typed";
      EXPECT_EQ(changedDuringWord, std::vector<std::string>()) << "written while the word was typed";
      EXPECT_EQ(clerk.KeysTo(QStringLiteral("question")).toStdString(), c.then)
          << "the keys that reached the question before it could be seen";
      EXPECT_EQ(Prompts(), c.asks ? "Save changes?\n" : "");
      EXPECT_EQ(waiting, c.asks) << "the question waits for the clerk";
      EXPECT_EQ(chosen.toStdString(), c.chosen) << "the drop-down's entry at the end";
      if (c.ending == Ending::Pause) EXPECT_TRUE(stillTyping) << "a pause ended the word";
      EXPECT_EQ(changedAtTheEnd, std::vector<std::string>()) << "written by the end";
      EXPECT_EQ(typedAtTheEnd, work.Shows()) << "the typed work in " << work.box << " at the end";
      EXPECT_EQ(TableSnapshot::Changed(before, snapshot_.Take(*db())), std::vector<std::string>());
      EXPECT_EQ(BoxText(Screen(work), work.box), work.Shows()) << "the typed work in " << work.box;
      PutBack();
    }
  }

  TableSnapshot snapshot_;
  std::map<std::string, TableSnapshot::Table> kept_;
};

TEST_P(TypedWordChoiceTest, Ordinances) { Play(kOrdinances); }
TEST_P(TypedWordChoiceTest, OfficersAndAllocations) { Play(kOfficersAndAllocations); }
TEST_P(TypedWordChoiceTest, Dockets) { Play(kDockets); }

TARNWICK_SCREEN_BACKENDS(TypedWordChoiceTest);

}  // namespace
}  // namespace tw::test
