// The miscellaneous receipts screen: a receipt from new to saved to found to deleted, with
// "Delete" only while a receipt is shown; the amount from quantity and price; an expired card;
// a cheque date that is no date, a pasted minus sign and notes beyond their limit.
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "common/Enums.h"
#include "common/MessageBox.h"
#include "desktop/payments/frmOPMisc.h"
#include "desktop/payments/tests/PaymentScreenFixture.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/frmMain.h"
#include "testsupport/LockAfterCommit.h"

namespace tw::test {
namespace {

class MiscReceiptsScreenTest : public PaymentScreenFixture {
 protected:
  frmOPMisc* Misc() const { return Screen<frmOPMisc>(20); }
  bool Enabled(const char* name) const { return main->findChild<QAction*>(QString::fromLatin1(name))->isEnabled(); }

  // Enters mode 20 and starts a receipt of 2 at 12.50 from O'BRIEN, dated on the payment date.
  frmOPMisc* Start(const QString& tender) {
    EXPECT_TRUE(ChangeMode(20));
    frmOPMisc* screen = Misc();
    screen->dFindDate->clear();
    screen->cFindOwner->setText(QStringLiteral("O'BRIEN"));
    screen->NotifyMenu(QStringLiteral("New"));
    EXPECT_EQ(screen->ViewState(), 2);
    EXPECT_EQ(screen->fQty->text(), "1");
    EXPECT_FALSE(screen->Modified());
    screen->fQty->setText(QStringLiteral("2"));
    screen->mUnitPrice->setText(QStringLiteral("12.50"));
    screen->cboTender->setCurrentIndex(screen->cboTender->findText(tender));
    screen->dReceiptDate->setText(QStringLiteral("3/20/2010"));
    screen->cLName->setText(QStringLiteral("O'BRIEN"));
    return screen;
  }
};

TEST_P(MiscReceiptsScreenTest, FromNewToSavedToFoundToDeleted) {
  frmOPMisc* screen = Start(QStringLiteral("Cash"));
  EXPECT_EQ(screen->mTender->text(), "25.00");
  EXPECT_TRUE(screen->Modified());
  EXPECT_FALSE(Enabled("mnuEditDelete"));
  screen->NotifyMenu(QStringLiteral("Save"));
  EXPECT_EQ(One("select count(*) from Detail"), "1");
  EXPECT_EQ(One("select TransAmt from Detail"), "-250000");
  EXPECT_EQ(One("select AllocGroup from Detail"), "PAYCASH");
  EXPECT_EQ(screen->ViewState(), 1);
  ASSERT_EQ(screen->lvDetails->topLevelItemCount(), 1);  // found by the payer O'BRIEN
  EXPECT_FALSE(Enabled("mnuEditDelete"));

  screen->lvDetails->setCurrentItem(screen->lvDetails->topLevelItem(0));
  screen->NotifyMenu(QStringLiteral("Open"));
  EXPECT_EQ(screen->ViewState(), 3);
  EXPECT_EQ(screen->mTender->text(), "25.00");
  EXPECT_EQ(screen->cLName->text(), "O'BRIEN");
  EXPECT_TRUE(Enabled("mnuEditDelete"));

  // Saved again, the same row; the list shown again leaves "Delete" off.
  screen->mTender->setText(QStringLiteral("20"));
  screen->NotifyMenu(QStringLiteral("Save"));
  EXPECT_EQ(One("select count(*) from Detail"), "1");
  EXPECT_EQ(One("select TransAmt from Detail"), "-200000");
  EXPECT_FALSE(Enabled("mnuEditDelete"));
  screen->NotifyMenu(QStringLiteral("Delete"));  // nothing shown: nothing asked
  EXPECT_EQ(user.size(), 0u);

  screen->NotifyMenu(QStringLiteral("Open"));
  user.Then({"Delete this receipt?", vbCancel});
  screen->NotifyMenu(QStringLiteral("Delete"));
  EXPECT_EQ(One("select count(*) from Detail"), "1");
  user.Then({"Delete this receipt?", vbOK});
  screen->NotifyMenu(QStringLiteral("Delete"));
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(One("select count(*) from Detail"), "0");
  EXPECT_EQ(screen->lvDetails->topLevelItemCount(), 0);
  EXPECT_EQ(screen->ViewState(), 1);
}

// A receipt is stored before the list of receipts is read again. On a server another program
// holds the receipts' table while the save waits, and a third asks for it whole meanwhile, which
// the server grants as the save commits: the list's read then waits and the clerk stops it. The
// one box says that the receipt is saved and the list was not read again, never that nothing was
// saved or read, and Retry, once the others have finished, lists the receipt. On SQLite a read
// never waits for a writer.
TEST_P(MiscReceiptsScreenTest, AStoppedListReadAfterASavedReceiptSaysTheReceiptIsSaved) {
  if (GetParam() == ado::Backend::SQLite) GTEST_SKIP() << "on SQLite a read never waits for a writer";
  frmOPMisc* screen = Start(QStringLiteral("Cash"));
  screen->chkReceipt->setChecked(false);
  std::vector<ScriptedUser::Prompt> said;
  {
    LockAfterCommit others(database, "lock table Detail in share mode", "detail");
    ScriptedUser::Unscripted boxes;
    boxes.box = [&](const ScriptedUser::Prompt& prompt) -> int32_t {
      said.push_back(prompt);
      others.End();
      return vbRetry;
    };
    user.AnswerUnscripted(boxes);
    screen->NotifyMenu(QStringLiteral("Save"));
    user.FailUnscripted();
    EXPECT_TRUE(others.Stopped());
  }
  EXPECT_EQ(One("select count(*) from Detail"), "1");
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].text, "You stopped waiting for another program that kept the database busy; receipt " +
                              One("select UniqueID from Detail") +
                              " is saved, but the list of receipts was not read again.\r\nRetry reads it now; Cancel "
                              "leaves it unread.");
  EXPECT_EQ(said[0].title, "Miscellaneous Receipts");
  EXPECT_FALSE(screen->Modified());
  EXPECT_EQ(screen->ViewState(), 1);
  EXPECT_EQ(screen->lvDetails->topLevelItemCount(), 1);
}

TEST_P(MiscReceiptsScreenTest, AnExpiredCardIsRefusedAndNothingStored) {
  frmOPMisc* screen = Start(QStringLiteral("Visa"));
  screen->nCCard->setText(QStringLiteral("4111111111111234"));
  screen->nCCExpire->setText(QStringLiteral("0210"));
  user.Then({"Credit card has expired\r\n", vbOK});
  screen->NotifyMenu(QStringLiteral("Save"));
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(One("select count(*) from Detail"), "0");
  EXPECT_EQ(screen->ViewState(), 2);

  // Leaving asks about the receipt; No leaves it unsaved.
  user.Then({"Save changes?", vbNo});
  ASSERT_TRUE(ChangeMode(3));
  EXPECT_EQ(user.remaining(), 0u);
}

TEST_P(MiscReceiptsScreenTest, TheAmountIsShownWholeAndSavedExactlyOrRefusedWhenNoMoneyColumnHoldsIt) {
  struct Case {
    const char* qty;
    const char* each;
    const char* shown;
    const char* stored;  // TransAmt; "" when the save is refused
  } cases[] = {
      {"11", "10000.01", "110000.11", "-1100001100"},
      {"4", "53687.09", "214748.36", "-2147483600"},
      {"3", "71582.79", "214748.37", ""},
      {"1000", "2500.00", "2500000.00", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.qty) + " x " + c.each);
    Exec("delete from Detail");
    frmOPMisc* screen = Start(QStringLiteral("Cash"));
    screen->fQty->setText(QString::fromLatin1(c.qty));
    screen->mUnitPrice->setText(QString::fromLatin1(c.each));
    EXPECT_EQ(screen->mTender->text().toStdString(), c.shown);
    if (!*c.stored) user.Then({"Overflow", vbOK});
    screen->NotifyMenu(QStringLiteral("Save"));
    EXPECT_EQ(user.remaining(), 0u);
    if (*c.stored) {
      EXPECT_EQ(One("select TransAmt from Detail"), c.stored);
    } else {
      EXPECT_EQ(user.shown(user.size() - 1).title, "While Saving...");
      EXPECT_EQ(One("select count(*) from Detail"), "0");
      EXPECT_EQ(screen->ViewState(), 2);
      user.Then({"Save changes?", vbNo});
    }
    ASSERT_TRUE(ChangeMode(3));
    EXPECT_EQ(user.remaining(), 0u);
    user.clear();
  }
}

// A cheque date that is no date is refused by the entry check with the focus on it, and
// nothing is stored; a pasted minus sign never reaches the amount, and the notes stop at
// their limit; what is then saved is what the boxes show.
TEST_P(MiscReceiptsScreenTest, AChequeDateThatIsNoDateAndAPastedMinusAreRefused) {
  frmOPMisc* screen = Start(QStringLiteral("CHK: Check"));
  screen->cCheckNo->setText(QStringLiteral("501"));
  const QString cheque = LookupVernacular(eVenCheck);
  for (const char* bad : {"02/30/2026", "1225"}) {
    SCOPED_TRACE(bad);
    // Typed over what the box held, as a clerk does.
    screen->dCheckDate->selectAll();
    QTest::keyClick(screen->dCheckDate, Qt::Key_Backspace);
    QTest::keyClicks(screen->dCheckDate, QLatin1String(bad));
    // Once the refusal has put the focus on the box, leaving it at the save notices first.
    if (QApplication::focusWidget() == screen->dCheckDate) user.Then({"Invalid Date", vbOK});
    user.Then({(cheque + " date must be valid\r\n").toStdString(), vbOK});
    screen->NotifyMenu(QStringLiteral("Save"));
    EXPECT_EQ(user.remaining(), 0u);
    EXPECT_EQ(One("select count(*) from Detail"), "0");
    EXPECT_EQ(QApplication::focusWidget(), screen->dCheckDate);
    EXPECT_EQ(screen->dCheckDate->text(), QLatin1String(bad));
  }
  screen->dCheckDate->setText(QStringLiteral("3/19/2010"));
  screen->mTender->setFocus();
  screen->mTender->selectAll();
  QApplication::clipboard()->setText(QStringLiteral("-50"));
  screen->mTender->paste();
  EXPECT_EQ(screen->mTender->text(), "25.00");
  screen->sRemarks->setFocus();
  QApplication::clipboard()->setText(QString(1001, QLatin1Char('x')));
  screen->sRemarks->paste();
  EXPECT_EQ(screen->sRemarks->toPlainText(), "");
  QTest::keyClicks(screen->sRemarks, QStringLiteral("paid at the counter"));
  screen->NotifyMenu(QStringLiteral("Save"));
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(One("select TransAmt from Detail"), "-250000");
  EXPECT_EQ(One("select CheckNum from Detail"), "501");
  EXPECT_NE(One("select CheckDate from Detail"), "-");
  EXPECT_EQ(One("select Remarks from Detail"), "Paid at the counter");
}

TARNWICK_SCREEN_BACKENDS(MiscReceiptsScreenTest);

}  // namespace
}  // namespace tw::test
