// The About box and the message form, driven through the scripted user.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <QAction>
#include <QColor>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "desktop/shell/ProgramVersion.h"
#include "desktop/shell/core/Registry.h"
#include "desktop/shell/core/tests/ShellCoreEnvironment.h"
#include "desktop/shell/frmAbout.h"
#include "desktop/shell/frmMain.h"
#include "desktop/shell/frmMessage.h"
#include "desktop/shell/frmSplash.h"
#include "testsupport/ScriptedUser.h"

namespace tw::test {
namespace {

// Text the message form must show whenever the System Info button finds no tool it can start.
constexpr const char* kUnavailable = "System Information Is Unavailable At This Time";

// Finds a named child widget of type T in the form; when it is absent the test records a non-fatal
// failure naming the child, and null is returned.
template <class T>
T* AboutChild(QWidget& parent, const char* name) {
  T* child = parent.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// Answers the message form: records its caption and text, then closes it with Enter.
struct MessageSeen {
  QString caption;
  QString text;
  // The returned handler captures this, so the MessageSeen must outlive every ScriptedUser that
  // uses it. After Enter it returns -1 if the form is still open, otherwise the form's own result.
  ScriptedUser::DialogDriver driver() {
    return [this](QDialog& form) {
      caption = form.windowTitle();
      // The text stays empty when the form has no lMessage label, so a form without one fails the
      // later text check.
      if (auto* label = form.findChild<QLabel*>(QStringLiteral("lMessage"))) text = label->text();
      QTest::keyClick(&form, Qt::Key_Return);
      return form.isVisible() ? -1 : form.result();
    };
  }
};

// The fixture's temp folder and registry helpers give each test its own tool folders and registry
// values.
class frmAboutTest : public ShellCoreEnvironment {};

// All text is checked on a box that is built but never shown.
TEST_F(frmAboutTest, ShowsTitleVersionAndNotice) {
  frmAbout about;
  EXPECT_EQ(about.windowTitle(), "About TarnwickDT");
  EXPECT_EQ(AboutChild<QLabel>(about, "lblTitle")->text(), "TarnwickDT");
  EXPECT_EQ(AboutChild<QLabel>(about, "lblVersion")->text(), "Version 1.2.57");
  // VersionText joins the three parts with dots behind "Version", so {3, 0, 105} gives "Version
  // 3.0.105".
  EXPECT_EQ(VersionText({3, 0, 105}), "Version 3.0.105");
  // Exactly one CRLF means the notice is laid out as two lines.
  EXPECT_EQ(AboutChild<QLabel>(about, "lblDisclaimer")->text().count(QStringLiteral("\r\n")), 1);
  // Two separator frames share the object name Line1, so findChildren rather than findChild is
  // needed to count them.
  EXPECT_EQ(about.findChildren<QFrame*>(QStringLiteral("Line1")).size(), 2);
  EXPECT_EQ(AboutChild<QPushButton>(about, "cmdOK")->text(), "OK");
  EXPECT_TRUE(AboutChild<QPushButton>(about, "cmdOK")->isDefault());
  EXPECT_EQ(AboutChild<QPushButton>(about, "cmdSysInfo")->text(), "&System Info...");
}

TEST_F(frmAboutTest, HelpAboutShowsTheSplashArtwork) {
  frmMain main;
  const QImage artwork = SplashPicture().toImage();
  ASSERT_FALSE(artwork.isNull());
  QImage held;
  QImage shown;
  // The handler reads the box's picture and a rendering of the whole box while it is on screen,
  // then closes it with Escape.
  ScriptedUser user{{"frmAbout", [&](QDialog& d) {
                       held = static_cast<frmAbout&>(d).picture().toImage();
                       shown = d.grab().toImage();
                       QTest::keyClick(&d, Qt::Key_Escape);
                       return d.result();
                     }}};
  main.findChild<QAction*>(QStringLiteral("mnuHAbout"))->trigger();
  // Triggering the Help menu's About action must lead to exactly one scripted dialog.
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(held, artwork);
  // The box's background is the artwork: its corner shows the artwork's corner colour (as
  // near as the scaling to the box's size leaves it).
  ASSERT_FALSE(shown.isNull());
  // The summed difference of the three channels may be at most 6; for example, a red, green and
  // blue that are each off by 2 still pass.
  const QColor corner = shown.pixelColor(1, 1);
  const QColor expected = artwork.pixelColor(0, 0);
  EXPECT_LE(std::abs(corner.red() - expected.red()) + std::abs(corner.green() - expected.green()) +
                std::abs(corner.blue() - expected.blue()),
            6)
      << corner.name().toStdString() << " " << expected.name().toStdString();
}

TEST_F(frmAboutTest, EnterAndEscapeCloseTheBox) {
  // Each key gets a fresh box and user, so a box closed by Return cannot affect the Escape case.
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
    SCOPED_TRACE(key);
    frmAbout about;
    bool closed = false;
    ScriptedUser user{{"frmAbout", [&](QDialog& d) {
                         QTest::keyClick(&d, key);
                         // Visibility is read inside the handler, right after the key, while the
                         // dialog can still be inspected.
                         closed = !d.isVisible();
                         return d.result();
                       }}};
    UI().ExecDialog(about);
    EXPECT_TRUE(closed);
  }
}

TEST_F(frmAboutTest, SystemInfoWithoutAToolShowsTheMessageAndStaysOpen) {
  struct Case {
    const char* name;
    const char* key;  // empty: nothing registered
    const char* value;
    std::string data;
  };
  // The folder exists but holds no tool, so the registered-folder case fails because the file is
  // missing, not because the folder is.
  std::filesystem::create_directories(temp / "tools");
  const Case cases[] = {
      {"nothing registered", "", "", ""},
      {"folder without the tool", "SOFTWARE\\Microsoft\\Shared Tools Location", "MSINFO",
       (temp / "tools").string()},
      {"path that does not start", "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH",
       (temp / "tools" / "missing").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The registry is written only for cases with a key, so the first case runs with nothing
    // registered.
    if (*c.key) SetRegValue(HKEY_LOCAL_MACHINE, c.key, c.value, c.data);
    MessageSeen seen;
    frmAbout about;
    ScriptedUser user{{"frmAbout",
                       [&](QDialog& d) {
                         // From OK, Tab reaches System Info and Space presses it.
                         QTest::keyClick(d.focusWidget(), Qt::Key_Tab);
                         EXPECT_EQ(d.focusWidget()->objectName(), "cmdSysInfo");
                         QTest::keyClick(d.focusWidget(), Qt::Key_Space);
                         // The About box must stay open after the message is closed; the handler
                         // itself returns Accepted to end the dialog.
                         EXPECT_TRUE(d.isVisible());
                         return QDialog::Accepted;
                       }},
                      {"frmMessage", seen.driver()}};
    UI().ExecDialog(about);
    EXPECT_EQ(seen.text, kUnavailable);
    EXPECT_EQ(seen.caption, "TarnwickDT");
    // The value is reset to empty so that the next case sees only its own registration.
    if (*c.key) SetRegValue(HKEY_LOCAL_MACHINE, c.key, c.value, "");
  }
}

TEST_F(frmAboutTest, SystemInfoStartsARegisteredTool) {
  // A tool found in the registered folder, its name in another case.
  std::filesystem::create_directories(temp / "tools");
  auto tool = temp / "tools" / "msinfo32.exe";
  // A small shell script with owner-only permissions is enough for the start to succeed.
  std::ofstream(tool) << "#!/bin/sh\nexit 0\n";
  std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
  SetRegValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools Location", "MSINFO",
              (temp / "tools").string());
  std::string path;
  // GetKeyValue returns true and fills path with the registered folder.
  EXPECT_TRUE(frmAbout::GetKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools Location",
                                    "MSINFO", path));
  EXPECT_EQ(path, (temp / "tools").string());
  // For a value that is not set, GetKeyValue returns false and leaves path empty.
  EXPECT_FALSE(frmAbout::GetKeyValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO",
                                     "PATH", path));
  EXPECT_EQ(path, "");

  frmAbout about;
  // A user with no answers records everything shown; a size of zero proves no message form opened.
  ScriptedUser user;  // no message form may open
  about.StartSysInfo();
  EXPECT_EQ(user.size(), 0u);
  // The full path of the tool comes first and needs no folder.
  SetRegValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools Location", "MSINFO", "");
  SetRegValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH", tool.string());
  about.StartSysInfo();
  EXPECT_EQ(user.size(), 0u);
  SetRegValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO", "PATH", "");
}

TEST(ShowMessageTest, ShowsEveryLineAndReturnsAfterEnter) {
  MessageSeen seen;
  bool returned = false;
  {
    // The check on returned proves that ShowMessage is still blocked while the form is up.
    ScriptedUser user{{"frmMessage", [&](QDialog& d) {
                         EXPECT_FALSE(returned);
                         return seen.driver()(d);
                       }}};
    // Newlines and angle brackets must reach the label unchanged (checked below), so the text is
    // not treated as markup.
    ShowMessage(QStringLiteral("First line\nSecond line\nThird <line>"));
    returned = true;
    ASSERT_EQ(user.size(), 1u);
    EXPECT_EQ(user.shown(0).kind, ScriptedUser::Kind::Dialog);
  }
  // Checked after the inner scope, once the user is gone, so only what the handler recorded is
  // compared.
  EXPECT_EQ(seen.text, "First line\nSecond line\nThird <line>");
  EXPECT_EQ(seen.caption, "TarnwickDT");
}

TEST(ShowMessageTest, EnterPressesOk) {
  frmMessage form;
  int result = -1;
  bool closed = false;
  ScriptedUser user{{"frmMessage", [&](QDialog& d) {
                       auto* ok = d.findChild<QPushButton*>(QStringLiteral("btnOK"));
                       EXPECT_TRUE(ok && ok->isDefault());
                       EXPECT_EQ(ok ? ok->text() : QString(), "OK");
                       // Key_Enter is the keypad key, as distinct from Return, which the other
                       // tests use.
                       QTest::keyClick(&d, Qt::Key_Enter);
                       closed = !d.isVisible();
                       result = d.result();
                       return result;
                     }}};
  form.Display(QStringLiteral("Done"));
  EXPECT_TRUE(closed);
  EXPECT_EQ(result, QDialog::Accepted);
}

}  // namespace
}  // namespace tw::test
