// Real keys on real layouts (Xvfb and openbox, started by the test): dead keys and compose
// sequences typed on after the command that opens a box, while the program is busy and the
// window manager held back, reach the box whole and in the order typed, never the text box of
// the screen behind it; a Ctrl shortcut typed after a dead key acts as the shortcut.
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "common/Enums.h"
#include "desktop/shell/frmMain.h"
#include "testsupport/ManagedDisplay.h"
#include "testsupport/ScreenTest.h"
#include "testsupport/StepPlayer.h"
#include "ui/ComposedKeys.h"
#include "ui/QuestionGuard.h"
#include "ui/UserInterface.h"

namespace tw::test {
namespace {

constexpr int kStepMsecs = 30000;

QInputDialog* OpenInputBox() {
  auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
  return box && box->isVisible() ? box : nullptr;
}

// What each input or password box held when it closed.
class BoxAnswers : public QObject {
 public:
  BoxAnswers() { qApp->installEventFilter(this); }
  ~BoxAnswers() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide)
      if (auto* box = qobject_cast<QInputDialog*>(watched)) texts.push_back(box->textValue().toStdString());
    return false;
  }
  std::vector<std::string> texts;
};

// The X server's keyboard: a layout, its variant (empty for the basic one) and an option.
struct Keyboard {
  const char* layout;
  const char* variant = "";
  const char* option = "";
};

void Use(const Keyboard& keyboard) {
  QStringList arguments{QStringLiteral("-layout"), QLatin1String(keyboard.layout), QStringLiteral("-variant"),
                        QLatin1String(keyboard.variant), QStringLiteral("-option"), QString()};
  if (*keyboard.option) arguments << QStringLiteral("-option") << QLatin1String(keyboard.option);
  ASSERT_EQ(ManagedDisplay::Command(QStringLiteral("setxkbmap"), arguments).failure, "")
      << arguments.join(u' ').toStdString();
}

struct Typed {
  const char* name;
  Keyboard keyboard;
  QStringList keys;    // xdotool's names: the command that opens the box, and what is typed on
  bool busy;           // the program busy from the first key until the last is typed
  int pace;            // ms a key
  const char* took;    // what the box holds when the clerk's Enter closes it (UTF-8)
};

class ComposedKeysManaged : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "runs on an X server with a window manager (ComposedKeysReachTheBox starts one)";
    ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
    scripted_ = SetUserInterface(nullptr);
    // A text box of the screen behind, with the keyboard when the clerk's command is typed.
    behind_ = new QLineEdit(main);
    behind_->setObjectName(QStringLiteral("Behind"));
    behind_->setGeometry(10, 60, 200, 24);
    behind_->show();
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main, kStepMsecs));
  }
  void TearDown() override {
    if (typing_) typing_->kill();
    typing_.reset();
    Use({"us"});
    if (scripted_) SetUserInterface(scripted_);
    ScreenTest::TearDown();
  }

  bool MainTakesKeys() const {
    return QApplication::activeWindow() == main && !QApplication::activeModalWidget() &&
           !QApplication::activePopupWidget() && ManagedDisplay::KeysGoElsewhere(*main).empty();
  }

  // The keys typed on at `pace` ms a key with the window manager held back (at least half a
  // second) and, when `busy`, the program doing nothing else until the last key is typed, so
  // that the server hands them all over at once; then, once the box would hear the clerk, the
  // clerk's Enter. Answers what the box held.
  std::string TypedOn(const QStringList& keys, bool busy, int pace, std::string* failure) {
    BoxAnswers answers;
    std::unique_ptr<ManagedDisplay::HeldManager> held;
    QElapsedTimer heldFor;
    StepPlayer player(kStepMsecs, [this] {
      QWidget* focus = QApplication::focusWidget();
      return std::string("; focus: ") + (focus ? focus->objectName().toStdString() : "none") +
             "; keys: " + ManagedDisplay::KeysGoElsewhere(*main) +
             "; open box: " + (OpenInputBox() ? OpenInputBox()->textValue().toStdString() : "none");
    });
    *failure = player.Play({
        {"the screen's text box takes keys", [&] { return MainTakesKeys() && behind_->hasFocus(); },
         [&] {
           held = std::make_unique<ManagedDisplay::HeldManager>(main->internalWinId());
           heldFor.start();
           typing_ = std::make_unique<QProcess>();
           typing_->start(QStringLiteral("xdotool"), QStringList{"key", "--delay", QString::number(pace)} + keys);
           // Busy: the event loop runs again only once every key is on its way.
           if (busy) typing_->waitForFinished(kStepMsecs);
         }},
        {"the keys are typed, the manager held half a second",
         [&] { return typing_->state() == QProcess::NotRunning && heldFor.elapsed() >= 500; },
         [&] {
           if (!held->Held()) ADD_FAILURE() << "the window manager was not held: " << held->Failure();
           held.reset();
         },
         false},  // the box cannot be seen before the manager is let go
        {"the box has the keyboard and would hear the clerk",
         [] { return OpenInputBox() && QApplication::activeWindow() == OpenInputBox() && QuestionHearsKeys(); },
         [] {
           ASSERT_EQ(ManagedDisplay::Command(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")})
                         .failure,
                     "");
         }},
        {"the box has closed", [] { return OpenInputBox() == nullptr; }, {}},
    });
    if (typing_) EXPECT_EQ(typing_->exitCode(), 0) << typing_->readAllStandardError().toStdString();
    return answers.texts.empty() ? std::string("(no box)") : answers.texts.back();
  }

  void Play(const std::vector<Typed>& cases) {
    for (const Typed& c : cases) {
      SCOPED_TRACE(c.name);
      ASSERT_NO_FATAL_FAILURE(Use(c.keyboard));
      behind_->setFocus();
      std::string failure;
      const std::string took = TypedOn(c.keys, c.busy, c.pace, &failure);
      EXPECT_EQ(failure, "");
      EXPECT_EQ(took, c.took) << "what the box took";
      EXPECT_EQ(behind_->text().toStdString(), "") << "what the screen behind the box took";
      behind_->clear();
      // A line a round: the copy is bounded per round (ManagedDisplay::RunTests).
      std::cout << c.name << " at " << c.pace << " ms: " << took << std::endl;
    }
  }

  UserInterface* scripted_ = nullptr;
  QLineEdit* behind_ = nullptr;
  std::unique_ptr<QProcess> typing_;
};

// Go To's box (Ctrl+A) on German, French, US international, Polish and a compose key, and
// Change Date's password box from the menu, while the program is busy (and once not): every
// composed character in the box, in order among the plain keys.
TEST_P(ComposedKeysManaged, DISABLED_ComposedCharactersReachTheOpeningBox) {
  Play({
      {"German dead keys", {"de"}, {"ctrl+a", "dead_circumflex", "e", "1", "dead_acute", "a", "2"}, true, 65, "ê1á2"},
      {"French dead circumflex", {"fr"}, {"ctrl+a", "c", "dead_circumflex", "o", "t", "e"}, true, 250, "côte"},
      {"US international",
       {"us", "intl"},
       {"ctrl+a", "dead_acute", "e", "dead_tilde", "n", "dead_diaeresis", "u", "dead_grave", "a", "dead_acute", "space"},
       true,
       65,
       "éñüà'"},
      {"a compose key", {"us", "", "compose:ralt"},
       {"ctrl+a", "Multi_key", "o", "slash", "Multi_key", "a", "e", "Multi_key", "s", "s"}, true, 250, "øæß"},
      {"Polish AltGr letters", {"pl"}, {"ctrl+a", "aogonek", "lstroke", "zabovedot", "oacute", "sacute"}, true, 65,
       "ąłżóś"},
      // Change Date's password box, opened from the menu (Alt+P, D): a wrong password changes
      // nothing.
      {"US international, a box opened from a menu",
       {"us", "intl"},
       {"alt+p", "d", "dead_acute", "e", "dead_tilde", "n", "dead_diaeresis", "u", "dead_grave", "a", "dead_acute",
        "space"},
       true,
       250,
       "éñüà'"},
      {"US international, a box opened from a menu, not busy", {"us", "intl"},
       {"alt+p", "d", "dead_acute", "e", "dead_tilde", "n"}, false, 450, "éñ"},
  });
}

// A dead key typed in a text box, then Ctrl+A: Go To opens and takes what follows; the dead key
// made nothing, in the text box or in Go To (the digits after it are no superscripts).
TEST_P(ComposedKeysManaged, DISABLED_ADeadKeyThenCtrlActsAsTheShortcut) {
  Play({
      {"German circumflex", {"de"}, {"dead_circumflex", "ctrl+a", "1", "2"}, false, 65, "12"},
      {"German AltGr+J", {"de"}, {"dead_belowdot", "ctrl+a", "n", "1"}, false, 450, "n1"},
      {"French circumflex, busy", {"fr"}, {"dead_circumflex", "ctrl+a", "e", "2"}, true, 250, "e2"},
  });
}

// The German rows through an input method the clerk chose (ibus, which the copy is started with):
// it composes the dead keys outside the program and answers each key later, while the program
// is busy, a box opens, or neither; its text lands in the box, in order among the plain keys.
TEST_P(ComposedKeysManaged, DISABLED_AnInputMethodsTextReachesTheOpeningBox) {
  ASSERT_FALSE(ProgramComposes()) << "the copy composes by itself, not through the input method";
  const QStringList keys{"ctrl+a", "dead_circumflex", "e", "1", "dead_acute", "a", "2"};
  Play({
      {"German dead keys, busy", {"de"}, keys, true, 65, "ê1á2"},
      {"German dead keys, busy, at a clerk's pace", {"de"}, keys, true, 280, "ê1á2"},
      {"German dead keys", {"de"}, keys, false, 250, "ê1á2"},
      {"German, a plain letter before the dead key", {"de"}, {"ctrl+a", "e", "dead_circumflex", "o", "2"}, true, 65, "eô2"},
  });
}

TARNWICK_SCREEN_BACKENDS(ComposedKeysManaged);

// The cases above in a copy of this program on Xvfb with openbox, on SQLite. Skipped only where
// those programs, xdotool or setxkbmap are missing (scripts/install-deps installs them).
class ComposedKeysReachTheBox : public ::testing::TestWithParam<const char*> {};

TEST_P(ComposedKeysReachTheBox, OnEveryLayout) {
  if (const std::string missing = ManagedDisplay::Missing({"xdotool", "setxkbmap"}); !missing.empty())
    GTEST_SKIP() << missing;
  ManagedDisplay desktop;
  std::string failure;
  ASSERT_TRUE(desktop.Start(&failure)) << failure;
  const ManagedDisplay::Run copy =
      desktop.RunTests(QStringLiteral("ComposedKeysManaged.DISABLED_%1/SQLite").arg(QLatin1String(GetParam())));
  EXPECT_TRUE(copy.PassedOne()) << copy.output;
}

INSTANTIATE_TEST_SUITE_P(, ComposedKeysReachTheBox,
                         ::testing::Values("ComposedCharactersReachTheOpeningBox", "ADeadKeyThenCtrlActsAsTheShortcut"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// An ibus daemon of the test's own, on its own address, with German as its engine on `desktop`.
class InputMethodDaemon {
 public:
  ~InputMethodDaemon() {
    if (daemon_.state() != QProcess::NotRunning) {
      daemon_.kill();
      daemon_.waitForFinished(5000);
    }
  }

  QString Address() const { return QStringLiteral("unix:path=") + folder_.filePath(QStringLiteral("bus")); }

  // Starts the daemon and waits, at most half a minute, until it has taken the engine; false with
  // the reason in `failure` when it does not.
  bool Start(const ManagedDisplay& desktop, std::string* failure) {
    QProcessEnvironment env = desktop.Environment();
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder_.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), folder_.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("IBUS_ADDRESS"), Address());
    daemon_.setProcessEnvironment(env);
    daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon_.start(QStringLiteral("ibus-daemon"), {"--single", "--panel=disable", "--emoji-extension=disable",
                                                  "--cache=none", "--address=" + Address()});
    if (!daemon_.waitForStarted(10000)) {
      *failure = "ibus-daemon did not start";
      return false;
    }
    QElapsedTimer waited;
    waited.start();
    QString said;
    while (waited.elapsed() < 30000) {
      if (daemon_.state() == QProcess::NotRunning) {
        *failure = "ibus-daemon ended";
        return false;
      }
      QProcess choose;
      choose.setProcessEnvironment(env);
      choose.start(QStringLiteral("ibus"), {"engine", "xkb:de::deu"});
      if (choose.waitForFinished(5000) && choose.exitStatus() == QProcess::NormalExit && choose.exitCode() == 0)
        return true;
      if (choose.state() != QProcess::NotRunning) {
        choose.kill();
        choose.waitForFinished(1000);
      }
      said = QString::fromLocal8Bit(choose.readAllStandardError());
      QTest::qWait(200);
    }
    *failure = "ibus took no engine in 30 s: " + said.toStdString();
    return false;
  }

 private:
  QTemporaryDir folder_;
  QProcess daemon_;
};

// The input method rows above in a copy of this program with ibus as its input method.
TEST(ComposedKeysThroughAnInputMethod, ReachTheBox) {
  if (const std::string missing = ManagedDisplay::Missing({"xdotool", "setxkbmap", "ibus-daemon", "ibus"});
      !missing.empty())
    GTEST_SKIP() << missing;
  ManagedDisplay desktop;
  std::string failure;
  ASSERT_TRUE(desktop.Start(&failure)) << failure;
  InputMethodDaemon ibus;
  ASSERT_TRUE(ibus.Start(desktop, &failure)) << failure;
  QProcessEnvironment extra;
  extra.insert(QStringLiteral("QT_IM_MODULE"), QStringLiteral("ibus"));
  extra.insert(QStringLiteral("IBUS_ADDRESS"), ibus.Address());
  const ManagedDisplay::Run copy =
      desktop.RunTests(QStringLiteral("ComposedKeysManaged.DISABLED_AnInputMethodsTextReachesTheOpeningBox/SQLite"), extra);
  EXPECT_TRUE(copy.PassedOne()) << copy.output;
}

}  // namespace
}  // namespace tw::test
