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
#include "testsupport/ScreenTest.h"
#include "testsupport/TempDir.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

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
    EXPECT_EQ(NoticesPerPage(c.bookmarks, [&](const QString&) { return c.upText; }), c.perPage);
  }
}

class ProcNICLetterTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    ClearProcessSent(3);
    db()->Execute("insert into ordinance (OrdinanceNo, Descr, OrdinancePrint, SetAmt, DeletedRecord)"
                  " values ('10.1', 'Expired meter', 'Meter', 350000, 0)");
    ::setenv(kPrintToPdfVariable, (folder / "printed").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv(kPrintToPdfVariable);
    ScreenTest::TearDown();
  }
  void UseTemplate(const std::string& name) {
    db()->Execute("update config set ElementText = '" + name + "' where ConfigID = 116 and ElementID = 3");
  }
  int32_t Store(int32_t number, const std::string& tag, const std::string& more = "", const std::string& values = "") {
    db()->Execute("insert into citation (Book, Citation, Status, archived, OrdinanceID, CitDate, Tag, OrdinanceAmt, SetFineAmt" +
                  more + ") values (5, " + std::to_string(number) +
                  ", 4, 0, (select min(UniqueID) from ordinance), '2004-03-05', '" + tag + "', 350000, 350000" + values + ")");
    return Number("select UniqueID from citation where Citation = " + std::to_string(number));
  }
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

  TempDir folder;
};

TEST_P(ProcNICLetterTest, SevenRowsThreeUpPrintThreePagesAndMarkMovesWhatPrinted) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  UseTemplate("NICLetter3up.Doc");
  db()->Execute("update config set ElementLong = 30 where ConfigID = 103 and ElementID = 10");
  std::vector<int32_t> ids;
  ids.push_back(Store(1, "TAG1", ", LatePayDate, OwnerLName", ", '2004-04-01', '<b>Smith & Co'"));
  for (int32_t i = 2; i <= 7; ++i) ids.push_back(Store(i, "TAG" + std::to_string(i)));
  ProcNICLetter process;
  int32_t n = 101;
  EXPECT_FALSE(process.Report(n));
  EXPECT_EQ(user.size(), 0u) << (user.size() ? user.shown(0).text : "");
  const std::vector<std::string> pages = Printed();
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_NE(pages[0].find("5/1"), std::string::npos);
  EXPECT_NE(pages[0].find("TAG2"), std::string::npos);
  EXPECT_NE(pages[0].find("Mar 05, 2004"), std::string::npos);
  EXPECT_NE(pages[0].find("Apr 01, 2004"), std::string::npos);  // the late-payment date
  EXPECT_NE(pages[0].find("Apr 04, 2004"), std::string::npos);  // none: issued plus the 30 due days
  EXPECT_NE(pages[0].find("<b>Smith & Co"), std::string::npos);
  EXPECT_NE(pages[0].find("35.00 /"), std::string::npos) << pages[0];
  EXPECT_NE(pages[2].find("TAG7"), std::string::npos);
  EXPECT_EQ(pages[2].find("TAG8"), std::string::npos);
  // Three labels and three amount separators of the template, and the one book and number
  // "5/7": the two empty notices show no "/" of their own.
  EXPECT_EQ(std::count(pages[2].begin(), pages[2].end(), '/'), 7) << pages[2];
  EXPECT_NE(process.Log().find(" Finished\r\n"), std::string::npos);

  Store(8, "TAG8");
  // Citation 8 came in after the letters: status 4, never sent, so the mark leaves it.
  ProcNICLetter marker;
  EXPECT_TRUE(marker.Mark());
  EXPECT_EQ(marker.Affected(), 7);
  EXPECT_EQ(Number("select count(*) from citation where Status = 7 and ReminderDate is not null"), 7);
  EXPECT_EQ(Number("select Status from citation where Citation = 8"), 4);
  EXPECT_TRUE(ProcessSentCitations(3).empty());
}

TEST_P(ProcNICLetterTest, ASlotThePageDoesNotHaveStopsTheLettersOnPageOne) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  const fs::path bad = folder / "Two.html";
  std::ofstream(bad) << "<html><body><a name=\"#UP\">2</a><a name=\"OWNER__1\"></a><a name=\"tag__3\"></a></body></html>";
  UseTemplate(bad.string());
  Store(1, "TAG1");
  user.Then({"", vbOK});
  ProcNICLetter process;
  int32_t n = 101;
  process.Report(n);
  ASSERT_EQ(user.size(), 1u);
  EXPECT_TRUE(Printed().empty());
  EXPECT_NE(process.Log().find("Subscript out of range\r\n"), std::string::npos);
  EXPECT_NE(process.Log().find(" Finished\r\n"), std::string::npos);
  EXPECT_TRUE(ProcessSentCitations(3).empty());
}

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
  EXPECT_NE(pages[0].find("Amt 350000 tag ONE"), std::string::npos);
  EXPECT_NE(pages[1].find("tag TWO"), std::string::npos);

  user.Then({"frmReportParms", [](QDialog& d) {
               d.findChild<QPushButton*>("btnAction3")->click();
               return d.result();
             }});
  n = 102;
  ProcNICLetter audit;
  audit.Report(n);
  EXPECT_EQ(user.size(), 1u);
  EXPECT_EQ(Printed().size(), 2u);
  EXPECT_EQ(audit.Log(), "");
}

TEST_P(ProcNICLetterTest, ADayCountOfZeroLettersTodaysCitationsAndMarksThem) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  db()->Execute("update config set ElementLong = 0 where ConfigID = 103 and ElementID = 2");
  const fs::path plain = folder / "Plain.html";
  std::ofstream(plain) << "<html><body><p>tag <a name=\"TAG\"></a></p></body></html>";
  UseTemplate(plain.string());
  const int32_t today = Store(1, "TODAY");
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

TARNWICK_SCREEN_BACKENDS(ProcNICLetterTest);

}  // namespace
}  // namespace tw::test
