// The reports process: the statuses collected for the citation listing, the refusal of a
// listing without a status, the summary reports through their parameter dialog, and the
// numbers without a report.
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <gtest/gtest.h>

#include "common/Enums.h"
#include "common/MessageBox.h"
#include "desktop/processes/IProcess.h"
#include "desktop/processes/ListProcesses.h"
#include "desktop/processes/frmRunProcess.h"
#include "desktop/shell/clsPrtAssign.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/core/Registry.h"
#include "desktop/shell/core/clsGlobals.h"
#include "desktop/processes/tests/StandInReport.h"
#include "reports/engine/IReport.h"
#include "desktop/processes/tests/ProcessDataTest.h"

namespace tw::test {
namespace {

class ReportsProcessTest : public ProcessDataTest {
 protected:
  void SetUp() override {
    ProcessDataTest::SetUp();
    StandInReport::Register({"RptCitations", "RptDeposit", "RptEChalk"});
    calls.clear();
    process = CreateProcess(eProcReports);
  }
  bool Report(int32_t n) { return process->Report(n); }
  /// A dialog step that presses button `index` of the parameter dialog (0 Print, 1 Preview, 3 Close).
  static ScriptedUser::Step Press(const char* title, int index) {
    return {"frmReportParms", [title, index](QDialog& d) {
              EXPECT_EQ(d.windowTitle().toStdString(), title);
              d.findChild<QPushButton*>(QString("btnAction%1").arg(index))->click();
              return d.result();
            }};
  }

  std::vector<ReportCall>& calls = StandInReport::Calls();
  std::unique_ptr<IProcess> process;
};

TEST_P(ReportsProcessTest, TheTickedStatusesReachTheListingAndOnlyTheStatusListIsEmptiedAfterIt) {
  EXPECT_FALSE(Report(3));
  EXPECT_FALSE(Report(4));
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(Report(eProcReport3));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].className, "RptCitations");
  EXPECT_EQ(calls[0].values, std::vector<std::string>{"3, 4"});
  EXPECT_EQ(calls[0].subtitle, "DMV Submitted, DMV Responded");
  EXPECT_EQ(calls[0].company, LookupAgencyName());
  EXPECT_TRUE(calls[0].preview);

  // A status without an element leaves an empty item; the descriptions carry on.
  EXPECT_FALSE(Report(99));
  EXPECT_FALSE(Report(eProcReport3));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].values, std::vector<std::string>{"99"});
  EXPECT_EQ(calls[1].subtitle, "DMV Submitted, DMV Responded, ");

  // The list is empty again: the clerk is told, and no report is made.
  user.Then({"Select at least one status for this report.", vbOK});
  EXPECT_FALSE(Report(eProcReport3));
  EXPECT_EQ(calls.size(), 2u);
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(user.shown(0).title, "");
  EXPECT_TRUE(process->Log().empty());
  EXPECT_FALSE(process->Success());
}

// The agency's name is read when a report runs: an agency set up or renamed in this run of
// the program shows in the next report at once.
TEST_P(ReportsProcessTest, EachReportCarriesTheAgencysNameAsItStandsWhenItRuns) {
  db()->Execute("delete from config where ConfigID = 600");
  const auto listing = [this] {
    Report(3);
    Report(eProcReport3);
    return calls.back().company;
  };
  EXPECT_EQ(listing(), "");
  db()->Execute("insert into config (ConfigID, ElementID, ElementText, DeletedRecord) values (600, 1, 'New Agency', 0)");
  EXPECT_EQ(listing(), "New Agency");
  db()->Execute("update config set ElementText = 'Renamed Agency' where ConfigID = 600");
  EXPECT_EQ(listing(), "Renamed Agency");
  SetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quobel, Inc.\\Tarnwick", "AgencyName", "Machine Agency");
  EXPECT_EQ(listing(), "Machine Agency");
  SetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quobel, Inc.\\Tarnwick", "AgencyName", "");
}

// One "REPORT" assignment reaches the same device whichever process runs the report: the
// system printer object without an assignment, else the assigned printer by name.
TEST_P(ReportsProcessTest, OneReportAssignmentGivesEveryProcessTheSameDevice) {
  StandInReport::Register({"RptBoot", "RptSuspend"});
  const auto runs = [this] {
    std::vector<ReportCall> seen;
    const std::pair<int32_t, std::vector<int32_t>> steps[] = {
        {eProcReports, {3, eProcReport3}}, {eProcBoot, {101}}, {eProcSuspend, {102}}};
    for (const auto& [major, numbers] : steps) {
      calls.clear();
      auto run = CreateProcess(major);
      for (int32_t n : numbers) run->Report(n);
      EXPECT_EQ(calls.size(), 1u) << major;
      if (!calls.empty()) seen.push_back(calls.back());
    }
    return seen;
  };
  for (const ReportCall& call : runs()) {
    SCOPED_TRACE(call.className);
    EXPECT_TRUE(call.printerObject);
  }
  clsPrtAssign().Assign(QStringLiteral("REPORT"), QStringLiteral("Clerk Laser"), 0, true);
  for (const ReportCall& call : runs()) {
    SCOPED_TRACE(call.className);
    EXPECT_FALSE(call.printerObject);
    EXPECT_EQ(call.printer, "CLERK LASER");
  }
  EXPECT_EQ(user.size(), 0u);
}

TEST_P(ReportsProcessTest, NumbersWithoutAReportDoNothing) {
  for (int32_t n : {101, 102, 109, 117, 199}) EXPECT_FALSE(Report(n)) << n;
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(user.size(), 0u);
  EXPECT_TRUE(process->Log().empty());
}

TEST_P(ReportsProcessTest, ASummaryRunsAsTheClerkChoosesInItsDialog) {
  user.Then(Press("RptDeposit title", 3));
  EXPECT_FALSE(Report(eProcReport4));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_FALSE(calls[0].setup);
  EXPECT_FALSE(calls[0].begun);

  // Print on the system printer ("DEFAULT"), then on the printer assigned, then Preview.
  user.Then(Press("RptEChalk title", 0));
  EXPECT_FALSE(Report(eProcReport16));
  clsPrtAssign().Assign("REPORT", "LASERJET", 0, true);
  user.Then(Press("RptDeposit title", 0));
  EXPECT_FALSE(Report(eProcReport4));
  user.Then(Press("RptDeposit title", 1));
  EXPECT_FALSE(Report(eProcReport4));
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[1].className, "RptEChalk");
  EXPECT_TRUE(calls[1].printerObject);
  EXPECT_FALSE(calls[1].preview);
  EXPECT_EQ(calls[2].printer, "LASERJET");
  EXPECT_FALSE(calls[2].preview);
  EXPECT_TRUE(calls[3].preview);
  for (size_t i = 1; i < calls.size(); ++i) {
    EXPECT_TRUE(calls[i].begun);
    EXPECT_TRUE(calls[i].values.empty());
    EXPECT_EQ(calls[i].subtitle, "");
  }
  EXPECT_TRUE(process->Log().empty());
}

TEST_P(ReportsProcessTest, AClassTheLibraryDoesNotOfferFailsTheCallNamingIt) {
  rpt::RegisterReport("RptMTO", [] { return std::unique_ptr<rpt::IReport>(); });
  user.Then({"RptMTO", vbOK});
  EXPECT_FALSE(Report(eProcReport7));
  ASSERT_EQ(user.size(), 1u);
  EXPECT_NE(user.shown(0).text.find("The report class RptMTO is not registered"), std::string::npos);
}

// The run dialog of the listing shows every status's whole text, the long ones too
// ("Court Conviction Requested", "Written Evidence Submitted").
TEST_P(ReportsProcessTest, TheRunDialogShowsEveryStatusTextWhole) {
  int boxes = 0;
  user.Then({"frmRunProcess", [&](QDialog& d) {
               for (QCheckBox* box : d.findChildren<QCheckBox*>()) {
                 if (!box->objectName().startsWith("chkStatus")) continue;
                 ++boxes;
                 EXPECT_GE(box->width(), box->sizeHint().width()) << box->text().toStdString();
                 for (QCheckBox* other : d.findChildren<QCheckBox*>())
                   if (other != box && other->objectName().startsWith("chkStatus"))
                     EXPECT_FALSE(box->geometry().intersects(other->geometry())) << box->text().toStdString();
                 EXPECT_LE(box->geometry().right(), box->parentWidget()->width()) << box->text().toStdString();
               }
               return QDialog::Rejected;
             }});
  int32_t affected = 0;
  bool success = false;
  std::string results;
  RunProcessDialog().Display(eProcReports, eProcReport3, "Report Unresolved Citation", 0, "", affected, success,
                             results);
  EXPECT_GE(boxes, 20);
}

TARNWICK_SCREEN_BACKENDS(ReportsProcessTest);

}  // namespace
}  // namespace tw::test
