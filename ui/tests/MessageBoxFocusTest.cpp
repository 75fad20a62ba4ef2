// After every message box the focus is on a control the clerk can see and use: when the
// control that had it went away, was hidden or switched off while the box was up, the first
// control of the nearest shown part of the window takes it.
#include <functional>
#include <string>

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "common/MessageBox.h"
#include "testsupport/ScriptedUser.h"
#include "ui/UserInterface.h"

namespace tw::test {
namespace {

void Activate(QWidget* window) {
  window->activateWindow();
  QApplication::setActiveWindow(window);
  QApplication::processEvents();
}

// A scripted user whose box is a window of its own that takes the focus while it is up, as
// the program's modal box does, and during which `meanwhile` changes the screen.
class BoxWindowUser : public ScriptedUser {
 public:
  using ScriptedUser::ScriptedUser;
  std::function<void()> meanwhile;

  int32_t ShowMsgBox(const QString& prompt, int32_t style, const QString& title) override {
    QWidget box;
    auto* ok = new QPushButton(QStringLiteral("OK"), &box);
    box.show();
    Activate(&box);
    ok->setFocus();
    if (meanwhile) meanwhile();
    const int32_t answer = ScriptedUser::ShowMsgBox(prompt, style, title);
    box.hide();
    return answer;
  }
};

// A screen: a search box, a panel holding the plate and the owner's name, and a button.
struct Screen {
  QWidget window;
  QLineEdit* search = new QLineEdit(&window);
  QGroupBox* panel = new QGroupBox(&window);
  QLineEdit* plate = new QLineEdit(panel);
  QLineEdit* owner = new QLineEdit(panel);
  QPushButton* save = new QPushButton(QStringLiteral("Save"), &window);

  Screen() {
    search->setObjectName(QStringLiteral("cSearch"));
    panel->setObjectName(QStringLiteral("fraCitation"));
    plate->setObjectName(QStringLiteral("cPlate"));
    owner->setObjectName(QStringLiteral("cOwnerLName"));
    save->setObjectName(QStringLiteral("cmdSave"));
    auto* inner = new QVBoxLayout(panel);
    inner->addWidget(plate);
    inner->addWidget(owner);
    auto* outer = new QVBoxLayout(&window);
    outer->addWidget(search);
    outer->addWidget(panel);
    outer->addWidget(save);
    window.show();
    Activate(&window);
  }
};

std::string NameOf(const QWidget* w) { return w ? w->objectName().toStdString() : std::string("(none)"); }

TEST(MessageBoxFocus, AfterABoxTheFocusIsOnAShownControlThatIsOn) {
  const struct {
    const char* name;
    std::function<void(Screen&)> meanwhile;  // what the screen does while the box is up
    const char* focus;                       // where the focus is once the screen is active again
  } cases[] = {
      {"the owner's box stays", [](Screen&) {}, "cOwnerLName"},
      // Qt itself hands the focus on to the next control.
      {"the owner's box is switched off", [](Screen& s) { s.owner->setEnabled(false); }, "cmdSave"},
      {"the owner's box is hidden", [](Screen& s) { s.owner->hide(); }, "cPlate"},
      {"the owner's box is gone", [](Screen& s) { delete s.owner; }, "cPlate"},
      {"the panel is hidden", [](Screen& s) { s.panel->hide(); }, "cSearch"},
      {"the panel is switched off", [](Screen& s) { s.panel->setEnabled(false); }, "cSearch"},
      {"the focus was moved on purpose", [](Screen& s) { s.save->setFocus(); }, "cmdSave"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Screen screen;
    screen.owner->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), screen.owner);
    BoxWindowUser user{{"No Citations ready", vbOK}};
    user.meanwhile = [&] { c.meanwhile(screen); };
    EXPECT_EQ(UI().MsgBox(QStringLiteral("No Citations ready for Docket"), vbOKOnly, QString()), vbOK);
    // Where the keys go once the screen's window is active again.
    EXPECT_EQ(NameOf(screen.window.focusWidget()), c.focus);
    Activate(&screen.window);
    EXPECT_EQ(NameOf(QApplication::focusWidget()), c.focus);
  }
}

TEST(MessageBoxFocus, ABoxShownWhileNothingHadTheFocusLeavesItOnTheWindowsFirstControl) {
  Screen screen;
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  ASSERT_EQ(screen.window.focusWidget(), nullptr);
  ScriptedUser user{{"Nothing to show", vbOK}};
  UI().MsgBox(QStringLiteral("Nothing to show"), vbOKOnly, QString());
  EXPECT_EQ(NameOf(QApplication::focusWidget()), "cSearch");
}

}  // namespace
}  // namespace tw::test
