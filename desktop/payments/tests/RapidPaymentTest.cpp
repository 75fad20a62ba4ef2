// The rapid payment: the proposed ticks, the totals, the entry's checks and the posting of
// the charges, the overpayment, the payment and the status in one transaction.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "common/Requests.h"
#include "desktop/payments/RapidPayment.h"
#include "desktop/payments/tests/PaymentFixture.h"
#include "platform/ado/Recordset.h"
#include "testsupport/SecondClerk.h"

namespace tw::payments {
namespace {

// Fixes the rapid desk's payment date at 2010-03-31; every date in these tests is measured from
// it. The pure tests cover ProposeRapidTicks, TotalsOf, Tick, RapidStatusRefused and
// ReceiptEntryProblems with ProblemText. RapidPostingTest stores citations and Detail rows and
// calls PostRapidPayment on the fixture's broker, then reads back the rows and the status. Its
// Payment helper builds a RapidPayment the way the desk does, reading ReadAsShown before any later
// change, so the posting can compare what was loaded with what it finds. The later tests change
// the citation between load and post, and line two clerks up on one citation.
const double kPaymentDate = DateSerial(2010, 3, 31);

// The 30 and 45 passed below are, from the cases, the early days and the due days used when there
// is no late date.
TEST(RapidTicksTest, TheFirstRuleThatAppliesWins) {
  const std::optional<double> none;
  struct Case {
    const char* what;
    std::optional<double> citDate, latePayDate;
    int32_t status;
    RapidTicks ticks;
  } cases[] = {
      {"30 days: early", kPaymentDate - 30, kPaymentDate - 1, 1, {.early = true}},
      {"dated after the payment date: early", kPaymentDate + 3, none, 1, {.early = true}},
      {"31 days, late date passed", kPaymentDate - 31, kPaymentDate - 1, 1, {.set = true, .court = true, .admin = true}},
      {"31 days, late date today: set alone", kPaymentDate - 31, kPaymentDate, 1, {.set = true}},
      {"convicted, not late", kPaymentDate - 40, kPaymentDate + 5, eTicketCourtConviction, {.set = true, .court = true}},
      {"passed to court", kPaymentDate - 40, kPaymentDate + 5, eTicketCourtConvictionRequested,
       {.set = true, .court = true}},
      {"appeal", kPaymentDate - 40, kPaymentDate + 5, eTicketCourtAppeal, {.set = true, .court = true}},
      {"uncollectable", kPaymentDate - 40, kPaymentDate + 5, eTicketUncollectable,
       {.set = true, .court = true, .admin = true}},
      {"no late date: late 45 days after issue", kPaymentDate - 46, none, 1, {.set = true, .court = true, .admin = true}},
      {"no late date: not yet late on day 45", kPaymentDate - 45, none, 1, {.set = true}},
      {"no issue date", none, kPaymentDate - 10, eTicketUncollectable, {.set = true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Traces: 30 days after issue is early and 31 is not. A late date equal to the payment date is
    // not yet passed, so the set fine stands alone. The court statuses add court, and
    // uncollectable adds court and admin. Without a late date, day 46 is late and day 45 is not.
    // Without an issue date only the set fine is ticked, even when uncollectable.
    EXPECT_EQ(ProposeRapidTicks(c.citDate, c.latePayDate, c.status, kPaymentDate, 30, 45), c.ticks);
  }
}

TEST(RapidTicksTest, EarlyAndSetExcludeEachOtherAndTheTotalsFollowTheTicks) {
  const RapidAmounts amounts{.early = 30 * k, .set = 45 * k, .court = 20 * k, .admin = 5 * k, .prior = 10 * k};
  RapidTicks ticks{.early = true};
  // Early 30 is the total; 30 - 10 prior = 20 balance.
  EXPECT_EQ(TotalsOf(ticks, amounts).total, 30 * k);
  EXPECT_EQ(TotalsOf(ticks, amounts).balance, 20 * k);
  Tick(ticks, "COURT", true);
  // Ticking SET clears EARLY, and COURT stays, so the total is 45 + 20 = 65.
  Tick(ticks, "SET", true);
  EXPECT_EQ(ticks, (RapidTicks{.set = true, .court = true}));
  EXPECT_EQ(TotalsOf(ticks, amounts).total, 65 * k);
  Tick(ticks, "SET", false);
  EXPECT_EQ(ticks, (RapidTicks{.court = true}));
  EXPECT_EQ(TotalsOf(ticks, amounts).total, 20 * k);
  Tick(ticks, "EARLY", true);
  Tick(ticks, "ADMIN", true);
  // Ticking EARLY again does not clear COURT: 30 + 20 + 5 = 55.
  EXPECT_EQ(TotalsOf(ticks, amounts).total, 55 * k);
  // With nothing ticked the balance is 0 - 10 prior = -10.
  EXPECT_EQ(TotalsOf({}, amounts).balance, -10 * k);
  for (int32_t status : {10, 13, 15, 16, 22, 23}) EXPECT_TRUE(RapidStatusRefused(status)) << status;
  for (int32_t status : {1, 9, 12, 14, 19}) EXPECT_FALSE(RapidStatusRefused(status)) << status;
}

TEST(RapidEntryTest, ProblemsInCheckOrderWithTheirFocus) {
  auto entry = [](int32_t tender, std::string amount, std::string receipt, std::string checkNo = "",
                  std::string checkDate = "", std::string expiry = "") {
    // Each problem pairs its text with the name of the control that gets the focus.
    return ReceiptEntryTexts{tender, amount, receipt, checkNo, checkDate, expiry};
  };
  using P = std::vector<EntryProblem>;
  struct Case {
    const char* what;
    ReceiptEntryTexts entry;
    P problems;
  } cases[] = {
      {"cash, all well", entry(1, "10", "03/31/2010"), {}},
      {"nothing entered", entry(-1, "", ""),
       P{{"Tender Amount must be specified", "mTender"},
         {"Receipt dates must be specified", "dReceiptDate"},
         {"Tender type must be specified", "cboTender"}}},
      {"receipt four days ahead", entry(1, "10", "04/04/2010"), {}},
      {"receipt five days ahead", entry(1, "10", "04/05/2010"), P{{"Receipt Date in the future", "dReceiptDate"}}},
      {"receipt not a date", entry(1, "10", "13/45/2010"), P{{"Receipt date must be valid", "dReceiptDate"}}},
      {"receipt too old", entry(1, "10", "12/31/1999"), P{{"Receipt Date too old", "dReceiptDate"}}},
      {"amount not a number", entry(1, "x5", "03/31/2010"), P{{"Tender Amount must be specified", "mTender"}}},
      {"cheque without number or date", entry(10, "10", "03/31/2010"),
       P{{"Check number must be specified", "cCheckNo"}, {"Check date must be specified", "dCheckDate"}}},
      {"cheque dated tomorrow", entry(10, "10", "03/31/2010", "101", "04/01/2010"),
       P{{"Check Date in the future", "dCheckDate"}}},
      {"cheque dated today", entry(12, "10", "03/31/2010", "101", "03/31/2010"), {}},
      {"cheque too old", entry(12, "10", "03/31/2010", "101", "1/1/1999"), P{{"Check date too old", "dCheckDate"}}},
      {"card without expiry", entry(21, "10", "03/31/2010"), P{{"Expiration Date must be specified", "nCCard"}}},
      {"card 1220 is good", entry(21, "10", "03/31/2010", "", "", "1220"), {}},
      {"card expired", entry(21, "10", "03/31/2010", "", "", "0210"), P{{"Credit card has expired", "nCCard"}}},
      {"card this month", entry(21, "10", "03/31/2010", "", "", "0310"), {}},
      {"card 0099", entry(21, "10", "03/31/2010", "", "", "0099"),
       P{{"Expiration should be specified as MMDD", "nCCard"}}},
      {"card 1300", entry(21, "10", "03/31/2010", "", "", "1300"),
       P{{"Expiration should be specified as MMDD", "nCCard"}}},
      {"card 0000", entry(21, "10", "03/31/2010", "", "", "0000"),
       P{{"Expiration should be specified as MMDD", "nCCard"}}},
      {"other tenders have no extra checks", entry(40, "10", "03/31/2010"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // From the cases: a receipt 4 days ahead passes and 5 days is in the future. Tenders 10 and 12
    // need a cheque number and date, and a cheque dated today passes. Tender 21 needs an MMYY
    // expiry with a month from 01 to 12 that is not before March 2010. Tender 40 has no extra
    // checks.
    EXPECT_EQ(ReceiptEntryProblems(c.entry, kPaymentDate, "Check"), c.problems);
  }
  // The check order is amount, receipt date, tender type; ProblemText writes the problems in
  // reverse, each ending with \r\n.
  EXPECT_EQ(ProblemText(ReceiptEntryProblems(entry(-1, "", ""), kPaymentDate, "Check")),
            "Tender type must be specified\r\nReceipt dates must be specified\r\nTender Amount must be specified\r\n");
}

class RapidPostingTest : public test::PaymentFixture {
 protected:
  // A payment of `amount` by `tender` on the stored citation, the balance from the ticks.
  RapidPayment Payment(int32_t id, int32_t number, RapidTicks ticks, int32_t tender, int32_t amount,
                       int64_t prior = 0) {
    // The amounts and allocation groups match what the fixture's StoreCitation writes, and `prior`
    // is the caller's.
    RapidPayment payment;
    payment.citationUnique = id;
    // As the desk loaded it; a citation already gone shows nothing.
    if (auto row = Citation(12, number, id); !row->Eof()) payment.shown = ReadAsShown(*row, *Detail(id));
    payment.book = 12;
    payment.number = number;
    payment.fineAllocGroup = "FINEGRP";
    payment.courtAllocGroup = "COURTGRP";
    payment.ticks = ticks;
    payment.amounts = {.early = 30 * k, .set = 50 * k, .court = 20 * k, .admin = 5 * k, .prior = prior};
    // The balance is what the ticks total less `prior`, as the desk would show it.
    payment.balance = TotalsOf(ticks, payment.amounts).balance;
    payment.tender = tender;
    payment.tenderAmount = amount;
    payment.receiptDate = kPaymentDate - 1;
    payment.paymentDate = kPaymentDate;
    return payment;
  }

  std::string Status(int32_t id) {
    const std::string where = " from citation where UniqueID = " + std::to_string(id);
    // "-" is what One gives for Null, so a citation without a PaidDate reads as unpaid.
    return One("select Status" + where) + (One("select PaidDate" + where) == "-" ? " unpaid" : " paid");
  }
};

TEST_P(RapidPostingTest, ChargesOverpaymentPaymentAndStatus) {
  struct Case {
    const char* what;
    std::vector<std::vector<int32_t>> before;  // type, amount
    RapidTicks ticks;
    int32_t tender, amount;
    int64_t prior;
    const char* rows;
    const char* status;
  } cases[] = {
      {"first payment of set fine and court, exactly", {}, {.set = true, .court = true}, 1, 70 * k, 0,
       "1 500000 FINEGRP\n2 200000 COURTGRP\n12 -700000 PAYCASH\n", "15 paid"},
      {"early fine and fee in part", {}, {.early = true, .admin = true}, 13, 10 * k, 0,
       "1 300000 FINEGRP\n3 50000 ADMINFEE\n12 -100000 PAYTC\n", "14 unpaid"},
      {"paid again later: no charges, an overpayment before the payment", {{1, 50 * k}, {12, -20 * k}},
       {.set = true}, 14, 40 * k, 20 * k, "1 500000 PAYCASH\n12 -200000 PAYCASH\n5 100000 PAYOVER\n12 -400000 PAYMO\n",
       "15 paid"},
      {"a PA cheque settles as paid, never 23", {{1, 50 * k}}, {.set = true}, eTenderPACheck, 50 * k, 0,
       "1 500000 PAYCASH\n12 -500000 PAYCHECK\n", "15 paid"},
      {"a tender outside every band has no word", {{1, 50 * k}}, {.set = true}, 40, 5 * k, 0,
       "1 500000 PAYCASH\n12 -50000 -\n", "14 unpaid"},
  };
  int32_t number = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t id = StoreCitation({.number = ++number});
    // Earlier rows are stored with tender 1; the expected rows show them with PAYCASH.
    for (const auto& row : c.before) StoreDetail(id, row[0], row[1], 1);
    auto detail = Detail(id);
    // Traces: a first payment writes the ticked charges (set 50 FINEGRP, court 20 COURTGRP, admin
    // 5 ADMINFEE) before the payment. When charges already exist, none are added. With prior 20
    // the balance is 30, so paying 40 writes a type 5 overpayment of 10 before the payment row.
    // The payment's allocation follows the tender, and tender 40 gets none. A part payment leaves
    // status 14 unpaid.
    EXPECT_EQ(PostRapidPayment(*broker, detail, Payment(id, number, c.ticks, c.tender, c.amount, c.prior)),
              std::nullopt);
    EXPECT_EQ(Rows(id), c.rows);
    EXPECT_EQ(Status(id), c.status);
    // No row the posting writes carries a PaymentPhase.
    EXPECT_EQ(One("select count(*) from Detail where PaymentPhase <> 0 and CitationUnique = " + std::to_string(id)),
              "0");
  }
}

TEST_P(RapidPostingTest, TheCardIsMaskedAndATypedChequeIsKeptWhateverTheTender) {
  const int32_t id = StoreCitation();
  RapidPayment payment = Payment(id, 100, {.set = true}, eTenderCash, 50 * k);
  payment.checkNo = "555";
  payment.card = "4111111111111234";
  payment.cardExpiry = 1227;
  payment.payer.lName = "O'BRIEN";
  auto detail = Detail(id);
  // The tender is cash, yet the typed cheque number is kept. The card is stored as 12 X's plus its
  // last four digits with CCCode 0, and the apostrophe in the name is stored as typed.
  EXPECT_EQ(PostRapidPayment(*broker, detail, payment), std::nullopt);
  const std::string where = " from Detail where TransType = 12 and CitationUnique = " + std::to_string(id);
  EXPECT_EQ(One("select CheckNum" + where), "555");
  EXPECT_EQ(One("select CCard" + where), "XXXXXXXXXXXX1234");
  EXPECT_EQ(One("select CCCode" + where), "0");
  EXPECT_EQ(One("select LName" + where), "O'BRIEN");
  EXPECT_EQ(One("select TenderType" + where), "1");
}

TEST_P(RapidPostingTest, AFailedPostingLeavesNothingAndTheNextWritesItsChargesOnce) {
  const int32_t id = StoreCitation();
  RapidPayment payment = Payment(id, 100, {.set = true, .court = true}, eTenderCash, 80 * k);
  // A 31-character last name makes the posting fail.
  payment.payer.lName = std::string(31, 'L');
  auto detail = Detail(id);
  boxes.clear();
  EXPECT_NE(PostRapidPayment(*broker, detail, payment), std::nullopt);
  EXPECT_EQ(Rows(id), "");
  EXPECT_EQ(Status(id), "1 unpaid");
  // After the failure, no rows were written and the desk's Detail recordset holds no rows, so the
  // retry writes its charges once.
  EXPECT_EQ(detail->RecordCount(), 0);
  payment.payer.lName = "ADAMS";
  EXPECT_EQ(PostRapidPayment(*broker, detail, payment), std::nullopt);
  // 50 + 20 charged and 80 paid leave an overpayment of 10.
  EXPECT_EQ(Rows(id), "1 500000 FINEGRP\n2 200000 COURTGRP\n5 100000 PAYOVER\n12 -800000 PAYCASH\n");
  EXPECT_EQ(Status(id), "15 paid");
}

TEST_P(RapidPostingTest, TheStatusGoesToTheCitationPaidForAndAGoneOneRollsBack) {
  // An older citation is stored first, to check that the status is written only to the citation
  // that was paid.
  const int32_t other = StoreCitation({.citDate = "2009-01-01"});
  const int32_t paid = StoreCitation();
  auto detail = Detail(paid);
  EXPECT_EQ(PostRapidPayment(*broker, detail, Payment(paid, 100, {.set = true}, 1, 50 * k)), std::nullopt);
  EXPECT_EQ(Status(paid), "15 paid");
  EXPECT_EQ(Status(other), "1 unpaid");

  const int32_t gone = StoreCitation({.number = 200});
  Exec("delete from citation where UniqueID = " + std::to_string(gone));
  detail = Detail(gone);
  boxes.clear();
  // The citation was deleted before posting, so the posting fails and writes no rows.
  EXPECT_NE(PostRapidPayment(*broker, detail, Payment(gone, 200, {.set = true}, 1, 50 * k)), std::nullopt);
  EXPECT_EQ(Rows(gone), "");
}

// What the desk loaded is no longer so when the cashier posts: nothing is posted and the
// cashier is told the citation changed. The desk's refusals hold at posting time as well.
TEST_P(RapidPostingTest, NothingIsPostedOnACitationChangedOrRefusedSinceItWasLoaded) {
  struct Case {
    const char* what;
    const char* before;  // an update of the citation before the desk loads it ("" for none)
    const char* after;   // an update of the citation after the desk loaded it ("" for none)
    // Written after the load, so the desk's view predates them.
    bool paidAfter;      // another desk's fine and payment rows written after the load
    const char* rows;
    const char* status;
  } cases[] = {
      {"another desk paid it in full", "", "Status = 15, PaidDate = '2010-03-30'", true,
       "1 500000 PAYCASH\n12 -500000 PAYCASH\n", "15 paid"},
      {"the docket dismissed it", "", "Status = 10", false, "", "10 unpaid"},
      {"the archive pass archived it", "", "archived = 1", false, "", "1 unpaid"},
      {"already paid when loaded: refused at posting too", "Status = 15", "", false, "", "15 unpaid"},
      {"void when loaded: refused at posting too", "Status = 16", "", false, "", "16 unpaid"},
  };
  // The description every case here must return.
  const std::string changedText =
      "This " + broker->Vernacular(eVenCitation) +
      " was changed by another user after it was opened here. Nothing was posted: look at it again.";
  int32_t number = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t id = StoreCitation({.number = ++number});
    const std::string where = " where UniqueID = " + std::to_string(id);
    // An empty update text is skipped by testing its first character.
    if (*c.before) Exec(std::string("update citation set ") + c.before + where);
    // The payment, with what it shows, is built here, before any `after` update or row.
    const RapidPayment payment = Payment(id, number, {.set = true}, eTenderCash, 50 * k);
    auto detail = Detail(id);
    if (*c.after) Exec(std::string("update citation set ") + c.after + where);
    if (c.paidAfter) {
      StoreDetail(id, eTransFine, 50 * k, eTenderCash);
      StoreDetail(id, eTransPayment, -50 * k, eTenderCash);
    }
    const std::optional<PostingFailure> failure = PostRapidPayment(*broker, detail, payment);
    ASSERT_NE(failure, std::nullopt);
    EXPECT_TRUE(failure->citationChanged);
    EXPECT_EQ(failure->description, changedText);
    // Only rows the other desk wrote remain, and the status is whatever the update left; for 15
    // and 16 set before the load, posting still refuses.
    EXPECT_EQ(Rows(id), c.rows);
    EXPECT_EQ(Status(id), c.status);
  }
}

// Two cashiers loaded one unpaid 50.00 citation and both pay it in full; their reads under the
// citation's lock are lined up as in the wizard's test. The first one's payment lands; the
// second cashier is told the citation changed and takes nothing.
TEST_P(RapidPostingTest, TwoCashiersPayingOneCitationTakeItOnce) {
  const int32_t id = StoreCitation();
  const RapidPayment payment = Payment(id, 100, {.set = true}, eTenderCash, 50 * k);
  std::optional<PostingFailure> first, second;
  // Each call returns a task that fills its own result slot; each clerk reads the Detail rows
  // through its own broker.
  auto pay = [&payment](std::optional<PostingFailure>& result) {
    return [&payment, &result](Broker& own) {
      auto detail = own.Request(bkrDetail_CitationUnique, {Variant(payment.citationUnique)}).as<ado::Recordset>();
      result = PostRapidPayment(own, detail, payment);
    };
  };
  test::Clerk a(database), b(database);
  test::LineUp(database, a, pay(first), 1, b, pay(second));
  // Whichever clerk LineUp lets through first posts; the other finds the citation changed.
  EXPECT_EQ(first, std::nullopt);
  ASSERT_NE(second, std::nullopt);
  EXPECT_TRUE(second->citationChanged) << second->description;
  // A single fine charge and a single payment, so the citation was taken once.
  EXPECT_EQ(Rows(id), "1 500000 FINEGRP\n12 -500000 PAYCASH\n");
  EXPECT_EQ(Status(id), "15 paid");
  // The refusal is returned to the caller and no message box is shown.
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

// Instantiates RapidPostingTest's TEST_P tests with the broker parameters this macro supplies.
TARNWICK_BROKER_BACKENDS(RapidPostingTest);

}  // namespace
}  // namespace tw::payments
