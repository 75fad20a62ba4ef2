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
#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "common/Enums.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "desktop/payments/frmOPMisc.h"
#include "desktop/payments/frmOPQuick.h"
#include "desktop/payments/tests/PaymentScreenFixture.h"
#include "desktop/shell/CashDrawer.h"
#include "desktop/shell/ModeManager.h"
#include "platform/printing/Printers.h"
#include "testsupport/CommandOutput.h"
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
  EXPECT_EQ(Drawer(), "\x07");  // written over once more, never appended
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

TARNWICK_SCREEN_BACKENDS(ReceiptPrintingTest);

}  // namespace
}  // namespace tw::test
