// The rapid payment of one citation.
#include "desktop/payments/RapidPayment.h"

#include <cmath>

#include "common/DateTime.h"
#include "common/Enums.h"
#include "common/Number.h"
#include "common/Variant.h"
#include "platform/ado/Recordset.h"

namespace tw::payments {

namespace {

std::string Trimmed(const std::string& text) {
  // Only spaces are trimmed; tabs and other blanks stay.
  const size_t begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

// The date in a box: its problem (empty, invalid, too old, too late) or its value.
struct DateCheck {
  // The problem number indexes the message tables in ReceiptEntryProblems, so its order must match
  // theirs.
  int problem = 0;  // 0 none, 1 empty, 2 invalid, 3 too old, 4 in the future
  double value = 0;
};

DateCheck CheckDate(const std::string& text, double latest) {
  // The checks run in order (blank, unparsable, before 1 January 2000, after the day of latest),
  // and only the first failure is reported.
  if (Trimmed(text).empty()) return {1};
  const std::optional<double> date = ParseDate(Trimmed(text));
  if (!date) return {2};
  if (DateValue(*date) < DateSerial(2000, 1, 1)) return {3};
  // Whole days are compared, so any time on the latest day still passes.
  if (DateValue(*date) > DateValue(latest)) return {4};
  return {0, *date};
}

}  // namespace

// A rapid payment is refused for acquitted, dismissed, fully paid, void, cancelled and fully paid
// CRC citations; every other status is allowed.
bool RapidStatusRefused(int32_t status) {
  switch (status) {
    case eTicketCourtAcquital:
    case eTicketCourtDismissed:
    case eTicketFullyPaid:
    case eTicketVoid:
    case eTicketCancelled:
    case eTicketFullyPaidCRC:
      return true;
    default:
      return false;
  }
}

RapidTicks ProposeRapidTicks(std::optional<double> citDate, std::optional<double> latePayDate, int32_t status,
                             double paymentDate, int32_t earlyDays, int32_t dueDays) {
  // Without an issue date, only the set fine is proposed.
  if (!citDate) return {.set = true};
  // This uses the same inclusive whole-day rule as ProposePhase: 30 days after issue with
  // earlyDays 30 is still early, and early wins over every later test.
  if (DateValue(paymentDate) - DateValue(*citDate) <= earlyDays) return {.early = true};
  // A citation without a late-payment date is late as the desk save would have dated it.
  const double late = latePayDate ? *latePayDate : DateValue(*citDate) + dueDays;
  // Past the late date, every charge except the early fine is ticked.
  if (late < paymentDate) return {.set = true, .court = true, .admin = true};
  switch (status) {
    case eTicketCourtConviction:
    case eTicketCourtConvictionRequested:
    case eTicketCourtAppeal:
      return {.set = true, .court = true};
    case eTicketUncollectable:
      // An uncollectable citation also gets the admin fee, unlike the court statuses.
      return {.set = true, .court = true, .admin = true};
    default:
      return {.set = true};
  }
}

// Early and set exclude each other: ticking one clears the other, while unticking leaves the other
// alone. An unknown tag changes nothing.
void Tick(RapidTicks& ticks, const std::string& tag, bool ticked) {
  if (tag == "EARLY") {
    ticks.early = ticked;
    if (ticked) ticks.set = false;
  } else if (tag == "SET") {
    ticks.set = ticked;
    if (ticked) ticks.early = false;
  } else if (tag == "COURT") {
    ticks.court = ticked;
  } else if (tag == "ADMIN") {
    ticks.admin = ticked;
  }
}

RapidTotals TotalsOf(const RapidTicks& ticks, const RapidAmounts& amounts) {
  RapidTotals totals;
  // Set overrides early if both are ticked, and court and admin add on top: set 250000 with court
  // 50000 and prior 100000 gives a total of 300000 and a balance of 200000.
  if (ticks.early) totals.total = amounts.early;
  if (ticks.set) totals.total = amounts.set;
  if (ticks.court) totals.total += amounts.court;
  if (ticks.admin) totals.total += amounts.admin;
  totals.balance = totals.total - amounts.prior;
  return totals;
}

std::vector<EntryProblem> ReceiptEntryProblems(const ReceiptEntryTexts& entry, double paymentDate,
                                             const std::string& checkWord) {
  std::vector<EntryProblem> problems;
  if (entry.tender >= eTenderCC_Begin && entry.tender <= eTenderCC_End) {
    if (Trimmed(entry.cardExpiry).empty()) {
      problems.push_back({"Expiration Date must be specified", "nCCard"});
    } else if (std::string problem = ExpiryProblem(entry.cardExpiry, paymentDate); !problem.empty()) {
      // A non-blank expiry that ExpiryProblem reads as 0 gets the MMDD wording instead of the bare
      // one.
      if (problem == "Expiration should be specified") problem = "Expiration should be specified as MMDD";
      problems.push_back({problem, "nCCard"});
    }
  }
  if (entry.tender >= eTenderCheck_Begin && entry.tender <= eTenderCheck_End) {
    if (Trimmed(entry.checkNo).empty()) problems.push_back({checkWord + " number must be specified", "cCheckNo"});
    // Indexed by CheckDate's problem number; entry 0 is never used because 0 means no problem.
    static const char* const kCheckDate[] = {"", " date must be specified", " date must be valid", " date too old",
                                             " Date in the future"};
    // The cheque date may be no later than the payment date.
    if (const int problem = CheckDate(entry.checkDate, paymentDate).problem)
      problems.push_back({checkWord + kCheckDate[problem], "dCheckDate"});
  }
  // Any amount whose Val is zero or below fails here.
  if (Val(Variant(entry.tenderAmount)) <= 0) problems.push_back({"Tender Amount must be specified", "mTender"});
  static const char* const kReceiptDate[] = {"", "Receipt dates must be specified", "Receipt date must be valid",
                                             "Receipt Date too old", "Receipt Date in the future"};
  // The receipt date may be up to four days after the payment date.
  if (const int problem = CheckDate(entry.receiptDate, paymentDate + 4).problem)
    problems.push_back({kReceiptDate[problem], "dReceiptDate"});
  // A tender below 0 counts as none chosen; this problem is added last.
  if (entry.tender < 0) problems.push_back({"Tender type must be specified", "cboTender"});
  return problems;
}

std::string ProblemText(const std::vector<EntryProblem>& problems) {
  std::string text;
  // Each text is put in front of the others, so the list comes out reversed: problems A then B
  // give "B\r\nA\r\n", with the last one found first.
  for (const EntryProblem& problem : problems) text = problem.text + "\r\n" + text;
  return text;
}

// Only a tender strictly greater than the balance is an overpayment; an exact amount is not.
bool Overpays(const RapidPayment& payment) { return payment.balance < payment.tenderAmount; }

std::optional<PostingFailure> PostRapidPayment(Broker& broker, std::shared_ptr<ado::Recordset>& detail,
                                               const RapidPayment& payment) {
  // A citation that the desk would not load now takes no payment either.
  auto refused = [](const CitationAsShown& now) { return RapidStatusRefused(now.status) || now.archived; };
  return RunPosting(broker, detail, payment.citationUnique, payment.shown, refused, [&](ado::Recordset& citation) {
    // Each charge row is dated with the receipt date, and its amount is narrowed to 32 bits by
    // num::Long.
    auto charge = [&](int32_t type, int64_t amount, const std::string& word) {
      AddChargeRow(*detail, payment.citationUnique, type, num::Long(amount), payment.receiptDate, 0, word);
    };
    // The charges are written once, with the citation's first transaction: the rows are those
    // read under the citation's lock.
    if (detail->RecordCount() == 0) {
      const RapidTicks& ticks = payment.ticks;
      if (ticks.early) charge(eTransFine, payment.amounts.early, payment.fineAllocGroup);
      if (ticks.set) charge(eTransFine, payment.amounts.set, payment.fineAllocGroup);
      if (ticks.court) charge(eTransCourt, payment.amounts.court, payment.courtAllocGroup);
      if (ticks.admin) charge(eTransAdminFee, payment.amounts.admin, "ADMINFEE");
    }
    // The excess becomes a row of its own: a balance of 200000 with a tender of 250000 writes
    // 50000 as PAYOVER.
    if (Overpays(payment)) charge(eTransOverPay, int64_t{payment.tenderAmount} - payment.balance, "PAYOVER");
    TransactionEntry entry;
    entry.citationUnique = payment.citationUnique;
    // The rapid desk records its payment with phase 0.
    entry.phase = 0;
    entry.tender = payment.tender;
    entry.receiptDate = payment.receiptDate;
    entry.entryAmount = payment.tenderAmount;
    entry.checkNo = payment.checkNo;
    entry.checkDate = payment.checkDate;
    entry.card = payment.card;
    entry.cardExpiry = payment.cardExpiry;
    entry.payer = payment.payer;
    entry.remarks = payment.remarks;
    AddPaymentRow(*detail, entry);
    // The rapid desk never marks a citation paid by a PA cheque.
    if (payment.balance <= payment.tenderAmount) {
      // A tender equal to or above the balance marks the citation fully paid on the business
      // payment date; a smaller one leaves it partially paid with PaidDate untouched.
      citation.Fields("Status").setValue(Variant(static_cast<int16_t>(eTicketFullyPaid)));
      citation.Fields("PaidDate").setValue(Variant::Date(payment.paymentDate));
    } else {
      citation.Fields("Status").setValue(Variant(static_cast<int16_t>(eTicketPartiallyPaid)));
    }
    // Update saves the status change on the citation row that RunPosting handed to this body.
    citation.Update();
  });
}

}  // namespace tw::payments
