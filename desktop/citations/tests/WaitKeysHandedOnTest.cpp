// Under a window manager, with the X server repeating held keys and real keys: a save that waits
// for another program while the clerk types on. Ctrl+S, a key that moves the keyboard (Enter,
// Tab or Shift+Tab), R, A, Y and Ctrl+S again are typed at 60 ms after a name, all before the
// wait's box shows. When the other program lets go, the keys held meanwhile reach the screen in
// order once the wait is over, each as the same key typed then: the move goes one field, RAY
// lands in the owner's middle name, and the second Ctrl+S saves it once. When the wait runs out
// or the clerk cancels it, the save did not end as the keys after it assumed: none of them acts,
// in the box of words the wait's end opens or in the screen, and those words say that the five
// keys were not taken; the screen keeps what was typed before Ctrl+S.
// And a clerk typing from paper at 200 ms a key, on across a save's wait and its box and past its
// end, the other program letting go meanwhile: the screen and the stored rows end as the same
// keys leave them with no other program at all.
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include "broker/LibraryState.h"
#include "common/MessageBox.h"
#include "desktop/citations/tests/CitationFixture.h"
#include "desktop/citations/tests/WaitKeys.h"
#include "desktop/shell/frmMain.h"
#include "platform/ado/Connection.h"
#include "testsupport/ManagedDisplay.h"
#include "testsupport/StepPlayer.h"
#include "ui/InputDuringWork.h"
#include "ui/QuestionGuard.h"

namespace tw::test::handedon {
namespace {

constexpr int kStepMsecs = 30000;

using waitkeys::Keys;
using waitkeys::WaitingBox;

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

  // What the citation screen and the stored rows show once a stream of keys has acted: the
  // screen's boxes with text (but the amounts and dates, which the screen formats in its own
  // time), the control with the keyboard, the owner of the citation `owner` reads, and how many
  // citations are stored.
  std::string Outcome(const std::string& owner) {
    std::string outcome;
    QWidget* screen = Citations();
    for (const QLineEdit* box : screen->findChildren<QLineEdit*>())
      if (box->isVisibleTo(screen) && !box->text().isEmpty() && !box->objectName().startsWith(u'm') &&
          !box->objectName().startsWith(u'd'))
        outcome += box->objectName().toStdString() + '=' + box->text().toStdString() + ' ';
    const QWidget* focus = QApplication::focusWidget();
    return outcome + "; keyboard in " + (focus ? focus->objectName().toStdString() : "nothing") + "; stored " +
           One(owner) + "; " + One("select count(*) from citation") + " citations";
  }
};

TEST_P(WaitKeysHandedOn, DISABLED_KeysTypedBeforeTheBoxActOnceOnTheScreenHoweverTheWaitEnds) {
  const struct {
    const char* name;
    const char* move;  // the key that moves the keyboard, as xdotool names it
    const char* from;  // the box with the keyboard when the clerk types, empty until then
    const char* typed;  // what the clerk types into it first
    End end;
    const char* stored;  // the owner's names stored at the end
  } cases[] = {
      {"Enter, the other program lets go", "Return", "cOwnerFName", "jill", End::LetGo, "JILL|RAY|ADAMS"},
      {"Tab, the other program lets go", "Tab", "cOwnerFName", "jill", End::LetGo, "JILL|RAY|ADAMS"},
      {"Shift+Tab, the other program lets go", "shift+Tab", "cOwnerLName", "adams", End::LetGo, "JILL|RAY|ADAMS"},
      {"Enter, the wait runs out", "Return", "cOwnerFName", "jill", End::RunOut, "||ADAMS"},
      {"Tab, the wait runs out", "Tab", "cOwnerFName", "jill", End::RunOut, "||ADAMS"},
      {"Shift+Tab, the wait runs out", "shift+Tab", "cOwnerLName", "adams", End::RunOut, "JILL||"},
      {"Enter, the clerk cancels", "Return", "cOwnerFName", "jill", End::Cancelled, "||ADAMS"},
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
    QString said;
    QTimer whileItShows;
    whileItShows.setInterval(10);
    QElapsedTimer seen;
    QObject::connect(&whileItShows, &QTimer::timeout, [&] {
      QWidget* box = WaitingBox();
      if (boxSeen || !box || !box->windowHandle()->isExposed()) return;
      if (!seen.isValid()) seen.start();
      if (seen.elapsed() < 200) return;
      // The clerk's Escape, after a look at the box and a look after the last key typed, typed
      // where the keyboard is: the screen's window (the box never takes it).
      if (c.end == End::Cancelled && (seen.elapsed() < 1500 || !QuestionHearsKeys(box))) return;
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
                         said = BoxSaying(QStringLiteral("nothing was saved"))->text();
                         letGo();
                         Keys({"Return"}, 100);
                       }});
      steps.push_back({"the words are closed and nothing is held",
                       [&] { return !WaitingBox() && !ShownDialog() && !InputHeldDuringWork(); }, {}});
    } else {
      steps.push_back({"the middle name typed after the move is saved",
                       [&] { return !WaitingBox() && !ShownDialog() && One(owner) == "JILL|RAY|ADAMS"; },
                       {}});
    }
    const std::string failed = player.Play(steps);
    whileItShows.stop();
    letGo();
    EXPECT_EQ(failed, "");
    EXPECT_TRUE(boxSeen) << "the wait's box never showed";
    const bool letGone = c.end == End::LetGo;
    EXPECT_EQ((Box("cOwnerFName")->text() + u'|' + Box("cOwnerMName")->text() + u'|' + Box("cOwnerLName")->text())
                  .toStdString(),
              letGone ? "JILL|RAY|ADAMS" : "JILL||ADAMS");
    EXPECT_EQ(One(owner), c.stored);
    if (letGone) {
      EXPECT_TRUE(Box("cOwnerMName")->hasFocus()) << "the keyboard moved past the field after the move";
    } else {
      EXPECT_TRUE(from->hasFocus()) << "a key typed after the save moved the keyboard";
      EXPECT_TRUE(said.endsWith(QStringLiteral("\n\n5 keys typed meanwhile were not taken."))) << said.toStdString();
    }
    // What was typed before Ctrl+S stays unsaved: leaving, the clerk lets it go.
    if (!letGone) user.Then({"Save changes?", vbNo});
    ASSERT_TRUE(ChangeMode(3));
    user.clear();
  }
}

// A clerk typing from paper at 200 ms a key, on across a save's wait, its box and its end: each
// stream is typed once with no other program, then again with another program holding what the
// save writes until the box has shown a while, the keys going on after. Both end alike.
TEST_P(WaitKeysHandedOn, DISABLED_AStreamAcrossTheWaitEndsAsWithNoWait) {
  const struct {
    const char* name;
    const char* from;  // the box with the keyboard when the clerk begins
    QStringList keys;
    int head;            // the keys typed on before the wait's box can show: through the one after Ctrl+S
    std::string stored;  // citation 120's owner as stored at the end
  } cases[] = {
      {"Tab and words", "cOwnerFName", {"r", "o", "y", "ctrl+s", "Tab", "j", "o", "Tab", "n", "g", "ctrl+s"}, 5,
       "ROY|JO|NG"},
      {"Ctrl+N and a new ticket's first words", "cOwnerFName",
       {"z", "o", "e", "ctrl+s", "ctrl+n", "h", "a", "r", "b", "o", "r", "Return", "o", "k", "a", "Return", "t"}, 5,
       "ZOE||"},
  };
  constexpr int kPace = 200;
  StoreCitation(12, 120, "OLD1", "2010-03-01");
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  std::shared_ptr<ado::Connection> shared = LibraryState::Current().SharedConnection;
  ASSERT_TRUE(shared);
  shared->LockTimeout = 300;
  main->show();
  main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main, kStepMsecs));
  const std::string owner = "select coalesce(OwnerFName, '') || '|' || coalesce(OwnerMName, '') || '|' || "
                            "coalesce(OwnerLName, '') from citation where Citation = 120";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string outcomes[2];
    for (const bool waits : {false, true}) {
      SCOPED_TRACE(waits ? "another program holds the save a while" : "no other program");
      Exec("update citation set OwnerFName = NULL, OwnerMName = NULL, OwnerLName = NULL where Citation = 120");
      ASSERT_TRUE(ChangeMode(13, Variant::Array({Variant(12), Variant(120)})));
      QWidget* from = Control(c.from);
      from->setFocus(Qt::OtherFocusReason);
      std::shared_ptr<ado::Connection> other;
      const auto letGo = [&] {
        if (other) other->CommitTrans();
        other.reset();
      };
      if (waits) {
        other = database.open();
        other->BeginTrans();
        other->Execute("update citation set Tag = Tag where Citation = 120");
      }
      // With a wait, the stream's head is typed at once and its tail at the same pace once the
      // box shows, as from a clerk who types on and glances up: on a loaded machine the box may
      // show later than a whole stream typed at once would take, and then no key would cross it.
      const QStringList head = waits ? c.keys.mid(0, c.head) : c.keys;
      const QStringList tail = waits ? c.keys.mid(c.head) : QStringList();
      std::unique_ptr<ManagedDisplay::ServerTyping> typing;
      std::unique_ptr<ManagedDisplay::ServerTyping> typingOn;
      bool boxSeen = false;
      bool typedWhileItShowed = false;
      QTimer whileItShows;
      whileItShows.setInterval(10);
      QElapsedTimer seen;
      QObject::connect(&whileItShows, &QTimer::timeout, [&] {
        QWidget* box = WaitingBox();
        if (boxSeen || !box || !box->windowHandle()->isExposed()) return;
        if (!seen.isValid()) seen.start();
        if (!typingOn && !tail.isEmpty() && typing->Done())
          typingOn = std::make_unique<ManagedDisplay::ServerTyping>(ManagedDisplay::ServerTyping::AtAPace(tail, kPace));
        // Three keys or so typed while it shows, the rest after the other program has let go.
        if (!typingOn || seen.elapsed() < 3 * kPace) return;
        boxSeen = true;
        typedWhileItShowed = !typingOn->Done();
        letGo();
      });
      StepPlayer player(kStepMsecs, [&] {
        return "; " + Outcome(owner) + (WaitingBox() ? "; the wait's box shows" : "");
      });
      const std::string failed = player.Play({
          {"the box typed from has the keyboard",
           [&] { return ManagedDisplay::TakesKeys(*main) && from->hasFocus(); },
           [&] {
             whileItShows.start();
             typing = std::make_unique<ManagedDisplay::ServerTyping>(ManagedDisplay::ServerTyping::AtAPace(head, kPace));
           }},
          {"every key is typed and has acted",
           [&] {
             return typing->Done() && (tail.isEmpty() || (typingOn && typingOn->Done())) && !WaitingBox() && !other &&
                    !InputHeldDuringWork();
           },
           {}},
      });
      whileItShows.stop();
      letGo();
      EXPECT_EQ(failed, "");
      EXPECT_EQ(typing ? typing->Failure() : "", "");
      EXPECT_EQ(typingOn ? typingOn->Failure() : "", "");
      if (waits) {
        EXPECT_TRUE(boxSeen) << "the wait's box never showed";
        EXPECT_TRUE(typedWhileItShowed) << "the stream ended before the wait's box showed: no key crossed it";
      }
      // Settled: whatever the last key set going is over.
      QTest::qWait(300);
      outcomes[waits ? 1 : 0] = Outcome(owner);
    }
    EXPECT_EQ(outcomes[1], outcomes[0]);
    EXPECT_NE(outcomes[0].find("; stored " + c.stored + ";"), std::string::npos) << outcomes[0];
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

// The streams above in a copy of this program on Xvfb with openbox, the server repeating held
// keys, once on each database.
TEST(WaitKeysHandedOnUnderAWindowManager, AStreamAcrossTheWaitEndsAsWithNoWait) {
  if (const std::string missing = ManagedDisplay::Missing({"xdotool"}); !missing.empty()) GTEST_SKIP() << missing;
  ManagedDisplay desktop;
  std::string failure;
  ASSERT_TRUE(desktop.Start(&failure, ManagedDisplay::KeyRepeat{})) << failure;
  for (const char* backend : {"SQLite", "PostgreSQL"}) {
    SCOPED_TRACE(backend);
    const ManagedDisplay::Run copy = desktop.RunTests(
        QStringLiteral("WaitKeysHandedOn.DISABLED_AStreamAcrossTheWaitEndsAsWithNoWait/") + QLatin1String(backend));
    EXPECT_TRUE(copy.PassedOne()) << copy.output;
  }
}

}  // namespace
}  // namespace tw::test::handedon
