// The record of what a batch step sent: made beside the versioned steps on a new database
// and on one at the current version without it, and kept one row per citation.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "broker/BrokerTransaction.h"
#include "broker/ProcessSent.h"
#include "common/DateTime.h"
#include "common/Requests.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "testsupport/BrokerFixture.h"

namespace tw {
namespace {

class ProcessSentTest : public test::BrokerDatabaseTest {
 protected:
  void Upgrade() {
    Variant result = broker->Request(bkrDB_Upgrade, {Variant(int16_t{1}), Variant(int16_t{2}), Variant(int16_t{21})});
    EXPECT_TRUE(result.isNothing()) << result.TypeName();
    EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  }
  std::string Query(const std::string& sql) {
    auto rows = ado::Recordset::Create();
    rows->Open(sql, database.open());
    std::string text;
    for (; !rows->Eof(); rows->MoveNext()) {
      if (!text.empty()) text += " ";
      for (int32_t c = 0; c < rows->Fields().Count(); ++c) text += (c ? "|" : "") + rows->Fields(c).Value().toText();
    }
    return text;
  }
  std::string Version() { return Query("SELECT Major || '.' || Minor || '.' || Release FROM Version"); }
};

TEST_P(ProcessSentTest, TheTableIsMadeOnANewDatabaseAndOnOneAtTheCurrentVersionWithoutIt) {
  OpenDatabase();
  Upgrade();
  EXPECT_EQ(Version(), "1.2.21");
  EXPECT_EQ(Query("SELECT count(*) FROM processsent"), "0");

  database.open()->Execute("INSERT INTO processsent (Major, CitationUnique) VALUES (1, 7)");
  Upgrade();  // a second run leaves the table and its rows alone
  EXPECT_EQ(Query("SELECT Major, CitationUnique FROM processsent"), "1|7");

  database.open()->Execute("DROP TABLE processsent");
  Upgrade();
  EXPECT_EQ(Version(), "1.2.21");
  EXPECT_EQ(Query("SELECT count(*) FROM processsent"), "0");
  // Its column reads in its own spelling through the broker on every backend.
  auto rows = broker->Request(bkrDB_Query, {Variant("select * from processsent")}).as<ado::Recordset>();
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(rows->Fields(2).Name(), "SentOn");
}

TEST_P(ProcessSentTest, ACitationKeepsOneRowAndRemovingSomeLeavesTheOthers) {
  OpenUpgradedDatabase();
  const double monday = DateSerial(2026, 3, 9) + TimeSerial(9, 0, 0);
  const double tuesday = DateSerial(2026, 3, 10) + TimeSerial(14, 5, 7);
  AddProcessSent(*broker, 1, {11, 12, 13}, monday);
  AddProcessSent(*broker, 1, {12}, tuesday);
  AddProcessSent(*broker, 3, {12}, monday);
  EXPECT_EQ(Query("SELECT count(*) FROM processsent WHERE Major = 1 AND CitationUnique = 12"), "1");
  auto sent = ado::Recordset::Create();
  sent->Open("SELECT SentOn FROM processsent WHERE Major = 1 AND CitationUnique = 12", database.open());
  EXPECT_EQ(sent->Fields(0).Value().toDate(), tuesday);
  EXPECT_EQ(ProcessSentCitations(1), (std::vector<int32_t>{11, 12, 13}));

  RemoveProcessSent(*broker, 1, {11, 13});
  EXPECT_EQ(ProcessSentCitations(1), (std::vector<int32_t>{12}));
  EXPECT_EQ(ProcessSentCitations(3), (std::vector<int32_t>{12}));

  {
    // Inside the caller's transaction: rolled back with it.
    BrokerTransaction transaction(*broker);
    AddProcessSent(*broker, 1, {20, 21}, monday);
    ClearProcessSent(3);
    transaction.Rollback();
  }
  EXPECT_EQ(ProcessSentCitations(1), (std::vector<int32_t>{12}));
  EXPECT_EQ(ProcessSentCitations(3), (std::vector<int32_t>{12}));
  ClearProcessSent(1);
  EXPECT_TRUE(ProcessSentCitations(1).empty());
  EXPECT_EQ(ProcessSentCitations(3), (std::vector<int32_t>{12}));
}

// A file's worth of citations, some twice and some recorded before: each once, all with the
// new time, and removing most of them leaves exactly the rest.
TEST_P(ProcessSentTest, ManyCitationsAreRecordedOnceEachAndRemovedExactly) {
  OpenUpgradedDatabase();
  const double monday = DateSerial(2026, 3, 9);
  const double tuesday = DateSerial(2026, 3, 10);
  AddProcessSent(*broker, 3, {5, 700, 1299}, monday);
  AddProcessSent(*broker, 1, {700}, monday);
  std::vector<int32_t> many;
  for (int32_t citation = 1300; citation >= 1; --citation) many.push_back(citation);
  many.push_back(700);
  many.push_back(1);
  AddProcessSent(*broker, 3, many, tuesday);
  std::vector<int32_t> all;
  for (int32_t citation = 1; citation <= 1300; ++citation) all.push_back(citation);
  EXPECT_EQ(ProcessSentCitations(3), all);
  EXPECT_EQ(Query("SELECT count(DISTINCT SentOn) FROM processsent WHERE Major = 3"), "1");
  auto sent = ado::Recordset::Create();
  sent->Open("SELECT SentOn FROM processsent WHERE Major = 3 AND CitationUnique = 700", database.open());
  EXPECT_EQ(sent->Fields(0).Value().toDate(), tuesday);
  EXPECT_EQ(ProcessSentCitations(1), std::vector<int32_t>{700});

  std::vector<int32_t> gone(all.begin() + 1, all.end() - 1);
  gone.push_back(2);
  RemoveProcessSent(*broker, 3, gone);
  EXPECT_EQ(ProcessSentCitations(3), (std::vector<int32_t>{1, 1300}));
  EXPECT_EQ(ProcessSentCitations(1), std::vector<int32_t>{700});
}

TARNWICK_BROKER_BACKENDS(ProcessSentTest);

}  // namespace
}  // namespace tw
