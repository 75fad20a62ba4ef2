// The details entry screen: the early days it stores, its search and its list stepping, the
// citation frame, and what it does with nothing to open.
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "common/Enums.h"
#include "common/MessageBox.h"
#include "desktop/payments/frmOPDetail.h"
#include "desktop/payments/tests/PaymentScreenFixture.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/StartUp.h"

namespace tw::test {
namespace {

class DetailsEntryScreenTest : public PaymentScreenFixture {};

TEST_P(DetailsEntryScreenTest, EnteringTheModeKeepsTheAgencysEarlyDaysAndStoresThirtyWhenNone) {
  ASSERT_TRUE(ChangeMode(14));
  EXPECT_EQ(One("select ElementLong from config where ConfigID = 103 and ElementID = 1"), "30");
  Exec("update config set ElementLong = 14 where ConfigID = 103 and ElementID = 1");
  ASSERT_TRUE(ChangeMode(3));
  ASSERT_TRUE(ChangeMode(14));
  EXPECT_EQ(One("select ElementLong from config where ConfigID = 103 and ElementID = 1"), "14");
  EXPECT_EQ(Details()->ViewState(), 0);
  EXPECT_FALSE(Details()->btnSearch->isEnabled());
}

TEST_P(DetailsEntryScreenTest, TheSearchListsStepsAndShowsACitation) {
  StoreCitation(100, "2010-03-01");
  StoreCitation(101, "2010-03-02");
  const int32_t third = StoreCitation(102, "2010-03-03");
  Exec("update citation set Status = 77 where UniqueID = " + std::to_string(third));  // a status without a text
  ASSERT_TRUE(ChangeMode(14));
  frmOPDetail* screen = Details();
  screen->nFindBook->setText(QStringLiteral("12"));
  EXPECT_TRUE(screen->btnSearch->isEnabled());
  screen->btnSearch->click();
  EXPECT_EQ(screen->ViewState(), 1);
  ASSERT_EQ(screen->lvCitations->topLevelItemCount(), 3);
  EXPECT_EQ(screen->lvCitations->topLevelItem(0)->text(1).trimmed(), "100");

  // "Next" with none selected lands on the second row; on the last row it stays there.
  screen->lvCitations->setCurrentItem(nullptr);
  screen->NotifyMenu(QStringLiteral("Next"));
  EXPECT_EQ(screen->lvCitations->indexOfTopLevelItem(screen->lvCitations->currentItem()), 1);
  screen->NotifyMenu(QStringLiteral("Next"));
  screen->NotifyMenu(QStringLiteral("Next"));
  EXPECT_EQ(screen->lvCitations->indexOfTopLevelItem(screen->lvCitations->currentItem()), 2);

  screen->lvCitations->setFocus();
  screen->NotifyMenu(QStringLiteral("Open"));
  EXPECT_EQ(screen->ViewState(), 3);
  EXPECT_EQ(screen->nSeq->text(), "102");
  EXPECT_EQ(screen->cStatus->text(), "");
  EXPECT_EQ(screen->mSetAmount->text(), "50.00");
  EXPECT_EQ(screen->mTotalPaid->text(), "0.00");
  EXPECT_EQ(screen->dTicketDate->text(), "3/3/2010");

  // "Prior" with the frame shown opens the row it lands on.
  screen->NotifyMenu(QStringLiteral("Prior"));
  EXPECT_EQ(screen->nSeq->text(), "101");
  EXPECT_EQ(screen->cStatus->text(), "Outstanding");

  screen->btnClear->click();
  EXPECT_EQ(screen->ViewState(), 0);
  EXPECT_EQ(screen->lvCitations->topLevelItemCount(), 0);
}

TEST_P(DetailsEntryScreenTest, ASearchThatFindsNothingSaysSoAndOpenThenDoesNothing) {
  StoreCitation(100);
  ASSERT_TRUE(ChangeMode(14));
  frmOPDetail* screen = Details();
  screen->cFindTag->setText(QStringLiteral("NOSUCH"));
  const QString citation = LookupVernacular(eVenCitation);
  user.Then({"No " + citation.toStdString() + " matches all of the specified search criteria.", vbOK});
  screen->btnSearch->click();
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(user.shown(0).title, "Find " + citation.toStdString());

  // Leaving the mode drops the result set; "Open" then has nothing to open.
  screen->cFindTag->setText(QStringLiteral("ABC"));
  screen->btnSearch->click();
  ASSERT_EQ(screen->lvCitations->topLevelItemCount(), 1);
  ASSERT_TRUE(ChangeMode(3));
  ASSERT_TRUE(ChangeMode(14));
  EXPECT_EQ(screen->ResultSet(), nullptr);
  screen->lvCitations->setCurrentItem(screen->lvCitations->topLevelItem(0));
  screen->NotifyMenu(QStringLiteral("Open"));
  EXPECT_EQ(screen->ViewState(), 0);
  screen->NotifyMenu(QStringLiteral("New"));  // no citation shown: no wizard
}

TARNWICK_SCREEN_BACKENDS(DetailsEntryScreenTest);

}  // namespace
}  // namespace tw::test
