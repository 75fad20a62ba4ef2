// The clerk's keys while a report runs, typed by an X server that repeats held keys, under
// openbox, with the report's run dialog beneath as Processing leaves it (modal, disabled, the
// keyboard its own): page turns and an Escape typed while the preview's next page is drawn all
// reach the preview, in order, and none the dialog beneath; Ctrl+P after a look then prints
// once. An Escape typed after a look at a print's progress box stops the print as its Cancel
// does, and a box says which pages printed; an Escape typed on from another key stops nothing
// and waits for the window it was typed in. The preview closed from the window manager while a
// page draws stays closed. Page turns and an Escape typed while the first run counts the pages,
// before the preview shows, turn its pages and close it once it does. The pages are slow because
// the report's own drawing waits for the keys, never for a clock.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>
#include <xcb/xcb.h>

#include "common/Requests.h"
#include "platform/printing/Printers.h"
#include "reports/engine/Dialog.h"
#include "reports/engine/OutputDevices.h"
#include "reports/engine/RptEngine.h"
#include "reports/engine/frmPreview.h"
#include "testsupport/BrokerFixture.h"
#include "testsupport/CommandOutput.h"
#include "testsupport/ManagedDisplay.h"
#include "testsupport/SampleReport.h"
#include "ui/InputDuringWork.h"
#include "ui/QtUserInterface.h"
#include "ui/QuestionGuard.h"
#include "ui/UserInterface.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

// Seven pages of the sample report.
constexpr int kRows = 300;
// The bound of each wait of a case (the program's answer, the server's typing).
constexpr int kBoundMsecs = 30000;
// The server's repeat, as a clerk's desktop has it.
const ManagedDisplay::KeyRepeat kRepeat{250, 30};

// Counts the key presses the X server sends the program, as they come, before the program
// does anything with them.
class PressesHeard : public QAbstractNativeEventFilter {
 public:
  PressesHeard() { qApp->installNativeEventFilter(this); }
  ~PressesHeard() override { qApp->removeNativeEventFilter(this); }
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) == XCB_KEY_PRESS && !(event->response_type & 0x80)) ++count;
    return false;
  }
  int count = 0;
};

// Whether the keys typed now go to `window`, a modal window of the program: it is the active
// and the modal window, and has the X server's input focus.
bool TakesKeys(const QWidget& window) {
  if (QApplication::activeWindow() != &window || QApplication::activePopupWidget()) return false;
  if (QApplication::activeModalWidget() && QApplication::activeModalWidget() != &window) return false;
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11) return false;
  xcb_connection_t* display = x11->connection();
  xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(display, xcb_get_input_focus(display), nullptr);
  if (!reply) return false;
  const bool focused = reply->focus == static_cast<xcb_window_t>(window.internalWinId());
  std::free(reply);
  return focused;
}

// How many presses `typing` holds.
int Presses(const std::vector<ManagedDisplay::ServerTyping::Event>& typing) {
  int presses = 0;
  for (const auto& event : typing) presses += event.press ? 1 : 0;
  return presses;
}

// The window a report runs from, as the run dialog stands while it runs one: modal, disabled,
// with the keyboard. Counts the keys that reach it (each a press of Page Down, Page Up,
// Escape, P, Return or X).
class RunDialog : public QObject {
 public:
  RunDialog() {
    window.setObjectName(QStringLiteral("run"));
    window.setWindowTitle(QStringLiteral("Daily Deposit"));
    window.resize(400, 250);
    window.setWindowModality(Qt::ApplicationModal);
  }
  ~RunDialog() override { qApp->removeEventFilter(this); }

  // Shown and given the keyboard, then disabled for the run.
  bool Open() {
    window.show();
    window.activateWindow();
    if (!QTest::qWaitFor([this] { return TakesKeys(window); }, kBoundMsecs)) return false;
    window.setEnabled(false);
    qApp->installEventFilter(this);
    return true;
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    // Counted as the window system hands it to the window.
    const bool here = watched == window.windowHandle();
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (here && (key == Qt::Key_PageDown || key == Qt::Key_PageUp || key == Qt::Key_Escape || key == Qt::Key_P ||
                 key == Qt::Key_Return || key == Qt::Key_X))
      keys << QKeySequence(key).toString();
    return false;
  }

  QDialog window;
  QStringList keys;
};

QWidget* ShownNamed(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->objectName() == QLatin1String(name)) return w;
  return nullptr;
}

// The progress box of a print lets the program's events run while the report's drawing waits
// for it to be seen, before the clerk types anything.
void LetEventsRun() {
  rpt::Dialog& box = rpt::Dialog::Instance();
  box.Status(box.lReport->text(), true);
  QThread::msleep(5);
}

// The report's drawing waits until the server has typed `typing`, and then draws on for longer
// than the progress box waits between two lettings of events: the program reads the keys when
// the engine next lets events run, as it does between rows, in the run's own way.
bool DrawsWhileTyped(ManagedDisplay::ServerTyping& typing) {
  const QDeadlineTimer bound(kBoundMsecs);
  while (!typing.Done() && !bound.hasExpired()) QThread::msleep(5);
  QElapsedTimer since;
  since.start();
  while (since.elapsed() <= rpt::Dialog::kRefreshMs) QThread::msleep(5);
  return typing.Done() && typing.Failure().empty();
}

class KeysDuringARunOnTheServer : public BrokerTest {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "runs on an X server with a window manager (KeysDuringARunUnderAWindowManager starts one)";
    OpenUpgradedDatabase();
    broker->Request(bkrDB_Query, {Variant(SampleCitationScript(kRows))});
    ASSERT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
    setenv(kPrintToPdfVariable, capture.path().c_str(), 1);
    report.Init(broker);
    kept_ = SetUserInterface(&qt_);
    ASSERT_TRUE(run.Open()) << "the run dialog never had the keyboard";
  }
  void TearDown() override {
    unsetenv(kPrintToPdfVariable);
    if (kept_) SetUserInterface(kept_);
  }

  // The pages printed to the capture, one entry for each print.
  std::vector<int> Printed() const {
    std::vector<int> pages;
    for (const auto& entry : fs::directory_iterator(capture.path())) {
      const std::string info = CommandOutput("pdfinfo '" + entry.path().string() + "'");
      const size_t at = info.find("Pages:");
      pages.push_back(at == std::string::npos ? -1 : std::stoi(info.substr(at + 6)));
    }
    return pages;
  }

  TempDir capture;
  SampleReport report;
  RunDialog run;

 private:
  QtUserInterface qt_;
  UserInterface* kept_ = nullptr;
};

// Page 1 seen, a look, Page Down: while page 2 is drawn the clerk types three more Page Downs
// at 300 ms and then the case's last key: Escape 250 ms after the last of them (the preview
// closes on page 5) or, once page 5 shows, Ctrl+P after a look (the whole report prints once).
TEST_F(KeysDuringARunOnTheServer, DISABLED_PageTurnsTypedWhileAPageDrawsAllReachThePreview) {
  for (const bool escape : {true, false}) {
    SCOPED_TRACE(escape ? "Escape typed while page 2 draws" : "Ctrl+P after a look at page 5");
    const std::vector<int> printedBefore = Printed();
    run.keys.clear();
    PressesHeard heard;
    std::vector<ManagedDisplay::ServerTyping::Event> keys =
        ManagedDisplay::ServerTyping::AtAPace({"Next", "Next", "Next"}, 300);
    if (escape) keys.push_back({QStringLiteral("Escape"), true, 250});
    if (escape) keys.push_back({QStringLiteral("Escape"), false, 5});
    const int typed = 1 + Presses(keys);  // the Page Down that turns to page 2, and the stream
    std::unique_ptr<ManagedDisplay::ServerTyping> first, stream, print;
    int runs = 0;
    bool drawn = false;
    std::string failure;
    report.observer = [&](rpt::RptEngine&, rpt::ePrintEvents id, int16_t) {
      if (id == rpt::peInitialize) ++runs;
      if (runs != 2 || drawn || id != rpt::peDetail) return;
      // Page 2 is drawn while the clerk types on: the drawing goes on once every key is typed.
      drawn = true;
      stream = std::make_unique<ManagedDisplay::ServerTyping>(keys);
      if (!DrawsWhileTyped(*stream)) failure = "the server did not type the keys";
    };
    QPointer<rpt::frmPreview> preview;
    QString lastTitle;
    bool stuck = false;
    // Within the copy's quiet limit (ManagedDisplay::RunTests), so that a failure is told.
    const QDeadlineTimer bound(3 * kBoundMsecs);
    QTimer clerk;
    clerk.setInterval(10);
    QObject::connect(&clerk, &QTimer::timeout, [&] {
      if (!preview) {
        preview = qobject_cast<rpt::frmPreview*>(ShownNamed("frmPreview"));
        // Every page the preview shows, however briefly: a key held for it (the Escape) may
        // close it as soon as it shows, before this clerk looks again.
        if (preview)
          QObject::connect(preview, &QWidget::windowTitleChanged, &clerk, [&](const QString& title) { lastTitle = title; });
      }
      if (!preview || !preview->isVisible()) return;
      lastTitle = preview->windowTitle();
      // Waiting for the clerk; with the keyboard, having heard the clerk or ready to.
      const bool waiting = preview->isEnabled() && preview->Toolbar1->isEnabled() &&
                           QApplication::activeModalWidget() == preview;
      const bool waits = waiting && TakesKeys(*preview) && QuestionHearsKeys(preview);
      if (!first) {
        if (waits) first = std::make_unique<ManagedDisplay::ServerTyping>(ManagedDisplay::ServerTyping::AtAPace({"Next"}, 0));
        return;
      }
      // A press read from the server may still wait in Qt's own queue of window-system events
      // (read while the drawing took no input), neither held nor delivered: not settled yet.
      const bool settled = drawn && stream && stream->Done() && heard.count >= typed && !InputHeldDuringWork() &&
                           QWindowSystemInterface::windowSystemEventsQueued() == 0;
      if (settled && waits && !escape && !print && lastTitle.endsWith(QLatin1String("Page 5 of 7"))) {
        print = std::make_unique<ManagedDisplay::ServerTyping>(ManagedDisplay::ServerTyping::AtAPace({"ctrl+p"}, 0));
        return;
      }
      // The keys are all heard and handed on, and the preview still waits for more: some were lost.
      if ((settled && waiting && (escape || !lastTitle.endsWith(QLatin1String("Page 5 of 7")))) ||
          bound.hasExpired()) {
        stuck = true;
        preview->reject();
      }
    });
    clerk.start();
    report.Setup(rpt::Printer(), Variant(), Variant(), Variant(), Variant());
    report.Begin(true, {});
    clerk.stop();
    EXPECT_EQ(failure, "");
    EXPECT_FALSE(stuck) << "the preview still waited on " << lastTitle.toStdString() << "; the program heard "
                        << heard.count << " of the " << typed << " presses typed";
    EXPECT_EQ(lastTitle.toStdString(), "Citations by Officer Page 5 of 7") << "every page turn turns a page";
    EXPECT_EQ(runs, escape ? 5 : 6) << "a view for each page, and the print";
    EXPECT_EQ(run.keys.join(u' ').toStdString(), "") << "keys reached the run dialog beneath";
    std::vector<int> expected = printedBefore;
    if (!escape) expected.push_back(7);
    EXPECT_EQ(Printed().size(), expected.size()) << "Ctrl+P prints once, Escape prints nothing";
    EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
    if (HasFailure()) return;
  }
}

// A print of seven pages, page 3 drawn while the clerk types: Escape after a look at the
// progress box stops it, as a click on its Cancel does, and a box says which pages printed; X
// and Escape typed on 100 ms apart stop nothing, and both wait for the run dialog they were
// typed in. The first run of a preview, which counts the pages before the window shows, stops
// the same way, and no preview opens.
TEST_F(KeysDuringARunOnTheServer, DISABLED_EscapeAfterALookStopsALongPrint) {
  struct Case {
    const char* name;
    QStringList keys;
    bool stops;
    bool preview;
  };
  const Case cases[] = {{"Escape after a look", {"Escape"}, true, false},
                        {"X and Escape typed on", {"x", "Escape"}, false, false},
                        {"Escape after a look at a preview's first run", {"Escape"}, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : fs::directory_iterator(capture.path())) fs::remove(entry.path());
    boxes.clear();
    run.keys.clear();
    const std::vector<ManagedDisplay::ServerTyping::Event> keys = ManagedDisplay::ServerTyping::AtAPace(c.keys, 100);
    std::string failure;
    bool typed = false;
    report.observer = [&](rpt::RptEngine& e, rpt::ePrintEvents id, int16_t) {
      if (typed || id != rpt::pePageHeader || e.PageNo() != 3) return;
      typed = true;
      // The clerk looks at the box, then types; the drawing goes on once the program has every key.
      QWidget& box = rpt::Dialog::Instance();
      const QDeadlineTimer bound(kBoundMsecs);
      while (!(box.isVisible() && QuestionHearsKeys(&box)) && !bound.hasExpired()) LetEventsRun();
      if (bound.hasExpired()) failure = "the box never showed to the clerk";
      ManagedDisplay::ServerTyping typing(keys);
      if (!DrawsWhileTyped(typing)) failure = "the server did not type the keys";
    };
    // A preview that opens all the same is closed once every key has been handed on.
    bool previewed = false;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
      if (QWidget* preview = ShownNamed("frmPreview")) {
        previewed = true;
        if (!InputHeldDuringWork() && QWindowSystemInterface::windowSystemEventsQueued() == 0)
          static_cast<QDialog*>(preview)->reject();
      }
    });
    closer.start();
    report.Setup(rpt::Printer(), Variant(), Variant(), Variant(), Variant());
    report.Begin(c.preview, {});
    ASSERT_EQ(failure, "");
    // What the run held back is handed on.
    EXPECT_TRUE(QTest::qWaitFor([] { return !InputHeldDuringWork(); }, kBoundMsecs));
    QCoreApplication::processEvents();
    closer.stop();
    EXPECT_FALSE(rpt::Dialog::IsShown());
    if (c.preview) {
      EXPECT_FALSE(previewed) << "the preview opened";
      EXPECT_TRUE(Printed().empty());
      EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
      EXPECT_EQ(run.keys.join(u' ').toStdString(), "") << "the Escape also reached the run dialog";
      continue;
    }
    const std::vector<int> printed = Printed();
    ASSERT_EQ(printed.size(), 1u) << "one print";
    if (c.stops) {
      EXPECT_LT(printed[0], 7) << "the print went on to its end";
      EXPECT_EQ(boxes.prompts(), std::vector<std::string>{rpt::RptEngine::CancelledPrintText(
                                     "Citations by Officer", 1, printed[0])});
      EXPECT_EQ(run.keys.join(u' ').toStdString(), "") << "the Escape also reached the run dialog";
    } else {
      EXPECT_EQ(printed[0], 7);
      EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
      EXPECT_EQ(run.keys.join(u' ').toStdString(), "X Esc") << "the keys typed on wait for the run dialog";
    }
  }
}

// Page 1 seen, a look, Page Down: while page 2 is drawn the clerk, after a look at the progress
// box, closes the preview from the window manager (Alt+F4, which openbox turns into a close of
// the window that has the keyboard). The preview stays closed, as Escape closes it: the page's
// run stops, the window never shows again, and the run dialog beneath hears nothing.
TEST_F(KeysDuringARunOnTheServer, DISABLED_AWindowManagersCloseWhileAPageDrawsClosesThePreview) {
  int runs = 0;
  bool typed = false;
  std::string failure;
  QPointer<rpt::frmPreview> preview;
  int closes = 0;   // the window manager's closes that reached the preview
  int showings = 0;  // the preview's showings; once more after the close is the fault
  int showingsAtClose = -1;
  // Counts what reaches the preview window from the window system.
  struct Watch : QObject {
    std::function<void(QEvent::Type)> seen;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Close || event->type() == QEvent::Show) seen(event->type());
      return false;
    }
  } watch;
  watch.seen = [&](QEvent::Type type) {
    if (type == QEvent::Close) ++closes;
    if (type == QEvent::Show) ++showings;
  };
  report.observer = [&](rpt::RptEngine&, rpt::ePrintEvents id, int16_t) {
    if (id == rpt::peInitialize) ++runs;
    if (runs != 2 || typed || id != rpt::peDetail) return;
    // Page 2 is drawn while the clerk closes the window; the drawing goes on once the program has
    // heard the close, as it hears it while it draws: in its progress box's lettings of events.
    typed = true;
    // The clerk closes the window after a look at the progress box: the window manager has put
    // it on the screen. A close typed while the manager is still putting up a window is not
    // taken as the manager's close: the key reaches the preview as a plain Alt+F4.
    rpt::Dialog& box = rpt::Dialog::Instance();
    const QDeadlineTimer bound(kBoundMsecs);
    while (!(box.isVisible() && box.windowHandle()->isExposed() && QuestionHearsKeys(&box)) && !bound.hasExpired())
      LetEventsRun();
    if (bound.hasExpired()) failure = "the box never showed to the clerk";
    ManagedDisplay::ServerTyping close(ManagedDisplay::ServerTyping::AtAPace({"alt+F4"}, 0));
    while (!close.Done() && !bound.hasExpired()) QThread::msleep(5);
    if (!close.Failure().empty()) failure = "the server did not type Alt+F4: " + close.Failure();
    while (closes == 0 && !bound.hasExpired()) {
      box.Status(box.lReport->text(), false);
      QThread::msleep(5);
    }
    if (closes == 0) failure = "the window manager's close never reached the preview";
    showingsAtClose = showings;
  };
  std::unique_ptr<ManagedDisplay::ServerTyping> pageDown;
  bool shownAgain = false;
  const QDeadlineTimer bound(3 * kBoundMsecs);
  QTimer clerk;
  clerk.setInterval(10);
  QObject::connect(&clerk, &QTimer::timeout, [&] {
    if (!preview) {
      preview = qobject_cast<rpt::frmPreview*>(ShownNamed("frmPreview"));
      if (preview) preview->installEventFilter(&watch);
      if (preview) ++showings;  // the first showing, before the watch
    }
    if (!preview || !preview->isVisible()) return;
    const bool waits = preview->isEnabled() && preview->Toolbar1->isEnabled() &&
                       QApplication::activeModalWidget() == preview && TakesKeys(*preview) &&
                       QuestionHearsKeys(preview);
    if (!pageDown) {
      if (waits) pageDown = std::make_unique<ManagedDisplay::ServerTyping>(ManagedDisplay::ServerTyping::AtAPace({"Next"}, 0));
      return;
    }
    // Shown again after the close, waiting for the clerk: the fault. Closed here so the run ends.
    if (showingsAtClose >= 0 && waits) {
      shownAgain = true;
      preview->reject();
    }
    if (bound.hasExpired()) {
      failure = "the preview still waited";
      preview->reject();
    }
  });
  clerk.start();
  report.Setup(rpt::Printer(), Variant(), Variant(), Variant(), Variant());
  report.Begin(true, {});
  clerk.stop();
  EXPECT_EQ(failure, "");
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(shownAgain) << "the preview closed from the window manager showed again";
  EXPECT_EQ(showings, showingsAtClose) << "the preview showed again after the close";
  EXPECT_EQ(runs, 2) << "a view for page 1, and the run for page 2";
  EXPECT_FALSE(preview && preview->isVisible());
  EXPECT_EQ(run.keys.join(u' ').toStdString(), "") << "keys reached the run dialog beneath";
  EXPECT_TRUE(Printed().empty());
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

// A clerk who typed Ctrl+T types on from paper while the report's first run counts its seven
// pages (the run dialog beneath with the keyboard): Page Down twice at 200 ms, and in one case
// Escape after them. The keys are the preview's, as had the run taken no time: once it shows,
// they turn to page 3, in order, and the Escape typed on closes it there as the stream's key,
// never as the progress box's Cancel; otherwise the clerk closes it after a look. Nothing
// reaches the run dialog beneath, then or after the preview has closed.
TEST_F(KeysDuringARunOnTheServer, DISABLED_KeysTypedDuringTheFirstRunReachThePreview) {
  for (const bool escape : {false, true}) {
    SCOPED_TRACE(escape ? "Escape typed on after the page turns" : "the clerk closes the preview after a look");
    run.keys.clear();
    QStringList typed{"Next", "Next"};
    if (escape) typed << "Escape";
    const std::vector<ManagedDisplay::ServerTyping::Event> keys = ManagedDisplay::ServerTyping::AtAPace(typed, 200);
    PressesHeard heard;
    std::string failure;
    int runs = 0;
    bool streamed = false;
    report.observer = [&](rpt::RptEngine& e, rpt::ePrintEvents id, int16_t) {
      if (id == rpt::peInitialize) ++runs;
      if (streamed || runs != 1 || id != rpt::pePageHeader || e.PageNo() != 3) return;
      streamed = true;
      ManagedDisplay::ServerTyping typing(keys);
      if (!DrawsWhileTyped(typing)) failure = "the server did not type the keys";
    };
    QPointer<rpt::frmPreview> preview;
    QStringList titles;
    std::unique_ptr<ManagedDisplay::ServerTyping> close;
    bool stuck = false;
    const QDeadlineTimer bound(3 * kBoundMsecs);
    QTimer clerk;
    clerk.setInterval(10);
    QObject::connect(&clerk, &QTimer::timeout, [&] {
      if (!preview) {
        preview = qobject_cast<rpt::frmPreview*>(ShownNamed("frmPreview"));
        // Every page the preview shows, however briefly.
        if (preview) {
          titles << preview->windowTitle();
          QObject::connect(preview, &QWidget::windowTitleChanged, &clerk, [&](const QString& title) { titles << title; });
        }
      }
      if (!preview || !preview->isVisible() || close) return;
      if (bound.hasExpired()) {
        stuck = true;
        preview->reject();
        return;
      }
      // Every key heard and handed on, the preview waiting for the clerk, who has looked. Where
      // the stream ends in Escape the clerk never closes the preview: a key of the stream may
      // still be on its way back from the X server to the preview (sent on to it as it opened).
      const bool settled = streamed && heard.count >= Presses(keys) && !InputHeldDuringWork() &&
                           QWindowSystemInterface::windowSystemEventsQueued() == 0;
      if (settled && !escape && preview->isEnabled() && preview->Toolbar1->isEnabled() &&
          QApplication::activeModalWidget() == preview && TakesKeys(*preview) && QuestionHearsKeys(preview))
        close = std::make_unique<ManagedDisplay::ServerTyping>(ManagedDisplay::ServerTyping::AtAPace({"Escape"}, 0));
    });
    // The clerk began the run from the dialog after a look at it: the dialog has the keyboard
    // (given back by the window manager, on its own time, once the preview of the case before
    // has closed; a key typed before that reaches no window of the program) and hears the clerk.
    ASSERT_TRUE(QTest::qWaitFor([this] { return TakesKeys(run.window) && QuestionHearsKeys(&run.window); },
                                kBoundMsecs))
        << "the run dialog never had the keyboard back";
    clerk.start();
    report.Setup(rpt::Printer(), Variant(), Variant(), Variant(), Variant());
    report.Begin(true, {});
    clerk.stop();
    EXPECT_EQ(failure, "");
    EXPECT_TRUE(streamed) << "the first run drew no page 3";
    EXPECT_FALSE(stuck) << "the preview still waited";
    EXPECT_EQ(titles.isEmpty() ? std::string() : titles.back().toStdString(), "Citations by Officer Page 3 of 7")
        << "shown: " << titles.join(u';').toStdString();
    EXPECT_EQ(runs, 3) << "the first run, and a view for each page turned to";
    EXPECT_EQ(close != nullptr, !escape) << (escape ? "the Escape typed on did not close the preview"
                                                    : "the preview closed without the clerk's Escape");
    // What was held back is handed on by now, and none of it reached the run dialog.
    EXPECT_TRUE(QTest::qWaitFor([] { return !InputHeldDuringWork(); }, kBoundMsecs));
    QCoreApplication::processEvents();
    EXPECT_EQ(run.keys.join(u' ').toStdString(), "") << "keys typed during the first run reached the run dialog";
    EXPECT_TRUE(Printed().empty());
    EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
    if (HasFailure()) return;
  }
}

// The cases above in a copy of this program on Xvfb with openbox, the server repeating held
// keys. Skipped only where those programs are missing (scripts/install-deps installs them).
class KeysDuringARunUnderAWindowManager : public ::testing::TestWithParam<const char*> {};

TEST_P(KeysDuringARunUnderAWindowManager, ReachWhereTheyWereTypedFor) {
  if (const std::string missing = ManagedDisplay::Missing({"pdfinfo"}); !missing.empty()) GTEST_SKIP() << missing;
  ManagedDisplay desktop;
  std::string failure;
  ASSERT_TRUE(desktop.Start(&failure, kRepeat)) << failure;
  const ManagedDisplay::Run copy =
      desktop.RunTests(QStringLiteral("KeysDuringARunOnTheServer.DISABLED_%1").arg(QLatin1String(GetParam())));
  EXPECT_TRUE(copy.PassedOne()) << copy.output;
}

INSTANTIATE_TEST_SUITE_P(, KeysDuringARunUnderAWindowManager,
                         ::testing::Values("PageTurnsTypedWhileAPageDrawsAllReachThePreview",
                                           "EscapeAfterALookStopsALongPrint",
                                           "AWindowManagersCloseWhileAPageDrawsClosesThePreview",
                                           "KeysTypedDuringTheFirstRunReachThePreview"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace tw::test
