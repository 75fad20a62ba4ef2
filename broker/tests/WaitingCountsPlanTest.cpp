// The process screen's waiting counts and the plate lists' reads find what they count through
// the citation indexes made for them, from the index alone: without them each count reads
// every citation, and the plate groups are sorted besides. SQLite plans without statistics,
// so its plan here is its plan on a city's database; PostgreSQL plans by its statistics, and
// what it makes of a million citations is measured in bench/ProcessCountsBench.cpp.
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "broker/CitationSql.h"
#include "broker/PlateSql.h"
#include "common/DateTime.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "broker/tests/PlanTest.h"

namespace tw {
namespace {

class WaitingCountsPlanTest : public test::PlanTest {};

TEST_P(WaitingCountsPlanTest, TheCountsAndThePlateGroupsReadOnlyTheirIndexes) {
  if (Pg()) GTEST_SKIP() << "PostgreSQL plans an empty table by its statistics, not as it plans a city's";
  struct Case {
    const char* what;
    std::string sql;
    const char* index;
  };
  const Case cases[] = {
      {"DMV query", StatusDaysCountSql(1, 14), "citationcitdatestatus"},
      {"notice letters", StatusDaysCountSql(4, 0), "citationcitdatestatus"},
      {"court requests", CrcReadyCountSql(DateSerial(2024, 6, 30), 60), "citationcitdatestatus"},
      {"boot count", BootCandidatesCountSql(), "citationtagopen"},
      {"suspension count", SuspendCandidatesCountSql(), "citationtagopen"},
      {"boot list", BootCandidatesSql(false), "citationtagopen"},
      {"suspension list", SuspendCandidatesSql(false), "citationtagopen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ": " + c.sql);
    const std::string plan = Plan(c.sql);
    EXPECT_NE(plan.find("covering index " + std::string(c.index)), std::string::npos) << plan;
    EXPECT_EQ(plan.find("temp b-tree"), std::string::npos) << plan;
  }
}

TARNWICK_BROKER_BACKENDS(WaitingCountsPlanTest);

}  // namespace
}  // namespace tw
