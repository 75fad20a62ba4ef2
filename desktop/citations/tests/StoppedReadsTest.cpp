// What the citation screens show of reads the clerk stopped while another program kept them
// out (on PostgreSQL a table lock; on SQLite a writer keeps no reader out, and they read at
// once): a citation opened then is not shown at all (the clerk is back on the search, as it
// was), after one wait and one box for the whole open; a search then lists nothing of the
// search before it and says it was stopped. Both read again once the other program has finished.
#include <string>
#include <vector>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "common/MessageBox.h"
#include "desktop/citations/frmOPCitations.h"
#include "desktop/citations/frmOPLookup.h"
#include "desktop/citations/tests/CitationFixture.h"
#include "desktop/citations/tests/ScreenControls.h"
#include "desktop/shell/ListHelpers.h"
#include "desktop/shell/ModeManager.h"
#include "platform/ado/Provider.h"
#include "testsupport/HeldReads.h"

namespace tw::test {
namespace {

class StoppedReadsTest : public CitationFixture {
 protected:
  frmOPLookup* Search() const { return Screen<frmOPLookup>(11); }
  QTreeWidget* Results() const { return FindControl<QTreeWidget>(Search(), "lvCitations"); }
  // The listed citations as "book/number".
  std::vector<std::string> Listed() const {
    std::vector<std::string> rows;
    for (int i = 0; i < Results()->topLevelItemCount(); ++i)
      rows.push_back((Results()->topLevelItem(i)->text(0).trimmed() + "/" +
                      Results()->topLevelItem(i)->text(1).trimmed())
                         .toStdString());
    return rows;
  }
  void SearchBook(const char* book) {
    FindControl<QLineEdit>(Search(), "nBook")->setText(QString::fromLatin1(book));
    Modes().NotifyModeForm(QStringLiteral("Find"));
  }
  // Every box the program shows is kept here and answered OK.
  void KeepBoxes() {
    ScriptedUser::Unscripted clerk;
    clerk.box = [this](const ScriptedUser::Prompt& prompt) -> int32_t {
      said.push_back(prompt.text);
      return vbOK;
    };
    user.AnswerUnscripted(clerk);
  }
  std::vector<std::string> said;
};

const std::string kStopped = ado::LockWaitStoppedWords(ado::WaitedWork::Read);

// Opened (Ctrl+O on the search's row) while another program keeps the officers out: the open
// waits once, shows one box, and the citation is not shown half read; the clerk is back on the
// search as it was, its row still listed. The screen's first opening (its lists read then) and
// a later one alike. Opened again once the other program has finished, it shows whole.
TEST_P(StoppedReadsTest, ACitationWhoseReadsWereStoppedIsNotShownAndOneOpenWaitsOnce) {
  StoreCitation(12, 120, "OLD1", "2010-03-01");
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  for (const bool opened : {false, true}) {
    SCOPED_TRACE(opened ? "a later opening" : "the screen's first opening");
    if (opened) {
      ASSERT_TRUE(ChangeMode(13, Variant::Array({Variant(12), Variant(120)})));
      ASSERT_EQ(Box("cPlate")->text(), "OLD1");
    }
    ASSERT_TRUE(ChangeMode(11));
    SearchBook("12");
    ASSERT_EQ(Listed(), std::vector<std::string>{"12/120"});
    said.clear();
    bool out = false;
    {
      TableHeld other(database, "officer", "Badge");
      out = other.KeepsReadersOut();
      WaitStopper clerk;
      KeepBoxes();
      Modes().NotifyModeForm(QStringLiteral("Open"));
      user.FailUnscripted();
      EXPECT_EQ(clerk.shown(), out ? 1 : 0);
    }
    user.clear();
    if (!out) {
      // A writer keeps no reader out: the citation opens at once, whole.
      EXPECT_EQ(said, std::vector<std::string>{});
      EXPECT_EQ(Modes().CurrentMode(), 13);
      EXPECT_EQ(Box("cPlate")->text(), "OLD1");
      EXPECT_GE(List("cboOfficer")->currentIndex(), 0);
      continue;
    }
    EXPECT_EQ(said, std::vector<std::string>{kStopped});
    EXPECT_EQ(Modes().CurrentMode(), 11);
    EXPECT_TRUE(Search()->isVisible());
    EXPECT_FALSE(Citations()->isVisible());
    EXPECT_EQ(Listed(), std::vector<std::string>{"12/120"});
    EXPECT_TRUE(CommandOn("Open"));
    // Nothing of the citation stays on its screen, nor can be saved.
    for (const char* box : {"cPlate", "nBook", "nSeq", "dCitDate"}) EXPECT_EQ(Box(box)->text(), "") << box;
    for (const char* list : {"cboOfficer", "cboOrdinance", "cboLocation", "cboZone", "cboColor"})
      EXPECT_EQ(List(list)->currentIndex(), -1) << list;
    EXPECT_FALSE(CommandOn("Save"));

    Modes().NotifyModeForm(QStringLiteral("Open"));
    EXPECT_EQ(Modes().CurrentMode(), 13);
    EXPECT_EQ(Box("cPlate")->text(), "OLD1");
    EXPECT_GE(List("cboOfficer")->currentIndex(), 0);
    EXPECT_GE(List("cboOrdinance")->currentIndex(), 0);
    EXPECT_TRUE(Box("cPlate")->isEnabled());
    EXPECT_EQ(user.size(), 0u);
  }
}

// A search stopped while another program keeps the citations out lists nothing of the search
// before it under the new criteria, says that it was stopped, and no box says that nothing
// matches; Open, Next and Prior are off. Searched again once the other program has finished,
// it lists what it finds.
TEST_P(StoppedReadsTest, AStoppedSearchListsNothingOfTheSearchBeforeAndSaysItWasStopped) {
  StoreCitation(12, 120, "OLD1", "2010-03-01");
  StoreCitation(16, 300, "NEW1", "2010-03-02");
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  ASSERT_TRUE(ChangeMode(11));
  SearchBook("12");
  ASSERT_EQ(Listed(), std::vector<std::string>{"12/120"});
  bool out = false;
  {
    TableHeld other(database, "citation", "Tag");
    out = other.KeepsReadersOut();
    WaitStopper clerk;
    KeepBoxes();
    SearchBook("16");
    user.FailUnscripted();
    EXPECT_EQ(clerk.shown(), out ? 1 : 0);
  }
  user.clear();
  if (!out) {
    // A writer keeps no reader out: the search lists what it finds at once.
    EXPECT_EQ(said, std::vector<std::string>{});
    EXPECT_EQ(Listed(), std::vector<std::string>{"16/300"});
    return;
  }
  EXPECT_EQ(said, std::vector<std::string>{kStopped});
  EXPECT_EQ(Listed(), std::vector<std::string>{});
  EXPECT_EQ(ListNotReadWords(*Results()).toStdString(),
            "The search was stopped before anything was read; nothing is listed.");
  for (const char* command : {"Open", "Next", "Prior"}) EXPECT_FALSE(CommandOn(command)) << command;

  SearchBook("16");
  EXPECT_EQ(Listed(), std::vector<std::string>{"16/300"});
  EXPECT_EQ(ListNotReadWords(*Results()), QString());
  EXPECT_TRUE(CommandOn("Open"));
}

TARNWICK_SCREEN_BACKENDS(StoppedReadsTest);

}  // namespace
}  // namespace tw::test
