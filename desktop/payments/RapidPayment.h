// The rapid payment of one citation: which charges the cashier is expected to collect, the
// totals of the ticked charges, the checks of the entry and its posting (payment phase 0,
// payments only) in one database transaction.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop/payments/TransactionPosting.h"

namespace tw::payments {

/// The four charge boxes, by their tags "EARLY", "SET", "COURT" and "ADMIN".
struct RapidTicks {
  bool early = false, set = false, court = false, admin = false;
  bool operator==(const RapidTicks&) const = default;
};

/// Whether a citation in `status` is refused a rapid payment (acquitted, dismissed, paid,
/// void, cancelled).
bool RapidStatusRefused(int32_t status);

/// The ticks proposed on loading: early while the payment date is at most `earlyDays` days after
/// the issue date; set fine, court and fee once past the late-payment date (a citation without
/// one is late `dueDays` after its issue date); then by the status; else the set fine alone. A
/// citation without an issue date gets the set fine alone.
RapidTicks ProposeRapidTicks(std::optional<double> citDate, std::optional<double> latePayDate, int32_t status,
                             double paymentDate, int32_t earlyDays, int32_t dueDays);

/// A box ticked or unticked by `tag`: ticking the set fine unticks the early fine and the other
/// way round; unticking never ticks the rival.
void Tick(RapidTicks& ticks, const std::string& tag, bool ticked);

/// The amounts the boxes show (ten-thousandths).
struct RapidAmounts {
  int64_t early = 0, set = 0, court = 0, admin = 0, prior = 0;
};

struct RapidTotals {
  int64_t total = 0, balance = 0;
};

/// The total of the ticked charges (the set fine replaces the early fine) and the balance
/// after what was paid before; the balance may be negative.
RapidTotals TotalsOf(const RapidTicks& ticks, const RapidAmounts& amounts);

/// A payment or receipt entry as the cashier typed it (the rapid and the miscellaneous receipts
/// check their entries alike).
struct ReceiptEntryTexts {
  int32_t tender = -1;  // -1: none chosen
  std::string tenderAmount, receiptDate, checkNo, checkDate, cardExpiry;
};

/// One problem of the entry and the box the focus goes to.
struct EntryProblem {
  std::string text;
  std::string focus;
  bool operator==(const EntryProblem&) const = default;
};

/// The entry's problems in the order they are checked; `checkWord` is the agency's word for a
/// cheque. Receipts may be dated up to four days after the payment date, cheques not at all.
std::vector<EntryProblem> ReceiptEntryProblems(const ReceiptEntryTexts& entry, double paymentDate,
                                             const std::string& checkWord);

/// The problems as one text, the last found first, each ending with a line break.
std::string ProblemText(const std::vector<EntryProblem>& problems);

/// A rapid payment as the screen holds it when posted.
struct RapidPayment {
  int32_t citationUnique = 0, book = 0, number = 0;
  CitationAsShown shown;  // the citation as the desk loaded it
  std::string fineAllocGroup, courtAllocGroup;
  RapidTicks ticks;
  RapidAmounts amounts;
  int64_t balance = 0;  // as the balance box shows it
  int32_t tender = -1;
  int32_t tenderAmount = 0;
  double receiptDate = 0, paymentDate = 0;
  std::string checkNo;
  std::optional<double> checkDate;
  std::string card;
  int32_t cardExpiry = 0;
  Payer payer;
  std::string remarks;
};

/// Whether the tender exceeds the balance (the overpayment question and row).
bool Overpays(const RapidPayment& payment);

/// Posts `payment` through `detail` (the citation's rows from request 65): the ticked charges
/// when the citation has no live rows at posting time, the overpayment, the payment, and the
/// status (paid with its date when the tender covers the balance, else partly paid) of the
/// citation known by its key, in one broker transaction, as `RunPosting` runs it. Nothing is
/// posted when the citation is no longer as the desk loaded it (`payment.shown`), or is now
/// archived or in a status the desk refuses. Answers why nothing was posted, as `RunPosting` does.
std::optional<PostingFailure> PostRapidPayment(Broker& broker, std::shared_ptr<ado::Recordset>& detail,
                                               const RapidPayment& payment);

}  // namespace tw::payments
