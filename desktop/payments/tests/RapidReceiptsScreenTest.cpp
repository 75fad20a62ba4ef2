// The rapid receipts screen: "Go To..." to a posted payment, the refusals, the ticks the
// screen proposes, the entry's problems and the question about unsaved changes.
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "broker/DatabaseLockWait.h"
#include "broker/LibraryState.h"
#include "common/Enums.h"
#include "common/MessageBox.h"
#include "common/Variant.h"
#include "desktop/citations/tests/WaitKeys.h"
#include "desktop/payments/frmOPQuick.h"
#include "desktop/payments/tests/PaymentScreenFixture.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/clsGeneric.h"
#include "platform/ado/Connection.h"
#include "ui/QuestionGuard.h"

namespace tw::test {
namespace {

class RapidReceiptsScreenTest : public PaymentScreenFixture {
 protected:
  frmOPQuick* Quick() const { return Screen<frmOPQuick>(15); }

  // "Go To..." 12/`number`, then opens the row found.
  frmOPQuick* Open(int32_t number) {
    EXPECT_TRUE(ChangeMode(15, Variant::Array({Variant("12"), Variant(std::to_string(number))})));
    frmOPQuick* screen = Quick();
    EXPECT_EQ(screen->lvCitations->topLevelItemCount(), 1);
    screen->NotifyMenu(QStringLiteral("Open"));
    return screen;
  }

  static std::string Ticked(frmOPQuick& screen) {
    std::string ticks;
    for (const char* tag : {"EARLY", "SET", "COURT", "ADMIN"})
      if (screen.Charge(tag)->isChecked()) ticks += std::string(ticks.empty() ? "" : " ") + tag;
    return ticks;
  }

  static void Tender(frmOPQuick& screen, const QString& text, const QString& amount) {
    screen.cboTender->setCurrentIndex(screen.cboTender->findText(text));
    screen.mTender->setText(amount);
  }
};

TEST_P(RapidReceiptsScreenTest, TicksAndTotalsByRule) {
  struct Case {
    const char* what;
    const char* citDate;
    const char* latePayDate;
    int32_t status;
    const char* ticks;
    const char* total;
  } cases[] = {
      {"within the early days", "2010-03-01", "2010-04-30", 1, "EARLY", "30.00"},
      {"past its late-payment date", "2010-01-01", "2010-02-01", 1, "SET COURT ADMIN", "75.00"},
      {"no late-payment date, past the due days", "2010-01-01", "", 1, "SET COURT ADMIN", "75.00"},
      {"no late-payment date, within the due days", "2010-02-10", "", 1, "SET", "50.00"},
      {"convicted, not late", "2010-01-01", "2010-04-30", eTicketCourtConviction, "SET COURT", "70.00"},
  };
  int32_t number = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t id = StoreCitation(++number, c.citDate, c.latePayDate);
    Exec("update citation set Status = " + std::to_string(c.status) + " where UniqueID = " + std::to_string(id));
    frmOPQuick* screen = Open(number);
    ASSERT_EQ(screen->ViewState(), 2);
    EXPECT_EQ(Ticked(*screen), c.ticks);
    EXPECT_EQ(screen->mTotalAmount->text().toStdString(), c.total);
    EXPECT_EQ(screen->cLName->text(), "ADAMS");
    EXPECT_FALSE(screen->Modified());
  }
  // Ticking the set fine unticks the early fine; unticking it leaves no fine ticked.
  frmOPQuick* screen = Quick();
  screen->Charge("EARLY")->setChecked(true);
  EXPECT_EQ(Ticked(*screen), "EARLY COURT");
  EXPECT_EQ(screen->mTotalAmount->text(), "50.00");
  screen->Charge("EARLY")->setChecked(false);
  EXPECT_EQ(screen->mTotalAmount->text(), "20.00");
}

TEST_P(RapidReceiptsScreenTest, CitationsThatTakeNoPaymentAreRefused) {
  const QString citation = LookupVernacular(eVenCitation);
  const int32_t paid = StoreCitation(100);
  Exec("update citation set Status = 15 where UniqueID = " + std::to_string(paid));
  user.Then({"Unable to apply payments to " + citation.toStdString() + " in this status", vbOK});
  EXPECT_EQ(Open(100)->ViewState(), 1);

  const int32_t archived = StoreCitation(101);
  Exec("update citation set archived = 1 where UniqueID = " + std::to_string(archived));
  user.Then({"Unable to apply payments to archived " + citation.toStdString(), vbOK});
  EXPECT_EQ(Open(101)->ViewState(), 1);

  const int32_t court = StoreCitation(102);
  Exec("update citation set Status = 9 where UniqueID = " + std::to_string(court));
  user.Then({"This " + citation.toStdString() + " has been passed to " + LookupVernacular(eVenCourt).toStdString() +
                 "\r\nContinue to receive payment?",
             vbCancel});
  EXPECT_EQ(Open(102)->ViewState(), 1);
  EXPECT_EQ(user.remaining(), 0u);
}

TEST_P(RapidReceiptsScreenTest, AnOverpaymentFromGoToWritesItsThreeRowsAndTheStatus) {
  const int32_t id = StoreCitation(100);
  frmOPQuick* screen = Open(100);
  EXPECT_TRUE(screen->chkReceipt->isChecked());
  Tender(*screen, QStringLiteral("Cash"), QStringLiteral("40"));
  EXPECT_TRUE(screen->Modified());
  user.Then({"Tender amount exceeds balance due.\r\nDo you wish to apply this payment?", vbOK});
  screen->NotifyMenu(QStringLiteral("Save"));
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(Rows(id), "1 300000 FINEGRP\n5 100000 PAYOVER\n12 -400000 PAYCASH\n");
  EXPECT_EQ(Status(id), "15");
  EXPECT_NE(One("select PaidDate from citation where UniqueID = " + std::to_string(id)), "-");
  EXPECT_EQ(screen->ViewState(), 1);
  EXPECT_FALSE(screen->Modified());
}

// The owner's columns are wider than the payer's: the desk takes what the payment's columns
// hold, as the wizard does, and the payment posts.
TEST_P(RapidReceiptsScreenTest, AnOwnerWiderThanThePaymentsColumnsIsCutAndThePaymentPosts) {
  const int32_t id = StoreCitation(100);
  const std::string email = std::string(46, 'b') + "@city.gov";
  Exec("update citation set OwnerEMail = '" + email + "' where UniqueID = " + std::to_string(id));
  frmOPQuick* screen = Open(100);
  EXPECT_EQ(screen->aEmail->text().toStdString(), email.substr(0, 50));
  Tender(*screen, QStringLiteral("Cash"), QStringLiteral("30"));
  screen->NotifyMenu(QStringLiteral("Save"));
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(Rows(id), "1 300000 FINEGRP\n12 -300000 PAYCASH\n");
  EXPECT_EQ(One("select EMail from Detail where TransType = 12 and CitationUnique = " + std::to_string(id)),
            email.substr(0, 50));
}

TEST_P(RapidReceiptsScreenTest, ATenderNoMoneyColumnHoldsIsRefusedBeforeAnythingIsPosted) {
  // A balance of 30.00: a tender at the limit of a money column posts its overpayment; one
  // cent more, or far more, is refused and nothing is written.
  struct Case {
    const char* tender;
    const char* rows;
  } cases[] = {
      {"214748.36", "1 300000 FINEGRP\n5 2147183600 PAYOVER\n12 -2147483600 PAYCASH\n"},
      {"214748.37", ""},
      {"214749", ""},
      {"250000", ""},
  };
  int32_t number = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tender);
    const int32_t id = StoreCitation(++number);
    frmOPQuick* screen = Open(number);
    screen->mTender->setMaxLength(12);  // wide enough for every amount, whatever its Max
    Tender(*screen, QStringLiteral("Cash"), QString::fromLatin1(c.tender));
    const bool posted = *c.rows != 0;
    if (posted) user.Then({"Tender amount exceeds balance due.\r\nDo you wish to apply this payment?", vbOK});
    else user.Then({"Overflow", vbOK});
    screen->NotifyMenu(QStringLiteral("Save"));
    EXPECT_EQ(user.remaining(), 0u);
    EXPECT_EQ(Rows(id), c.rows);
    EXPECT_EQ(Status(id), posted ? "15" : "1");
    if (!posted) {
      EXPECT_EQ(user.shown(user.size() - 1).title, "While Saving...");
      EXPECT_TRUE(screen->Modified());
      user.Then({"Save changes?", vbNo});
    }
    ASSERT_TRUE(ChangeMode(3));
    EXPECT_EQ(user.remaining(), 0u);
    user.clear();
  }
}

TEST_P(RapidReceiptsScreenTest, AnExpiredCardAndAMissingTenderAreProblems) {
  const int32_t id = StoreCitation(100);
  frmOPQuick* screen = Open(100);
  screen->mTender->setText(QStringLiteral("10"));
  user.Then({"Tender type must be specified\r\n", vbOK});
  screen->NotifyMenu(QStringLiteral("Save"));
  Tender(*screen, QStringLiteral("Visa"), QStringLiteral("10"));
  screen->nCCard->setText(QStringLiteral("4111111111111234"));
  screen->nCCExpire->setText(QStringLiteral("0210"));
  user.Then({"Credit card has expired\r\n", vbOK});
  screen->NotifyMenu(QStringLiteral("Save"));
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(user.shown(1).title, "Problems with Payment");
  EXPECT_EQ(Rows(id), "");
  EXPECT_EQ(screen->ViewState(), 2);
}

TEST_P(RapidReceiptsScreenTest, UnsavedChangesAreAskedAbout) {
  StoreCitation(100);
  frmOPQuick* screen = Open(100);
  screen->cFName->setText(QStringLiteral("BOB"));
  EXPECT_TRUE(screen->Modified());
  EXPECT_EQ(clsGeneric::TypingMax(screen->cFName), 30);
  user.Then({"Save changes?", vbCancel});
  screen->btnClear->click();
  EXPECT_EQ(screen->ViewState(), 2);
  user.Then({"Save changes?", vbNo});
  screen->btnClear->click();
  EXPECT_EQ(screen->ViewState(), 0);
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_FALSE(screen->btnSearch->isEnabled());
}

TEST_P(RapidReceiptsScreenTest, AFullyPaidCitationOnAnOpenDocketIsOfferedOffIt) {
  const int32_t kept = StoreCitation(100);
  const int32_t removed = StoreCitation(101);
  Exec("insert into Docket (DocketNo, CourtDate, DocketStatus) values (7, '2010-04-02', 'O')");
  for (const int32_t id : {kept, removed})
    Exec("insert into DocketDetail (DocketNo, DocketLine, CitationUnique, LetterPrinted, InvitationDate) values (7, " +
         std::to_string(id) + ", " + std::to_string(id) + ", 0, '2010-03-01')");
  struct Case {
    int32_t number, id, answer;
    const char* lines;
  } cases[] = {{100, kept, vbCancel, "2"}, {101, removed, vbOK, "1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    frmOPQuick* screen = Open(c.number);
    screen->chkReceipt->setChecked(false);
    Tender(*screen, QStringLiteral("Cash"), QStringLiteral("30"));
    user.Then({"Delete citation from docket #7 on 2010/04/02", c.answer});
    screen->NotifyMenu(QStringLiteral("Save"));
    EXPECT_EQ(user.remaining(), 0u);
    EXPECT_EQ(user.shown(user.size() - 1).title, "Court Scheduled");
    EXPECT_EQ(One("select count(*) from DocketDetail"), c.lines);
  }
  // Part paid: no question.
  StoreCitation(102);
  frmOPQuick* screen = Open(102);
  screen->chkReceipt->setChecked(false);
  user.clear();
  Tender(*screen, QStringLiteral("Cash"), QStringLiteral("10"));
  screen->NotifyMenu(QStringLiteral("Save"));
  EXPECT_EQ(user.size(), 0u);
}

// The payment is posted and the clerk says OK to deleting the citation from its docket, but
// another program (a HotSync's step) has taken the database meanwhile (on PostgreSQL, the
// docket's lines): the delete waits its bound, or until the clerk stops the wait (Escape in its
// box), and the one box then says that the payment is saved and the citation is still on the
// docket, never that nothing was saved, and offers the delete again. Retry deletes the line
// once the other program has finished; Cancel leaves it; the payment stands either way.
TEST_P(RapidReceiptsScreenTest, ADocketDeleteAfterAPostedPaymentThatWaitsSaysThePaymentIsSaved) {
  Exec("insert into Docket (DocketNo, CourtDate, DocketStatus) values (7, '2010-04-02', 'O')");
  std::shared_ptr<ado::Connection> shared = LibraryState::Current().SharedConnection;
  ASSERT_TRUE(shared);
  const int32_t bound = SetDatabaseLockWait(1);
  const bool sqlite = GetParam() == ado::Backend::SQLite;
  const struct {
    const char* name;
    bool stop;
    int32_t again;
    const char* why;
  } cases[] = {
      {"the wait runs out, Retry", false, vbRetry, "Another program kept the database busy for longer than 1 second"},
      {"the wait runs out, Cancel", false, vbCancel, "Another program kept the database busy for longer than 1 second"},
      {"the clerk stops the wait, Retry", true, vbRetry,
       "You stopped waiting for another program that kept the database busy"},
      {"the clerk stops the wait, Cancel", true, vbCancel,
       "You stopped waiting for another program that kept the database busy"},
  };
  int32_t number = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A wait the clerk stops would otherwise last far longer than the test.
    shared->LockTimeout = c.stop ? 300 : 1;
    const int32_t id = StoreCitation(++number);
    Exec("insert into DocketDetail (DocketNo, DocketLine, CitationUnique, LetterPrinted, InvitationDate) values (7, " +
         std::to_string(number) + ", " + std::to_string(id) + ", 0, '2010-03-01')");
    frmOPQuick* screen = Open(number);
    screen->chkReceipt->setChecked(false);
    Tender(*screen, QStringLiteral("Cash"), QStringLiteral("30"));
    auto other = database.open();
    std::vector<test::ScriptedUser::Prompt> said;
    const std::string question = "Delete citation from docket #7 on 2010/04/02";
    const std::string words = std::string(c.why) + "; the payment on citation 12/" + std::to_string(number) +
                              " is saved, but the citation is still on docket #7 on 2010/04/02.\r\nRetry deletes it "
                              "from docket #7 on 2010/04/02 now; Cancel leaves it on the docket.";
    test::ScriptedUser::Unscripted clerk;
    clerk.box = [&](const test::ScriptedUser::Prompt& prompt) -> int32_t {
      said.push_back(prompt);
      if (prompt.text == question) {
        // The other program takes the database while the question shows.
        other->BeginTrans();
        other->Execute(sqlite ? "update docket set DocketStatus = DocketStatus"
                              : "lock table DocketDetail in exclusive mode");
        return vbOK;
      }
      if (prompt.text == words) {
        // It has finished by the time the clerk answers.
        if (other->TransactionLevel() > 0) other->RollbackTrans();
        return c.again;
      }
      return vbOK;
    };
    bool shown = false;
    QTimer look;
    look.setInterval(0);
    QObject::connect(&look, &QTimer::timeout, [&] {
      QWidget* window = waitkeys::WaitingBox();
      if (!window) return;
      shown = true;
      if (c.stop && QuestionHearsKeys(window)) QTest::keyClick(window, Qt::Key_Escape);
    });
    look.start();
    user.AnswerUnscripted(clerk);
    screen->NotifyMenu(QStringLiteral("Save"));
    user.FailUnscripted();
    look.stop();
    if (other->TransactionLevel() > 0) other->RollbackTrans();
    if (c.stop) EXPECT_TRUE(shown);
    ASSERT_EQ(said.size(), 2u) << (said.empty() ? std::string() : said.back().text);
    EXPECT_EQ(said[0].text, question);
    EXPECT_EQ(said[1].text, words);
    EXPECT_EQ(said[1].title, "Court Scheduled");
    EXPECT_EQ(Status(id), "15");
    EXPECT_EQ(One("select count(*) from DocketDetail where CitationUnique = " + std::to_string(id)),
              c.again == vbRetry ? "0" : "1");
    EXPECT_FALSE(screen->Modified());
    user.clear();
  }
  SetDatabaseLockWait(bound);
}

// The payment is posted and the clerk leaves the citation on its docket (Cancel), but another
// program has taken the citations meanwhile (on a server, the table locked whole): the list read
// again after the payment waits until its wait runs out or the clerk stops it, and the one box
// says that the payment is saved and the list was not read again, with Retry, never that nothing
// was saved or read. On SQLite a read never waits for a writer.
TEST_P(RapidReceiptsScreenTest, AListReadAfterAPostedPaymentThatWaitsSaysThePaymentIsSaved) {
  if (GetParam() == ado::Backend::SQLite) GTEST_SKIP() << "on SQLite a read never waits for a writer";
  Exec("insert into Docket (DocketNo, CourtDate, DocketStatus) values (7, '2010-04-02', 'O')");
  std::shared_ptr<ado::Connection> shared = LibraryState::Current().SharedConnection;
  ASSERT_TRUE(shared);
  const int32_t bound = SetDatabaseLockWait(1);
  const struct {
    const char* name;
    bool stop;
    int32_t again;
    const char* why;
  } cases[] = {
      {"the wait runs out, Retry", false, vbRetry, "Another program kept the database busy for longer than 1 second"},
      {"the clerk stops the wait, Cancel", true, vbCancel,
       "You stopped waiting for another program that kept the database busy"},
  };
  int32_t number = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shared->LockTimeout = c.stop ? 300 : 1;
    const int32_t id = StoreCitation(++number);
    Exec("insert into DocketDetail (DocketNo, DocketLine, CitationUnique, LetterPrinted, InvitationDate) values (7, " +
         std::to_string(number) + ", " + std::to_string(id) + ", 0, '2010-03-01')");
    frmOPQuick* screen = Open(number);
    screen->chkReceipt->setChecked(false);
    Tender(*screen, QStringLiteral("Cash"), QStringLiteral("30"));
    auto other = database.open();
    std::vector<test::ScriptedUser::Prompt> said;
    const std::string question = "Delete citation from docket #7 on 2010/04/02";
    const std::string words = std::string(c.why) + "; the payment on citation 12/" + std::to_string(number) +
                              " is saved, but the list of citations was not read again.\r\nRetry reads it now; "
                              "Cancel leaves it unread.";
    test::ScriptedUser::Unscripted clerk;
    clerk.box = [&](const test::ScriptedUser::Prompt& prompt) -> int32_t {
      said.push_back(prompt);
      if (prompt.text == question) {
        // The other program takes the citations while the question shows; the clerk leaves the
        // citation on the docket.
        other->BeginTrans();
        other->Execute("lock table citation in access exclusive mode");
        return vbCancel;
      }
      // It has finished by the time the clerk answers.
      if (other->TransactionLevel() > 0) other->RollbackTrans();
      return c.again;
    };
    bool shown = false;
    QTimer look;
    look.setInterval(0);
    QObject::connect(&look, &QTimer::timeout, [&] {
      QWidget* window = waitkeys::WaitingBox();
      if (!window) return;
      shown = true;
      if (c.stop && QuestionHearsKeys(window)) QTest::keyClick(window, Qt::Key_Escape);
    });
    look.start();
    user.AnswerUnscripted(clerk);
    screen->NotifyMenu(QStringLiteral("Save"));
    user.FailUnscripted();
    look.stop();
    if (other->TransactionLevel() > 0) other->RollbackTrans();
    EXPECT_TRUE(shown);
    ASSERT_EQ(said.size(), 2u) << (said.empty() ? std::string() : said.back().text);
    EXPECT_EQ(said[0].text, question);
    EXPECT_EQ(said[1].text, words);
    EXPECT_EQ(said[1].title, "Receipts Rapid Entry");
    EXPECT_EQ(Status(id), "15");
    EXPECT_FALSE(screen->Modified());
    EXPECT_EQ(screen->lvCitations->topLevelItemCount(), c.again == vbRetry ? 1 : 0);
    user.clear();
  }
  SetDatabaseLockWait(bound);
}

// Another cashier pays the citation in full while this desk has it loaded: Save posts nothing,
// says why once the database is free again, and the list is read again with the citation
// chosen, showing its new status.
TEST_P(RapidReceiptsScreenTest, ACitationPaidAtAnotherDeskMeanwhileIsNotPaidTwice) {
  const int32_t id = StoreCitation(100, "2010-01-01", "2010-04-30");
  frmOPQuick* screen = Open(100);
  ASSERT_EQ(screen->ViewState(), 2);
  Tender(*screen, QStringLiteral("Cash"), QStringLiteral("50"));
  PayAtAnotherDesk(100, 50 * 10000);
  user.Then({ChangedWords(), vbOK});
  screen->NotifyMenu(QStringLiteral("Save"));
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(user.shown(user.size() - 1).title, "While Saving...");
  EXPECT_EQ(Rows(id), "1 500000 FINEGRP\n12 -500000 PAYCASH\n");
  EXPECT_EQ(Status(id), "15");
  EXPECT_EQ(screen->ViewState(), 1);
  EXPECT_FALSE(screen->Modified());
  ASSERT_NE(screen->lvCitations->currentItem(), nullptr);
  EXPECT_EQ(screen->lvCitations->currentItem()->text(1).trimmed(), "100");
  EXPECT_EQ(screen->lvCitations->currentItem()->text(2), "Fully Paid");
}

TARNWICK_SCREEN_BACKENDS(RapidReceiptsScreenTest);

}  // namespace
}  // namespace tw::test
