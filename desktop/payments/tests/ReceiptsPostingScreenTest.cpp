// The receipts posting screen: an empty list whose commands change nothing, that holds the
// keyboard where the clerk sees it, and that is left without a question, its commands off.
#include <QAction>
#include <QApplication>
#include <QFocusFrame>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "desktop/payments/frmOPPosting.h"
#include "desktop/payments/tests/PaymentScreenFixture.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/frmMain.h"
#include "testsupport/FocusWalk.h"

namespace tw::test {
namespace {

class ReceiptsPostingScreenTest : public PaymentScreenFixture {
 protected:
  bool Enabled(const char* name) const { return main->findChild<QAction*>(QString::fromLatin1(name))->isEnabled(); }
};

TEST_P(ReceiptsPostingScreenTest, AnEmptyListWhoseCommandsDoNothingAndThatIsLeftWithoutAQuestion) {
  const int32_t id = StoreCitation(100);
  ActivateForKeys(main);
  ASSERT_TRUE(ChangeMode(19));
  frmOPPosting* screen = Screen<frmOPPosting>(19);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->ViewState(), 3);
  EXPECT_TRUE(screen->lvPosting->isVisible());
  EXPECT_EQ(screen->lvPosting->topLevelItemCount(), 0);
  EXPECT_EQ(screen->lvPosting->columnCount(), 8);
  // The keyboard is on the list, where Enter opens nothing and leaves it.
  EXPECT_EQ(QApplication::focusWidget(), screen->lvPosting) << FocusName().toStdString();
  // Without a row to draw as current, a frame around the list shows it.
  auto* frame = screen->findChild<QFocusFrame*>();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->widget(), screen->lvPosting);
  EXPECT_TRUE(frame->isVisible());
  QTest::keyClick(screen->lvPosting, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), screen->lvPosting) << FocusName().toStdString();
  EXPECT_TRUE(Enabled("mnuEditSave"));
  for (const char* command : {"Save", "Delete", "Print"}) screen->NotifyMenu(QString::fromLatin1(command));
  EXPECT_EQ(Rows(id), "");
  EXPECT_EQ(Status(id), "1");
  screen->SetPostingViewState(7);  // not a state: nothing changes
  EXPECT_EQ(screen->ViewState(), 3);
  EXPECT_EQ(QApplication::focusWidget(), screen->lvPosting) << FocusName().toStdString();

  ASSERT_TRUE(ChangeMode(3));
  EXPECT_EQ(user.size(), 0u);
  for (const char* name : {"mnuEditNew", "mnuEditOpen", "mnuEditSave", "mnuEditFind"}) EXPECT_FALSE(Enabled(name)) << name;
}

TARNWICK_SCREEN_BACKENDS(ReceiptsPostingScreenTest);

}  // namespace
}  // namespace tw::test
