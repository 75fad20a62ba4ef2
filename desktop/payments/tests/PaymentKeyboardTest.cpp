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
#include <gtest/gtest.h>

#include "common/Enums.h"
#include "common/MessageBox.h"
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
