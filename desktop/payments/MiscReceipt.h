// A miscellaneous receipt: money taken for something other than a citation (a copy fee, a
// permit), stored as one Detail row without a citation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "desktop/payments/TransactionPosting.h"

namespace tw::payments {

/// A receipt as the clerk entered it.
struct MiscReceipt {
  int32_t tender = -1;
  int32_t amount = 0;  // ten-thousandths, positive
  double receiptDate = 0;
  std::string checkNo;
  std::optional<double> checkDate;
  std::string card;  // as typed; stored masked
  int32_t cardExpiry = 0;
  double qty = 0;
  double unitPrice = 0;  // ten-thousandths
  std::optional<int32_t> itemCode;  // list 118; none chosen leaves the column as it is
  Payer payer;
  std::string remarks;
};

/// Stores `receipt` in one broker transaction: over the first row of `rows` (the opened
/// receipt), else as a new row (unposted, no citation). Without `rows` an empty set is fetched
/// first. Answers the failure's description when the database refused it: the pending row is
/// then cancelled and nothing stored.
std::optional<std::string> SaveMiscReceipt(Broker& broker, std::shared_ptr<ado::Recordset>& rows,
                                           const MiscReceipt& receipt);

/// Removes the row `rows` is on outright. Answers the failure's description.
std::optional<std::string> DeleteMiscReceipt(Broker& broker, ado::Recordset& rows);

}  // namespace tw::payments
