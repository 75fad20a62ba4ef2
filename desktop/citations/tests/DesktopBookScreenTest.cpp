// The desktop ticket book screen on a seeded database of each backend: the list with the
// desktop's book preselected, an assignment confirmed by the database, a refusal the broker
// reports, and a failure nobody reported.
#include <string>
#include <vector>

#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "common/MessageBox.h"
#include "desktop/citations/frmOPDesktopBook.h"
#include "desktop/citations/tests/CitationFixture.h"
#include "desktop/shell/ListHelpers.h"
#include "testsupport/LockAfterCommit.h"

namespace tw::test {
namespace {

class DesktopBookScreenTest : public CitationFixture {
 protected:
  QTreeWidget* Books() const { return DesktopBook()->findChild<QTreeWidget*>(QStringLiteral("lvBooks")); }
  QTreeWidgetItem* Row(const char* book) const {
    for (int i = 0; i < Books()->topLevelItemCount(); ++i)
      if (Books()->topLevelItem(i)->text(0).trimmed() == QLatin1String(book)) return Books()->topLevelItem(i);
    ADD_FAILURE() << "no row for book " << book;
    return nullptr;
  }
  std::string Desktop() {
    return One("select b.Book from book b, handheld h where h.HandheldID = 'Desktop' and b.LastHandheldID = h.UniqueID");
  }
};

TEST_P(DesktopBookScreenTest, ListsTheBooksWithTheDesktopsOwnSelected) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  Exec("update book set HighestSeq = 199 where Book = 12");  // used up, still listed as the desktop's
  // A new book as the books editor stores it: HighestSeq 0, below its first number.
  Exec("insert into book (Book, SeqFrom, SeqThru, HighestSeq, LastHandheldID, DeletedRecord) values (18, 1000, 1049, "
       "0, 0, 0)");
  ASSERT_TRUE(ChangeMode(12));
  ASSERT_EQ(Books()->topLevelItemCount(), 4);
  QStringList headers;
  for (int i = 0; i < Books()->columnCount(); ++i) headers << Books()->headerItem()->text(i);
  EXPECT_EQ(headers.join('|').toStdString(), "Book|Selected|Seq From|Seq Thru|Highest Used|Date Used|Available");
  EXPECT_EQ(Books()->currentItem(), Row("12"));
  EXPECT_EQ(Row("12")->text(1), "Selected");
  EXPECT_EQ(Row("12")->text(6).trimmed(), "");  // the list shows no count for 0
  EXPECT_EQ(Row("14")->text(6).trimmed(), "50");
  EXPECT_EQ(Row("18")->text(6).trimmed(), "50");
  EXPECT_TRUE(CommandOn("Open"));
  EXPECT_FALSE(CommandOn("Find"));
  EXPECT_FALSE(CommandOn("Next"));
}

TEST_P(DesktopBookScreenTest, AnAssignmentTheDatabaseConfirmsGoesToIdle) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  ASSERT_TRUE(ChangeMode(12));
  // Chosen and assigned from the keyboard: Enter on the list assigns.
  Books()->setFocus();
  Books()->setCurrentItem(Row("14"));
  std::string seen;
  user.Then({"frmMessage", [&seen](QDialog& d) { return ReadMessage(d, &seen); }});
  QTest::keyClick(Books(), Qt::Key_Return);
  EXPECT_EQ(seen, "Book 14 assigned to Desktop ");
  EXPECT_EQ(Modes().CurrentMode(), 3);
  EXPECT_EQ(Desktop(), "14");
  EXPECT_EQ(One("select LastHandheldID from book where Book = 12"), "-");
}

TEST_P(DesktopBookScreenTest, AnAssignmentThatDidNotHappenStaysAndSaysSoOnce) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  // A book a handheld holds: the broker's own box, and nothing more from the screen.
  ASSERT_TRUE(ChangeMode(12));
  Books()->setCurrentItem(Row("16"));
  user.Then({"is held by handheld UNIT1", vbOK});
  DesktopBook()->NotifyMenu(QStringLiteral("Open"));
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(Modes().CurrentMode(), 12);
  EXPECT_EQ(Desktop(), "12");
  EXPECT_EQ(Books()->topLevelItemCount(), 3);
  user.clear();

  // A book deleted meanwhile: no broker box, so the screen says it.
  Books()->setCurrentItem(Row("14"));
  Exec("delete from book where Book = 14");
  std::string seen;
  user.Then({"frmMessage", [&seen](QDialog& d) { return ReadMessage(d, &seen); }});
  DesktopBook()->NotifyMenu(QStringLiteral("Open"));
  EXPECT_EQ(seen, "Book 14 was not assigned to Desktop.");
  EXPECT_EQ(user.size(), 1u);
  EXPECT_EQ(Modes().CurrentMode(), 12);
  // The request gave up the desktop's old book before it found the new one missing; the list,
  // filled again, shows what the database now holds.
  EXPECT_EQ(Books()->topLevelItemCount(), 1);
}

// The assignment is stored before the desktop's book is read back. On a server another program
// holds the books while the assignment waits, and a third asks meanwhile for the handhelds whole,
// which the server grants as the assignment commits: the read back waits and the clerk stops it.
// The one box says that the assignment is saved and was not read back, never that nothing was
// saved or that the book was not assigned. Retry, once the others have finished, reads it and
// goes to idle; Cancel stays, the list saying that it was not read. On SQLite a read never waits
// for a writer.
TEST_P(DesktopBookScreenTest, AStoppedReadBackAfterAnAssignmentSaysItIsSaved) {
  if (GetParam() == ado::Backend::SQLite) GTEST_SKIP() << "on SQLite a read never waits for a writer";
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  for (const int32_t again : {vbCancel, vbRetry}) {
    SCOPED_TRACE(again == vbRetry ? "Retry" : "Cancel");
    ASSERT_TRUE(ChangeMode(12));
    Books()->setCurrentItem(Row("14"));
    std::vector<ScriptedUser::Prompt> said;
    std::string seen;
    {
      LockAfterCommit others(database, "lock table book in share mode", "handheld");
      ScriptedUser::Unscripted boxes;
      boxes.box = [&](const ScriptedUser::Prompt& prompt) -> int32_t {
        said.push_back(prompt);
        others.End();
        return again;
      };
      boxes.dialog = [&seen](QDialog& d) { return ReadMessage(d, &seen); };
      user.AnswerUnscripted(boxes);
      DesktopBook()->NotifyMenu(QStringLiteral("Open"));
      user.FailUnscripted();
      EXPECT_TRUE(others.Stopped());
    }
    EXPECT_EQ(Desktop(), "14");
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].text,
              "You stopped waiting for another program that kept the database busy; the assignment of book 14 to the "
              "desktop is saved, but it was not read back.\r\nRetry reads it now; Cancel leaves it unread.");
    EXPECT_EQ(said[0].title, "Assign Desktop Book");
    if (again == vbRetry) {
      EXPECT_EQ(seen, "Book 14 assigned to Desktop ");
      EXPECT_EQ(Modes().CurrentMode(), 3);
    } else {
      EXPECT_EQ(seen, "");
      EXPECT_EQ(Modes().CurrentMode(), 12);
      EXPECT_EQ(Books()->topLevelItemCount(), 0);
      EXPECT_NE(ListNotReadWords(*Books()).toStdString(), "");
    }
    user.clear();
    Exec("update book set LastHandheldID = 0");
  }
}

TEST(MsgBoxCountTest, CountsEveryBoxWhicheverHandlerShowsIt) {
  const uint64_t before = MsgBoxCount();
  MessageBoxHandler previous = SetMessageBoxHandler([](const std::string&, int32_t, const std::string&) { return vbOK; });
  MsgBox("one", vbOKOnly, "t");
  SetMessageBoxHandler({});
  MsgBox("two", vbOKOnly, "t");  // no handler: written out, counted all the same
  SetMessageBoxHandler(std::move(previous));
  EXPECT_EQ(MsgBoxCount() - before, 2u);
}

TARNWICK_SCREEN_BACKENDS(DesktopBookScreenTest);

}  // namespace
}  // namespace tw::test
