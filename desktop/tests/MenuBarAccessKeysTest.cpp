// The menu bar the program builds for an agency's term for the docket, against every mode's
// screen: no screen's button, check box or label answers to a letter of the bar, and in the
// citation lookup Alt+A searches while Alt+D opens the docket list.
#include <string>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "broker/LibraryState.h"
#include "common/Enums.h"
#include "common/MessageBox.h"
#include "desktop/shell/ModeForm.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/frmMain.h"
#include "desktop/tests/EveryScreen.h"
#include "platform/ado/Connection.h"
#include "testsupport/FocusWalk.h"
#include "testsupport/ScreenTest.h"

namespace tw::test {
namespace {

class MenuBarAccessKeysTest : public ScreenTest {
 protected:
  MenuBarAccessKeysTest() {
    AddEveryScreen(screens);
  }

  void SetUp() override {
    ScreenTest::SetUp();
    if (GetParam() != ado::Backend::SQLite) GTEST_SKIP() << "the access keys do not depend on the backend";
    // A desktop book, so that a new citation opens its screen.
    db()->Execute("insert into handheld (HandheldID, DeletedRecord) values ('Desktop', 0)");
    db()->Execute(
        "insert into book (Book, BookType, SeqFrom, SeqThru, HighestSeq, LastHandheldID, DeletedRecord) values "
        "(1, 1, 1000, 1049, 0, (select UniqueID from handheld where HandheldID = 'Desktop'), 0)");
  }

  // The agency calls its docket `term`; the program logs in and builds its menu bar, and each
  // mode's screen is held against that bar.
  void CheckEveryScreenAgainstTheBar(const std::string& term) {
    SCOPED_TRACE("docket term " + term);
    db()->Execute("delete from config where ConfigID = " + std::to_string(eCfgVernacular) +
                  " and ElementID = " + std::to_string(eVenDocket));
    db()->Execute("insert into config (ConfigID, ElementID, ElementType, ElementText, DeletedRecord) values (" +
                  std::to_string(eCfgVernacular) + ", " + std::to_string(eVenDocket) + ", 1, '" + term + "', 0)");
    // The terms as a new start of the program reads them.
    LibraryState::Current().Terms.reset();
    ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
    ASSERT_EQ(main->LookupTerm(eVenDocket).toStdString(), term);
    const QString bar = MenuBarLetters(main).join(QString());
    EXPECT_EQ(bar.size(), 8) << "every entry of the bar has its letter: " << bar.toStdString();

    for (int32_t mode : {5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}) {
      SCOPED_TRACE("mode " + std::to_string(mode));
      const Variant data = mode == 13 || mode == 14 ? Variant::Array({Variant(int32_t{0}), Variant(int32_t{0})})
                           : mode == 6         ? Variant(int32_t{eCfgCashDrawer})
                                               : Variant();
      ChangeMode(mode, data);
      QApplication::processEvents();
      if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
      ASSERT_EQ(Modes().CurrentMode(), mode);
      EXPECT_EQ(AccessKeyClashes(Modes().GetModeForm(mode), bar).join(u'\n').toStdString(), "");
      if (mode == 5) user.Then({"Do you wish to remove expired Ordinance from the Handhelds?", vbNo});
      ChangeMode(3);
    }

    // The lookup's search keeps Alt+A; the docket list answers to its own letter.
    ASSERT_TRUE(ChangeMode(11));
    auto* owner = Modes().GetModeForm(11)->findChild<QLineEdit*>(QStringLiteral("cOwner"));
    ASSERT_NE(owner, nullptr);
    ActivateForKeys(main);
    owner->setFocus();
    QTest::keyClicks(owner, QStringLiteral("NOBODY"));
    user.Then({"No Citation matches all of the specified search criteria.", vbOK});
    const size_t asked = user.size();
    QTest::keyClick(owner, Qt::Key_A, Qt::AltModifier);
    EXPECT_EQ(user.size(), asked + 1) << "Alt+A searches";
    EXPECT_EQ(Modes().CurrentMode(), 11);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::AltModifier);
    EXPECT_EQ(Modes().CurrentMode(), 22) << "Alt+D opens the docket list";
  }
};

TEST_P(MenuBarAccessKeysTest, TheDocketCalledDocket) { CheckEveryScreenAgainstTheBar("Docket"); }
TEST_P(MenuBarAccessKeysTest, TheDocketCalledCalendar) { CheckEveryScreenAgainstTheBar("Calendar"); }
TEST_P(MenuBarAccessKeysTest, TheDocketCalledHearing) { CheckEveryScreenAgainstTheBar("Hearing"); }
TEST_P(MenuBarAccessKeysTest, TheDocketCalledRoll) { CheckEveryScreenAgainstTheBar("Roll"); }
TEST_P(MenuBarAccessKeysTest, TheDocketCalledCourt) { CheckEveryScreenAgainstTheBar("Court"); }

TARNWICK_SCREEN_BACKENDS(MenuBarAccessKeysTest);

}  // namespace
}  // namespace tw::test
