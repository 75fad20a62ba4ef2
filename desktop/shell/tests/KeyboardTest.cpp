// The keys every screen shares: Enter from either key as the move to the next field, and the
// access keys the screens take clear of the menu bar's.
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include "desktop/shell/AccessKeys.h"
#include "desktop/shell/EnterAsTab.h"
#include "testsupport/FocusWalk.h"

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

// A form of three boxes and a list whose Enter opens: both Enter keys move along the boxes
// and open on the list, as Tab moves and a double click opens.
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
  }
  QLineEdit* list = nullptr;
  int opened = 0;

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
  }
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
