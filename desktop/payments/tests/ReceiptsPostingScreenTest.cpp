// The receipts posting screen: an empty work area whose commands change nothing and which is
// left without a question, its commands off.
#include <QAction>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "desktop/payments/frmOPPosting.h"
#include "desktop/payments/tests/PaymentScreenFixture.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/frmMain.h"

namespace tw::test {
namespace {

class ReceiptsPostingScreenTest : public PaymentScreenFixture {
 protected:
  bool Enabled(const char* name) const { return main->findChild<QAction*>(QString::fromLatin1(name))->isEnabled(); }
};

TEST_P(ReceiptsPostingScreenTest, AnEmptyWorkAreaWhoseCommandsDoNothingAndThatIsLeftWithoutAQuestion) {
  const int32_t id = StoreCitation(100);
  ASSERT_TRUE(ChangeMode(19));
  frmOPPosting* screen = Screen<frmOPPosting>(19);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->ViewState(), 0);
  EXPECT_FALSE(screen->lvPosting->isVisible());
  EXPECT_EQ(screen->lvPosting->columnCount(), 8);
  EXPECT_TRUE(Enabled("mnuEditSave"));
  for (const char* command : {"Save", "Delete", "Print"}) screen->NotifyMenu(QString::fromLatin1(command));
  EXPECT_EQ(Rows(id), "");
  EXPECT_EQ(Status(id), "1");
  screen->SetPostingViewState(7);  // not a state: nothing changes
  EXPECT_EQ(screen->ViewState(), 0);

  ASSERT_TRUE(ChangeMode(3));
  EXPECT_EQ(user.size(), 0u);
  for (const char* name : {"mnuEditNew", "mnuEditOpen", "mnuEditSave", "mnuEditFind"}) EXPECT_FALSE(Enabled(name)) << name;
}

TARNWICK_SCREEN_BACKENDS(ReceiptsPostingScreenTest);

}  // namespace
}  // namespace tw::test
