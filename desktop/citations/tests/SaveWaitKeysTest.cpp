// Under a window manager, with real keys: a save that meets another program's write lock while
// the clerk types on. `a`, Ctrl+S, `b` and `c` typed at 12 ms are all read only once the save
// waits; the wait's box shows after its half second; two letters are typed while it shows; then
// the lock is let go. Every key typed meanwhile reaches the remarks in order once the wait is
// over, those typed while the box showed too, before the `e` typed after the wait, and the save
// stored what was typed before Ctrl+S alone. SQLite only: a server holds single rows, and its
// wait is another's.
#include <memory>
#include <string>

#include <QApplication>
#include <QPlainTextEdit>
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
#include "ui/InputDuringWork.h"

namespace tw::test {
namespace {

constexpr int kStepMsecs = 30000;

using waitkeys::Keys;
using waitkeys::WaitingBox;
using waitkeys::XFocus;

class SaveWaitKeys : public CitationFixture {
 protected:
  void SetUp() override {
    CitationFixture::SetUp();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "runs on an X server with a window manager (SaveWaitKeysUnderAWindowManager starts one)";
    if (GetParam() != ado::Backend::SQLite) GTEST_SKIP() << "a server holds single rows: its wait is another's";
  }
};

TEST_P(SaveWaitKeys, DISABLED_KeysTypedBeforeTheBoxAndWhileItShowsReachTheScreen) {
  StoreCitation(12, 120, "OLD1", "2010-03-01");
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  std::shared_ptr<ado::Connection> shared = LibraryState::Current().SharedConnection;
  ASSERT_TRUE(shared);
  shared->LockTimeout = 25;
  ASSERT_TRUE(ChangeMode(13, Variant::Array({Variant(12), Variant(120)})));
  main->show();
  main->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(main, kStepMsecs));
  auto* remarks = static_cast<QPlainTextEdit*>(Control("sRemarks"));
  remarks->setFocus();
  // Another program (a HotSync's step) holds the database's write lock.
  auto other = database.open();
  other->BeginTrans();
  other->Execute("update citation set Tag = Tag where Citation = 120");
  bool boxTyped = false;
  QTimer whileItShows;
  whileItShows.setInterval(10);
  QElapsedTimer seen;
  QObject::connect(&whileItShows, &QTimer::timeout, [&] {
    QWidget* box = WaitingBox();
    if (boxTyped || !box || !box->windowHandle()->isExposed()) return;
    // Drawn a moment ago: the program has its showing on the server's clock.
    if (!seen.isValid()) seen.start();
    if (seen.elapsed() < 200) return;
    boxTyped = true;
    Keys({"x", "y"}, 100);
    other->CommitTrans();
  });
  StepPlayer player(kStepMsecs, [&] {
    return "; remarks: " + remarks->toPlainText().toStdString() + "; stored: " +
           One("select coalesce(Remarks, '') from citation where Citation = 120") +
           (WaitingBox() ? "; the wait's box shows" : "");
  });
  const std::string failed = player.Play({
      {"the remarks have the keyboard",
       [&] { return QApplication::focusWidget() == remarks && XFocus() == main->internalWinId(); },
       [&] {
         whileItShows.start();
         Keys({"a", "ctrl+s", "b", "c"}, 12);
       }},
      {"the wait is over and the keys typed meanwhile reached the remarks",
       [&] { return boxTyped && !WaitingBox() && !InputHeldDuringWork() && remarks->toPlainText().endsWith(u'y'); },
       [&] { Keys({"e"}, 100); }},
      {"the e after the wait is typed", [&] { return remarks->toPlainText().size() == 5; }, {}},
  });
  whileItShows.stop();
  EXPECT_EQ(failed, "");
  EXPECT_TRUE(boxTyped) << "the wait's box never showed";
  // The save shows what it stored, selected, and the box's first letter is a capital: the b and
  // c typed before the wait's box replace it, and the x and y typed while it showed follow.
  EXPECT_EQ(remarks->toPlainText().toStdString(), "Bcxye");
  EXPECT_EQ(One("select coalesce(Remarks, '') from citation where Citation = 120"), "A") << "what the save stored";
}

TARNWICK_SCREEN_BACKENDS(SaveWaitKeys);

// The case above in a copy of this program on Xvfb with openbox. Skipped only where those
// programs or xdotool are missing (scripts/install-deps installs them).
TEST(SaveWaitKeysUnderAWindowManager, KeysTypedBeforeTheBoxAndWhileItShowsReachTheScreen) {
  if (const std::string missing = ManagedDisplay::Missing({"xdotool"}); !missing.empty()) GTEST_SKIP() << missing;
  ManagedDisplay desktop;
  std::string failure;
  ASSERT_TRUE(desktop.Start(&failure)) << failure;
  const ManagedDisplay::Run copy = desktop.RunTests(
      QStringLiteral("SaveWaitKeys.DISABLED_KeysTypedBeforeTheBoxAndWhileItShowsReachTheScreen/SQLite"));
  EXPECT_TRUE(copy.PassedOne()) << copy.output;
}

}  // namespace
}  // namespace tw::test
