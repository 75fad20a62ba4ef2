// Tests of the settings object.
#include <gtest/gtest.h>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "desktop/shell/core/clsGlobals.h"
#include "desktop/shell/core/tests/ShellCoreEnvironment.h"

namespace tw {
namespace {

// Each test starts from a released settings object with the default locale and a fixed clock.
class clsGlobalsTest : public test::ShellCoreEnvironment {};

// Globals() answers the same object on every call. ReleaseGlobals discards it, so the next call
// builds a new one with empty defaults, which is why UserID is "" again.
TEST_F(clsGlobalsTest, ANewObjectIsEmptyAndOnePerProcess) {
  clsGlobals& g = Globals();
  EXPECT_EQ(&g, &Globals());
  EXPECT_EQ(g.RunDate, 0);
  EXPECT_EQ(g.PaymentDate, 0);
  EXPECT_EQ(g.UserID, "");
  EXPECT_FALSE(g.ShowToolTips);
  EXPECT_FALSE(g.NewFont.has_value());
  EXPECT_EQ(g.UserLevel, eUserHandheld);
  g.UserID = "B12";
  ReleaseGlobals();
  EXPECT_EQ(Globals().UserID, "");
}

// Setup trims the user ID, so "  B12  " becomes "B12". An empty connection string keeps the one
// already held; a non-empty one replaces it.
TEST_F(clsGlobalsTest, SetupTakesTheUserAndKeepsAConnectionStringWhenGivenNone) {
  clsGlobals& g = Globals();
  g.Setup("", "Provider=SQLite;Data Source=a.db");
  EXPECT_EQ(g.ConnectionString, "Provider=SQLite;Data Source=a.db");
  g.Setup("  B12  ", "");
  EXPECT_EQ(g.UserID, "B12");
  EXPECT_EQ(g.ConnectionString, "Provider=SQLite;Data Source=a.db");
  g.Setup("B12", "Provider=SQLite;Data Source=b.db");
  EXPECT_EQ(g.ConnectionString, "Provider=SQLite;Data Source=b.db");
}

// Each row runs Setup under a different DateFormat. The fixture's clock is fixed at an afternoon,
// so the expected dates prove that the time of day is dropped.
TEST_F(clsGlobalsTest, SetupDatesAreTodayWithoutTimeInEveryFormat) {
  struct Row {
    const char* format;
    const char* formatted;
  } rows[] = {
      {"", " 9/3/2004"},             // before the login: the short date
      {"mm/dd/yyyy", " 09/03/2004"},  // the agency's format
      {"mmmm d", " September 3"},    // cannot be read back; today all the same
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.format);
    clsGlobals& g = Globals();
    g.DateFormat = row.format;
    // Set to 1 beforehand so the checks show that Setup overwrites these dates rather than filling
    // only empty ones.
    g.PaymentDate = g.AsOfDate = 1;
    g.Setup("B12", "");
    // RunDateFormatted starts with a blank before the formatted date. An empty format gives the
    // locale's short date.
    EXPECT_EQ(g.RunDateFormatted, row.formatted);
    EXPECT_EQ(g.RunDate, DateSerial(2004, 9, 3));
    EXPECT_EQ(g.PaymentDate, DateSerial(2004, 9, 3));
    EXPECT_EQ(g.AsOfDate, DateSerial(2004, 9, 3));
  }
}

}  // namespace
}  // namespace tw
