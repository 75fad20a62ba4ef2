// Under a window manager, after the preview, the wizard or a message box closes, the next key
// the clerk types reaches the main window: the listing's preview closed by Ctrl+P (it prints)
// and by Escape, the wizard closed by Escape untouched and by Escape and No after a change;
// each twenty times, with real keys through the X server (xdotool), in a copy of this program
// on Xvfb with openbox. Also how the tests hold the window manager still.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "desktop/payments/frmDetail.h"
#include "desktop/payments/frmOPDetail.h"
#include "desktop/payments/tests/PaymentScreenFixture.h"
#include "desktop/processes/ProcessScreens.h"
#include "desktop/processes/frmOPProcess.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/frmMain.h"
#include "platform/printing/Printers.h"
#include "reports/engine/Progress.h"
#include "testsupport/ManagedDisplay.h"
#include "testsupport/StepPlayer.h"
#include "ui/QuestionGuard.h"
#include "ui/UserInterface.h"

namespace tw::test {
namespace {

constexpr int kRounds = 20;
// The bound of each wait of a round (a step, the keyboard's return, the key's arrival).
constexpr int kStepMsecs = 30000;
// The bound of a round of the copy on the window manager's display (and of its start): a
// failing wait ends its round well within it. A round takes about 6 s with six copies on two
// busy cores. The program's ctest TIMEOUT covers the start and every round at this bound.
constexpr int kRoundMsecs = 60000;

// Tells the test that runs the copy that a round is done: its bound is per round.
void RoundDone(const char* what, int round) {
  std::printf("%s: round %d of %d done\n", what, round, kRounds);
  std::fflush(stdout);
}

// Types `keys` (xdotool's names: "ctrl+p", "Escape", "Return") on the X server's keyboard: they
// go to the window the server gives the input focus to, as a clerk's keys do. Each xdotool
// is bounded: one the X server keeps waiting fails the test instead of hanging it.
void Keys(const char* keys) {
  ASSERT_EQ(ManagedDisplay::Command(QStringLiteral("xdotool"), {"key", "--clearmodifiers", keys}).failure, "");
}
void Typed(const char* text) {
  ASSERT_EQ(ManagedDisplay::Command(QStringLiteral("xdotool"), {"type", "--delay", "20", text}).failure, "");
}

// Says in the copy's output when a hold let the manager go before the test did: that round
// ran with the manager behind for less of it.
void NoteHold(const ManagedDisplay::HeldManager& held, int round) {
  if (held.LetGoWithinAGrab() > 0)
    std::printf("round %d: the hold let the manager go %d time(s) when the server answered no one\n", round,
                held.LetGoWithinAGrab());
  if (held.LetGoByTimeLimit()) std::printf("round %d: the hold ended at its time limit\n", round);
  std::fflush(stdout);
}

template <class T>
T* Shown() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* t = dynamic_cast<T*>(w); t && t->isVisible()) return t;
  return nullptr;
}
QWidget* ShownNamed(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->objectName() == QLatin1String(name)) return w;
  return nullptr;
}
// The window the X server gives the keys to (0 when xdotool could not tell: `why` says why).
WId XFocus(std::string* why = nullptr) {
  const ManagedDisplay::Ran ran = ManagedDisplay::Command(QStringLiteral("xdotool"), {"getwindowfocus"});
  if (why) *why = ran.failure;
  return ran.failure.empty() ? ran.output.trimmed().toULongLong() : 0;
}

// The program's top-level window of an X window, by name, for a failure message.
std::string NameOf(xcb_window_t id) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->internalWinId() == id) return w->objectName().toStdString() + (w->isVisible() ? "" : "(hidden)");
  return std::to_string(id);
}

// The focus events the X server sent the program, and where Qt put its focus window, the
// latest last: a failure message shows how the keyboard got where it is.
class FocusHistory : public QAbstractNativeEventFilter {
 public:
  FocusHistory() {
    clock_.start();
    qApp->installNativeEventFilter(this);
    QObject::connect(qApp, &QGuiApplication::focusWindowChanged, &guard_, [this](QWindow* to) {
      Note("Qt's focus window: " + (to ? to->objectName().toStdString() : std::string("none")) +
           (to && !to->isVisible() ? "(hidden)" : ""));
    });
  }
  ~FocusHistory() override { qApp->removeNativeEventFilter(this); }
  bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override {
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_FOCUS_IN || type == XCB_FOCUS_OUT) {
      const auto* focus = static_cast<const xcb_focus_in_event_t*>(message);
      if (type == XCB_FOCUS_IN && (event->response_type & 0x80)) ++sentFocusIns[focus->event];
      Note(std::string(type == XCB_FOCUS_IN ? "FocusIn " : "FocusOut ") + NameOf(focus->event) + " detail " +
           std::to_string(focus->detail) + " mode " + std::to_string(focus->mode) +
           ((event->response_type & 0x80) ? " sent" : ""));
    }
    return false;
  }
  // The FocusIn events a program sent (rather than the server's own), by window.
  std::map<xcb_window_t, int> sentFocusIns;

  std::string Text() const {
    std::string text;
    for (const std::string& line : lines_) text += "\n    " + line;
    return text;
  }

 private:
  void Note(std::string line) {
    lines_.push_back(std::to_string(clock_.elapsed()) + " ms " + std::move(line));
    if (lines_.size() > 40) lines_.erase(lines_.begin());
  }
  QObject guard_;
  QElapsedTimer clock_;
  std::vector<std::string> lines_;
};
FocusHistory* history = nullptr;

// The windows on screen, for a failure message.
std::string OnScreen() {
  std::string shown;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible()) continue;
    shown += " [" + std::string(w->metaObject()->className()) + " " + w->objectName().toStdString() + " \"" +
             w->windowTitle().toStdString() + "\"" + (w == QApplication::activeWindow() ? " active" : "") + "]";
    if (auto* box = qobject_cast<QMessageBox*>(w)) shown += " saying \"" + box->text().toStdString() + "\"";
  }
  std::string why;
  const WId focused = XFocus(&why);
  shown += "; the X server's focus: " + (why.empty() ? std::to_string(focused) : why);
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->internalWinId()) shown += " " + w->objectName().toStdString() + "=" + std::to_string(w->internalWinId());
  if (QWindow* modal = QGuiApplication::modalWindow())
    shown += "; modal: " + modal->objectName().toStdString() + (modal->isVisible() ? " shown" : " hidden");
  QWidget* focus = QApplication::focusWidget();
  shown += "; focus: " + (focus ? focus->objectName().toStdString() : "none");
  if (history) shown += "; the focus events, the latest last:" + history->Text();
  return shown;
}

// The clerk's steps, each waiting at most kStepMsecs; one that waits in vain names what is
// on screen.
StepPlayer Player() {
  return StepPlayer(kStepMsecs, [] { return "; on screen:" + OnScreen(); });
}
bool Active(QWidget* w) { return w && QApplication::activeWindow() == w; }

// The first widget a key press of Shift reached: the marker key of the check, which no screen
// acts on.
class MarkerKey : public QObject {
 public:
  MarkerKey() { qApp->installEventFilter(this); }
  ~MarkerKey() override { qApp->removeEventFilter(this); }
  void Clear() { reached = nullptr; seen = false; }
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The window's own event comes first; the widget it hands the key to is what counts.
    if (!seen && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Shift &&
        watched->isWidgetType()) {
      seen = true;
      reached = static_cast<QWidget*>(watched);
    }
    return false;
  }
  bool seen = false;
  QPointer<QWidget> reached;
};

class KeyboardAfterClosing : public PaymentScreenFixture {
 protected:
  KeyboardAfterClosing() { AddProcessScreens(screens); }

  void SetUp() override {
    PaymentScreenFixture::SetUp();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "runs on an X server with a window manager (KeyboardUnderAWindowManager starts one)";
    // The program's own boxes and dialogs, shown to the window manager as a clerk sees them.
    scripted_ = SetUserInterface(nullptr);
    history_ = std::make_unique<FocusHistory>();
    history = history_.get();
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main, kStepMsecs));
    RoundDone("setting up", 0);
  }
  void TearDown() override {
    if (scripted_) SetUserInterface(scripted_);
    history = nullptr;
    history_.reset();
    PaymentScreenFixture::TearDown();
  }

  // The check, once the clerk's keys have closed everything above the main window (and the
  // program is back in its own event loop, where a clerk's next key is handled): when the X
  // server gives the keys to the main window, a key typed reaches a control of the main
  // window, which is Qt's active window.
  void NextKeyReachesTheMainWindow(int round) {
    const bool back = QTest::qWaitFor([this] { return !Shown<QDialog>() && XFocus() == main->internalWinId(); },
                                      kStepMsecs);
    ASSERT_TRUE(back) << "round " << round << ": the X server never gave the keys back to the main window; on screen:"
                      << OnScreen();
    marker_.Clear();
    Keys("shift");
    const bool reached = QTest::qWaitFor([this] { return marker_.seen; }, kStepMsecs);
    EXPECT_TRUE(reached) << "round " << round << ": the key went nowhere; on screen:" << OnScreen();
    EXPECT_TRUE(marker_.reached && marker_.reached->window() == main)
        << "round " << round << ": the key reached "
        << (marker_.reached ? marker_.reached->window()->objectName().toStdString() : "nothing")
        << "; on screen:" << OnScreen();
    EXPECT_EQ(QApplication::activeWindow(), main) << "round " << round << ": the main window is not active";
    EXPECT_TRUE(QApplication::focusWidget() && QApplication::focusWidget()->window() == main)
        << "round " << round << ": no control of the main window has the focus";
  }

  // Processing, Report Unresolved Citation, Begin: the listing's preview; `close` closes it.
  // `lagging`: the window manager handles nothing from the key that closes the preview until
  // the program has closed everything above the main window (the progress box of the print
  // included), as on a machine too busy for it to keep up.
  void PreviewRounds(const char* close, bool prints, bool lagging = false) {
    ASSERT_TRUE(ChangeMode(18));
    QPushButton* execute = nullptr;
    const std::string unresolved = One("select ProcessID from process where Major = 7 and Minor = 103");
    const auto button = [&] {
      for (QPushButton* b : Screen<frmOPProcess>(18)->findChildren<QPushButton*>())
        if (b->property("Tag").toString().toStdString() == unresolved) return b;
      return static_cast<QPushButton*>(nullptr);
    };
    const auto printed = [] {
      const std::filesystem::path folder = PrintCaptureFolder().toStdString();
      std::error_code none;
      if (!std::filesystem::is_directory(folder, none)) return 0;
      return static_cast<int>(std::distance(std::filesystem::directory_iterator(folder), {}));
    };
    for (int round = 1; round <= kRounds; ++round) {
      execute = button();
      ASSERT_NE(execute, nullptr);
      // Where the clerk left the keyboard: on the process's Execute button.
      execute->setFocus(Qt::TabFocusReason);
      const int before = printed();
      QPointer<QWidget> tabbedFrom;
      std::unique_ptr<ManagedDisplay::HeldManager> held;
      EXPECT_EQ(Player().Play({
          {"the main window has the keyboard", [&] { return Active(main) && QApplication::focusWidget() == execute; },
           [] { Keys("Return"); }},
          {"the run dialog opens on its first status, and Space ticks it",
           [] {
             auto* status = qobject_cast<QCheckBox*>(QApplication::focusWidget());
             // A clerk who reads the run dialog first: it holds keys typed on as it opens.
             return Active(ShownNamed("frmRunProcess")) && status && !status->isChecked() && QuestionHearsKeys();
           },
           [] { Keys("space"); }},
          {"Shift+Tab reaches Begin in the run dialog, and Enter presses it",
           [&] {
             QWidget* dialog = ShownNamed("frmRunProcess");
             if (!Active(dialog)) return false;
             QWidget* at = QApplication::focusWidget();
             if (at->objectName() == QLatin1String("btnActionBEGIN")) return true;
             if (at != tabbedFrom) {
               tabbedFrom = at;
               Keys("shift+Tab");
             }
             return false;
           },
           [] { Keys("Return"); }},
          {"the preview shows the listing",
           [] {
             QWidget* p = ShownNamed("frmPreview");
             return Active(p) && p->isEnabled() && QuestionHearsKeys();
           },
           [&] {
             if (lagging) {
               // Held once the preview is shown and has the keyboard (the manager's work on it
               // done), and at a moment the manager holds no grab.
               held = std::make_unique<ManagedDisplay::HeldManager>(ShownNamed("frmPreview")->internalWinId());
               ASSERT_TRUE(held->Held()) << "round " << round << ": " << held->Failure();
             }
             Keys(close);
           }},
      }), "") << "the program never got where this step waits";
      if (held) {
        EXPECT_TRUE(QTest::qWaitFor([] { return !Shown<QDialog>(); }, kStepMsecs))
            << "round " << round << ": the program did not close its windows; on screen:" << OnScreen();
        NoteHold(*held, round);
        held.reset();
      }
      NextKeyReachesTheMainWindow(round);
      if (HasFailure()) return;
      if (prints) {
        EXPECT_EQ(printed(), before + 1) << "round " << round << ": the listing did not print";
      }
      RoundDone("the preview", round);
    }
  }

  // The report's progress box shows (it never takes the keyboard: the run dialog keeps it); the
  // window manager is held (a loaded machine); the X server's focus goes to the main window;
  // then a stale word "the box has the focus" arrives, as when the manager moved the focus
  // between the program's look at the server and its word; the box closes. The next key still
  // reaches the main window.
  void StaleFocusWordRounds() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    ASSERT_NE(x11, nullptr);
    ASSERT_TRUE(ChangeMode(18));
    for (int round = 1; round <= kRounds; ++round) {
      ASSERT_TRUE(QTest::qWaitFor([this] { return QApplication::focusWidget() && QApplication::focusWidget()->window() == main; }, kStepMsecs));
      // The run dialog the report runs from, as Processing's Begin leaves it.
      QDialog run(main);
      run.setObjectName(QStringLiteral("run"));
      run.setWindowModality(Qt::ApplicationModal);
      run.show();
      ASSERT_TRUE(QTest::qWaitFor([&] { return Active(&run) && XFocus() == run.internalWinId(); }, kStepMsecs));
      rpt::ProgressStatus("Printing");
      QWidget* box = ShownNamed("Dialog");
      ASSERT_NE(box, nullptr);
      const auto boxId = static_cast<xcb_window_t>(box->internalWinId());
      // The box never takes the keyboard: it shows over the run dialog, which keeps it.
      ASSERT_TRUE(QTest::qWaitFor([&] { return box->windowHandle() && box->windowHandle()->isExposed(); }, kStepMsecs))
          << "round " << round << ": the progress box never showed; on screen:" << OnScreen();
      EXPECT_EQ(XFocus(), run.internalWinId()) << "round " << round << ": the progress box took the keyboard";
      {
        ManagedDisplay::HeldManager held(run.internalWinId());
        ASSERT_TRUE(held.Held()) << "round " << round << ": " << held.Failure();
        ASSERT_EQ(ManagedDisplay::Command(QStringLiteral("xdotool"),
                                          {"windowfocus", QString::number(main->internalWinId())})
                      .failure,
                  "");
        ASSERT_TRUE(QTest::qWaitFor([&] { return XFocus() == main->internalWinId(); }, kStepMsecs));
        const int sent = history_->sentFocusIns[boxId];
        xcb_focus_in_event_t word{};
        word.response_type = XCB_FOCUS_IN;
        word.detail = XCB_NOTIFY_DETAIL_NONLINEAR;
        word.event = boxId;
        word.mode = XCB_NOTIFY_MODE_NORMAL;
        char event[32] = {};
        std::memcpy(event, &word, sizeof word);
        xcb_send_event(x11->connection(), false, boxId, XCB_EVENT_MASK_FOCUS_CHANGE, event);
        xcb_flush(x11->connection());
        ASSERT_TRUE(QTest::qWaitFor([&] { return history_->sentFocusIns[boxId] > sent; }, kStepMsecs));
        QCoreApplication::processEvents();
        rpt::ProgressStatus("");
        run.hide();
        NoteHold(held, round);
      }
      NextKeyReachesTheMainWindow(round);
      if (HasFailure()) return;
      RoundDone("the stale word", round);
    }
  }

  // Transaction Entry with a citation, Ctrl+N: the wizard; `change` types into it first and
  // ends the word with Tab, so Escape asks "Save changes?", and No, once the question has been
  // seen a while, closes it.
  void WizardRounds(bool change) {
    const int32_t id = StoreCitation(100);
    ASSERT_NO_FATAL_FAILURE(ShowCitation(100));
    for (int round = 1; round <= kRounds; ++round) {
      QElapsedTimer asked;
      std::vector<StepPlayer::Step> steps = {
          {"the main window has the keyboard", [&] { return Active(main); }, [] { Keys("ctrl+n"); }},
          {"the wizard opens", [] { return Active(Shown<frmDetail>()) && QuestionHearsKeys(); },
           [change] {
             if (!change) return;
             Typed("Cash");
             Keys("Tab");
           }},
          {"the wizard takes what was typed",
           [change] {
             frmDetail* wizard = Shown<frmDetail>();
             return !change || (wizard && wizard->Modified());
           },
           [] { Keys("Escape"); }},
      };
      if (change) {
        steps.push_back({"Save changes? asks", [] { return Active(Shown<QMessageBox>()); }, [&] { asked.start(); }});
        steps.push_back({"the question has been seen a while", [&] { return asked.elapsed() > 1000; },
                         [] { Keys("alt+n"); }});
      }
      EXPECT_EQ(Player().Play(std::move(steps)), "") << "the program never got where this step waits";
      NextKeyReachesTheMainWindow(round);
      if (HasFailure()) return;
      RoundDone("the wizard", round);
    }
    EXPECT_EQ(Rows(id).find("PAYCASH"), std::string::npos) << Rows(id);
  }

  MarkerKey marker_;
  UserInterface* scripted_ = nullptr;
  std::unique_ptr<FocusHistory> history_;
};

// Run by KeyboardUnderAWindowManager below, on its display; skipped elsewhere.
TEST_P(KeyboardAfterClosing, DISABLED_ThePreviewClosedByCtrlP) { PreviewRounds("ctrl+p", true); }
TEST_P(KeyboardAfterClosing, DISABLED_ThePreviewClosedByCtrlPWithTheManagerBehind) {
  PreviewRounds("ctrl+p", true, true);
}
TEST_P(KeyboardAfterClosing, DISABLED_ThePreviewClosedByEscape) { PreviewRounds("Escape", false); }
TEST_P(KeyboardAfterClosing, DISABLED_TheProgressBoxClosedAfterAStaleFocusWord) { StaleFocusWordRounds(); }
TEST_P(KeyboardAfterClosing, DISABLED_TheWizardClosedByEscape) { WizardRounds(false); }
TEST_P(KeyboardAfterClosing, DISABLED_TheWizardClosedByEscapeAndNo) { WizardRounds(true); }

TARNWICK_SCREEN_BACKENDS(KeyboardAfterClosing);

// Each of the four above in a copy of this program on Xvfb with openbox. Skipped only where
// those programs or xdotool are missing (scripts/install-deps installs them).
class KeyboardUnderAWindowManager : public ::testing::TestWithParam<const char*> {};

TEST_P(KeyboardUnderAWindowManager, TheNextKeyReachesTheMainWindow) {
  if (const std::string missing = ManagedDisplay::Missing({"xdotool"}); !missing.empty()) GTEST_SKIP() << missing;
  ManagedDisplay desktop;
  std::string failure;
  ASSERT_TRUE(desktop.Start(&failure)) << failure;
  const ManagedDisplay::Run copy =
      desktop.RunTests(QStringLiteral("*KeyboardAfterClosing.DISABLED_%1/SQLite").arg(QLatin1String(GetParam())), {},
                       kRoundMsecs);
  EXPECT_TRUE(copy.PassedOne()) << copy.output;
}

INSTANTIATE_TEST_SUITE_P(, KeyboardUnderAWindowManager,
                         ::testing::Values("ThePreviewClosedByCtrlP", "ThePreviewClosedByCtrlPWithTheManagerBehind",
                                           "ThePreviewClosedByEscape", "TheProgressBoxClosedAfterAStaleFocusWord",
                                           "TheWizardClosedByEscape", "TheWizardClosedByEscapeAndNo"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// How the tests above hold the window manager, against a stand-in: an X client that grabs the
// server as a manager does while it frames or lets go of a window.

// What the stand-in does: "busy" grabs the server about half the time, as a manager framing
// window after window; "told" grabs it on SIGUSR1 and stops itself within the grab, as a
// manager stopped at the wrong moment.
constexpr char kStandInMode[] = "TARNWICK_TEST_STAND_IN";
volatile sig_atomic_t told = 0;

// The stand-in, run by HeldWindowManager as a copy of this program on its display.
TEST(WindowManagerStandIn, DISABLED_GrabsTheServer) {
  const QByteArray mode = qgetenv(kStandInMode);
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  ASSERT_EQ(xcb_connection_has_error(c), 0);
  const auto roundTrip = [c] { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); };
  const auto say = [](const char* what) {
    std::printf("%s\n", what);
    std::fflush(stdout);
  };
  struct sigaction onTold {};
  onTold.sa_handler = [](int) { told = 1; };
  sigaction(SIGUSR1, &onTold, nullptr);
  say("ready");
  // It ends by itself in a while, should the test that runs it be gone.
  QElapsedTimer alive;
  alive.start();
  while (alive.elapsed() < 300000) {
    if (mode == "busy") {
      xcb_grab_server(c);
      roundTrip();
      ::usleep(20000);
      xcb_ungrab_server(c);
      roundTrip();
      ::usleep(20000);
    } else if (told) {
      told = 0;
      xcb_grab_server(c);
      roundTrip();
      say("grabbed");
      ::raise(SIGSTOP);
      xcb_ungrab_server(c);
      roundTrip();
      say("let go");
    } else {
      ::usleep(5000);
    }
  }
  xcb_disconnect(c);
}

// Whether the process is stopped now.
bool Stopped(qint64 pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t name = line.rfind(')');
  return name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'T';
}
// Whether the process is stopped (or running, for `stopped` false) within kStepMsecs.
bool Becomes(qint64 pid, bool stopped) {
  QDeadlineTimer deadline(kStepMsecs);
  while (Stopped(pid) != stopped)
    if (deadline.hasExpired()) return false;
    else std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return true;
}

// Lets the stand-in go after kStepMsecs unless ended before: a test whose hold fails to let go
// of it fails instead of hanging.
class Rescue {
 public:
  explicit Rescue(qint64 pid)
      : thread_([this, pid] {
          std::unique_lock<std::mutex> guard(lock_);
          if (!ended_.wait_for(guard, std::chrono::milliseconds(kStepMsecs), [this] { return done_; })) {
            fired_ = true;
            ::kill(static_cast<pid_t>(pid), SIGCONT);
          }
        }) {}
  ~Rescue() {
    {
      std::lock_guard<std::mutex> guard(lock_);
      done_ = true;
    }
    ended_.notify_all();
    thread_.join();
  }
  bool Fired() {
    std::lock_guard<std::mutex> guard(lock_);
    return fired_;
  }

 private:
  std::mutex lock_;
  std::condition_variable ended_;
  bool done_ = false;
  bool fired_ = false;
  std::thread thread_;
};

class HeldWindowManager : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = ManagedDisplay::Missing(); !missing.empty()) GTEST_SKIP() << missing;
    std::string failure;
    ASSERT_TRUE(desktop_.Start(&failure)) << failure;
    display_ = desktop_.Environment().value(QStringLiteral("DISPLAY")).toLatin1();
    own_ = xcb_connect(display_.constData(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(own_), 0);
  }
  void TearDown() override {
    if (standIn_.state() != QProcess::NotRunning) {
      ::kill(static_cast<pid_t>(standIn_.processId()), SIGCONT);
      standIn_.kill();
      standIn_.waitForFinished(10000);
    }
    if (own_) xcb_disconnect(own_);
  }

  void StartStandIn(const char* mode) {
    QProcessEnvironment env = desktop_.Environment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QLatin1String(kStandInMode), QLatin1String(mode));
    standIn_.setProcessEnvironment(env);
    standIn_.setProcessChannelMode(QProcess::MergedChannels);
    // A process group of its own, as the display's window manager has.
    standIn_.setChildProcessModifier([] { ::setpgid(0, 0); });
    standIn_.start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--gtest_filter=WindowManagerStandIn.DISABLED_GrabsTheServer"),
                    QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(Said("ready")) << said_.toStdString();
    pid_ = standIn_.processId();
  }
  // Whether the stand-in has printed `line` (waiting at most kStepMsecs).
  bool Said(const char* line) {
    QDeadlineTimer deadline(kStepMsecs);
    while (!said_.contains(QByteArray(line) + '\n')) {
      if (deadline.hasExpired() || standIn_.state() == QProcess::NotRunning) return false;
      standIn_.waitForReadyRead(100);
      said_ += standIn_.readAll();
    }
    return true;
  }
  // What the stand-in said, and how it ended if it did.
  std::string Told() {
    said_ += standIn_.readAll();
    return "; the stand-in said: " + said_.toStdString() +
           (standIn_.state() == QProcess::NotRunning
                ? "; it ended: " + std::string(standIn_.exitStatus() == QProcess::NormalExit ? "exit " : "signal ") +
                      std::to_string(standIn_.exitCode())
                : std::string());
  }
  // A round trip of the test's own connection, unbounded: it waits as long as the server
  // answers no one.
  void RoundTrip() { std::free(xcb_get_input_focus_reply(own_, xcb_get_input_focus(own_), nullptr)); }

  ManagedDisplay desktop_;
  QByteArray display_;
  xcb_connection_t* own_ = nullptr;
  QProcess standIn_;
  qint64 pid_ = 0;
  QByteArray said_;
};

// Held twenty times while it grabs the server about half the time: each time at a moment it
// holds no grab, so the server answers others at once while it is held.
TEST_F(HeldWindowManager, IsHeldOnlyWhileItHoldsNoGrab) {
  ASSERT_NO_FATAL_FAILURE(StartStandIn("busy"));
  for (int round = 1; round <= 20; ++round) {
    // Asked at another moment of its work each round.
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + 10 * (round % 4)));
    ManagedDisplay::HeldManager held(pid_, display_, 0, kStepMsecs);
    ASSERT_TRUE(held.Held()) << "round " << round << ": " << held.Failure();
    EXPECT_TRUE(Becomes(pid_, true)) << "round " << round;
    {
      Rescue rescue(pid_);
      RoundTrip();
      ASSERT_EQ(xcb_connection_has_error(own_), 0) << "the X server went away" << Told();
      EXPECT_FALSE(rescue.Fired()) << "round " << round << ": the server answered no one while it was held";
    }
    EXPECT_EQ(held.LetGoWithinAGrab(), 0) << "round " << round << ": it was held within a grab";
    EXPECT_TRUE(Stopped(pid_)) << "round " << round;
    held.Release();
    EXPECT_TRUE(Becomes(pid_, false)) << "round " << round << ": it was not let go";
    if (HasFailure()) return;
  }
}

// It stops within a grab while held, as a manager stopped at the wrong moment: the test's own
// thread, waiting in an X call, is freed by the hold's watch, which lets the manager go and
// holds it again once the manager has let go of the server.
TEST_F(HeldWindowManager, StoppedWithinAGrabIsLetGoFromOutsideTheTestThread) {
  ASSERT_NO_FATAL_FAILURE(StartStandIn("told"));
  ManagedDisplay::HeldManager held(pid_, display_, 0, 2 * kStepMsecs);
  ASSERT_TRUE(held.Held()) << held.Failure();
  ::kill(static_cast<pid_t>(pid_), SIGUSR1);
  ::kill(static_cast<pid_t>(pid_), SIGCONT);
  ASSERT_TRUE(Said("grabbed")) << said_.toStdString();
  {
    Rescue rescue(pid_);
    RoundTrip();
    ASSERT_EQ(xcb_connection_has_error(own_), 0) << "the X server went away" << Told();
    EXPECT_FALSE(rescue.Fired()) << "the hold never let the manager go";
  }
  EXPECT_GE(held.LetGoWithinAGrab(), 1) << Told();
  EXPECT_TRUE(Becomes(pid_, true)) << "it was not held again" << Told();
  held.Release();
  EXPECT_TRUE(Becomes(pid_, false)) << "it was not let go" << Told();
  EXPECT_TRUE(Said("let go")) << Told();
  EXPECT_FALSE(held.LetGoByTimeLimit());
}

// A hold the test's thread never ends (busy elsewhere) ends at its time limit.
TEST_F(HeldWindowManager, IsLetGoByItsTimeLimit) {
  ASSERT_NO_FATAL_FAILURE(StartStandIn("told"));
  ManagedDisplay::HeldManager held(pid_, display_, 0, 1000);
  ASSERT_TRUE(held.Held()) << held.Failure();
  EXPECT_TRUE(Becomes(pid_, false)) << "it was not let go";
  EXPECT_TRUE(held.LetGoByTimeLimit());
}

}  // namespace
}  // namespace tw::test
