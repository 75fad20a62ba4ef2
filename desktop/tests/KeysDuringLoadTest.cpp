// Under a window manager, the clerk's stream for an ordinance's full text typed on while the
// program loads: Alt+S, O; `COUNTY` and Enter, which choose the jurisdiction and load its list;
// and, while that list loads, the rest of the stream: `20.10.020` and Enter (the list's type-ahead
// opens it), Enter ×3 (section, sub-section, description) to the full text, `COUNTY LOT NORTH`,
// Ctrl+S.
// Every key reaches the control the key before it moved the keyboard to, never the control the
// load left: the list takes the number and opens 20.10.020, the jurisdiction keeps COUNTY, and the
// full text is stored on 20.10.020 alone.
// The load is made long by the test itself, at its start: the rest of the stream is typed on the X
// server's keyboard (xdotool, waited for) from the jurisdiction's change of entry, which the
// word's end signals before the list's load begins, so every one of those keys is typed while the
// list loads, whatever the machine's speed. Real keys through the X server, in a copy of this
// program on Xvfb with openbox; each step before types only once the control it types into takes
// keys.
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

#include "desktop/setup/SetupScreens.h"
#include "desktop/shell/ModeForm.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/frmMain.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "testsupport/ManagedDisplay.h"
#include "testsupport/ScreenTest.h"
#include "testsupport/ScriptedUser.h"
#include "testsupport/StepPlayer.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/WorkingAgency.h"
#include "ui/UserInterface.h"

namespace tw::test {
namespace {

constexpr int kStepMsecs = 30000;
constexpr int kOrdinances = 5;
// The pace. The program does nothing while these keys are typed (the load waits for
// them), so any pace gives the program the same stream.
constexpr char kKeyDelay[] = "100";

void Keys(const QStringList& keys) {
  QStringList arguments{QStringLiteral("key"), QStringLiteral("--delay"), QLatin1String(kKeyDelay)};
  arguments << keys;
  ASSERT_EQ(ManagedDisplay::Command(QStringLiteral("xdotool"), arguments).failure, "") << keys.join(u' ').toStdString();
}

void Typed(const QString& text) {
  ASSERT_EQ(ManagedDisplay::Command(QStringLiteral("xdotool"), {"type", "--delay", kKeyDelay, text}).failure, "")
      << text.toStdString();
}

WId XFocus() {
  const ManagedDisplay::Ran ran = ManagedDisplay::Command(QStringLiteral("xdotool"), {"getwindowfocus"});
  return ran.failure.empty() ? ran.output.trimmed().toULongLong() : 0;
}

QString Focus() { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); }

QMessageBox* ShownBox() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
  return nullptr;
}

class OrdinanceKeysDuringLoad : public ScreenTest {
 public:
  OrdinanceKeysDuringLoad() { AddSetupScreens(screens); }

 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
      GTEST_SKIP() << "runs on an X server with a window manager (KeysDuringLoadUnderAWindowManager starts one)";
    BuildWorkingAgency(*db());
    db()->Execute(
        "insert into config (ConfigID, ElementID, ElementType, ElementText, Descr, DeletedRecord) values "
        "(601, 2, 1, 'COUNTY', 'County', 0)");
    db()->Execute(
        "insert into ordinance (JurisdictionID, OrdinanceNo, Section, SubSection, Descr, OrdinancePrint, SetAmt, "
        "EarlyAmt, CourtAmt, FineAllocGroup, CourtAllocGroup, EffectiveDate1, DeletedRecord) values ((select UniqueID "
        "from config where ConfigID = 601 and ElementID = 2), '20.10.010', '20', '10', 'NO PARKING', '20.10.010', "
        "400000, 300000, 0, 'FINE', 'COURT', '2004-01-01', 0), ((select UniqueID from config where ConfigID = 601 "
        "and ElementID = 2), '20.10.020', '20', '10', 'NO STOPPING', '20.10.020', 400000, 300000, 0, 'FINE', "
        "'COURT', '2004-01-01', 0)");
    ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
    scripted_ = SetUserInterface(nullptr);
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main, kStepMsecs));
  }
  void TearDown() override {
    if (scripted_) SetUserInterface(scripted_);
    user.AnswerUnscripted({[](const ScriptedUser::Prompt&) { return vbNo; }, {}, {}, false});
    ScreenTest::TearDown();
  }

  // The full text stored for each of COUNTY's ordinances.
  std::string Stored() {
    auto rs = ado::Recordset::Create();
    rs->Open("select OrdinanceNo, coalesce(FullText, '') from ordinance where OrdinanceNo like '20.10.0%' order by OrdinanceNo", db(),
             ado::adOpenStatic, ado::adLockReadOnly);
    std::string stored;
    for (; !rs->Eof(); rs->MoveNext())
      stored += rs->Fields(0).Value().toText() + " [" + rs->Fields(1).Value().toText() + "]; ";
    return stored;
  }

  bool Active() const { return QApplication::activeWindow() == main; }

  bool TakesKeys(const char* name) const {
    QWidget* focus = QApplication::focusWidget();
    return main->isVisible() && main->isEnabled() && Active() && !ShownBox() && !QApplication::activeModalWidget() &&
           !QApplication::activePopupWidget() && focus && focus->objectName() == QLatin1String(name) &&
           focus->isEnabled() && focus->isVisible() && XFocus() == main->internalWinId();
  }

  QWidget* Control(const char* name) const {
    return Modes().GetModeForm(kOrdinances)->findChild<QWidget*>(QLatin1String(name));
  }

  UserInterface* scripted_ = nullptr;
};

TEST_P(OrdinanceKeysDuringLoad, DISABLED_FullTextTypedOnWhileTheListLoads) {
  auto* jurisdiction = static_cast<QComboBox*>(Control("cboJurisdiction"));
  auto* number = static_cast<QLineEdit*>(Control("cOrdinanceNo"));
  const std::string before = Stored();
  ASSERT_EQ(before, "20.10.010 []; 20.10.020 []; ");
  bool typedDuringLoad = false;
  // The word's end signals COUNTY's choice, and the list's load follows it: the rest of the stream
  // is typed from here, the program doing nothing meanwhile.
  QMetaObject::Connection during = QObject::connect(jurisdiction, &QComboBox::currentIndexChanged, [&] {
    if (typedDuringLoad || jurisdiction->currentText() != QLatin1String("COUNTY")) return;
    typedDuringLoad = true;
    Typed(QStringLiteral("20.10.020"));
    Keys({"Return", "Return", "Return", "Return"});
    Typed(QStringLiteral("COUNTY LOT NORTH"));
    Keys({"ctrl+s"});
  });
  StepPlayer player(kStepMsecs, [this] {
    return "; focus: " + Focus().toStdString() +
           (ShownBox() ? "; a box is open: " + ShownBox()->text().toStdString() : std::string()) +
           "; stored: " + Stored();
  });
  const std::string failed = player.Play({
      {"the main window has the keyboard", [this] { return Active() && XFocus() == main->internalWinId(); },
       [] { Keys({"alt+s", "o"}); }},
      {"Alt+S, O opens the ordinances on the jurisdiction",
       [this] { return Modes().CurrentMode() == kOrdinances && TakesKeys("cboJurisdiction"); },
       [] {
         Typed(QStringLiteral("COUNTY"));
         Keys({"Return"});
       }},
      // Whatever the keys did, the stream ends in a save, or in a box that stops it.
      {"the stream is typed and a full text stored",
       [&] { return typedDuringLoad && (Stored() != before || ShownBox()); }, {}},
  });
  QObject::disconnect(during);
  EXPECT_EQ(failed, "");
  EXPECT_TRUE(typedDuringLoad) << "COUNTY's choice was never signalled";
  EXPECT_EQ(Stored(), "20.10.010 []; 20.10.020 [COUNTY LOT NORTH]; ") << "what is stored";
  EXPECT_EQ(jurisdiction->currentText().toStdString(), "COUNTY") << "the jurisdiction shown";
  EXPECT_EQ(number->text().toStdString(), "20.10.020") << "the ordinance open";
  EXPECT_EQ(ShownBox(), nullptr) << ShownBox()->text().toStdString();
}

TARNWICK_SCREEN_BACKENDS(OrdinanceKeysDuringLoad);

// The case above in a copy of this program on Xvfb with openbox, on each backend. Skipped only
// where those programs or xdotool are missing (scripts/install-deps installs them).
class KeysDuringLoadUnderAWindowManager : public ::testing::TestWithParam<ado::Backend> {};

TEST_P(KeysDuringLoadUnderAWindowManager, ReachWhereTheLoadMovedTheKeyboard) {
  if (const std::string missing = ManagedDisplay::Missing({"xdotool"}); !missing.empty()) GTEST_SKIP() << missing;
  ManagedDisplay desktop;
  std::string failure;
  ASSERT_TRUE(desktop.Start(&failure)) << failure;
  const ManagedDisplay::Run copy =
      desktop.RunTests(QStringLiteral("OrdinanceKeysDuringLoad.DISABLED_FullTextTypedOnWhileTheListLoads/%1")
                           .arg(QString::fromStdString(TestDatabase::Name(GetParam()))));
  EXPECT_TRUE(copy.PassedOne()) << copy.output;
}

INSTANTIATE_TEST_SUITE_P(, KeysDuringLoadUnderAWindowManager, ::testing::ValuesIn(TestDatabase::Backends()),
                         [](const ::testing::TestParamInfo<ado::Backend>& info) { return TestDatabase::Name(info.param); });

}  // namespace
}  // namespace tw::test
