// The run dialog on the seeded database: the controls by Major and Minor, the file box's
// proposal, Browse, the run's order and outcome, the progress bar and the log viewer.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QImage>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "broker/BrokerTransaction.h"
#include "broker/Dialect.h"
#include "broker/LibraryState.h"
#include "broker/ProcessSent.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "desktop/processes/CitationExport.h"
#include "desktop/processes/ExportFile.h"
#include "desktop/processes/ProcNICLetter.h"
#include "desktop/processes/ProcessHelpers.h"
#include "desktop/processes/frmRunProcess.h"
#include "desktop/processes/tests/TestProcess.h"
#include "desktop/shell/ProgramVersion.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/core/clsGlobals.h"
#include "desktop/shell/frmDBConnect.h"
#include "desktop/shell/frmMain.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/settings/Settings.h"
#include "testsupport/FocusWalk.h"
#include "testsupport/KeyTyping.h"
#include "testsupport/ManagedDisplay.h"
#include "testsupport/ScreenTest.h"
#include "testsupport/TempDir.h"

namespace tw::test {
namespace {

template <class T = QWidget>
T* Child(QDialog& dialog, const QString& name) {
  return dialog.findChild<T*>(name);
}
QPushButton* Button(QDialog& dialog, const char* tag) { return Child<QPushButton>(dialog, QString("btnAction") + tag); }

// Counts the paint events of the widgets it watches.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(int& paints) : paints_(paints) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints_;
    return false;
  }

 private:
  int& paints_;
};

class RunProcessTest : public ScreenTest {
 protected:
  RunProcessTest() {
    TestProcess::calls.clear();
    TestProcess::outcome = TestProcess::Outcome::Good;
  }
  void SetUp() override {
    ScreenTest::SetUp();
    for (int32_t major : {1, 2, 3, 4, 5, 6, 7}) {
      RegisterProcess(major, [] { return std::make_unique<TestProcess>(); });
    }
  }
  void TearDown() override {
    for (int32_t major : {1, 2, 3, 4, 5, 6, 7}) RegisterProcess(major, nullptr);
    ScreenTest::TearDown();
  }

  struct Outcome {
    bool begun = false;
    int32_t affected = -1;
    bool success = true;
    std::string results = "unset";
  };
  // Shows the dialog for one row; `drive` plays the clerk and the result is what it passes out.
  // `then` scripts the prompts the dialog itself raises.
  Outcome Run(int32_t major, int32_t minor, ScriptedUser::DialogDriver drive,
              std::vector<ScriptedUser::Step> then = {}) {
    user.Then({"frmRunProcess", std::move(drive)});
    for (auto& step : then) user.Then(std::move(step));
    Outcome out;
    out.begun = RunProcessDialog().Display(major, minor, "Export Citation", 12, "Details here", out.affected,
                                          out.success, out.results);
    return out;
  }
  static int Close(QDialog& d) {
    if (d.isVisible()) Button(d, "CLOSE")->click();
    return QDialog::Rejected;
  }
};

TEST_P(RunProcessTest, TheControlsAndTheFileBoxFollowMajorAndMinor) {
  SaveSetting(AppName(), "Files", "2", "/srv/in/%Y%M%D-%y.txt");
  const std::string dmvFile = (DataFolder() / "2004-09-03.FIL").string();
  struct Case {
    int32_t major, minor;
    bool file, state, date, statuses, begin;
    std::string fileText;
  };
  const Case cases[] = {
      {1, 1, true, true, false, false, true, dmvFile},
      {1, 0, false, true, false, false, true, ""},
      {2, 2, true, false, false, false, true, "/srv/in/20040903-%y.txt"},
      {3, 1, true, false, false, false, false, ""},
      {4, 0, false, false, true, false, true, ""},
      {7, 103, false, false, false, true, true, ""},
      {7, 101, false, false, false, false, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.major) + "/" + std::to_string(c.minor));
    const Outcome out = Run(c.major, c.minor, [&](QDialog& d) {
      EXPECT_EQ(d.windowTitle(), QStringLiteral("Export Citation"));
      EXPECT_EQ(Child(d, "xFileName")->isVisible(), c.file);
      EXPECT_EQ(Button(d, "BROWSE")->isVisible(), c.file);
      EXPECT_EQ(Child(d, "cboState")->isVisible(), c.state);
      EXPECT_EQ(Child(d, "dAsOf")->isVisible(), c.date);
      EXPECT_EQ(Child(d, "fraStatus")->isVisible(), c.statuses);
      EXPECT_EQ(Child(d, "lDetails")->isVisible(), !c.statuses);
      EXPECT_FALSE(Child(d, "picProgressBG")->isVisible());
      EXPECT_EQ(Button(d, "BEGIN")->isEnabled(), c.begin);
      EXPECT_FALSE(Button(d, "LOG")->isEnabled());
      EXPECT_EQ(Child<QLineEdit>(d, "xFileName")->text().toStdString(), c.fileText);
      if (c.date) {
        auto* asOf = Child<QLineEdit>(d, "dAsOf");
        EXPECT_EQ(asOf->text(), QStringLiteral(" 9/3/2004"));
        asOf->end(false);
        QTest::keyClicks(asOf, "ab");  // the date box takes no letters
        EXPECT_EQ(asOf->text(), QStringLiteral(" 9/3/2004"));
      }
      if (c.statuses) EXPECT_EQ(Child<QCheckBox>(d, "chkStatus2")->property("Tag").toInt(), 3);
      return Close(d);
    });
    EXPECT_FALSE(out.begun);
  }

  // Without the path pattern the box stays empty, and blanks do not enable Begin.
  db()->Execute("delete from config where ConfigID = 114 and ElementID = 1");
  Run(1, 1, [](QDialog& d) {
    auto* box = Child<QLineEdit>(d, "xFileName");
    EXPECT_EQ(box->text(), QString());
    box->setText("   ");
    EXPECT_FALSE(Button(d, "BEGIN")->isEnabled());
    box->setText("/tmp/q.fil");
    EXPECT_TRUE(Button(d, "BEGIN")->isEnabled());
    return Close(d);
  });
}

TEST_P(RunProcessTest, TheStateListShowsCodesAndNamesAndTheChosenStateGoesToTheRun) {
  db()->Execute("insert into config (ConfigID, ElementID, ElementText, Descr, DeletedRecord) values "
                "(602, 1, 'ON', 'Ontario', 0)");
  db()->Execute("insert into config (ConfigID, ElementID, ElementText, Descr, DeletedRecord) values "
                "(602, 2, 'ny', 'NY', 0)");
  auto states = broker().Request(bkrConfig_ConfigID, {Variant(int32_t{602}), Variant("")}).as<ado::Recordset>();
  ASSERT_TRUE(states && !states->Eof());
  states->MoveNext();
  const int32_t second = states->Fields("UniqueID").Value().toLong();
  Globals().SelectedState = second;
  const Outcome out = Run(1, 0, [&](QDialog& d) {
    auto* list = Child<QComboBox>(d, "cboState");
    EXPECT_EQ(list->currentIndex(), 1);
    EXPECT_EQ(list->currentData().toInt(), second);
    EXPECT_EQ(list->itemText(0), QStringLiteral("ON: Ontario"));
    EXPECT_EQ(list->itemText(1), QStringLiteral("NY"));
    list->setCurrentIndex(0);
    Button(d, "BEGIN")->click();
    return Close(d);
  });
  EXPECT_TRUE(out.begun);
  EXPECT_NE(Globals().SelectedState, second);
  ASSERT_EQ(TestProcess::calls.size(), 2u);
  EXPECT_EQ(TestProcess::calls[0], "Parameter State=" + std::to_string(Globals().SelectedState));
  EXPECT_EQ(TestProcess::calls[1], "Mark");
}

TEST_P(RunProcessTest, BrowseStoresTheNameAlsoAfterCancel) {
  Run(2, 2, [](QDialog& d) {
    auto* box = Child<QLineEdit>(d, "xFileName");
    box->setText("/tmp/typed.txt");
    Button(d, "BROWSE")->click();
    EXPECT_EQ(box->text(), QStringLiteral("/tmp/typed.txt"));
    EXPECT_EQ(GetSetting(AppName(), "Files", "2"), "/tmp/typed.txt");
    Button(d, "BROWSE")->click();
    EXPECT_EQ(box->text(), QStringLiteral("/tmp/response.txt"));
    return Close(d);
  }, {{"", Cancelled}, {"", std::string("/tmp/response.txt")}});
  EXPECT_EQ(GetSetting(AppName(), "Files", "2"), "/tmp/response.txt");
  ASSERT_GE(user.size(), 3u);
  EXPECT_EQ(user.shown(1).kind, ScriptedUser::Kind::OpenFile);
  EXPECT_EQ(user.shown(1).value, "/tmp/typed.txt");  // in the box's folder, proposing its name
}

TEST_P(RunProcessTest, TickedStatusesReportInBoxOrderBeforeTheReportAndTheRunClosesTheDialog) {
  const Outcome out = Run(7, 103, [](QDialog& d) {
    Child<QCheckBox>(d, "chkStatus6")->setChecked(true);  // 9, Court Conviction Requested
    Child<QCheckBox>(d, "chkStatus2")->setChecked(true);  // 3, DMV Submitted
    Button(d, "BEGIN")->click();
    EXPECT_FALSE(d.isVisible());
    return QDialog::Accepted;
  });
  EXPECT_TRUE(out.begun);
  EXPECT_EQ(TestProcess::calls, (std::vector<std::string>{"Report 3", "Report 9", "Report 103"}));
  EXPECT_TRUE(out.success);
  EXPECT_EQ(out.results, "OK");
}

TEST_P(RunProcessTest, TheProgressBarShowsTheShareDoneOfTheLastPositiveMaximum) {
  Run(1, 0, [](QDialog& d) {
    auto& run = static_cast<frmRunProcess&>(d);
    auto* background = Child(d, "picProgressBG");
    run.UpdateProgress(1, 0);  // no maximum yet: only the area shows
    EXPECT_TRUE(background->isVisible());
    EXPECT_EQ(run.PercentText(), QString());
    struct Step {
      int32_t value, max;
      const char* text;
    };
    for (const Step& s : {Step{3, 4, "75.00%"}, Step{5, 4, "100.00%"}, Step{3, 8, "37.50%"}, Step{0, 0, "0.00%"}}) {
      SCOPED_TRACE(s.text);
      run.UpdateProgress(s.value, s.max);
      EXPECT_EQ(run.PercentText(), QString::fromLatin1(s.text));
      EXPECT_EQ(Child<QLabel>(d, "lPercentBar")->text(), QString::fromLatin1(s.text));
      const double fraction = QString::fromLatin1(s.text).chopped(1).toDouble() / 100;
      EXPECT_EQ(run.BarLeft(), static_cast<int>((fraction - 1) * background->width()));
    }
    return Close(d);
  });
}

TEST_P(RunProcessTest, TheOutcomeTellsWhatTheRunDid) {
  struct Case {
    const char* name;
    int32_t major;
    TestProcess::Outcome outcome;
    int32_t affected;
    bool success;
    const char* results;
    bool log;
    const char* close;
  };
  const Case cases[] = {
      {"a good run", 1, TestProcess::Outcome::Good, 3, true, "OK", true, "Done"},
      {"a trapped error", 1, TestProcess::Outcome::Trapped, 3, false, "Disk full", true, "Done"},
      {"an error reaching the dialog", 1, TestProcess::Outcome::Thrown, 0, false, "The step broke", true, "Done"},
      {"no class for court responses", 5, TestProcess::Outcome::Good, 0, false, "Undefined Process", false, "Cancel"},
      {"no class for PA", 6, TestProcess::Outcome::Good, 0, false, "Undefined Process", false, "Cancel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestProcess::outcome = c.outcome;
    std::vector<ScriptedUser::Step> boxes;
    if (c.outcome == TestProcess::Outcome::Thrown) boxes.push_back({"The step broke", vbOK});
    if (c.major > 4) boxes.push_back({"Undefined Process", vbOK});
    const Outcome out = Run(c.major, 0, [&](QDialog& d) {
      Button(d, "BEGIN")->click();
      EXPECT_TRUE(d.isVisible());  // a mark leaves the dialog open
      EXPECT_EQ(Button(d, "LOG")->isEnabled(), c.log);
      EXPECT_EQ(Button(d, "CLOSE")->text(), QString::fromLatin1(c.close));
      return Close(d);
    }, boxes);
    EXPECT_TRUE(out.begun);
    EXPECT_EQ(out.affected, c.affected);
    EXPECT_EQ(out.success, c.success);
    EXPECT_EQ(out.results, c.results);
  }
  EXPECT_EQ(user.shown(3).title, "Running Process");

  // A later showing closed without Begin answers false.
  EXPECT_FALSE(Run(1, 0, [](QDialog& d) { return Close(d); }).begun);
}

TEST_P(RunProcessTest, ViewLogShowsTheRunsLogReadOnlyAtLeastTwoThousandTwipsEachWay) {
  ScriptedUser::DialogDriver view = [](QDialog& viewer) {
               auto* log = Child<QPlainTextEdit>(viewer, "cLog");
               EXPECT_TRUE(log->isReadOnly());
               EXPECT_TRUE(log->toPlainText().endsWith(" Started\nMark\n"));
               const QSize least = static_cast<frmLogViewer&>(viewer).LeastSize();
               viewer.resize(10, 10);
               EXPECT_GE(viewer.width(), least.width());
               EXPECT_GE(viewer.height(), least.height());
               Child<QPushButton>(viewer, "OKButton")->click();
               return QDialog::Accepted;
             };
  Run(1, 0, [](QDialog& d) {
    Button(d, "BEGIN")->click();
    Button(d, "LOG")->click();
    return Close(d);
  }, {{"frmLogViewer", view}});
  EXPECT_TRUE(Child<QPlainTextEdit>(LogViewer(), "cLog")->toPlainText().isEmpty());
}

// View Log has a key of its own: Alt and its letter open the run's log from anywhere in the
// dialog, and no other control of the dialog nor the menu bar uses that letter.
TEST_P(RunProcessTest, ViewLogAnswersToAnAccessKeyOfItsOwn) {
  bool viewed = false;
  ScriptedUser::DialogDriver view = [&viewed](QDialog& viewer) {
    viewed = true;
    Child<QPushButton>(viewer, "OKButton")->click();
    return QDialog::Accepted;
  };
  Run(1, 0, [&](QDialog& d) {
    const QString letter = AccessLetter(Button(d, "LOG")->text());
    EXPECT_FALSE(letter.isEmpty()) << Button(d, "LOG")->text().toStdString() << " has no access key";
    EXPECT_EQ(AccessKeyClashes(&d, MenuBarLetters(main).join(QString())), QStringList());
    Button(d, "BEGIN")->click();
    ActivateForKeys(&d);
    EXPECT_TRUE(PressKey(QStringLiteral("Alt+") + letter));
    // An access key presses its button as a click does, a moment later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewed; }));
    return Close(d);
  }, {{"frmLogViewer", view}});
  EXPECT_TRUE(viewed) << "Alt and View Log's letter did not open the log";
}

// A step that writes three rows, the third of which the database refuses.
class ThreeWrites : public clsProcessBase {
 public:
  bool Mark() override {
    const bool written = WriteInTransaction("Marking", [] {
      for (const char* table : {"processhistory", "processhistory", "no_such_table"}) {
        GetBroker().Request(bkrDB_Query, {Variant(std::string("insert into ") + table +
                                                  " (ProcessID, RunNumber) values (999, 1)")});
      }
    });
    StepDone();
    return written;
  }
};

TEST_P(RunProcessTest, AStepWhoseThirdWriteFailsLeavesNothingWrittenAndSaysSoAfterTheRollback) {
  RegisterProcess(1, [] { return std::make_unique<ThreeWrites>(); });
  const Outcome out = Run(1, 0, [](QDialog& d) {
    Button(d, "BEGIN")->click();
    return Close(d);
  }, {{"no_such_table", vbOK}});
  // The request's failure is told once, in the step's box and the request's own words, and
  // those words are what the run records.
  ASSERT_EQ(user.size(), 2u);
  EXPECT_EQ(user.shown(1).title, "Marking");
  EXPECT_NE(user.shown(1).text.find("no_such_table"), std::string::npos);
  auto rows = ado::Recordset::Create();
  rows->Open("select count(*) from processhistory where ProcessID = 999", db(), ado::adOpenStatic,
             ado::adLockReadOnly);
  EXPECT_EQ(rows->Fields(0).Value().toLong(), 0);
  EXPECT_FALSE(out.success);
  EXPECT_EQ(out.results, user.shown(1).text);
}

// An export does not replace a file of its name unless the clerk says Yes, before the run.
TEST_P(RunProcessTest, AnExistingFileIsReplacedOnlyAfterTheClerksYes) {
  TempDir folder;
  const std::string file = (folder / "2004-09-03.FIL").string();
  std::ofstream(file) << "earlier";
  const auto begin = [&](QDialog& d) {
    Child<QLineEdit>(d, "xFileName")->setText(QString::fromStdString(file));
    Button(d, "BEGIN")->click();
    return Close(d);
  };
  const Outcome refused = Run(3, 1, begin, {{file + " already exists. Replace it?", vbNo}});
  EXPECT_FALSE(refused.begun);
  EXPECT_TRUE(TestProcess::calls.empty());
  ASSERT_EQ(user.size(), 2u);
  EXPECT_EQ(user.shown(1).buttons & 0xF, vbYesNo);

  const Outcome replaced = Run(3, 1, begin, {{file + " already exists. Replace it?", vbYes}});
  EXPECT_TRUE(replaced.begun);
  EXPECT_EQ(TestProcess::calls, std::vector<std::string>{"Export " + file});

  // A new name asks nothing.
  TestProcess::calls.clear();
  user.clear();
  const std::string fresh = (folder / "new.FIL").string();
  EXPECT_TRUE(Run(3, 1, [&](QDialog& d) {
                Child<QLineEdit>(d, "xFileName")->setText(QString::fromStdString(fresh));
                Button(d, "BEGIN")->click();
                return Close(d);
              }).begun);
  EXPECT_EQ(user.size(), 1u);
  EXPECT_EQ(TestProcess::calls, std::vector<std::string>{"Export " + fresh});
}

// The question's default is No: a clerk who reaches Begin by Tab and presses Enter, then
// Enter again on the question, keeps the earlier file and runs nothing.
TEST_P(RunProcessTest, BeginThenEnterOnTheReplaceQuestionKeepsTheEarlierFile) {
  const std::filesystem::path file = DataFolder() / "2004-09-03.FIL";
  std::filesystem::create_directories(DataFolder());
  std::ofstream(file) << "earlier";
  user.AnswerUnscripted({});  // a box is answered by its default button, as Enter answers it
  const Outcome out = Run(1, 1, [&](QDialog& d) {
    ActivateForKeys(&d);
    EXPECT_EQ(Child<QLineEdit>(d, "xFileName")->text().toStdString(), file.string());
    for (int k = 0; k < 10 && FocusName() != QStringLiteral("btnActionBEGIN"); ++k) PressKey("Tab");
    EXPECT_EQ(FocusName(), QStringLiteral("btnActionBEGIN"));
    PressKey("Enter");
    return Close(d);
  });
  user.FailUnscripted();
  std::ifstream in(file);
  std::string kept;
  std::getline(in, kept);
  std::filesystem::remove(file);
  EXPECT_FALSE(out.begun);
  EXPECT_TRUE(TestProcess::calls.empty());
  ASSERT_EQ(user.size(), 2u);
  EXPECT_EQ(user.shown(1).text, file.string() + " already exists. Replace it?");
  EXPECT_EQ(user.shown(1).buttons, vbYesNo);
  EXPECT_EQ(user.shown(1).style & 0xF00, vbDefaultButton2);
  EXPECT_EQ(kept, "earlier");
}

// Alt and a letter that no control of the dialog answers types nothing into the file name: View
// Log's own letter before a run (View Log is off then) and any other, before the Replace question
// and after its No; Begin then asks about the same file again.
TEST_P(RunProcessTest, AnAccessKeyNoControlAnswersLeavesTheFileNameAsItWas) {
  const std::filesystem::path file = DataFolder() / "2004-09-03.FIL";
  std::filesystem::create_directories(DataFolder());
  std::ofstream(file) << "earlier";
  const std::string replace = file.string() + " already exists. Replace it?";
  const auto unanswered = [](QDialog& d) {
    QString letters = QStringLiteral("QVZ");
    letters += AccessLetter(Button(d, "LOG")->text());
    return letters;
  };
  const Outcome out = Run(1, 1, [&](QDialog& d) {
    ActivateForKeys(&d);
    auto* name = Child<QLineEdit>(d, "xFileName");
    EXPECT_EQ(FocusName(), QStringLiteral("xFileName"));
    EXPECT_FALSE(Button(d, "LOG")->isEnabled()) << "View Log is off before a run";
    for (const int round : {1, 2}) {
      SCOPED_TRACE(round == 1 ? "before the question" : "after No to the question");
      if (round == 2) {
        Button(d, "BEGIN")->click();
        name->setFocus(Qt::TabFocusReason);
      }
      for (const QChar letter : unanswered(d)) {
        EXPECT_TRUE(PressKey(QStringLiteral("Alt+") + letter));
        QTest::qWait(20);  // an access key acts a moment after its press
        EXPECT_EQ(name->text().toStdString(), file.string()) << "Alt+" << letter.toLatin1();
        EXPECT_EQ(FocusName(), QStringLiteral("xFileName"));
      }
    }
    // The name is still the file that exists: Begin asks about it again.
    Button(d, "BEGIN")->click();
    return Close(d);
  }, {{replace, vbNo}, {replace, vbNo}});
  std::filesystem::remove(file);
  EXPECT_FALSE(out.begun);
  EXPECT_TRUE(TestProcess::calls.empty());
  EXPECT_EQ(user.size(), 3u);
}

// A process whose object cannot be made (its day count unreadable, say).
class UnmadeProcess : public TestProcess {
 public:
  UnmadeProcess() { throw Error(3021, "Either BOF or EOF is True", "ProcNICLetter"); }
};

// An error from Begin, wherever it comes from, is told in its box; the dialog, the pointer
// and the next run are as before.
TEST_P(RunProcessTest, AnErrorBeforeTheStepIsToldAndTheDialogComesBack) {
  RegisterProcess(3, [] { return std::make_unique<UnmadeProcess>(); });
  const Outcome failed = Run(3, 0, [](QDialog& d) {
    Button(d, "BEGIN")->click();
    EXPECT_TRUE(d.isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(Button(d, "LOG")->isEnabled());
    EXPECT_EQ(Button(d, "CLOSE")->text(), QStringLiteral("Done"));
    return Close(d);
  }, {{"Either BOF or EOF is True", vbOK}});
  ASSERT_EQ(user.size(), 2u);
  EXPECT_EQ(user.shown(1).title, "Running Process");
  // What went wrong, and no line naming the part of the program that raised it.
  EXPECT_EQ(user.shown(1).text, "Either BOF or EOF is True");
  EXPECT_TRUE(failed.begun);
  EXPECT_FALSE(failed.success);
  EXPECT_EQ(failed.results, "Either BOF or EOF is True");

  // Browse whose setting cannot be stored (a file stands where its folder should be).
  TempDir folder;
  std::ofstream(folder / "blocker") << "a file";
  const std::string settings = std::getenv("TARNWICK_USER_SETTINGS") ? std::getenv("TARNWICK_USER_SETTINGS") : "";
  ::setenv("TARNWICK_USER_SETTINGS", (folder / "blocker" / "user.ini").c_str(), 1);
  user.clear();
  Run(3, 1, [](QDialog& d) {
    Child<QLineEdit>(d, "xFileName")->setText("/tmp/typed.txt");
    Button(d, "BROWSE")->click();
    EXPECT_TRUE(d.isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    return Close(d);
  }, {{"", Cancelled}, {"", vbOK}});
  ::setenv("TARNWICK_USER_SETTINGS", settings.c_str(), 1);
  ASSERT_EQ(user.size(), 3u);
  EXPECT_EQ(user.shown(2).title, "Running Process");
  EXPECT_NE(user.shown(2).text.find("blocker"), std::string::npos) << user.shown(2).text;

  RegisterProcess(3, [] { return std::make_unique<TestProcess>(); });
  const Outcome next = Run(3, 0, [](QDialog& d) {
    EXPECT_TRUE(Button(d, "BEGIN")->isEnabled());
    Button(d, "BEGIN")->click();
    return Close(d);
  });
  EXPECT_TRUE(next.success);
  EXPECT_EQ(next.results, "OK");
  EXPECT_EQ(TestProcess::calls, std::vector<std::string>{"Mark"});
}

// Each showing comes to the front over the window that was active, with the focus on its
// first control: the second and later showings too.
TEST_P(RunProcessTest, EveryShowingIsActiveWithTheFocusOnItsFirstControl) {
  QWidget main;
  main.setObjectName("main");
  main.show();
  struct Case {
    int32_t minor;
    const char* first;
  };
  for (int showing = 1; showing <= 2; ++showing) {
    for (const Case& c : {Case{1, "xFileName"}, Case{0, "btnActionCLOSE"}}) {
      SCOPED_TRACE(std::to_string(showing) + " " + c.first);
      main.activateWindow();
      QApplication::processEvents();
      ScriptedUser::DialogDriver viewer = [](QDialog& v) {
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), &v);
        EXPECT_EQ(v.focusWidget(), Child(v, "cLog"));
        Child(v, "OKButton")->setFocus();
        return QDialog::Accepted;
      };
      Run(3, c.minor, [&](QDialog& d) {
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), &d);
        EXPECT_EQ(d.focusWidget(), Child(d, c.first));
        if (c.minor == 0) {
          Button(d, "BEGIN")->click();
          Button(d, "LOG")->click();
        }
        // The clerk leaves elsewhere: the focus the next showing finds is not its own.
        Button(d, c.minor == 0 ? "BEGIN" : "CLOSE")->setFocus();
        return Close(d);
      }, c.minor == 0 ? std::vector<ScriptedUser::Step>{{"frmLogViewer", viewer}} : std::vector<ScriptedUser::Step>{});
    }
  }
}

// The description shows whole from the first showing on, at each of the program's font
// sizes: the label is as high as its text needs at the width it was given.
TEST_P(RunProcessTest, TheDescriptionShowsWholeFromTheFirstShowingAtEveryFont) {
  const struct {
    int32_t major;
    int32_t minor;
    const char* details;
  } rows[] = {
      {1, 1, "Create Export File for submission to DMV to determine ownership after grace period has expired"},
      {8, 0, "Change status to archived for old voided or fully paid Citations"},
      {7, 104, "Prints report detailing payments received by date"},
      {4, 1, "Create Export file for submission to Court"},
      {4, 0, "Change status to Court Requested"},
  };
  for (double points : {8.0, 10.0, 12.0}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::to_string(int(points)) + " points, " + row.details);
      Globals().NewFont = FontPreference{"MS Sans Serif", points};
      frmRunProcess dialog;
      int heights[2] = {0, 0};
      for (int& height : heights) {
        user.Then({"frmRunProcess", [&height](QDialog& d) {
                     QApplication::processEvents();
                     auto* label = Child<QLabel>(d, "lDetails");
                     EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "the description is cut";
                     EXPECT_LE(label->geometry().bottom(), d.height()) << "the description runs off the dialog";
                     height = d.height();
                     return Close(d);
                   }});
        int32_t affected = 0;
        bool success = false;
        std::string results;
        dialog.Display(row.major, row.minor, "Run", 0, row.details, affected, success, results);
      }
      EXPECT_EQ(heights[0], heights[1]) << "the first showing is as high as the next";
    }
  }
}

// Enter alone never runs a step: the dialog opens in its first box, or on Close when it has
// none, and Begin answers only to Tab, Alt+B or a click.
TEST_P(RunProcessTest, EnterAloneNeverRunsAndBeginAnswersToTabAndAltB) {
  for (int32_t major : {8, 9, 10, 11}) RegisterProcess(major, [] { return std::make_unique<TestProcess>(); });
  struct Case {
    const char* name;
    int32_t major, minor;
    const char* first;  // where the showing starts
    int tabs;           // Tab presses from there to Begin
    const char* run;    // what Begin runs (nullptr: nothing the test process records)
  };
  const Case cases[] = {
      {"DMV export: file and state", 1, 1, "xFileName", 3, "Export"},
      {"DMV mark: state", 1, 0, "cboState", 1, "Mark"},
      {"DMV import: file", 2, 2, "xFileName", 2, nullptr},
      {"letters marked as printed", 3, 0, "btnActionCLOSE", 1, "Mark"},
      {"print letters", 3, 101, "btnActionCLOSE", 1, "Report 101"},
      {"court mark: as-of date", 4, 0, "dAsOf", 1, "Mark"},
      {"unresolved citations: statuses", 7, 103, "chkStatus1", -1, "Report 103"},
      {"a report without boxes", 7, 104, "btnActionCLOSE", 1, "Report 104"},
      {"archive", 8, 0, "btnActionCLOSE", 1, "Mark"},
      {"bootable", 9, 0, "btnActionCLOSE", 1, "Mark"},
      {"suspendable", 10, 0, "btnActionCLOSE", 1, "Mark"},
      {"purge", 11, 0, "btnActionCLOSE", 1, "Mark"},
  };
  SaveSetting(AppName(), "Files", "2", "/tmp/response.txt");
  const int statuses = [&] {
    auto rows = broker().Request(bkrConfig_ConfigID, {Variant(int32_t{801}), Variant("")}).as<ado::Recordset>();
    int n = 0;
    for (; rows && !rows->Eof(); rows->MoveNext()) ++n;
    return n;
  }();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int tabs = c.tabs < 0 ? statuses : c.tabs;
    // Enter, again and again, from where the showing starts.
    TestProcess::calls.clear();
    const Outcome entered = Run(c.major, c.minor, [&](QDialog& d) {
      ActivateForKeys(&d);
      EXPECT_EQ(FocusName(), QString::fromLatin1(c.first));
      for (int i = 0; i < 6 && d.isVisible(); ++i) EXPECT_TRUE(PressKey("Enter"));
      return Close(d);
    });
    EXPECT_FALSE(entered.begun);
    EXPECT_TRUE(TestProcess::calls.empty()) << TestProcess::calls.front();

    // Tab to Begin, then Enter; and Alt+B from the first box.
    for (const bool byAltB : {false, true}) {
      SCOPED_TRACE(byAltB ? "Alt+B" : "Tab to Begin, Enter");
      TestProcess::calls.clear();
      const Outcome ran = Run(c.major, c.minor, [&](QDialog& d) {
        ActivateForKeys(&d);
        if (byAltB) {
          EXPECT_TRUE(PressKey("Alt+B"));
          // An access key presses its button as a click does, a moment later.
          EXPECT_TRUE(QTest::qWaitFor([&] { return !d.isVisible() || Button(d, "CLOSE")->text() == "Done"; }));
        } else {
          for (int i = 0; i < tabs; ++i) EXPECT_TRUE(PressKey("Tab"));
          EXPECT_EQ(FocusName(), QStringLiteral("btnActionBEGIN"));
          EXPECT_TRUE(PressKey("Enter"));
        }
        if (d.isVisible()) {
          // A run that leaves the dialog open leaves the focus on Done.
          EXPECT_EQ(Button(d, "CLOSE")->text(), QStringLiteral("Done"));
          EXPECT_EQ(QApplication::focusWidget(), Button(d, "CLOSE"));
        }
        return Close(d);
      });
      EXPECT_TRUE(ran.begun);
      if (!c.run) continue;  // the test process has no import: that it began is all there is
      ASSERT_FALSE(TestProcess::calls.empty());
      EXPECT_EQ(TestProcess::calls.back().rfind(c.run, 0), 0u) << TestProcess::calls.back();
    }
  }
  for (int32_t major : {8, 9, 10, 11}) RegisterProcess(major, nullptr);
}

// The notice file of the citations request 41 answers, as the letter process writes it.
class NoticeExport : public clsCitationExport {
 public:
  bool Export() override {
    return ExportCitations(3, [] {
      return process::RecordsetOf(
          GetBroker().Request(bkrCitation_Status_Days_Ex, {Variant(int16_t{4}), Variant(int32_t{0})}));
    });
  }
};

// A run that waits for a lock says in the status line what it waits for and keeps the window
// drawn: the status line is painted, and a timer of the program fires, while it waits. Once
// the lock is free the run goes on, and the status line is empty again. The waits: for
// another export of the name (which holds its lock file) and, on SQLite, for another writer
// of the database.
TEST_P(RunProcessTest, AWaitForALockIsSaidInTheStatusLineWhileTheWindowIsDrawn) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  RegisterProcess(3, [] { return std::make_unique<NoticeExport>(); });
  const int wait = process::SetExportLockWait(60);
  TempDir folder;
  const std::string file = (folder / "DAY.FIL").string();
  struct Case {
    const char* name;
    const char* said;
    std::function<std::function<void()>()> hold;  // answers what lets the lock go
  };
  std::vector<Case> cases = {
      {"another export of the name", "Waiting for another export of DAY.FIL to finish",
       [&] {
         const int held = ::open((folder / ".DAY.FIL.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
         EXPECT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
         return std::function<void()>([held] { ::close(held); });
       }},
  };
  if (GetParam() == ado::Backend::SQLite) {
    cases.push_back({"another writer of the database", "Waiting for the database", [&] {
                       auto writer = database.open();
                       writer->BeginTrans();
                       return std::function<void()>([writer] { writer->CommitTrans(); });
                     }});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(file);
    std::function<void()> release = c.hold();
    QStringList said;
    int paints = 0;
    PaintCounter counter(paints);
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      const QString text = RunProcessDialog().StatusText();
      if (text.isEmpty() || !release) return;
      said << text;
      // Let it go once the line has been drawn saying so.
      if (paints == 0) return;
      release();
      release = nullptr;
    });
    const Outcome out = Run(3, 1, [&](QDialog& d) {
      d.findChild<QWidget*>("lStatus")->installEventFilter(&counter);
      ActivateForKeys(&d);
      EXPECT_TRUE(PressKeys("Ctrl+A, Delete").isEmpty());
      TypeText(QString::fromStdString(file));
      timer.start(10);
      EXPECT_TRUE(PressKey("Alt+B"));
      EXPECT_TRUE(QTest::qWaitFor([&] { return Button(d, "CLOSE")->text() == "Done"; }, 90000));
      timer.stop();
      EXPECT_EQ(RunProcessDialog().StatusText(), "");
      return Close(d);
    });
    EXPECT_EQ(release, nullptr) << "the run did not wait";
    if (release) release();
    said.removeDuplicates();
    EXPECT_EQ(said, QStringList{c.said});
    EXPECT_GT(paints, 0);
    EXPECT_TRUE(out.success) << out.results;
    EXPECT_TRUE(std::filesystem::exists(file));
  }
  process::SetExportLockWait(wait);
}

// Another workstation's session of the database, on a thread of its own: `hold` runs on its
// own broker and answers what lets go what it holds (nothing: it holds nothing), which runs
// there when the session is let go.
class SessionElsewhere {
 public:
  using Hold = std::function<std::function<void()>(Broker&)>;
  SessionElsewhere(const std::string& connectionString, Hold hold) {
    session_ = std::thread([this, connectionString, hold = std::move(hold)] {
      std::shared_ptr<Broker> own = Broker::Create();
      std::function<void()> letGo;
      if (own->Request(bkrDB_Open, {Variant(connectionString)}).TypeName() == "Connection") letGo = hold(*own);
      std::unique_lock lock(mutex_);
      holding_ = static_cast<bool>(letGo);
      ready_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
      if (letGo) letGo();
      own.reset();
      LibraryState::Release();
    });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return ready_; });
  }
  ~SessionElsewhere() { Release(); }
  SessionElsewhere(const SessionElsewhere&) = delete;
  SessionElsewhere& operator=(const SessionElsewhere&) = delete;

  bool holding() const { return holding_; }
  void Release() {
    if (!session_.joinable()) return;
    {
      const std::lock_guard lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
    session_.join();
  }

 private:
  std::thread session_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ready_ = false, holding_ = false, released_ = false;
};

// Holds an export file name's lock in the database, as another workstation's run of the name
// does between its lock and its commit (on SQLite, the database's write lock).
class NameHeldInTheDatabase : public SessionElsewhere {
 public:
  NameHeldInTheDatabase(const std::string& connectionString, const std::string& file)
      : SessionElsewhere(connectionString, [file](Broker& own) -> std::function<void()> {
          std::shared_ptr<BrokerTransaction> held = BeginWithFileLock(own, file, 1);
          if (!held) return {};
          return [held]() mutable { held.reset(); };
        }) {}
};

// A wait for a lock stops at the clerk's word, from the keyboard (Escape; Tab and Space on
// Cancel), by a click on Cancel or by closing the window, while another run holds the name's
// lock file or another session the name's lock in the database. The run then ends at once,
// records nothing, leaves the file under the name as it was and says so in its box and its
// log; the dialog stays open on the result, a close included.
TEST_P(RunProcessTest, AWaitForALockStopsAtTheClerksCancelAndRecordsNothing) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  RegisterProcess(3, [] { return std::make_unique<NoticeExport>(); });
  // Long enough for any machine to see the wait; a wait that is not stopped runs them out.
  const int wait = process::SetExportLockWait(60);
  std::shared_ptr<ado::Connection> program = LibraryState::Current().RequireConnection();
  const int32_t timeout = std::exchange(program->CommandTimeout, 60);
  db()->Execute("insert into ordinance (OrdinanceNo, Descr, OrdinancePrint, Synopsis, SetAmt, DeletedRecord)"
                " values ('10.1', 'Expired meter', 'Meter', 'Parked, expired', 350000, 0)");
  db()->Execute("insert into citation (Book, Citation, Status, archived, OrdinanceID)"
                " values (7, 1, 4, 0, (select min(UniqueID) from ordinance))");
  TempDir folder;
  const std::string file = (folder / "DAY.FIL").string();
  const bool sqlite = GetParam() == ado::Backend::SQLite;
  struct Hold {
    const char* name;
    std::string forWhat;
    std::function<std::function<void()>()> hold;  // answers what lets the lock go
  };
  const Hold holds[] = {
      {"another run's lock file", "another export of DAY.FIL to finish",
       [&] {
         const int held = ::open((folder / ".DAY.FIL.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
         EXPECT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
         return std::function<void()>([held] { ::close(held); });
       }},
      {"another session's lock in the database", sqlite ? "the database" : "another export of DAY.FIL to finish",
       [&] {
         auto session = std::make_shared<NameHeldInTheDatabase>(database.connectionString(), file);
         EXPECT_TRUE(session->holding());
         return std::function<void()>([session] { session->Release(); });
       }},
  };
  struct Stop {
    const char* name;
    std::function<void(QDialog&)> stop;
  };
  const Stop stops[] = {
      {"Escape", [](QDialog&) { EXPECT_TRUE(PressKey("Escape")); }},
      {"Tab and Space", [](QDialog&) { EXPECT_TRUE(PressKeys("Tab, Space").isEmpty()); }},
      {"a click on Cancel", [](QDialog& d) { QTest::mouseClick(Button(d, "CLOSE"), Qt::LeftButton); }},
      // As the window system's close arrives: queued for the dialog's window.
      {"closing the window", [](QDialog& d) { QCoreApplication::postEvent(d.windowHandle(), new QCloseEvent()); }},
  };
  for (const Hold& h : holds) {
    for (const Stop& s : stops) {
      SCOPED_TRACE(std::string(h.name) + ", " + s.name);
      for (const auto& entry : std::filesystem::directory_iterator(folder.path())) std::filesystem::remove(entry);
      std::ofstream(file) << "earlier";
      std::function<void()> release = h.hold();
      const std::string said = "Cancelled while waiting for " + h.forWhat + "; nothing was recorded and " + file +
                               " is as it was.";
      QDialog* shown = nullptr;
      bool stopped = false;
      int paints = 0;
      PaintCounter counter(paints);
      QTimer timer;
      QObject::connect(&timer, &QTimer::timeout, [&] {
        if (stopped || !shown || RunProcessDialog().StatusText() != QString::fromStdString("Waiting for " + h.forWhat))
          return;
        // Once the line has been drawn saying so, and from where the wait puts the focus.
        if (paints == 0) return;
        stopped = true;
        EXPECT_EQ(FocusName(), QStringLiteral("btnActionCLOSE"));
        s.stop(*shown);
      });
      QString log;
      const ScriptedUser::DialogDriver read = [&](QDialog& viewer) {
        log = Child<QPlainTextEdit>(viewer, "cLog")->toPlainText();
        return QDialog::Accepted;
      };
      const Outcome out = Run(
          3, 1,
          [&](QDialog& d) {
            shown = &d;
            d.findChild<QWidget*>("lStatus")->installEventFilter(&counter);
            ActivateForKeys(&d);
            EXPECT_TRUE(PressKeys("Ctrl+A, Delete").isEmpty());
            TypeText(QString::fromStdString(file));
            EXPECT_EQ(Child<QLineEdit>(d, "xFileName")->text().toStdString(), file);
            timer.start(10);
            EXPECT_TRUE(PressKey("Alt+B"));
            EXPECT_TRUE(QTest::qWaitFor([&] { return Button(d, "CLOSE")->text() == "Done"; }, 90000));
            timer.stop();
            // Whatever the window system still holds arrives now: the dialog stays on its result.
            QCoreApplication::processEvents();
            EXPECT_TRUE(d.isVisible());
            EXPECT_TRUE(d.isEnabled());
            EXPECT_EQ(RunProcessDialog().StatusText(), "");
            EXPECT_EQ(QApplication::focusWidget(), Button(d, "CLOSE"));
            Button(d, "LOG")->click();
            return Close(d);
          },
          {{file + " already exists. Replace it?", vbYes}, {said, vbOK}, {"frmLogViewer", read}});
      release();
      EXPECT_TRUE(stopped) << "the run did not wait";
      EXPECT_FALSE(out.begun) << "a run stopped while it waited did nothing: no run to record";
      EXPECT_FALSE(out.success);
      EXPECT_EQ(out.results, said);
      EXPECT_TRUE(log.contains(QString::fromStdString(said))) << log.toStdString();
      std::ifstream in(file);
      std::stringstream kept;
      kept << in.rdbuf();
      EXPECT_EQ(kept.str(), "earlier");
      for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        EXPECT_TRUE(entry.path() == file || entry.path().filename() == ".DAY.FIL.lock") << entry.path();
      EXPECT_TRUE(ProcessSentCitations(3).empty());
      EXPECT_TRUE(FilesSent(3).empty());
      user.clear();
    }
  }
  program->CommandTimeout = timeout;
  process::SetExportLockWait(wait);
}

// Another workstation's export of a name between its note and its record: it holds the name
// in the database across its transactions with its note standing; let go, it clears its note
// as its record's commit does, and lets the name go.
class ExportBetweenNoteAndRecord : public SessionElsewhere {
 public:
  ExportBetweenNoteAndRecord(const std::string& connectionString, int32_t major, const ExportNote& note)
      : SessionElsewhere(connectionString, [major, note](Broker& own) -> std::function<void()> {
          std::shared_ptr<SessionLock> held = HoldFileName(note.file, 1);
          if (!held) return {};
          NoteExportUnderWay(own, major, note);
          return [&own, major, file = note.file, held]() mutable {
            BrokerTransaction record(own);
            ClearExportNote(own, major, file);
            record.Commit();
            held.reset();
          };
        }) {}
};

// A mark that waits says what for in the status line, as an export does, with the window
// drawn: behind another workstation's export of one of its names between its note and its
// record (both backends), behind another writer of the database (SQLite) and behind another
// change holding a citation's row that the mark changes (a server). Let go, the
// mark goes on and marks; stopped by the clerk (Escape, a click on Cancel, closing the
// window) it marks nothing and says so; a wait that runs out marks nothing and names the
// export or the database and what to do, never in the server's words.
TEST_P(RunProcessTest, AMarkThatWaitsSaysSoStopsAtTheClerksWordAndRunsOutWithWhatToDo) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  RegisterProcess(3, [] { return std::make_unique<ProcNICLetter>(); });
  std::shared_ptr<ado::Connection> program = LibraryState::Current().RequireConnection();
  const int32_t timeout = program->CommandTimeout;
  const int wait = process::SetExportLockWait(60);
  db()->Execute("insert into ordinance (OrdinanceNo, Descr, OrdinancePrint, Synopsis, SetAmt, DeletedRecord)"
                " values ('10.1', 'Expired meter', 'Meter', 'Parked, expired', 350000, 0)");
  db()->Execute("insert into citation (Book, Citation, Status, archived, OrdinanceID)"
                " values (7, 1, 4, 0, (select min(UniqueID) from ordinance))");
  const auto scalar = [&](const std::string& sql) {
    auto rows = ado::Recordset::Create();
    rows->Open(sql, db(), ado::adOpenStatic, ado::adLockReadOnly);
    return rows->Fields(0).Value().toLong();
  };
  const int32_t citation = scalar("select UniqueID from citation where Book = 7 and Citation = 1");
  TempDir folder;
  const std::string file = process::RecordedName((folder / "DAY.FIL").string());
  const std::string label = DatabaseLabel(program->ConnectionString()).toStdString();
  const bool sqlite = GetParam() == ado::Backend::SQLite;
  const std::string busy = "The database " + label +
                           " is busy with another change (an import, a purge or a HotSync); nothing was marked. Mark "
                           "again when it has finished.";
  struct Hold {
    const char* name;
    std::string forWhat;
    std::string ranOut;  // what the mark says when the wait runs out
    std::function<void()> shorten;  // makes the wait run out within a second
    std::function<std::function<void()>()> hold;  // answers what lets it go
  };
  std::vector<Hold> holds = {
      {"an export between its note and its record", "another export of DAY.FIL to finish",
       "Another export of " + file + " is running. Mark when it has finished.", [] { process::SetExportLockWait(1); },
       [&] {
         ExportNote note;
         note.file = file;
         note.digest = "0";
         note.part = (folder / ".DAY.FIL.part-ABCDEF").string();
         note.citations = {citation};
         note.workstation = "DESK-A";
         note.account = "clerk";
         auto session = std::make_shared<ExportBetweenNoteAndRecord>(database.connectionString(), 3, note);
         EXPECT_TRUE(session->holding());
         return std::function<void()>([session] { session->Release(); });
       }},
  };
  if (sqlite) {
    holds.push_back({"another writer of the database", "the database",
                     busy,
                     [&] { program->CommandTimeout = 1; },
                     [&] {
                       auto writer = database.open();
                       writer->BeginTrans();
                       return std::function<void()>([writer] { writer->CommitTrans(); });
                     }});
  } else {
    // A server locks single rows: the mark's own statement meets the row another change
    // holds, and the whole mark is undone and tried again while the dialog says so.
    holds.push_back({"another change of a citation's row", "the database",
                     busy,
                     [&] { program->CommandTimeout = 1; },
                     [&] {
                       auto other = database.open();
                       other->BeginTrans();
                       other->Execute("update citation set Remarks = 'held' where UniqueID = " +
                                      std::to_string(citation));
                       return std::function<void()>([other] { other->RollbackTrans(); });
                     }});
  }
  struct End {
    const char* name;
    bool marks;
    std::function<void(QDialog&, std::function<void()>&)> act;  // once the wait is said and drawn
  };
  const End ends[] = {
      {"let go", true, [](QDialog&, std::function<void()>& release) { std::exchange(release, nullptr)(); }},
      {"Escape", false, [](QDialog&, std::function<void()>&) { EXPECT_TRUE(PressKey("Escape")); }},
      {"a click on Cancel", false,
       [](QDialog& d, std::function<void()>&) { QTest::mouseClick(Button(d, "CLOSE"), Qt::LeftButton); }},
      {"closing the window", false,
       [](QDialog& d, std::function<void()>&) {
         QCoreApplication::postEvent(d.windowHandle(), new QCloseEvent());
       }},
      {"running out", false, nullptr},
  };
  for (const Hold& h : holds) {
    for (const End& e : ends) {
      SCOPED_TRACE(std::string(h.name) + ", " + e.name);
      db()->Execute("update citation set Status = 4 where UniqueID = " + std::to_string(citation));
      AddFileSent(broker(), 3, file, {citation}, 38233);
      if (!e.act) h.shorten();
      // A clerk who acts while the mark waits is heard however slowly the machine draws the
      // wait: only the case that runs out is bounded.
      const int32_t lockTimeout = std::exchange(program->LockTimeout, e.act ? 0 : program->LockTimeout);
      std::function<void()> release = h.hold();
      const std::string said = e.act ? "Cancelled while waiting for " + h.forWhat + "; nothing was marked." : h.ranOut;
      QDialog* shown = nullptr;
      bool acted = false;
      int paints = 0;
      PaintCounter counter(paints);
      QTimer timer;
      QObject::connect(&timer, &QTimer::timeout, [&] {
        if (acted || !shown || RunProcessDialog().StatusText() != QString::fromStdString("Waiting for " + h.forWhat))
          return;
        // Once the line has been drawn saying so, and from where the wait puts the focus.
        if (paints == 0) return;
        acted = true;
        EXPECT_EQ(FocusName(), QStringLiteral("btnActionCLOSE"));
        if (e.act) e.act(*shown, release);
      });
      std::vector<ScriptedUser::Step> boxes;
      if (!e.marks) boxes.push_back({said, vbOK});
      const Outcome out = Run(
          3, 0,
          [&](QDialog& d) {
            shown = &d;
            d.findChild<QWidget*>("lStatus")->installEventFilter(&counter);
            ActivateForKeys(&d);
            timer.start(10);
            EXPECT_TRUE(PressKey("Alt+B"));
            EXPECT_TRUE(QTest::qWaitFor([&] { return Button(d, "CLOSE")->text() == "Done"; }, 90000));
            timer.stop();
            QCoreApplication::processEvents();
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(RunProcessDialog().StatusText(), "");
            return Close(d);
          },
          boxes);
      if (release) release();
      program->CommandTimeout = timeout;
      program->LockTimeout = lockTimeout;
      process::SetExportLockWait(60);
      if (e.act) EXPECT_TRUE(acted) << "the mark did not say it waits";
      // A mark the clerk stopped while it waited did nothing: there is no run for the process
      // screen to record (its record would wait again for what the clerk would not wait for).
      EXPECT_EQ(out.begun, e.marks || !e.act);
      EXPECT_EQ(out.success, e.marks) << out.results;
      if (!e.marks) EXPECT_EQ(out.results, said);
      for (const char* server : {"canceling statement", "database is locked"})
        EXPECT_EQ(out.results.find(server), std::string::npos) << out.results;
      const int32_t status = scalar("select Status from citation where UniqueID = " + std::to_string(citation));
      EXPECT_EQ(status, e.marks ? 7 : 4);
      EXPECT_EQ(ProcessSentCitations(3), e.marks ? std::vector<int32_t>{} : std::vector<int32_t>{citation});
      EXPECT_TRUE(ExportNotes(3).empty());
      user.clear();
    }
  }
  program->CommandTimeout = timeout;
  process::SetExportLockWait(wait);
  RegisterProcess(3, nullptr);
}

// A letters Mark over many citations is drawn through its last stretch: the dialog names
// each stretch beside the bar as it runs ("Marking:", then "Recording the marks:") and is
// drawn with the record's words and a bar short of its end, so the window never stands at
// the last row while the record of what was sent is written. The finished run's dialog
// shows its last stretch, the commit, done.
TEST_P(RunProcessTest, AMarksRecordOfWhatWasSentIsDrawnWithItsOwnWordsAndBar) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  RegisterProcess(3, [] { return std::make_unique<ProcNICLetter>(); });
  constexpr int kCitations = 12001;
  for (int first = 0; first < kCitations; first += 1000) {
    std::string values;
    for (int k = first; k < std::min(kCitations, first + 1000); ++k)
      values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(100 + k / 50) + ", " +
                std::to_string(k % 50 + 1) + ", 4, 0)";
    db()->Execute("insert into citation (Book, Citation, Status, archived) values " + values);
  }
  std::vector<int32_t> ids;
  auto rows = ado::Recordset::Create();
  rows->Open("select UniqueID from citation order by UniqueID", db(), ado::adOpenStatic, ado::adLockReadOnly);
  for (; !rows->Eof(); rows->MoveNext()) ids.push_back(rows->Fields(0).Value().toLong());
  rows->Close();
  ASSERT_EQ(ids.size(), static_cast<size_t>(kCitations));
  AddProcessSent(broker(), 3, ids, 38233);
  // What the caption and the bar showed at each drawing of the caption, and once it was done.
  std::vector<std::pair<QString, QString>> drawn;
  std::pair<QString, QString> finished;
  struct Drawn : QObject {
    std::function<void()> painted;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) painted();
      return false;
    }
  } watcher;
  const Outcome out = Run(3, 0, [&](QDialog& d) {
    auto& run = static_cast<frmRunProcess&>(d);
    watcher.painted = [&] { drawn.emplace_back(run.ProgressCaption(), run.PercentText()); };
    d.findChild<QWidget*>("lProgress")->installEventFilter(&watcher);
    ActivateForKeys(&d);
    EXPECT_TRUE(PressKey("Alt+B"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Button(d, "CLOSE")->text() == "Done"; }, 90000));
    d.findChild<QWidget*>("lProgress")->removeEventFilter(&watcher);
    finished = {run.ProgressCaption(), run.PercentText()};
    return Close(d);
  });
  EXPECT_TRUE(out.success) << out.results;
  EXPECT_EQ(finished, std::make_pair(QString("Saving the marks:"), QString("100.00%")));
  EXPECT_EQ(out.affected, kCitations);
  EXPECT_TRUE(ProcessSentCitations(3).empty());
  const auto shown = [&](const QString& caption) {
    return std::any_of(drawn.begin(), drawn.end(), [&](const auto& d) {
      return d.first == caption && d.second != "100.00%";
    });
  };
  EXPECT_TRUE(shown("Marking:"));
  EXPECT_TRUE(shown("Recording the marks:")) << "the record of what was sent was never drawn under way";
  RegisterProcess(3, nullptr);
}

// A mark's statement that waits for another change of its rows until the time-out (a server's
// row lock) marks nothing and says that the database is busy and what to do, not the server's
// "canceling statement due to lock timeout". Only a server locks rows: SQLite's writer holds
// the whole database, which the mark waits for in sight.
TEST_P(RunProcessTest, AMarkWhoseStatementRunsOutOfTimeNamesTheDatabaseAndWhatToDo) {
  if (GetParam() == ado::Backend::SQLite) GTEST_SKIP() << "SQLite locks no single rows";
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  RegisterProcess(3, [] { return std::make_unique<ProcNICLetter>(); });
  std::shared_ptr<ado::Connection> program = LibraryState::Current().RequireConnection();
  db()->Execute("insert into ordinance (OrdinanceNo, Descr, OrdinancePrint, Synopsis, SetAmt, DeletedRecord)"
                " values ('10.1', 'Expired meter', 'Meter', 'Parked, expired', 350000, 0)");
  db()->Execute("insert into citation (Book, Citation, Status, archived, OrdinanceID)"
                " values (7, 1, 4, 0, (select min(UniqueID) from ordinance))");
  auto rows = ado::Recordset::Create();
  rows->Open("select UniqueID from citation where Book = 7", db(), ado::adOpenStatic, ado::adLockReadOnly);
  const int32_t citation = rows->Fields(0).Value().toLong();
  TempDir folder;
  AddFileSent(broker(), 3, process::RecordedName((folder / "DAY.FIL").string()), {citation}, 38233);
  // Another change holds the citation's row.
  auto other = database.open();
  other->BeginTrans();
  other->Execute("update citation set Remarks = 'held' where UniqueID = " + std::to_string(citation));
  const int32_t timeout = std::exchange(program->CommandTimeout, 1);
  const std::string said = "The database " + DatabaseLabel(program->ConnectionString()).toStdString() +
                           " is busy with another change (an import, a purge or a HotSync); nothing was marked. Mark "
                           "again when it has finished.";
  const Outcome out = Run(
      3, 0,
      [&](QDialog& d) {
        Button(d, "BEGIN")->click();
        return Close(d);
      },
      {{said, vbOK}});
  program->CommandTimeout = timeout;
  other->RollbackTrans();
  EXPECT_FALSE(out.success);
  EXPECT_EQ(out.results, said);
  EXPECT_EQ(ProcessSentCitations(3), std::vector<int32_t>{citation});
  RegisterProcess(3, nullptr);
}

// Wherever the focus is, it draws its frame: the button or box with the focus looks other
// than it does without it, from the first showing on.
TEST_P(RunProcessTest, TheFocusDrawsItsFrameFromTheFirstShowing) {
  for (int32_t minor : {0, 1}) {
    SCOPED_TRACE(minor);
    Run(3, minor, [&](QDialog& d) {
      ActivateForKeys(&d);
      QApplication::processEvents();
      QWidget* first = QApplication::focusWidget();
      EXPECT_EQ(first, Child(d, minor == 0 ? "btnActionCLOSE" : "xFileName"));
      const QImage focused = first->grab().toImage();
      // The same control without the focus.
      QWidget* other = Button(d, "LOG");
      other->setEnabled(true);
      other->setFocus(Qt::OtherFocusReason);
      QApplication::processEvents();
      EXPECT_NE(first->grab().toImage(), focused) << "no focus frame on " << first->objectName().toStdString();
      // Begin reached by Tab draws its frame too.
      first->setFocus(Qt::OtherFocusReason);
      QWidget* begin = Button(d, "BEGIN");
      begin->setEnabled(true);
      const QImage idle = begin->grab().toImage();
      for (int i = 0; i < 5 && QApplication::focusWidget() != begin; ++i) PressKey("Tab");
      EXPECT_EQ(QApplication::focusWidget(), begin);
      QApplication::processEvents();
      EXPECT_NE(begin->grab().toImage(), idle) << "no focus frame on Begin";
      return Close(d);
    });
  }
}

// One showing after another of other processes: each dialog is as high as its own
// description needs, whatever the last showing held (a shorter text, a narrower dialog, rows
// since hidden). Under an X server with a window manager (RunDialogUnderAWindowManager below
// runs it there) the manager has framed the dialog and answered its sizes first.
TEST_P(RunProcessTest, TheDescriptionIsWholeAfterAShowingOfAnotherProcess) {
  const bool managed = QGuiApplication::platformName() == QLatin1String("xcb");
  const struct {
    int32_t major, minor;
    const char* descr;
    const char* details;
  } rows[] = {
      {11, 0, "Drop Owner and Citation Info", "Drop old ownership info and old Citations"},
      {1, 1, "Export Citation",
       "Create Export File for submission to DMV to determine ownership after grace period has expired"},
      {8, 0, "Archive", "Change status to archived for old voided or fully paid Citations"},
      {7, 104, "Daily Deposit Report", "Prints report detailing payments received by date"},
      {4, 0, "Mark Court Requested", "Change status to Court Requested"},
      {1, 1, "Export Citation",
       "Create Export File for submission to DMV to determine ownership after grace period has expired"},
  };
  frmRunProcess dialog;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.descr);
    user.Then({"frmRunProcess", [managed](QDialog& d) {
                 auto* label = Child<QLabel>(d, "lDetails");
                 if (managed) {
                   // Mapped, framed and given the keyboard by the window manager, and its
                   // answers to the sizes the dialog asked for on the way taken.
                   EXPECT_TRUE(QTest::qWaitForWindowExposed(&d, 30000));
                   EXPECT_TRUE(QTest::qWaitForWindowActive(&d, 30000));
                   QTest::qWaitFor([&] {
                     return label->height() >= label->heightForWidth(label->width()) &&
                            d.height() >= d.sizeHint().height();
                   }, 10000);
                 }
                 QApplication::processEvents();
                 EXPECT_GE(label->height(), label->heightForWidth(label->width()))
                     << "the description is cut: the dialog is " << d.width() << "x" << d.height();
                 EXPECT_GE(d.height(), d.sizeHint().height());
                 const int closed = Close(d);
                 // The next row shows this same dialog again: not before the window manager has
                 // let go of it, or the manager may leave it unmapped.
                 if (managed) EXPECT_TRUE(QTest::qWaitFor([&] { return ManagedDisplay::Withdrawn(d); }, 30000));
                 return closed;
               }});
    int32_t affected = 0;
    bool success = false;
    std::string results;
    dialog.Display(row.major, row.minor, row.descr, 0, row.details, affected, success, results);
  }
}

TARNWICK_SCREEN_BACKENDS(RunProcessTest);

// Runs the showings above in a copy of this program on an X server with a window manager
// (openbox), as a clerk's desktop has one. Skipped where either is missing.
TEST(RunDialogUnderAWindowManager, TheDescriptionIsWholeAtEveryShowing) {
  if (const std::string missing = ManagedDisplay::Missing(); !missing.empty()) GTEST_SKIP() << missing;
  ManagedDisplay desktop;
  std::string failure;
  ASSERT_TRUE(desktop.Start(&failure)) << failure;
  const ManagedDisplay::Run copy =
      desktop.RunTests("*RunProcessTest.TheDescriptionIsWholeAfterAShowingOfAnotherProcess/SQLite");
  EXPECT_TRUE(copy.PassedOne()) << copy.output;
}

}  // namespace
}  // namespace tw::test
