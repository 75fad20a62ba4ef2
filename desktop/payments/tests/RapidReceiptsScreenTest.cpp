// The rapid receipts screen: "Go To..." to a posted payment, the refusals, the ticks the
// screen proposes, the entry's problems and the question about unsaved changes.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "common/Enums.h"
#include "common/MessageBox.h"
#include "common/Variant.h"
#include "desktop/payments/frmOPQuick.h"
#include "desktop/payments/tests/PaymentScreenFixture.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/clsGeneric.h"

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
