// Editing through a recordset: conversions, write-through of updates, new rows and
// deletions, optimistic locking, tables without a key, clones.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>

#include "common/DateTime.h"
#include "platform/ado/Provider.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/tests/AdoTestSupport.h"

namespace ado::test {
namespace {

class RecordsetUpdateTest : public AdoTest {
 protected:
  void SetUp() override {
    conn->Execute("CREATE TABLE items (id " + identityKey() +
                  ", name VARCHAR(10) NOT NULL DEFAULT 'none', qty INT DEFAULT 0, seen " + ctx.date() +
                  ", note TEXT)");
    // The database numbers the rows 1, 2, 3.
    conn->Execute("INSERT INTO items (name, qty) VALUES ('bolt', 10), ('nut', 20), ('gear', 30)");
  }

  std::shared_ptr<Recordset> items() { return open("SELECT * FROM items ORDER BY id"); }
  std::vector<std::string> rows() const { return stored("SELECT id, name, qty FROM items ORDER BY id"); }
};
ADO_TEST_ON_EVERY_BACKEND(RecordsetUpdateTest);

TEST_P(RecordsetUpdateTest, ValuesAreConvertedToTheFieldType) {
  auto rs = items();
  struct Case {
    const char* field;
    tw::Variant given;
    tw::Variant kept;  // Empty when the assignment must fail
    int32_t error;
  } cases[] = {
      {"qty", tw::Variant("12"), tw::Variant(int32_t{12}), 0},
      {"qty", tw::Variant(2.5), tw::Variant(int32_t{2}), 0},
      {"qty", tw::Variant("many"), {}, tw::err::TypeMismatch},
      {"qty", tw::Variant(3.0e10), {}, tw::err::Overflow},
      {"qty", tw::Variant(), tw::Variant::Null(), 0},
      {"name", tw::Variant(int32_t{42}), tw::Variant("42"), 0},
      {"name", tw::Variant("ten chars!"), tw::Variant("ten chars!"), 0},
      {"name", tw::Variant("éèêëēėęàâä"), tw::Variant("éèêëēėęàâä"), 0},  // 10 characters, 20 bytes
      {"name", tw::Variant("eleven char"), {}, errors::FieldTooSmall},
      {"seen", tw::Variant("2024-05-03"), tw::Variant::Date(tw::DateSerial(2024, 5, 3)), 0},
      {"seen", tw::Variant("soon"), {}, tw::err::TypeMismatch},
      // Only the years 100 to 9999 are dates a column holds.
      {"seen", tw::Variant::Date(tw::DateSerial(100, 1, 1)), tw::Variant::Date(tw::DateSerial(100, 1, 1)), 0},
      {"seen", tw::Variant::Date(tw::DateSerial(10000, 1, 1) - 1.0 / 86400),
       tw::Variant::Date(tw::DateSerial(10000, 1, 1) - 1.0 / 86400), 0},
      {"seen", tw::Variant::Date(tw::DateSerial(100, 1, 1) - 1), {}, tw::err::Overflow},
      {"seen", tw::Variant::Date(tw::DateSerial(10000, 1, 1)), {}, tw::err::Overflow},
      {"seen", tw::Variant(1.0e9), {}, tw::err::Overflow},
      {"seen", tw::Variant::Date(std::nan("")), {}, tw::err::Overflow},
      {"seen", tw::Variant(-HUGE_VAL), {}, tw::err::Overflow},
      // A NUL would cut the text short: refused rather than stored in part.
      {"name", tw::Variant(std::string("A\0B", 3)), {}, errors::InvalidArgument},
      {"note", tw::Variant(std::string("long\0text", 9)), {}, errors::InvalidArgument},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " <- " + (c.given.isEmpty() ? "Empty" : c.given.toText()));
    const tw::Variant before = rs->Fields(c.field).Value();
    EXPECT_EQ(ErrorOf([&] { rs->Fields(c.field).setValue(c.given); }), c.error);
    EXPECT_EQ(rs->Fields(c.field).Value(), c.error ? before : c.kept);
  }
  rs->CancelUpdate();
  EXPECT_EQ(rs->Fields("name").Value(), tw::Variant("bolt"));
  EXPECT_EQ(rs->EditMode(), adEditNone);
}

TEST_P(RecordsetUpdateTest, WholeNumberColumnsRefuseNumbersOutsideTheirRangeWithOverflow) {
  // Long, Integer and Byte columns; PostgreSQL has no one-byte integer, so Byte is SQLite's.
  const bool bytes = !onPostgreSQL();
  conn->Execute("CREATE TABLE counts (id " + identityKey() + ", l INT, i SMALLINT" +
                (bytes ? ", b TINYINT" : "") + ")");
  conn->Execute(std::string("INSERT INTO counts (l, i") + (bytes ? ", b" : "") + ") VALUES (1, 1" +
                (bytes ? ", 1" : "") + ")");
  auto rs = open("SELECT * FROM counts");
  struct Case {
    const char* column;
    tw::Variant given;
    tw::Variant kept;  // Empty when the assignment must fail with Overflow
  } cases[] = {
      {"l", tw::Variant(2147483647.0), tw::Variant(int32_t{2147483647})},
      {"l", tw::Variant(-2147483648.0), tw::Variant(int32_t{-2147483647 - 1})},
      {"l", tw::Variant(2147483648.0), {}},
      {"l", tw::Variant(-2147483649.0), {}},
      {"l", tw::Variant("99999999999"), {}},
      {"l", tw::Variant(2.5e9), {}},
      {"l", tw::Variant(std::nan("")), {}},
      {"i", tw::Variant(int32_t{32767}), tw::Variant(int16_t{32767})},
      {"i", tw::Variant(-32768.0), tw::Variant(int16_t{-32768})},
      {"i", tw::Variant(int32_t{32768}), {}},
      {"i", tw::Variant(-40000.0), {}},
      {"i", tw::Variant("3000000000"), {}},
      {"b", tw::Variant(int32_t{255}), tw::Variant(int16_t{255})},
      {"b", tw::Variant(int32_t{256}), {}},
      {"b", tw::Variant(-1.0), {}},
  };
  for (const auto& c : cases) {
    if (c.column == std::string("b") && !bytes) continue;
    SCOPED_TRACE(std::string(c.column) + " <- " + c.given.toText());
    const tw::Variant before = rs->Fields(c.column).Value();
    std::string description;
    try {
      rs->Fields(c.column).setValue(c.given);
    } catch (const tw::Error& e) {
      EXPECT_EQ(e.number(), tw::err::Overflow);
      description = e.description();
    }
    EXPECT_EQ(description, c.kept.isEmpty() ? "Overflow" : "");
    EXPECT_EQ(rs->Fields(c.column).Value(), c.kept.isEmpty() ? before : c.kept);
  }
  rs->CancelUpdate();
  // A refused number leaves the pending edit as it was: only the numbers accepted are written.
  rs->Fields("l").setValue(tw::Variant(7.0));
  EXPECT_EQ(ErrorOf([&] { rs->Fields("i").setValue(tw::Variant(-40000.0)); }), tw::err::Overflow);
  rs->Update();
  EXPECT_EQ(stored("SELECT l, i FROM counts"), std::vector<std::string>{"7|1"});
}

TEST_P(RecordsetUpdateTest, ValuesNoColumnCanHoldAreRefusedBeforeAnythingIsWritten) {
  // Bound parameters are checked too, whoever sends them.
  const tw::Variant refused[] = {tw::Variant::Date(1.0e9), tw::Variant::Date(std::nan("")),
                                 tw::Variant::Date(tw::DateSerial(10000, 1, 1)), tw::Variant::Date(-1.0e7),
                                 tw::Variant(std::string("A\0B", 3))};
  const int32_t numbers[] = {tw::err::Overflow, tw::err::Overflow, tw::err::Overflow, tw::err::Overflow,
                             errors::InvalidArgument};
  for (size_t i = 0; i < std::size(refused); ++i) {
    SCOPED_TRACE(i);
    const bool isDate = refused[i].isDate();
    const std::vector<tw::Variant> params{refused[i]};
    EXPECT_EQ(ErrorOf([&] {
                conn->provider().executePrepared(
                    isDate ? "INSERT INTO items (seen) VALUES (?)" : "INSERT INTO items (note) VALUES (?)", params);
              }),
              numbers[i]);
  }
  // A statement holding a NUL is not cut short either.
  EXPECT_EQ(ErrorOf([&] { conn->Execute(std::string("DELETE FROM items WHERE id = 1\0 OR 1 = 1", 40)); }),
            errors::InvalidArgument);
  EXPECT_EQ(ErrorOf([&] { open(std::string("SELECT * FROM items\0 WHERE 1 = 0", 32)); }), errors::InvalidArgument);
  EXPECT_NE(conn->Errors().at(0).Description.find("NUL"), std::string::npos) << conn->Errors().at(0).Description;
  EXPECT_EQ(rows(), (std::vector<std::string>{"1|bolt|10", "2|nut|20", "3|gear|30"}));
  EXPECT_EQ(stored("SELECT count(*) FROM items WHERE seen IS NOT NULL OR note IS NOT NULL"),
            std::vector<std::string>{"0"});
}

TEST_P(RecordsetUpdateTest, UpdateWritesTheChangedColumnsOfTheRow) {
  auto rs = items();
  rs->MoveNext();
  rs->Fields("name").setValue("washer");
  rs->Fields("qty").setValue(int32_t{21});
  EXPECT_EQ(rs->EditMode(), adEditInProgress);
  EXPECT_EQ(rs->Fields("name").OriginalValue(), tw::Variant("nut"));
  rs->Update();
  EXPECT_EQ(rs->EditMode(), adEditNone);
  EXPECT_EQ(rs->Fields("name").OriginalValue(), tw::Variant("washer"));
  EXPECT_EQ(rows(), (std::vector<std::string>{"1|bolt|10", "2|washer|21", "3|gear|30"}));

  // A second change of the same row is found by the values just written.
  rs->Fields("qty").setValue(int32_t{22});
  rs->Update();
  EXPECT_EQ(rows()[1], "2|washer|22");

  // Moving on writes what was changed, as the client cursor does.
  rs->Fields("qty").setValue(int32_t{23});
  rs->MoveNext();
  EXPECT_EQ(rows()[1], "2|washer|23");

  // Setting a field to the value it holds writes nothing.
  rs->Fields("qty").setValue(int32_t{30});
  rs->Update();
  EXPECT_EQ(rows()[2], "3|gear|30");
}

TEST_P(RecordsetUpdateTest, AddNewInsertsAndReadsTheRowBack) {
  auto rs = items();
  rs->AddNew();
  EXPECT_EQ(rs->EditMode(), adEditAdd);
  EXPECT_TRUE(rs->Fields("id").Value().isNull());
  rs->Fields("qty").setValue(int32_t{5});
  rs->Fields("seen").setValue(tw::Variant::Date(tw::DateSerial(2024, 1, 2)));
  rs->Update();
  EXPECT_EQ(rs->EditMode(), adEditNone);
  EXPECT_EQ(rs->Fields("id").Value(), tw::Variant(int32_t{4}));      // the identity
  EXPECT_EQ(rs->Fields("name").Value(), tw::Variant("none"));       // the column's default
  EXPECT_EQ(rs->RecordCount(), 4);
  EXPECT_EQ(rows().back(), "4|none|5");

  // The new row is a row like the others now: updated by its key.
  rs->Fields("name").setValue("spring");
  rs->Update();
  EXPECT_EQ(rows().back(), "4|spring|5");

  // Cancelling a new row goes back to the row that was current.
  rs->MoveFirst();
  rs->AddNew();
  rs->Fields("name").setValue("never");
  rs->CancelUpdate();
  EXPECT_EQ(rs->Fields("id").Value().toLong(), 1);
  EXPECT_EQ(rs->RecordCount(), 4);
  EXPECT_EQ(rows().size(), 4u);

  // A database refusal leaves the edit in place, listed on the connection.
  rs->AddNew();
  rs->Fields("id").setValue(int32_t{1});
  EXPECT_EQ(ErrorOf([&] { rs->Update(); }), errors::ProviderError);
  EXPECT_NE(conn->Errors().at(0).Description.find(ctx.duplicateKeyWords()), std::string::npos)
      << conn->Errors().at(0).Description;
  EXPECT_EQ(rs->EditMode(), adEditAdd);
  rs->CancelUpdate();
  EXPECT_EQ(rows().size(), 4u);

  // A column set to Null is written as Null; only columns never set take defaults.
  rs->AddNew();
  rs->Fields("name").setValue("clip");
  rs->Fields("qty").setValue(tw::Variant::Null());
  rs->Update();
  EXPECT_EQ(rows().back(), "5|clip|NULL");
}

TEST_P(RecordsetUpdateTest, DeleteRemovesTheRowAndLeavesTheCursorOnItsPlace) {
  auto rs = items();
  rs->MoveNext();
  rs->Delete();
  EXPECT_EQ(rows(), (std::vector<std::string>{"1|bolt|10", "3|gear|30"}));
  EXPECT_EQ(rs->RecordCount(), 2);
  EXPECT_FALSE(rs->Eof());
  EXPECT_EQ(ErrorOf([&] { rs->Fields("id").Value(); }), errors::NoCurrentRecord);
  rs->MoveNext();
  EXPECT_EQ(rs->Fields("id").Value().toLong(), 3);
  rs->Delete();
  EXPECT_FALSE(rs->Eof());
  rs->MoveNext();
  EXPECT_TRUE(rs->Eof());

  // Deleting every row in a loop, as callers do.
  for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) rs->Delete();
  EXPECT_EQ(rs->RecordCount(), 0);
  EXPECT_TRUE(rows().empty());
}

// A walk that deletes row after row (all of them, or some) keeps every promise of the cursor at
// every step: the count, the position, Eof and Bof, the row the next move lands on, what a
// clone and a filter see, and what the table holds; walked forwards and backwards alike.
TEST_P(RecordsetUpdateTest, DeletingRowsWhileWalkingKeepsTheCursorsPromises) {
  constexpr int kRows = 40;
  const auto ids = [&](Recordset& rs) {
    std::vector<int32_t> seen;
    const int32_t count = rs.RecordCount();
    if (count == 0) return seen;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) seen.push_back(rs.Fields("id").Value().toLong());
    return seen;
  };
  const struct Case {
    const char* what;
    bool backwards;
    std::function<bool(int32_t qty, int32_t step)> deletes;  // by the row's qty and the walk's step
  } cases[] = {
      {"every row, forwards", false, [](int32_t, int32_t) { return true; }},
      {"every row, backwards", true, [](int32_t, int32_t) { return true; }},
      {"every other row, forwards", false, [](int32_t, int32_t step) { return step % 2 == 0; }},
      {"rows of a kind, backwards", true, [](int32_t qty, int32_t) { return qty != 1; }},
      {"runs of two kept and one deleted", false, [](int32_t qty, int32_t) { return qty == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    conn->Execute("DELETE FROM items");
    for (int i = 1; i <= kRows; ++i)
      conn->Execute("INSERT INTO items (name, qty) VALUES ('r" + std::to_string(i) + "', " + std::to_string(i % 3) +
                    ")");
    auto rs = open("SELECT * FROM items ORDER BY id");
    auto clone = rs->Clone();
    std::vector<int32_t> left = ids(*rs);  // what the recordset should still show, in order
    ASSERT_EQ(left.size(), static_cast<size_t>(kRows));
    std::map<int32_t, int32_t> qty;
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) qty[rs->Fields("id").Value().toLong()] = rs->Fields("qty").Value().toLong();
    if (c.backwards) rs->MoveLast();
    else rs->MoveFirst();
    int32_t step = 0;
    size_t at = c.backwards ? left.size() - 1 : 0;  // the model's cursor
    while (c.backwards ? !rs->Bof() : !rs->Eof()) {
      ASSERT_EQ(rs->Fields("id").Value().toLong(), left[at]);
      ASSERT_EQ(rs->AbsolutePosition(), static_cast<int32_t>(at) + 1);
      if (c.deletes(rs->Fields("qty").Value().toLong(), step++)) {
        rs->Delete();
        left.erase(left.begin() + static_cast<std::ptrdiff_t>(at));
        // The cursor stands on the deleted row: no current row, neither end, the count one less.
        ASSERT_EQ(rs->RecordCount(), static_cast<int32_t>(left.size()));
        ASSERT_EQ(rs->AbsolutePosition(), -1);
        ASSERT_FALSE(rs->Eof());
        ASSERT_FALSE(rs->Bof());
        ASSERT_EQ(ErrorOf([&] { rs->Fields("id").Value(); }), errors::NoCurrentRecord);
        ASSERT_EQ(rs->EditMode(), adEditNone);
        if (c.backwards) {
          rs->MovePrevious();
          if (at == 0) break;
          --at;
        } else {
          rs->MoveNext();
        }
      } else if (c.backwards) {
        rs->MovePrevious();
        if (at == 0) break;
        --at;
      } else {
        rs->MoveNext();
        ++at;
      }
    }
    EXPECT_TRUE(c.backwards ? rs->Bof() : rs->Eof());
    EXPECT_EQ(rs->RecordCount(), static_cast<int32_t>(left.size()));
    // The rows left, in order, from either end and by position; the clone and the table agree.
    EXPECT_EQ(ids(*rs), left);
    EXPECT_EQ(ids(*clone), left);
    std::vector<int32_t> backwards;
    if (!left.empty())
      for (rs->MoveLast(); !rs->Bof(); rs->MovePrevious()) backwards.insert(backwards.begin(), rs->Fields("id").Value().toLong());
    EXPECT_EQ(backwards, left);
    for (size_t i = 0; i < left.size(); ++i) {
      rs->setAbsolutePosition(static_cast<int32_t>(i) + 1);
      EXPECT_EQ(rs->Fields("id").Value().toLong(), left[i]);
    }
    std::vector<std::string> stored;
    for (const std::string& row : rows()) stored.push_back(row.substr(0, row.find('|')));
    std::vector<std::string> expected;
    for (int32_t id : left) expected.push_back(std::to_string(id));
    EXPECT_EQ(stored, expected);
    // A filter, a bookmark and a new row after the walk see only the rows left.
    rs->setFilter("qty = 1");
    std::vector<int32_t> ones;
    for (int32_t id : left)
      if (qty[id] == 1) ones.push_back(id);
    EXPECT_EQ(ids(*rs), ones);
    rs->setFilter("");
    if (!left.empty()) {
      rs->MoveLast();
      const int64_t mark = rs->Bookmark();
      rs->MoveFirst();
      rs->setBookmark(mark);
      EXPECT_EQ(rs->Fields("id").Value().toLong(), left.back());
    }
    rs->AddNew();
    rs->Fields("name").setValue("new");
    rs->Update();
    EXPECT_EQ(rs->RecordCount(), static_cast<int32_t>(left.size()) + 1);
    EXPECT_EQ(clone->RecordCount(), static_cast<int32_t>(left.size()) + 1);
  }
}

TEST_P(RecordsetUpdateTest, AnUpdateLosesToAChangeMadeSinceTheRowWasRead) {
  auto rs = items();  // reads row 1 as (bolt, 10)
  auto other = db.open();
  other->Execute("UPDATE items SET qty = 99 WHERE id = 1");

  rs->Fields("qty").setValue(int32_t{11});
  try {
    rs->Update();
    FAIL() << "the update went through";
  } catch (const tw::Error& e) {
    EXPECT_EQ(e.number(), errors::RowChanged);
    EXPECT_EQ(e.description(),
              "Row cannot be located for updating. Some values may have been changed since it was last read.");
  }
  ASSERT_EQ(conn->Errors().size(), 1u);
  EXPECT_EQ(conn->Errors()[0].Number, errors::RowChanged);
  EXPECT_EQ(rows()[0], "1|bolt|99");
  EXPECT_EQ(rs->EditMode(), adEditInProgress);
  rs->CancelUpdate();

  // A change of another column does not stand in the way, and is kept.
  other->Execute("UPDATE items SET name = 'screw' WHERE id = 1");
  rs->Fields("qty").setValue(int32_t{98});
  EXPECT_EQ(ErrorOf([&] { rs->Update(); }), errors::RowChanged);  // qty is 99 now, not 10
  rs->CancelUpdate();
  rs->Requery();
  rs->Fields("qty").setValue(int32_t{98});
  rs->Update();
  EXPECT_EQ(rows()[0], "1|screw|98");
  other->Execute("UPDATE items SET name = 'rivet' WHERE id = 1");
  rs->Fields("qty").setValue(int32_t{97});
  rs->Update();
  EXPECT_EQ(rows()[0], "1|rivet|97");

  // A row deleted meanwhile cannot be deleted again.
  other->Execute("DELETE FROM items WHERE id = 2");
  rs->MoveNext();
  EXPECT_EQ(ErrorOf([&] { rs->Delete(); }), errors::RowChanged);
}

TEST_P(RecordsetUpdateTest, ADeleteLosesToAChangeMadeSinceTheRowWasRead) {
  // Whatever column a colleague changed since the row was read, a delete from the stale
  // read would throw their work away: it is refused, and the row stays.
  conn->Execute("UPDATE items SET seen = '2024-03-04', note = 'n' WHERE id = 2");
  const char* changes[] = {
      "UPDATE items SET qty = 21 WHERE id = 2",
      "UPDATE items SET name = 'washer' WHERE id = 2",
      "UPDATE items SET seen = '2024-03-05' WHERE id = 2",
      "UPDATE items SET note = NULL WHERE id = 2",
      "DELETE FROM items WHERE id = 2",
  };
  auto other = db.open();
  for (const char* change : changes) {
    SCOPED_TRACE(change);
    auto rs = items();
    rs->MoveNext();
    const std::vector<std::string> before = stored("SELECT id, name, qty, seen, note FROM items ORDER BY id");
    other->Execute(change);
    const std::vector<std::string> changed = stored("SELECT id, name, qty, seen, note FROM items ORDER BY id");
    try {
      rs->Delete();
      ADD_FAILURE() << "deleted";
    } catch (const tw::Error& e) {
      EXPECT_EQ(e.number(), errors::RowChanged);
      EXPECT_EQ(e.description().rfind("Row cannot be located", 0), 0u) << e.description();
    }
    EXPECT_EQ(stored("SELECT id, name, qty, seen, note FROM items ORDER BY id"), changed);
    EXPECT_EQ(rs->Fields("id").Value().toLong(), 2) << "the cursor stays on the row";
    // Read again, the row can be deleted; put back for the next case.
    if (changed.size() == before.size()) {
      rs->Requery();
      rs->MoveNext();
      rs->Delete();
      EXPECT_EQ(rows().size(), 2u);
    }
    other->Execute("DELETE FROM items WHERE id = 2");
    other->Execute("INSERT INTO items (id, name, qty, seen, note) VALUES (2, 'nut', 20, '2024-03-04', 'n')");
  }
  // A change of the row's own, not yet written, does not stand in its way.
  auto rs = items();
  rs->MoveNext();
  rs->Fields("qty").setValue(int32_t{99});
  rs->Delete();
  EXPECT_EQ(rows(), (std::vector<std::string>{"1|bolt|10", "3|gear|30"}));
}

TEST_P(RecordsetUpdateTest, DatesStoredInAnotherFormStayEditable) {
  // Scripts and other tools write dates in forms of their own; the row they wrote must
  // stay editable and deletable, and a real change by another user must still be seen.
  const char* forms[] = {"2024-01-10 00:00:00", "2024-01-10 00:00:00.000", "2024-01-10T00:00:00",
                         "2024-01-10T08:30:15", "2024-01-10 08:30:15.250"};
  auto other = db.open();
  for (const char* form : forms) {
    SCOPED_TRACE(form);
    conn->Execute(std::string("UPDATE items SET seen = '") + form + "' WHERE id IN (1, 2, 3)");
    auto rs = items();
    ASSERT_TRUE(rs->Fields("seen").Value().isDate());
    rs->Fields("qty").setValue(int32_t{11});
    rs->Fields("seen").setValue(tw::Variant::Date(tw::DateSerial(2024, 2, 1)));
    EXPECT_EQ(ErrorOf([&] { rs->Update(); }), 0);
    rs->MoveNext();
    EXPECT_EQ(ErrorOf([&] { rs->Delete(); }), 0);
    // Another user's change of the date is still a change.
    other->Execute("UPDATE items SET seen = '2024-01-10 08:30:16' WHERE id = 3");
    rs->MoveNext();
    rs->Fields("seen").setValue(tw::Variant::Date(tw::DateSerial(2024, 2, 2)));
    EXPECT_EQ(ErrorOf([&] { rs->Update(); }), errors::RowChanged);
    rs->CancelUpdate();
    EXPECT_EQ(ErrorOf([&] { rs->Delete(); }), errors::RowChanged);
    EXPECT_EQ(rows(), (std::vector<std::string>{"1|bolt|11", "3|gear|30"}));
    conn->Execute("UPDATE items SET qty = 10, seen = NULL WHERE id = 1; INSERT INTO items (id, name, qty) VALUES (2, 'nut', 20)");
  }
}

// A walk over the rows writes each by what was read from it: rows whose changed columns
// differ, or whose original date is there on one and missing on another, are all found.
TEST_P(RecordsetUpdateTest, AWalkOverTheRowsFindsEachRowByItsOwnOriginalValues) {
  conn->Execute("UPDATE items SET seen = '2024-01-10' WHERE id IN (1, 3)");
  auto rs = items();
  struct Change {
    const char* field;
    tw::Variant value;
  };
  const std::vector<std::vector<Change>> walk = {
      {{"seen", tw::Variant::Date(tw::DateSerial(2024, 3, 1))}, {"qty", tw::Variant(int32_t{11})}},
      {{"seen", tw::Variant::Date(tw::DateSerial(2024, 3, 2))}, {"qty", tw::Variant(int32_t{21})}},  // seen was NULL
      {{"seen", tw::Variant::Date(tw::DateSerial(2024, 3, 3))}, {"qty", tw::Variant(int32_t{31})}},
  };
  for (const auto& changes : walk) {
    for (const Change& change : changes) rs->Fields(change.field).setValue(change.value);
    EXPECT_EQ(ErrorOf([&] { rs->Update(); }), 0) << rs->Fields("id").Value().toText();
    rs->MoveNext();
  }
  rs->MoveFirst();
  for (const char* field : {"name", "qty", "name"}) {
    rs->Fields(field).setValue(field == std::string("qty") ? tw::Variant(int32_t{0}) : tw::Variant("pin"));
    EXPECT_EQ(ErrorOf([&] { rs->Update(); }), 0);
    rs->MoveNext();
  }
  EXPECT_EQ(rows(), (std::vector<std::string>{"1|pin|11", "2|nut|0", "3|pin|31"}));
  EXPECT_EQ(stored("SELECT count(*) FROM items WHERE seen IS NOT NULL"), std::vector<std::string>{"3"});
}

TEST_P(RecordsetUpdateTest, ATableWithoutAKeyIsWrittenOnlyWhenOneRowMatches) {
  conn->Execute("CREATE TABLE log (a INT, b VARCHAR(10)); INSERT INTO log VALUES (1, 'x'), (2, 'y'), (2, 'y')");
  auto rs = open("SELECT a, b FROM log ORDER BY a");
  auto log = [&] { return stored("SELECT a, b FROM log ORDER BY a, b"); };

  rs->Fields("b").setValue("z");
  rs->Update();
  EXPECT_EQ(log(), (std::vector<std::string>{"1|z", "2|y", "2|y"}));

  rs->MoveNext();
  rs->Fields("b").setValue("w");
  EXPECT_EQ(ErrorOf([&] { rs->Update(); }), errors::RowNotUnique);
  rs->CancelUpdate();
  EXPECT_EQ(ErrorOf([&] { rs->Delete(); }), errors::RowNotUnique);
  EXPECT_EQ(log(), (std::vector<std::string>{"1|z", "2|y", "2|y"}));

  // Inside the caller's transaction the refusal undoes only itself.
  conn->BeginTrans();
  conn->Execute("INSERT INTO log VALUES (3, 'k')");
  rs->Fields("b").setValue("w");
  EXPECT_EQ(ErrorOf([&] { rs->Update(); }), errors::RowNotUnique);
  rs->CancelUpdate();
  EXPECT_EQ(conn->TransactionLevel(), 1);
  conn->CommitTrans();
  EXPECT_EQ(log(), (std::vector<std::string>{"1|z", "2|y", "2|y", "3|k"}));

  rs->MoveFirst();
  rs->Delete();
  EXPECT_EQ(log(), (std::vector<std::string>{"2|y", "2|y", "3|k"}));
}

TEST_P(RecordsetUpdateTest, ACompositeKeyLocatesTheRowOnEveryBackend) {
  // A composite primary key as the schema keeps it: declared on PostgreSQL, a unique index
  // named for the key on SQLite. Either way a write names its row by the key and the
  // columns it changes, so another user's change of another column does not stand in its way.
  conn->Execute("CREATE TABLE lines (doc INT, line INT, code CHAR(1), note VARCHAR(10))");
  conn->Execute(onPostgreSQL() ? "ALTER TABLE lines ADD CONSTRAINT lines_PK PRIMARY KEY (doc, line)"
                               : "CREATE UNIQUE INDEX lines_PK ON lines (doc, line)");
  conn->Execute("INSERT INTO lines VALUES (1, 1, NULL, 'a'), (1, 2, NULL, 'b')");
  auto rs = open("SELECT * FROM lines ORDER BY doc, line");
  db.open()->Execute("UPDATE lines SET note = 'changed' WHERE line = 1");
  rs->Fields("code").setValue("L");
  EXPECT_EQ(ErrorOf([&] { rs->Update(); }), 0);
  // The changed column itself is still checked.
  db.open()->Execute("UPDATE lines SET code = 'G' WHERE line = 2");
  rs->MoveNext();
  rs->Fields("code").setValue("L");
  EXPECT_EQ(ErrorOf([&] { rs->Update(); }), errors::RowChanged);
  rs->CancelUpdate();
  EXPECT_EQ(stored("SELECT line, code, note FROM lines ORDER BY line"),
            (std::vector<std::string>{"1|L|changed", "2|G|b"}));
}

TEST_P(RecordsetUpdateTest, AKeyAnotherProgramGivesATableIsUsedByTheNextRecordset) {
  // The table's layout is known from a first write; another program (a schema upgrade) then
  // gives the table its key. A recordset read afterwards names its rows by that key, so
  // another clerk's change of a column it does not write stands in its way no more.
  if (onPostgreSQL()) GTEST_SKIP() << "the layout is learnt anew on SQLite by the schema's version";
  conn->Execute("CREATE TABLE lines (doc INT, line INT, code CHAR(1), note VARCHAR(10))");
  conn->Execute("INSERT INTO lines VALUES (1, 1, NULL, 'a'), (1, 2, NULL, 'b')");
  auto first = open("SELECT * FROM lines ORDER BY doc, line");
  first->Fields("code").setValue("L");
  EXPECT_EQ(ErrorOf([&] { first->Update(); }), 0);
  first->Close();

  db.open()->Execute("CREATE UNIQUE INDEX lines_PK ON lines (doc, line)");
  auto rs = open("SELECT * FROM lines ORDER BY doc, line");
  rs->MoveNext();
  db.open()->Execute("UPDATE lines SET note = 'changed' WHERE line = 2");
  rs->Fields("code").setValue("L");
  EXPECT_EQ(ErrorOf([&] { rs->Update(); }), 0);
  EXPECT_EQ(stored("SELECT line, code, note FROM lines ORDER BY line"),
            (std::vector<std::string>{"1|L|a", "2|L|changed"}));
}

TEST_P(RecordsetUpdateTest, RowsThatCannotBeLocatedAreNotWritten) {
  auto withoutKey = open("SELECT name FROM items ORDER BY id");
  withoutKey->Fields("name").setValue("x");
  try {
    withoutKey->Update();
    FAIL() << "updated";
  } catch (const tw::Error& e) {
    EXPECT_EQ(e.number(), errors::NotUpdatable);
    EXPECT_NE(e.description().find("key column id"), std::string::npos) << e.description();
  }
  withoutKey->CancelUpdate();

  auto expression = open("SELECT id, qty * 2 AS twice FROM items");
  expression->Fields("twice").setValue(int32_t{4});
  EXPECT_EQ(ErrorOf([&] { expression->Update(); }), errors::NotUpdatable);
  expression->CancelUpdate();

  auto readOnly = open("SELECT * FROM items", adLockReadOnly);
  EXPECT_EQ(ErrorOf([&] { readOnly->Fields("qty").setValue(int32_t{1}); }), errors::NotUpdatable);
  EXPECT_EQ(ErrorOf([&] { readOnly->AddNew(); }), errors::NotUpdatable);
  EXPECT_EQ(ErrorOf([&] { readOnly->Delete(); }), errors::NotUpdatable);
  EXPECT_EQ(rows(), (std::vector<std::string>{"1|bolt|10", "2|nut|20", "3|gear|30"}));
}

TEST_P(RecordsetUpdateTest, AJoinedRowIsWrittenToEachTableOrNotAtAll) {
  conn->Execute("CREATE TABLE stock (itemId " + identityKey() + ", onHand INT);"
                "INSERT INTO stock VALUES (1, 100), (2, 200)");
  auto rs = open("SELECT i.id, i.qty, s.itemId, s.onHand FROM items i JOIN stock s ON s.itemId = i.id ORDER BY i.id");
  rs->Fields("qty").setValue(int32_t{11});
  rs->Fields("onHand").setValue(int32_t{101});
  rs->Update();
  EXPECT_EQ(stored("SELECT i.qty, s.onHand FROM items i JOIN stock s ON s.itemId = i.id WHERE i.id = 1"),
            std::vector<std::string>{"11|101"});

  db.open()->Execute("UPDATE stock SET onHand = 250 WHERE itemId = 2");
  rs->MoveNext();
  rs->Fields("qty").setValue(int32_t{21});
  rs->Fields("onHand").setValue(int32_t{201});
  EXPECT_EQ(ErrorOf([&] { rs->Update(); }), errors::RowChanged);
  EXPECT_EQ(stored("SELECT i.qty, s.onHand FROM items i JOIN stock s ON s.itemId = i.id WHERE i.id = 2"),
            std::vector<std::string>{"20|250"});
}

TEST_P(RecordsetUpdateTest, ClonesShareTheRows) {
  auto rs = items();
  auto clone = rs->Clone();
  EXPECT_EQ(clone->Fields("id").Value().toLong(), 1);
  clone->MoveNext();
  rs->MoveNext();
  rs->Fields("qty").setValue(int32_t{25});
  rs->Update();
  EXPECT_EQ(clone->Fields("qty").Value().toLong(), 25);

  clone->Delete();
  EXPECT_EQ(rs->RecordCount(), 2);
  EXPECT_EQ(ErrorOf([&] { rs->Fields("qty").Value(); }), errors::NoCurrentRecord);
  rs->MoveNext();
  EXPECT_EQ(rs->Fields("id").Value().toLong(), 3);

  rs->AddNew();
  rs->Fields("name").setValue("cog");
  rs->Update();
  EXPECT_EQ(clone->RecordCount(), 3);
  clone->MoveLast();
  EXPECT_EQ(clone->Fields("name").Value(), tw::Variant("cog"));
  EXPECT_EQ(rows(), (std::vector<std::string>{"1|bolt|10", "3|gear|30", "4|cog|0"}));
}

TEST_P(RecordsetUpdateTest, RecordsetWritesBelongToTheConnectionsTransaction) {
  auto rs = items();
  conn->BeginTrans();
  rs->Fields("qty").setValue(int32_t{1});
  rs->Update();
  rs->AddNew();
  rs->Fields("name").setValue("temp");
  rs->Update();
  conn->RollbackTrans();
  EXPECT_EQ(rows(), (std::vector<std::string>{"1|bolt|10", "2|nut|20", "3|gear|30"}));
}

TEST_P(RecordsetUpdateTest, EveryKindOfValueIsWrittenAndFoundAgain) {
  // Each value is written as a parameter, read back, and then sent again as the original
  // value the optimistic check compares: any loss on the way makes the second update fail.
  conn->Execute("CREATE TABLE kinds (id " + identityKey() + ", n INT, s SMALLINT, f FLOAT, b " + ctx.boolean() +
                ", d " + ctx.date() + ", t " + ctx.text(20) + ", l " + ctx.longText() + ")");
  struct Row {
    tw::Variant n, s, f, b, d, t, l;
  } rows[] = {
      {tw::Variant(int32_t{-2147483647}), tw::Variant(int16_t{-32768}), tw::Variant(0.1), tw::Variant(true),
       tw::Variant::Date(tw::DateSerial(1999, 12, 31) + tw::TimeSerial(23, 59, 59)), tw::Variant("O'Brien \\ \"q\" ?"),
       tw::Variant("déjà vu; -- not a comment /* */ $$")},
      {tw::Variant(int32_t{0}), tw::Variant(int16_t{7}), tw::Variant(-1.0e-300), tw::Variant(false),
       tw::Variant::Date(tw::DateSerial(2024, 2, 29)), tw::Variant(""), tw::Variant(std::string(3000, 'z'))},
      {tw::Variant::Null(), tw::Variant::Null(), tw::Variant::Null(), tw::Variant::Null(), tw::Variant::Null(),
       tw::Variant::Null(), tw::Variant::Null()},
  };
  const char* names[] = {"n", "s", "f", "b", "d", "t", "l"};
  auto values = [](const Row& r) { return std::vector<tw::Variant>{r.n, r.s, r.f, r.b, r.d, r.t, r.l}; };
  auto rs = open("SELECT * FROM kinds ORDER BY id");
  for (const Row& row : rows) {
    rs->AddNew();
    const auto v = values(row);
    for (size_t i = 0; i < v.size(); ++i) rs->Fields(names[i]).setValue(v[i]);
    rs->Update();
  }
  auto back = Recordset::Create();
  back->Open("SELECT * FROM kinds ORDER BY id", db.open(), adOpenStatic, adLockOptimistic);
  for (const Row& row : rows) {
    const auto v = values(row);
    for (size_t i = 0; i < v.size(); ++i) {
      SCOPED_TRACE(std::string(names[i]) + " on row " + back->Fields("id").Value().toText());
      EXPECT_EQ(back->Fields(names[i]).Value(), v[i]);
      // Changing the column checks the value read against the database's own.
      const tw::Variant changed[] = {tw::Variant(int32_t{12345}), tw::Variant(int16_t{123}), tw::Variant(1.5),
                                     v[i].isNull() ? tw::Variant(true) : tw::Variant::Null(),
                                     tw::Variant::Date(tw::DateSerial(2020, 1, 1)), tw::Variant("changed"),
                                     tw::Variant("changed")};
      back->Fields(names[i]).setValue(changed[i]);
      EXPECT_EQ(ErrorOf([&] { back->Update(); }), 0);
    }
    back->MoveNext();
  }
}

}  // namespace
}  // namespace ado::test
