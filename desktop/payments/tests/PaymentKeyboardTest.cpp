// The payment screens from the keyboard: the order Tab takes through a receipt and through
// the search, the search's access key and Find, Escape in the wizard, and the list that
// follows a posting.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

#include <vector>

#include "common/Enums.h"
#include "common/MessageBox.h"
#include "common/Variant.h"
#include "desktop/payments/frmDetail.h"
#include "desktop/payments/frmOPDetail.h"
#include "desktop/payments/frmOPMisc.h"
#include "desktop/payments/frmOPQuick.h"
#include "desktop/payments/tests/PaymentScreenFixture.h"
#include "desktop/shell/AccessKeys.h"
#include "desktop/shell/ComboHelpers.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/frmMain.h"
#include "testsupport/FocusWalk.h"
#include "testsupport/KeyTyping.h"

namespace tw::test {
namespace {

class PaymentKeyboardTest : public PaymentScreenFixture {
 protected:
  // Chooses the first tender whose code lies in [first, last] (cash, cheque or card).
  static void ChooseTender(QComboBox& tender, int32_t first, int32_t last) {
    for (int i = 0; i < tender.count(); ++i) {
      const int32_t code = ComboItemData(tender, i);
      if (code < first || code > last) continue;
      tender.setCurrentIndex(i);
      return;
    }
    FAIL() << "no tender from " << first << " to " << last;
  }
};

// Tab through a miscellaneous receipt: the charge, the payment, the print tick right after
// the cheque number (before the card), then the payer; a tender's hidden fields are skipped.
TEST_P(PaymentKeyboardTest, AMiscellaneousReceiptTabsInItsOrder) {
  ASSERT_TRUE(ChangeMode(20));
  auto* screen = Screen<frmOPMisc>(20);
  screen->cFindOwner->setText(QStringLiteral("ANYONE"));
  screen->NotifyMenu(QStringLiteral("New"));
  const QStringList payer{"cFName", "cMName", "cLName", "cAddr1", "cAddr2", "cCity",
                          "cState", "cPostal", "tPhone", "tFax", "aEmail", "sRemarks"};
  const QStringList head{"cboItemCode", "fQty", "dReceiptDate", "cboTender", "mTender"};
  const struct {
    const char* tender;
    int32_t first, last;
    QStringList tenderFields;
  } cases[] = {{"cheque", eTenderCheck_Begin, eTenderCheck_End, {"dCheckDate", "cCheckNo", "chkReceipt"}},
               {"card", eTenderCC_Begin, eTenderCC_End, {"chkReceipt", "nCCard", "nCCExpire", "nCCCode"}},
               {"cash", eTenderCash_Begin, eTenderCash_End, {"chkReceipt"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tender);
    ASSERT_NO_FATAL_FAILURE(ChooseTender(*screen->cboTender, c.first, c.last));
    const QStringList expected = head + c.tenderFields + payer;
    EXPECT_EQ(TabWalk(screen->mUnitPrice, static_cast<int>(expected.size())), expected);
  }
  user.Then({"Save changes?", vbNo});
  ASSERT_TRUE(ChangeMode(3));
}

// Two Tabs from the number searched for reach the Search button beside it.
TEST_P(PaymentKeyboardTest, TheTransactionSearchTabsAlongItsRows) {
  ASSERT_TRUE(ChangeMode(14));
  frmOPDetail* screen = Details();
  screen->nFindBook->setText(QStringLiteral("12"));
  EXPECT_EQ(TabWalk(screen->nFindBook, 6),
            (QStringList{"nFindSeq", "cFindOwner", "btnSearch", "cFindTag", "cKeywords", "btnClear"}));
}

// Each search screen searches from the keyboard: its access key from any field (no menu
// takes the letter), and Find where the menu offers it.
TEST_P(PaymentKeyboardTest, TheSearchRunsFromTheKeyboard) {
  StoreCitation(100);
  ActivateForKeys(main);
  {
    ASSERT_TRUE(ChangeMode(14));
    frmOPDetail* screen = Details();
    EXPECT_EQ(AccessKeyClashes(screen, QString::fromLatin1(kMenuBarLetters)), QStringList());
    screen->nFindBook->setFocus();
    QTest::keyClicks(screen->nFindBook, QStringLiteral("12"));
    QTest::keyClick(screen->nFindBook, Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(screen->lvCitations->topLevelItemCount(), 1) << FocusName().toStdString();
  }
  for (bool byFind : {false, true}) {
    SCOPED_TRACE(byFind ? "Ctrl+F" : "Alt+A");
    ASSERT_TRUE(ChangeMode(3));
    ASSERT_TRUE(ChangeMode(15));
    auto* screen = Screen<frmOPQuick>(15);
    EXPECT_EQ(AccessKeyClashes(screen, QString::fromLatin1(kMenuBarLetters)), QStringList());
    screen->cOwner->setFocus();
    QTest::keyClicks(screen->cOwner, QStringLiteral("ADAMS"));
    if (byFind) QTest::keyClick(screen->cOwner, Qt::Key_F, Qt::ControlModifier);
    else QTest::keyClick(screen->cOwner, Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(screen->lvCitations->topLevelItemCount(), 1);
  }
  ASSERT_TRUE(ChangeMode(3));
  ASSERT_TRUE(ChangeMode(20));
  EXPECT_EQ(AccessKeyClashes(Screen<frmOPMisc>(20), QString::fromLatin1(kMenuBarLetters)), QStringList());
}

// Escape is the wizard's Cancel: a modified wizard asks "Save changes?" (Cancel stays, No
// closes without posting); an untouched one closes at once.
TEST_P(PaymentKeyboardTest, EscapeInTheWizardAsksAboutChangesFirst) {
  const int32_t id = StoreCitation(100);
  ASSERT_NO_FATAL_FAILURE(ShowCitation(100));
  const auto escape = [](frmDetail& w) {
    QWidget* at = QApplication::focusWidget();
    QTest::keyClick(at && at->window() == &w ? at : static_cast<QWidget*>(&w), Qt::Key_Escape);
  };
  NewTransaction([&](frmDetail& w) {
    QApplication::setActiveWindow(&w);
    escape(w);
    EXPECT_EQ(w.Step(), 99);
  });
  NewTransaction(
      [&](frmDetail& w) {
        QApplication::setActiveWindow(&w);
        Choose(w, "cboTender", QStringLiteral("Cash"));
        ASSERT_TRUE(w.Modified());
        w.dReceiptDate->setFocus();
        escape(w);
        EXPECT_EQ(w.Step(), 0);
        EXPECT_TRUE(w.isVisible());
        escape(w);
        EXPECT_EQ(w.Step(), 99);
      },
      {{"Save changes?", vbCancel}, {"Save changes?", vbNo}});
  EXPECT_EQ(Rows(id).find("PAYCASH"), std::string::npos) << Rows(id);
}

// Transaction Entry, Ctrl+N, Cash typed into the tender list, then nothing but Enter: the walk
// goes forward page by page through every page of a cash payment, and the payment is posted
// only by the Enter on the summary's Continue, with the summary shown.
TEST_P(PaymentKeyboardTest, AnEnterWalkThroughTheWizardShowsEveryPageAndPostsFromTheSummary) {
  const int32_t id = StoreCitation(100);
  ASSERT_NO_FATAL_FAILURE(ShowCitation(100));
  std::vector<int32_t> pages;
  int presses = 0;
  user.Then({"frmDetail", [&](QDialog& d) {
               auto& w = static_cast<frmDetail&>(d);
               ActivateForKeys(&w);
               EXPECT_EQ(FocusName(), "cboTender");
               TypeText(QStringLiteral("Cash"));
               EXPECT_EQ(w.cboTender->currentText(), "Cash");
               pages.push_back(w.Step());
               while (w.Step() != 99 && presses < 60) {
                 const int32_t before = w.Step();
                 const bool onSummaryContinue = before == 10 && QApplication::focusWidget() == w.btnContinue;
                 EXPECT_NE(QApplication::focusWidget(), w.btnCancel) << "press " << presses;
                 LookAtTheScreen();  // the clerk looks at the page before pressing on
                 EXPECT_TRUE(PressKey(QStringLiteral("Enter")));
                 ++presses;
                 if (w.Step() != before) pages.push_back(w.Step());
                 // Nothing is stored before the press on the summary's Continue.
                 if (w.Step() != 99) {
                   EXPECT_EQ(Rows(id), "") << "press " << presses;
                   QWidget* panel = w.findChild<QWidget*>(QStringLiteral("picStep%1").arg(w.Step()));
                   EXPECT_TRUE(panel && panel->isVisible()) << "page " << w.Step();
                 } else {
                   EXPECT_TRUE(onSummaryContinue);
                 }
               }
               return d.result();
             }});
  ActivateForKeys(main);
  EXPECT_EQ(PressKeys(QStringLiteral("Ctrl+N")), QStringList());
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(pages, (std::vector<int32_t>{0, 3, 8, 9, 10, 99}));
  // Tender list, receipt date, Continue; the amount, Continue; eleven payer boxes, Continue;
  // the empty remarks, Continue; the summary's Continue.
  EXPECT_EQ(presses, 3 + 2 + 12 + 2 + 1);
  EXPECT_EQ(Rows(id), "1 300000 FINEGRP\n12 -300000 PAYCASH\n");
}

// On both receipt screens Enter moves on from the amount through every payer box, the notes
// (which take no line break from it) and the print tick, as Tab does.
TEST_P(PaymentKeyboardTest, AnEnterWalkFromTheAmountReachesThePayerTheNotesAndThePrintTick) {
  StoreCitation(100);
  const QStringList payer{"cFName", "cMName", "cLName", "cAddr1", "cAddr2", "cCity",
                          "cState", "cPostal", "tPhone", "tFax",  "aEmail"};
  for (int32_t mode : {15, 20}) {
    SCOPED_TRACE(mode == 15 ? "rapid entry" : "miscellaneous receipts");
    ASSERT_TRUE(ChangeMode(3));
    ReceiptForm* screen = nullptr;
    QStringList expected;
    if (mode == 15) {
      ASSERT_TRUE(ChangeMode(15, Variant::Array({Variant("12"), Variant("100")})));
      auto* quick = Screen<frmOPQuick>(15);
      quick->NotifyMenu(QStringLiteral("Open"));
      ASSERT_EQ(quick->ViewState(), 2);
      screen = quick;
      expected = payer + QStringList{"sRemarks", "chkReceipt"};
    } else {
      ASSERT_TRUE(ChangeMode(20));
      auto* misc = Screen<frmOPMisc>(20);
      misc->NotifyMenu(QStringLiteral("New"));
      ASSERT_EQ(misc->ViewState(), 2);
      screen = misc;
      expected = QStringList{"chkReceipt"} + payer + QStringList{"sRemarks"};
    }
    ASSERT_NO_FATAL_FAILURE(ChooseTender(*screen->cboTender, eTenderCash_Begin, eTenderCash_End));
    for (const int key : {Qt::Key_Return, Qt::Key_Enter}) {
      const QStringList walk = EnterWalk(screen->mTender, static_cast<int>(expected.size()) + 1, key);
      EXPECT_EQ(walk.mid(0, expected.size()).join(u' ').toStdString(), expected.join(u' ').toStdString());
      // The last stop is left too.
      EXPECT_NE(walk.value(expected.size()).toStdString(), expected.last().toStdString());
      EXPECT_EQ(screen->sRemarks->toPlainText().toStdString(), "");
    }
    user.Then({"Save changes?", vbNo});
  }
  ASSERT_TRUE(ChangeMode(3));
}

// After a posting the list above shows what it made of the citation, as the frame does.
TEST_P(PaymentKeyboardTest, TheListFollowsAPosting) {
  const int32_t id = StoreCitation(100);
  ASSERT_NO_FATAL_FAILURE(ShowCitation(100));
  QTreeWidgetItem* row = Details()->lvCitations->topLevelItem(0);
  EXPECT_EQ(row->text(2).trimmed(), "Outstanding");
  EXPECT_EQ(row->text(11).trimmed(), "");
  NewTransaction([](frmDetail& w) {
    Choose(w, "cboTender", QStringLiteral("Cash"));
    for (int i = 0; i < 5 && w.Step() != 99; ++i) Continue(w);
    EXPECT_EQ(w.Step(), 99);
  });
  ASSERT_EQ(Status(id), "15");
  ASSERT_EQ(Details()->lvCitations->topLevelItemCount(), 1);
  row = Details()->lvCitations->topLevelItem(0);
  EXPECT_EQ(row->text(2).trimmed(), "Fully Paid");
  EXPECT_NE(row->text(11).trimmed(), "");
  EXPECT_EQ(Details()->cStatus->text(), "Fully Paid");
}

TARNWICK_SCREEN_BACKENDS(PaymentKeyboardTest);

}  // namespace
}  // namespace tw::test
