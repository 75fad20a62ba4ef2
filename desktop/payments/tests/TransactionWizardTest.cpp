// The transaction wizard driven from the details entry screen as a cashier drives it: a cash
// payment, a cheque that comes back unpaid, an adjustment and a debit payment, the steps'
// checks, and the safe forms of the save question, the card and the citation without a
// late-payment date.
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QDropEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "common/Enums.h"
#include "common/MessageBox.h"
#include "desktop/payments/frmDetail.h"
#include "desktop/payments/frmOPDetail.h"
#include "desktop/payments/tests/PaymentScreenFixture.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/frmMain.h"
#include "testsupport/FocusWalk.h"
#include "testsupport/KeyTyping.h"
#include "testsupport/LockAfterCommit.h"

namespace tw::test {
namespace {

class TransactionWizardTest : public PaymentScreenFixture {};

QString Text(frmDetail& wizard, const char* box) { return PaymentScreenFixture::Box(wizard, box)->text(); }

TEST_P(TransactionWizardTest, ACashPaymentTakenFromTheKeyboardSettlesTheCitation) {
  const int32_t id = StoreCitation(100);
  ASSERT_NO_FATAL_FAILURE(ShowCitation(100));
  // Entering the mode stored the agency's missing early days.
  EXPECT_EQ(One("select ElementLong from config where ConfigID = 103 and ElementID = 1"), "30");
  NewTransaction([](frmDetail& w) {
    EXPECT_EQ(w.Step(), 0);
    EXPECT_EQ(w.cboTransType->currentText(), "PMT: Payment");
    EXPECT_EQ(w.cboPhase->currentText(), "EARLY: Early Payment");
    EXPECT_EQ(w.cboTender->currentIndex(), -1);
    EXPECT_EQ(Text(w, "dReceiptDate"), "3/20/2010");
    EXPECT_TRUE(w.chkReceipt->isChecked());
    EXPECT_EQ(Text(w, "cLName"), "ADAMS");
    EXPECT_EQ(Text(w, "cAddr1"), "1 MAIN ST");
    EXPECT_FALSE(w.Modified());

    // Tender by keyboard, Enter moves on as Tab, Continue by its access key.
    QApplication::setActiveWindow(&w);
    w.cboTender->setFocus();
    QTest::keyClicks(w.cboTender, QStringLiteral("C"));
    EXPECT_EQ(w.cboTender->currentText(), "Cash");
    QTest::keyClick(w.cboTender, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w.dReceiptDate);
    LookAtTheScreen();  // the clerk looks at the page before pressing on
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
    ASSERT_EQ(w.Step(), 3);
    EXPECT_EQ(Text(w, "mCashAmount"), "30.00");
    EXPECT_EQ(QApplication::focusWidget(), w.mCashAmount);
    for (int step : {8, 9, 10}) {
      LookAtTheScreen();  // the clerk looks at the page before pressing on
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
      EXPECT_EQ(w.Step(), step);
    }
    EXPECT_EQ(Text(w, "mSummaryFine"), "30.00");
    EXPECT_EQ(Text(w, "mSummaryThis"), "30.00");
    EXPECT_EQ(Text(w, "mSummaryBalance"), "0.00");
    LookAtTheScreen();  // the clerk looks at the page before pressing on
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(w.Step(), 99);
  });
  EXPECT_EQ(Rows(id), "1 300000 FINEGRP\n12 -300000 PAYCASH\n");
  EXPECT_EQ(Status(id), "15");
  // The screen shows the citation again with what the wizard posted.
  EXPECT_EQ(Details()->mTotalPaid->text(), "30.00");
  EXPECT_EQ(Details()->lvDetail->topLevelItemCount(), 2);
  EXPECT_EQ(Details()->cStatus->text(), "Fully Paid");
}

TEST_P(TransactionWizardTest, AChequeIsTakenThenReturnedWithAFee) {
  const int32_t id = StoreCitation(100);
  ASSERT_NO_FATAL_FAILURE(ShowCitation(100));
  const QString cheque = LookupVernacular(eVenCheck);
  user.Then({"frmDetail", [&](QDialog& d) {
               auto& w = static_cast<frmDetail&>(d);
               Choose(w, "cboTender", QStringLiteral("CHK"));
               Continue(w);
               EXPECT_EQ(w.Step(), 1);
               Type(w, "mCheckAmount", QStringLiteral("20"));
               Continue(w);  // no number
               EXPECT_EQ(w.Step(), 1);
               Type(w, "cCheckNo", QStringLiteral("1001"));
               for (int i = 0; i < 4; ++i) Continue(w);
               EXPECT_EQ(Text(w, "mSummaryBalance"), "10.00");
               return d.result();
             }});
  user.Then({cheque.toStdString() + " Number should be specified", vbOK});
  Details()->NotifyMenu(QStringLiteral("New"));
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(Rows(id), "1 300000 FINEGRP\n12 -200000 PAYCHECK\n");
  EXPECT_EQ(Status(id), "1");

  user.Then({"frmDetail", [&](QDialog& d) {
               auto& w = static_cast<frmDetail&>(d);
               Choose(w, "cboTransType", QStringLiteral("NSF"));
               EXPECT_TRUE(w.cboTender->isHidden());
               EXPECT_TRUE(w.cboPhase->isHidden());
               EXPECT_TRUE(w.dReceiptDate->isHidden());
               EXPECT_FALSE(w.chkReceipt->isChecked());
               Continue(w);
               EXPECT_EQ(w.Step(), 5);
               if (w.lvPayments->topLevelItemCount() != 1) {
                 ADD_FAILURE() << "one payment to reverse";
                 return d.result();
               }
               EXPECT_EQ(w.lvPayments->topLevelItem(0)->text(3), "1001");
               Continue(w);  // nothing ticked
               EXPECT_EQ(w.Step(), 5);
               w.lvPayments->topLevelItem(0)->setCheckState(0, Qt::Checked);
               Continue(w);  // no fee: asked, Cancel stays
               EXPECT_EQ(w.Step(), 5);
               Type(w, "mNSFFee", QStringLiteral("25"));
               Continue(w);
               Continue(w);
               EXPECT_EQ(w.Step(), 10);
               EXPECT_TRUE(w.chkReceipt->isHidden());
               EXPECT_EQ(Text(w, "mSummaryOther"), "0.00");
               EXPECT_EQ(Text(w, "mSummaryAdjustments"), "-25.00");
               Continue(w);
               return d.result();
             }});
  user.Then({"Choose one or more payments to void", vbOK});
  user.Then({"No additional fee has been specified.", vbCancel});
  Details()->NotifyMenu(QStringLiteral("New"));
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(Rows(id), "1 300000 FINEGRP\n12 -200000 PAYCHECK\n14 200000 PAYCHECK\n4 250000 NSF\n");
  EXPECT_EQ(Status(id), "14");
  EXPECT_EQ(One("select NSF from Detail where TransType = 12 and CitationUnique = " + std::to_string(id)), "1");
}

TEST_P(TransactionWizardTest, AnAmountNoMoneyColumnHoldsIsRefusedAtItsOwnStep) {
  const int32_t id = StoreCitation(100);
  ASSERT_NO_FATAL_FAILURE(ShowCitation(100));
  NewTransaction(
      [](frmDetail& w) {
        Choose(w, "cboTender", QStringLiteral("Cash"));
        Continue(w);
        ASSERT_EQ(w.Step(), 3);
        Box(w, "mCashAmount")->setMaxLength(12);  // wide enough for every amount, whatever its Max
        for (const char* refused : {"214748.37", "250000"}) {
          SCOPED_TRACE(refused);
          Type(w, "mCashAmount", QString::fromLatin1(refused));
          Continue(w);
          EXPECT_EQ(w.Step(), 3);
        }
        Type(w, "mCashAmount", QStringLiteral("214748.36"));
        for (int step : {8, 9, 10}) {
          Continue(w);
          EXPECT_EQ(w.Step(), step);
        }
        EXPECT_EQ(Text(w, "mSummaryThis"), "214748.36");
        EXPECT_EQ(Text(w, "mSummaryBalance"), "-214718.36");
        Continue(w);
        EXPECT_EQ(w.Step(), 99);
      },
      {{"Overflow", vbOK}, {"Overflow", vbOK}});
  EXPECT_EQ(user.shown(1).title, "");  // the step's own box, with the program's title
  EXPECT_EQ(Rows(id), "1 300000 FINEGRP\n12 -2147483600 PAYCASH\n");
  EXPECT_EQ(Status(id), "15");

  // An adjustment whose linked figure would not fit leaves that box empty and is refused on
  // its step; nothing is posted when the wizard is left there.
  const int32_t other = StoreCitation(101, "2010-01-01");
  StoreDetail(other, 1, 500000);
  ASSERT_NO_FATAL_FAILURE(ShowCitation(101));
  NewTransaction(
      [](frmDetail& w) {
        Choose(w, "cboTransType", QStringLiteral("ADJ"));
        Continue(w);
        ASSERT_EQ(w.Step(), 4);
        Box(w, "mAdjustRevised")->setMaxLength(12);
        Type(w, "mAdjustRevised", QStringLiteral("-214748.36"));
        EXPECT_EQ(Text(w, "mAdjustAmount"), "");
        Continue(w);
        EXPECT_EQ(w.Step(), 4);
        w.reject();
      },
      {{"Overflow", vbOK}});
  EXPECT_EQ(Rows(other), "1 500000 PAYCASH\n");
}

// "-50" reaches the cash box by the keyboard, the box's Paste or a drop: none of them puts
// a minus sign in, so the payment posted is the amount the box shows.
TEST_P(TransactionWizardTest, ACashAmountRefusesAMinusSignHoweverItArrives) {
  enum class Way { Typed, Pasted, Dropped };
  for (Way way : {Way::Typed, Way::Pasted, Way::Dropped}) {
    SCOPED_TRACE(static_cast<int>(way));
    const int32_t number = 100 + static_cast<int>(way);
    const int32_t id = StoreCitation(number);
    ASSERT_NO_FATAL_FAILURE(ShowCitation(number));
    NewTransaction([way](frmDetail& w) {
      Choose(w, "cboTender", QStringLiteral("Cash"));
      Continue(w);
      ASSERT_EQ(w.Step(), 3);
      QLineEdit* cash = Box(w, "mCashAmount");
      cash->setFocus();
      cash->selectAll();
      switch (way) {
        case Way::Typed:
          QTest::keyClicks(cash, QStringLiteral("-50"));
          EXPECT_EQ(cash->text(), "50");
          cash->setText(QStringLiteral("30.00"));
          break;
        case Way::Pasted:
          QApplication::clipboard()->setText(QStringLiteral("-50"));
          cash->paste();
          break;
        case Way::Dropped: {
          QMimeData data;
          data.setText(QStringLiteral("-50"));
          // A drop arrives as a drag does: entering the box, moving over it, let go.
          const QPoint at(2, cash->height() / 2);
          QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
          QCoreApplication::sendEvent(cash, &enter);
          QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
          QCoreApplication::sendEvent(cash, &move);
          QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
          QCoreApplication::sendEvent(cash, &drop);
          break;
        }
      }
      EXPECT_EQ(cash->text(), "30.00");
      for (int i = 0; i < 4; ++i) Continue(w);
      EXPECT_EQ(w.Step(), 99);
    });
    EXPECT_EQ(Rows(id), "1 300000 FINEGRP\n12 -300000 PAYCASH\n");
    EXPECT_EQ(Status(id), "15");
  }
}

// A cheque date that is no date is refused on its own step, with the focus on it; only a
// real date or none moves on, and a real one is stored.
TEST_P(TransactionWizardTest, AChequeDateThatIsNoDateIsRefusedOnItsStep) {
  const int32_t id = StoreCitation(100);
  ASSERT_NO_FATAL_FAILURE(ShowCitation(100));
  user.Then({"frmDetail", [&](QDialog& d) {
               auto& w = static_cast<frmDetail&>(d);
               QApplication::setActiveWindow(&w);
               Choose(w, "cboTender", QStringLiteral("CHK"));
               Continue(w);
               EXPECT_EQ(w.Step(), 1);
               Type(w, "mCheckAmount", QStringLiteral("20"));
               Type(w, "cCheckNo", QStringLiteral("1001"));
               for (const char* bad : {"02/30/2026", "1225"}) {
                 Type(w, "dCheckDate", QLatin1String(bad));
                 Continue(w);
                 EXPECT_EQ(w.Step(), 1) << bad;
                 EXPECT_EQ(QApplication::focusWidget(), Box(w, "dCheckDate")) << bad;
               }
               Type(w, "dCheckDate", QStringLiteral("3/1/2010"));
               for (int i = 0; i < 4; ++i) Continue(w);
               EXPECT_EQ(w.Step(), 99);
               return d.result();
             }});
  user.Then({"Invalid Date", vbOK});
  user.Then({"Invalid Date", vbOK});
  Details()->NotifyMenu(QStringLiteral("New"));
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(Rows(id), "1 300000 FINEGRP\n12 -200000 PAYCHECK\n");
  EXPECT_EQ(One("select CheckNum from Detail where TransType = 12 and CitationUnique = " + std::to_string(id)), "1001");
  EXPECT_NE(One("select CheckDate from Detail where TransType = 12 and CitationUnique = " + std::to_string(id)), "-");
}

TEST_P(TransactionWizardTest, AnAdjustmentKeepsItsThreeFiguresLinked) {
  const int32_t id = StoreCitation(100, "2010-01-01");
  StoreDetail(id, 1, 500000);
  StoreDetail(id, 12, -50000);
  ASSERT_NO_FATAL_FAILURE(ShowCitation(100));
  NewTransaction([](frmDetail& w) {
    EXPECT_EQ(w.cboPhase->currentText(), "NC: No Contest");
    Choose(w, "cboTransType", QStringLiteral("ADJ"));
    Type(w, "dReceiptDate", QString());  // an adjustment has no receipt-date test
    Continue(w);
    ASSERT_EQ(w.Step(), 4);
    EXPECT_EQ(Text(w, "mAdjustOriginal"), "50.00");
    EXPECT_EQ(Text(w, "mPriorAdjust"), "5.00");
    EXPECT_EQ(Text(w, "mAdjustRevised"), "45.00");
    EXPECT_EQ(Text(w, "mAdjustAmount"), "");
    Type(w, "mAdjustRevised", QStringLiteral("30.00"));
    EXPECT_EQ(Text(w, "mAdjustAmount"), "15.00");
    Type(w, "mAdjustAmount", QStringLiteral("20"));
    EXPECT_EQ(Text(w, "mAdjustRevised"), "25.00");
    Continue(w);
    Continue(w);
    EXPECT_EQ(w.Step(), 10);
    EXPECT_TRUE(w.chkReceipt->isHidden());
    EXPECT_TRUE(w.mSummaryThis->isHidden());
    EXPECT_EQ(Text(w, "mSummaryBalance"), "25.00");
    Continue(w);
  });
  EXPECT_EQ(Rows(id), "1 500000 PAYCASH\n12 -50000 PAYCASH\n11 -200000 ADJUST\n");
  EXPECT_EQ(Status(id), "1");
}

TEST_P(TransactionWizardTest, ADebitPaymentTakesTheAmountPanelAndPostsAsDebit) {
  const int32_t id = StoreCitation(100, "2010-01-01");
  ASSERT_NO_FATAL_FAILURE(ShowCitation(100));
  NewTransaction([](frmDetail& w) {
    Choose(w, "cboTender", QStringLiteral("DEBIT"));
    Continue(w);
    ASSERT_EQ(w.Step(), 6);
    EXPECT_EQ(Text(w, "mOtherAmount"), "50.00");
    EXPECT_TRUE(w.dOtherDate->isHidden());
    Type(w, "mOtherAmount", QString());
    Continue(w);
    EXPECT_EQ(w.Step(), 6);
    Type(w, "mOtherAmount", QStringLiteral("50"));
    for (int i = 0; i < 4; ++i) Continue(w);
    EXPECT_EQ(w.Step(), 99);
  }, {{"Amount should be specified", vbOK}});
  EXPECT_EQ(user.texts(), (std::vector<std::string>{"frmDetail", "Amount should be specified"}));
  EXPECT_EQ(Rows(id), "1 500000 FINEGRP\n12 -500000 PAYDEBIT\n");
  EXPECT_EQ(Status(id), "15");
}

TEST_P(TransactionWizardTest, StepZeroRefusesWhatItCannotPost) {
  StoreCitation(100);
  ASSERT_NO_FATAL_FAILURE(ShowCitation(100));
  const struct {
    const char* tender;
    const char* date;
    const char* message;
  } cases[] = {
      {nullptr, "3/20/2010", "Select Tender Type"},   {"Cash", "", "Specify Receipt Date"},
      {"Cash", "13/45/2010", "Receipt Date must be valid"}, {"Cash", "12/31/1999", "Receipt Date too old"},
      {"Cash", "3/21/2010", "Receipt Date in the future"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    NewTransaction(
        [&](frmDetail& w) {
          if (c.tender) Choose(w, "cboTender", QString::fromLatin1(c.tender));
          Type(w, "dReceiptDate", QString::fromLatin1(c.date));
          Continue(w);
          EXPECT_EQ(w.Step(), 0);
          w.reject();
        },
        {{c.message, vbOK}});
  }
}

// After each of the wizard's refusals the keyboard is in the box the message names, on the
// step that refused; what the clerk types next goes there.
TEST_P(TransactionWizardTest, EachRefusalPutsTheFocusInTheBoxItNames) {
  const int32_t id = StoreCitation(100, "2010-01-01");
  StoreDetail(id, 12, -200000, 10, "1001");
  ASSERT_NO_FATAL_FAILURE(ShowCitation(100));
  const std::string cheque = LookupVernacular(eVenCheck).toStdString();
  using Setup = std::function<void(frmDetail&)>;
  const auto tender = [](const char* name, const Setup& then = {}) {
    return [=](frmDetail& w) {
      Choose(w, "cboTender", QString::fromLatin1(name));
      Continue(w);
      if (then) then(w);
    };
  };
  const auto type = [](const char* box, const char* text) {
    return [=](frmDetail& w) {
      Box(w, box)->setMaxLength(12);  // room for an amount no money column holds
      Type(w, box, QString::fromLatin1(text));
    };
  };
  const auto both = [](const Setup& first, const Setup& second) {
    return [=](frmDetail& w) {
      first(w);
      second(w);
    };
  };
  const auto kind = [](const char* name) {
    return [=](frmDetail& w) {
      Choose(w, "cboTransType", QString::fromLatin1(name));
      Continue(w);
    };
  };
  const struct {
    std::string message;
    int32_t answer;
    Setup setup;
    int32_t step;
    const char* focus;
  } cases[] = {
      {"Select Transaction Type", vbOK, [](frmDetail& w) { w.cboTransType->setCurrentIndex(-1); }, 0, "cboTransType"},
      {"Select Payment Phase", vbOK, [](frmDetail& w) { w.cboPhase->setCurrentIndex(-1); }, 0, "cboPhase"},
      {"Select Tender Type", vbOK, [](frmDetail&) {}, 0, "cboTender"},
      {"Specify Receipt Date", vbOK, both(type("dReceiptDate", ""), [](frmDetail& w) { Choose(w, "cboTender", QStringLiteral("Cash")); }),
       0, "dReceiptDate"},
      {"Receipt Date must be valid", vbOK,
       both(type("dReceiptDate", "13/45/2010"), [](frmDetail& w) { Choose(w, "cboTender", QStringLiteral("Cash")); }), 0,
       "dReceiptDate"},
      {"Receipt Date too old", vbOK,
       both(type("dReceiptDate", "12/31/1999"), [](frmDetail& w) { Choose(w, "cboTender", QStringLiteral("Cash")); }), 0,
       "dReceiptDate"},
      {"Receipt Date in the future", vbOK,
       both(type("dReceiptDate", "3/21/2010"), [](frmDetail& w) { Choose(w, "cboTender", QStringLiteral("Cash")); }), 0,
       "dReceiptDate"},
      {"Amount should be specified", vbOK, tender("CHK", type("mCheckAmount", "")), 1, "mCheckAmount"},
      {"Overflow", vbOK, tender("CHK", type("mCheckAmount", "250000")), 1, "mCheckAmount"},
      {cheque + " Number should be specified", vbOK, tender("CHK"), 1, "cCheckNo"},
      {"Invalid Date", vbOK, tender("CHK", both(type("cCheckNo", "77"), type("dCheckDate", "13/45/2010"))), 1,
       "dCheckDate"},
      {"Amount should be specified", vbOK, tender("VISA", type("mCCAmount", "")), 2, "mCCAmount"},
      {"Credit Card Number should be specified", vbOK, tender("VISA"), 2, "nCCard"},
      {"Expiration should be specified", vbOK, tender("VISA", type("nCCard", "4111111111111234")), 2, "nCCExpire"},
      {"Expiration should be specified as MMDD", vbOK,
       tender("VISA", both(type("nCCard", "4111111111111234"), type("nCCExpire", "1300"))), 2, "nCCExpire"},
      {"Credit card has expired", vbOK,
       tender("VISA", both(type("nCCard", "4111111111111234"), type("nCCExpire", "0209"))), 2, "nCCExpire"},
      {"Amount should be specified", vbOK, tender("Cash", type("mCashAmount", "")), 3, "mCashAmount"},
      {"Amount should be specified", vbOK, tender("DEBIT", type("mOtherAmount", "")), 6, "mOtherAmount"},
      {"Overflow", vbOK, both(kind("ADJ"), type("mAdjustRevised", "250000")), 4, "mAdjustRevised"},
      {"Choose one or more payments to void", vbOK, kind("NSF"), 5, "lvPayments"},
      {"No additional fee has been specified.", vbCancel,
       both(kind("NSF"), [](frmDetail& w) { w.lvPayments->topLevelItem(0)->setCheckState(0, Qt::Checked); }), 5,
       "mNSFFee"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message + " / " + c.focus);
    NewTransaction(
        [&](frmDetail& w) {
          ActivateForKeys(&w);
          ASSERT_NO_FATAL_FAILURE(c.setup(w));
          w.btnContinue->setFocus();
          LookAtTheScreen();  // the clerk looks at the page before pressing on
          QTest::keyClick(w.btnContinue, Qt::Key_N, Qt::AltModifier);
          EXPECT_EQ(w.Step(), c.step);
          EXPECT_EQ(FocusName().toStdString(), c.focus);
          EXPECT_TRUE(QApplication::focusWidget() && QApplication::focusWidget()->isVisible());
          w.reject();
        },
        {{c.message, c.answer}});
  }
  EXPECT_EQ(Rows(id), "12 -200000 PAYCASH\n");

  // A cheque Continued without its number: the number typed next is the cheque's, and the
  // amount stays the one proposed.
  const int32_t other = StoreCitation(101, "2010-01-01");
  ASSERT_NO_FATAL_FAILURE(ShowCitation(101));
  NewTransaction(
      [](frmDetail& w) {
        ActivateForKeys(&w);
        Choose(w, "cboTender", QStringLiteral("CHK"));
        Continue(w);
        ASSERT_EQ(w.Step(), 1);
        LookAtTheScreen();  // the clerk looks at the page before pressing on
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
        EXPECT_EQ(w.Step(), 1);
        LookAtTheScreen();  // the clerk looks at the page before pressing on
        PressKeys(QStringLiteral("1, 2, 3, 4, Alt+N"));
        ASSERT_EQ(w.Step(), 8);
        EXPECT_EQ(Text(w, "cCheckNo"), "1234");
        EXPECT_EQ(Text(w, "mCheckAmount"), "50.00");
        for (int i = 0; i < 3; ++i) Continue(w);
        EXPECT_EQ(w.Step(), 99);
      },
      {{cheque + " Number should be specified", vbOK}});
  EXPECT_EQ(Rows(other), "1 500000 FINEGRP\n12 -500000 PAYCHECK\n");
  EXPECT_EQ(One("select CheckNum from Detail where AllocGroup = 'PAYCHECK'"), "1234");
}

// The safe forms: the card expiry, the card kept masked, the save question's Yes, and a
// citation without a late-payment date.
TEST_P(TransactionWizardTest, CardExpiriesAreMonthsOfTwentyYYAndTheCardIsKeptMasked) {
  const int32_t id = StoreCitation(100, "2010-01-01");
  ASSERT_NO_FATAL_FAILURE(ShowCitation(100));
  NewTransaction([this](frmDetail& w) {
    Choose(w, "cboTender", QStringLiteral("VISA"));
    Continue(w);
    ASSERT_EQ(w.Step(), 2);
    Type(w, "nCCard", QStringLiteral("4111111111111234"));
    Type(w, "nCCCode", QStringLiteral("987"));
    const struct {
      const char* expiry;
      const char* message;  // nullptr: accepted
    } cases[] = {{"0209", "Credit card has expired"},
                 {"1300", "Expiration should be specified as MMDD"},
                 {"99", "Expiration should be specified as MMDD"},
                 {"", "Expiration should be specified"},
                 {"0121", nullptr}};
    for (const auto& c : cases) {
      if (c.message) user.Then({c.message, vbOK});
      Type(w, "nCCExpire", QString::fromLatin1(c.expiry));
      Continue(w);
      EXPECT_EQ(w.Step(), c.message ? 2 : 8) << c.expiry;
      if (c.message) {
        EXPECT_EQ(w.focusWidget(), w.nCCExpire) << c.expiry;
      }
    }
    for (int i = 0; i < 3; ++i) Continue(w);
  });
  const std::string where = " from Detail where TransType = 12 and CitationUnique = " + std::to_string(id);
  EXPECT_EQ(One("select CCard" + where), "XXXXXXXXXXXX1234");
  EXPECT_EQ(One("select CCCode" + where), "0");
  EXPECT_EQ(One("select CCExpire" + where), "121");
  // The payments list and the receipt know the card by its last four digits.
  NewTransaction([](frmDetail& w) {
    ASSERT_EQ(w.lvPayments->topLevelItemCount(), 1);
    EXPECT_EQ(w.lvPayments->topLevelItem(0)->text(3), "XXXX...1234");
    w.reject();
  });
}

TEST_P(TransactionWizardTest, YesToSaveChangesGoesOnToTheSummaryAndPostsFromIt) {
  const int32_t id = StoreCitation(100, "2010-01-01");
  ASSERT_NO_FATAL_FAILURE(ShowCitation(100));
  // On the cheque step with everything entered: Yes goes on to the summary and shows it,
  // posting nothing; the summary's Continue posts the payment.
  user.Then({"frmDetail", [this, id](QDialog& d) {
               auto& w = static_cast<frmDetail&>(d);
               Choose(w, "cboTender", QStringLiteral("CHK"));
               Continue(w);
               Type(w, "cCheckNo", QStringLiteral("77"));
               w.btnCancel->click();
               EXPECT_EQ(w.Step(), 10);
               EXPECT_TRUE(w.isVisible());
               EXPECT_EQ(w.focusWidget(), w.btnContinue);
               EXPECT_EQ(Text(w, "mSummaryThis"), "50.00");
               EXPECT_EQ(Rows(id), "");
               Continue(w);
               EXPECT_EQ(w.Step(), 99);
               return d.result();
             }});
  user.Then({"Save changes?", vbYes});
  Details()->NotifyMenu(QStringLiteral("New"));
  EXPECT_EQ(Rows(id), "1 500000 FINEGRP\n12 -500000 PAYCHECK\n");

  // A refused step stops the run with its message and the wizard stays open; No then closes.
  const int32_t other = StoreCitation(101, "2010-01-01");
  ASSERT_NO_FATAL_FAILURE(ShowCitation(101));
  user.Then({"frmDetail", [](QDialog& d) {
               auto& w = static_cast<frmDetail&>(d);
               Choose(w, "cboTender", QStringLiteral("CHK"));
               Continue(w);
               w.btnCancel->click();
               EXPECT_EQ(w.Step(), 1);
               w.btnCancel->click();
               EXPECT_EQ(w.Step(), 99);
               return d.result();
             }});
  user.Then({"Save changes?", vbYes});
  user.Then({" Number should be specified", vbOK});
  user.Then({"Save changes?", vbNo});
  Details()->NotifyMenu(QStringLiteral("New"));
  EXPECT_EQ(Rows(other), "");

  // On the summary: Yes posts.
  user.Then({"frmDetail", [](QDialog& d) {
               auto& w = static_cast<frmDetail&>(d);
               Choose(w, "cboTender", QStringLiteral("Cash"));
               for (int i = 0; i < 4; ++i) Continue(w);
               EXPECT_EQ(w.Step(), 10);
               w.btnCancel->click();
               EXPECT_EQ(w.Step(), 99);
               return d.result();
             }});
  user.Then({"Save changes?", vbYes});
  Details()->NotifyMenu(QStringLiteral("New"));
  EXPECT_EQ(Rows(other), "1 500000 FINEGRP\n12 -500000 PAYCASH\n");
  EXPECT_EQ(user.remaining(), 0u);
}

TEST_P(TransactionWizardTest, ACitationWithoutALatePayDateIsLateAfterTheDueDays) {
  // Issued 1 January, due 45 days later: on 20 March the payment is a default one.
  const int32_t id = StoreCitation(100, "2010-01-01", "");
  ASSERT_NO_FATAL_FAILURE(ShowCitation(100));
  NewTransaction([](frmDetail& w) {
    EXPECT_EQ(w.Step(), 0);
    EXPECT_EQ(w.cboPhase->currentText(), "DEF: Default");
    Choose(w, "cboTender", QStringLiteral("Cash"));
    Continue(w);
    EXPECT_EQ(Text(w, "mCashAmount"), "75.00");
    w.reject();
  });
  EXPECT_EQ(One("select LatePayDate from citation where UniqueID = " + std::to_string(id)), "-");
}

TEST_P(TransactionWizardTest, ALookAtAListedPaymentShowsItOnTheSummary) {
  const int32_t id = StoreCitation(100, "2010-01-01");
  StoreDetail(id, 1, 500000);
  StoreDetail(id, 12, -200000, 10, "555");
  ASSERT_NO_FATAL_FAILURE(ShowCitation(100));
  frmOPDetail* screen = Details();
  ASSERT_EQ(screen->lvDetail->topLevelItemCount(), 2);
  screen->lvDetail->setCurrentItem(screen->lvDetail->topLevelItem(1));
  screen->lvDetail->setFocus();
  user.Then({"frmDetail", [](QDialog& d) {
               auto& w = static_cast<frmDetail&>(d);
               EXPECT_EQ(w.Step(), 10);
               EXPECT_EQ(Text(w, "mSummaryThis"), "20.00");
               EXPECT_EQ(Text(w, "mSummaryBalance"), "30.00");
               EXPECT_EQ(Text(w, "cCheckNo"), "555");
               EXPECT_EQ(w.cboTender->currentText(), "CHK: Check");
               w.btnCancel->click();  // nothing changed: no question
               EXPECT_EQ(w.Step(), 99);
               return d.result();
             }});
  screen->NotifyMenu(QStringLiteral("Open"));
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(Rows(id), "1 500000 PAYCASH\n12 -200000 PAYCASH\n");
}

TEST_P(TransactionWizardTest, APostingTheDatabaseRefusesLeavesNothingAndContinueThenPostsItOnce) {
  // The payment is the third row (court charge, fine charge, payment); the database refuses
  // payments while the table "refusing" holds a row.
  const int32_t id = StoreCitation(100, "2010-01-01");
  Exec("create table refusing (n int)");
  Exec("insert into refusing values (1)");
  if (GetParam() == ado::Backend::SQLite) {
    Exec("create trigger refuse before insert on Detail when NEW.TransType = 12 and exists (select 1 from refusing) "
         "begin select raise(abort, 'payment refused'); end");
  } else {
    Exec("create function refuse_payment() returns trigger language plpgsql as $$ begin "
         "if NEW.TransType = 12 and exists (select 1 from refusing) then raise exception 'payment refused'; end if; "
         "return NEW; end $$");
    Exec("create trigger refuse before insert on Detail for each row execute function refuse_payment()");
  }
  ASSERT_NO_FATAL_FAILURE(ShowCitation(100));
  NewTransaction(
      [this, id](frmDetail& w) {
        Choose(w, "cboPhase", QStringLiteral("CG"));
        Choose(w, "cboTender", QStringLiteral("Cash"));
        for (int i = 0; i < 4; ++i) Continue(w);
        ASSERT_EQ(w.Step(), 10);
        EXPECT_EQ(Text(w, "mSummaryBalance"), "0.00");
        Continue(w);
        EXPECT_EQ(w.Step(), 10);
        EXPECT_EQ(Rows(id), "");
        EXPECT_EQ(Status(id), "1");
        Exec("delete from refusing");
        Continue(w);
        EXPECT_EQ(w.Step(), 99);
      },
      {{"payment refused", vbOK}});
  EXPECT_EQ(user.shown(1).title, "While Saving...");
  EXPECT_EQ(Rows(id), "2 200000 COURTGRP\n1 500000 FINEGRP\n12 -700000 PAYCASH\n");
  EXPECT_EQ(Status(id), "15");
}

// Another cashier pays the citation in full while the wizard is on its summary: Continue posts
// nothing and says why once the database is free again; the wizard closes without a receipt,
// and the details entry screen shows the citation as it is now.
TEST_P(TransactionWizardTest, ACitationPaidElsewhereWhileTheWizardIsOpenIsNotPaidTwice) {
  const int32_t id = StoreCitation(100, "2010-01-01", "2010-04-30");
  ASSERT_NO_FATAL_FAILURE(ShowCitation(100));
  NewTransaction(
      [&](frmDetail& w) {
        Choose(w, "cboTender", QStringLiteral("Cash"));
        Continue(w);
        ASSERT_EQ(w.Step(), 3);
        EXPECT_EQ(Text(w, "mCashAmount"), "50.00");
        for (int i = 0; i < 3; ++i) Continue(w);
        ASSERT_EQ(w.Step(), 10);
        PayAtAnotherDesk(100, 50 * 10000);
        Continue(w);
        EXPECT_EQ(w.Step(), 99);
      },
      {{ChangedWords(), vbOK}});
  ASSERT_GE(user.size(), 1u);
  EXPECT_EQ(user.shown(user.size() - 1).title, "While Saving...");
  EXPECT_EQ(Rows(id), "1 500000 FINEGRP\n12 -500000 PAYCASH\n");
  EXPECT_EQ(Status(id), "15");
  EXPECT_EQ(Details()->cStatus->text(), "Fully Paid");
  EXPECT_EQ(Details()->lvDetail->topLevelItemCount(), 2);
  EXPECT_EQ(Details()->mTotalPaid->text(), "50.00");
}

// A transaction posted from the details entry screen is stored before the screen reads the
// citation again. On a server another program holds the transactions' table while the posting
// waits, and a third asks meanwhile for the citations whole, which the server grants as the
// posting commits: the screen's read of the citation then waits and the clerk stops it. The one
// box says that the transaction is posted and the citation was not read again, never that
// nothing was saved or read. On SQLite a read never waits for a writer.
TEST_P(TransactionWizardTest, AStoppedReadAfterAPostedTransactionSaysItIsPosted) {
  if (GetParam() == ado::Backend::SQLite) GTEST_SKIP() << "on SQLite a read never waits for a writer";
  const int32_t id = StoreCitation(100);
  ASSERT_NO_FATAL_FAILURE(ShowCitation(100));
  std::vector<ScriptedUser::Prompt> said;
  {
    LockAfterCommit others(database, "lock table Detail in share mode", "citation");
    ScriptedUser::Unscripted boxes;
    boxes.box = [&](const ScriptedUser::Prompt& prompt) -> int32_t {
      said.push_back(prompt);
      others.End();
      return vbOK;
    };
    user.AnswerUnscripted(boxes);
    NewTransaction([](frmDetail& w) {
      w.chkReceipt->setChecked(false);
      Choose(w, "cboTender", QStringLiteral("Cash"));
      for (int i = 0; i < 4; ++i) Continue(w);
      ASSERT_EQ(w.Step(), 10);
      Continue(w);
      EXPECT_EQ(w.Step(), 99);
    });
    user.FailUnscripted();
    EXPECT_TRUE(others.Stopped());
  }
  EXPECT_EQ(Rows(id), "1 300000 FINEGRP\n12 -300000 PAYCASH\n");
  EXPECT_EQ(Status(id), "15");
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].text,
            "You stopped waiting for another program that kept the database busy; the transaction on citation "
            "12/100 is posted, but the citation was not read again: the screen shows it as it was.");
  EXPECT_EQ(said[0].title, "Details Entry");
}

// The clerk presses Continue again while the summary's post runs (a post that waits for
// another program looks as if nothing happened): the second press comes in at the program's
// first look at its input after the post has landed (the receipt's drawer asks the database),
// with the wizard still on its summary. It shows the transaction as posted and closes; nothing
// is posted twice and no box says it was not posted.
TEST_P(TransactionWizardTest, ASecondContinueAfterThePostLandedShowsItPostedAndPostsNothingMore) {
  const int32_t id = StoreCitation(100);
  ASSERT_NO_FATAL_FAILURE(ShowCitation(100));
  NewTransaction([&](frmDetail& w) {
    Choose(w, "cboTender", QStringLiteral("Cash"));
    for (int i = 0; i < 4; ++i) Continue(w);
    ASSERT_EQ(w.Step(), 10);
    ASSERT_TRUE(w.chkReceipt->isChecked());
    QApplication::setActiveWindow(&w);
    // The second press, at the first look at the input once the post's transaction has ended.
    bool posting = false, pressed = false;
    QTimer second;
    second.setInterval(0);
    QObject::connect(&second, &QTimer::timeout, [&] {
      if (Modes().MainWindow()->InTransaction()) {
        posting = true;
        return;
      }
      if (!posting || pressed) return;
      pressed = true;
      QWidget* focus = QApplication::focusWidget();
      QTest::keyClick(focus && w.isAncestorOf(focus) ? focus : &w, Qt::Key_N, Qt::AltModifier);
    });
    second.start();
    LookAtTheScreen();  // the clerk looks at the page before pressing on
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_N, Qt::AltModifier);
    second.stop();
    EXPECT_TRUE(pressed);
    EXPECT_EQ(w.Step(), 99);
  });
  EXPECT_EQ(Rows(id), "1 300000 FINEGRP\n12 -300000 PAYCASH\n");
  EXPECT_EQ(Status(id), "15");
  EXPECT_EQ(Details()->cStatus->text(), "Fully Paid");
  EXPECT_EQ(Details()->lvDetail->topLevelItemCount(), 2);
}

// An owner's e-mail longer than the payer's column (the handhelds bring such e-mails) comes
// into the payer step cut to the column, and the payment posts with it.
TEST_P(TransactionWizardTest, AnOwnerEMailWiderThanThePaymentsColumnIsCutAndThePaymentPosts) {
  const int32_t id = StoreCitation(100);
  const std::string email = std::string(46, 'a') + "@city.gov";
  ASSERT_EQ(email.size(), 55u);
  Exec("update citation set OwnerEMail = '" + email + "' where UniqueID = " + std::to_string(id));
  ASSERT_NO_FATAL_FAILURE(ShowCitation(100));
  NewTransaction([&](frmDetail& w) {
    EXPECT_EQ(Text(w, "aEmail").toStdString(), email.substr(0, 50));
    Choose(w, "cboTender", QStringLiteral("Cash"));
    for (int step : {3, 8, 9, 10, 99}) {
      Continue(w);
      ASSERT_EQ(w.Step(), step);
    }
  });
  EXPECT_EQ(Rows(id), "1 300000 FINEGRP\n12 -300000 PAYCASH\n");
  EXPECT_EQ(One("select EMail from Detail where TransType = 12 and CitationUnique = " + std::to_string(id)),
            email.substr(0, 50));
  EXPECT_EQ(Status(id), "15");
}

// The wizard reads only the day counts it works with (early days, due days): another setting
// of the list, however large, is none of its business; one of its own that does not fit is
// named, and no wizard opens.
TEST_P(TransactionWizardTest, OnlyTheWizardsOwnDaySettingsMustFitAndOneThatDoesNotIsNamed) {
  const int32_t id = StoreCitation(100);
  ASSERT_NO_FATAL_FAILURE(ShowCitation(100));
  const struct {
    int32_t element;
    int32_t days;
    const char* refusal;  // nullptr: the wizard opens
  } cases[] = {
      {13, 36500, nullptr},
      {1, 40000,
       "Overflow: configuration list 103, element 1 is 40000; this setting must lie between -32768 and 32767."},
      {10, -40000,
       "Overflow: configuration list 103, element 10 is -40000; this setting must lie between -32768 and 32767."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.element);
    const std::string where = " where ConfigID = 103 and ElementID = " + std::to_string(c.element);
    const std::string kept = One("select ElementLong from config" + where);
    if (kept == "<none>")
      Exec("insert into config (ConfigID, ElementID, ElementLong, ElementType, DeletedRecord) values (103, " +
           std::to_string(c.element) + ", 0, 3, 0)");
    Exec("update config set ElementLong = " + std::to_string(c.days) + where);
    if (c.refusal) {
      user.Then({c.refusal, vbOK});
      Details()->NotifyMenu(QStringLiteral("New"));
      EXPECT_EQ(user.remaining(), 0u);
      ASSERT_EQ(user.size(), 1u);
      EXPECT_EQ(user.shown(0).title, "");
    } else {
      NewTransaction([](frmDetail& w) {
        EXPECT_EQ(w.Step(), 0);
        EXPECT_EQ(w.cboPhase->currentText(), "EARLY: Early Payment");
        w.reject();
      });
    }
    EXPECT_EQ(Rows(id), "");
    EXPECT_EQ(One("select ElementLong from config" + where), std::to_string(c.days));
    Exec("update config set ElementLong = " + (kept == "<none>" || kept == "-" ? std::string("0") : kept) + where);
    user.clear();
  }
}

TARNWICK_SCREEN_BACKENDS(TransactionWizardTest);

}  // namespace
}  // namespace tw::test
