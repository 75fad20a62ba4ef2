// The program closed from the window manager (Alt+F4, which openbox turns into a close of the
// window that has the keyboard) while a report a key started formats its preview or prints: the
// report stops as its Cancel stops it (no preview opens; a stopped print says which pages
// printed), and then the program ends as a close ends it: the screen is asked, the main window
// goes, the event loop ends, and the single-instance lock is held until then. By real keys
// through the X server, in a copy of this program on Xvfb with openbox, brought up by the
// program's own start-up and run by its own loop.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <QApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "common/Requests.h"
#include "desktop/shell/InstanceLock.h"
#include "desktop/shell/ModeForm.h"
#include "desktop/shell/ModeFormTable.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/PasswordStore.h"
#include "desktop/shell/RunProgram.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/core/clsGlobals.h"
#include "desktop/shell/frmMain.h"
#include "desktop/shell/frmSplash.h"
#include "platform/printing/Printers.h"
#include "platform/settings/tests/SettingsEnvironment.h"
#include "reports/engine/Dialog.h"
#include "reports/engine/OutputDevices.h"
#include "testsupport/CommandOutput.h"
#include "testsupport/ManagedDisplay.h"
#include "testsupport/SampleReport.h"
#include "testsupport/ScriptedUser.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

// Seven pages of the sample report.
constexpr int kRows = 300;
// The bound of each wait (the server's typing, the window manager's close, the program's end).
constexpr int kBoundMsecs = 30000;

// A work screen whose Ctrl+T runs a report, as the docket line screen's does.
class ReportScreen : public ModeForm {
 public:
  ReportScreen() {
    auto* layout = new QVBoxLayout(this);
    field = new QLineEdit(this);
    field->setObjectName(QStringLiteral("cField"));
    layout->addWidget(field);
    auto* shortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+T")), this);
    QObject::connect(shortcut, &QShortcut::activated, this, [this] {
      if (run) run();
    });
  }
  void Form_Load() override { field->setFocus(); }

  QLineEdit* field = nullptr;
  std::function<void()> run;
};

// Whether a running copy holds the single-instance lock: another lock cannot be taken beside it.
bool InstanceLockHeld() {
  InstanceLock other;
  return !other.Take();
}

int PdfPages(const fs::path& pdf) {
  const std::string info = CommandOutput("pdfinfo '" + pdf.string() + "'");
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

class ProgramEndOnTheServer : public SettingsEnvironment {
 protected:
  ProgramEndOnTheServer() {
    ReleaseGlobals();
    previousStore_ = SetPasswordStore(&passwords_);
    StartUpSeams seams;
    seams.splashShown = [](frmSplash& splash) { splash.Timer1_Timer(); };
    SetStartUpSeams(seams);
    setenv(kPrintToPdfVariable, capture.path().c_str(), 1);
  }
  ~ProgramEndOnTheServer() override {
    unsetenv(kPrintToPdfVariable);
    ShutDown();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetStartUpSeams({});
    SetPasswordStore(previousStore_);
  }

  // Ctrl+T on the screen, then Alt+F4 while the report draws its third page.
  void CloseWhileAReportRuns(bool print) {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "runs on an X server with a window manager (ProgramEndUnderAWindowManager starts one)";
    ScriptedUser user;
    if (print) user.Then({"printing was cancelled", vbOK});
    ReportScreen* screen = nullptr;
    ModeFormTable screens;
    screens.Add(23, "frmDKDetail", [&screen] { return screen = new ReportScreen(); });
    ASSERT_TRUE(Main(screens));
    GetBroker().Request(bkrDB_Query, {Variant(SampleCitationScript(kRows))});
    // Logged in as the first start's administrator (the login is not what is tried here).
    ModeForm* login = Modes().GetModeForm(1);
    login->findChild<QLineEdit*>(QStringLiteral("cUserID"))->setText(QStringLiteral("ADMIN"));
    login->findChild<QLineEdit*>(QStringLiteral("cPassword"))->setText(QStringLiteral("QUILMERT"));
    login->findChild<QPushButton*>(QStringLiteral("btnLogin"))->click();
    ASSERT_EQ(Modes().CurrentMode(), 3);
    ASSERT_TRUE(ChangeMode(23));
    ASSERT_NE(screen, nullptr);
    QPointer<frmMain> main = Modes().MainWindow();
    ASSERT_TRUE(main);
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ManagedDisplay::TakesKeys(*screen); }, kBoundMsecs))
        << ManagedDisplay::KeysGoElsewhere(*screen);

    // What the window system brings the main window: the window manager's close (the held
    // close the program carries out later is its own).
    int closes = 0;
    bool lockHeldAtClose = false;
    struct Watch : QObject {
      std::function<void()> closed;
      bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Close && event->spontaneous()) closed();
        return false;
      }
    } watch;
    watch.closed = [&] {
      if (closes++ == 0) lockHeldAtClose = InstanceLockHeld();
    };
    main->installEventFilter(&watch);

    SampleReport report;
    report.Init(std::shared_ptr<Broker>(std::shared_ptr<Broker>(), &GetBroker()));
    report.Setup(rpt::Printer(), Variant(), Variant(), Variant(), Variant());
    int lastPage = 0;
    bool typed = false;
    bool reportReturned = false;
    std::string failure;
    report.observer = [&](rpt::RptEngine& e, rpt::ePrintEvents id, int16_t) {
      lastPage = std::max<int>(lastPage, e.PageNo());
      if (typed || id != rpt::pePageHeader || e.PageNo() != 3) return;
      // The clerk closes the program while the report draws; the drawing goes on once the program
      // has heard the close, as it hears it while it draws: in its progress box's lettings of
      // events.
      typed = true;
      // The clerk closes the program after a look at the progress box: the window manager has
      // put it on the screen. An Alt+F4 typed while openbox is still putting up a window is not
      // taken as its close: the keys reach the program's window as a plain Alt+F4.
      const QDeadlineTimer bound(kBoundMsecs);
      rpt::Dialog& box = rpt::Dialog::Instance();
      while (!(box.isVisible() && box.windowHandle() && box.windowHandle()->isExposed()) && !bound.hasExpired()) {
        box.Status(box.lReport->text(), true);
        QThread::msleep(5);
      }
      if (bound.hasExpired()) failure = "the progress box never showed";
      ManagedDisplay::ServerTyping close(ManagedDisplay::ServerTyping::AtAPace({"alt+F4"}, 0));
      while (!close.Done() && !bound.hasExpired()) QThread::msleep(5);
      if (!close.Failure().empty()) failure = "the server did not type Alt+F4: " + close.Failure();
      while (closes == 0 && !bound.hasExpired()) {
        box.Status(box.lReport->text(), true);
        QThread::msleep(5);
      }
      if (closes == 0) failure = "the window manager's close never reached the main window";
    };
    screen->run = [&] {
      report.Begin(!print, {});
      reportReturned = true;
    };

    // The moment the program's loop ends: the report is over by then, and the lock still held.
    bool endedAfterTheReport = false;
    bool lockHeldAtEnd = false;
    const QMetaObject::Connection ending = QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] {
      endedAfterTheReport = reportReturned;
      lockHeldAtEnd = InstanceLockHeld();
    });
    std::unique_ptr<ManagedDisplay::ServerTyping> ctrlT;
    QTimer::singleShot(0, [&] {
      ctrlT = std::make_unique<ManagedDisplay::ServerTyping>(ManagedDisplay::ServerTyping::AtAPace({"ctrl+t"}, 0));
    });
    bool stillRunning = false;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [&] {
      stillRunning = true;
      QCoreApplication::exit(1);
    });
    bound.start(3 * kBoundMsecs);
    const int status = RunProgram();
    bound.stop();
    QObject::disconnect(ending);

    EXPECT_EQ(failure, "");
    EXPECT_FALSE(stillRunning) << "the program did not end after its main window was closed";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(endedAfterTheReport) << "the program ended in the middle of the report";
    EXPECT_LT(lastPage, 7) << "the report went on to its end";
    EXPECT_TRUE(main.isNull()) << "the main window is still there";
    EXPECT_TRUE(lockHeldAtClose);
    EXPECT_TRUE(lockHeldAtEnd) << "the single-instance lock was given up while the program still ran";
    EXPECT_FALSE(InstanceLockHeld()) << "the ended program still holds its lock";
    if (print) {
      // The pages drawn before the stop printed, and the box said so.
      fs::path pdf;
      for (const auto& entry : fs::directory_iterator(capture.path())) pdf = entry.path();
      ASSERT_FALSE(pdf.empty()) << "nothing printed";
      const int pages = PdfPages(pdf);
      EXPECT_LT(pages, 7);
      ASSERT_EQ(user.size(), 1u);
      EXPECT_EQ(user.shown(0).text, rpt::RptEngine::CancelledPrintText("Citations by Officer", 1, pages));
    } else {
      // No preview opened: the report was not shown after the close.
      EXPECT_EQ(user.size(), 0u) << user.shown(0).text;
    }
  }

  TempDir capture;

 private:
  MemoryPasswordStore passwords_;
  PasswordStore* previousStore_ = nullptr;
};

TEST_F(ProgramEndOnTheServer, DISABLED_AltF4WhileAPreviewFormats) { CloseWhileAReportRuns(false); }
TEST_F(ProgramEndOnTheServer, DISABLED_AltF4WhileAReportPrints) { CloseWhileAReportRuns(true); }

// The cases above in a copy of this program on Xvfb with openbox. Skipped only where those
// programs are missing (scripts/install-deps installs them).
class ProgramEndUnderAWindowManager : public ::testing::TestWithParam<const char*> {};

TEST_P(ProgramEndUnderAWindowManager, TheReportStopsAndTheProgramEnds) {
  if (const std::string missing = ManagedDisplay::Missing({"pdfinfo"}); !missing.empty()) GTEST_SKIP() << missing;
  ManagedDisplay desktop;
  std::string failure;
  ASSERT_TRUE(desktop.Start(&failure)) << failure;
  const ManagedDisplay::Run copy =
      desktop.RunTests(QStringLiteral("ProgramEndOnTheServer.DISABLED_%1").arg(QLatin1String(GetParam())));
  EXPECT_TRUE(copy.PassedOne()) << copy.output;
}

INSTANTIATE_TEST_SUITE_P(, ProgramEndUnderAWindowManager,
                         ::testing::Values("AltF4WhileAPreviewFormats", "AltF4WhileAReportPrints"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace tw::test
