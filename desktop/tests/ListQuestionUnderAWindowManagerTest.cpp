// Under a window manager, on both receipt screens: a payment typed with real keys, Shift+Tab
// until the screen's list has the keyboard, "Save changes?" answered Yes, No and Cancel. As the
// box closes the manager activates the main window again and the keyboard goes back to the
// list while the save Yes started is still running: Yes stores the payment once and prints its
// receipt once, No and Cancel store and print nothing, and no box but the one question shows.
// Real keys through the X server (xdotool), in a copy of this program on Xvfb with openbox.
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "common/MessageBox.h"
#include "common/Variant.h"
#include "desktop/payments/frmOPMisc.h"
#include "desktop/payments/frmOPQuick.h"
#include "desktop/payments/tests/PaymentScreenFixture.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/frmMain.h"
#include "testsupport/ManagedDisplay.h"
#include "testsupport/ScriptedUser.h"
#include "testsupport/StepPlayer.h"
#include "testsupport/TestDatabase.h"
#include "ui/UserInterface.h"

namespace tw::test {
namespace {

constexpr int kStepMsecs = 30000;

// Presses `key` (xdotool's names: "Return", "shift+Tab", "alt+n") on the X server's keyboard:
// it goes to the window the server gives the input focus to, as a clerk's keys do.
void Keys(const char* key) {
  ASSERT_EQ(ManagedDisplay::Command(QStringLiteral("xdotool"), {"key", "--clearmodifiers", key}).failure, "") << key;
}
void Typed(const QString& text) {
  ASSERT_EQ(ManagedDisplay::Command(QStringLiteral("xdotool"), {"type", "--delay", "20", text}).failure, "")
      << text.toStdString();
}

// The window the X server gives the keys to.
WId XFocus() {
  const ManagedDisplay::Ran ran = ManagedDisplay::Command(QStringLiteral("xdotool"), {"getwindowfocus"});
  return ran.failure.empty() ? ran.output.trimmed().toULongLong() : 0;
}

QString Focus() { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); }

// The clerk's steps, each waiting at most kStepMsecs; one that waits in vain names the focus
// and the box open.
StepPlayer Player() {
  return StepPlayer(kStepMsecs, [] {
    return "; focus: " + Focus().toStdString() +
           (ShownDialog() ? "; a box is open: " + ShownDialog()->windowTitle().toStdString() : "");
  });
}

// Every message box the program shows, by its text, and the first widget a press of Shift
// reached (the marker key, which no screen acts on).
class Watch : public QObject {
 public:
  Watch() { qApp->installEventFilter(this); }
  ~Watch() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      if (auto* box = qobject_cast<QMessageBox*>(watched)) boxes.push_back(box->text().toStdString());
    if (!markerSeen && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Shift &&
        watched->isWidgetType()) {
      markerSeen = true;
      markerWindow = static_cast<QWidget*>(watched)->window();
    }
    return false;
  }
  std::vector<std::string> boxes;
  bool markerSeen = false;
  QPointer<QWidget> markerWindow;
};

// One answer to the question: the key that gives it, and what the screen then shows.
struct Answer {
  const char* name;
  const char* key;
  int stored;     // payments stored (and receipts printed)
  int32_t view;   // the screen's view state after it
};
const Answer kAnswers[] = {
    {"Yes", "Return", 1, 1},
    {"No", "alt+n", 0, 1},
    {"Cancel", "Escape", 0, 2},
};

class ListQuestionOnce : public PaymentScreenFixture {
 protected:
  void SetUp() override {
    PaymentScreenFixture::SetUp();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "runs on an X server with a window manager (ListQuestionUnderAWindowManager starts one)";
    scripted_ = SetUserInterface(nullptr);
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main, kStepMsecs));
  }
  void TearDown() override {
    if (scripted_) SetUserInterface(scripted_);
    PaymentScreenFixture::TearDown();
  }

  // A typed payment dropped before the next case, out of sight of the test.
  void DropTypedWork() {
    ScriptedUser quiet;
    quiet.AnswerUnscripted({[](const ScriptedUser::Prompt&) { return vbNo; }, {}, {}});
    ASSERT_TRUE(ChangeMode(3));
  }

  // From the tender box of a payment typed so far: `Cash`, Enter, the amount; then Shift+Tab
  // until the list asks "Save changes?", and `answer`; then the marker key, once the main window
  // has the keyboard again and no box is open.
  std::vector<StepPlayer::Step> TypeAndAnswer(ReceiptForm& screen, const QString& amount, const Answer& answer,
                                              const std::function<int32_t()>& view) {
    auto tabbedFrom = std::make_shared<QPointer<QWidget>>();
    QComboBox* tender = screen.cboTender;
    return {
        {"the keyboard is on the tender", [this] { return Active() && Focus() == QLatin1String("cboTender"); },
         [tender] {
           // The list forgets letters typed into it before, as a pause makes it forget them.
           tender->view()->keyboardSearch(QString());
           Typed(QStringLiteral("Cash"));
         }},
        {"Cash is chosen", [tender] { return tender->currentText() == QLatin1String("Cash"); },
         [] { Keys("Return"); }},
        {"Enter moves to the amount", [] { return Focus() == QLatin1String("mTender"); },
         [amount] { Typed(amount); }},
        {"the amount shows what was typed", [&screen, amount] { return screen.mTender->text() == amount; }, {}},
        {"Shift+Tab reaches the list and \"Save changes?\" asks",
         [tabbedFrom] {
           auto* box = qobject_cast<QMessageBox*>(ShownDialog());
           if (box && QApplication::activeWindow() == box) return true;
           QWidget* at = QApplication::focusWidget();
           if (!box && at && at != *tabbedFrom) {
             *tabbedFrom = at;
             Keys("shift+Tab");
           }
           return false;
         },
         [&answer] { Keys(answer.key); }},
        {"the main window has the keyboard back and no box is open",
         [this, view, &answer] {
           return !ShownDialog() && Active() && XFocus() == main->internalWinId() && view() == answer.view;
         },
         [this] {
           watch_.markerSeen = false;
           Keys("shift");
         }},
        {"the marker key reaches the main window", [this] { return watch_.markerSeen; }, {}},
    };
  }

  bool Active() const { return QApplication::activeWindow() == main; }

  // What a case leaves: the boxes shown, what was stored and printed, where the screen is.
  void ExpectOnce(const std::string& failed, const Answer& answer, int storedBefore, int storedAfter,
                  size_t printedBefore, int32_t view) {
    EXPECT_EQ(failed, "");
    EXPECT_EQ(watch_.boxes, std::vector<std::string>{"Save changes?"});
    EXPECT_EQ(watch_.markerWindow.data(), main);
    EXPECT_EQ(storedAfter, storedBefore + answer.stored);
    EXPECT_EQ(PrintedCount(), printedBefore + static_cast<size_t>(answer.stored));
    EXPECT_EQ(view, answer.view);
  }

  Watch watch_;
  UserInterface* scripted_ = nullptr;
};

// Receipts Rapid Entry: "Go To..." a citation, Alt+A, Enter on the row found, `Cash`, Enter, `25`.
TEST_P(ListQuestionOnce, DISABLED_RapidEntry) {
  int32_t number = 100;
  for (const Answer& answer : kAnswers) {
    SCOPED_TRACE(answer.name);
    const int32_t id = StoreCitation(++number);
    const std::string payments =
        "select count(*) from Detail where TransAmt < 0 and CitationUnique = " + std::to_string(id);
    ASSERT_TRUE(ChangeMode(15, Variant::Array({Variant("12"), Variant(std::to_string(number))})));
    auto* screen = Screen<frmOPQuick>(15);
    const int before = std::stoi(One(payments));
    const size_t printed = PrintedCount();
    watch_.boxes.clear();
    std::vector<StepPlayer::Step> steps = {
        {"the screen has found the citation",
         [&] {
           return Active() && XFocus() == main->internalWinId() && screen->lvCitations->topLevelItemCount() == 1;
         },
         [] { Keys("alt+a"); }},
        {"the search puts the keyboard on the list", [] { return Focus() == QLatin1String("lvCitations"); },
         [] { Keys("Return"); }},
    };
    for (auto& step : TypeAndAnswer(*screen, QStringLiteral("25"), answer,
                                    [screen] { return screen->ViewState(); }))
      steps.push_back(std::move(step));
    const std::string failed = Player().Play(std::move(steps));
    ExpectOnce(failed, answer, before, std::stoi(One(payments)), printed, screen->ViewState());
    EXPECT_EQ(screen->Modified(), answer.view == 2);
    DropTypedWork();
    if (HasFailure()) return;
  }
}

// Miscellaneous Receipts: Ctrl+N, Tab ×2, `Cash`, Enter, `5`.
TEST_P(ListQuestionOnce, DISABLED_MiscellaneousReceipts) {
  const std::string receipts = "select count(*) from Detail where CitationUnique = 0";
  for (const Answer& answer : kAnswers) {
    SCOPED_TRACE(answer.name);
    ASSERT_TRUE(ChangeMode(20));
    auto* screen = Screen<frmOPMisc>(20);
    const int before = std::stoi(One(receipts));
    const size_t printed = PrintedCount();
    watch_.boxes.clear();
    std::vector<StepPlayer::Step> steps = {
        {"the screen has the keyboard", [&] { return Active() && XFocus() == main->internalWinId(); },
         [] { Keys("ctrl+n"); }},
        {"a new receipt starts on the quantity",
         [screen] { return screen->ViewState() == 2 && Focus() == QLatin1String("fQty"); }, [] { Keys("Tab"); }},
        {"Tab moves to the receipt date", [] { return Focus() == QLatin1String("dReceiptDate"); },
         [] { Keys("Tab"); }},
    };
    for (auto& step : TypeAndAnswer(*screen, QStringLiteral("5"), answer,
                                    [screen] { return screen->ViewState(); }))
      steps.push_back(std::move(step));
    const std::string failed = Player().Play(std::move(steps));
    ExpectOnce(failed, answer, before, std::stoi(One(receipts)), printed, screen->ViewState());
    EXPECT_EQ(screen->Modified(), answer.view == 2);
    DropTypedWork();
    if (HasFailure()) return;
  }
}

TARNWICK_SCREEN_BACKENDS(ListQuestionOnce);

// Each of the two above in a copy of this program on Xvfb with openbox, on each backend.
// Skipped only where those programs or xdotool are missing (scripts/install-deps installs them).
class ListQuestionUnderAWindowManager
    : public ::testing::TestWithParam<std::tuple<const char*, ado::Backend>> {};

TEST_P(ListQuestionUnderAWindowManager, AsksOnceAndSavesOnce) {
  if (const std::string missing = ManagedDisplay::Missing({"xdotool"}); !missing.empty()) GTEST_SKIP() << missing;
  ManagedDisplay desktop;
  std::string failure;
  ASSERT_TRUE(desktop.Start(&failure)) << failure;
  const ManagedDisplay::Run copy = desktop.RunTests(
      QStringLiteral("*ListQuestionOnce.DISABLED_%1/%2")
          .arg(QLatin1String(std::get<0>(GetParam())),
               QString::fromStdString(TestDatabase::Name(std::get<1>(GetParam())))));
  EXPECT_TRUE(copy.PassedOne()) << copy.output;
}

INSTANTIATE_TEST_SUITE_P(, ListQuestionUnderAWindowManager,
                         ::testing::Combine(::testing::Values("RapidEntry", "MiscellaneousReceipts"),
                                            ::testing::ValuesIn(TestDatabase::Backends())),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param)) + "_" +
                                  TestDatabase::Name(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace tw::test
