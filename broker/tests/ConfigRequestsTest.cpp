// The configuration and allocation-group requests on databases of each backend brought
// to the current schema: typed element values stored and read back, list numbering, list and
// group look-ups.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "broker/ObjVal.h"
#include "common/DateTime.h"
#include "common/Requests.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "testsupport/BrokerFixture.h"

namespace tw {
namespace {

// A list that no seed row uses.
constexpr int32_t kList = 4242;

// Every test opens a database upgraded to the current schema and keeps a second connection,
// direct, of its own. That connection seeds rows and inspects the config table apart from the
// broker's requests, so each check sees exactly what a request wrote.
class ConfigRequestsTest : public test::BrokerDatabaseTest {
 protected:
  void SetUp() override {
    // ASSERT_NO_FATAL_FAILURE ends SetUp when opening or upgrading fails, so direct is never
    // opened on a database that is not there.
    ASSERT_NO_FATAL_FAILURE(OpenUpgradedDatabase());
    direct = database.open();
  }

  /// Runs a statement on a connection of the test's own.
  void Exec(const std::string& sql) { direct->Execute(sql); }

  /// One row of a statement read on the test's own connection, as Variants by column.
  std::vector<Variant> Row(const std::string& sql) {
    auto rs = ado::Recordset::Create();
    rs->Open(sql, direct);
    std::vector<Variant> row;
    // An empty vector means no row matched. Callers index it only where a row must exist, or first
    // assert its size, as the first test does with six columns.
    if (rs->Eof()) return row;
    for (int32_t i = 0; i < rs->Fields().Count(); ++i) row.push_back(rs->Fields(i).Value());
    return row;
  }

  /// A column of every row of a recordset the broker answered.
  static std::vector<std::string> Column(const Variant& result, const char* column) {
    std::vector<std::string> values;
    auto rs = result.as<ado::Recordset>();
    // When the broker answered something other than a recordset, one marker entry naming the
    // Variant's type is returned, so a failed EXPECT_EQ shows what came back instead of an empty
    // list.
    if (!rs) return {"<no recordset: " + result.TypeName() + ">"};
    // Walks the recordset from its current row to the end, consuming it. Each value becomes text,
    // so ElementIDs compare as strings such as "2".
    for (; !rs->Eof(); rs->MoveNext()) values.push_back(rs->Fields(column).Value().toText());
    return values;
  }

  // Reads through bkrConfig_Get_Value, whose answer must be an ObjVal wrapping the stored value.
  // If it is not, the expectation fails and Nothing is returned so the loop can go on to later
  // cases.
  Variant Value(int32_t list, int32_t element) {
    Variant result = broker->Request(bkrConfig_Get_Value, {Variant(list), Variant(element)});
    auto value = result.as<ObjVal>();
    EXPECT_TRUE(value) << result.TypeName();
    return value ? value->Value() : Variant::Nothing();
  }

  // The broker's answer is returned untouched so tests can check its type: an ObjVal when the
  // store is accepted, Nothing when the kind of value is refused.
  Variant Store(int32_t list, int32_t element, const Variant& value) {
    return broker->Request(bkrConfig_Set_Value, {Variant(list), Variant(element), value});
  }

  std::shared_ptr<ado::Connection> direct;
};

// Each case stores one Variant kind in a fresh element, then reads the row directly to check
// ElementType, that exactly one of the four value columns holds the value, and what Get_Value
// answers. Type 6 keeps money as ten-thousandths in ElementLong: Double 1.0 is stored as 10000,
// and -12.345 as -123450. Currency(123456) is stored as 123456 and reads back as 12.3456.
TEST_P(ConfigRequestsTest, EachKindOfValueIsStoredInItsColumnAndReadBack) {
  struct Case {
    const char* name;
    Variant value;
    const char* column;  // the one value column written
    int32_t type;
    Variant stored;  // what that column holds
    Variant readBack;
  };
  const std::string text250(250, 'a');
  const std::string text251(251, 'b');
  // wide250 should still land in ElementText. That only holds when the 250 limit counts
  // characters, while text251 of plain characters spills into ElementMemo with type 2.
  std::string wide250;  // 250 characters, 500 bytes: the width counts characters
  for (int i = 0; i < 250; ++i) wide250 += "\xC3\xA9";
  const double day = DateSerial(2024, 3, 5);
  const Case cases[] = {
      {"Long", Variant(30), "ElementLong", 3, Variant(30), Variant(30.0)},
      {"Integer", Variant(int16_t{-7}), "ElementLong", 3, Variant(-7), Variant(-7.0)},
      {"text that fits", Variant(text250), "ElementText", 1, Variant(text250), Variant(text250)},
      {"wide text that fits", Variant(wide250), "ElementText", 1, Variant(wide250), Variant(wide250)},
      {"text too long for ElementText", Variant(text251), "ElementMemo", 2, Variant(text251), Variant(text251)},
      {"Double", Variant(1.0), "ElementLong", 6, Variant(10000), Variant(1.0)},
      {"Double with cents", Variant(-12.345), "ElementLong", 6, Variant(-123450), Variant(-12.345)},
      {"Currency", Variant::Currency(123456), "ElementLong", 6, Variant(123456), Variant(12.3456)},
      {"Date", Variant::Date(day), "ElementDate", 4, Variant::Date(day), Variant::Date(day)},
  };
  // element is bumped before each store, so the cases use elements 1, 2, 3 and so on in order and
  // never overwrite one another.
  int32_t element = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++element;
    Variant result = Store(kList, element, c.value);
    ASSERT_EQ(result.TypeName(), "ObjVal");
    // An accepted store answers an ObjVal whose value is empty.
    EXPECT_TRUE(result.as<ObjVal>()->Value().isEmpty());
    EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;

    std::vector<Variant> row = Row("SELECT ElementType, DeletedRecord, ElementText, ElementMemo, ElementLong, "
                                   "ElementDate FROM config WHERE ConfigID = " +
                                   std::to_string(kList) + " AND ElementID = " + std::to_string(element));
    ASSERT_EQ(row.size(), 6u);
    EXPECT_EQ(row[0], Variant(c.type));
    EXPECT_EQ(row[1].toLong(), 0) << "stored live";
    // columns follows the SELECT order from position 2, so row[2 + i] is the column named
    // columns[i].
    const char* columns[] = {"ElementText", "ElementMemo", "ElementLong", "ElementDate"};
    for (int i = 0; i < 4; ++i) {
      SCOPED_TRACE(columns[i]);
      if (std::string(columns[i]) == c.column) {
        EXPECT_EQ(row[2 + i], c.stored);
      } else {
        EXPECT_TRUE(row[2 + i].isNull()) << row[2 + i].TypeName();
      }
    }
    Variant read = Value(kList, element);
    EXPECT_EQ(read.TypeName(), c.readBack.TypeName());
    // Doubles use EXPECT_DOUBLE_EQ because a value scaled back, such as -123450 / 10000, need not
    // equal -12.345 bit for bit.
    if (c.readBack.type() == VarType::Double) {
      EXPECT_DOUBLE_EQ(read.toDouble(), c.readBack.toDouble());
    } else {
      EXPECT_EQ(read, c.readBack);
    }
  }
}

// Element 2 is seeded as a deleted row holding 'kept'. Each refused kind (Boolean, Single, Empty,
// Null, array) is tried on the missing element 1 and on element 2, and each attempt must answer
// Nothing with exactly one box. Afterwards only the seeded row exists, unchanged and still
// deleted.
TEST_P(ConfigRequestsTest, AKindWithoutAColumnShowsTheBoxAndWritesNothing) {
  Exec("INSERT INTO config (ConfigID, ElementID, ElementType, ElementText, DeletedRecord) VALUES (" +
       std::to_string(kList) + ", 2, 1, 'kept', 1)");
  const Variant values[] = {Variant(true), Variant(1.5f), Variant(), Variant::Null(),
                            Variant::Array({Variant(1)})};
  for (const Variant& value : values) {
    for (int32_t element : {1, 2}) {
      SCOPED_TRACE(value.TypeName() + " on element " + std::to_string(element));
      // Clearing before every attempt makes a size of 1 prove that this store showed its own box.
      boxes.clear();
      Variant result = Store(kList, element, value);
      EXPECT_TRUE(result.isNothing()) << result.TypeName();
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes.shown(0).prompt, "Unknown type in Config_Set_Value");
      EXPECT_EQ(boxes.shown(0).style, vbOKOnly);
      EXPECT_EQ(boxes.shown(0).title, "TarnwickDB");
    }
  }
  EXPECT_EQ(Row("SELECT count(*) FROM config WHERE ConfigID = " + std::to_string(kList))[0].toLong(), 1);
  std::vector<Variant> row =
      Row("SELECT ElementText, DeletedRecord FROM config WHERE ConfigID = " + std::to_string(kList));
  EXPECT_EQ(row[0], Variant("kept"));
  EXPECT_EQ(row[1].toLong(), 1) << "a refused store does not revive a deleted element";
}

// The seeded row has every value column filled and type 2. Storing text must set ElementText and
// type 1, leave ElementMemo, ElementLong and Descr as they were, and set DeletedRecord to 0.
// count(*) beside the max() columns checks in one query that no second row was added.
TEST_P(ConfigRequestsTest, StoringOverAnElementWritesOnlyItsValueColumnAndRevivesIt) {
  Exec("INSERT INTO config (ConfigID, ElementID, ElementType, ElementText, ElementMemo, ElementLong, Descr, "
       "DeletedRecord) VALUES (" +
       std::to_string(kList) + ", 5, 2, 'old', 'old long text', 9, 'what it is', 1)");
  ASSERT_EQ(Store(kList, 5, Variant("new")).TypeName(), "ObjVal");
  std::vector<Variant> row = Row(
      "SELECT count(*), max(ElementType), max(ElementText), max(ElementMemo), max(ElementLong), max(Descr), "
      "max(DeletedRecord) FROM config WHERE ConfigID = " +
      std::to_string(kList));
  EXPECT_EQ(row[0].toLong(), 1);
  EXPECT_EQ(row[1].toLong(), 1);
  EXPECT_EQ(row[2], Variant("new"));
  EXPECT_EQ(row[3], Variant("old long text"));
  EXPECT_EQ(row[4].toLong(), 9);
  EXPECT_EQ(row[5], Variant("what it is"));
  EXPECT_EQ(row[6].toLong(), 0);
}

// An empty list answers Integer 1. A filled list answers a Double one above its highest ElementID,
// deleted rows included: here deleted 12 beats live 3, giving 13.
TEST_P(ConfigRequestsTest, NextElementIDIsOneForAnEmptyListElseOneAboveTheHighestDeletedOrNot) {
  Variant first = broker->Request(bkrConfig_Next_ElementID, {Variant(kList)});
  ASSERT_EQ(first.TypeName(), "ObjVal");
  EXPECT_EQ(first.as<ObjVal>()->Value(), Variant(int16_t{1}));

  const std::string list = std::to_string(kList);
  Exec("INSERT INTO config (ConfigID, ElementID, DeletedRecord) VALUES (" + list + ", 3, 0)");
  Exec("INSERT INTO config (ConfigID, ElementID, DeletedRecord) VALUES (" + list + ", 12, 1)");
  // Appending "1" forms ConfigID 42421, another list, so its ElementID 40 must not raise the
  // answer.
  Exec("INSERT INTO config (ConfigID, ElementID, DeletedRecord) VALUES (" + list + "1, 40, 0)");
  Variant next = broker->Request(bkrConfig_Next_ElementID, {Variant(kList)});
  ASSERT_EQ(next.TypeName(), "ObjVal");
  EXPECT_EQ(next.as<ObjVal>()->Value(), Variant(13.0));
  EXPECT_TRUE(boxes.empty());
}

TEST_P(ConfigRequestsTest, GetValueAnswersByTheStoredType) {
  struct Case {
    const char* name;
    std::string columns;  // the row's type and value columns
    std::string values;   // and their values
    Variant expected;
  };
  const Case cases[] = {
      {"text", "ElementType, ElementText", "1, 'Ticket'", Variant("Ticket")},
      {"empty text", "ElementType", "1", Variant("")},
      {"path", "ElementType, ElementText", "5, 'x.doc'", Variant("x.doc")},
      {"long text", "ElementType, ElementMemo", "2, 'memo'", Variant("memo")},
      {"empty long text", "ElementType, ElementText", "2, 'not this'", Variant("")},
      {"number", "ElementType, ElementLong", "3, 45", Variant(45.0)},
      {"empty number", "ElementType", "3", Variant(0.0)},
      {"no date", "ElementType", "4", Variant::Null()},
      {"money", "ElementType, ElementLong", "6, 10000", Variant(1.0)},
      {"an unknown type", "ElementType, ElementText", "9, 'x'", Variant()},
      {"no type", "ElementText", "'x'", Variant()},
      {"a deleted element", "ElementType, ElementText, DeletedRecord", "1, 'still here', 1", Variant("still here")},
  };
  int32_t element = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Variant value = Value(kList, ++element);
    // A missing element reads as an empty value, with no box.
    EXPECT_TRUE(value.isEmpty()) << "missing before it is stored";
    Exec("INSERT INTO config (ConfigID, ElementID, " + c.columns + ") VALUES (" + std::to_string(kList) + ", " +
         std::to_string(element) + ", " + c.values + ")");
    value = Value(kList, element);
    EXPECT_EQ(value.TypeName(), c.expected.TypeName());
    EXPECT_EQ(value, c.expected);
  }
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

// Elements 4 and 2 are live, 2 through a NULL DeletedRecord, and 3 leaves DeletedRecord out yet is
// listed. 1 is deleted, and a further row sits in list 42421. The filter matches, ignoring case,
// anywhere in ElementText, ElementMemo or Descr, and the answer is ordered by ElementID.
TEST_P(ConfigRequestsTest, ListAnswersTheLiveElementsInOrderAndFiltersAnywhere) {
  const std::string list = std::to_string(kList);
  Exec("INSERT INTO config (ConfigID, ElementID, ElementText, Descr, DeletedRecord) VALUES (" + list +
       ", 4, 'Paul O''Neil', 'officer', 0)");
  Exec("INSERT INTO config (ConfigID, ElementID, ElementText, Descr, DeletedRecord) VALUES (" + list +
       ", 2, 'Anna O Neil', 'clerk', NULL)");
  Exec("INSERT INTO config (ConfigID, ElementID, ElementMemo, Descr) VALUES (" + list +
       ", 3, 'what? why', 'question')");
  Exec("INSERT INTO config (ConfigID, ElementID, ElementText, Descr, DeletedRecord) VALUES (" + list +
       ", 1, 'Gone O''Neil', 'deleted', 1)");
  Exec("INSERT INTO config (ConfigID, ElementID, ElementText) VALUES (" + list + "1, 1, 'other list O''Neil')");
  struct Case {
    const char* name;
    Variant filter;
    std::vector<std::string> elements;
  };
  // An apostrophe in the filter matches any one character, so "O'Neil" finds both "O Neil" and
  // "O'Neil". A question mark matches only itself, and a filter holding a quote and comment text
  // matches nothing.
  const Case cases[] = {
      {"no filter", Variant(""), {"2", "3", "4"}},
      {"blank filter", Variant("  "), {"2", "3", "4"}},
      {"in the middle of the text, any case", Variant("neil"), {"2", "4"}},
      {"in the description", Variant("ERK"), {"2"}},
      {"in the long text", Variant("t? w"), {"3"}},
      {"a quote matches any character there", Variant("O'Neil"), {"2", "4"}},
      {"a question mark is a character", Variant("?"), {"3"}},
      {"an attempt to end the literal finds nothing", Variant("x') or 1=1 --"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Boxes are cleared per case so a box shown by one filter is reported against that filter.
    boxes.clear();
    Variant result = broker->Request(bkrConfig_ConfigID, {Variant(kList), c.filter});
    EXPECT_EQ(Column(result, "ElementID"), c.elements);
    EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  }
}

// The recordset answered by bkrConfig_ConfigID is updatable: setting a field and calling Update
// writes through to config, which the test's own connection then reads back.
TEST_P(ConfigRequestsTest, TheCallerMayEditTheListItWasGiven) {
  Exec("INSERT INTO config (ConfigID, ElementID, ElementText, DeletedRecord) VALUES (" + std::to_string(kList) +
       ", 1, 'before', 0)");
  auto rs = broker->Request(bkrConfig_ConfigID, {Variant(kList), Variant("")}).as<ado::Recordset>();
  ASSERT_TRUE(rs);
  rs->Fields("ElementText").setValue(Variant("after"));
  rs->Update();
  EXPECT_EQ(Row("SELECT ElementText FROM config WHERE ConfigID = " + std::to_string(kList))[0], Variant("after"));
}

// Replaces the allocgroup rows with fifteen seeds. Header types H and S sit at sequence 0, and
// detail types R, A, P and X follow under ABC and ABD. Some rows have DeletedRecord 1 and some
// NULL.
class AllocGroupRequestsTest : public ConfigRequestsTest {
 protected:
  void SetUp() override {
    ConfigRequestsTest::SetUp();
    // Emptying the table first keeps rows already in the upgraded database out of the expected
    // lists.
    Exec("DELETE FROM allocgroup");
    struct Row {
      const char* group;
      int sequence;
      const char* type;
      const char* deleted;
    };
    const Row rows[] = {
        {"XYZ", 0, "H", "0"},  {"ABD", 0, "S", "0"},   {"ABC", 0, "H", "0"},   {"AB1", 0, "S", "NULL"},
        {"ABE", 0, "H", "1"},  {"ZAB", 0, "S", "0"},   {"ABC", 2, "R", "0"},   {"ABC", 1, "R", "0"},
        {"ABC", 3, "R", "1"},  {"ABC", 4, "R", "NULL"}, {"ABD", 1, "R", "0"},
        {"ABC", 6, "P", "0"},  {"ABC", 5, "A", "0"},   {"ABC", 7, "A", "1"},   {"ABC", 8, "X", "0"},
    };
    for (const Row& r : rows)
      Exec(std::string("INSERT INTO allocgroup (GroupID, Sequence, Type, DeletedRecord) VALUES ('") + r.group +
           "', " + std::to_string(r.sequence) + ", '" + r.type + "', " + r.deleted + ")");
  }

  // Renders each row as "Type GroupID Sequence", for example "H ABC 0", in the broker's order. It
  // gives the same no-recordset marker as Column.
  std::vector<std::string> Lines(const Variant& result) {
    std::vector<std::string> lines;
    auto rs = result.as<ado::Recordset>();
    if (!rs) return {"<no recordset: " + result.TypeName() + ">"};
    for (; !rs->Eof(); rs->MoveNext())
      lines.push_back(rs->Fields("Type").Value().toText() + " " + rs->Fields("GroupID").Value().toText() + " " +
                      rs->Fields("Sequence").Value().toText());
    return lines;
  }
};

// The key is trimmed and matched, ignoring case, against the start of GroupID. Only H and S rows
// with DeletedRecord 0 come back, sorted by Type then GroupID: ABE (1) and AB1 (NULL) are left
// out. "B" finds nothing because it matches only at the start, and "A'B" finds nothing.
TEST_P(AllocGroupRequestsTest, HeadersAreTheLiveHAndSRowsWhoseGroupBeginsWithTheKey) {
  struct Case {
    const char* key;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {"H ABC 0", "H XYZ 0", "S ABD 0", "S ZAB 0"}},
      {"   ", {"H ABC 0", "H XYZ 0", "S ABD 0", "S ZAB 0"}},
      {"ab", {"H ABC 0", "S ABD 0"}},
      {" AB ", {"H ABC 0", "S ABD 0"}},
      {"B", {}},
      {"A'B", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("key '") + c.key + "'");
    EXPECT_EQ(Lines(broker->Request(bkrAllocGroup_GroupID, {Variant(c.key)})), c.lines);
  }
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

// The trimmed key must equal the GroupID ignoring case, so "AB" finds nothing. Only R, A and P
// rows with DeletedRecord 0 come back, so ABC's sequences 3, 4 and 7 and the X row are left out.
// R1, R2, A5, P6 shows the order is by Sequence, not by Type.
TEST_P(AllocGroupRequestsTest, DetailLinesAreTheGroupsLiveAPAndRRowsBySequence) {
  EXPECT_EQ(Lines(broker->Request(bkrAllocDetail_GroupID, {Variant(" abc ")})),
            (std::vector<std::string>{"R ABC 1", "R ABC 2", "A ABC 5", "P ABC 6"}));
  EXPECT_EQ(Lines(broker->Request(bkrAllocDetail_GroupID, {Variant("AB")})), std::vector<std::string>{});
  EXPECT_EQ(Lines(broker->Request(bkrAllocDetail_GroupID, {Variant("A'BC")})), std::vector<std::string>{});
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

TARNWICK_BROKER_BACKENDS(ConfigRequestsTest);
TARNWICK_BROKER_BACKENDS(AllocGroupRequestsTest);

}  // namespace
}  // namespace tw
