// The progress box a report shows while it works never takes the keyboard from the window the
// clerk works in: page turns typed while a page draws wait for that window and all turn, in
// order, once the work is over, while the box's Cancel still hears a click.
#include <QApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "reports/engine/Dialog.h"
#include "reports/engine/Progress.h"

namespace tw::test {
namespace {

constexpr int kBoundMsecs = 20000;

// A window that turns a page at each Page Up, as the preview does.
class Pages : public QWidget {
 public:
  Pages() { setFocusPolicy(Qt::StrongFocus); }
  int turned = 0;

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_PageUp) ++turned;
  }
};

// Where the display sends a key the clerk types now: the window with the keyboard.
QWidget* KeyboardNow() {
  if (QWidget* focus = QApplication::focusWidget()) return focus;
  return QApplication::activeWindow();
}

TEST(ProgressBoxTest, PageTurnsTypedWhileAPageDrawsAllReachTheWindowBeneath) {
  Pages preview;
  preview.resize(200, 200);
  preview.show();
  QApplication::setActiveWindow(&preview);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&preview, kBoundMsecs));
  preview.setFocus();
  int typed = 0;
  bool clicked = false;
  QTimer clerk;
  clerk.setInterval(5);
  QObject::connect(&clerk, &QTimer::timeout, [&] {
    if (typed < 6) {
      QWidget* to = KeyboardNow();
      ASSERT_NE(to, nullptr) << "nothing has the keyboard";
      QTest::keyClick(to, Qt::Key_PageUp);
      ++typed;
    } else if (!clicked && rpt::Dialog::IsShown()) {
      // The box's Cancel still hears a click while the box shows.
      QTest::mouseClick(rpt::Dialog::Instance().btnAbort, Qt::LeftButton);
      clicked = true;
    }
  });
  clerk.start();
  // Three pages, each drawn while the clerk types two page turns; the box shows its status.
  bool cancelled = false;
  for (int page = 1; page <= 3; ++page) {
    const QDeadlineTimer bound(kBoundMsecs);
    while ((page < 3 ? typed < 2 * page : !clicked) && !bound.hasExpired()) {
      cancelled = rpt::ProgressStatus("Printing page " + std::to_string(page)) || cancelled;
      EXPECT_NE(QApplication::activeWindow(), &rpt::Dialog::Instance()) << "the box took the keyboard";
    }
    EXPECT_EQ(preview.turned, 0) << "a page turned in the middle of the drawing";
  }
  clerk.stop();
  cancelled = rpt::ProgressStatus("Printing page 4") || cancelled;
  EXPECT_TRUE(cancelled) << "the box's Cancel did not hear the click";
  rpt::ProgressStatus("");
  EXPECT_TRUE(QTest::qWaitFor([&] { return preview.turned == 6; }, kBoundMsecs)) << preview.turned;
  EXPECT_EQ(typed, 6);
}

}  // namespace
}  // namespace tw::test
