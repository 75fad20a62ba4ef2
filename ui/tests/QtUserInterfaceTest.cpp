// The Qt user interface: message boxes as the style bits ask, real boxes and the calendar
// answering what was clicked, and simulated Tab moving the focus.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QApplication>
#include <QCalendarWidget>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "ui/CalendarDialog.h"
#include "ui/QtUserInterface.h"
#include "ui/QuestionGuard.h"

namespace tw {
namespace {

// Once the modal loop runs and the visible top-level widget of type W named `name` (any name
// when empty) would hear a clerk's key (a question hears none until it has been seen a while),
// hands it to `act`, which must close it. Gives up after ten seconds, closing what is open.
template <typename W>
void WhenShown(std::function<void(W*)> act, const QString& name = {}) {
  // The timer has no parent and must outlive this call, because it fires inside the modal loop
  // that the caller enters next. It removes itself with deleteLater once it acts or gives up.
  auto* poll = new QTimer;
  // The elapsed timer is shared with the lambda so each copy sees one start. The ten-second limit
  // counts from when WhenShown is called, not from when the dialog appears.
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  // Polls every 5 ms until a matching dialog shows.
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, [poll, clock, act, name] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* found = qobject_cast<W*>(widget);
      if (found && found->isVisible() && (name.isEmpty() || found->objectName() == name)) {
        // A match that QuestionHearsKeys still rejects is left alone, and the poll retries. After
        // ten seconds the match is handed to act anyway, so act can still close it.
        if (!QuestionHearsKeys(found) && clock->elapsed() < 10000) return;
        // The timer is stopped before act runs, so no later timeout hands the same dialog to act a
        // second time.
        poll->stop();
        poll->deleteLater();
        act(found);
        return;
      }
    }
    // No matching visible widget yet, so the timer keeps polling until the limit.
    if (clock->elapsed() < 10000) return;
    poll->stop();
    poll->deleteLater();
    ADD_FAILURE() << "no dialog was shown";
    // Rejecting the active modal dialog ends the loop the test is blocked in. The test then fails
    // instead of hanging.
    if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) modal->reject();
  });
  poll->start();
}

TEST(QtUserInterface, StyleBitsChooseButtonsIconAndDefaultButton) {
  using B = QMessageBox;
  // Each style ORs a button set, an icon and a default-button bit. A default bit naming a button
  // the set lacks falls back to the first button: for example, vbOKOnly with vbDefaultButton2
  // still defaults to Ok.
  struct Case {
    const char* name;
    int32_t style;
    QMessageBox::StandardButtons buttons;
    QMessageBox::Icon icon;
    QMessageBox::StandardButton defaultButton;
  } cases[] = {
      {"ok only", vbOKOnly, B::Ok, B::NoIcon, B::Ok},
      {"ok only, second default", vbOKOnly | vbDefaultButton2, B::Ok, B::NoIcon, B::Ok},
      {"ok cancel", vbOKCancel | vbQuestion | vbDefaultButton2, B::Ok | B::Cancel, B::Question, B::Cancel},
      {"abort retry ignore", vbAbortRetryIgnore | vbCritical | vbDefaultButton3,
       B::Abort | B::Retry | B::Ignore, B::Critical, B::Ignore},
      {"yes no cancel", vbYesNoCancel | vbExclamation | vbDefaultButton2, B::Yes | B::No | B::Cancel,
       B::Warning, B::No},
      {"yes no", vbYesNo | vbQuestion, B::Yes | B::No, B::Question, B::Yes},
      {"retry cancel", vbRetryCancel | vbInformation | vbDefaultButton2, B::Retry | B::Cancel,
       B::Information, B::Cancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QMessageBox box;
    QtUserInterface::Setup(box, "Save changes?", c.style, "Citations");
    EXPECT_EQ(box.standardButtons(), c.buttons);
    EXPECT_EQ(box.icon(), c.icon);
    // Asserted first so the next line never passes a null default button.
    ASSERT_NE(box.defaultButton(), nullptr);
    EXPECT_EQ(box.standardButton(box.defaultButton()), c.defaultButton);
  }
}

TEST(QtUserInterface, EveryAnswerHasItsButton) {
  // Button and Answer must round-trip every answer code. Button maps an answer code to a standard
  // button, and Answer maps it back to the same code.
  for (int32_t answer : {vbOK, vbCancel, vbAbort, vbRetry, vbIgnore, vbYes, vbNo}) {
    SCOPED_TRACE(answer);
    EXPECT_NE(QtUserInterface::Button(answer), QMessageBox::NoButton);
    EXPECT_EQ(QtUserInterface::Answer(QtUserInterface::Button(answer)), answer);
  }
}

TEST(QtUserInterface, PromptIsPlainTextWithLinesAndTitleDefaultsToProgram) {
  QMessageBox box;
  // The angle brackets and ampersand must stay literal under plain text, and "\r\n" must become a
  // single "\n". The empty title must fall back to the application name.
  QtUserInterface::Setup(box, "Plate <ABC> & more\r\nsecond line", vbOKOnly, "");
  EXPECT_EQ(box.textFormat(), Qt::PlainText);
  EXPECT_EQ(box.text(), "Plate <ABC> & more\nsecond line");
  EXPECT_EQ(box.windowTitle(), QCoreApplication::applicationName());
  EXPECT_EQ(box.windowTitle(), "TarnwickDT");
}

// A window manager cuts a title wider than its window ("Proble... itation"): a box with a
// short prompt is still as wide as its title needs, in the title bar's bold face.
TEST(QtUserInterface, ABoxIsWideEnoughForItsWholeTitle) {
  for (const char* title : {"Problems with Citation", "Problems with Miscellaneous Receipt Number 000123"}) {
    SCOPED_TRACE(title);
    QMessageBox box;
    QtUserInterface::Setup(box, "Ordinance is required", vbOKOnly | vbExclamation, title);
    box.show();
    // Processing events lets the shown box settle at its laid-out width before it is measured.
    QApplication::processEvents();
    QFont bold = QApplication::font();
    bold.setBold(true);
    // The box must be at least 100 pixels wider than the title's advance in bold.
    EXPECT_GT(box.width(), QFontMetrics(bold).horizontalAdvance(QString::fromUtf8(title)) + 100);
    box.hide();
  }
}

TEST(QtUserInterface, RealBoxAnswersTheButtonTheUserTakes) {
  struct Case {
    const char* name;
    int32_t style;
    std::function<void(QMessageBox*)> user;
    int32_t expected;
  } cases[] = {
      {"click No", vbYesNoCancel | vbQuestion, [](QMessageBox* b) { b->button(QMessageBox::No)->click(); },
       vbNo},
      {"Enter takes the second default", vbYesNoCancel | vbDefaultButton2,
       [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); }, vbNo},
      {"Enter takes the first default", vbOKCancel, [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Return); },
       vbOK},
      {"Escape cancels", vbYesNoCancel, [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); }, vbCancel},
      {"click Retry", vbAbortRetryIgnore | vbCritical,
       [](QMessageBox* b) { b->button(QMessageBox::Retry)->click(); }, vbRetry},
  };
  QtUserInterface qt;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString title, text;
    // The watcher is armed before MsgBox because MsgBox blocks in its modal loop. Capturing by
    // reference holds because MsgBox returns only after the lambda has closed the box.
    WhenShown<QMessageBox>([&](QMessageBox* box) {
      title = box->windowTitle();
      text = box->text();
      c.user(box);
    });
    // The answer comes from the button the lambda took. The title and text captured inside the box
    // prove MsgBox passed them through unchanged.
    EXPECT_EQ(qt.MsgBox("Save changes?", c.style, "Citations"), c.expected);
    EXPECT_EQ(title, "Citations");
    EXPECT_EQ(text, "Save changes?");
  }
}

TEST(QtUserInterface, PasswordBoxShowsDotsAndAnswersTheWord) {
  QtUserInterface qt;
  // This starts at Normal, so a dialog that never shows fails the Password check below.
  QLineEdit::EchoMode echo = QLineEdit::Normal;
  WhenShown<QInputDialog>([&](QInputDialog* dialog) {
    echo = dialog->textEchoMode();
    dialog->setTextValue("ZQ");
    dialog->accept();
  });
  EXPECT_EQ(qt.PasswordBox("Type the supervisor password.", "Change Date"), "ZQ");
  EXPECT_EQ(echo, QLineEdit::Password);
}

class CalendarPrompt : public ::testing::Test {
 protected:
  // The clock is pinned to 14 March 2026 so "today" is fixed. TearDown clears the pin with
  // nullopt.
  void SetUp() override { Clock::Set(DateSerial(2026, 3, 14)); }
  void TearDown() override { Clock::Set(std::nullopt); }
};

TEST_F(CalendarPrompt, StartsOnTheGivenDateOrOnTodayOfTheClock) {
  EXPECT_EQ(CalendarDialog(QDate(2025, 12, 31)).date(), QDate(2025, 12, 31));
  // An invalid QDate makes the dialog start on the clock's date.
  EXPECT_EQ(CalendarDialog(QDate()).date(), QDate(2026, 3, 14));
}

TEST_F(CalendarPrompt, OkAnswersTheChosenDateAndCancelNothing) {
  QtUserInterface qt;
  WhenShown<QDialog>(
      [](QDialog* dialog) {
        // The children are found by the object names CalendarDialog gives them. Those names must
        // stay in step with it.
        dialog->findChild<QCalendarWidget*>("Calendar1")->setSelectedDate(QDate(2026, 3, 16));
        dialog->findChild<QPushButton*>("btnOK")->click();
      },
      "frmDatePrompt");
  EXPECT_EQ(qt.DatePrompt(QDate(2026, 3, 14), "Close Date"), QDate(2026, 3, 16));

  // A second prompt on the same interface proves that Cancel answers nullopt rather than a date.
  WhenShown<QDialog>([](QDialog* dialog) { dialog->findChild<QPushButton*>("btnCancel")->click(); },
                     "frmDatePrompt");
  EXPECT_EQ(qt.DatePrompt(QDate(2026, 3, 14), "Close Date"), std::nullopt);
}

// The calendar answers the keys a clerk is told: it opens on its date with the focus on the
// days, Right and Left move a day, Down and Up a week, Page Down and Page Up a month, Enter
// (either) chooses the day and Esc none.
TEST_F(CalendarPrompt, KeysMoveByDayWeekAndMonthAndEnterChooses) {
  QtUserInterface qt;
  // All cases start from 14 March 2026. Down adds a week (21 March). Right, Right, Left nets one
  // day (15 March). Page Down gives 14 April and Page Up gives 14 February. Escape after Down
  // answers nothing.
  const struct {
    const char* name;
    std::vector<Qt::Key> keys;
    std::optional<QDate> answer;
  } cases[] = {
      {"Enter", {Qt::Key_Return}, QDate(2026, 3, 14)},
      {"Down, Enter", {Qt::Key_Down, Qt::Key_Return}, QDate(2026, 3, 21)},
      {"Right, Right, Left, keypad Enter", {Qt::Key_Right, Qt::Key_Right, Qt::Key_Left, Qt::Key_Enter},
       QDate(2026, 3, 15)},
      {"Down, Down, Up, Enter", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Return}, QDate(2026, 3, 21)},
      {"Page Down, Enter", {Qt::Key_PageDown, Qt::Key_Return}, QDate(2026, 4, 14)},
      {"Page Up, Enter", {Qt::Key_PageUp, Qt::Key_Return}, QDate(2026, 2, 14)},
      {"Down, Esc", {Qt::Key_Down, Qt::Key_Escape}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WhenShown<QDialog>(
        [&c](QDialog* dialog) {
          // The dialog is made active so that focusWidget reports its focus rather than another
          // window's.
          QApplication::setActiveWindow(dialog);
          auto* calendar = dialog->findChild<QCalendarWidget*>("Calendar1");
          QWidget* focus = QApplication::focusWidget();
          EXPECT_TRUE(focus && calendar->isAncestorOf(focus))
              << "the focus is on " << (focus ? focus->metaObject()->className() : "nothing");
          for (Qt::Key key : c.keys) {
            // The focus is read again for each key because a key can move it. If nothing has the
            // focus, the key goes to the dialog.
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : dialog;
            // Keypad Enter is sent as Key_Enter with the keypad modifier, as a keyboard sends it.
            QTest::keyClick(target, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
          }
          // If the keys left the dialog open, rejecting it lets DatePrompt return so the loop goes
          // on to the next case.
          if (dialog->isVisible()) {
            ADD_FAILURE() << "the keys did not close the calendar";
            dialog->reject();
          }
        },
        "frmDatePrompt");
    EXPECT_EQ(qt.DatePrompt(QDate(2026, 3, 14), "Court Date"), c.answer);
  }
}

TEST(QtUserInterface, SimulatedTabMovesTheFocusBetweenFields) {
  QWidget form;
  auto* layout = new QVBoxLayout(&form);
  auto* plate = new QLineEdit(&form);
  auto* book = new QLineEdit(&form);
  plate->setObjectName("cPlate");
  book->setObjectName("nBook");
  layout->addWidget(plate);
  layout->addWidget(book);
  form.show();
  // The form must be the active window, or setFocus and focusWidget do not track the line edits.
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));

  QtUserInterface qt;
  // Both implementations are driven over the same two fields, so each must move the real focus.
  UserInterface* uis[] = {&qt, &UI()};  // the Qt one, and the scripted one tests run under
  for (UserInterface* ui : uis) {
    // The focus is reset to plate on each pass, so each interface starts from the first field.
    // SendTab must then land on book and SendBackTab return to plate.
    plate->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), plate);
    ui->SendTab();
    EXPECT_EQ(QApplication::focusWidget(), book);
    ui->SendBackTab();
    EXPECT_EQ(QApplication::focusWidget(), plate);
  }
}

}  // namespace
}  // namespace tw
