// The Edit menu's shortcuts reach their commands whichever control of the work screen has
// the focus, text boxes included; a command that is off leaves its key to the control.
#include <iostream>
#include <string>
#include <vector>

#include <QInputDialog>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "common/MessageBox.h"
#include "desktop/shell/tests/RecordingModeForm.h"
#include "testsupport/PacedKeys.h"
#include "testsupport/ScriptedUser.h"
#include "ui/QuestionGuard.h"

namespace tw::test {
namespace {

// A text box that claims every key combination for itself, as one does whose key bindings
// give Ctrl+E, Ctrl+K and the like their editing meanings.
class ClaimingBox : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;

 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::ShortcutOverride) {
      event->accept();
      return true;
    }
    return QLineEdit::event(event);
  }
};

struct CommandKey {
  Qt::Key key;
  const char* word;
};
constexpr CommandKey kCommandKeys[] = {{Qt::Key_N, "New"},    {Qt::Key_O, "Open"},  {Qt::Key_E, "Edit"},
                                       {Qt::Key_S, "Save"},   {Qt::Key_D, "Delete"}, {Qt::Key_F, "Find"},
                                       {Qt::Key_T, "Print"},  {Qt::Key_J, "Prior"}, {Qt::Key_K, "Next"}};

// A logged-in administrator on a work screen holding one control of each kind, with every
// command of the Edit menu on.
class EditShortcutsTest : public MainWindowFixture {
 protected:
  EditShortcutsTest() {
    Globals().UserLevel = eUserAdmin;
    ChangeMode(1);
    main->SetupMenu(QStringLiteral("Login"), true);
    ChangeMode(13);
    auto* layout = new QVBoxLayout(Form(13));
    auto add = [&](QWidget* control, const char* name) {
      control->setObjectName(QString::fromLatin1(name));
      layout->addWidget(control);
      control->show();
      controls.push_back(control);
    };
    add(new QLineEdit(QStringLiteral("ABC")), "cPlate");
    add(new QPlainTextEdit(QStringLiteral("Parked on the kerb")), "cComment");
    auto* state = new QComboBox;
    state->setEditable(true);
    add(state, "cState");
    add(new QSpinBox, "cCount");
    add(new ClaimingBox, "cClaiming");
    for (const CommandKey& command : kCommandKeys) SetMenuState(QString::fromLatin1(command.word), true);
    QApplication::setActiveWindow(main);
  }

  void Focus(QWidget* control) {
    control->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), control);
  }

  std::vector<QWidget*> controls;
};

TEST_F(EditShortcutsTest, EveryCommandKeyReachesTheScreenFromEveryControl) {
  std::vector<std::string> all;
  for (const CommandKey& command : kCommandKeys) all.emplace_back(command.word);
  for (QWidget* control : controls) {
    SCOPED_TRACE(control->objectName().toStdString());
    Focus(control);
    Form(13)->commands.clear();
    for (const CommandKey& command : kCommandKeys) QTest::keyClick(control, command.key, Qt::ControlModifier);
    EXPECT_EQ(Form(13)->commands, all);

    // Ctrl+A: Go To.
    ScriptedUser user{{"Book/Citation:", Cancelled}};
    QTest::keyClick(control, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(user.size(), 1u);
  }
}

TEST_F(EditShortcutsTest, AKeyWhoseCommandIsOffStaysWithTheControl) {
  auto* plate = static_cast<QLineEdit*>(controls[0]);
  SetMenuState(QStringLiteral("Edit"), false);
  Focus(controls.back());
  QTest::keyClick(controls.back(), Qt::Key_E, Qt::ControlModifier);
  EXPECT_TRUE(Form(13)->commands.empty());

  // Logged out, Go To is off: Ctrl+A selects the text box's text and asks nothing.
  main->SetupMenu(QStringLiteral("Login"), false);
  Focus(plate);
  plate->deselect();
  QTest::keyClick(plate, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(plate->selectedText(), QStringLiteral("ABC"));
  QTest::keyClick(plate, Qt::Key_N, Qt::ControlModifier);
  EXPECT_TRUE(Form(13)->commands.empty());
}

// Ctrl+A asks "Book/Citation:"; the clerk types the number on into the box as it opens, with a
// pause after the first digit, and an Enter at the same pace: every digit reaches the box, which
// waits with the whole number; the clerk's Enter after a look opens book 1, citation 1000.
TEST_F(EditShortcutsTest, GoToTakesEveryDigitTypedOnIntoItsBox) {
  constexpr int kTries = 3;
  const struct {
    const char* name;
    int pace;
  } rows[] = {{"at 65 ms a key, a 450 ms pause after the first", 65}, {"at 450 ms a key", 450}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    for (int attempt = 1; attempt <= kTries; ++attempt) {
      ASSERT_TRUE(ChangeMode(13));
      QApplication::setActiveWindow(main);
      Focus(controls[0]);
      Form(15)->received.clear();
      ScriptedUser user{{"Book/Citation:", AnsweredByKeys}};
      PacedKeys clerk;
      std::vector<PacedKeys::Step> steps{clerk.Key(QStringLiteral("Ctrl+A"), 0), clerk.Key(QStringLiteral("0"), 150)};
      for (const QChar digit : QStringLiteral("001001000"))
        steps.push_back(clerk.Key(QString(digit), steps.size() == 2 ? 450 : row.pace));
      steps.push_back(clerk.Key(QStringLiteral("Enter"), row.pace));
      QString waiting;
      steps.push_back({"the clerk looks", [](qint64 msecs) { return msecs >= 50; },
                       [&] {
                         if (auto* box = qobject_cast<QInputDialog*>(QApplication::activeModalWidget()))
                           waiting = box->textValue();
                       },
                       10000});
      steps.push_back(clerk.Key(QStringLiteral("Enter"), 0));
      steps.push_back({"Rapid Entry opens", [this](qint64) { return !Form(15)->received.empty(); }, {}, 10000});
      const std::string failed = clerk.Play(std::move(steps));
      if (clerk.LongestGap(0, 12) >= kClerksLookMsecs && attempt < kTries) {
        std::cout << "  typed again: the machine held two keys a look apart\n";
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) box->reject();
        continue;
      }
      EXPECT_EQ(failed, "");
      EXPECT_EQ(waiting.toStdString(), "0001001000") << "the box's text when the Enter typed on had come";
      ASSERT_FALSE(Form(15)->received.empty());
      const Variant& data = Form(15)->received.back();
      ASSERT_EQ(data.size(), 2u);
      EXPECT_EQ(data.items()[0].toLong(), 1);
      EXPECT_EQ(data.items()[1].toLong(), 1000);
      break;
    }
  }
}

}  // namespace
}  // namespace tw::test
