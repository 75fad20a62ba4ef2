// The arithmetic of one transaction on one citation: the payment phase proposed on the
// business payment date, what the citation's earlier transactions paid, the amounts due in a
// phase and the transaction summary. Money is in ten-thousandths (common/Money.h); every date
// is a serial date and the payment date is the business one, never the clock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ado {
class Recordset;
}

namespace tw::payments {

/// The citation's charges and allocation words as the citation row holds them.
struct CitationCharges {
  int32_t setFine = 0;
  int32_t earlyFine = 0;
  int32_t court = 0;
  int32_t admin = 0;
  std::string fineAllocGroup;
  std::string courtAllocGroup;
};

/// Reads the charges of the citation row `citation` is positioned on (an empty column is 0 or "").
CitationCharges ReadCharges(ado::Recordset& citation);

/// The late-payment date of the citation row `citation` is positioned on; a citation without
/// one is late `dueDays` (list 103 element 10) after its issue date, as the desk save and the
/// handheld import date it. Nothing is written.
double LatePayDateOf(ado::Recordset& citation, int32_t dueDays);

/// The payment phase to propose (ePaymentPhase): early while the payment date is at most
/// `earlyDays` calendar days after `citDate`, default once it is past `latePayDate`, then by
/// the citation's status (court 3, uncollectable 6), else no contest.
int32_t ProposePhase(double citDate, double latePayDate, int32_t status, double paymentDate, int32_t earlyDays);

/// A live payment of the citation, as the list of payments to reverse shows it.
struct PriorPayment {
  int32_t tenderType = 0;
  double date = 0;
  int32_t amount = 0;  // positive
  std::string reference;  // the cheque number, else "XXXX..." and the card's last four characters
  int32_t transNo = 0;  // the Detail row's UniqueID
};

/// What the citation's transactions paid before this one.
struct PaymentHistory {
  int32_t priorPaid = 0;  // live payments and adjustments, as a positive amount
  std::vector<PriorPayment> payments;
};

/// Walks the citation's Detail rows (request 65) from the first; leaves the recordset at its end.
PaymentHistory ReadHistory(ado::Recordset& detail);

/// The amounts due in a phase.
struct AmountsDue {
  int32_t fine = 0;
  int32_t court = 0;
  int32_t admin = 0;
  int32_t total = 0;
};

/// The amounts due in `phase`; a phase that owes nothing (none, 7, 8) gives zeros. A negative
/// due fine (more paid than owed) stays negative. Raises overflow (6) when a sum leaves the
/// 32-bit range.
AmountsDue DueFor(int32_t phase, const CitationCharges& charges, int32_t priorPaid);

/// What the summary step needs beyond the Detail rows.
struct SummaryInput {
  AmountsDue due;
  int32_t detailReference = 0;  // the viewed row's UniqueID, 0 for a new transaction
  int32_t transType = 0;
  int32_t entryAmount = 0;  // this payment
  int32_t adjustAmount = 0;  // how much an adjustment lowers the fine
  std::vector<int32_t> voidedAmounts;  // the ticked payments' amounts (positive), returned cheque
  int32_t nsfFee = 0;
};

/// The transaction summary's eight figures, and the row being viewed when it is a payment.
struct Summary {
  int32_t fine = 0, court = 0, admin = 0, total = 0;
  int32_t prior = 0, thisPayment = 0, adjustments = 0, balance = 0;
  bool viewedPayment = false;  // the viewed row is a payment: the fields below hold it
  int32_t viewedTender = 0;
  std::string viewedCard, viewedCheckNo;
  std::optional<double> viewedCheckDate;
};

/// Builds the summary from the citation's Detail rows (walked from the first) and `input`.
Summary Summarize(ado::Recordset& detail, const SummaryInput& input);

/// Whether a balance shows as 0.00 or less at two decimals.
bool SettledAsShown(int32_t balance);

/// The problem with a card expiry typed as MMYY (YY meaning 20YY) on `paymentDate`, empty when
/// there is none: "Expiration should be specified", "Expiration should be specified as MMDD"
/// or "Credit card has expired" (its month lies before the payment date's month).
std::string ExpiryProblem(const std::string& text, double paymentDate);

}  // namespace tw::payments
