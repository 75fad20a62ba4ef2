// The date forms each backend's dialect writes, run on that backend.
#include <gtest/gtest.h>

#include "broker/Dialect.h"
#include "testsupport/BrokerFixture.h"
#include "common/Requests.h"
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

TARNWICK_BROKER_BACKENDS(DialectTest);

}  // namespace
}  // namespace tw::test
