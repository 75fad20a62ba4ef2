// Mode 18 on the seeded database: the groups, captions and counts, and what a run writes:
// the stamp of the process row and a history row that tells what happened.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "broker/DatabaseLockWait.h"
#include "broker/LibraryState.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "desktop/processes/DmvProcesses.h"
#include "desktop/processes/ProcessHelpers.h"
#include "desktop/processes/frmOPProcess.h"
#include "desktop/processes/frmRunProcess.h"
#include "desktop/processes/tests/TestProcess.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/frmMain.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/core/Registry.h"
#include "desktop/shell/core/Workstation.h"
#include "desktop/shell/core/clsGlobals.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Provider.h"
#include "platform/ado/Recordset.h"
#include "platform/printing/Printers.h"
#include "reports/engine/Dialog.h"
#include "reports/engine/IReport.h"
#include "reports/summaries/SummaryReports.h"
#include "testsupport/FocusWalk.h"
#include "testsupport/KeyTyping.h"
#include "testsupport/SampleReport.h"
#include "testsupport/ScreenTest.h"
#include "testsupport/TempDir.h"
#include "ui/InputDuringWork.h"

namespace tw::test {
namespace {

class ProcessScreenTest : public ScreenTest {
 protected:
  ProcessScreenTest() {
    AddProcessScreens(screens);
    TestProcess::calls.clear();
    TestProcess::outcome = TestProcess::Outcome::Good;
    TestProcess::takes = 0;
  }
  void SetUp() override {
    ScreenTest::SetUp();
    RegisterProcess(1, [] { return std::make_unique<TestProcess>(); });
  }
  void TearDown() override {
    RegisterProcess(1, nullptr);
    ScreenTest::TearDown();
  }

  frmOPProcess* Processes() const { return Screen<frmOPProcess>(18); }
  template <class T = QLabel>
  T* Control(const QString& name) const {
    return Processes()->findChild<T*>(name);
  }
  QString Caption(const QString& name) const { return Control<QLabel>(name)->text(); }

  std::shared_ptr<ado::Recordset> Rows(const std::string& sql) {
    auto rows = ado::Recordset::Create();
    rows->Open(sql, db(), ado::adOpenStatic, ado::adLockReadOnly);
    return rows;
  }
  int32_t Count(const std::string& sql) { return Rows(sql)->Fields(0).Value().toLong(); }
  int32_t ProcessID(int32_t major, int32_t minor) {
    return Count("select ProcessID from process where Major = " + std::to_string(major) +
                 " and Minor = " + std::to_string(minor));
  }
  // The Execute button of a process row.
  QPushButton* ExecuteButton(int32_t processID) const {
    for (QPushButton* button : Processes()->findChildren<QPushButton*>()) {
      if (button->property("Tag").toString() == QString::number(processID)) return button;
    }
    return nullptr;
  }
  void Enter() {
    ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
    ASSERT_TRUE(ChangeMode(18));
  }
  // Presses Execute; the clerk presses Begin (or only closes) in the run dialog.
  void Execute(int32_t processID, bool begin, std::vector<ScriptedUser::Step> then = {}) {
    user.Then({"frmRunProcess", [begin](QDialog& d) {
                 if (begin) d.findChild<QPushButton*>("btnActionBEGIN")->click();
                 if (d.isVisible()) d.findChild<QPushButton*>("btnActionCLOSE")->click();
                 return QDialog::Rejected;
               }});
    for (auto& step : then) user.Then(std::move(step));
    QPushButton* button = ExecuteButton(processID);
    ASSERT_NE(button, nullptr);
    button->click();
  }
};

TEST_P(ProcessScreenTest, TheSeededProcessesShowUnderTheirGroupsWithTermsCountsAndNever) {
  db()->Execute("insert into process (Major, Minor, Descr, Details) values (12, 0, '%T% or %T% but %t%', 'On %G%')");
  db()->Execute("insert into citation (Book, Citation, Status, archived) values (1, 1, 4, 0)");
  ASSERT_NO_FATAL_FAILURE(Enter());
  Broker& terms = broker();
  EXPECT_EQ(Caption("lMajor1").toStdString(), terms.Vernacular(15) + " Query");
  EXPECT_EQ(Caption("lMajor3").toStdString(), terms.Vernacular(10));
  EXPECT_EQ(Caption("lMajor7"), QStringLiteral("Reports"));
  EXPECT_EQ(Caption("lMajor12"), QStringLiteral("Major"));
  EXPECT_EQ(Processes()->findChildren<QLabel*>(QRegularExpression("^lMajor")).size(), 10);

  const std::pair<const char*, const char*> counts[] = {
      {"lCount1", "0"}, {"lCount2", "0"}, {"lCount3", "1"}, {"lCount4", "0"}, {"lCount7", ""},
      {"lCount8", ""},  {"lCount9", "0"}, {"lCount10", "0"}, {"lCount11", ""}};
  for (const auto& [label, count] : counts) EXPECT_EQ(Caption(label), QString::fromLatin1(count)) << label;

  const std::string citation = terms.Vernacular(3);
  QPushButton* odd = ExecuteButton(ProcessID(12, 0));
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->text().toStdString(), citation + " or " + citation + " but %t%");
  QPushButton* exportButton = ExecuteButton(ProcessID(1, 1));
  EXPECT_EQ(exportButton->text().toStdString(), "Export " + citation);
  const QString index = exportButton->objectName().mid(QStringLiteral("btnExecute").size());
  EXPECT_EQ(Caption("lLastRun" + index), QStringLiteral("Never"));
  EXPECT_EQ(Caption("lBy" + index), QStringLiteral("\n"));
  EXPECT_EQ(Caption("lDescription" + index).toStdString().find("%D%"), std::string::npos);
}

// Entering the screen shows every process at once, its counts blank, and fills the counts one by
// one in the list's order, the window drawn after each: the events the program processes between
// them (a timer that fires at each) see the whole list with the counts so far, never a list half
// built. A key the clerk types while the counts are read (Tab, pressed once the first has landed)
// waits for the screen and moves the keyboard from the first process to the second, as it would
// had the counts taken no time.
TEST_P(ProcessScreenTest, EnteringShowsEveryProcessThenItsCountsOneByOne) {
  db()->Execute("insert into citation (Book, Citation, Status, archived) values (1, 1, 4, 0)");
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  ActivateForKeys(main);
  const qsizetype processes = Count("select count(*) from process");
  const QString counted[] = {"lCount1", "lCount2", "lCount3", "lCount4", "lCount9", "lCount10"};
  // What each processing of events saw: how many counts had landed, on a list whole or not.
  std::vector<int> seenWhole;
  int seenHalfBuilt = 0;
  bool typed = false;
  QTimer look;
  look.setInterval(0);
  QObject::connect(&look, &QTimer::timeout, [&] {
    frmOPProcess* screen = Processes();
    if (!screen || !screen->isVisible()) return;
    const auto buttons = screen->findChildren<QPushButton*>(QRegularExpression("^btnExecute")).size();
    int landed = 0;
    for (const QString& name : counted) {
      auto* label = screen->findChild<QLabel*>(name);
      if (label && !label->text().isEmpty()) ++landed;
    }
    if (buttons != processes) {
      if (buttons > 0) ++seenHalfBuilt;
      return;
    }
    if (seenWhole.empty() || seenWhole.back() != landed) seenWhole.push_back(landed);
    if (landed == 1 && !typed) typed = PressKey("Tab");
  });
  look.start();
  const bool entered = ChangeMode(18);
  look.stop();
  ASSERT_TRUE(entered);
  EXPECT_EQ(seenHalfBuilt, 0) << "the window was drawn with the list half built";
  EXPECT_EQ(seenWhole, std::vector<int>({0, 1, 2, 3, 4, 5, 6})) << "the counts did not land one by one";
  const std::pair<const char*, const char*> counts[] = {{"lCount1", "0"}, {"lCount2", "0"}, {"lCount3", "1"},
                                                        {"lCount4", "0"}, {"lCount9", "0"}, {"lCount10", "0"}};
  for (const auto& [label, count] : counts) EXPECT_EQ(Caption(label), QString::fromLatin1(count)) << label;
  ASSERT_TRUE(typed) << "no key was typed while the counts were read";
  EXPECT_TRUE(QTest::qWaitFor([] { return !InputHeldDuringWork(); }, 10000)) << "the Tab was never handed on";
  EXPECT_EQ(QApplication::focusWidget(), Control<QPushButton>("btnExecute2")) << "the Tab reached " << FocusName().toStdString();
}

// A count whose read fails shows nothing, never a number it does not know, and the screen
// still lists every process and reads its other counts: on entering and after a run.
TEST_P(ProcessScreenTest, ACountThatCannotBeReadIsBlankAndTheOthersAreCounted) {
  db()->Execute("insert into citation (Book, Citation, Status, archived) values (1, 1, 4, 0)");
  db()->Execute("drop table dmvresponse");
  user.Then({"", vbOK});  // the count's request says why, once
  ASSERT_NO_FATAL_FAILURE(Enter());
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_NE(user.prompts().back().text.find("dmvresponse"), std::string::npos) << user.prompts().back().text;
  EXPECT_EQ(Processes()->findChildren<QPushButton*>(QRegularExpression("^btnExecute")).size(),
            static_cast<qsizetype>(Count("select count(*) from process")));
  const std::pair<const char*, const char*> counts[] = {{"lCount1", "0"}, {"lCount2", ""}, {"lCount3", "1"},
                                                        {"lCount4", "0"}, {"lCount9", "0"}, {"lCount10", "0"}};
  for (const auto& [label, count] : counts) EXPECT_EQ(Caption(label), QString::fromLatin1(count)) << label;

  // A run's refresh: the same count blank again, the others read afresh.
  db()->Execute("insert into citation (Book, Citation, Status, archived) values (1, 2, 4, 0)");
  Execute(ProcessID(1, 0), true, {{"", vbOK}});
  EXPECT_EQ(user.remaining(), 0u);
  EXPECT_EQ(Caption("lCount2"), QString());
  EXPECT_EQ(Caption("lCount3"), QStringLiteral("2"));
  EXPECT_EQ(Caption("lCount10"), QStringLiteral("0"));
  user.clear();
}

// The boot and suspension groups count the plates that qualify and are not on their list yet,
// as the lists' rebuilds would add them: one per tag, state and plate type that reaches the
// list's count of open parking citations, a rescinded suspension keeping a plate off the
// suspension list. Entering the screen and a run's refresh count alike.
TEST_P(ProcessScreenTest, TheBootAndSuspensionCountsAreThePlatesNotYetListed) {
  int number = 100;
  auto citations = [&](const std::string& tag, int count, const std::string& more = "1, 0, 1, 901, 7001") {
    for (int i = 0; i < count; ++i)
      db()->Execute("insert into citation (Book, Citation, Tag, Status, Archived, BookType, PlateTypeIDObserved, "
                    "StateID) values (3, " + std::to_string(number++) + ", '" + tag + "', " + more + ")");
  };
  auto plate = [&](const std::string& tag, int reason) {
    db()->Execute("insert into plate (Tag, StateID, PlateTypeID, ReasonID, DeletedRecord) values ('" + tag +
                  "', 7001, 901, " + std::to_string(reason) + ", 0)");
  };
  citations("FIVE", 5);                         // the boot list's count (5), not the suspension list's (10)
  citations("FOUR", 4);
  citations("FOUR", 1, "15, 0, 1, 901, 7001");  // a paid one does not count
  citations("FOUR", 1, "1, 1, 1, 901, 7001");   // nor an archived one
  citations("FOUR", 1, "1, 0, 2, 901, 7001");   // nor one of another book type
  citations("TEN", 10);
  citations("TWO", 5);
  citations("TWO", 5, "1, 0, 1, 902, 7001");    // two plate types: two plates
  citations("BOOTED", 10);
  plate("BOOTED", ePRBoot);
  citations("RESCINDED", 10);
  plate("RESCINDED", ePRSuspendRescinded);
  citations("SUSPENDED", 10);
  plate("SUSPENDED", ePRSuspend);
  ASSERT_NO_FATAL_FAILURE(Enter());
  // Boot: FIVE, TEN, TWO twice, RESCINDED and SUSPENDED; suspension: TEN and BOOTED.
  EXPECT_EQ(Caption("lCount9"), QStringLiteral("6"));
  EXPECT_EQ(Caption("lCount10"), QStringLiteral("2"));

  plate("TEN", ePRBoot);
  plate("TEN", ePRSuspend);
  Execute(ProcessID(1, 0), true);
  EXPECT_EQ(Caption("lCount9"), QStringLiteral("5"));
  EXPECT_EQ(Caption("lCount10"), QStringLiteral("1"));
}

TEST_P(ProcessScreenTest, ARunStampsTheRowAndItsHistoryTellsWhatHappened) {
  ASSERT_NO_FATAL_FAILURE(Enter());
  Globals().Workstation = "DESK-2";
  const int32_t mark = ProcessID(1, 0);
  const int32_t imports = ProcessID(2, 2);

  TestProcess::takes = 65;
  Execute(mark, true);
  TestProcess::takes = 0;
  TestProcess::outcome = TestProcess::Outcome::Trapped;
  Execute(mark, true);
  TestProcess::outcome = TestProcess::Outcome::Thrown;
  Execute(mark, true, {{"The step broke", vbOK}});
  user.Then({"frmRunProcess", [](QDialog& d) {
               d.findChild<QLineEdit*>("xFileName")->setText("/tmp/in.txt");
               d.findChild<QPushButton*>("btnActionBEGIN")->click();
               d.findChild<QPushButton*>("btnActionCLOSE")->click();
               return QDialog::Rejected;
             }});
  user.Then({"Undefined Process", vbOK});
  ExecuteButton(imports)->click();

  auto history = Rows("select * from processhistory where ProcessID = " + std::to_string(mark) + " order by RunNumber");
  struct Expected {
    int32_t run, affected, success;
    const char* results;
  };
  for (const Expected& e : {Expected{1, 3, -1, "OK"}, Expected{2, 3, 0, "Disk full"}, Expected{3, 0, 0, "The step broke"}}) {
    SCOPED_TRACE(e.run);
    ASSERT_FALSE(history->Eof());
    EXPECT_EQ(history->Fields("RunNumber").Value().toLong(), e.run);
    EXPECT_EQ(history->Fields("AffectedCount").Value().toLong(), e.affected);
    EXPECT_EQ(history->Fields("Success").Value().toLong(), e.success);
    EXPECT_EQ(history->Fields("Results").Value().toText(), e.results);
    EXPECT_EQ(history->Fields("User").Value().toText(), "TESTER");
    EXPECT_EQ(history->Fields("WorkStation").Value().toText(), "DESK-2");
    // The elapsed time as a moment of day 0: 00:01:05 for the first run's 65 seconds.
    EXPECT_NEAR(history->Fields("Duration").Value().toDate(), e.run == 1 ? TimeSerial(0, 1, 5) : 0.0, 1e-6);
    history->MoveNext();
  }
  EXPECT_EQ(Count("select count(*) from processhistory where ProcessID = " + std::to_string(imports) +
                  " and Success = 0 and Results = 'Undefined Process' and RunNumber = 1"),
            1);
  auto stamp = Rows("select LastUser, LastWorkstation from process where ProcessID = " + std::to_string(mark));
  EXPECT_EQ(stamp->Fields(0).Value().toText(), "TESTER");
  EXPECT_EQ(stamp->Fields(1).Value().toText(), "DESK-2");
  const QString index = ExecuteButton(mark)->objectName().mid(QStringLiteral("btnExecute").size());
  EXPECT_NE(Caption("lLastRun" + index), QStringLiteral("Never"));
  EXPECT_EQ(Caption("lBy" + index), QStringLiteral("TESTER\nDESK-2"));

  // The run number is a 32-bit number, as its column is.
  db()->Execute("update processhistory set RunNumber = 32767 where ProcessID = " + std::to_string(mark) +
                " and RunNumber = 3");
  TestProcess::outcome = TestProcess::Outcome::Good;
  Execute(mark, true);
  EXPECT_EQ(Count("select max(RunNumber) from processhistory where ProcessID = " + std::to_string(mark)), 32768);
}

// The history and the screen name the workstation by the name an export's note of a run
// under way gives it, with nothing set by hand: this computer's.
TEST_P(ProcessScreenTest, TheHistoryAndTheScreenNameTheWorkstationAsAnExportsNoteDoes) {
  // The settings object as a start of the program makes it.
  const std::string connection = Globals().ConnectionString;
  ReleaseGlobals();
  Globals().Setup(std::string(), connection);
  ASSERT_NO_FATAL_FAILURE(Enter());
  const std::string here = WorkstationName();
  ASSERT_FALSE(here.empty());
  EXPECT_EQ(here, HostName());
  const int32_t mark = ProcessID(1, 0);
  Execute(mark, true);
  auto history = Rows("select WorkStation from processhistory where ProcessID = " + std::to_string(mark));
  ASSERT_FALSE(history->Eof());
  EXPECT_EQ(history->Fields(0).Value().toText(), here);
  auto stamp = Rows("select LastWorkstation from process where ProcessID = " + std::to_string(mark));
  EXPECT_EQ(stamp->Fields(0).Value().toText(), here);
  const QString index = ExecuteButton(mark)->objectName().mid(QStringLiteral("btnExecute").size());
  EXPECT_EQ(Caption("lBy" + index), QStringLiteral("TESTER\n") + QString::fromStdString(here));
  // Re-entered, the screen reads it back from the row.
  ASSERT_TRUE(ChangeMode(3));
  ASSERT_TRUE(ChangeMode(18));
  const QString again = ExecuteButton(mark)->objectName().mid(QStringLiteral("btnExecute").size());
  EXPECT_EQ(Caption("lBy" + again), QStringLiteral("TESTER\n") + QString::fromStdString(here));
}

// A step run on a computer of any host name is recorded: its history row and the process's
// last run keep the name, and the screen shows it as the process row keeps it. A name set
// otherwise, longer than any column, is kept as far as the columns hold it.
TEST_P(ProcessScreenTest, AStepRunOnAComputerOfAnyHostNameIsRecorded) {
  struct Case {
    const char* name;
    std::string host;
    std::string recorded;
  };
  const std::string longest = "parking-finance-desk-07." + std::string(40, 'x');
  const Case cases[] = {
      {"twenty characters", "parking-finance-desk", "parking-finance-desk"},
      {"twenty-three characters", "parking-finance-desk-07", "parking-finance-desk-07"},
      {"the longest host name", longest, longest},
      {"longer than any column", longest + "-and-more", longest},
  };
  ASSERT_EQ(longest.size(), 64u);
  const std::string connection = Globals().ConnectionString;
  const int32_t mark = ProcessID(1, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The program as it starts on that computer.
    SetHostName(c.host);
    ReleaseGlobals();
    Globals().Setup(std::string(), connection);
    EXPECT_EQ(Globals().Workstation, c.host);
    ASSERT_NO_FATAL_FAILURE(Enter());
    const size_t before = user.size();
    Execute(mark, true);
    EXPECT_EQ(user.size(), before + 1) << user.shown(user.size() - 1).text;  // the run dialog alone

    auto history = Rows("select WorkStation from processhistory where ProcessID = " + std::to_string(mark) +
                        " order by RunNumber desc");
    ASSERT_FALSE(history->Eof());
    EXPECT_EQ(history->Fields(0).Value().toText(), c.recorded);
    auto stamp = Rows("select LastWorkstation from process where ProcessID = " + std::to_string(mark));
    EXPECT_EQ(stamp->Fields(0).Value().toText(), c.recorded);
    const QString index = ExecuteButton(mark)->objectName().mid(QStringLiteral("btnExecute").size());
    EXPECT_NE(Caption("lLastRun" + index), QStringLiteral("Never"));
    EXPECT_EQ(Caption("lBy" + index).toStdString(), "TESTER\n" + c.recorded);
    ASSERT_TRUE(ChangeMode(3));
    ASSERT_TRUE(ChangeMode(18));
    const QString again = ExecuteButton(mark)->objectName().mid(QStringLiteral("btnExecute").size());
    EXPECT_EQ(Caption("lBy" + again).toStdString(), "TESTER\n" + c.recorded);
  }
  EXPECT_EQ(Count("select count(*) from processhistory where ProcessID = " + std::to_string(mark)),
            static_cast<int32_t>(std::size(cases)));
}

// A database not yet brought to the current schema, whose process rows keep 20 characters of
// the workstation's name: the run is recorded under as much of the name as each column holds,
// and the screen shows the name as the process row keeps it.
TEST_P(ProcessScreenTest, ADatabaseWithTheNarrowerColumnRecordsTheRunUnderWhatItHolds) {
  if (GetParam() == ado::Backend::PostgreSQL) {
    db()->Execute("alter table process alter column LastWorkstation type civarchar20");
  } else {
    // SQLite keeps a column's width only in the table's CREATE text: the table is made again
    // from that text with the narrower width, keeping its rows.
    std::string create =
        Rows("select sql from sqlite_master where type = 'table' and name = 'process'")->Fields(0).Value().toText();
    const std::string wide = "VARCHAR(64)";
    const size_t at = QString::fromStdString(create).toUpper().toStdString().find(wide);
    ASSERT_NE(at, std::string::npos) << create;
    create.replace(at, wide.size(), "VARCHAR(20)");
    const size_t name = create.find("process");
    create.replace(name, 7, "processnarrow");
    db()->Execute(create);
    db()->Execute("insert into processnarrow select * from process");
    db()->Execute("drop table process");
    db()->Execute("alter table processnarrow rename to process");
    db()->Execute("create index processp on process (ProcessID)");
  }
  SetHostName("parking-finance-desk-07");
  const std::string connection = Globals().ConnectionString;
  ReleaseGlobals();
  Globals().Setup(std::string(), connection);
  ASSERT_NO_FATAL_FAILURE(Enter());
  const int32_t mark = ProcessID(1, 0);
  Execute(mark, true);
  EXPECT_EQ(user.size(), 1u) << user.shown(user.size() - 1).text;  // the run dialog alone
  EXPECT_EQ(Count("select count(*) from processhistory where ProcessID = " + std::to_string(mark) +
                  " and WorkStation = 'parking-finance-desk-07'"),
            1);
  EXPECT_EQ(Count("select count(*) from process where ProcessID = " + std::to_string(mark) +
                  " and LastWorkstation = 'parking-finance-desk' and LastRun is not null"),
            1);
  const QString index = ExecuteButton(mark)->objectName().mid(QStringLiteral("btnExecute").size());
  EXPECT_NE(Caption("lLastRun" + index), QStringLiteral("Never"));
  EXPECT_EQ(Caption("lBy" + index), QStringLiteral("TESTER\nparking-finance-desk"));
}

TEST_P(ProcessScreenTest, AFailingCountKeepsTheHistoryRowAndClosingWithoutBeginChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(Enter());
  const int32_t mark = ProcessID(1, 0);
  Execute(mark, false);
  EXPECT_EQ(Count("select count(*) from processhistory"), 0);
  EXPECT_EQ(Count("select count(*) from process where LastRun is not null"), 0);

  // The count read again after the run fails: its request says why, in its one box.
  db()->Execute("drop table dmvresponse");
  Execute(mark, true, {{"", vbOK}});
  EXPECT_EQ(Count("select count(*) from processhistory where ProcessID = " + std::to_string(mark)), 1);
  EXPECT_NE(user.prompts().back().text.find("dmvresponse"), std::string::npos) << user.prompts().back().text;
  EXPECT_EQ(user.remaining(), 0u);
  user.clear();
}

// A step whose write meets another program's lock (on a server, the row's; on SQLite, the
// database's write lock) until the wait runs out: inside the step's own transaction, or in a
// request that writes on its own and whose answer the step needs. The clerk is told once, in
// the wait's own words, and the process history records those words.
class HeldRowWrite : public clsProcessBase {
 public:
  static inline bool inTransaction = true;
  bool Mark() override {
    bool written = false;
    if (inTransaction) {
      written = WriteInTransaction("Marking", [] {
        GetBroker().Request(bkrDB_Query, {Variant(std::string("update book set HighestSeq = 5 where Book = 1"))});
      });
    } else {
      try {
        written = Val(process::ValueOf(GetBroker().Request(bkrBook_NextSeq, {Variant(1)}))) != 0;
      } catch (const Error& e) {
        // As the steps tell a failure of theirs.
        StepFailed(e.description());
        process::ShowProcessError(e.description(), "Marking");
      }
    }
    StepDone();
    return written;
  }
};

TEST_P(ProcessScreenTest, AStepWhoseRequestMeetsAHeldLockIsToldOnceAndItsWordsAreRecorded) {
  db()->Execute("insert into book (Book, SeqFrom, SeqThru, HighestSeq, LastHandheldID, DeletedRecord) "
                "values (1, 1, 100, 0, 0, 0)");
  RegisterProcess(1, [] { return std::make_unique<HeldRowWrite>(); });
  ASSERT_NO_FATAL_FAILURE(Enter());
  const int32_t mark = ProcessID(1, 0);
  std::shared_ptr<ado::Connection> shared = LibraryState::Current().SharedConnection;
  ASSERT_TRUE(shared);
  shared->LockTimeout = 1;
  const int32_t bound = SetDatabaseLockWait(1);
  const std::string words = ado::LockWaitRanOutWords(1);
  int32_t run = 0;
  for (const bool inTransaction : {true, false}) {
    SCOPED_TRACE(inTransaction ? "in the step's transaction" : "in a request of its own");
    HeldRowWrite::inTransaction = inTransaction;
    auto other = database.open();
    other->BeginTrans();
    other->Execute("update book set HighestSeq = HighestSeq where Book = 1");
    std::vector<std::string> said;
    ScriptedUser::Unscripted clerk;
    clerk.box = [&](const ScriptedUser::Prompt& prompt) -> int32_t {
      said.push_back(prompt.text);
      // The other program has finished by the time the clerk has read the box.
      if (other->TransactionLevel() > 0) other->RollbackTrans();
      return vbOK;
    };
    user.AnswerUnscripted(clerk);
    Execute(mark, true);
    user.FailUnscripted();
    if (other->TransactionLevel() > 0) other->RollbackTrans();

    EXPECT_EQ(said, std::vector<std::string>{words});
    auto history = Rows("select Success, Results from processhistory where ProcessID = " + std::to_string(mark) +
                        " and RunNumber = " + std::to_string(++run));
    ASSERT_FALSE(history->Eof());
    EXPECT_EQ(history->Fields("Success").Value().toLong(), 0);
    EXPECT_EQ(history->Fields("Results").Value().toText(), words);
    EXPECT_EQ(Count("select HighestSeq from book where Book = 1"), 0);
    user.clear();
  }
  SetDatabaseLockWait(bound);
}

// Another program holds the process history (on a server, the table, locked whole; on SQLite,
// the database's write lock) while a run is recorded, until the wait runs out: one box says why,
// that the run's work stands (it is stored) and that the run is not recorded, never that nothing
// was saved nor to try again (a second run); nothing of the record is stored.
TEST_P(ProcessScreenTest, ARunWhoseRecordMeetsAHeldLockSaysOnceThatItIsNotRecorded) {
  ASSERT_NO_FATAL_FAILURE(Enter());
  const int32_t mark = ProcessID(1, 0);
  std::shared_ptr<ado::Connection> shared = LibraryState::Current().SharedConnection;
  ASSERT_TRUE(shared);
  shared->LockTimeout = 1;
  const int32_t bound = SetDatabaseLockWait(1);
  const struct {
    const char* name;
    TestProcess::Outcome outcome;
    std::vector<std::string> said;
  } cases[] = {
      {"a run that did its work", TestProcess::Outcome::Good,
       {"Another program kept the database busy for longer than 1 second; the run's work is done, but this run is "
        "not recorded in the process history."}},
      {"a run that failed", TestProcess::Outcome::Trapped,
       {"Another program kept the database busy for longer than 1 second; what the run did stands, but this run is "
        "not recorded in the process history."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestProcess::outcome = c.outcome;
    auto other = database.open();
    user.Then({"frmRunProcess", [&](QDialog& d) {
                 d.findChild<QPushButton*>("btnActionBEGIN")->click();
                 // The other program takes the history once the run is over.
                 other->BeginTrans();
                 other->Execute(GetParam() == ado::Backend::SQLite
                                    ? "update process set Descr = Descr"
                                    : "lock table processhistory in access exclusive mode");
                 if (d.isVisible()) d.findChild<QPushButton*>("btnActionCLOSE")->click();
                 return QDialog::Rejected;
               }});
    std::vector<std::string> said;
    ScriptedUser::Unscripted clerk;
    clerk.box = [&](const ScriptedUser::Prompt& prompt) -> int32_t {
      said.push_back(prompt.text);
      if (other->TransactionLevel() > 0) other->RollbackTrans();
      return vbOK;
    };
    user.AnswerUnscripted(clerk);
    ExecuteButton(mark)->click();
    user.FailUnscripted();
    if (other->TransactionLevel() > 0) other->RollbackTrans();
    EXPECT_EQ(said, c.said);
    EXPECT_EQ(Count("select count(*) from processhistory"), 0);
    EXPECT_EQ(Count("select count(*) from process where LastRun is not null"), 0);
    user.clear();
  }
  SetDatabaseLockWait(bound);
}

TEST_P(ProcessScreenTest, LeavingAndReenteringRebuildsTheListAndTheKeyboardReachesEveryButton) {
  ASSERT_NO_FATAL_FAILURE(Enter());
  const auto buttons = Processes()->findChildren<QPushButton*>(QRegularExpression("^btnExecute")).size();
  EXPECT_EQ(buttons, static_cast<qsizetype>(Count("select count(*) from process")));
  ASSERT_TRUE(ChangeMode(3));
  ASSERT_TRUE(ChangeMode(18));
  EXPECT_EQ(Processes()->findChildren<QPushButton*>(QRegularExpression("^btnExecute")).size(), buttons);

  QApplication::setActiveWindow(main);
  QPushButton* first = Control<QPushButton>("btnExecute1");
  first->setFocus();
  for (qsizetype i = 2; i <= buttons; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // Enter would press the button
    ASSERT_EQ(QApplication::focusWidget(), Control<QPushButton>(QString("btnExecute%1").arg(i)))
        << QApplication::focusWidget()->objectName().toStdString();
  }
  QScrollBar* bar = Processes()->findChild<QScrollArea*>()->verticalScrollBar();
  EXPECT_EQ(bar->value(), bar->maximum());  // the focused last button was scrolled into view
  const int before = bar->value();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp);
  EXPECT_EQ(bar->value(), std::max(0, before - first->height()));
}

TEST_P(ProcessScreenTest, TheAgencysNameComesFromTheMachineSettingElseFromTheFirstLiveAgency) {
  db()->Execute("delete from config where ConfigID = 600");
  db()->Execute("insert into config (ConfigID, ElementID, ElementText, DeletedRecord) values (600, 1, 'Old Agency', 1)");
  db()->Execute("insert into config (ConfigID, ElementID, ElementText, DeletedRecord) values (600, 3, 'Later Agency', 0)");
  db()->Execute("insert into config (ConfigID, ElementID, ElementText, DeletedRecord) values (600, 2, 'City of Tarnwick', 0)");
  EXPECT_EQ(LookupAgencyName(), "City of Tarnwick");
  SetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quobel, Inc.\\Tarnwick", "AgencyName", "Tarnwick Parking Authority");
  EXPECT_EQ(LookupAgencyName(), "Tarnwick Parking Authority");
  SetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quobel, Inc.\\Tarnwick", "AgencyName", "");
  db()->Execute("delete from config where ConfigID = 600");
  EXPECT_EQ(LookupAgencyName(), "");
}

// Every mark, export and import the schema seeds, run by the real process classes: a step
// that returns without an error is recorded as a success with "OK" and what it did.
TEST_P(ProcessScreenTest, EveryRealStepThatEndsWellIsRecordedAsASuccess) {
  RegisterDmvProcesses();
  Enter();
  TempDir folder;
  // A notice waiting for its letter, so that the notice file writes one row.
  db()->Execute("insert into ordinance (OrdinanceNo, Descr, OrdinancePrint, Synopsis, SetAmt, DeletedRecord)"
                " values ('10.1', 'Expired meter', 'Meter', 'Parked', 350000, 0)");
  db()->Execute("insert into citation (Book, Citation, Tag, CitDate, Status, archived, OrdinanceID) values "
                "(7, 1, 'ABC123', '2004-08-01', 4, 0, (select min(UniqueID) from ordinance))");
  const std::string response = (folder / "response.txt").string();
  std::ofstream(response, std::ios::binary) << "PKRD" + std::string(204, ' ') + "\r\n";
  auto rows = Rows("select ProcessID, Major, Minor, Descr from process where Minor in (0, 1, 2) order by ProcessID");
  int32_t ran = 0;
  for (; !rows->Eof(); rows->MoveNext()) {
    const int32_t id = rows->Fields("ProcessID").Value().toLong();
    const int32_t major = rows->Fields("Major").Value().toLong();
    const int32_t minor = rows->Fields("Minor").Value().toLong();
    if (!CreateProcess(major)) continue;
    SCOPED_TRACE(std::to_string(major) + "/" + std::to_string(minor) + " " + rows->Fields("Descr").Value().toText());
    const std::string file = minor == 2 ? response : (folder / (std::to_string(id) + ".txt")).string();
    user.Then({"frmRunProcess", [&](QDialog& d) {
                 if (minor != 0) d.findChild<QLineEdit*>("xFileName")->setText(QString::fromStdString(file));
                 d.findChild<QPushButton*>("btnActionBEGIN")->click();
                 if (d.isVisible()) d.findChild<QPushButton*>("btnActionCLOSE")->click();
                 return QDialog::Rejected;
               }});
    const size_t before = user.size();
    ExecuteButton(id)->click();
    EXPECT_EQ(user.size(), before + 1) << user.shown(user.size() - 1).text;
    auto history = Rows("select AffectedCount, Success, Results from processhistory where ProcessID = " +
                        std::to_string(id) + " order by RunNumber desc");
    ASSERT_FALSE(history->Eof());
    EXPECT_EQ(history->Fields("Success").Value().toLong(), -1);
    EXPECT_EQ(history->Fields("Results").Value().toText(), "OK");
    // An export counts the rows it wrote, the import the records it staged.
    if (minor == 1) {
      std::ifstream in(file, std::ios::binary);
      int32_t rowsWritten = 0;
      for (std::string line; std::getline(in, line);)
        if (major == 1 ? line.rfind("PKTD", 0) == 0 : line.rfind("\"UniqueID\"", 0) != 0) ++rowsWritten;
      EXPECT_EQ(history->Fields("AffectedCount").Value().toLong(), rowsWritten);
      if (major == 3) EXPECT_EQ(rowsWritten, 1);
    } else if (minor == 2) {
      EXPECT_EQ(history->Fields("AffectedCount").Value().toLong(), 1);
    }
    ++ran;
  }
  EXPECT_GE(ran, 10);
  RegisterProcess(2, nullptr);
}

// A report step whose report could not be made is recorded as failed with the error's
// description, and the clerk sees one box for it: the listing whose query the database
// refuses (the box is the broker's), and a report number the process has no report for.
// A report whose print the clerk cancels at its second page, with the progress box's Cancel.
class PrintCancelledAtPageTwo : public SampleReport {
 public:
  void Begin(bool preview, const std::vector<Variant>& parms) override {
    observer = [](rpt::RptEngine& engine, rpt::ePrintEvents id, int16_t) {
      if (id == rpt::pePageHeader && engine.PageNo() == 2 && rpt::Dialog::IsShown())
        rpt::Dialog::Instance().btnAbort->click();
    };
    SampleReport::Begin(preview, parms);
  }
};

// The clerk cancels a report's print part way: the pages formatted so far print and the
// engine's box says which. The run is recorded as cancelled, in those words, never as a
// success with "OK"; Last Run still shows the last run that made its report (here, none).
TEST_P(ProcessScreenTest, APrintTheClerkCancelledIsRecordedAsCancelledAndLeavesLastRun) {
  ASSERT_NO_FATAL_FAILURE(Enter());
  GetBroker().Request(bkrDB_Query, {Variant(SampleCitationScript(300))});
  rpt::RegisterReport("RptDeposit", [] { return std::make_unique<PrintCancelledAtPageTwo>(); });
  TempDir capture;
  setenv(kPrintToPdfVariable, capture.path().c_str(), 1);
  const int32_t id = ProcessID(7, eProcReport4);
  ASSERT_NE(ExecuteButton(id), nullptr);
  // The row's Last Run beside its button (btnExecute<k>, lLastRun<k>).
  const QString lastRun = QStringLiteral("lLastRun") + ExecuteButton(id)->objectName().mid(10);
  user.Then({"frmRunProcess", [](QDialog& d) {
               d.findChild<QPushButton*>("btnActionBEGIN")->click();
               if (d.isVisible()) d.findChild<QPushButton*>("btnActionCLOSE")->click();
               return QDialog::Rejected;
             }});
  user.Then({"frmReportParms", [](QDialog& d) {
               d.findChild<QPushButton*>("btnAction0")->click();
               return d.result();
             }});
  user.Then({"", vbOK});
  ExecuteButton(id)->click();
  unsetenv(kPrintToPdfVariable);
  rpt::RegisterReport("RptDeposit", rpt::MakeRptDeposit);
  EXPECT_EQ(user.remaining(), 0u);
  ASSERT_EQ(user.size(), 3u);
  const std::string cancelled = user.shown(2).text;
  EXPECT_NE(cancelled.find("printing was cancelled"), std::string::npos) << cancelled;
  auto history = Rows("select Success, Results from processhistory where ProcessID = " + std::to_string(id));
  ASSERT_FALSE(history->Eof());
  EXPECT_EQ(history->Fields("Success").Value().toLong(), 0);
  EXPECT_EQ(history->Fields("Results").Value().toText(), cancelled);
  EXPECT_EQ(Count("select count(*) from process where LastRun is not null and ProcessID = " + std::to_string(id)), 0);
  EXPECT_EQ(Caption(lastRun), QStringLiteral("Never"));
}

TEST_P(ProcessScreenTest, AReportThatCouldNotBeMadeIsRecordedAsFailedAfterOneBox) {
  db()->Execute("insert into process (Major, Minor, Descr, Details) values (9, 103, 'Report Other', '')");
  ASSERT_NO_FATAL_FAILURE(Enter());
  db()->Execute("drop table officer");
  struct Case {
    int32_t major, minor;
    const char* box;  // what the one box says
  };
  const Case cases[] = {{7, 103, "officer"}, {9, 103, "Report Not Implemented"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    user.clear();
    user.Then({"frmRunProcess", [](QDialog& d) {
                 if (auto* status = d.findChild<QCheckBox*>("chkStatus1")) status->click();
                 d.findChild<QPushButton*>("btnActionBEGIN")->click();
                 if (d.isVisible()) d.findChild<QPushButton*>("btnActionCLOSE")->click();
                 return QDialog::Rejected;
               }});
    user.Then({c.box, vbOK});
    const int32_t id = ProcessID(c.major, c.minor);
    ExecuteButton(id)->click();
    ASSERT_EQ(user.size(), 2u) << user.shown(user.size() - 1).text;
    auto history = Rows("select Success, Results from processhistory where ProcessID = " + std::to_string(id));
    ASSERT_FALSE(history->Eof());
    EXPECT_EQ(history->Fields("Success").Value().toLong(), 0);
    const std::string results = history->Fields("Results").Value().toText();
    EXPECT_NE(results.find(c.box), std::string::npos) << results;
    // The box tells the same error the history keeps.
    EXPECT_EQ(user.shown(1).text.rfind(results, 0), 0u) << user.shown(1).text;
  }
}

// A clerk's run of Enters on a process's button opens its run dialog and closes it again, and
// never runs the step: not the purge reached as a clerk reaches it (Shift+Tab from the first
// process), nor any other process whose dialog has no box to fill. Tab to Begin and Enter runs it.
TEST_P(ProcessScreenTest, EntersAloneOnAProcessNeverRunItTabToBeginAndEnterDoes) {
  RegisterDmvProcesses();
  // A voided citation old enough for the archive and for both passes of the purge.
  db()->Execute("insert into citation (Book, Citation, Tag, CitDate, Status, archived, OwnerLName) values "
                "(7, 1, 'ABC123', '2001-01-05', 16, 0, 'SMITH')");
  ASSERT_NO_FATAL_FAILURE(Enter());
  const auto unchanged = [this] {
    EXPECT_EQ(Count("select count(*) from processhistory"), 0);
    EXPECT_EQ(Count("select count(*) from citation where archived = 0 and OwnerLName = 'SMITH'"), 1);
    EXPECT_TRUE(TestProcess::calls.empty());
  };
  // Enter on the dialog: it closes, and the next Enter on the screen opens it again.
  const auto enters = [this](int showings) {
    for (int i = 0; i < showings; ++i) {
      user.Then({"frmRunProcess", [](QDialog& d) {
                   ActivateForKeys(&d);
                   EXPECT_EQ(FocusName(), QStringLiteral("btnActionCLOSE"));
                   for (int k = 0; k < 3 && d.isVisible(); ++k) PressKey("Enter");
                   EXPECT_FALSE(d.isVisible());
                   return QDialog::Rejected;
                 }});
      ActivateForKeys(main);
      EXPECT_TRUE(PressKey("Enter"));
      EXPECT_EQ(user.remaining(), 0u) << "Enter did not open the run dialog";
    }
  };
  const int32_t purge = ProcessID(11, 0);
  ActivateForKeys(main);
  EXPECT_TRUE(PressKey("Shift+Tab"));
  EXPECT_EQ(QApplication::focusWidget(), ExecuteButton(purge));
  enters(3);
  unchanged();

  struct Case {
    const char* name;
    int32_t major, minor;
  };
  const Case cases[] = {{"Archive", 8, 0},           {"Mark as Printed", 3, 0},   {"Mark Bootable", 9, 0},
                        {"Mark Suspendable", 10, 0}, {"Apply Accepted", 2, 0},    {"Print Letters", 3, 101},
                        {"Daily Deposit Report", 7, 104}, {"Report Newly Bootable", 9, 101}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QPushButton* button = ExecuteButton(ProcessID(c.major, c.minor));
    ASSERT_NE(button, nullptr);
    button->setFocus(Qt::TabFocusReason);
    enters(2);
    unchanged();
  }

  // The clerk's choice: Tab to Begin, Enter; the dialog stays open on Done, Enter closes it.
  ExecuteButton(purge)->setFocus(Qt::TabFocusReason);
  user.Then({"frmRunProcess", [](QDialog& d) {
               ActivateForKeys(&d);
               PressKey("Tab");
               EXPECT_EQ(FocusName(), QStringLiteral("btnActionBEGIN"));
               PressKey("Enter");
               EXPECT_EQ(FocusName(), QStringLiteral("btnActionCLOSE"));
               EXPECT_EQ(d.findChild<QPushButton*>("btnActionCLOSE")->text(), QStringLiteral("Done"));
               PressKey("Enter");
               EXPECT_FALSE(d.isVisible());
               return QDialog::Rejected;
             }});
  ActivateForKeys(main);
  PressKey("Enter");
  EXPECT_EQ(Count("select count(*) from processhistory where ProcessID = " + std::to_string(purge)), 1);
  EXPECT_EQ(Count("select count(*) from citation where Tag = 'ABC123'"), 0);
  ActivateForKeys(main);  // as the window manager does when the dialog has gone
  EXPECT_EQ(QApplication::focusWidget(), ExecuteButton(purge)) << "the focus is not back on the process";
  RegisterProcess(2, nullptr);
}

// The main window closed (as Alt+F4 closes it) after a step, while the screen's record of the
// run waits for another program's write lock on the database: the close is handled once the
// screen's work is over, so that the run's stamp, its history row and the counts are all
// written, and then the program ends cleanly as the close asked.
TEST_P(ProcessScreenTest, ClosingTheMainWindowWhileARunIsRecordedEndsTheProgramOnceItIsRecorded) {
  ASSERT_NO_FATAL_FAILURE(Enter());
  const int32_t mark = ProcessID(1, 0);
  const bool sqlite = GetParam() == ado::Backend::SQLite;
  QPointer<frmMain> window = main;
  int unloaded = 0;
  // What the program's shut-down does with the window: its screens go with it.
  QObject::connect(main, &frmMain::Unloaded, [&] {
    ++unloaded;
    Modes().ClearModeForms();
    window->deleteLater();
  });
  std::shared_ptr<ado::Connection> writer = database.open();
  std::thread release;
  user.Then({"frmRunProcess", [&](QDialog& d) {
               d.findChild<QPushButton*>("btnActionBEGIN")->click();
               // Another program takes the write lock (SQLite's is the whole database's) and
               // lets it go a moment later; the clerk closes the dialog, then the main window.
               if (sqlite) {
                 writer->BeginTrans();
                 release = std::thread([writer] {
                   std::this_thread::sleep_for(std::chrono::milliseconds(300));
                   writer->CommitTrans();
                 });
               }
               QCoreApplication::postEvent(window->windowHandle(), new QCloseEvent());
               d.findChild<QPushButton*>("btnActionCLOSE")->click();
               return QDialog::Rejected;
             }});
  ExecuteButton(mark)->click();
  if (release.joinable()) release.join();
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 10000)) << "the program did not end";
  if (window.isNull()) main = nullptr;
  EXPECT_EQ(unloaded, 1);
  EXPECT_EQ(Count("select count(*) from processhistory where ProcessID = " + std::to_string(mark)), 1);
  EXPECT_EQ(Count("select count(*) from process where LastUser = 'TESTER' and ProcessID = " + std::to_string(mark)), 1);
}

TARNWICK_SCREEN_BACKENDS(ProcessScreenTest);

}  // namespace
}  // namespace tw::test
