/*
 * Builds each listing test on an upgraded database with a fixed clock and a small set of reference
 * rows, then offers helpers over it. The helpers run SQL, insert citations over defaults, create
 * and print reports onto a RecordingDevice, and read the recorded items back by page, text and
 * column. The constructor must run first: AddCitation's defaults and the tests' cases use the
 * UniqueIDs it stores in ca, city, officer, meter and the rest. Print runs Setup and then Begin on
 * a new device each time, and the readers only scan device.items. The destructor resets the report
 * broker and the clock so no state carries into the next test.
 */
#include "reports/listings/tests/ListingFixture.h"

#include <algorithm>
#include <cmath>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Requests.h"
#include "platform/ado/Recordset.h"
#include "reports/engine/RptEngine.h"

namespace tw::test {

namespace {
// Where the footer of a portrait page starts.
constexpr float kFooterTop = 10.0f;
}  // namespace

ListingTest::ListingTest() {
  OpenUpgradedDatabase();
  // Half a day past the date serial fixes "now" at the middle of one day, which the headers print
  // as the run date.
  Clock::Set(DateSerial(2024, 3, 5) + 0.5);
  // Each entry holds ConfigID, ElementID and ElementText. The insert below appends ElementType 1
  // and DeletedRecord 0. List 600 holds the agencies that AgencyRowsSql also selects.
  const char* elements[] = {
      "600, 1, 'CITY'", "602, 901, 'CA'",  "602, 902, 'NV'",   "701, 901, 'BLK'",
      "702, 901, 'FORD'", "802, 901, 'NR'", "102, 901, 'DUP'", "2000, 901, 'MAIN'", "3000, 901, 'Z1'",
  };
  for (const char* e : elements)
    Exec(std::string("insert into config (ConfigID, ElementID, ElementText, ElementType, DeletedRecord) values (") +
         e + ", 1, 0)");
  // UniqueIDs are assigned by the database, so they are read back as text ready to be spliced into
  // SQL literals.
  ca = Element(602, 901);
  nv = Element(602, 902);
  city = Element(600, 1);
  ford = Element(702, 901);
  black = Element(701, 901);
  Exec("insert into officer (AgencyID, Badge, FName, LName, MName, DeletedRecord) values (" + city +
       ", '101', 'Ann', 'Adams', 'B', 0)");
  officer = One("select UniqueID from officer where Badge = '101'");
  // The meter ordinance's OrdinancePrint "10.1(a)" and Synopsis "Expired meter" are the texts the
  // detail block prints for the default citation.
  Exec("insert into ordinance (OrdinanceNo, Descr, OrdinancePrint, Synopsis, SetAmt, DeletedRecord) values "
       "('10.1', 'Expired meter', '10.1(a)', 'Expired meter', 250000, 0), "
       "('10.2', 'Red zone', '10.2', 'Red zone', 600000, 0)");
  meter = One("select UniqueID from ordinance where OrdinanceNo = '10.1'");
  red = One("select UniqueID from ordinance where OrdinanceNo = '10.2'");
  // Setting up must not have shown any message box.
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

ListingTest::~ListingTest() {
  rpt::ReportBroker().reset();
  Clock::Set(std::nullopt);
}

void ListingTest::Exec(const std::string& sql) { broker->Request(bkrDB_Query, {Variant(sql)}); }

std::string ListingTest::One(const std::string& sql) {
  const Variant rs = broker->Request(bkrDB_Query, {Variant(sql)});
  auto set = rs.as<ado::Recordset>();
  if (!set || set->Eof()) return "<none>";
  const Variant& value = set->Fields(0).Value();
  return value.isNull() ? "-" : value.toText();
}

std::string ListingTest::Element(int list, int element) {
  return One("select UniqueID from config where ConfigID = " + std::to_string(list) +
             " and ElementID = " + std::to_string(element));
}

// The defaults are overlaid with the caller's columns. A value of "<omit>" leaves its column out
// of the insert. Values are SQL literals spliced as given, so text needs its own quotes and NULL
// is written bare.
void ListingTest::AddCitation(const std::map<std::string, std::string>& columns) {
  std::map<std::string, std::string> all = {
      {"Book", "12"},          {"Citation", "100"},        {"Status", "4"},         {"OrdinanceID", meter},
      {"OfficerID", officer},  {"AgencyID", city},          {"StateID", ca},         {"Tag", "'ABC123'"},
      {"CitDate", "'2024-02-01'"}, {"SetFineAmt", "250000"}, {"CourtAmt", "100000"},
      {"FineAllocGroup", "'PAYCASH'"}, {"CourtAllocGroup", "'PAYCHECK'"}, {"archived", "0"}};
  for (const auto& [column, value] : columns) all[column] = value;
  std::string names, values;
  // std::map iterates in column-name order, and names and values are built in the same loop, so
  // they stay aligned.
  for (const auto& [column, value] : all) {
    if (value == "<omit>") continue;
    names += (names.empty() ? "" : ", ") + column;
    values += (values.empty() ? "" : ", ") + value;
  }
  Exec("insert into citation (" + names + ") values (" + values + ")");
}

// An unknown class records a failure and answers null without Init.
std::unique_ptr<rpt::IReport> ListingTest::Report(const std::string& className) {
  auto report = rpt::CreateReport(className);
  EXPECT_NE(report, nullptr) << className;
  if (report) report->Init(broker);
  return report;
}

std::shared_ptr<rpt::RecordingDevice> ListingTest::Print(rpt::IReport& report, const std::vector<Variant>& parms,
                                                         const Variant& from, const Variant& thru) {
  auto device = std::make_shared<rpt::RecordingDevice>(true, Metrics());
  // These two strings are what the tests look for as the company line and the subtitle.
  report.Setup(Variant(device), Variant("Tarnwick Parking Authority"), Variant("Weekly run of the lists"), from, thru);
  report.Begin(false, parms);
  return device;
}

std::vector<std::string> ListingTest::PageTexts(const rpt::RecordingDevice& device, int page) {
  std::vector<std::string> texts;
  for (const auto& item : device.items)
    if (item.kind == "text" && item.page == page) texts.push_back(item.text);
  return texts;
}

// On a miss it answers a default Item after the failure, so callers can still read its fields.
rpt::RecordingDevice::Item ListingTest::Find(const rpt::RecordingDevice& device, int page, const std::string& text) {
  for (const auto& item : device.items)
    if (item.kind == "text" && item.page == page && item.text == text) return item;
  ADD_FAILURE() << "no \"" << text << "\" on page " << page;
  return rpt::RecordingDevice::Item();
}

std::vector<std::string> ListingTest::Column(const rpt::RecordingDevice& device, int page, float x) {
  std::vector<rpt::RecordingDevice::Item> items;
  for (const auto& item : device.items)
    if (item.kind == "text" && item.page == page && std::fabs(item.x - x) < 0.001f && item.y < kFooterTop &&
        !item.text.empty())
      items.push_back(item);
  // stable_sort keeps drawing order among texts on the same line.
  std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.y < b.y; });
  std::vector<std::string> texts;
  for (const auto& item : items) texts.push_back(item.text);
  return texts;
}

// The highest page number drawn on; 0 when nothing was drawn.
int ListingTest::Pages(const rpt::RecordingDevice& device) {
  int pages = 0;
  for (const auto& item : device.items) pages = std::max(pages, item.page);
  return pages;
}

}  // namespace tw::test
