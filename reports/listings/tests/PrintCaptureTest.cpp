// One run of every listing class to the print capture, read back with poppler's tools: the
// printer object prints letter paper, portrait, and the docket landscape.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/printing/Printers.h"
#include "reports/engine/OutputDevices.h"
#include "testsupport/CommandOutput.h"
#include "reports/listings/tests/ListingFixture.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

class ListingPrintCaptureTest : public ListingTest {
 protected:
  // The environment variable points the printer at the temporary folder so each run leaves a PDF
  // there; the destructor removes it again.
  ListingPrintCaptureTest() { setenv(kPrintToPdfVariable, capture.path().c_str(), 1); }
  ~ListingPrintCaptureTest() override { unsetenv(kPrintToPdfVariable); }

  /// Prints `className` on the printer object; answers the PDF it wrote.
  fs::path PrintToPdf(const std::string& className, const std::vector<Variant>& parms) {
    // The folder's entries before the run tell the new PDF apart from earlier ones.
    std::vector<fs::path> before;
    for (const auto& entry : fs::directory_iterator(capture.path())) before.push_back(entry.path());
    auto report = Report(className);
    report->Setup(rpt::Printer(), Variant("Tarnwick Parking Authority"), Variant("Weekly run"), Variant(), Variant());
    report->Begin(false, parms);
    // The report is destroyed before the folder is scanned; the PDF is expected to be there by
    // then.
    report.reset();
    for (const auto& entry : fs::directory_iterator(capture.path()))
      if (std::find(before.begin(), before.end(), entry.path()) == before.end()) {
        // Kept for a look when a folder is named (pdftoppm turns them into pictures).
        if (const char* keep = std::getenv("TARNWICK_LISTING_PDFS"))
          fs::copy_file(entry.path(), fs::path(keep) / (className + ".pdf"), fs::copy_options::overwrite_existing);
        return entry.path();
      }
    // With no new file the answer is an empty path, which the caller skips after this failure.
    ADD_FAILURE() << className << " wrote no PDF";
    return {};
  }

  TempDir capture;
};

TEST_P(ListingPrintCaptureTest, EveryClassPrintsLetterPagesInItsOrientation) {
  // Citation 101 carries an owner, a vehicle and an issue time so that the owner and time texts
  // below have something to print. All five citations set BookType and PlateTypeIDObserved to 1.
  AddCitation({{"Citation", "101"}, {"OwnerFName", "'Jo'"}, {"OwnerLName", "'Smith'"}, {"OwnerAddr1", "'1 Elm St'"},
               {"OwnerCity", "'Reno'"}, {"OwnerState", "'NV'"}, {"OwnerPostal", "'89501'"}, {"MakeID", ford},
               {"Model", "'F150'"}, {"ColorID", black}, {"CitTime", "'1899-12-30 14:05:00'"}, {"BookType", "1"},
               {"PlateTypeIDObserved", "1"}});
  for (int n = 102; n < 106; ++n)
    AddCitation({{"Citation", std::to_string(n)}, {"BookType", "1"}, {"PlateTypeIDObserved", "1"}});
  // DMV responses for citations 101 and 102 with different error codes.
  Exec("insert into dmvresponse (Book, Citation, Tag, State, ErrorCode, OwnerFName, OwnerLName) values "
       "(12, 101, 'ABC123', 'CA', 1, 'Jo', 'Smith'), (12, 102, 'ABC124', 'CA', 4, 'Al', 'Jones')");
  Exec("insert into Docket (CourtRoom, DocketStatus) values ('A', 'O')");
  const std::string docket = One("select max(DocketNo) from Docket");
  // Every citation is put on the one new docket, its number doubling as the docket line.
  Exec("insert into DocketDetail (DocketNo, DocketLine, CitationUnique) select " + docket +
       ", Citation, UniqueID from citation");
  struct Run {
    const char* className;
    std::vector<Variant> parms;
    const char* text;  // a text of the first page
    const char* size;  // pdfinfo's page size
  };
  // The pdfinfo sizes are in points at 72 per inch: 612 x 792 is an 8.5 by 11 in portrait page,
  // and 792 x 612 the same paper landscape.
  const Run runs[] = {
      {"RptCitations", {Variant("4, 7")}, "Number: 12/101", "612 x 792"},
      {"RptDMVList", {Variant(4), Variant(30), Variant(0)}, "Issued:", "612 x 792"},
      {"RptNICAudit", {Variant(4), Variant(30)}, "Smith, Jo", "612 x 792"},
      {"RptDMVAccept", {Variant(1), Variant(30)}, "DMV Acceptance", "612 x 792"},
      {"RptDMVErrors", {Variant(1), Variant(30)}, "Errors reported", "612 x 792"},
      {"RptCourtRequest", {Variant(30)}, "Issued: 2/1/2024 14:05", "612 x 792"},
      {"RptDocket", {Variant(std::stoi(docket))}, "Citation Liable by Default", "792 x 612"},
      {"RptBoot", {Variant(1)}, "Newly Eligible", "612 x 792"},
      {"RptSuspend", {Variant(1)}, "Suspend Report", "612 x 792"},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.className);
    const fs::path pdf = PrintToPdf(run.className, run.parms);
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes.shown(0).prompt);
    // Boxes are cleared after each run so one class's message does not fail the next.
    boxes.clear();
    if (pdf.empty()) continue;
    const std::string info = CommandOutput("pdfinfo '" + pdf.string() + "'");
    // The label's run of spaces matches pdfinfo's aligned output, so the size must follow it
    // exactly.
    EXPECT_NE(info.find(std::string("Page size:       ") + run.size), std::string::npos) << info;
    // Only page 1, in layout mode, written to standard output by the trailing "-".
    const std::string text = CommandOutput("pdftotext -layout -f 1 -l 1 '" + pdf.string() + "' -");
    EXPECT_NE(text.find(run.text), std::string::npos) << text;
    EXPECT_NE(text.find("Printed 3/5/2024"), std::string::npos) << text;
    EXPECT_NE(text.find("Tarnwick Parking Authority"), std::string::npos) << text;
  }
}

TARNWICK_BROKER_BACKENDS(ListingPrintCaptureTest);

}  // namespace
}  // namespace tw::test
