// The DMV response requests on databases of each backend brought to the current schema:
// the classification order of the staging rows, the rows and counts by code, the owner
// data applied to the citations, the purge, and a failure that leaves nothing half done.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "broker/BrokerTransaction.h"
#include "broker/DMVStaging.h"
#include "broker/LibraryState.h"
#include "broker/ObjVal.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "common/Requests.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "testsupport/BrokerFixture.h"

namespace tw {
namespace {

class DMVRequestsTest : public test::BrokerDatabaseTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenUpgradedDatabase());
    direct = database.open();
  }

  void Exec(const std::string& sql) { direct->Execute(sql); }

  /// A citation; `status` and `tag` are SQL literals ("NULL" for none).
  void Citation(int book, int number, const std::string& tag, const std::string& status) {
    Exec("INSERT INTO citation (Book, Citation, Tag, Status, OwnerLName, OwnerPhone) VALUES (" +
         std::to_string(book) + ", " + std::to_string(number) + ", " + tag + ", " + status + ", 'OLD', 'OLDPHONE')");
  }

  /// A staging row known by `reference`; the other arguments are SQL literals.
  void Response(const std::string& reference, const std::string& book, const std::string& number,
                const std::string& tag, const std::string& responseCode = "'OK'",
                const std::string& errorCode = "NULL") {
    Exec("INSERT INTO dmvresponse (Reference, Book, Citation, Tag, ResponseCode, ErrorCode) VALUES ('" + reference +
         "', " + book + ", " + number + ", " + tag + ", " + responseCode + ", " + errorCode + ")");
  }

  /// The rows of a query, columns joined by "|"; Null reads "Null", a date its ISO form.
  static std::vector<std::string> Rows(ado::Recordset& rs) {
    std::vector<std::string> rows;
    for (; !rs.Eof(); rs.MoveNext()) {
      std::string row;
      for (int32_t c = 0; c < rs.Fields().Count(); ++c) {
        const Variant& value = rs.Fields(c).Value();
        row += (c ? "|" : "") + (value.isNull()   ? std::string("Null")
                                 : value.isDate() ? IsoDateTime(value.toDate())
                                                  : value.toText());
      }
      rows.push_back(row);
    }
    return rows;
  }
  std::vector<std::string> Rows(const std::string& sql) {
    auto rs = ado::Recordset::Create();
    rs->Open(sql, direct);
    return Rows(*rs);
  }

  /// The Value of the ObjVal a request answers; fails the test when it answers none.
  Variant Value(int32_t request, std::initializer_list<Variant> keys = {}) {
    Variant result = broker->Request(request, keys);
    auto value = result.as<ObjVal>();
    EXPECT_TRUE(value) << result.TypeName() << (boxes.empty() ? "" : ": " + boxes.shown(0).prompt);
    return value ? value->Value() : Variant::Nothing();
  }

  std::shared_ptr<ado::Connection> direct;
};

TEST_P(DMVRequestsTest, EachRowGetsTheFirstCodeWhoseConditionItMeets) {
  struct Case {
    const char* name;
    std::vector<std::string> citations;  // "book|number|tag|status" as SQL literals
    std::vector<std::string> response;   // book, number, tag, response code, error code
    const char* code;                    // ErrorCode afterwards
  };
  // In the order the classification applies its conditions; each case has books and
  // plates of its own.
  const Case cases[] = {
      {"the DMV did not identify the plate", {"1|1|'AAA1'|3"}, {"1", "1", "'AAA1'", "'NF'", "NULL"}, "7"},
      {"not identified, naming no citation", {}, {"2", "1", "'AAB1'", "'NF'", "NULL"}, "7"},
      {"no citation has the book and number, though its plate waits elsewhere",
       {"13|1|'BBB1'|3"}, {"12", "5", "'BBB1'", "'OK'", "NULL"}, "4"},
      {"the citation has another plate, even when paid", {"20|1|'CCC1'|15"}, {"20", "1", "'CCC2'", "'OK'", "NULL"},
       "3"},
      {"fully paid", {"21|1|'DDD1'|15"}, {"21", "1", "'DDD1'", "'OK'", "NULL"}, "5"},
      {"fully paid after a court request", {"21|2|'DDD2'|23"}, {"21", "2", "'DDD2'", "'OK'", "NULL"}, "5"},
      {"in another status than submitted", {"22|1|'EEE1'|16"}, {"22", "1", "'EEE1'", "'OK'", "NULL"}, "6"},
      {"submitted to the DMV", {"23|1|'FFF1'|3"}, {"23", "1", "'FFF1'", "'OK'", "NULL"}, "1"},
      {"the plate's case does not matter", {"24|1|'ggg1'|3"}, {"24", "1", "'GGG1'", "'OK'", "NULL"}, "1"},
      {"an empty response code passes as OK", {"25|1|'HHH1'|3"}, {"25", "1", "'HHH1'", "NULL", "NULL"}, "1"},
      {"no book, a citation with the plate waits", {"26|1|'JJJ1'|3"}, {"NULL", "NULL", "'JJJ1'", "'OK'", "NULL"},
       "1"},
      {"no book, no citation has the plate", {}, {"NULL", "NULL", "'KKK9'", "'OK'", "NULL"}, "4"},
      {"no book, only citations of other statuses have the plate", {"27|1|'LLL1'|16"},
       {"NULL", "NULL", "'LLL1'", "'OK'", "NULL"}, "4"},
      {"no book and no plate", {}, {"NULL", "NULL", "NULL", "'OK'", "NULL"}, "4"},
      {"the citation has no status: no condition fits", {"28|1|'MMM1'|NULL"},
       {"28", "1", "'MMM1'", "'OK'", "NULL"}, "Null"},
      {"classified before, with the code no condition gives", {"29|1|'NNN1'|3"},
       {"29", "1", "'NNN1'", "'OK'", "2"}, "2"},
  };
  int index = 0;
  for (const Case& c : cases) {
    for (const std::string& citation : c.citations) {
      std::vector<std::string> parts;
      for (size_t begin = 0, end; begin <= citation.size(); begin = end + 1) {
        end = citation.find('|', begin);
        if (end == std::string::npos) end = citation.size();
        parts.push_back(citation.substr(begin, end - begin));
      }
      Citation(std::stoi(parts[0]), std::stoi(parts[1]), parts[2], parts[3]);
    }
    const std::vector<std::string>& r = c.response;
    Response("r" + std::to_string(index++), r[0], r[1], r[2], r[3], r[4]);
  }

  EXPECT_EQ(Value(bkrDMV_Validate), Variant(true));
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Rows("SELECT ErrorCode FROM dmvresponse WHERE Reference = 'r" + std::to_string(index++) + "'"),
              std::vector<std::string>{c.code});
  }

  // A second run finds nothing left to classify and changes nothing.
  const std::vector<std::string> before = Rows("SELECT Reference, ErrorCode FROM dmvresponse ORDER BY Reference");
  EXPECT_EQ(Value(bkrDMV_Validate), Variant(true));
  EXPECT_EQ(Rows("SELECT Reference, ErrorCode FROM dmvresponse ORDER BY Reference"), before);
}

TEST_P(DMVRequestsTest, RowsAndCountsByCodeAndThePurge) {
  // An empty table is no failure.
  EXPECT_EQ(Value(bkrDMV_Response_Count, {Variant(int16_t{0})}), Variant(0));
  EXPECT_EQ(Value(bkrDMV_Validate), Variant(true));
  EXPECT_EQ(Value(bkrDMV_Apply), Variant(true));

  // The import adds its rows through the answer of bkrDMV_Response with code 0.
  {
    auto staging = broker->Request(bkrDMV_Response, {Variant(int16_t{0})}).as<ado::Recordset>();
    ASSERT_TRUE(staging);
    EXPECT_TRUE(staging->Eof());
    const struct {
      const char* reference;
      Variant tag;
      Variant code;
    } added[] = {
        {"b", Variant("BBB"), Variant(1)}, {"n", Variant("NNN"), Variant::Null()}, {"a", Variant("AAA"), Variant(1)},
        {"s", Variant("SSS"), Variant(7)}, {"f", Variant("FFF"), Variant(4)},      {"m", Variant::Null(), Variant(1)},
        {"u", Variant::Null(), Variant::Null()},
    };
    for (const auto& row : added) {
      staging->AddNew();
      staging->Fields("Reference").setValue(Variant(row.reference));
      staging->Fields("Tag").setValue(row.tag);
      staging->Fields("ErrorCode").setValue(row.code);
      staging->Update();
    }
    staging->Close();
  }

  const struct {
    int16_t code;
    std::vector<std::string> references;  // in the order of the answer
  } cases[] = {
      // Unclassified rows first, rows without a plate first within a code.
      {0, {"u", "n", "m", "a", "b", "f", "s"}},
      {-2, {"u", "n", "m", "a", "b", "f", "s"}},
      {1, {"m", "a", "b"}},
      {4, {"f"}},
      {6, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    auto rs = broker->Request(bkrDMV_Response, {Variant(c.code)}).as<ado::Recordset>();
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->Fields().Count(), 33) << "every column of the staging table";
    std::vector<std::string> references;
    for (; !rs->Eof(); rs->MoveNext()) references.push_back(rs->Fields("Reference").Value().toText());
    EXPECT_EQ(references, c.references);
    EXPECT_EQ(Value(bkrDMV_Response_Count, {Variant(c.code)}), Variant(static_cast<int32_t>(c.references.size())));
  }

  EXPECT_EQ(Value(bkrDMV_Purge), Variant(7));
  EXPECT_EQ(Rows("SELECT count(*) FROM dmvresponse"), std::vector<std::string>{"0"});
  EXPECT_EQ(Value(bkrDMV_Purge), Variant(0));
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

// The owner data of a staging row, as SQL literals in the order of kOwner.
struct Owner {
  const char* lname;
  const char* fname;
  const char* mname;
  const char* addr1;
  const char* addr2;
  const char* city;
  const char* state;
  const char* sex;
  const char* licence;
  const char* dob;
  const char* postal;
};
constexpr const char* kOwner =
    "OwnerLName, OwnerFName, OwnerMName, OwnerAddr1, OwnerAddr2, OwnerCity, OwnerState, OwnerSex, "
    "OwnerDriverLicense, OwnerDOB, OwnerPostal";

std::string OwnerValues(const Owner& o) {
  return std::string(o.lname) + ", " + o.fname + ", " + o.mname + ", " + o.addr1 + ", " + o.addr2 + ", " + o.city +
         ", " + o.state + ", " + o.sex + ", " + o.licence + ", " + o.dob + ", " + o.postal;
}

// The owner columns as Rows() shows them.
std::string OwnerRow(const Owner& o) {
  auto bare = [](std::string literal) { return literal.substr(1, literal.size() - 2); };
  return bare(o.lname) + "|" + bare(o.fname) + "|" + bare(o.mname) + "|" + bare(o.addr1) + "|" + bare(o.addr2) + "|" +
         bare(o.city) + "|" + bare(o.state) + "|" + bare(o.sex) + "|" + bare(o.licence) + "|" + bare(o.dob) + "|" +
         bare(o.postal);
}

TEST_P(DMVRequestsTest, ApplyGivesAcceptedOwnersToTheWaitingCitations) {
  const Owner a{"'ALDER'", "'ANN'", "'A'", "'1 ASH ST'", "'APT 1'", "'AVON'", "'ON'", "'F'", "'A1234'",
                "'1970-01-02'", "'A1A 1A1'"};
  const Owner b{"'BIRCH'", "'BEN'", "'B'", "'2 BAY RD'", "'UNIT 2'", "'BATH'", "'NY'", "'M'", "'B5678'",
                "'1980-12-31'", "'14810'"};
  const Owner c{"'CEDAR'", "'CAL'", "'C'", "'3 COVE LN'", "'BOX 3'", "'CLYDE'", "'OH'", "'M'", "'C9012'",
                "'1990-06-15'", "'43410'"};
  auto respond = [&](const char* reference, const char* book, const char* number, const char* tag, int code,
                     const Owner& owner) {
    Exec(std::string("INSERT INTO dmvresponse (Reference, Book, Citation, Tag, ResponseCode, ErrorCode, OwnerPhone, "
                     "OwnerCountry, ") +
         kOwner + ") VALUES ('" + reference + "', " + book + ", " + number + ", '" + tag + "', 'OK', " +
         std::to_string(code) + ", 'NEWPHONE', 'CANADA', " + OwnerValues(owner) + ")");
  };
  // Two accepted rows share plate T1; the one with the lower book and number comes first.
  respond("R2", "30", "2", "T1", eDMVOK, b);
  respond("R1", "30", "1", "T1", eDMVOK, a);
  respond("R3", "NULL", "NULL", "T2", eDMVOK, c);
  respond("R4", "30", "5", "T3", eDMVCantIdentify, c);
  respond("R5", "30", "6", "T4", eDMVPlateMismatch, c);
  respond("R6", "30", "8", "T6", eDMVWrongStatus, c);

  const std::string old = "OLD|Null|Null|Null|Null|Null|Null|Null|Null|Null|Null|OLDPHONE";
  const struct {
    const char* name;
    int number;  // in book 30, or 31 when above 100
    const char* tag;
    const char* status;
    std::string after;  // Status, the owner columns, OwnerPhone
  } cases[] = {
      {"accepted by book and number", 1, "'T1'", "3", "4|" + OwnerRow(a) + "|OLDPHONE"},
      {"its own row, not the plate's first", 2, "'T1'", "3", "4|" + OwnerRow(b) + "|OLDPHONE"},
      {"waiting with an accepted plate", 3, "'T1'", "3", "4|" + OwnerRow(a) + "|OLDPHONE"},
      {"an accepted plate, another status", 4, "'T1'", "16", "16|" + old},
      {"the DMV could not identify it", 5, "'T3'", "3", "5|" + old},
      {"the plate of an unidentified row only", 102, "'T3'", "3", "3|" + old},
      {"plate mismatch", 6, "'T4'", "3", "3|" + old},
      {"wrong status", 8, "'T6'", "16", "16|" + old},
      {"accepted by plate alone, in another case", 101, "'t2'", "3", "4|" + OwnerRow(c) + "|OLDPHONE"},
      {"accepted plate, already responded", 103, "'T2'", "4", "4|" + old},
  };
  for (const auto& c : cases) {
    const int book = c.number > 100 ? 31 : 30;
    Citation(book, c.number % 100, c.tag, c.status);
  }
  const std::vector<std::string> staged = Rows("SELECT * FROM dmvresponse ORDER BY Reference");

  EXPECT_EQ(Value(bkrDMV_Apply), Variant(true));
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int book = c.number > 100 ? 31 : 30;
    EXPECT_EQ(Rows(std::string("SELECT Status, ") + kOwner + ", OwnerPhone FROM citation WHERE Book = " +
                   std::to_string(book) + " AND Citation = " + std::to_string(c.number % 100)),
              std::vector<std::string>{c.after});
  }
  EXPECT_EQ(Rows("SELECT * FROM dmvresponse ORDER BY Reference"), staged) << "the staging rows stay until purged";
}

TEST_P(DMVRequestsTest, AFailureHalfwayLeavesNothingApplied) {
  Citation(40, 1, "'P1'", "3");
  Citation(40, 2, "'P2'", "3");
  Citation(40, 3, "'P3'", "3");
  Citation(40, 4, "'P4'", "15");
  Response("accepted", "40", "1", "'P1'");
  Response("by plate", "NULL", "NULL", "'P2'");
  Response("unidentified", "40", "3", "'P3'", "'NF'");
  Response("paid", "40", "4", "'P4'");

  const struct {
    const char* name;
    int32_t request;
    const char* table;
    const char* refused;  // a condition on the new row that the database refuses
    const char* prepare;  // a request run before the failing one
  } cases[] = {
      // The unidentified citation is written last, after both owner updates.
      {"apply", bkrDMV_Apply, "citation", "NEW.Status = 5", "validate"},
      // Acceptance comes after the codes 7, 4, 3 and 5 have been given.
      {"validate", bkrDMV_Validate, "dmvresponse", "NEW.ErrorCode = 1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Exec("UPDATE dmvresponse SET ErrorCode = NULL");
    if (std::string(c.prepare) == "validate") {
      EXPECT_EQ(Value(bkrDMV_Validate), Variant(true));
      EXPECT_EQ(Rows("SELECT Reference, ErrorCode FROM dmvresponse ORDER BY Reference"),
                (std::vector<std::string>{"accepted|1", "by plate|1", "paid|5", "unidentified|7"}));
    }
    if (database.backend() == ado::Backend::PostgreSQL) {
      Exec(std::string("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF ") + c.refused +
           " THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$");
      Exec(std::string("CREATE TRIGGER refuse BEFORE UPDATE ON ") + c.table +
           " FOR EACH ROW EXECUTE FUNCTION refuse()");
    } else {
      Exec(std::string("CREATE TRIGGER refuse BEFORE UPDATE ON ") + c.table + " WHEN " + c.refused +
           " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    const std::vector<std::string> citations =
        Rows("SELECT Book, Citation, Status, OwnerLName FROM citation ORDER BY Citation");
    const std::vector<std::string> staging = Rows("SELECT Reference, ErrorCode FROM dmvresponse ORDER BY Reference");
    boxes.clear();

    EXPECT_TRUE(broker->Request(c.request, {}).isNothing());
    ASSERT_EQ(boxes.size(), 1u) << "the dispatch's error box";
    EXPECT_NE(boxes.shown(0).prompt.find("refused"), std::string::npos) << boxes.shown(0).prompt;
    EXPECT_EQ(Rows("SELECT Book, Citation, Status, OwnerLName FROM citation ORDER BY Citation"), citations);
    EXPECT_EQ(Rows("SELECT Reference, ErrorCode FROM dmvresponse ORDER BY Reference"), staging);

    Exec(std::string("DROP TRIGGER refuse") + (database.backend() == ado::Backend::PostgreSQL
                                                   ? std::string(" ON ") + c.table
                                                   : std::string()));
    if (database.backend() == ado::Backend::PostgreSQL) Exec("DROP FUNCTION refuse()");
  }
}

// A clerk's work on a thread of its own, through a broker and connection of its own: `work`
// runs with the broker once the database is open; done is set when it has ended.
class Desk {
 public:
  Desk(const test::TestDatabase& database, std::function<void(Broker&)> work) {
    thread_ = std::thread([this, &database, work = std::move(work)] {
      {
        std::shared_ptr<Broker> broker = Broker::Create();
        test::RecordingListener listener;
        broker->SetListener(&listener);
        if (broker->Request(bkrDB_Open, {Variant(database.connectionString())}).TypeName() == "Connection")
          work(*broker);
        broker->SetListener(nullptr);
      }
      LibraryState::Release();
      done = true;
    });
  }
  ~Desk() { Join(); }
  Desk(const Desk&) = delete;
  Desk& operator=(const Desk&) = delete;
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

  std::atomic<bool> done{false};

 private:
  std::thread thread_;
};

// A Mark applies the file in the staging table, and before it empties the table a second
// clerk imports the next file: the import waits for the Mark, so that the next file is
// neither emptied unapplied by the Mark nor mixed with the file before.
TEST_P(DMVRequestsTest, AnImportBesideAMarkWaitsForItAndKeepsTheNextFile) {
  Citation(50, 1, "'M1'", "3");
  Citation(50, 2, "'M2'", "3");
  Response("marked", "50", "1", "'M1'", "'OK'", "1");
  DmvResponseRow next;
  next.tag = "M2";
  next.responseCode = "OK";
  next.book = 50;
  next.citation = 2;

  std::mutex mutex;
  std::condition_variable changed;
  bool applied = false, released = false;
  std::atomic<bool> importBegun{false}, imported{false}, marked{false};
  auto set = [&](bool& flag) {
    std::lock_guard lock(mutex);
    flag = true;
    changed.notify_all();
  };
  Desk mark(database, [&](Broker& desk) {
    BrokerTransaction transaction(desk);
    if (!desk.Request(bkrDMV_Apply).as<ObjVal>()) return;
    set(applied);
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return released; });
    }
    if (!desk.Request(bkrDMV_Purge).as<ObjVal>()) return;
    transaction.Commit();
    marked = true;
  });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return applied || mark.done; });
  }
  if (!applied) set(released);
  ASSERT_TRUE(applied) << "the Mark did not apply the file";

  Desk import(database, [&](Broker& desk) {
    importBegun = true;
    BrokerTransaction transaction(desk);
    if (!desk.Request(bkrDMV_Purge).as<ObjVal>()) return;
    AddDMVResponses({next});
    if (!desk.Request(bkrDMV_Validate).as<ObjVal>()) return;
    transaction.Commit();
    imported = true;
  });
  // Held back: PostgreSQL shows the import's session waiting for a lock. SQLite lets no
  // second writing transaction begin while the Mark's is open, so there the import is held
  // from its begin.
  auto importHeld = [&] {
    if (GetParam() == ado::Backend::SQLite) return importBegun.load();
    return Rows("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                "AND wait_event_type = 'Lock' AND pid <> pg_backend_pid()") != std::vector<std::string>{"0"};
  };
  {
    // The server tells no one when a session starts to wait, so it is asked again and again.
    std::unique_lock lock(mutex);
    while (!import.done && !importHeld()) changed.wait_for(lock, std::chrono::milliseconds(5));
  }
  const bool importEndedFirst = import.done;
  set(released);
  mark.Join();
  import.Join();

  EXPECT_FALSE(importEndedFirst) << "the import did not wait for the Mark";
  EXPECT_TRUE(marked);
  EXPECT_TRUE(imported);
  EXPECT_EQ(Rows("SELECT Book, Citation, Status FROM citation ORDER BY Citation"),
            (std::vector<std::string>{"50|1|4", "50|2|3"}));
  EXPECT_EQ(Rows("SELECT Tag, ErrorCode FROM dmvresponse"), std::vector<std::string>{"M2|1"})
      << "the next file, classified, waits for its Mark";
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

TARNWICK_BROKER_BACKENDS(DMVRequestsTest);

}  // namespace
}  // namespace tw
