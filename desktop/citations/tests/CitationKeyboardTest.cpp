// The citation screens from the keyboard: the citation screen's Tab order as its field table
// gives it, every screen's access keys clear of the menu bar's, the lookup's search by its
// access key, and the desktop book screen ready for Enter.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "common/MessageBox.h"
#include "desktop/citations/frmOPCitations.h"
#include "desktop/citations/frmOPDesktopBook.h"
#include "desktop/citations/frmOPLookup.h"
#include "desktop/citations/tests/CitationFixture.h"
#include "desktop/shell/AccessKeys.h"
#include "desktop/shell/frmMain.h"
#include "testsupport/FocusWalk.h"

namespace tw::test {
namespace {

class CitationKeyboardTest : public CitationFixture {};

// Tab walks the citation screen in the order of its field table, frame by frame; a field
// the screen hides or switches off is passed over.
TEST_P(CitationKeyboardTest, TabWalksTheCitationScreenInItsTablesOrder) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  ASSERT_TRUE(ChangeMode(13, Variant::Array({Variant(0), Variant(0)})));
  const char* table[] = {
      "cboAgency", "cboOfficer", "cboOrdinance", "cboLocation", "cboOrigLocation", "cboZone", "cPlate", "cboState",
      "nExpMo", "nExpYr", "cboMake", "cboColor", "dCitDate", "iCitTime", "nBook", "cboPlateTypeObserved", "nSeq",
      "cboResponse", "dObs1Date", "iObs1Time", "dObs2Date", "iObs2Time", "cboStatus", "dTrialRequest",
      "iCourtTime", "dCourtDate", "cboVoided", "dVoidDate", "chkArchived", "cOwnerFName", "cOwnerMName",
      "cOwnerLName", "cOwnerAddr1", "cOwnerAddr2", "cOwnerCity", "cOwnerState", "cOwnerPostal", "tOwnerPhone",
      "tOwnerFax", "aOwnerEmail", "cboGender", "dBirthDate", "cDLNo", "sRemarks", "mSetAmount", "mEarlyAmt",
      "mCourtAmt", "mPayments", "cboFineAllocation", "cboCourtAllocation", "dLatePayDate"};
  QStringList reachable;
  for (const char* name : table) {
    QWidget* field = Control(name);
    ASSERT_NE(field, nullptr) << name;
    if (field->isVisible() && field->isEnabled() && (field->focusPolicy() & Qt::TabFocus)) reachable << name;
  }
  ASSERT_GT(reachable.size(), 30);
  QWidget* first = Control(reachable.front().toLatin1().constData());
  EXPECT_EQ(TabWalk(first, static_cast<int>(reachable.size()) - 1), reachable.mid(1));
  // The observation pairs, as the issue date and time before them: date then time.
  EXPECT_EQ(TabWalk(Control("dObs1Date"), 3), (QStringList{"iObs1Time", "dObs2Date", "iObs2Time"}));
}

// No button or check box of a citation screen takes a letter of the menu bar, nor one
// another of the screen takes; the lookup searches by its access key from any field.
TEST_P(CitationKeyboardTest, TheScreensAccessKeysAreTheirOwnAndTheLookupSearchesByOne) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  const QString bar = QString::fromLatin1(kMenuBarLetters);
  EXPECT_EQ(MenuBarLetters(main).join(QString()), bar);
  for (int32_t mode : {11, 12, 13, 21}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(AccessKeyClashes(Modes().GetModeForm(mode), bar), QStringList());
  }
  const int32_t id = StoreCitation(12, 150, "ABC123", "2004-09-01");
  Exec("update citation set OwnerLName = 'KEYES' where UniqueID = " + std::to_string(id));
  ASSERT_TRUE(ChangeMode(11));
  auto* lookup = Modes().GetModeForm(11);
  auto* owner = lookup->findChild<QLineEdit*>(QStringLiteral("cOwner"));
  ASSERT_NE(owner, nullptr);
  ActivateForKeys(main);
  owner->setFocus();
  QTest::keyClicks(owner, QStringLiteral("KEYES"));
  QTest::keyClick(owner, Qt::Key_A, Qt::AltModifier);
  auto* results = lookup->findChild<QTreeWidget*>(QStringLiteral("lvCitations"));
  ASSERT_NE(results, nullptr);
  EXPECT_GT(results->topLevelItemCount(), 0);
}

// With no book the desktop's own, the first book is chosen when the list is filled, so Enter
// (either key) assigns it at once.
TEST_P(CitationKeyboardTest, TheDesktopBookListStartsOnItsFirstBook) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
  Exec("update book set LastHandheldID = NULL where Book = 12");
  ASSERT_TRUE(ChangeMode(12));
  auto* books = DesktopBook()->findChild<QTreeWidget*>(QStringLiteral("lvBooks"));
  ASSERT_GT(books->topLevelItemCount(), 0);
  ASSERT_NE(books->currentItem(), nullptr);
  EXPECT_TRUE(books->currentItem()->isSelected());
  EXPECT_EQ(books->indexOfTopLevelItem(books->currentItem()), 0);
  const QString first = books->topLevelItem(0)->text(0).trimmed();
  std::string seen;
  user.Then({"frmMessage", [&seen](QDialog& d) { return ReadMessage(d, &seen); }});
  EnterWalk(books, 1, Qt::Key_Enter);
  EXPECT_EQ(seen, "Book " + first.toStdString() + " assigned to Desktop ");
}

TARNWICK_SCREEN_BACKENDS(CitationKeyboardTest);

}  // namespace
}  // namespace tw::test
