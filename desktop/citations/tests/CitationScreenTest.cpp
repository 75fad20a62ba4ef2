// The citation screen on a seeded database of each backend: a paper citation entered on the
// desktop book, saved, reopened and changed; its lists and field visibility; the edit state by
// user level; the field checks; the docket offer; and the save's safe forms (a taken number, a
// stored citation's book and number, a refusal of the database, two desks numbering at once).
#include <algorithm>
#include <atomic>
#include <thread>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "broker/BrokerTransaction.h"
#include "broker/DatabaseLockWait.h"
#include "broker/LibraryState.h"
#include "broker/ObjVal.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "desktop/citations/frmOPCitations.h"
#include "desktop/citations/frmOPDesktopBook.h"
#include "desktop/citations/tests/CitationFixture.h"
#include "desktop/citations/tests/WaitKeys.h"
#include "desktop/shell/core/FormatHelpers.h"
#include "desktop/shell/frmMain.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Provider.h"
#include "platform/ado/Recordset.h"
#include "testsupport/FocusWalk.h"
#include "ui/QuestionGuard.h"

namespace tw::test {
namespace {

Variant Citation(int32_t book, int32_t number) { return Variant::Array({Variant(book), Variant(number)}); }

class CitationScreenTest : public CitationFixture {};

TEST(FieldKeyFromNameTest, CutsAtTheFirstCapitalAndTheFirstUnderscore) {
  const struct {
    const char* name;
    const char* key;
  } cases[] = {{"dCitDate", "CITDATE"},         {"lObs1Date_Heading", "OBS1DATE"},
               {"chkArchived", "ARCHIVED"},      {"cboPlateTypeObserved", "PLATETYPEOBSERVED"},
               {"fraOwner", "OWNER"},            {"lowercase", ""},
               {"Zone", "ZONE"},                 {"x_Y_z", "Y"}};
  for (const auto& c : cases) EXPECT_EQ(FieldKeyFromName(QString::fromLatin1(c.name)).toStdString(), c.key) << c.name;
}

// A clerk enters a paper ticket from the keyboard alone (Enter moves on as Tab does), saves
// it, reopens it, changes it and saves it again.
TEST_P(CitationScreenTest, APaperCitationIsEnteredSavedReopenedAndChanged) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  ASSERT_TRUE(ChangeMode(13, kNewOnDesktop));
  frmOPCitations* screen = Citations();
  EXPECT_EQ(Box("nBook")->text(), "12");
  EXPECT_EQ(Box("nSeq")->text(), "[NEW]");
  EXPECT_EQ(List("cboStatus")->currentText(), "Outstanding");
  EXPECT_EQ(List("cboGender")->currentText(), "M: Male");
  EXPECT_EQ(List("cboAgency")->currentIndex(), -1);
  EXPECT_FALSE(CommandOn("Print"));
  EXPECT_TRUE(CommandOn("New"));
  EXPECT_FALSE(CommandOn("Save"));
  EXPECT_FALSE(screen->Modified());
  EXPECT_EQ(screen->EditState(), 4);
  EXPECT_EQ(Control("lPlate")->property("text").toString(), PlateTerm() + ":");

  // Agency, officer and ordinance by keyboard, then the plate and the date, Enter between.
  main->activateWindow();
  List("cboAgency")->setFocus();
  QTest::keyClicks(List("cboAgency"), QStringLiteral("C"));
  EXPECT_EQ(List("cboAgency")->currentText(), "CITY: City Police");
  QTest::keyClick(List("cboAgency"), Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), List("cboOfficer"));
  QTest::keyClicks(List("cboOfficer"), QStringLiteral("A"));
  QTest::keyClick(List("cboOfficer"), Qt::Key_Return);
  QTest::keyClicks(List("cboOrdinance"), QStringLiteral("E"));
  QTest::keyClick(List("cboOrdinance"), Qt::Key_Return);
  EXPECT_EQ(Box("mSetAmount")->text(), "35.00");
  EXPECT_EQ(Box("mEarlyAmt")->text(), "25.00");
  EXPECT_EQ(Box("mCourtAmt")->text(), "");  // the court amount is not the ordinance's to set
  EXPECT_EQ(List("cboFineAllocation")->currentText(), "PAYCASH");
  EXPECT_EQ(List("cboCourtAllocation")->currentText(), "PAYCHECK");
  Box("cPlate")->setFocus();
  QTest::keyClicks(Box("cPlate"), QStringLiteral("abc123"));
  QTest::keyClick(Box("cPlate"), Qt::Key_Return);
  EXPECT_EQ(Box("cPlate")->text(), "ABC123");
  Box("dCitDate")->setFocus();
  QTest::keyClicks(Box("dCitDate"), QStringLiteral("3/1/2010"));
  QTest::keyClick(Box("dCitDate"), Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), Box("iCitTime"));
  QTest::keyClicks(Box("iCitTime"), QStringLiteral("9:15 AM"));
  Box("iObs2Time")->setText(QStringLiteral("00:30"));
  Box("iCourtTime")->setText(QStringLiteral("00:45"));
  static_cast<QPlainTextEdit*>(Control("sRemarks"))->setFocus();
  QTest::keyClicks(Control("sRemarks"), QStringLiteral("Blue car"));
  QTest::keyClick(Control("sRemarks"), Qt::Key_Return);  // moves on, no new line
  EXPECT_EQ(static_cast<QPlainTextEdit*>(Control("sRemarks"))->toPlainText(), "Blue car");
  Choose("nExpYr", QStringLiteral("2006"));
  Choose("nExpMo", QStringLiteral("7"));
  EXPECT_TRUE(screen->Modified());
  EXPECT_TRUE(CommandOn("Save"));

  screen->NotifyMenu(QStringLiteral("Save"));
  EXPECT_EQ(user.size(), 0u) << user.shown(0).text;
  EXPECT_EQ(Box("nSeq")->text(), "100");
  EXPECT_EQ(screen->CitationNo(), 100);
  EXPECT_FALSE(screen->Modified());
  EXPECT_TRUE(CommandOn("Print"));
  EXPECT_FALSE(CommandOn("Save"));
  EXPECT_EQ(One("select count(*) from citation"), "1");
  EXPECT_EQ(One("select Tag || '|' || BookType || '|' || TagExpire || '|' || Status || '|' || Remarks || '|' || "
                "SetFineAmt || '|' || OwnerSex || '|' || FineAllocGroup from citation where Book = 12 and Citation = 100"),
            "ABC123|1|200607|1|Blue car|350000|M|PAYCASH");
  // The late-payment default: 63 days after the citation date.
  EXPECT_EQ(Box("dLatePayDate")->text().trimmed(), "5/3/2010");
  EXPECT_EQ(One("select LatePayDate from citation where Citation = 100").substr(0, 8), "5/3/2010");
  // A time with zero hours is a time like any other.
  EXPECT_NE(One("select Obs2Time from citation where Citation = 100"), "-");
  EXPECT_NE(One("select CourtTime from citation where Citation = 100"), "-");
  EXPECT_EQ(One("select HighestSeq from book where Book = 12"), "99");

  // Reopened from the database, it shows what was saved; changed and saved, the same row.
  ASSERT_TRUE(ChangeMode(3));
  ASSERT_TRUE(ChangeMode(13, Citation(12, 100)));
  EXPECT_EQ(Box("cPlate")->text(), "ABC123");
  EXPECT_EQ(Box("dCitDate")->text(), " 3/1/2010");
  EXPECT_EQ(Box("dLatePayDate")->text(), "5/3/2010");
  EXPECT_EQ(List("cboAgency")->currentText(), "CITY: City Police");
  EXPECT_EQ(List("cboOfficer")->currentText(), "Adams, Ann B");
  EXPECT_EQ(List("nExpYr")->currentText(), "2006");
  EXPECT_EQ(List("nExpMo")->currentText(), "7");
  EXPECT_EQ(Box("mSetAmount")->text(), "35.00");
  EXPECT_TRUE(CommandOn("Print"));
  EXPECT_FALSE(screen->Modified());
  Type("cOwnerLName", QStringLiteral("SMITH"));
  ASSERT_TRUE(screen->SaveCitation());
  EXPECT_EQ(One("select count(*) from citation"), "1");
  EXPECT_EQ(One("select OwnerLName from citation where Citation = 100"), "SMITH");

  // "New" right after it: a blank citation that keeps the agency, officer and location.
  Choose("cboLocation", QStringLiteral("MAIN"));
  ASSERT_TRUE(screen->SaveCitation());
  screen->NotifyMenu(QStringLiteral("New"));
  EXPECT_EQ(Box("nSeq")->text(), "[NEW]");
  EXPECT_EQ(Box("cPlate")->text(), "");
  EXPECT_EQ(List("cboAgency")->currentText(), "CITY: City Police");
  EXPECT_EQ(List("cboOfficer")->currentText(), "Adams, Ann B");
  EXPECT_EQ(List("cboLocation")->currentText(), "MAIN: Main St");
  EXPECT_FALSE(CommandOn("Print"));
}

TEST_P(CitationScreenTest, ANewCitationWithoutAFreeDesktopNumberAsksToAssignABook) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  const struct {
    const char* name;
    const char* setUp;
    const char* question;
    int32_t answer;
    int32_t mode;
  } cases[] = {
      {"no desktop book, OK", "update book set LastHandheldID = 0", "No book is assigned to the desktop.", vbOK, 12},
      {"no desktop book, Cancel", "update book set LastHandheldID = 0", "No book is assigned to the desktop.",
       vbCancel, 3},
      {"full desktop book, OK",
       "update book set SeqThru = 99, LastHandheldID = (select UniqueID from handheld where HandheldID = 'Desktop')"
       " where Book = 12",
       "The Desktop book is full.", vbOK, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Exec(c.setUp);
    ASSERT_TRUE(ChangeMode(3));
    user.Then({c.question, c.answer});
    ChangeMode(13, kNewOnDesktop);
    ASSERT_EQ(user.size(), 1u);
    EXPECT_EQ(user.shown(0).title, "New " + CitationTerm().toStdString());
    EXPECT_EQ(user.shown(0).buttons, vbOKCancel);
    EXPECT_EQ(Modes().CurrentMode(), c.mode);
    user.clear();
  }
}

// The book fills up between the set-up and the save: nothing is written, and the clerk
// chooses between keeping the citation on the screen and assigning another book.
TEST_P(CitationScreenTest, ABookThatFillsUpBeforeTheSaveWritesNothing) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  ASSERT_TRUE(ChangeMode(13, kNewOnDesktop));
  FillRequired();
  Exec("update book set SeqThru = 99 where Book = 12");
  user.Then({"The Desktop book is full.", vbCancel});
  EXPECT_FALSE(Citations()->SaveCitation());
  EXPECT_EQ(user.shown(0).title, "New " + CitationTerm().toStdString());
  EXPECT_EQ(Modes().CurrentMode(), 13);
  EXPECT_TRUE(Citations()->Modified());
  EXPECT_EQ(Box("cPlate")->text(), "ABC123");
  EXPECT_EQ(Box("nSeq")->text(), "[NEW]");
  user.clear();

  user.Then({"The Desktop book is full.", vbOK});
  EXPECT_FALSE(Citations()->SaveCitation());
  EXPECT_EQ(Modes().CurrentMode(), 12);
  EXPECT_EQ(One("select count(*) from citation"), "0");
}

TEST_P(CitationScreenTest, TheEditStateFollowsTheUserLevel) {
  StoreCitation(12, 150, "XYZ9", "2004-08-01");
  for (int32_t level : {eUserInquiry, eUserCashier, eUserUpdates, eUserAdmin}) {
    SCOPED_TRACE(level);
    ASSERT_NO_FATAL_FAILURE(LogIn(level));
    ASSERT_TRUE(ChangeMode(13, Citation(12, 150)));
    const bool edits = level >= eUserUpdates;
    EXPECT_EQ(Citations()->EditState(), edits ? 4 : 6);
    for (const char* name : {"cPlate", "cboAgency", "nSeq", "lPlate", "fraOwner", "sRemarks"})
      EXPECT_EQ(Control(name)->isEnabled(), edits) << name;
    EXPECT_EQ(CommandOn("New"), edits);
    EXPECT_TRUE(CommandOn("Print"));
    ASSERT_TRUE(ChangeMode(3));
  }
}

// A load that fails part-way (a request the broker could not answer, its box shown) leaves
// nothing to edit and nothing to save or print.
TEST_P(CitationScreenTest, ALoadThatFailsLeavesEveryControlDisabled) {
  StoreCitation(12, 150, "XYZ9", "2004-08-01");
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  Exec("drop table allocgroup");
  user.Then({"", vbOK});
  ChangeMode(13, Citation(12, 150));
  EXPECT_EQ(user.size(), 1u);
  EXPECT_EQ(Modes().CurrentMode(), 13);
  for (const char* name : {"cboAgency", "cPlate", "nSeq", "fraOwner", "sRemarks", "lPlate"})
    EXPECT_FALSE(Control(name)->isEnabled()) << name;
  EXPECT_FALSE(CommandOn("Save"));
  EXPECT_FALSE(CommandOn("Print"));
  EXPECT_FALSE(Citations()->Modified());
}

TEST_P(CitationScreenTest, TheListsAndTheFieldVisibilityFollowTheConfiguration) {
  Exec("insert into config (ConfigID, ElementID, ElementText, Descr, ElementType, DeletedRecord) values "
       "(2000, 903, '', 'Oak Ave', 1, 0), (2000, 904, NULL, 'Pine Rd', 1, 0), (2000, 905, 'main st', 'Main St', 1, 0)");
  Exec("update citation set TagExpire = 0");
  StoreCitation(12, 150, "XYZ9", "2004-08-01");
  Exec("update citation set TagExpire = 201005, Status = 16, OwnerSex = 'f', archived = 0 where Citation = 150");
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  ASSERT_TRUE(ChangeMode(13, Citation(12, 150)));

  // The clock stands in 2004: this year and five ahead, then four back.
  QStringList years;
  for (int i = 0; i < List("nExpYr")->count(); ++i) years << List("nExpYr")->itemText(i);
  // A stored year outside those ten is listed for this citation, so a save keeps it.
  EXPECT_EQ(years.join(' ').toStdString(), "<none> 2004 2005 2006 2007 2008 2009 2003 2002 2001 2000 2010");
  EXPECT_EQ(List("nExpYr")->currentText(), "2010");
  EXPECT_EQ(List("nExpMo")->currentText(), "5");
  EXPECT_EQ(List("cboGender")->currentText(), "F: Female");
  QStringList locations;
  for (int i = 0; i < List("cboLocation")->count(); ++i) locations << List("cboLocation")->itemText(i);
  EXPECT_TRUE(locations.contains("MAIN: Main St"));
  EXPECT_TRUE(locations.contains("Oak Ave"));
  EXPECT_TRUE(locations.contains("Pine Rd"));
  EXPECT_TRUE(locations.contains("Main St"));
  // The seeded rows show every keyed field, the void fields of a void citation among them.
  for (const char* name : {"cboVoided", "dVoidDate", "lVoided", "chkArchived", "lArchived", "dTrialRequest"})
    EXPECT_FALSE(Control(name)->isHidden()) << name;
  ASSERT_TRUE(ChangeMode(3));

  // Rows of the configuration hide a whole frame and a field with its label.
  Exec("insert into config (ConfigID, ElementID, Descr, ElementLong, ElementType, DeletedRecord) values "
       "(704, 500, 'Owner', 0, 3, 0), (704, 510, 'citdate', 0, 3, 0), (704, 520, 'TrialRequest', 0, 3, 0)");
  ASSERT_TRUE(ChangeMode(13, Citation(12, 150)));
  for (const char* name : {"fraOwner", "dCitDate", "lCitDate", "dTrialRequest", "lTrialRequest"})
    EXPECT_TRUE(Control(name)->isHidden()) << name;
  EXPECT_FALSE(Control("cPlate")->isHidden());

  // A status chosen by the clerk shows or hides the void and trial request fields.
  const struct {
    const char* status;
    bool voidShown;
  } statuses[] = {{"Void", true}, {"Outstanding", false}};
  for (const auto& s : statuses) {
    Choose("cboStatus", QString::fromLatin1(s.status));
    EXPECT_EQ(!Control("cboVoided")->isHidden(), s.voidShown) << s.status;
    EXPECT_EQ(!Control("lVoidDate")->isHidden(), s.voidShown) << s.status;
  }
  user.Then({"Save changes?", vbNo});
  ASSERT_TRUE(ChangeMode(3));
}

// Every check of the save as one table: the box's lines (newest first) and where the focus ends.
TEST_P(CitationScreenTest, TheFieldChecksListTheirProblemsNewestFirst) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  const QString citation = CitationTerm();
  const struct {
    const char* name;
    std::function<void(CitationFixture&)> edit;
    QString lines;
    const char* focus;
  } cases[] = {
      {"no date and no agency",
       [](CitationFixture& f) {
         f.Type("dCitDate", "");
         f.List("cboAgency")->setCurrentIndex(-1);
       },
       "Agency is required\r\nOfficer is required\r\n" + citation + " date is required\r\n", "cboAgency"},
      {"one problem", [](CitationFixture& f) { f.List("nExpMo")->setEditText("13"); },
       "Expiration Month is invalid\r\n", "nExpMo"},
      {"bad times and dates",
       [](CitationFixture& f) {
         f.Type("iCourtTime", "25:99");
         f.Type("dObs1Date", "13/45/2004");
         f.Type("dLatePayDate", "soon");
       },
       "Late Pay date is invalid\r\nFirst Observed date is invalid\r\nCourt Time is invalid\r\n", "dLatePayDate"},
      {"blank plate, no allocations",
       [](CitationFixture& f) {
         f.Type("cPlate", "  ");
         f.List("cboFineAllocation")->setCurrentIndex(-1);
         f.List("cboCourtAllocation")->setCurrentIndex(-1);
       },
       "Plate is required (NONE if unknown)\r\nFine Allocation is required\r\nCourt Allocation is required\r\n",
       "cPlate"},
      {"typed number above the book", [](CitationFixture& f) { f.Type("nSeq", "200"); },
       "Sequence number exceeds maximum allowed for book\r\n", "nSeq"},
      {"typed number below the book", [](CitationFixture& f) { f.Type("nSeq", "99"); },
       "Sequence number is below minimum allowed for book\r\n", "nSeq"},
      {"no number", [](CitationFixture& f) { f.Type("nSeq", "abc"); }, "Book and Seq must be numbers\r\n", "nSeq"},
      {"no book", [](CitationFixture& f) { f.Type("nBook", ""); }, "Book and Seq must be numbers\r\n", "nBook"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(ChangeMode(13, kNewOnDesktop));
    FillRequired();
    c.edit(*this);
    const QString lines = QString(c.lines).replace("Agency", QString::fromStdString(broker().Vernacular(eVenAgency)))
                              .replace("Plate", PlateTerm())
                              .replace("Officer", QString::fromStdString(broker().Vernacular(eVenOfficer)));
    user.Then({"", vbOK});
    EXPECT_FALSE(Citations()->SaveCitation());
    ASSERT_EQ(user.size(), 1u);
    EXPECT_EQ(user.shown(0).text, lines.toStdString());
    EXPECT_EQ(user.shown(0).title, "Problems with " + citation.toStdString());
    EXPECT_EQ(QApplication::focusWidget(), Control(c.focus));
    EXPECT_EQ(One("select count(*) from citation"), "0");
    EXPECT_TRUE(Citations()->Modified());
    user.clear();
    user.Then({"Save changes?", vbNo});
    // The boxes were filled as the program fills them, not typed: leaving one judges nothing
    // (the save's own check has listed a date that is no date).
    ASSERT_TRUE(ChangeMode(3));
    user.clear();
  }

  // The late-payment default reaches the box even when another problem refuses the save.
  ASSERT_TRUE(ChangeMode(13, kNewOnDesktop));
  FillRequired();
  Type("cPlate", "");
  user.Then({"", vbOK});
  EXPECT_FALSE(Citations()->SaveCitation());
  EXPECT_EQ(Box("dLatePayDate")->text().trimmed(), "5/3/2010");
  user.clear();

  // The licence warning is shown during the checks and the save goes on.
  Type("cPlate", "ABC123");
  Type("dBirthDate", "6/14/1980");
  Type("cDLNo", "D12315");
  user.Then({"Warning: Day of Birth disagrees with last 2 positions of License number", vbOK});
  EXPECT_TRUE(Citations()->SaveCitation());
  EXPECT_EQ(user.size(), 1u);
  EXPECT_EQ(One("select count(*) from citation"), "1");
}

TEST_P(CitationScreenTest, ACourtDateOffersTheOpenDocketAfterTheSave) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  Exec("insert into docket (DocketNo, CourtDate, DocketStatus) values (7, '2010-04-02', 'O')");
  // With a docket on the date: the question, and OK adds the line.
  ASSERT_TRUE(ChangeMode(13, kNewOnDesktop));
  FillRequired();
  Type("dCourtDate", "4/2/2010");
  user.Then({"Add citation to docket# 7", vbOK});
  EXPECT_TRUE(Citations()->SaveCitation());
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(user.shown(0).title, "Trial Requested");
  EXPECT_EQ(user.shown(0).icon, vbQuestion);
  EXPECT_EQ(One("select count(*) from DocketDetail where DocketNo = 7"), "1");
  user.clear();

  // Already on a docket: saved again, no question.
  Type("cOwnerLName", "SMITH");
  EXPECT_TRUE(Citations()->SaveCitation());
  EXPECT_EQ(user.size(), 0u);
  EXPECT_EQ(One("select count(*) from DocketDetail where DocketNo = 7"), "1");

  // Without one: the message, and the row saved all the same.
  ASSERT_TRUE(ChangeMode(13, kNewOnDesktop));
  FillRequired();
  Type("dCourtDate", "4/3/2010");
  user.Then({"No Docket found for the requested date: 4/3/2010", vbOK});
  EXPECT_TRUE(Citations()->SaveCitation());
  EXPECT_EQ(One("select count(*) from citation"), "2");
}

// The citation is saved and the clerk says OK to the docket's question, but another program
// (a HotSync's step) has taken the database meanwhile (on PostgreSQL, the docket's lines): the
// line waits its bound, or until the clerk stops the wait (Escape in its box), and the words
// then say that the citation is saved but not on the docket, and why, and offer the line again;
// no word says that nothing was saved. Retry adds it once the other program has finished;
// Cancel leaves it off, and the citation stays saved either way.
TEST_P(CitationScreenTest, ADocketLineThatIsNotStoredSaysTheCitationIsSavedAndOffersTheLineAgain) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  Exec("insert into docket (DocketNo, CourtDate, DocketStatus) values (7, '2010-04-02', 'O')");
  std::shared_ptr<ado::Connection> shared = LibraryState::Current().SharedConnection;
  ASSERT_TRUE(shared);
  const int32_t bound = SetDatabaseLockWait(1);
  const bool sqlite = GetParam() == ado::Backend::SQLite;
  const struct {
    const char* name;
    bool stop;
    int32_t again;
    const char* why;
  } cases[] = {
      {"the wait runs out, Retry", false, vbRetry, "another program kept the database busy."},
      {"the wait runs out, Cancel", false, vbCancel, "another program kept the database busy."},
      {"the clerk stops the wait, Retry", true, vbRetry,
       "you stopped waiting for another program that kept the database busy."},
      {"the clerk stops the wait, Cancel", true, vbCancel,
       "you stopped waiting for another program that kept the database busy."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A wait the clerk stops would otherwise last far longer than the test.
    shared->LockTimeout = c.stop ? 300 : 1;
    SetDatabaseLockWait(c.stop ? 300 : 1);
    ASSERT_TRUE(ChangeMode(13, kNewOnDesktop));
    FillRequired();
    Type("dCourtDate", "4/2/2010");
    auto other = database.open();
    std::vector<std::string> said;
    test::ScriptedUser::Unscripted clerk;
    clerk.box = [&](const test::ScriptedUser::Prompt& prompt) -> int32_t {
      said.push_back(prompt.text);
      if (prompt.text == "Add citation to docket# 7") {
        // The other program takes the database while the question shows.
        other->BeginTrans();
        other->Execute(sqlite ? "update docket set DocketStatus = DocketStatus"
                              : "lock table DocketDetail in exclusive mode");
        return vbOK;
      }
      if (prompt.text.find("is saved, but it was not added to docket# 7") != std::string::npos) {
        // It has finished by the time the clerk answers.
        other->RollbackTrans();
        return c.again;
      }
      return vbOK;
    };
    bool shown = false;
    QTimer look;
    look.setInterval(0);
    QObject::connect(&look, &QTimer::timeout, [&] {
      QWidget* window = waitkeys::WaitingBox();
      if (!window) return;
      shown = true;
      if (c.stop && QuestionHearsKeys(window)) QTest::keyClick(window, Qt::Key_Escape);
    });
    look.start();
    user.AnswerUnscripted(clerk);
    EXPECT_TRUE(Citations()->SaveCitation());
    user.FailUnscripted();
    look.stop();
    if (c.stop) EXPECT_TRUE(shown);
    const std::string number = One("select max(Citation) from citation");
    const std::string words = (CitationTerm() + " ").toStdString() + One("select Book from citation where Citation = " + number) +
                              "/" + number + " is saved, but it was not added to docket# 7: " + c.why +
                              "\r\nRetry adds it to docket# 7 now; Cancel leaves it off the docket.";
    ASSERT_GE(said.size(), 2u);
    EXPECT_EQ(said.front(), "Add citation to docket# 7");
    EXPECT_EQ(std::count(said.begin(), said.end(), words), 1) << said.back();
    for (const std::string& text : said) EXPECT_EQ(text.find("nothing was saved"), std::string::npos) << text;
    EXPECT_EQ(One("select count(*) from citation where Citation = " + number), "1");
    EXPECT_EQ(One("select count(*) from DocketDetail d join citation c on c.UniqueID = d.CitationUnique "
                  "where d.DocketNo = 7 and c.Citation = " + number),
              c.again == vbRetry ? "1" : "0");
    EXPECT_FALSE(Citations()->Modified());
    user.clear();
  }
  SetDatabaseLockWait(bound);
}

// A new citation with a court date is saved while another program keeps readers out of the
// docket's lines (on a server, a table locked whole): the look for its docket after the save
// waits until its wait runs out, and the one box says that the citation is saved and was not
// offered to a docket, never that nothing was read or to try again (a second save).
TEST_P(CitationScreenTest, ADocketLookAfterASavedCitationThatWaitsInVainSaysTheCitationIsSaved) {
  if (GetParam() == ado::Backend::SQLite) GTEST_SKIP() << "on SQLite a read never waits for a writer";
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  Exec("insert into docket (DocketNo, CourtDate, DocketStatus) values (7, '2010-04-02', 'O')");
  std::shared_ptr<ado::Connection> shared = LibraryState::Current().SharedConnection;
  ASSERT_TRUE(shared);
  shared->LockTimeout = 1;
  const int32_t bound = SetDatabaseLockWait(1);
  ASSERT_TRUE(ChangeMode(13, kNewOnDesktop));
  FillRequired();
  Type("dCourtDate", "4/2/2010");
  auto other = database.open();
  other->BeginTrans();
  other->Execute("lock table DocketDetail in access exclusive mode");
  std::vector<std::string> said;
  test::ScriptedUser::Unscripted clerk;
  clerk.box = [&](const test::ScriptedUser::Prompt& prompt) -> int32_t {
    said.push_back(prompt.text);
    if (other->TransactionLevel() > 0) other->RollbackTrans();
    return vbOK;
  };
  user.AnswerUnscripted(clerk);
  EXPECT_TRUE(Citations()->SaveCitation());
  user.FailUnscripted();
  if (other->TransactionLevel() > 0) other->RollbackTrans();
  SetDatabaseLockWait(bound);
  const std::string number = One("select max(Citation) from citation");
  EXPECT_EQ(said, std::vector<std::string>{"Another program kept the database busy for longer than 1 second; " +
                                           CitationTerm().toLower().toStdString() + " " +
                                           One("select Book from citation where Citation = " + number) + "/" +
                                           number + " is saved, but it was not offered to a docket."});
  EXPECT_EQ(One("select count(*) from DocketDetail"), "0");
  EXPECT_FALSE(Citations()->Modified());
  user.clear();
}

TEST_P(CitationScreenTest, ATypedNumberThatIsTakenIsNeverOverwritten) {
  StoreCitation(12, 120, "OLD1", "2010-03-01");
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  ASSERT_TRUE(ChangeMode(13, Citation(12, 0)));
  FillRequired();
  Type("nSeq", "120");
  user.Then({"", vbOK});
  EXPECT_FALSE(Citations()->SaveCitation());
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(user.shown(0).text, (CitationTerm() + " 12/120 already exists (" + PlateTerm() +
                                 " OLD1, 3/1/2010); nothing was saved.").toStdString());
  EXPECT_EQ(user.shown(0).title, "Problems with " + CitationTerm().toStdString());
  EXPECT_EQ(One("select Tag from citation where Citation = 120"), "OLD1");
  EXPECT_EQ(One("select count(*) from citation"), "1");
  EXPECT_TRUE(Citations()->Modified());
  EXPECT_EQ(Box("cPlate")->text(), "ABC123");
  user.clear();

  // A free typed number is stored as typed.
  Type("nSeq", "121");
  EXPECT_TRUE(Citations()->SaveCitation());
  EXPECT_EQ(One("select Tag from citation where Citation = 121"), "ABC123");
}

TEST_P(CitationScreenTest, AStoredCitationKeepsItsBookAndNumber) {
  StoreCitation(12, 120, "OLD1", "2010-03-01");
  StoreCitation(12, 121, "OTHER", "2010-03-02");
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  const struct {
    const char* box;
    const char* text;
  } cases[] = {{"nSeq", "121"}, {"nBook", "16"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    ASSERT_TRUE(ChangeMode(13, Citation(12, 120)));
    Type("cPlate", "NEW1");
    Type(c.box, c.text);
    user.Then({"", vbOK});
    EXPECT_FALSE(Citations()->SaveCitation());
    ASSERT_EQ(user.size(), 1u);
    EXPECT_EQ(user.shown(0).text, (CitationTerm() + " Book and Seq cannot be changed once saved\r\n").toStdString());
    EXPECT_EQ(QApplication::focusWidget(), Control(c.box));
    EXPECT_TRUE(Control(c.box)->isEnabled());
    EXPECT_EQ(One("select Tag from citation where Citation = 120"), "OLD1");
    EXPECT_EQ(One("select Tag from citation where Citation = 121"), "OTHER");
    user.clear();
    user.Then({"Save changes?", vbNo});
    ASSERT_TRUE(ChangeMode(3));
    user.clear();
  }
}

TEST_P(CitationScreenTest, ASaveTheDatabaseRefusesKeepsTheEditsAndWritesNothing) {
  StoreCitation(12, 120, "OLD1", "2010-03-01");
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  ASSERT_TRUE(ChangeMode(13, Citation(12, 120)));
  Type("cPlate", "MINE");
  // Another desk changes the row after it was loaded here.
  Exec("update citation set Tag = 'THEIRS' where Citation = 120");
  user.Then({"", vbOK});
  EXPECT_FALSE(Citations()->SaveCitation());
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(user.shown(0).title, "While Saving...");
  EXPECT_EQ(One("select Tag from citation where Citation = 120"), "THEIRS");
  EXPECT_TRUE(Citations()->Modified());
  EXPECT_EQ(Box("cPlate")->text(), "MINE");
  ASSERT_NE(Citations()->CitationRS(), nullptr);
  EXPECT_EQ(Citations()->CitationRS()->Fields("Tag").Value().toText(), "THEIRS");
  user.clear();
  // Saved again, it now writes over what it has read.
  EXPECT_TRUE(Citations()->SaveCitation());
  EXPECT_EQ(One("select Tag from citation where Citation = 120"), "MINE");
}

// Another program (a HotSync's step) writes the database while the clerk saves: the save
// waits at most its bound, then says that another program kept the database busy and that
// nothing was saved; nothing is written, the edits stay, and the next try once the other
// program has finished saves. The wait shows itself with a Cancel after a moment (the window
// goes on painting meanwhile); a key the clerk types while it shows waits for the screen and,
// the wait stopped, is not taken, as the words say; the clerk's Escape stops the wait at once in
// words of its own. On SQLite the save waits for the
// database's write lock, on PostgreSQL for the row the other program holds, alike.
TEST_P(CitationScreenTest, ASaveWaitingForAnotherProgramIsShownBoundedCancellableAndTriedAgain) {
  const struct {
    const char* name;
    bool cancel;
    std::string words;
  } cases[] = {
      {"the bound runs out", false,
       "Another program kept the database busy for longer than 2 seconds; nothing was saved. Try again when it has "
       "finished."},
      {"the clerk cancels", true,
       "You stopped waiting for another program that kept the database busy; nothing was saved. Try again when it "
       "has finished."},
  };
  StoreCitation(12, 120, "OLD1", "2010-03-01");
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  std::shared_ptr<ado::Connection> shared = LibraryState::Current().SharedConnection;
  ASSERT_TRUE(shared);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    shared->LockTimeout = c.cancel ? 300 : 2;
    ASSERT_TRUE(ChangeMode(13, Citation(12, 120)));
    Type("cPlate", "MINE");
    // The other program holds the citation's row (on SQLite, the whole database's write lock).
    auto other = database.open();
    other->BeginTrans();
    other->Execute("update citation set Tag = Tag where Citation = 120");
    bool shown = false, typed = false;
    QTimer look;
    look.setInterval(0);
    QObject::connect(&look, &QTimer::timeout, [&] {
      QWidget* window = waitkeys::WaitingBox();
      if (!window) return;
      shown = true;
      EXPECT_TRUE(window->findChild<QLabel*>(QStringLiteral("lWaiting"))
                      ->text()
                      .startsWith(QStringLiteral("Waiting for another program (a HotSync?) that is writing the "
                                                 "database...")));
      if (!c.cancel) return;
      // A key meant for the screen while the wait shows waits for it.
      if (!typed) {
        QTest::keyClick(Box("cPlate"), Qt::Key_X);
        typed = true;
      }
      if (QuestionHearsKeys(window)) QTest::keyClick(window, Qt::Key_Escape);
    });
    look.start();
    user.Then({c.words, vbOK});
    EXPECT_FALSE(Citations()->SaveCitation());
    look.stop();
    EXPECT_TRUE(shown);
    EXPECT_EQ(typed, c.cancel);
    ASSERT_EQ(user.size(), 1u);
    EXPECT_EQ(user.shown(0).title, "While Saving...");
    EXPECT_EQ(user.shown(0).text.find("1 key typed meanwhile was not taken.") != std::string::npos, c.cancel)
        << user.shown(0).text;
    EXPECT_EQ(Box("cPlate")->text(), "MINE");
    EXPECT_EQ(waitkeys::WaitingBox(), nullptr);
    other->CommitTrans();
    EXPECT_EQ(One("select Tag from citation where Citation = 120"), "OLD1");
    user.clear();
    EXPECT_TRUE(Citations()->SaveCitation());
    EXPECT_EQ(One("select Tag from citation where Citation = 120"), "MINE");
    Exec("update citation set Tag = 'OLD1' where Citation = 120");
    ASSERT_TRUE(ChangeMode(3));
    user.clear();
  }
}

// Another program holds what a save reads first (on a server, the book table, locked whole; on
// SQLite, the database's write lock) until the wait runs out: the clerk is told once, in the
// wait's own words, and nothing is stored.
TEST_P(CitationScreenTest, ASaveWhoseRequestMeetsAHeldLockIsToldOnceInTheWaitsWords) {
  StoreCitation(12, 120, "OLD1", "2010-03-01");
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  std::shared_ptr<ado::Connection> shared = LibraryState::Current().SharedConnection;
  ASSERT_TRUE(shared);
  shared->LockTimeout = 1;
  const int32_t bound = SetDatabaseLockWait(1);
  ASSERT_TRUE(ChangeMode(13, Citation(12, 120)));
  Type("cPlate", "MINE");
  const bool sqlite = GetParam() == ado::Backend::SQLite;
  auto other = database.open();
  other->BeginTrans();
  other->Execute(sqlite ? "update citation set Tag = Tag where Citation = 120"
                        : "lock table book in access exclusive mode");
  std::vector<std::string> said;
  test::ScriptedUser::Unscripted clerk;
  clerk.box = [&](const test::ScriptedUser::Prompt& prompt) -> int32_t {
    said.push_back(prompt.text);
    // The other program has finished by the time the clerk has read the box.
    if (other->TransactionLevel() > 0) other->RollbackTrans();
    return vbOK;
  };
  user.AnswerUnscripted(clerk);
  EXPECT_FALSE(Citations()->SaveCitation());
  user.FailUnscripted();
  SetDatabaseLockWait(bound);
  if (other->TransactionLevel() > 0) other->RollbackTrans();
  // On a server the save's check of the book is what waits: a read, of which nothing is shown.
  EXPECT_EQ(said, std::vector<std::string>{ado::LockWaitRanOutWords(1, sqlite ? ado::WaitedWork::Save
                                                                              : ado::WaitedWork::Read)});
  EXPECT_EQ(One("select Tag from citation where Citation = 120"), "OLD1");
  EXPECT_EQ(Box("cPlate")->text(), "MINE");
  user.clear();
}

// Opening Enter New Citation only looks at the desktop book (whether it is full) and writes
// nothing, so it opens at once while another program (a HotSync's step) writes the database:
// no wait, no box. Only its save waits, as every save does.
TEST_P(CitationScreenTest, EnterNewCitationOpensWithoutWaitingWhileAnotherProgramWrites) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  std::shared_ptr<ado::Connection> shared = LibraryState::Current().SharedConnection;
  ASSERT_TRUE(shared);
  shared->LockTimeout = 1;
  auto other = database.open();
  other->BeginTrans();
  other->Execute("update book set HighestSeq = HighestSeq");
  EXPECT_TRUE(ChangeMode(13, kNewOnDesktop));
  EXPECT_EQ(user.size(), 0u);
  EXPECT_TRUE(Box("cPlate")->isEnabled());
  other->RollbackTrans();
}

TEST_P(CitationScreenTest, AnAmountNoMoneyColumnHoldsFailsTheSaveAndWritesNothing) {
  StoreCitation(12, 120, "OLD1", "2010-03-01");
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  const struct {
    const char* box;
    const char* text;
    const char* column;
    const char* stored;  // "" when the save fails
  } cases[] = {
      {"mSetAmount", "214748.36", "SetFineAmt", "2147483600"},
      {"mSetAmount", "214748.37", "SetFineAmt", ""},
      {"mSetAmount", "250000", "SetFineAmt", ""},
      {"mCourtAmt", "9999999", "CourtAmt", ""},
      {"mEarlyAmt", "-214748.37", "EarlyFineAmt", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.box) + " " + c.text);
    Exec("update citation set Tag = 'OLD1', SetFineAmt = 0, CourtAmt = 0, EarlyFineAmt = 0 where Citation = 120");
    ASSERT_TRUE(ChangeMode(13, Citation(12, 120)));
    Type("cPlate", "NEW1");
    Box(c.box)->setMaxLength(12);  // wide enough for every amount, whatever its Max
    Type(c.box, c.text);
    const bool saved = *c.stored != 0;
    if (!saved) user.Then({"Overflow", vbOK});
    EXPECT_EQ(Citations()->SaveCitation(), saved);
    EXPECT_EQ(user.remaining(), 0u);
    const std::string column = c.column;
    EXPECT_EQ(One("select " + column + " from citation where Citation = 120"), saved ? c.stored : "0");
    EXPECT_EQ(One("select Tag from citation where Citation = 120"), saved ? "NEW1" : "OLD1");
    if (!saved) {
      EXPECT_EQ(user.shown(0).title, "While Saving...");
      EXPECT_TRUE(Citations()->Modified());
      user.Then({"Save changes?", vbNo});
    }
    ASSERT_TRUE(ChangeMode(3));
    EXPECT_EQ(user.remaining(), 0u);
    user.clear();
  }
}

// A check that cannot be made (the due days no 16-bit count holds, needed for an empty late
// date) fails the save in its own box, from the menu as from anywhere: nothing is written and
// the screen stays as it was.
TEST_P(CitationScreenTest, ASettingTheChecksCannotConvertFailsTheSaveInItsOwnBox) {
  const int32_t id = StoreCitation(12, 120, "OLD1", "2010-03-01");
  Exec("update config set ElementLong = 40000 where ConfigID = 103 and ElementID = 10");
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  ASSERT_TRUE(ChangeMode(13, Citation(12, 120)));
  Type("cPlate", "NEW1");
  Type("dLatePayDate", "");
  ASSERT_TRUE(CommandOn("Save"));
  user.Then({"Overflow: configuration list 103, element 10 is 40000; this setting must lie between -32768 and 32767.",
             vbOK});
  main->findChild<QAction*>(QStringLiteral("mnuEditSave"))->trigger();
  EXPECT_EQ(user.remaining(), 0u);
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(user.shown(0).title, "While Saving...");
  const std::string where = " from citation where UniqueID = " + std::to_string(id);
  EXPECT_EQ(One("select Tag" + where), "OLD1");
  EXPECT_EQ(One("select LatePayDate" + where), "-");
  EXPECT_EQ(Box("cPlate")->text(), "NEW1");
  EXPECT_EQ(Box("dLatePayDate")->text(), "");
  EXPECT_TRUE(Citations()->Modified());
  EXPECT_TRUE(CommandOn("Save"));
  user.clear();

  // With the setting corrected the same save goes through.
  Exec("update config set ElementLong = 63 where ConfigID = 103 and ElementID = 10");
  main->findChild<QAction*>(QStringLiteral("mnuEditSave"))->trigger();
  EXPECT_EQ(user.size(), 0u);
  EXPECT_EQ(One("select Tag" + where), "NEW1");
  EXPECT_FALSE(Citations()->Modified());
}

// The void date is held to a date as every other date box: one that is no date is refused at
// the save, with the focus on it, and nothing is written.
TEST_P(CitationScreenTest, AVoidDateThatIsNoDateIsRefusedAtTheSave) {
  const int32_t id = StoreCitation(12, 120, "OLD1", "2010-03-01");
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  ASSERT_TRUE(ChangeMode(13, Citation(12, 120)));
  QApplication::setActiveWindow(main);
  Choose("cboStatus", QStringLiteral("Void"));
  ASSERT_FALSE(Control("dVoidDate")->isHidden());
  Box("dVoidDate")->setFocus();
  QTest::keyClicks(Box("dVoidDate"), QStringLiteral("02/30/2010"));
  // Leaving the box says so at once; the save says so again and goes back to it.
  user.Then({"Invalid Date", vbOK});
  user.Then({"Invalid Date", vbOK});
  EXPECT_FALSE(Citations()->SaveCitation());
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(QApplication::focusWidget(), Control("dVoidDate"));
  const std::string where = " from citation where UniqueID = " + std::to_string(id);
  EXPECT_EQ(One("select VoidDate" + where), "-");
  EXPECT_EQ(One("select Status" + where), "1");
  EXPECT_TRUE(Citations()->Modified());
  user.clear();

  // A real date is stored.
  Box("dVoidDate")->selectAll();
  QTest::keyClicks(Box("dVoidDate"), QStringLiteral("02/28/2010"));
  EXPECT_TRUE(Citations()->SaveCitation());
  EXPECT_EQ(user.size(), 0u);
  EXPECT_EQ(One("select VoidDate" + where), Variant::Date(DateSerial(2010, 2, 28)).toText());
}

// What the clerk did not touch is written back as it was stored, however long: a fine of
// five digits with cents, an e-mail longer than its box, a year the expiry list does not
// hold, remarks longer than the box takes.
TEST_P(CitationScreenTest, AStoredCitationShowsWholeAndSavesUnchangedWhenAnotherBoxChanges) {
  const int32_t id = StoreCitation(12, 120, "OLD1", "2010-03-01");
  const std::string mail(55, 'm');
  const std::string remarks(1200, 'r');
  const std::string name(30, 'N');
  Exec("update citation set SetFineAmt = 123456700, CourtAmt = 2147483600, OwnerEMail = '" + mail +
       "@x', TagExpire = 199507, OwnerLName = '" + name + "', Remarks = '" + remarks +
       "' where UniqueID = " + std::to_string(id));
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  ASSERT_TRUE(ChangeMode(13, Citation(12, 120)));
  EXPECT_EQ(Box("mSetAmount")->text(), "12345.67");
  EXPECT_EQ(Box("mCourtAmt")->text(), "214748.36");
  EXPECT_EQ(Box("aOwnerEmail")->text().toStdString(), mail + "@x");
  EXPECT_EQ(List("nExpYr")->currentText(), "1995");
  EXPECT_EQ(List("nExpMo")->currentText(), "7");
  EXPECT_EQ(qobject_cast<QPlainTextEdit*>(Control("sRemarks"))->toPlainText().size(), 1200);

  Box("cOwnerCity")->setFocus();
  QTest::keyClicks(Box("cOwnerCity"), QStringLiteral("springfield"));
  ASSERT_TRUE(Citations()->SaveCitation());
  EXPECT_EQ(user.size(), 0u);
  const std::string where = " from citation where UniqueID = " + std::to_string(id);
  EXPECT_EQ(One("select OwnerCity" + where), "SPRINGFIELD");
  EXPECT_EQ(One("select SetFineAmt" + where), "123456700");
  EXPECT_EQ(One("select CourtAmt" + where), "2147483600");
  EXPECT_EQ(One("select OwnerEMail" + where), mail + "@x");
  EXPECT_EQ(One("select TagExpire" + where), "199507");
  EXPECT_EQ(One("select OwnerLName" + where), name);
  EXPECT_EQ(One("select Remarks" + where), remarks);
}

// Text reaching a box from the keyboard or the clipboard: the box's limit and letter hold,
// so what is saved is what the box shows, and the database never refuses a length.
TEST_P(CitationScreenTest, TypedAndPastedTextsStopAtTheBoxAndSaveAsShown) {
  enum class Way { Typed, Pasted };
  const struct {
    const char* box;
    Way way;
    std::string text;
    const char* column;
    std::string stored;
  } cases[] = {
      {"cOwnerFName", Way::Typed, std::string(35, 'a'), "OwnerFName", "ANN" + std::string(27, 'A')},
      {"cOwnerFName", Way::Pasted, std::string(35, 'a'), "OwnerFName", "ANN"},
      {"cOwnerFName", Way::Pasted, "bo", "OwnerFName", "ANNBO"},
      {"cOwnerAddr1", Way::Typed, std::string(31, '1'), "OwnerAddr1", std::string(30, '1')},
      {"cOwnerCity", Way::Typed, std::string(40, 'c'), "OwnerCity", std::string(30, 'C')},
      {"cDLNo", Way::Typed, std::string(55, 'd'), "OwnerDriverLicense", std::string(50, 'D')},
      {"aOwnerEmail", Way::Pasted, std::string(51, 'e'), "OwnerEMail", ""},
      {"mSetAmount", Way::Typed, "214748.36", "SetFineAmt", "2147483600"},
      {"mSetAmount", Way::Pasted, "-50", "SetFineAmt", "350000"},
      {"mSetAmount", Way::Pasted, "12345.67", "SetFineAmt", "123456700"},
  };
  const int32_t id = StoreCitation(12, 120, "OLD1", "2010-03-01");
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.box) + (c.way == Way::Typed ? " typed " : " pasted ") + c.text);
    Exec("update citation set OwnerFName = 'ANN', OwnerAddr1 = NULL, OwnerCity = NULL, OwnerDriverLicense = NULL,"
         " OwnerEMail = NULL, SetFineAmt = 350000 where UniqueID = " + std::to_string(id));
    ASSERT_TRUE(ChangeMode(13, Citation(12, 120)));
    QLineEdit* box = Box(c.box);
    box->setFocus();
    // An amount is typed over the one shown; a text goes on at its end.
    if (std::string(c.box) == "mSetAmount") box->selectAll();
    else box->end(false);
    if (c.way == Way::Typed) {
      QTest::keyClicks(box, QString::fromStdString(c.text));
    } else {
      QApplication::clipboard()->setText(QString::fromStdString(c.text));
      box->paste();
    }
    Box("cPlate")->setFocus();
    ASSERT_TRUE(Citations()->SaveCitation());
    EXPECT_EQ(user.size(), 0u);
    EXPECT_EQ(One(std::string("select ") + c.column + " from citation where UniqueID = " + std::to_string(id)),
              c.stored);
    ASSERT_TRUE(ChangeMode(3));
    user.clear();
  }
}

TEST_P(CitationScreenTest, ChoosingAnOrdinanceOfTenThousandOrMoreWithCentsTakesItsAmountsWhole) {
  Exec("insert into ordinance (OrdinanceNo, Descr, OrdinancePrint, SetAmt, EarlyAmt, CourtAmt, FineAllocGroup,"
       " CourtAllocGroup, DeletedRecord) values ('10.9', 'Big fine', 'Big', 1000005000, 123456700, 2147483600,"
       " 'PAYCASH', 'PAYCHECK', 0)");
  const int32_t id = StoreCitation(12, 120, "OLD1", "2010-03-01");
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  ASSERT_TRUE(ChangeMode(13, Citation(12, 120)));
  Choose("cboOrdinance", QStringLiteral("Big fine"));
  EXPECT_EQ(Box("mSetAmount")->text(), "100000.50");
  EXPECT_EQ(Box("mEarlyAmt")->text(), "12345.67");
  ASSERT_TRUE(Citations()->SaveCitation());
  const std::string where = " from citation where UniqueID = " + std::to_string(id);
  EXPECT_EQ(One("select SetFineAmt" + where), "1000005000");
  EXPECT_EQ(One("select EarlyFineAmt" + where), "123456700");
}

// Two desks number new citations on one book at once: this screen, and a second desk on a
// thread of its own (a broker of its own) that has taken its number and not yet committed.
// The screen's save waits for the other desk's commit and takes the next number.
TEST_P(CitationScreenTest, TwoDesksSavingAtOnceGetTwoNumbers) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  ASSERT_TRUE(ChangeMode(13, kNewOnDesktop));
  FillRequired();

  std::atomic<bool> holding{false}, release{false};
  std::atomic<int32_t> otherNumber{0};
  std::string otherFailure;
  const std::string connection = database.connectionString();
  const bool postgres = GetParam() == ado::Backend::PostgreSQL;
  std::thread otherDesk([&] {
    try {
      std::shared_ptr<Broker> desk = Broker::Create();
      if (desk->Request(bkrDB_Open, {Variant(connection)}).TypeName() != "Connection") throw std::runtime_error("open");
      {
        BrokerTransaction transaction(*desk);
        const Variant next = desk->Request(bkrBook_NextSeq, {Variant(12)});
        otherNumber = static_cast<int32_t>(Val(next.as<ObjVal>()->DefaultValue()));
        desk->Request(bkrDB_Query, {Variant("insert into citation (Book, Citation, BookType, Tag) values (12, " +
                                            std::to_string(otherNumber.load()) + ", 1, 'DESK2')")});
        holding = true;
        while (!release) std::this_thread::yield();
        transaction.Commit();
      }
    } catch (const std::exception& e) {
      otherFailure = e.what();
      holding = true;
    }
    LibraryState::Release();
  });
  while (!holding) std::this_thread::yield();
  ASSERT_EQ(otherFailure, "");
  EXPECT_EQ(otherNumber.load(), 100);

  // The other desk lets go once this desk's save waits on the book row (PostgreSQL), or
  // straight away (SQLite, where the first desk holds the database's write lock throughout).
  std::thread watcher([&] {
    if (postgres) {
      auto probe = database.open();
      for (;;) {
        auto rs = ado::Recordset::Create();
        rs->Open("select count(*) from pg_stat_activity where wait_event_type = 'Lock'", probe, ado::adOpenStatic,
                 ado::adLockReadOnly);
        if (rs->Fields(0).Value().toLong() > 0) break;
        std::this_thread::yield();
      }
    }
    release = true;
  });
  const bool saved = Citations()->SaveCitation();
  watcher.join();
  otherDesk.join();
  EXPECT_TRUE(saved);
  EXPECT_EQ(Box("nSeq")->text(), "101");
  EXPECT_EQ(One("select Tag from citation where Book = 12 and Citation = 100"), "DESK2");
  EXPECT_EQ(One("select Tag from citation where Book = 12 and Citation = 101"), "ABC123");
  EXPECT_EQ(One("select count(*) from citation"), "2");
}

// Presses a key on the widget that has the focus, as the clerk does.
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* at = QApplication::focusWidget();
  ASSERT_NE(at, nullptr);
  QTest::keyClick(at, key, modifiers);
}

// A trial request date belongs to one owner's request: "New", from the Edit menu's key or from
// the Operation menu's item, starts a citation without it, and the next citation saved stores
// none; the agency, officer and location stay.
TEST_P(CitationScreenTest, NewClearsTheTrialRequestDateAndKeepsTheAgencyOfficerAndLocation) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  ASSERT_TRUE(ChangeMode(13, kNewOnDesktop));
  ActivateForKeys(main);
  FillRequired();
  Choose("cboLocation", QStringLiteral("MAIN"));
  Choose("cboStatus", QStringLiteral("Trial Requested"));
  Box("dTrialRequest")->setFocus();
  QTest::keyClicks(Box("dTrialRequest"), QStringLiteral("12/20/2026"));
  Press(Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(Box("nSeq")->text(), "100");
  EXPECT_EQ(One("select TrialRequestDate from citation where Citation = 100").substr(0, 10), "12/20/2026");

  Press(Qt::Key_N, Qt::ControlModifier);
  ASSERT_EQ(Box("nSeq")->text(), "[NEW]");
  EXPECT_EQ(List("cboStatus")->currentText(), "Outstanding");
  EXPECT_EQ(Box("dTrialRequest")->text(), "");
  EXPECT_EQ(List("cboAgency")->currentText(), "CITY: City Police");
  EXPECT_EQ(List("cboOfficer")->currentText(), "Adams, Ann B");
  EXPECT_EQ(List("cboLocation")->currentText(), "MAIN: Main St");
  Choose("cboOrdinance", QStringLiteral("Expired meter"));
  Box("cPlate")->setFocus();
  QTest::keyClicks(Box("cPlate"), QStringLiteral("XYZ9"));
  Box("dCitDate")->setFocus();
  QTest::keyClicks(Box("dCitDate"), QStringLiteral("3/2/2010"));
  Press(Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(Box("nSeq")->text(), "101");
  EXPECT_EQ(One("select coalesce(Tag, '') || '|' || Status from citation where Citation = 101"), "XYZ9|1");
  EXPECT_EQ(One("select TrialRequestDate from citation where Citation = 101"), "-");

  // The Operation menu's new citation after a trial request was shown.
  ASSERT_TRUE(ChangeMode(13, Citation(12, 100)));
  ASSERT_EQ(Box("dTrialRequest")->text(), "12/20/2026");
  ASSERT_TRUE(ChangeMode(3));
  ASSERT_TRUE(ChangeMode(13, kNewOnDesktop));
  EXPECT_EQ(Box("nSeq")->text(), "[NEW]");
  EXPECT_EQ(Box("dTrialRequest")->text(), "");
}

// A copied spreadsheet cell pasted into the plate and the owner's name, then Ctrl+S: the
// columns hold one line each, as the clerk could have typed it.
TEST_P(CitationScreenTest, PastedLineBreaksAndTabsAreNeverStored) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  ASSERT_TRUE(ChangeMode(13, kNewOnDesktop));
  ActivateForKeys(main);
  FillRequired();
  const struct {
    const char* box;
    const char* clip;
  } pastes[] = {{"cPlate", "ab\r\ncd\tef"},       {"cOwnerLName", "ab\r\ncd\tef\r\n"},
                {"cOwnerAddr1", "12 Elm St\r\n"},  {"aOwnerEmail", "ann@example.org\r\n"},
                {"cDLNo", "D12\t345\n"}};
  for (const auto& p : pastes) {
    Box(p.box)->setFocus();
    Box(p.box)->selectAll();
    QApplication::clipboard()->setText(QString::fromLatin1(p.clip));
    Press(Qt::Key_V, Qt::ControlModifier);
  }
  Press(Qt::Key_S, Qt::ControlModifier);
  ASSERT_EQ(Box("nSeq")->text(), "100");
  EXPECT_EQ(One("select Tag || '|' || OwnerLName || '|' || OwnerAddr1 || '|' || OwnerEMail || '|' || "
                "OwnerDriverLicense from citation where Citation = 100"),
            "AB CD EF|AB CD EF|12 ELM ST|ann@example.org|D12 345");

  // The same cell pasted into the lookup's owner box finds the citation.
  ASSERT_TRUE(ChangeMode(11));
  auto* owner = Modes().GetModeForm(11)->findChild<QLineEdit*>(QStringLiteral("cOwner"));
  ASSERT_NE(owner, nullptr);
  owner->setFocus();
  QApplication::clipboard()->setText(QStringLiteral("ab\r\ncd\tef\r\n"));
  Press(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(owner->text(), "AB CD EF");
  Press(Qt::Key_A, Qt::AltModifier);
  auto* results = Modes().GetModeForm(11)->findChild<QTreeWidget*>(QStringLiteral("lvCitations"));
  ASSERT_NE(results, nullptr);
  EXPECT_EQ(results->topLevelItemCount(), 1);
}

TARNWICK_SCREEN_BACKENDS(CitationScreenTest);

}  // namespace
}  // namespace tw::test
