// The payment phase proposed on the payment date, what earlier transactions paid, the
// amounts due in each phase, the summary and the card expiry rule.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/DateTime.h"
#include "common/Enums.h"
#include "desktop/payments/PaymentMath.h"
#include "desktop/payments/tests/PaymentFixture.h"
#include "platform/ado/Recordset.h"

namespace tw::payments {
namespace {

using test::StoredCitation;

// Tests the payment arithmetic that needs no screen: the phase proposed on a payment date, the
// card expiry check, the late-pay date, what earlier Detail rows add up to, the amounts due per
// phase, the summary and the settled test. ProposePhase, ExpiryProblem and SettledAsShown are pure
// and are tested directly. The TEST_P tests store a citation and its Detail rows through the
// fixture and read them back as recordsets. ReadHistory turns the Detail rows into priorPaid and a
// payments list. DueFor then combines priorPaid with the citation's charges for a phase, and
// Summarize works straight from the Detail recordset.
TEST(ProposePhase, TheFirstRuleThatHoldsWins) {
  const double cited = DateSerial(2010, 3, 1);
  const double late = DateSerial(2010, 4, 30);
  struct Case {
    const char* what;
    // The payment date given to ProposePhase; a fraction of a day, as in cited + 0.75, is a time
    // within that calendar day.
    double paid;
    int32_t earlyDays, status, phase;
  } cases[] = {
      {"14 days after, 14 early days", cited + 14, 14, eTicketOutstanding, ePhaseEarly},
      {"15 days after, 14 early days", cited + 15, 14, eTicketOutstanding, ePhaseNoContest},
      {"on the citation date, no early days", cited + 0.75, 0, eTicketOutstanding, ePhaseEarly},
      {"court conviction inside the early period", cited + 3, 14, eTicketCourtConviction, ePhaseEarly},
      {"on the late-payment date", late, 0, eTicketOutstanding, ePhaseNoContest},
      {"the day after the late-payment date", late + 1, 0, eTicketOutstanding, ePhaseDefault},
      {"late beats the court", late + 1, 0, eTicketCourtConviction, ePhaseDefault},
      {"court conviction", cited + 20, 0, eTicketCourtConviction, ePhaseCourtGuilty},
      {"conviction requested", cited + 20, 0, eTicketCourtConvictionRequested, ePhaseCourtGuilty},
      {"court appeal", cited + 20, 0, eTicketCourtAppeal, ePhaseCourtGuilty},
      {"uncollectable", cited + 20, 0, eTicketUncollectable, ePhaseCollection},
      {"partly paid", cited + 20, 0, eTicketPartiallyPaid, ePhaseNoContest},
  };
  // The outcomes show the order of the rules. With 14 early days, cited + 14 is still early and
  // cited + 15 is not, so the last early day counts. The late date itself is still no contest and
  // the day after is default. A court conviction inside the early period stays early, but lateness
  // beats it, so the early test runs first, then lateness, then the court statuses.
  for (const Case& c : cases)
    EXPECT_EQ(ProposePhase(cited, late, c.status, c.paid, c.earlyDays), c.phase) << c.what;
}

// With payment on 2026-12-12, 1126 is expired and 1226, in the payment month itself, passes. 0199
// also passes, so a two-digit year of 99 is not read as earlier than 2026.
TEST(ExpiryProblem, AMonthAndATwoDigitYearNotBeforeThePaymentMonth) {
  const double paid = DateSerial(2026, 12, 12);
  struct Case {
    const char* typed;
    const char* problem;
  } cases[] = {
      {"", "Expiration should be specified"},          {"0", "Expiration should be specified"},
      {"99", "Expiration should be specified as MMDD"}, {"1300", "Expiration should be specified as MMDD"},
      {"0121", "Credit card has expired"},             {"1126", "Credit card has expired"},
      {"1226", ""},                                    {"1227", ""},
      {"0199", ""},
  };
  // Streaming the typed text names the failing case in the test output.
  for (const Case& c : cases) EXPECT_EQ(ExpiryProblem(c.typed, paid), c.problem) << c.typed;
}

// The TEST_P tests below run once for each parameter that the macro at the end of the file
// registers.
class PaymentMathTest : public test::PaymentFixture {};

TEST_P(PaymentMathTest, ACitationWithoutALatePayDateIsLateAfterTheDueDays) {
  const int32_t with = StoreCitation();
  const int32_t without = StoreCitation({.number = 101, .latePayDate = ""});
  auto rs = Citation(12, 100, with);
  // Without a stored late date, the answer is the citation date plus the 45 due days passed in.
  EXPECT_EQ(LatePayDateOf(*rs, 45), DateSerial(2010, 4, 1));
  rs = Citation(12, 101, without);
  EXPECT_EQ(LatePayDateOf(*rs, 45), DateSerial(2010, 4, 15));
  // Nothing is written: the row still has no date.
  EXPECT_EQ(One("select LatePayDate from citation where UniqueID = " + std::to_string(without)), "-");
}

// Set fine 50, early 30, court 20, admin 5; the rows already on the citation; the phase.
TEST_P(PaymentMathTest, TheAmountsDueByPhaseAfterTheCitationsEarlierRows) {
  // The columns StoreDetail writes: transaction type, signed amount, tender and the NSF flag.
  struct Row {
    int32_t type, amount, tender, nsf;
  };
  struct Case {
    const char* what;
    std::vector<Row> rows;
    int32_t phase;
    int32_t priorPaid, fine, court, admin, total;
    // How many entries ReadHistory puts in history.payments.
    size_t listed;
  } cases[] = {
      {"early, nothing paid", {}, ePhaseEarly, 0, 30 * k, 0, 0, 30 * k, 0},
      {"no contest, 10 paid", {{12, -10 * k, 1, 0}}, ePhaseNoContest, 10 * k, 40 * k, 0, 0, 40 * k, 1},
      {"court, 10 paid", {{12, -10 * k, 1, 0}}, ePhaseCourtGuilty, 10 * k, 40 * k, 20 * k, 0, 60 * k, 1},
      {"fee only", {}, ePhaseFeeOnly, 0, 50 * k, 0, 0, 50 * k, 0},
      {"default ignores what was paid", {{12, -10 * k, 1, 0}}, ePhaseDefault, 10 * k, 50 * k, 20 * k, 5 * k, 75 * k, 1},
      {"collection", {}, ePhaseCollection, 0, 50 * k, 20 * k, 0, 70 * k, 0},
      {"misc phase owes nothing", {}, ePhaseMiscReceipt, 0, 0, 0, 0, 0, 0},
      {"overpaid stays negative", {{12, -60 * k, 1, 0}}, ePhaseNoContest, 60 * k, -10 * k, 0, 0, -10 * k, 1},
      {"a returned cheque no longer counts",
       {{12, -20 * k, 10, 1}, {14, 20 * k, 10, 0}, {4, 25 * k, 0, 0}},
       ePhaseNoContest, 0, 50 * k, 0, 0, 50 * k, 0},
      {"an adjustment counts, charges do not",
       {{1, 50 * k, 0, 0}, {11, -15 * k, 0, 0}, {12, -5 * k, 20, 0}},
       ePhaseNoContest, 20 * k, 30 * k, 0, 0, 30 * k, 1},
  };
  // Each case gets its own citation number, starting at 201, so no case sees an earlier case's
  // rows.
  int32_t number = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t id = StoreCitation({.number = ++number});
    for (const Row& row : c.rows) StoreDetail(id, row.type, row.amount, row.tender, row.nsf);
    auto detail = Detail(id);
    // From the cases: the returned cheque (nsf 1) and its type 14 reversal leave priorPaid 0 and
    // list nothing. An adjustment of -15 plus a payment of -5 give priorPaid 20 but list only the
    // payment. Charge rows such as types 1 and 4 never count.
    const PaymentHistory history = ReadHistory(*detail);
    EXPECT_EQ(history.priorPaid, c.priorPaid);
    EXPECT_EQ(history.payments.size(), c.listed);
    auto citation = Citation(12, number, id);
    // No contest owes 50 - 10 = 40, and court guilty adds the 20 court charge for 60. Default owes
    // 50 + 20 + 5 = 75 whatever was paid, and an overpayment of 60 leaves no contest at 50 - 60 =
    // -10.
    const AmountsDue due = DueFor(c.phase, ReadCharges(*citation), history.priorPaid);
    EXPECT_EQ(due.fine, c.fine);
    EXPECT_EQ(due.court, c.court);
    EXPECT_EQ(due.admin, c.admin);
    EXPECT_EQ(due.total, c.total);
  }
}

TEST_P(PaymentMathTest, ThePaymentsListShowsTheChequeNumberElseTheCardsLastFour) {
  const int32_t id = StoreCitation();
  const int32_t cheque = StoreDetail(id, 12, -20 * k, 10, 0, "2010-03-05", "1234");
  StoreDetail(id, 12, -15 * k, 20, 0, "2010-03-06", "", "XXXXXXXXXXXX4321");
  auto detail = Detail(id);
  const PaymentHistory history = ReadHistory(*detail);
  // ASSERT ends the test here, so the indexing below never reaches an entry that isn't there.
  ASSERT_EQ(history.payments.size(), 2u);
  EXPECT_EQ(history.payments[0].reference, "1234");
  EXPECT_EQ(history.payments[0].transNo, cheque);
  // The stored amount is -20 * k; the list shows it positive.
  EXPECT_EQ(history.payments[0].amount, 20 * k);
  EXPECT_EQ(history.payments[0].date, DateSerial(2010, 3, 5));
  // The card's masked number is cut to "XXXX..." plus its last four digits.
  EXPECT_EQ(history.payments[1].reference, "XXXX...4321");
}

TEST_P(PaymentMathTest, TheSummaryCountsChargesPaymentsAndAdjustments) {
  // A citation without rows: the amounts due are its charges.
  const int32_t fresh = StoreCitation();
  auto detail = Detail(fresh);
  SummaryInput input;
  input.due = {30 * k, 0, 0, 30 * k};
  input.transType = eTransPayment;
  input.entryAmount = 30 * k;
  Summary s = Summarize(*detail, input);
  EXPECT_EQ(s.fine, 30 * k);
  EXPECT_EQ(s.total, 30 * k);
  EXPECT_EQ(s.thisPayment, 30 * k);
  // Balance 30 - 30 paid now = 0.
  EXPECT_EQ(s.balance, 0);

  // A returned cheque counts in the prior payments and its reversal in the adjustments.
  const int32_t id = StoreCitation({.number = 101});
  StoreDetail(id, 1, 50 * k);
  StoreDetail(id, 2, 20 * k);
  const int32_t returned = StoreDetail(id, 12, -20 * k, 10, 1);
  StoreDetail(id, 14, 20 * k, 10);
  StoreDetail(id, 4, 25 * k);
  StoreDetail(id, 11, -5 * k);
  detail = Detail(id);
  input = {};
  input.transType = eTransPayment;
  input.entryAmount = 10 * k;
  s = Summarize(*detail, input);
  // The total is the charge rows of types 1 and 2 (50 + 20); the type 4 row of 25 is not in it.
  EXPECT_EQ(s.total, 70 * k);
  EXPECT_EQ(s.prior, 20 * k);
  // The type 14 reversal of 20, the type 4 row of 25 and the adjustment of -5 sum to 40 and show
  // negated.
  EXPECT_EQ(s.adjustments, -40 * k);
  // The negative adjustments are subtracted, so they raise the balance: 70 - 20 - 10 - (-40) = 80.
  EXPECT_EQ(s.balance, 70 * k - 20 * k - 10 * k + 40 * k);

  // Viewing the returned payment: it is this payment, not a prior one.
  input = {};
  input.detailReference = returned;
  // Passing detailReference selects that Detail row as the payment being viewed.
  s = Summarize(*detail, input);
  EXPECT_TRUE(s.viewedPayment);
  EXPECT_EQ(s.viewedTender, 10);
  EXPECT_EQ(s.prior, 0);
  EXPECT_EQ(s.thisPayment, 20 * k);

  // An adjustment lowering the fine by 15, a void of 30 with a fee of 25.
  input = {};
  input.transType = eTransAdjust;
  input.adjustAmount = 15 * k;
  s = Summarize(*detail, input);
  // The entered adjustment of 15 is added to the stored -40, giving -25.
  EXPECT_EQ(s.adjustments, -25 * k);
  input = {};
  input.transType = eTransNSF;
  input.voidedAmounts = {30 * k};
  input.nsfFee = 25 * k;
  s = Summarize(*detail, input);
  // The voided 30 comes off prior: 20 - 30 = -10. The NSF fee of 25 joins the adjustments: -40 -
  // 25 = -65.
  EXPECT_EQ(s.prior, -10 * k);
  EXPECT_EQ(s.adjustments, -65 * k);
}

TEST(SettledAsShown, ABalanceIsSettledWhenItShowsAsZeroOrLess) {
  EXPECT_TRUE(SettledAsShown(0));
  EXPECT_TRUE(SettledAsShown(-100));
  // Balances below 50 are settled and 50 or more are not, so the cut-off lies between 49 and 50.
  EXPECT_TRUE(SettledAsShown(49));
  EXPECT_FALSE(SettledAsShown(50));
  EXPECT_FALSE(SettledAsShown(100));
}

// Instantiates PaymentMathTest's TEST_P tests with the broker parameters this macro supplies.
TARNWICK_BROKER_BACKENDS(PaymentMathTest);

}  // namespace
}  // namespace tw::payments
