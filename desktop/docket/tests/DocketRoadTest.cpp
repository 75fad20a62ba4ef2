// A docket's whole road through both screens, once per backend: created from the trial
// requests of a day, released, its lines disposed, its letters printed, the rest defaulted,
// posted, and found among the closed dockets of its year.
#include <cstdlib>
#include <filesystem>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "common/Enums.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "desktop/docket/frmDKDetail.h"
#include "desktop/docket/frmDKDocket.h"
#include "desktop/docket/tests/DocketScreenTest.h"
#include "desktop/shell/ControlLookup.h"
#include "desktop/shell/ModeManager.h"
#include "platform/printing/Printers.h"
#include "testsupport/CommandOutput.h"
#include "testsupport/TempDir.h"

namespace tw::test {
namespace {


class DocketRoadTest : public DocketWorkTest {
 protected:
  void Press(const char* caption) {
    for (QAction* action : In<QToolBar>(Lines(), "Toolbar1")->actions())
      if (action->text() == QLatin1String(caption)) return action->trigger();
    FAIL() << "no button " << caption;
  }
};

TEST_P(DocketRoadTest, CreateReleaseDisposePrintDefaultPostAndFindItClosed) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  broker().Request(bkrConfig_Set_Value, {Variant(eCfgDays), Variant(11), Variant(static_cast<int16_t>(60))});
  const int32_t ordinance = Add("ordinance", {{"OrdinanceNo", Variant("10.1")}}, "UniqueID");
  for (const char* owner : {"ADAMS", "BAKER"})
    Add("citation",
        {{"Status", Variant(eTicketTrialRequested)}, {"Archived", Variant(0)}, {"TrialRequestDate", Day(2024, 4, 2)},
         {"OrdinanceID", Variant(ordinance)}, {"OwnerLName", Variant(owner)}, {"SetFineAmt", Variant(250000)},
         {"CourtAmt", Variant(50000)}},
        "UniqueID");
  ASSERT_TRUE(ChangeMode(22));

  // Created for the day of the requests, then released with its time, room and judge.
  user.Then({"Court Date", QDate(2024, 4, 2)});
  Dockets()->NotifyMenu(QStringLiteral("New"));
  const std::string docket = One("SELECT max(DocketNo) FROM Docket");
  ASSERT_FALSE(docket.empty());
  EXPECT_EQ(One("SELECT count(*) FROM DocketDetail WHERE DocketNo = " + docket), "2");
  Dockets()->ShowDocket(QString::fromStdString(docket));
  In<QLineEdit>(Dockets(), "cCourtTime")->setText(QStringLiteral("9:30"));
  In<QLineEdit>(Dockets(), "cRoom")->setText(QStringLiteral("2B"));
  In<QLineEdit>(Dockets(), "cJudge")->setText(QStringLiteral("HALE"));
  user.Then({"Docket " + docket + " now open", vbOK});
  Dockets()->ReleaseDocket();
  EXPECT_EQ(One("SELECT DocketStatus FROM Docket WHERE DocketNo = " + docket), "O");

  // Among the open dockets now; its lines: the first disposed by mail, invitations and its
  // letter printed.
  auto* choice = In<QComboBox>(Dockets(), "cboDocket");
  choice->setCurrentIndex(choice->findText(QStringLiteral("Open Dockets")));
  Dockets()->ListChoiceClicked();
  Dockets()->ShowDocket(QString::fromStdString(docket));
  In<QToolButton>(Dockets(), "btnDetails")->click();
  ASSERT_EQ(Modes().CurrentMode(), 23);
  Lines()->ShowDocketLine(QStringLiteral("1"));
  In<QComboBox>(Lines(), "cboDisposition")->setCurrentIndex(2);  // Innocent by Mail
  ASSERT_TRUE(Lines()->SaveDocketLine());
  FindToolbarButton(*In<QToolBar>(Lines(), "Toolbar1"), QStringLiteral("INVITE"))->trigger();
  EXPECT_EQ(Printed(), 2u);
  FindToolbarButton(*In<QToolBar>(Lines(), "Toolbar1"), QStringLiteral("DISPOSE"))->trigger();
  EXPECT_EQ(Printed(), 1u);
  // Both lines invited; only the disposed one has its letter: the other waits for its
  // disposition, and gets its letter once defaulted.
  EXPECT_EQ(One("SELECT count(*) FROM DocketDetail WHERE InvitationDate IS NOT NULL AND DocketNo = " + docket), "2");
  EXPECT_EQ(One("SELECT DocketLine FROM DocketDetail WHERE LetterPrinted = 1 AND DocketNo = " + docket), "1");

  // The rest defaulted, its letter printed, the docket posted: back on the list, among the
  // closed dockets of 2024.
  user.Then({"1 Detail lines updated", vbOK});
  Press("Default Rest");
  FindToolbarButton(*In<QToolBar>(Lines(), "Toolbar1"), QStringLiteral("DISPOSE"))->trigger();
  EXPECT_EQ(Printed(), 1u);
  EXPECT_EQ(One("SELECT count(*) FROM DocketDetail WHERE LetterPrinted = 1 AND DocketNo = " + docket), "2");
  Press("Post Docket");
  EXPECT_EQ(user.remaining(), 0u);
  ASSERT_EQ(Modes().CurrentMode(), 22);
  EXPECT_EQ(One("SELECT DocketStatus FROM Docket WHERE DocketNo = " + docket), "C");
  EXPECT_EQ(One("SELECT count(*) FROM citation WHERE Status = " + std::to_string(eTicketCourtConviction)), "1");
  choice->setCurrentIndex(choice->findText(QStringLiteral("Closed Dockets - 2024")));
  Dockets()->ListChoiceClicked();
  auto* list = In<QTreeWidget>(Dockets(), "lvDocket");
  ASSERT_EQ(list->topLevelItemCount(), 1);
  EXPECT_EQ(list->topLevelItem(0)->text(0).trimmed().toStdString(), docket);
}

TARNWICK_SCREEN_BACKENDS(DocketRoadTest);

}  // namespace
}  // namespace tw::test
