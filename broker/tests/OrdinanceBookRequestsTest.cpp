// The ordinance and ticket-book requests on databases of each backend brought to the
// current schema: ordinance lists and the expiry flags, book lists, the books the desktop
// may pick, the desktop book's assignment and the next citation number of a book.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "broker/ObjVal.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "testsupport/BrokerFixture.h"

namespace tw {
namespace {

using Rows = std::vector<std::string>;

class OrdinanceBookRequestsTest : public test::BrokerDatabaseTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenUpgradedDatabase());
    direct = database.open();
  }

  /// Runs a statement on a connection of the test's own.
  void Exec(const std::string& sql) { direct->Execute(sql); }

  /// Every row of a statement read on the test's own connection, its columns joined by "|"
  /// ("-" for Null).
  Rows Read(const std::string& sql) {
    auto rs = ado::Recordset::Create();
    rs->Open(sql, direct);
    return Joined(*rs, {});
  }

  /// The UniqueID of the one row a statement finds.
  std::string Id(const std::string& sql) {
    Rows rows = Read(sql);
    EXPECT_EQ(rows.size(), 1u) << sql;
    return rows.empty() ? "0" : rows[0];
  }

  /// Adds a handheld row and answers its UniqueID.
  std::string AddHandheld(const std::string& name, int deleted) {
    Exec("INSERT INTO handheld (HandheldID, DeletedRecord) VALUES ('" + name + "', " + std::to_string(deleted) + ")");
    return Id("SELECT UniqueID FROM handheld WHERE HandheldID = '" + name + "'");
  }

  /// The rows of a recordset the broker answered, the named columns joined by "|"
  /// (all columns when none are named).
  static Rows Listed(const Variant& result, const std::vector<std::string>& columns = {}) {
    auto rs = result.as<ado::Recordset>();
    if (!rs) return {"<no recordset: " + result.TypeName() + ">"};
    return Joined(*rs, columns);
  }

  static Rows Joined(ado::Recordset& rs, const std::vector<std::string>& columns) {
    Rows rows;
    for (; !rs.Eof(); rs.MoveNext()) {
      std::string row;
      const int32_t count = columns.empty() ? rs.Fields().Count() : static_cast<int32_t>(columns.size());
      for (int32_t i = 0; i < count; ++i) {
        const Variant& value = columns.empty() ? rs.Fields(i).Value() : rs.Fields(columns[i]).Value();
        if (i) row += "|";
        row += value.isNull() ? "-" : value.toText();
      }
      rows.push_back(row);
    }
    return rows;
  }

  /// The value a request answered in its ObjVal.
  static Variant Value(const Variant& result) {
    auto value = result.as<ObjVal>();
    EXPECT_TRUE(value) << result.TypeName();
    return value ? value->Value() : Variant::Nothing();
  }

  /// The answered value with its type, "Long 100", readable in a failure.
  static std::string Typed(const Variant& result) {
    const Variant value = Value(result);
    return value.TypeName() + (value.isNull() || value.isEmpty() || value.isObject() ? "" : " " + value.toText());
  }

  std::shared_ptr<ado::Connection> direct;
};

TEST_P(OrdinanceBookRequestsTest, OrdinanceListsKeepLiveRowsOfTheJurisdictionHoldingTheText) {
  Exec("INSERT INTO ordinance (JurisdictionID, OrdinanceNo, Descr, FullText, Synopsis, DeletedRecord) VALUES "
       "(10, 'B200', 'Expired meter', 'Meter time ran out', 'meter', 0), "
       "(11, 'A100', 'Fire hydrant', 'Within 15 feet of a hydrant', 'hydrant?', 0), "
       "(10, 'C300', 'Handicapped zone', 'Reserved space', 'Blue zone, O''Neil rule', 0), "
       "(11, 'A050', 'Fire lane', 'Fire lane', 'lane', 1), "
       "(11, 'A060', 'Fire road', 'Fire road', 'road', NULL)");
  struct Case {
    int32_t jurisdiction;
    const char* text;
    Rows numbers;
  };
  const Case cases[] = {
      {0, "", {"A100", "B200", "C300"}},     // every live row; deleted and empty DeletedRecord left out
      {-5, "", {"A100", "B200", "C300"}},    // 0 or less: every jurisdiction
      {10, "", {"B200", "C300"}},
      {0, "fire", {"A100"}},                 // description, without regard to case
      {0, "15 FEET", {"A100"}},              // full text
      {0, "blue", {"C300"}},                 // synopsis
      {11, "meter", {}},                     // jurisdiction and text together
      {0, "?", {"A100"}},                    // a typed "?" is a character, not a placeholder
      {0, "O'Neil", {"C300"}},               // the quote became "_", which LIKE matches
      {0, "x' or 1=1 or Descr like '", {}},  // nothing typed reaches the statement
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.jurisdiction) + " / " + c.text);
    Variant result = broker->Request(bkrOrdinance_Jurisdiction, {Variant(c.jurisdiction), Variant(c.text)});
    EXPECT_EQ(Listed(result, {"OrdinanceNo"}), c.numbers);
    EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  }

  // One ordinance by UniqueID, deleted or not; none for an unknown number.
  const std::string deleted = Id("SELECT UniqueID FROM ordinance WHERE OrdinanceNo = 'A050'");
  EXPECT_EQ(Listed(broker->Request(bkrOrdinance_UniqueID, {Variant(deleted)}), {"OrdinanceNo", "DeletedRecord"}),
            Rows{"A050|1"});
  EXPECT_EQ(Listed(broker->Request(bkrOrdinance_UniqueID, {Variant(999999)})), Rows{});
}

TEST_P(OrdinanceBookRequestsTest, ExpireFlagsEveryHandheldsChangeRowsOfOrdinancesExpiredBeforeNow) {
  // The clock stands at 2024-03-05 14:30.
  EXPECT_EQ(Typed(broker->Request(bkrOrdinance_Expire)), "Long 0") << "no change row yet";

  Exec("INSERT INTO ordinance (OrdinanceNo, EffectiveDate1, EffectiveDate2, DeletedRecord) VALUES "
       "('PAST', '2024-01-01', '2024-03-04', 0), "
       "('TODAY', '2024-01-01', '2024-03-05', 0), "       // midnight today lies before now
       "('LATER', '2024-01-01', '2024-03-06', 0), "
       "('NOSTART', NULL, '2024-01-01', 0), "             // only the end set: never expired
       "('OPEN', '2024-01-01', NULL, 0)");
  const std::string unit1 = AddHandheld("UNIT1", 0);
  const std::string unit2 = AddHandheld("UNIT2", 0);
  auto ordinance = [&](const char* number) {
    return Id(std::string("SELECT UniqueID FROM ordinance WHERE OrdinanceNo = '") + number + "'");
  };
  struct ChangeRow {
    const char* ordinance;
    const std::string& handheld;
    const char* expected;  // Tabl|ModiAttrib|DelAttrib after the request
  };
  const ChangeRow rows[] = {
      {"PAST", unit1, "ordinance|1|1"}, {"PAST", unit2, "ordinance|1|1"}, {"TODAY", unit1, "ordinance|1|1"},
      {"LATER", unit1, "ordinance|0|0"}, {"NOSTART", unit2, "ordinance|0|0"}, {"OPEN", unit1, "ordinance|0|0"},
  };
  int hhuid = 0;
  for (const ChangeRow& row : rows)
    Exec("INSERT INTO hhmodordinance (Tabl, HandHeldID, PCUID, HHUID, ModiAttrib, DelAttrib) VALUES ('ordinance', " +
         row.handheld + ", " + ordinance(row.ordinance) + ", " + std::to_string(++hhuid) + ", 0, 0)");

  EXPECT_EQ(Typed(broker->Request(bkrOrdinance_Expire)), "Long 3");
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  for (const ChangeRow& row : rows) {
    SCOPED_TRACE(std::string(row.ordinance) + " on " + row.handheld);
    EXPECT_EQ(Read("SELECT Tabl, ModiAttrib, DelAttrib FROM hhmodordinance WHERE HandHeldID = " + row.handheld +
                   " AND PCUID = " + ordinance(row.ordinance)),
              Rows{row.expected});
  }
}

TEST_P(OrdinanceBookRequestsTest, AFailedExpireShowsItsOwnBoxAndAnswersAnEmptyValue) {
  Exec("DROP TABLE hhmodordinance");
  Variant result = broker->Request(bkrOrdinance_Expire);
  ASSERT_EQ(result.TypeName(), "ObjVal");
  EXPECT_TRUE(Value(result).isEmpty()) << Value(result).TypeName();
  ASSERT_EQ(boxes.size(), 1u) << "the dispatch adds no box of its own";
  EXPECT_NE(boxes.shown(0).prompt.find("hhmodordinance"), std::string::npos) << boxes.shown(0).prompt;
  EXPECT_EQ(boxes.shown(0).style, vbOKOnly);
  EXPECT_EQ(boxes.shown(0).title, "TarnwickDB");
}

class BookRequestsTest : public OrdinanceBookRequestsTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OrdinanceBookRequestsTest::SetUp());
    Exec("INSERT INTO officer (Badge, FName, LName, DeletedRecord) VALUES ('B1', 'Alice', 'Ames', 0), "
         "('B2', 'O''Brien', 'Bell', 0)");
    Exec("INSERT INTO config (ConfigID, ElementID, ElementType, ElementText, DeletedRecord) "
         "VALUES (600, 4242, 1, 'Tarnwick PD', 0)");
    const std::string alice = Id("SELECT UniqueID FROM officer WHERE Badge = 'B1'");
    const std::string bob = Id("SELECT UniqueID FROM officer WHERE Badge = 'B2'");
    const std::string agency = Id("SELECT UniqueID FROM config WHERE ConfigID = 600 AND ElementID = 4242");
    unit1 = AddHandheld("UNIT1", 0);
    desktop = AddHandheld("Desktop", 0);
    Exec("INSERT INTO book (Book, SeqFrom, SeqThru, HighestSeq, LastHandheldID, LastOfficerID, AgencyID, BookType, "
         "DeletedRecord) VALUES "
         "(10, 1, 50, 20, " + unit1 + ", " + alice + ", " + agency + ", 2, 0), "   // a handheld's, numbers left
         "(12, 51, 100, NULL, 0, " + bob + ", NULL, 1, 0), "                        // free, never used
         "(14, 101, 150, 150, " + desktop + ", NULL, NULL, 1, 0), "                 // the desktop's, used up
         "(16, 151, 200, 200, " + unit1 + ", NULL, NULL, 1, 0), "                   // a handheld's, used up
         "(20, 1, 50, 5, 0, NULL, NULL, 1, 1), "                                     // deleted
         "(22, 1, 50, 5, 0, NULL, NULL, 1, NULL)");                                  // empty DeletedRecord
  }

  std::string unit1;
  std::string desktop;
};

TEST_P(BookRequestsTest, BookFiltersKeepTheNumberedBookOrTheLastOfficersFirstName) {
  struct Case {
    int32_t request;
    const char* text;
    Rows books;
  };
  const Case cases[] = {
      {bkrBook_Filter, "", {"10", "12", "14", "16"}},  // live rows only
      {bkrBook_Filter, "12A", {"12"}},                 // the leading number
      {bkrBook_Filter, " 14 ", {"14"}},
      {bkrBook_Filter, "ABC", {}},                      // book 0
      {bkrBook_Filter, "20", {}},                       // deleted
      {bkrBook_Filter_Ex, "", {"10", "12", "14", "16"}},
      {bkrBook_Filter_Ex, "16", {"16"}},
      {bkrBook_Filter_Ex, "lic", {"10"}},               // Alice, anywhere, without regard to case
      {bkrBook_Filter_Ex, "O'B", {"12"}},               // O_B matches O'Brien
      {bkrBook_Filter_Ex, "?", {}},                     // a character, not a placeholder
      {bkrBook_Filter_Ex, "x' or 'a' like 'a", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.request) + " / " + c.text);
    EXPECT_EQ(Listed(broker->Request(c.request, {Variant(c.text)}), {"Book"}), c.books);
    EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  }

  // The texts of a book's references, as the books editor shows them.
  Variant result = broker->Request(bkrBook_Filter_Ex, {Variant("10")});
  EXPECT_EQ(Listed(result, {"Book", "SeqFrom", "SeqThru", "HighestSeq", "BookTypeDescr", "AgencyName", "Badge",
                            "FName", "LName", "HandheldID"}),
            Rows{"10|1|50|20|Moving Violation|Tarnwick PD|B1|Alice|Ames|UNIT1"});
  auto rs = broker->Request(bkrBook_Filter_Ex, {Variant("12")}).as<ado::Recordset>();
  ASSERT_TRUE(rs);
  for (const char* name : {"BookTypeDescr", "AgencyName", "HandheldID", "LastDateUsed"})
    EXPECT_EQ(rs->Fields(name).Name(), name) << "the column keeps its spelling";
  EXPECT_EQ(Listed(Variant(rs), {"BookTypeDescr", "AgencyName", "HandheldID"}), Rows{"Parking Ticket|-|-"});
}

TEST_P(BookRequestsTest, AvailableListsBooksWithNumbersLeftAndTheDesktopBook) {
  struct Case {
    const char* name;
    const char* desktopBook;  // the book the Desktop row holds
    Rows rows;                // Book|Available|Selected
  };
  // A book added in the books editor is stored with HighestSeq 0, below its first number.
  Exec("INSERT INTO book (Book, SeqFrom, SeqThru, HighestSeq, LastHandheldID, BookType, DeletedRecord) "
       "VALUES (18, 1000, 1049, 0, 0, 1, 0)");
  const Case cases[] = {
      // 10 is a handheld's and still listed; 12 was never used; 14 is used up but the desktop's.
      {"desktop book used up", "14", {"10|30|", "14|0|Selected", "18|50|"}},
      // An unused book is listed only as the desktop book, with all its numbers.
      {"unused desktop book", "12", {"10|30|", "12|50|Selected", "18|50|"}},
      // A new book counts its numbers from its first.
      {"new desktop book", "18", {"10|30|", "18|50|Selected"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Exec("UPDATE book SET LastHandheldID = 0 WHERE LastHandheldID = " + desktop);
    Exec("UPDATE book SET LastHandheldID = " + desktop + " WHERE Book = " + c.desktopBook);
    Variant result = broker->Request(bkrBook_Available);
    auto rs = result.as<ado::Recordset>();
    ASSERT_TRUE(rs) << result.TypeName();
    EXPECT_EQ(rs->Fields(0).Name(), "Available");
    EXPECT_EQ(rs->Fields(1).Name(), "Selected");
    EXPECT_TRUE(rs->Fields().Exists("SeqFrom") && rs->Fields().Exists("LastDateUsed"));
    EXPECT_EQ(Listed(result, {"Book", "Available", "Selected"}), c.rows);
  }
}

TEST_P(BookRequestsTest, AssignDesktopTakesAFreeBookAndRefusesALiveHandheldsBook) {
  Exec("DELETE FROM handheld WHERE HandheldID = 'Desktop'");
  Exec("UPDATE book SET LastHandheldID = 0 WHERE Book = 14");
  const std::string gone = AddHandheld("UNIT9", 1);
  Exec("UPDATE book SET LastHandheldID = " + gone + " WHERE Book = 12");
  EXPECT_EQ(Typed(broker->Request(bkrBook_Desktop)), "Integer 0") << "no desktop book yet";

  struct Case {
    const char* name;
    int32_t book;
    const char* box;  // the refusal, or "" when the book is taken
    int32_t desktopBook;
  };
  const Case cases[] = {
      {"free book, Desktop row created", 14, "", 14},
      {"held by a handheld marked deleted", 12, "", 12},
      {"held by a live handheld", 10, "Book 10 is held by handheld UNIT1 and cannot become the desktop book.", 12},
      {"the desktop's own book again", 12, "", 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    boxes.clear();
    const Rows before = Read("SELECT Book, LastHandheldID FROM book ORDER BY Book");
    Variant result = broker->Request(bkrBook_AssignDesktop, {Variant(c.book)});
    EXPECT_TRUE(result.isNothing()) << result.TypeName();
    if (*c.box) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes.shown(0).prompt, c.box);
      EXPECT_EQ(boxes.shown(0).title, "TarnwickDB");
      EXPECT_EQ(Read("SELECT Book, LastHandheldID FROM book ORDER BY Book"), before) << "nothing written";
    } else {
      EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
    }
    EXPECT_EQ(Typed(broker->Request(bkrBook_Desktop)), "Long " + std::to_string(c.desktopBook));
  }

  EXPECT_EQ(Read("SELECT DeletedRecord FROM handheld WHERE HandheldID = 'Desktop'"), Rows{"0"})
      << "one Desktop row, added live";
  const std::string added = Id("SELECT UniqueID FROM handheld WHERE HandheldID = 'Desktop'");
  EXPECT_EQ(Read("SELECT Book, LastHandheldID FROM book WHERE Book IN (10, 12, 14) ORDER BY Book"),
            (Rows{"10|" + unit1, "12|" + added, "14|-"}))
      << "the book given up is held by nobody, not free for the handhelds";
}

TEST_P(BookRequestsTest, NextSeqProposesTheNumberAfterTheHighestStoredCitation) {
  Exec("INSERT INTO book (Book, SeqFrom, SeqThru, HighestSeq, LastHandheldID, DeletedRecord) VALUES "
       "(100, 100, 150, NULL, 0, 0), (101, 100, 150, 140, 0, 0), (102, 100, 150, NULL, 0, 0), "
       "(103, 1, 50, NULL, 0, 0), (104, 100, NULL, NULL, 0, 0)");
  Exec("INSERT INTO citation (Book, Citation) VALUES (101, 100), (101, 120), (102, 150), (102, 149)");
  struct Case {
    const char* name;
    int32_t book;
    const char* next;    // the answer with its type
    const char* stored;  // HighestSeq afterwards
  };
  const Case cases[] = {
      {"unused book starts at its first number", 100, "Long 100", "99"},
      {"partly used book; a higher stored HighestSeq comes down", 101, "Long 121", "120"},
      {"full book", 102, "Integer 0", "150"},
      {"unused book numbered from 1", 103, "Long 1", "0"},
      {"book without a last number", 104, "Integer 0", "99"},
      {"no such book", 999, "Integer 0", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Typed(broker->Request(bkrBook_NextSeq, {Variant(c.book)})), c.next);
    EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
    if (c.stored) {
      EXPECT_EQ(Read("SELECT HighestSeq FROM book WHERE Book = " + std::to_string(c.book)), Rows{c.stored});
    }
  }

  // A deleted row of the same number (its columns cleared) does not hide the live one.
  Exec("INSERT INTO book (Book, DeletedRecord) VALUES (100, 1)");
  Exec("INSERT INTO citation (Book, Citation) VALUES (100, 100)");
  EXPECT_EQ(Typed(broker->Request(bkrBook_NextSeq, {Variant(100)})), "Long 101");
}

TARNWICK_BROKER_BACKENDS(OrdinanceBookRequestsTest);
TARNWICK_BROKER_BACKENDS(BookRequestsTest);

}  // namespace
}  // namespace tw
