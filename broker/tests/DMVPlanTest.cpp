// The classification of the DMV response staging rows finds the citations it compares by
// book and number and by plate through the citation indexes, on both backends: without
// them every staging row would scan the citation table.
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "broker/DMVSql.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "broker/tests/PlanTest.h"

namespace tw {
namespace {

class DMVPlanTest : public test::PlanTest {};

TEST_P(DMVPlanTest, ClassificationLooksUpCitationsThroughTheirIndexes) {
  // The fixture's tables are empty: PostgreSQL would scan them whatever indexes there are.
  if (Pg()) direct->Execute("SET enable_seqscan = off");
  const std::vector<std::string> statements = DMVValidateSql();
  ASSERT_EQ(statements.size(), 9u);
  // The index each statement's citation look-up goes through; none for the codes decided
  // by the staging row alone.
  const char* const expected[] = {nullptr,        "citationbook", "citationbook", "citationbook", "citationbook",
                                  "citationbook", "citationtag",  "citationtag",  nullptr};
  std::string all;
  for (size_t i = 0; i < statements.size(); ++i) {
    SCOPED_TRACE(statements[i]);
    const std::string plan = Plan(statements[i]);
    all += plan;
    if (expected[i]) EXPECT_NE(plan.find(expected[i]), std::string::npos) << plan;
    EXPECT_EQ(plan.find("scan citation"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("seq scan on citation"), std::string::npos) << plan;
  }
  // PostgreSQL may drive the plate comparisons from the waiting citations; it then finds
  // their staging rows by plate. SQLite always walks the unclassified staging rows.
  if (Pg()) EXPECT_NE(all.find("dmvresponsetag"), std::string::npos) << all;
  if (Pg()) direct->Execute("RESET enable_seqscan");
}

TARNWICK_BROKER_BACKENDS(DMVPlanTest);

}  // namespace
}  // namespace tw
