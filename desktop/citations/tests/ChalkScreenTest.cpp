// The chalk inquiry on a few chalk marks: the criteria as one table, the time column's
// pattern, the find state and the no-match message.
#include <functional>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/MessageBox.h"
#include "desktop/citations/frmOPeChalk.h"
#include "desktop/citations/tests/CitationFixture.h"
#include "desktop/citations/tests/ScreenControls.h"

namespace tw::test {
namespace {

// Leading spaces are trimmed. A single digit has no hour, and both zero and empty show only the
// colon.
TEST(HourMinuteTextTest, TheLastTwoDigitsFollowTheColon) {
  const struct {
    const char* number;
    const char* shown;
  } cases[] = {{"930", "9:30"}, {"1405", "14:05"}, {"  2359", "23:59"}, {"5", ":5"}, {"0", ":"}, {"", ":"}};
  for (const auto& c : cases) EXPECT_EQ(HourMinuteText(QString::fromLatin1(c.number)), c.shown) << c.number;
}

// Times are seeded as times of day on the 1899-12-30 base date. The screen must show them as hours
// and minutes.
class ChalkScreenTest : public CitationFixture {
 public:
  // Two marks fall on 9/1/2004 and one on 8/20/2004. The tags XAB12 and ZAB both contain "AB", and
  // only ZAB has a "Z".
  void Seed() {
    const char* marks[] = {
        "'2004-09-01', '1899-12-30 09:30:00', 'XAB12', 3",
        "'2004-09-01', '1899-12-30 14:05:00', 'QQQ7', 1",
        "'2004-08-20', '1899-12-30 08:00:00', 'ZAB', 2",
    };
    for (const char* mark : marks)
      Exec(std::string("insert into echalk (EncounterDate, EncounterTime, Tag, StemPos) values (") + mark + ")");
  }
  // The chalk inquiry is mode 21.
  frmOPeChalk* Chalk() const { return Screen<frmOPeChalk>(21); }
  template <class T>
  T* Find(const char* name, int index = -1) const {
    return FindControl<T>(Chalk(), name, index);
  }
  QLineEdit* Text(const char* name) const { return Find<QLineEdit>(name); }
  QTreeWidget* Marks() const { return Find<QTreeWidget>("lveChalk"); }
  // The listed marks as "tag time".
  std::vector<std::string> Listed() const {
    std::vector<std::string> rows;
    for (int i = 0; i < Marks()->topLevelItemCount(); ++i)
      rows.push_back((Marks()->topLevelItem(i)->text(0).trimmed() + " " + Marks()->topLevelItem(i)->text(2).trimmed())
                         .toStdString());
    return rows;
  }
};

// Each case starts from New, so no criterion carries into the next case. The listed rows are
// compared in the exact order the screen shows them.
TEST_P(ChalkScreenTest, TheCriteriaNarrowTheMarksAndTimesShowAsHoursAndMinutes) {
  Seed();
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserInquiry));
  ASSERT_TRUE(ChangeMode(21));
  // With no criteria typed yet, Find and New are both off on first entry.
  EXPECT_FALSE(CommandOn("Find"));
  EXPECT_FALSE(CommandOn("New"));
  using S = ChalkScreenTest;
  const struct Case {
    const char* name;
    std::function<void(S&)> fill;
    std::vector<std::string> listed;
  } cases[] = {
      {"a tag fragment matches anywhere", [](S& t) { t.Text("cTag")->setText("AB"); }, {"ZAB 8:00", "XAB12 9:30"}},
      {"only From: searches that one day",
       [](S& t) {
         // Index 2 is "Other", the only option that switches on the date boxes before From is
         // typed.
         t.Find<QRadioButton>("optEncounteredDate", 2)->click();
         t.Text("dEncounteredFrom")->setText("9/1/2004");
       },
       {"XAB12 9:30", "QQQ7 14:05"}},
      {"a range and a tag", [](S& t) {
         // New switched the options off but left the boxes enabled, so From and Thru can still be
         // typed here without clicking "Other".
         t.Text("dEncounteredFrom")->setText("8/1/2004");
         t.Text("dEncounteredThru")->setText("8/31/2004");
         t.Text("cTag")->setText("Z");
       },
       {"ZAB 8:00"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chalk()->NotifyMenu(QStringLiteral("New"));
    c.fill(*this);
    EXPECT_TRUE(CommandOn("Find"));
    Chalk()->NotifyMenu(QStringLiteral("Find"));
    EXPECT_EQ(Listed(), c.listed);
    // An empty user queue means no message was shown.
    EXPECT_EQ(user.size(), 0u);
    EXPECT_TRUE(CommandOn("Next"));
  }
  // After the last case its criteria remain on the screen.
  EXPECT_EQ(Text("dEncounteredThru")->text(), "8/31/2004");

  // Leaving and coming back keeps the criteria and empties the list.
  ASSERT_TRUE(ChangeMode(3));
  // Returning to mode 21 from mode 3 goes through SetupModeData.
  ASSERT_TRUE(ChangeMode(21));
  EXPECT_EQ(Text("cTag")->text(), "Z");
  EXPECT_EQ(Marks()->topLevelItemCount(), 0);
  // Find is on again because the kept tag "Z" is judged on entry.
  EXPECT_TRUE(CommandOn("Find"));
}

TEST_P(ChalkScreenTest, FindIsOffWithoutCriteriaAndASearchWithoutRowsSaysSo) {
  Seed();
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserInquiry));
  ASSERT_TRUE(ChangeMode(21));
  const struct {
    const char* box;
    const char* text;
    bool find;
  } states[] = {{"dEncounteredFrom", "9/1", false}, {"dEncounteredFrom", "9/1/", true}, {"dEncounteredFrom", "", false},
                {"dEncounteredThru", "9/1/", true},  {"dEncounteredThru", "", false},    {"cTag", "X", true},
                {"cTag", "", false}};
  // The states are set one after another, and each box is emptied before the next box is tried, so
  // each result depends on that one box alone.
  for (const auto& s : states) {
    Text(s.box)->setText(QString::fromLatin1(s.text));
    EXPECT_EQ(CommandOn("Find"), s.find) << s.box << " " << s.text;
  }
  // No seeded tag contains "NOSUCH", so the request succeeds with no rows.
  Text("cTag")->setText("NOSUCH");
  // The no-match message is expected next and is answered with OK.
  user.Then({"No eChalk matches all of the specified search criteria.", vbOK});
  Chalk()->NotifyMenu(QStringLiteral("Find"));
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(user.shown(0).title, "Find eChalk");
  EXPECT_EQ(user.shown(0).icon, vbInformation);
  // An empty list leaves Next and Open off.
  EXPECT_FALSE(CommandOn("Next"));
  EXPECT_FALSE(CommandOn("Open"));
}

// The clock is fixed at 9:00 on 3/10/2005 so the option ranges have known dates.
TEST_P(ChalkScreenTest, DateOptionsWriteTheRangeWithoutBlanks) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserInquiry));
  ASSERT_TRUE(ChangeMode(21));
  Clock::Set(DateSerial(2005, 3, 10) + TimeSerial(9, 0, 0));
  Find<QRadioButton>("optEncounteredDate", 0)->click();
  EXPECT_EQ(Text("dEncounteredFrom")->text(), "3/4/2005");
  EXPECT_EQ(Text("dEncounteredThru")->text(), "3/10/2005");
  EXPECT_FALSE(Text("dEncounteredFrom")->isEnabled());
  Find<QRadioButton>("optEncounteredDate", 1)->click();
  // Thirty days back from 3/10/2005 crosses February's 28 days to 2/8/2005.
  EXPECT_EQ(Text("dEncounteredFrom")->text(), "2/8/2005");
  Find<QRadioButton>("optEncounteredDate", 2)->click();
  EXPECT_TRUE(Text("dEncounteredFrom")->isEnabled());
  // "Other" switches the boxes on but keeps the month's From date.
  EXPECT_EQ(Text("dEncounteredFrom")->text(), "2/8/2005");
  // "New" sets the options off and empties the boxes, which keep their enabled state.
  Chalk()->NotifyMenu(QStringLiteral("New"));
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Find<QRadioButton>("optEncounteredDate", i)->isChecked());
  EXPECT_EQ(Text("dEncounteredFrom")->text(), "");
  EXPECT_TRUE(Text("dEncounteredFrom")->isEnabled());
}

TARNWICK_SCREEN_BACKENDS(ChalkScreenTest);

}  // namespace
}  // namespace tw::test
