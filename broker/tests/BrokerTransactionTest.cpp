// The broker's transaction helper: savepoints for nested requests, the listener told while
// a transaction is open, and boxes held back until the outermost transaction has ended.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "broker/BrokerMessageBox.h"
#include "broker/BrokerTransaction.h"
#include "common/Error.h"
#include "common/Requests.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "testsupport/BrokerFixture.h"

namespace tw {
namespace {

class BrokerTransactionTest : public test::BrokerDatabaseTest {
 protected:
  void SetUp() override {
    OpenDatabase();
    ASSERT_TRUE(Run("CREATE TABLE t (x INTEGER)").isNothing());
    listener.events.clear();
  }

  Variant Run(const std::string& sql) { return broker->Request(bkrDB_Query, {Variant(sql)}); }

  std::vector<int32_t> Rows() {
    auto rs = Run("SELECT x FROM t ORDER BY x").as<ado::Recordset>();
    std::vector<int32_t> rows;
    if (!rs) return rows;
    for (; !rs->Eof(); rs->MoveNext()) rows.push_back(rs->Fields("x").Value().toLong());
    return rows;
  }
};

TEST_P(BrokerTransactionTest, RollsBackUnlessCommitted) {
  {
    BrokerTransaction transaction(*broker);
    EXPECT_TRUE(BrokerTransaction::IsOpen());
    Run("INSERT INTO t VALUES (1)");
  }
  EXPECT_FALSE(BrokerTransaction::IsOpen());
  EXPECT_EQ(Rows(), std::vector<int32_t>{});
  {
    BrokerTransaction transaction(*broker);
    Run("INSERT INTO t VALUES (2)");
    transaction.Commit();
    EXPECT_FALSE(BrokerTransaction::IsOpen());
    EXPECT_THROW(transaction.Commit(), Error);
  }
  EXPECT_EQ(Rows(), std::vector<int32_t>{2});
}

TEST_P(BrokerTransactionTest, RecordsetUpdatesAreUndoneByTheRollback) {
  Run("INSERT INTO t VALUES (1)");
  auto rs = Run("SELECT x FROM t").as<ado::Recordset>();
  ASSERT_TRUE(rs);
  {
    BrokerTransaction transaction(*broker);
    rs->Fields("x").setValue(Variant(int32_t{7}));
    rs->Update();
    rs->AddNew();
    rs->Fields("x").setValue(Variant(int32_t{8}));
    rs->Update();
  }
  EXPECT_EQ(Rows(), std::vector<int32_t>{1});
}

TEST_P(BrokerTransactionTest, NestedScriptFailureRollsBackOnlyItsSavepointAndItsBoxWaits) {
  const std::string failingScript =
      "INSERT INTO t VALUES (2)\r\nINSERT INTO nosuch VALUES (3)";
  bool armed = false;
  listener.onStatus = [&](int16_t state) {
    // The program processes its messages at every status event: a clerk's command runs here.
    if (state == 1 && armed) {
      armed = false;
      Run(failingScript);
    }
  };
  listener.onTransaction = [&](bool open) {
    if (!open) listener.events.push_back("boxes shown: " + std::to_string(boxes.size()));
  };
  {
    BrokerTransaction outer(*broker);
    Run("INSERT INTO t VALUES (1)");
    armed = true;
    Run("INSERT INTO t VALUES (4)");  // its first status event sends the script
    EXPECT_FALSE(armed);
    EXPECT_TRUE(boxes.empty()) << "no box while the database is locked";
    outer.Commit();
  }
  EXPECT_EQ(listener.events,
            (std::vector<std::string>{
                "transaction open",
                "1 Please Wait...",  // INSERT 1
                "0 ",
                "1 Please Wait...",  // INSERT 4
                "1 Please Wait...",  // the nested script
                "0 ",
                "0 ",
                "transaction closed",
                "boxes shown: 0",
            }));
  EXPECT_EQ(Rows(), (std::vector<int32_t>{1, 4}));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes.shown(0).prompt.find("nosuch"), std::string::npos) << boxes.shown(0).prompt;
  EXPECT_EQ(boxes.shown(0).title, "TarnwickDB");
}

TEST_P(BrokerTransactionTest, FailedRequestInsideATransactionShowsItsBoxAfterTheRollback) {
  {
    BrokerTransaction outer(*broker);
    Run("INSERT INTO t VALUES (1)");
    EXPECT_TRUE(Run("SELECT nothing FROM nowhere").isNothing());
    broker->Request(bkrDB_Version);
    EXPECT_TRUE(boxes.empty());
  }
  EXPECT_EQ(Rows(), std::vector<int32_t>{});
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes.shown(0).prompt.find("\r\n 5 Empty 0 seconds"), std::string::npos) << boxes.shown(0).prompt;
  EXPECT_EQ(boxes.shown(1).prompt, "Unhandled Database Request 4");
}

TEST_P(BrokerTransactionTest, AFailedRequestLeavesTheTransactionUsable) {
  // Each request inside the transaction is a savepoint of its own: its failure takes
  // back its own work only, so the work before and after it still commits. (PostgreSQL
  // would otherwise refuse every statement after the failure.)
  {
    BrokerTransaction outer(*broker);
    Run("INSERT INTO t VALUES (1)");
    EXPECT_TRUE(Run("INSERT INTO t VALUES ('not a number', 2)").isNothing());
    EXPECT_TRUE(Run("UPDATE nosuch SET x = 1").isNothing());
    Run("INSERT INTO t VALUES (3)");
    EXPECT_NO_THROW(outer.Commit());
  }
  EXPECT_EQ(Rows(), (std::vector<int32_t>{1, 3}));
  EXPECT_EQ(boxes.size(), 2u);
}

TEST_P(BrokerTransactionTest, TheOwnerHearsOfARequestThatFailedInsideIt) {
  {
    BrokerTransaction save(*broker);
    Run("INSERT INTO t VALUES (1)");
    EXPECT_TRUE(Run("DELETE FROM t WHERE x = 99").isNothing());  // Nothing without a box: done
    EXPECT_FALSE(save.RequestFailed());
    {
      BrokerTransaction inner(*broker);
      EXPECT_TRUE(Run("SELECT nothing FROM nowhere").isNothing());  // the dispatch's box
      EXPECT_TRUE(inner.RequestFailed());
      inner.Rollback();  // nothing of the failure is left
    }
    EXPECT_FALSE(save.RequestFailed());
    {
      BrokerTransaction inner(*broker);
      EXPECT_TRUE(Run("INSERT INTO t VALUES (2)\r\nINSERT INTO nosuch VALUES (3)").isNothing());  // its own box
      EXPECT_TRUE(inner.RequestFailed());
      inner.Commit();  // what the failure left is the owner's now
    }
    EXPECT_TRUE(save.RequestFailed());
    save.Rollback();
  }
  EXPECT_EQ(Rows(), std::vector<int32_t>{});
  EXPECT_EQ(boxes.size(), 2u);
  BrokerTransaction next(*broker);
  EXPECT_FALSE(next.RequestFailed());
}

// A failed request's words are its owner's to record: the first failure's inside a transaction
// (passed on by a savepoint that commits), the last request's outside one. An owner that tells
// the failure in its own box takes the request's kept box back, so the clerk reads it once.
TEST_P(BrokerTransactionTest, AFailedRequestsWordsReachItsOwnerAndAreToldOnce) {
  {
    BrokerTransaction save(*broker);
    {
      BrokerTransaction inner(*broker);
      EXPECT_TRUE(Run("SELECT x FROM nowhere").isNothing());
      EXPECT_TRUE(Run("INSERT INTO nosuch VALUES (3)").isNothing());
      inner.Commit();
    }
    EXPECT_TRUE(boxes.empty());
    const std::string first = save.RequestFailure();
    EXPECT_NE(first.find("nowhere"), std::string::npos) << first;
    EXPECT_EQ(save.TakeRequestFailure(), first);
    save.Rollback();
    // The second failure's box alone is still to be shown; the first is its owner's.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes.shown(0).prompt.find("nosuch"), std::string::npos);
    EXPECT_EQ(boxes.shown(0).prompt.find("nowhere"), std::string::npos);
  }
  boxes.clear();
  EXPECT_TRUE(Run("SELECT x FROM nowhere").isNothing());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(LastRequestFailure(), boxes.shown(0).prompt);
  // Raised to the owner, the words are told already: the owner's box of them is left out once.
  try {
    RaiseRequestFailure("unsaid");
  } catch (const Error& e) {
    EXPECT_EQ(e.description(), boxes.shown(0).prompt);
    EXPECT_TRUE(AlreadyTold(e));
    EXPECT_FALSE(AlreadyTold(e));
  }
  EXPECT_TRUE(Run("DELETE FROM t WHERE x = 99").isNothing());  // Nothing without a box
  EXPECT_EQ(LastRequestFailure(), "");
  EXPECT_THROW(RaiseRequestFailure("unsaid"), Error);
}

TEST_P(BrokerTransactionTest, ATransactionTheDatabaseEndsCommitsNothing) {
  // A trigger refuses the value 13 and ends the whole transaction: SQLite rolls it back
  // (RAISE(ROLLBACK)); PostgreSQL aborts it, refusing everything until it is rolled back.
  if (GetParam() == ado::Backend::SQLite) {
    database.open()->Execute(
        "CREATE TRIGGER no13 BEFORE INSERT ON t WHEN NEW.x = 13 BEGIN SELECT RAISE(ROLLBACK, 'no 13'); END");
  } else {
    database.open()->Execute(
        "CREATE FUNCTION no13() RETURNS trigger LANGUAGE plpgsql AS "
        "$$ BEGIN IF NEW.x = 13 THEN RAISE EXCEPTION 'no 13'; END IF; RETURN NEW; END $$;"
        "CREATE TRIGGER no13 BEFORE INSERT ON t FOR EACH ROW EXECUTE FUNCTION no13()");
  }
  auto rs = Run("SELECT x FROM t").as<ado::Recordset>();
  ASSERT_TRUE(rs);
  {
    BrokerTransaction save(*broker);
    Run("INSERT INTO t VALUES (1)");
    // The owner's own write, outside any request's savepoint.
    rs->AddNew();
    rs->Fields("x").setValue(Variant(int32_t{13}));
    EXPECT_THROW(rs->Update(), Error);
    rs->CancelUpdate();
    EXPECT_TRUE(Run("INSERT INTO t VALUES (2)").isNothing()) << "no statement runs on its own";
    EXPECT_TRUE(save.RequestFailed());
    EXPECT_THROW(save.Commit(), Error);
    EXPECT_FALSE(BrokerTransaction::IsOpen());
  }
  EXPECT_EQ(Rows(), std::vector<int32_t>{});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes.shown(0).prompt.find(" 5 Empty "), std::string::npos) << boxes.shown(0).prompt;
  // The connection is whole again.
  Run("INSERT INTO t VALUES (3)");
  EXPECT_EQ(Rows(), std::vector<int32_t>{3});
}

TEST_P(BrokerTransactionTest, ABoxThatMustBeAnsweredShowsAtOnce) {
  BrokerTransaction outer(*broker);
  boxes.Answer(vbRetry);
  EXPECT_EQ(BrokerMsgBox("Upgrade failed", vbAbortRetryIgnore, kBrokerTitle, BoxTiming::Now), vbRetry);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(BrokerMsgBox("Later", vbOKCancel), vbOK) << "a kept box answers its default button";
  EXPECT_EQ(boxes.size(), 1u);
  outer.Rollback();
  EXPECT_EQ(boxes.prompts(), (std::vector<std::string>{"Upgrade failed", "Later"}));
}

TEST_P(BrokerTransactionTest, NoConnectionNoTransaction) {
  LibraryState::Current().SharedConnection.reset();
  EXPECT_THROW(BrokerTransaction transaction(*broker), Error);
  EXPECT_FALSE(BrokerTransaction::IsOpen());
  EXPECT_TRUE(listener.events.empty());
}

TARNWICK_BROKER_BACKENDS(BrokerTransactionTest);

}  // namespace
}  // namespace tw
