// The arithmetic of one transaction on one citation.
#include "desktop/payments/PaymentMath.h"

#include <cmath>

#include "common/DateTime.h"
#include "common/Enums.h"
#include "common/Error.h"
#include "common/Number.h"
#include "common/Text.h"
#include "common/Variant.h"
#include "platform/ado/Recordset.h"

namespace tw::payments {

namespace {

// The column goes through Val and then num::Long to become a 32-bit amount.
int32_t Amount(ado::Recordset& rs, const char* column) { return num::Long(Val(rs.Fields(column).Value())); }

std::string Text(ado::Recordset& rs, const char* column) { return TextOrEmpty(rs.Fields(column).Value()); }

// A sum of money that must stay a signed 32-bit amount.
int32_t Checked(int64_t sum) { return num::Long(sum); }

// The reference a payment is known by: its cheque number, else its card's last four characters.
std::string ReferenceOf(ado::Recordset& detail) {
  const std::string check = Text(detail, "CheckNum");
  // A cheque number made only of blanks does not count, and the card is tried instead.
  if (!TrimBlanks(check).empty()) return check;
  const std::string card = Text(detail, "CCard");
  if (TrimBlanks(card).empty()) return {};
  // The last four characters of the card as stored: a card ending 1234 gives "XXXX...1234", and a
  // card of four characters or fewer is shown whole after the prefix.
  return "XXXX..." + card.substr(card.size() > 4 ? card.size() - 4 : 0);
}

}  // namespace

CitationCharges ReadCharges(ado::Recordset& citation) {
  CitationCharges charges;
  charges.setFine = Amount(citation, "SetFineAmt");
  charges.earlyFine = Amount(citation, "EarlyFineAmt");
  charges.court = Amount(citation, "CourtAmt");
  charges.admin = Amount(citation, "AdminFee");
  charges.fineAllocGroup = Text(citation, "FineAllocGroup");
  charges.courtAllocGroup = Text(citation, "CourtAllocGroup");
  return charges;
}

double LatePayDateOf(ado::Recordset& citation, int32_t dueDays) {
  const Variant& late = citation.Fields("LatePayDate").Value();
  // A stored late-payment date is used as it is, time part included.
  if (!late.isNull() && !late.isEmpty()) return late.toDate();
  // Otherwise the issue date's day, without its time, plus dueDays: issued on serial day 45000
  // with dueDays 30 gives 45030.
  return DateValue(citation.Fields("CitDate").Value().toDate()) + dueDays;
}

int32_t ProposePhase(double citDate, double latePayDate, int32_t status, double paymentDate, int32_t earlyDays) {
  // Whole days, inclusive: issued on day 100 and paid on day 130 with earlyDays 30 gives 30 ≤ 30,
  // still early. Early is tested first, so it wins even past the late date.
  if (DateValue(paymentDate) - DateValue(citDate) <= earlyDays) return ePhaseEarly;
  if (paymentDate > latePayDate) return ePhaseDefault;
  switch (status) {
    case eTicketCourtConviction:
    case eTicketCourtConvictionRequested:
    case eTicketCourtAppeal:
      return ePhaseCourtGuilty;
    case eTicketUncollectable:
      return ePhaseCollection;
    default:
      return ePhaseNoContest;
  }
}

PaymentHistory ReadHistory(ado::Recordset& detail) {
  PaymentHistory history;
  int64_t prior = 0;
  // MoveFirst is called only on a non-empty set; an empty one is already at Eof.
  if (detail.RecordCount() != 0) detail.MoveFirst();
  for (; !detail.Eof(); detail.MoveNext()) {
    const Variant& type = detail.Fields("TransType").Value();
    const Variant& amount = detail.Fields("TransAmt").Value();
    // A row without a type or an amount is skipped entirely.
    if (type.isNull() || amount.isNull()) continue;
    const int32_t transAmt = Amount(detail, "TransAmt");
    // Only payments not flagged NSF and stored below 0 count; subtracting the negative amounts
    // adds them, so rows of -250000 and -50000 give 300000.
    if (type.toLong() == eTransPayment && Amount(detail, "NSF") == 0 && transAmt < 0) {
      prior -= transAmt;
      PriorPayment payment;
      payment.tenderType = Amount(detail, "TenderType");
      const Variant& date = detail.Fields("TransDate").Value();
      payment.date = date.isNull() ? 0 : date.toDate();
      payment.amount = -transAmt;
      payment.reference = ReferenceOf(detail);
      payment.transNo = Amount(detail, "UniqueID");
      history.payments.push_back(std::move(payment));
    } else if (type.toLong() == eTransAdjust) {
      // Adjustments count toward priorPaid but are not listed among the payments.
      prior -= transAmt;
    }
  }
  history.priorPaid = Checked(prior);
  return history;
}

AmountsDue DueFor(int32_t phase, const CitationCharges& charges, int32_t priorPaid) {
  AmountsDue due;
  switch (phase) {
    case ePhaseEarly:
      // Early fine less what was paid: 250000 owed with 100000 paid gives 150000 due, and
      // overpaying gives a negative fine.
      due.fine = Checked(int64_t{charges.earlyFine} - priorPaid);
      break;
    case ePhaseNoContest:
    case ePhaseFeeOnly:
      due.fine = Checked(int64_t{charges.setFine} - priorPaid);
      break;
    case ePhaseCourtGuilty:
    case ePhaseCollection:
      due.court = charges.court;
      due.fine = Checked(int64_t{charges.setFine} - priorPaid);
      break;
    case ePhaseDefault:
      // A late payment owes the whole set fine again, with the court charge and the fee.
      due.court = charges.court;
      // Earlier payments are not subtracted in this phase.
      due.fine = charges.setFine;
      due.admin = charges.admin;
      break;
    default:
      break;
  }
  // The parts are summed in 64 bits, so Checked sees a total that leaves the 32-bit range instead
  // of a wrapped one.
  due.total = Checked(int64_t{due.fine} + due.court + due.admin);
  return due;
}

Summary Summarize(ado::Recordset& detail, const SummaryInput& input) {
  Summary summary;
  int64_t fine = 0, court = 0, admin = 0, prior = 0, adjustments = 0;
  // With no Detail rows yet, the charges are the phase's amounts due; otherwise only the charge
  // rows already written count.
  if (detail.RecordCount() == 0) {
    court = input.due.court;
    admin = input.due.admin;
    fine = input.due.fine;
  } else {
    int32_t viewedAmount = 0;
    for (detail.MoveFirst(); !detail.Eof(); detail.MoveNext()) {
      const int32_t amount = Amount(detail, "TransAmt");
      switch (Amount(detail, "TransType")) {
        case eTransFine: fine += amount; break;
        case eTransCourt: court += amount; break;
        case eTransAdminFee: admin += amount; break;
        case eTransNSF:
        case eTransAdjust:
        case eTransCollectionLoss:
        // These rows go into adjustments with their sign flipped.
        case eTransVoidedPayment: adjustments -= amount; break;
        case eTransPayment:
          // The row whose UniqueID equals detailReference is the one being viewed; its amount
          // becomes this payment instead of a prior one.
          if (Amount(detail, "UniqueID") != input.detailReference) {
            // Payments later returned count here too; their reversals offset them.
            prior -= amount;
          } else {
            viewedAmount = -amount;
            summary.viewedPayment = true;
            summary.viewedTender = Amount(detail, "TenderType");
            summary.viewedCard = Text(detail, "CCard");
            summary.viewedCheckNo = Text(detail, "CheckNum");
            const Variant& date = detail.Fields("CheckDate").Value();
            if (!date.isNull() && !date.isEmpty()) summary.viewedCheckDate = date.toDate();
          }
          break;
        default: break;
      }
    }
    if (summary.viewedPayment) summary.thisPayment = viewedAmount;
  }
  if (input.transType == eTransNSF) {
    // For a returned cheque the ticked payments leave prior, and the NSF fee is subtracted from
    // adjustments, so both raise the balance.
    for (int32_t voided : input.voidedAmounts) prior -= voided;
    adjustments -= input.nsfFee;
  } else if (input.transType == eTransAdjust) {
    adjustments += input.adjustAmount;
  } else if (!summary.viewedPayment) {
    // The typed amount becomes this payment only when no viewed payment row has already supplied
    // it.
    summary.thisPayment = input.entryAmount;
  }
  summary.fine = Checked(fine);
  summary.court = Checked(court);
  summary.admin = Checked(admin);
  summary.total = Checked(court + fine + admin);
  summary.prior = Checked(prior);
  summary.adjustments = Checked(adjustments);
  // For example, a total of 350000, prior of 100000, this payment of 200000 and adjustments of 0
  // leave a balance of 50000.
  summary.balance = Checked(int64_t{summary.total} - summary.prior - summary.thisPayment - summary.adjustments);
  return summary;
}

// In ten-thousandths, 49 is 0.0049, which rounds to 0.00, while 50 would show as 0.01.
bool SettledAsShown(int32_t balance) { return balance < 50; }  // 0.005 already shows as 0.01

std::string ExpiryProblem(const std::string& text, double paymentDate) {
  const double value = Val(Variant(text));
  if (value == 0) return "Expiration should be specified";
  // Only whole numbers from 100 to 1299 pass: the leading digits are the month and the last two
  // the year, so 0127 reads as month 1 of 2027; month 0 and months above 12 fall outside this
  // range.
  if (value < 100 || value > 1299 || value != std::trunc(value)) return "Expiration should be specified as MMDD";
  const int expiry = num::Long(value);
  const int month = expiry / 100;
  const int year = 2000 + expiry % 100;
  const DateParts today = SplitDate(paymentDate);
  // Months are compared as year*12+month, so a card expiring in the payment date's own month still
  // passes.
  if (year * 12 + month < today.year * 12 + today.month) return "Credit card has expired";
  return {};
}

}  // namespace tw::payments
