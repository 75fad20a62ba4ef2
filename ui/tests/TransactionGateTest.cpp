// The user interface behind the transaction gate: inside an open database transaction a
// question, an input box, a file dialog, the date prompt, the printer choice and a modal
// dialog are refused as a programming error (the scripted user fails the test), a box with OK
// only waits for the end of the transaction, and the one question allowed inside it still
// comes. Outside the transaction every prompt comes as always.
#include <functional>
#include <string>
#include <vector>

#include <QDialog>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "common/Error.h"
#include "common/MessageBox.h"
#include "common/TransactionGate.h"
#include "ui/UserInterface.h"
#include "testsupport/ScriptedUser.h"

namespace tw::test {
namespace {

// A transaction of the test's own: open while `open` is true, its kept boxes in `kept`.
bool open = false;
std::vector<std::string> kept;

class TransactionGateTest : public ::testing::Test {
 protected:
  TransactionGateTest() {
    previous_ = SetTransactionGate({[] { return open; },
                                    [](const std::string& prompt, int32_t, const std::string&) {
                                      kept.push_back(prompt);
                                    }});
  }
  ~TransactionGateTest() override {
    SetTransactionGate(previous_);
    open = false;
    kept.clear();
  }

 private:
  TransactionGate previous_;
};

TEST_F(TransactionGateTest, EveryKindOfQuestionIsRefusedInsideTheTransaction) {
  QDialog dialog;
  dialog.setObjectName(QStringLiteral("frmStatus"));
  const struct {
    const char* refusal;
    std::function<void()> ask;
  } cases[] = {
      {"Message box \"Save changes?\"", [] { UI().MsgBox("Save changes?", vbYesNoCancel | vbQuestion, "Docket Modified"); }},
      {"Message box \"Retry?\"", [] { UI().MsgBox("Retry?", vbRetryCancel, ""); }},
      {"Input box \"Book/Citation:\"", [] { UI().InputBox("Book/Citation:", "Go To", ""); }},
      {"Password box \"Supervisor\"", [] { UI().PasswordBox("Supervisor", "Change Date"); }},
      {"Open-file dialog \"Run Script\"", [] { UI().GetOpenFileName("Run Script", "", ""); }},
      {"Save-file dialog \"Export\"", [] { UI().GetSaveFileName("Export", "", ""); }},
      {"Date prompt \"Close Date\"", [] { UI().DatePrompt(QDate(2004, 9, 3), "Close Date"); }},
      {"Printer choice \"Printer\"", [] { UI().ChoosePrinter("Printer", "DEFAULT"); }},
      {"Dialog \"frmStatus\"", [&dialog] { UI().ExecDialog(dialog); }},
  };
  ScriptedUser user;
  open = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal);
    EXPECT_NONFATAL_FAILURE(
        {
          try {
            c.ask();
            ADD_FAILURE() << "not refused";
          } catch (const Error& error) {
            EXPECT_EQ(error.number(), err::InvalidProcedureCall);
            EXPECT_EQ(error.source(), "UserInterface");
          }
        },
        std::string(c.refusal) + " was asked for while a database transaction is open");
  }
  EXPECT_EQ(user.size(), 0u);  // nothing reached the clerk
}

TEST_F(TransactionGateTest, AnOkBoxWaitsForTheEndAndTheAllowedQuestionComes) {
  ScriptedUser user{{"Error occurred during database update", vbIgnore}, {"Saved.", vbOK}};
  open = true;
  EXPECT_EQ(UI().MsgBox("Saved.", vbOKOnly | vbInformation, ""), vbOK);
  EXPECT_EQ(kept, std::vector<std::string>{"Saved."});
  {
    AllowQuestionsInTransaction upgrade;
    EXPECT_EQ(UI().MsgBox("Error occurred during database update", vbAbortRetryIgnore | vbCritical, ""), vbIgnore);
  }
  open = false;
  EXPECT_EQ(UI().MsgBox("Saved.", vbOKOnly, ""), vbOK);  // outside: shown at once
  EXPECT_EQ(user.size(), 2u);
  EXPECT_EQ(kept.size(), 1u);
}

TEST_F(TransactionGateTest, WithoutAKeeperAnOkBoxIsShownAtOnce) {
  SetTransactionGate({[] { return true; }, nullptr});
  ScriptedUser user{{"Saved.", vbOK}};
  EXPECT_EQ(UI().MsgBox("Saved.", vbOKOnly, ""), vbOK);
  EXPECT_EQ(user.size(), 1u);
}

}  // namespace
}  // namespace tw::test
