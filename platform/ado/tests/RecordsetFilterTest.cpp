// Filter: the criterion forms, how each column type compares, and criteria refused.
#include <gtest/gtest.h>

#include "platform/ado/Recordset.h"
#include "platform/ado/tests/AdoTestSupport.h"

namespace ado::test {
namespace {

class RecordsetFilterTest : public AdoTest {
 protected:
  void SetUp() override {
    // The five rows cover each case the criteria test: 'Smith' and 'smith' differ only in case,
    // 'O''Brien' holds a doubled quote, NULLs sit in n (row 3), name and d (row 4), row 2's date
    // carries a time, and row 4's amount is negative.
    conn->Execute("CREATE TABLE people (id " + identityKey() + ", name " + ctx.text(20) +
                  ", n INT, amount FLOAT, d " + ctx.date() + ", flag " + ctx.boolean() + ")");
    conn->Execute(
        "INSERT INTO people VALUES "
        "(1, 'Smith', 5, 1.5, '2024-05-03', TRUE),"
        "(2, 'O''Brien', 10, 2.25, '2024-05-03 14:00:00', FALSE),"
        "(3, 'smith', NULL, 3.0, '2024-06-01', TRUE),"
        "(4, NULL, 7, -1, NULL, FALSE),"
        "(5, 'Jones', 5, 1.5, '2023-12-31', TRUE)");
    // Ordering by id makes visible() return the ids in ascending order, which is the order the
    // expected strings use.
    rs = open("SELECT * FROM people ORDER BY id");
  }

  // The ids the recordset shows, in order.
  std::string visible() {
    std::string ids;
    // MoveFirst restarts the walk, and the walk only reaches rows the current filter lets through;
    // with "n = 5" this yields "15".
    for (rs->MoveFirst(); !rs->Eof(); rs->MoveNext()) ids += rs->Fields("id").Value().toText();
    return ids;
  }

  // Opened afresh by SetUp for each test, so a filter set in one test never carries into another.
  std::shared_ptr<Recordset> rs;
};
ADO_TEST_ON_EVERY_BACKEND(RecordsetFilterTest);

TEST_P(RecordsetFilterTest, CriteriaSelectTheMatchingRows) {
  struct Case {
    const char* criterion;
    const char* ids;
  } cases[] = {
      {"n = 5", "15"},
      {"N=5", "15"},
      {"name = 'smith'", "13"},
      {"name = 'O''Brien'", "2"},
      {"[name] = 'JONES'", "5"},
      {"name = null", "4"},
      {"name <> NULL", "1235"},
      {"n = null", "3"},
      {"n = 5 and name = 'jones'", "5"},
      {"n = 5 OR n = 10", "125"},
      {"n = 5 and amount = 1.5 or name = 'smith'", "135"},
      {"n <> 5", "24"},
      {"n > 5", "24"},
      {"n >= 7", "24"},
      {"n < 7", "15"},
      {"n <= 5", "15"},
      {"n = '10'", "2"},
      {"amount = 1.5", "15"},
      {"amount < 0", "4"},
      {"d = '5/3/2024'", "1"},
      {"d = '2024-05-03'", "1"},
      {"d = #5/3/2024#", "1"},
      {"d > '2024-05-03'", "23"},
      {"d >= '2024-05-03' and d < '2024-06-01'", "12"},
      {"name LIKE 'sm*'", "13"},
      {"name like '%i%'", "123"},
      {"name LIKE '*S'", "5"},
      {"flag = true", "135"},
      {"flag = 0", "24"},
      {"", "12345"},
      {"   ", "12345"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.criterion);
    rs->setFilter(c.criterion);
    EXPECT_EQ(rs->Filter(), c.criterion);
    // Every id is one digit, so the length of the expected string is the row count; "1235" means
    // four rows.
    EXPECT_EQ(rs->RecordCount(), static_cast<int32_t>(std::string(c.ids).size()));
    // Examples: "d = '2024-05-03'" matches only row 1 because row 2 carries 14:00; "n > 5" gives
    // "24" since row 3's NULL n fails any comparison; "name = 'smith'" gives "13" because text
    // compares without regard to case.
    EXPECT_EQ(visible(), c.ids);
  }
}

TEST_P(RecordsetFilterTest, CriteriaThatDoNotParseAreRefused) {
  struct Case {
    const char* criterion;
    int32_t number;
  } cases[] = {
      {"n =", errors::InvalidArgument},
      {"n = 'abc'", errors::InvalidArgument},
      {"name = abc", errors::InvalidArgument},
      {"name = 'abc", errors::InvalidArgument},
      {"d = 'not a date'", errors::InvalidArgument},
      {"n LIKE '5*'", errors::InvalidArgument},
      {"n > null", errors::InvalidArgument},
      {"n = 5 and", errors::InvalidArgument},
      {"n = 5 name = 'x'", errors::InvalidArgument},
      {"n ~ 5", errors::InvalidArgument},
      {"nope = 1", errors::ItemNotFound},
  };
  // A working filter is set first, so the final check can show that each refused criterion left it
  // in place.
  rs->setFilter("n = 5");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.criterion);
    EXPECT_EQ(ErrorOf([&] { rs->setFilter(c.criterion); }), c.number);
  }
  EXPECT_EQ(visible(), "15");  // a refused criterion leaves the filter as it was
}

TEST_P(RecordsetFilterTest, BookmarksOutliveFilters) {
  // From the first row, Move(2) lands on id 3, whose n is NULL, so "n = 5" hides it.
  rs->Move(2);
  const int64_t third = rs->Bookmark();
  rs->setFilter("n = 5");
  EXPECT_EQ(rs->Fields("id").Value().toLong(), 1);  // on the first visible row
  // The bookmark survives the filter but points at a hidden row, so moving to it is refused until
  // the filter is cleared.
  EXPECT_EQ(ErrorOf([&] { rs->setBookmark(third); }), errors::InvalidArgument);
  rs->setFilter("");
  rs->setBookmark(third);
  EXPECT_EQ(rs->Fields("id").Value().toLong(), 3);
}

}  // namespace
}  // namespace ado::test
