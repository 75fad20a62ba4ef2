// Printer assignment: the table per category as each user saves it, the paper-bin entries,
// and the dialog as a clerk uses it from the main window's Print Setup item.
#include <functional>
#include <string>
#include <vector>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "common/MessageBox.h"
#include "desktop/shell/PrinterData.h"
#include "desktop/shell/clsPrintTray.h"
#include "desktop/shell/clsPrtAssign.h"
#include "desktop/shell/tests/RecordingModeForm.h"
#include "platform/printing/Printers.h"
#include "platform/settings/Settings.h"
#include "testsupport/ScriptedUser.h"

namespace tw::test {
namespace {

const QStringList kCategories = {QStringLiteral("REPORT;Reports"), QStringLiteral("RECEIPT;Receipts"),
                                 QStringLiteral("CITATION;Citations"), QStringLiteral("LETTER;Letters")};

// Reads the raw stored value for the TarnwickDT application and answers "<absent>" when the key
// does not exist, so a test can tell a deleted key from one stored empty.
std::string StoredSetting(const char* section, const char* key) { return GetSetting("TarnwickDT", section, key, "<absent>"); }

// The printer and bin GetAssignment fills in; bin starts at 0, so a call that wrote no bin would
// show 0 rather than 7.
struct Answer {
  QString printer;
  int16_t bin = 0;
};
// Builds a new clsPrtAssign on each call, so the answer comes from the stored settings and not
// from what an earlier object holds in memory (the check of a temporary assignment depends on
// this).
Answer Assignment(const char* id) {
  Answer answer;
  clsPrtAssign().GetAssignment(QString::fromLatin1(id), answer.printer, answer.bin);
  return answer;
}

using PrtAssignTest = ShellCoreEnvironment;

TEST_F(PrtAssignTest, EveryCategoryWithoutAnAssignmentAnswersDefaultAndBinSeven) {
  SaveSetting("TarnwickDT", "ReportPrinters", "LETTER", "");  // cleared: an empty printer
  // A stored bin of "0" is answered as bin 7 as well, just as an empty printer is answered as
  // "DEFAULT".
  SaveSetting("TarnwickDT", "ReportPaperBin", "LETTER", "0");
  // The lower-case "receipt" finds the upper-case RECEIPT key, so the lookup ignores case.
  for (const char* id : {"REPORT", "RECEIPT", "CITATION", "LETTER", "receipt"}) {
    SCOPED_TRACE(id);
    const Answer answer = Assignment(id);
    EXPECT_EQ(answer.printer, QStringLiteral("DEFAULT"));
    EXPECT_EQ(answer.bin, 7);
    EXPECT_EQ(clsPrtAssign().TrayAssigned(QString::fromLatin1(id)), 7);
    // PrinterAssigned turns "DEFAULT" into the machine's default printer name, whereas
    // GetAssignment hands back the word "DEFAULT" itself.
    EXPECT_EQ(clsPrtAssign().PrinterAssigned(QString::fromLatin1(id)), DefaultPrinterName());
  }
}

TEST_F(PrtAssignTest, AnAssignmentRoundTripsInUpperCaseForItsUserOnly) {
  // Points the per-user settings at clerk1's file before saving, so the entry lands in that file
  // only.
  Set("TARNWICK_USER_SETTINGS", (temp / "clerk1.ini").string());
  // With save set, both the category key and the printer name are stored in upper case: "receipt"
  // and "front desk laser" become RECEIPT and FRONT DESK LASER.
  clsPrtAssign().Assign(QStringLiteral("receipt"), QStringLiteral("front desk laser"), 15, true);
  EXPECT_EQ(StoredSetting("ReportPrinters", "RECEIPT"), "FRONT DESK LASER");
  EXPECT_EQ(StoredSetting("ReportPaperBin", "RECEIPT"), "15");

  const Answer mine = Assignment("Receipt");
  EXPECT_EQ(mine.printer, QStringLiteral("FRONT DESK LASER"));
  EXPECT_EQ(mine.bin, 15);
  EXPECT_EQ(clsPrtAssign().PrinterAssigned(QStringLiteral("RECEIPT")), QStringLiteral("FRONT DESK LASER"));
  EXPECT_EQ(clsPrtAssign().TrayAssigned(QStringLiteral("RECEIPT")), 15);
  EXPECT_EQ(Assignment("LETTER").printer, QStringLiteral("DEFAULT"));

  // Clerk2's file has no RECEIPT entry, so the defaults come back.
  Set("TARNWICK_USER_SETTINGS", (temp / "clerk2.ini").string());
  EXPECT_EQ(Assignment("RECEIPT").printer, QStringLiteral("DEFAULT"));
  EXPECT_EQ(Assignment("RECEIPT").bin, 7);

  // Pointing back at clerk1's file shows the entry was kept there.
  Set("TARNWICK_USER_SETTINGS", (temp / "clerk1.ini").string());
  EXPECT_EQ(Assignment("RECEIPT").printer, QStringLiteral("FRONT DESK LASER"));
}

TEST_F(PrtAssignTest, ClearingRemovesOnlyThatCategoryAndATemporaryAssignmentIsNotSaved) {
  clsPrtAssign table;
  table.Assign(QStringLiteral("RECEIPT"), QStringLiteral("LASER1"), 2, true);
  table.Assign(QStringLiteral("LETTER"), QStringLiteral("LASER2"), 3, true);
  // An empty printer with save set deletes both the printer key and the bin key of that category,
  // even when the id is given in lower case.
  table.Assign(QStringLiteral("receipt"), QString(), 0, true);
  EXPECT_EQ(StoredSetting("ReportPrinters", "RECEIPT"), "<absent>");
  EXPECT_EQ(StoredSetting("ReportPaperBin", "RECEIPT"), "<absent>");
  EXPECT_EQ(StoredSetting("ReportPrinters", "LETTER"), "LASER2");
  EXPECT_EQ(StoredSetting("ReportPaperBin", "LETTER"), "3");
  QString printer;
  int16_t bin = 0;
  // After the clearing, the same object also answers the defaults.
  table.GetAssignment(QStringLiteral("RECEIPT"), printer, bin);
  EXPECT_EQ(printer, QStringLiteral("DEFAULT"));
  EXPECT_EQ(bin, 7);

  // With save false, only this object answers the new printer; a fresh object still reads the
  // stored LASER2 and bin 3.
  table.Assign(QStringLiteral("LETTER"), QStringLiteral("OTHER"), 4, false);
  table.GetAssignment(QStringLiteral("LETTER"), printer, bin);
  EXPECT_EQ(printer, QStringLiteral("OTHER"));
  EXPECT_EQ(Assignment("LETTER").printer, QStringLiteral("LASER2"));
  EXPECT_EQ(Assignment("LETTER").bin, 3);
}

// A stored bin is read from its leading number after any spaces: " 12 trays" gives 12. No number,
// an empty value, 0 or a missing key all give 7.
TEST_F(PrtAssignTest, StoredBinsAreReadByTheirLeadingNumber) {
  const struct {
    const char* stored;  // nullptr: no bin key at all
    int16_t answered;
  } cases[] = {{"15", 15}, {" 12 trays", 12}, {"upper", 7}, {"", 7}, {"0", 7}, {nullptr, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "(none)");
    // The printer is saved again in each case, so only the bin differs from case to case.
    SaveSetting("TarnwickDT", "ReportPrinters", "CITATION", "LASER3");
    if (c.stored) {
      SaveSetting("TarnwickDT", "ReportPaperBin", "CITATION", c.stored);
    } else {
      // The nullptr case deletes the key, which tests a missing bin rather than an empty one.
      DeleteSetting("TarnwickDT", "ReportPaperBin", "CITATION");
    }
    EXPECT_EQ(Assignment("CITATION").printer, QStringLiteral("LASER3"));
    EXPECT_EQ(Assignment("CITATION").bin, c.answered);
  }
}

// TrayEntry right-aligns the bin number in six columns, adds two spaces and the name, cut at 24
// characters or at the first NUL: 7 gives "     7  …" and 12345 gives " 12345  …".
TEST(PrintTray, BinEntriesAndTheListsBuiltFromThem) {
  EXPECT_EQ(clsPrintTray::TrayEntry(7, QStringLiteral("Automatically Select")),
            QStringLiteral("     7  Automatically Select"));
  EXPECT_EQ(clsPrintTray::TrayEntry(12345, QStringLiteral("Tray")), QStringLiteral(" 12345  Tray"));
  const QString exactly24 = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWX");
  EXPECT_EQ(clsPrintTray::TrayEntry(1, exactly24), QStringLiteral("     1  ") + exactly24);
  // Twenty-six letters come back as their first 24.
  EXPECT_EQ(clsPrintTray::TrayEntry(1, exactly24 + QStringLiteral("YZ")), QStringLiteral("     1  ") + exactly24);
  // The name ends at QChar(0), so "junk" is dropped.
  EXPECT_EQ(clsPrintTray::TrayEntry(2, QStringLiteral("Lower") + QChar(0) + QStringLiteral("junk")),
            QStringLiteral("     2  Lower"));

  clsPrintTray trays;
  QComboBox tray;
  // InitTrayList puts "DEFAULT" first with data 0, then each entry as its name (the trailing space
  // of "Drawer 3 " trimmed) with its number as item data, and selects the item whose number is
  // 260, which is index 2.
  trays.InitTrayList(tray, {clsPrintTray::TrayEntry(1, QStringLiteral("Upper")),
                            clsPrintTray::TrayEntry(260, QStringLiteral("Drawer 3 "))}, 260);
  ASSERT_EQ(tray.count(), 3);
  EXPECT_EQ(tray.itemText(0), QStringLiteral("DEFAULT"));
  EXPECT_EQ(tray.itemData(0).toInt(), 0);
  EXPECT_EQ(tray.itemText(2), QStringLiteral("Drawer 3"));
  EXPECT_EQ(tray.itemData(2).toInt(), 260);
  EXPECT_EQ(tray.currentIndex(), 2);
  // The "DEFAULT" printer has no trays of its own, so its tray list is "DEFAULT" alone.
  EXPECT_TRUE(trays.GetTrayCollection(QStringLiteral("DEFAULT")).isEmpty());

  // The machine may have no printer at all: the list is then "DEFAULT" alone.
  QComboBox printers;
  // The leftover item shows that InitPrinterList empties the box before filling it.
  printers.addItem(QStringLiteral("left over"));
  trays.InitPrinterList(printers);
  QStringList expected{QStringLiteral("DEFAULT")};
  // The expected list is "DEFAULT" followed by the installed printers in PrinterNames order.
  expected += PrinterNames();
  QStringList shown;
  for (int i = 0; i < printers.count(); ++i) shown.append(printers.itemText(i));
  EXPECT_EQ(shown, expected);
}

// The dialog, opened from the main window's Print Setup item and handed to the test.
class PrintAssignDialogTest : public MainWindowFixture {
 protected:
  // Opens the dialog from the menu and lets `drive` work in it.
  void OpenAndDrive(std::function<void(QDialog&)> drive, std::vector<ScriptedUser::Step> more = {}) {
    // The step that answers the frmPrintAssign dialog: it keeps the dialog so Combo and Button can
    // find its widgets, runs drive, and returns the dialog's result as its answer.
    ScriptedUser user{{"frmPrintAssign", [&](QDialog& dialog) {
                         dialog_ = &dialog;
                         drive(dialog);
                         return dialog.result();
                       }}};
    // Further steps, such as the save question, are answered after the dialog step.
    for (auto& step : more) user.Then(std::move(step));
    // The dialog is opened only through the menu item, which must exist and be enabled.
    QAction* item = main->findChild<QAction*>(QStringLiteral("mnuFPrintSetup"));
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    // Every scripted step must have been used by the time the menu item returns.
    EXPECT_EQ(user.remaining(), 0u);
    // The prompts are copied so the checks can run after the dialog has closed.
    prompts = user.prompts();
  }
  // These look up widgets in the dialog last handed to the step, so call them only inside drive.
  QComboBox* Combo(const char* name) const { return dialog_->findChild<QComboBox*>(QString::fromLatin1(name)); }
  QPushButton* Button(const char* name) const { return dialog_->findChild<QPushButton*>(QString::fromLatin1(name)); }
  // Picks an item as a clerk does, by its text.
  void Choose(const char* combo, const QString& text) {
    QComboBox* box = Combo(combo);
    const int index = box->findText(text);
    // If the text is missing, the ASSERT ends Choose early and the index is never set.
    ASSERT_GE(index, 0) << text.toStdString();
    box->setCurrentIndex(index);
    emit box->activated(index);
  }
  // A real mouse click, so a disabled button ignores it.
  void Click(const char* button) { QTest::mouseClick(Button(button), Qt::LeftButton); }
  QStringList Items(const char* combo) const {
    QStringList items;
    for (int i = 0; i < Combo(combo)->count(); ++i) items.append(Combo(combo)->itemText(i));
    return items;
  }

  std::vector<ScriptedUser::Prompt> prompts;

 private:
  QDialog* dialog_ = nullptr;
};

TEST_F(PrintAssignDialogTest, ApplyToAllSavesTheChoiceForEveryCategory) {
  OpenAndDrive([&](QDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Printer Assignment"));
    EXPECT_EQ(Items("cboReport"), (QStringList{QStringLiteral("Choose Report..."), QStringLiteral("Reports"),
                                               QStringLiteral("Receipts"), QStringLiteral("Citations"),
                                               QStringLiteral("Letters")}));
    EXPECT_EQ(Items("cboPrinter").first(), QStringLiteral("DEFAULT"));
    // The printer and tray boxes stay off until a category is chosen, and both Apply buttons stay
    // off until a printer is picked.
    for (const char* off : {"cboPrinter", "cboTray"}) EXPECT_FALSE(Combo(off)->isEnabled()) << off;
    for (const char* off : {"btnApply", "btnApplyAll"}) EXPECT_FALSE(Button(off)->isEnabled()) << off;

    Choose("cboReport", QStringLiteral("Receipts"));
    EXPECT_TRUE(Combo("cboPrinter")->isEnabled());
    EXPECT_EQ(Combo("cboPrinter")->currentText(), QStringLiteral("DEFAULT"));
    EXPECT_FALSE(Button("btnApply")->isEnabled());
    // Picking DEFAULT fills the tray box with "DEFAULT" alone and turns Apply on.
    Choose("cboPrinter", QStringLiteral("DEFAULT"));
    EXPECT_EQ(Items("cboTray"), QStringList{QStringLiteral("DEFAULT")});
    EXPECT_TRUE(Button("btnApply")->isEnabled());
    EXPECT_TRUE(Button("btnApplyAll")->isEnabled());
    Click("btnApplyAll");
    // After Apply All nothing is pending, so the button turns off again.
    EXPECT_FALSE(Button("btnApplyAll")->isEnabled());
    EXPECT_EQ(Combo("cboReport")->currentText(), QStringLiteral("Receipts"));
    // Cancel after the apply keeps what was already saved.
    Click("CancelButton");
  });
  for (const char* id : {"REPORT", "RECEIPT", "CITATION", "LETTER"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(StoredSetting("ReportPrinters", id), "DEFAULT");
    // The DEFAULT tray is stored as "0", which reads back as bin 7.
    EXPECT_EQ(StoredSetting("ReportPaperBin", id), "0");
    EXPECT_EQ(Assignment(id).bin, 7);
  }
}

TEST_F(PrintAssignDialogTest, OkSavesTheCategoryOnShowAndNothingWithoutOne) {
  // OK with no category chosen stores nothing at all.
  OpenAndDrive([&](QDialog&) { Click("OKButton"); });
  EXPECT_TRUE(GetAllSettings("TarnwickDT", "ReportPrinters").empty());

  OpenAndDrive([&](QDialog&) {
    Choose("cboReport", QStringLiteral("Citations"));
    Click("OKButton");
  });
  // Choosing a category and pressing OK saves the assignment it shows, even though nothing was
  // changed.
  EXPECT_EQ(StoredSetting("ReportPrinters", "CITATION"), "DEFAULT");
  EXPECT_EQ(StoredSetting("ReportPrinters", "RECEIPT"), "<absent>");
}

TEST_F(PrintAssignDialogTest, APrinterNoLongerInstalledShowsNoneAndApplyingClearsIt) {
  SaveSetting("TarnwickDT", "ReportPrinters", "LETTER", "RETIRED LASER 9Z");
  SaveSetting("TarnwickDT", "ReportPaperBin", "LETTER", "3");
  SaveSetting("TarnwickDT", "ReportPrinters", "REPORT", "RETIRED LASER 9Z");
  OpenAndDrive([&](QDialog&) {
    Choose("cboReport", QStringLiteral("Letters"));
    // A stored printer that is not installed matches no item, so the printer box shows no
    // selection (-1) and the tray box shows DEFAULT.
    EXPECT_EQ(Combo("cboPrinter")->currentIndex(), -1);
    EXPECT_EQ(Combo("cboTray")->currentText(), QStringLiteral("DEFAULT"));
    Click("btnApply");
    Click("OKButton");
  });
  // Applying with no printer selected clears both of LETTER's keys, while REPORT's entry stays as
  // it was.
  EXPECT_EQ(StoredSetting("ReportPrinters", "LETTER"), "<absent>");
  EXPECT_EQ(StoredSetting("ReportPaperBin", "LETTER"), "<absent>");
  EXPECT_EQ(StoredSetting("ReportPrinters", "REPORT"), "RETIRED LASER 9Z");
}

TEST_F(PrintAssignDialogTest, LeavingAnUnsavedChangeAsksWhetherToSaveIt) {
  const struct {
    int32_t answer;
    const char* saved;
  } cases[] = {{vbYes, "DEFAULT"}, {vbNo, "<absent>"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // The stored printers are cleared so that each case starts with nothing saved.
    DeleteSetting("TarnwickDT", "ReportPrinters");
    OpenAndDrive(
        [&](QDialog&) {
          Choose("cboReport", QStringLiteral("Receipts"));
          Choose("cboTray", QStringLiteral("DEFAULT"));
          EXPECT_TRUE(Button("btnApply")->isEnabled());
          // Moving to another category while a change is pending brings up the save question for
          // the category being left.
          Choose("cboReport", QStringLiteral("Citations"));
          EXPECT_FALSE(Button("btnApply")->isEnabled());
          EXPECT_EQ(Combo("cboReport")->currentText(), QStringLiteral("Citations"));
          Click("CancelButton");
        },
        {{"Save printer assignment for Receipts", c.answer}});
    // prompts[0] is the dialog step itself and prompts[1] is the save question.
    ASSERT_EQ(prompts.size(), 2u);
    EXPECT_EQ(prompts[1].text, "Save printer assignment for Receipts");
    EXPECT_EQ(prompts[1].title, "Save Assignment");
    EXPECT_EQ(prompts[1].buttons, vbYesNo);
    EXPECT_EQ(prompts[1].icon, vbQuestion);
    EXPECT_EQ(StoredSetting("ReportPrinters", "RECEIPT"), c.saved);
    // Citations was only viewed, so nothing is stored for it.
    EXPECT_EQ(StoredSetting("ReportPrinters", "CITATION"), "<absent>");
  }
}

}  // namespace
}  // namespace tw::test
