// The citation requests on databases of each backend brought to the current schema: the
// look-up by book and number and its index, the fourteen search keys, the ageing cut-offs
// around midnight, the court-request candidates with their count and marking, and the
// trial requests before and after a date.
#include <climits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "broker/BrokerTransaction.h"
#include "broker/CitationSql.h"
#include "broker/ObjVal.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Requests.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "testsupport/BrokerFixture.h"

namespace tw {
namespace {

/// Columns of a row to insert, each with its SQL literal.
using Columns = std::vector<std::pair<std::string, std::string>>;

// Wraps the text in apostrophes as it stands. It is only used for texts that hold none; literals
// that hold an apostrophe are written out with it doubled, as 'O''BRIEN'.
std::string Quoted(const std::string& text) { return "'" + text + "'"; }

class CitationRequestsTest : public test::BrokerDatabaseTest {
 protected:
  // Rows are written and read on a connection of the test's own, apart from the broker's, so what
  // the broker reads or writes is checked independently of it.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenUpgradedDatabase());
    direct = database.open();
  }

  void Exec(const std::string& sql) { direct->Execute(sql); }

  /// Inserts a row.
  void Row(const std::string& table, const Columns& columns) {
    std::string names, values;
    for (const auto& [name, value] : columns) {
      names += (names.empty() ? "" : ", ") + name;
      values += (values.empty() ? "" : ", ") + value;
    }
    Exec("INSERT INTO " + table + " (" + names + ") VALUES (" + values + ")");
  }

  /// Inserts a row and answers its UniqueID.
  int32_t Insert(const std::string& table, const Columns& columns) {
    Row(table, columns);
    auto rs = ado::Recordset::Create();
    rs->Open("SELECT max(UniqueID) FROM " + table, direct);
    return static_cast<int32_t>(Val(rs->Fields(0).Value()));
  }

  /// A citation issued on `citDate` (ISO), live unless `more` says otherwise; `more`
  /// adds columns or replaces these.
  int32_t Ticket(int book, int number, int status, const std::string& citDate, const Columns& more = {}) {
    Columns columns{{"Book", std::to_string(book)},
                    {"Citation", std::to_string(number)},
                    {"Status", std::to_string(status)},
                    {"CitDate", Quoted(citDate)},
                    {"Archived", "0"},
                    {"OrdinanceID", std::to_string(ordinance)}};
    for (const auto& column : more) {
      bool replaced = false;
      for (auto& existing : columns)
        if (existing.first == column.first) existing.second = column.second, replaced = true;
      if (!replaced) columns.push_back(column);
    }
    return Insert("citation", columns);
  }

  /// A live configuration element and its UniqueID.
  int32_t Element(int list, int element, const std::string& text) {
    return Insert("config", {{"ConfigID", std::to_string(list)},
                             {"ElementID", std::to_string(element)},
                             {"ElementType", "1"},
                             {"ElementText", Quoted(text)},
                             {"Descr", Quoted(text)},
                             {"DeletedRecord", "0"}});
  }

  /// The ordinance most citations of the fixtures point at.
  void AddOrdinance() {
    ordinance = Insert("ordinance", {{"OrdinanceNo", "'101-A'"},
                                     {"Section", "'12'"},
                                     {"SubSection", "'b'"},
                                     {"Descr", "'Hydrant'"},
                                     {"Synopsis", "'Parked by a hydrant'"},
                                     {"OrdinancePrint", "'101-A HYD'"},
                                     {"AdminFee", "50000"}});
  }

  /// "book-number" of every row of a request's recordset, in order; a failed request
  /// reads as the box it showed.
  std::vector<std::string> Tickets(const Variant& result) {
    auto rs = result.as<ado::Recordset>();
    if (!rs) return {"<" + result.TypeName() + (boxes.empty() ? "" : ": " + boxes.shown(0).prompt) + ">"};
    std::vector<std::string> rows;
    for (; !rs->Eof(); rs->MoveNext())
      rows.push_back(rs->Fields("Book").Value().toText() + "-" + rs->Fields("Citation").Value().toText());
    return rows;
  }

  /// The Value of the ObjVal a request answers, or a text naming what came instead.
  Variant Value(int32_t request, const std::vector<Variant>& keys) {
    Variant result = broker->Request(request, keys);
    auto value = result.as<ObjVal>();
    if (!value) return Variant("<" + result.TypeName() + (boxes.empty() ? "" : ": " + boxes.shown(0).prompt) + ">");
    return value->Value();
  }

  /// One column of one citation, read on the test's own connection.
  Variant Column(int32_t uniqueId, const std::string& column) {
    auto rs = ado::Recordset::Create();
    rs->Open("SELECT " + column + " FROM citation WHERE UniqueID = " + std::to_string(uniqueId), direct);
    return rs->Fields(0).Value();
  }

  std::shared_ptr<ado::Connection> direct;
  // Stays zero until AddOrdinance runs.
  int32_t ordinance = 0;
};

// ---- bkrCitation_Book_Seq -----------------------------------------------------------

TEST_P(CitationRequestsTest, BookAndNumberGiveEveryRowOfThatTicketByDateForEditingInPlace) {
  // Four rows of 12-345 are expected, the archived one included. A missing CitDate comes first,
  // then rows go by date, and on the same date a missing CitTime precedes a time, giving statuses
  // 5, 15, 3, 1. 12-346 and 13-345 stay out.
  AddOrdinance();
  const int32_t live = Ticket(12, 345, 1, "2024-01-10", {{"CitTime", "'1899-12-30 09:00:00'"}});
  Ticket(12, 345, 15, "2023-06-01", {{"Archived", "1"}});
  Ticket(12, 345, 3, "2024-01-10");                  // no time of issue: before the one with a time
  Ticket(12, 345, 5, "2024-01-10", {{"CitDate", "NULL"}});  // no date at all: first
  Ticket(12, 346, 1, "2023-01-01");
  Ticket(13, 345, 1, "2023-01-01");

  Variant result = broker->Request(bkrCitation_Book_Seq, {Variant(12), Variant(345)});
  auto rs = result.as<ado::Recordset>();
  ASSERT_TRUE(rs) << result.TypeName();
  EXPECT_EQ(rs->Fields().Count(), 84);
  std::vector<int32_t> statuses;
  for (; !rs->Eof(); rs->MoveNext()) statuses.push_back(rs->Fields("Status").Value().toLong());
  EXPECT_EQ(statuses, (std::vector<int32_t>{5, 15, 3, 1}));
  // The last row is the live one. Writing Remarks through the answered recordset and reading it
  // back on direct shows that the recordset edits the stored row.
  rs->MoveLast();
  rs->Fields("Remarks").setValue(Variant("seen at the desk"));
  rs->Update();
  EXPECT_EQ(Column(live, "Remarks").toText(), "seen at the desk");

  // A number that no row has answers an empty recordset, not a failure or a box.
  EXPECT_EQ(Tickets(broker->Request(bkrCitation_Book_Seq, {Variant(12), Variant(999)})),
            std::vector<std::string>{});
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

// BookSeqSql is the look-up's statement text, and each backend's planner must name the
// citationBook index for it.
TEST_P(CitationRequestsTest, TheLookUpByBookAndNumberUsesAnIndex) {
  std::string plan;
  auto rs = ado::Recordset::Create();
  if (GetParam() == ado::Backend::SQLite) {
    // EXPLAIN QUERY PLAN answers a detail column naming the index it uses.
    rs->Open("EXPLAIN QUERY PLAN " + BookSeqSql(12, 345), direct);
    for (; !rs->Eof(); rs->MoveNext()) plan += rs->Fields("detail").Value().toText() + "\n";
    EXPECT_NE(plan.find("citationBook"), std::string::npos) << plan;
    EXPECT_TRUE(plan.find("USING INDEX") != std::string::npos ||
                plan.find("USING COVERING INDEX") != std::string::npos)
        << plan;
  } else {
    // On a table this small the planner would rather read it through.
    Exec("SET enable_seqscan = off");
    // With sequential scans off, the planner uses the index if it can. The plan comes in the first
    // column, with the index name in lower case.
    rs->Open("EXPLAIN " + BookSeqSql(12, 345), direct);
    for (; !rs->Eof(); rs->MoveNext()) plan += rs->Fields(0).Value().toText() + "\n";
    EXPECT_NE(plan.find("citationbook"), std::string::npos) << plan;
    EXPECT_TRUE(plan.find("Index Scan") != std::string::npos || plan.find("Bitmap Index Scan") != std::string::npos)
        << plan;
  }
}

// ---- bkrCitation_Filter_Ex ----------------------------------------------------------

class CitationSearchTest : public CitationRequestsTest {
 protected:
  // Five live citations and an archived copy of 100-1, each tied to agency, make, officer, state
  // and location rows, so that every search key has something to match or miss.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(CitationRequestsTest::SetUp());
    AddOrdinance();
    const int32_t agency1 = Element(600, 1, "CITY");
    agency2 = Element(600, 2, "CAMPUS");
    const int32_t ford = Element(702, 1, "FORD");
    const int32_t honda = Element(702, 2, "HONDA");
    const int32_t state = Element(602, 1, "ON");
    const int32_t location = Element(2000, 1, "MAIN ST");
    const int32_t officer77 = Insert("officer", {{"Badge", "'77'"}});
    const int32_t officer88 = Insert("officer", {{"Badge", "'88'"}});
    // A make or officer of 0 writes NULL, so 101-8 has neither and drops out of the badge and make
    // searches.
    auto refs = [&](int32_t agency, int32_t make, int32_t officer) {
      return Columns{{"AgencyID", std::to_string(agency)},
                     {"MakeID", make ? std::to_string(make) : "NULL"},
                     {"OfficerID", officer ? std::to_string(officer) : "NULL"},
                     {"StateID", std::to_string(state)},
                     {"LocationID", std::to_string(location)}};
    };
    // Appends more after the references. Ticket then lets these replace its own base columns, as
    // Archived and OrdinanceID do for 101-7.
    auto with = [](Columns columns, const Columns& more) {
      columns.insert(columns.end(), more.begin(), more.end());
      return columns;
    };
    first = Ticket(100, 1, 1, "2024-01-10",
                   with(refs(agency1, ford, officer77), {{"CitTime", "'1899-12-30 09:00:00'"},
                                                         {"OwnerFName", "'JOHN'"},
                                                         {"OwnerLName", "'SMITH'"},
                                                         {"OwnerPhone", "'555-1234'"},
                                                         {"Tag", "'ABC123'"},
                                                         {"Remarks", "'Blue car near a hydrant'"},
                                                         {"AdminFee", "70000"}}));
    Ticket(100, 2, 16, "2024-01-15",
           with(refs(agency2, honda, officer88), {{"OwnerFName", "'SMITTY'"},
                                                  {"OwnerLName", "'JONES'"},
                                                  {"OwnerPhone", "'555-9876'"},
                                                  {"Tag", "'XYZ999'"},
                                                  {"Remarks", "'Windshield'"}}));
    Ticket(100, 3, 9, "2024-02-01",
           with(refs(agency1, ford, officer88), {{"OwnerFName", "'PAT'"},
                                                 {"OwnerLName", "'O''BRIEN'"},
                                                 {"OwnerPhone", "'444-5555'"},
                                                 {"Tag", "'QRS123'"}}));
    Ticket(101, 7, 22, "2024-02-10",
           with(refs(agency2, honda, officer77), {{"Archived", "1"},
                                                  {"OrdinanceID", "NULL"},
                                                  {"OwnerFName", "'MARY'"},
                                                  {"OwnerLName", "'BLACKSMITH'"},
                                                  {"OwnerPhone", "'555-0000'"},
                                                  {"Tag", "'ABC777'"},
                                                  {"Remarks", "'hydrant again'"}}));
    Ticket(101, 8, 3, "2024-02-20",
           with(refs(agency1, 0, 0), {{"OwnerFName", "'LEE'"}, {"Tag", "'ZZ1'"}, {"Remarks", "'what? a question'"}}));
    // Same book and number as first, archived and dated 2023-06-01, so "100-1" shows twice in an
    // unfiltered list, the older one first.
    Ticket(100, 1, 15, "2023-06-01", {{"Archived", "1"}});
    // Payments of the first citation: 5.00 paid, 2.00 of it returned, 1.00 adjusted.
    for (const auto& [type, amount] : std::vector<std::pair<int, int>>{{12, -50000}, {14, 20000}, {11, -10000}})
      Insert("Detail", {{"CitationUnique", std::to_string(first)},
                        {"TransType", std::to_string(type)},
                        {"TransAmt", std::to_string(amount)}});
  }

  /// The fourteen keys of a search that asks for nothing: every citation, archived ones
  /// and status 9 included.
  static std::vector<Variant> NoCriteria() {
    return {Variant(""), Variant(""), Variant(0), Variant(""), Variant(0), Variant(0), Variant(""),
            Variant(""), Variant(""), Variant(""), Variant(),  Variant(""), Variant(true), Variant(true)};
  }

  // Wraps the texts in one array for slot 10.
  static Variant Statuses(std::vector<Variant> texts) { return Variant::Array(std::move(texts)); }

  int32_t first = 0;
  int32_t agency2 = 0;
};

// Every case starts from NoCriteria and overrides only its listed slots, and each expected list is
// in the order the search answers.
TEST_P(CitationSearchTest, EachKeyNarrowsTheSearchAsTheClerkAsked) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, Variant>> keys;  // the keys that differ from NoCriteria()
    std::vector<std::string> expected;
  };
  // Worked examples. Statuses {"1","3"," 4 "} keep live 100-1 and 101-8: the blanks around 4 are
  // allowed, and archived 100-1 of status 15 goes. Owner "smi" finds SMITH and SMITTY but not
  // BLACKSMITH, because the name must begin with it. Dates 01/10/2024 to 1/15/2024 keep 100-1 and
  // 100-2, both ends included.
  const std::vector<Case> cases = {
      {"nothing asked: every citation by date and time", {}, {"100-1", "100-1", "100-2", "100-3", "101-7", "101-8"}},
      {"unticked archive keeps archived ones out", {{12, Variant(false)}}, {"100-1", "100-2", "100-3", "101-8"}},
      {"open statuses and no status 9", {{10, Variant(false)}, {13, Variant(false)}}, {"100-1", "100-1", "101-8"}},
      {"no status 9", {{13, Variant(false)}}, {"100-1", "100-1", "100-2", "101-7", "101-8"}},
      {"a status list, whatever key 13 says",
       {{10, Statuses({Variant("1"), Variant("3"), Variant(" 4 ")})}, {13, Variant(false)}},
       {"100-1", "101-8"}},
      {"a status list keeps status 9 when it names it", {{10, Statuses({Variant("9")})}, {13, Variant(false)}},
       {"100-3"}},
      {"a status list of one empty text asks nothing", {{10, Statuses({Variant("")})}, {13, Variant(false)}},
       {"100-1", "100-1", "100-2", "100-3", "101-7", "101-8"}},
      {"a status number, not a list, asks nothing", {{10, Variant(int16_t{0})}, {13, Variant(false)}},
       {"100-1", "100-1", "100-2", "101-7", "101-8"}},
      {"book and number alone decide, archived or not",
       {{4, Variant(100)}, {5, Variant(1)}, {6, Variant("ZZZ")}, {12, Variant(false)}, {10, Variant(false)}},
       {"100-1", "100-1"}},
      {"book alone", {{4, Variant(101)}}, {"101-7", "101-8"}},
      {"number alone", {{5, Variant(1)}, {12, Variant(false)}}, {"100-1"}},
      {"issue dates, both ends included", {{0, Variant("01/10/2024")}, {1, Variant("1/15/2024")}}, {"100-1", "100-2"}},
      {"issue dates written the ISO way", {{0, Variant("2024-02-01")}, {1, Variant("2024-02-28")}},
       {"100-3", "101-7", "101-8"}},
      {"a date of three characters asks no range", {{0, Variant("3/1")}, {1, Variant("12/31/2024")}},
       {"100-1", "100-1", "100-2", "100-3", "101-7", "101-8"}},
      {"a date that is no date asks no range", {{0, Variant("13/45/2024")}, {1, Variant("12/31/2024")}},
       {"100-1", "100-1", "100-2", "100-3", "101-7", "101-8"}},
      {"agency", {{2, Variant(agency2)}}, {"100-2", "101-7"}},
      {"an agency below 1 asks nothing", {{2, Variant(-1)}}, {"100-1", "100-1", "100-2", "100-3", "101-7", "101-8"}},
      {"officer badge", {{3, Variant("77")}}, {"100-1", "101-7"}},
      {"owner's first or last name begins with the text", {{6, Variant("smi")}}, {"100-1", "100-2"}},
      {"a quote in the owner's name matches any one character", {{6, Variant("O'BR")}}, {"100-3"}},
      {"telephone anywhere", {{7, Variant("555-")}}, {"100-1", "100-2", "101-7"}},
      {"tag anywhere", {{8, Variant("123")}}, {"100-1", "100-3"}},
      {"make text anywhere", {{9, Variant("OR")}}, {"100-1", "100-3"}},
      {"remarks anywhere", {{11, Variant("HYDRANT")}}, {"100-1", "101-7"}},
      {"a typed question mark is a character", {{11, Variant("?")}}, {"101-8"}},
      {"a typed apostrophe stays inside its value", {{8, Variant("x' or 'a'='a")}}, {}},
      {"criteria together", {{8, Variant("ABC")}, {12, Variant(false)}}, {"100-1"}},
      {"blanks alone still ask for a badge", {{3, Variant("  ")}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Variant> keys = NoCriteria();
    // Overwrites only the slots this case names, leaving every other key as NoCriteria gave it.
    for (const auto& [index, value] : c.keys) keys[index] = value;
    EXPECT_EQ(Tickets(broker->Request(bkrCitation_Filter_Ex, keys)), c.expected);
  }
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

// Book 100 with archived ones out answers 100-1 and then 100-2, so the first row carries every
// joined text and both totals.
TEST_P(CitationSearchTest, RowsCarryTheOrdinanceReferenceTextsAndMoneyTotals) {
  std::vector<Variant> keys = NoCriteria();
  keys[12] = Variant(false);
  keys[4] = Variant(100);
  Variant result = broker->Request(bkrCitation_Filter_Ex, keys);
  auto rs = result.as<ado::Recordset>();
  ASSERT_TRUE(rs) << result.TypeName() << (boxes.empty() ? "" : boxes.shown(0).prompt);
  ASSERT_FALSE(rs->Eof());
  auto text = [&](const char* name) {
    const Variant& v = rs->Fields(name).Value();
    return v.isNull() ? std::string("Null") : v.toText();
  };
  EXPECT_EQ(rs->Fields(0).Name(), "UniqueID");
  for (const char* name : {"OrdinanceNo", "Descr", "Synopsis", "OrdinancePrint", "AgencyName", "Badge",
                           "StatusDescr", "MakeName", "StateCode", "Location", "PaymentTotal", "AdjustTotal"})
    EXPECT_TRUE(rs->Fields().Exists(name)) << name;
  EXPECT_EQ(text("OrdinanceNo"), "101-A");
  EXPECT_EQ(text("OrdinancePrint"), "101-A HYD");
  // The citation's AdminFee of 70000 is answered, not its ordinance's 50000.
  EXPECT_EQ(text("AdminFee"), "70000");  // the citation's own comes first
  EXPECT_EQ(text("AgencyName"), "CITY");
  EXPECT_EQ(text("Badge"), "77");
  EXPECT_EQ(text("StatusDescr"), "Outstanding");
  EXPECT_EQ(text("MakeName"), "FORD");
  EXPECT_EQ(text("StateCode"), "ON");
  EXPECT_EQ(text("Location"), "MAIN ST");
  // PaymentTotal 30000 comes from the detail rows -50000 and +20000 read with the sign turned.
  // AdjustTotal 10000 comes from the -10000 row.
  EXPECT_EQ(Val(rs->Fields("PaymentTotal").Value()), 30000);
  EXPECT_EQ(Val(rs->Fields("AdjustTotal").Value()), 10000);
  rs->MoveNext();  // 100-2: no payments, no adjustments
  // With no detail rows PaymentTotal reads 0, but AdjustTotal reads Null.
  EXPECT_EQ(Val(rs->Fields("PaymentTotal").Value()), 0);
  EXPECT_EQ(text("AdjustTotal"), "Null");

  keys = NoCriteria();
  keys[4] = Variant(101);
  keys[5] = Variant(7);
  // 101-7 has OrdinanceID NULL but is still answered, with every ordinance field Null and no
  // AdminFee to fall back on.
  rs = broker->Request(bkrCitation_Filter_Ex, keys).as<ado::Recordset>();
  ASSERT_TRUE(rs && !rs->Eof());
  EXPECT_EQ(text("OrdinanceNo"), "Null");  // listed without an ordinance
  EXPECT_EQ(text("AdminFee"), "Null");
}

// Any entry that is not a whole number within int32 fails the whole request with one box: extra
// text, letters, an empty entry beside another, a fraction or eleven digits. A list of one empty
// text alone asks for nothing instead.
TEST_P(CitationSearchTest, AStatusThatIsNoWholeNumberFailsTheSearchThroughTheErrorBox) {
  const std::vector<std::vector<Variant>> lists = {
      {Variant("1"), Variant("3) or (1=1")},
      {Variant("abc")},
      {Variant("1"), Variant("")},
      {Variant("2.5")},
      {Variant("99999999999")},
  };
  for (const auto& list : lists) {
    SCOPED_TRACE(list.back().toText());
    boxes.clear();
    std::vector<Variant> keys = NoCriteria();
    keys[10] = Statuses(list);
    Variant result = broker->Request(bkrCitation_Filter_Ex, keys);
    EXPECT_TRUE(result.isNothing()) << result.TypeName();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes.shown(0).prompt.find("is not a status number"), std::string::npos) << boxes.shown(0).prompt;
  }
  // Book and number ignore every other key, the status list too.
  boxes.clear();
  // With book and number given the bad status list is never read, so 100-2 is answered and no box
  // shows.
  std::vector<Variant> keys = NoCriteria();
  keys[4] = Variant(100);
  keys[5] = Variant(2);
  keys[10] = Statuses({Variant("abc")});
  EXPECT_EQ(Tickets(broker->Request(bkrCitation_Filter_Ex, keys)), std::vector<std::string>{"100-2"});
}

TEST_P(CitationSearchTest, TypedTextsAreValuesOfTheStatementNeverPartOfIt) {
  std::vector<Variant> keys = NoCriteria();
  keys[11] = Variant("? ' -- ;");
  keys[6] = Variant("?");
  // CitationFilterSql gives the statement text without running it, so the typed texts can be
  // looked for inside their literals.
  const std::string sql = CitationFilterSql(keys);
  // Each typed text stands in its own literal, the apostrophe doubled.
  EXPECT_NE(sql.find("'?%'"), std::string::npos) << sql;
  EXPECT_NE(sql.find("'? _ -- ;'"), std::string::npos) << sql;
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  // No remarks hold that text, so the search answers an empty list and shows no box.
  EXPECT_EQ(Tickets(broker->Request(bkrCitation_Filter_Ex, keys)), std::vector<std::string>{});
}

// ---- bkrCitation_Status_Days, _Ex, _Count --------------------------------------------

class CitationAgeingTest : public CitationRequestsTest {
 protected:
  // Book 200 around the fixture's today: two live status 1 citations a day apart, an archived one,
  // two of status 7 with reminder dates, and 200-6, issued today without an ordinance.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(CitationRequestsTest::SetUp());
    AddOrdinance();
    Ticket(200, 1, 1, "2024-02-19");
    Ticket(200, 2, 1, "2024-02-20");
    Ticket(200, 3, 1, "2024-02-18", {{"Archived", "1"}});
    Ticket(200, 4, 7, "2024-01-01", {{"ReminderDate", "'2024-02-25'"}});
    Ticket(200, 5, 7, "2024-03-01", {{"ReminderDate", "'2024-02-01'"}});
    Ticket(200, 6, 1, "2024-03-05", {{"OrdinanceID", "NULL"}});
  }
};

// The cut-off is today's date less the days, and a citation counts only if issued before it. E.g.
// 14 days give 2024-02-20, so 200-1 of 02-19 is in and 200-2 of 02-20 is out.
TEST_P(CitationAgeingTest, StatusDaysListsWhatWasIssuedBeforeTodayLessTheDays) {
  struct Case {
    const char* name;
    std::vector<Variant> keys;
    std::vector<std::string> expected;
  };
  // Today is 2024-03-05 (the fixture's clock, 14:30).
  const std::vector<Case> cases = {
      {"14 days: issued before 2024-02-20", {Variant(1), Variant(14)}, {"200-1"}},
      {"archived ones too with a third key", {Variant(1), Variant(14), Variant(1)}, {"200-3", "200-1"}},
      {"a third key of 0 leaves them out", {Variant(1), Variant(14), Variant(0)}, {"200-1"}},
      {"15 days: the cut-off day itself is out", {Variant(1), Variant(15)}, {}},
      {"13 days", {Variant(1), Variant(13)}, {"200-1", "200-2"}},
      {"0 days still compares with today", {Variant(1), Variant(0)}, {"200-1", "200-2"}},
      {"negative days reach into the future", {Variant(1), Variant(-1)}, {"200-1", "200-2", "200-6"}},
      {"status 7 compares the issue date", {Variant(7), Variant(30)}, {"200-4"}},
      // A page: the selection's citations above a UniqueID, by UniqueID, at most so many.
      {"a page of one row", {Variant(1), Variant(-1), Variant(0), Variant(0), Variant(1)}, {"200-1"}},
      {"a page of two rows", {Variant(1), Variant(-1), Variant(0), Variant(0), Variant(2)}, {"200-1", "200-2"}},
      {"a page past the last row", {Variant(1), Variant(-1), Variant(0), Variant(INT32_MAX), Variant(5)}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Status 7 compares the issue date here: 30 days give 2024-02-04, so 200-4 of 01-01 is in and
    // 200-5 of 03-01 is out, whatever their reminder dates.
    EXPECT_EQ(Tickets(broker->Request(bkrCitation_Status_Days, c.keys)), c.expected);
  }
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

// A walk by pages asks first for the selection's size (a page size below 0): its count and its
// least and greatest UniqueID; a page given an upper UniqueID (the sixth key) holds none above it.
TEST_P(CitationAgeingTest, TheSelectionsSizeAndAPageUpToAUniqueID) {
  // span adds a fourth key of 0 and a page size of -1, which asks for one row of Citations,
  // FirstID and LastID instead of citations.
  const auto span = [&](std::vector<Variant> keys) {
    keys.insert(keys.end(), {Variant(0), Variant(-1)});
    auto rs = broker->Request(bkrCitation_Status_Days, keys).as<ado::Recordset>();
    EXPECT_TRUE(rs && !rs->Eof());
    if (!rs || rs->Eof()) return std::vector<Variant>{};
    return std::vector<Variant>{rs->Fields("Citations").Value(), rs->Fields("FirstID").Value(),
                                rs->Fields("LastID").Value()};
  };
  const auto first = span({Variant(1), Variant(-1), Variant(0)});
  ASSERT_EQ(first.size(), 3u);
  // Status 1, -1 days, no archive: 200-1, 200-2 and 200-6, so three.
  EXPECT_EQ(Val(first[0]), 3);
  const auto archivedToo = span({Variant(1), Variant(14), Variant(1)});
  ASSERT_EQ(archivedToo.size(), 3u);
  // 14 days with archived ones: 200-3 and 200-1.
  EXPECT_EQ(Val(archivedToo[0]), 2);
  const auto none = span({Variant(1), Variant(15), Variant(0)});
  ASSERT_EQ(none.size(), 3u);
  // Nothing is issued before 2024-02-19, so the count is 0 and both bounds are Null.
  EXPECT_EQ(Val(none[0]), 0);
  EXPECT_TRUE(none[1].isNull());
  EXPECT_TRUE(none[2].isNull());
  // 200-1, 200-2 and 200-6, by UniqueID: a page up to the least takes only 200-1, whatever its size.
  const int32_t least = static_cast<int32_t>(Val(first[1]));
  // Above least-1 and up to least takes exactly the least row, though the page size allows 5.
  EXPECT_EQ(Tickets(broker->Request(bkrCitation_Status_Days, {Variant(1), Variant(-1), Variant(0), Variant(least - 1),
                                                              Variant(5), Variant(least)})),
            std::vector<std::string>{"200-1"});
  // Above least and up to LastID leaves the other two.
  EXPECT_EQ(Tickets(broker->Request(bkrCitation_Status_Days, {Variant(1), Variant(-1), Variant(0), Variant(least),
                                                              Variant(5), Variant(static_cast<int32_t>(Val(first[2])))})),
            (std::vector<std::string>{"200-2", "200-6"}));
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

// The clock goes to the day's first second, its last second and the next midnight. The first two
// keep the 14-day cut-off at 2024-02-20; the third moves it to 02-21, so 200-2 joins, and the
// count follows the list.
TEST_P(CitationAgeingTest, TheCutOffMovesAtMidnightNotWithTheTimeOfDay) {
  struct Case {
    double now;
    std::vector<std::string> statusDays;
    Variant count;
  };
  const std::vector<Case> cases = {
      {DateSerial(2024, 3, 5) + TimeSerial(0, 0, 0), {"200-1"}, Variant(1)},
      {DateSerial(2024, 3, 5) + TimeSerial(23, 59, 59), {"200-1"}, Variant(1)},
      {DateSerial(2024, 3, 6), {"200-1", "200-2"}, Variant(2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(IsoDateTime(c.now));
    Clock::Set(c.now);
    EXPECT_EQ(Tickets(broker->Request(bkrCitation_Status_Days, {Variant(1), Variant(14)})), c.statusDays);
    EXPECT_EQ(Value(bkrCitation_Status_Days_Count, {Variant(1), Variant(14)}), c.count);
  }
}

// The Ex list takes only citations with an ordinance, while the count includes 200-6 without one.
// With 0 days no date is compared, so 200-6 of today makes the count 3. For status 7 the
// ReminderDate is compared: 30 days give 2024-02-04, keeping 200-5 (02-01) and dropping 200-4
// (02-25).
TEST_P(CitationAgeingTest, TheExtendedListAndItsCountTestTheLetterDateForStatusSevenAndNoDateForZeroDays) {
  struct Case {
    const char* name;
    int16_t status;
    int32_t days;
    std::vector<std::string> listed;  // with an ordinance only
    int32_t counted;                  // those without one too
  };
  const std::vector<Case> cases = {
      {"14 days", 1, 14, {"200-1"}, 1},
      {"0 days: no date test at all", 1, 0, {"200-1", "200-2"}, 3},
      {"status 7 compares the letter's date", 7, 30, {"200-5"}, 1},
      {"status 7 without days", 7, 0, {"200-4", "200-5"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Tickets(broker->Request(bkrCitation_Status_Days_Ex, {Variant(c.status), Variant(c.days)})), c.listed);
    EXPECT_EQ(Value(bkrCitation_Status_Days_Count, {Variant(c.status), Variant(c.days)}), Variant(c.counted));
  }

  auto rs = broker->Request(bkrCitation_Status_Days_Ex, {Variant(1), Variant(14)}).as<ado::Recordset>();
  ASSERT_TRUE(rs && !rs->Eof());
  for (const char* name : {"OrdinanceNo", "OrdinancePrint", "Section", "SubSection", "Synopsis", "Zone", "Location",
                           "MakeName", "StateCode", "DueDays"})
    EXPECT_TRUE(rs->Fields().Exists(name)) << name;
  EXPECT_EQ(rs->Fields("Synopsis").Value().toText(), "Parked by a hydrant");
  EXPECT_EQ(Val(rs->Fields("DueDays").Value()), 63);  // the seeded payment-due days
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

// The most negative day count must fail through exactly one box rather than answer rows; the box's
// prompt is checked for " 40 ".
TEST_P(CitationAgeingTest, TheSmallestDayCountOverflowsThroughTheErrorBox) {
  Variant result = broker->Request(bkrCitation_Status_Days, {Variant(1), Variant(INT32_MIN)});
  EXPECT_TRUE(result.isNothing()) << result.TypeName();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes.shown(0).prompt.find(" 40 "), std::string::npos) << boxes.shown(0).prompt;
}

// ---- bkrCitation_CRC_Ready, _Count, _Mark -------------------------------------------

class CourtRequestTest : public CitationRequestsTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(CitationRequestsTest::SetUp());
    AddOrdinance();
    // With the seeded 70 + 7 days, the cut-off of 2006-06-30 is 2006-04-14.
    responded = Ticket(300, 1, 4, "2006-04-13");
    Ticket(300, 2, 7, "2006-04-14");
    evidence = Ticket(300, 3, 25, "2006-03-01");
    trial = Ticket(300, 4, 20, "2006-06-01", {{"TrialRequestDate", "'2006-06-30'"}});
    Ticket(300, 5, 20, "2006-06-01", {{"TrialRequestDate", "'2006-06-29'"}});
    Ticket(300, 6, 7, "2006-01-01", {{"Archived", "1"}});
    onDocket = Ticket(300, 7, 4, "2006-02-01");
    rescheduled = Ticket(300, 8, 7, "2006-02-02");
    Ticket(300, 9, 1, "2006-01-01");
    Row("DocketDetail", {{"DocketNo", "1"}, {"DocketLine", "1"}, {"CitationUnique", std::to_string(onDocket)}});
    Row("DocketDetail", {{"DocketNo", "1"},
                         {"DocketLine", "2"},
                         {"CitationUnique", std::to_string(rescheduled)},
                         {"RescheduleDate", "'2006-05-01'"}});
  }

  int32_t responded = 0, evidence = 0, trial = 0, onDocket = 0, rescheduled = 0;
};

TEST_P(CourtRequestTest, CandidatesComeEvidenceFirstThenTrialRequestsThenTheRest) {
  // The date may come as m/d/yyyy text, ISO text or a date, with the same answer each time.
  for (const Variant& date : {Variant("6/30/2006"), Variant("2006-06-30"), Variant::Date(DateSerial(2006, 6, 30))}) {
    SCOPED_TRACE(date.toText());
    Variant result = broker->Request(bkrCitation_CRC_Ready, {date});
    // Evidence 300-3 comes first, trial request 300-4 next, then 300-8 and 300-1; 300-2, 300-5,
    // 300-6, 300-7 and 300-9 stay out.
    EXPECT_EQ(Tickets(result), (std::vector<std::string>{"300-3", "300-4", "300-8", "300-1"}));
  }
  auto rs = broker->Request(bkrCitation_CRC_Ready, {Variant("6/30/2006")}).as<ado::Recordset>();
  ASSERT_TRUE(rs && !rs->Eof());
  std::vector<double> efforts;
  for (; !rs->Eof(); rs->MoveNext()) efforts.push_back(Val(rs->Fields("CourtEffort").Value()));
  // CourtEffort is 1 for evidence, 2 for the trial request and 3 for the rest, matching the order
  // of the rows.
  EXPECT_EQ(efforts, (std::vector<double>{1, 2, 3, 3}));
  rs->MoveFirst();
  for (const char* name : {"OrdinanceNo", "OrdinancePrint", "Section", "SubSection", "Synopsis", "Zone", "Location",
                           "MakeName", "StateCode", "DueDays"})
    EXPECT_TRUE(rs->Fields().Exists(name)) << name;
  EXPECT_EQ(rs->Fields("SubSection").Value().toText(), "b");
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

TEST_P(CourtRequestTest, TheCountAndTheMarkingTakeStatusesFourAndSevenOnly) {
  // The count and the mark both take 300-1, 300-7 and 300-8. That includes 300-7, which the
  // candidate list leaves out, and leaves evidence and trial citations as they were.
  EXPECT_EQ(Value(bkrCitation_CRC_Ready_Count, {Variant("6/30/2006")}), Variant(3));
  EXPECT_EQ(Value(bkrCitation_CRC_Mark, {Variant("6/30/2006")}), Variant(3));
  for (int32_t marked : {responded, onDocket, rescheduled}) {
    EXPECT_EQ(Column(marked, "Status").toLong(), 9);
    // CrcDate is the fixture's today, 2024-03-05, with no time part.
    EXPECT_EQ(Column(marked, "CrcDate").toDate(), DateSerial(2024, 3, 5));  // today, without its time
  }
  EXPECT_EQ(Column(evidence, "Status").toLong(), 25);
  EXPECT_EQ(Column(trial, "Status").toLong(), 20);
  EXPECT_TRUE(Column(evidence, "CrcDate").isNull());
  // A second run finds nothing left to mark.
  EXPECT_EQ(Value(bkrCitation_CRC_Ready_Count, {Variant("6/30/2006")}), Variant(0));
  EXPECT_EQ(Value(bkrCitation_CRC_Mark, {Variant("6/30/2006")}), Variant(0));
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

// Deleting one setting and raising the other to 100 moves the cut-off 100 days back from
// 2006-06-30, to 2006-03-22; the missing setting counts as 0 days.
TEST_P(CourtRequestTest, TheDaysComeFromTheSettingsAndAMissingOneCountsNothing) {
  Exec("DELETE FROM config WHERE ConfigID = 103 AND ElementID = 2");
  Exec("UPDATE config SET ElementLong = 100 WHERE ConfigID = 103 AND ElementID = 3");
  // Cut-off 2006-03-22: the citation of 2006-04-13 is no longer old enough.
  EXPECT_EQ(Tickets(broker->Request(bkrCitation_CRC_Ready, {Variant("6/30/2006")})),
            (std::vector<std::string>{"300-3", "300-4", "300-8"}));
  // 300-7 and 300-8 remain, while 300-1 of 2006-04-13 is now too recent.
  EXPECT_EQ(Value(bkrCitation_CRC_Ready_Count, {Variant("6/30/2006")}), Variant(2));
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

// Each of the five date-keyed requests must answer Nothing and show one box for text that is no
// date. 300-1 keeping status 4 shows that the mark wrote nothing.
TEST_P(CourtRequestTest, AKeyThatIsNoDateFailsThroughTheErrorBox) {
  for (int32_t request : {bkrCitation_CRC_Ready, bkrCitation_CRC_Ready_Count, bkrCitation_CRC_Mark,
                          bkrCitation_Past_Requested, bkrCitation_Future_Requested}) {
    SCOPED_TRACE(request);
    boxes.clear();
    Variant result = broker->Request(request, {Variant("2006-06-30' or '1'='1")});
    EXPECT_TRUE(result.isNothing()) << result.TypeName();
    EXPECT_EQ(boxes.size(), 1u);
  }
  EXPECT_EQ(Column(responded, "Status").toLong(), 4);
}

TEST_P(CourtRequestTest, TheMarkingIsASavepointOfTheTransactionItIsSentIn) {
  {
    // Inside a BrokerTransaction the mark belongs to the outer transaction, so rolling it back
    // undoes the marking.
    BrokerTransaction transaction(*broker);
    EXPECT_EQ(Value(bkrCitation_CRC_Mark, {Variant("6/30/2006")}), Variant(3));
    transaction.Rollback();
  }
  EXPECT_EQ(Column(responded, "Status").toLong(), 4);

  {
    BrokerTransaction transaction(*broker);
    // A failed mark inside the transaction does not spoil the later one, which commits.
    EXPECT_TRUE(broker->Request(bkrCitation_CRC_Mark, {Variant("no date")}).isNothing());
    EXPECT_EQ(Value(bkrCitation_CRC_Mark, {Variant("6/30/2006")}), Variant(3));
    transaction.Commit();
  }
  EXPECT_EQ(Column(responded, "Status").toLong(), 9);
  EXPECT_EQ(boxes.size(), 1u);  // the failed one, shown after the transaction
}

// ---- bkrCitation_Past_Requested, bkrCitation_Future_Requested ------------------------

TEST_P(CitationRequestsTest, TrialRequestsBeforeAndAfterADate) {
  AddOrdinance();
  Ticket(400, 1, 20, "2024-01-01", {{"TrialRequestDate", "'2024-03-04'"}});
  Ticket(400, 2, 20, "2024-01-01", {{"TrialRequestDate", "'2024-03-05'"}});
  Ticket(400, 3, 20, "2024-01-01", {{"TrialRequestDate", "'2024-05-10'"}});
  Ticket(400, 4, 20, "2024-01-02", {{"TrialRequestDate", "'2024-03-06'"}});
  Ticket(400, 5, 20, "2024-01-01", {{"TrialRequestDate", "'2024-03-01'"}, {"Archived", "1"}});
  Ticket(400, 6, 1, "2024-01-01", {{"TrialRequestDate", "'2024-03-01'"}});
  struct Case {
    int32_t request;
    Variant date;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {bkrCitation_Past_Requested, Variant("3/5/2024"), {"400-1"}},
      {bkrCitation_Past_Requested, Variant::Date(DateSerial(2024, 3, 5)), {"400-1"}},
      {bkrCitation_Future_Requested, Variant("3/5/2024"), {"400-4", "400-3"}},
      {bkrCitation_Future_Requested, Variant("2024-05-04"), {"400-3"}},
      {bkrCitation_Future_Requested, Variant("2024-05-10"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    SCOPED_TRACE(c.date.toText());
    EXPECT_EQ(Tickets(broker->Request(c.request, {c.date})), c.expected);
  }
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

// Each fixture runs once per backend.
TARNWICK_BROKER_BACKENDS(CitationRequestsTest);
TARNWICK_BROKER_BACKENDS(CitationSearchTest);
TARNWICK_BROKER_BACKENDS(CitationAgeingTest);
TARNWICK_BROKER_BACKENDS(CourtRequestTest);

}  // namespace
}  // namespace tw
