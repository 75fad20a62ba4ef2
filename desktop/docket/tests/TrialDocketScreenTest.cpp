// A screen library's screen in the program: the table of mode forms gives it its mode, the
// screen fixture runs it on each backend, and the chores every screen shares (the load at the
// first showing, its own filling of its fields, the save question, the agency's terms, no
// question and no print job inside the broker's transaction) behave as a screen needs them.
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QTest>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "broker/BrokerTransaction.h"
#include "common/Error.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "desktop/docket/tests/TrialDocketScreen.h"
#include "desktop/shell/PlaceholderForm.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/frmLogin.h"
#include "ui/UserInterface.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/printing/Printers.h"
#include "testsupport/ScreenTest.h"

namespace tw::test {
namespace {

class TrialDocketScreenTest : public ScreenTest {
 protected:
  TrialDocketScreenTest() { AddTrialDocketScreen(screens); }

  TrialDocketScreen* Docket() const { return Screen<TrialDocketScreen>(22); }
  QLineEdit* CourtRoom() const { return Docket()->findChild<QLineEdit*>(QStringLiteral("cCourtRoom")); }
  int32_t Count(const std::string& sql) {
    auto rows = ado::Recordset::Create();
    rows->Open(sql, db(), ado::adOpenStatic, ado::adLockReadOnly);
    return rows->Fields(0).Value().toLong();
  }
};

TEST_P(TrialDocketScreenTest, TheTableGivesTheScreenItsModeAndEveryOtherModeItsStandIn) {
  ASSERT_NE(Docket(), nullptr);
  EXPECT_EQ(Docket()->objectName(), QStringLiteral("frmDKDocket"));
  EXPECT_NE(Screen<frmLogin>(1), nullptr);
  EXPECT_EQ(Modes().GetModeForm(3)->objectName(), QStringLiteral("frmIdle"));
  for (const ModeFormSlot& slot : ModeFormOrder()) {
    SCOPED_TRACE(slot.mode);
    ASSERT_NE(Modes().GetModeForm(slot.mode), nullptr);
    EXPECT_EQ(Modes().GetModeForm(slot.mode)->objectName(), QString::fromLatin1(slot.formName));
    const bool standIn = slot.mode != 1 && slot.mode != 3 && slot.mode != 22;
    EXPECT_EQ(Screen<PlaceholderForm>(slot.mode) != nullptr, standIn);
  }
  EXPECT_EQ(Docket()->loads, 0);  // created, not loaded, until first shown
}

TEST_P(TrialDocketScreenTest, TheFirstShowingLoadsOnceAndTheScreensOwnFillingIsNoEdit) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  ASSERT_TRUE(ChangeMode(22));
  EXPECT_EQ(Docket()->loads, 1);
  // The agency's term comes from the database the fixture seeded, on either backend.
  EXPECT_EQ(Docket()->findChild<QLabel*>(QStringLiteral("lTerm"))->text(),
            QString::fromStdString(broker().Vernacular(eVenDocket)));
  EXPECT_FALSE(Docket()->findChild<QLabel*>(QStringLiteral("lTerm"))->text().isEmpty());
  EXPECT_EQ(CourtRoom()->text(), QStringLiteral("Room 1"));
  EXPECT_FALSE(Docket()->modified);

  ASSERT_TRUE(ChangeMode(3));  // nothing to save: no question
  ASSERT_TRUE(ChangeMode(22));
  EXPECT_EQ(Docket()->loads, 1);
  EXPECT_EQ(user.size(), 0u);
}

TEST_P(TrialDocketScreenTest, AnEditAsksTheSaveQuestionAndEachAnswerDoesItsPart) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  const struct {
    const char* name;
    int32_t answer;
    bool saveWorks;
    bool leaves;
    int saves;
  } cases[] = {
      {"Cancel stays", vbCancel, true, false, 0},
      {"Yes whose save fails stays", vbYes, false, false, 1},
      {"Yes saves and leaves", vbYes, true, true, 1},
      {"No drops the edit and leaves", vbNo, true, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ChangeMode(22));
    Docket()->saves = 0;
    Docket()->saveWorks = c.saveWorks;
    CourtRoom()->setFocus();
    QTest::keyClicks(CourtRoom(), QStringLiteral("4"));
    ASSERT_TRUE(Docket()->modified);

    ScriptedUser asked{{"Save changes?", c.answer}};
    EXPECT_EQ(ChangeMode(3), c.leaves);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.shown(0).title, "Docket Modified");
    EXPECT_EQ(asked.shown(0).buttons, vbYesNoCancel);
    EXPECT_EQ(asked.shown(0).icon, vbQuestion);
    EXPECT_EQ(Modes().CurrentMode(), c.leaves ? 3 : 22);
    EXPECT_EQ(Docket()->saves, c.saves);
    if (c.answer == vbNo) EXPECT_EQ(CourtRoom()->text(), QStringLiteral("Room 1"));
    if (!c.leaves) {
      // Leave without saving for the next case.
      ScriptedUser leave{{"Save changes?", vbNo}};
      ASSERT_TRUE(ChangeMode(3));
    }
  }
}

TEST_P(TrialDocketScreenTest, TheLookupsAnswerWhatTheBrokerAnswers) {
  for (int32_t term : {eVenCitation, eVenOfficer, eVenPlate, eVenOrdinance, eVenDocket})
    EXPECT_EQ(LookupVernacular(term).toStdString(), broker().Vernacular(term)) << term;
  for (int32_t kind : {eDocCitation, eDocReceipt, eDocWorksheet})
    EXPECT_EQ(LookupDocPath(kind).toStdString(), broker().DocPath(kind)) << kind;
}

// Inside the broker's transaction nothing waits for a clerk: a question, a dialog or a print
// job is a programming error that fails the test and unwinds (rolling the work back); a box
// with OK only waits until the transaction has ended.
TEST_P(TrialDocketScreenTest, InsideTheBrokersTransactionQuestionsAndPrintingAreRefused) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  const int32_t before = Count("select count(*) from officer");

  const auto halfASave = [this] {
    try {
      BrokerTransaction transaction(broker());
      broker().Request(bkrDB_Query, {Variant(std::string(
                                         "insert into officer (Badge, UserLevel, DeletedRecord) values ('HALF', 1, 0)"))});
      UI().MsgBox(QStringLiteral("Print the docket now?"), vbYesNo | vbQuestion, QStringLiteral("Docket"));
      transaction.Commit();
      ADD_FAILURE() << "the question was asked";
    } catch (const Error& error) {
      EXPECT_EQ(error.number(), err::InvalidProcedureCall);
      EXPECT_NE(error.description().find("Print the docket now?"), std::string::npos);
    }
  };
  EXPECT_NONFATAL_FAILURE(halfASave(),
                          "Message box \"Print the docket now?\" was asked for while a database transaction is open");
  EXPECT_EQ(Count("select count(*) from officer"), before);  // rolled back

  const struct {
    const char* what;
    std::function<void()> ask;
  } refused[] = {
      {"Input box", [] { UI().InputBox(QStringLiteral("Docket number"), QString(), QString()); }},
      {"Open-file dialog", [] { UI().GetOpenFileName(QStringLiteral("Template"), QString(), QString()); }},
      {"Date prompt", [] { UI().DatePrompt(QDate(2004, 9, 3), QStringLiteral("Court date")); }},
      {"Printer choice", [] { UI().ChoosePrinter(QStringLiteral("Printer"), QString()); }},
      {"Print job", [] { OpenPrinter(QStringLiteral("DEFAULT")); }},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.what);
    BrokerTransaction transaction(broker());
    EXPECT_NONFATAL_FAILURE(EXPECT_THROW(r.ask(), Error), r.what);
  }

  // A box with OK only is kept and shown once the outermost transaction has ended.
  user.Then({"Docket 12 is full.", vbOK});
  {
    BrokerTransaction transaction(broker());
    EXPECT_EQ(UI().MsgBox(QStringLiteral("Docket 12 is full."), vbOKOnly, QStringLiteral("Docket")), vbOK);
    EXPECT_EQ(user.size(), 0u);
    EXPECT_EQ(user.remaining(), 1u);
    transaction.Commit();
  }
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(user.shown(0).text, "Docket 12 is full.");
  EXPECT_EQ(user.shown(0).title, "Docket");
  user.clear();

  // Outside it the same question is asked as always.
  user.Then({"Print the docket now?", vbNo});
  EXPECT_EQ(UI().MsgBox(QStringLiteral("Print the docket now?"), vbYesNo, QString()), vbNo);
}

TARNWICK_SCREEN_BACKENDS(TrialDocketScreenTest);

}  // namespace
}  // namespace tw::test
