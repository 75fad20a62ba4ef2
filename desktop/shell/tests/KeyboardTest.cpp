// The keys every screen shares: Enter from either key as the move to the next field, and the
// access keys the screens take clear of the menu bar's.
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <initializer_list>

#include "desktop/shell/AccessKeys.h"
#include "desktop/shell/EnterAsTab.h"
#include "testsupport/FocusWalk.h"
#include "testsupport/KeyTyping.h"
#include "ui/QuestionGuard.h"

namespace tw::test {
namespace {

TEST(EnterAsTab, EnterIsReturnOrTheKeypadsEnterWithNoOtherModifier) {
  const struct {
    const char* name;
    QEvent::Type type;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool enter;
  } cases[] = {
      {"Return", QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, true},
      {"keypad Enter", QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier, true},
      {"Enter without the keypad flag", QEvent::KeyPress, Qt::Key_Enter, Qt::NoModifier, true},
      {"Shift+Return", QEvent::KeyPress, Qt::Key_Return, Qt::ShiftModifier, false},
      {"Ctrl+keypad Enter", QEvent::KeyPress, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, false},
      {"Return released", QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, false},
      {"Tab", QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, false},
      {"keypad 5", QEvent::KeyPress, Qt::Key_5, Qt::KeypadModifier, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QKeyEvent event(c.type, c.key, c.modifiers);
    EXPECT_EQ(IsEnterPress(&event), c.enter);
  }
}

// A form of three boxes and a list whose Enter opens, then a check box and a button: both
// Enter keys move along the boxes, open on the list, move on from the check box and press the
// button, as Tab moves, a double click opens and a click presses.
class EnterForm : public QWidget {
 public:
  EnterForm() {
    auto* box = new QVBoxLayout(this);
    for (const char* name : {"cFirst", "cSecond", "lvList"}) {
      auto* field = new QLineEdit(this);
      field->setObjectName(QLatin1String(name));
      field->installEventFilter(this);
      box->addWidget(field);
    }
    list = findChild<QLineEdit*>(QStringLiteral("lvList"));
    check = new QCheckBox(QStringLiteral("Check"), this);
    check->setObjectName(QStringLiteral("chkCheck"));
    button = new QPushButton(QStringLiteral("Go"), this);
    button->setObjectName(QStringLiteral("btnGo"));
    for (QWidget* w : std::initializer_list<QWidget*>{check, button}) {
      w->installEventFilter(this);
      box->addWidget(w);
    }
    QObject::connect(button, &QPushButton::clicked, [this] { ++pressed; });
  }
  QLineEdit* list = nullptr;
  QCheckBox* check = nullptr;
  QPushButton* button = nullptr;
  int opened = 0;
  int pressed = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (OpenOrMoveOnAtEnter(watched, event, list, [this] { ++opened; })) return true;
    return QWidget::eventFilter(watched, event);
  }
};

TEST(EnterAsTab, BothEnterKeysMoveOnAndOpenOnTheList) {
  for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
    SCOPED_TRACE(key);
    EnterForm form;
    form.show();
    EXPECT_EQ(EnterWalk(form.findChild<QLineEdit*>(QStringLiteral("cFirst")), 3, key),
              (QStringList{"cSecond", "lvList", "lvList"}));
    EXPECT_EQ(form.opened, 1);
    EXPECT_EQ(EnterWalk(form.check, 3, key), (QStringList{"btnGo", "btnGo", "btnGo"}));
    EXPECT_FALSE(form.check->isChecked());
    EXPECT_EQ(form.pressed, 2);
  }
}

// A dialog whose buttons are none of them its default: with the program's filter, Enter on
// the focused one presses that one, and in a box it does what the box does.
TEST(EnterAsTab, EnterPressesTheFocusedButtonOfEveryWindow) {
  QObject owner;
  PressButtonsAtEnter(owner);
  for (int key : {int(Qt::Key_Return), int(Qt::Key_Enter)}) {
    SCOPED_TRACE(key);
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* box = new QLineEdit(&dialog);
    QStringList pressed;
    for (const char* name : {"btnBegin", "btnClose"}) {
      auto* button = new QPushButton(QLatin1String(name), &dialog);
      button->setObjectName(QLatin1String(name));
      button->setAutoDefault(false);
      layout->addWidget(button);
      QObject::connect(button, &QPushButton::clicked, [&pressed, name] { pressed << QLatin1String(name); });
    }
    layout->addWidget(box);
    dialog.show();
    // A dialog is a question to the rule for questions: the clerk's Enter comes once it is read.
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QuestionHearsKeys(&dialog); }, 10000));
    EnterWalk(dialog.findChild<QPushButton*>(QStringLiteral("btnClose")), 1, key);
    EnterWalk(dialog.findChild<QPushButton*>(QStringLiteral("btnBegin")), 1, key);
    EXPECT_EQ(pressed, (QStringList{"btnClose", "btnBegin"}));
    EnterWalk(box, 1, key);
    EXPECT_EQ(pressed.size(), 2);
    EXPECT_TRUE(dialog.isVisible());
  }
}

// A screen that hears the keys of every widget it holds, its popups included (a combo's
// list, a completer's list, a drop-down button's menu), as a screen that installs its filter
// on all its children does, beside the program's filter for the focused button.
class PopupForm : public QWidget {
 public:
  PopupForm() {
    auto* layout = new QVBoxLayout(this);
    combo = new QComboBox(this);
    combo->setObjectName(QStringLiteral("cboChoice"));
    combo->addItems({QStringLiteral("First"), QStringLiteral("Second"), QStringLiteral("Third")});
    box = new QLineEdit(this);
    box->setObjectName(QStringLiteral("cTyped"));
    auto* completer = new QCompleter(QStringList{QStringLiteral("ADAMS"), QStringLiteral("ALLEN")}, box);
    box->setCompleter(completer);
    menuButton = new QToolButton(this);
    menuButton->setObjectName(QStringLiteral("btnMenu"));
    menuButton->setFocusPolicy(Qt::TabFocus);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(menuButton);
    QObject::connect(menu->addAction(QStringLiteral("Print &All")), &QAction::triggered, [this] { ++chosen; });
    menuButton->setMenu(menu);
    next = new QPushButton(QStringLiteral("Go"), this);
    next->setObjectName(QStringLiteral("btnGo"));
    QObject::connect(next, &QPushButton::clicked, [this] { ++pressed; });
    for (QWidget* w : std::initializer_list<QWidget*>{combo, box, menuButton, next}) layout->addWidget(w);
    // The popups exist before the filter goes on, as a form's menus do.
    combo->view();
    completer->popup();
    for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
  }
  QComboBox* combo = nullptr;
  QLineEdit* box = nullptr;
  QToolButton* menuButton = nullptr;
  QPushButton* next = nullptr;
  int chosen = 0;
  int pressed = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (OpenOrMoveOnAtEnter(watched, event, nullptr, {})) return true;
    return QWidget::eventFilter(watched, event);
  }
};

// Enter in an open popup is the popup's, as Qt has it: a list chooses its highlighted entry
// and closes, a completer completes, a menu highlights its first entry and then chooses it.
// The keyboard stays where it was, and no button of the screen is pressed.
TEST(EnterAsTab, EnterInAnOpenPopupIsThePopups) {
  QObject owner;
  PressButtonsAtEnter(owner);
  PopupForm form;
  form.show();
  ActivateForKeys(&form);

  form.combo->setFocus();
  form.combo->showPopup();
  ASSERT_NE(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(PressKeys(QStringLiteral("Down, Enter")), QStringList());
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(form.combo->currentText().toStdString(), "Second");
  EXPECT_EQ(FocusName().toStdString(), "cboChoice");

  form.box->setFocus();
  TypeText(QStringLiteral("AL"));
  ASSERT_NE(QApplication::activePopupWidget(), nullptr) << "the completer shows its list";
  EXPECT_EQ(PressKeys(QStringLiteral("Down, Enter")), QStringList());
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(form.box->text().toStdString(), "ALLEN");
  EXPECT_EQ(FocusName().toStdString(), "cTyped");

  // The menu runs a loop of its own: the keys go in once it shows.
  form.menuButton->setFocus();
  QStringList inMenu;
  QTimer::singleShot(0, qApp, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    PressKey(QStringLiteral("Enter"));
    inMenu << (menu->isVisible() ? QStringLiteral("open") : QStringLiteral("closed"))
           << (menu->activeAction() ? menu->activeAction()->text() : QString()) << FocusName();
    PressKey(QStringLiteral("Enter"));
    if (menu->isVisible()) menu->close();
  });
  form.menuButton->showMenu();
  QApplication::processEvents();
  EXPECT_EQ(inMenu.join(QStringLiteral(", ")).toStdString(), "open, Print &All, btnMenu");
  EXPECT_EQ(form.chosen, 1);
  EXPECT_EQ(form.pressed, 0);
  EXPECT_EQ(FocusName().toStdString(), "btnMenu");
}

TEST(AccessKeys, ACaptionTakesAFreeLetterStartingAWordFirst) {
  const struct {
    const char* caption;
    const char* taken;
    const char* keyed;
    const char* takenAfter;
  } cases[] = {
      {"Lookup Citation", "KAERMPH", "&Lookup Citation", "KAERMPHL"},
      {"Enter New Citation", "KAERMPHL", "Enter &New Citation", "KAERMPHLN"},
      {"Officer/Users", "DAO", "Officer/&Users", "DAOU"},
      {"Plate", "KAERMPHLNC", "Pla&te", "KAERMPHLNCT"},
      {"Docket", "PESOCFH", "&Docket", "PESOCFHD"},
      {"Calendar", "PESOCFH", "C&alendar", "PESOCFHA"},
      {"ABC", "ABC", "ABC", "ABC"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    QString taken = QString::fromLatin1(c.taken);
    EXPECT_EQ(WithAccessKey(QString::fromLatin1(c.caption), taken), QString::fromLatin1(c.keyed));
    EXPECT_EQ(taken, QString::fromLatin1(c.takenAfter));
  }
  EXPECT_EQ(AccessLetter(SearchCaption()), "A");
  EXPECT_FALSE(QString::fromLatin1(kMenuBarLetters).contains(AccessLetter(SearchCaption())));
}

// The docket's entry answers to D whatever the agency calls its docket.
TEST(AccessKeys, AFixedLetterMarksTheCaptionOrFollowsIt) {
  const struct {
    const char* caption;
    const char* keyed;
  } cases[] = {
      {"Docket", "&Docket"},
      {"Calendar", "Calen&dar"},
      {"Court Dates", "Court &Dates"},
      {"Hearing", "Hearing (&D)"},
      {"Roll", "Roll (&D)"},
      {"Court", "Court (&D)"},
      {"Hearings & Dates", "Hearings && &Dates"},
      {"", "&D"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    const QString keyed = WithFixedAccessKey(QString::fromLatin1(c.caption), QLatin1Char(kDocketLetter));
    EXPECT_EQ(keyed, QString::fromLatin1(c.keyed));
    EXPECT_EQ(AccessLetter(keyed), "D");
  }
}

}  // namespace
}  // namespace tw::test
