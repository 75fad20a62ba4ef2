// The court request process on a real database of each backend: the candidates of an as-of
// date in the court's order, the letters as the document engine is asked for them and as
// they print, the listing's other numbers, and the mark of exactly what was sent.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <QDialog>
#include <QStringList>
#include <gtest/gtest.h>

#include "broker/ProcessSent.h"
#include "common/DateTime.h"
#include "common/MessageBox.h"
#include "desktop/processes/ProcCourtQuery.h"
#include "desktop/processes/tests/PrintedPages.h"
#include "desktop/shell/core/Workstation.h"
#include "desktop/shell/core/clsGlobals.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/documents/LetterActions.h"
#include "platform/printing/Printers.h"
#include "testsupport/PrintedBlanks.h"
#include "testsupport/ScreenTest.h"
#include "testsupport/TempDir.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

// Keeps the actions the process asks of its letters document.
class RecordingLetters : public documents::ILetterDocument {
 public:
  // Keeps a pointer it does not own; in these tests it points at the `calls` member of the same
  // `RecordingCourtQuery`, so the vector outlives every letters object made from it.
  explicit RecordingLetters(std::vector<QStringList>* calls) : calls_(calls) {}
  // Stores each action as its name followed by its values, so in a stored call the values start at
  // index 1; for example `calls[2].mid(3, 2)` is the owner name and the address of the second
  // letter.
  void Run(const QString& name, const QStringList& values) override {
    QStringList call = values;
    call.prepend(name);
    calls_->push_back(call);
  }

 private:
  std::vector<QStringList>* calls_;
};

// Replaces only the opening of the letters document: while `recording` is true no document engine
// is opened and each action lands in `calls`, and while it is false the real letters open and
// print.
class RecordingCourtQuery : public ProcCourtQuery {
 public:
  std::vector<QStringList> calls;
  // Read on each `OpenLetters` call, so a test clears it before calling `Report` to get real
  // printed letters.
  bool recording = true;

 protected:
  std::unique_ptr<documents::ILetterDocument> OpenLetters(const QString& path, const QString& printer) override {
    if (!recording) return ProcCourtQuery::OpenLetters(path, printer);
    return std::make_unique<RecordingLetters>(&calls);
  }
};

class ProcCourtQueryTest : public ScreenTest {
 protected:
  // Empties the sent record of process 4, the number that `ProcessSentCitations` and
  // `NoteExportUnderWay` use below, and adds one ordinance whose print, section and subsection
  // ('Meter', '10', 'b') show up in the letters.
  void SetUp() override {
    ScreenTest::SetUp();
    ClearProcessSent(4);
    db()->Execute("insert into ordinance (OrdinanceNo, Descr, OrdinancePrint, Section, SubSection, SetAmt, DeletedRecord)"
                  " values ('10.1', 'Expired meter', 'Meter', '10', 'b', 350000, 0)");
  }
  // Logs in; the run dialog then sets the as-of date (the login sets it to today).
  void Enter() {
    // Logging in sets the as-of date to today, so the fixed date of 31 March 2005 has to be set
    // after it for the cut-offs in the tests to hold.
    ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
    Globals().AsOfDate = DateSerial(2005, 3, 31);
  }
  void TearDown() override {
    ::unsetenv(kPrintToPdfVariable);
    ScreenTest::TearDown();
  }

  // Inserts a citation in book 5, not archived, tied to the lowest ordinance. Both `more` and
  // `values` must start with ", " and list the same number of items in the same order. It finds
  // the new UniqueID by citation number, so numbers must be unique within a test, and it returns
  // -1 if no row is found.
  int32_t Store(int32_t number, int32_t status, const std::string& citDate, const std::string& more = "",
                const std::string& values = "") {
    db()->Execute("insert into citation (Book, Citation, Status, archived, OrdinanceID, CitDate" + more +
                  ") values (5, " + std::to_string(number) + ", " + std::to_string(status) +
                  ", 0, (select min(UniqueID) from ordinance), '" + citDate + "'" + values + ")");
    return Number("select UniqueID from citation where Citation = " + std::to_string(number));
  }
  // Returns the first column of the first row as a number, or -1 when there are no rows; a count
  // query always has a row, so it gives 0 rather than -1.
  int32_t Number(const std::string& sql) {
    auto rows = ado::Recordset::Create();
    rows->Open(sql, db(), ado::adOpenStatic, ado::adLockReadOnly);
    return rows->Eof() ? -1 : rows->Fields(0).Value().toLong();
  }
  // Skips the header, then takes the text between the first two double quotes of each line. For
  // example, the line `"17","x"` has its second quote at index 3, so `substr(1, 2)` gives "17".
  // Every data line must start with a quoted field.
  std::vector<std::string> FirstColumn(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> ids;
    std::string line;
    std::getline(in, line);  // the header
    while (std::getline(in, line)) ids.push_back(line.substr(1, line.find('"', 1) - 1));
    return ids;
  }

  TempDir folder;
};

// Citation 1 (12 January) falls before the cut-off and citation 2 (13 January) does not. Of the
// two status-20 citations, only the one whose trial request date equals the as-of date is listed.
// The docketed one is never listed.
TEST_P(ProcCourtQueryTest, TheFileListsTheCandidatesOfTheAsOfDateInTheCourtsOrderAndRecordsThem) {
  ASSERT_NO_FATAL_FAILURE(Enter());
  // Seeded day counts 70 and 7: as of 31 March 2005 the cut-off is 13 January 2005.
  const int32_t late = Store(1, 4, "2005-01-12");
  Store(2, 4, "2005-01-13");
  const int32_t lettered = Store(3, 7, "2004-12-01");
  const int32_t evidence = Store(4, 25, "2005-01-10");
  const int32_t trial = Store(5, 20, "2005-03-01", ", TrialRequestDate", ", '2005-03-31'");
  Store(6, 20, "2005-03-01", ", TrialRequestDate", ", '2005-03-30'");
  const int32_t docketed = Store(7, 4, "2004-11-01");
  db()->Execute("insert into docketdetail (DocketNo, DocketLine, CitationUnique) values (1, 1, " +
                std::to_string(docketed) + ")");

  RecordingCourtQuery process;
  const std::string file = (folder / "court.txt").string();
  process.setFileName(file);
  EXPECT_FALSE(process.Export());
  // No message box is shown during the export.
  EXPECT_EQ(user.size(), 0u);
  EXPECT_EQ(FirstColumn(file), (std::vector<std::string>{std::to_string(evidence), std::to_string(trial),
                                                         std::to_string(lettered), std::to_string(late)}));
  // The sent record is compared in ascending order, so the expected ids are sorted first.
  std::vector<int32_t> recorded = {late, lettered, evidence, trial};
  std::sort(recorded.begin(), recorded.end());
  EXPECT_EQ(ProcessSentCitations(4), recorded);
}

TEST_P(ProcCourtQueryTest, TheLettersAskTheEngineForOneLetterPerCandidate) {
  ASSERT_NO_FATAL_FAILURE(Enter());
  const std::string owner = ", OwnerFName, OwnerMName, OwnerLName, OwnerAddr1, OwnerAddr2, OwnerCity, OwnerState, OwnerPostal";
  // The time is stored on the zero date and prints as "2:30 PM". The amounts are in
  // ten-thousandths: 350000 prints as "35.00" and 125000 as "12.50". The null middle name leaves a
  // single space in "Ann Smith".
  Store(1, 4, "2004-03-05", owner + ", OwnerSex, OwnerDOB, OwnerDriverLicense, Tag, CitTime, SetFineAmt, CourtAmt",
        ", 'Ann', NULL, 'Smith', '1 Elm St', NULL, 'Reno', 'NV', '89501', 'F', '1970-06-15', 'D123', 'ABC123',"
        " '1899-12-30 14:30:00', 350000, 125000");
  // Fine and court amounts are left unset, so the last two values stay empty, as the checks at
  // index 15 show.
  Store(2, 4, "2004-03-06", owner, ", 'Bo', 'Q', 'Lee', NULL, NULL, 'Elko', 'NV', '89801'");
  RecordingCourtQuery process;
  // Report number 101 selects the letters in these tests, 102 the listing, and 103 is answered as
  // not implemented.
  int32_t n = 101;
  EXPECT_FALSE(process.Report(n));
  EXPECT_EQ(user.size(), 0u) << (user.size() ? user.shown(0).text : "");
  // One "clearData", one "InsertData" for each of the two candidates, then "finish".
  ASSERT_EQ(process.calls.size(), 4u);
  EXPECT_EQ(process.calls[0], QStringList{"clearData"});
  const QStringList first = {"InsertData", "5",     "1",      "Ann Smith", "1 Elm St\r\nReno NV 89501", "F",
                             "Jun 15, 1970", "D123", "ABC123", "Meter",     "10",
                             "b",          "Mar 05, 2004", "2:30 PM", "", "35.00", "12.50"};
  EXPECT_EQ(process.calls[1], first);
  // Neither address line: the city line after one line break; a null fine stays empty.
  EXPECT_EQ(process.calls[2].mid(3, 2), (QStringList{"Bo Q Lee", "\r\nElko NV 89801"}));
  EXPECT_EQ(process.calls[2].mid(15, 2), (QStringList{"", ""}));
  EXPECT_EQ(process.calls[3], QStringList{"finish"});
  // Making the letters also records both candidates as sent for process 4.
  EXPECT_EQ(ProcessSentCitations(4).size(), 2u);
  EXPECT_NE(process.Log().find(" Finished\r\n"), std::string::npos);
}

TEST_P(ProcCourtQueryTest, WithoutCandidatesTheLettersOnlyClearAndOtherNumbersAreNotImplemented) {
  ASSERT_NO_FATAL_FAILURE(Enter());
  RecordingCourtQuery process;
  int32_t n = 101;
  // With no citations stored there are no candidates, so the engine is only asked to clear.
  process.Report(n);
  EXPECT_EQ(process.calls, (std::vector<QStringList>{QStringList{"clearData"}}));
  EXPECT_NE(process.Log().find(" Finished\r\n"), std::string::npos);
  user.Then({"Report Not Implemented", vbOK});
  n = 103;
  EXPECT_FALSE(process.Report(n));
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(user.shown(0).title, "Court Request");
}

// Report 102 shows the listing in a preview dialog. The handler records its caption and closes it,
// and the listing writes nothing to the log.
TEST_P(ProcCourtQueryTest, TheListingOpensInThePreviewWindow) {
  ASSERT_NO_FATAL_FAILURE(Enter());
  Store(1, 4, "2004-03-05");
  std::string caption;
  user.Then({"frmPreview", [&caption](QDialog& d) {
               caption = d.windowTitle().toStdString();
               d.close();
               return static_cast<int>(QDialog::Rejected);
             }});
  RecordingCourtQuery process;
  int32_t n = 102;
  EXPECT_FALSE(process.Report(n));
  ASSERT_EQ(user.size(), 1u) << user.shown(0).text;
  EXPECT_EQ(caption.substr(0, 22), "Court Request Listing ");
  EXPECT_EQ(process.Log(), "");
}

TEST_P(ProcCourtQueryTest, AnAsOfDateTooFarForTheListingsDayCountIsRefusedByName) {
  ASSERT_NO_FATAL_FAILURE(Enter());
  Store(1, 4, "2004-03-05");
  const struct {
    int year, month, day;
    const char* shown;
  } cases[] = {{1900, 1, 1, "1/1/1900"}, {2200, 12, 31, "12/31/2200"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    Globals().AsOfDate = DateSerial(c.year, c.month, c.day);
    user.Then({std::string("The As Of date ") + c.shown + " is too far from today for the listing.", vbOK});
    RecordingCourtQuery process;
    int32_t n = 102;
    EXPECT_FALSE(process.Report(n));
    EXPECT_EQ(user.remaining(), 0u);
    ASSERT_EQ(user.size(), 1u);
    EXPECT_EQ(user.shown(0).title, "Court Request");
    // Cleared after each case so the next one again expects exactly one message.
    user.clear();
  }
}

// With the real letters and the PDF variable set, two candidates must give one printed file of two
// pages. The markup-like owner name must print as literal text.
TEST_P(ProcCourtQueryTest, TheLettersPrintOnePageEachAsOneJobFromTheDefaultTemplate) {
  ASSERT_NO_FATAL_FAILURE(Enter());
  ::setenv(kPrintToPdfVariable, (folder / "printed").c_str(), 1);
  Store(1, 4, "2004-03-05", ", OwnerLName", ", '<b>Smith & Co'");
  Store(2, 4, "2004-03-06");
  RecordingCourtQuery process;
  process.recording = false;
  int32_t n = 101;
  process.Report(n);
  EXPECT_EQ(user.size(), 0u) << (user.size() ? user.shown(0).text : "");
  const std::vector<fs::path> printed = PrintedFiles(folder / "printed");
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(PdfPages(printed[0]), 2);
  const std::string text = PdfText(printed[0]);
  EXPECT_NE(text.find("<b>Smith & Co"), std::string::npos);
}

// The shipped court request letter, once for a citation the DMV reported nothing more of
// than it must (no address, licence, sex, birth date, time, place, court costs of nought) and
// once with all of it: unset, no label prints over an empty box; set, every value shows.
TEST_P(ProcCourtQueryTest, TheLetterLeavesOutWhatIsUnsetAndShowsWhatIsSet) {
  ASSERT_NO_FATAL_FAILURE(Enter());
  ::setenv(kPrintToPdfVariable, (folder / "printed").c_str(), 1);
  // Adds a location whose UniqueID becomes the LocationID of the "values set" case, so "MAIN ST
  // LOT" should print.
  db()->Execute("insert into config (ConfigID, ElementID, ElementText, DeletedRecord) values (2000, 901, 'MAIN ST LOT', 0)");
  const std::string place = std::to_string(Number("select UniqueID from config where ConfigID = 2000 and ElementID = 901"));
  const struct {
    const char* name;
    std::string more, values;
    std::vector<std::string> lacks, shows;
  } cases[] = {
      {"values unset", ", OwnerLName, SetFineAmt, CourtAmt", ", 'SMITH', 350000, 0",
       {"DRIVER LICENSE", "SEX", "DATE OF BIRTH", "TIME", "LOCATION", "COURT COSTS", " 0.00"},
       {"SMITH", "FINE DUE", "35.00", "Meter 10 b"}},
      {"values set",
       ", OwnerLName, OwnerAddr1, OwnerCity, OwnerSex, OwnerDOB, OwnerDriverLicense, Tag, CitTime, LocationID, "
       "SetFineAmt, CourtAmt",
       ", 'SMITH', '1 ELM ST', 'RENO', 'F', '1970-06-01', 'D1234', 'ABC123', '1899-12-30 09:00:00', " + place +
           ", 350000, 250000",
       {},
       {"SMITH", "1 ELM ST", "RENO", "DRIVER LICENSE", "D1234", "SEX", "DATE OF BIRTH", "Jun 01, 1970", "TIME",
        "9:00", "LOCATION", "MAIN ST LOT", "PLATE", "ABC123", "COURT COSTS", "25.00"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty citation table, so exactly one letter prints per case.
    db()->Execute("delete from citation");
    Store(1, 4, "2004-03-05", c.more, c.values);
    RecordingCourtQuery process;
    process.recording = false;
    int32_t n = 101;
    process.Report(n);
    EXPECT_EQ(user.size(), 0u) << (user.size() ? user.shown(0).text : "");
    const std::vector<fs::path> printed = PrintedFiles(folder / "printed");
    ASSERT_EQ(printed.size(), 1u);
    const std::string text = PdfText(printed[0]);
    // The printed folder is removed once read, so the next case again finds exactly one file.
    fs::remove_all(folder / "printed");
    const std::string flat = FlatText(text);
    EXPECT_EQ(EmptyBlanks(text), std::vector<std::string>{}) << text;
    for (const std::string& word : c.lacks) EXPECT_EQ(flat.find(word), std::string::npos) << word << "\n" << text;
    for (const std::string& word : c.shows) EXPECT_NE(flat.find(word), std::string::npos) << word << "\n" << text;
  }
}

TEST_P(ProcCourtQueryTest, AMissingTemplateSaysSoAndTheRunStillFinishes) {
  ASSERT_NO_FATAL_FAILURE(Enter());
  // The template name is read from config 116, element 4; pointing it at a file that does not
  // exist makes loading fail.
  db()->Execute("update config set ElementText = 'NoSuch.Doc' where ConfigID = 116 and ElementID = 4");
  RecordingCourtQuery process;
  process.recording = false;
  user.Then({"", vbOK});
  int32_t n = 101;
  process.Report(n);
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(user.shown(0).text.substr(0, 15), "Unable to load ");
  EXPECT_NE(user.shown(0).text.find("NoSuch.Doc.  May be missing or corrupted"), std::string::npos);
  // Even after the load fails, the log still ends the run with "Finished".
  EXPECT_NE(process.Log().find(" Finished\r\n"), std::string::npos);
}

TEST_P(ProcCourtQueryTest, MarkMovesOnlyWhatWasSentAndStillStandsWhereItWasFound) {
  ASSERT_NO_FATAL_FAILURE(Enter());
  const int32_t late = Store(1, 4, "2005-01-12");
  const int32_t lettered = Store(2, 7, "2004-12-01");
  const int32_t evidence = Store(3, 25, "2005-01-10");
  const int32_t trial = Store(4, 20, "2005-03-01", ", TrialRequestDate", ", '2005-03-31'");
  const int32_t docketed = Store(5, 4, "2004-11-01");
  db()->Execute("insert into docketdetail (DocketNo, DocketLine, CitationUnique) values (1, 1, " +
                std::to_string(docketed) + ")");
  RecordingCourtQuery exporter;
  exporter.setFileName((folder / "court.txt").string());
  // The export records late, lettered, evidence and trial as sent; docketed is not among them.
  exporter.Export();
  // Paid after the file went out: it stays as it is, and recorded.
  db()->Execute("update citation set Status = 15 where UniqueID = " + std::to_string(lettered));
  // A citation stored after the export; it is not in the file and is not recorded as sent.
  const int32_t unsent = Store(6, 4, "2004-10-01");

  // The note of a run of the name that stopped before its record (another workstation's):
  // the mark refuses, names the export, the workstation and the account, and moves nothing.
  const std::filesystem::path court = folder / "court.txt";
  // The absolute, normalized path is the form the refusal messages name, so the expected text is
  // built from it.
  const std::string recorded = std::filesystem::absolute(court).lexically_normal().string();
  ExportNote stopped;
  stopped.file = recorded;
  stopped.digest = "0";
  stopped.citations = {unsent};
  stopped.workstation = "DESK-7";
  stopped.account = "clerk7";
  stopped.startedOn = DateSerial(2005, 3, 30);
  // Registers an unfinished export under the same file name for process 4, which `Mark` must
  // refuse while it stands.
  NoteExportUnderWay(broker(), 4, stopped);
  user.Then({"The export to " + recorded + " did not finish: it was run on DESK-7 by clerk7 at ", vbOK});
  RecordingCourtQuery refused;
  EXPECT_FALSE(refused.Mark());
  EXPECT_EQ(user.size(), 1u);
  EXPECT_NE(refused.Log().find(" Finished, 0 updated\r\n"), std::string::npos) << refused.Log();
  // No citation has a CRCDate yet, which shows that nothing was marked.
  EXPECT_EQ(Number("select count(*) from citation where CRCDate is not null"), 0);
  // Removing the note lets the next `Mark` reach the check of the file's contents.
  db()->Execute("delete from processfilenote");
  // The file under the name changed by hand: it no longer carries what is recorded, and the
  // mark refuses, naming who wrote it, and moves nothing; with the exported file back, it
  // moves what is recorded.
  std::string exported;
  {
    // Keeps the exported bytes exactly, read in binary, so they can be written back unchanged
    // after the tampered file is tested.
    std::ifstream in(court, std::ios::binary);
    exported.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  user.clear();
  // Different content under the same name, which no export recorded.
  std::ofstream(court) << "another file";
  user.Then({"Cannot mark: " + recorded + " holds a file written by " + AccountName() + " at ", vbOK});
  RecordingCourtQuery changed;
  EXPECT_FALSE(changed.Mark());
  EXPECT_EQ(user.size(), 1u);
  if (user.size() == 1)
    EXPECT_NE(user.shown(0).text.find(", which no export recorded, not the file written on "), std::string::npos)
        << user.shown(0).text;
  EXPECT_EQ(Number("select count(*) from citation where CRCDate is not null"), 0);
  user.clear();
  // Writes back the original bytes, truncating the tampered file, so the file again matches what
  // the export recorded.
  std::ofstream(court, std::ios::binary | std::ios::trunc) << exported;

  RecordingCourtQuery marker;
  // Only the late citation moves, from status 4 to 9. The paid (15), evidence (25) and trial (20)
  // citations keep their statuses, and the docketed and unsent ones were never sent, so they stay
  // at 4.
  EXPECT_TRUE(marker.Mark());
  EXPECT_EQ(marker.Affected(), 1);
  EXPECT_NE(marker.Log().find(" Finished, 1 updated\r\n"), std::string::npos);
  struct Expect {
    int32_t id;
    int32_t status;
  };
  for (const Expect& e : {Expect{late, 9}, Expect{lettered, 15}, Expect{evidence, 25}, Expect{trial, 20},
                          Expect{docketed, 4}, Expect{unsent, 4}}) {
    SCOPED_TRACE(e.id);
    EXPECT_EQ(Number("select Status from citation where UniqueID = " + std::to_string(e.id)), e.status);
  }
  EXPECT_EQ(Number("select count(*) from citation where CRCDate is not null"), 1);
  // The paid citation, and those of statuses the mark never moves, wait for no mark: their
  // record ends with it, so that no later mark asks about them.
  EXPECT_TRUE(ProcessSentCitations(4).empty());
}

// Runs every test of the fixture once on each database backend.
TARNWICK_SCREEN_BACKENDS(ProcCourtQueryTest);

}  // namespace
}  // namespace tw::test
