// Miscellaneous receipts: a receipt from new to saved to found to saved again to deleted, and
// a save the database refuses.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "common/DateTime.h"
#include "common/Enums.h"
#include "common/Requests.h"
#include "desktop/payments/MiscReceipt.h"
#include "desktop/payments/tests/PaymentFixture.h"
#include "platform/ado/Recordset.h"

namespace tw::payments {
namespace {

// Each test runs once per broker backend and expects Detail to start empty, so row counts of 1 and
// 0 show exactly what the saves and deletes did.
class MiscReceiptSaveTest : public test::PaymentFixture {
 protected:
  // Calls the broker's filtered request with the payer's last name as the third of four arguments
  // and zero or empty text for the others, and answers the rows as a recordset.
  std::shared_ptr<ado::Recordset> Find(const std::string& name) {
    return broker->Request(bkrDetail_Misc_Filter_Ex, {Variant(0), Variant(std::string()), Variant(name),
                                                      Variant(std::string())})
        .as<ado::Recordset>();
  }
  // Reads the column with no where clause, so it is meant for when Detail holds a single row.
  std::string Column(const char* column) { return One(std::string("select ") + column + " from Detail"); }

  // The baseline receipt: 25 units is 250000 in ten-thousandths, which the save stores negated as
  // -250000, and the card is stored with all but its last four digits masked.
  static MiscReceipt Receipt() {
    MiscReceipt receipt;
    receipt.tender = eTenderTravelersCheck;
    receipt.amount = 25 * k;
    receipt.receiptDate = DateSerial(2010, 3, 20);
    receipt.checkNo = "T77";
    receipt.checkDate = DateSerial(2010, 3, 19);
    receipt.card = "4111111111111234";
    receipt.cardExpiry = 1227;
    receipt.qty = 2;
    receipt.unitPrice = 10 * k;
    receipt.itemCode = 3;
    receipt.payer.lName = "O'BRIEN";
    receipt.remarks = "Copies";
    return receipt;
  }
};

TEST_P(MiscReceiptSaveTest, FromNewToSavedToFoundToSavedAgainToDeleted) {
  std::shared_ptr<ado::Recordset> rows;
  // rows starts null, and a save that answers nullopt has succeeded.
  ASSERT_EQ(SaveMiscReceipt(*broker, rows, Receipt()), std::nullopt);
  EXPECT_EQ(One("select count(*) from Detail"), "1");
  // The expected texts of the stored row: AllocGroup follows the tender (PAYTC here, and PAYDEBIT
  // for the debit tender below), while CheckNum, ItemCode and LName are kept as given.
  const struct {
    const char* column;
    const char* value;
  } stored[] = {{"CitationUnique", "0"}, {"PaymentPhase", "7"}, {"DeletedRecord", "0"}, {"TransType", "15"},
                {"TransAmt", "-250000"}, {"TenderType", "13"},  {"AllocGroup", "PAYTC"}, {"CheckNum", "T77"},
                {"CCard", "XXXXXXXXXXXX1234"}, {"CCCode", "0"}, {"CCExpire", "1227"},    {"ClearedFlag", "0"},
                {"ItemCode", "3"},       {"LName", "O'BRIEN"},  {"Remarks", "Copies"}};
  for (const auto& s : stored) EXPECT_EQ(Column(s.column), s.value) << s.column;
  // Qty and UnitPrice are parsed as numbers, so any decimal form the backend writes, such as 2 or
  // 2.0, passes.
  EXPECT_EQ(std::stod(Column("Qty")), 2);
  EXPECT_EQ(std::stod(Column("UnitPrice")), 10 * k);

  auto found = Find("O'BRIEN");
  ASSERT_NE(found, nullptr);
  ASSERT_EQ(found->RecordCount(), 1);
  MiscReceipt changed = Receipt();
  changed.tender = eTenderDebit_Begin;
  changed.amount = 30 * k;
  changed.itemCode.reset();
  // Saving through the found recordset updates its row instead of adding one, so the count stays
  // at one while TransAmt becomes -300000.
  ASSERT_EQ(SaveMiscReceipt(*broker, found, changed), std::nullopt);
  EXPECT_EQ(One("select count(*) from Detail"), "1");
  EXPECT_EQ(Column("TransAmt"), "-300000");
  EXPECT_EQ(Column("AllocGroup"), "PAYDEBIT");
  EXPECT_EQ(Column("ItemCode"), "3");  // no item chosen: the stored one stays

  found = Find("O'BRIEN");
  ASSERT_EQ(found->RecordCount(), 1);
  // The delete is given a fresh Find taken after the second save, so it works on the current row.
  EXPECT_EQ(DeleteMiscReceipt(*broker, *found), std::nullopt);
  EXPECT_EQ(One("select count(*) from Detail"), "0");  // removed outright, not marked
  EXPECT_EQ(Find("O'BRIEN")->RecordCount(), 0);
}

TEST_P(MiscReceiptSaveTest, ARefusedSaveStoresNothingAndTheNextStoresOneRow) {
  std::shared_ptr<ado::Recordset> rows;
  MiscReceipt receipt = Receipt();
  receipt.payer.lName = std::string(31, 'L');
  boxes.clear();
  // A 31-letter last name makes the database refuse the save, and a non-empty answer marks that
  // failure.
  EXPECT_NE(SaveMiscReceipt(*broker, rows, receipt), std::nullopt);
  EXPECT_EQ(One("select count(*) from Detail"), "0");
  // Even after the refused save, rows is set and empty, and passing that same rows again stores
  // exactly one row.
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->RecordCount(), 0);
  receipt.payer.lName = "ADAMS";
  EXPECT_EQ(SaveMiscReceipt(*broker, rows, receipt), std::nullopt);
  EXPECT_EQ(One("select count(*) from Detail"), "1");
}

TEST_P(MiscReceiptSaveTest, DeletingAReceiptThatIsGoneFails) {
  std::shared_ptr<ado::Recordset> rows;
  ASSERT_EQ(SaveMiscReceipt(*broker, rows, Receipt()), std::nullopt);
  auto found = Find("O'BRIEN");
  ASSERT_EQ(found->RecordCount(), 1);
  // The row is removed over the direct connection, behind the found recordset, so the delete finds
  // nothing to remove and answers a failure.
  Exec("delete from Detail");
  boxes.clear();
  EXPECT_NE(DeleteMiscReceipt(*broker, *found), std::nullopt);
}

TARNWICK_BROKER_BACKENDS(MiscReceiptSaveTest);

}  // namespace
}  // namespace tw::payments
