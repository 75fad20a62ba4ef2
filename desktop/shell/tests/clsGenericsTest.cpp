// The shared edit-control behaviour on real widgets: every name letter's keystroke filter
// and leave-field rule, edits reported to the form, arrow keys between fields, select-all
// on entry, header-click sorting, the sink collection and the preferred font.
#include <string>
#include <vector>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDropEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "common/Error.h"
#include "desktop/shell/ComboHelpers.h"
#include "desktop/shell/ModeForm.h"
#include "desktop/shell/TypedWord.h"
#include "desktop/shell/clsGeneric.h"
#include "desktop/shell/clsGenerics.h"
#include "desktop/shell/core/clsGlobals.h"
#include "testsupport/ScriptedUser.h"

namespace tw::test {
namespace {

// A work screen that records which controls reported an edit.
class RecordingForm : public ModeForm {
 public:
  RecordingForm() { new QVBoxLayout(this); }

  template <class W>
  W* Put(const char* name) {
    auto* control = new W(this);
    control->setObjectName(QString::fromLatin1(name));
    layout()->addWidget(control);
    return control;
  }

  // Shows the form as the active window, so focus moves as it does for a clerk.
  void Open(clsGenerics& generics) {
    generics.AddControls(this);
    show();
    activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(this));
  }

  void DataChange(QWidget* changed) override {
    changes.push_back(changed->objectName().toStdString());
  }

  std::vector<std::string> changes;
};

struct LetterCase {
  const char* name;
  const char* typed;
  const char* afterTyping;
  const char* afterLeaving;
  bool invalidDate = false;
};

// Every rule letter in one table: what the keystroke filter lets into the box, and what
// the box holds once the focus moves on.
TEST(clsGeneric, EachNameLetterFiltersKeysAndCleansUpOnLeaving) {
  const LetterCase cases[] = {
      {"cPlate", "abc-12x", "ABC-12X", "ABC-12X"},
      {"CPLATE2", "ab", "AB", "AB"},
      {"nBook", "12a3 .-", "123", "123"},
      {"mSetAmount", "5", "5", "5.00"},
      {"mSetAmount", ".5", ".5", "0.50"},
      {"mSetAmount", "1a2.5x-", "12.5", "12.50"},
      {"mSetAmount", "0.00", "0.00", ""},
      {"mSetAmount", "0", "0", ""},
      // Two points: no amount as a whole, so the clerk's text stays for correcting.
      {"mSetAmount", "5..5", "5..5", "5..5"},
      // Beyond the money range: kept as typed too.
      {"mSetAmount", "99999999", "99999999", "99999999"},
      {"dCitDate", "122523", "122523", "12/25/23"},
      {"dCitDate", "1252023", "1252023", "1/25/2023"},
      {"dCitDate", "12252023", "12252023", "12/25/2023"},
      {"dCitDate", "12/25/23x", "12/25/23", "12/25/23"},
      {"dCitDate", "1225", "1225", "1225", true},
      {"dCitDate", "13/45/2023", "13/45/2023", "13/45/2023", true},
      {"tOwnerPhone", "(555) 123-4567 x:9", "(555)123-4567:9", "(555)123-4567:9"},
      {"sRemarks", "hello. world  again x", "Hello. World  Again x", "Hello. World  Again x"},
      {"sRemarks", "ok? yes! no", "Ok? Yes! No", "Ok? Yes! No"},
      {"sRemarks", "a b", "A b", "A b"},
      {"iCitTime", "930", "930", "9:30"},
      {"iCitTime", "9", "9", "9:00"},
      {"iCitTime", "1330", "1330", "13:30"},
      {"ICITTIME", "12345", "12345", "12345"},
      {"iCitTime", "9:30", "9:30", "9:30"},
      {"iCitMinutes", "930", "930", "930"},
      {"aEmail", "a.b@c.org", "a.b@c.org", "a.b@c.org"},
      {"xNotes", "free Text 1.", "free Text 1.", "free Text 1."},
  };
  for (const LetterCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " typed \"" + c.typed + "\"");
    ScriptedUser user;
    if (c.invalidDate) user.Then({"Invalid Date", vbOK});
    RecordingForm form;
    auto* box = form.Put<QLineEdit>(c.name);
    auto* next = form.Put<QLineEdit>("xNext");
    clsGenerics generics;
    form.Open(generics);
    box->setFocus();
    QTest::keyClicks(box, QString::fromLatin1(c.typed));
    EXPECT_EQ(box->text().toStdString(), c.afterTyping);
    next->setFocus();
    EXPECT_EQ(box->text().toStdString(), c.afterLeaving);
    ASSERT_EQ(user.size(), c.invalidDate ? 1u : 0u);
    if (c.invalidDate) {
      EXPECT_EQ(user.shown(0).text, "Invalid Date");
      EXPECT_EQ(user.shown(0).title, "");
      EXPECT_EQ(user.shown(0).buttons, vbOKOnly);
      // The focus moves on all the same.
      EXPECT_TRUE(next->hasFocus());
    }
  }
}

TEST(clsGeneric, BlankDateBoxAndFreeBoxesAreLeftAsTheyAre) {
  RecordingForm form;
  auto* date = form.Put<QLineEdit>("dCitDate");
  auto* phone = form.Put<QLineEdit>("tOwnerPhone");
  auto* next = form.Put<QLineEdit>("xNext");
  clsGenerics generics;
  form.Open(generics);
  date->setText(QStringLiteral("   "));
  phone->setText(QStringLiteral("abc"));  // assigned text is never filtered
  date->setFocus();
  phone->setFocus();
  next->setFocus();
  EXPECT_EQ(date->text(), "   ");
  EXPECT_EQ(phone->text(), "abc");
}

// A box the program filled and the clerk never typed in is left as the program wrote it: a
// walk through it rewrites nothing and reports no edit. Typed in, it is cleaned up as ever.
TEST(clsGeneric, ABoxTheClerkDidNotTypeInKeepsTheProgramsText) {
  const struct {
    const char* name;
    const char* stored;
    const char* typed;  // typed at the end of the stored text; "" for none
    const char* afterLeaving;
    bool change;        // whether the owning form heard an edit
  } cases[] = {
      {"mUnitPrice", "0.00", "", "0.00", false},
      {"mUnitPrice", "5", "", "5", false},
      {"dCheckDate", "122523", "", "122523", false},
      {"iCitTime", "930", "", "930", false},
      {"mUnitPrice", "0.00", "0", "", true},
      {"mUnitPrice", "5", "0", "50.00", true},
      {"dCheckDate", "12252", "3", "12/25/23", true},
      {"iCitTime", "93", "0", "9:30", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " holding \"" + c.stored + "\", typed \"" + c.typed + "\"");
    RecordingForm form;
    auto* box = form.Put<QLineEdit>(c.name);
    auto* next = form.Put<QLineEdit>("xNext");
    clsGenerics generics;
    form.Open(generics);
    box->setText(QString::fromLatin1(c.stored));
    form.changes.clear();
    box->setFocus();
    box->end(false);
    QTest::keyClicks(box, QString::fromLatin1(c.typed));
    next->setFocus();
    box->setFocus();
    next->setFocus();
    EXPECT_EQ(box->text().toStdString(), c.afterLeaving);
    EXPECT_EQ(!form.changes.empty(), c.change);
  }
}

struct ShortcutCase {
  bool combo;          // an editable combo box, else a text box
  const char* name;
  const char* stored;  // what the program put into the box
  const char* clip;    // what the clipboard holds for Ctrl+V
  const char* pasted;  // the box's text after Ctrl+V at its end
};

// Ctrl+C, Ctrl+X and Ctrl+V do in every box what its own menu does: a paste is judged by
// the box's rules as a typed or dropped text is, whatever the letter of its name.
TEST(clsGeneric, CopyCutAndPasteKeysWorkInEveryBoxAndThePasteMeetsItsRules) {
  const ShortcutCase cases[] = {
      {false, "nBook", "12", "78", "1278"},
      {false, "nBook", "12", "7x8", "12"},
      {false, "mCashAmt", "5", "0.25", "50.25"},
      {false, "mCashAmt", "", "-50", ""},
      {false, "mCashAmt", "", "$1,000", ""},
      {false, "dCitDate", "12/25/", "2023", "12/25/2023"},
      {false, "dCitDate", "", "Dec 25", ""},
      {false, "iCitTime", "9", ":30", "9:30"},
      {false, "tOwnerPhone", "(555)", "123-4567", "(555)123-4567"},
      {false, "tOwnerPhone", "", "555 1234", ""},
      {false, "cPlate", "AB", "c-12x", "ABC-12X"},
      {false, "sRemarks", "Parked.", " on the kerb", "Parked. on the kerb"},
      {false, "xNotes", "a", ", b", "a, b"},
      {true, "cboMake", "CH", "ev", "CHEV"},
      {true, "nCount", "1", "23", "123"},
      {true, "nCount", "1", "2a", "1"},
      {true, "mFee", "", "-5", ""},
      {true, "mFee", "", "12.50", "12.50"},
      {true, "dHearing", "", "9/20/2004", "9/20/2004"},
      {true, "tPhone", "", "555-1234", "555-1234"},
  };
  for (const ShortcutCase& c : cases) {
    SCOPED_TRACE(std::string(c.combo ? "combo " : "box ") + c.name + " holding \"" + c.stored + "\" pasted \"" +
                 c.clip + "\"");
    RecordingForm form;
    QWidget* control = nullptr;
    QLineEdit* line = nullptr;
    if (c.combo) {
      auto* combo = form.Put<QComboBox>(c.name);
      combo->setEditable(true);
      control = combo;
      line = combo->lineEdit();
    } else {
      control = line = form.Put<QLineEdit>(c.name);
    }
    clsGenerics generics;
    form.Open(generics);
    line->setText(QString::fromLatin1(c.stored));
    control->setFocus();
    line->end(false);
    QApplication::clipboard()->setText(QString::fromLatin1(c.clip));
    QTest::keyClick(control, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(line->text().toStdString(), c.pasted);

    const QString held = line->text();
    line->selectAll();
    QApplication::clipboard()->clear();
    QTest::keyClick(control, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), held.toStdString()) << "Ctrl+C copies";
    EXPECT_EQ(line->text().toStdString(), held.toStdString());
    QApplication::clipboard()->clear();
    QTest::keyClick(control, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), held.toStdString()) << "Ctrl+X cuts";
    EXPECT_EQ(line->text().toStdString(), "") << "Ctrl+X cuts";
  }
}

// How text reaches a box other than key by key.
enum class Way { Keys, EditMenu, Drop };

void Put(QLineEdit* box, Way way, const QString& text) {
  switch (way) {
    case Way::Keys:
      QTest::keyClicks(box, text);
      return;
    case Way::EditMenu:  // what the box's own Paste menu item does
      QApplication::clipboard()->setText(text);
      box->paste();
      return;
    case Way::Drop: {
      QMimeData data;
      data.setText(text);
      const QPoint at(box->width() - 2, box->height() / 2);
      QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(box, &enter);
      QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(box, &move);
      QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(box, &drop);
      return;
    }
  }
}

struct PasteCase {
  const char* name;
  int max;             // the box's maxLength as the screen set it; 0 for none
  const char* stored;  // what the program put into the box
  Way way;
  const char* put;
  const char* after;
};

// A pasted or dropped text meets the rules of the box's letter and its limit as typed text
// does, while a text the program puts there is never cut or filtered.
TEST(clsGeneric, PastedDroppedAndStoredTextsMeetTheBoxRules) {
  const PasteCase cases[] = {
      {"mCashAmt", 0, "", Way::EditMenu, "-50", ""},
      {"mCashAmt", 0, "", Way::Drop, "-50", ""},
      {"mCashAmt", 0, "", Way::Keys, "-50", "50"},
      {"mCashAmt", 0, "", Way::EditMenu, "50.25", "50.25"},
      {"mCashAmt", 0, "", Way::Drop, "$1,000", ""},
      {"nBadge", 0, "12", Way::EditMenu, "A7", "12"},
      {"nBadge", 0, "12", Way::Drop, "34", "1234"},
      {"dCitDate", 0, "", Way::EditMenu, "12/25/2023", "12/25/2023"},
      {"dCitDate", 0, "", Way::EditMenu, "Dec 25", ""},
      {"tOwnerPhone", 0, "", Way::Drop, "(555)123-4567", "(555)123-4567"},
      {"tOwnerPhone", 0, "", Way::Drop, "555 1234", ""},
      {"cPlate", 0, "", Way::EditMenu, "abc-12x", "ABC-12X"},
      {"cPlate", 12, "", Way::EditMenu, "abcdefghijklm", ""},
      {"xNotes", 0, "", Way::EditMenu, "free text, 1.", "free text, 1."},
      // The limit holds for the clerk's own text only.
      {"aOwnerEmail", 5, "", Way::Keys, "abcdefg", "abcde"},
      {"aOwnerEmail", 5, "", Way::EditMenu, "abcdef", ""},
      {"aOwnerEmail", 5, "abcdefgh", Way::Keys, "z", "abcdefgh"},
      {"aOwnerEmail", 5, "abcdefgh", Way::Drop, "z", "abcdefgh"},
      // A money box takes every amount its column holds, whatever the screen asked.
      {"mSetAmount", 7, "", Way::Keys, "214748.36", "214748.36"},
      {"mSetAmount", 7, "", Way::Keys, "214748.365", "214748.36"},
      {"mSetAmount", 7, "12345.67", Way::Keys, "", "12345.67"},
      // Stored texts a key filter would not let through stay as they are.
      {"dCitDate", 10, " 9/5/2004", Way::Keys, "", " 9/5/2004"},
      {"nBook", 0, "12a", Way::Keys, "3", "12a3"},
  };
  for (const PasteCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " holding \"" + c.stored + "\" given \"" + c.put + "\"");
    RecordingForm form;
    auto* box = form.Put<QLineEdit>(c.name);
    if (c.max > 0) box->setMaxLength(c.max);
    clsGenerics generics;
    form.Open(generics);
    box->setText(QString::fromLatin1(c.stored));
    EXPECT_EQ(box->text().toStdString(), c.stored) << "a stored text shows whole";
    box->setFocus();
    box->end(false);
    Put(box, c.way, QString::fromLatin1(c.put));
    EXPECT_EQ(box->text().toStdString(), c.after);
  }
}

TEST(clsGeneric, AStoredTextLongerThanTheLimitCanBeShortenedAndTheBoxStillFinishes) {
  RecordingForm form;
  auto* mail = form.Put<QLineEdit>("aOwnerEmail");
  auto* next = form.Put<QLineEdit>("xNext");
  mail->setMaxLength(5);
  clsGenerics generics;
  form.Open(generics);
  mail->setText(QStringLiteral("abcdefgh"));
  int finished = 0;
  QObject::connect(mail, &QLineEdit::editingFinished, [&] { ++finished; });
  mail->setFocus();
  mail->end(false);
  QTest::keyClick(mail, Qt::Key_Backspace);
  EXPECT_EQ(mail->text(), "abcdefg");
  QTest::keyClick(mail, Qt::Key_X);
  EXPECT_EQ(mail->text(), "abcdefg") << "no longer than before";
  next->setFocus();
  EXPECT_EQ(finished, 1);
  // Undoing the shortening puts the stored text back.
  mail->setFocus();
  mail->undo();
  EXPECT_EQ(mail->text(), "abcdefgh");
}

TEST(clsGeneric, AMultiLineBoxKeepsItsStoredTextAndTakesTypingUpToItsLimit) {
  RecordingForm form;
  auto* remarks = form.Put<QPlainTextEdit>("sRemarks");
  auto* notes = form.Put<QTextEdit>("xNotes");
  clsGenerics generics;
  clsGeneric::SetTypingMax(remarks, 10);
  clsGeneric::SetTypingMax(notes, 4);
  form.Open(generics);
  remarks->setPlainText(QStringLiteral("Twelve chars"));
  EXPECT_EQ(remarks->toPlainText(), "Twelve chars");
  remarks->setFocus();
  remarks->moveCursor(QTextCursor::End);
  form.changes.clear();
  QTest::keyClicks(remarks, QStringLiteral("x"));
  EXPECT_EQ(remarks->toPlainText(), "Twelve chars");
  EXPECT_TRUE(form.changes.empty()) << "a refused key is no edit";
  QTest::keyClick(remarks, Qt::Key_Backspace);
  QTest::keyClick(remarks, Qt::Key_Backspace);
  QTest::keyClick(remarks, Qt::Key_Backspace);
  EXPECT_EQ(remarks->toPlainText(), "Twelve ch");
  QTest::keyClicks(remarks, QStringLiteral("xyz"));
  EXPECT_EQ(remarks->toPlainText(), "Twelve chx");
  notes->setFocus();
  QApplication::clipboard()->setText(QStringLiteral("abcdef"));
  notes->paste();
  EXPECT_EQ(notes->toPlainText(), "");
  QApplication::clipboard()->setText(QStringLiteral("abcd"));
  notes->paste();
  EXPECT_EQ(notes->toPlainText(), "abcd");
}

TEST(clsGeneric, MultiLineBoxFollowsItsLetterToo) {
  RecordingForm form;
  auto* remarks = form.Put<QPlainTextEdit>("sRemarks");
  auto* notes = form.Put<QTextEdit>("cNotes");
  clsGenerics generics;
  form.Open(generics);
  remarks->setFocus();
  QTest::keyClicks(remarks, QStringLiteral("first. second"));
  EXPECT_EQ(remarks->toPlainText(), "First. Second");
  notes->setFocus();
  QTest::keyClicks(notes, QStringLiteral("abc"));
  EXPECT_EQ(notes->toPlainText(), "ABC");
}

TEST(clsGeneric, ComboBoxesFilterByLetterAndSpaceDropsTheList) {
  RecordingForm form;
  auto* agency = form.Put<QComboBox>("cboAgency");
  agency->setEditable(true);
  auto* month = form.Put<QComboBox>("nExpMo");
  month->setEditable(true);
  auto* state = form.Put<QComboBox>("cboState");
  state->addItems({QStringLiteral("AK"), QStringLiteral("AL"), QStringLiteral("AZ")});
  clsGenerics generics;
  form.Open(generics);
  agency->setFocus();
  QTest::keyClicks(agency, QStringLiteral("abc"));
  EXPECT_EQ(agency->currentText(), "ABC");
  month->setFocus();
  QTest::keyClicks(month, QStringLiteral("1a2:"));
  EXPECT_EQ(month->currentText(), "12");
  state->setCurrentIndex(1);
  state->setFocus();
  // A blank chooses no entry of a drop-down: it drops the list and leaves the entry shown.
  QTest::keyClick(state, Qt::Key_Space);
  EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000));
  EXPECT_EQ(state->currentIndex(), 1);
  if (QWidget* popup = QApplication::activePopupWidget()) QTest::keyClick(popup, Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 5000));
  EXPECT_EQ(state->currentIndex(), 1);
  // The combo box keeps its arrows: they move through the list, the focus stays.
  QTest::keyClick(state, Qt::Key_Down);
  EXPECT_TRUE(state->hasFocus());
  EXPECT_EQ(state->currentIndex(), 2);
}

// What a clerk types into a drop-down, the entry it must show, and the text its sign says no
// entry starts with ("" for none).
struct TypedChoice {
  const char* list;
  const char* typed;  // '\b' is Backspace
  const char* chosen;
  const char* unmatched = "";
};

// Typing in a drop-down chooses what was typed, the same whether the clerk types at once or
// pauses past the keyboard interval after each blank: an entry's text before its number, a
// blank as part of the text; a text that none begins with chooses nothing: the drop-down keeps the
// entry it showed before, and says so.
TEST(clsGeneric, TypingInADropDownChoosesWhatWasTyped) {
  RecordingForm form;
  auto* ordinance = form.Put<QComboBox>("cboOrdinance");
  ComboSearchCodesToo(*ordinance);
  ordinance->addItems({QStringLiteral("EXPIRED METER - 10.12.040"), QStringLiteral("1 HOUR ZONE - 10.12.050"),
                       QStringLiteral("2 HOUR ZONE - 10.12.060"), QStringLiteral("HYDRANT - 10.16.010"),
                       QStringLiteral("RED ZONE - 10.14.010"), QStringLiteral("NO PARKING - 9.2")});
  auto* disposition = form.Put<QComboBox>("cboDisposition");
  disposition->addItems({QStringLiteral("<CHOOSE DISPOSITION>"), QStringLiteral("Innocent"),
                         QStringLiteral("Innocent by Mail"), QStringLiteral("Dismissed"),
                         QStringLiteral("Dismissed w/Court Costs"), QStringLiteral("Guilty"),
                         QStringLiteral("Guilty w/ Revised Fine"), QStringLiteral("Guilty by Mail"),
                         QStringLiteral("Liable by Default (Never Responded)"),
                         QStringLiteral("Liable by Default (Failed to Appear)"), QStringLiteral("Rescheduled")});
  auto* other = form.Put<QLineEdit>("xOther");
  clsGenerics generics;
  form.Open(generics);
  const TypedChoice cases[] = {
      {"cboOrdinance", "1", "1 HOUR ZONE - 10.12.050"},
      {"cboOrdinance", "1 ", "1 HOUR ZONE - 10.12.050"},
      {"cboOrdinance", "1 HOUR", "1 HOUR ZONE - 10.12.050"},
      {"cboOrdinance", "2 hour zone", "2 HOUR ZONE - 10.12.060"},
      {"cboOrdinance", "10.12", "EXPIRED METER - 10.12.040"},
      {"cboOrdinance", "10.12.06", "2 HOUR ZONE - 10.12.060"},
      {"cboOrdinance", "10.16", "HYDRANT - 10.16.010"},
      {"cboOrdinance", "9", "NO PARKING - 9.2"},
      {"cboOrdinance", "red zone", "RED ZONE - 10.14.010"},
      {"cboOrdinance", "HOUR", "HYDRANT - 10.16.010", "HOUR"},
      {"cboOrdinance", "1 HOURS", "HYDRANT - 10.16.010", "1 HOURS"},
      {"cboOrdinance", "XQJ", "HYDRANT - 10.16.010", "XQJ"},
      {"cboOrdinance", "EXPZ\b", "EXPIRED METER - 10.12.040"},
      {"cboOrdinance", "EXP\b\b\b", "HYDRANT - 10.16.010"},
      {"cboDisposition", "Guilty by Mail", "Guilty by Mail"},
      {"cboDisposition", "guilty ", "Guilty w/ Revised Fine"},
      {"cboDisposition", "Innocent by", "Innocent by Mail"},
      {"cboDisposition", "Dismissed w/", "Dismissed w/Court Costs"},
      {"cboDisposition", "Liable by Default (F", "Liable by Default (Failed to Appear)"},
      {"cboDisposition", "GG", "Guilty w/ Revised Fine"},
      {"cboDisposition", "Guilty by Mayl", "Dismissed", "Guilty by Mayl"},
  };
  for (const bool pauses : {false, true}) {
    for (const TypedChoice& c : cases) {
      SCOPED_TRACE(std::string(c.list) + " typed \"" + c.typed + (pauses ? "\" with pauses" : "\" at once"));
      auto* combo = form.findChild<QComboBox*>(QLatin1String(c.list));
      combo->setCurrentIndex(3);
      // The drop-down takes the keyboard afresh, as a clerk's Tab brings it there.
      other->setFocus();
      combo->setFocus();
      ASSERT_TRUE(combo->hasFocus());
      const QString typed = QString::fromLatin1(c.typed);
      if (!pauses) {
        QTest::keyClicks(combo, typed);
      } else {
        // A pause past the keyboard interval before each word after a blank.
        qsizetype from = 0;
        while (from < typed.size()) {
          const qsizetype blank = typed.indexOf(u' ', from);
          const qsizetype to = blank < 0 ? typed.size() : blank + 1;
          if (from > 0) QTest::qWait(QApplication::keyboardInputInterval() + 100);
          QTest::keyClicks(combo, typed.mid(from, to - from));
          from = to;
        }
      }
      EXPECT_EQ(combo->currentText().toStdString(), c.chosen);
      EXPECT_EQ(TypedWord::Unmatched(*combo).toStdString(), c.unmatched);
      EXPECT_TRUE(combo->hasFocus());
    }
  }
  // A keyboard's Shift, pressed on its own before a capital, is part of the typing.
  other->setFocus();
  disposition->setFocus();
  QTest::keyClicks(disposition, QStringLiteral("guilty by "));
  QTest::keyPress(disposition, Qt::Key_Shift);
  QTest::keyClick(disposition, Qt::Key_M, Qt::ShiftModifier);
  QTest::keyRelease(disposition, Qt::Key_Shift);
  QTest::keyClicks(disposition, QStringLiteral("ail"));
  EXPECT_EQ(disposition->currentText().toStdString(), "Guilty by Mail");
  // An arrow ends the text: the letters after it begin another.
  QTest::keyClick(disposition, Qt::Key_Up);
  QTest::keyClicks(disposition, QStringLiteral("Res"));
  EXPECT_EQ(disposition->currentText().toStdString(), "Rescheduled");
  // After a pause, a key with which the text would choose nothing starts a new text.
  other->setFocus();
  ordinance->setFocus();
  QTest::keyClicks(ordinance, QStringLiteral("EXP"));
  QTest::qWait(QApplication::keyboardInputInterval() + 100);
  QTest::keyClicks(ordinance, QStringLiteral("HYD"));
  EXPECT_EQ(ordinance->currentText().toStdString(), "HYDRANT - 10.16.010");
  // A blank typed first chooses nothing: it drops the list, and the entry shown stays.
  other->setFocus();
  ordinance->setFocus();
  QTest::keyClick(ordinance, Qt::Key_Space);
  EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 5000));
  EXPECT_EQ(ordinance->currentText().toStdString(), "HYDRANT - 10.16.010");
  if (QWidget* popup = QApplication::activePopupWidget()) QTest::keyClick(popup, Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 5000));
  EXPECT_EQ(ordinance->currentText().toStdString(), "HYDRANT - 10.16.010");
}

// A drop-down whose choice hands the keyboard on, as a setup editor's group hands it to the list
// it loads: the word typed is chosen whole, once the clerk ends it (Enter), and only then does
// the keyboard move on; the drop-down taking the keyboard again starts a new word.
TEST(clsGeneric, AWordTypedIntoADropDownThatHandsTheKeyboardOnStaysChosen) {
  RecordingForm form;
  auto* group = form.Put<QComboBox>("cboGroup");
  group->addItems({QStringLiteral("COURT"), QStringLiteral("FINE"), QStringLiteral("ADMINFEE"),
                   QStringLiteral("<NEW>")});
  group->setCurrentIndex(-1);
  auto* list = form.Put<QTreeWidget>("lvAllocations");
  list->setColumnCount(1);
  new QTreeWidgetItem(list, {QStringLiteral("FINE 1")});
  clsGenerics generics;
  form.Open(generics);
  std::vector<std::string> chosen;
  QObject::connect(group, &QComboBox::activated, list, [list, group, &chosen] {
    chosen.push_back(group->currentText().toStdString());
    list->setFocus(Qt::OtherFocusReason);
  });
  const auto typeWord = [group](const char* word) {
    group->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(group->hasFocus());
    QTest::keyClicks(group, QString::fromLatin1(word));
    // Nothing is chosen while the word is typed, nor at a pause: the keyboard stays for the rest.
    EXPECT_TRUE(group->hasFocus());
    QTest::qWait(QApplication::keyboardInputInterval() + 100);
    EXPECT_TRUE(group->hasFocus());
    EXPECT_TRUE(TypedWord::Typing(group));
    QTest::keyClick(group, Qt::Key_Return);
    EXPECT_FALSE(TypedWord::Typing(group));
  };
  for (const bool pauses : {false, true}) {
    SCOPED_TRACE(pauses ? "typed after a pause" : "typed at once");
    chosen.clear();
    if (pauses) QTest::qWait(QApplication::keyboardInputInterval() + 100);
    typeWord("FINE");
    EXPECT_EQ(group->currentText().toStdString(), "FINE");
    EXPECT_TRUE(list->hasFocus());
    typeWord("ad");
    EXPECT_EQ(group->currentText().toStdString(), "ADMINFEE");
    typeWord("C");
    EXPECT_EQ(group->currentText().toStdString(), "COURT");
    EXPECT_EQ(chosen, (std::vector<std::string>{"FINE", "ADMINFEE", "COURT"}));
    group->setCurrentIndex(-1);
  }
}

TEST(clsGeneric, EditsReachTheOwningFormWithTheChangedControl) {
  RecordingForm form;
  auto* plate = form.Put<QLineEdit>("cPlate");
  auto* amount = form.Put<QLineEdit>("mAmount");
  auto* remarks = form.Put<QPlainTextEdit>("sRemarks");
  auto* paid = form.Put<QCheckBox>("chkPaid");
  auto* cash = form.Put<QRadioButton>("optCash");
  auto* agency = form.Put<QComboBox>("cboAgency");
  agency->addItems({QStringLiteral("One"), QStringLiteral("Two")});
  agency->setCurrentIndex(-1);
  auto* list = form.Put<QTreeWidget>("lvItems");
  list->setColumnCount(1);
  new QTreeWidgetItem(list, {QStringLiteral("b")});
  new QTreeWidgetItem(list, {QStringLiteral("a")});
  clsGenerics generics;
  form.Open(generics);

  plate->setFocus();
  QTest::keyClicks(plate, QStringLiteral("ab"));
  EXPECT_EQ(form.changes, (std::vector<std::string>{"cPlate", "cPlate"}));
  form.changes.clear();
  amount->setFocus();
  QTest::keyClick(amount, Qt::Key_5);
  remarks->setFocus();  // leaving rewrites 5 as 5.00: an edit too
  EXPECT_EQ(form.changes, (std::vector<std::string>{"mAmount", "mAmount"}));
  form.changes.clear();
  QTest::keyClicks(remarks, QStringLiteral("x"));
  // On the box and the circle themselves: the rest of a stretched button takes no click.
  QTest::mouseClick(paid, Qt::LeftButton, Qt::NoModifier, QPoint(6, paid->height() / 2));
  QTest::mouseClick(cash, Qt::LeftButton, Qt::NoModifier, QPoint(6, cash->height() / 2));
  agency->setCurrentIndex(1);
  list->sortItems(0, Qt::AscendingOrder);
  EXPECT_EQ(form.changes,
            (std::vector<std::string>{"sRemarks", "chkPaid", "optCash", "cboAgency"}));
}

TEST(clsGeneric, FormWithoutDataChangeStillGetsTheRules) {
  QWidget dialog;  // no DataChange: edits report nothing, rules still apply
  auto* layout = new QVBoxLayout(&dialog);
  auto* plate = new QLineEdit(&dialog);
  plate->setObjectName(QStringLiteral("cPlate"));
  auto* paid = new QCheckBox(&dialog);
  paid->setObjectName(QStringLiteral("chkPaid"));
  layout->addWidget(plate);
  layout->addWidget(paid);
  clsGenerics generics;
  generics.AddControls(&dialog);
  QTest::keyClicks(plate, QStringLiteral("ab"));
  paid->setChecked(true);
  EXPECT_EQ(plate->text(), "AB");
}

TEST(clsGeneric, ArrowKeysMoveBetweenFieldsAndEntrySelectsTheText) {
  RecordingForm form;
  auto* first = form.Put<QLineEdit>("cFirst");
  auto* notes = form.Put<QPlainTextEdit>("xNotes");
  auto* paid = form.Put<QCheckBox>("chkPaid");
  auto* cash = form.Put<QRadioButton>("optCash");
  first->setText(QStringLiteral("ABC"));
  notes->setPlainText(QStringLiteral("line one\nline two"));
  clsGenerics generics;
  form.Open(generics);
  first->setFocus();
  EXPECT_EQ(first->selectedText(), "ABC");
  QTest::keyClick(first, Qt::Key_Down);
  ASSERT_TRUE(notes->hasFocus());
  EXPECT_EQ(notes->textCursor().selectedText(), QStringLiteral("line one\u2029line two"));
  QTest::keyClick(notes, Qt::Key_Down);
  EXPECT_TRUE(paid->hasFocus()) << "arrows never move between the lines of a box";
  QTest::keyClick(paid, Qt::Key_Down);
  EXPECT_TRUE(cash->hasFocus());
  QTest::keyClick(cash, Qt::Key_Up);
  EXPECT_TRUE(paid->hasFocus());
  QTest::keyClick(paid, Qt::Key_Up);
  EXPECT_TRUE(notes->hasFocus());
  QTest::keyClick(notes, Qt::Key_Up);
  EXPECT_TRUE(first->hasFocus());
  EXPECT_EQ(first->text(), "ABC");
}

QStringList Column(const QTreeWidget& list, int column) {
  QStringList texts;
  for (int i = 0; i < list.topLevelItemCount(); ++i) texts << list.topLevelItem(i)->text(column);
  return texts;
}

void ClickHeader(QTreeWidget& list, int column) {
  QHeaderView* header = list.header();
  const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                  header->height() / 2);
  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

TEST(clsGeneric, HeaderClickSortsAndASecondClickReverses) {
  RecordingForm form;
  auto* list = form.Put<QTreeWidget>("lvCitations");
  list->setHeaderLabels({QStringLiteral("Plate"), QStringLiteral("Citation")});
  new QTreeWidgetItem(list, {QStringLiteral("BBB"), QStringLiteral("2")});
  new QTreeWidgetItem(list, {QStringLiteral("AAA"), QStringLiteral("3")});
  new QTreeWidgetItem(list, {QStringLiteral("CCC"), QStringLiteral("1")});
  clsGenerics generics;
  form.Open(generics);
  ClickHeader(*list, 1);
  EXPECT_EQ(Column(*list, 1), (QStringList{"1", "2", "3"}));
  ClickHeader(*list, 1);
  EXPECT_EQ(Column(*list, 1), (QStringList{"3", "2", "1"}));
  ClickHeader(*list, 0);
  EXPECT_EQ(Column(*list, 0), (QStringList{"AAA", "BBB", "CCC"})) << "another column: ascending";
  ClickHeader(*list, 0);
  EXPECT_EQ(Column(*list, 0), (QStringList{"CCC", "BBB", "AAA"}));
  EXPECT_TRUE(form.changes.empty());
}

TEST(clsGenerics, TracksTheFiveKindsOnlyAndKeepsItsOwnParts) {
  RecordingForm form;
  form.Put<QLineEdit>("cPlate");
  form.Put<QPushButton>("btnSave");
  form.Put<QSpinBox>("nCount");  // its inner edit line is not a control of the form
  auto* agency = form.Put<QComboBox>("cboAgency");
  agency->setEditable(true);
  form.Put<QCheckBox>("chkPaid");
  form.Put<QTreeWidget>("lvItems");
  auto* frame = form.Put<QWidget>("fraInner");
  auto* inner = new QRadioButton(frame);
  inner->setObjectName(QStringLiteral("optInner"));
  clsGenerics generics;
  generics.AddControls(&form);
  QStringList names;
  for (clsGeneric* sink : generics.NewEnum()) names << sink->ctlAny()->objectName();
  EXPECT_EQ(names, (QStringList{"cPlate", "cboAgency", "chkPaid", "lvItems", "optInner"}));
  EXPECT_EQ(generics.Onform(), &form);
  EXPECT_EQ(generics.Item(1).Onform(), &form);
}

TEST(clsGenerics, CollectionPositionsKeysAndUntrackableKinds) {
  ScriptedUser user{{"Not prepared to track control of type QPushButton", vbOK}};
  RecordingForm form;
  auto* plate = form.Put<QLineEdit>("cPlate");
  auto* button = form.Put<QPushButton>("btnSave");
  clsGenerics generics;
  generics.setOnform(&form);
  generics.Add(plate, QStringLiteral("plate"));
  clsGeneric& untracked = generics.Add(button);
  EXPECT_EQ(untracked.ctlAny(), nullptr);
  EXPECT_EQ(generics.Count(), 2);
  EXPECT_EQ(generics.Item(QStringLiteral("PLATE")).ctlAny(), plate);
  EXPECT_THROW(generics.Add(plate, QStringLiteral("Plate")), Error);
  try {
    generics.Item(3);
    ADD_FAILURE() << "position 3 exists";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::SubscriptOutOfRange);
  }
  try {
    generics.Delete(QStringLiteral("nokey"));
    ADD_FAILURE() << "key exists";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::InvalidProcedureCall);
  }
  generics.Delete(QStringLiteral("plate"));
  EXPECT_EQ(generics.Count(), 1);
  // The removed sink no longer filters or reports.
  QTest::keyClicks(plate, QStringLiteral("ab"));
  EXPECT_EQ(plate->text(), "ab");
  EXPECT_TRUE(form.changes.empty());
}

// The preferred display font, with and without layouts.
class PreferredFont : public ::testing::Test {
 protected:
  void TearDown() override { ReleaseGlobals(); }
};

TEST_F(PreferredFont, SetsTheFontAndScalesFreelyPlacedControls) {
  struct Row {
    double points;
    QRect expected;
  };
  const Row rows[] = {{9, {90, 45, 900, 30}}, {12, {120, 60, 1200, 40}}, {8, {80, 40, 800, 27}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.points);
    Globals().NewFont = FontPreference{"Liberation Sans", row.points};
    QWidget form;  // no layout: positions are the form's own
    auto* plate = new QLineEdit(&form);
    plate->setObjectName(QStringLiteral("cPlate"));
    plate->setGeometry(90, 45, 900, 30);
    auto* agency = new QComboBox(&form);
    agency->setObjectName(QStringLiteral("cboAgency"));
    agency->setGeometry(90, 90, 900, 30);
    clsGenerics generics;
    generics.AddControls(&form);
    EXPECT_EQ(plate->geometry(), row.expected);
    EXPECT_EQ(agency->geometry().height(), 30) << "a combo box's height follows its font";
    EXPECT_EQ(agency->geometry().width(), row.expected.width());
    EXPECT_EQ(plate->font().family(), "Liberation Sans");
    EXPECT_DOUBLE_EQ(plate->font().pointSizeF(), row.points);
  }
}

TEST_F(PreferredFont, LaidOutControlsOnlyTakeTheFontAndNoFontChangesNothing) {
  RecordingForm form;
  auto* plate = form.Put<QLineEdit>("cPlate");
  auto* label = form.Put<QPushButton>("btnSave");
  const QFont before = plate->font();
  {
    clsGenerics generics;
    generics.AddControls(&form);
    EXPECT_EQ(plate->font(), before);
    EXPECT_EQ(generics.Count(), 1);
  }
  Globals().NewFont = FontPreference{"Liberation Serif", 12};
  clsGenerics generics;
  generics.AddControls(&form);
  EXPECT_EQ(plate->font().family(), "Liberation Serif");
  EXPECT_EQ(label->font().family(), "Liberation Serif") << "untracked controls take it too";
}

}  // namespace
}  // namespace tw::test
