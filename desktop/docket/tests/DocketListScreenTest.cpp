// The docket list (mode 22) on each backend, driven as a clerk drives it: the lists by state
// and year, the header and its save, and dockets created, released and rescheduled.
#include <algorithm>
#include <optional>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "broker/ObjVal.h"
#include "common/Requests.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "common/MessageBox.h"
#include "desktop/docket/DocketScreens.h"
#include "desktop/docket/frmDKDocket.h"
#include "desktop/shell/AccessKeys.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/StartUp.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "desktop/docket/tests/DocketScreenTest.h"
#include "desktop/shell/ListHelpers.h"
#include "desktop/shell/frmMain.h"
#include "platform/ado/Provider.h"
#include "testsupport/HeldReads.h"
#include "testsupport/LockAfterCommit.h"
#include "testsupport/FocusWalk.h"

namespace tw::test {
namespace {

class DocketListScreenTest : public DocketScreenTest {
 protected:
  frmDKDocket* Docket() const { return Screen<frmDKDocket>(22); }
  template <class W>
  W* Child(const char* name) const {
    return Docket()->findChild<W*>(QLatin1String(name));
  }
  QTreeWidget* List() const { return Child<QTreeWidget>("lvDocket"); }
  QLineEdit* Box(const char* name) const { return Child<QLineEdit>(name); }
  QComboBox* Choice() const { return Child<QComboBox>("cboDocket"); }

  int32_t AddDocket(const Variant& courtDate, const char* status, Values more = {}) {
    const int32_t number = Add("Docket", {{"CourtDate", courtDate}, {"DocketStatus", Variant(status)}}, "DocketNo");
    for (const auto& [column, value] : more) Execute("UPDATE Docket SET " + std::string(column) + " = " +
                                                     (value.isString() ? "'" + value.toText() + "'" : value.toText()) +
                                                     " WHERE DocketNo = " + std::to_string(number));
    return number;
  }
  /// A trial request for that day.
  int32_t AddTrialRequest(const Variant& day) {
    if (ordinance_ == 0) ordinance_ = Add("ordinance", {{"OrdinanceNo", Variant("10.1")}}, "UniqueID");
    return Add("citation",
               {{"Status", Variant(eTicketTrialRequested)}, {"Archived", Variant(0)}, {"TrialRequestDate", day},
                {"OrdinanceID", Variant(ordinance_)},
                {"SetFineAmt", Variant(250000)}, {"CourtAmt", Variant(50000)}},
               "UniqueID");
  }
  void Execute(const std::string& sql) { db()->Execute(sql); }
  std::vector<std::string> Row(const std::string& sql) {
    auto rs = ado::Recordset::Create();
    rs->Open(sql, db(), ado::adOpenStatic, ado::adLockReadOnly);
    std::vector<std::string> row;
    if (!rs->Eof())
      for (int32_t i = 0; i < rs->Fields().Count(); ++i) {
        const Variant value = rs->Fields(i).Value();
        row.push_back(value.isNull() ? std::string() : value.toText());
      }
    return row;
  }
  std::vector<std::string> Listed() const {
    std::vector<std::string> numbers;
    for (int i = 0; i < List()->topLevelItemCount(); ++i)
      numbers.push_back(List()->topLevelItem(i)->text(0).trimmed().toStdString());
    return numbers;
  }
  void Choose(int index) {
    Choice()->setCurrentIndex(index);
    Docket()->ListChoiceClicked();
  }
  int32_t ordinance_ = 0;

  void Enter() {
    ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
    ASSERT_TRUE(ChangeMode(22));
  }
};

TEST(DocketCourtTime, TheClerksEntryGivesHoursAndMinutesAndOnlyReasonableTimesPass) {
  const struct {
    const char* entry;
    int32_t t;
    bool accepted;
  } cases[] = {
      {"", 0, true},         {"9", 900, true},       {"9.5", 950, true},      {"930", 930, true},
      {"9:30", 930, true},   {"14:30", 1430, true},  {"2:30 PM", 1430, true}, {"9P", 2100, true},
      {"12:30 PM", 1230, true}, {"6", 600, true},    {"5:59", 559, false},    {"22:00", 2200, true},
      {"22:01", 2201, false}, {"10:60", 1060, false}, {"100", 10000, false},   {"108:30", 830, true},
      {"0.125", 12, false},  {"0.085", 8, false},
      // Blanks between the digits are skipped, the hours and minutes run together.
      {"9 30", 930, true},   {"14 30", 1430, true},  {"1 030", 1030, true},   {"2 : 3 0 p", 1430, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(CourtTimeOfText(QString::fromLatin1(c.entry)), c.t);
    EXPECT_EQ(CourtTimeAccepted(CourtTimeOfText(QString::fromLatin1(c.entry))), c.accepted);
  }
}

TEST_P(DocketListScreenTest, TheListChoiceGivesEachStateAndYearAndARescheduledDocketNowhere) {
  const int32_t fresh = AddDocket(Day(2024, 4, 2), "N", {{"CourtTime", Variant(1430)}});
  const int32_t open = AddDocket(Day(2024, 4, 3), "O", {{"CourtTime", Variant(0)}});
  const int32_t closed2019 = AddDocket(Day(2019, 12, 31), "C");
  AddDocket(Day(2020, 1, 1), "C");
  const int32_t moved = AddDocket(Day(2024, 4, 4), "R");
  ASSERT_NO_FATAL_FAILURE(Enter());

  ASSERT_EQ(Choice()->count(), 12);
  EXPECT_EQ(Choice()->itemText(0), QStringLiteral("New Dockets"));
  EXPECT_EQ(Choice()->itemText(1), QStringLiteral("Open Dockets"));
  EXPECT_EQ(Choice()->itemText(2), QStringLiteral("Closed Dockets - 2024"));
  EXPECT_EQ(Choice()->itemText(11), QStringLiteral("Closed Dockets - 2015"));
  EXPECT_EQ(Listed(), std::vector<std::string>{std::to_string(fresh)});
  EXPECT_EQ(List()->topLevelItem(0)->text(2).trimmed().toStdString(), "2:30 PM");

  std::vector<std::string> everything;
  for (int i = 0; i < Choice()->count(); ++i) {
    Choose(i);
    for (const std::string& n : Listed()) everything.push_back(n);
    if (i == 1) EXPECT_EQ(Listed(), std::vector<std::string>{std::to_string(open)});
    if (i == 7) EXPECT_EQ(Listed(), std::vector<std::string>{std::to_string(closed2019)});
  }
  EXPECT_EQ(std::count(everything.begin(), everything.end(), std::to_string(moved)), 0);
  EXPECT_EQ(everything.size(), 4u);
}

TEST_P(DocketListScreenTest, TheHeaderSavesToItsDocketAndRefusesWhatItCannotHold) {
  const int32_t docket = AddDocket(Day(2024, 4, 2), "N");
  ASSERT_NO_FATAL_FAILURE(Enter());
  Docket()->ShowDocket(QString::number(docket));
  EXPECT_FALSE(Child<QWidget>("picDetails")->isHidden());

  // Each refusal: its box, nothing written, false.
  const struct {
    const char* date;
    const char* time;
    const char* box;
  } refusals[] = {{"", "9:30", "Court Date Required"},
                  {"4/31/2024", "9:30", "Invalid Court Date"},
                  {"4/2/2024", "22:01", "Court time must be reasonable, if specified."}};
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.box);
    // The date typed over the docket's, as a clerk does.
    QLineEdit* date = Box("dCourtDate");
    date->selectAll();
    QTest::keyClick(date, Qt::Key_Backspace);
    QTest::keyClicks(date, QLatin1String(r.date));
    Box("cCourtTime")->setText(QLatin1String(r.time));
    // The date box's own clean-up speaks first when it is left holding no date.
    if (std::string(r.box) == "Invalid Court Date") user.Then({"Invalid Date", vbOK});
    user.Then({r.box, vbOK});
    EXPECT_FALSE(Docket()->SaveDocket());
    EXPECT_EQ(user.remaining(), 0u);
    EXPECT_EQ(Row("SELECT CourtTime FROM Docket WHERE DocketNo = " + std::to_string(docket))[0], "");
  }

  Box("dCourtDate")->setText(QStringLiteral("4/9/2024"));
  Box("cCourtTime")->setText(QStringLiteral("2:30 PM"));
  Box("cRoom")->setText(QStringLiteral("B"));
  Box("cJudge")->setText(QStringLiteral("HALE"));
  EXPECT_TRUE(Docket()->SaveDocket());
  auto row = Row("SELECT CourtTime, CourtRoom, Judge, DocketStatus FROM Docket WHERE DocketNo = " +
                 std::to_string(docket));
  EXPECT_EQ(row, (std::vector<std::string>{"1430", "B", "HALE", "N"}));
  {
    auto rs = ado::Recordset::Create();
    rs->Open("SELECT CourtDate FROM Docket WHERE DocketNo = " + std::to_string(docket), db(), ado::adOpenStatic,
             ado::adLockReadOnly);
    EXPECT_TRUE(rs->Fields(0).Value().isDate());
    EXPECT_EQ(rs->Fields(0).Value().toDate(), DateSerial(2024, 4, 9));
  }
  EXPECT_EQ(List()->topLevelItem(0)->text(0), QString::number(docket).rightJustified(4, QLatin1Char(' ')));

  // The list switched while an edit waits: the save still writes that docket, and adds none.
  Box("cRoom")->setText(QStringLiteral("C"));
  Choose(1);
  const std::string before = Row("SELECT count(*) FROM Docket")[0];
  EXPECT_TRUE(Docket()->SaveDocket());
  EXPECT_EQ(Row("SELECT CourtRoom FROM Docket WHERE DocketNo = " + std::to_string(docket))[0], "C");
  EXPECT_EQ(Row("SELECT count(*) FROM Docket")[0], before);
  // A docket removed meanwhile is reported.
  Execute("DELETE FROM Docket WHERE DocketNo = " + std::to_string(docket));
  user.Then({"Docket " + std::to_string(docket) + " no longer exists", vbOK});
  EXPECT_FALSE(Docket()->SaveDocket());
}

TEST_P(DocketListScreenTest, ACourtTimeTypedWithBlanksBetweenItsDigitsIsStoredAsTyped) {
  const int32_t docket = AddDocket(Day(2024, 4, 2), "N");
  ASSERT_NO_FATAL_FAILURE(Enter());
  Docket()->ShowDocket(QString::number(docket));
  QLineEdit* time = Box("cCourtTime");
  for (const auto& [typed, stored] : {std::pair{"9 30", "930"}, {"14 30", "1430"}, {"1 030", "1030"}}) {
    SCOPED_TRACE(typed);
    time->setFocus();
    QTest::keyClick(time, Qt::Key_End);
    QTest::keyClick(time, Qt::Key_Home, Qt::ShiftModifier);  // Ctrl+A is Go To
    QTest::keyClicks(time, QLatin1String(typed));
    QTest::keyClick(time, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(user.size(), 0u) << user.shown(0).text;
    EXPECT_EQ(Row("SELECT CourtTime FROM Docket WHERE DocketNo = " + std::to_string(docket))[0], stored);
  }
}

TEST_P(DocketListScreenTest, ACourtTimeBeyondTheColumnIsRefusedAndAnOddStoredTimeStillShows) {
  const int32_t docket = AddDocket(Day(2024, 4, 2), "N", {{"CourtTime", Variant(930)}});
  ASSERT_NO_FATAL_FAILURE(Enter());
  Docket()->ShowDocket(QString::number(docket));
  const struct {
    const char* time;
    const char* message;  // "" when the save writes the time
    const char* stored;
  } cases[] = {
      {"-400", "Overflow", "930"},       // -40000 is beyond the 16-bit column
      {"3000000000", "Overflow", "930"},
      {"32768", "Overflow", "930"},
      {"32767", "Court time must be reasonable, if specified.", "930"},
      {"-1", "", "-100"},                // none, as the rule counts 0 or less
  };
  Box("cCourtTime")->setMaxLength(12);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time);
    Box("dCourtDate")->setText(QStringLiteral("4/2/2024"));
    Box("cCourtTime")->setText(QLatin1String(c.time));
    if (*c.message) user.Then({c.message, vbOK});
    EXPECT_EQ(Docket()->SaveDocket(), !*c.message);
    EXPECT_EQ(user.remaining(), 0u);
    EXPECT_EQ(Row("SELECT CourtTime FROM Docket WHERE DocketNo = " + std::to_string(docket))[0], c.stored);
  }
  // The odd time stored shows as no time: the list loads whole and the docket opens again.
  Choose(0);
  ASSERT_EQ(List()->topLevelItemCount(), 1);
  EXPECT_EQ(List()->topLevelItem(0)->text(2).trimmed(), "");
  Docket()->ShowDocket(QString::number(docket));
  EXPECT_FALSE(Child<QWidget>("picDetails")->isHidden());
  EXPECT_EQ(Box("cCourtTime")->text(), "");
  EXPECT_EQ(user.size(), 4u);
}

TEST_P(DocketListScreenTest, ARefusedHeaderSaveWritesNothingAndKeepsTheClerksText) {
  const int32_t docket = AddDocket(Day(2024, 4, 2), "N", {{"CourtRoom", Variant("A")}, {"CourtTime", Variant(900)}});
  ASSERT_NO_FATAL_FAILURE(Enter());
  Docket()->ShowDocket(QString::number(docket));
  const std::string where = " FROM Docket WHERE DocketNo = " + std::to_string(docket);
  const std::vector<std::string> stored = Row("SELECT CourtRoom, CourtTime, Judge" + where);
  // The room, date and time are set before the judge, which the column cannot hold.
  Box("cRoom")->setText(QStringLiteral("B"));
  Box("dCourtDate")->setText(QStringLiteral("4/9/2024"));
  Box("cCourtTime")->setText(QStringLiteral("10:30"));
  const QString judge(41, QLatin1Char('J'));
  Box("cJudge")->setText(judge);
  user.Then({"The field is too small to accept the amount of data you attempted to add. Try inserting or pasting "
             "less data.",
             vbOK});
  EXPECT_FALSE(Docket()->SaveDocket());
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(Row("SELECT CourtRoom, CourtTime, Judge" + where), stored);
  EXPECT_EQ(Box("cRoom")->text(), QStringLiteral("B"));
  EXPECT_EQ(Box("cJudge")->text(), judge);
  // Nothing of the refused edit is left to ride on the next save.
  Box("cJudge")->setText(QStringLiteral("HALE"));
  Box("cRoom")->setText(QStringLiteral("C"));
  EXPECT_TRUE(Docket()->SaveDocket());
  EXPECT_EQ(Row("SELECT CourtRoom, CourtTime, Judge" + where), (std::vector<std::string>{"C", "1030", "HALE"}));
  // Typed, a room or a judge stops at what its column holds, so that refusal cannot arise.
  for (const char* name : {"cRoom", "cJudge"}) {
    Box(name)->clear();
    QTest::keyClicks(Box(name), QString(45, QLatin1Char('x')));
    EXPECT_EQ(Box(name)->text(), QString(40, QLatin1Char('X'))) << name;
  }
  EXPECT_TRUE(Docket()->SaveDocket());
  EXPECT_EQ(Row("SELECT CourtRoom, Judge" + where), (std::vector<std::string>{std::string(40, 'X'), std::string(40, 'X')}));
}

// The header shows the reschedule date as its column gives it, not in the date boxes' form;
// the list choice drops down 500 pixels deep.
TEST_P(DocketListScreenTest, TheRescheduleDateIsShownAsStoredAndTheChoiceDropsDeep) {
  const int32_t docket = Add(
      "Docket", {{"CourtDate", Day(2024, 4, 2)}, {"DocketStatus", Variant("N")}, {"RescheduleDate", Day(2024, 5, 7)}},
      "DocketNo");
  ASSERT_NO_FATAL_FAILURE(Enter());
  Docket()->ShowDocket(QString::number(docket));
  EXPECT_EQ(Box("dRescheduleDate")->text(), QStringLiteral("5/7/2024"));

  QComboBox* choice = Choice();
  EXPECT_GT(choice->maxVisibleItems(), 10);
  for (int32_t mode : {22, 23})
    EXPECT_EQ(AccessKeyClashes(Modes().GetModeForm(mode), QString::fromLatin1(kMenuBarLetters)), QStringList());
  EXPECT_LE(choice->sizeHint().height() + choice->maxVisibleItems() * choice->fontMetrics().height(), 500);
}

TEST_P(DocketListScreenTest, FindNarrowsTheListByNumberRoomOrJudge) {
  const int32_t a = AddDocket(Day(2024, 4, 2), "N", {{"CourtRoom", Variant("B12")}, {"Judge", Variant("HALE")}});
  const int32_t b = AddDocket(Day(2024, 4, 3), "N", {{"CourtRoom", Variant("A1")}, {"Judge", Variant("MORROW")}});
  ASSERT_NO_FATAL_FAILURE(Enter());
  const struct {
    std::string answer;
    std::vector<std::string> listed;
  } cases[] = {{"hal", {std::to_string(a)}},
               {"a1", {std::to_string(b)}},
               {"", {std::to_string(a), std::to_string(b)}},
               {"nobody", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    user.Then({"Find", c.answer});
    Docket()->NotifyMenu(QStringLiteral("Find"));
    EXPECT_EQ(user.remaining(), 0u);
    EXPECT_EQ(Listed(), c.listed);
    EXPECT_TRUE(Child<QWidget>("picDetails")->isHidden());
  }
}

TEST_P(DocketListScreenTest, TheSaveQuestionsThreeAnswers) {
  const int32_t docket = AddDocket(Day(2024, 4, 2), "N");
  ASSERT_NO_FATAL_FAILURE(Enter());
  const struct {
    int32_t answer;
    bool leaves;
    const char* room;
  } cases[] = {{vbCancel, false, ""}, {vbNo, true, ""}, {vbYes, true, "X"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    ASSERT_TRUE(ChangeMode(22));
    Docket()->ShowDocket(QString::number(docket));
    Box("cRoom")->setText(QStringLiteral("X"));
    user.Then({"Save changes?", c.answer});
    EXPECT_EQ(ChangeMode(3), c.leaves);
    EXPECT_EQ(user.remaining(), 0u);
    EXPECT_EQ(Row("SELECT CourtRoom FROM Docket WHERE DocketNo = " + std::to_string(docket))[0], c.room);
    if (!c.leaves) {
      user.Then({"Save changes?", vbNo});
      ASSERT_TRUE(ChangeMode(3));
    }
  }
}

TEST_P(DocketListScreenTest, CreationChecksTheTrialRequestsAgainstToday) {
  ASSERT_NO_FATAL_FAILURE(Enter());
  broker().Request(bkrConfig_Set_Value, {Variant(eCfgDays), Variant(11), Variant(static_cast<int16_t>(60))});
  ASSERT_EQ(broker().Request(bkrConfig_Get_Value, {Variant(eCfgDays), Variant(11)}).as<ObjVal>()->Value().toLong(), 60);
  const QString court = QString::fromStdString(broker().Vernacular(eVenCourt));
  const QDate courtDay(2024, 4, 2);

  AddTrialRequest(Day(2024, 3, 1));
  AddTrialRequest(Day(2024, 3, 14));
  user.Then({"Court Date", courtDay});
  user.Then({(court + QStringLiteral(" request problems detected. \r\n2 requests in the past\r\n"
                                     "Please correct these before continuing"))
                 .toStdString(),
             vbOK});
  Docket()->NotifyMenu(QStringLiteral("New"));
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(Row("SELECT count(*) FROM Docket")[0], "0");
  Execute("DELETE FROM citation");

  // 60 days ahead is allowed, 61 is too far.
  AddTrialRequest(Day(2024, 5, 14));
  const int32_t far = AddTrialRequest(Day(2024, 5, 15));
  user.Then({"Court Date", courtDay});
  user.Then({(court + QStringLiteral(" request problems detected. \r\n1 scheduled too far into the future\r\n"
                                     "Please correct these before continuing"))
                 .toStdString(),
             vbOK});
  Docket()->NotifyMenu(QStringLiteral("New"));
  EXPECT_EQ(user.remaining(), 0u);
  Execute("DELETE FROM citation WHERE UniqueID = " + std::to_string(far));

  // Nothing ready for that day.
  user.Then({"Court Date", QDate(2024, 4, 3)});
  user.Then({"No Citations ready for Docket", vbOK});
  Docket()->NotifyMenu(QStringLiteral("New"));
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(Row("SELECT count(*) FROM Docket")[0], "0");

  // A request for the chosen day makes a new docket, shown and selected among the new ones.
  const int32_t older = AddDocket(Day(2024, 6, 1), "N");
  AddTrialRequest(Day(2024, 4, 2));
  user.Then({"Court Date", courtDay});
  Docket()->NotifyMenu(QStringLiteral("New"));
  EXPECT_EQ(user.remaining(), 0u);
  const std::string created = Row("SELECT max(DocketNo) FROM Docket")[0];
  EXPECT_NE(created, std::to_string(older));
  EXPECT_EQ(Box("nCode")->text().toStdString(), created);
  ASSERT_NE(List()->currentItem(), nullptr);
  EXPECT_EQ(List()->currentItem()->text(0).trimmed().toStdString(), created);
  EXPECT_EQ(Row("SELECT DocketStatus FROM Docket WHERE DocketNo = " + created)[0], "N");
}

TEST_P(DocketListScreenTest, ReleaseOpensADocketFromTheAsOfDateOnAndRescheduleMovesIt) {
  const int32_t early = AddDocket(Day(2024, 3, 14), "N");
  const int32_t onDay = AddDocket(Day(2024, 3, 15), "N", {{"CourtRoom", Variant("A")}});
  ASSERT_NO_FATAL_FAILURE(Enter());

  Docket()->ShowDocket(QString::number(early));
  user.Then({"Court Date may not be in the past", vbOK});
  Docket()->ReleaseDocket();
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(Row("SELECT DocketStatus FROM Docket WHERE DocketNo = " + std::to_string(early))[0], "N");

  Docket()->ShowDocket(QString::number(onDay));
  Box("cCourtTime")->setText(QStringLiteral("9:30"));
  Box("cJudge")->setText(QStringLiteral("HALE"));
  user.Then({"Docket " + std::to_string(onDay) + " now open", vbOK});
  Docket()->ReleaseDocket();
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(Row("SELECT DocketStatus FROM Docket WHERE DocketNo = " + std::to_string(onDay))[0], "O");
  EXPECT_EQ(Listed(), std::vector<std::string>{std::to_string(early)});

  // The open docket moves to another day: the old one "R", the new one "N" with room, judge and time.
  const int32_t citation = AddTrialRequest(Day(2024, 3, 15));
  Add("DocketDetail", {{"DocketNo", Variant(onDay)}, {"DocketLine", Variant(1)}, {"CitationUnique", Variant(citation)}},
      "DocketNo");
  Choose(1);
  Docket()->ShowDocket(QString::number(onDay));
  const int32_t next = onDay + 1;
  user.Then({"New Court Date", QDate(2024, 4, 10)});
  user.Then({"New Docket " + std::to_string(next) + " Created", vbOK});
  Docket()->RescheduleDocket();
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(Row("SELECT DocketStatus FROM Docket WHERE DocketNo = " + std::to_string(onDay))[0], "R");
  EXPECT_EQ(Row("SELECT DocketStatus, CourtRoom, Judge, CourtTime FROM Docket WHERE DocketNo = " +
                std::to_string(next)),
            (std::vector<std::string>{"N", "A", "HALE", "930"}));
  EXPECT_EQ(Row("SELECT LineStatus FROM DocketDetail WHERE DocketNo = " + std::to_string(next))[0], "O");
  EXPECT_EQ(Box("nCode")->text().toStdString(), std::to_string(next));
  EXPECT_EQ(Choice()->currentIndex(), 0);
}

// A docket list read while another program keeps the dockets out (on PostgreSQL a table lock; on
// SQLite a writer keeps no reader out, and the list reads), and stopped by the clerk:
// the screen's entry (which reads the new dockets, then the open ones when there is none) waits
// once and tells it once, and a list chosen then waits once too; the list lists nothing, says
// that it was not read, and Next and Prior, which would move through it, are off. Chosen again
// once the other program has finished, the list shows its dockets and Next and Prior are on.
TEST_P(DocketListScreenTest, AStoppedListReadShowsNothingSaysSoAndDimsNextAndPrior) {
  const int32_t open = AddDocket(Day(2024, 4, 2), "O");
  ASSERT_NO_FATAL_FAILURE(Enter());
  ASSERT_EQ(Listed(), std::vector<std::string>{std::to_string(open)});
  auto on = [this](const char* command) {
    auto* item = main->findChild<QAction*>(QStringLiteral("mnuEdit") + QLatin1String(command));
    return item && item->isEnabled();
  };
  const struct {
    const char* name;
    bool enter;
  } cases[] = {{"entering the screen", true}, {"choosing the open dockets", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> said;
    bool out = false;
    {
      TableHeld other(database, "Docket", "Judge");
      out = other.KeepsReadersOut();
      WaitStopper clerk;
      ScriptedUser::Unscripted boxes;
      boxes.box = [&](const ScriptedUser::Prompt& prompt) -> int32_t {
        said.push_back(prompt.text);
        return vbOK;
      };
      user.AnswerUnscripted(boxes);
      if (c.enter) ASSERT_TRUE(ChangeMode(22));
      else Choose(1);
      user.FailUnscripted();
      EXPECT_EQ(clerk.shown(), out ? 1 : 0);
    }
    user.clear();
    if (!out) {
      // A writer keeps no reader out: the open dockets are listed at once.
      EXPECT_EQ(said, std::vector<std::string>{});
      EXPECT_EQ(Listed(), std::vector<std::string>{std::to_string(open)});
      continue;
    }
    EXPECT_EQ(said, std::vector<std::string>{ado::LockWaitStoppedWords(ado::WaitedWork::Read)});
    EXPECT_EQ(Listed(), std::vector<std::string>{});
    EXPECT_EQ(ListNotReadWords(*List()).toStdString(),
              "The list of dockets was stopped before anything was read; nothing is listed.");
    EXPECT_FALSE(on("Next"));
    EXPECT_FALSE(on("Prior"));

    Choose(1);
    EXPECT_EQ(Listed(), std::vector<std::string>{std::to_string(open)});
    EXPECT_EQ(ListNotReadWords(*List()), QString());
    EXPECT_TRUE(on("Next"));
    EXPECT_TRUE(on("Prior"));
  }
}

// A docket released is stored as open before the list of dockets is read again. Another program
// takes the dockets while "now open" shows (on PostgreSQL keeping the list's read out; on SQLite
// a writer keeps no reader out, and the list reads), and the clerk stops the list's wait: the one
// box says that the docket is open and the list was not read, never that nothing was saved or
// read, and offers the read again. Retry, once the other program has finished, lists the
// dockets; Cancel leaves the list saying that it was not read.
TEST_P(DocketListScreenTest, AStoppedListReadAfterAReleaseSaysTheDocketIsOpen) {
  ASSERT_NO_FATAL_FAILURE(Enter());
  for (const int32_t again : {vbRetry, vbCancel}) {
    SCOPED_TRACE(again == vbRetry ? "Retry" : "Cancel");
    const int32_t docket = AddDocket(Day(2024, 3, 20), "N");
    Choose(0);
    Docket()->ShowDocket(QString::number(docket));
    const std::string open = "Docket " + std::to_string(docket) + " now open";
    std::vector<ScriptedUser::Prompt> said;
    std::optional<TableHeld> other;
    bool out = false;
    int shown = 0;
    {
      WaitStopper clerk;
      ScriptedUser::Unscripted boxes;
      boxes.box = [&](const ScriptedUser::Prompt& prompt) -> int32_t {
        said.push_back(prompt);
        if (prompt.text == open) {
          other.emplace(database, "Docket", "Judge");
          out = other->KeepsReadersOut();
          return vbOK;
        }
        other.reset();
        return again;
      };
      user.AnswerUnscripted(boxes);
      Docket()->ReleaseDocket();
      user.FailUnscripted();
      shown = clerk.shown();
    }
    other.reset();
    EXPECT_EQ(Row("SELECT DocketStatus FROM Docket WHERE DocketNo = " + std::to_string(docket))[0], "O");
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said[0].text, open);
    if (!out) {
      EXPECT_EQ(said.size(), 1u);
      EXPECT_EQ(shown, 0);
      continue;
    }
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(said.size(), 2u);
    EXPECT_EQ(said[1].text, "You stopped waiting for another program that kept the database busy; docket " +
                                std::to_string(docket) +
                                " is open, but the list of dockets was not read again.\r\nRetry reads it now; "
                                "Cancel leaves it unread.");
    EXPECT_EQ(said[1].title, "Release");
    EXPECT_EQ(ListNotReadWords(*List()).isEmpty(), again == vbRetry);
  }
}

// A docket created or rescheduled is stored before the list of dockets is read again. On a
// server another program holds the docket lines while the request waits, and a third asks
// meanwhile for the dockets whole, which the server grants as the request commits: the list's
// read then waits and the clerk stops it. The one box says that the docket is created or
// rescheduled and the list was not read again, never that nothing was saved or read; Retry, once
// the others have finished, lists it. On SQLite a read never waits for a writer.
TEST_P(DocketListScreenTest, AStoppedListReadAfterADocketIsMadeSaysItIsStored) {
  if (GetParam() == ado::Backend::SQLite) GTEST_SKIP() << "on SQLite a read never waits for a writer";
  ASSERT_NO_FATAL_FAILURE(Enter());
  const struct {
    const char* name;
    bool create;
  } cases[] = {{"New", true}, {"Reschedule", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t citation = AddTrialRequest(Day(2024, 4, 2));
    int32_t old = 0;
    if (c.create) {
      user.Then({"Court Date", QDate(2024, 4, 2)});
    } else {
      old = AddDocket(Day(2024, 4, 2), "O");
      Add("DocketDetail", {{"DocketNo", Variant(old)}, {"DocketLine", Variant(1)}, {"CitationUnique", Variant(citation)}},
          "DocketNo");
      Choose(1);
      Docket()->ShowDocket(QString::number(old));
      user.Then({"New Court Date", QDate(2024, 4, 10)});
    }
    std::vector<ScriptedUser::Prompt> said;
    {
      LockAfterCommit others(database, "lock table DocketDetail in share mode", "docket");
      ScriptedUser::Unscripted boxes;
      boxes.box = [&](const ScriptedUser::Prompt& prompt) -> int32_t {
        said.push_back(prompt);
        others.End();
        return prompt.text.rfind("New Docket ", 0) == 0 ? vbOK : vbRetry;
      };
      user.AnswerUnscripted(boxes);
      if (c.create) Docket()->NotifyMenu(QStringLiteral("New"));
      else Docket()->RescheduleDocket();
      user.FailUnscripted();
      EXPECT_TRUE(others.Stopped());
    }
    EXPECT_EQ(user.remaining(), 0u);
    const std::string made = Row("SELECT max(DocketNo) FROM Docket")[0];
    const std::string stored = c.create ? "docket " + made + " is created"
                                        : "docket " + std::to_string(old) + " is rescheduled as new docket " + made;
    ASSERT_GE(said.size(), 1u);
    EXPECT_EQ(said[0].text, "You stopped waiting for another program that kept the database busy; " + stored +
                                ", but the list of dockets was not read again.\r\nRetry reads it now; Cancel leaves it "
                                "unread.");
    EXPECT_EQ(said[0].title, c.create ? "New Docket" : "Reschedule");
    EXPECT_EQ(said.size(), c.create ? 1u : 2u);
    EXPECT_EQ(Row("SELECT DocketStatus FROM Docket WHERE DocketNo = " + made)[0], "N");
    EXPECT_EQ(Box("nCode")->text().toStdString(), made);
    EXPECT_EQ(ListNotReadWords(*List()).toStdString(), "");
    user.clear();
  }
}

TARNWICK_SCREEN_BACKENDS(DocketListScreenTest);

}  // namespace
}  // namespace tw::test
