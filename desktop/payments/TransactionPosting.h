// The posting of one transaction on one citation: its charge rows when it has none yet, the
// payment, adjustment or returned-payment void with its fee, and the citation's new status,
// all in one database transaction, against the citation as it is when the posting runs.
#pragma once

#include <array>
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

/// What a payment screen showed of its citation when the clerk began, and what a posting
/// finds under the citation's lock: the status, the archived mark, the charges and the live
/// transaction rows. A posting goes ahead only when the two are the same.
struct CitationAsShown {
  int32_t status = 0;
  bool archived = false;
  CitationCharges charges;
  /// Each live Detail row as its UniqueID, TransType, TransAmt and NSF mark, by UniqueID.
  std::vector<std::array<int64_t, 4>> rows;

  bool operator==(const CitationAsShown& other) const;
};

/// Reads what is shown of the citation row `citation` stands on and of the rows of `detail`
/// (request 65 for that citation), walking `detail` from its first row and leaving it there.
CitationAsShown ReadAsShown(ado::Recordset& citation, ado::Recordset& detail);

/// Why a posting wrote nothing.
struct PostingFailure {
  std::string description;
  /// Another user changed the citation since the screen read it: the clerk is told so and
  /// the screen reads the citation again before anything else is tried.
  bool citationChanged = false;
};

/// The payer of a payment, as the payer step holds it.
struct Payer {
  std::string fName, mName, lName, addr1, addr2, city, state, postal, phone, fax, email;
};

/// One transaction as the wizard entered it.
struct TransactionEntry {
  int32_t citationUnique = 0;
  CitationAsShown shown;  // the citation as the wizard showed it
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

/// Runs `write` in one broker transaction. Answers the failure's description when anything
/// failed: the row pending in `pending` is then cancelled and everything rolled back.
std::optional<std::string> RunInTransaction(Broker& broker, ado::Recordset& pending,
                                            const std::function<void()>& write);

/// The words a clerk is told when a posting found its citation changed by another user.
std::string CitationChangedText(Broker& broker);

/// Runs a posting on citation `citationUnique` in one broker transaction: takes the
/// citation's lock, reads its row and its live Detail rows again and, when they are what the
/// screen showed (`shown`) and `refused` (when given) does not refuse them, hands `write` the
/// locked citation row with `detail` replaced by the rows just read. When they differ nothing
/// is written and the failure says the citation changed. On any failure the pending row is
/// cancelled, everything rolled back and `detail` read again (request 65), so a second call
/// writes every row once.
std::optional<PostingFailure> RunPosting(Broker& broker, std::shared_ptr<ado::Recordset>& detail,
                                         int32_t citationUnique, const CitationAsShown& shown,
                                         const std::function<bool(const CitationAsShown&)>& refused,
                                         const std::function<void(ado::Recordset& citation)>& write);

/// Posts `entry` through `detail` (the citation's rows from request 65, on the broker's
/// connection) and the citation row known by its UniqueID, in one broker transaction, as
/// RunPosting runs it: the charge rows only when the citation has no live row at posting
/// time. Answers why nothing was posted when anything failed or the citation is no longer
/// as the wizard showed it (`entry.shown`); everything was then rolled back and `detail`
/// read again, so that a second call posts the whole transaction once. Asks nothing.
std::optional<PostingFailure> PostTransaction(Broker& broker, std::shared_ptr<ado::Recordset>& detail,
                                              const TransactionEntry& entry);

}  // namespace tw::payments
