// Printing a stored citation from the citation screen through the document engine, with the
// print capture on: the PDF's text is read back with pdftotext.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "common/MessageBox.h"
#include "desktop/citations/CitationPrinting.h"
#include "desktop/citations/frmOPCitations.h"
#include "desktop/citations/tests/CitationFixture.h"
#include "desktop/shell/clsPrtAssign.h"
#include "platform/printing/Printers.h"
#include "testsupport/CommandOutput.h"
#include "testsupport/PrintedBlanks.h"
#include "testsupport/TempDir.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes, so a template can be compared before and after a print.
std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The book and number as a two-element array, the form ChangeMode(13, ...) takes to open a stored
// citation.
Variant PrintedCitation(int32_t book, int32_t number) { return Variant::Array({Variant(book), Variant(number)}); }

class CitationPrintingTest : public CitationFixture {
 protected:
  // The base SetUp runs first; then every print in the test goes to PDF files under printed()
  // instead of a printer.
  void SetUp() override {
    CitationFixture::SetUp();
    ::setenv(kPrintToPdfVariable, printed().c_str(), 1);
  }
  // Both variables are unset before the base TearDown, so no later test inherits this test's
  // capture folder or template folder.
  void TearDown() override {
    ::unsetenv(kPrintToPdfVariable);
    ::unsetenv("TARNWICK_TEMPLATES_DIR");
    CitationFixture::TearDown();
  }
  fs::path printed() const { return temp / "printed"; }

  // Logs in and shows stored citation 12/150 (plate XYZ9, 1 August 2004).
  void ShowStored() {
    ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
    // Gives the stored row an owner, so the printed owner can be checked against it.
    Exec("update citation set OwnerLName = 'MILLER' where Citation = 150");
    ASSERT_TRUE(ChangeMode(13, PrintedCitation(12, 150)));
    // Print must be on before a test triggers it; otherwise NotifyMenu would test nothing.
    ASSERT_TRUE(CommandOn("Print"));
  }

  // Uses a template folder of the test's own holding `html` as Citation.html.
  fs::path OwnTemplate(const std::string& html) {
    fs::create_directories(temp / "templates");
    // The file is named Citation.html because the print loads the template of that name from the
    // templates folder.
    std::ofstream(temp / "templates" / "Citation.html", std::ios::binary) << html;
    ::setenv("TARNWICK_TEMPLATES_DIR", (temp / "templates").c_str(), 1);
    return temp / "templates" / "Citation.html";
  }

  TempDir temp;
};

// StatePrintText keeps the text after the first colon and trims it: "X: a: b " gives "a: b". Text
// with no colon comes back whole, and an empty string gives an empty string.
TEST(StatePrintTextTest, PrintsWhatFollowsTheFirstColon) {
  EXPECT_EQ(StatePrintText(QStringLiteral("MD: Maryland")), "Maryland");
  EXPECT_EQ(StatePrintText(QStringLiteral("X: a: b ")), "a: b");
  EXPECT_EQ(StatePrintText(QStringLiteral("Maryland")), "Maryland");
  EXPECT_EQ(StatePrintText(QString()), "");
}

// The shipped template: every bookmark of the screen's table, with an unsaved plate edit,
// on an assigned printer this machine does not have.
TEST_P(CitationPrintingTest, TheShippedTemplatePrintsWhatTheScreenShowsOnAnUnknownPrinter) {
  StoreCitation(12, 150, "XYZ9", "2004-08-01");
  ASSERT_NO_FATAL_FAILURE(ShowStored());
  // Sends CITATION documents to a printer that is not installed; the print warns on stderr and
  // still goes on to the capture.
  clsPrtAssign().Assign(QStringLiteral("CITATION"), QStringLiteral("Front Desk Laser"), 0, true);
  QComboBox* state = List("cboState");
  // Finds the first state with a colon, so the printed state shows StatePrintText at work and not
  // the item's text as it stands.
  int withColon = -1;
  for (int i = 0; i < state->count() && withColon < 0; ++i)
    if (state->itemText(i).contains(QLatin1Char(':'))) withColon = i;
  ASSERT_GE(withColon, 0);
  Choose("cboState", state->itemText(withColon));
  // The edit is unsaved, so a print that showed XYZ9 would show the stored row and not the screen.
  Type("cPlate", QStringLiteral("NEW77"));  // not saved: prints all the same
  // The date box may have a leading space (" 3/1/2010"), so the expected value is simplified
  // before it is searched for.
  const QString dateTime = Box("dCitDate")->text() + QLatin1Char(' ') + Box("iCitTime")->text();

  testing::internal::CaptureStderr();
  Citations()->NotifyMenu(QStringLiteral("Print"));
  const std::string warning = testing::internal::GetCapturedStderr();
  // No box may be shown, yet the printer warning must reach stderr with the name in capitals.
  EXPECT_EQ(user.size(), 0u) << user.shown(0).text;
  EXPECT_NE(warning.find("Printer \"FRONT DESK LASER\" not found"), std::string::npos) << warning;

  const std::string text = PdfText(printed() / "print-0001.pdf");
  for (const QString& shown : {QStringLiteral("12"), QStringLiteral("150"), dateTime.simplified(), QStringLiteral("NEW77"),
                               StatePrintText(state->itemText(withColon)), QStringLiteral("MILLER"),
                               List("cboOfficer")->currentText()})
    EXPECT_NE(text.find(shown.toStdString()), std::string::npos) << shown.toStdString() << "\n" << text;
  // The stored plate must not appear: the screen's unsaved NEW77 wins.
  EXPECT_EQ(text.find("XYZ9"), std::string::npos);
  // One print makes exactly one file.
  EXPECT_FALSE(fs::exists(printed() / "print-0002.pdf"));
}

// The shipped citation with what is not known of it unset (no owner, no remarks, no
// observations, no vehicle) prints no label over an empty box and no lone comma; with an
// owner known in part, only what is known; with all of it, every value under its label.
TEST_P(CitationPrintingTest, TheShippedCitationLeavesOutWhatIsUnsetAndShowsWhatIsSet) {
  // In each case, lacks lists words that must not appear in the flattened text and shows lists
  // words that must appear.
  const struct {
    const char* name;
    const char* columns;  // set on the stored citation
    std::vector<std::string> lacks;
    std::vector<std::string> shows;
  } cases[] = {
      {"no owner", "OwnerLName = NULL",
       {"REGISTERED OWNER", "REMARKS", "FIRST OBSERVED", "NEXT OBSERVED", "VEHICLE"},
       {"CITATION NUMBER", "150", "PLATE", "XYZ9"}},
      {"a last name alone", "OwnerLName = 'ACME LEASING'", {"ACME LEASING,"}, {"REGISTERED OWNER", "ACME LEASING"}},
      {"a first name and a city", "OwnerLName = NULL, OwnerFName = 'ANN', OwnerCity = 'RENO'", {", ANN"},
       {"REGISTERED OWNER", "ANN", "RENO"}},
      {"everything", "OwnerLName = 'MILLER', OwnerFName = 'ANN', OwnerAddr1 = '1 ELM ST', OwnerCity = 'RENO', "
                     "Remarks = 'Blocking the ramp', Model = 'F150', Year = '2019'",
       {}, {"REGISTERED OWNER", "MILLER, ANN", "1 ELM ST", "RENO", "REMARKS", "Blocking the ramp", "VEHICLE", "F150 2019"}},
  };
  StoreCitation(12, 150, "XYZ9", "2004-08-01");
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears the owner, remark and vehicle columns before each case, so one case's values never
    // leak into the next. OwnerLName is left out because every case sets it.
    Exec("update citation set OwnerFName = NULL, OwnerAddr1 = NULL, OwnerCity = NULL, Remarks = NULL, Model = NULL, "
         "Year = NULL where Citation = 150");
    Exec(std::string("update citation set ") + c.columns + " where Citation = 150");
    // Logs in only once; later cases reopen the citation under the same login.
    if (n == 0) {
      ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
    }
    // Reopening reloads the row just updated, so the print reflects this case's columns.
    ASSERT_TRUE(ChangeMode(13, PrintedCitation(12, 150)));
    ASSERT_TRUE(CommandOn("Print"));
    user.clear();
    Citations()->NotifyMenu(QStringLiteral("Print"));
    EXPECT_EQ(user.size(), 0u) << (user.size() ? user.shown(0).text : "");
    char name[32];
    // The capture numbers its files by print. The first case's ++n gives 1, so it reads
    // print-0001.pdf, and the fourth reads print-0004.pdf.
    std::snprintf(name, sizeof name, "print-%04d.pdf", ++n);
    const std::string text = PdfText(printed() / name);
    ASSERT_FALSE(text.empty());
    const std::string flat = FlatText(text);
    EXPECT_EQ(EmptyBlanks(text), std::vector<std::string>{}) << text;
    for (const std::string& word : c.lacks) EXPECT_EQ(flat.find(word), std::string::npos) << word << "\n" << text;
    for (const std::string& word : c.shows) EXPECT_NE(flat.find(word), std::string::npos) << word << "\n" << text;
  }
}

TEST_P(CitationPrintingTest, AnUnknownBookmarkIsReportedAndTheRestPrintsFromTheRow) {
  StoreCitation(12, 150, "XYZ9", "2004-08-01");
  // Ticket and Tag are bookmark names, not column names, yet they print 150 and XYZ9. The
  // lowercase ownerlname still matches OwnerLName, and its "x" becomes MILLER. NoSuchColumn keeps
  // its "stays".
  const fs::path file = OwnTemplate(
      "<html><body><p>Ticket <a name=\"Ticket\"></a> tag <a name=\"Tag\"></a> owner <a name=\"ownerlname\">x</a> "
      "<a name=\"NoSuchColumn\">stays</a> end</p></body></html>");
  const std::string before = Read(file);
  ASSERT_NO_FATAL_FAILURE(ShowStored());
  // The unknown bookmark is reported in one OK box, and the print still finishes.
  user.Then({"Unhandled bookmark in document: NoSuchColumn", vbOK});
  Citations()->NotifyMenu(QStringLiteral("Print"));
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(user.shown(0).buttons, vbOKOnly);
  const std::string text = PdfText(printed() / "print-0001.pdf");
  EXPECT_NE(text.find("Ticket 150 tag XYZ9 owner MILLER stays end"), std::string::npos) << text;
  // The print must not write its filled-in bookmarks back into the template file.
  EXPECT_EQ(Read(file), before);
}

TEST_P(CitationPrintingTest, AMissingTemplateIsReportedAndNothingPrints) {
  StoreCitation(12, 150, "XYZ9", "2004-08-01");
  // An existing folder without Citation.html, so the load fails on the file itself and not on the
  // folder.
  fs::create_directories(temp / "empty");
  ::setenv("TARNWICK_TEMPLATES_DIR", (temp / "empty").c_str(), 1);
  ASSERT_NO_FATAL_FAILURE(ShowStored());
  // The message names the full path that was tried, so the expected text is built from that same
  // path.
  const std::string tried = (temp / "empty" / "Citation.html").string();
  user.Then({"Unable to load " + tried + ".  May be missing or corrupted", vbOK});
  Citations()->NotifyMenu(QStringLiteral("Print"));
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(user.shown(0).text, "Unable to load " + tried + ".  May be missing or corrupted");
  EXPECT_EQ(user.shown(0).buttons, vbOKOnly);
  EXPECT_FALSE(fs::exists(printed() / "print-0001.pdf"));
}

// A citation that cannot print says why in one box, and nothing prints.
TEST_P(CitationPrintingTest, APrintThatCannotStartSaysWhyInOneBox) {
  StoreCitation(12, 150, "XYZ9", "2004-08-01");
  ASSERT_NO_FATAL_FAILURE(ShowStored());
  // A regular file, so a capture path beneath it can never be created as a folder.
  std::ofstream(temp / "plainfile") << "x";
  const struct {
    const char* name;
    std::function<void()> arrange;
    std::string box;
  } cases[] = {
      {"no printer",
       [] {
         ::unsetenv(kPrintToPdfVariable);
         // With the capture off and an empty printer list, there is no default printer to fall
         // back to.
         SetPrintersForTest(QStringList{});
       },
       "There is no default printer\nDocument"},
      {"an assigned printer that is not installed, and no default",
       [] {
         ::unsetenv(kPrintToPdfVariable);
         SetPrintersForTest(QStringList{});
         // The assignment alone does not help; with no printers at all, the box still reports that
         // there is no default printer.
         clsPrtAssign().Assign(QStringLiteral("CITATION"), QStringLiteral("Front Desk Laser"), 0, true);
       },
       "There is no default printer\nDocument"},
      {"capture folder not writable",
       [&] { ::setenv(kPrintToPdfVariable, (temp / "plainfile" / "sub").c_str(), 1); },
       "The print capture folder " + (temp / "plainfile" / "sub").string() + " cannot be written\nDocument"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    user.clear();
    user.Then({c.box, vbOK});
    // The printer warning on stderr is captured and thrown away; only the box is checked here.
    testing::internal::CaptureStderr();
    Citations()->NotifyMenu(QStringLiteral("Print"));
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(user.size(), 1u) << ::testing::PrintToString(user.texts());
    EXPECT_EQ(user.shown(0).text, c.box);
    EXPECT_EQ(user.shown(0).buttons, vbOKOnly);
    // Restores the printers and the capture folder after each case, so the next case starts from
    // the fixture's state.
    SetPrintersForTest(std::nullopt);
    ::setenv(kPrintToPdfVariable, printed().c_str(), 1);
  }
  // None of the three cases produced a PDF.
  EXPECT_FALSE(fs::exists(printed() / "print-0001.pdf"));
}

TARNWICK_SCREEN_BACKENDS(CitationPrintingTest);

}  // namespace
}  // namespace tw::test
