// The printed receipts on the shipped templates with the print capture on (the PDF's text
// read back with pdftotext), and the cash drawer, a plain file, kicked once after the print.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "broker/DatabaseFiles.h"
#include "common/Enums.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "desktop/payments/frmDetail.h"
#include "desktop/payments/frmOPMisc.h"
#include "desktop/payments/frmOPQuick.h"
#include "desktop/payments/tests/PaymentScreenFixture.h"
#include "desktop/shell/CashDrawer.h"
#include "desktop/shell/ModeManager.h"
#include "platform/printing/Printers.h"
#include "testsupport/KeyTyping.h"
#include "testsupport/CommandOutput.h"
#include "testsupport/RecordLocks.h"
#include "testsupport/PrintedBlanks.h"
#include "testsupport/TempDir.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}


class ReceiptPrintingTest : public PaymentScreenFixture {
 protected:
  void SetUp() override {
    PaymentScreenFixture::SetUp();
    ::setenv(kPrintToPdfVariable, (temp / "printed").c_str(), 1);
    std::ofstream(temp / "drawer.bin", std::ios::binary);
    broker().Request(bkrConfig_Set_Value,
                     {Variant(eCfgCashDrawer), Variant(eCashDrawerDevice), Variant((temp / "drawer.bin").string())});
    broker().Request(bkrConfig_Set_Value,
                     {Variant(eCfgCashDrawer), Variant(eCashDrawerOpenCommand), Variant(std::string("\\0x07"))});
  }
  void TearDown() override {
    ::unsetenv(kPrintToPdfVariable);
    PaymentScreenFixture::TearDown();
  }
  std::string Printed(int n) const {
    char name[32];
    std::snprintf(name, sizeof name, "print-%04d.pdf", n);
    return PdfText(temp / "printed" / name);
  }
  std::string Drawer() const { return Read(temp / "drawer.bin"); }

  frmOPQuick* OpenRapid(int32_t number) {
    EXPECT_TRUE(ChangeMode(15, Variant::Array({Variant("12"), Variant(std::to_string(number))})));
    frmOPQuick* screen = Screen<frmOPQuick>(15);
    screen->NotifyMenu(QStringLiteral("Open"));
    EXPECT_EQ(screen->ViewState(), 2);
    return screen;
  }
  static void Pay(frmOPQuick& screen, const QString& tender, const QString& amount) {
    screen.cboTender->setCurrentIndex(screen.cboTender->findText(tender));
    screen.mTender->setText(amount);
    screen.NotifyMenu(QStringLiteral("Save"));
  }

  TempDir temp;
};

TEST_P(ReceiptPrintingTest, RapidReceiptsPrintTheirFiguresAndKickTheDrawerOnce) {
  StoreCitation(100);
  frmOPQuick* screen = OpenRapid(100);
  Pay(*screen, QStringLiteral("Cash"), QStringLiteral("30"));
  EXPECT_EQ(user.size(), 0u) << user.shown(0).text;
  const std::string cash = Printed(1);
  for (const char* shown : {"12/100", "30.00", "ANN B ADAMS", "1 MAIN ST", "Cash"})
    EXPECT_NE(cash.find(shown), std::string::npos) << shown << "\n" << cash;
  // Nothing paid before: neither line prints.
  EXPECT_EQ(cash.find("Paid before"), std::string::npos) << cash;
  EXPECT_EQ(cash.find("Balance before"), std::string::npos) << cash;
  EXPECT_EQ(Drawer(), "\x07");

  // A card prints its last four; with neither fine ticked the fine is 0 and the total the court.
  const int32_t second = StoreCitation(101);
  StoreDetail(second, eTransFine, 500000);
  StoreDetail(second, eTransPayment, -100000);
  screen = OpenRapid(101);
  screen->Charge("EARLY")->setChecked(false);
  screen->Charge("SET")->setChecked(false);
  screen->Charge("COURT")->setChecked(true);
  EXPECT_EQ(screen->mTotalAmount->text(), "20.00");
  screen->cboTender->setCurrentIndex(screen->cboTender->findText(QStringLiteral("Visa")));
  screen->nCCard->setText(QStringLiteral("4111111111111234"));
  screen->nCCExpire->setText(QStringLiteral("1230"));
  Pay(*screen, QStringLiteral("Visa"), QStringLiteral("5"));
  EXPECT_EQ(user.size(), 0u) << user.shown(0).text;
  const std::string card = Printed(2);
  for (const char* shown : {"XXXX...1234", "0.00", "20.00", "-10.00", "10.00", "Paid before", "5.00"})
    EXPECT_NE(card.find(shown), std::string::npos) << shown << "\n" << card;
  EXPECT_EQ(card.find("4111111111111234"), std::string::npos);
  EXPECT_EQ(card.find("50.00"), std::string::npos) << card;  // the set fine is not charged
  EXPECT_EQ(Drawer(), "\x07\x07");  // a plain file is never emptied: one byte more
}

TEST_P(ReceiptPrintingTest, AMiscellaneousReceiptPrintsItsItemAndPayer) {
  ASSERT_TRUE(ChangeMode(20));
  frmOPMisc* screen = Screen<frmOPMisc>(20);
  screen->NotifyMenu(QStringLiteral("New"));
  screen->fQty->setText(QStringLiteral("2"));
  screen->mUnitPrice->setText(QStringLiteral("12.50"));
  screen->cboTender->setCurrentIndex(screen->cboTender->findText(QStringLiteral("CHK: Check")));
  screen->cCheckNo->setText(QStringLiteral("5150"));
  screen->dCheckDate->setText(QStringLiteral("3/19/2010"));
  screen->dReceiptDate->setText(QStringLiteral("3/20/2010"));
  screen->cFName->setText(QStringLiteral("PAT"));
  screen->cLName->setText(QStringLiteral("O'BRIEN"));
  screen->NotifyMenu(QStringLiteral("Save"));
  EXPECT_EQ(user.size(), 0u) << user.shown(0).text;
  const std::string text = Printed(1);
  for (const char* shown : {"PAT O'BRIEN", "12.50", "25.00", "5150", "3/19/2010"})
    EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
  EXPECT_EQ(text.find("3/20/2010"), std::string::npos) << text;  // the cheque date prints, not the receipt date
  EXPECT_EQ(Drawer(), "\x07");
}

// A receipt that cannot print says why in one box; the drawer stays shut and the payment
// stays posted, whatever stopped the print.
TEST_P(ReceiptPrintingTest, AReceiptThatCannotPrintSaysWhyAndKeepsThePayment) {
  std::ofstream(temp / "plainfile") << "x";
  const struct {
    const char* name;
    std::function<void()> arrange;
    std::string box;
  } cases[] = {
      {"no printer",
       [] {
         ::unsetenv(kPrintToPdfVariable);
         SetPrintersForTest(QStringList{});
       },
       "There is no default printer\nDocument"},
      {"capture folder not writable",
       [&] { ::setenv(kPrintToPdfVariable, (temp / "plainfile" / "sub").c_str(), 1); },
       "The print capture folder " + (temp / "plainfile" / "sub").string() + " cannot be written\nDocument"},
  };
  int32_t number = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t citation = StoreCitation(number);
    frmOPQuick* screen = OpenRapid(number++);
    c.arrange();
    user.clear();
    user.Then({c.box, vbOK});
    Pay(*screen, QStringLiteral("Cash"), QStringLiteral("30"));
    ASSERT_EQ(user.size(), 1u) << ::testing::PrintToString(user.texts());
    EXPECT_EQ(user.shown(0).text, c.box);
    EXPECT_EQ(user.shown(0).buttons, vbOKOnly);
    EXPECT_EQ(Drawer(), "");
    EXPECT_NE(Rows(citation).find("-300000"), std::string::npos) << Rows(citation);
    SetPrintersForTest(std::nullopt);
    ::setenv(kPrintToPdfVariable, (temp / "printed").c_str(), 1);
  }
  EXPECT_FALSE(fs::exists(temp / "printed" / "print-0001.pdf"));
}

// Every receipt, once paid in cash by nobody named with nothing else to show (no reference,
// no cheque date, no payer, no notes, no court or fee charged, nothing paid before) and once
// with all of it: unset, no label prints with a blank and no charge line of nought prints;
// set, every value shows with its label.
TEST_P(ReceiptPrintingTest, EveryReceiptLeavesOutWhatIsUnsetAndShowsWhatIsSet) {
  const auto cheque = [](auto& screen) {
    const int tender = screen.cboTender->findText(QStringLiteral("CHK"), Qt::MatchStartsWith);
    ASSERT_GE(tender, 0);
    screen.cboTender->setCurrentIndex(tender);
    screen.cCheckNo->setText(QStringLiteral("5150"));
    screen.dCheckDate->setText(QStringLiteral("3/19/2010"));
    screen.cFName->setText(QStringLiteral("PAT"));
    screen.cLName->setText(QStringLiteral("O'BRIEN"));
  };
  const struct {
    const char* name;
    std::function<void()> print;
    std::vector<std::string> lacks;  // words a blank would stand by
    std::vector<std::string> shows;
  } cases[] = {
      {"rapid receipt, cash",
       [&] {
         StoreCitation(100);
         frmOPQuick* screen = OpenRapid(100);
         // Nobody named pays: the payer boxes the screen filled from the owner are emptied.
         for (QLineEdit* box : {screen->cFName, screen->cMName, screen->cLName, screen->cAddr1, screen->cAddr2,
                                screen->cCity, screen->cState, screen->cPostal})
           box->clear();
         Pay(*screen, QStringLiteral("Cash"), QStringLiteral("30"));
       },
       {"Reference", "Dated", "PAID BY", "Court", "Administration fee", "Adjustments", "Paid before", "Balance"},
       {"Tender: Cash", "ANN B ADAMS", "Fine", "30.00", "Total due", "Received"}},
      {"rapid receipt, cheque with court costs and an earlier payment",
       [&] {
         const int32_t id = StoreCitation(101);
         StoreDetail(id, eTransFine, 500000);
         StoreDetail(id, eTransPayment, -100000);
         frmOPQuick* screen = OpenRapid(101);
         screen->Charge("COURT")->setChecked(true);
         screen->Charge("ADMIN")->setChecked(true);
         cheque(*screen);
         screen->mTender->setText(QStringLiteral("5"));
         screen->NotifyMenu(QStringLiteral("Save"));
       },
       {},
       {"Tender: CHK", "Reference: 5150", "Dated: 3/19/2010", "PAID BY", "O'BRIEN", "Court", "20.00",
        "Administration fee", "5.00", "Paid before", "-10.00", "Balance before this payment"}},
      {"miscellaneous receipt, cash",
       [&] {
         ASSERT_TRUE(ChangeMode(20));
         frmOPMisc* screen = Screen<frmOPMisc>(20);
         screen->NotifyMenu(QStringLiteral("New"));
         screen->fQty->setText(QStringLiteral("1"));
         screen->mUnitPrice->setText(QStringLiteral("12.50"));
         screen->cboTender->setCurrentIndex(screen->cboTender->findText(QStringLiteral("Cash")));
         screen->NotifyMenu(QStringLiteral("Save"));
       },
       {"RECEIVED FROM", "Reference", "Dated", "Notes"},
       {"Tender: Cash", "12.50"}},
      {"miscellaneous receipt, cheque from a payer with notes",
       [&] {
         ASSERT_TRUE(ChangeMode(20));
         frmOPMisc* screen = Screen<frmOPMisc>(20);
         screen->NotifyMenu(QStringLiteral("New"));
         screen->fQty->setText(QStringLiteral("2"));
         screen->mUnitPrice->setText(QStringLiteral("12.50"));
         cheque(*screen);
         screen->sRemarks->setPlainText(QStringLiteral("Permit for the fair"));
         screen->NotifyMenu(QStringLiteral("Save"));
       },
       {},
       {"RECEIVED FROM", "PAT O'BRIEN", "Reference: 5150", "Dated: 3/19/2010", "Notes: Permit for the fair",
        "25.00"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    user.clear();
    c.print();
    EXPECT_EQ(user.size(), 0u) << (user.size() ? user.shown(0).text : "");
    const std::string text = Printed(++n);
    ASSERT_FALSE(text.empty());
    const std::string flat = FlatText(text);
    EXPECT_EQ(EmptyBlanks(text), std::vector<std::string>{}) << text;
    for (const std::string& word : c.lacks) EXPECT_EQ(flat.find(word), std::string::npos) << word << "\n" << text;
    for (const std::string& word : c.shows) EXPECT_NE(flat.find(word), std::string::npos) << word << "\n" << text;
  }
}

// The transaction receipt of a cash payment by the citation's owner: the wizard's summary
// without the earlier-payment lines, and no reference or date for the cash.
TEST_P(ReceiptPrintingTest, ATransactionReceiptOfACashPaymentShowsNoEmptyLabel) {
  StoreCitation(100);
  ASSERT_NO_FATAL_FAILURE(ShowCitation(100));
  NewTransaction([](frmDetail& w) {
    const int cash = w.cboTender->findText(QStringLiteral("Cash"));
    ASSERT_GE(cash, 0);
    w.cboTender->setCurrentIndex(cash);
    QApplication::setActiveWindow(&w);
    w.cboTender->setFocus();
    for (int i = 0; i < 8 && w.Step() != 99; ++i) {
      LookAtTheScreen();  // the clerk looks at the page before pressing on
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
    }
    EXPECT_EQ(w.Step(), 99);
  });
  const std::string text = Printed(1);
  ASSERT_FALSE(text.empty());
  const std::string flat = FlatText(text);
  EXPECT_EQ(EmptyBlanks(text), std::vector<std::string>{}) << text;
  for (const char* word : {"Reference", "Dated", "Court", "Administration fee", "Adjustments", "Paid before"})
    EXPECT_EQ(flat.find(word), std::string::npos) << word << "\n" << text;
  for (const char* word : {"Tender: Cash", "30.00", "ANN B ADAMS", "PAID BY"})
    EXPECT_NE(flat.find(word), std::string::npos) << word << "\n" << text;
}

// A drawer device that names the embedded database (as itself, its -wal, a hard link or a
// symbolic link of it): the wizard's payment with its receipt is posted and stays in the file,
// the clerk is told under the drawer's caption, nothing of the database is opened (SQLite's
// locks are as they were) and the next payment lands too.
TEST_P(ReceiptPrintingTest, ADrawerDeviceThatIsTheDatabaseIsRefusedAndThePaymentStaysPosted) {
  const fs::path database = OpenDatabaseFile();
  if (database.empty()) GTEST_SKIP() << "the database has no file here";
  fs::create_hard_link(database, temp / "hard.db");
  fs::create_symlink(database, temp / "linked.db");
  const std::string isTheDatabase = " is the database this program is using.";
  const struct {
    const char* name;
    fs::path device;
    std::string words;
  } rows[] = {
      {"the database", database, database.string() + isTheDatabase},
      {"its -wal", database.string() + "-wal",
       database.string() + "-wal is part of the database this program is using (" + database.string() + ")."},
      {"a hard link", temp / "hard.db", (temp / "hard.db").string() + isTheDatabase},
      {"a symbolic link", temp / "linked.db", (temp / "linked.db").string() + isTheDatabase},
  };
  const std::string shm = database.string() + "-shm";
  int32_t number = 100;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    broker().Request(bkrConfig_Set_Value,
                     {Variant(eCfgCashDrawer), Variant(eCashDrawerDevice), Variant(row.device.string())});
    const int32_t citation = StoreCitation(number);
    ASSERT_NO_FATAL_FAILURE(ShowCitation(number++));
    const std::set<std::string> databaseLocks = LocksOn(database);
    const std::set<std::string> sharedMemoryLocks = LocksOn(shm);
    ASSERT_FALSE(sharedMemoryLocks.empty()) << "the connection holds no lock to compare";
    const uintmax_t size = fs::file_size(database);
    user.clear();
    NewTransaction(
        [](frmDetail& w) {
          w.cboTender->setCurrentIndex(w.cboTender->findText(QStringLiteral("Cash")));
          QApplication::setActiveWindow(&w);
          w.cboTender->setFocus();
          for (int i = 0; i < 8 && w.Step() != 99; ++i) {
            LookAtTheScreen();  // the clerk looks at the page before pressing on
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
          }
          EXPECT_EQ(w.Step(), 99);
        },
        {{row.words, vbOK}});
    ASSERT_EQ(user.size(), 2u) << ::testing::PrintToString(user.texts());
    EXPECT_EQ(user.shown(1).title, "While Opening Cash Drawer: " + row.device.string());
    EXPECT_EQ(user.shown(1).text.rfind(row.words, 0), 0u) << user.shown(1).text;

    EXPECT_EQ(LocksOn(database), databaseLocks);
    EXPECT_EQ(LocksOn(shm), sharedMemoryLocks);
    EXPECT_GE(fs::file_size(database), size);
    EXPECT_NE(Rows(citation).find("-300000"), std::string::npos) << Rows(citation);
    EXPECT_EQ(One("pragma integrity_check"), "ok");
  }
  // The receipts printed all the same; the next payment, with a drawer of its own, lands.
  EXPECT_FALSE(Printed(4).empty());
  broker().Request(bkrConfig_Set_Value,
                   {Variant(eCfgCashDrawer), Variant(eCashDrawerDevice), Variant((temp / "drawer.bin").string())});
  StoreCitation(number);
  frmOPQuick* screen = OpenRapid(number);
  user.clear();
  Pay(*screen, QStringLiteral("Cash"), QStringLiteral("30"));
  EXPECT_EQ(user.size(), 0u) << user.shown(0).text;
  EXPECT_EQ(Drawer(), "\x07");
  EXPECT_EQ(One("select count(*) from Detail where TransType = " + std::to_string(eTransPayment)), "5");
  // Another program, which takes the file as it stands, finds every payment in it, whole.
  EXPECT_EQ(CommandOutput("sqlite3 '" + database.string() + "' 'select count(*) from Detail where TransType = " +
                          std::to_string(eTransPayment) + "; pragma integrity_check'"),
            "5\nok");
}

TARNWICK_SCREEN_BACKENDS(ReceiptPrintingTest);

}  // namespace
}  // namespace tw::test
