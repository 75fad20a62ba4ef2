// A miscellaneous receipt's row.
#include "desktop/payments/MiscReceipt.h"

#include <stdexcept>

#include "broker/Broker.h"
#include "common/Enums.h"
#include "common/Number.h"
#include "common/Requests.h"
#include "common/Variant.h"
#include "platform/ado/Recordset.h"

namespace tw::payments {

std::optional<std::string> SaveMiscReceipt(Broker& broker, std::shared_ptr<ado::Recordset>& rows,
                                           const MiscReceipt& receipt) {
  // Without a set, one is fetched with -1 as the first filter value and stored in the caller's
  // pointer, so a later save reuses it.
  if (!rows) {
    const Variant none(std::string{});
    rows = broker.Request(bkrDetail_Misc_Filter_Ex, {Variant(-1), none, none, none}).as<ado::Recordset>();
    // A failed fetch returns before any transaction is started.
    if (!rows) return "The receipts could not be read.";
  }
  ado::Recordset& row = *rows;
  return RunInTransaction(broker, row, [&] {
    auto set = [&](const char* column, const Variant& value) { row.Fields(column).setValue(value); };
    // An existing set is overwritten at its first row; an empty one gets a new row with no
    // citation, unposted and not deleted.
    if (row.RecordCount() > 0) {
      row.MoveFirst();
    } else {
      row.AddNew();
      set("CitationUnique", Variant(0));
      set("PaymentPhase", Variant(static_cast<int16_t>(ePhaseMiscUnposted)));
      set("DeletedRecord", Variant(int16_t{0}));
    }
    set("TransDate", Variant::Date(receipt.receiptDate));
    set("TransType", Variant(static_cast<int16_t>(eTransMiscReceipt)));
    // A receipt is stored like a payment, below 0.
    set("TransAmt", Variant(-receipt.amount));
    set("TenderType", Variant(static_cast<int16_t>(receipt.tender)));
    set("CheckNum", Variant(receipt.checkNo));
    // Without a cheque date the column keeps whatever it held.
    if (receipt.checkDate) set("CheckDate", Variant::Date(*receipt.checkDate));
    set("CCard", Variant(MaskedCard(receipt.card)));
    set("CCExpire", Variant(num::Integer(receipt.cardExpiry)));
    // A card's security code is never kept.
    set("CCCode", Variant(int16_t{0}));
    set("ClearedFlag", Variant(int16_t{0}));
    set("Qty", Variant(receipt.qty));
    set("UnitPrice", Variant(receipt.unitPrice));
    // With no item code chosen, ItemCode keeps whatever it held.
    if (receipt.itemCode) set("ItemCode", Variant(*receipt.itemCode));
    SetPayerColumns(row, receipt.payer);
    const std::string word = AllocationWord(receipt.tender);
    // An empty allocation word leaves AllocGroup unchanged.
    if (!word.empty()) set("AllocGroup", Variant(word));
    set("Remarks", Variant(receipt.remarks));
    // Update is called inside the transaction body, after every column has been set.
    row.Update();
  });
}

std::optional<std::string> DeleteMiscReceipt(Broker& broker, ado::Recordset& rows) {
  return RunInTransaction(broker, rows, [&] {
    // An empty set, or a position before the first or after the last row, has no current row; the
    // throw ends the body before Delete is reached.
    if (rows.Eof() || rows.Bof()) throw std::runtime_error("The receipt is no longer there.");
    rows.Delete();
  });
}

}  // namespace tw::payments
