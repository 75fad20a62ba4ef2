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
      {"group chosen", {}, [&] { Choose(QStringLiteral("LOT")); }, eEditBrowse, "New Find Next Prior", false},
      {"New", {}, [&] { Editor()->NotifyMenu(QStringLiteral("New")); }, eEditNewKey, "New Find Next Prior", true},
      {"a taken sequence, No",
       {{"That sequence number already exists.\r\nView it now?", vbNo}},
       [&] {
         Type(Box("nSequence"), QStringLiteral("1"));
         Press(Qt::Key_Tab);
       },
       eEditNewKey, "New Find Next Prior", true},
      {"saved in state 2: refused once", {{"That sequence number already exists.", vbOK}},
       [&] {
         Box("nSequence")->setFocus();
         EXPECT_FALSE(Editor()->SaveAllocation());
       },
       eEditNewKey, "New Find Next Prior", true},
      {"a taken sequence, Yes",
       {{"That sequence number already exists.\r\nView it now?", vbYes}},
       [&] {
         Box("nSequence")->setFocus();
         Press(Qt::Key_Tab);
       },
       eEditOpen, "New Delete Find Next Prior", true},
      {"New, a free sequence", {},
       [&] {
         Editor()->NotifyMenu(QStringLiteral("New"));
         Type(Box("nSequence"), QStringLiteral("3"));
         Press(Qt::Key_Tab);
         EXPECT_EQ(Focused(), "chkPercent");
       },
       eEditNewRecord, "New Find Next Prior", true},
      {"filled and saved from the keyboard", {},
       [&] {
         Press(Qt::Key_Space);  // chkPercent
         Press(Qt::Key_Tab);
         Type(Box("mPercent"), QStringLiteral("40"));
         Type(Box("cGLAccount"), QStringLiteral("200-2"));
         Type(Box("cDescr"), QStringLiteral("parks"));
         EXPECT_EQ(Commands(), "New Save Find Next Prior");
         Editor()->NotifyMenu(QStringLiteral("Save"));
         EXPECT_EQ(Lines("LOT").back(), "3|P|0|40|200-2|PARKS|0");
         EXPECT_EQ(Box("nSequence")->text(), QString());
         EXPECT_EQ(Focused(), "nSequence");
       },
       eEditNewKey, "New Find Next Prior", true},
      {"Enter on the list opens the row", {},
       [&] {
         List()->setFocus();
         List()->setCurrentItem(List()->topLevelItem(0));
         Press(Qt::Key_Return);
         EXPECT_EQ(Box("nSequence")->text(), QStringLiteral("1"));
         EXPECT_EQ(Box("mAmount")->text(), QStringLiteral("12.5"));
         EXPECT_TRUE(Check("chkAmount")->isChecked());
       },
       eEditOpen, "New Delete Find Next Prior", true},
      {"a change, Next, Cancel", {{"Save changes?", vbCancel}},
       [&] {
         Type(Box("cDescr"), QStringLiteral("X"));
         Editor()->NotifyMenu(QStringLiteral("Next"));
         EXPECT_EQ(Box("nSequence")->text(), QStringLiteral("1"));
         EXPECT_TRUE(Editor()->Modified());
       },
       eEditOpen, "New Save Delete Find Next Prior", true},
      // Cancel kept the record but not the list's selection, which had moved on to 2.
      {"Next, No", {{"Save changes?", vbNo}},
       [&] {
         Editor()->NotifyMenu(QStringLiteral("Next"));
         EXPECT_EQ(Box("nSequence")->text(), QStringLiteral("3"));
         EXPECT_EQ(Lines("LOT")[0], "1|A|125000|0|100-1|METER|0");
       },
       eEditOpen, "New Save Delete Find Next Prior", true},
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
       eEditOpen, "New Delete Find Next Prior", true},
      {"Find cancelled lists the whole group", {{"Find", Cancelled}},
       [&] { Editor()->NotifyMenu(QStringLiteral("Find")); }, eEditBrowse, "New Find Next Prior", false},
      {"Delete", {{"Are you sure you wish to delete this Allocation?", vbYes}},
       [&] {
         List()->setCurrentItem(List()->topLevelItem(2));
         Editor()->NotifyMenu(QStringLiteral("Open"));
         Editor()->NotifyMenu(QStringLiteral("Delete"));
       },
       eEditBrowse, "New Find Next Prior", false},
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

TARNWICK_SCREEN_BACKENDS(AllocationEditorTest);

}  // namespace
}  // namespace tw::test
