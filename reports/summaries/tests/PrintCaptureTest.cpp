// Every summary report printed to the print capture as the reports process prints it (the
// printer object), the PDF read back with poppler's pdftotext.
#include <algorithm>
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "platform/printing/Printers.h"
#include "reports/engine/OutputDevices.h"
#include "testsupport/CommandOutput.h"
#include "reports/summaries/tests/SummaryFixture.h"
#include "testsupport/SummaryData.h"
#include "testsupport/TempDir.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

// Members are built before the constructor body runs, so `capture` already has its path when it is
// exported. Printing in each test is then sent as PDF files into that temporary folder, and the
// destructor removes the variable again.
class PrintCaptureTest : public SummaryReportTest {
 protected:
  PrintCaptureTest() { setenv(kPrintToPdfVariable, capture.path().c_str(), 1); }
  ~PrintCaptureTest() override { unsetenv(kPrintToPdfVariable); }
  TempDir capture;
};

// For each report, the test clears the capture folder and sets the given values, filling any left
// empty with their defaults. It then prints through rpt::Printer() and reads the single PDF back
// as text, looking for the case's figure and the agency line.
TEST_P(PrintCaptureTest, EveryReportPrintsItsFiguresToPaper) {
  // A sixth agency, so that the monthly and yearly reports continue on a second page.
  for (int i = 4; i <= 6; ++i)
    Exec(*broker, "INSERT INTO config (ConfigID, ElementID, ElementType, ElementText, Descr, DeletedRecord) VALUES "
                  "(600, " + std::to_string(910 + i) + ", 1, 'Agency " + std::to_string(i) + "', 'Agency', 0)");
  // This UniqueID is the LOCATION value that RptTicketCount5 needs below.
  const std::string main = Scalar(*broker, "SELECT UniqueID FROM config WHERE ConfigID = 2000 AND ElementID = 901");
  const struct {
    const char* className;
    std::map<std::string, Variant> values;
    const char* figure;  // a text the report prints
  } cases[] = {
      {"RptDeposit", {{"FROMDATE", Variant("3/4/2024")}, {"THRUDATE", Variant("3/5/2024")}}, "67.50"},
      {"RptEChalk", {{"FROMDATE", Variant("3/1/2024")}, {"THRUDATE", Variant("3/31/2024")}}, "BBB222"},
      {"RptMonthly", {{"THRUDATE", Variant("3/31/2024")}}, "37.00"},
      {"RptYearlyParking", {{"THRUDATE", Variant("12/31/2024")}}, "400062.50"},
      {"RptQuarterly", {{"THRUDATE", Variant("3/31/2024")}}, "Item Detail"},
      {"RptMTO", {{"THRUDATE", Variant("3/31/2024")}}, "CPI's voided"},
      {"RptTicketCount1", {}, "2023-10"},
      {"RptTicketCount2", {}, "adams, Ann"},
      {"RptTicketCount3", {}, "2023-9"},
      {"RptStats", {{"FROMDATE", Variant("3/1/2024")}, {"THRUDATE", Variant("3/31/2024")}, {"BREAKBY", Variant("F")}},
       "Smith John (101)"},
      {"RptTicketCount4", {{"FROMDATE", Variant("3/1/2024")}, {"THRUDATE", Variant("3/31/2024")}},
       "Total for reporting period"},
      {"RptTicketCount5", {{"LOCATION", Variant(main)}}, "$75.00"},
  };
  // Null unless the variable is set. Then each report's PDF is copied there as `<className>.pdf`,
  // overwriting an older copy.
  const char* keep = std::getenv("TARNWICK_SUMMARY_PDFS");  // a folder to keep the files in, for a look
  for (const auto& c : cases) {
    SCOPED_TRACE(c.className);
    // Emptying the folder first means the file count below belongs to this report alone.
    for (const auto& entry : fs::directory_iterator(capture.path())) fs::remove(entry.path());
    auto report = Make(c.className);
    for (const auto& [key, value] : c.values) report->GetParms()->Parm(Variant(key))->Value = value;
    // Cases with no values, such as RptTicketCount1, run entirely on their defaults.
    if (auto parms = report->GetParms())
      for (int16_t i = 1; i <= parms->Count(); ++i)
        if (parms->Parm(Variant(i))->Value.isEmpty()) parms->Parm(Variant(i))->Value = parms->Parm(Variant(i))->DefaultValue;
    report->Setup(rpt::Printer(), Variant(kAgencyLine), Variant(), Variant(), Variant());
    report->Begin(false, {});
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(capture.path())) files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    // The path is single-quoted for the shell. "-" sends pdftotext's layout text to standard
    // output for CommandOutput to return.
    const std::string text = CommandOutput("pdftotext -layout '" + files[0].string() + "' -");
    EXPECT_NE(text.find(c.figure), std::string::npos) << text;
    EXPECT_NE(text.find(kAgencyLine), std::string::npos) << text;
    if (keep) fs::copy_file(files[0], fs::path(keep) / (std::string(c.className) + ".pdf"), fs::copy_options::overwrite_existing);
  }
  // Checked once, after all twelve reports: none of them may have shown a message box.
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

TARNWICK_BROKER_BACKENDS(PrintCaptureTest);

}  // namespace
}  // namespace tw::test
