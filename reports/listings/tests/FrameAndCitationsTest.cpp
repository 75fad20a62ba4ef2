// The listing frame and the citation listing with its detail block, on the recording
// device over both backends.
#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/Error.h"
#include "reports/engine/RptEngine.h"
#include "reports/listings/Listings.h"
#include "reports/listings/tests/ListingFixture.h"

namespace tw::test {
namespace {

using ::testing::ElementsAre;

// Adds nothing to ListingTest; each TEST_P below runs once for each backend that the macro at the
// end of the namespace instantiates.
class CitationListingTest : public ListingTest {};

// Status list 4, 7 drops citation 104 (status 9). Citation 105 names an ordinance id with no row,
// so it is dropped too. Status 4 fills page 1, sorted by date, then book, then number. Citations
// 100 and 103 share the earlier date and book 13. Citation 102 has the later date and the default
// book 12. So the order is 13/100, 13/103, 12/102.
TEST_P(CitationListingTest, EveryPageCarriesTheHeaderAndFooterAndEachStatusStartsAPage) {
  AddCitation({{"Citation", "101"}, {"Status", "7"}});
  AddCitation({{"Citation", "102"}, {"Status", "4"}, {"CitDate", "'2024-02-03'"}});
  AddCitation({{"Citation", "103"}, {"Status", "4"}, {"CitDate", "'2024-02-02'"}, {"Book", "13"}});
  AddCitation({{"Citation", "100"}, {"Status", "4"}, {"CitDate", "'2024-02-02'"}, {"Book", "13"}});
  AddCitation({{"Citation", "104"}, {"Status", "9"}});
  AddCitation({{"Citation", "105"}, {"Status", "4"}, {"OrdinanceID", "999999"}});  // no ordinance: left out
  auto report = Report("RptCitations");
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(report->Title(), "Citation Listing");
  // The listing has no parameter object: its status list reaches it only through the parms that
  // Print hands to Begin.
  EXPECT_EQ(report->GetParms(), nullptr);
  // A page range given to Setup is kept, and the run still prints every page.
  auto device = Print(*report, {Variant::Array({Variant(4), Variant(7)})}, Variant(int16_t{2}),
                      Variant(int16_t{2}));
  // gtest evaluates the streamed message only when the expectation fails, so shown(0) is never
  // read on an empty list.
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  ASSERT_EQ(Pages(*device), 2);
  for (int page = 1; page <= 2; ++page) {
    SCOPED_TRACE(page);
    const std::string pageNo = "Page " + std::to_string(page);
    // Every array starts from the base font: the header and footer print in 8 point normal
    // whatever the bold headings printed before them.
    const auto code = Find(*device, page, "TW06");
    EXPECT_EQ(code.x, kLeft);
    EXPECT_FALSE(code.font.bold);
    EXPECT_FLOAT_EQ(code.font.size, 8);
    // The header date is the fixture's fixed clock day, so it is the same on every backend and
    // run.
    EXPECT_EQ(Find(*device, page, "3/5/2024").x, kLeft);
    const auto title = Find(*device, page, "Citation Listing");
    // A centre of 4.25 in lies halfway between the 0.5 in left margin and the 8.0 in right edge of
    // the 7.5 in printable width.
    EXPECT_FLOAT_EQ(title.x + title.w / 2, 4.25f);
    const auto subtitle = Find(*device, page, "Weekly run of the lists");
    EXPECT_FLOAT_EQ(subtitle.x + subtitle.w / 2, 4.25f);
    // "Page n" twice: right-aligned at the printable width in the header and the footer.
    int pageTexts = 0;
    // Find answers only the first match, so the header and footer copies are counted over all
    // items of the page.
    for (const auto& item : device->items) {
      if (item.kind != "text" || item.page != page || item.text != pageNo) continue;
      // Right-aligned: the text ends at 8.0 in, that is kLeft 0.5 plus the 7.5 in printable width.
      EXPECT_FLOAT_EQ(item.x + item.w, 8.0f);
      ++pageTexts;
    }
    EXPECT_EQ(pageTexts, 2);
    const auto printed = Find(*device, page, "Printed 3/5/2024");
    EXPECT_FLOAT_EQ(printed.x, kLeft);
    // A y of 10.0 in is the footer top, the same bound Column uses to leave the footer out.
    EXPECT_FLOAT_EQ(printed.y, 10.0f);
    EXPECT_FALSE(printed.font.bold);
    const auto company = Find(*device, page, "Tarnwick Parking Authority");
    EXPECT_FLOAT_EQ(company.x + company.w / 2, 4.25f);
    EXPECT_FLOAT_EQ(company.y, 10.0f);
    bool rule = false;
    // The footer rule is a line at the footer top spanning the whole printable width, 0.5 in to
    // 8.0 in.
    for (const auto& item : device->items)
      rule |= item.kind == "line" && item.page == page && item.y == 10.0f && item.x == kLeft && item.w == 7.5f;
    EXPECT_TRUE(rule) << "no footer rule";
    // The column headings under the header, bold, at their places.
    const auto status = Find(*device, page, "Status");
    EXPECT_FLOAT_EQ(status.x, kLeft);
    EXPECT_TRUE(status.font.bold);
    // Fine/Officer heads the column 6.0 in from the margin, where the detail cases below read
    // fines and the officer.
    EXPECT_FLOAT_EQ(Find(*device, page, "Fine/Officer").x, kLeft + 6.0f);
  }
  // Status 4 in date, book and number order on page 1, status 7 alone on page 2.
  std::vector<std::string> numbers;
  // The column 1.0 in from the margin also holds the heading, issue, ordinance and zone lines, so
  // only the "Number: " lines are kept.
  for (const auto& text : Column(*device, 1, kLeft + 1.0f))
    if (text.rfind("Number: ", 0) == 0) numbers.push_back(text);
  EXPECT_THAT(numbers, ElementsAre("Number: 13/100", "Number: 13/103", "Number: 12/102"));
  // Index 0 on page 2 is the repeated "Citation" heading, so index 1 is the first line of status
  // 7's only block.
  EXPECT_EQ(Column(*device, 2, kLeft + 1.0f)[1], "Number: 12/101");
}

// No citations at all, yet the frame prints. Find records a failure itself when a text is absent,
// so its result is not needed here.
TEST_P(CitationListingTest, AnEmptyResultStillPrintsOnePageWithHeaderAndFooter) {
  auto report = Report("RptCitations");
  auto device = Print(*report, {Variant("4, 7")});
  EXPECT_EQ(Pages(*device), 1);
  Find(*device, 1, "TW06");
  Find(*device, 1, "Printed 3/5/2024");
}

// Only checks that the nine names are included. The registry may list more, and each listed name
// must also create a report.
TEST(ListingRegistryTest, TheLibraryOffersTheNineListingsByName) {
  const std::vector<std::string> names = rpt::ReportClasses();
  for (const char* name : {"RptCitations", "RptDMVList", "RptNICAudit", "RptDMVAccept", "RptDMVErrors",
                           "RptCourtRequest", "RptDocket", "RptBoot", "RptSuspend"}) {
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    EXPECT_NE(rpt::CreateReport(name), nullptr) << name;
  }
}

// Accepted lists come back as whole numbers joined by ", ", whatever the spacing or form of the
// input. For example, "4,7" and an array of 4 and a 16-bit 7 both give "4, 7".
TEST(CitationStatusListTest, WholeNumbersOnlyAndNeverEmpty) {
  EXPECT_EQ(rpt::RptCitations::StatusList(Variant("4, 7")), "4, 7");
  EXPECT_EQ(rpt::RptCitations::StatusList(Variant::Array({Variant(4), Variant(int16_t{7})})), "4, 7");
  EXPECT_EQ(rpt::RptCitations::StatusList(Variant("4,7")), "4, 7");
  EXPECT_EQ(rpt::RptCitations::StatusList(Variant(9)), "9");
  const struct {
    Variant parm;
    std::string message;
  } refused[] = {
      {Variant("4) or (1=1"), "The status list holds \"4) or (1=1\", which is not a status number"},
      {Variant("4, x"), "The status list holds \" x\", which is not a status number"},
      {Variant("4,,7"), "The status list holds \"\", which is not a status number"},
      {Variant::Array({Variant(4), Variant(4.5)}), "The status list holds \"4.5\", which is not a status number"},
      {Variant(""), "The status list is empty"},
      {Variant::Array({}), "The status list is empty"},
  };
  // A list that is wrongly accepted adds a failure. Every refusal must be an Error numbered 5
  // whose description quotes the offending piece as split on commas, keeping its spaces (" x") or
  // empty ("").
  for (const auto& c : refused) {
    try {
      rpt::RptCitations::StatusList(c.parm);
      ADD_FAILURE() << "accepted " << c.message;
    } catch (const Error& e) {
      EXPECT_EQ(e.description(), c.message);
      EXPECT_EQ(e.number(), 5);
    }
  }
}

// One default citation exists, so the failures below come from the status check and not from an
// empty result.
TEST_P(CitationListingTest, ARefusedStatusListFailsBeginBeforeAnySqlOrPage) {
  AddCitation({});
  auto report = Report("RptCitations");
  auto device = std::make_shared<rpt::RecordingDevice>(true, Metrics());
  report->Setup(Variant(device), Variant("Agency"), Variant(), Variant(), Variant());
  // Both a refused list and no parameter at all throw out of Begin. Nothing is drawn and no
  // message box is shown, unlike the drawing failure further down.
  EXPECT_THROW(report->Begin(false, {Variant("4) or (1=1")}), Error);
  EXPECT_THROW(report->Begin(false, {}), Error);
  EXPECT_TRUE(device->items.empty());
  EXPECT_TRUE(boxes.empty());
}

// One citation per case, its block read column by column.
TEST_P(CitationListingTest, TheDetailBlockComposesItsColumns) {
  // The config row whose text is DUP, used as the void reason.
  const std::string voided = Element(102, 901);
  struct Case {
    const char* name;
    std::map<std::string, std::string> columns;
    float x;  // the column, from the left margin
    std::vector<std::string> lines;
  };
  // The x offsets pick a column: 0 status, 1.0 citation, 3.0 vehicle, 4.5 owner, 6.0 fine/officer.
  // Amounts are stored ten thousand times larger: the default SetFineAmt of 250000 prints as 25.00
  // and CourtAmt 100000 as 10.00. A NULL amount leaves its line out, and so does a CourtAmt of 0.
  const Case cases[] = {
      {"not voided", {}, 0, {"DMV Responded"}},
      {"voided", {{"Voided", voided}, {"VoidDate", "'2024-02-10'"}}, 0,
       {"DMV Responded", "Voided: 2/10/2024", "DUP"}},
      {"voided without a date", {{"Voided", voided}}, 0, {"DMV Responded", "Voided", "DUP"}},
      {"issued with a time, no zone or location",
       {{"CitTime", "'1899-12-30 14:05:00'"}},
       1.0f,
       {"Number: 12/100", "Issued: 2/1/2024 14:05", "Ordinance: 10.1(a)", "Expired meter"}},
      {"zone and location", {{"ZoneID", Element(3000, 901)}, {"LocationID", Element(2000, 901)}}, 1.0f,
       {"Number: 12/100", "Issued: 2/1/2024", "Ordinance: 10.1(a)", "Expired meter", "Zone: Z1", "Location: MAIN"}},
      {"observation time without a date",
       {{"Obs1Time", "'1899-12-30 09:30:00'"}, {"Year", "'2019'"}, {"MakeID", ford}, {"Model", "'F150'"},
        {"ColorID", black}},
       3.0f,
       {"Plate: ABC123 CA", "2019 FORD", "F150 BLK"}},
      {"observed twice",
       {{"Obs1Date", "'2024-02-01'"}, {"Obs1Time", "'1899-12-30 09:30:00'"}, {"Obs2Date", "'2024-02-01'"},
        {"Obs2Time", "'1899-12-30 11:45:00'"}},
       3.0f,
       {"Plate: ABC123 CA", "Observed: 2/1/2024 09:30", "Again at: 2/1/2024 11:45"}},
      {"owner without a middle name or second address line",
       {{"OwnerFName", "'Jo'"}, {"OwnerLName", "'Smith'"}, {"OwnerAddr1", "'1 Elm St'"}, {"OwnerCity", "'Reno'"},
        {"OwnerState", "'NV'"}, {"OwnerPostal", "'89501'"}, {"OwnerDriverLicense", "'D123'"}},
       4.5f,
       {"Jo", "Smith", "1 Elm St", "Reno NV 89501", "D/L: D123"}},
      {"owner with a middle name", {{"OwnerFName", "'Jo'"}, {"OwnerMName", "'Q'"}, {"OwnerLName", "'Smith'"}}, 4.5f,
       {"Jo Q Smith"}},
      {"fines, an empty court allocation",
       {{"CourtAllocGroup", "NULL"}, {"OfficerResponse", Element(802, 901)}},
       6.0f,
       {"Set Amt: 25.00", "Court Amt: 10.00", "Fine Alloc.: PAYCASH", "-----------", "CITY", "Adams Ann (101)",
        "NR"}},
      {"null amounts leave out their lines", {{"SetFineAmt", "NULL"}, {"CourtAmt", "NULL"}}, 6.0f,
       {"Fine Alloc.: PAYCASH", "Court Alloc.: PAYCHECK", "-----------", "CITY", "Adams Ann (101)"}},
      {"a court fee of nought is none", {{"CourtAmt", "0"}, {"FineAllocGroup", "NULL"}}, 6.0f,
       {"Set Amt: 25.00", "Court Alloc.: PAYCHECK", "-----------", "CITY", "Adams Ann (101)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty citation table, so the column holds exactly one block.
    Exec("delete from citation");
    AddCitation(c.columns);
    auto report = Report("RptCitations");
    // Status 4 matches AddCitation's default status.
    auto device = Print(*report, {Variant("4")});
    EXPECT_TRUE(boxes.empty()) << (boxes.empty() ? "" : boxes.shown(0).prompt);
    std::vector<std::string> lines = Column(*device, 1, kLeft + c.x);
    ASSERT_FALSE(lines.empty());
    // The block's lines follow the column heading.
    const auto heading = std::find_if(lines.begin(), lines.end(), [](const std::string& text) {
      return text == "Status" || text == "Citation" || text == "Vehicle" || text == "Owner" || text == "Fine/Officer";
    });
    ASSERT_NE(heading, lines.end());
    lines.erase(lines.begin(), heading + 1);
    EXPECT_EQ(lines, c.lines);
  }
}

// The device throws on the ordinance text of the only citation. Begin does not rethrow: it shows
// the error once as a message box, and a later run of the same report draws no text on page 1.
TEST_P(CitationListingTest, AnErrorWhileDrawingMutesTheObjectForGood) {
  // A device that fails on one text stands for a drawing failure of the engine.
  class FailingDevice : public rpt::RecordingDevice {
   public:
    FailingDevice() : RecordingDevice(true, Metrics()) {}

   protected:
    // Every text other than "Expired meter" is recorded as usual, so the failure happens partway
    // through the detail block.
    void DrawText(float x, float y, std::string_view text, float width) override {
      if (text == "Expired meter") throw Error(482, "Printer error", "test");
      RecordingDevice::DrawText(x, y, text, width);
    }
  };
  AddCitation({});
  auto report = Report("RptCitations");
  auto failing = std::make_shared<FailingDevice>();
  report->Setup(Variant(failing), Variant("Agency"), Variant(), Variant(), Variant());
  report->Begin(false, {Variant("4")});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.shown(0).prompt, "Printer error");
  boxes.clear();
  auto device = Print(*report, {Variant("4")});
  // A fresh device shows that the report stays muted; it is not just the failing device that lost
  // its output.
  EXPECT_TRUE(PageTexts(*device, 1).empty());
}

TARNWICK_BROKER_BACKENDS(CitationListingTest);

}  // namespace
}  // namespace tw::test
