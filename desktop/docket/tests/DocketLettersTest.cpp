// The docket letters on each backend, read back from the print capture: the three walks and
// their stamps, the values each bookmark gets, the refusals (no court date for a liable due
// date, a missing template, a stamp the database refuses) and the "REPRINT-D" entry.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <QAction>
#include <QComboBox>
#include <QToolBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "broker/DatabaseLockWait.h"
#include "broker/DocPath.h"
#include "broker/LibraryState.h"
#include "common/Enums.h"
#include "common/MessageBox.h"
#include "desktop/docket/DocketLetters.h"
#include "desktop/docket/frmDKDetail.h"
#include "desktop/docket/tests/DocketScreenTest.h"
#include "desktop/shell/ControlLookup.h"
#include "desktop/shell/clsPrtAssign.h"
#include "platform/printing/Printers.h"
#include "platform/ado/Connection.h"
#include "testsupport/CommandOutput.h"
#include "testsupport/LockAfterCommit.h"
#include "testsupport/PrintedBlanks.h"
#include "testsupport/TempDir.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

TEST(DocketLetterOwner, NameAndAddressLinesCloseUp) {
  const struct {
    const char* name;
    std::vector<std::string> parts;  // first, middle, last, addr1, addr2, city, state, postal
    const char* text;
  } cases[] = {
      {"an empty middle name puts the last name on its own line",
       {"JOHN", "", "SMITH", "12 MAIN ST", "", "SPRINGFIELD", "IL", "62701"},
       "JOHN\r\nSMITH\r\n12 MAIN ST\r\nSPRINGFIELD IL 62701"},
      {"every part", {"JOHN", "Q", "SMITH", "12 MAIN ST", "APT 4", "SPRINGFIELD", "IL", "62701"},
       "JOHN Q SMITH\r\n12 MAIN ST\r\nAPT 4\r\nSPRINGFIELD IL 62701"},
      {"blanks at the ends of lines go", {"", "", "ACME CO ", " 1 ELM", "", "TOWN", "", "99"},
       "ACME CO\r\n1 ELM\r\nTOWN\r\n99"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto& p = c.parts;
    EXPECT_EQ(LetterOwnerText(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]), c.text);
  }
}

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DocketLettersTest : public DocketScreenTest {
 protected:
  void SetUp() override {
    DocketScreenTest::SetUp();
    ::setenv(kPrintToPdfVariable, (folder / "printed").c_str(), 1);
    ordinance_ = Add("ordinance", {{"OrdinanceNo", Variant("10.1")}, {"OrdinancePrint", Variant("METER")}}, "UniqueID");
  }
  void TearDown() override {
    ::unsetenv(kPrintToPdfVariable);
    DocketScreenTest::TearDown();
  }

  frmDKDetail* Lines() const { return Screen<frmDKDetail>(23); }
  QTreeWidget* List() const { return Lines()->findChild<QTreeWidget*>(QStringLiteral("lvDetail")); }
  QToolBar* Toolbar() const { return Lines()->findChild<QToolBar*>(QStringLiteral("Toolbar1")); }
  QAction* Entry(const char* tag) const { return FindToolbarButton(*Toolbar(), QLatin1String(tag)); }
  void Menu(const char* tag) {
    ASSERT_NE(Entry(tag), nullptr) << tag;
    Entry(tag)->trigger();
  }
  void Select(int row) { List()->setCurrentItem(List()->topLevelItem(row)); }

  int32_t AddDocket(const Variant& courtDate, const Variant& time) {
    return Add("Docket", {{"CourtDate", courtDate}, {"DocketStatus", Variant("O")}, {"CourtTime", time}}, "DocketNo");
  }
  /// A line on a citation of book 7 whose number is the line's, with the citation's values.
  void AddLine(int32_t docket, int32_t line, const char* code, Values citation = {}, Values more = {}) {
    std::vector<std::pair<const char*, Variant>> values{{"Status", Variant(eTicketTrialRequested)},
                                                        {"Archived", Variant(0)},
                                                        {"OrdinanceID", Variant(ordinance_)},
                                                        {"Book", Variant(7)},
                                                        {"Citation", Variant(line)},
                                                        {"CitDate", Day(2004, 2, 1)},
                                                        {"SetFineAmt", Variant(350000)},
                                                        {"OwnerLName", Variant("SMITH")}};
    values.insert(values.end(), citation.begin(), citation.end());
    const int32_t id = Add("citation", values, "UniqueID");
    std::vector<std::pair<const char*, Variant>> row{{"DocketNo", Variant(docket)},
                                                     {"DocketLine", Variant(line)},
                                                     {"CitationUnique", Variant(id)},
                                                     {"LineStatus", *code ? Variant(code) : Variant::Null()},
                                                     {"LetterPrinted", Variant(0)}};
    row.insert(row.end(), more.begin(), more.end());
    Add("DocketDetail", row);
  }
  void UseTemplate(int element, const std::string& path) {
    db()->Execute("UPDATE config SET ElementText = '" + path + "' WHERE ConfigID = 116 AND ElementID = " +
                  std::to_string(element));
  }
  void Enter(int32_t docket) {
    ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
    ASSERT_TRUE(ChangeMode(23, Variant(docket)));
  }
  std::vector<std::string> Printed() {
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder / "printed", ec), end; !ec && it != end; it.increment(ec))
      files.push_back(it->path());
    std::sort(files.begin(), files.end());
    std::vector<std::string> texts;
    for (const fs::path& file : files) texts.push_back(PdfText(file));
    fs::remove_all(folder / "printed");
    return texts;
  }
  /// One column of the docket's lines, in line order ("<null>" for none).
  std::vector<std::string> Column(int32_t docket, const std::string& column) {
    auto rs = ado::Recordset::Create();
    rs->Open("SELECT " + column + " FROM DocketDetail WHERE DocketNo = " + std::to_string(docket) +
                 " ORDER BY DocketLine",
             db(), ado::adOpenStatic, ado::adLockReadOnly);
    std::vector<std::string> values;
    for (; !rs->Eof(); rs->MoveNext()) {
      const Variant value = rs->Fields(0).Value();
      values.push_back(value.isNull() ? "<null>" : value.toText());
    }
    return values;
  }
  static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

  TempDir folder;
  int32_t ordinance_ = 0;
};

TEST_P(DocketLettersTest, InvitationsPrintWhatIsDueStampBothLinesAndReprintTheSelected) {
  const int32_t docket = AddDocket(Day(2024, 3, 20), Variant(930));
  AddLine(docket, 1, "", {{"Tag", Variant("ABC123")}});
  AddLine(docket, 2, "", {{"Tag", Variant("XYZ789")}}, {{"InvitationDate", Day(2024, 3, 1)}});
  clsPrtAssign().Assign(QStringLiteral("LETTER"), QStringLiteral("Clerk Laser"), 0, true);
  ASSERT_NO_FATAL_FAILURE(Enter(docket));
  // The screen shows line 2 and the list is narrowed to line 1's tag: "Print All" covers the docket.
  Lines()->ShowDocketLine(QStringLiteral("2"));
  user.Then({"Find", std::string("ABC")});
  Lines()->NotifyMenu(QStringLiteral("Find"));
  ASSERT_EQ(List()->topLevelItemCount(), 1);
  EXPECT_FALSE(Lines()->Letters().Started());

  Menu("INVITE");
  std::vector<std::string> printed = Printed();
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_TRUE(Has(printed[0], "7/1")) << printed[0];
  EXPECT_TRUE(Has(printed[0], "ABC123"));
  EXPECT_TRUE(Has(printed[0], "Mar 20, 2024")) << "the docket's court date";
  EXPECT_TRUE(Has(printed[0], "9:30")) << printed[0];
  const std::string today = Day(2024, 3, 15).toText();
  EXPECT_EQ(Column(docket, "InvitationDate"), (std::vector<std::string>{today, today}));
  EXPECT_EQ(Lines()->Letters().Printer(), QStringLiteral("CLERK LASER"));
  EXPECT_TRUE(Lines()->findChild<QWidget*>(QStringLiteral("picDetail"))->isHidden());

  // The reprint prints the selected line again; the session keeps its printer until the mode is left.
  clsPrtAssign().Assign(QStringLiteral("LETTER"), QString(), 0, true);
  Select(1);
  Menu("REPRINT-I");
  printed = Printed();
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_TRUE(Has(printed[0], "XYZ789"));
  EXPECT_EQ(Lines()->Letters().Printer(), QStringLiteral("CLERK LASER"));
  ASSERT_TRUE(ChangeMode(22));
  EXPECT_FALSE(Lines()->Letters().Started());
  EXPECT_EQ(user.remaining(), 0u);
}

TEST_P(DocketLettersTest, DispositionLettersGoByCodeAndOnlyPrintedOnesAreStamped) {
  const int32_t docket = AddDocket(Day(2024, 3, 20), Variant(930));
  const char* codes[] = {"J", "G", "M", "L", "N", "R", "J"};
  for (int32_t i = 0; i < 7; ++i) AddLine(docket, i + 1, codes[i], {}, {{"LetterPrinted", Variant(i == 2 ? 1 : 0)}});
  // R: a template that is not in the templates folder; one of its name beside the program's
  // working folder is not looked at.
  UseTemplate(eDocDispReschedule, "Nope.Doc");
  std::ofstream(fs::current_path() / "Nope.html") << "<p>stray</p>";
  ASSERT_NO_FATAL_FAILURE(Enter(docket));
  const fs::path missing = clsDocPath::TemplatesFolder() / "Nope.Doc";
  user.Then({"Unable to load " + missing.string() + ".  May be missing or corrupted", vbOK});
  Menu("DISPOSE");
  fs::remove(fs::current_path() / "Nope.html");
  EXPECT_EQ(user.remaining(), 0u);
  const std::vector<std::string> printed = Printed();
  ASSERT_EQ(printed.size(), 4u);
  EXPECT_TRUE(Has(printed[0], "Finding: not liable")) << printed[0];  // J, line 1
  EXPECT_TRUE(Has(printed[1], "LIABILITY BY DEFAULT")) << printed[1];  // L, line 4
  EXPECT_TRUE(Has(printed[1], "7/4"));
  EXPECT_TRUE(Has(printed[2], "FAILURE TO APPEAR")) << printed[2];     // N, line 5
  EXPECT_TRUE(Has(printed[3], "7/7"));                                 // J, line 7
  // G is stamped without a letter, M was printed before, R's letter never printed.
  EXPECT_EQ(Column(docket, "LetterPrinted"), (std::vector<std::string>{"1", "1", "1", "1", "1", "0", "1"}));

  // "Selected" is there once a printed letter's line is opened, and prints it again.
  EXPECT_FALSE(Entry("REPRINT-D")->isEnabled());
  Lines()->ShowDocketLine(QStringLiteral("3"));
  Select(2);
  Menu("REPRINT-D");
  const std::vector<std::string> again = Printed();
  ASSERT_EQ(again.size(), 1u);
  EXPECT_TRUE(Has(again[0], "Finding: liable")) << again[0];
}

// The blank disposition (" ", saved while "<CHOOSE DISPOSITION>" is chosen) has no letter
// and is stamped as every other line is; only a line with no disposition stored waits.
TEST_P(DocketLettersTest, TheBlankDispositionIsStampedAndOnlyALineWithNoneWaits) {
  const int32_t docket = AddDocket(Day(2024, 3, 20), Variant(930));
  const char* codes[] = {"", " ", "G"};
  for (int32_t i = 0; i < 3; ++i) AddLine(docket, i + 1, codes[i]);
  ASSERT_NO_FATAL_FAILURE(Enter(docket));
  Menu("DISPOSE");
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_TRUE(Printed().empty());
  EXPECT_EQ(Column(docket, "LetterPrinted"), (std::vector<std::string>{"0", "1", "1"}));
}

TEST_P(DocketLettersTest, TheReprintEntryFollowsTheOpenedLine) {
  const int32_t docket = AddDocket(Day(2024, 3, 20), Variant(930));
  const struct {
    const char* code;
    int printed;
    bool enabled;
  } cases[] = {{"J", 1, true}, {"J", 0, false}, {"G", 1, false}, {"R", 1, true}, {"", 1, false}, {"O", 1, false}};
  for (int32_t i = 0; i < 6; ++i)
    AddLine(docket, i + 1, cases[i].code, {}, {{"LetterPrinted", Variant(cases[i].printed)}});
  ASSERT_NO_FATAL_FAILURE(Enter(docket));
  EXPECT_FALSE(Entry("REPRINT-D")->isEnabled()) << "entering the mode";
  for (int32_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i + 1);
    Lines()->ShowDocketLine(QString::number(i + 1));
    EXPECT_EQ(Entry("REPRINT-D")->isEnabled(), cases[i].enabled);
  }
  // Saving a printed line as Guilty disables it; as Innocent by Mail enables it again.
  Lines()->ShowDocketLine(QStringLiteral("1"));
  auto* disposition = Lines()->findChild<QComboBox*>(QStringLiteral("cboDisposition"));
  for (const auto& [entry, enabled] : {std::pair{5, false}, std::pair{2, true}}) {
    disposition->setCurrentIndex(entry);
    ASSERT_TRUE(Lines()->SaveDocketLine());
    EXPECT_EQ(Entry("REPRINT-D")->isEnabled(), enabled);
  }
  // The menus and their entries, by tag, each with its access key.
  const std::pair<const char*, const char*> entries[] = {
      {"INVITE", "Print &All"},    {"REPRINT-I", "&Reprint Selected"}, {"WORKSHEET", "Print &All"},
      {"REPRINT-W", "&Reprint Selected"}, {"DISPOSE", "Print &All"},   {"REPRINT-D", "&Selected"}};
  for (const auto& [tag, caption] : entries) {
    ASSERT_NE(Entry(tag), nullptr) << tag;
    EXPECT_EQ(Entry(tag)->text(), QLatin1String(caption));
  }
  // A reprint without a selected row does nothing.
  List()->clearSelection();
  Menu("REPRINT-W");
  EXPECT_TRUE(Printed().empty());
}

TEST_P(DocketLettersTest, BookmarksTakeTheDocketsCourtDateAndTimeAndTheLinesValues) {
  db()->Execute("UPDATE config SET ElementLong = 63 WHERE ConfigID = 103 AND ElementID = 10");
  const int32_t docket = AddDocket(Day(2004, 3, 1), Variant(930));
  // The citations hold court dates and times of their own that the letters must not take.
  AddLine(docket, 1, "",
          {{"OwnerFName", Variant("JOHN")}, {"OwnerMName", Variant("")}, {"OwnerAddr1", Variant("12 MAIN ST")},
           {"CourtDate", Day(2030, 1, 1)}, {"CourtTime", Variant::Date(DateSerial(2030, 1, 1) + 0.625)},
           {"Tag", Variant("ABC123")}});
  AddLine(docket, 2, "", {{"LatePayDate", Day(2004, 6, 30)}, {"TrialRequestDate", Day(2004, 1, 10)}});
  const fs::path sheet = folder / "Sheet.html";
  std::ofstream(sheet) << "<html><body>"
                          "<p>O[<a name=\"OWNER\"></a>]</p><p>D[<a name=\"DueDate\"></a>|<a name=\"DUEDATE_2\"></a>]</p>"
                          "<p>L[<a name=\"LIABLEDUEDATE\"></a>]</p><p>C[<a name=\"courtdate\"></a> <a "
                          "name=\"COURTTIME_3\"></a>]</p><p>T[<a name=\"TRIALREQUESTDATE_1\"></a>]</p>"
                          "<p>G[<a name=\"Tag\"></a>]</p><p>X[<a name=\"NOSUCH\">kept</a>]</p>"
                          "<p>M[<a name=\"SETFINEAMT_1\"></a>]</p></body></html>";
  const std::string before = Bytes(sheet), shipped = Bytes(clsDocPath::TemplatesFolder() / "Worksheet.html");
  UseTemplate(eDocWorksheet, sheet.string());
  ASSERT_NO_FATAL_FAILURE(Enter(docket));
  user.Then({"Unhandled bookmark in document: NOSUCH", vbOK});
  user.Then({"Unhandled bookmark in document: NOSUCH", vbOK});
  Menu("WORKSHEET");
  EXPECT_EQ(user.remaining(), 0u);
  const std::vector<std::string> printed = Printed();
  ASSERT_EQ(printed.size(), 2u) << "an unknown bookmark still prints";
  EXPECT_TRUE(Has(printed[0], "O[JOHN\nSMITH\n12 MAIN ST")) << printed[0];
  EXPECT_TRUE(Has(printed[0], "D[Apr 04, 2004|Apr 04, 2004]")) << "issued plus the days to pay";
  EXPECT_TRUE(Has(printed[0], "L[May 03, 2004]"));
  EXPECT_TRUE(Has(printed[0], "C[Mar 01, 2004 9:30")) << printed[0];
  EXPECT_TRUE(Has(printed[0], "T[NO SCHEDULED DATE]"));
  EXPECT_TRUE(Has(printed[0], "G[ABC123]"));
  EXPECT_TRUE(Has(printed[0], "X[kept]"));
  EXPECT_TRUE(Has(printed[0], "M[35.00]"));
  EXPECT_TRUE(Has(printed[1], "D[Jun 30, 2004|Jun 30, 2004]")) << "the late-payment date";
  EXPECT_FALSE(Has(printed[1], "T[NO SCHEDULED DATE]"));
  EXPECT_EQ(Column(docket, "InvitationDate"), (std::vector<std::string>{"<null>", "<null>"}));
  EXPECT_EQ(Column(docket, "LetterPrinted"), (std::vector<std::string>{"0", "0"}));
  EXPECT_EQ(Bytes(sheet), before);
  EXPECT_EQ(Bytes(clsDocPath::TemplatesFolder() / "Worksheet.html"), shipped);
}

// The shipped disposition letters leave out whole a sentence whose value the line lacks (no
// administrative fee, a fee of nought, no court costs, no court time), so none prints a blank
// where its value should stand; with the values, the sentences print with them.
TEST_P(DocketLettersTest, ASentenceWhoseValueIsUnsetIsLeftOutOfTheShippedLetters) {
  db()->Execute("UPDATE config SET ElementLong = 63 WHERE ConfigID = 103 AND ElementID = 10");
  const auto flat = [](const std::string& text) {
    std::string out;
    for (char c : text) {
      const bool blank = c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f';
      if (!(blank && (out.empty() || out.back() == ' '))) out += blank ? ' ' : c;
    }
    return out;
  };
  const char* codes[] = {"L", "N", "M", "R"};
  for (const bool set : {false, true}) {
    SCOPED_TRACE(set ? "values set" : "values unset");
    const int32_t docket = AddDocket(Day(2004, 3, 1), set ? Variant(930) : Variant::Null());
    for (int32_t i = 0; i < 4; ++i) {
      if (set)
        AddLine(docket, i + 1, codes[i], {{"AdminFee", Variant(150000)}, {"CourtAmt", Variant(250000)}},
                {{"RevisedFineAmt", Variant(300000)}});
      else
        AddLine(docket, i + 1, codes[i], {}, {{"RevisedFineAmt", Variant(300000)}});
    }
    if (!set) AddLine(docket, 5, "L", {{"AdminFee", Variant(0)}}, {{"RevisedFineAmt", Variant(300000)}});
    if (set) {
      ASSERT_TRUE(ChangeMode(3));
      ASSERT_TRUE(ChangeMode(23, Variant(docket)));
    } else {
      ASSERT_NO_FATAL_FAILURE(Enter(docket));
    }
    Menu("DISPOSE");
    const std::vector<std::string> printed = Printed();
    ASSERT_EQ(printed.size(), set ? 4u : 5u);
    std::vector<std::string> letters;
    for (const std::string& text : printed) letters.push_back(flat(text));
    for (size_t i = 0; i < letters.size(); ++i) {
      SCOPED_TRACE(i < 4 ? codes[i] : "L with a fee of nought");
      const std::string& letter = letters[i];
      const bool feeSentence = i != 3;  // the reschedule letter speaks of no fee
      EXPECT_EQ(Has(letter, "An administrative fee of 15.00 may be added to an amount not paid by that date."),
                set && feeSentence)
          << letter;
      if (!set) {
        EXPECT_FALSE(Has(letter, "administrative fee")) << letter;
      }
    }
    EXPECT_TRUE(Has(letters[2], set ? "Please pay the fine of 30.00 and the court costs of 25.00 by May 03, 2004."
                                    : "Please pay the fine of 30.00 by May 03, 2004."))
        << letters[2];
    EXPECT_TRUE(Has(letters[3], set ? "set for Mar 01, 2004 at 9:30 AM, has been rescheduled"
                                    : "set for Mar 01, 2004, has been rescheduled"))
        << letters[3];
  }
}

// Every docket piece the shipped templates print (the invitation, the five disposition
// letters, the worksheet), once with each optional value unset (no agency of the citation's
// own, court costs, early fine and fee of nought, no time, place, vehicle, synopsis or new
// hearing date, a docket without a court time) and once with all of them: unset, no label or
// sentence prints with a blank and the agency the settings name prints; set, every value shows.
TEST_P(DocketLettersTest, EveryPieceLeavesOutWhatIsUnsetAndShowsWhatIsSet) {
  db()->Execute("UPDATE config SET ElementLong = 63 WHERE ConfigID = 103 AND ElementID = 10");
  db()->Execute("delete from config where ConfigID = 600");
  Add("config", {{"ConfigID", Variant(600)}, {"ElementID", Variant(1)}, {"ElementText", Variant("City of Tarnwick")},
                 {"DeletedRecord", Variant(0)}});
  const int32_t division = Add("config", {{"ConfigID", Variant(600)}, {"ElementID", Variant(2)},
                                          {"ElementText", Variant("Parking Division")}, {"DeletedRecord", Variant(0)}},
                               "UniqueID");
  const int32_t place = Add("config", {{"ConfigID", Variant(2000)}, {"ElementID", Variant(901)},
                                       {"ElementText", Variant("MAIN ST LOT")}, {"DeletedRecord", Variant(0)}},
                            "UniqueID");
  const int32_t make = Add("config", {{"ConfigID", Variant(702)}, {"ElementID", Variant(901)},
                                      {"ElementText", Variant("FORD")}, {"DeletedRecord", Variant(0)}},
                           "UniqueID");
  const char* codes[] = {"L", "N", "M", "J", "R"};
  struct Piece {
    const char* name;
    const char* menu;
    int index;                            // the piece's place among the walk's prints
    std::vector<std::string> unsetLacks;  // never printed with the values unset
    std::vector<std::string> setShows;    // printed with the values set
  };
  const std::vector<Piece> pieces = {
      {"invitation L", "INVITE", 0, {"TIME", "VEHICLE", "LOCATION", "EARLY PAYMENT", " 0.00", "Expired"},
       {"Parking Division", "TIME", "VEHICLE", "FORD", "MAIN ST LOT", "EARLY PAYMENT AMOUNT", "20.00", "COURT HEARING",
        "Mar 01, 2004 9:30 AM", "Expired meter"}},
      {"default letter", "DISPOSE", 0, {"COURT COSTS", "court costs", "administrative fee", " 0.00"},
       {"Parking Division", "COURT COSTS", "25.00", "and the court costs shown above",
        "An administrative fee of 15.00 may be added"}},
      {"no-show letter", "DISPOSE", 1, {"COURT COSTS", "court costs", "administrative fee", "+", " 0.00"},
       {"FINE AND COURT COSTS", "35.00 + 25.00", "and the court costs shown above", "administrative fee of 15.00"}},
      {"liable-by-mail letter", "DISPOSE", 2, {"court costs", "administrative fee", " 0.00"},
       {"Please pay the fine of 30.00 and the court costs of 25.00 by May 03, 2004."}},
      {"innocent-by-mail letter", "DISPOSE", 3, {"Expired"}, {"Parking Division", "Expired meter"}},
      {"reschedule letter", "DISPOSE", 4, {"NEW HEARING DATE", " at "},
       {"NEW HEARING DATE", "set for Mar 01, 2004 at 9:30 AM, has been rescheduled"}},
      {"worksheet", "WORKSHEET", 0, {"ADMIN FEE", "COURT COSTS", "EARLY", "TIME ISSUED", "VEHICLE", "LOCATION", " 0.00"},
       {"FINE / EARLY", "35.00 / 20.00", "COURT COSTS / ADMIN FEE", "25.00 / 15.00", "TIME ISSUED", "MAIN ST LOT", "FORD"}},
  };
  for (const bool set : {false, true}) {
    SCOPED_TRACE(set ? "values set" : "values unset");
    const int32_t docket = AddDocket(Day(2004, 3, 1), set ? Variant(930) : Variant(0));
    for (int32_t i = 0; i < 5; ++i) {
      if (set)
        AddLine(docket, i + 1, codes[i],
                {{"AdminFee", Variant(150000)}, {"CourtAmt", Variant(250000)}, {"EarlyFineAmt", Variant(200000)},
                 {"AgencyID", Variant(division)}, {"LocationID", Variant(place)}, {"MakeID", Variant(make)},
                 {"Tag", Variant("ABC123")},
                 {"CitTime", Variant::Date(0.375)}},
                {{"RevisedFineAmt", Variant(300000)}, {"RescheduleDate", Day(2004, 4, 1)}});
      else
        AddLine(docket, i + 1, codes[i], {{"AdminFee", Variant(0)}, {"CourtAmt", Variant(0)}, {"EarlyFineAmt", Variant(0)}},
                {{"RevisedFineAmt", Variant(300000)}});
    }
    if (!set) {
      ASSERT_NO_FATAL_FAILURE(Enter(docket));
    } else {
      db()->Execute("UPDATE ordinance SET Synopsis = 'Expired meter' WHERE UniqueID = " + std::to_string(ordinance_));
      ASSERT_TRUE(ChangeMode(3));
      ASSERT_TRUE(ChangeMode(23, Variant(docket)));
    }
    std::map<std::string, std::vector<std::string>> printed;
    for (const char* menu : {"INVITE", "DISPOSE", "WORKSHEET"}) {
      Menu(menu);
      printed[menu] = Printed();
      ASSERT_EQ(printed[menu].size(), 5u) << menu;
    }
    EXPECT_EQ(user.size(), 0u) << (user.size() ? user.shown(0).text : "");
    for (const Piece& piece : pieces) {
      SCOPED_TRACE(piece.name);
      const std::string& text = printed[piece.menu][static_cast<size_t>(piece.index)];
      const std::string flat = FlatText(text);
      EXPECT_EQ(EmptyBlanks(text), std::vector<std::string>{}) << text;
      EXPECT_TRUE(Has(flat, set ? "Parking Division" : "City of Tarnwick")) << text;
      EXPECT_EQ(Has(flat, "PLATE"), set) << text;
      EXPECT_EQ(Has(flat, "ABC123"), set) << text;
      for (const std::string& part : set ? piece.setShows : piece.unsetLacks)
        EXPECT_EQ(Has(flat, part), set) << part << "\n" << text;
    }
  }
}

TEST_P(DocketLettersTest, WithoutACourtDateOnlyTheLiableDueDateLetterIsRefused) {
  const int32_t docket = AddDocket(Variant::Null(), Variant(0));
  AddLine(docket, 1, "L");
  AddLine(docket, 2, "J");
  ASSERT_NO_FATAL_FAILURE(Enter(docket));
  const fs::path shipped = clsDocPath::TemplatesFolder() / "Default.html";
  user.Then({"Line 1 has no court date for its liable due date: " + (clsDocPath::TemplatesFolder() / "Default.Doc").string() +
                 " was not printed",
             vbOK});
  Menu("DISPOSE");
  EXPECT_EQ(user.remaining(), 0u);
  std::vector<std::string> printed = Printed();
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_TRUE(Has(printed[0], "7/2"));
  EXPECT_TRUE(Has(printed[0], "NO SCHEDULED DATE")) << printed[0];
  EXPECT_EQ(Column(docket, "LetterPrinted"), (std::vector<std::string>{"0", "1"}));

  // The same line's invitation and worksheet print, the hearing's time empty.
  Menu("INVITE");
  Menu("WORKSHEET");
  printed = Printed();
  ASSERT_EQ(printed.size(), 4u);
  EXPECT_TRUE(Has(printed[0], "7/1"));
  EXPECT_TRUE(Has(printed[0], "NO SCHEDULED DATE\n")) << "court time 0 prints nothing: " << printed[0];
  EXPECT_TRUE(Has(printed[2], "COURT WORKSHEET"));
  EXPECT_TRUE(Bytes(shipped).find("LIABLEDUEDATE") != std::string::npos);
}

TEST_P(DocketLettersTest, AStampTheDatabaseRefusesEndsTheWalk) {
  const int32_t docket = AddDocket(Day(2024, 3, 20), Variant(930));
  AddLine(docket, 1, "");
  AddLine(docket, 2, "");
  if (GetParam() == ado::Backend::SQLite) {
    db()->Execute("CREATE TRIGGER refuse_first BEFORE UPDATE ON DocketDetail WHEN NEW.DocketLine = 1 "
                  "BEGIN SELECT RAISE(ABORT, 'line 1 refused'); END");
  } else {
    db()->Execute("CREATE FUNCTION refuse_first() RETURNS trigger AS $$ BEGIN "
                  "IF NEW.DocketLine = 1 THEN RAISE EXCEPTION 'line 1 refused'; END IF; RETURN NEW; END $$ "
                  "LANGUAGE plpgsql");
    db()->Execute("CREATE TRIGGER refuse_first BEFORE UPDATE ON DocketDetail FOR EACH ROW EXECUTE FUNCTION "
                  "refuse_first()");
  }
  ASSERT_NO_FATAL_FAILURE(Enter(docket));
  user.Then({"line 1 refused", vbOK});
  Menu("INVITE");
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(Printed().size(), 1u) << "line 2 is left for the next run";
  EXPECT_EQ(Column(docket, "InvitationDate"), (std::vector<std::string>{"<null>", "<null>"}));
}

// Each stamp is committed on its own, so a later line's stamp that waits for another program in
// vain follows stored stamps. The docket has no court date, so line 2's letter is refused, and
// while that box shows another program takes the docket's lines (on a server, locked whole; on
// SQLite, the database's write lock). Line 3's letter prints and its stamp waits until its wait
// runs out: the one box says which lines are done and stamped, that line 3's letter was printed
// and is not stamped and that the lines after it were not done, never that nothing was saved.
TEST_P(DocketLettersTest, ALaterStampsWaitSaysWhichLinesAreStamped) {
  const bool sqlite = GetParam() == ado::Backend::SQLite;
  const int32_t docket = AddDocket(Variant::Null(), Variant(0));
  const char* codes[] = {"J", "L", "J", "J"};
  for (int32_t i = 0; i < 4; ++i) AddLine(docket, i + 1, codes[i]);
  ASSERT_NO_FATAL_FAILURE(Enter(docket));
  std::shared_ptr<ado::Connection> shared = LibraryState::Current().SharedConnection;
  ASSERT_TRUE(shared);
  const int32_t bound = SetDatabaseLockWait(1);
  const int32_t timeout = std::exchange(shared->LockTimeout, 1);
  auto other = database.open();
  std::vector<std::string> said;
  ScriptedUser::Unscripted clerk;
  clerk.box = [&](const ScriptedUser::Prompt& prompt) -> int32_t {
    said.push_back(prompt.text);
    if (Has(prompt.text, "has no court date")) {
      other->BeginTrans();
      other->Execute(sqlite ? "UPDATE Docket SET DocketStatus = DocketStatus"
                            : "LOCK TABLE DocketDetail IN EXCLUSIVE MODE");
    } else if (other->TransactionLevel() > 0) {
      other->RollbackTrans();  // it has finished by the time the clerk answers
    }
    return vbOK;
  };
  user.AnswerUnscripted(clerk);
  Menu("DISPOSE");
  user.FailUnscripted();
  if (other->TransactionLevel() > 0) other->RollbackTrans();
  shared->LockTimeout = timeout;
  SetDatabaseLockWait(bound);
  ASSERT_EQ(said.size(), 2u) << (said.empty() ? std::string() : said.back());
  EXPECT_EQ(said[1], "Another program kept the database busy for longer than 1 second; the disposition letter of "
                     "line 1 is done and stamped, but line 3's letter was printed and is not stamped, and the lines "
                     "after it were not done.");
  EXPECT_EQ(Printed().size(), 2u) << "lines 1 and 3";
  EXPECT_EQ(Column(docket, "LetterPrinted"), (std::vector<std::string>{"1", "0", "0", "0"}));
}

// The lines are read again after the walk, its stamps stored. On a server another program holds
// the last line while its stamp waits, and a third asks meanwhile for the lines whole, which the
// server grants as the stamp commits: the read then waits and the clerk stops it. The one box says
// which lines are done and stamped and that the list was not read again, and Retry, once the
// others have finished, shows the stamps. On SQLite a read never waits for a writer.
TEST_P(DocketLettersTest, AStoppedReadAfterTheStampsSaysTheyAreStored) {
  if (GetParam() == ado::Backend::SQLite) GTEST_SKIP() << "on SQLite a read never waits for a writer";
  const int32_t docket = AddDocket(Day(2024, 3, 20), Variant(930));
  AddLine(docket, 1, "");
  AddLine(docket, 2, "");
  ASSERT_NO_FATAL_FAILURE(Enter(docket));
  std::vector<ScriptedUser::Prompt> said;
  {
    LockAfterCommit others(database,
                           "update DocketDetail set LetterPrinted = LetterPrinted where DocketNo = " +
                               std::to_string(docket) + " and DocketLine = 2",
                           "docketdetail");
    ScriptedUser::Unscripted boxes;
    boxes.box = [&](const ScriptedUser::Prompt& prompt) -> int32_t {
      said.push_back(prompt);
      others.End();
      return vbRetry;
    };
    user.AnswerUnscripted(boxes);
    Menu("INVITE");
    user.FailUnscripted();
    EXPECT_TRUE(others.Stopped());
  }
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].text, "You stopped waiting for another program that kept the database busy; the invitation "
                          "letters of lines 1 and 2 are done and stamped, but the list of docket lines was not read "
                          "again.\r\nRetry reads it now; Cancel leaves it unread.");
  EXPECT_EQ(said[0].title, "Invite Letters");
  const std::string today = Day(2024, 3, 15).toText();
  EXPECT_EQ(Column(docket, "InvitationDate"), (std::vector<std::string>{today, today}));
  EXPECT_EQ(Printed().size(), 2u);
  EXPECT_EQ(List()->topLevelItemCount(), 2);
}

TEST_P(DocketLettersTest, ATemplateIsReadAsADocumentNeverRun) {
  const int32_t docket = AddDocket(Day(2024, 3, 20), Variant(930));
  AddLine(docket, 1, "");
  // An executable script named as the template prints as text; nothing of it runs.
  const fs::path script = folder / "Sheet.html", marker = folder / "ran";
  std::ofstream(script) << "#!/bin/sh\ntouch '" << marker.string() << "'\n";
  fs::permissions(script, fs::perms::owner_all);
  UseTemplate(eDocWorksheet, script.string());
  ASSERT_NO_FATAL_FAILURE(Enter(docket));
  Menu("WORKSHEET");
  std::vector<std::string> printed = Printed();
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_TRUE(Has(printed[0], "touch")) << printed[0];
  EXPECT_FALSE(fs::exists(marker));
}

// A printed letter as a page to look at: written (PDF and PNG) only when TARNWICK_SHOTS
// names a folder.
TEST_P(DocketLettersTest, ShotOfALetter) {
  const char* shots = std::getenv("TARNWICK_SHOTS");
  if (!shots || GetParam() != ado::Backend::SQLite) GTEST_SKIP() << "TARNWICK_SHOTS names no folder";
  db()->Execute("UPDATE config SET ElementLong = 30 WHERE ConfigID = 103 AND ElementID = 10");
  const int32_t docket = AddDocket(Day(2024, 3, 20), Variant(930));
  AddLine(docket, 1, "N",
          {{"OwnerFName", Variant("MARY")}, {"OwnerMName", Variant("A")}, {"OwnerAddr1", Variant("48 HARBOUR RD")},
           {"OwnerCity", Variant("TARNWICK")}, {"OwnerState", Variant("ME")}, {"OwnerPostal", Variant("04101")},
           {"Tag", Variant("7KQ204")}, {"CourtAmt", Variant(150000)}, {"AdminFee", Variant(100000)}});
  ASSERT_NO_FATAL_FAILURE(Enter(docket));
  Menu("DISPOSE");
  Menu("INVITE");
  fs::create_directories(shots);
  int page = 0;
  for (const char* name : {"docket-letter", "docket-invitation"}) {
    const fs::path pdf = folder / "printed" / ("print-000" + std::to_string(++page) + ".pdf");
    ASSERT_TRUE(fs::exists(pdf)) << pdf;
    const fs::path out = fs::path(shots) / name;
    fs::copy_file(pdf, out.string() + ".pdf", fs::copy_options::overwrite_existing);
    EXPECT_EQ(std::system(("pdftoppm -png -r 60 -singlefile '" + pdf.string() + "' '" + out.string() + "'").c_str()), 0);
  }
}

TARNWICK_SCREEN_BACKENDS(DocketLettersTest);

}  // namespace
}  // namespace tw::test
