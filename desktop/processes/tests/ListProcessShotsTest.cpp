// Pictures of the reports process and of the boot list as a clerk sees them, for looking at:
// the run dialog of the unresolved citation listing with two statuses ticked and the
// listing's preview it opens, the parameter dialog of a summary report, and the boot list
// printed to the print capture, its pages turned into pictures. Written only when
// TARNWICK_SHOTS names a folder (run under a real X server).
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QCheckBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QToolBar>
#include <gtest/gtest.h>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "desktop/processes/IProcess.h"
#include "desktop/processes/frmRunProcess.h"
#include "desktop/processes/tests/PrintedPages.h"
#include "desktop/processes/tests/ProcessDataTest.h"
#include "platform/printing/Printers.h"
#include "reports/engine/frmPreview.h"
#include "testsupport/TempDir.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

class ListProcessShotsTest : public ProcessDataTest {
 protected:
  void Save(QWidget& widget, const std::string& name) {
    QCoreApplication::processEvents();
    widget.grab().save(QString::fromStdString((shots / ("iss26-" + name + ".png")).string()));
  }
  std::string One(const std::string& sql) {
    auto rows = Rows(sql);
    return rows->Eof() ? std::string() : rows->Fields(0).Value().toText();
  }
  /// The UniqueID of a new element of `list`.
  std::string Element(int list, int element, const std::string& text, const std::string& descr) {
    db()->Execute("insert into config (ConfigID, ElementID, ElementText, Descr, ElementType, DeletedRecord) values (" +
                  std::to_string(list) + ", " + std::to_string(element) + ", '" + text + "', '" + descr + "', 1, 0)");
    return One("select UniqueID from config where ConfigID = " + std::to_string(list) +
               " and ElementID = " + std::to_string(element));
  }
  /// A dialog step that saves the preview's page as `name` and presses `key` on its toolbar.
  ScriptedUser::Step Preview(const std::string& name, const char* key) {
    return {"frmPreview", [this, name, key](QDialog& d) {
              auto& preview = static_cast<rpt::frmPreview&>(d);
              preview.resize(1000, 1100);
              Save(preview, name);
              preview.Toolbar1->findChild<QAction*>(key)->trigger();
              return preview.result();
            }};
  }

  fs::path shots;
};

TEST_P(ListProcessShotsTest, Pictures) {
  const char* folder = std::getenv("TARNWICK_SHOTS");
  if (!folder || GetParam() != ado::Backend::SQLite) GTEST_SKIP() << "TARNWICK_SHOTS names no folder";
  shots = folder;
  TempDir capture;
  setenv(kPrintToPdfVariable, capture.path().c_str(), 1);
  struct Unset {
    ~Unset() { unsetenv(kPrintToPdfVariable); }
  } unset;

  const std::string ca = Element(602, 901, "CA", "California"), nv = Element(602, 902, "NV", "Nevada");
  const std::string ford = Element(702, 901, "FORD", "Ford"), main = Element(2000, 901, "100 MAIN ST", "Main");
  const std::string zone = Element(3000, 901, "Z1", "Downtown");
  db()->Execute("insert into ordinance (OrdinanceNo, Descr, OrdinancePrint, Synopsis, SetAmt, DeletedRecord) values "
                "('10.1', 'Expired meter', '10.1(a)', 'Expired meter in a two hour zone', 250000, 0)");
  const std::string meter = One("select UniqueID from ordinance where OrdinanceNo = '10.1'");
  // Passenger cars (plate type 2); tag ABC1234 runs over a page, XYZ789 fits under its heading.
  int number = 5000;
  auto citations = [&](const std::string& tag, const std::string& state, int count, int status) {
    for (int i = 0; i < count; ++i)
      InsertCitation({{"Book", "12"}, {"Citation", std::to_string(number++)}, {"Tag", "'" + tag + "'"},
                      {"StateID", state}, {"BookType", "1"}, {"PlateTypeIDObserved", "2"},
                      {"Status", std::to_string(status)}, {"Archived", "0"}, {"OrdinanceID", meter},
                      {"CitDate", "'2004-0" + std::to_string(1 + i % 8) + "-1" + std::to_string(i % 10) + "'"},
                      {"LocationID", main}, {"ZoneID", zone}, {"MakeID", ford}, {"Model", "'F150'"},
                      {"Year", "'2001'"}, {"SetFineAmt", "250000"}, {"OwnerFName", "'MARIA'"},
                      {"OwnerMName", i % 2 ? "'L'" : "''"}, {"OwnerLName", "'GONZALEZ-WHITFIELD'"},
                      {"OwnerAddr1", "'1200 NORTH LAKESHORE BOULEVARD'"},
                      {"OwnerAddr2", i % 3 ? "''" : "'APARTMENT 14B'"}, {"OwnerCity", "'SACRAMENTO'"},
                      {"OwnerState", "'CA'"}, {"OwnerPostal", "'95814'"}});
  };
  citations("ABC1234", ca, 24, 4);
  citations("XYZ789", nv, 3, 3);
  for (const auto& [tag, state] : {std::pair{"ABC1234", ca}, std::pair{"XYZ789", nv}})
    db()->Execute("insert into plate (Tag, StateID, PlateTypeID, ReasonID, DeletedRecord) values ('" +
                  std::string(tag) + "', " + state + ", 2, 2, 0)");
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));

  // The listing of the unresolved citations: DMV submitted and DMV responded ticked.
  user.Then({"frmRunProcess", [&](QDialog& d) {
               for (QCheckBox* box : d.findChildren<QCheckBox*>())
                 if (box->objectName().startsWith("chkStatus"))
                   box->setChecked(box->property("Tag").toInt() == 3 || box->property("Tag").toInt() == 4);
               Save(d, "run-7-103");
               d.findChild<QPushButton*>("btnActionBEGIN")->click();
               if (d.isVisible()) d.findChild<QPushButton*>("btnActionCLOSE")->click();
               return QDialog::Rejected;
             }});
  // The listing starts every status on a page of its own.
  user.Then(Preview("citations-preview-1", "NEXT"));
  user.Then(Preview("citations-preview-2", "CLOSE"));
  int32_t affected = 0;
  bool success = false;
  std::string results;
  RunProcessDialog().Display(eProcReports, 103, "Report Unresolved Citation", 0, "Print the unresolved citations",
                             affected, success, results);

  // The parameter dialog of a summary report.
  user.Then({"frmReportParms", [&](QDialog& d) {
               Save(d, "reportparms-deposit");
               return QDialog::Rejected;
             }});
  int32_t report = eProcReport4;
  EXPECT_FALSE(CreateProcess(eProcReports)->Report(report));

  // The boot list, previewed and printed from the preview, its pages as pictures.
  user.Then(Preview("boot-preview", "PRINT"));
  report = 102;
  EXPECT_FALSE(CreateProcess(eProcBoot)->Report(report));
  const auto printed = PrintedFiles(capture.path());
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_GE(PdfPages(printed[0]), 2);
  fs::copy_file(printed[0], shots / "iss26-boot.pdf", fs::copy_options::overwrite_existing);
  CommandOutput("pdftoppm -png -r 60 '" + printed[0].string() + "' '" + (shots / "iss26-boot-page").string() + "'");
}

TARNWICK_SCREEN_BACKENDS(ListProcessShotsTest);

}  // namespace
}  // namespace tw::test
