// Dead keys and compose sequences become their character with the key that completes them, in
// the order typed and in the widget that key reaches, in every kind of box; a Ctrl or Alt key
// after a dead key acts as the command it is and the dead key is dropped. (The same under X11
// with real keys and layouts: desktop/tests/ComposedKeysManagedTest.cpp.)
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace tw::test::composing {
namespace {

QString Shown(QWidget* widget) {
  if (auto* line = qobject_cast<QLineEdit*>(widget)) return line->text();
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) return plain->toPlainText();
  if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->currentText();
  return {};
}

// One key as the platform sends it: a Qt key, what it types, the modifiers held.
struct Key {
  int code;
  QString text;
  Qt::KeyboardModifiers held = Qt::NoModifier;
};

Key Dead(int code) { return {code, QString()}; }
int CodeOf(char c) { return static_cast<int>(QChar::toUpper(static_cast<uint>(c))); }
Key Letter(char c) { return {CodeOf(c), QString(QChar::fromLatin1(c))}; }
Key Capital(char c) { return {CodeOf(c), QString(QChar::fromLatin1(c)).toUpper(), Qt::ShiftModifier}; }
Key Ctrl(char c) { return {CodeOf(c), QString(QChar::fromLatin1(c)), Qt::ControlModifier}; }
Key Alt(char c) { return {CodeOf(c), QString(QChar::fromLatin1(c)), Qt::AltModifier}; }

class ComposedKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* layout = new QVBoxLayout(&window);
    line = new QLineEdit(&window);
    remarks = new QPlainTextEdit(&window);
    typed = new QComboBox(&window);
    typed->setEditable(true);
    for (QWidget* w : std::initializer_list<QWidget*>{line, remarks, typed}) layout->addWidget(w);
    // A screen's command on Ctrl+N and an access key on Alt+G.
    auto* command = new QAction(&window);
    command->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    command->setShortcutContext(Qt::WindowShortcut);
    window.addAction(command);
    QObject::connect(command, &QAction::triggered, [this] { ++commands; });
    auto* access = new QAction(&window);
    access->setShortcut(QKeySequence(Qt::ALT | Qt::Key_G));
    window.addAction(access);
    QObject::connect(access, &QAction::triggered, [this] { ++accesses; });
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  // Presses and lets go each key on the widget with the keyboard, as the platform delivers it:
  // the check for a shortcut first, then the key with its text.
  void Type(const std::vector<Key>& keys) {
    for (const Key& key : keys) {
      QWidget* to = QApplication::focusWidget();
      ASSERT_NE(to, nullptr);
      QTest::sendKeyEvent(QTest::Press, to, static_cast<Qt::Key>(key.code), key.text, key.held);
      QTest::sendKeyEvent(QTest::Release, to, static_cast<Qt::Key>(key.code), key.text, key.held);
    }
  }

  QWidget window;
  QLineEdit* line = nullptr;
  QPlainTextEdit* remarks = nullptr;
  QComboBox* typed = nullptr;
  int commands = 0;
  int accesses = 0;
};

struct Case {
  const char* name;
  std::vector<Key> keys;
  const char* shows;  // UTF-8
  int commands = 0;
  int accesses = 0;
};

// In a line box, a multi-line box and an editable drop-down alike.
TEST_F(ComposedKeysTest, DeadAndComposeKeysTypeTheirCharacterInOrder) {
  const std::vector<Case> cases = {
      {"a dead key and its letter", {Dead(Qt::Key_Dead_Circumflex), Letter('e')}, "ê"},
      {"a dead key and a capital", {Dead(Qt::Key_Dead_Acute), Capital('e')}, "É"},
      {"in the middle of a word, in order",
       {Letter('c'), Dead(Qt::Key_Dead_Circumflex), Letter('o'), Letter('t'), Letter('e')}, "côte"},
      {"two composed characters and digits",
       {Dead(Qt::Key_Dead_Circumflex), Letter('e'), Letter('1'), Dead(Qt::Key_Dead_Acute), Letter('a'), Letter('2')},
       "ê1á2"},
      {"the compose key", {Dead(Qt::Key_Multi_key), Letter('o'), Letter('c'), Dead(Qt::Key_Multi_key), Letter('s'), Letter('s')}, "©ß"},
      {"a letter the dead key has no character with", {Dead(Qt::Key_Dead_Acute), Letter('q')}, "q"},
      {"Ctrl after a dead key: the command, the dead key dropped",
       {Dead(Qt::Key_Dead_Circumflex), Ctrl('n'), Letter('1')}, "1", 1},
      {"Alt after a dead key: the access key, the dead key dropped",
       {Dead(Qt::Key_Dead_Belowdot), Alt('g'), Letter('n')}, "n", 0, 1},
  };
  for (QWidget* box : std::initializer_list<QWidget*>{line, remarks, typed}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(box->metaObject()->className()) + ": " + c.name);
      if (auto* l = qobject_cast<QLineEdit*>(box)) l->clear();
      if (auto* p = qobject_cast<QPlainTextEdit*>(box)) p->clear();
      if (auto* t = qobject_cast<QComboBox*>(box)) t->clearEditText();
      commands = accesses = 0;
      box->setFocus();
      ASSERT_TRUE(box->hasFocus());
      Type(c.keys);
      EXPECT_EQ(Shown(box).toStdString(), c.shows);
      EXPECT_EQ(commands, c.commands);
      EXPECT_EQ(accesses, c.accesses);
    }
  }
}

// The dead key typed in one box and its letter in the next (the keyboard moved between them, as
// to a box that opened): the character is typed where the letter goes, the first box unchanged.
TEST_F(ComposedKeysTest, TheCharacterGoesWhereTheKeyThatCompletesItGoes) {
  line->setFocus();
  Type({Letter('x'), Dead(Qt::Key_Dead_Diaeresis)});
  remarks->setFocus();
  Type({Letter('u')});
  EXPECT_EQ(line->text().toStdString(), "x");
  EXPECT_EQ(remarks->toPlainText().toStdString(), "ü");
}

}  // namespace
}  // namespace tw::test::composing
