// A citation search of a payment screen stopped while another program keeps the citations out
// (on PostgreSQL a table lock; on SQLite a writer keeps no reader out, and the search reads):
// the list shows nothing of the search before it under the new criteria and says that the search
// was stopped; no box says that nothing matches, and nothing can be opened. Searched again once
// the other program has finished, it lists what it finds. A citation opened at the rapid desk
// whose payment rows were not read is not shown in part.
#include <string>
#include <vector>

#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "common/MessageBox.h"
#include "common/Variant.h"
#include "desktop/payments/frmOPDetail.h"
#include "desktop/payments/frmOPQuick.h"
#include "desktop/payments/tests/PaymentScreenFixture.h"
#include "desktop/shell/ListHelpers.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/frmMain.h"
#include "platform/ado/Provider.h"
#include "testsupport/HeldReads.h"

namespace tw::test {
namespace {

class StoppedSearchTest : public PaymentScreenFixture {
 protected:
  bool CommandOn(const char* command) const {
    auto* item = main->findChild<QAction*>(QStringLiteral("mnuEdit") + QString::fromLatin1(command));
    return item && item->isEnabled();
  }
};

// The listed citations as "book/number".
std::vector<std::string> Listed(const QTreeWidget& list) {
  std::vector<std::string> rows;
  for (int i = 0; i < list.topLevelItemCount(); ++i)
    rows.push_back((list.topLevelItem(i)->text(0).trimmed() + "/" + list.topLevelItem(i)->text(1).trimmed())
                       .toStdString());
  return rows;
}

TEST_P(StoppedSearchTest, AStoppedSearchListsNothingOfTheSearchBeforeAndSaysItWasStopped) {
  StoreCitation(101);
  StoreCitation(102);
  const struct {
    const char* name;
    int32_t mode;
  } screens[] = {{"Receipts Rapid Entry", 15}, {"Receipts Detailed Entry", 14}};
  for (const auto& s : screens) {
    SCOPED_TRACE(s.name);
    ASSERT_TRUE(ChangeMode(s.mode));
    QLineEdit* book = s.mode == 15 ? Screen<frmOPQuick>(15)->nBook : Screen<frmOPDetail>(14)->nFindBook;
    QLineEdit* number = s.mode == 15 ? Screen<frmOPQuick>(15)->nSeq : Screen<frmOPDetail>(14)->nFindSeq;
    QPushButton* search = s.mode == 15 ? Screen<frmOPQuick>(15)->btnSearch : Screen<frmOPDetail>(14)->btnSearch;
    QTreeWidget* list = s.mode == 15 ? Screen<frmOPQuick>(15)->lvCitations : Screen<frmOPDetail>(14)->lvCitations;
    book->setText(QStringLiteral("12"));
    number->setText(QStringLiteral("101"));
    search->click();
    ASSERT_EQ(Listed(*list), std::vector<std::string>{"12/101"});

    number->setText(QStringLiteral("102"));
    std::vector<std::string> said;
    bool out = false;
    {
      TableHeld other(database, "citation", "Tag");
      out = other.KeepsReadersOut();
      WaitStopper clerk;
      ScriptedUser::Unscripted boxes;
      boxes.box = [&](const ScriptedUser::Prompt& prompt) -> int32_t {
        said.push_back(prompt.text);
        return vbOK;
      };
      user.AnswerUnscripted(boxes);
      search->click();
      user.FailUnscripted();
      EXPECT_EQ(clerk.shown(), out ? 1 : 0);
    }
    user.clear();
    if (!out) {
      // A writer keeps no reader out: the search lists what it finds at once.
      EXPECT_EQ(said, std::vector<std::string>{});
      EXPECT_EQ(Listed(*list), std::vector<std::string>{"12/102"});
      continue;
    }
    EXPECT_EQ(said, std::vector<std::string>{ado::LockWaitStoppedWords(ado::WaitedWork::Read)});
    EXPECT_EQ(Listed(*list), std::vector<std::string>{});
    EXPECT_EQ(ListNotReadWords(*list).toStdString(),
              "The search was stopped before anything was read; nothing is listed.");
    for (const char* command : {"Open", "Next", "Prior"}) EXPECT_FALSE(CommandOn(command)) << command;

    search->click();
    EXPECT_EQ(Listed(*list), std::vector<std::string>{"12/102"});
    EXPECT_EQ(ListNotReadWords(*list), QString());
    EXPECT_TRUE(CommandOn("Open"));
    EXPECT_EQ(user.size(), 0u);
  }
}

// A citation opened at the rapid desk while another program keeps its payment rows out: no
// part of it is shown (no amounts, no payer) and nothing can be posted; the list stays. Opened
// again once the other program has finished, it shows whole.
TEST_P(StoppedSearchTest, ARapidCitationWhoseRowsWereNotReadIsNotShown) {
  StoreCitation(101);
  ASSERT_TRUE(ChangeMode(15, Variant::Array({Variant("12"), Variant("101")})));
  frmOPQuick* screen = Screen<frmOPQuick>(15);
  ASSERT_EQ(Listed(*screen->lvCitations), std::vector<std::string>{"12/101"});
  std::vector<std::string> said;
  bool out = false;
  {
    TableHeld other(database, "Detail", "TransAmt");
    out = other.KeepsReadersOut();
    WaitStopper clerk;
    ScriptedUser::Unscripted boxes;
    boxes.box = [&](const ScriptedUser::Prompt& prompt) -> int32_t {
      said.push_back(prompt.text);
      return vbOK;
    };
    user.AnswerUnscripted(boxes);
    screen->NotifyMenu(QStringLiteral("Open"));
    user.FailUnscripted();
    EXPECT_EQ(clerk.shown(), out ? 1 : 0);
  }
  user.clear();
  if (out) {
    EXPECT_EQ(said, std::vector<std::string>{ado::LockWaitStoppedWords(ado::WaitedWork::Read)});
    EXPECT_EQ(screen->ViewState(), 1);
    EXPECT_TRUE(screen->fraCitation->isHidden());
    EXPECT_FALSE(screen->SavePayment());
    EXPECT_EQ(Listed(*screen->lvCitations), std::vector<std::string>{"12/101"});
    screen->NotifyMenu(QStringLiteral("Open"));
  } else {
    // A writer keeps no reader out: the citation opens at once.
    EXPECT_EQ(said, std::vector<std::string>{});
  }
  EXPECT_EQ(screen->ViewState(), 2);
  EXPECT_EQ(screen->cLName->text(), "ADAMS");
  EXPECT_EQ(user.size(), 0u);
}

TARNWICK_SCREEN_BACKENDS(StoppedSearchTest);

}  // namespace
}  // namespace tw::test
