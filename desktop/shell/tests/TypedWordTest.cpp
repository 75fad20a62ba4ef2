// A word typed into a drop-down or a list: the control shows what the word reaches while it is
// typed, at any pace, and what a choice does runs once, when the clerk ends the word (Enter, Tab,
// Escape, a click, the keyboard leaving; never a pause), on the entry the whole word chose. A
// question raised at the end never takes the key that ended the word. Every key is a real key
// event.
#include <functional>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "common/MessageBox.h"
#include "desktop/shell/ComboHelpers.h"
#include "desktop/shell/EnterAsTab.h"
#include "desktop/shell/TypedWord.h"
#include "testsupport/ScriptedUser.h"
#include "ui/UserInterface.h"

namespace tw::test {
namespace {

QString Focus() { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); }

// A clerk's pause: longer than the keyboard interval, after which Qt's own searches start anew.
void Pause() { QTest::qWait(QApplication::keyboardInputInterval() + 100); }

// Records the Enter and Tab presses that reach a widget after the rule has had them.
class KeysReaching : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Tab)
        reached.push_back(watched->objectName().toStdString() + (key == Qt::Key_Tab ? " Tab" : " Enter"));
    }
    return false;
  }
  std::vector<std::string> reached;
};

// A drop-down whose choice acts, as a setup editor's group does, the field after it and a list.
class TypedWordWindow {
 public:
  TypedWordWindow() {
    auto* layout = new QVBoxLayout(&window);
    combo = new QComboBox(&window);
    combo->setObjectName(QStringLiteral("cboGroup"));
    combo->addItems({QStringLiteral("CITY"), QStringLiteral("COUNTY"), QStringLiteral("COURT"),
                     QStringLiteral("PAYCASH"), QStringLiteral("PAYCHECK")});
    next = new QLineEdit(&window);
    next->setObjectName(QStringLiteral("xNext"));
    list = new QTreeWidget(&window);
    list->setObjectName(QStringLiteral("lvRows"));
    list->setColumnCount(1);
    for (const char* row : {"10.10.010", "10.12.040", "10.12.050", "20.10.010"})
      new QTreeWidgetItem(list, {QString::fromLatin1(row)});
    for (QWidget* w : {static_cast<QWidget*>(combo), static_cast<QWidget*>(next), static_cast<QWidget*>(list)}) {
      layout->addWidget(w);
      w->installEventFilter(&keys);
    }
    QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [this] { ++indexSignals; });
  }

  // Shows the window as the active one, the drop-down on `entry` with the keyboard.
  void Open(const char* entry) {
    combo->setCurrentIndex(combo->findText(QString::fromLatin1(entry)));
    indexSignals = 0;
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    combo->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(combo->hasFocus());
  }

  QWidget window;
  QComboBox* combo = nullptr;
  QLineEdit* next = nullptr;
  QTreeWidget* list = nullptr;
  KeysReaching keys;
  int indexSignals = 0;
};

// How a word typed into the drop-down ends.
enum class Ending { Pause, Enter, Tab, Escape, Leave, Click };

struct DropDownCase {
  const char* name;
  const char* from;       // the entry shown before the word
  const char* typed;      // the word, typed at once
  Ending ending;
  bool asks;              // the choice asks "Save changes?" (answered Yes) before it acts
  bool handsOn;           // the choice hands the keyboard to the list, as a group loading its list does
  const char* chosen;     // the entry shown at the end
  int acted;              // the times the choice acted
  const char* keyboard;   // where the keyboard is at the end
  const char* keyReached; // what the ending key did of its own ("" for nothing)
};

class TypedWordDropDownTest : public ::testing::TestWithParam<DropDownCase> {};

TEST_P(TypedWordDropDownTest, TheChoiceActsOnceWhenTheWordEnds) {
  const DropDownCase& c = GetParam();
  TypedWordWindow w;
  int acted = 0;
  std::vector<std::string> actedOn;
  OnComboChoice(
      *w.combo,
      [&] {
        ++acted;
        actedOn.push_back(w.combo->currentText().toStdString());
        if (c.handsOn) w.list->setFocus(Qt::OtherFocusReason);
      },
      [&] { return !c.asks || UI().MsgBox(QStringLiteral("Save changes?"), vbYesNoCancel, QString()) == vbYes; });
  ScriptedUser user;
  if (c.asks && c.acted > 0) user.Then({"Save changes?", vbYes});
  ASSERT_NO_FATAL_FAILURE(w.Open(c.from));

  QTest::keyClicks(w.combo, QString::fromLatin1(c.typed));
  // While the word is typed the drop-down shows what it chooses, and nothing acts.
  EXPECT_TRUE(TypedWord::Typing(w.combo));
  EXPECT_EQ(acted, 0);
  EXPECT_EQ(user.size(), 0u);
  EXPECT_EQ(w.indexSignals, 0);
  EXPECT_TRUE(w.combo->hasFocus());

  switch (c.ending) {
    case Ending::Pause:
      Pause();
      break;
    case Ending::Enter:
      QTest::keyClick(w.combo, Qt::Key_Return);
      break;
    case Ending::Tab:
      QTest::keyClick(w.combo, Qt::Key_Tab);
      break;
    case Ending::Escape:
      QTest::keyClick(w.combo, Qt::Key_Escape);
      break;
    case Ending::Leave:
      w.next->setFocus(Qt::OtherFocusReason);
      break;
    case Ending::Click:
      // Through the window, as the display sends a clerk's click.
      QTest::mouseClick(w.window.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                        w.next->mapTo(&w.window, w.next->rect().center()));
      break;
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(TypedWord::Typing(w.combo), c.ending == Ending::Pause) << "the word goes on after a pause alone";
  EXPECT_EQ(w.combo->currentText().toStdString(), c.chosen);
  EXPECT_EQ(acted, c.acted);
  for (const std::string& on : actedOn) EXPECT_EQ(on, c.chosen);
  EXPECT_EQ(w.indexSignals, c.acted);
  EXPECT_EQ(user.size(), c.asks ? static_cast<size_t>(c.acted) : 0u);
  EXPECT_EQ(Focus().toStdString(), c.keyboard);
  const std::vector<std::string> reached =
      *c.keyReached ? std::vector<std::string>{c.keyReached} : std::vector<std::string>{};
  EXPECT_EQ(w.keys.reached, reached);
}

INSTANTIATE_TEST_SUITE_P(
    , TypedWordDropDownTest,
    ::testing::Values(
        // A pause past the keyboard interval ends nothing: the whole word's entry shows, and
        // nothing is chosen nor asked until the clerk ends the word.
        DropDownCase{"APauseEndsNothing", "CITY", "PAYCHECK", Ending::Pause, true, false, "PAYCHECK", 0, "cboGroup",
                     ""},
        // Enter ends it; the question it raises never takes that Enter, which is spent.
        DropDownCase{"EnterEndsItAndTheQuestionDoesNotTakeIt", "CITY", "COURT", Ending::Enter, true, false, "COURT",
                     1, "cboGroup", ""},
        DropDownCase{"TabEndsItAndTheQuestionDoesNotTakeIt", "CITY", "COUNTY", Ending::Tab, true, false, "COUNTY", 1,
                     "cboGroup", ""},
        // Without a question, the key still does its own work: Tab moves on.
        DropDownCase{"TabEndsItThenMovesOn", "CITY", "COUNTY", Ending::Tab, false, false, "COUNTY", 1, "xNext",
                     "cboGroup Tab"},
        // A choice that hands the keyboard on did what the ending key would have done from the
        // drop-down: the key is spent, never sent on to act again where the keyboard went.
        DropDownCase{"EnterAfterAChoiceThatHandsTheKeyboardOnIsSpent", "CITY", "COURT", Ending::Enter, false, true,
                     "COURT", 1, "lvRows", ""},
        DropDownCase{"TabAfterAChoiceThatHandsTheKeyboardOnIsSpent", "CITY", "COURT", Ending::Tab, false, true,
                     "COURT", 1, "lvRows", ""},
        DropDownCase{"AClickAfterAChoiceThatHandsTheKeyboardOnIsSpent", "CITY", "PAYCH", Ending::Click, false, true,
                     "PAYCHECK", 1, "lvRows", ""},
        // Leaving the drop-down ends the word.
        DropDownCase{"LeavingEndsIt", "CITY", "PAYC", Ending::Leave, true, false, "PAYCASH", 1, "xNext", ""},
        // A click elsewhere ends it; with a question raised, the click is spent.
        DropDownCase{"AClickEndsItAndIsSpentOnTheQuestion", "CITY", "PAYCH", Ending::Click, true, false, "PAYCHECK",
                     1, "cboGroup", ""},
        DropDownCase{"AClickWithoutAQuestionDoesItsOwnWork", "CITY", "PAYCH", Ending::Click, false, false, "PAYCHECK",
                     1, "xNext", ""},
        // Escape takes the word back: the entry it began on, and nothing acts.
        DropDownCase{"EscapeTakesItBack", "CITY", "PAYC", Ending::Escape, true, false, "CITY", 0, "cboGroup", ""},
        // A word that ends on the entry it began on changes nothing.
        DropDownCase{"EndingWhereItBeganDoesNothing", "COUNTY", "COUNTY", Ending::Tab, true, false, "COUNTY", 0,
                     "xNext", "cboGroup Tab"},
        DropDownCase{"EnterWithoutAQuestionDoesItsOwnWork", "CITY", "COURT", Ending::Enter, false, false, "COURT", 1,
                     "cboGroup", "cboGroup Enter"}),
    [](const ::testing::TestParamInfo<DropDownCase>& info) { return std::string(info.param.name); });

// The same word typed at once, with a pause past the keyboard interval before its ending key, and
// with such a pause between each two of its keys: the entry chosen and the question asked are the
// same, once, at the clerk's Enter.
TEST(TypedWord, FastAndSlowTypingChooseTheSame) {
  enum class Pace { AtOnce, PauseBeforeEnter, PauseAfterEachKey };
  for (const Pace pace : {Pace::AtOnce, Pace::PauseBeforeEnter, Pace::PauseAfterEachKey}) {
    SCOPED_TRACE(pace == Pace::AtOnce             ? "Enter at once"
                 : pace == Pace::PauseBeforeEnter ? "a pause before Enter"
                                                  : "a pause after each key");
    TypedWordWindow w;
    int acted = 0;
    OnComboChoice(*w.combo, [&] { ++acted; },
                  [] { return UI().MsgBox(QStringLiteral("Save changes?"), vbYesNoCancel, QString()) == vbYes; });
    ScriptedUser user{{"Save changes?", vbYes}};
    ASSERT_NO_FATAL_FAILURE(w.Open("CITY"));
    for (const QChar key : QStringLiteral("PAYCHECK")) {
      QTest::keyClicks(w.combo, QString(key));
      if (pace == Pace::PauseAfterEachKey) Pause();
      ASSERT_EQ(acted, 0);
      ASSERT_EQ(user.size(), 0u);
    }
    if (pace == Pace::PauseBeforeEnter) Pause();
    EXPECT_EQ(user.size(), 0u);
    QTest::keyClick(w.combo, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.combo->currentText().toStdString(), "PAYCHECK");
    EXPECT_EQ(acted, 1);
    EXPECT_EQ(user.texts(), std::vector<std::string>{"Save changes?"});
    EXPECT_TRUE(w.combo->hasFocus());
  }
}

// The keyboard going to another program in the middle of a word ends nothing and asks nothing:
// the word waits, goes on with the clerk's keys once back, and ends at the clerk's own Enter.
TEST(TypedWord, AnotherProgramTakingTheKeyboardEndsNothing) {
  TypedWordWindow w;
  int acted = 0;
  OnComboChoice(*w.combo, [&] { ++acted; },
                [] { return UI().MsgBox(QStringLiteral("Save changes?"), vbYesNoCancel, QString()) == vbYes; });
  ScriptedUser user{{"Save changes?", vbYes}};
  ASSERT_NO_FATAL_FAILURE(w.Open("CITY"));
  QTest::keyClicks(w.combo, QStringLiteral("PAY"));
  QApplication::setActiveWindow(nullptr);
  ASSERT_FALSE(w.combo->hasFocus());
  Pause();
  QCoreApplication::processEvents();
  EXPECT_TRUE(TypedWord::Typing(w.combo)) << "the word ended when the keyboard went away";
  EXPECT_EQ(acted, 0);
  EXPECT_EQ(user.size(), 0u);
  QApplication::setActiveWindow(&w.window);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.combo->hasFocus(); }, 5000));
  QTest::keyClicks(w.combo, QStringLiteral("CH"));
  EXPECT_EQ(w.combo->currentText().toStdString(), "PAYCHECK") << "the word went on once back";
  EXPECT_EQ(acted, 0);
  QTest::keyClick(w.combo, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(acted, 1);
  EXPECT_EQ(user.texts(), std::vector<std::string>{"Save changes?"});
  EXPECT_EQ(w.combo->currentText().toStdString(), "PAYCHECK");
}

// What a list does when typing moves its current row.
enum class ListKind {
  RecordList,   // acts on the current row changing, as a setup editor's record list
  DocketLines,  // acts on the selection changing, as the docket's lists
  LookupList,   // opens its row at Enter, as the search lists
};

struct ListCase {
  const char* name;
  ListKind kind;
};

class TypedWordListTest : public ::testing::TestWithParam<ListCase> {};

// Type-ahead in a list shows the row the word reaches at once; what the screen does on the move
// (and a question it asks) waits for the clerk's end of the word, never a pause, and runs once,
// on the whole word's row.
TEST_P(TypedWordListTest, TheMoveActsOnceWhenTheWordEnds) {
  const ListCase& c = GetParam();
  TypedWordWindow w;
  std::vector<std::string> actedOn;
  const auto act = [&] {
    QTreeWidgetItem* row = w.list->currentItem();
    actedOn.push_back(row ? row->text(0).toStdString() : std::string());
    UI().MsgBox(QStringLiteral("Save changes?"), vbYesNoCancel, QString());
  };
  if (c.kind == ListKind::RecordList)
    QObject::connect(w.list, &QTreeWidget::currentItemChanged, w.list,
                     [&] { TypedWord::AfterWord(*w.list, act); });
  if (c.kind == ListKind::DocketLines)
    QObject::connect(w.list, &QTreeWidget::itemSelectionChanged, w.list,
                     [&] { TypedWord::AfterWord(*w.list, act); });
  // The screen's own Enter: on the list it opens the row.
  class Opener : public QObject {
   public:
    Opener(QWidget* list, std::function<void()> open) : list_(list), open_(std::move(open)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
      return OpenOrMoveOnAtEnter(watched, event, list_, open_);
    }
    QWidget* list_;
    std::function<void()> open_;
  } opener(w.list, c.kind == ListKind::LookupList ? std::function<void()>(act) : std::function<void()>());
  w.list->installEventFilter(&opener);
  ScriptedUser user;
  user.AnswerUnscripted({[](const ScriptedUser::Prompt&) { return vbCancel; }, {}, {}});
  ASSERT_NO_FATAL_FAILURE(w.Open("CITY"));
  w.list->setFocus(Qt::TabFocusReason);
  w.list->setCurrentItem(w.list->topLevelItem(0));
  actedOn.clear();
  user.clear();

  QTest::keyClicks(w.list, QStringLiteral("10.12.05"));
  ASSERT_NE(w.list->currentItem(), nullptr);
  EXPECT_EQ(w.list->currentItem()->text(0).toStdString(), "10.12.050");
  EXPECT_TRUE(TypedWord::Typing(w.list));
  EXPECT_EQ(actedOn, std::vector<std::string>{});
  Pause();
  QCoreApplication::processEvents();
  EXPECT_TRUE(TypedWord::Typing(w.list)) << "a pause ended the word";
  EXPECT_EQ(actedOn, std::vector<std::string>{});
  EXPECT_EQ(user.size(), 0u);
  QTest::keyClick(w.list, Qt::Key_Return);
  EXPECT_FALSE(TypedWord::Typing(w.list));
  QCoreApplication::processEvents();
  EXPECT_EQ(actedOn, std::vector<std::string>{"10.12.050"});
  EXPECT_EQ(user.texts(), std::vector<std::string>{"Save changes?"});
  EXPECT_TRUE(w.list->hasFocus());
}

INSTANTIATE_TEST_SUITE_P(, TypedWordListTest,
                         ::testing::Values(ListCase{"RecordList", ListKind::RecordList},
                                           ListCase{"DocketLines", ListKind::DocketLines},
                                           ListCase{"LookupList", ListKind::LookupList}),
                         [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

// What each key of a slow clerk's word shows in the drop-down: one key every pause past the
// keyboard interval, the word going on throughout.
struct TextCase {
  const char* name;
  const char* from;   // the entry shown before the word
  const char* typed;  // the keys, a pause after each
  const char* shown;  // the entry shown after each key, joined by "|"
};

class TypedWordTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(TypedWordTextTest, EachKeyShowsWhatTheWordChooses) {
  const TextCase& c = GetParam();
  TypedWordWindow w;
  int acted = 0;
  OnComboChoice(*w.combo, [&] { ++acted; });
  ASSERT_NO_FATAL_FAILURE(w.Open(c.from));
  QStringList shown;
  for (const QChar key : QString::fromLatin1(c.typed)) {
    QTest::keyClicks(w.combo, QString(key));
    shown << w.combo->currentText();
    Pause();
  }
  EXPECT_EQ(shown.join(u'|').toStdString(), c.shown);
  EXPECT_EQ(acted, 0);
  EXPECT_EQ(w.indexSignals, 0);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    , TypedWordTextTest,
    ::testing::Values(
        // The word goes on across every pause: PAYCHECK, never PAYCASH and a new word.
        TextCase{"TheWordGoesOnAcrossPauses", "CITY", "PAYCHECK",
                 "PAYCASH|PAYCASH|PAYCASH|PAYCASH|PAYCHECK|PAYCHECK|PAYCHECK|PAYCHECK"},
        // After a pause, a key with which the text chooses nothing starts the text anew.
        TextCase{"AKeyThatEndsTheMatchStartsAnew", "COURT", "CITYPAYCH",
                 "CITY|CITY|CITY|CITY|PAYCASH|PAYCASH|PAYCASH|PAYCASH|PAYCHECK"},
        // One key again and again takes the entries it begins in turn.
        TextCase{"OneKeyAgainTakesTheEntriesInTurn", "PAYCASH", "CCC", "CITY|COUNTY|COURT"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

// A blank as the first key of a drop-down none of whose entries begins with one drops its list,
// as the drop-down's own blank does: the entry shown stays, nothing is chosen. Within a word a
// blank is typed like any other key.
TEST(TypedWord, AFirstBlankDropsTheList) {
  TypedWordWindow w;
  int acted = 0;
  OnComboChoice(*w.combo, [&] { ++acted; });
  ASSERT_NO_FATAL_FAILURE(w.Open("COUNTY"));
  QTest::keyClick(w.combo, Qt::Key_Space);
  EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000))
      << "the list did not drop";
  EXPECT_EQ(w.combo->currentText().toStdString(), "COUNTY");
  EXPECT_EQ(w.combo->currentIndex(), 1);
  EXPECT_FALSE(TypedWord::Typing(w.combo));
  if (QWidget* popup = QApplication::activePopupWidget()) QTest::keyClick(popup, Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 5000));
  EXPECT_EQ(w.combo->currentText().toStdString(), "COUNTY");
  EXPECT_EQ(acted, 0);
  EXPECT_EQ(w.indexSignals, 0);
}

// A word that no entry starts with chooses nothing: the drop-down keeps the entry it held when
// the word began (none, if it held none), nothing is signalled or chosen, and the box shows the
// sign that nothing matched while the word is typed and after the key that ended it, until the
// clerk's next key. Backspace back to a text that chooses shows that entry again, without the
// sign; Escape takes the sign away with the word.
struct UnmatchedCase {
  const char* name;
  const char* from;   // the entry shown before the word ("" for none)
  const char* typed;  // the word ("\b" a Backspace)
  Ending ending;
  const char* shown;  // the entry shown while the word is typed and after its end
  const char* sign;   // the word the sign shows after the end ("" for none)
  int acted;          // the times the choice acted
};

class TypedWordUnmatchedTest : public ::testing::TestWithParam<UnmatchedCase> {};

TEST_P(TypedWordUnmatchedTest, TheDropDownKeepsItsEntryAndSaysNothingMatched) {
  const UnmatchedCase& c = GetParam();
  TypedWordWindow w;
  int acted = 0;
  OnComboChoice(*w.combo, [&] { ++acted; });
  ASSERT_NO_FATAL_FAILURE(w.Open(c.from));
  const QImage plain = w.combo->grab().toImage();

  for (const QChar key : QString::fromLatin1(c.typed)) {
    if (key == u'\b') QTest::keyClick(w.combo, Qt::Key_Backspace);
    else QTest::keyClicks(w.combo, QString(key));
  }
  EXPECT_EQ(w.combo->currentText().toStdString(), c.shown) << "while the word is typed";
  EXPECT_EQ(w.indexSignals, 0);
  if (c.ending == Ending::Enter) QTest::keyClick(w.combo, Qt::Key_Return);
  if (c.ending == Ending::Tab) QTest::keyClick(w.combo, Qt::Key_Tab);
  if (c.ending == Ending::Escape) QTest::keyClick(w.combo, Qt::Key_Escape);
  QCoreApplication::processEvents();
  EXPECT_FALSE(TypedWord::Typing(w.combo));
  EXPECT_EQ(w.combo->currentText().toStdString(), c.shown) << "after the word's end";
  EXPECT_EQ(TypedWord::Unmatched(*w.combo).toStdString(), c.sign) << "the sign after the word's end";
  EXPECT_EQ(acted, c.acted);
  EXPECT_EQ(w.indexSignals, c.acted);
  // The sign is drawn in the box, beside the entry.
  const QImage signed_ = w.combo->grab().toImage();
  if (*c.sign) EXPECT_NE(signed_, plain) << "the box looks as it did before the word";

  // The clerk's next key takes the sign away; the entry stays.
  QTest::keyClick(w.next, Qt::Key_End);
  QCoreApplication::processEvents();
  EXPECT_EQ(TypedWord::Unmatched(*w.combo).toStdString(), "");
  EXPECT_EQ(w.combo->currentText().toStdString(), c.shown);
  if (c.acted == 0 && c.ending != Ending::Tab) EXPECT_EQ(w.combo->grab().toImage(), plain) << "the sign is still drawn";
}

INSTANTIATE_TEST_SUITE_P(
    , TypedWordUnmatchedTest,
    ::testing::Values(
        UnmatchedCase{"AWordNoEntryStartsWithKeepsTheEntry", "CITY", "X", Ending::Enter, "CITY", "X", 0},
        // The entry reached on the way is not kept: the word as a whole chose nothing.
        UnmatchedCase{"AWordThatRunsPastEveryEntryKeepsTheEntryItBeganOn", "CITY", "PAYX", Ending::Tab, "CITY",
                      "PAYX", 0},
        UnmatchedCase{"ADropDownThatHeldNoneStaysEmpty", "", "X", Ending::Enter, "", "X", 0},
        UnmatchedCase{"BackspaceBackToAChoiceChoosesIt", "CITY", "PAYX\b", Ending::Enter, "PAYCASH", "", 1},
        UnmatchedCase{"BackspaceBackToNothingKeepsTheEntry", "COUNTY", "X\b", Ending::Enter, "COUNTY", "", 0},
        UnmatchedCase{"EscapeTakesTheSignAway", "CITY", "X", Ending::Escape, "CITY", "", 0}),
    [](const ::testing::TestParamInfo<UnmatchedCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tw::test
