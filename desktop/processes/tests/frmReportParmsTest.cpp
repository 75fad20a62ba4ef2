// The report parameter dialog: rows by parameter type, the defaults, the date box's
// expansion and check on leaving, the check before Print and Preview, and the keyboard.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "common/DateTime.h"
#include "common/Error.h"
#include "common/MessageBox.h"
#include "desktop/processes/frmReportParms.h"
#include "reports/engine/clsParameters.h"
#include "testsupport/ScriptedUser.h"

namespace tw::test {
namespace {

using Items = std::vector<std::pair<std::string, std::string>>;

// Finds a row or button of the dialog by its object name, which the name converts from Latin-1.
// Rows are named by a prefix and the parameter's 1-based position; the tests use d for a date, s
// for a list, c for a text and b for a check. findChild answers null when no child has the name,
// so a misspelled name makes the calling test dereference null.
template <class T>
T* ParmsChild(QDialog& dialog, const char* name) {
  return dialog.findChild<T*>(QString::fromLatin1(name));
}

// The action buttons are btnAction0 to btnAction3. In these tests 0 is Print (the dialog answers
// 1), 1 is Preview (answers 2), 2 is Setup and 3 is Close (answers 0). The temporary QByteArray
// lives to the end of the full expression, so constData stays valid for the whole lookup.
QPushButton* ActionButton(QDialog& dialog, int index) {
  return ParmsChild<QPushButton>(dialog, QString("btnAction%1").arg(index).toLatin1().constData());
}

// Makes the dialog the active window and runs pending events first, so that focus changes and
// QTest key presses reach the dialog's widgets.
void Activate(QDialog& dialog) {
  QApplication::setActiveWindow(&dialog);
  QApplication::processEvents();
}

// A possible-values string splits on ';' into entries and each entry on ':' into key and label. A
// lone word is both key and label. "A:B:C" keeps only its first part, giving {"A","A"}. A trailing
// ';' leaves an empty entry, and that throws Error.
TEST(ReportParmsTest, PossibleValuesSplitIntoKeysAndLabels) {
  struct Case {
    const char* values;
    Items items;
  };
  const Case cases[] = {
      {"L:Location;F:Officer", {{"L", "Location"}, {"F", "Officer"}}},
      {"X", {{"X", "X"}}},
      {"A:B:C", {{"A", "A"}}},
      {"L:Location;X;A:B:C", {{"L", "Location"}, {"X", "X"}, {"A", "A"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.values);
    EXPECT_EQ(SplitPossibleValues(c.values), c.items);
  }
  EXPECT_THROW(SplitPossibleValues("L:Location;"), Error);
}

// Only a bare run of five to eight digits is expanded. The last two or four digits are the year
// and the two before them the day, so an odd length leaves a one-digit month: "12504" becomes
// "1/25/04". Four or nine digits, text that already holds a slash, and the empty string all come
// back unchanged.
TEST(ReportParmsTest, ExpandDigitDatePutsSlashesIntoFiveToEightDigits) {
  const std::pair<const char*, const char*> cases[] = {
      {"12504", "1/25/04"},     {"012504", "01/25/04"}, {"1252004", "1/25/2004"},
      {"01252004", "01/25/2004"}, {"1234", "1234"},       {"123456789", "123456789"},
      {"1/2504", "1/2504"},     {"", ""},
  };
  for (const auto& [text, expanded] : cases) EXPECT_EQ(ExpandDigitDate(text), expanded) << text;
}

// Builds five parameters whose positions 1 to 5 give the row names. From date is a required date
// defaulting to 1/31/2004 and To date an optional date with no default. Sort by is a required list
// defaulting to key F. Badge is a text that, as the keyboard test shows, takes at most four
// characters. Include voids is a check, ticked by default.
class ParmsDialogTest : public ::testing::Test {
 protected:
  ParmsDialogTest() {
    from_ = parms.AddParm("FromDate", "From date", 7, 0, 0, Variant::Date(DateSerial(2004, 1, 31)), true);
    to_ = parms.AddParm("ToDate", "To date", 7, 0, 0, Variant(), false);
    sort_ = parms.AddParm("SortBy", "Sort by", 8, 1, 0, Variant("F"), true, Variant("L:Location;F:Officer"));
    officer_ = parms.AddParm("Badge", "Badge", 8, 4, 0, Variant(), false);
    void_ = parms.AddParm("Voids", "Include voids", 11, 0, 0, Variant(true), false);
  }

  // Owns the parameters that Display reads and writes back. The shared pointers below let the
  // tests read each parameter's Value and DefaultValue after the dialog has closed.
  rpt::clsParameters parms;
  std::shared_ptr<rpt::clsParameter> from_, to_, sort_, officer_, void_;
};

// Print answers 1 and writes every row back to its Value. The date text becomes a date, and the
// chosen list item becomes its key: index 0 gives "L", not the label. An empty text stays empty,
// and a ticked box becomes 1. The date's DefaultValue is rewritten in the box's own form, with a
// leading space before a one-digit month.
TEST_F(ParmsDialogTest, DefaultsFillTheRowsAndReachTheValuesAndPrintAnswersOne) {
  // The script's first step drives the window named frmReportParms. Its return value is what the
  // scripted user hands back as that dialog's answer.
  ScriptedUser user{{"frmReportParms", [&](QDialog& d) {
                       EXPECT_EQ(d.windowTitle(), QStringLiteral("Citation listing"));
                       EXPECT_EQ(ParmsChild<QLineEdit>(d, "dParam1")->text(), QStringLiteral(" 1/31/2004"));
                       EXPECT_EQ(ParmsChild<QComboBox>(d, "sParam3")->currentText(), QStringLiteral("Officer"));
                       EXPECT_TRUE(ParmsChild<QCheckBox>(d, "bParam5")->isChecked());
                       EXPECT_FALSE(ActionButton(d, 2)->isEnabled());  // Setup has no action
                       ParmsChild<QLineEdit>(d, "dParam2")->setText("2/1/2004");
                       ParmsChild<QComboBox>(d, "sParam3")->setCurrentIndex(0);
                       ActionButton(d, 0)->click();
                       // After Print's click has closed the dialog, result() carries the code the
                       // click set.
                       return d.result();
                     }}};
  frmReportParms dialog;
  EXPECT_EQ(dialog.Display("Citation listing", parms), 1);
  EXPECT_EQ(from_->DefaultValue.toText(), " 1/31/2004");
  EXPECT_EQ(from_->Value.toDate(), DateSerial(2004, 1, 31));
  EXPECT_EQ(to_->Value.toDate(), DateSerial(2004, 2, 1));
  EXPECT_EQ(sort_->Value.toText(), "L");
  EXPECT_TRUE(officer_->Value.isEmpty());
  EXPECT_EQ(void_->Value.toLong(), 1);
}

// Each Preview click raises one box, for the first failing row in row order. An empty optional
// date is told as not a valid date, not as required. The dialog stays open after every failure.
// Only once all rows pass does Preview answer 2 and write the values: list index 1 gives "F" and
// the unticked box gives 0.
TEST_F(ParmsDialogTest, TheCheckNamesTheFirstFailingRowAndPreviewAnswersTwoOnceItPasses) {
  sort_->DefaultValue = Variant("Z");  // matches no key: the required list stays empty
  ScriptedUser user{{"frmReportParms", [&](QDialog& d) {
                       // The required date's default would pass the check, so clearing it makes
                       // the first Preview fail on row 1.
                       ParmsChild<QLineEdit>(d, "dParam1")->clear();
                       ActionButton(d, 1)->click();  // the required date is empty
                       ParmsChild<QLineEdit>(d, "dParam1")->setText("1/31/2004");
                       ActionButton(d, 1)->click();  // the optional date is empty
                       ParmsChild<QLineEdit>(d, "dParam2")->setText("2/1/2004");
                       ActionButton(d, 1)->click();  // the required list has no choice
                       EXPECT_TRUE(d.isVisible());
                       ParmsChild<QComboBox>(d, "sParam3")->setCurrentIndex(1);
                       ParmsChild<QCheckBox>(d, "bParam5")->setChecked(false);
                       ActionButton(d, 1)->click();
                       return d.result();
                     }},
                    {"From date is required", vbOK},
                    {"To date is not a valid date", vbOK},
                    {"Sort by is required", vbOK}};
  frmReportParms dialog;
  EXPECT_EQ(dialog.Display("Listing", parms), 2);
  // Index 0 is the dialog's own step. Every box that follows, one from each failed Preview, is
  // titled "Parameter error".
  for (size_t i = 1; i < user.size(); ++i) EXPECT_EQ(user.shown(i).title, "Parameter error");
  EXPECT_EQ(sort_->Value.toText(), "F");
  EXPECT_EQ(void_->Value.toLong(), 0);
}

// Covers leaving a date box. Enter moves on as Tab does, and leaving a date box expands digits and
// stores the date at once. An impossible date shows "Invalid Date" and keeps the text. The text
// box upper-cases and cuts at its size. Enter from the last row lands on Print, and Escape closes
// the dialog, answering 0.
TEST_F(ParmsDialogTest, TheKeyboardExpandsAndChecksDatesUpperCasesTextAndEndsOnPrint) {
  ScriptedUser user{{"frmReportParms", [&](QDialog& d) {
                       Activate(d);
                       auto* from = ParmsChild<QLineEdit>(d, "dParam1");
                       auto* to = ParmsChild<QLineEdit>(d, "dParam2");
                       from->setFocus();
                       from->clear();
                       QTest::keyClicks(from, "12x5a04");  // letters do not go in
                       EXPECT_EQ(from->text(), QStringLiteral("12504"));
                       QTest::keyClick(from, Qt::Key_Return);  // Enter moves on as Tab
                       EXPECT_EQ(QApplication::focusWidget(), to);
                       EXPECT_EQ(from->text(), QStringLiteral(" 1/25/2004"));
                       EXPECT_EQ(from_->Value.toDate(), DateSerial(2004, 1, 25));
                       QTest::keyClicks(to, "13/45/2004");
                       QTest::keyClick(to, Qt::Key_Tab);  // no date: "Invalid Date", the text kept
                       EXPECT_EQ(to->text(), QStringLiteral("13/45/2004"));
                       auto* badge = ParmsChild<QLineEdit>(d, "cParam4");
                       badge->setFocus();
                       QTest::keyClicks(badge, "ab1cz");
                       EXPECT_EQ(badge->text(), QStringLiteral("AB1C"));  // at most Size characters
                       EXPECT_EQ(officer_->Value.toText(), "AB1C");
                       QTest::keyClick(badge, Qt::Key_Return);
                       QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // from the last row
                       EXPECT_EQ(QApplication::focusWidget(), ActionButton(d, 0));
                       QTest::keyClick(&d, Qt::Key_Escape);
                       return d.result();
                     }},
                    {"Invalid Date", vbOK}};
  frmReportParms dialog;
  EXPECT_EQ(dialog.Display("Listing", parms), 0);
  // The leave-box "Invalid Date" message has an empty title, unlike the "Parameter error" boxes of
  // the check before Print and Preview.
  EXPECT_EQ(user.shown(1).title, "");
}

// Ctrl+C, Ctrl+X and Ctrl+V work in the date and text boxes as their own menu does, and a
// paste meets the rules typing does: digits and separators in a date, capitals in a text.
TEST_F(ParmsDialogTest, CopyCutAndPasteKeysWorkAndThePasteMeetsTheBoxsRules) {
  // Clearing the clipboard before Ctrl+C makes the following check prove that the copy happened.
  ScriptedUser user{{"frmReportParms", [&](QDialog& d) {
                       Activate(d);
                       auto* from = ParmsChild<QLineEdit>(d, "dParam1");
                       from->setFocus();
                       from->selectAll();
                       QApplication::clipboard()->clear();
                       QTest::keyClick(from, Qt::Key_C, Qt::ControlModifier);
                       EXPECT_EQ(QApplication::clipboard()->text().toStdString(), " 1/31/2004");
                       // The text is still selected after the copy, so Ctrl+X removes all of it
                       // and leaves the box empty for the pastes below.
                       QTest::keyClick(from, Qt::Key_X, Qt::ControlModifier);
                       EXPECT_EQ(from->text().toStdString(), "");
                       QApplication::clipboard()->setText("Dec 25");
                       QTest::keyClick(from, Qt::Key_V, Qt::ControlModifier);
                       EXPECT_EQ(from->text().toStdString(), "") << "a pasted word is refused as a typed one is";
                       QApplication::clipboard()->setText("2/1/2004");
                       QTest::keyClick(from, Qt::Key_V, Qt::ControlModifier);
                       EXPECT_EQ(from->text().toStdString(), "2/1/2004");
                       // A pasted date reaches the parameter's Value while the box still has the
                       // focus, without leaving it.
                       EXPECT_EQ(from_->Value.toDate(), DateSerial(2004, 2, 1));
                       auto* badge = ParmsChild<QLineEdit>(d, "cParam4");
                       badge->setFocus();
                       QApplication::clipboard()->setText("ab1");
                       QTest::keyClick(badge, Qt::Key_V, Qt::ControlModifier);
                       // A paste into the text box is upper-cased as typing is.
                       EXPECT_EQ(badge->text().toStdString(), "AB1");
                       QTest::keyClick(&d, Qt::Key_Escape);
                       return d.result();
                     }}};
  frmReportParms dialog;
  EXPECT_EQ(dialog.Display("Listing", parms), 0);
}

// A date that is no date, and then Print by the mouse: one box, Print's own, and the clerk's
// text stays in the box to be mended.
TEST_F(ParmsDialogTest, ABadDateLeftForPrintIsToldOnceAndKept) {
  // Print is clicked while a bad date is still being typed. Only Print's check reports it, so no
  // "Invalid Date" box appears. The focus returns to the failing box with the clerk's text kept,
  // and Print then passes once the text is mended.
  ScriptedUser user{{"frmReportParms", [&](QDialog& d) {
                       Activate(d);
                       auto* to = ParmsChild<QLineEdit>(d, "dParam2");
                       to->setFocus();
                       QTest::keyClicks(to, "13/45/2004");
                       QTest::mouseClick(ActionButton(d, 0), Qt::LeftButton);
                       EXPECT_EQ(to->text(), QStringLiteral("13/45/2004"));
                       EXPECT_EQ(QApplication::focusWidget(), to);
                       to->setText(QStringLiteral("2/1/2004"));
                       ActionButton(d, 0)->click();
                       return d.result();
                     }},
                    {"To date is not a valid date", vbOK}};
  frmReportParms dialog;
  EXPECT_EQ(dialog.Display("Listing", parms), 1);
  EXPECT_EQ(user.size(), 2u);  // the dialog and one box
  EXPECT_EQ(to_->Value.toDate(), DateSerial(2004, 2, 1));
}

// With no parameters the dialog has no line edits at all, and Print's check has no row to fail, so
// it answers 1 at once.
TEST(ReportParmsTest, NoParametersShowOnlyTheButtonsAndPrintPassesAtOnce) {
  rpt::clsParameters none;
  ScriptedUser user{{"frmReportParms", [](QDialog& d) {
                       EXPECT_EQ(d.findChildren<QLineEdit*>().size(), 0);
                       ActionButton(d, 0)->click();
                       return d.result();
                     }}};
  frmReportParms dialog;
  EXPECT_EQ(dialog.Display("Nothing to ask", none), 1);
}

// Every showing, the second too, comes over the window that was active, with the focus on
// its first row (on Print when it has none).
TEST_F(ParmsDialogTest, EveryShowingIsActiveWithTheFocusOnItsFirstControl) {
  // A shown main window gives each showing an active window that the dialog must come over.
  QWidget main;
  main.show();
  rpt::clsParameters none;
  // Runs once with parameters and once with none. The same dialog object is shown twice in each
  // case, so the second showing must set its own activation and focus again.
  for (rpt::clsParameters* shown : {&parms, &none}) {
    frmReportParms dialog;
    for (int showing = 1; showing <= 2; ++showing) {
      SCOPED_TRACE(showing);
      QApplication::setActiveWindow(&main);
      QApplication::processEvents();
      ScriptedUser user{{"frmReportParms", [&](QDialog& d) {
                           // Lets activation and focus settle before the checks read them.
                           QApplication::processEvents();
                           EXPECT_EQ(QApplication::activeWindow(), &d);
                           QWidget* first = shown == &parms ? static_cast<QWidget*>(ParmsChild<QLineEdit>(d, "dParam1"))
                                                            : static_cast<QWidget*>(ActionButton(d, 0));
                           // With rows, the focus starts on the first row; with none, it starts on
                           // Print.
                           EXPECT_EQ(d.focusWidget(), first);
                           ActionButton(d, 3)->setFocus();  // the clerk leaves by Close
                           ActionButton(d, 3)->click();
                           return d.result();
                         }}};
      EXPECT_EQ(dialog.Display("Listing", *shown), 0);
    }
  }
}

}  // namespace
}  // namespace tw::test
