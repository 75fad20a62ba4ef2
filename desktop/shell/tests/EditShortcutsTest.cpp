// The Edit menu's shortcuts reach their commands whichever control of the work screen has
// the focus, text boxes included; a command that is off leaves its key to the control.
#include <string>
#include <vector>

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
#include "testsupport/ScriptedUser.h"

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

}  // namespace
}  // namespace tw::test
