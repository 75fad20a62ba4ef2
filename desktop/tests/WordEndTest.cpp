// The end of a word typed into a drop-down, as a clerk who works by keys alone meets it. The key
// that ends a group's word acts once, from the drop-down: its choice loads the list and gives it
// the keyboard, and the key is not sent on to open the list's first row, so the clerk's next keys
// are the list's type-ahead. And whatever checks for unsaved work (a close, a mode change, a
// command) ends the word first, so that its choice is asked about, never dropped unasked.
// Real key events through the event loop, on each backend.
#include <map>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include "common/Enums.h"
#include "common/MessageBox.h"
#include "desktop/setup/SetupScreens.h"
#include "desktop/shell/ModeForm.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/TypedWord.h"
#include "desktop/shell/frmMain.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "testsupport/FocusWalk.h"
#include "testsupport/KeyTyping.h"
#include "testsupport/ScreenTest.h"
#include "testsupport/TableSnapshot.h"
#include "testsupport/WorkingAgency.h"

namespace tw::test {
namespace {

constexpr int32_t kOrdinances = 5;
constexpr int32_t kOfficers = 8;

class WordEndTest : public ScreenTest {
 public:
  WordEndTest() { AddSetupScreens(screens); }

  void SetUp() override {
    ScreenTest::SetUp();
    BuildWorkingAgency(*db());
    db()->Execute(
        "insert into config (ConfigID, ElementID, ElementType, ElementText, Descr, DeletedRecord) values "
        "(601, 2, 1, 'COUNTY', 'County', 0)");
    db()->Execute(
        "insert into ordinance (JurisdictionID, OrdinanceNo, Section, SubSection, Descr, OrdinancePrint, SetAmt, "
        "EarlyAmt, CourtAmt, FineAllocGroup, CourtAllocGroup, EffectiveDate1, DeletedRecord) values "
        "((select UniqueID from config where ConfigID = 601 and ElementID = 2), '20.10.010', '20', '10', "
        "'NO PARKING', '20.10.010', 400000, 300000, 0, 'FINE', 'COURT', '2004-01-01', 0), "
        "((select UniqueID from config where ConfigID = 601 and ElementID = 2), '20.10.020', '20', '10', "
        "'NO STOPPING', '20.10.020', 400000, 300000, 0, 'FINE', 'COURT', '2004-01-01', 0)");
    db()->Execute(
        "insert into officer (AgencyID, Badge, FName, LName, UserLevel, DeletedRecord) values ((select UniqueID "
        "from config where ConfigID = 600 and ElementID = 1), '101', 'OLGA', 'PENN', 1, 0)");
    ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
    snapshot_.Keep(*db());
    kept_ = snapshot_.Take(*db());
    // Every question is recorded and cancelled: what asked it stops there.
    user.AnswerUnscripted({[](const ScriptedUser::Prompt&) { return vbCancel; }, {}, {}, false});
  }

 protected:
  template <typename W = QWidget>
  W* Control(int32_t mode, const char* name) const {
    return Modes().GetModeForm(mode)->findChild<W*>(QLatin1String(name));
  }
  std::string Text(int32_t mode, const char* name) const {
    auto* box = Control<QLineEdit>(mode, name);
    return box && box->isVisible() ? box->text().toStdString() : std::string("(hidden)");
  }
  std::string Prompts() const {
    std::string all;
    for (const std::string& text : user.texts()) all += text + "\n";
    return all;
  }
  // The first column of each row of the mode's list.
  std::string Rows(int32_t mode) const {
    auto* list = Modes().GetModeForm(mode)->findChild<QTreeWidget*>();
    std::string rows;
    for (int i = 0; list && i < list->topLevelItemCount(); ++i)
      rows += (rows.empty() ? "" : " ") + list->topLevelItem(i)->text(0).trimmed().toStdString();
    return rows;
  }
  // Plays a clerk's keys: written keys as PressKeys takes them, and words in quotes typed.
  void Play(const char* keys) {
    for (const QString& key : QString::fromUtf8(keys).split(QStringLiteral(", "), Qt::SkipEmptyParts)) {
      if (key.startsWith(u'\''))
        TypeText(key.mid(1, key.size() - 2));
      else
        EXPECT_EQ(PressKeys(key), QStringList());
      QCoreApplication::processEvents();
    }
  }
  std::vector<std::string> Changed() { return TableSnapshot::Changed(kept_, snapshot_.Take(*db())); }
  void Enter(int32_t mode) {
    ActivateForKeys(main);
    ASSERT_TRUE(ChangeMode(mode));
    QCoreApplication::processEvents();
    if (QApplication::activePopupWidget()) PressKey(QStringLiteral("Escape"));
  }
  // Leaves the mode with nothing kept and the tables as they were at SetUp.
  void PutBack() {
    user.AnswerUnscripted({[](const ScriptedUser::Prompt&) { return vbNo; }, {}, {}, false});
    ActivateForKeys(main);
    ChangeMode(3);
    snapshot_.PutBack(*db(), Changed());
    user.clear();
    user.AnswerUnscripted({[](const ScriptedUser::Prompt&) { return vbCancel; }, {}, {}, false});
  }

  TableSnapshot snapshot_;
  std::map<std::string, TableSnapshot::Table> kept_;
};

// One key does one thing: the key that ends a group's word leaves the keyboard on the loaded
// list with no record opened, and the clerk's next keys are the list's.
struct EndingCase {
  const char* name;
  int32_t mode;
  const char* group;     // the drop-down typed into
  const char* before;    // keys before the word (a record opened and left), as Play takes them
  const char* word;      // the word
  const char* ending;    // the key that ends it
  const char* list;      // the list that then has the keyboard
  const char* rows;      // what that list shows
  const char* then;      // the clerk's next keys: type-ahead, then keys; a word in quotes is typed
  const char* keyBox;    // the key of the record open at the end ("(hidden)" for none)
  const char* stored;    // the one change stored ("" for nothing)
};

const EndingCase kEndings[] = {
    {"OrdinancesCountyEnterThenTypeAhead", kOrdinances, "cboJurisdiction", "", "COUNTY", "Enter", "lvOrdinances",
     "20.10.010 20.10.020", "'20.10.020', Enter", "20.10.020", ""},
    {"OrdinancesCountyTabThenTypeAhead", kOrdinances, "cboJurisdiction", "", "COUNTY", "Tab", "lvOrdinances",
     "20.10.010 20.10.020", "'20.10.020', Enter", "20.10.020", ""},
    {"OrdinancesCountyEnterAlone", kOrdinances, "cboJurisdiction", "", "COUNTY", "Enter", "lvOrdinances",
     "20.10.010 20.10.020", "", "(hidden)", ""},
    // With a record open and nothing typed, the choice loads the list and the drop-down keeps it.
    {"OrdinancesCityTabWithARecordOpen", kOrdinances, "cboJurisdiction", "'COUNTY', Enter, Enter, Shift+Tab ×3", "CITY",
     "Tab", "lvOrdinances", "10.12.040", "", "(hidden)", ""},
    {"OfficersHarborEnterThenTypeAhead", kOfficers, "cboAgency", "", "HARBOR", "Enter", "lvOfficers", "",
     "'101', Enter, 'THOMAS', Ctrl+S", "101", "officer 101 FName THOMAS"},
};

TEST_P(WordEndTest, TheKeyThatEndsAGroupsWordActsOnce) {
  for (const EndingCase& c : kEndings) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(Enter(c.mode));
    auto* group = Control<QComboBox>(c.mode, c.group);
    ASSERT_NE(group, nullptr);
    group->setFocus();
    Play(c.before);
    ASSERT_EQ(FocusName().toStdString(), c.group);
    TypeText(QLatin1String(c.word));
    ASSERT_TRUE(TypedWord::Typing(group));
    PressKey(QLatin1String(c.ending));
    QCoreApplication::processEvents();
    EXPECT_EQ(group->currentText().toStdString().substr(0, std::string(c.word).size()), c.word);
    EXPECT_EQ(FocusName().toStdString(), c.list) << "where the keyboard is after " << c.ending;
    EXPECT_EQ(Text(c.mode, c.group[3] == 'J' ? "cOrdinanceNo" : "nBadge"), "(hidden)")
        << "a record opened by the key that ended the word";
    if (*c.rows) EXPECT_EQ(Rows(c.mode), c.rows);
    Play(c.then);
    EXPECT_EQ(Text(c.mode, c.group[3] == 'J' ? "cOrdinanceNo" : "nBadge"), c.keyBox) << "the record open";
    EXPECT_EQ(Prompts(), "");
    if (*c.stored) {
      auto rs = ado::Recordset::Create();
      rs->Open("select Badge, FName, coalesce(MName, '') from officer where Badge in ('100', '101') order by Badge", db(),
               ado::adOpenStatic, ado::adLockReadOnly);
      std::string officers;
      for (; !rs->Eof(); rs->MoveNext())
        officers += rs->Fields(0).Value().toText() + " " + rs->Fields(1).Value().toText() + " " +
                    rs->Fields(2).Value().toText() + "; ";
      EXPECT_EQ(officers, "100 ROSA ; 101 THOMAS ; ") << "the officers stored";
    } else {
      EXPECT_EQ(Changed(), std::vector<std::string>()) << "stored";
    }
    PutBack();
  }
}

// Everything that checks for unsaved work first ends the word being typed: its choice then acts,
// and "Save changes?" asks about it. Cancel keeps the screen, the word's choice and the database.
struct CheckCase {
  const char* name;
  void (*check)(frmMain& main);
};

void Trigger(frmMain& main, const char* item) {
  QAction* action = main.findChild<QAction*>(QLatin1String(item));
  ASSERT_NE(action, nullptr) << item;
  ASSERT_TRUE(action->isEnabled()) << item;
  action->trigger();
}

const CheckCase kChecks[] = {
    // A close of the main window's window, as the display hands the program the window manager's
    // (Alt+F4, the title bar's ×, the end of the session): no key or click of the clerk's.
    {"CloseFromTheWindowManager", [](frmMain& main) { main.windowHandle()->close(); }},
    {"ProgramExitByTheMouse", [](frmMain& main) { Trigger(main, "mnuPGExit"); }},
    {"ChangeUserByTheMouse", [](frmMain& main) { Trigger(main, "mnuPGChangeUser"); }},
    {"ChangeDatabaseByTheMouse", [](frmMain& main) { Trigger(main, "mnuPGChangeDatabase"); }},
    {"AModeChangeByTheMouse", [](frmMain& main) { Trigger(main, "mnuSUOfficer"); }},
    {"ACommandByTheMouse", [](frmMain& main) { Trigger(main, "mnuEditNew"); }},
    {"AStepThatRunsByItself",
     [](frmMain&) {
       bool ran = false;
       QTimer::singleShot(0, [&ran] {
         ChangeMode(3);
         ran = true;
       });
       while (!ran) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
     }},
};

TEST_P(WordEndTest, EveryCheckForUnsavedWorkEndsTheWordFirst) {
  for (const CheckCase& c : kChecks) {
    for (const bool group : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (group ? ": the jurisdiction typed beside a typed section"
                                                : ": the fine allocation typed"));
      ASSERT_NO_FATAL_FAILURE(Enter(kOrdinances));
      ASSERT_EQ(FocusName().toStdString(), "cboJurisdiction");
      // CITY's list, its record opened.
      EXPECT_EQ(PressKeys(QStringLiteral("Down, Enter")), QStringList());
      ASSERT_EQ(Text(kOrdinances, "cOrdinanceNo"), "10.12.040");
      QComboBox* typedInto = nullptr;
      std::string word;
      if (group) {
        Control(kOrdinances, "cOrdSection")->setFocus();
        TypeText(QStringLiteral("V"));
        EXPECT_EQ(PressKeys(QStringLiteral("Shift+Tab ×3")), QStringList());
        typedInto = Control<QComboBox>(kOrdinances, "cboJurisdiction");
        word = "COUNTY";
      } else {
        typedInto = Control<QComboBox>(kOrdinances, "cboOrdAllocation");
        typedInto->setFocus();
        word = "COURT";
      }
      ASSERT_EQ(FocusName(), typedInto->objectName());
      TypeText(QString::fromStdString(word));
      ASSERT_TRUE(TypedWord::Typing(typedInto));
      ASSERT_EQ(Prompts(), "");
      c.check(*main);
      QCoreApplication::processEvents();
      EXPECT_FALSE(TypedWord::Typing(typedInto)) << "the word is still being typed";
      EXPECT_EQ(Prompts(), "Save changes?\n") << "asked once, about the word's choice";
      EXPECT_EQ(Modes().CurrentMode(), kOrdinances);
      EXPECT_TRUE(main->isVisible());
      EXPECT_EQ(Text(kOrdinances, "cOrdinanceNo"), "10.12.040");
      if (group) {
        // Cancel puts the choice back; the typed section stays.
        EXPECT_EQ(typedInto->currentText().toStdString(), "CITY");
        EXPECT_EQ(Text(kOrdinances, "cOrdSection"), "V");
      } else {
        EXPECT_EQ(typedInto->currentText().toStdString(), word);
      }
      EXPECT_EQ(Changed(), std::vector<std::string>()) << "stored";
      PutBack();
    }
  }
}

TARNWICK_SCREEN_BACKENDS(WordEndTest);

}  // namespace
}  // namespace tw::test
