// Pictures of the process screen and its dialogs as a clerk sees them, for looking at:
// written only when TARNWICK_SHOTS names a folder (run under a real X server).
#include <cstdlib>
#include <filesystem>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include "common/MessageBox.h"
#include "desktop/processes/frmOPProcess.h"
#include "desktop/processes/frmReportParms.h"
#include "desktop/processes/frmRunProcess.h"
#include "desktop/processes/tests/TestProcess.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/frmMain.h"
#include "platform/ado/Connection.h"
#include "reports/engine/clsParameters.h"
#include "testsupport/ScreenTest.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

class ProcessShotsTest : public ScreenTest {
 protected:
  // Adding the process screens lets ChangeMode(18) reach the process screen that the pictures
  // start from.
  ProcessShotsTest() { AddProcessScreens(screens); }
  // Pending events are processed first so that layout and paints land before the grab; each
  // picture goes into the shots folder as iss23-<name>.png.
  void Save(QWidget& widget, const char* name) {
    QCoreApplication::processEvents();
    widget.grab().save(QString::fromStdString((shots / (std::string("iss23-") + name + ".png")).string()));
  }
  // Empty until the test reads the folder from TARNWICK_SHOTS.
  fs::path shots;
};

TEST_P(ProcessShotsTest, Pictures) {
  const char* folder = std::getenv("TARNWICK_SHOTS");
  // Only the SQLite instance writes pictures, so one run under both backends saves each file once.
  if (!folder || GetParam() != ado::Backend::SQLite) GTEST_SKIP() << "TARNWICK_SHOTS names no folder";
  shots = folder;
  // TestProcess stands in for major 1 so that Export Citation can run without real exports; the
  // registration is cleared at the end of the test.
  RegisterProcess(1, [] { return std::make_unique<TestProcess>(); });
  db()->Execute("insert into config (ConfigID, ElementID, ElementText, Descr, DeletedRecord) values "
                "(602, 1, 'ON', 'Ontario', 0)");
  db()->Execute("insert into config (ConfigID, ElementID, ElementText, Descr, DeletedRecord) values "
                "(602, 2, 'NY', 'New York', 0)");
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  ASSERT_TRUE(ChangeMode(18));
  Save(*main, "mode18");

  // Each call queues one scripted step for the run dialog and then opens it; name and more are
  // copied into the step, which saves the picture, runs more and closes the dialog.
  auto show = [&](int32_t major, int32_t minor, const char* descr, const char* name,
                  std::function<void(frmRunProcess&)> more = {}) {
    user.Then({"frmRunProcess", [&, name, more](QDialog& d) {
                 auto& run = static_cast<frmRunProcess&>(d);
                 Save(d, name);
                 if (more) more(run);
                 // The extra actions may already have closed the dialog, so Close is pressed only
                 // while it is still shown.
                 if (d.isVisible()) d.findChild<QPushButton*>("btnActionCLOSE")->click();
                 return QDialog::Rejected;
               }});
    // Out parameters that Display fills; the pictures do not look at them.
    int32_t affected = 0;
    bool success = false;
    std::string results;
    RunProcessDialog().Display(major, minor, descr, 0, "Create the export file for the DMV", affected, success,
                               results);
  };
  show(1, 1, "Export Citation", "run-dmv", [&](frmRunProcess& run) {
    run.UpdateProgress(3, 8);
    Save(run, "run-progress");
    // The viewer's step is queued before the Log click, because the scripted user answers each
    // dialog as it opens.
    user.Then({"frmLogViewer", [&](QDialog& viewer) {
                 Save(viewer, "logviewer");
                 return QDialog::Accepted;
               }});
    run.findChild<QPushButton*>("btnActionBEGIN")->click();
    run.findChild<QPushButton*>("btnActionLOG")->click();
  });
  show(4, 0, "Mark Court Requested", "run-asof");
  show(7, 103, "Report Unresolved Citation", "run-statuses", [](frmRunProcess& run) {
    run.findChild<QCheckBox*>("chkStatus2")->setChecked(true);
  });

  // The parameter dialog is pictured with these four parameters, and its queued step cancels it.
  rpt::clsParameters parms;
  parms.AddParm("FromDate", "From date", 7, 0, 0, Variant("1/31/2004"), true);
  parms.AddParm("SortBy", "Sort by", 8, 1, 0, Variant("F"), true, Variant("L:Location;F:Officer"));
  parms.AddParm("Badge", "Badge", 8, 6, 0, Variant(), false);
  parms.AddParm("Voids", "Include voided citations", 11, 0, 0, Variant(true), false);
  user.Then({"frmReportParms", [&](QDialog& d) {
               Save(d, "reportparms");
               return QDialog::Rejected;
             }});
  frmReportParms dialog;
  dialog.Display("Citations by officer", parms);
  // Clears the class registered for major 1, so later tests find none.
  RegisterProcess(1, nullptr);
}

TARNWICK_SCREEN_BACKENDS(ProcessShotsTest);

}  // namespace
}  // namespace tw::test
