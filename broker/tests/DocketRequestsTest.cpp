// The docket requests on databases of each backend brought to the current schema: dockets
// created from the citations ready for court, listed, read, posted and rescheduled, and
// single citations put on dockets and taken off them.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "broker/BrokerTransaction.h"
#include "broker/LibraryState.h"
#include "broker/ObjVal.h"
#include "broker/RequestHandlers.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "common/Error.h"
#include "common/Requests.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "testsupport/BrokerFixture.h"

namespace tw {
namespace {

using Values = std::initializer_list<std::pair<const char*, Variant>>;

// A Date variant of the day, comparable with the date columns that Row reads back and usable as a
// Date key.
Variant Day(int year, int month, int day) { return Variant::Date(DateSerial(year, month, day)); }

class DocketRequestsTest : public test::BrokerDatabaseTest {
 protected:
  void SetUp() override {
    // A fatal failure here ends SetUp before direct is opened, and the test body does not run.
    ASSERT_NO_FATAL_FAILURE(OpenUpgradedDatabase());
    // direct is the test's own connection, apart from the broker's; fixtures are written and
    // results are read on it.
    direct = database.open();
  }

  /// Adds a row on the test's own connection and answers its identity (0 for a table
  /// without one).
  int32_t Add(const std::string& table, Values values, const char* identity = nullptr) {
    auto rs = ado::Recordset::Create();
    // WHERE 1 = 0 opens an empty but updatable recordset with the table's columns, used only to
    // add one row.
    rs->Open("SELECT * FROM " + table + " WHERE 1 = 0", direct, ado::adOpenDynamic, ado::adLockOptimistic);
    rs->AddNew();
    for (const auto& [column, value] : values) rs->Fields(column).setValue(value);
    rs->Update();
    // Read after Update, which fills in the generated identity; tables without one answer 0.
    return identity ? rs->Fields(identity).Value().toLong() : 0;
  }

  int32_t AddCitation(int32_t status, Values more = {}) {
    auto rs = ado::Recordset::Create();
    rs->Open("SELECT * FROM citation WHERE 1 = 0", direct, ado::adOpenDynamic, ado::adLockOptimistic);
    rs->AddNew();
    rs->Fields("Status").setValue(Variant(status));
    // Archived is 0, and the ordinance is the fixture's ordinance field, which stays 0 unless the
    // test set it.
    rs->Fields("Archived").setValue(Variant(0));
    rs->Fields("OrdinanceID").setValue(Variant(ordinance));
    // citations is incremented before use, so the first citation's fine is 260000 and its court
    // amount 50001, and the second's are 270000 and 50002. Each citation's amounts are therefore
    // unique and traceable to a docket line, unless more overrides them.
    rs->Fields("SetFineAmt").setValue(Variant(250000 + 10000 * ++citations));
    rs->Fields("CourtAmt").setValue(Variant(50000 + citations));
    for (const auto& [column, value] : more) rs->Fields(column).setValue(value);
    rs->Update();
    return rs->Fields("UniqueID").Value().toLong();
  }

  int32_t AddDocket(const Variant& courtDate, const char* status, Values more = {}) {
    // CourtDate and DocketStatus are set before the extra columns, so an extra column of the same
    // name is written last and wins.
    std::vector<std::pair<const char*, Variant>> values{{"CourtDate", courtDate}, {"DocketStatus", Variant(status)}};
    values.insert(values.end(), more.begin(), more.end());
    auto rs = ado::Recordset::Create();
    rs->Open("SELECT * FROM Docket WHERE 1 = 0", direct, ado::adOpenDynamic, ado::adLockOptimistic);
    rs->AddNew();
    for (const auto& [column, value] : values) rs->Fields(column).setValue(value);
    rs->Update();
    return rs->Fields("DocketNo").Value().toLong();
  }

  void AddLine(int32_t docket, int32_t line, int32_t citation, const Variant& letter = Variant::Null(),
               Values more = {}) {
    auto rs = ado::Recordset::Create();
    rs->Open("SELECT * FROM DocketDetail WHERE 1 = 0", direct, ado::adOpenDynamic, ado::adLockOptimistic);
    rs->AddNew();
    rs->Fields("DocketNo").setValue(Variant(docket));
    rs->Fields("DocketLine").setValue(Variant(line));
    rs->Fields("CitationUnique").setValue(Variant(citation));
    // Null by default, meaning an undisposed line; the amounts are not set here unless more gives
    // them.
    rs->Fields("LineStatus").setValue(letter);
    for (const auto& [column, value] : more) rs->Fields(column).setValue(value);
    rs->Update();
  }

  /// The first row of a statement read on the test's own connection.
  std::vector<Variant> Row(const std::string& sql) {
    auto rs = ado::Recordset::Create();
    rs->Open(sql, direct);
    std::vector<Variant> row;
    // No matching row gives an empty vector rather than a row of Nulls.
    if (rs->Eof()) return row;
    for (int32_t i = 0; i < rs->Fields().Count(); ++i) row.push_back(rs->Fields(i).Value());
    return row;
  }

  /// One column of every row of a statement, as texts ("null" for Null).
  std::vector<std::string> Column(const std::string& sql) {
    auto rs = ado::Recordset::Create();
    rs->Open(sql, direct);
    return Texts(rs, 0);
  }

  static std::vector<std::string> Texts(const std::shared_ptr<ado::Recordset>& rs, const Variant& column) {
    std::vector<std::string> values;
    // A null recordset, as when a request answered something other than a recordset, gives a
    // one-entry list that matches no expected list of numbers.
    if (!rs) return {"<no recordset>"};
    for (; !rs->Eof(); rs->MoveNext()) {
      // column picks a field by name when it is text and by position otherwise. Reading starts at
      // the current row and runs to the end, so a recordset read once must be moved back first, as
      // the tests do with MoveFirst.
      const Variant& value = column.isString() ? rs->Fields(column.str()).Value() : rs->Fields(column.toLong()).Value();
      values.push_back(value.isNull() ? "null" : value.toText());
    }
    return values;
  }

  static std::string N(int32_t number) { return std::to_string(number); }

  int32_t Status(int32_t citation) {
    return Row("SELECT Status FROM citation WHERE UniqueID = " + N(citation))[0].toLong();
  }

  /// The value of an ObjVal answer; fails the test for any other answer.
  Variant ValueOf(const Variant& result) {
    auto value = result.as<ObjVal>();
    // The failure message adds the first box's prompt when one was shown, so a request that failed
    // shows its reason.
    EXPECT_TRUE(value) << result.TypeName() << (boxes.empty() ? "" : ": " + boxes.shown(0).prompt);
    return value ? value->Value() : Variant::Nothing();
  }

  std::shared_ptr<ado::Connection> direct;
  // The ordinance that every AddCitation refers to; set by the fixtures that need a real one.
  int32_t ordinance = 0;
  // Counts AddCitation calls so that each citation's amounts differ.
  int32_t citations = 0;
};

// ---- bkrDocket_Create ----

class DocketCreateTest : public DocketRequestsTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DocketRequestsTest::SetUp());
    // Every citation these tests add refers to this one ordinance.
    ordinance = Add("ordinance", {{"OrdinanceNo", Variant("10.1")}}, "UniqueID");
  }
};

TEST_P(DocketCreateTest, CitationsReadyForCourtBecomeTheLinesOfANewDocketAndAreMarked) {
  // A court date of 3 June 2024 takes the citations issued before 18 March (77 days of
  // court-request and notice days) and the trial requests of that day.
  const int32_t responded = AddCitation(eTicketDMVResponded, {{"CitDate", Day(2024, 1, 10)}});
  const int32_t noticed = AddCitation(eTicketNICLetter, {{"CitDate", Day(2024, 1, 5)}});
  const int32_t evidence = AddCitation(eTicketEvidenceSubmitted, {{"CitDate", Day(2024, 2, 1)}});
  const int32_t trial =
      AddCitation(eTicketTrialRequested, {{"CitDate", Day(2024, 5, 1)}, {"TrialRequestDate", Day(2024, 6, 3)}});
  // recent is issued after the cut-off, and paid has a status that is not ready for court, so
  // neither becomes a line nor changes status.
  const int32_t recent = AddCitation(eTicketDMVResponded, {{"CitDate", Day(2024, 3, 20)}});
  const int32_t paid = AddCitation(eTicketFullyPaid, {{"CitDate", Day(2024, 1, 2)}});

  // The court date key is given as text.
  Variant result = broker->Request(bkrDocket_Create, {Variant("6/3/2024")});
  const int32_t docket = ValueOf(result).toLong();
  ASSERT_GT(docket, 0);
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  // Expected order: the outer busy event, the transaction opening, a busy and idle pair for the
  // candidates, another pair for the marking, the transaction closing, then the outer idle event.
  EXPECT_EQ(listener.events, (std::vector<std::string>{"1 Please Wait...", "transaction open", "1 Please Wait...",
                                                       "0 ", "1 Please Wait...", "0 ", "transaction closed", "0 "}))
      << "the candidates and the marking are requests of their own inside the docket's transaction";

  std::vector<Variant> header = Row("SELECT CourtDate, DocketStatus FROM Docket WHERE DocketNo = " + N(docket));
  ASSERT_EQ(header.size(), 2u);
  EXPECT_EQ(header[0], Day(2024, 6, 3));
  EXPECT_EQ(header[1], Variant("N"));
  // Only one docket row exists afterwards.
  EXPECT_EQ(Column("SELECT count(*) FROM Docket"), std::vector<std::string>{"1"});

  // Evidence first, then trial requests, then the rest by citation date.
  const std::string lines = "FROM DocketDetail WHERE DocketNo = " + N(docket) + " ORDER BY DocketLine";
  // Numbered from 1 without gaps; noticed, issued five days before responded, comes ahead of it.
  EXPECT_EQ(Column("SELECT DocketLine " + lines), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(Column("SELECT CitationUnique " + lines),
            (std::vector<std::string>{N(evidence), N(trial), N(noticed), N(responded)}));
  // The fine amounts are the citation's set fine, the court charges its court amount.
  EXPECT_EQ(Column("SELECT count(*) FROM DocketDetail d JOIN citation c ON c.UniqueID = d.CitationUnique "
                   "WHERE d.OriginalFineAmt = c.SetFineAmt AND d.RevisedFineAmt = c.SetFineAmt "
                   "AND d.OriginalCourtCharges = c.CourtAmt AND d.RevisedCourtCharges = c.CourtAmt"),
            std::vector<std::string>{"4"});
  // New lines carry no disposition and no printed letter.
  EXPECT_EQ(Column("SELECT count(*) FROM DocketDetail WHERE LineStatus IS NOT NULL OR LetterPrinted <> 0"),
            std::vector<std::string>{"0"});

  // Only the DMV-responded and noticed citations are marked as requested for court.
  struct Expect {
    int32_t citation;
    int32_t status;
  };
  for (const Expect& e : {Expect{responded, eTicketCourtConvictionRequested},
                          Expect{noticed, eTicketCourtConvictionRequested}, Expect{evidence, eTicketEvidenceSubmitted},
                          Expect{trial, eTicketTrialRequested}, Expect{recent, eTicketDMVResponded},
                          Expect{paid, eTicketFullyPaid}}) {
    EXPECT_EQ(Status(e.citation), e.status) << "citation " << e.citation;
  }
}

TEST_P(DocketCreateTest, WithoutCandidatesNoDocketIsMadeButTheMarkingIsStillSent) {
  // Already on a docket line: no candidate, but the marking does not look at dockets.
  const int32_t listed = AddCitation(eTicketDMVResponded, {{"CitDate", Day(2024, 1, 10)}});
  AddLine(AddDocket(Day(2024, 5, 1), "O"), 1, listed);

  Variant result = broker->Request(bkrDocket_Create, {Variant("6/3/2024")});
  // 0 instead of a docket number, and no box: having no candidates is not a failure.
  EXPECT_EQ(ValueOf(result), Variant(int32_t{0}));
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  // The only docket is the one added above.
  EXPECT_EQ(Column("SELECT count(*) FROM Docket"), std::vector<std::string>{"1"});
  EXPECT_EQ(Status(listed), eTicketCourtConvictionRequested);
}

TEST_P(DocketCreateTest, AFailingMarkingTakesTheNewDocketBack) {
  const int32_t ready = AddCitation(eTicketDMVResponded, {{"CitDate", Day(2024, 1, 10)}});
  struct Failing {
    static Variant Handler(Broker&, const std::vector<Variant>&) { throw Error(5, "marking refused"); }
  };
  RequestHandlers& handlers = RequestHandlers::Instance();
  // Swapped by hand and restored right after the request, before any assertion can end the test,
  // so the failing marking never reaches later tests.
  const RequestHandler previous = handlers.Set(bkrCitation_CRC_Mark, &Failing::Handler);
  Variant result = broker->Request(bkrDocket_Create, {Variant("6/3/2024")});
  handlers.Set(bkrCitation_CRC_Mark, previous);

  EXPECT_TRUE(result.isNothing()) << result.TypeName();
  ASSERT_EQ(boxes.size(), 2u);
  // Only the starts are compared because the seconds in each prompt depend on the clock; the
  // marking's box comes before the create request's own.
  EXPECT_TRUE(boxes.shown(0).prompt.starts_with("marking refused\r\n 45 Empty ")) << boxes.shown(0).prompt;
  EXPECT_TRUE(boxes.shown(1).prompt.starts_with(
      "The citations ready for court could not be marked; no docket was created\r\n 96 Empty "))
      << boxes.shown(1).prompt;
  // The docket and its lines are taken back with the failed marking, and the citation keeps its
  // status.
  EXPECT_EQ(Column("SELECT count(*) FROM Docket"), std::vector<std::string>{"0"});
  EXPECT_EQ(Column("SELECT count(*) FROM DocketDetail"), std::vector<std::string>{"0"});
  EXPECT_EQ(Status(ready), eTicketDMVResponded);
}

// A clerk creating a docket on a thread of its own, through a broker and connection of
// its own. `afterRead` runs on that thread right after the clerk's candidates were read,
// inside its docket's transaction.
class Clerk {
 public:
  // database_ is held by reference, so the TestDatabase must outlive the clerk; the destructor
  // joins, so the thread never outlives the clerk.
  Clerk(const test::TestDatabase& database, std::function<void()> afterRead = {})
      : database_(database), afterRead_(std::move(afterRead)) {}
  ~Clerk() { Join(); }
  Clerk(const Clerk&) = delete;
  Clerk& operator=(const Clerk&) = delete;

  void Start(std::function<void()> changed) {
    // changed_ is set before the thread starts, because Run calls it through Note from its first
    // event on.
    changed_ = std::move(changed);
    thread_ = std::thread([this] { Run(); });
  }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

  // The flags are atomic because the clerk's thread sets them while the test thread reads them in
  // its wait predicates.
  std::atomic<bool> entered{false};  // its docket request has begun
  std::atomic<bool> read{false};     // its candidates have been read
  std::atomic<bool> done{false};     // its docket request has answered
  // Written only by the clerk's thread, and read by the test after Join.
  int32_t docket = -1;               // the new docket's number; -1 when the request failed

 private:
  void Run() {
    {
      // The block ends the broker and listener before LibraryState::Release runs, so done is noted
      // only after both are gone and the library state is released.
      std::shared_ptr<Broker> broker = Broker::Create();
      // The docket request is made only when opening answered a Connection; otherwise docket stays
      // -1.
      if (broker->Request(bkrDB_Open, {Variant(database_.connectionString())}).TypeName() == "Connection") {
        test::RecordingListener listener;
        listener.onStatus = [this](int16_t state) {
          // entered is noted at the first busy event of the clerk's own broker, which is when its
          // docket request begins.
          if (state == 1 && !entered) Note(entered);
          // The first request to end inside the docket's transaction is the candidates'.
          if (state == 0 && BrokerTransaction::IsOpen() && !read) {
            Note(read);
            // afterRead_ runs on the clerk's thread while its transaction is open, so blocking in
            // it keeps that transaction open.
            if (afterRead_) afterRead_();
          }
        };
        broker->SetListener(&listener);
        // Any answer other than an ObjVal leaves docket at -1.
        if (auto value = broker->Request(bkrDocket_Create, {Variant("6/3/2024")}).as<ObjVal>())
          docket = value->Value().toLong();
        // Cleared before the listener goes out of scope at the end of the block.
        broker->SetListener(nullptr);
      }
    }
    LibraryState::Release();
    Note(done);
  }
  void Note(std::atomic<bool>& flag) {
    // The flag is set before changed_ runs, so a waiter that changed_ wakes sees the new value.
    flag = true;
    changed_();
  }

  const test::TestDatabase& database_;
  std::function<void()> afterRead_;
  std::function<void()> changed_;
  std::thread thread_;
};

TEST_P(DocketCreateTest, TwoClerksAtOnceNeverPutACitationOnTwoDockets) {
  std::vector<std::string> ready;
  // Three citations ready for court, all of which either clerk would take.
  for (int day = 10; day <= 12; ++day) ready.push_back(N(AddCitation(eTicketDMVResponded, {{"CitDate", Day(2024, 1, day)}})));

  std::mutex mutex;
  std::condition_variable changed;
  // Guarded by mutex; once it is true, the first clerk's afterRead returns.
  bool released = false;
  auto notify = [&] {
    // Taking the mutex before notifying means a waiter between its predicate check and its wait
    // cannot miss the wake-up.
    std::lock_guard lock(mutex);
    changed.notify_all();
  };
  // The first clerk holds on after its read until the second has read too, or is held
  // back by the first one's docket.
  Clerk first(database, [&] {
    std::unique_lock lock(mutex);
    // Holds the first clerk inside its transaction, right after its read, until release sets
    // released.
    changed.wait(lock, [&] { return released; });
  });
  Clerk second(database);
  auto release = [&] {
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  };

  first.Start(notify);
  {
    std::unique_lock lock(mutex);
    // Waits until the first clerk has read, or has finished without reading.
    changed.wait(lock, [&] { return first.read || first.done; });
  }
  // released is set before the assertion can end the test, so nothing can block on it afterwards.
  if (!first.read) release();
  ASSERT_TRUE(first.read) << "the first clerk's candidates were never read";

  // Held back: PostgreSQL shows the second clerk's session waiting for a lock. SQLite
  // lets no second writing transaction begin while the first is open, so there the second
  // clerk is held from the moment its request begins.
  auto secondHeld = [&] {
    // On SQLite, a second clerk whose request has begun counts as held.
    if (GetParam() == ado::Backend::SQLite) return second.entered.load();
    // Counts sessions of this database, other than the test's own, that are waiting on a lock. The
    // first clerk waits on the condition variable rather than on a lock, so a nonzero count is the
    // second clerk.
    return Column("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                  "AND wait_event_type = 'Lock' AND pid <> pg_backend_pid()") != std::vector<std::string>{"0"};
  };
  second.Start(notify);
  {
    // The server tells no one when a session starts to wait, so it is asked again and again.
    std::unique_lock lock(mutex);
    while (!second.read && !second.done && !secondHeld()) changed.wait_for(lock, std::chrono::milliseconds(5));
  }
  // Only now does the first clerk go on, make its docket and commit; the second then finds every
  // citation already on a line.
  release();
  first.Join();
  second.Join();

  EXPECT_GT(first.docket, 0);
  // The second clerk answers 0, the no-candidates answer, and makes no docket.
  EXPECT_EQ(second.docket, 0) << "the second clerk found every citation on the first one's docket";
  // Each citation appears once among all lines, so none is on two dockets.
  EXPECT_EQ(Column("SELECT CitationUnique FROM DocketDetail ORDER BY CitationUnique"), ready)
      << "each citation on one docket line";
  EXPECT_EQ(Column("SELECT count(*) FROM Docket"), std::vector<std::string>{"1"});
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

TARNWICK_BROKER_BACKENDS(DocketCreateTest);

// ---- bkrDocket_Status, bkrDocket_DocketNo, bkrDocket_DocketNo_Ex ----

TEST_P(DocketRequestsTest, StatusListsTheDocketsOfAStatusWithinTheCourtDates) {
  // Three closed dockets share one court date and differ in room and time. The expected orders
  // show the sort by date, then room, then time: room A at 900, then room A at 1400, then room B.
  const int32_t newer = AddDocket(Day(2003, 5, 1), "N", {{"CourtRoom", Variant("2")}});
  const int32_t open = AddDocket(Day(2003, 2, 1), "O");
  const int32_t march = AddDocket(Day(2003, 3, 1), "C", {{"CourtRoom", Variant("B")}});
  const int32_t morning = AddDocket(Day(2003, 3, 1), "C", {{"CourtRoom", Variant("A")}, {"CourtTime", Variant(1400)}});
  const int32_t early = AddDocket(Day(2003, 3, 1), "C", {{"CourtRoom", Variant("A")}, {"CourtTime", Variant(900)}});
  const int32_t lastDay = AddDocket(Day(2003, 12, 31), "C");
  const int32_t nextYear = AddDocket(Day(2004, 1, 1), "C");
  const int32_t lastYear = AddDocket(Day(2002, 12, 31), "C");

  struct Case {
    const char* name;
    Variant status, from, thru;
    std::vector<int32_t> dockets;
  };
  // A 0 date key leaves that side unbounded.
  const Variant none = Variant(0);
  // An empty status lists every status. from and thru are inclusive and may be Dates or text. The
  // status with apostrophes matches nothing and raises no box, so it is compared as a literal.
  const Case cases[] = {
      {"open dockets", Variant("O"), none, none, {open}},
      {"closed dockets of 2003, both ends included", Variant("C"), Day(2003, 1, 1), Variant("12/31/2003"),
       {early, morning, march, lastDay}},
      {"every docket by date, room and time", Variant(""), none, none,
       {lastYear, open, early, morning, march, newer, lastDay, nextYear}},
      {"from a date on", Variant("C"), Day(2003, 12, 31), none, {lastDay, nextYear}},
      {"up to a date", Variant(""), none, Variant("2/1/2003"), {lastYear, open}},
      {"a typed apostrophe stays inside the literal", Variant("' or ''='"), none, none, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    Variant result = broker->Request(bkrDocket_Status, {c.status, c.from, c.thru});
    std::vector<std::string> expected;
    for (int32_t docket : c.dockets) expected.push_back(N(docket));
    EXPECT_EQ(Texts(result.as<ado::Recordset>(), Variant("DocketNo")), expected);
    EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  }

  // The list is the screen's to edit.
  auto rs = broker->Request(bkrDocket_Status, {Variant("N"), none, none}).as<ado::Recordset>();
  ASSERT_TRUE(rs);
  // The list is bound to the Docket table, so a change saved through it shows on the test's own
  // connection.
  rs->Fields("Judge").setValue(Variant("Hale"));
  rs->Update();
  EXPECT_EQ(Column("SELECT Judge FROM Docket WHERE DocketNo = " + N(newer)), std::vector<std::string>{"Hale"});
}

// One docket's own row by its number, whatever its status, for the screens to edit; no row
// for a number no docket has.
TEST_P(DocketRequestsTest, HeaderGivesTheOneDocketOfANumberToEdit) {
  AddDocket(Day(2003, 3, 1), "C");
  const int32_t wanted = AddDocket(Day(2003, 3, 2), "C", {{"CourtRoom", Variant("B")}});
  AddDocket(Day(2003, 3, 3), "N");
  // Dockets of other statuses on neighbouring days are not returned.
  auto rs = broker->Request(bkrDocket_Header, {Variant(wanted)}).as<ado::Recordset>();
  ASSERT_TRUE(rs);
  EXPECT_EQ(Texts(rs, Variant("DocketNo")), std::vector<std::string>{N(wanted)});
  // Back to the first row, since Texts read the recordset to its end.
  rs->MoveFirst();
  EXPECT_EQ(rs->Fields("CourtRoom").Value().toText(), "B");
  rs->Fields("Judge").setValue(Variant("Hale"));
  rs->Update();
  EXPECT_EQ(Column("SELECT Judge FROM Docket WHERE DocketNo = " + N(wanted)), std::vector<std::string>{"Hale"});

  // A number no docket has answers an empty recordset, not Nothing and not a box.
  auto none = broker->Request(bkrDocket_Header, {Variant(wanted + 100)}).as<ado::Recordset>();
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->Eof());
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

TEST_P(DocketRequestsTest, DocketNoGivesTheLinesToEditAndDocketNoExTheLinesWithWhatTheScreensShow) {
  // This ordinance's AdminFee 7 and print text are what every citation without its own OrdinanceID
  // shows in the Ex list.
  ordinance = Add("ordinance", {{"OrdinanceNo", Variant("10.1")}, {"Descr", Variant("Expired meter")},
                                {"OrdinancePrint", Variant("EXPMTR")}, {"AdminFee", Variant(7)}},
                  "UniqueID");
  const int32_t hydrant = Add("ordinance", {{"OrdinanceNo", Variant("22.4")}, {"Descr", Variant("Fire hydrant")},
                                            {"OrdinancePrint", Variant("HYDR")}},
                              "UniqueID");
  const int32_t officer =
      Add("officer", {{"LName", Variant("Ward")}, {"FName", Variant("Ann")}, {"Badge", Variant("B7")}}, "UniqueID");
  // Adds an element to the given config list and answers its row id, which the citations refer to
  // as MakeID and StateID.
  auto element = [&](int32_t list, const char* text) {
    return Add("config", {{"ConfigID", Variant(list)}, {"ElementID", Variant(1)}, {"ElementText", Variant(text)}},
               "UniqueID");
  };
  const int32_t make = element(702, "Ford");
  const int32_t state = element(602, "OR");
  const int32_t docket = AddDocket(Day(2024, 4, 2), "O", {{"CourtTime", Variant(930)}});
  const int32_t other = AddDocket(Day(2024, 4, 2), "O");
  const int32_t mary = AddCitation(eTicketTrialRequested,
                                   {{"OwnerFName", Variant("Mary")}, {"OwnerLName", Variant("O'Brien")},
                                    {"Tag", Variant("ABC123")}, {"Remarks", Variant("blue van")},
                                    {"OfficerID", Variant(officer)}, {"MakeID", Variant(make)},
                                    {"StateID", Variant(state)}, {"CourtDate", Day(2024, 1, 1)},
                                    {"CourtTime", Variant::Date(TimeSerial(14, 30, 0))}});
  const int32_t john = AddCitation(eTicketCourtConvictionRequested,
                                   {{"OwnerFName", Variant("John")}, {"OwnerLName", Variant("Smith")},
                                    {"OrdinanceID", Variant(hydrant)}, {"Remarks", Variant("what?")}});
  AddLine(docket, 2, john, Variant("G"), {{"Remarks", Variant("line remark")}});
  AddLine(docket, 1, mary);
  AddLine(docket, 3, 99999);  // its citation is gone
  AddLine(other, 1, john);

  // 98: every line of the docket by number, editable.
  auto lines = broker->Request(bkrDocket_DocketNo, {Variant(docket)}).as<ado::Recordset>();
  ASSERT_TRUE(lines);
  EXPECT_EQ(Texts(lines, Variant("DocketLine")), (std::vector<std::string>{"1", "2", "3"}));
  lines->MoveFirst();
  // The first line's status, saved through the list, shows on the test's own connection, so the
  // list is editable.
  lines->Fields("LineStatus").setValue(Variant("D"));
  lines->Update();
  EXPECT_EQ(Column("SELECT LineStatus FROM DocketDetail WHERE DocketNo = " + N(docket) + " AND DocketLine = 1"),
            std::vector<std::string>{"D"});

  // 99: the find text is found anywhere, without regard to case, and only as text.
  struct Case {
    const char* find;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {"1", "2", "3"}}, {"O'Brien", {"1"}}, {"mar", {"1"}},   {"abc", {"1"}},  {"VAN", {"1"}},
      {"smith", {"2"}},      {"hydrant", {"2"}}, {"hydr", {"2"}},  {"meter", {"1"}}, {"?", {"2"}},
      {"nobody", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("find ") + c.find);
    boxes.clear();
    auto rs = broker->Request(bkrDocket_DocketNo_Ex, {Variant(docket), Variant(c.find)}).as<ado::Recordset>();
    EXPECT_EQ(Texts(rs, Variant("DocketLine")), c.lines);
    EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  }

  auto rs = broker->Request(bkrDocket_DocketNo_Ex, {Variant(docket), Variant("")}).as<ado::Recordset>();
  ASSERT_TRUE(rs);
  // Unlike the DocketNo list, this one is read-only.
  EXPECT_EQ(rs->LockType(), ado::adLockReadOnly);
  // A name that occurs twice reads the first column of that name: the line's remarks,
  // the citation's fee and court date; the docket's come later in the row.
  auto last = [&](const char* name) {
    Variant value;
    // Keeps the last column whose folded name matches, so it reads the docket's columns where
    // Fields(name) reads the first ones.
    for (int32_t i = 0; i < rs->Fields().Count(); ++i)
      if (test::Folded(rs->Fields(i).Name()) == test::Folded(name)) value = rs->Fields(i).Value();
    return value;
  };
  EXPECT_TRUE(rs->Fields("Remarks").Value().isNull()) << "line 1 has no remark of its own";
  EXPECT_EQ(rs->Fields("CourtDate").Value(), Day(2024, 1, 1));
  EXPECT_EQ(last("CourtDate"), Day(2024, 4, 2));
  EXPECT_EQ(last("CourtTime").toLong(), 930);
  // The docket's court date and time under names of their own, which no citation column
  // shadows; line 1's citation holds a court date of its own.
  EXPECT_EQ(rs->Fields("DocketCourtDate").Value(), Day(2024, 4, 2));
  EXPECT_EQ(rs->Fields("DocketCourtTime").Value().toLong(), 930);
  // The two renamed columns are the last two of the row.
  EXPECT_EQ(test::Folded(rs->Fields(rs->Fields().Count() - 2).Name()), test::Folded("DocketCourtDate"));
  EXPECT_EQ(test::Folded(rs->Fields(rs->Fields().Count() - 1).Name()), test::Folded("DocketCourtTime"));
  EXPECT_EQ(last("AdminFee").toLong(), 7);
  EXPECT_EQ(last("Remarks"), Variant("blue van"));
  // Derived columns: Officer joins surname, first name and badge in parentheses; StatusDescr names
  // the status; MakeName and the state columns come from the config elements; and DueDays reads
  // 63.
  const std::pair<const char*, Variant> computed[] = {
      {"DocketStatus", Variant("O")}, {"Officer", Variant("Ward Ann (B7)")},
      {"StatusDescr", Variant("Trial Requested")}, {"MakeName", Variant("Ford")},
      {"StateCode", Variant("OR")},   {"State", Variant("OR")},
      {"DueDays", Variant(63)},       {"OrdinancePrint", Variant("EXPMTR")},
  };
  for (const auto& [name, value] : computed) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(rs->Fields().Exists(name));
    // Compared as text, so the column's type does not matter.
    EXPECT_EQ(rs->Fields(name).Value().toText(), value.toText());
  }
  rs->MoveLast();
  EXPECT_TRUE(rs->Fields("UniqueID").Value().isNull()) << "a line without its citation still comes";
  EXPECT_TRUE(rs->Fields("OrdinanceNo").Value().isNull());
}

// ---- bkrDocket_Post ----

TEST_P(DocketRequestsTest, PostGivesEachCitationAwaitingCourtTheStatusOfItsDisposition) {
  const int32_t docket = AddDocket(Day(2024, 4, 2), "O", {{"CourtTime", Variant(1430)}});
  struct Case {
    const char* letter;  // "" for an undisposed line
    int32_t before, after;
    bool dated;  // court date, time and late-payment date written
    int32_t citation = 0;
  };
  Case cases[] = {
      {"D", eTicketTrialRequested, eTicketCourtDismissed, false},
      {"E", eTicketCourtConvictionRequested, eTicketCourtDismissed, false},
      {"I", eTicketEvidenceSubmitted, eTicketCourtAcquital, false},
      {"J", eTicketCourtConvictionRequested, eTicketCourtAcquital, false},
      {"G", eTicketCourtConvictionRequested, eTicketCourtConviction, true},
      {"H", eTicketTrialRequested, eTicketCourtConviction, true},
      {"M", eTicketEvidenceSubmitted, eTicketCourtConviction, true},
      {"L", eTicketCourtConvictionRequested, eTicketCourtConviction, true},
      {"N", eTicketCourtConvictionRequested, eTicketCourtConviction, true},
      {"G", eTicketFullyPaid, eTicketFullyPaid, false},
      {"D", eTicketDMVResponded, eTicketDMVResponded, false},
      {"R", eTicketCourtConvictionRequested, eTicketCourtConvictionRequested, false},
      {"O", eTicketTrialRequested, eTicketTrialRequested, false},
      {"", eTicketCourtConvictionRequested, eTicketCourtConvictionRequested, false},
      {"", eTicketCourtConviction, eTicketCourtConviction, true},  // convicted before: dated again
  };
  int32_t line = 0;
  for (Case& c : cases) {
    c.citation = AddCitation(c.before);
    // An empty letter makes the line's status Null.
    AddLine(docket, ++line, c.citation, *c.letter ? Variant(c.letter) : Variant::Null());
  }
  // The same disposition on another docket is not this post's business.
  const int32_t elsewhere = AddCitation(eTicketCourtConvictionRequested);
  // A convicting line on a second docket, which this post must not touch.
  AddLine(AddDocket(Day(2024, 4, 2), "O", {{"CourtTime", Variant(900)}}), 1, elsewhere, Variant("G"));

  Variant result = broker->Request(bkrDocket_Post, {Variant(docket)});
  // A successful post answers Nothing and shows no box.
  EXPECT_TRUE(result.isNothing()) << result.TypeName();
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  // One transaction around the whole post, and no inner requests.
  EXPECT_EQ(listener.events,
            (std::vector<std::string>{"1 Please Wait...", "transaction open", "transaction closed", "0 "}));

  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("line ") + c.letter + " status " + N(c.before));
    std::vector<Variant> row =
        Row("SELECT Status, CourtDate, CourtTime, LatePayDate FROM citation WHERE UniqueID = " + N(c.citation));
    EXPECT_EQ(row[0].toLong(), c.after);
    if (c.dated) {
      EXPECT_EQ(row[1], Day(2024, 4, 2));
      EXPECT_EQ(row[2].type(), VarType::Date);
      EXPECT_DOUBLE_EQ(row[2].toDate(), TimeSerial(14, 30, 0)) << "14:30 on day 0";
      EXPECT_EQ(row[3], Day(2024, 6, 4)) << "63 days after the court date";
    } else {
      EXPECT_TRUE(row[1].isNull() && row[2].isNull() && row[3].isNull());
    }
  }
  EXPECT_EQ(Status(elsewhere), eTicketCourtConvictionRequested);
  // The posted docket, added first, becomes closed (C); the other stays open.
  EXPECT_EQ(Column("SELECT DocketStatus FROM Docket ORDER BY DocketNo"), (std::vector<std::string>{"C", "O"}));
}

TEST_P(DocketRequestsTest, PostKeepsTheCourtTimeAsATimeOfDay) {
  struct Case {
    int32_t hhmm;
    int hour, minute;
  };
  // Each hhmm is read as hour hhmm / 100 and minute hhmm % 100: 905 becomes 9:05, 0 becomes
  // midnight and 2359 becomes 23:59.
  for (const Case& c : {Case{830, 8, 30}, Case{905, 9, 5}, Case{0, 0, 0}, Case{2359, 23, 59}}) {
    SCOPED_TRACE(c.hhmm);
    // A new docket and citation for each case, so earlier posts cannot affect this one.
    const int32_t docket = AddDocket(Day(2024, 4, 2), "O", {{"CourtTime", Variant(c.hhmm)}});
    const int32_t citation = AddCitation(eTicketCourtConvictionRequested);
    AddLine(docket, 1, citation, Variant("G"));
    EXPECT_TRUE(broker->Request(bkrDocket_Post, {Variant(docket)}).isNothing());
    EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
    EXPECT_DOUBLE_EQ(Row("SELECT CourtTime FROM citation WHERE UniqueID = " + N(citation))[0].toDate(),
                     TimeSerial(c.hour, c.minute, 0));
  }
}

TEST_P(DocketRequestsTest, PostRefusesBeforeAnyWriteWhatItCannotDate) {
  struct Case {
    const char* name;
    Variant courtTime;
    bool dueDays;
    bool exists;
    std::string box;  // with "#" for the docket number
  };
  // 1275 would be minute 75, so it is no time. The missing-docket case deletes the docket after
  // its line is added.
  const Case cases[] = {
      {"no court time", Variant::Null(), true, true,
       "Docket # has no court time; nothing was posted. Set its Time in the docket's header (the docket list: "
       "Enter on the docket), save it, and post again."},
      {"a court time that is no time", Variant(1275), true, true,
       "Docket # has an invalid court time (1275); nothing was posted. Set its Time in the docket's header (the "
       "docket list: Enter on the docket), save it, and post again."},
      {"no days due", Variant(1430), false, true,
       "The days a payment is due after a court date (configuration list 103, element 10) are not set; "
       "Docket # was not posted."},
      {"no docket", Variant(1430), true, false, "Docket # does not exist; nothing was posted."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    // The element is set or cleared before each case. The cases run in order, so the no-docket
    // case after the no-days case restores 63 itself.
    direct->Execute(c.dueDays ? "UPDATE config SET ElementLong = 63 WHERE ConfigID = 103 AND ElementID = 10"
                              : "UPDATE config SET ElementLong = NULL WHERE ConfigID = 103 AND ElementID = 10");
    int32_t docket = AddDocket(Day(2024, 4, 2), "O", {{"CourtTime", c.courtTime}});
    const int32_t citation = AddCitation(eTicketCourtConvictionRequested);
    AddLine(docket, 1, citation, Variant("D"));
    // The line stays behind with no docket row.
    if (!c.exists) {
      direct->Execute("DELETE FROM Docket WHERE DocketNo = " + N(docket));
    }

    Variant result = broker->Request(bkrDocket_Post, {Variant(docket)});
    EXPECT_TRUE(result.isNothing()) << result.TypeName();
    ASSERT_EQ(boxes.size(), 1u);
    std::string box = c.box;
    // "#" is replaced by this case's docket number.
    box.replace(box.find('#'), 1, N(docket));
    EXPECT_EQ(boxes.shown(0).prompt, box);
    EXPECT_EQ(boxes.shown(0).title, "TarnwickDB");
    // The line's letter D would dismiss the citation, so an unchanged status shows that nothing
    // was written.
    EXPECT_EQ(Status(citation), eTicketCourtConvictionRequested) << "the dismissal is not written";
    if (c.exists) {
      EXPECT_EQ(Column("SELECT DocketStatus FROM Docket WHERE DocketNo = " + N(docket)), std::vector<std::string>{"O"});
    }
  }
  // Without the element at all, too.
  boxes.clear();
  // Deleting the element, not only its value, gives the same box; this docket has no lines.
  direct->Execute("DELETE FROM config WHERE ConfigID = 103 AND ElementID = 10");
  const int32_t docket = AddDocket(Day(2024, 4, 2), "O", {{"CourtTime", Variant(1430)}});
  EXPECT_TRUE(broker->Request(bkrDocket_Post, {Variant(docket)}).isNothing());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes.shown(0).prompt.starts_with("The days a payment is due")) << boxes.shown(0).prompt;
}

// ---- bkrDocket_Reschedule ----

TEST_P(DocketRequestsTest, RescheduleMovesEveryLineToANewDocketOnTheNewDate) {
  const int32_t old = AddDocket(Day(2024, 4, 2), "O", {{"CourtTime", Variant(930)}, {"CourtRoom", Variant("2B")},
                                                        {"Judge", Variant("Hale")}});
  const int32_t heard = AddCitation(eTicketCourtConvictionRequested);
  const int32_t waiting = AddCitation(eTicketTrialRequested);
  AddLine(old, 1, heard, Variant("G"),
          {{"OriginalFineAmt", Variant(100)}, {"RevisedFineAmt", Variant(80)}, {"OriginalCourtCharges", Variant(30)},
           {"RevisedCourtCharges", Variant(20)}, {"Remarks", Variant("late")}});
  AddLine(old, 2, waiting, Variant::Null(), {{"RefNbr", Variant("R-1")}});

  // The new court date is given as a Date key.
  Variant result = broker->Request(bkrDocket_Reschedule, {Variant(old), Day(2024, 5, 1)});
  const int32_t moved = ValueOf(result).toLong();
  // The new docket gets a number above the old one.
  ASSERT_GT(moved, old);
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;

  auto docket = [&](int32_t number) {
    return Row("SELECT CourtDate, CourtTime, CourtRoom, Judge, DocketStatus, RescheduleDate FROM Docket "
               "WHERE DocketNo = " + N(number));
  };
  // The old docket keeps its court date, is marked R and records the new date as its reschedule
  // date.
  std::vector<Variant> was = docket(old);
  EXPECT_EQ(was[0], Day(2024, 4, 2));
  EXPECT_EQ(was[4], Variant("R"));
  EXPECT_EQ(was[5], Day(2024, 5, 1));
  // The new docket copies time, room and judge, is new (N) and has no reschedule date.
  std::vector<Variant> now = docket(moved);
  EXPECT_EQ(now[0], Day(2024, 5, 1));
  EXPECT_EQ(now[1].toLong(), 930);
  EXPECT_EQ(now[2], Variant("2B"));
  EXPECT_EQ(now[3], Variant("Hale"));
  EXPECT_EQ(now[4], Variant("N"));
  EXPECT_TRUE(now[5].isNull());

  const std::string columns =
      "SELECT DocketLine, CitationUnique, LineStatus, OriginalFineAmt, RevisedFineAmt, OriginalCourtCharges, "
      "RevisedCourtCharges, Remarks, RescheduleDate, RescheduleDocket, RefNbr, LetterPrinted FROM DocketDetail ";
  // Each line as the chosen columns joined by "|", with Null as null and dates as ISO text.
  auto lines = [&](int32_t number) {
    auto rs = ado::Recordset::Create();
    rs->Open(columns + "WHERE DocketNo = " + N(number) + " ORDER BY DocketLine", direct);
    std::vector<std::string> out;
    for (; !rs->Eof(); rs->MoveNext()) {
      std::string text;
      for (int32_t i = 0; i < rs->Fields().Count(); ++i) {
        const Variant& v = rs->Fields(i).Value();
        text += (i ? "|" : "") + (v.isNull() ? std::string("null") : v.isDate() ? IsoDate(v.toDate()) : v.toText());
      }
      out.push_back(text);
    }
    return out;
  };
  // New lines keep line number, citation, amounts and remarks, and become O whatever their letter.
  // Their reschedule fields and RefNbr stay null, and their letter flag is 0.
  EXPECT_EQ(lines(moved), (std::vector<std::string>{
                              "1|" + N(heard) + "|O|100|80|30|20|late|null|null|null|0",
                              "2|" + N(waiting) + "|O|null|null|null|null|null|null|null|null|0",
                          }));
  // Old lines become R, point at the new docket and date, and keep everything else, including
  // RefNbr.
  EXPECT_EQ(lines(old), (std::vector<std::string>{
                            "1|" + N(heard) + "|R|100|80|30|20|late|2024-05-01|" + N(moved) + "|null|0",
                            "2|" + N(waiting) + "|R|null|null|null|null|null|2024-05-01|" + N(moved) + "|R-1|0",
                        }));
}

TEST_P(DocketRequestsTest, RescheduleRefusesADocketThatIsNeitherNewNorOpen) {
  const int32_t citation = AddCitation(eTicketCourtConviction);
  struct Case {
    Variant status;
    std::string box;  // with "#" for the docket number
  };
  const Case cases[] = {
      {Variant("C"),
       "Docket # cannot be rescheduled: its status is \"C\" (closed). Only new (N) and open (O) dockets can be "
       "rescheduled."},
      {Variant("R"),
       "Docket # cannot be rescheduled: its status is \"R\" (rescheduled). Only new (N) and open (O) dockets can "
       "be rescheduled."},
      {Variant::Null(),
       "Docket # cannot be rescheduled: its status is \"\" (no status). Only new (N) and open (O) dockets can be "
       "rescheduled."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status.isNull() ? "no status" : c.status.toText());
    boxes.clear();
    const int32_t docket = AddDocket(Day(2024, 4, 2), "N");
    // The status is written with a statement because AddDocket cannot write Null.
    direct->Execute("UPDATE Docket SET DocketStatus = " +
                    (c.status.isNull() ? std::string("NULL") : "'" + c.status.toText() + "'") +
                    " WHERE DocketNo = " + N(docket));
    AddLine(docket, 1, citation, Variant("G"));

    Variant result = broker->Request(bkrDocket_Reschedule, {Variant(docket), Day(2024, 5, 1)});
    EXPECT_TRUE(result.isNothing()) << result.TypeName();
    ASSERT_EQ(boxes.size(), 1u);
    std::string box = c.box;
    box.replace(box.find('#'), 1, N(docket));
    EXPECT_EQ(boxes.shown(0).prompt, box);
    // The refused docket's line keeps its disposition.
    EXPECT_EQ(Column("SELECT LineStatus FROM DocketDetail WHERE DocketNo = " + N(docket)),
              std::vector<std::string>{"G"})
        << "the disposition stays";
  }
  boxes.clear();
  // A missing docket gives one box and nothing else.
  EXPECT_TRUE(broker->Request(bkrDocket_Reschedule, {Variant(999), Day(2024, 5, 1)}).isNothing());
  EXPECT_EQ(boxes.prompts(), std::vector<std::string>{"Docket 999 does not exist; nothing was rescheduled."});
  // No new docket is created on the new date either.
  EXPECT_EQ(Column("SELECT count(*) FROM Docket WHERE CourtDate = '2024-05-01'"), std::vector<std::string>{"0"});
}

// ---- bkrDocket_VoidDetail, bkrDocket_Find, bkrDocket_Append ----

TEST_P(DocketRequestsTest, VoidDetailFindsOnlyAnUndisposedLineOnANewOrOpenDocket) {
  const int32_t fresh = AddDocket(Day(2024, 4, 2), "N");
  const int32_t open = AddDocket(Day(2024, 4, 9), "O");
  const int32_t closed = AddDocket(Day(2024, 4, 2), "C");
  const int32_t moved = AddDocket(Day(2024, 4, 2), "R");
  const int32_t alone = AddCitation(eTicketTrialRequested);
  const int32_t disposed = AddCitation(eTicketTrialRequested);
  const int32_t onClosed = AddCitation(eTicketTrialRequested);
  const int32_t onMoved = AddCitation(eTicketTrialRequested);
  const int32_t carried = AddCitation(eTicketTrialRequested);
  const int32_t twice = AddCitation(eTicketTrialRequested);
  AddLine(fresh, 1, disposed, Variant("G"));
  AddLine(closed, 1, onClosed);
  AddLine(moved, 1, onMoved);
  AddLine(fresh, 2, carried, Variant("O"));
  AddLine(open, 1, twice);
  AddLine(fresh, 3, twice);

  // None of these has an undisposed line on an N or O docket: alone has no line, disposed's line
  // is G, carried's is O, and onClosed's and onMoved's dockets are C and R. Each answers 0 even
  // with the flag.
  for (int32_t citation : {alone, disposed, onClosed, onMoved, carried}) {
    SCOPED_TRACE(citation);
    EXPECT_EQ(ValueOf(broker->Request(bkrDocket_VoidDetail, {Variant(citation), Variant(1)})), Variant(int32_t{0}));
  }
  EXPECT_EQ(Column("SELECT count(*) FROM DocketDetail"), std::vector<std::string>{"6"}) << "nothing deleted";

  // Without the flag the line stays; with it the line goes and the text still comes.
  const std::string first = N(fresh) + " on 2024/04/02";
  const std::string second = N(open) + " on 2024/04/09";
  const std::string lines =
      "SELECT DocketNo FROM DocketDetail WHERE CitationUnique = " + N(twice) + " ORDER BY DocketNo";
  // Flag 0 only reports the line; both lines stay.
  EXPECT_EQ(ValueOf(broker->Request(bkrDocket_VoidDetail, {Variant(twice), Variant(0)})), Variant(first));
  EXPECT_EQ(Column(lines), (std::vector<std::string>{N(fresh), N(open)}));
  // With flag 1, the fresh docket's line, which has the lower docket number and the earlier date,
  // goes first.
  EXPECT_EQ(ValueOf(broker->Request(bkrDocket_VoidDetail, {Variant(twice), Variant(1)})), Variant(first));
  EXPECT_EQ(Column(lines), std::vector<std::string>{N(open)});
  // Then the open docket's line goes, after which nothing is left, so the answer is 0.
  EXPECT_EQ(ValueOf(broker->Request(bkrDocket_VoidDetail, {Variant(twice), Variant(1)})), Variant(second));
  EXPECT_EQ(ValueOf(broker->Request(bkrDocket_VoidDetail, {Variant(twice), Variant(1)})), Variant(int32_t{0}));
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

TEST_P(DocketRequestsTest, FindGivesTheLowestNewOrOpenDocketOfACourtDate) {
  // Numbers given, as dockets of an older database come with theirs.
  for (auto [number, status, day] : {std::tuple{40, "C", 2}, std::tuple{41, "O", 2}, std::tuple{46, "N", 9},
                                     std::tuple{45, "N", 9}, std::tuple{47, "R", 16}}) {
    // Docket numbers are written explicitly, so 46 can be added before 45.
    Add("Docket", {{"DocketNo", Variant(number)}, {"CourtDate", Day(2024, 4, day)}, {"DocketStatus", Variant(status)}});
  }
  struct Case {
    const char* key;
    int32_t docket;
  };
  // Day 2 has closed 40 and open 41, so 41. Day 9 has new 45 and 46, so the lower 45 though it was
  // added later. Day 16 has only a rescheduled docket and day 3 none, so both give 0. The key may
  // be in either text format.
  for (const Case& c : {Case{"4/2/2024", 41}, Case{"2024-04-09", 45}, Case{"4/16/2024", 0}, Case{"4/3/2024", 0}}) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(ValueOf(broker->Request(bkrDocket_Find, {Variant(c.key)})).toLong(), c.docket);
  }
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;

  // A key that is no date answers Nothing and shows one box.
  EXPECT_TRUE(broker->Request(bkrDocket_Find, {Variant("no date")}).isNothing());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes.shown(0).prompt.find("\r\n 103 Empty "), std::string::npos) << boxes.shown(0).prompt;
}

TEST_P(DocketRequestsTest, AppendAddsTheCitationAsTheDocketsNextLine) {
  const int32_t full = AddDocket(Day(2024, 4, 2), "O");
  const int32_t empty = AddDocket(Day(2024, 4, 9), "N");
  for (int32_t line = 1; line <= 3; ++line) AddLine(full, line, AddCitation(eTicketTrialRequested));
  const int32_t citation = AddCitation(eTicketTrialRequested);
  const std::string amounts = "SELECT SetFineAmt, CourtAmt FROM citation WHERE UniqueID = " + N(citation);
  // The citation's own amounts, for comparing with the new line's.
  const std::string fine = Row(amounts)[0].toText();
  const std::string court = Row(amounts)[1].toText();

  struct Case {
    int32_t docket;
    int32_t citation;
    const char* line;  // the line added, or nullptr
  };
  for (const Case& c : {Case{full, citation, "4"}, Case{empty, citation, "1"}, Case{empty, 99999, nullptr}}) {
    SCOPED_TRACE("docket " + N(c.docket) + " citation " + N(c.citation));
    const Variant value = ValueOf(broker->Request(bkrDocket_Append, {Variant(c.docket), Variant(c.citation)}));
    const std::string added = "SELECT DocketLine, OriginalFineAmt, RevisedFineAmt, OriginalCourtCharges, "
                              "RevisedCourtCharges, LineStatus, LetterPrinted FROM DocketDetail WHERE DocketNo = " +
                              N(c.docket) + " AND CitationUnique = " + N(c.citation);
    if (c.line) {
      // A successful append answers Empty. The line has the citation's amounts as both original
      // and revised, no status and no letter printed.
      EXPECT_TRUE(value.isEmpty()) << value.TypeName();
      std::vector<Variant> row = Row(added);
      ASSERT_EQ(row.size(), 7u);
      EXPECT_EQ(row[0].toText(), c.line);
      EXPECT_EQ((std::vector<std::string>{row[1].toText(), row[2].toText(), row[3].toText(), row[4].toText()}),
                (std::vector<std::string>{fine, fine, court, court}));
      EXPECT_TRUE(row[5].isNull());
      EXPECT_EQ(row[6].toLong(), 0);
    } else {
      EXPECT_EQ(value, Variant(int32_t{0}));
      EXPECT_TRUE(Row(added).empty());
    }
  }
  // Three lines added up front plus two appended make 5.
  EXPECT_EQ(Column("SELECT count(*) FROM DocketDetail"), std::vector<std::string>{"5"});
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

TARNWICK_BROKER_BACKENDS(DocketRequestsTest);

}  // namespace
}  // namespace tw
