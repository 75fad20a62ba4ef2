// The citation screen typed as a clerk types it: the ordinance list chooses what was typed (its
// text before its number, a blank and a pause within the text), a text no ordinance begins with
// chooses nothing (a list that held none holds none, and the save refuses it), and Alt with a letter no control answers types nothing
// into the plate.
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "common/Enums.h"
#include "common/MessageBox.h"
#include "desktop/citations/tests/CitationFixture.h"
#include "desktop/shell/TypedWord.h"
#include "desktop/shell/frmMain.h"
#include "testsupport/FocusWalk.h"

namespace tw::test {
namespace {

// Presses a key on whatever has the keyboard.
void PressAndSettle(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QTest::keyClick(QApplication::focusWidget(), key, modifiers);
  QApplication::processEvents();
}

class CitationTypingTest : public CitationFixture {
 protected:
  void SetUp() override {
    CitationFixture::SetUp();
    // Ordinances that begin with digits and share words, listed by their numbers.
    Exec("insert into ordinance (OrdinanceNo, Descr, OrdinancePrint, SetAmt, EarlyAmt, CourtAmt, FineAllocGroup,"
         " CourtAllocGroup, DeletedRecord) values"
         " ('10.12.040', 'EXPIRED METER', '10.12.040', 250000, 200000, 0, 'PAYCASH', 'PAYCHECK', 0),"
         " ('10.12.050', '1 HOUR ZONE', '10.12.050', 350000, 300000, 0, 'PAYCASH', 'PAYCHECK', 0),"
         " ('10.16.010', 'HYDRANT', '10.16.010', 500000, 450000, 0, 'PAYCASH', 'PAYCHECK', 0)");
  }

  // A new citation with its required fields filled, the keyboard in the ordinance list.
  void NewCitationAtTheOrdinance() {
    ASSERT_TRUE(ChangeMode(13, kNewOnDesktop));
    ActivateForKeys(main);
    FillRequired();
    List("cboOrdinance")->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(FocusName(), QStringLiteral("cboOrdinance"));
  }

  std::string StoredOrdinance() {
    return One("select o.Descr || ' ' || c.SetFineAmt from citation c join ordinance o on o.UniqueID = c.OrdinanceID");
  }
};

// "1 ", a pause past the keyboard interval, then "HOUR": the 1 HOUR ZONE, which Enters through
// the screen and Ctrl+S store with its own fine.
TEST_P(CitationTypingTest, TheOrdinanceTypedWithABlankAndAPauseIsTheOneStored) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  ASSERT_NO_FATAL_FAILURE(NewCitationAtTheOrdinance());
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1 "));
  EXPECT_EQ(List("cboOrdinance")->currentText().toStdString(), "1 HOUR ZONE - 10.12.050");
  QTest::qWait(QApplication::keyboardInputInterval() + 100);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("HOUR"));
  EXPECT_EQ(List("cboOrdinance")->currentText().toStdString(), "1 HOUR ZONE - 10.12.050");
  for (int i = 0; i < 3; ++i) PressAndSettle(Qt::Key_Return);
  EXPECT_EQ(user.size(), 0u);
  PressAndSettle(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(user.size(), 0u);
  EXPECT_EQ(StoredOrdinance(), "1 HOUR ZONE 350000");
}

// The ordinance's number still chooses it, and its first digit chooses the ordinance whose text
// begins with it before one whose number does.
TEST_P(CitationTypingTest, TheNumberStillChoosesButTheTextComesFirst) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  ASSERT_NO_FATAL_FAILURE(NewCitationAtTheOrdinance());
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("1"));
  EXPECT_EQ(List("cboOrdinance")->currentText().toStdString(), "1 HOUR ZONE - 10.12.050");
  List("cboAgency")->setFocus(Qt::TabFocusReason);
  List("cboOrdinance")->setFocus(Qt::TabFocusReason);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("10.16"));
  EXPECT_EQ(List("cboOrdinance")->currentText().toStdString(), "HYDRANT - 10.16.010");
  PressAndSettle(Qt::Key_S, Qt::ControlModifier);
  EXPECT_EQ(StoredOrdinance(), "HYDRANT 500000");
}

// A text no ordinance begins with chooses nothing: typed into a list that holds none yet, the list
// still holds none, says that nothing matched, and the save says the ordinance is required and
// stores nothing.
TEST_P(CitationTypingTest, ATextNoOrdinanceBeginsWithIsRefusedAtTheSave) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  const std::string required = broker().Vernacular(eVenOrdinance) + " is required";
  for (const char* typed : {"HYDRANTS", "1 HOURS", "XQJ"}) {
    SCOPED_TRACE(typed);
    ASSERT_NO_FATAL_FAILURE(NewCitationAtTheOrdinance());
    // The new citation's ordinance not chosen yet.
    List("cboOrdinance")->setCurrentIndex(-1);
    QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(typed));
    EXPECT_EQ(List("cboOrdinance")->currentIndex(), -1);
    EXPECT_EQ(TypedWord::Unmatched(*List("cboOrdinance")).toStdString(), typed);
    user.Then({required, vbOK});
    PressAndSettle(Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(user.size(), 1u);
    EXPECT_EQ(user.shown(0).text, required + "\r\n");
    EXPECT_EQ(One("select count(*) from citation"), "0");
    user.clear();
    user.Then({"Save changes?", vbNo});
    ASSERT_TRUE(ChangeMode(3));
    user.clear();
  }
}

// Alt with a letter that no control of the screen answers types nothing into the plate.
TEST_P(CitationTypingTest, AltWithALetterTypesNothingIntoThePlate) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  ASSERT_TRUE(ChangeMode(13, kNewOnDesktop));
  ActivateForKeys(main);
  Box("cPlate")->setFocus(Qt::TabFocusReason);
  QTest::keyClicks(Box("cPlate"), QStringLiteral("7alt"));
  for (const Qt::Key key : {Qt::Key_Z, Qt::Key_Y, Qt::Key_X}) PressAndSettle(key, Qt::AltModifier);
  EXPECT_EQ(Box("cPlate")->text().toStdString(), "7ALT");
  EXPECT_EQ(FocusName(), QStringLiteral("cPlate"));
  EXPECT_EQ(user.size(), 0u);
}

TARNWICK_SCREEN_BACKENDS(CitationTypingTest);

}  // namespace
}  // namespace tw::test
