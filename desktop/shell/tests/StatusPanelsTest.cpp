// The status bar's date and time panels: one form each, the system's short date and short
// time, from one second to the next and whatever formats the agency shows its data in.
#include <QLabel>

#include <gtest/gtest.h>

#include "desktop/shell/core/tests/ShellCoreEnvironment.h"
#include "desktop/shell/frmMain.h"

namespace tw::test {
namespace {

using StatusPanelsTest = ShellCoreEnvironment;

TEST_F(StatusPanelsTest, DateAndTimeKeepOneFormWithoutALeadingBlank) {
  const struct {
    int month, day, hour, minute, second;
    const char* agencyDate;
    const char* agencyTime;
    const char* date;
    const char* time;
  } cases[] = {
      {9, 3, 19, 8, 0, "", "", "9/3/2004", "7:08 PM"},
      {9, 3, 19, 8, 37, "", "", "9/3/2004", "7:08 PM"},  // seconds change nothing
      {12, 24, 9, 5, 59, "", "", "12/24/2004", "9:05 AM"},
      {1, 2, 0, 0, 1, "Long Date", "hh:mm", "1/2/2004", "12:00 AM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.month << "/" << c.day << " " << c.hour << ":" << c.minute << ":" << c.second);
    Globals().DateFormat = c.agencyDate;
    Globals().TimeFormat = c.agencyTime;
    Clock::Set(DateSerial(2004, c.month, c.day) + TimeSerial(c.hour, c.minute, c.second));
    frmMain main;
    EXPECT_EQ(main.findChild<QLabel*>(QStringLiteral("Panel2"))->text().toStdString(), c.date);
    EXPECT_EQ(main.findChild<QLabel*>(QStringLiteral("Panel3"))->text().toStdString(), c.time);
  }
}

}  // namespace
}  // namespace tw::test
