// Alt and a key is an access key in every window of the program: a key that a control answers
// acts, one that none answers types nothing into whatever has the keyboard (a line box, a
// multi-line box, a drop-down, an editable drop-down), and AltGr still types its characters.
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "ui/AltKeys.h"

namespace tw::test {
namespace {

// What a text-taking widget shows.
QString Shown(QWidget* widget) {
  if (auto* line = qobject_cast<QLineEdit*>(widget)) return line->text();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) return plain->toPlainText();
  if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->currentText();
  return {};
}

// Hears the keys that reach it, as a screen's own key handler does.
class KeyHeard : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) keys << static_cast<QKeyEvent*>(event)->keyCombination();
    return false;
  }
  QList<QKeyCombination> keys;
};

class AltKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* layout = new QVBoxLayout(&window);
    name = new QLineEdit(QStringLiteral("/data/2004-09-03.FIL"), &window);
    remarks = new QPlainTextEdit(QStringLiteral("remark"), &window);
    list = new QComboBox(&window);
    list->addItems({QStringLiteral("BLACK"), QStringLiteral("VIOLET"), QStringLiteral("QUARTZ")});
    typed = new QComboBox(&window);
    typed->setEditable(true);
    typed->setEditText(QStringLiteral("12"));
    begin = new QPushButton(QStringLiteral("&Begin"), &window);
    viewLog = new QPushButton(QStringLiteral("&View Log"), &window);
    viewLog->setEnabled(false);
    auto* label = new QLabel(QStringLiteral("&File Name:"), &window);
    label->setBuddy(name);
    for (QWidget* w : std::initializer_list<QWidget*>{label, name, remarks, list, typed, begin, viewLog})
      layout->addWidget(w);
    QObject::connect(begin, &QPushButton::clicked, [this] { ++begun; });
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  QWidget window;
  QLineEdit* name = nullptr;
  QPlainTextEdit* remarks = nullptr;
  QComboBox* list = nullptr;
  QComboBox* typed = nullptr;
  QPushButton* begin = nullptr;
  QPushButton* viewLog = nullptr;
  int begun = 0;
};

// Every letter and digit no control answers, with Alt and with Alt and Shift, into every kind of
// box: the box is unchanged and keeps the keyboard; the box's own key handler still hears the key.
TEST_F(AltKeysTest, ALetterNoControlAnswersTypesNothingInAnyBox) {
  for (QWidget* box : std::initializer_list<QWidget*>{name, remarks, list, typed}) {
    SCOPED_TRACE(box->metaObject()->className());
    box->setFocus();
    ASSERT_TRUE(box->hasFocus());
    const QString before = Shown(box);
    KeyHeard heard;
    box->installEventFilter(&heard);
    for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::AltModifier), Qt::AltModifier | Qt::ShiftModifier}) {
      for (char c = 'A'; c <= 'Z'; ++c) {
        if (c == 'B' || c == 'F') continue;  // Begin's and File Name's
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(c), modifiers);
        EXPECT_EQ(Shown(box), before) << "Alt+" << c;
      }
      for (char c = '0'; c <= '9'; ++c) QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(c), modifiers);
      // A drop-down's list opens at Space, as Qt has it, whatever the modifier: that types nothing.
      if (box != list) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space, modifiers);
      EXPECT_EQ(Shown(box), before);
    }
    EXPECT_TRUE(box->hasFocus());
    EXPECT_EQ(begun, 0);
    EXPECT_TRUE(heard.keys.contains(QKeyCombination(Qt::AltModifier, Qt::Key_V))) << "the key itself still arrives";
    box->removeEventFilter(&heard);
  }
}

// The keys that a control answers keep working: a button's press, a label's jump to its box and
// a shortcut of the window's own.
TEST_F(AltKeysTest, AccessKeysAndShortcutsStillAct) {
  int shortcuts = 0;
  QShortcut shortcut(QKeySequence(Qt::ALT | Qt::Key_Q), &window);
  QObject::connect(&shortcut, &QShortcut::activated, [&shortcuts] { ++shortcuts; });
  remarks->setFocus();
  QTest::keyClick(remarks, Qt::Key_B, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([this] { return begun == 1; }));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F, Qt::AltModifier);
  EXPECT_TRUE(name->hasFocus());
  QTest::keyClick(name, Qt::Key_Q, Qt::AltModifier);
  EXPECT_EQ(shortcuts, 1);
  EXPECT_EQ(name->text(), "/data/2004-09-03.FIL");
  // Once View Log is on, its key presses it.
  int viewed = 0;
  QObject::connect(viewLog, &QPushButton::clicked, [&viewed] { ++viewed; });
  viewLog->setEnabled(true);
  QTest::keyClick(name, Qt::Key_V, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&viewed] { return viewed == 1; }));
  EXPECT_EQ(name->text(), "/data/2004-09-03.FIL");
}

// An open menu chooses its entry by its letter with Alt still held, as without.
TEST_F(AltKeysTest, AnOpenMenuChoosesByItsLetterWithAltHeld) {
  QMenu menu(&window);
  int opened = 0;
  QObject::connect(menu.addAction(QStringLiteral("&Open")), &QAction::triggered, [&opened] { ++opened; });
  menu.addAction(QStringLiteral("&Close"));
  menu.popup(window.mapToGlobal(QPoint(0, 0)));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
  QTest::keyClick(&menu, Qt::Key_O, Qt::AltModifier);
  EXPECT_TRUE(QTest::qWaitFor([&opened] { return opened == 1; }));
  EXPECT_FALSE(menu.isVisible());
}

// AltGr is not Alt: the X server reports it as the group switch (on some keyboard maps together
// with Alt), and its characters type; plain and shifted keys type as ever.
TEST_F(AltKeysTest, AltGrAndPlainKeysStillType) {
  name->setFocus();
  name->clear();
  QTest::sendKeyEvent(QTest::Click, name, Qt::Key_E, QStringLiteral("€"), Qt::GroupSwitchModifier);
  QTest::sendKeyEvent(QTest::Click, name, Qt::Key_Q, QStringLiteral("@"), Qt::AltModifier | Qt::GroupSwitchModifier);
  QTest::keyClicks(name, QStringLiteral("aB1 "));
  EXPECT_EQ(name->text(), QStringLiteral("€@aB1 "));

  const auto press = [](Qt::KeyboardModifiers modifiers, const QString& text) {
    return QKeyEvent(QEvent::KeyPress, Qt::Key_A, modifiers, text);
  };
  EXPECT_TRUE(IsAltCharacter(press(Qt::AltModifier, QStringLiteral("a"))));
  EXPECT_TRUE(IsAltCharacter(press(Qt::AltModifier | Qt::ControlModifier, QStringLiteral("a"))));
  EXPECT_FALSE(IsAltCharacter(press(Qt::AltModifier | Qt::GroupSwitchModifier, QStringLiteral("æ"))));
  EXPECT_FALSE(IsAltCharacter(press(Qt::NoModifier, QStringLiteral("a"))));
  EXPECT_FALSE(IsAltCharacter(press(Qt::AltModifier, QString())));
  EXPECT_FALSE(IsAltCharacter(press(Qt::AltModifier, QStringLiteral("\r"))));
}

}  // namespace
}  // namespace tw::test
