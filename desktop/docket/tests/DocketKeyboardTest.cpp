// The docket screens from the keyboard alone, once per backend: the header's Details,
// Reschedule and Release and every command of the line screen's toolbar are reached by Tab;
// all but defaulting and posting answer to their keys, which clash with no letter of the
// menu bar nor of the other docket screen; a docket is released, rescheduled, disposed,
// printed (letters, worksheets, the docket report), defaulted and posted without a click,
// and the list the clerk comes back to opens its row. Enter in an open menu or list is the
// menu's, and a command that comes back without acting leaves the keyboard on its button.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWindow>
#include <gtest/gtest.h>

#include "broker/LibraryState.h"
#include "common/Enums.h"
#include "common/MessageBox.h"
#include "desktop/citations/tests/WaitKeys.h"
#include "desktop/docket/frmDKDetail.h"
#include "desktop/docket/frmDKDocket.h"
#include "desktop/docket/tests/DocketScreenTest.h"
#include "desktop/shell/AccessKeys.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/frmMain.h"
#include "platform/ado/Connection.h"
#include "platform/printing/Printers.h"
#include "testsupport/FocusWalk.h"
#include "testsupport/KeyTyping.h"
#include "testsupport/ManagedDisplay.h"
#include "testsupport/StepPlayer.h"
#include "testsupport/TempDir.h"
#include "ui/InputDuringWork.h"

namespace tw::test {
namespace {


class DocketKeyboardTest : public DocketWorkTest {
 protected:
  bool Enabled(const char* menuItem) const { return main->findChild<QAction*>(QLatin1String(menuItem))->isEnabled(); }
  /// Where the keyboard is: the focused widget's name, and whether a clerk can see it.
  std::string Focus() const {
    QWidget* at = QApplication::focusWidget();
    return at && at->isVisible() ? FocusName().toStdString() : "(nothing visible)";
  }
  /// An open docket on `day` with a line per owner, each citation awaiting its hearing.
  int32_t AddDocket(const Variant& day, const char* status, std::initializer_list<const char*> owners) {
    if (ordinance_ == 0) ordinance_ = Add("ordinance", {{"OrdinanceNo", Variant("10.1")}}, "UniqueID");
    const int32_t docket =
        Add("Docket", {{"CourtDate", day}, {"CourtTime", Variant(930)}, {"DocketStatus", Variant(status)}}, "DocketNo");
    int32_t line = 0;
    for (const char* owner : owners) {
      const int32_t citation = Add("citation",
                                   {{"Status", Variant(eTicketTrialRequested)}, {"Archived", Variant(0)},
                                    {"OrdinanceID", Variant(ordinance_)}, {"OwnerLName", Variant(owner)},
                                    {"SetFineAmt", Variant(250000)}, {"CourtAmt", Variant(50000)},
                                    {"LatePayDate", Day(2024, 4, 30)}},
                                   "UniqueID");
      Add("DocketDetail", {{"DocketNo", Variant(docket)},
                           {"DocketLine", Variant(++line)},
                           {"CitationUnique", Variant(citation)},
                           {"OriginalFineAmt", Variant(250000)},
                           {"OriginalCourtCharges", Variant(50000)},
                           {"LetterPrinted", Variant(0)}});
    }
    return docket;
  }
  /// Presses `key` on a drop-down button and, once its menu shows (it runs a loop of its own
  /// until closed), `entry` in that menu; fails when no menu showed.
  void PressIntoMenu(const char* key, const char* entry) {
    WithMenu(key, [entry = QString::fromLatin1(entry)](QMenu&) { PressKeys(entry); });
  }
  /// Presses `key`, which opens a menu, and runs `inside` once the menu shows; a menu still
  /// open after it is closed. Fails when no menu showed.
  void WithMenu(const char* key, const std::function<void(QMenu&)>& inside) {
    auto shown = std::make_shared<bool>(false);
    QTimer::singleShot(0, qApp, [shown, inside] {
      QPointer<QMenu> menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      *shown = true;
      inside(*menu);
      if (menu && menu->isVisible()) menu->close();
    });
    EXPECT_EQ(PressKeys(QLatin1String(key)), QStringList());
    QCoreApplication::processEvents();
    EXPECT_TRUE(*shown) << key << " opens no menu";
    // The offscreen platform gives the window back no activation when a menu closes, as a
    // window system does.
    ActivateForKeys(main);
  }
  /// The access letters of a screen's buttons.
  static QString Letters(QWidget* screen) {
    QString letters;
    for (auto* button : screen->findChildren<QAbstractButton*>()) letters += AccessLetter(button->text());
    return letters;
  }
  void Press(const char* keys) { EXPECT_EQ(PressKeys(QString::fromUtf8(keys)), QStringList()) << keys; }
  /// Presses a run of keys as a clerk does, also when one of them opens a menu that runs a
  /// loop of its own: the keys after it then go to the menu (and on, once it closes).
  void PressRun(QStringList keys) {
    if (keys.isEmpty()) return;
    const QString first = keys.takeFirst();
    auto rest = std::make_shared<QStringList>(keys);
    QTimer::singleShot(0, qApp, [this, rest] {
      if (!QApplication::activePopupWidget() || rest->isEmpty()) return;
      PressRun(std::exchange(*rest, {}));
    });
    EXPECT_TRUE(PressKey(first)) << first.toStdString();
    QCoreApplication::processEvents();
    PressRun(std::exchange(*rest, {}));
  }
  std::string Undisposed(int32_t docket) {
    return One("SELECT count(*) FROM DocketDetail WHERE LineStatus IS NULL AND DocketNo = " + std::to_string(docket));
  }

  TempDir folder;
  int32_t ordinance_ = 0;
};

TEST_P(DocketKeyboardTest, TheHeadersCommandsAreReachedByTabAndAnswerToTheirKeys) {
  const int32_t fresh = AddDocket(Day(2024, 4, 2), "N", {"ADAMS"});
  const int32_t open = AddDocket(Day(2024, 3, 20), "O", {"BAKER"});
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  ActivateForKeys(main);
  Press("Alt+D");
  ASSERT_EQ(Modes().CurrentMode(), 22);
  EXPECT_EQ(AccessKeyClashes(Dockets(), QLatin1String(kMenuBarLetters)).join(u'\n').toStdString(), "");

  // The new docket is listed and drawn selected: Open is on, and Enter on the list opens it.
  auto* list = In<QTreeWidget>(Dockets(), "lvDocket");
  ASSERT_NE(list->currentItem(), nullptr);
  EXPECT_TRUE(list->currentItem()->isSelected());
  EXPECT_TRUE(Enabled("mnuEditOpen"));
  list->setFocus();
  Press("Enter");
  EXPECT_EQ(In<QLineEdit>(Dockets(), "nCode")->text().toStdString(), std::to_string(fresh));
  EXPECT_EQ(TabWalk(list, 4), (QStringList{"btnDetails", "btnRelease", "dCourtDate", "btnCourtDate"}));
  // Enter alone never presses them: it walks round the header's boxes, the last back to the
  // first.
  EXPECT_EQ(EnterWalk(In<QLineEdit>(Dockets(), "cCourtTime"), 7, Qt::Key_Return),
            (QStringList{"cRoom", "cJudge", "dRescheduleDate", "nRescheduleDocket", "dCourtDate", "cCourtTime",
                         "cRoom"}));

  // Released with Alt+L; the new list is empty now, and the list choice holds the keyboard.
  list->setFocus();
  user.Then({"Docket " + std::to_string(fresh) + " now open", vbOK});
  Press("Alt+L");
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(One("SELECT DocketStatus FROM Docket WHERE DocketNo = " + std::to_string(fresh)), "O");
  EXPECT_EQ(Focus(), "cboDocket");

  // Down chooses the open dockets; the earlier one opens, Alt+R moves it to another day.
  Press("Down");
  ASSERT_EQ(list->topLevelItemCount(), 2);
  EXPECT_TRUE(Enabled("mnuEditOpen"));
  EXPECT_EQ(Focus(), "lvDocket");
  Press("Enter");
  EXPECT_EQ(In<QLineEdit>(Dockets(), "nCode")->text().toStdString(), std::to_string(open));
  EXPECT_EQ(TabWalk(list, 3), (QStringList{"btnDetails", "btnReschedule", "dCourtDate"}));
  const int32_t moved = fresh + 2;
  user.Then({"New Court Date", QDate(2024, 4, 10)});
  user.Then({"New Docket " + std::to_string(moved) + " Created", vbOK});
  Press("Alt+R");
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(One("SELECT DocketStatus FROM Docket WHERE DocketNo = " + std::to_string(open)), "R");

  // Alt+I shows the lines of the docket in the header.
  Press("Alt+I");
  EXPECT_EQ(Modes().CurrentMode(), 23);
  EXPECT_EQ(main->windowTitle().toStdString(), "Docket " + std::to_string(moved));
}

TEST_P(DocketKeyboardTest, ADocketIsDisposedPrintedDefaultedAndPostedFromTheKeyboard) {
  const int32_t docket = AddDocket(Day(2024, 3, 20), "O", {"ADAMS", "BAKER"});
  const int32_t later = AddDocket(Day(2024, 5, 2), "O", {"CLARK"});
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  ActivateForKeys(main);
  Press("Alt+D");
  ASSERT_EQ(Modes().CurrentMode(), 22);
  In<QTreeWidget>(Dockets(), "lvDocket")->setFocus();
  Press("Enter");
  Press("Alt+I");
  ASSERT_EQ(Modes().CurrentMode(), 23);
  // A letter means one command on both docket screens; defaulting and posting have none.
  EXPECT_EQ(AccessKeyClashes(Lines(), QLatin1String(kMenuBarLetters) + Letters(Dockets())).join(u'\n').toStdString(),
            "");
  for (const char* command : {"DefaultRest", "PostDocket"})
    EXPECT_EQ(AccessLetter(In<QToolButton>(Lines(), command)->text()).toStdString(), "") << command;

  // The list holds the keyboard with its first row drawn selected, and Tab goes on to the
  // toolbar's commands.
  auto* lines = In<QTreeWidget>(Lines(), "lvDetail");
  EXPECT_EQ(Focus(), "lvDetail");
  EXPECT_TRUE(Enabled("mnuEditOpen"));
  EXPECT_EQ(TabWalk(lines, 5),
            (QStringList{"DefaultRest", "PostDocket", "InviteLetters", "Worksheets", "DispositionLetters"}));

  // Line 1 opened by Enter, disposed "Innocent by Mail" with Down and saved with Ctrl+S.
  lines->setFocus();
  Press("Enter");
  EXPECT_EQ(Focus(), "cboDisposition");
  const QStringList walked = EnterWalk(In<QComboBox>(Lines(), "cboDisposition"), 8, Qt::Key_Return);
  for (const char* command : {"DefaultRest", "PostDocket", "InviteLetters", "Worksheets", "DispositionLetters"})
    EXPECT_FALSE(walked.contains(QLatin1String(command))) << "Enter reached " << command;
  EXPECT_FALSE(walked.contains(QStringLiteral("lvDetail"))) << "Enter leaves the line for the list";
  Press("Down ×2, Ctrl+S");
  EXPECT_EQ(One("SELECT LineStatus FROM DocketDetail WHERE DocketLine = 1 AND DocketNo = " + std::to_string(docket)),
            "J");

  // Invitations, worksheets and the disposition letter, each from its button's menu.
  PressIntoMenu("Alt+N", "A");
  EXPECT_EQ(Printed(), 2u);
  EXPECT_EQ(One("SELECT count(*) FROM DocketDetail WHERE InvitationDate IS NOT NULL AND DocketNo = " +
                std::to_string(docket)),
            "2");
  PressIntoMenu("Alt+W", "A");
  EXPECT_EQ(Printed(), 2u);
  PressIntoMenu("Alt+T", "A");
  EXPECT_EQ(Printed(), 1u);

  // The docket report: Ctrl+T previews it, Ctrl+P in the preview prints it.
  user.Then({"frmPreview", [](QDialog& preview) {
               QTest::keyClick(&preview, Qt::Key_P, Qt::ControlModifier);
               return preview.result();
             }});
  Press("Ctrl+T");
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(Printed(), 1u);
  ActivateForKeys(main);  // as a window system does when the preview closes

  // Defaulting and posting have no key of their own: the rest defaulted by Tab and Enter,
  // the docket posted by Tab and Space.
  for (const char* key : {"Alt+R", "Alt+K"}) {
    Press(key);
    EXPECT_EQ(Modes().CurrentMode(), 23) << key;
  }
  EXPECT_EQ(One("SELECT LineStatus FROM DocketDetail WHERE DocketLine = 2 AND DocketNo = " + std::to_string(docket)),
            "");
  lines->setFocus();
  Press("Tab");
  ASSERT_EQ(Focus(), "DefaultRest");
  user.Then({"1 Detail lines updated", vbOK});
  Press("Enter");
  EXPECT_EQ(One("SELECT LineStatus FROM DocketDetail WHERE DocketLine = 2 AND DocketNo = " + std::to_string(docket)),
            "L");
  lines->setFocus();
  Press("Tab ×2");
  ASSERT_EQ(Focus(), "PostDocket");
  Press("Space");
  EXPECT_EQ(user.remaining(), 0u);
  ASSERT_EQ(Modes().CurrentMode(), 22);
  EXPECT_EQ(One("SELECT DocketStatus FROM Docket WHERE DocketNo = " + std::to_string(docket)), "C");

  // Back on the list: the row drawn selected is the current one, and Ctrl+O opens it.
  auto* list = In<QTreeWidget>(Dockets(), "lvDocket");
  ASSERT_NE(list->currentItem(), nullptr);
  EXPECT_TRUE(list->currentItem()->isSelected());
  EXPECT_TRUE(Enabled("mnuEditOpen"));
  EXPECT_NE(Focus(), "(nothing visible)");
  Press("Ctrl+O");
  EXPECT_EQ(In<QLineEdit>(Dockets(), "nCode")->text().toStdString(), std::to_string(later));
}

// Enter inside an open menu is the menu's: the first highlights its first entry, Escape
// closes it, and no Enter ever moves the keyboard to a command of the screen or presses one.
// From the docket list, a letter pressed twice and a run of Enters default nothing either.
TEST_P(DocketKeyboardTest, EnterInsideAnOpenMenuNeverActsOnTheScreen) {
  const int32_t docket = AddDocket(Day(2024, 3, 20), "O", {"ADAMS", "BAKER"});
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  ActivateForKeys(main);
  Press("Alt+D");
  ASSERT_EQ(Modes().CurrentMode(), 22);
  auto* list = In<QTreeWidget>(Dockets(), "lvDocket");
  list->setFocus();
  Press("Enter, Alt+I");
  ASSERT_EQ(Modes().CurrentMode(), 23);
  auto* lines = In<QTreeWidget>(Lines(), "lvDetail");
  for (const char* key : {"Alt+N", "Alt+W", "Alt+T"}) {
    SCOPED_TRACE(key);
    lines->setFocus();
    WithMenu(key, [&](QMenu& menu) {
      Press("Enter");
      EXPECT_TRUE(menu.isVisible());
      EXPECT_EQ(menu.activeAction() ? menu.activeAction()->text().toStdString() : "", "Print &All");
      EXPECT_EQ(Focus(), "lvDetail");
      Press("Escape");
    });
    EXPECT_EQ(Focus(), "lvDetail");
    Press("Enter");
    EXPECT_EQ(Focus(), "cboDisposition") << "Enter on the list opens the line";
  }
  // An open drop-down list takes Enter as its choice, too.
  Press("Alt+Down");
  ASSERT_NE(QApplication::activePopupWidget(), nullptr);
  Press("Down, Enter");
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(In<QComboBox>(Lines(), "cboDisposition")->currentText().toStdString(), "Innocent");
  EXPECT_EQ(Focus(), "cboDisposition");
  user.Then({"Save changes?", vbNo});
  ASSERT_TRUE(ChangeMode(22));

  for (const char* run : {"Alt+I, Alt+I, Enter, Enter", "Alt+I, Alt+I, Enter, Escape, Enter"}) {
    SCOPED_TRACE(run);
    list->setFocus();
    Press("Enter");
    ActivateForKeys(main);
    PressRun(QString::fromLatin1(run).split(QStringLiteral(", ")));
    ActivateForKeys(main);
    EXPECT_EQ(Modes().CurrentMode(), 23);
    for (const char* command : {"DefaultRest", "PostDocket"}) EXPECT_NE(Focus(), command);
    ASSERT_TRUE(ChangeMode(22));
  }
  EXPECT_EQ(Undisposed(docket), "2");
  EXPECT_EQ(Printed(), 0u);
}

// A command that comes back without acting leaves the keyboard on its button: Details after
// Cancel on "Save changes?" is still on Details, and the next Enter asks again rather than
// releasing or rescheduling the docket beside it.
TEST_P(DocketKeyboardTest, DetailsCancelledAtSaveChangesKeepsTheKeyboard) {
  const struct {
    const char* status;
    const char* neighbour;
  } cases[] = {{"N", "btnRelease"}, {"O", "btnReschedule"}};
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  ActivateForKeys(main);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    const int32_t docket = AddDocket(Day(2024, 4, 2), c.status, {"ADAMS"});
    const std::string status = "SELECT DocketStatus FROM Docket WHERE DocketNo = " + std::to_string(docket);
    ASSERT_TRUE(ChangeMode(22));
    if (std::string(c.status) == "O") {
      In<QComboBox>(Dockets(), "cboDocket")->setFocus();
      Press("Down");
    }
    auto* list = In<QTreeWidget>(Dockets(), "lvDocket");
    list->setFocus();
    Press("Enter");
    ASSERT_EQ(In<QLineEdit>(Dockets(), "nCode")->text().toStdString(), std::to_string(docket));
    In<QLineEdit>(Dockets(), "cJudge")->setFocus();
    TypeText(QStringLiteral("SMITH"));
    for (int i = 0; i < 12 && Focus() != "btnDetails"; ++i) Press("Tab");
    ASSERT_EQ(Focus(), "btnDetails");
    ASSERT_EQ(TabWalk(In<QWidget>(Dockets(), "btnDetails"), 1), QStringList{QString::fromLatin1(c.neighbour)});
    In<QWidget>(Dockets(), "btnDetails")->setFocus();
    for (int i = 0; i < 2; ++i) {
      user.Then({"Save changes?", vbCancel});
      Press("Enter");
      EXPECT_EQ(user.remaining(), 0u);
      EXPECT_EQ(Modes().CurrentMode(), 22);
      EXPECT_EQ(Focus(), "btnDetails");
    }
    EXPECT_EQ(One(status), c.status);
    EXPECT_EQ(One("SELECT count(*) FROM Docket"), c.status == std::string("N") ? "1" : "2");
    EXPECT_EQ(In<QLineEdit>(Dockets(), "cJudge")->text().toStdString(), "SMITH");
    user.Then({"Save changes?", vbNo});
    ASSERT_TRUE(ChangeMode(3));
  }
}

// A run of Enters from typed, unsaved work never saves it: Enter walks round the header's
// (the line's) boxes and never reaches the list, whose opening asks "Save changes?" with Yes
// by default. The typed text stays on the screen, and Ctrl+S saves it.
TEST_P(DocketKeyboardTest, ARunOfEntersFromTypedWorkNeverSavesIt) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  ActivateForKeys(main);
  const QStringList headerBoxes{"dCourtDate", "cCourtTime", "cRoom", "cJudge", "dRescheduleDate", "nRescheduleDocket"};
  const struct {
    const char* status;
    const char* box;
    const char* column;
  } headers[] = {{"N", "cRoom", "CourtRoom"}, {"O", "cJudge", "Judge"}};
  auto* list = In<QTreeWidget>(Dockets(), "lvDocket");
  for (const auto& h : headers) {
    SCOPED_TRACE(h.status);
    const int32_t docket = AddDocket(Day(2024, 4, 2), h.status, {"ADAMS"});
    const std::string stored =
        "SELECT " + std::string(h.column) + " FROM Docket WHERE DocketNo = " + std::to_string(docket);
    const std::string before = One(stored);
    ASSERT_TRUE(ChangeMode(22));
    if (std::string(h.status) == "O") {
      In<QComboBox>(Dockets(), "cboDocket")->setFocus();
      Press("Down");
    }
    list->setFocus();
    Press("Enter");
    ASSERT_EQ(In<QLineEdit>(Dockets(), "nCode")->text().toStdString(), std::to_string(docket));
    auto* box = In<QLineEdit>(Dockets(), h.box);
    box->setFocus();
    box->selectAll();
    TypeText(QStringLiteral("SMITH 7"));
    for (const QString& at : EnterWalk(box, 20, Qt::Key_Return))
      EXPECT_TRUE(headerBoxes.contains(at)) << "Enter reached " << at.toStdString();
    // The list choice re-chosen as it stands, then Enters: they go into the header.
    auto* choice = In<QComboBox>(Dockets(), "cboDocket");
    choice->setFocus();
    Press("F4");
    Press("Enter");
    for (const QString& at : EnterWalk(choice, 3, Qt::Key_Return))
      EXPECT_TRUE(headerBoxes.contains(at)) << "Enter from the list choice reached " << at.toStdString();
    EXPECT_EQ(user.remaining(), 0u);
    EXPECT_EQ(One(stored), before);
    EXPECT_EQ(box->text().toStdString(), "SMITH 7");
    Press("Ctrl+S");
    EXPECT_EQ(One(stored), "SMITH 7");
    ASSERT_TRUE(ChangeMode(3));
  }

  // The line screen: remarks typed into line 1, the same run of Enters.
  const int32_t docket = AddDocket(Day(2024, 3, 20), "O", {"BAKER", "CLARK"});
  const std::string remarks =
      "SELECT Remarks FROM DocketDetail WHERE DocketLine = 1 AND DocketNo = " + std::to_string(docket);
  ASSERT_TRUE(ChangeMode(23, Variant(docket)));
  auto* lines = In<QTreeWidget>(Lines(), "lvDetail");
  lines->setFocus();
  Press("Enter");
  ASSERT_EQ(Focus(), "cboDisposition");
  const QStringList lineBoxes{"cboDisposition", "mOrigFineAmt",      "mRevisedFineAmount", "dCourtDate",
                              "mOrigCourtCosts", "mRevisedCourtCosts", "mOrigTotalAmount",   "mRevisedTotalAmt",
                              "sRemarks"};
  auto* notes = In<QPlainTextEdit>(Lines(), "sRemarks");
  notes->setFocus();
  TypeText(QStringLiteral("NO SHOW"));
  for (const QString& at : EnterWalk(notes, 20, Qt::Key_Return))
    EXPECT_TRUE(lineBoxes.contains(at)) << "Enter reached " << at.toStdString();
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(One(remarks), "");
  EXPECT_EQ(notes->toPlainText().toStdString(), "NO SHOW");
  Press("Ctrl+S");
  EXPECT_EQ(One(remarks), "NO SHOW");
}

// An empty list shows no sign of the focus: with nothing to list the list choice holds the
// keyboard, Tab passes the empty list by, and after "No Citations ready for Docket" the
// keyboard is back on the list choice with the list's commands on again.
TEST_P(DocketKeyboardTest, AnEmptyListIsNoStopAndAFruitlessNewDocketLeavesTheFocusOnTheListChoice) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  ActivateForKeys(main);
  Press("Alt+D");
  ASSERT_EQ(Modes().CurrentMode(), 22);
  EXPECT_EQ(In<QTreeWidget>(Dockets(), "lvDocket")->topLevelItemCount(), 0);
  EXPECT_EQ(Focus(), "cboDocket");
  EXPECT_FALSE(Enabled("mnuEditOpen"));
  EXPECT_FALSE(TabWalk(In<QComboBox>(Dockets(), "cboDocket"), 3).contains(QStringLiteral("lvDocket")));
  user.Then({"Court Date", QDate(2024, 4, 2)});
  user.Then({"No Citations ready for Docket", vbOK});
  Press("Ctrl+N");
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(Focus(), "cboDocket");
  for (const char* item : {"mnuEditFind", "mnuEditNext", "mnuEditPrior", "mnuEditNew"})
    EXPECT_TRUE(Enabled(item)) << item;
}

// A clerk deciding a docket line after line by letters, typing from paper at 200 ms a key: Enter
// opens line 1, G Ctrl+S decides it Guilty, Ctrl+K D Ctrl+S the next line Dismissed, Ctrl+K G
// Ctrl+S the third Guilty. Typed once with no other program, then again with another program
// holding what line 1's save writes until the wait's box has shown a while, the keys going on
// across the box and past its end: both end alike, each line stored as its letter says.
TEST_P(DocketKeyboardTest, DISABLED_LinesDecidedByLettersAcrossAWaitEndAsWithNoWait) {
  constexpr int kPace = 200;
  constexpr int kStepMsecs = 30000;
  const int32_t docket = AddDocket(Day(2024, 3, 20), "O", {"ADAMS", "BAKER", "CLARK"});
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  std::shared_ptr<ado::Connection> shared = LibraryState::Current().SharedConnection;
  ASSERT_TRUE(shared);
  shared->LockTimeout = 300;
  main->show();
  main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main, kStepMsecs));
  const std::string where = " WHERE DocketNo = " + std::to_string(docket);
  // The lines' stored codes, the line the list is on, and where the keyboard is.
  const auto outcome = [&] {
    std::string stored;
    for (int line = 1; line <= 3; ++line)
      stored += (line > 1 ? "|" : "") + One("SELECT LineStatus FROM DocketDetail" + where + " AND DocketLine = " + std::to_string(line));
    const QTreeWidgetItem* current = In<QTreeWidget>(Lines(), "lvDetail")->currentItem();
    return "stored " + stored + "; on line " + (current ? current->text(0).trimmed().toStdString() : "none") +
           "; keyboard in " + Focus() + "; shows " +
           In<QComboBox>(Lines(), "cboDisposition")->currentText().toStdString();
  };
  const QStringList keys{"Return", "g", "ctrl+s", "ctrl+k", "d", "ctrl+s", "ctrl+k", "g", "ctrl+s"};
  std::string outcomes[2];
  for (const bool waits : {false, true}) {
    SCOPED_TRACE(waits ? "another program holds line 1 a while" : "no other program");
    db()->Execute("UPDATE DocketDetail SET LineStatus = NULL" + where);
    ASSERT_TRUE(ChangeMode(23, Variant(docket)));
    auto* lines = In<QTreeWidget>(Lines(), "lvDetail");
    lines->setCurrentItem(lines->topLevelItem(0));
    lines->setFocus(Qt::OtherFocusReason);
    std::shared_ptr<ado::Connection> other;
    const auto letGo = [&] {
      if (other) other->CommitTrans();
      other.reset();
    };
    if (waits) {
      other = database.open();
      other->BeginTrans();
      other->Execute("UPDATE DocketDetail SET LineStatus = LineStatus" + where + " AND DocketLine = 1");
    }
    // With a wait, the stream's head (through the key after Ctrl+S) is typed at once and its tail
    // at the same pace once the box shows: on a loaded machine the box may show later than a whole
    // stream typed at once would take, and then no key would cross it.
    const QStringList head = waits ? keys.mid(0, 4) : keys;
    const QStringList tail = waits ? keys.mid(4) : QStringList();
    std::unique_ptr<ManagedDisplay::ServerTyping> typing;
    std::unique_ptr<ManagedDisplay::ServerTyping> typingOn;
    bool boxSeen = false;
    bool typedWhileItShowed = false;
    QTimer whileItShows;
    whileItShows.setInterval(10);
    QElapsedTimer seen;
    QObject::connect(&whileItShows, &QTimer::timeout, [&] {
      QWidget* box = waitkeys::WaitingBox();
      if (boxSeen || !box || !box->windowHandle()->isExposed()) return;
      if (!seen.isValid()) {
        seen.start();
        typedWhileItShowed = !typing->Done();
      }
      if (!typingOn && !tail.isEmpty() && typing->Done()) {
        typingOn = std::make_unique<ManagedDisplay::ServerTyping>(ManagedDisplay::ServerTyping::AtAPace(tail, kPace));
        typedWhileItShowed = true;
      }
      const bool allTyped = typing->Done() && (tail.isEmpty() || (typingOn && typingOn->Done()));
      if (!tail.isEmpty() && !typingOn) return;
      // A key or two typed while it shows, the rest after the other program has let go.
      if (seen.elapsed() < 2 * kPace && !allTyped) return;
      boxSeen = true;
      letGo();
    });
    StepPlayer player(kStepMsecs, [&] { return "; " + outcome() + (waitkeys::WaitingBox() ? "; the wait's box shows" : ""); });
    const std::string failed = player.Play({
        {"the list has the keyboard", [&] { return ManagedDisplay::TakesKeys(*main) && lines->hasFocus(); },
         [&] {
           whileItShows.start();
           typing = std::make_unique<ManagedDisplay::ServerTyping>(ManagedDisplay::ServerTyping::AtAPace(head, kPace));
         }},
        {"every key is typed and has acted",
         [&] {
           return typing->Done() && (tail.isEmpty() || (typingOn && typingOn->Done())) && !waitkeys::WaitingBox() &&
                  !other && !InputHeldDuringWork();
         },
         {}},
    });
    whileItShows.stop();
    letGo();
    EXPECT_EQ(failed, "");
    EXPECT_EQ(typing ? typing->Failure() : "", "");
    EXPECT_EQ(typingOn ? typingOn->Failure() : "", "");
    if (waits) {
      EXPECT_TRUE(boxSeen) << "the wait's box never showed";
      EXPECT_TRUE(typedWhileItShowed) << "the stream ended before the wait's box showed: no key crossed it";
    }
    // Settled: whatever the last key set going is over.
    QTest::qWait(300);
    outcomes[waits ? 1 : 0] = outcome();
    ASSERT_TRUE(ChangeMode(3));
  }
  EXPECT_EQ(outcomes[1], outcomes[0]);
  EXPECT_NE(outcomes[0].find("stored G|D|G;"), std::string::npos) << outcomes[0];
}

TARNWICK_SCREEN_BACKENDS(DocketKeyboardTest);

// The stream above in a copy of this program on Xvfb with openbox, the server repeating held
// keys, once on each database. Skipped only where those programs or xdotool are missing.
TEST(DocketKeysUnderAWindowManager, LinesDecidedByLettersAcrossAWaitEndAsWithNoWait) {
  if (const std::string missing = ManagedDisplay::Missing({"xdotool"}); !missing.empty()) GTEST_SKIP() << missing;
  ManagedDisplay desktop;
  std::string failure;
  ASSERT_TRUE(desktop.Start(&failure, ManagedDisplay::KeyRepeat{})) << failure;
  for (const char* backend : {"SQLite", "PostgreSQL"}) {
    SCOPED_TRACE(backend);
    const ManagedDisplay::Run copy = desktop.RunTests(
        QStringLiteral("DocketKeyboardTest.DISABLED_LinesDecidedByLettersAcrossAWaitEndAsWithNoWait/") +
        QLatin1String(backend));
    EXPECT_TRUE(copy.PassedOne()) << copy.output;
  }
}

}  // namespace
}  // namespace tw::test
