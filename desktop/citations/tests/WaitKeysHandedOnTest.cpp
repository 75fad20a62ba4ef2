// Under a window manager, with the X server repeating held keys and real keys: a save that waits
// for another program while the clerk types on. Ctrl+S, a key that moves the keyboard (Enter,
// Tab or Shift+Tab), R, A, Y and Ctrl+S again are typed at 60 ms after a name, all before the wait's box
// shows. However the wait ends (the other program lets go, the wait runs out, the clerk
// cancels it), the keys held meanwhile reach the screen in order once it is over, each as the
// same key typed then: the move goes one field, RAY lands in the owner's middle name, and the
// second Ctrl+S saves it once. A box the wait's end opens (its words) hears only the clerk's
// answer, typed after a look; the held keys wait for the screen until it has closed.
#include <memory>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include "broker/LibraryState.h"
#include "desktop/citations/tests/CitationFixture.h"
#include "desktop/citations/tests/WaitKeys.h"
#include "desktop/shell/frmMain.h"
#include "platform/ado/Connection.h"
#include "testsupport/ManagedDisplay.h"
#include "testsupport/StepPlayer.h"
#include "ui/QuestionGuard.h"

namespace tw::test::handedon {
namespace {

constexpr int kStepMsecs = 30000;

using waitkeys::Keys;
using waitkeys::WaitingBox;
using waitkeys::XFocus;

// The message box open now whose text holds `words`, if any.
QMessageBox* BoxSaying(const QString& words) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(window);
    if (box && box->isVisible() && box->text().contains(words)) return box;
  }
  return nullptr;
}

enum class End { LetGo, RunOut, Cancelled };

class WaitKeysHandedOn : public CitationFixture {
 protected:
  void SetUp() override {
    CitationFixture::SetUp();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "runs on an X server with a window manager (WaitKeysHandedOnUnderAWindowManager starts one)";
  }
};

TEST_P(WaitKeysHandedOn, DISABLED_KeysTypedBeforeTheBoxActOnceOnTheScreenHoweverTheWaitEnds) {
  const struct {
    const char* name;
    const char* move;  // the key that moves the keyboard, as xdotool names it
    const char* from;  // the box with the keyboard when the clerk types, empty until then
    const char* typed;  // what the clerk types into it first
    End end;
  } cases[] = {
      {"Enter, the other program lets go", "Return", "cOwnerFName", "jill", End::LetGo},
      {"Tab, the other program lets go", "Tab", "cOwnerFName", "jill", End::LetGo},
      {"Shift+Tab, the other program lets go", "shift+Tab", "cOwnerLName", "adams", End::LetGo},
      {"Enter, the wait runs out", "Return", "cOwnerFName", "jill", End::RunOut},
      {"Tab, the wait runs out", "Tab", "cOwnerFName", "jill", End::RunOut},
      {"Shift+Tab, the wait runs out", "shift+Tab", "cOwnerLName", "adams", End::RunOut},
      {"Enter, the clerk cancels", "Return", "cOwnerFName", "jill", End::Cancelled},
  };
  StoreCitation(12, 120, "OLD1", "2010-03-01");
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  std::shared_ptr<ado::Connection> shared = LibraryState::Current().SharedConnection;
  ASSERT_TRUE(shared);
  main->show();
  main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main, kStepMsecs));
  const std::string owner = "select coalesce(OwnerFName, '') || '|' || coalesce(OwnerMName, '') || '|' || "
                            "coalesce(OwnerLName, '') from citation where Citation = 120";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Exec("update citation set OwnerFName = 'JILL', OwnerMName = NULL, OwnerLName = 'ADAMS' where Citation = 120");
    Exec(std::string("update citation set ") + (c.from + 1) + " = NULL where Citation = 120");
    ASSERT_TRUE(ChangeMode(13, Variant::Array({Variant(12), Variant(120)})));
    shared->LockTimeout = c.end == End::RunOut ? 2 : 300;
    QWidget* from = Control(c.from);
    from->setFocus(Qt::OtherFocusReason);
    // Another program (a HotSync's step) holds what the save writes: on SQLite the database's
    // write lock, on a server the citation's row.
    auto other = database.open();
    other->BeginTrans();
    other->Execute("update citation set Tag = Tag where Citation = 120");
    bool holding = true;
    const auto letGo = [&] {
      if (!holding) return;
      holding = false;
      other->CommitTrans();
    };
    if (c.end == End::RunOut)
      user.Then({"Another program kept the database busy for longer than 2 seconds; nothing was saved.",
                 AnsweredByKeys});
    if (c.end == End::Cancelled)
      user.Then({"You stopped waiting for another program that kept the database busy; nothing was saved.",
                 AnsweredByKeys});
    bool boxSeen = false;
    QTimer whileItShows;
    whileItShows.setInterval(10);
    QElapsedTimer seen;
    QObject::connect(&whileItShows, &QTimer::timeout, [&] {
      QWidget* box = WaitingBox();
      if (boxSeen || !box || !box->windowHandle()->isExposed()) return;
      if (!seen.isValid()) seen.start();
      if (seen.elapsed() < 200) return;
      // The clerk's Escape, after a look, goes to the box once the window manager has given it
      // the keyboard.
      if (c.end == End::Cancelled && (!QuestionHearsKeys(box) || XFocus() != box->internalWinId())) return;
      boxSeen = true;
      // Nothing typed before the box has acted yet.
      EXPECT_EQ(Box("cOwnerMName")->text().toStdString(), "") << "a held key acted during the wait";
      if (c.end == End::LetGo) letGo();
      if (c.end == End::Cancelled) Keys({"Escape"}, 100);
    });
    StepPlayer player(kStepMsecs, [&] {
      return "; owner shown: " + (Box("cOwnerFName")->text() + u'|' + Box("cOwnerMName")->text() + u'|' +
                                  Box("cOwnerLName")->text())
                                     .toStdString() +
             "; stored: " + One(owner) + (WaitingBox() ? "; the wait's box shows" : "");
    });
    std::vector<StepPlayer::Step> steps = {
        {"the box typed from has the keyboard", [&] { return ManagedDisplay::TakesKeys(*main) && from->hasFocus(); },
         [&] {
           whileItShows.start();
           QStringList keys;
           for (const QChar letter : QString::fromLatin1(c.typed)) keys << letter;
           Keys(keys << "ctrl+s" << c.move << "r" << "a" << "y" << "ctrl+s", 60);
         }},
    };
    if (c.end != End::LetGo) {
      // The wait's words, read: the clerk lets the other program finish, then closes them.
      steps.push_back({"the wait's end says so",
                       [&] { return boxSeen && !WaitingBox() && BoxSaying(QStringLiteral("nothing was saved")); },
                       [&] {
                         EXPECT_EQ(Box("cOwnerMName")->text().toStdString(), "")
                             << "a held key acted while the wait's words showed";
                         letGo();
                         Keys({"Return"}, 100);
                       }});
    }
    steps.push_back({"the middle name typed after the move is saved",
                     [&] { return !WaitingBox() && !ShownDialog() && One(owner) == "JILL|RAY|ADAMS"; },
                     {}});
    const std::string failed = player.Play(steps);
    whileItShows.stop();
    letGo();
    EXPECT_EQ(failed, "");
    EXPECT_TRUE(boxSeen) << "the wait's box never showed";
    EXPECT_EQ((Box("cOwnerFName")->text() + u'|' + Box("cOwnerMName")->text() + u'|' + Box("cOwnerLName")->text())
                  .toStdString(),
              "JILL|RAY|ADAMS");
    EXPECT_EQ(One(owner), "JILL|RAY|ADAMS");
    EXPECT_TRUE(Box("cOwnerMName")->hasFocus()) << "the keyboard moved past the field after the move";
    ASSERT_TRUE(ChangeMode(3));
    user.clear();
  }
}

TARNWICK_SCREEN_BACKENDS(WaitKeysHandedOn);

// The cases above in a copy of this program on Xvfb with openbox, the server repeating held
// keys as a clerk's desktop does, once on each database. Skipped only where those programs or
// xdotool are missing (scripts/install-deps installs them).
TEST(WaitKeysHandedOnUnderAWindowManager, KeysTypedBeforeTheBoxActOnceOnTheScreenHoweverTheWaitEnds) {
  if (const std::string missing = ManagedDisplay::Missing({"xdotool"}); !missing.empty()) GTEST_SKIP() << missing;
  ManagedDisplay desktop;
  std::string failure;
  ASSERT_TRUE(desktop.Start(&failure, ManagedDisplay::KeyRepeat{})) << failure;
  for (const char* backend : {"SQLite", "PostgreSQL"}) {
    SCOPED_TRACE(backend);
    const ManagedDisplay::Run copy = desktop.RunTests(
        QStringLiteral("WaitKeysHandedOn.DISABLED_KeysTypedBeforeTheBoxActOnceOnTheScreenHoweverTheWaitEnds/") +
        QLatin1String(backend));
    EXPECT_TRUE(copy.PassedOne()) << copy.output;
  }
}

}  // namespace
}  // namespace tw::test::handedon
