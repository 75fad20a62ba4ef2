// The posting of one transaction on one citation: its charge rows when it has none yet, the
// payment, adjustment or returned-payment void with its fee, and the citation's new status,
// all in one database transaction.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/payments/PaymentMath.h"

namespace ado {
class Recordset;
}

namespace tw {
class Broker;
}

namespace tw::payments {

/// The payer of a payment, as the payer step holds it.
struct Payer {
  std::string fName, mName, lName, addr1, addr2, city, state, postal, phone, fax, email;
};

/// One transaction as the wizard entered it.
struct TransactionEntry {
  int32_t citationUnique = 0;
  CitationCharges charges;  // for the allocation words of the charges
  AmountsDue due;
  int32_t transType = 0;  // eTransPayment, eTransAdjust or eTransNSF
  int32_t phase = 0;
  int32_t tender = 0;
  double receiptDate = 0;
  double paymentDate = 0;
  int32_t entryAmount = 0;  // the payment, positive
  int32_t adjustAmount = 0;  // how much the adjustment lowers the fine
  std::string checkNo;
  std::optional<double> checkDate;
  std::string card;  // as typed; stored masked
  int32_t cardExpiry = 0;
  Payer payer;
  std::string remarks;
  std::vector<int32_t> voided;  // the Trans# of the ticked payments, returned cheque
  int32_t nsfFee = 0;
  int32_t balance = 0;  // the summary's balance
};

/// The allocation word of a payment by its tender ("" for a tender outside the ranges).
std::string AllocationWord(int32_t tender);

/// A card number as it is stored: every character but the last four replaced by "X".
std::string MaskedCard(const std::string& card);

/// Sets the payer's eleven columns of the row `row` is on.
void SetPayerColumns(ado::Recordset& row, const Payer& payer);

/// Adds the payment row of `entry` to `detail` (a citation's rows): its phase, tender and its
/// allocation word, the cheque and the masked card, the payer and the remarks.
void AddPaymentRow(ado::Recordset& detail, const TransactionEntry& entry);

/// Adds a charge-like row (a charge, an overpayment) carrying only its type, amount, date,
/// phase and allocation word.
void AddChargeRow(ado::Recordset& detail, int32_t citationUnique, int32_t type, int32_t amount, double date,
                  int32_t phase, const std::string& word);

/// The citation row a posting changes: request 38's rows for `book` and `number` filtered to
/// its key. Raises when it is gone.
std::shared_ptr<ado::Recordset> CitationToPost(Broker& broker, int32_t book, int32_t number, int32_t citationUnique);

/// Runs `write` in one broker transaction. Answers the failure's description when anything
/// failed: the row pending in `pending` is then cancelled and everything rolled back.
std::optional<std::string> RunInTransaction(Broker& broker, ado::Recordset& pending,
                                            const std::function<void()>& write);

/// Runs `write` in one broker transaction. Answers the failure's description when anything
/// failed: the pending row is cancelled, everything rolled back and `detail` read again
/// (request 65 for `citationUnique`), so a second call writes every row once.
std::optional<std::string> RunPosting(Broker& broker, std::shared_ptr<ado::Recordset>& detail, int32_t citationUnique,
                                      const std::function<void()>& write);

/// Posts `entry` through `detail` (the citation's rows from request 65, on the broker's
/// connection) and the citation row found by its UniqueID among request 38's rows for
/// `book` and `number`, in one broker transaction. Answers the failure's description when
/// anything failed: everything was then rolled back and `detail` read again, so that a
/// second call posts the whole transaction once. Asks nothing.
std::optional<std::string> PostTransaction(Broker& broker, std::shared_ptr<ado::Recordset>& detail,
                                           int32_t book, int32_t number, const TransactionEntry& entry);

}  // namespace tw::payments
