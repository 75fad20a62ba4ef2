// The notice letters on a real database of each backend: the notices a template's page
// holds, the pages as they print (read back from the print capture), the error path of a
// slot the page does not have, the audit list's dialog and the mark of what was sent.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QDialog>
#include <QPushButton>
#include <gtest/gtest.h>

#include "broker/ProcessSent.h"
#include "common/DateTime.h"
#include "common/MessageBox.h"
#include "desktop/processes/ProcNICLetter.h"
#include "desktop/processes/tests/PrintedPages.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/printing/Printers.h"
#include "testsupport/PrintedBlanks.h"
#include "testsupport/ScreenTest.h"
#include "testsupport/TempDir.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

// NoticesPerPage counts how many notices one page holds. The callback gives the text of the #UP
// bookmark, which is found whatever its case. A number in that text wins: "2 a page" gives 2, even
// though slot 3 is present. Without #UP or a number, the largest numeric __N suffix decides, so
// OWNER__3 gives 3. A page with no numbered slot holds one notice, and so does a page whose suffix
// is not a number.
TEST(NoticesPerPage, UpThenTheLargestSlotThenOne) {
  struct Case {
    const char* name;
    QStringList bookmarks;
    QString upText;
    int perPage;
  };
  const Case cases[] = {
      {"slots 1 to 4 without #UP", {"OWNER__1", "tag__2", "OWNER__3", "BOOKSEQ__4"}, "", 4},
      {"#UP 2 whatever the slots", {"#up", "OWNER__1", "OWNER__3"}, "2 a page", 2},
      {"#UP without a number takes the slots", {"#UP", "OWNER__1", "OWNER__3"}, "", 3},
      {"no slots", {"OWNER", "BOOKSEQ", "Tag"}, "", 1},
      {"a slot of no number", {"OWNER__x"}, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The lambda ignores the bookmark it is asked about and returns the case's text for any of
    // them.
    EXPECT_EQ(NoticesPerPage(c.bookmarks, [&](const QString&) { return c.upText; }), c.perPage);
  }
}

class ProcNICLetterTest : public ScreenTest {
 protected:
  // The one ordinance inserted here is the one that Store's subselect min(UniqueID) picks. The
  // environment variable sends each print job to a PDF under folder/printed, where Printed reads
  // it back.
  void SetUp() override {
    ScreenTest::SetUp();
    ClearProcessSent(3);
    db()->Execute("insert into ordinance (OrdinanceNo, Descr, OrdinancePrint, SetAmt, DeletedRecord)"
                  " values ('10.1', 'Expired meter', 'Meter', 350000, 0)");
    ::setenv(kPrintToPdfVariable, (folder / "printed").c_str(), 1);
  }
  // The print variable is removed before the base teardown, so later tests print normally again.
  void TearDown() override {
    ::unsetenv(kPrintToPdfVariable);
    ScreenTest::TearDown();
  }
  void UseTemplate(const std::string& name) {
    db()->Execute("update config set ElementText = '" + name + "' where ConfigID = 116 and ElementID = 3");
  }
  // Each citation is in book 5, status 4 and not archived, dated 2004-03-05, with amounts of
  // 350000. The `more` and `values` arguments must each begin with a comma because they are
  // appended to the column and value lists. The UniqueID is looked up by citation number, so
  // numbers must be unique within a test.
  int32_t Store(int32_t number, const std::string& tag, const std::string& more = "", const std::string& values = "") {
    db()->Execute("insert into citation (Book, Citation, Status, archived, OrdinanceID, CitDate, Tag, OrdinanceAmt, SetFineAmt" +
                  more + ") values (5, " + std::to_string(number) +
                  ", 4, 0, (select min(UniqueID) from ordinance), '2004-03-05', '" + tag + "', 350000, 350000" + values + ")");
    return Number("select UniqueID from citation where Citation = " + std::to_string(number));
  }
  // This returns the first column of the first row, or -1 when the query returns no row.
  int32_t Number(const std::string& sql) {
    auto rows = ado::Recordset::Create();
    rows->Open(sql, db(), ado::adOpenStatic, ado::adLockReadOnly);
    return rows->Eof() ? -1 : rows->Fields(0).Value().toLong();
  }
  // The text of each printed job, in the order printed.
  std::vector<std::string> Printed() {
    std::vector<std::string> texts;
    for (const fs::path& file : PrintedFiles(folder / "printed")) texts.push_back(PdfText(file));
    return texts;
  }

  // The folder holds the written templates and the printed output, and is removed with the
  // fixture.
  TempDir folder;
};

// The template holds three notices a page, so seven citations print ceil(7/3) = 3 pages. Page 0
// holds citations 1 to 3, and page 2 holds citation 7 alone.
TEST_P(ProcNICLetterTest, SevenRowsThreeUpPrintThreePagesAndMarkMovesWhatPrinted) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  UseTemplate("NICLetter3up.Doc");
  db()->Execute("update config set ElementLong = 30 where ConfigID = 103 and ElementID = 10");
  std::vector<int32_t> ids;
  ids.push_back(Store(1, "TAG1", ", LatePayDate, OwnerLName", ", '2004-04-01', '<b>Smith & Co'"));
  for (int32_t i = 2; i <= 7; ++i) ids.push_back(Store(i, "TAG" + std::to_string(i)));
  ProcNICLetter process;
  int32_t n = 101;
  // Report returns false here even though the letters printed.
  EXPECT_FALSE(process.Report(n));
  EXPECT_EQ(user.size(), 0u) << (user.size() ? user.shown(0).text : "");
  const std::vector<std::string> pages = Printed();
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_NE(pages[0].find("5/1"), std::string::npos);
  EXPECT_NE(pages[0].find("TAG2"), std::string::npos);
  EXPECT_NE(pages[0].find("Mar 05, 2004"), std::string::npos);
  EXPECT_NE(pages[0].find("Apr 01, 2004"), std::string::npos);  // the late-payment date
  // Citation 2 has no late-pay date, so the due date is the issue date plus 30 days: Mar 05 + 30 =
  // Apr 04.
  EXPECT_NE(pages[0].find("Apr 04, 2004"), std::string::npos);  // none: issued plus the 30 due days
  // The owner name is printed as given, so the markup characters are not taken as formatting.
  EXPECT_NE(pages[0].find("<b>Smith & Co"), std::string::npos);
  // No early amount: the amount shows alone, without a slash or the word EARLY.
  EXPECT_NE(pages[0].find("35.00"), std::string::npos) << pages[0];
  EXPECT_EQ(pages[0].find("35.00 /"), std::string::npos) << pages[0];
  EXPECT_EQ(pages[0].find("EARLY"), std::string::npos) << pages[0];
  EXPECT_NE(pages[2].find("TAG7"), std::string::npos);
  EXPECT_EQ(pages[2].find("TAG8"), std::string::npos);
  // The one book and number "5/7": the two notices the page has no citation for print
  // nothing at all, no label and no separator.
  EXPECT_EQ(std::count(pages[2].begin(), pages[2].end(), '/'), 1) << pages[2];
  // The first and last match being equal means the OWNER label appears at most once on the last
  // page.
  EXPECT_EQ(pages[2].find("OWNER"), pages[2].rfind("OWNER")) << "one notice's labels alone\n" << pages[2];
  EXPECT_NE(process.Log().find(" Finished\r\n"), std::string::npos);

  // This citation is stored after the letters ran, so Mark must leave it alone.
  Store(8, "TAG8");
  // Citation 8 came in after the letters: status 4, never sent, so the mark leaves it.
  ProcNICLetter marker;
  EXPECT_TRUE(marker.Mark());
  // Only the seven citations that were lettered are counted; each moves to status 7 with a
  // ReminderDate.
  EXPECT_EQ(marker.Affected(), 7);
  EXPECT_EQ(Number("select count(*) from citation where Status = 7 and ReminderDate is not null"), 7);
  EXPECT_EQ(Number("select Status from citation where Citation = 8"), 4);
  EXPECT_TRUE(ProcessSentCitations(3).empty());
}

// The #UP bookmark says 2 a page, but the tag__3 slot asks for a third notice.
TEST_P(ProcNICLetterTest, ASlotThePageDoesNotHaveStopsTheLettersOnPageOne) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  const fs::path bad = folder / "Two.html";
  std::ofstream(bad) << "<html><body><a name=\"#UP\">2</a><a name=\"OWNER__1\"></a><a name=\"tag__3\"></a></body></html>";
  UseTemplate(bad.string());
  Store(1, "TAG1");
  // The run shows one message box, which is answered OK.
  user.Then({"", vbOK});
  ProcNICLetter process;
  int32_t n = 101;
  process.Report(n);
  ASSERT_EQ(user.size(), 1u);
  EXPECT_TRUE(Printed().empty());
  // The error is written to the log, yet the run still logs Finished and records no citation as
  // sent.
  EXPECT_NE(process.Log().find("Subscript out of range\r\n"), std::string::npos);
  EXPECT_NE(process.Log().find(" Finished\r\n"), std::string::npos);
  EXPECT_TRUE(ProcessSentCitations(3).empty());
}

// Without #UP or numbered slots the page holds one notice, so each citation gets its own page.
TEST_P(ProcNICLetterTest, OneUpPlainNamesAndTheAuditListClosedInItsDialogPrintsNothing) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  const fs::path plain = folder / "Plain.html";
  std::ofstream(plain) << "<html><body><p>Amt <a name=\"OrdinanceAmt\"></a> tag <a name=\"Tag\"></a></p></body></html>";
  UseTemplate(plain.string());
  Store(1, "ONE");
  Store(2, "TWO");
  ProcNICLetter process;
  int32_t n = 101;
  process.Report(n);
  const std::vector<std::string> pages = Printed();
  ASSERT_EQ(pages.size(), 2u);
  // A plain OrdinanceAmt bookmark receives the stored value unformatted, 350000. The numbered
  // notice letter shows it as 35.00.
  EXPECT_NE(pages[0].find("Amt 350000 tag ONE"), std::string::npos);
  EXPECT_NE(pages[1].find("tag TWO"), std::string::npos);

  // Report 102 opens the parameter dialog, and btnAction3 closes it without running the report.
  user.Then({"frmReportParms", [](QDialog& d) {
               d.findChild<QPushButton*>("btnAction3")->click();
               return d.result();
             }});
  n = 102;
  ProcNICLetter audit;
  audit.Report(n);
  EXPECT_EQ(user.size(), 1u);
  // Still only the two earlier jobs, so closing the dialog printed nothing and logged nothing.
  EXPECT_EQ(Printed().size(), 2u);
  EXPECT_EQ(audit.Log(), "");
}

TEST_P(ProcNICLetterTest, ADayCountOfZeroLettersTodaysCitationsAndMarksThem) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  // Config 103 element 2 is set to a day count of 0.
  db()->Execute("update config set ElementLong = 0 where ConfigID = 103 and ElementID = 2");
  const fs::path plain = folder / "Plain.html";
  std::ofstream(plain) << "<html><body><p>tag <a name=\"TAG\"></a></p></body></html>";
  UseTemplate(plain.string());
  const int32_t today = Store(1, "TODAY");
  // The date 2004-09-03 is the day this test calls today, and it is the day the citation is moved
  // to.
  db()->Execute("update citation set CitDate = '2004-09-03' where UniqueID = " + std::to_string(today));
  ProcNICLetter process;
  int32_t n = 101;
  process.Report(n);
  const std::vector<std::string> pages = Printed();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NE(pages[0].find("tag TODAY"), std::string::npos);
  ProcNICLetter marker;
  EXPECT_TRUE(marker.Mark());
  EXPECT_EQ(Number("select Status from citation where UniqueID = " + std::to_string(today)), 7);
}

// The shipped notice letter, once for a citation with every optional value unset (no owner's
// address, time, vehicle, place, early amount or hearing, no agency of its own) and once with
// all of them: unset, no label prints over an empty box, no hearing row, and the letter names
// the agency the settings name; set, every value shows under its label.
TEST_P(ProcNICLetterTest, TheNoticeLeavesOutWhatIsUnsetAndShowsWhatIsSet) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  UseTemplate("NICLetter.Doc");
  // The agency row is replaced so that the letter names exactly "City of Tarnwick".
  db()->Execute("delete from config where ConfigID = 600");
  db()->Execute("insert into config (ConfigID, ElementID, ElementText, DeletedRecord) values (600, 1, 'City of Tarnwick', 0)");
  db()->Execute("insert into config (ConfigID, ElementID, ElementText, DeletedRecord) values (702, 901, 'FORD', 0)");
  db()->Execute("insert into config (ConfigID, ElementID, ElementText, DeletedRecord) values (2000, 901, 'MAIN ST LOT', 0)");
  // The UniqueIDs of the make and place rows become the citation's MakeID and LocationID in the
  // set case.
  const std::string make = std::to_string(Number("select UniqueID from config where ConfigID = 702 and ElementID = 901"));
  const std::string place = std::to_string(Number("select UniqueID from config where ConfigID = 2000 and ElementID = 901"));
  // For each case, `lacks` lists words that must not appear on the flattened page and `shows`
  // lists words that must.
  const struct {
    const char* name;
    std::string more, values;
    std::vector<std::string> lacks, shows;
  } cases[] = {
      {"values unset", ", EarlyFineAmt, CourtAmt", ", 0, 0",
       {"TIME", "VEHICLE", "LOCATION", "EARLY PAYMENT", "COURT HEARING", " 0.00"},
       {"City of Tarnwick", "5/1", "TAG1", "35.00", "DUE DATE"}},
      {"values set", ", EarlyFineAmt, CitTime, MakeID, LocationID, CourtDate, OwnerLName, OwnerAddr1",
       ", 200000, '1899-12-30 09:00:00', " + make + ", " + place + ", '2004-05-01', 'SMITH', '1 ELM ST'",
       {},
       {"City of Tarnwick", "TIME", "9:00", "VEHICLE", "FORD", "LOCATION", "MAIN ST LOT", "EARLY PAYMENT AMOUNT",
        "20.00", "COURT HEARING", "SMITH", "1 ELM ST"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Citations are cleared so each case prints exactly one page.
    db()->Execute("delete from citation");
    Store(1, "TAG1", c.more, c.values);
    ProcNICLetter process;
    int32_t n = 101;
    process.Report(n);
    EXPECT_EQ(user.size(), 0u) << (user.size() ? user.shown(0).text : "");
    const std::vector<std::string> pages = Printed();
    // The printed folder is cleared before the assertions, so the next case reads only its own
    // page even if this one fails.
    fs::remove_all(folder / "printed");
    ASSERT_EQ(pages.size(), 1u);
    const std::string flat = FlatText(pages[0]);
    // EmptyBlanks lists labels printed over an empty box; none may remain in either case.
    EXPECT_EQ(EmptyBlanks(pages[0]), std::vector<std::string>{}) << pages[0];
    for (const std::string& word : c.lacks) EXPECT_EQ(flat.find(word), std::string::npos) << word << "\n" << pages[0];
    for (const std::string& word : c.shows) EXPECT_NE(flat.find(word), std::string::npos) << word << "\n" << pages[0];
  }
}

// This runs every test of the fixture once for each database backend.
TARNWICK_SCREEN_BACKENDS(ProcNICLetterTest);

}  // namespace
}  // namespace tw::test
