// A record opened and walked through with keys that type nothing stays as it was opened: no box
// is blanked or recomputed, nothing is marked changed, and leaving it asks nothing. A record
// saved stays the one the list stands on, so the next Enter opens it again, not another.
// Every screen that opens a record beside a list is a row, walked by Enter and by Tab, each a
// real key event on whatever holds the keyboard.
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeWidget>

#include "broker/Broker.h"
#include "common/Enums.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "desktop/shell/ModeForm.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/frmMain.h"
#include "desktop/tests/EveryScreen.h"
#include "platform/ado/Connection.h"
#include "platform/printing/Printers.h"
#include "testsupport/FocusWalk.h"
#include "testsupport/KeyTyping.h"
#include "testsupport/ScreenTest.h"
#include "testsupport/TableSnapshot.h"
#include "testsupport/TempDir.h"
#include "testsupport/WorkingAgency.h"

namespace tw::test {
namespace {

/// Presses that walk further than any record has boxes.
constexpr int kPresses = 40;

class OpenedRecordWalkTest;

/// A screen with a record opened from its list, as a clerk opens it.
struct Row {
  const char* name;
  int32_t mode;
  /// The keys from the screen's entry to the opened record (the keyboard then in it).
  const char* keys;
  /// The citation of book 1 Receipts Rapid Entry is entered on.
  const char* citation;
  /// The box whose value the walk must leave alone (its text when opened).
  const char* box;
  const char* shows;
};

const Row kRows[] = {
    // A receipt whose item has no price of its own: its unit price shows 0.00.
    {"MiscellaneousReceipt", 20, "List, Down, Enter", "", "mUnitPrice", "0.00"},
    {"DocketLine", 23, "Enter", "", "mRevisedCourtCosts", "0.00"},
    {"RapidReceipt", 15, "Ctrl+O", "1000", "mCourtAmount", "0.00"},
    // A trial request: the court has it, and taking the payment is confirmed first.
    {"RapidReceiptOfATrialRequest", 15, "Ctrl+O", "1002", "mCourtAmount", "0.00"},
    {"Ordinance", 5, "C, Enter, Enter", "", "mOrdCourtCost", "0.00"},
    {"Officer", 8, "H, Enter, Enter", "", "cLName", "QUILL"},
    {"Allocation", 7, "F, Enter, Enter", "", "cDescr", "FINES"},
    {"TicketBook", 10, "Tab, Enter", "", "nBook", "1"},
    {"Plate", 16, "Tab, Enter", "", "cTag", "9XYZ999"},
};

/// What a screen shows: each visible box's, drop-down's and tick's value by its name.
std::map<std::string, std::string> Shown(QWidget* screen) {
  std::map<std::string, std::string> shown;
  for (QWidget* w : screen->findChildren<QWidget*>()) {
    if (!w->isVisible() || w->objectName().isEmpty()) continue;
    QString text;
    if (auto* edit = qobject_cast<QLineEdit*>(w)) text = edit->text();
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) text = plain->toPlainText();
    else if (auto* combo = qobject_cast<QComboBox*>(w)) text = QString::number(combo->currentIndex()) + u':' + combo->currentText();
    else if (auto* tick = qobject_cast<QCheckBox*>(w)) text = tick->isChecked() ? QStringLiteral("ticked") : QStringLiteral("clear");
    else continue;
    shown[w->objectName().toStdString()] = text.toStdString();
  }
  return shown;
}

/// A list row's columns joined by "|", for the failure messages.
std::string ListRowText(const QTreeWidgetItem& row) {
  QStringList texts;
  for (int c = 0; c < row.columnCount(); ++c) texts << row.text(c).trimmed();
  return texts.join(u'|').toStdString();
}

bool OnList() { return qobject_cast<QAbstractItemView*>(QApplication::focusWidget()) != nullptr; }

class OpenedRecordWalkTest : public ScreenTest {
 public:
  OpenedRecordWalkTest() { AddEveryScreen(screens); }

  void SetUp() override {
    ScreenTest::SetUp();
    ::setenv(kPrintToPdfVariable, printed_.path().c_str(), 1);
    BuildWorkingAgency(*db());
    // The receipt of the day, of one item at no unit price, and a second one listed before it;
    // a second outstanding citation, listed after 1/1000.
    db()->Execute("update Detail set TransDate = '2004-09-03', Qty = 1, UnitPrice = 0 where CitationUnique = 0");
    db()->Execute(
        "insert into Detail (CitationUnique, TransDate, TransType, TransAmt, TenderType, NSF, FName, LName, Qty, "
        "UnitPrice, ItemCode, DeletedRecord) values (0, '2004-09-03', 15, -50000, 1, 0, 'LEE', 'MARSH', 1, 50000, 1, 0)");
    db()->Execute(
        "insert into citation (Book, Citation, BookType, Tag, CitDate, CitTime, AgencyID, OfficerID, OrdinanceID, "
        "StateID, MakeID, ColorID, LocationID, ZoneID, Status, SetFineAmt, EarlyFineAmt, CourtAmt, AdminFee, "
        "FineAllocGroup, CourtAllocGroup, OwnerFName, OwnerLName, OwnerAddr1, OwnerCity, archived) select Book, 1003, "
        "BookType, '8JKL321', CitDate, CitTime, AgencyID, OfficerID, OrdinanceID, StateID, MakeID, ColorID, LocationID, "
        "ZoneID, Status, SetFineAmt, EarlyFineAmt, CourtAmt, AdminFee, FineAllocGroup, CourtAllocGroup, OwnerFName, "
        "OwnerLName, OwnerAddr1, OwnerCity, archived from citation where Citation = 1000");
    // The docket line's disposition shows its revised amounts.
    db()->Execute("update DocketDetail set LineStatus = 'H'");
    ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
    // The cash drawer, kicked after each printed receipt, is a plain file.
    std::ofstream(printed_.path() / "drawer.bin", std::ios::binary);
    broker().Request(bkrConfig_Set_Value, {Variant(eCfgCashDrawer), Variant(eCashDrawerDevice),
                                           Variant((printed_.path() / "drawer.bin").string())});
    snapshot_.Keep(*db());
    kept_ = snapshot_.Take(*db());
  }
  void TearDown() override {
    ::unsetenv(kPrintToPdfVariable);
    ScreenTest::TearDown();
  }

 protected:
  /// The prompts so far, one a line.
  std::string Prompts() const {
    std::string all;
    for (const std::string& text : user.texts()) all += text + "\n";
    return all;
  }
  /// Opens the row's screen and its record by the row's keys.
  void Open(const Row& row) {
    ActivateForKeys(main);
    if (row.mode == 23) {
      ASSERT_TRUE(ChangeMode(23, Variant(int32_t{1})));
    } else if (row.mode == 15) {
      ASSERT_TRUE(ChangeMode(15, Variant::Array({Variant("1"), Variant(row.citation)})));
    } else {
      ASSERT_TRUE(ChangeMode(row.mode));
    }
    ActivateForKeys(main);
    QCoreApplication::processEvents();
    if (QApplication::activePopupWidget()) PressKey(QStringLiteral("Escape"));
    Keys(QString::fromLatin1(row.keys));
    QCoreApplication::processEvents();
    ASSERT_FALSE(OnList()) << "no record opened: the keyboard is on " << FocusName().toStdString();
    auto* box = Modes().GetModeForm(row.mode)->findChild<QLineEdit*>(QLatin1String(row.box));
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isVisible());
    ASSERT_EQ(box->text().trimmed().toStdString(), row.shows);
    ASSERT_EQ(Prompts(), "");
  }
  /// Presses each of the written keys; a single letter is typed, "List" is Tab until the
  /// screen's list holds the keyboard.
  static void Keys(const QString& keys) {
    for (const QString& key : keys.split(QStringLiteral(", "))) {
      if (key == QLatin1String("List")) {
        for (int i = 0; i < 20 && !OnList(); ++i) PressKey(QStringLiteral("Tab"));
      } else if (key.size() == 1) {
        TypeText(key);
      } else {
        PressKey(key);
      }
    }
  }
  /// Leaves the mode with nothing kept and the tables as they were at SetUp.
  void PutBack() {
    ScriptedUser::Unscripted nothingKept;
    nothingKept.box = [](const ScriptedUser::Prompt& box) { return box.buttons == vbYesNoCancel ? vbNo : vbOK; };
    user.AnswerUnscripted(nothingKept);
    ActivateForKeys(main);
    ChangeMode(3);
    user.clear();
    user.AnswerUnscripted({});
    snapshot_.PutBack(*db(), TableSnapshot::Changed(kept_, snapshot_.Take(*db())));
  }

  TempDir printed_;
  TableSnapshot snapshot_;
  std::map<std::string, TableSnapshot::Table> kept_;
};

// Enter or Tab again and again through the opened record: every box shows what it showed when
// the record opened, nothing asks or is stored, and leaving the record (for the list, or the
// screen) asks nothing.
TEST_P(OpenedRecordWalkTest, EnterAndTabThroughAnOpenedRecordChangeNothing) {
  user.clear();
  for (const Row& row : kRows) {
    for (const char* key : {"Enter", "Tab"}) {
      SCOPED_TRACE(std::string(row.name) + ", " + key + " ×" + std::to_string(kPresses));
      ASSERT_NO_FATAL_FAILURE(Open(row));
      QWidget* screen = Modes().GetModeForm(row.mode);
      const auto opened = Shown(screen);
      const auto before = snapshot_.Take(*db());
      for (int i = 1; i <= kPresses; ++i) {
        const QString from = FocusName();
        PressKey(QLatin1String(key));
        QCoreApplication::processEvents();
        ASSERT_EQ(Prompts(), "") << key << " " << i << " on " << from.toStdString();
        // The list arrived at closes the record: what it showed is judged up to there.
        if (OnList()) break;
        const auto now = Shown(screen);
        for (const auto& [name, text] : opened)
          if (now.count(name)) {
            EXPECT_EQ(now.at(name), text) << name << " after " << key << " " << i << " on " << from.toStdString();
          }
        if (now != opened && HasFailure()) break;
      }
      EXPECT_EQ(TableSnapshot::Changed(before, snapshot_.Take(*db())), std::vector<std::string>());
      // Nothing was typed: leaving asks nothing about it.
      ScriptedUser::Unscripted no;
      no.box = [](const ScriptedUser::Prompt&) { return vbNo; };
      user.AnswerUnscripted(no);
      ActivateForKeys(main);
      EXPECT_TRUE(ChangeMode(3));
      EXPECT_EQ(Prompts().find("Save changes?"), std::string::npos) << Prompts();
      PutBack();
    }
  }
}

// After a save the list stands on the record saved: Enter on it opens that record again.
TEST_P(OpenedRecordWalkTest, AfterASaveTheListStandsOnTheRecordSaved) {
  const struct {
    const char* name;
    int32_t mode;
    const char* open;   // the keys to the list from the screen's entry
    const char* saved;  // what the list's row of the saved record shows
    int column;         // in which column
  } rows[] = {
      {"MiscellaneousReceipt", 20, "List", "0.00", 3},
      {"RapidReceipt", 15, "", "1003", 1},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    ActivateForKeys(main);
    if (r.mode == 15) {
      // Every citation of the owner is listed: 1/1000 first, 1/1003 after it.
      ASSERT_TRUE(ChangeMode(15));
      ActivateForKeys(main);
      ASSERT_EQ(FocusName().toStdString(), "cOwner");
      TypeText(QStringLiteral("ADAMS"));
      PressKey(QStringLiteral("Alt+A"));
    } else {
      ASSERT_TRUE(ChangeMode(r.mode));
      ActivateForKeys(main);
    }
    QCoreApplication::processEvents();
    auto* list = Modes().GetModeForm(r.mode)->findChild<QTreeWidget*>();
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->topLevelItemCount(), 2);
    ASSERT_EQ(list->indexOfTopLevelItem(list->currentItem()), 0);
    ASSERT_NE(list->topLevelItem(0)->text(r.column).trimmed().toStdString(), r.saved);
    if (*r.open) Keys(QString::fromLatin1(r.open));
    ASSERT_TRUE(OnList());
    for (int i = 0; i < 10 && list->currentItem()->text(r.column).trimmed().toStdString() != r.saved; ++i)
      PressKey(QStringLiteral("Down"));
    std::string rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      rows += ListRowText(*list->topLevelItem(i)) + "\n";
    ASSERT_EQ(list->currentItem()->text(r.column).trimmed().toStdString(), r.saved) << rows;
    PressKey(QStringLiteral("Enter"));
    ASSERT_FALSE(OnList()) << Prompts();
    // A change the clerk typed: the tender chosen and its amount.
    ASSERT_TRUE(QApplication::focusWidget());
    auto* tender = Modes().GetModeForm(r.mode)->findChild<QComboBox*>(QStringLiteral("cboTender"));
    tender->setFocus();
    TypeText(QStringLiteral("Cash"));
    PressKey(QStringLiteral("Enter"));
    ASSERT_EQ(FocusName().toStdString(), "mTender");
    TypeText(QStringLiteral("5"));
    PressKey(QStringLiteral("Ctrl+S"));
    QCoreApplication::processEvents();
    QTreeWidgetItem* current = list->currentItem();
    ASSERT_NE(current, nullptr) << Prompts();
    EXPECT_EQ(current->text(r.column).trimmed().toStdString(), r.saved) << Prompts();
    PutBack();
  }
}

TARNWICK_SCREEN_BACKENDS(OpenedRecordWalkTest);

}  // namespace
}  // namespace tw::test
