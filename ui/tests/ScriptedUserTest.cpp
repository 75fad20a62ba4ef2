// The scripted user: answers in order and records, fails a test on a prompt it did not
// expect, hands modal dialogs to the test, and receives the libraries' boxes.
#include <functional>
#include <optional>

#include <QDialog>
#include <QLineEdit>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "common/MessageBox.h"
#include "ui/UserInterface.h"
#include "testsupport/RecordedBoxes.h"
#include "testsupport/ScriptedUser.h"

namespace tw::test {
namespace {

// Each step pairs a prompt text with an answer. The five calls consume the steps in order, and
// each answer (button code, string, date or Cancelled) has to suit the kind of prompt it meets.
TEST(ScriptedUser, AnswersInOrderAndRecordsEachPrompt) {
  ScriptedUser user{{"Save changes?", vbNo},
                    {"Book/Citation:", "00120345"},
                    {"Close Date", QDate(2026, 3, 16)},
                    {"Export", Cancelled},
                    {"Printer", "LASER1"}};
  EXPECT_EQ(UI().MsgBox("Save changes?", vbYesNoCancel | vbQuestion | vbDefaultButton2, "Citations"), vbNo);
  EXPECT_EQ(UI().InputBox("Book/Citation:", "Go To Citation", ""), "00120345");
  EXPECT_EQ(UI().DatePrompt(QDate(2026, 3, 14), "Close Date"), QDate(2026, 3, 16));
  // The Cancelled answer makes the save-file dialog return no path, so the result equals
  // std::nullopt.
  EXPECT_EQ(UI().GetSaveFileName("Export", "CSV files (*.csv)", "/tmp/out.csv"), std::nullopt);
  EXPECT_EQ(UI().ChoosePrinter("Printer", "DEFAULT"), "LASER1");

  // Five prompts leave five recorded entries and no unused step.
  ASSERT_EQ(user.size(), 5u);
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(user.shown(0).kind, ScriptedUser::Kind::MessageBox);
  EXPECT_EQ(user.shown(0).text, "Save changes?");
  EXPECT_EQ(user.shown(0).title, "Citations");
  // The recorded style is split up: buttons keeps only the button group and icon keeps only the
  // icon flag. style keeps the whole value, vbDefaultButton2 included.
  EXPECT_EQ(user.shown(0).buttons, vbYesNoCancel);
  EXPECT_EQ(user.shown(0).icon, vbQuestion);
  EXPECT_EQ(user.shown(0).style, vbYesNoCancel | vbQuestion | vbDefaultButton2);
  EXPECT_EQ(user.shown(1).kind, ScriptedUser::Kind::InputBox);
  EXPECT_EQ(user.shown(1).title, "Go To Citation");
  // For the date prompt, value holds the date the program offered (the 14th), not the scripted
  // answer (the 16th). For the save dialog and the printer choice it likewise holds the default
  // that was passed in.
  EXPECT_EQ(user.shown(2).value, "2026-03-14");
  EXPECT_EQ(user.shown(3).kind, ScriptedUser::Kind::SaveFile);
  EXPECT_EQ(user.shown(3).filter, "CSV files (*.csv)");
  EXPECT_EQ(user.shown(3).value, "/tmp/out.csv");
  EXPECT_EQ(user.shown(4).value, "DEFAULT");
  // texts() lists the prompt text of every recorded entry in the order the prompts were shown.
  EXPECT_EQ(user.texts(), (std::vector<std::string>{"Save changes?", "Book/Citation:", "Close Date",
                                                    "Export", "Printer"}));
}

TEST(ScriptedUser, PromptsTheScriptDidNotExpectFailTheTest) {
  // name labels the trace, and session builds its own ScriptedUser. failure is a substring that
  // the reported failure message must contain.
  struct Case {
    const char* name;
    std::function<void()> session;
    const char* failure;
  } cases[] = {
      {"no step left",
       [] {
         // With an empty script the box answers its default button, and vbDefaultButton2 on
         // vbYesNo selects No.
         ScriptedUser user;
         // Nobody there to click: the box answers its default button.
         EXPECT_EQ(UI().MsgBox("Delete this citation?", vbYesNo | vbDefaultButton2, "Citations"), vbNo);
       },
       "unscripted message box \"Delete this citation?\" titled \"Citations\""},
      {"another prompt",
       [] {
         ScriptedUser user{{"Save changes?", vbYes}};
         UI().MsgBox("Delete this citation?", vbYesNo, "Citations");
       },
       "the script expected \"Save changes?\" but the program showed the message box \"Delete this citation?\""},
      {"an answer of the wrong kind",
       [] {
         ScriptedUser user{{"Find", vbYes}};
         // A button code cannot answer an input box, so the call returns no text and reports the
         // failure below.
         EXPECT_EQ(UI().InputBox("Find", "Officers", ""), std::nullopt);
       },
       "has no fitting answer for the input box \"Find\""},
      {"a button the box does not have",
       [] {
         ScriptedUser user{{"Saved", vbYes}};
         // vbYes is not among the buttons of vbOKOnly, so the box falls back to OK.
         EXPECT_EQ(UI().MsgBox("Saved", vbOKOnly, ""), vbOK);
       },
       "has no fitting answer for the message box \"Saved\""},
      {"an unscripted dialog",
       [] {
         ScriptedUser user;
         QDialog dialog;
         dialog.setObjectName("frmStatus");
         // An unscripted dialog comes back Rejected and is not left visible.
         EXPECT_EQ(UI().ExecDialog(dialog), QDialog::Rejected);
         EXPECT_FALSE(dialog.isVisible());
       },
       "unscripted dialog \"frmStatus\""},
      {"a step never asked",
       [] {
         // The unused second step is reported when user is destroyed at the end of the lambda, so
         // the failure still falls inside the session.
         ScriptedUser user{{"Save changes?", vbYes}, {"Print receipt?", vbNo}};
         UI().MsgBox("Save changes?", vbYesNo, "");
       },
       "the program never asked the script's step \"Print receipt?\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // EXPECT_NONFATAL_FAILURE requires exactly one non-fatal failure containing c.failure, so each
    // session must fail once and only once.
    EXPECT_NONFATAL_FAILURE(c.session(), c.failure);
  }
}

TEST(ScriptedUser, ModalDialogIsHandedToTheTestWithItsPromptsInOrder) {
  QDialog dialog;
  dialog.setObjectName("frmStatus");
  dialog.setWindowTitle("Change Status");
  // The line edit has dialog as its Qt parent and is deleted along with it.
  auto* status = new QLineEdit(&dialog);
  status->setObjectName("cStatus");
  bool shownWhileDriven = false;

  // A step named by the dialog's objectName takes a callback that drives the open dialog and
  // returns its result code.
  ScriptedUser user{{"frmStatus",
                     [&](QDialog& open) {
                       // Records whether ExecDialog made the dialog visible before handing it to
                       // the callback.
                       shownWhileDriven = open.isVisible();
                       open.findChild<QLineEdit*>("cStatus")->setText("PAID");
                       // The dialog asks a question of its own while it is open.
                       EXPECT_EQ(UI().MsgBox("Mark as paid?", vbYesNo, "Change Status"), vbYes);
                       // accept() sets the result to Accepted, and the callback returns that as
                       // the dialog's result.
                       open.accept();
                       return open.result();
                     }},
                    {"Mark as paid?", vbYes},
                    {"Change Status", QDialog::Rejected}};
  // The nested question takes the second step while the first is still running, so the record
  // lists the dialog before the question.
  EXPECT_EQ(UI().ExecDialog(dialog), QDialog::Accepted);
  EXPECT_TRUE(shownWhileDriven);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(status->text(), "PAID");
  // A dialog answered by its result code alone is not shown; the title finds it too.
  EXPECT_EQ(UI().ExecDialog(dialog), QDialog::Rejected);
  EXPECT_FALSE(dialog.isVisible());

  // Three entries are recorded: the driven dialog, its nested question, and the second ExecDialog,
  // which was matched by its window title.
  ASSERT_EQ(user.size(), 3u);
  EXPECT_EQ(user.shown(0).kind, ScriptedUser::Kind::Dialog);
  EXPECT_EQ(user.shown(0).text, "frmStatus");
  EXPECT_EQ(user.shown(0).title, "Change Status");
  EXPECT_EQ(user.shown(1).text, "Mark as paid?");
}

TEST(ScriptedUser, LibraryBoxesReachTheInstalledUserAndTheHandlerComesBack) {
  // The recorder collects boxes shown through the library MsgBox whenever no ScriptedUser is
  // alive.
  RecordedBoxes recorder;
  {
    ScriptedUser user{{"Record not found", vbOK}};
    // The plain MsgBox, not UI().MsgBox, also reaches the scripted user while it exists.
    EXPECT_EQ(MsgBox("Record not found", vbOKOnly | vbExclamation, "TarnwickDB"), vbOK);
    ASSERT_EQ(user.size(), 1u);
    EXPECT_EQ(user.shown(0).title, "TarnwickDB");
    EXPECT_EQ(user.shown(0).icon, vbExclamation);
  }
  // Nothing reached the recorder while the scripted user lived. Once that user's scope ends, the
  // recorder gets boxes again.
  EXPECT_TRUE(recorder.empty());
  MsgBox("after the scripted user", vbOKOnly, "TarnwickDB");
  EXPECT_EQ(recorder.prompts(), std::vector<std::string>{"after the scripted user"});
}

TEST(ScriptedUser, NestedUsersAnswerInTurnAndRestoreTheOuterOne) {
  ScriptedUser outer{{"Record not found", vbOK}};
  {
    // While inner lives it answers instead of outer. Its destruction makes outer active again, so
    // the later box takes outer's step.
    ScriptedUser inner{{"Save changes?", vbYes}};
    EXPECT_EQ(UI().MsgBox("Save changes?", vbYesNo, ""), vbYes);
    EXPECT_EQ(inner.size(), 1u);
  }
  EXPECT_EQ(MsgBox("Record not found", vbOKOnly, "TarnwickDB"), vbOK);
  EXPECT_EQ(outer.texts(), std::vector<std::string>{"Record not found"});
}

}  // namespace
}  // namespace tw::test
