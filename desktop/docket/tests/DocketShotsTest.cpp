// The header's tool bar by the docket's status and the docket report as the clerk reaches it
// from the line screen's "Print" command, as they show on the screen, and pictures of the docket screens for looking at: the docket list with a docket's header
// shown, the line screen and the report's preview, written only when TARNWICK_SHOTS names a
// folder (run under a real X server).
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QToolBar>
#include <gtest/gtest.h>

#include "common/Enums.h"
#include "desktop/docket/frmDKDetail.h"
#include "desktop/docket/frmDKDocket.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/core/Registry.h"
#include "desktop/shell/core/clsGlobals.h"
#include "desktop/shell/frmMain.h"
#include "platform/ado/Connection.h"
#include "desktop/docket/tests/DocketScreenTest.h"
#include "testsupport/FocusWalk.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

// The fixture for the pictures and the docket screens' tool bar and print command; each test
// builds its own docket through AddDocket, and only Pictures sets the folder that Save writes
// into.
class DocketShotsTest : public DocketScreenTest {
 protected:
  // Pending events are processed first, so layout and painting have caught up before the grab; the
  // picture goes to the shots folder as "docket-<name>.png", for example "docket-mode22.png".
  void Save(QWidget& widget, const char* name) {
    QCoreApplication::processEvents();
    widget.grab().save(QString::fromStdString((shots / (std::string("docket-") + name + ".png")).string()));
  }
  /// An open docket at 9:30 with one line per owner, each citation awaiting its hearing.
  int32_t AddDocket(std::initializer_list<const char*> owners) {
    // One ordinance is shared by every citation on the docket.
    const int32_t ordinance = Add("ordinance",
                                  {{"OrdinanceNo", Variant("10.12.040")},
                                   {"Descr", Variant("Parking in a posted tow-away zone")},
                                   {"OrdinancePrint", Variant("TOW-AWAY ZONE")}},
                                  "UniqueID");
    // The docket row goes in already open ("O"); its DocketNo identity is the value AddDocket
    // returns.
    const int32_t docket = Add("Docket",
                               {{"CourtDate", Day(2024, 3, 20)},
                                {"CourtTime", Variant(930)},
                                {"CourtRoom", Variant("Municipal Court, Room 204 (Second Floor)")},
                                {"Judge", Variant("Hon. Margaret Okonkwo-Fairweather")},
                                {"DocketStatus", Variant("O")}},
                               "DocketNo");
    // This counts the owners handled so far. As a zero-based offset it varies each citation's
    // number, tag and date; pre-incremented, it becomes the one-based DocketLine.
    int32_t line = 0;
    // Statuses cycle by line % 3: the first owner's citation awaits a conviction, the second a
    // trial, the third has evidence submitted, and a fourth would start the cycle again.
    const int32_t statuses[] = {eTicketCourtConvictionRequested, eTicketTrialRequested, eTicketEvidenceSubmitted};
    for (const char* owner : owners) {
      const std::string name(owner);
      // The name splits at its first space, e.g. "X Y-Z" gives first name "X" and last name "Y-Z";
      // with no space, find gives npos, npos + 1 wraps to 0, and both parts get the whole name.
      const size_t space = name.find(' ');
      const int32_t citation = Add("citation",
                                   {{"Book", Variant(1204)},
                                    {"Citation", Variant(560100 + line)},
                                    {"Status", Variant(statuses[line % 3])},
                                    {"Archived", Variant(0)},
                                    {"CitDate", Day(2024, 2, 3 + line)},
                                    {"Tag", Variant("7TRW" + std::to_string(410 + line))},
                                    {"OrdinanceID", Variant(ordinance)},
                                    {"SetFineAmt", Variant(650000)},
                                    {"CourtAmt", Variant(350000)},
                                    {"OwnerFName", Variant(name.substr(0, space))},
                                    {"OwnerLName", Variant(name.substr(space + 1))},
                                    {"OwnerAddr1", Variant("4417 North Riverside Boulevard")},
                                    {"OwnerCity", Variant("Tarnwick")},
                                    {"OwnerState", Variant("CA")},
                                    {"OwnerPostal", Variant("95814")}},
                                   "UniqueID");
      Add("DocketDetail", {{"DocketNo", Variant(docket)},
                           {"DocketLine", Variant(++line)},
                           {"CitationUnique", Variant(citation)},
                           {"OriginalFineAmt", Variant(650000)},
                           {"OriginalCourtCharges", Variant(350000)},
                           {"RevisedFineAmt", Variant(650000)},
                           {"RevisedCourtCharges", Variant(350000)},
                           {"LetterPrinted", Variant(0)}});
    }
    return docket;
  }
  // This folder stays empty unless Pictures has found TARNWICK_SHOTS.
  fs::path shots;
};

// Each case sets the docket's status, lists it under the matching choice, shows it, and checks
// which buttons are visible: Details always, Reschedule only when open, Release only when new.
TEST_P(DocketShotsTest, TheHeadersToolBarShowsTheButtonsOfTheDocketsStatus) {
  const int32_t docket = AddDocket({"Tom Lee"});
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  ASSERT_TRUE(ChangeMode(22));
  auto* list = Screen<frmDKDocket>(22);
  auto* toolbar = list->findChild<QToolBar*>(QStringLiteral("Toolbar1"));
  const struct {
    const char* status;
    int choice;
    bool reschedule, release;
  } cases[] = {{"N", 0, false, true}, {"O", 1, true, false}, {"C", 2, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    // The status is changed directly in the database, so the list is chosen and clicked again to
    // read it anew.
    db()->Execute(std::string("UPDATE Docket SET DocketStatus = '") + c.status + "' WHERE DocketNo = " +
                  std::to_string(docket));
    // The choice index matches the status: 0 with "N", 1 with "O", 2 with "C".
    list->findChild<QComboBox*>(QStringLiteral("cboDocket"))->setCurrentIndex(c.choice);
    list->ListChoiceClicked();
    list->ShowDocket(QString::number(docket));
    QCoreApplication::processEvents();  // the tool bar lays its buttons out again
    // The button is found by its caption and its tool-bar widget's visibility is answered; an
    // unknown caption adds a failure that does not stop the test and answers false, so the
    // remaining checks still run.
    auto shown = [&](const char* caption) {
      for (QAction* action : toolbar->actions())
        if (action->text() == QLatin1String(caption)) return toolbar->widgetForAction(action)->isVisible();
      ADD_FAILURE() << "no button " << caption;
      return false;
    };
    EXPECT_TRUE(shown("Details"));
    EXPECT_EQ(shown("Reschedule"), c.reschedule);
    EXPECT_EQ(shown("Release"), c.release);
  }
}

TEST_P(DocketShotsTest, TheLineScreensPrintCommandPreviewsTheDocketReport) {
  const int32_t docket = AddDocket({"Tom Lee"});
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  // The line screen opens on this docket, given as the mode's argument.
  ASSERT_TRUE(ChangeMode(23, Variant(docket)));
  QAction* print = main->findChild<QAction*>(QStringLiteral("mnuEditPrint"));
  ASSERT_NE(print, nullptr);
  ASSERT_TRUE(print->isEnabled());
  QString title;
  // The scripted user answers the preview dialog by noting its title and rejecting it, so nothing
  // is printed.
  user.Then({"frmPreview", [&](QDialog& preview) {
               title = preview.windowTitle();
               return static_cast<int>(QDialog::Rejected);
             }});
  print->trigger();
  // No scripted answer left over shows that the preview was really opened.
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_FALSE(title.isEmpty());
}

TEST_P(DocketShotsTest, Pictures) {
  const char* folder = std::getenv("TARNWICK_SHOTS");
  // Pictures are taken only once, on SQLite, and only when the variable names a folder.
  if (!folder || GetParam() != ado::Backend::SQLite) GTEST_SKIP() << "TARNWICK_SHOTS names no folder";
  shots = folder;
  const int32_t docket = AddDocket({"Alexandra Vasquez-Whitfield", "Tom Lee", "Bartholomew Fitzgerald-O'Sullivan"});
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  SetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quobel, Inc.\\Tarnwick", "AgencyName",
              "City of Tarnwick Parking and Traffic Enforcement");

  // The open dockets, the docket's header shown.
  ASSERT_TRUE(ChangeMode(22));
  auto* list = Screen<frmDKDocket>(22);
  // Index 1 lists the open dockets, where the docket just added is found.
  list->findChild<QComboBox*>(QStringLiteral("cboDocket"))->setCurrentIndex(1);
  list->ListChoiceClicked();
  list->ShowDocket(QString::number(docket));
  Save(*main, "mode22");
  // The header's commands with their access keys, one of them holding the keyboard.
  TabWalk(list->findChild<QWidget*>(QStringLiteral("lvDocket")), 2);
  Save(*main, "mode22-focus");
  // A new docket: its court date can still be chosen.
  const int32_t fresh = AddDocket({"Tom Lee"});
  db()->Execute("UPDATE Docket SET DocketStatus = 'N' WHERE DocketNo = " + std::to_string(fresh));
  list->findChild<QComboBox*>(QStringLiteral("cboDocket"))->setCurrentIndex(0);
  list->ListChoiceClicked();
  list->ShowDocket(QString::number(fresh));
  Save(*main, "mode22-new");

  // The docket report's preview, as "Print" on the line screen shows it.
  ASSERT_TRUE(ChangeMode(23, Variant(docket)));
  Save(*main, "mode23");
  TabWalk(Screen<frmDKDetail>(23)->findChild<QWidget*>(QStringLiteral("lvDetail")), 2);
  Save(*main, "mode23-focus");
  bool previewed = false;
  // The preview is saved twice, at the size it opens with and after a resize to 1100 by 900.
  user.Then({"frmPreview", [&](QDialog& preview) {
               previewed = true;
               Save(preview, "report-preview");
               preview.resize(1100, 900);
               Save(preview, "report-preview-large");
               return static_cast<int>(QDialog::Rejected);
             }});
  // Print is sent to the screen directly rather than through the menu action.
  Screen<frmDKDetail>(23)->NotifyMenu(QStringLiteral("Print"));
  EXPECT_TRUE(previewed);
}

TARNWICK_SCREEN_BACKENDS(DocketShotsTest);

}  // namespace
}  // namespace tw::test
