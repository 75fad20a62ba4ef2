// The shell's forms in the 18-point font: every control grows with the font, none is
// smaller than its text needs and none is cut off by the panel or form that holds it. The
// login and the connection dialog take the clerk's chosen font as the program gives it to
// them; the other forms are shown in an 18-point font of their own.
#include <functional>
#include <memory>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "desktop/shell/ModeManager.h"
#include "desktop/shell/PasswordStore.h"
#include "desktop/shell/core/tests/ShellCoreEnvironment.h"
#include "desktop/shell/frmAbout.h"
#include "desktop/shell/frmDBConnect.h"
#include "desktop/shell/frmLogin.h"
#include "desktop/shell/frmMain.h"
#include "desktop/shell/frmMessage.h"
#include "desktop/shell/frmPrintAssign.h"
#include "desktop/shell/frmSplash.h"
#include "testsupport/ScriptedUser.h"

namespace tw::test {
namespace {

constexpr double kLargeFont = 18;

// Checks every label, button, text box and list of `form`: at least as large as its text
// needs in its font, and wholly inside each widget around it up to the form.
void ExpectNothingClipped(const QWidget& form) {
  int checked = 0;
  for (QWidget* control : form.findChildren<QWidget*>()) {
    if (!control->isVisibleTo(&form)) continue;
    auto* label = qobject_cast<QLabel*>(control);
    if (!label && !qobject_cast<QAbstractButton*>(control) && !qobject_cast<QLineEdit*>(control) &&
        !qobject_cast<QComboBox*>(control))
      continue;
    SCOPED_TRACE(control->objectName().toStdString());
    ++checked;
    EXPECT_GE(control->font().pointSizeF(), kLargeFont);
    const QSize need = label && label->wordWrap() ? QSize(0, label->heightForWidth(label->width()))
                                                 : control->minimumSizeHint();
    EXPECT_GE(control->width(), need.width());
    EXPECT_GE(control->height(), need.height());
    for (const QWidget* part = control; part != &form; part = part->parentWidget()) {
      EXPECT_TRUE(part->parentWidget()->rect().contains(part->geometry()))
          << part->objectName().toStdString() << " lies outside " << part->parentWidget()->objectName().toStdString();
    }
  }
  EXPECT_GE(checked, 2);
}

class FormFontTest : public ShellCoreEnvironment {
 protected:
  FormFontTest() {
    previousStore_ = SetPasswordStore(&passwords);
    Globals().NewFont = FontPreference{"DejaVu Sans", kLargeFont};
  }
  ~FormFontTest() override { SetPasswordStore(previousStore_); }

  // Shows `dialog` in an 18-point font through the scripted user and checks it while shown.
  static void CheckShown(QDialog& dialog, const std::function<void()>& show) {
    ScriptedUser user{{dialog.objectName().toStdString(), [](QDialog& shown) {
                         QApplication::processEvents();
                         ExpectNothingClipped(shown);
                         return int{QDialog::Rejected};
                       }}};
    show();
  }

  MemoryPasswordStore passwords;

 private:
  PasswordStore* previousStore_ = nullptr;
};

TEST_F(FormFontTest, TheLoginGrowsWithTheChosenFont) {
  frmMain main;
  main.resize(1024, 700);
  auto* login = new frmLogin();
  Modes().AddModeForm(1, login);
  main.show();
  ASSERT_TRUE(ChangeMode(1));
  QApplication::processEvents();
  ExpectNothingClipped(*login);
  // The panel stays in the middle of the screen.
  const QWidget* panel = login->findChild<QWidget*>(QStringLiteral("picCenter"));
  EXPECT_LE((panel->geometry().center() - login->rect().center()).manhattanLength(), 2);
}

TEST_F(FormFontTest, TheConnectionDialogGrowsWithTheChosenFont) {
  frmDBConnect dialog;
  CheckShown(dialog, [&] { dialog.Display(); });
}

TEST_F(FormFontTest, TheOtherFormsGrowWithTheirFont) {
  const QFont large(QStringLiteral("DejaVu Sans"), kLargeFont);
  {
    frmAbout about;
    about.setFont(large);
    CheckShown(about, [&] { UI().ExecDialog(about); });
  }
  {
    frmMessage message;
    message.setFont(large);
    CheckShown(message, [&] { message.Display(QStringLiteral("System Information Is Unavailable At This Time")); });
  }
  {
    frmPrintAssign assign;
    assign.setFont(large);
    assign.LoadReports({QStringLiteral("REPORT;Reports"), QStringLiteral("RECEIPT;Receipts")});
    CheckShown(assign, [&] { UI().ExecDialog(assign); });
  }
  {
    frmSplash splash;
    splash.setFont(large);
    splash.show();
    QApplication::processEvents();
    ExpectNothingClipped(splash);
  }
}

}  // namespace
}  // namespace tw::test
