// The posting of payments, adjustments and returned-payment voids: the rows with their types,
// signs and allocation words, the citation's new status, and that a posting lands whole or
// not at all.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "broker/LibraryState.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "common/Requests.h"
#include "desktop/payments/PaymentMath.h"
#include "desktop/payments/TransactionPosting.h"
#include "desktop/payments/tests/PaymentFixture.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Provider.h"
#include "platform/ado/Recordset.h"
#include "testsupport/CommandOutput.h"
#include "testsupport/SecondClerk.h"

namespace tw::payments {
namespace {

class TransactionPostingTest : public test::PaymentFixture {
 protected:
  const double paymentDate = DateSerial(2010, 3, 20);

  // An entry on `citation` in `phase` as the wizard makes it: the amounts due from the
  // citation's rows, the receipt date the payment date.
  TransactionEntry Entry(int32_t citation, int32_t number, int32_t type, int32_t phase) {
    auto detail = Detail(citation);
    auto row = Citation(12, number, citation);
    TransactionEntry entry;
    entry.citationUnique = citation;
    entry.shown = ReadAsShown(*row, *detail);
    entry.charges = ReadCharges(*row);
    entry.due = DueFor(phase, entry.charges, ReadHistory(*detail).priorPaid);
    entry.transType = type;
    entry.phase = phase;
    entry.receiptDate = paymentDate;
    entry.paymentDate = paymentDate;
    return entry;
  }

  // A payment of `amount` by `tender` in `phase`.
  TransactionEntry Payment(int32_t citation, int32_t number, int32_t phase, int32_t tender, int32_t amount) {
    TransactionEntry entry = Entry(citation, number, eTransPayment, phase);
    entry.tender = tender;
    entry.entryAmount = amount;
    return entry;
  }

  // Completes the entry's balance from its summary, as the summary step shows it, and posts.
  std::optional<PostingFailure> Post(int32_t number, TransactionEntry& entry) {
    auto detail = Detail(entry.citationUnique);
    SummaryInput input;
    input.due = entry.due;
    input.transType = entry.transType;
    input.entryAmount = entry.entryAmount;
    input.adjustAmount = entry.adjustAmount;
    input.nsfFee = entry.nsfFee;
    for (int32_t voided : entry.voided)
      input.voidedAmounts.push_back(-std::stoi(One("select TransAmt from Detail where UniqueID = " +
                                                   std::to_string(voided))));
    entry.balance = Summarize(*detail, input).balance;
    return PostTransaction(*broker, detail, entry);
  }

  std::string Status(int32_t citation) {
    return One("select Status from citation where UniqueID = " + std::to_string(citation)) + " " +
           (One("select PaidDate from citation where UniqueID = " + std::to_string(citation)) == "-" ? "unpaid"
                                                                                                      : "paid");
  }
};

TEST_P(TransactionPostingTest, RowsSignsAllocationWordsAndTheStatusAfter) {
  struct Case {
    const char* what;
    std::vector<std::vector<int32_t>> before;  // type, amount, tender, nsf
    int32_t type, phase, tender, amount;
    const char* rows;
    const char* status;
  } cases[] = {
      {"first payment, early: the early fine is the only charge", {}, 12, ePhaseEarly, 1, 30 * k,
       "1 300000 FINEGRP\n12 -300000 PAYCASH\n", "15 paid"},
      {"later payment, default: no charges, 0.01 still owed leaves the status",
       {{1, 50 * k, 0, 0}, {12, -10 * k, 1, 0}}, 12, ePhaseDefault, 1, 40 * k - 100,
       "1 500000 PAYCASH\n12 -100000 PAYCASH\n12 -399900 PAYCASH\n", "1 unpaid"},
      {"settled by a PA cheque", {{1, 50 * k, 0, 0}}, 12, ePhaseNoContest, 12, 50 * k,
       "1 500000 PAYCASH\n12 -500000 PAYCHECK\n", "23 paid"},
      {"overpaid in cash: settled, no overpayment row", {{1, 50 * k, 0, 0}}, 12, ePhaseNoContest, 1, 60 * k,
       "1 500000 PAYCASH\n12 -600000 PAYCASH\n", "15 paid"},
      {"travellers cheque", {{1, 50 * k, 0, 0}}, 12, ePhaseNoContest, 13, 5 * k,
       "1 500000 PAYCASH\n12 -50000 PAYTC\n", "1 unpaid"},
      {"money order", {{1, 50 * k, 0, 0}}, 12, ePhaseNoContest, 14, 5 * k, "1 500000 PAYCASH\n12 -50000 PAYMO\n",
       "1 unpaid"},
      {"card", {{1, 50 * k, 0, 0}}, 12, ePhaseNoContest, 21, 5 * k, "1 500000 PAYCASH\n12 -50000 PAYCC\n",
       "1 unpaid"},
      {"debit", {{1, 50 * k, 0, 0}}, 12, ePhaseNoContest, 30, 5 * k, "1 500000 PAYCASH\n12 -50000 PAYDEBIT\n",
       "1 unpaid"},
      {"a tender outside the ranges has no word", {{1, 50 * k, 0, 0}}, 12, ePhaseNoContest, 40, 5 * k,
       "1 500000 PAYCASH\n12 -50000 -\n", "1 unpaid"},
      {"court phase, first transaction: court charge first", {}, 12, ePhaseCourtGuilty, 10, 10 * k,
       "2 200000 COURTGRP\n1 500000 FINEGRP\n12 -100000 PAYCHECK\n", "1 unpaid"},
      {"default phase, first transaction: court, fine and fee", {}, 12, ePhaseDefault, 1, 75 * k,
       "2 200000 COURTGRP\n1 500000 FINEGRP\n3 50000 ADMINFEE\n12 -750000 PAYCASH\n", "15 paid"},
      {"adjustment lowering the fine to nothing", {{1, 50 * k, 0, 0}}, 11, ePhaseNoContest, 0, 50 * k,
       "1 500000 PAYCASH\n11 -500000 ADJUST\n", "15 paid"},
      {"an adjustment of 0 writes no row", {{1, 50 * k, 0, 0}}, 11, ePhaseNoContest, 0, 0,
       "1 500000 PAYCASH\n", "1 unpaid"},
  };
  int32_t number = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t id = StoreCitation({.number = ++number});
    for (const auto& row : c.before) StoreDetail(id, row[0], row[1], row[2], row[3]);
    TransactionEntry entry = Entry(id, number, c.type, c.phase);
    entry.tender = c.tender;
    (c.type == eTransAdjust ? entry.adjustAmount : entry.entryAmount) = c.amount;
    EXPECT_EQ(Post(number, entry), std::nullopt);
    EXPECT_EQ(Rows(id), c.rows);
    EXPECT_EQ(Status(id), c.status);
  }
}

TEST_P(TransactionPostingTest, AReturnedChequeMarksThePaymentsReversesThemAndAddsTheFee) {
  for (const int32_t fee : {25 * k, 0}) {
    SCOPED_TRACE(fee);
    const int32_t number = fee ? 101 : 102;
    const int32_t id = StoreCitation({.number = number});
    StoreDetail(id, 1, 50 * k);
    const int32_t first = StoreDetail(id, 12, -20 * k, 10, 0, "2010-03-05", "111");
    const int32_t second = StoreDetail(id, 12, -30 * k, 11, 0, "2010-03-06", "222");
    const int32_t kept = StoreDetail(id, 12, -1 * k, 1);
    TransactionEntry entry = Entry(id, number, eTransNSF, 0);
    entry.voided = {second, first};
    entry.nsfFee = fee;
    entry.remarks = "Bounced";
    EXPECT_EQ(Post(number, entry), std::nullopt);
    std::string expected =
        "1 500000 PAYCASH\n12 -200000 PAYCASH\n12 -300000 PAYCASH\n12 -10000 PAYCASH\n14 300000 PAYCASH\n"
        "14 200000 PAYCASH\n";
    if (fee) expected += "4 250000 NSF\n";
    EXPECT_EQ(Rows(id), expected);
    for (const int32_t payment : {first, second}) {
      const std::string where = " from Detail where UniqueID = " + std::to_string(payment);
      EXPECT_EQ(One("select NSF" + where), "1");
      EXPECT_EQ(One("select NSFFee" + where), std::to_string(fee));
      EXPECT_NE(One("select NSFDate" + where), "-");
    }
    EXPECT_EQ(One("select NSF from Detail where UniqueID = " + std::to_string(kept)), "0");
    EXPECT_EQ(One("select CheckNum from Detail where TransType = 14 and TransAmt = 300000 and CitationUnique = " +
                  std::to_string(id)),
              "222");
    EXPECT_EQ(One("select TenderType from Detail where TransType = 14 and TransAmt = 300000 and CitationUnique = " +
                  std::to_string(id)),
              "11");
    EXPECT_EQ(Status(id), "14 unpaid");
  }
}

TEST_P(TransactionPostingTest, ACardIsStoredMaskedWithoutItsSecurityCode) {
  const int32_t id = StoreCitation();
  TransactionEntry entry = Payment(id, 100, ePhaseNoContest, eTenderVisa, 50 * k);
  entry.card = "4111111111111234";
  entry.cardExpiry = 1227;
  entry.payer.fName = "ANN";
  entry.payer.lName = "ADAMS";
  EXPECT_EQ(Post(100, entry), std::nullopt);
  const std::string where = " from Detail where TransType = 12 and CitationUnique = " + std::to_string(id);
  EXPECT_EQ(One("select CCard" + where), "XXXXXXXXXXXX1234");
  EXPECT_EQ(One("select CCCode" + where), "0");
  EXPECT_EQ(One("select CCExpire" + where), "1227");
  EXPECT_EQ(One("select LName" + where), "ADAMS");
  EXPECT_EQ(One("select ClearedFlag" + where), "0");
  EXPECT_EQ(MaskedCard("123"), "123");
}

TEST_P(TransactionPostingTest, TheStatusGoesToTheCitationPaidForWhenTwoShareABookAndNumber) {
  const int32_t other = StoreCitation({.citDate = "2009-01-01"});
  const int32_t paid = StoreCitation();
  TransactionEntry entry = Payment(paid, 100, ePhaseNoContest, eTenderCash, 50 * k);
  EXPECT_EQ(Post(100, entry), std::nullopt);
  EXPECT_EQ(Status(paid), "15 paid");
  EXPECT_EQ(Status(other), "1 unpaid");
}

TEST_P(TransactionPostingTest, AFailedPostingLeavesNothingAndTheNextPostsItOnceWithItsCharges) {
  const int32_t id = StoreCitation();
  TransactionEntry entry = Payment(id, 100, ePhaseCourtGuilty, eTenderCash, 70 * k);
  // The payment is the third row; a payer name longer than its column refuses it.
  entry.payer.lName = std::string(31, 'L');
  auto detail = Detail(id);
  entry.balance = 0;
  boxes.clear();
  EXPECT_NE(PostTransaction(*broker, detail, entry), std::nullopt);
  EXPECT_EQ(Rows(id), "");
  EXPECT_EQ(Status(id), "1 unpaid");
  EXPECT_EQ(detail->RecordCount(), 0);

  entry.payer.lName = "ADAMS";
  EXPECT_EQ(PostTransaction(*broker, detail, entry), std::nullopt);
  EXPECT_EQ(Rows(id), "2 200000 COURTGRP\n1 500000 FINEGRP\n12 -700000 PAYCASH\n");
  EXPECT_EQ(Status(id), "15 paid");
}

TEST_P(TransactionPostingTest, APostingWhoseCitationIsGoneFailsAndRollsBack) {
  const int32_t id = StoreCitation();
  TransactionEntry entry = Payment(id, 100, ePhaseNoContest, eTenderCash, 50 * k);
  Exec("delete from citation where UniqueID = " + std::to_string(id));
  auto detail = Detail(id);
  EXPECT_NE(PostTransaction(*broker, detail, entry), std::nullopt);
  EXPECT_EQ(Rows(id), "");
}

// Another user changes the citation between the wizard's opening and its posting: nothing is
// posted, the clerk is told so, and what the other user wrote stays as it was.
TEST_P(TransactionPostingTest, NothingIsPostedOnACitationChangedSinceTheWizardOpened) {
  struct Case {
    const char* what;
    bool partPaid;  // a fine and a payment of 10.00 before the wizard opened
    std::function<void(int32_t citation)> change;
    const char* rows;
    const char* status;
  };
  const Case cases[] = {
      {"another clerk paid it in full", false,
       [&](int32_t id) {
         StoreDetail(id, eTransFine, 50 * k);
         StoreDetail(id, eTransPayment, -50 * k, eTenderCash);
         Exec("update citation set Status = 15, PaidDate = '2010-03-20' where UniqueID = " + std::to_string(id));
       },
       "1 500000 PAYCASH\n12 -500000 PAYCASH\n", "15 paid"},
      {"the docket dismissed it", false,
       [&](int32_t id) { Exec("update citation set Status = 10 where UniqueID = " + std::to_string(id)); }, "",
       "10 unpaid"},
      {"the archive pass archived it", false,
       [&](int32_t id) { Exec("update citation set archived = 1 where UniqueID = " + std::to_string(id)); }, "",
       "1 unpaid"},
      {"its fine was changed", false,
       [&](int32_t id) { Exec("update citation set SetFineAmt = 600000 where UniqueID = " + std::to_string(id)); },
       "", "1 unpaid"},
      {"a payment it showed was returned", true,
       [&](int32_t id) { Exec("update Detail set NSF = 1 where TransType = 12 and CitationUnique = " + std::to_string(id)); },
       "1 500000 PAYCASH\n12 -100000 PAYCASH\n", "1 unpaid"},
  };
  const std::string changedText =
      "This " + broker->Vernacular(eVenCitation) +
      " was changed by another user after it was opened here. Nothing was posted: look at it again.";
  int32_t number = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t id = StoreCitation({.number = ++number});
    if (c.partPaid) {
      StoreDetail(id, eTransFine, 50 * k);
      StoreDetail(id, eTransPayment, -10 * k, eTenderCash);
    }
    TransactionEntry entry = Payment(id, number, ePhaseNoContest, eTenderCash, 50 * k);
    auto detail = Detail(id);
    c.change(id);
    entry.balance = 0;
    const std::optional<PostingFailure> failure = PostTransaction(*broker, detail, entry);
    ASSERT_NE(failure, std::nullopt);
    EXPECT_TRUE(failure->citationChanged);
    EXPECT_EQ(failure->description, changedText);
    EXPECT_EQ(Rows(id), c.rows);
    EXPECT_EQ(Status(id), c.status);
    // The screen reads it again; what it then shows can be posted.
    EXPECT_EQ(detail->RecordCount(), static_cast<int32_t>(std::count(c.rows, c.rows + std::strlen(c.rows), '\n')));
  }
}

TEST_P(TransactionPostingTest, ACitationLookedAtAgainTakesThePaymentWithoutNewCharges) {
  const int32_t id = StoreCitation();
  TransactionEntry stale = Payment(id, 100, ePhaseNoContest, eTenderCash, 20 * k);
  StoreDetail(id, eTransFine, 50 * k);
  StoreDetail(id, eTransPayment, -30 * k, eTenderCash);
  auto detail = Detail(id);
  stale.balance = 30 * k;
  ASSERT_NE(PostTransaction(*broker, detail, stale), std::nullopt);
  TransactionEntry again = Payment(id, 100, ePhaseNoContest, eTenderCash, 20 * k);
  EXPECT_EQ(Post(100, again), std::nullopt);
  EXPECT_EQ(Rows(id), "1 500000 PAYCASH\n12 -300000 PAYCASH\n12 -200000 PAYCASH\n");
  EXPECT_EQ(Status(id), "15 paid");
}

// Two clerks opened the wizard on one unpaid 50.00 citation and both pay it in full. The first
// holds its transaction open right after its read under the citation's lock until the second
// has read too or is held back; whichever way they meet, the fine is charged once, 50.00 is
// taken once, and the second clerk is told the citation changed.
TEST_P(TransactionPostingTest, TwoClerksPayingOneCitationChargeAndTakeItOnce) {
  const int32_t id = StoreCitation();
  TransactionEntry entry = Payment(id, 100, ePhaseNoContest, eTenderCash, 50 * k);
  entry.balance = 0;
  std::optional<PostingFailure> first, second;
  auto pay = [&entry](std::optional<PostingFailure>& result) {
    return [&entry, &result](Broker& own) {
      auto detail = own.Request(bkrDetail_CitationUnique, {Variant(entry.citationUnique)}).as<ado::Recordset>();
      result = PostTransaction(own, detail, entry);
    };
  };
  test::Clerk a(database), b(database);
  test::LineUp(database, a, pay(first), 1, b, pay(second));
  EXPECT_EQ(first, std::nullopt);
  ASSERT_NE(second, std::nullopt);
  EXPECT_TRUE(second->citationChanged) << second->description;
  EXPECT_EQ(Rows(id), "1 500000 FINEGRP\n12 -500000 PAYCASH\n");
  EXPECT_EQ(Status(id), "15 paid");
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

// Another program holds what the posting reads (on a server, the citation's rows, locked whole;
// on SQLite, the database's write lock) until the wait runs out: nothing is posted, and the
// posting's failure is the wait's own words, for the screen's one box; the broker shows none.
TEST_P(TransactionPostingTest, APostingThatMeetsAHeldLockFailsInTheWaitsWordsAlone) {
  const int32_t id = StoreCitation();
  TransactionEntry entry = Payment(id, 100, ePhaseNoContest, eTenderCash, 50 * k);
  entry.balance = 0;
  auto detail = Detail(id);
  LibraryState::Current().SharedConnection->LockTimeout = 1;
  auto other = database.open();
  other->BeginTrans();
  other->Execute(GetParam() == ado::Backend::SQLite ? "update citation set Status = Status"
                                                    : "lock table Detail in access exclusive mode");
  // The other program has finished once the posting's transaction has ended.
  listener.onTransaction = [&](bool open) {
    if (!open && other->TransactionLevel() > 0) other->RollbackTrans();
  };
  boxes.clear();
  const std::optional<PostingFailure> failure = PostTransaction(*broker, detail, entry);
  listener.onTransaction = nullptr;
  if (other->TransactionLevel() > 0) other->RollbackTrans();
  ASSERT_NE(failure, std::nullopt);
  EXPECT_EQ(failure->description, ado::LockWaitRanOutWords(1));
  EXPECT_FALSE(failure->citationChanged);
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  EXPECT_EQ(Rows(id), "");
  EXPECT_EQ(Status(id), "1 unpaid");
}

TARNWICK_BROKER_BACKENDS(TransactionPostingTest);

// The embedded database restored under the working program (a copy renamed into its place by
// another program): the posting is refused as it begins, told as the posting's failure (the
// wizard's "While Saving..." box), and the file under the database's name holds none of it.
class PostingOnARestoredDatabaseTest : public TransactionPostingTest {};

TEST_P(PostingOnARestoredDatabaseTest, IsRefusedToldAndLeavesNothing) {
  const int32_t id = StoreCitation();
  TransactionEntry entry = Payment(id, 100, ePhaseNoContest, eTenderCash, 50 * k);
  const std::string db = (database.dir() / "test.db").string();
  const std::string copy = (database.dir() / "copy.db").string();
  ASSERT_EQ(test::CommandOutput("sqlite3 '" + db + "' '.backup " + copy + "' && rm -f '" + db + "-wal' '" + db +
                                "-shm' && mv '" + copy + "' '" + db + "' && echo restored"),
            "restored");
  boxes.clear();
  const std::optional<PostingFailure> failure = Post(100, entry);
  ASSERT_NE(failure, std::nullopt);
  EXPECT_EQ(failure->description.rfind("The database " + db + " was replaced by another file", 0), 0u)
      << failure->description;
  EXPECT_FALSE(failure->citationChanged);
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(test::CommandOutput("sqlite3 '" + db + "' 'SELECT count(*) FROM Detail'"), "0");
  EXPECT_EQ(test::CommandOutput("sqlite3 '" + db + "' 'SELECT Status FROM citation WHERE UniqueID = " +
                                std::to_string(id) + "'"),
            "1");
}

// Only the embedded database is a file that can be replaced under the program.
INSTANTIATE_TEST_SUITE_P(, PostingOnARestoredDatabaseTest, ::testing::Values(ado::Backend::SQLite),
                         ::tw::test::BackendName);

}  // namespace
}  // namespace tw::payments
