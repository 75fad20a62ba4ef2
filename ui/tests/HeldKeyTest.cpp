// A key held down is one press, by the X server's account, with the server repeating it as a
// clerk's desktop does and the program busy while the key is down: a held Enter presses a
// window's button once and walks a wizard one page, a held Space or access key clicks a button
// once, in a window that already heard the clerk and in one that is no question at all; a key
// held over a question acts in nothing its answer opens. Where a held key repeats by its nature
// it still repeats, once the clerk has looked: arrows in a calendar and a drop-down, Backspace
// in a box. In a copy of this program on Xvfb (repeat on) with openbox, the keys held by the X
// server itself.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include "common/MessageBox.h"
#include "testsupport/ManagedDisplay.h"
#include "ui/CalendarDialog.h"
#include "ui/QtUserInterface.h"
#include "ui/QuestionGuard.h"

namespace tw::test {
namespace {

constexpr int kHoldBoundMsecs = 30000;
constexpr int kHeldMsecs = 4000;
// The server's repeat: the first after 250 ms, then every 15 ms: some 250 repeats a hold.
const ManagedDisplay::KeyRepeat kRepeat{250, 15};

// Counts, as the X server sends them, the presses of the key held (the key pressed most: a
// chord's modifier is pressed once) and its repeats; a key pressed after the `keys` of the hold
// ends the case.
class KeysHeard : public QAbstractNativeEventFilter {
 public:
  explicit KeysHeard(size_t keys = 1) : keys_(keys) { qApp->installNativeEventFilter(this); }
  ~KeysHeard() override { qApp->removeNativeEventFilter(this); }
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS || (event->response_type & 0x80)) return false;
    const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
    const int count = ++pressed_[key->detail];
    if (count > presses) presses = count;
    if (pressed_.size() > keys_) ended = true;
    return false;
  }
  int presses = 0;  // the press and the server's repeats of it
  bool ended = false;

 private:
  size_t keys_;
  std::map<uint8_t, int> pressed_;
};

// The program busy while the key is down: every 20 ms it works 15 ms without looking at its
// events, as a program drawing a page or waiting for its database does.
class BusyMeanwhile {
 public:
  BusyMeanwhile() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [] { QThread::msleep(15); });
    timer_.start();
  }

 private:
  QTimer timer_;
};

// Holds `key` (xdotool's name; a chord such as "alt+c" holds its last key, the others down
// with it) down for `msecs` through the X server, the program busy meanwhile, then presses F12,
// which ends the case once the program has heard it: every key the server sent before it has
// been heard by then.
void HoldDown(const QString& key, KeysHeard& heard, int msecs = kHeldMsecs) {
  const QStringList parts = key.split(QLatin1Char('+'));
  std::vector<ManagedDisplay::ServerTyping::Event> events;
  for (qsizetype i = 0; i + 1 < parts.size(); ++i) events.push_back({parts[i], true, i == 0 ? 0 : 5});
  for (const ManagedDisplay::ServerTyping::Event& held : ManagedDisplay::ServerTyping::HeldFor(parts.back(), msecs))
    events.push_back({held.key, held.press, held.after ? held.after : (parts.size() > 1 ? 5 : 0)});
  for (qsizetype i = parts.size() - 2; i >= 0; --i) events.push_back({parts[i], false, 5});
  events.push_back({QStringLiteral("F12"), true, 100});
  events.push_back({QStringLiteral("F12"), false, 5});
  ManagedDisplay::ServerTyping typing(events);
  {
    BusyMeanwhile busy;
    ASSERT_TRUE(QTest::qWaitFor([&] { return typing.Done(); }, kHoldBoundMsecs)) << "the server did not type the keys";
  }
  ASSERT_EQ(typing.Failure(), "");
  ASSERT_TRUE(QTest::qWaitFor([&] { return heard.ended; }, kHoldBoundMsecs)) << "the program never heard the last key";
  // What the program makes of the keys before the last is done by now.
  QTest::qWait(100);
  // The server repeated the key while it was down.
  ASSERT_GE(heard.presses, 10) << "the X server repeated no held key";
}

// Types `keys` through the X server, `pace` apart, and waits until it has typed them.
void Type(const QStringList& keys, int pace) {
  ManagedDisplay::ServerTyping typing(ManagedDisplay::ServerTyping::AtAPace(keys, pace));
  ASSERT_TRUE(QTest::qWaitFor([&] { return typing.Done(); }, kHoldBoundMsecs)) << "the server did not type the keys";
  ASSERT_EQ(typing.Failure(), "");
}

// A window with a field and a Continue button (the default) that counts its presses.
struct HeldOver {
  explicit HeldOver(bool dialog) {
    widget.reset(dialog ? new QDialog : new QWidget);
    auto* layout = new QVBoxLayout(widget.get());
    field = new QLineEdit(widget.get());
    layout->addWidget(field);
    button = new QPushButton(QStringLiteral("&Continue"), widget.get());
    button->setDefault(true);
    layout->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
  }
  std::unique_ptr<QWidget> widget;
  QLineEdit* field = nullptr;
  QPushButton* button = nullptr;
  int clicks = 0;
};

// Waits until the keys typed now go to `focus` in `window`: by the X server's account (which
// ManagedDisplay::TakesKeys tells of a window that no modal window covers), or for a modal
// window by the program's, whose active window follows the server's focus.
void WaitForKeys(QWidget& window, QWidget& focus) {
  if (!window.isModal()) {
    ASSERT_TRUE(QTest::qWaitFor([&] { return ManagedDisplay::TakesKeys(focus); }, kHoldBoundMsecs))
        << ManagedDisplay::KeysGoElsewhere(focus);
    return;
  }
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return QApplication::activeWindow() == &window && QApplication::focusWidget() == &focus &&
               window.windowHandle() && window.windowHandle()->isExposed() && QApplication::activePopupWidget() == nullptr;
      },
      kHoldBoundMsecs))
      << "the keyboard is not in " << focus.metaObject()->className();
}

// Shows `window` and waits until it has the keyboard by the X server's account and, as a
// question, would hear the clerk.
void ShowForHeldKeys(QWidget& window, QWidget& focus) {
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window, kHoldBoundMsecs));
  focus.setFocus();
  ASSERT_NO_FATAL_FAILURE(WaitForKeys(window, focus));
  ASSERT_TRUE(QTest::qWaitFor([&] { return QuestionHearsKeys(&window); }, kHoldBoundMsecs));
}

class HeldKeyOnTheServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "runs on an X server that repeats held keys (HeldKeysUnderAnXServer starts one)";
  }
};

// Enter held over a dialog that has heard the clerk: its button is pressed once.
TEST_F(HeldKeyOnTheServer, DISABLED_EnterHeldOverADialogPressesItsButtonOnce) {
  HeldOver window(true);
  ASSERT_NO_FATAL_FAILURE(ShowForHeldKeys(*window.widget, *window.field));
  KeysHeard heard;
  ASSERT_NO_FATAL_FAILURE(HoldDown(QStringLiteral("Return"), heard));
  EXPECT_EQ(window.clicks, 1) << "the held Enter pressed the button more than once";
}

// Space held on a button in a window that is no question (a screen of the main window): the
// button is clicked once.
TEST_F(HeldKeyOnTheServer, DISABLED_SpaceHeldOnAButtonClicksItOnce) {
  HeldOver window(false);
  ASSERT_NO_FATAL_FAILURE(ShowForHeldKeys(*window.widget, *window.button));
  KeysHeard heard;
  ASSERT_NO_FATAL_FAILURE(HoldDown(QStringLiteral("space"), heard));
  EXPECT_EQ(window.clicks, 1) << "the held Space clicked the button more than once";
}

// Space typed straight on, each press at the very time of the release before it (as the server
// stamps keys sent within one millisecond): every press is the clerk's own, and clicks.
TEST_F(HeldKeyOnTheServer, DISABLED_APressAtTheTimeOfItsKeysReleaseIsAPressOfItsOwn) {
  HeldOver window(false);
  ASSERT_NO_FATAL_FAILURE(ShowForHeldKeys(*window.widget, *window.button));
  constexpr int kPresses = 5;
  std::vector<ManagedDisplay::ServerTyping::Event> events;
  for (int i = 0; i < kPresses; ++i) {
    events.push_back({QStringLiteral("space"), true, 0});
    events.push_back({QStringLiteral("space"), false, 5});
  }
  ManagedDisplay::ServerTyping typing(events);
  ASSERT_TRUE(QTest::qWaitFor([&] { return typing.Done(); }, kHoldBoundMsecs)) << "the server did not type the keys";
  ASSERT_EQ(typing.Failure(), "");
  EXPECT_TRUE(QTest::qWaitFor([&] { return window.clicks == kPresses; }, kHoldBoundMsecs))
      << "clicked " << window.clicks << " times for " << kPresses << " presses";
}

// A wizard of three pages (panels in the window), its Continue turning to the next page: Enter
// held on the first page, which has heard the clerk, turns one page.
TEST_F(HeldKeyOnTheServer, DISABLED_EnterHeldOverAWizardTurnsOnePage) {
  QDialog wizard;
  auto* layout = new QVBoxLayout(&wizard);
  std::vector<QWidget*> pages;
  std::vector<QLineEdit*> fields;
  for (int i = 0; i < 3; ++i) {
    pages.push_back(new QWidget(&wizard));
    auto* inner = new QVBoxLayout(pages.back());
    fields.push_back(new QLineEdit(pages.back()));
    inner->addWidget(fields.back());
    layout->addWidget(pages.back());
    pages.back()->setVisible(i == 0);
  }
  auto* next = new QPushButton(QStringLiteral("&Continue"), &wizard);
  next->setDefault(true);
  layout->addWidget(next);
  int page = 0, posted = 0;
  QObject::connect(next, &QPushButton::clicked, [&] {
    if (page == 2) {
      ++posted;
      return;
    }
    ++page;
    for (int i = 0; i < 3; ++i) pages[i]->setVisible(i == page);
    fields[page]->setFocus();
  });
  ASSERT_NO_FATAL_FAILURE(ShowForHeldKeys(wizard, *fields.front()));
  KeysHeard heard;
  ASSERT_NO_FATAL_FAILURE(HoldDown(QStringLiteral("Return"), heard));
  EXPECT_EQ(page, 1) << "the held Enter walked more than one page";
  EXPECT_EQ(posted, 0);
}

// An access key held over a window that is no question (a screen of the main window): its
// button is pressed once.
TEST_F(HeldKeyOnTheServer, DISABLED_AccessKeyHeldOverAScreenPressesItsButtonOnce) {
  HeldOver window(false);
  ASSERT_NO_FATAL_FAILURE(ShowForHeldKeys(*window.widget, *window.field));
  KeysHeard heard(2);
  ASSERT_NO_FATAL_FAILURE(HoldDown(QStringLiteral("alt+c"), heard));
  EXPECT_EQ(window.clicks, 1) << "the held access key pressed the button more than once";
  EXPECT_EQ(window.field->text(), QString());
}

// A screen of the main window, no question: a list whose Enter opens its row (a docket's
// header) and a Name box.
struct Screen {
  Screen() {
    auto* layout = new QVBoxLayout(&widget);
    list = new QListWidget(&widget);
    list->addItems({QStringLiteral("Docket 1"), QStringLiteral("Docket 2")});
    list->setCurrentRow(0);
    layout->addWidget(list);
    name = new QLineEdit(&widget);
    layout->addWidget(name);
    QObject::connect(list, &QAbstractItemView::activated, [this] { ++opened; });
  }
  QWidget widget;
  QListWidget* list = nullptr;
  QLineEdit* name = nullptr;
  int opened = 0;
};

// A key held over a question, the clerk having looked: its press answers, and the screen the
// answer opens gets none of its repeats (a list never opens a row, a box never types); the next
// press of the key after its release acts there at once.
TEST_F(HeldKeyOnTheServer, DISABLED_AKeyHeldOverAQuestionActsInNothingItsAnswerOpens) {
  const struct {
    const char* name;
    bool calendar;      // the question: the court date's calendar, else "Save changes?"
    const char* key;    // held, then pressed once
    bool toList;        // the answer gives the keyboard to the list, else to the Name box
  } rows[] = {
      {"Return held over Save changes?, the list after", false, "Return", true},
      {"y held over Save changes?, the Name box after", false, "y", false},
      {"Return held over the court date's calendar, the list after", true, "Return", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Screen screen;
    ASSERT_NO_FATAL_FAILURE(ShowForHeldKeys(screen.widget, *screen.name));
    QWidget* after = row.toList ? static_cast<QWidget*>(screen.list) : screen.name;
    std::unique_ptr<QDialog> question;
    QMessageBox* message = nullptr;
    if (row.calendar) {
      question = std::make_unique<CalendarDialog>(QDate(2026, 12, 16), &screen.widget);
    } else {
      message = new QMessageBox(&screen.widget);
      QtUserInterface::Setup(*message, QStringLiteral("Save changes?"), vbYesNoCancel | vbQuestion, QString());
      question.reset(message);
    }
    int answers = 0;
    QObject::connect(question.get(), &QDialog::finished, [&] {
      ++answers;
      after->setFocus();
    });
    question->open();
    ASSERT_TRUE(QTest::qWaitForWindowActive(question.get(), kHoldBoundMsecs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return question->focusWidget() != nullptr; }, kHoldBoundMsecs));
    ASSERT_NO_FATAL_FAILURE(WaitForKeys(*question, *question->focusWidget()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QuestionHearsKeys(question.get()); }, kHoldBoundMsecs));
    {
      KeysHeard heard;
      ASSERT_NO_FATAL_FAILURE(HoldDown(QString::fromLatin1(row.key), heard, 2500));
    }
    EXPECT_EQ(answers, 1);
    EXPECT_FALSE(question->isVisible()) << "the held key did not answer";
    if (message) {
      EXPECT_EQ(message->clickedButton(), message->button(QMessageBox::Yes));
    } else {
      EXPECT_EQ(question->result(), QDialog::Accepted);
    }
    EXPECT_EQ(screen.opened, 0) << "the held key's repeats opened a row of the list";
    EXPECT_EQ(screen.name->text(), QString()) << "the held key's repeats typed into the Name box";
    // Let go, the key pressed again acts at once where the answer put the keyboard.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ManagedDisplay::TakesKeys(*after); }, kHoldBoundMsecs))
        << ManagedDisplay::KeysGoElsewhere(*after);
    const int opened = screen.opened;
    const QString typed = screen.name->text();
    ASSERT_NO_FATAL_FAILURE(Type({QString::fromLatin1(row.key)}, 0));
    if (row.toList) {
      EXPECT_TRUE(QTest::qWaitFor([&] { return screen.opened == opened + 1; }, kHoldBoundMsecs))
          << "the next press opened " << screen.opened - opened << " rows";
    } else {
      EXPECT_TRUE(QTest::qWaitFor([&] { return screen.name->text() == typed + QStringLiteral("y"); }, kHoldBoundMsecs))
          << "the next press made " << screen.name->text().toStdString();
    }
    question.reset();
  }
}

// Arrows held in a dialog, the clerk having looked: each repeat moves one place, as a clerk's
// arrow held in a calendar or a drop-down does: Right a day in the calendar, Down an entry in a
// drop-down that takes no text.
TEST_F(HeldKeyOnTheServer, DISABLED_ArrowsHeldInADialogMoveARepeatAPlace) {
  {
    SCOPED_TRACE("Right held in the calendar");
    const QDate start(2026, 12, 16);
    CalendarDialog calendar(start);
    QCalendarWidget* days = calendar.findChild<QCalendarWidget*>();
    ASSERT_NE(days, nullptr);
    QWidget* view = days->focusProxy() ? days->focusProxy() : days;
    ASSERT_NO_FATAL_FAILURE(ShowForHeldKeys(calendar, *view));
    KeysHeard heard;
    ASSERT_NO_FATAL_FAILURE(HoldDown(QStringLiteral("Right"), heard, 2000));
    EXPECT_EQ(start.daysTo(calendar.date()), heard.presses) << "a day for each press and repeat";
    EXPECT_TRUE(calendar.isVisible());
  }
  {
    SCOPED_TRACE("Down held in a drop-down");
    QDialog wizard;
    auto* layout = new QVBoxLayout(&wizard);
    auto* tender = new QComboBox(&wizard);
    for (int i = 0; i < 1000; ++i) tender->addItem(QStringLiteral("Tender %1").arg(i));
    layout->addWidget(tender);
    auto* next = new QPushButton(QStringLiteral("&Continue"), &wizard);
    next->setDefault(true);
    layout->addWidget(next);
    ASSERT_NO_FATAL_FAILURE(ShowForHeldKeys(wizard, *tender));
    KeysHeard heard;
    ASSERT_NO_FATAL_FAILURE(HoldDown(QStringLiteral("Down"), heard, 2000));
    EXPECT_EQ(tender->currentIndex(), heard.presses) << "an entry for each press and repeat";
  }
  {
    SCOPED_TRACE("Down held in a window that takes the keys itself, as the preview's page does");
    class Page : public QDialog {
     public:
      int downs = 0;

     protected:
      void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Down) ++downs;
        else QDialog::keyPressEvent(event);
      }
    } page;
    page.resize(300, 200);
    ASSERT_NO_FATAL_FAILURE(ShowForHeldKeys(page, page));
    KeysHeard heard;
    ASSERT_NO_FATAL_FAILURE(HoldDown(QStringLiteral("Down"), heard, 2000));
    EXPECT_EQ(page.downs, heard.presses) << "a step for each press and repeat";
  }
}

// A wizard's page whose showing held back a key typed on from the page before: after the
// clerk's look, Backspace held in its amount box deletes a character for each press and repeat.
TEST_F(HeldKeyOnTheServer, DISABLED_BackspaceHeldInAPageAfterALookDeletesARepeatACharacter) {
  QDialog wizard;
  auto* layout = new QVBoxLayout(&wizard);
  std::vector<QWidget*> pages;
  std::vector<QLineEdit*> fields;
  for (int i = 0; i < 2; ++i) {
    pages.push_back(new QWidget(&wizard));
    auto* inner = new QVBoxLayout(pages.back());
    fields.push_back(new QLineEdit(pages.back()));
    inner->addWidget(fields.back());
    layout->addWidget(pages.back());
    pages.back()->setVisible(i == 0);
  }
  const QString amount(400, QLatin1Char('9'));
  fields[1]->setMaxLength(amount.size());
  fields[1]->setText(amount);
  auto* next = new QPushButton(QStringLiteral("&Continue"), &wizard);
  next->setDefault(true);
  layout->addWidget(next);
  int page = 0;
  QObject::connect(next, &QPushButton::clicked, [&] {
    if (page == 1) return;
    page = 1;
    pages[0]->setVisible(false);
    pages[1]->setVisible(true);
    fields[1]->setFocus();
    fields[1]->end(false);
  });
  ASSERT_NO_FATAL_FAILURE(ShowForHeldKeys(wizard, *fields.front()));
  // Enter turns the page; the second, typed on, is held back by the page's showing.
  const uint64_t swallowed = KeysSwallowedByQuestions();
  ASSERT_NO_FATAL_FAILURE(Type({QStringLiteral("Return"), QStringLiteral("Return")}, 150));
  ASSERT_TRUE(QTest::qWaitFor([&] { return page == 1 && KeysSwallowedByQuestions() > swallowed; }, kHoldBoundMsecs))
      << "page " << page;
  ASSERT_NO_FATAL_FAILURE(ShowForHeldKeys(wizard, *fields[1]));
  ASSERT_EQ(fields[1]->text(), amount);
  KeysHeard heard;
  ASSERT_NO_FATAL_FAILURE(HoldDown(QStringLiteral("BackSpace"), heard, 2000));
  EXPECT_EQ(amount.size() - fields[1]->text().size(), heard.presses) << "a character for each press and repeat";
  EXPECT_EQ(page, 1);
}

// A screen of every kind of control, no question anywhere, each key held as the keyboard sends
// it (its press, then repeats: a release and a press each, marked repeated): the repeats act
// where the key repeats by its nature and nowhere else, and none acts once a window has opened
// or closed since the press. The keys are sent to the control as the program would hear them.
TEST(HeldKeyRule, RepeatsActOnlyWhereAKeyRepeatsByItsNature) {
  if (QGuiApplication::platformName() == QLatin1String("xcb")) GTEST_SKIP() << "the keys are sent, not typed";
  class Page : public QWidget {
   public:
    int downs = 0;

   protected:
    void keyPressEvent(QKeyEvent* event) override {
      if (event->key() == Qt::Key_Down) ++downs;
      else QWidget::keyPressEvent(event);
    }
  };
  Page screen;
  auto* layout = new QVBoxLayout(&screen);
  auto* box = new QLineEdit(&screen);
  auto* list = new QListWidget(&screen);
  for (int i = 0; i < 50; ++i) list->addItem(QStringLiteral("Row %1").arg(i));
  int opened = 0;
  QObject::connect(list, &QAbstractItemView::activated, [&] { ++opened; });
  auto* button = new QPushButton(QStringLiteral("Go"), &screen);
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  auto* combo = new QComboBox(&screen);
  for (int i = 0; i < 50; ++i) combo->addItem(QStringLiteral("Entry %1").arg(i));
  for (QWidget* w : std::initializer_list<QWidget*>{box, list, button, combo}) layout->addWidget(w);
  screen.show();
  QApplication::setActiveWindow(&screen);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));

  const std::vector<QWidget*> order{box, list, button, combo};
  auto focusMoves = [&] {
    return static_cast<int>(std::find(order.begin(), order.end(), QApplication::focusWidget()) - order.begin());
  };
  constexpr int kRepeats = 5;
  const struct {
    const char* name;
    QWidget* control;  // has the keyboard; null: the screen itself
    Qt::Key key;
    const char* text;
    std::function<int()> done;  // how far the key went
    int expected;               // the press and each repeat, or the press alone
    bool windowMeanwhile;       // a window opens and closes after the second repeat
  } rows[] = {
      {"a letter in a box", box, Qt::Key_A, "a", [&] { return static_cast<int>(box->text().size()); }, 1 + kRepeats, false},
      {"Backspace in a box", box, Qt::Key_Backspace, "\b", [&] { return 20 - static_cast<int>(box->text().size()); },
       1 + kRepeats, false},
      {"Left in a box", box, Qt::Key_Left, "", [&] { return 20 - box->cursorPosition(); }, 1 + kRepeats, false},
      {"a letter in a box, a window opening and closing meanwhile", box, Qt::Key_A, "a",
       [&] { return static_cast<int>(box->text().size()); }, 3, true},
      {"Down in a list", list, Qt::Key_Down, "", [&] { return list->currentRow(); }, 1 + kRepeats, false},
      {"Enter in a list", list, Qt::Key_Return, "\r", [&] { return opened; }, 1, false},
      {"Space on a button", button, Qt::Key_Space, " ", [&] { return clicks; }, 1, false},
      {"Down in a drop-down", combo, Qt::Key_Down, "", [&] { return combo->currentIndex(); }, 1 + kRepeats, false},
      {"Tab in a box", box, Qt::Key_Tab, "\t", [&] { return focusMoves(); }, 1, false},
      {"Down on a screen that takes the keys itself", nullptr, Qt::Key_Down, "", [&] { return screen.downs; },
       1 + kRepeats, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    box->setText(QString(20, QLatin1Char('x')));
    box->setCursorPosition(20);
    list->setCurrentRow(0);
    combo->setCurrentIndex(0);
    opened = clicks = screen.downs = 0;
    box->clearFocus();
    screen.setFocus();
    if (row.control) row.control->setFocus();
    if (row.key == Qt::Key_A) box->clear();
    ASSERT_EQ(QApplication::focusWidget(), row.control ? row.control : &screen);
    const QString text = QString::fromLatin1(row.text);
    // To the control with the keyboard, as the window system sends each key.
    auto send = [&](QEvent::Type type, bool repeat) {
      QKeyEvent key(type, row.key, Qt::NoModifier, text, repeat);
      QSpontaneKeyEvent::setSpontaneous(&key);
      QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : &screen, &key);
    };
    send(QEvent::KeyPress, false);
    for (int i = 0; i < kRepeats; ++i) {
      if (row.windowMeanwhile && i == 2) {
        QDialog window(&screen);
        window.show();
        window.hide();
      }
      send(QEvent::KeyRelease, true);
      send(QEvent::KeyPress, true);
    }
    send(QEvent::KeyRelease, false);
    EXPECT_EQ(row.done(), row.expected);
  }
}

// The cases above in a copy of this program on Xvfb with openbox, the server repeating held
// keys. Skipped only where those programs are missing (scripts/install-deps installs them).
class HeldKeysUnderAnXServer : public ::testing::TestWithParam<const char*> {};

TEST_P(HeldKeysUnderAnXServer, AKeyHeldDownIsOnePress) {
  if (const std::string missing = ManagedDisplay::Missing(); !missing.empty()) GTEST_SKIP() << missing;
  ManagedDisplay desktop;
  std::string failure;
  ASSERT_TRUE(desktop.Start(&failure, kRepeat)) << failure;
  const ManagedDisplay::Run copy =
      desktop.RunTests(QStringLiteral("HeldKeyOnTheServer.DISABLED_%1").arg(QLatin1String(GetParam())));
  EXPECT_TRUE(copy.PassedOne()) << copy.output;
}

INSTANTIATE_TEST_SUITE_P(, HeldKeysUnderAnXServer,
                         ::testing::Values("EnterHeldOverADialogPressesItsButtonOnce", "SpaceHeldOnAButtonClicksItOnce",
                                           "EnterHeldOverAWizardTurnsOnePage", "AccessKeyHeldOverAScreenPressesItsButtonOnce",
                                           "AKeyHeldOverAQuestionActsInNothingItsAnswerOpens",
                                           "ArrowsHeldInADialogMoveARepeatAPlace",
                                           "BackspaceHeldInAPageAfterALookDeletesARepeatACharacter",
                                           "APressAtTheTimeOfItsKeysReleaseIsAPressOfItsOwn"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace tw::test
