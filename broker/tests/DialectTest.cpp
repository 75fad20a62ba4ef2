// The date forms each backend's dialect writes, run on that backend.
#include <gtest/gtest.h>

#include "broker/Dialect.h"
#include "broker/LibraryState.h"
#include "testsupport/BrokerFixture.h"
#include "common/Requests.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Provider.h"
#include "platform/ado/Recordset.h"

namespace tw::test {
namespace {

class DialectTest : public BrokerDatabaseTest {
 protected:
  // The one value a SELECT of `expression` answers.
  Variant Eval(const std::string& expression) {
    Variant result = broker->Request(bkrDB_Query, {Variant("Select " + expression + " as Answer")});
    auto rows = result.as<ado::Recordset>();
    EXPECT_TRUE(rows) << expression;
    if (!rows || rows->Eof()) return {};
    return rows->Fields(0).Value();
  }
};

TEST_P(DialectTest, DateArithmetic) {
  OpenDatabase();
  const Dialect& dialect = Dialect::For(GetParam());
  const std::string day = "CAST('2024-03-05' AS " + std::string(GetParam() == ado::Backend::SQLite ? "TEXT" : "timestamp") + ")";
  const std::string evening =
      "CAST('2024-03-07 23:59:59' AS " + std::string(GetParam() == ado::Backend::SQLite ? "TEXT" : "timestamp") + ")";
  struct Case {
    std::string expression;
    double expected;
  } cases[] = {
      {dialect.DaysBetween(day, evening), 2},
      {dialect.DaysBetween(evening, day), -2},
      {dialect.DatePart("year", day), 2024},
      {dialect.DatePart("month", day), 3},
      {dialect.DatePart("day", evening), 7},
      {dialect.DaysBetween(day, dialect.AddDays(day, "63")), 63},
      {dialect.DaysBetween(dialect.DateOnly(evening), day), -2},
  };
  for (const Case& c : cases) EXPECT_EQ(Val(Eval(c.expression)), c.expected) << c.expression;
  EXPECT_TRUE(Eval(dialect.AddDays("NULL", "3")).isNull());
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_P(DialectTest, MinutesBetweenCountsMinuteBoundaries) {
  OpenDatabase();
  const Dialect& dialect = Dialect::For(GetParam());
  const std::string type = GetParam() == ado::Backend::SQLite ? "TEXT" : "timestamp";
  const auto at = [&](const char* text) { return "CAST('" + std::string(text) + "' AS " + type + ")"; };
  struct Case {
    const char* from;
    const char* to;
    double minutes;
  } cases[] = {
      {"1899-12-30 09:00:00", "1899-12-30 11:00:00", 120},   // times of day on day 0
      {"1899-12-30 09:00:59", "1899-12-30 11:00:00", 120},   // seconds do not count
      {"1899-12-30 09:00:00", "1899-12-30 10:59:59", 119},   // a second before the minute
      {"1899-12-30 11:00:00", "1899-12-30 09:00:00", -120},  // the second time earlier
      {"1899-12-30 00:00:00", "1899-12-30 23:59:00", 1439},
      {"2024-03-05 23:50:00", "2024-03-06 00:10:00", 20},    // across midnight
      {"2024-03-06 00:10:00", "2024-03-05 23:50:00", -20},
      {"1969-12-31 23:59:30", "1970-01-01 00:00:10", 1},     // either side of 1970
  };
  for (const Case& c : cases)
    EXPECT_EQ(Val(Eval(dialect.MinutesBetween(at(c.from), at(c.to)))), c.minutes) << c.from << " to " << c.to;
  EXPECT_TRUE(Eval(dialect.MinutesBetween("CAST(NULL AS " + type + ")", at("1899-12-30 09:00:00"))).isNull());
  EXPECT_TRUE(boxes.boxes().empty());
}

TEST_P(DialectTest, ANumberListParameterAnswersEachOfItsNumbers) {
  OpenDatabase();
  const Dialect& dialect = Dialect::For(GetParam());
  auto connection = LibraryState::Current().RequireConnection();
  connection->Execute("create table numbers (n int)");
  std::vector<int32_t> many(20000);
  for (size_t i = 0; i < many.size(); ++i) many[i] = static_cast<int32_t>(i * 3) - 7;
  const std::vector<std::vector<int32_t>> lists = {{}, {7}, {-2147483647 - 1, 0, 2147483647}, {4, 4, 1}, many};
  for (const std::vector<int32_t>& list : lists) {
    connection->Execute("delete from numbers");
    const tw::Variant values[] = {Variant(dialect.NumberList(list))};
    const int64_t added = connection->provider().executePrepared(
        "insert into numbers (n) select ids.value from " + dialect.NumbersFromParameter("ids"), values);
    EXPECT_EQ(added, static_cast<int64_t>(list.size()));
    double sum = 0;
    for (int32_t n : list) sum += n;
    EXPECT_EQ(Val(Eval("count(*) from numbers")), static_cast<double>(list.size()));
    if (!list.empty()) EXPECT_EQ(Val(Eval("sum(n) from numbers")), sum) << list.size() << " numbers";
  }
  EXPECT_TRUE(boxes.boxes().empty());
}

TARNWICK_BROKER_BACKENDS(DialectTest);

}  // namespace
}  // namespace tw::test
