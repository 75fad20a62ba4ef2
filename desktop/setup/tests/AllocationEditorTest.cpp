// The allocation group editor (mode 7), and through it the record editor frame every setup
// editor shares: its states, questions and record commands, step by step as a clerk works.
#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>

#include "common/Enums.h"
#include "common/MessageBox.h"
#include "desktop/setup/frmSUAllocation.h"
#include "desktop/setup/tests/SetupScreenTest.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/clsGeneric.h"

namespace tw::test {
namespace {

class AllocationEditorTest : public SetupScreenTest {
 protected:
  void SetUp() override {
    SetupScreenTest::SetUp();
    Exec("INSERT INTO allocgroup (GroupID, Sequence, Type, Amount, \"Percent\", GLAccount, Descr, DeletedRecord) VALUES "
         "('LOT', 0, 'H', 0, 0, '', '', 0), "
         "('LOT', 1, 'A', 125000, 0, '100-1', 'METER', 0), "
         "('LOT', 2, 'R', 0, 0, '100-2', 'REST', 0), "
         "('OTHER', 0, 'H', 0, 0, '', '', 0), "
         "('OTHER', 1, 'P', 0, 50, '300-1', 'HALF', 0)");
    ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
    ASSERT_TRUE(ChangeMode(7));
  }

  frmSUAllocation* Editor() const { return Screen<frmSUAllocation>(7); }
  QComboBox* Group() const { return Control<QComboBox>(7, "cboGroup"); }
  QTreeWidget* List() const { return Control<QTreeWidget>(7, "lvAllocations"); }
  QLineEdit* Box(const char* name) const { return Control<QLineEdit>(7, name); }
  QCheckBox* Check(const char* name) const { return Control<QCheckBox>(7, name); }
  QWidget* Panel() const { return Control<QWidget>(7, "picDetails"); }

  // Chooses a grouping entry as the clerk does (the combo's Click).
  void Choose(const QString& entry) {
    const int at = Group()->findText(entry);
    ASSERT_GE(at, 0) << entry.toStdString();
    Group()->setCurrentIndex(at);
    emit Group()->activated(at);
  }
  std::vector<std::string> Lines(const std::string& group) {
    return Rows("SELECT Sequence, Type, Amount, \"Percent\", GLAccount, Descr, DeletedRecord FROM allocgroup "
                "WHERE GroupID = '" + group + "' AND Type <> 'H' ORDER BY Sequence");
  }
  std::string Focused() const {
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName().toStdString() : std::string("(none)");
  }
};

// The frame, one step after another: each step's action, the prompts it asks (with the
// scripted answers), and what the editor shows afterwards, the record commands included.
TEST_P(AllocationEditorTest, TheFrameStepByStep) {
  struct Step {
    const char* name;
    std::vector<ScriptedUser::Step> answers;
    std::function<void()> act;
    int32_t state;
    const char* commands;
    bool panel;
  };
  const std::vector<Step> steps = {
      {"entered", {}, [] {}, eEditNone, "Find Next Prior", false},
      // The question about unsaved changes consented, so the commands are off until a choice.
      {"<NEW> cancelled", {{"New Allocation Group", Cancelled}}, [&] { Choose(QStringLiteral("<NEW>")); },
       eEditNone, "", false},
      {"group chosen", {}, [&] { Choose(QStringLiteral("LOT")); }, eEditBrowse, "New Open Find Next Prior", false},
      {"New", {}, [&] { Editor()->NotifyMenu(QStringLiteral("New")); }, eEditNewKey, "New Open Find Next Prior", true},
      {"a taken sequence, No",
       {{"That sequence number already exists.\r\nView it now?", vbNo}},
       [&] {
         Type(Box("nSequence"), QStringLiteral("1"));
         Press(Qt::Key_Tab);
       },
       eEditNewKey, "New Open Find Next Prior", true},
      {"saved in state 2: refused once", {{"That sequence number already exists.", vbOK}},
       [&] {
         Box("nSequence")->setFocus();
         EXPECT_FALSE(Editor()->SaveAllocation());
       },
       eEditNewKey, "New Open Find Next Prior", true},
      {"a taken sequence, Yes",
       {{"That sequence number already exists.\r\nView it now?", vbYes}},
       [&] {
         Box("nSequence")->setFocus();
         Press(Qt::Key_Tab);
       },
       eEditOpen, "New Open Delete Find Next Prior", true},
      {"New, a free sequence", {},
       [&] {
         Editor()->NotifyMenu(QStringLiteral("New"));
         Type(Box("nSequence"), QStringLiteral("3"));
         Press(Qt::Key_Tab);
         EXPECT_EQ(Focused(), "chkPercent");
       },
       eEditNewRecord, "New Open Find Next Prior", true},
      {"filled and saved from the keyboard", {},
       [&] {
         Press(Qt::Key_Space);  // chkPercent
         Press(Qt::Key_Tab);
         Type(Box("mPercent"), QStringLiteral("40"));
         Type(Box("cGLAccount"), QStringLiteral("200-2"));
         Type(Box("cDescr"), QStringLiteral("parks"));
         EXPECT_EQ(Commands(), "New Open Save Find Next Prior");
         Editor()->NotifyMenu(QStringLiteral("Save"));
         EXPECT_EQ(Lines("LOT").back(), "3|P|0|40|200-2|PARKS|0");
         EXPECT_EQ(Box("nSequence")->text(), QString());
         EXPECT_EQ(Focused(), "nSequence");
       },
       eEditNewKey, "New Open Find Next Prior", true},
      {"Enter on the list opens the row", {},
       [&] {
         List()->setFocus();
         List()->setCurrentItem(List()->topLevelItem(0));
         Press(Qt::Key_Return);
         EXPECT_EQ(Box("nSequence")->text(), QStringLiteral("1"));
         EXPECT_EQ(Box("mAmount")->text(), QStringLiteral("12.5"));
         EXPECT_TRUE(Check("chkAmount")->isChecked());
       },
       eEditOpen, "New Open Delete Find Next Prior", true},
      {"a change, Next, Cancel", {{"Save changes?", vbCancel}},
       [&] {
         Type(Box("cDescr"), QStringLiteral("X"));
         Editor()->NotifyMenu(QStringLiteral("Next"));
         EXPECT_EQ(Box("nSequence")->text(), QStringLiteral("1"));
         EXPECT_TRUE(Editor()->Modified());
       },
       eEditOpen, "New Open Save Delete Find Next Prior", true},
      // Cancel kept the record and the list's selection on it, so Next goes on from it. Open is
      // on whenever the list draws a row selected, a saved new record's row and a deleted row's
      // neighbour included.
      {"Next, No", {{"Save changes?", vbNo}},
       [&] {
         Editor()->NotifyMenu(QStringLiteral("Next"));
         EXPECT_EQ(Box("nSequence")->text(), QStringLiteral("2"));
         EXPECT_EQ(Lines("LOT")[0], "1|A|125000|0|100-1|METER|0");
       },
       eEditOpen, "New Open Save Delete Find Next Prior", true},
      {"Next", {},
       [&] {
         Editor()->NotifyMenu(QStringLiteral("Next"));
         EXPECT_EQ(Box("nSequence")->text(), QStringLiteral("3"));
       },
       eEditOpen, "New Open Save Delete Find Next Prior", true},
      // Next on the last row keeps it and opens it again once it is saved (typing into a box
      // replaces its text: the box selects all when entered).
      {"a change, Next, Yes", {{"Save changes?", vbYes}},
       [&] {
         Type(Box("cDescr"), QStringLiteral("Z"));
         Editor()->NotifyMenu(QStringLiteral("Next"));
         EXPECT_EQ(Lines("LOT")[2], "3|P|0|40|200-2|Z|0");
         EXPECT_EQ(Box("nSequence")->text(), QStringLiteral("3"));
         EXPECT_EQ(ListRows(List())[2], "3|P|0|40|200-2|Z");
       },
       eEditOpen, "New Open Delete Find Next Prior", true},
      {"Find cancelled lists the whole group", {{"Find", Cancelled}},
       [&] { Editor()->NotifyMenu(QStringLiteral("Find")); }, eEditBrowse, "New Open Find Next Prior", false},
      {"Delete", {{"Are you sure you wish to delete this Allocation?", vbYes}},
       [&] {
         List()->setCurrentItem(List()->topLevelItem(2));
         Editor()->NotifyMenu(QStringLiteral("Open"));
         Editor()->NotifyMenu(QStringLiteral("Delete"));
       },
       eEditBrowse, "New Open Find Next Prior", false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ScriptedUser asked;
    for (const auto& answer : step.answers) asked.Then(answer);
    step.act();
    EXPECT_EQ(asked.remaining(), 0u);
    EXPECT_EQ(Editor()->EditState(), step.state);
    EXPECT_EQ(Commands(), step.commands);
    EXPECT_EQ(Panel()->isVisible(), step.panel);
    for (size_t i = 0; i < asked.size(); ++i) {
      if (asked.shown(i).kind != ScriptedUser::Kind::MessageBox) continue;
      if (asked.shown(i).text == "Save changes?") {
        EXPECT_EQ(asked.shown(i).title, "Allocations Modified");
        EXPECT_EQ(asked.shown(i).buttons, vbYesNoCancel);
      } else if (asked.shown(i).buttons == vbYesNo) {
        EXPECT_EQ(asked.shown(i).style & vbDefaultButton2, vbDefaultButton2);
        EXPECT_EQ(asked.shown(i).icon, vbQuestion);
      }
    }
    if (std::string(step.name) == "Delete") {
      EXPECT_EQ(asked.shown(0).title, "Confirm Delete");
      EXPECT_EQ(Group()->currentText(), QStringLiteral("LOT"));
    }
    if (std::string(step.name) == "<NEW> cancelled") {
      EXPECT_EQ(Group()->currentIndex(), -1);
    }
  }
  EXPECT_EQ(ListRows(List()), (std::vector<std::string>{"1|A|12.50||100-1|METER", "2|R|0.00||100-2|REST"}));
  EXPECT_EQ(Rows("SELECT GroupID, Sequence, Type, Amount, \"Percent\", GLAccount, Descr, DeletedRecord FROM allocgroup "
                 "WHERE DeletedRecord = 1"),
            std::vector<std::string>{"NULL|NULL|NULL|NULL|NULL|NULL|NULL|1"});
}

// Each check of a save, in its order: the message, its box, the control that gets the focus,
// and nothing written.
TEST_P(AllocationEditorTest, ASaveChecksTheLineInOrder) {
  Choose(QStringLiteral("LOT"));
  const struct {
    const char* name;
    const char* sequence;
    const char* type;  // the box ticked, or ""
    const char* amount;
    const char* percent;
    const char* account;
    const char* descr;
    const char* message;
    const char* focus;
  } cases[] = {
      {"no type", "5", "", "", "", "1", "D", "Allocation Type required", "chkPercent"},
      {"amount without a number", "5", "chkAmount", "0", "", "1", "D", "Fixed Amount indicated by not specified",
       "mAmount"},
      {"percent without a number", "5", "chkPercent", "", "abc", "1", "D", "Percent indicated by not specified",
       "mPercent"},
      {"no account", "5", "chkRemainder", "", "", "  ", "D", "Account number is required", "cGLAccount"},
      {"no description", "5", "chkRemainder", "", "", "1", " ", "Description is required", "cDescr"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Editor()->NotifyMenu(QStringLiteral("New"));
    Type(Box("nSequence"), QString::fromLatin1(c.sequence));
    Press(Qt::Key_Tab);
    ASSERT_EQ(Editor()->EditState(), eEditNewRecord);
    if (*c.type) {
      Check(c.type)->setFocus();
      Press(Qt::Key_Space);
    }
    for (const char* box : {"mAmount", "mPercent"}) Box(box)->setEnabled(true);  // typed while it was open
    Box("mAmount")->setText(QString::fromLatin1(c.amount));
    Box("mPercent")->setText(QString::fromLatin1(c.percent));
    Box("cGLAccount")->setText(QString::fromLatin1(c.account));
    Box("cDescr")->setText(QString::fromLatin1(c.descr));
    ScriptedUser asked{{c.message, vbOK}};
    EXPECT_FALSE(Editor()->SaveAllocation());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.shown(0).text, c.message);
    EXPECT_EQ(asked.shown(0).buttons, vbOKOnly);
    EXPECT_EQ(asked.shown(0).title, "");
    EXPECT_EQ(Focused(), c.focus);
    EXPECT_TRUE(Editor()->Modified());
    EXPECT_EQ(Lines("LOT").size(), 2u);
    ScriptedUser drop{{"Save changes?", vbNo}, {"Find", Cancelled}};
    Editor()->NotifyMenu(QStringLiteral("Find"));
  }
  // An empty key box is refused by the key check; sequence 0 by the save's own.
  Editor()->NotifyMenu(QStringLiteral("New"));
  Type(Box("nSequence"), QStringLiteral("0"));
  Press(Qt::Key_Tab);
  ScriptedUser asked{{"Sequence number required", vbOK}};
  EXPECT_FALSE(Editor()->SaveAllocation());
  EXPECT_EQ(Focused(), "nSequence");
}

// An amount the box takes but no money column holds is refused with the editor's own
// message, nothing written; the largest the box takes that fits is written.
TEST_P(AllocationEditorTest, AnAmountNoMoneyColumnHoldsIsRefused) {
  Choose(QStringLiteral("LOT"));
  Editor()->NotifyMenu(QStringLiteral("New"));
  Type(Box("nSequence"), QStringLiteral("5"));
  Press(Qt::Key_Tab);
  ASSERT_EQ(Editor()->EditState(), eEditNewRecord);
  Check("chkAmount")->setFocus();
  Press(Qt::Key_Space);
  Box("cGLAccount")->setText(QStringLiteral("1"));
  Box("cDescr")->setText(QStringLiteral("D"));
  for (const char* typed : {"999999", "214749"}) {
    SCOPED_TRACE(typed);
    Box("mAmount")->setText(QString::fromLatin1(typed));
    ScriptedUser asked{{"Overflow", vbOK}};
    EXPECT_FALSE(Editor()->SaveAllocation());
    EXPECT_EQ(asked.remaining(), 0u);
    EXPECT_TRUE(Editor()->Modified());
    EXPECT_EQ(Lines("LOT").size(), 2u);
  }
  Box("mAmount")->setText(QStringLiteral("214748"));
  EXPECT_TRUE(Editor()->SaveAllocation());
  EXPECT_EQ(Lines("LOT").back(), "5|A|2147480000|0|1|D|0");
}

// What a save writes: the type the ticked box gives (one at a time), the amount in
// ten-thousandths, the percent as typed, the account trimmed; and the line comes back with
// its type when the group is chosen again.
TEST_P(AllocationEditorTest, ASaveWritesTheLineAndTheTypeBoxesExcludeEachOther) {
  Choose(QStringLiteral("LOT"));
  Editor()->NotifyMenu(QStringLiteral("New"));
  Type(Box("nSequence"), QStringLiteral("4"));
  Press(Qt::Key_Tab);
  Press(Qt::Key_Space);  // Percent
  EXPECT_TRUE(Box("mPercent")->isEnabled());
  EXPECT_FALSE(Box("mAmount")->isEnabled());
  Check("chkAmount")->setFocus();
  Press(Qt::Key_Space);  // Amount clears Percent
  EXPECT_FALSE(Check("chkPercent")->isChecked());
  EXPECT_TRUE(Check("chkAmount")->isChecked());
  EXPECT_TRUE(Box("mAmount")->isEnabled());
  EXPECT_FALSE(Box("mPercent")->isEnabled());
  Type(Box("mAmount"), QStringLiteral("7.25"));
  Press(Qt::Key_Tab);
  EXPECT_EQ(Box("mAmount")->text(), QStringLiteral("7.25"));
  Box("cGLAccount")->setFocus();
  EXPECT_EQ(clsGeneric::TypingMax(Box("cGLAccount")), 20);
  Type(Box("cGLAccount"), QStringLiteral("400-4"));
  Type(Box("cDescr"), QStringLiteral("Fees"));
  EXPECT_TRUE(Editor()->SaveAllocation());
  EXPECT_EQ(Lines("LOT").back(), "4|A|72500|0|400-4|FEES|0");

  ASSERT_TRUE(ChangeMode(3));
  ASSERT_TRUE(ChangeMode(7));
  // Groups made here come first, each by code, then the system's.
  EXPECT_EQ(Group()->itemText(0), QStringLiteral("LOT"));
  EXPECT_EQ(Group()->itemText(1), QStringLiteral("OTHER"));
  EXPECT_EQ(Group()->itemText(2), QStringLiteral("ADMINFEE"));
  EXPECT_EQ(Group()->itemText(Group()->count() - 1), QStringLiteral("<NEW>"));
  Choose(QStringLiteral("OTHER"));
  EXPECT_EQ(ListRows(List()), std::vector<std::string>{"1|P|0.00|50|300-1|HALF"});
  Editor()->NotifyMenu(QStringLiteral("Open"));
  EXPECT_TRUE(Check("chkPercent")->isChecked());
  EXPECT_TRUE(Box("mPercent")->isEnabled());
  EXPECT_FALSE(Box("mAmount")->isEnabled());
  EXPECT_FALSE(Box("nSequence")->isEnabled());
  EXPECT_EQ(Box("mPercent")->text(), QStringLiteral("50"));
  EXPECT_EQ(Focused(), "chkPercent");
  Press(Qt::Key_Tab);
  EXPECT_EQ(Focused(), "mPercent");
  Choose(QStringLiteral("LOT"));
  EXPECT_EQ(ListRows(List()).back(), "4|A|7.25||400-4|FEES");
}

// A new group: its code in capitals, one header row, the combo's entry before "<NEW>"; a
// code in use, too long or empty adds nothing and puts the combo back.
TEST_P(AllocationEditorTest, NewGroupAddsOneHeaderRow) {
  Choose(QStringLiteral("OTHER"));
  const struct {
    const char* name;
    const char* typed;
    const char* told;  // the box shown, or ""
  } refused[] = {
      {"empty", "   ", ""},
      {"in use", " lot ", "Duplicate Code"},
      {"a system group", "paycash", "Duplicate Code"},
      {"too long", "ABCDEFGHIJKLM", "A group code holds at most 12 characters."},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.name);
    ScriptedUser asked{{"New Allocation Group", std::string(r.typed)}};
    if (*r.told) asked.Then({r.told, vbOK});
    Choose(QStringLiteral("<NEW>"));
    EXPECT_EQ(Group()->currentText(), QStringLiteral("OTHER"));
  }
  ScriptedUser asked{{"New Allocation Group", std::string(" o'brien ")}};
  Choose(QStringLiteral("<NEW>"));
  EXPECT_EQ(asked.shown(0).title, "Group");
  EXPECT_EQ(Group()->currentText(), QStringLiteral("O'BRIEN"));
  EXPECT_EQ(Group()->itemText(Group()->count() - 1), QStringLiteral("<NEW>"));
  EXPECT_EQ(Editor()->EditState(), eEditBrowse);
  EXPECT_EQ(List()->topLevelItemCount(), 0);
  EXPECT_EQ(Rows("SELECT Sequence, Type, Amount, \"Percent\", GLAccount, Descr, DeletedRecord FROM allocgroup "
                 "WHERE GroupID = 'O''BRIEN'"),
            std::vector<std::string>{"0|H|0|0|||0"});
  // Its code is taken from then on, apostrophe and all.
  ScriptedUser again{{"New Allocation Group", std::string("O'Brien")}, {"Duplicate Code", vbOK}};
  Choose(QStringLiteral("<NEW>"));
  EXPECT_EQ(Group()->currentText(), QStringLiteral("O'BRIEN"));
}

// A line another workstation changed since it was listed is not overwritten: the save is
// refused with the data layer's description, nothing is written, and the editor keeps the
// clerk's change to try again after a new find.
TEST_P(AllocationEditorTest, AStaleLineIsNotOverwritten) {
  Choose(QStringLiteral("LOT"));
  Editor()->NotifyMenu(QStringLiteral("Open"));
  Exec("UPDATE allocgroup SET Descr = 'ELSEWHERE' WHERE GroupID = 'LOT' AND Sequence = 1");
  Type(Box("cDescr"), QStringLiteral("MINE"));
  ScriptedUser asked{{"", vbOK}};
  EXPECT_FALSE(Editor()->SaveAllocation());
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked.shown(0).buttons, vbOKOnly);
  EXPECT_EQ(Lines("LOT")[0], "1|A|125000|0|100-1|ELSEWHERE|0");
  EXPECT_TRUE(Editor()->Modified());
  EXPECT_EQ(Editor()->EditState(), eEditOpen);
  EXPECT_TRUE(Panel()->isVisible());
}

TARNWICK_SCREEN_BACKENDS(AllocationEditorTest);

}  // namespace
}  // namespace tw::test
