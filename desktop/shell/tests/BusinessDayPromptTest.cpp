// Close Date and Change Date under each date format an agency may choose: the date prompt
// answers in the system's short date form, which is what is read back, stored as the opened
// day and made the payment date, whatever the agency shows its dates in.
#include <string>

#include <QAction>

#include <gtest/gtest.h>

#include "common/MessageBox.h"
#include "desktop/shell/core/BusinessDay.h"
#include "desktop/shell/core/Registry.h"
#include "desktop/shell/tests/RecordingModeForm.h"
#include "testsupport/ScriptedUser.h"

namespace tw::test {
namespace {

// The agency's date formats (configuration list 109, element 1) the business day must take.
constexpr const char* kAgencyDateFormats[] = {"",          "Short Date", "Medium Date", "Long Date",
                                              "dd/mm/yyyy", "yyyy-mm-dd", "mmmm d, yyyy", "d-mmm-yyyy"};

using BusinessDayPromptTest = MainWindowFixture;

std::string Stored(const char* value) { return GetRegValue(HKEY_LOCAL_MACHINE, kBusinessDayKey, value); }

TEST_F(BusinessDayPromptTest, EveryAgencyDateFormatClosesAndChangesTheDay) {
  main->SetupMenu(QStringLiteral("Login"), true);
  auto Item = [this](const char* name) { return main->findChild<QAction*>(QString::fromLatin1(name)); };
  for (const char* format : kAgencyDateFormats) {
    SCOPED_TRACE(format);
    Globals().DateFormat = format;
    Globals().PaymentDate = DateSerial(2004, 9, 3);  // a Friday, the computer's date
    {
      // An unscripted box ("... is not a valid date", "New date must be within a week")
      // fails the test.
      ScriptedUser user{{"Close Business Day", vbOK}, {"", QDate(2004, 9, 6)}};
      Item("mnuPGCloseDate")->trigger();
      EXPECT_EQ(user.shown(1).value, "2004-09-06");  // the Monday is proposed
    }
    EXPECT_EQ(Globals().PaymentDate, DateSerial(2004, 9, 6));
    EXPECT_EQ(Stored("Opened"), "9/6/2004");

    {
      ScriptedUser user{{"the supervisor password.", "ZQ"}, {"", QDate(2004, 9, 8)}};
      Item("mnuPGChangeDate")->trigger();
      EXPECT_EQ(user.shown(1).value, "2004-09-06");  // starts on the payment date
    }
    EXPECT_EQ(Globals().PaymentDate, DateSerial(2004, 9, 8));
    EXPECT_EQ(Stored("Opened"), " ");  // the day is open again
  }
}

}  // namespace
}  // namespace tw::test
