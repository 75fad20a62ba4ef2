// The last guard of the event loop: an exception escaping an event handler or a slot is shown
// in the program's error box (its message and its source) and the program goes on; and the
// program and a library it loads share one user interface.
#include <dlfcn.h>

#include <stdexcept>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "common/Error.h"
#include "common/MessageBox.h"
#include "ui/GuardedApplication.h"
#include "ui/UserInterface.h"
#include "testsupport/ScriptedUser.h"

namespace tw::test {
namespace {

class FailingWidget : public QWidget {
 public:
  int presses = 0;

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
  void mousePressEvent(QMouseEvent*) override {
    if (++presses == 1) throw Error(3021, "Either BOF or EOF is True, or the current record has been deleted", "frmOPCitations");
  }
};

TEST(GuardedApplication, AnExceptionEscapingAnEventOrASlotIsShownAndTheProgramGoesOn) {
  ASSERT_NE(dynamic_cast<GuardedApplication*>(QCoreApplication::instance()), nullptr);
  ScriptedUser user{{"Either BOF or EOF is True", vbOK}, {"disk full", vbOK}, {"unexpected", vbOK}};

  FailingWidget widget;
  widget.resize(100, 100);
  widget.show();
  QTest::mouseClick(&widget, Qt::LeftButton);
  QTest::mouseClick(&widget, Qt::LeftButton);  // the program went on: the next press arrives
  EXPECT_EQ(widget.presses, 2);

  QPushButton button;
  QObject::connect(&button, &QPushButton::clicked, [] { throw std::runtime_error("disk full"); });
  button.show();
  QTest::mouseClick(&button, Qt::LeftButton);

  QPushButton other;
  QObject::connect(&other, &QPushButton::clicked, [] { throw 42; });
  other.show();
  QTest::mouseClick(&other, Qt::LeftButton);

  ASSERT_EQ(user.size(), 3u);
  EXPECT_EQ(user.shown(0).text,
            "Either BOF or EOF is True, or the current record has been deleted\r\nSource: frmOPCitations");
  EXPECT_EQ(user.shown(0).icon, vbCritical);
  EXPECT_EQ(user.shown(0).buttons, vbOKOnly);
  EXPECT_EQ(user.shown(0).title, "");  // the program's title
  EXPECT_EQ(user.shown(1).text, "disk full\r\nSource: TarnwickDT");
  EXPECT_EQ(user.shown(2).text, "An unexpected error occurred.\r\nSource: TarnwickDT");
}

TEST(UserInterfaceLibrary, AProgramAndTheLibrariesItLoadsShareOneUserInterface) {
  const QString file = QCoreApplication::applicationDirPath() + QStringLiteral("/libtw_ui_probe.so");
  void* library = ::dlopen(file.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << ::dlerror();
  using Probe = UserInterface* (*)();
  auto probe = reinterpret_cast<Probe>(::dlsym(library, "LibrarysUserInterface"));
  ASSERT_NE(probe, nullptr);
  {
    ScriptedUser user;
    EXPECT_EQ(probe(), &UI());
    EXPECT_EQ(probe(), static_cast<UserInterface*>(&user));
  }
  ::dlclose(library);
}

}  // namespace
}  // namespace tw::test
