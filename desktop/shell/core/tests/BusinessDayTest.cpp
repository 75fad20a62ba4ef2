// Tests of the business day: closing, restarts, the supervisor's change and their checks.
#include <string>

#include <gtest/gtest.h>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Error.h"
#include "common/Variant.h"
#include "desktop/shell/core/BusinessDay.h"
#include "desktop/shell/core/FormatHelpers.h"
#include "desktop/shell/core/Registry.h"
#include "desktop/shell/core/clsGlobals.h"
#include "desktop/shell/core/tests/ShellCoreEnvironment.h"
#include "platform/settings/Settings.h"

namespace tw {
namespace {

// Each test starts on the environment's clock, which Start shows to be Friday 9/3/2004, with an
// empty machine hive.
class BusinessDayTest : public test::ShellCoreEnvironment {
 protected:
  // A program instance starting: a new settings object set up, then the business day.
  static clsGlobals& Start() {
    // Dropping the settings object first makes each Start behave like a fresh process, so every
    // date comes from Setup and the stored business day.
    ReleaseGlobals();
    Globals().Setup("", "");
    LoadBusinessDay();
    return Globals();
  }
  static std::string Stored(const char* name) {
    // Reads the text exactly as stored under the business-day key of the machine hive, including
    // any leading blank.
    return GetRegValue(HKEY_LOCAL_MACHINE, kBusinessDayKey, name);
  }
  static bool NothingStored() { return !MachineStore().KeyExists(kBusinessDayKey); }
};

// The proposal skips weekends and ignores the time of day. Example: Friday 3:00 PM proposes Monday
// 9/6, and Saturday and Sunday also propose Monday 9/6.
TEST_F(BusinessDayTest, TheProposalIsTheNextWeekday) {
  struct Row {
    const char* from;
    double payment;
    double proposal;
  } rows[] = {
      {"Thursday", DateSerial(2004, 9, 2), DateSerial(2004, 9, 3)},
      {"Friday", DateSerial(2004, 9, 3), DateSerial(2004, 9, 6)},
      {"Saturday", DateSerial(2004, 9, 4), DateSerial(2004, 9, 6)},
      {"Sunday", DateSerial(2004, 9, 5), DateSerial(2004, 9, 6)},
      {"Monday", DateSerial(2004, 9, 6), DateSerial(2004, 9, 7)},
      {"Friday afternoon", DateSerial(2004, 9, 3) + TimeSerial(15, 0, 0), DateSerial(2004, 9, 6)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.from);
    EXPECT_EQ(ProposeNextBusinessDay(row.payment), row.proposal);
  }
  Start();
  // Single-digit months carry a leading blank. The change screen starts at the current payment
  // date, 9/3.
  EXPECT_EQ(ProposedCloseText(), " 9/6/2004");
  EXPECT_EQ(ChangeDateStartText(), " 9/3/2004");
}

// The window is seven days either side of the computer date, inclusive. Example: +7.9 days falls
// on 9/10 and is accepted, and -6.5 days falls on 8/27 and is accepted, while ±8 days are refused.
TEST_F(BusinessDayTest, DatesWithinAWeekOfTheComputerDateAreAccepted) {
  Start();
  const double today = DateSerial(2004, 9, 3);
  const std::string refusal = "New date must be within a week of computer date ( 9/3/2004)";
  struct Row {
    double date;
    bool accepted;
  } rows[] = {{today, true},     {today + 7, true},  {today - 7, true},        {today + 8, false},
              {today - 8, false}, {today + 7.9, true}, {today - 7 + 0.5, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(IsoDateTime(row.date));
    EXPECT_EQ(WithinAWeekOfComputerDate(row.date), row.accepted);
    // The m/d/yyyy text drops the time of day, so the check sees whole dates. Accepted rows move
    // the payment date, but the window is measured from the computer date, so the order of rows
    // does not matter.
    const std::string text = FormatDate(row.date, "m/d/yyyy");
    BusinessDayResult change = ChangeBusinessDate(text);
    EXPECT_EQ(change.kind, row.accepted ? BusinessDayResult::Applied : BusinessDayResult::OutOfRange);
    EXPECT_EQ(change.message, row.accepted ? "" : refusal);
    BusinessDayResult close = CloseBusinessDay(text);
    EXPECT_EQ(close.kind, row.accepted ? BusinessDayResult::Applied : BusinessDayResult::OutOfRange);
    EXPECT_EQ(close.message, row.accepted ? "" : refusal);
  }
}

TEST_F(BusinessDayTest, AClosedDayHoldsUntilTheCalendarDayChanges) {
  clsGlobals& g = Start();
  EXPECT_EQ(g.PaymentDate, DateSerial(2004, 9, 3));
  // A single blank, not an empty text, marks a day that is not closed.
  EXPECT_EQ(Stored("Closed"), " ");  // an open day keeps both values empty
  EXPECT_EQ(Stored("Opened"), " ");

  BusinessDayResult result = CloseBusinessDay(ProposedCloseText());
  EXPECT_EQ(result.kind, BusinessDayResult::Applied);
  EXPECT_EQ(g.PaymentDate, DateSerial(2004, 9, 6));
  // Closed holds the run date with no leading blank, while Opened holds the chosen text as the
  // prompt gave it.
  EXPECT_EQ(Stored("Closed"), "9/3/2004");
  EXPECT_EQ(Stored("Opened"), " 9/6/2004");

  SetNow(2004, 9, 3, 22, 0);  // restart the same evening
  EXPECT_EQ(Start().PaymentDate, DateSerial(2004, 9, 6));
  EXPECT_EQ(Stored("Closed"), "9/3/2004");

  // The stored close belongs to 9/3, so a run on 9/4 reopens at its own run date and blanks both
  // values.
  SetNow(2004, 9, 4, 8, 0);  // restart the next morning
  EXPECT_EQ(Start().PaymentDate, DateSerial(2004, 9, 4));
  EXPECT_EQ(Stored("Closed"), " ");
  EXPECT_EQ(Stored("Opened"), " ");
}

TEST_F(BusinessDayTest, ClosingAgainProposesTheDayAfterTheCurrentPaymentDate) {
  clsGlobals& g = Start();
  CloseBusinessDay(ProposedCloseText());
  // A second close proposes the weekday after the current payment date (Monday 9/6 → Tuesday 9/7),
  // not after the calendar date.
  EXPECT_EQ(ProposedCloseText(), " 9/7/2004");
  CloseBusinessDay(ProposedCloseText());
  EXPECT_EQ(g.PaymentDate, DateSerial(2004, 9, 7));
  EXPECT_EQ(Stored("Opened"), " 9/7/2004");
}

TEST_F(BusinessDayTest, ACloseByAnInstanceStartedYesterdayReopensAtRestart) {
  SetNow(2004, 9, 2, 16, 0);
  Start();
  SetNow(2004, 9, 3, 0, 30);  // still running past midnight
  CloseBusinessDay(ProposedCloseText());
  // Closed records the instance's run date (9/2), not the clock at the close. The restart on 9/3
  // therefore sees another day's close and reopens.
  EXPECT_EQ(Stored("Closed"), "9/2/2004");
  EXPECT_EQ(Globals().PaymentDate, DateSerial(2004, 9, 3));
  EXPECT_EQ(Start().PaymentDate, DateSerial(2004, 9, 3));
  EXPECT_EQ(Stored("Closed"), " ");
}

TEST_F(BusinessDayTest, StoredValuesThatAreNoDatesCountAsOpen) {
  struct Row {
    const char* what;
    const char* closed;
    const char* opened;
    double payment;
    bool cleared;
  } rows[] = {
      {"blank", " ", " 9/6/2004", DateSerial(2004, 9, 3), true},
      {"empty", "", " 9/6/2004", DateSerial(2004, 9, 3), true},
      {"not a date", "closed", " 9/6/2004", DateSerial(2004, 9, 3), true},
      {"other day", "9/2/2004", " 9/6/2004", DateSerial(2004, 9, 3), true},
      {"today, opened no date", " 9/3/2004", "soon", DateSerial(2004, 9, 3), false},
      {"today", "9/3/2004", "9/7/2004", DateSerial(2004, 9, 7), false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The values are written straight to the store before each Start, so every row begins from
    // exactly these two texts.
    MachineStore().SetValue(kBusinessDayKey, "Closed", row.closed);
    MachineStore().SetValue(kBusinessDayKey, "Opened", row.opened);
    EXPECT_EQ(Start().PaymentDate, row.payment);
    EXPECT_EQ(Stored("Opened"), row.cleared ? " " : row.opened);
  }
}

TEST_F(BusinessDayTest, RefusedChoicesChangeNothing) {
  clsGlobals& g = Start();
  CloseBusinessDay(ProposedCloseText());
  struct Row {
    const char* text;
    BusinessDayResult::Kind kind;
    const char* message;
  } rows[] = {
      {"", BusinessDayResult::Blank, ""},
      {"   ", BusinessDayResult::Blank, ""},
      {"13/45/2004", BusinessDayResult::NotADate, "13/45/2004 is not a valid date"},
      {"next week", BusinessDayResult::NotADate, "next week is not a valid date"},
      {"9/30/2004", BusinessDayResult::OutOfRange,
       "New date must be within a week of computer date ( 9/3/2004)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // Both operations must refuse alike and leave the payment date and the stored values from the
    // earlier close untouched.
    for (auto operation : {&CloseBusinessDay, &ChangeBusinessDate}) {
      BusinessDayResult result = operation(row.text);
      EXPECT_EQ(result.kind, row.kind);
      EXPECT_EQ(result.message, row.message);
      EXPECT_EQ(g.PaymentDate, DateSerial(2004, 9, 6));
      EXPECT_EQ(Stored("Closed"), "9/3/2004");
      EXPECT_EQ(Stored("Opened"), " 9/6/2004");
    }
  }
}

TEST_F(BusinessDayTest, AClosedDayHoldsAfterARestartWhateverTheAgencysDateFormat) {
  for (const char* format : {"dd/mm/yyyy", "Medium Date", "Long Date", "yyyy-mm-dd"}) {
    SCOPED_TRACE(format);
    clsGlobals& g = Start();
    g.DateFormat = format;  // as the login sets it from the agency's settings
    // The formatted run date is recomputed, as the login would do after setting the format. Closed
    // and the restart's comparison must not depend on it.
    g.RunDateFormatted = FormatDate(tw::Variant::Date(g.RunDate));
    ASSERT_EQ(CloseBusinessDay("9/6/2004").kind, BusinessDayResult::Applied);
    EXPECT_EQ(Stored("Closed"), "9/3/2004");
    EXPECT_EQ(Start().PaymentDate, DateSerial(2004, 9, 6));  // the same day's restart
    // Reopens the day, so the next format's Start begins again at the run date.
    ChangeBusinessDate("9/3/2004");
  }
}

TEST_F(BusinessDayTest, TheSupervisorsChangeReopensTheDay) {
  clsGlobals& g = Start();
  CloseBusinessDay(ProposedCloseText());
  EXPECT_EQ(ChangeBusinessDate("9/1/2004").kind, BusinessDayResult::Applied);
  EXPECT_EQ(g.PaymentDate, DateSerial(2004, 9, 1));
  EXPECT_EQ(Stored("Closed"), " ");
  EXPECT_EQ(Stored("Opened"), " ");
  EXPECT_EQ(Start().PaymentDate, DateSerial(2004, 9, 3));  // a restart uses the run date
}

TEST_F(BusinessDayTest, ThePaymentDateCarriesNoTime) {
  clsGlobals& g = Start();
  EXPECT_EQ(CloseBusinessDay("9/6/2004 3:15 PM").kind, BusinessDayResult::Applied);
  EXPECT_EQ(g.PaymentDate, DateSerial(2004, 9, 6));
  EXPECT_EQ(Stored("Opened"), "9/6/2004 3:15 PM");  // kept as the prompt returned it
  EXPECT_EQ(ChangeBusinessDate("2004-09-07 10:00:00").kind, BusinessDayResult::Applied);
  EXPECT_EQ(g.PaymentDate, DateSerial(2004, 9, 7));
}

TEST_F(BusinessDayTest, AFailedWriteIsReportedAndChangesNothing) {
  clsGlobals& g = Start();
  // From here on, writes to the machine hive fail. Both the close and the change raise before they
  // move the payment date.
  BreakMachineStore();
  EXPECT_THROW(CloseBusinessDay(ProposedCloseText()), Error);
  EXPECT_EQ(g.PaymentDate, DateSerial(2004, 9, 3));
  EXPECT_THROW(ChangeBusinessDate("9/1/2004"), Error);
  EXPECT_EQ(g.PaymentDate, DateSerial(2004, 9, 3));
  // The load's own write is not reported: the day is today's and the program goes on.
  EXPECT_NO_THROW(Start());
  EXPECT_EQ(Globals().PaymentDate, DateSerial(2004, 9, 3));
}

// The built-in answer holds only while no SupervisorPassword is stored. Matching is case-sensitive
// and trims nothing.
TEST_F(BusinessDayTest, TheSupervisorPasswordMatchesExactly) {
  struct Row {
    const char* answer;
    bool accepted;
  } rows[] = {{"ZQ", true}, {"zq", false}, {"", false}, {"ZQ ", false}, {"Z", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.answer);
    EXPECT_EQ(IsSupervisorPassword(row.answer), row.accepted);
  }
  // Once a password is stored, only that password is accepted.
  SetRegValue(HKEY_LOCAL_MACHINE, kBusinessDayKey, "SupervisorPassword", "Kx7");
  EXPECT_TRUE(IsSupervisorPassword("Kx7"));
  EXPECT_FALSE(IsSupervisorPassword("ZQ"));
}

}  // namespace
}  // namespace tw
