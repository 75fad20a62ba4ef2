// Close Date and Change Date under each date format an agency may choose: the date prompt
// answers in the system's short date form, which is what is read back, stored as the opened
// day and made the payment date, whatever the agency shows its dates in.
#include <string>

#include <QAction>
#include <QApplication>
#include <QInputDialog>

#include <gtest/gtest.h>

#include "common/MessageBox.h"
#include "desktop/shell/core/BusinessDay.h"
#include "desktop/shell/core/Registry.h"
#include "desktop/shell/tests/RecordingModeForm.h"
#include "testsupport/PacedKeys.h"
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

// Change Date, and the supervisor password typed on into its box as it opens, then Tab and
// Space typed on to press OK: they come before the box could be read and are held back, and the
// Space is not turned into a blank in the password; the clerk's Enter after a look takes the
// password (an agency's own, zq, typed with Shift held: the tests' keys type no capitals) and the
// date prompt opens.
TEST_F(BusinessDayPromptTest, ThePasswordTypedOnWithTabThenSpaceIsThePasswordTyped) {
  main->SetupMenu(QStringLiteral("Login"), true);
  Globals().DateFormat = "";
  Globals().PaymentDate = DateSerial(2004, 9, 3);
  SetRegValue(HKEY_LOCAL_MACHINE, kBusinessDayKey, "SupervisorPassword", "zq");
  QAction* changeDate = main->findChild<QAction*>(QStringLiteral("mnuPGChangeDate"));
  ASSERT_NE(changeDate, nullptr);
  ScriptedUser user{{"the supervisor password.", AnsweredByKeys}, {"", QDate(2004, 9, 8)}};
  PacedKeys clerk;
  // The clerk's command (Alt+P, D) as the key that opens the box.
  std::vector<PacedKeys::Step> steps{
      {"Change Date", [](qint64) { return true; }, [changeDate] { changeDate->trigger(); }, 10000, true, 0}};
  for (const char* key : {"Shift+Z", "Shift+Q", "Tab", "Space"}) steps.push_back(clerk.Key(QString::fromLatin1(key), 150));
  QString waiting;
  steps.push_back({"the clerk looks", [](qint64 msecs) { return msecs >= 50; },
                   [&] {
                     if (auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget()))
                       waiting = box->textValue();
                   },
                   10000});
  steps.push_back(clerk.Key(QStringLiteral("Enter"), 0));
  steps.push_back({"the day is changed", [](qint64) { return Globals().PaymentDate == DateSerial(2004, 9, 8); }, {},
                   10000});
  EXPECT_EQ(clerk.Play(std::move(steps)), "");
  EXPECT_EQ(waiting.toStdString(), "zq") << "the password when the keys typed on had come";
  EXPECT_EQ(user.texts().size(), 2u) << "the date prompt";
}

}  // namespace
}  // namespace tw::test
