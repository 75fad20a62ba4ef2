// The docket line screen (mode 23) on each backend: the lines and their dispositions, the
// panel by disposition and its save, and the docket defaulted and posted.
#include <functional>
#include <string>
#include <vector>

#include <QComboBox>
#include <QPlainTextEdit>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "broker/DatabaseLockWait.h"
#include "broker/LibraryState.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "common/MessageBox.h"
#include "desktop/docket/DocketCitationView.h"
#include "desktop/docket/DocketScreens.h"
#include "desktop/docket/frmDKDetail.h"
#include "desktop/docket/frmDKDocket.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/frmMain.h"
#include "desktop/shell/clsPrtAssign.h"
#include "desktop/shell/core/Registry.h"
#include "desktop/shell/core/clsGlobals.h"
#include "reports/engine/IReport.h"
#include "reports/engine/OutputDevices.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "desktop/citations/tests/WaitKeys.h"
#include "desktop/docket/tests/DocketScreenTest.h"
#include "desktop/shell/ListHelpers.h"
#include "ui/QuestionGuard.h"
#include "testsupport/FocusWalk.h"

namespace tw::test {
namespace {

// Fixture for the docket line screen, mode 23. Each helper finds a widget by its object name under
// that screen, so the tests depend on the names the screen gives its widgets.
class DocketLineScreenTest : public DocketScreenTest {
 protected:
  frmDKDetail* Lines() const { return Screen<frmDKDetail>(23); }
  template <class W>
  W* Child(const char* name) const {
    // findChild searches the whole widget tree by default, so widgets nested inside panels such as
    // picDetail are found as well; if several share a name, the first match is returned.
    return Lines()->findChild<W*>(QLatin1String(name));
  }
  // The tests read column 0 as the padded line number, column 8 as the disposition description and
  // column 9 as the letter mark.
  QTreeWidget* List() const { return Child<QTreeWidget>("lvDetail"); }
  QLineEdit* Box(const char* name) const { return Child<QLineEdit>(name); }

  /// A docket with one line per code given ("" for none), each on a citation awaiting its hearing.
  int32_t AddDocket(std::vector<const char*> codes, const Variant& time = Variant(930)) {
    const int32_t ordinance = Add("ordinance", {{"OrdinanceNo", Variant("10.1")}}, "UniqueID");
    const int32_t docket =
        Add("Docket", {{"CourtDate", Day(2024, 3, 20)}, {"DocketStatus", Variant("O")}, {"CourtTime", time}},
            "DocketNo");
    int32_t line = 0;
    for (const char* code : codes) {
      const int32_t citation = Add("citation",
                                   {{"Status", Variant(eTicketTrialRequested)}, {"Archived", Variant(0)},
                                    {"OrdinanceID", Variant(ordinance)}, {"OwnerLName", Variant("SMITH")}},
                                   "UniqueID");
      // Amounts are stored scaled by 10000: 500000 shows as 50.00 and 250000 as 25.00, so every
      // line's original and revised totals read 75.00.
      Add("DocketDetail", {{"DocketNo", Variant(docket)},
                           {"DocketLine", Variant(++line)},
                           {"CitationUnique", Variant(citation)},
                           {"LineStatus", *code ? Variant(code) : Variant::Null()},
                           {"OriginalFineAmt", Variant(500000)},
                           {"OriginalCourtCharges", Variant(250000)},
                           {"RevisedFineAmt", Variant(500000)},
                           {"RevisedCourtCharges", Variant(250000)},
                           {"LetterPrinted", Variant(line % 2)}});
    }
    return docket;
  }
  // Reads the first field of every row in query order, mapping Null to "<null>", so stored values
  // can be compared as plain string vectors.
  std::vector<std::string> Column(const std::string& sql) {
    auto rs = ado::Recordset::Create();
    rs->Open(sql, db(), ado::adOpenStatic, ado::adLockReadOnly);
    std::vector<std::string> values;
    for (; !rs->Eof(); rs->MoveNext()) {
      const Variant value = rs->Fields(0).Value();
      values.push_back(value.isNull() ? "<null>" : value.toText());
    }
    return values;
  }
  // Collects one column's text from every top-level row of the line list, in display order.
  std::vector<std::string> ListColumn(int column) const {
    std::vector<std::string> texts;
    for (int i = 0; i < List()->topLevelItemCount(); ++i)
      texts.push_back(List()->topLevelItem(i)->text(column).toStdString());
    return texts;
  }
  // ASSERT_* inside a void helper only returns from the helper, so callers wrap it in
  // ASSERT_NO_FATAL_FAILURE to stop the test too.
  void Enter(int32_t docket) {
    ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
    ASSERT_TRUE(ChangeMode(23, Variant(docket)));
  }
  // Triggers the first toolbar action whose caption matches exactly; the return leaves the loop,
  // and reaching FAIL means no button had that caption.
  void Press(const char* caption) {
    for (QAction* action : Child<QToolBar>("Toolbar1")->actions())
      if (action->text() == QLatin1String(caption)) return action->trigger();
    FAIL() << "no button " << caption;
  }
};

// The two functions are checked without a screen. Letter dispositions are J, M, L, N and R. Any
// other code, including "O", a space, an empty string and lower-case "r", comes back as its own
// description with no letter.
TEST(DocketDisposition, DescriptionsAndLetterCodes) {
  const struct {
    const char* code;
    const char* descr;
    bool letter;
  } cases[] = {{"I", "Innocent", false}, {"J", "Innocent by Mail", true}, {"D", "Dismissed", false},
               {"E", "Dismissed w/Court Costs", false}, {"G", "Guilty", false},
               {"H", "Guilty w/Revised Fine", false}, {"M", "Guilty by Mail", true},
               {"L", "Liable by Default (Never Responded)", true},
               {"N", "Liable by Default (Failed to Appear)", true}, {"R", "Rescheduled", true},
               {"O", "O", false}, {" ", " ", false}, {"", "", false}, {"r", "r", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(DispositionDescr(QLatin1String(c.code)).toStdString(), c.descr);
    EXPECT_EQ(IsLetterDisposition(QLatin1String(c.code)), c.letter);
  }
}

TEST_P(DocketLineScreenTest, TheListShowsEachLinesDispositionAndItsLetter) {
  const int32_t docket = AddDocket({"G", "J", "O", "", "L", " "});
  ASSERT_NO_FATAL_FAILURE(Enter(docket));
  EXPECT_EQ(ListColumn(8), (std::vector<std::string>{"Guilty", "Innocent by Mail", "O", " ",
                                                     "Liable by Default (Never Responded)", " "}));
  EXPECT_EQ(ListColumn(9), (std::vector<std::string>{"--", "No", "--", "--", "Yes", "--"}));
  EXPECT_FALSE(Child<QToolBar>("Toolbar1")->isHidden());
}

TEST_P(DocketLineScreenTest, TheCaptionNamesTheDocketAndOnlyALiveDocketWithLinesHasTheToolbar) {
  // A docket with no lines at all, added directly rather than through AddDocket.
  const int32_t empty = Add("Docket", {{"CourtDate", Day(2024, 3, 20)}, {"DocketStatus", Variant("O")}}, "DocketNo");
  const int32_t closed = AddDocket({"G"});
  db()->Execute("UPDATE Docket SET DocketStatus = 'C' WHERE DocketNo = " + std::to_string(closed));
  const int32_t open = AddDocket({"G", ""});
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  const struct {
    int32_t docket;
    bool toolbar;
    size_t lines;
  } cases[] = {{empty, false, 0}, {closed, false, 1}, {open, true, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.docket);
    ASSERT_TRUE(ChangeMode(23, Variant(c.docket)));
    EXPECT_EQ(Modes().MainWindow()->windowTitle(), QStringLiteral("Docket ") + QString::number(c.docket));
    EXPECT_EQ(!Child<QToolBar>("Toolbar1")->isHidden(), c.toolbar);
    EXPECT_EQ(ListColumn(0).size(), c.lines);
    // Next must do nothing harmful when there is no line to move to.
    Lines()->NotifyMenu(QStringLiteral("Next"));  // nothing to move to on an empty docket
    // Leaving for mode 3 between cases means each case enters mode 23 afresh rather than reusing
    // the previous docket.
    ASSERT_TRUE(ChangeMode(3));
  }
  // A closed docket's lines still open and save.
  ASSERT_TRUE(ChangeMode(23, Variant(closed)));
  Lines()->ShowDocketLine(QStringLiteral("1"));
  // Combo entry 3 is stored as code "D".
  Child<QComboBox>("cboDisposition")->setCurrentIndex(3);
  EXPECT_TRUE(Lines()->SaveDocketLine());
  EXPECT_EQ(Column("SELECT LineStatus FROM DocketDetail WHERE DocketNo = " + std::to_string(closed)),
            std::vector<std::string>{"D"});
}

// Mode data that is no docket number leaves the caption, the list and the toolbar as they
// were.
TEST_P(DocketLineScreenTest, ModeDataThatIsNoNumberLeavesTheScreenAsItWas) {
  const int32_t docket = AddDocket({"G", ""});
  ASSERT_NO_FATAL_FAILURE(Enter(docket));
  const QString caption = Modes().MainWindow()->windowTitle();
  ASSERT_EQ(caption, QStringLiteral("Docket ") + QString::number(docket));
  // None of these is a docket number: text, empty, Null, and "1e12", which is written in exponent
  // form.
  for (const Variant& data : {Variant("abc"), Variant(""), Variant::Null(), Variant("1e12")}) {
    SCOPED_TRACE(data.isNull() ? std::string("Null") : data.toText());
    Lines()->SetupModeData(data);
    EXPECT_EQ(Modes().MainWindow()->windowTitle(), caption);
    // Line numbers in column 0 are right-aligned to four characters.
    EXPECT_EQ(ListColumn(0), (std::vector<std::string>{"   1", "   2"}));
    EXPECT_FALSE(Child<QToolBar>("Toolbar1")->isHidden());
  }
  // The same docket number given as text is accepted, and the caption stays as it was.
  Lines()->SetupModeData(Variant(QString::number(docket).toStdString()));  // its text is a number
  EXPECT_EQ(Modes().MainWindow()->windowTitle(), caption);
}

// The panel as the clerk meets it: the boxes that cannot be edited in the button face, Enter
// moving on from the remarks as from any box, and the citation drawn in the panel's font.
TEST_P(DocketLineScreenTest, ThePanelsBoxesLookAndMoveAsTheyShould) {
  const int32_t docket = AddDocket({"H"});
  ASSERT_NO_FATAL_FAILURE(Enter(docket));
  Lines()->ShowDocketLine(QStringLiteral("1"));
  // Each read-only amount box paints its base in the button colour, while the editable revised
  // fine box keeps a distinct base colour.
  for (const char* name : {"mOrigFineAmt", "mOrigCourtCosts", "mOrigTotalAmount", "mRevisedTotalAmt"}) {
    SCOPED_TRACE(name);
    const QPalette palette = Box(name)->palette();
    EXPECT_TRUE(Box(name)->isReadOnly());
    EXPECT_EQ(palette.color(QPalette::Active, QPalette::Base), palette.color(QPalette::Active, QPalette::Button));
  }
  const QPalette editable = Box("mRevisedFineAmount")->palette();
  EXPECT_NE(editable.color(QPalette::Active, QPalette::Base), editable.color(QPalette::Active, QPalette::Button));

  auto* remarks = Child<QPlainTextEdit>("sRemarks");
  // Both the main Return key and the keypad Enter key are checked.
  for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
    SCOPED_TRACE(key);
    remarks->setPlainText(QStringLiteral("Paid at the window"));
    remarks->moveCursor(QTextCursor::End);
    // One Enter from the end of the remarks must move focus to another widget and insert no line
    // break into the text.
    const QStringList walked = EnterWalk(remarks, 1, key);
    ASSERT_EQ(walked.size(), 1);
    EXPECT_NE(walked[0], QStringLiteral("sRemarks"));
    EXPECT_EQ(remarks->toPlainText(), QStringLiteral("Paid at the window"));
  }

  const QFont panel = Child<QWidget>("picDetail")->font();
  // The citation drawn in the panel starts with the panel widget's font family and point size.
  const rpt::DeviceFont& drawn = Lines()->CitationView().StartFont();
  EXPECT_EQ(drawn.name, panel.family().toStdString());
  EXPECT_FLOAT_EQ(drawn.size, static_cast<float>(panel.pointSizeF()));
}

TEST_P(DocketLineScreenTest, ThePanelShowsTheFieldsOfEachDisposition) {
  const int32_t docket = AddDocket({"H"});
  ASSERT_NO_FATAL_FAILURE(Enter(docket));
  // The padded text "   1", as column 0 shows it, selects the same line as "1".
  Lines()->ShowDocketLine(QStringLiteral("   1"));
  ASSERT_FALSE(Child<QWidget>("picDetail")->isHidden());
  // The line's code "H" selects combo entry 6.
  EXPECT_EQ(Child<QComboBox>("cboDisposition")->currentIndex(), 6);
  EXPECT_EQ(Box("mOrigTotalAmount")->text(), QStringLiteral("75.00"));
  EXPECT_EQ(Box("mRevisedTotalAmt")->text(), QStringLiteral("75.00"));

  const char* controls[] = {"mOrigFineAmt",       "mOrigCourtCosts",    "mOrigTotalAmount", "lOriginal", "lRevised",
                            "mRevisedFineAmount", "mRevisedCourtCosts", "mRevisedTotalAmt", "dCourtDate"};
  const struct {
    int entry;
    const char* shown;  // one mark per control above
  } cases[] = {{0, "---------"}, {1, "---------"}, {2, "---------"}, {3, "---------"}, {4, "-x-x-----"},
               {5, "xxxx-----"}, {6, "xxxxxxxx-"}, {7, "xxxx-----"}, {8, "xxxx-----"}, {9, "xxxx-----"},
               {10, "--------x"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    Child<QComboBox>("cboDisposition")->setCurrentIndex(c.entry);
    for (size_t i = 0; i < std::size(controls); ++i)
      EXPECT_EQ(!Child<QWidget>(controls[i])->isHidden(), c.shown[i] == 'x') << controls[i];
  }
}

TEST_P(DocketLineScreenTest, SavingALineWritesTheRevisedAmountsAndItsCode) {
  const int32_t docket = AddDocket({"G", "O"});
  ASSERT_NO_FATAL_FAILURE(Enter(docket));
  Lines()->ShowDocketLine(QStringLiteral("1"));
  // Entry 6 is saved as "H", Guilty with a revised fine.
  Child<QComboBox>("cboDisposition")->setCurrentIndex(6);
  Box("mRevisedFineAmount")->setText(QStringLiteral("50"));
  Box("mRevisedCourtCosts")->setText(QStringLiteral("25.5"));
  // The revised total updates as the boxes change: 50 + 25.5 = 75.50.
  EXPECT_EQ(Box("mRevisedTotalAmt")->text(), QStringLiteral("75.50"));
  ASSERT_TRUE(Lines()->SaveDocketLine());
  const std::string where = " FROM DocketDetail WHERE DocketNo = " + std::to_string(docket) + " AND DocketLine = 1";
  // Saved amounts are scaled by 10000: 50 becomes 500000 and 25.5 becomes 255000, while the
  // original fine stays as it was.
  EXPECT_EQ(Column("SELECT RevisedFineAmt" + where), std::vector<std::string>{"500000"});
  EXPECT_EQ(Column("SELECT RevisedCourtCharges" + where), std::vector<std::string>{"255000"});
  EXPECT_EQ(Column("SELECT OriginalFineAmt" + where), std::vector<std::string>{"500000"});
  EXPECT_EQ(Column("SELECT LineStatus" + where), std::vector<std::string>{"H"});
  // After the save, the list row shows the new description without the screen being entered again.
  EXPECT_EQ(ListColumn(8)[0], "Guilty w/Revised Fine");

  // An "O" line chooses no entry and keeps its "O" when saved, never none in its place; an
  // amount no column holds is refused.
  Lines()->ShowDocketLine(QStringLiteral("2"));
  EXPECT_EQ(Child<QComboBox>("cboDisposition")->currentIndex(), -1);
  // The value is entered as whole currency; the save shows the message, returns false and leaves
  // the line unsaved.
  Box("mRevisedFineAmount")->setText(QStringLiteral("999999999"));
  user.Then({"The Revised Fine amount is too large", vbOK});
  EXPECT_FALSE(Lines()->SaveDocketLine());
  EXPECT_EQ(user.remaining(), 0u);
  Box("mRevisedFineAmount")->setText(QStringLiteral("1"));
  ASSERT_TRUE(Lines()->SaveDocketLine());
  EXPECT_EQ(Column("SELECT LineStatus FROM DocketDetail WHERE DocketNo = " + std::to_string(docket) +
                   " AND DocketLine = 2"),
            std::vector<std::string>{"O"});
  EXPECT_EQ(ListColumn(8)[1], "O");
}

TEST_P(DocketLineScreenTest, ARefusedLineSaveLeavesNothingPendingForTheNextLine) {
  // Both lines start with no disposition, and the trigger makes the database itself refuse the
  // update.
  const int32_t docket = AddDocket({"", ""});
  // The database refuses a remark that says so.
  if (GetParam() == ado::Backend::SQLite) {
    db()->Execute(
        "CREATE TRIGGER refuse_remark BEFORE UPDATE ON DocketDetail WHEN NEW.Remarks = 'REFUSE' "
        "BEGIN SELECT RAISE(ABORT, 'remark refused'); END");
  } else {
    db()->Execute(
        "CREATE FUNCTION refuse_remark() RETURNS trigger AS $$ BEGIN "
        "IF NEW.Remarks = 'REFUSE' THEN RAISE EXCEPTION 'remark refused'; END IF; RETURN NEW; END $$ "
        "LANGUAGE plpgsql");
    db()->Execute(
        "CREATE TRIGGER refuse_remark BEFORE UPDATE ON DocketDetail FOR EACH ROW EXECUTE FUNCTION refuse_remark()");
  }
  ASSERT_NO_FATAL_FAILURE(Enter(docket));
  const std::string lines = "SELECT LineStatus FROM DocketDetail WHERE DocketNo = " + std::to_string(docket) +
                            " ORDER BY DocketLine";
  Lines()->ShowDocketLine(QStringLiteral("1"));
  Child<QComboBox>("cboDisposition")->setCurrentIndex(4);  // G
  auto* remarks = Lines()->findChild<QPlainTextEdit*>(QStringLiteral("sRemarks"));
  remarks->setPlainText(QStringLiteral("REFUSE"));
  user.Then({"remark refused", vbOK});
  // The failed save shows the database's message, keeps the remark in the box and writes nothing,
  // so both lines stay Null.
  EXPECT_FALSE(Lines()->SaveDocketLine());
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(remarks->toPlainText(), QStringLiteral("REFUSE"));
  EXPECT_EQ(Column(lines), (std::vector<std::string>{"<null>", "<null>"}));

  // The clerk leaves the line unsaved; Default Rest then writes only its own code.
  user.Then({"Save changes?", vbNo});
  // Answering No discards the pending edit and still lets the screen move on, so the following
  // Default Rest does not carry the refused remark into the database.
  EXPECT_TRUE(Lines()->QuerySaveDocketLine());
  user.Then({"2 Detail lines updated", vbOK});
  Press("Default Rest");
  EXPECT_EQ(user.remaining(), 0u);
  // Default Rest fills both Null lines with "L" and leaves Remarks Null.
  EXPECT_EQ(Column(lines), (std::vector<std::string>{"L", "L"}));
  EXPECT_EQ(Column("SELECT Remarks FROM DocketDetail WHERE DocketNo = " + std::to_string(docket) +
                   " ORDER BY DocketLine"),
            (std::vector<std::string>{"<null>", "<null>"}));
}

TEST_P(DocketLineScreenTest, DefaultThenPostClosesTheDocketAndARefusedPostStays) {
  const int32_t docket = AddDocket({"G", "", "O", "", "D"});
  ASSERT_NO_FATAL_FAILURE(Enter(docket));
  const std::string lines = "SELECT LineStatus FROM DocketDetail WHERE DocketNo = " + std::to_string(docket) +
                            " ORDER BY DocketLine";

  user.Then({"At least one line does not have the disposition specified (see line # 2)", vbOK});
  Press("Post Docket");
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(Modes().CurrentMode(), 23);

  user.Then({"2 Detail lines updated", vbOK});
  Press("Default Rest");
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(Column(lines), (std::vector<std::string>{"G", "L", "O", "L", "D"}));
  // A second Default Rest finds no line to change and reports zero.
  user.Then({"0 Detail lines updated", vbOK});
  Press("Default Rest");

  Press("Post Docket");
  // A successful post closes the docket and returns to the docket list, mode 22.
  EXPECT_EQ(Modes().CurrentMode(), 22);
  EXPECT_EQ(Column("SELECT DocketStatus FROM Docket WHERE DocketNo = " + std::to_string(docket)),
            std::vector<std::string>{"C"});
  auto* choice = Screen<frmDKDocket>(22)->findChild<QComboBox*>(QStringLiteral("cboDocket"));
  // With entry 2 chosen in the docket list's combo and the choice applied, the list shows exactly
  // the posted docket.
  choice->setCurrentIndex(2);
  Screen<frmDKDocket>(22)->ListChoiceClicked();
  auto* list = Screen<frmDKDocket>(22)->findChild<QTreeWidget*>(QStringLiteral("lvDocket"));
  ASSERT_EQ(list->topLevelItemCount(), 1);
  EXPECT_EQ(list->topLevelItem(0)->text(0).trimmed().toStdString(), std::to_string(docket));
}

TEST_P(DocketLineScreenTest, APostTheBrokerRefusesKeepsTheScreen) {
  // With no court time the broker refuses the post; the screen stays in mode 23 and the docket
  // stays open.
  const int32_t docket = AddDocket({"G"}, Variant::Null());  // no court time: the post is refused
  ASSERT_NO_FATAL_FAILURE(Enter(docket));
  user.Then({"Docket " + std::to_string(docket) + " has no court time; nothing was posted.", vbOK});
  Press("Post Docket");
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(Modes().CurrentMode(), 23);
  EXPECT_EQ(Column("SELECT DocketStatus FROM Docket WHERE DocketNo = " + std::to_string(docket)),
            std::vector<std::string>{"O"});
}

// The work of Post Docket and Default Rest is stored before the screen goes on: a line's
// edits are asked about, the list of dockets or of lines is read. Another program takes the
// database while the box in between shows (on a server, a table locked whole), and the step that
// follows waits until its wait runs out or the clerk stops it (Escape in the wait's box). Its one
// box says what is stored and what the step left undone, never that nothing was saved; a read
// offers Retry, which reads once the other program has finished. On SQLite a read never waits
// for a writer: only the line's save meets the lock there.
TEST_P(DocketLineScreenTest, AWaitAfterAPostOrADefaultSaysWhatIsStored) {
  const bool sqlite = GetParam() == ado::Backend::SQLite;
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  // The shared connection is the one the screen uses; its LockTimeout is set for each case further
  // down.
  std::shared_ptr<ado::Connection> shared = LibraryState::Current().SharedConnection;
  ASSERT_TRUE(shared);
  // SetDatabaseLockWait returns the previous bound, which is restored when the test ends.
  const int32_t bound = SetDatabaseLockWait(1);
  const std::string ranOut = "Another program kept the database busy for longer than 1 second";
  const std::string stopped = "You stopped waiting for another program that kept the database busy";
  enum class Step { PostThenList, PostThenLine, DefaultThenList };
  const struct {
    const char* name;
    Step step;
    bool stop;
    int32_t again;  // the answer to the wait's box
  } cases[] = {
      {"post, the list's wait runs out, Retry", Step::PostThenList, false, vbRetry},
      {"post, the list's wait runs out, Cancel", Step::PostThenList, false, vbCancel},
      {"post, the clerk stops the list's wait, Retry", Step::PostThenList, true, vbRetry},
      {"post, the line's save waits in vain", Step::PostThenLine, false, vbOK},
      {"post, the clerk stops the line's save", Step::PostThenLine, true, vbOK},
      {"default, the list's wait runs out, Retry", Step::DefaultThenList, false, vbRetry},
      {"default, the clerk stops the list's wait, Cancel", Step::DefaultThenList, true, vbCancel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the line-save case runs on SQLite.
    if (sqlite && c.step != Step::PostThenLine) continue;
    // A wait the clerk stops would otherwise last far longer than the test.
    shared->LockTimeout = c.stop ? 300 : 1;
    // The default case needs two blank lines so that its count box reads "2 Detail lines updated".
    const int32_t docket = AddDocket(c.step == Step::DefaultThenList ? std::vector<const char*>{"G", "", ""}
                                                                      : std::vector<const char*>{"G"});
    const std::string number = std::to_string(docket);
    ASSERT_TRUE(ChangeMode(23, Variant(docket)));
    if (c.step != Step::DefaultThenList) {
      // An edit of the line is pending when Post Docket is pressed.
      Lines()->ShowDocketLine(QStringLiteral("1"));
      Child<QPlainTextEdit>("sRemarks")->setPlainText(QStringLiteral("HEARD"));
    }
    // A second, independent connection stands in for the other program holding the lock.
    auto other = database.open();
    std::string question, words, title;
    switch (c.step) {
      case Step::PostThenList:
        question = "Save changes?";
        words = "docket " + number + " is posted, but the list of dockets was not read.\r\nRetry reads it now; "
                "Cancel leaves it unread.";
        title = "Post Docket";
        break;
      case Step::PostThenLine:
        question = "Save changes?";
        words = "docket " + number + " is posted, but your changes to line 1 were not saved.";
        break;
      case Step::DefaultThenList:
        question = "2 Detail lines updated";
        words = "2 lines are defaulted to Liable by Default (Never Responded), but the list of docket lines was "
                "not read again.\r\nRetry reads it now; Cancel leaves it unread.";
        title = "Default Rest";
        break;
    }
    words = (c.stop ? stopped : ranOut) + "; " + words;
    std::vector<test::ScriptedUser::Prompt> said;
    test::ScriptedUser::Unscripted clerk;
    // For the first box, the other connection opens a transaction and takes a lock before the
    // clerk answers. Every later box (the wait's report) finds the lock released and is answered
    // with the case's choice, so a Retry can read at once.
    clerk.box = [&](const test::ScriptedUser::Prompt& prompt) -> int32_t {
      said.push_back(prompt);
      if (prompt.text == question) {
        // The other program takes the database while the box shows.
        other->BeginTrans();
        // On SQLite an update that changes nothing still takes the write lock; on the server an
        // exclusive lock on DocketDetail blocks the line's save.
        if (c.step == Step::PostThenLine)
          other->Execute(sqlite ? "update Docket set DocketStatus = DocketStatus"
                                : "lock table DocketDetail in exclusive mode");
        else
          other->Execute(c.step == Step::PostThenList ? "lock table Docket in access exclusive mode"
                                                      : "lock table DocketDetail in access exclusive mode");
        // Yes makes the pending line save run into the lock; No skips the save so the next step is
        // the list read; OK answers the default's count box.
        return c.step == Step::PostThenLine ? vbYes : c.step == Step::PostThenList ? vbNo : vbOK;
      }
      // It has finished by the time the clerk answers.
      if (other->TransactionLevel() > 0) other->RollbackTrans();
      return c.again;
    };
    bool shown = false;
    // A zero-interval timer fires on every pass of the event loop, so it finds the wait box while
    // Press is still blocked inside the step.
    QTimer look;
    look.setInterval(0);
    QObject::connect(&look, &QTimer::timeout, [&] {
      QWidget* window = waitkeys::WaitingBox();
      if (!window) return;
      shown = true;
      // Escape is only sent once the wait box listens for keys; otherwise the key would be lost.
      if (c.stop && QuestionHearsKeys(window)) QTest::keyClick(window, Qt::Key_Escape);
    });
    look.start();
    // Boxes outside the script go to the clerk callback during the press, and fail the test again
    // afterwards.
    user.AnswerUnscripted(clerk);
    Press(c.step == Step::DefaultThenList ? "Default Rest" : "Post Docket");
    user.FailUnscripted();
    look.stop();
    // Releases the lock if no later box already rolled it back, so the next case starts with the
    // database free.
    if (other->TransactionLevel() > 0) other->RollbackTrans();
    if (c.stop) {
      EXPECT_TRUE(shown);
    }
    // Exactly two boxes are expected: the step's own question, then one message combining the
    // wait's cause with what was stored.
    ASSERT_EQ(said.size(), 2u) << (said.empty() ? std::string() : said.back().text);
    EXPECT_EQ(said[0].text, question);
    EXPECT_EQ(said[1].text, words);
    EXPECT_EQ(said[1].title, title);
    const std::string where = " FROM DocketDetail WHERE DocketNo = " + number + " ORDER BY DocketLine";
    if (c.step == Step::DefaultThenList) {
      // The default's update is stored even though the list was not read again.
      EXPECT_EQ(Column("SELECT LineStatus" + where), (std::vector<std::string>{"G", "L", "L"}));
      EXPECT_EQ(Modes().CurrentMode(), 23);
      if (c.again == vbRetry) {
        EXPECT_EQ(ListColumn(8), (std::vector<std::string>{"Guilty", "Liable by Default (Never Responded)",
                                                           "Liable by Default (Never Responded)"}));
      } else {
        // After Cancel the list stays empty and carries words saying it was not read.
        EXPECT_EQ(List()->topLevelItemCount(), 0);
        EXPECT_NE(ListNotReadWords(*List()).toStdString(), "");
      }
      continue;
    }
    EXPECT_EQ(Column("SELECT DocketStatus FROM Docket WHERE DocketNo = " + number), std::vector<std::string>{"C"});
    if (c.step == Step::PostThenLine) {
      // The screen stays with the edits, and offers no second post.
      EXPECT_EQ(Column("SELECT Remarks" + where), std::vector<std::string>{"<null>"});
      EXPECT_EQ(Modes().CurrentMode(), 23);
      EXPECT_TRUE(Child<QToolBar>("Toolbar1")->isHidden());
      // Leaving the screen asks about the unsaved edit again, and No lets the mode change go
      // through.
      user.Then({"Save changes?", vbNo});
      ASSERT_TRUE(ChangeMode(22));
      EXPECT_EQ(user.remaining(), 0u);
      continue;
    }
    EXPECT_EQ(Modes().CurrentMode(), 22);
    auto* list = Screen<frmDKDocket>(22)->findChild<QTreeWidget*>(QStringLiteral("lvDocket"));
    // The docket list carries not-read words only when the clerk chose Cancel.
    EXPECT_EQ(ListNotReadWords(*list).isEmpty(), c.again == vbRetry);
  }
  SetDatabaseLockWait(bound);
}

TEST_P(DocketLineScreenTest, ADefaultWhoseThirdUpdateFailsChangesNoLine) {
  const int32_t docket = AddDocket({"", "", "", ""});
  // The database refuses the third line's default.
  if (GetParam() == ado::Backend::SQLite) {
    db()->Execute(
        "CREATE TRIGGER refuse_third BEFORE UPDATE ON DocketDetail WHEN NEW.DocketLine = 3 "
        "BEGIN SELECT RAISE(ABORT, 'line 3 refused'); END");
  } else {
    db()->Execute(
        "CREATE FUNCTION refuse_third() RETURNS trigger AS $$ BEGIN "
        "IF NEW.DocketLine = 3 THEN RAISE EXCEPTION 'line 3 refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql");
    db()->Execute(
        "CREATE TRIGGER refuse_third BEFORE UPDATE ON DocketDetail FOR EACH ROW EXECUTE FUNCTION refuse_third()");
  }
  ASSERT_NO_FATAL_FAILURE(Enter(docket));
  // The refusal shows only the database's message; no count box follows, and user.size() confirms
  // only one box was scripted.
  user.Then({"line 3 refused", vbOK});  // the failure, and no count box
  Press("Default Rest");
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(user.size(), 1u);
  EXPECT_EQ(Column("SELECT LineStatus FROM DocketDetail WHERE DocketNo = " + std::to_string(docket)),
            (std::vector<std::string>{"<null>", "<null>", "<null>", "<null>"}));
  EXPECT_EQ(ListColumn(8), (std::vector<std::string>{" ", " ", " ", " "}));
}

/// What the screen asked of the docket report, in order.
struct ReportCalls {
  std::vector<std::string> steps;
  Variant device, company, subtitle;
  std::vector<Variant> parms;
  bool preview = false;
};

// Records the order of Init, Setup and Begin and keeps their arguments; every other report call
// returns empty.
class SpyReport : public rpt::IReport {
 public:
  explicit SpyReport(ReportCalls& calls) : calls_(calls) {}
  // Records whether a broker was passed, so a missing broker shows up as a different step name.
  void Init(std::shared_ptr<Broker> broker) override { calls_.steps.push_back(broker ? "Init" : "Init without broker"); }
  void Setup(const Variant& device, const Variant& company, const Variant& subtitle, const Variant&,
             const Variant&) override {
    calls_.steps.push_back("Setup");
    calls_.device = device;
    calls_.company = company;
    calls_.subtitle = subtitle;
  }
  void PageSetup(float, float, float, float, float, float, float) override {}
  std::vector<std::string> ParmNames() override { return {}; }
  void Begin(bool preview, const std::vector<Variant>& parms) override {
    calls_.steps.push_back("Begin");
    calls_.preview = preview;
    calls_.parms = parms;
  }
  std::string Title() override { return {}; }
  std::shared_ptr<rpt::clsParameters> GetParms() override { return nullptr; }

 private:
  ReportCalls& calls_;
};

TEST_P(DocketLineScreenTest, PrintPreviewsTheDocketReportOnTheReportPrinter) {
  const int32_t docket = AddDocket({"G"});
  ASSERT_NO_FATAL_FAILURE(Enter(docket));
  // The agency name in the registry is what reaches Setup as the company.
  SetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quobel, Inc.\\Tarnwick", "AgencyName", "Tarnwick Parking");
  const std::string subtitle = broker().Vernacular(eVenCitation) + " Submitted to " + broker().Vernacular(eVenCourt);
  // Without an assigned REPORT printer the device is the system printer object; with one, the
  // device is the printer's name in upper case.
  for (const char* printer : {"", "Clerk Laser"}) {
    SCOPED_TRACE(printer);
    if (*printer) clsPrtAssign().Assign(QStringLiteral("REPORT"), QLatin1String(printer), 0, true);
    ReportCalls calls;
    // The factory captures this iteration's calls by reference, so each pass registers a fresh
    // spy.
    rpt::RegisterReport("RptDocket", [&calls] { return std::make_unique<SpyReport>(calls); });
    // Print previews the report (preview is true) and passes one parameter, the docket number.
    Lines()->NotifyMenu(QStringLiteral("Print"));
    EXPECT_EQ(calls.steps, (std::vector<std::string>{"Init", "Setup", "Begin"}));
    if (*printer) EXPECT_EQ(calls.device.toText(), QString::fromLatin1(printer).toUpper().toStdString());
    else EXPECT_TRUE(calls.device.isObject()) << "the system printer object";
    EXPECT_EQ(calls.company, Variant("Tarnwick Parking"));
    EXPECT_EQ(calls.subtitle.toText(), subtitle);
    EXPECT_TRUE(calls.preview);
    ASSERT_EQ(calls.parms.size(), 1u);
    EXPECT_EQ(calls.parms[0].toLong(), docket);
  }
  // Registers a factory that returns no report, so nothing registered still refers to the loop's
  // calls once they are gone.
  rpt::RegisterReport("RptDocket", [] { return std::unique_ptr<rpt::IReport>(); });
}

// Runs every TEST_P above once for each database backend.
TARNWICK_SCREEN_BACKENDS(DocketLineScreenTest);

}  // namespace
}  // namespace tw::test
