// The menu bar the program builds for an agency's term for the docket, against every mode's
// screen: no screen's button, check box or label answers to a letter of the bar, and in the
// citation lookup Alt+A searches while Alt+D opens the docket list. On every screen, Alt and a
// letter that no control answers types nothing into the screen's first box.
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTabBar>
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

// The first box of `screen` that Tab reaches and a clerk can type into (not a drop-down's nor a
// spin box's own); nullptr when the screen has none.
QLineEdit* FirstTextBox(QWidget* screen) {
  QWidget* at = screen;
  for (int left = 10000; left > 0; --left) {
    at = at->nextInFocusChain();
    if (!at || at == screen) break;
    auto* box = qobject_cast<QLineEdit*>(at);
    if (!box || !screen->isAncestorOf(box) || !box->isVisible() || !box->isEnabled() || box->isReadOnly()) continue;
    if (qobject_cast<QComboBox*>(box->parentWidget()) || qobject_cast<QAbstractSpinBox*>(box->parentWidget())) continue;
    if ((box->focusPolicy() & Qt::TabFocus) == 0) continue;
    return box;
  }
  return nullptr;
}

// The letters that something in `window` answers with Alt: the menu bar's, the access keys of
// the controls that are shown and on (buttons, labels of a box, frames, tabs), and the window's
// shortcuts of Alt and a letter that are on.
QString AnsweredLetters(QWidget* window, QWidget* screen) {
  QString letters = MenuBarLetters(window).join(QString());
  for (QWidget* widget : screen->findChildren<QWidget*>()) {
    if (!widget->isVisible() || !widget->isEnabled()) continue;
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) letters += AccessLetter(button->text());
    else if (auto* label = qobject_cast<QLabel*>(widget); label && label->buddy()) letters += AccessLetter(label->text());
    else if (auto* frame = qobject_cast<QGroupBox*>(widget)) letters += AccessLetter(frame->title());
    else if (auto* tabs = qobject_cast<QTabBar*>(widget))
      for (int i = 0; i < tabs->count(); ++i) letters += AccessLetter(tabs->tabText(i));
  }
  const auto withAlt = [&letters](const QKeySequence& keys) {
    if (keys.isEmpty()) return;
    const QKeyCombination key = keys[0];
    if (key.keyboardModifiers() & Qt::AltModifier) letters += QChar(key.key()).toUpper();
  };
  for (QShortcut* shortcut : window->findChildren<QShortcut*>())
    if (shortcut->isEnabled()) withAlt(shortcut->key());
  for (QAction* action : window->findChildren<QAction*>())
    if (action->isEnabled()) withAlt(action->shortcut());
  return letters;
}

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

// Every screen's first box, given Alt and each letter that nothing on the screen or the menu
// bar answers, keeps its text and the keyboard: no letter is typed, no screen changes, nothing
// is asked.
TEST_P(MenuBarAccessKeysTest, AnAltLetterNoControlAnswersTypesNothingOnAnyScreen) {
  // An agency and a jurisdiction, whose officers and ordinances the setup screens list.
  for (const int32_t list : {eCfgAgency, eCfgJurisdiction})
    db()->Execute("insert into config (ConfigID, ElementID, ElementText, Descr, ElementType, DeletedRecord) values (" +
                  std::to_string(list) + ", 1, 'CITY', 'City', 1, 0)");
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  std::vector<int32_t> screensWithABox;
  for (int32_t mode : {5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    const Variant data = mode == 13 || mode == 14 ? Variant::Array({Variant(int32_t{0}), Variant(int32_t{0})})
                         : mode == 6         ? Variant(int32_t{eCfgCashDrawer})
                                             : Variant();
    ChangeMode(mode, data);
    QApplication::processEvents();
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    ASSERT_EQ(Modes().CurrentMode(), mode);
    QWidget* screen = Modes().GetModeForm(mode);
    ActivateForKeys(main);
    // A screen whose boxes show only for a record shows them for a new one, in the first entry
    // of its first list.
    if (!FirstTextBox(screen)) {
      // What the choice or New asks first (a docket's court date) is cancelled.
      user.AnswerUnscripted({{}, {}, [](const ScriptedUser::Prompt&) { return true; }});
      for (QComboBox* list : screen->findChildren<QComboBox*>()) {
        if (!list->isVisible() || !list->isEnabled()) continue;
        int entry = 0;
        while (entry < list->count() && list->itemText(entry).startsWith(u'<')) ++entry;
        if (entry == list->count()) continue;
        list->setCurrentIndex(entry);
        emit list->activated(entry);
        break;
      }
      QApplication::processEvents();
      auto* newRecord = main->findChild<QAction*>(QStringLiteral("mnuEditNew"));
      if (newRecord && newRecord->isEnabled()) newRecord->trigger();
      QApplication::processEvents();
      user.FailUnscripted();
    }
    if (QLineEdit* box = FirstTextBox(screen)) {
      screensWithABox.push_back(mode);
      SCOPED_TRACE(box->objectName().toStdString());
      box->setFocus(Qt::TabFocusReason);
      EXPECT_EQ(QApplication::focusWidget(), box);
      const QString answered = AnsweredLetters(main, screen);
      const QString before = box->text();
      const size_t asked = user.size();
      QString pressed;
      for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (answered.contains(QLatin1Char(letter))) continue;
        pressed += QLatin1Char(letter);
        QTest::keyClick(box, static_cast<Qt::Key>(letter), Qt::AltModifier);
        QApplication::processEvents();
        EXPECT_EQ(box->text().toStdString(), before.toStdString()) << "Alt+" << letter;
        EXPECT_EQ(QApplication::focusWidget(), box) << "Alt+" << letter;
      }
      EXPECT_GE(pressed.size(), 5) << "letters pressed: " << pressed.toStdString();
      EXPECT_EQ(Modes().CurrentMode(), mode);
      EXPECT_EQ(user.size(), asked);
      EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
    if (mode == 5) user.Then({"Do you wish to remove expired Ordinance from the Handhelds?", vbNo});
    // A new record left as it was opened is put away unsaved.
    user.AnswerUnscripted({[](const ScriptedUser::Prompt& prompt) {
      return (prompt.buttons == vbYesNo || prompt.buttons == vbYesNoCancel) ? vbNo : vbOK;
    }});
    ChangeMode(3);
    user.FailUnscripted();
    user.clear();
  }
  // The others have no box, or none before a record of their own is chosen (a docket, a list).
  EXPECT_EQ(screensWithABox, (std::vector<int32_t>{5, 7, 8, 10, 11, 13, 14, 15, 16, 20, 21}));
}

TEST_P(MenuBarAccessKeysTest, TheDocketCalledDocket) { CheckEveryScreenAgainstTheBar("Docket"); }
TEST_P(MenuBarAccessKeysTest, TheDocketCalledCalendar) { CheckEveryScreenAgainstTheBar("Calendar"); }
TEST_P(MenuBarAccessKeysTest, TheDocketCalledHearing) { CheckEveryScreenAgainstTheBar("Hearing"); }
TEST_P(MenuBarAccessKeysTest, TheDocketCalledRoll) { CheckEveryScreenAgainstTheBar("Roll"); }
TEST_P(MenuBarAccessKeysTest, TheDocketCalledCourt) { CheckEveryScreenAgainstTheBar("Court"); }

TARNWICK_SCREEN_BACKENDS(MenuBarAccessKeysTest);

}  // namespace
}  // namespace tw::test
