// The record of what a batch step sent: made beside the versioned steps on a new database
// and on one at the current version without it, and kept one row per citation.
#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "broker/BrokerTransaction.h"
#include "broker/Dialect.h"
#include "broker/LibraryState.h"
#include "broker/ProcessSent.h"
#include "broker/SentMarks.h"
#include "common/DateTime.h"
#include "common/Error.h"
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
    EXPECT_EQ(result.TypeName(), "Boolean");
    EXPECT_TRUE(result.toBool());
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
  EXPECT_EQ(Version(), "1.2.22");
  EXPECT_EQ(Query("SELECT count(*) FROM processsent"), "0");

  database.open()->Execute("INSERT INTO processsent (Major, CitationUnique) VALUES (1, 7)");
  Upgrade();  // a second run leaves the table and its rows alone
  EXPECT_EQ(Query("SELECT Major, CitationUnique FROM processsent"), "1|7");

  database.open()->Execute("DROP TABLE processsent");
  Upgrade();
  EXPECT_EQ(Version(), "1.2.22");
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

// A Mark of a city's letters: the citations still standing where the letters found them move
// and are forgotten under every name that carried them (a name's other citations stay), the
// others stay recorded; each stretch tells its steps rising to its end, so that the window
// repaints throughout; and inside a caller's transaction all of it rolls back with it.
TEST_P(ProcessSentTest, AMarkOfManyCitationsMovesWhatStandsAndTellsEachStretchInSteps) {
  OpenUpgradedDatabase();
  auto db = database.open();
  constexpr int kCitations = 12001;
  for (int first = 0; first < kCitations; first += 1000) {
    std::string values;
    for (int k = first; k < std::min(kCitations, first + 1000); ++k)
      values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(100 + k / 50) + ", " +
                std::to_string(k % 50 + 1) + ", " + (k % 7 == 0 ? "2" : "4") + ")";
    db->Execute("insert into citation (Book, Citation, Status) values " + values);
  }
  std::vector<int32_t> all, standing, paid;
  auto rows = ado::Recordset::Create();
  rows->Open("select UniqueID, Status from citation order by UniqueID", db);
  for (; !rows->Eof(); rows->MoveNext()) {
    all.push_back(rows->Fields(0).Value().toLong());
    (rows->Fields(1).Value().toLong() == 4 ? standing : paid).push_back(all.back());
  }
  ASSERT_EQ(all.size(), static_cast<size_t>(kCitations));
  const double monday = DateSerial(2026, 3, 9);
  AddFileSent(*broker, 4, "/x/a.fil", all, monday);
  AddFileSent(*broker, 4, "/x/b.fil", {all.begin(), all.begin() + 3000}, monday);
  AddFileSent(*broker, 3, "/x/a.fil", {all.begin(), all.begin() + 10}, monday);
  const auto mark = [&](std::vector<std::pair<MarkStretch, std::vector<std::pair<size_t, size_t>>>>* told) {
    return MarkSentCitations(*broker, 4, all, {4}, 5, "ReminderDate", DateSerial(2026, 3, 10),
                             [told](MarkStretch stretch, size_t done, size_t total) {
                               if (told->empty() || told->back().first != stretch) told->push_back({stretch, {}});
                               told->back().second.emplace_back(done, total);
                             });
  };
  std::vector<std::pair<MarkStretch, std::vector<std::pair<size_t, size_t>>>> told;
  {
    BrokerTransaction transaction(*broker);
    EXPECT_EQ(mark(&told), standing);
    transaction.Rollback();
  }
  EXPECT_EQ(Query("select count(*) from citation where Status = 5"), "0");
  EXPECT_EQ(ProcessSentCitations(4), all);

  told.clear();
  EXPECT_EQ(mark(&told), standing);
  EXPECT_EQ(Query("select count(*) from citation where Status = 5 and ReminderDate is not null"),
            std::to_string(standing.size()));
  EXPECT_EQ(Query("select count(*) from citation where Status = 2"), std::to_string(paid.size()));
  EXPECT_EQ(ProcessSentCitations(4), paid);
  EXPECT_EQ(FileSentCitations(4, "/x/a.fil"), paid);
  std::vector<int32_t> paidOfB;
  for (int32_t citation : paid)
    if (citation <= all[2999]) paidOfB.push_back(citation);
  EXPECT_EQ(FileSentCitations(4, "/x/b.fil"), paidOfB);
  EXPECT_EQ(FileSentCitations(3, "/x/a.fil"), std::vector<int32_t>(all.begin(), all.begin() + 10));
  ASSERT_EQ(told.size(), 2u);
  for (const auto& [stretch, steps] : told) {
    const size_t total = stretch == MarkStretch::Marking ? all.size() : standing.size();
    ASSERT_GE(steps.size(), 2u) << "a stretch told only its end";
    for (size_t i = 0; i < steps.size(); ++i) {
      EXPECT_EQ(steps[i].second, total);
      if (i > 0) EXPECT_GT(steps[i].first, steps[i - 1].first);
    }
    EXPECT_EQ(steps.back().first, total);
  }
  EXPECT_EQ(told[0].first, MarkStretch::Marking);
  EXPECT_EQ(told[1].first, MarkStretch::Recording);
}

// A city's file replaced by one that carries most of it: what only the old file carried is
// forgotten, what another file (or another process) carries stays; the old record is read a
// page at a time and forgotten and written a group at a time, each telling the bar, and
// whether another file still carries a citation is asked of the record's index on the
// citation, never of a read of the process's files.
TEST_P(ProcessSentTest, AReplacedFileForgetsWhatItAloneCarriedTellingEachPageAndGroup) {
  OpenUpgradedDatabase();
  constexpr int32_t kCitations = 12001;
  std::vector<int32_t> all, kept;
  for (int32_t citation = 1; citation <= kCitations; ++citation) {
    all.push_back(citation);
    if (citation % 100 != 7) kept.push_back(citation);
  }
  kept.push_back(kCitations + 5);  // new in the new file
  const double monday = DateSerial(2026, 3, 9);
  const std::vector<int32_t> other(all.begin(), all.begin() + 3000);
  AddFileSent(*broker, 1, "/x/a.fil", all, monday);
  AddFileSent(*broker, 1, "/x/b.fil", other, monday);
  AddFileSent(*broker, 3, "/x/a.fil", {7, 107}, monday);
  std::vector<std::pair<size_t, size_t>> told;
  ReplaceFileSent(*broker, 1, "/x/a.fil", kept, DateSerial(2026, 3, 10),
                  [&](size_t done, size_t total) { told.emplace_back(done, total); });
  EXPECT_EQ(FileSentCitations(1, "/x/a.fil"), kept);
  EXPECT_EQ(FileSentCitations(1, "/x/b.fil"), other);
  std::vector<int32_t> recorded;
  std::set_union(kept.begin(), kept.end(), other.begin(), other.end(), std::back_inserter(recorded));
  EXPECT_EQ(ProcessSentCitations(1), recorded);
  EXPECT_EQ(ProcessSentCitations(3), (std::vector<int32_t>{7, 107}));
  EXPECT_EQ(FileSentCitations(3, "/x/a.fil"), (std::vector<int32_t>{7, 107}));
  // Three pages of the old record, a group forgotten, six groups written, each told; the
  // bar's share never falls and ends at its end.
  ASSERT_GE(told.size(), 10u);
  for (size_t i = 1; i < told.size(); ++i)
    EXPECT_GE(static_cast<double>(told[i].first) / told[i].second,
              static_cast<double>(told[i - 1].first) / told[i - 1].second)
        << i;
  EXPECT_EQ(told.back().first, told.back().second);
  if (GetParam() == ado::Backend::SQLite) {
    std::string plan;
    auto rows = ado::Recordset::Create();
    rows->Open("explain query plan select 1 from processsent where Major = 1 and CitationUnique = 7 and not exists "
               "(select 1 from processfile f where f.Major = processsent.Major and "
               "f.CitationUnique = processsent.CitationUnique)",
               database.open());
    for (; !rows->Eof(); rows->MoveNext()) plan += rows->Fields("detail").Value().toText() + "\n";
    EXPECT_NE(plan.find("processfileCitation"), std::string::npos) << plan;
  }
}

// Forgetting what no longer waits to be sent goes a range of the record at a time, telling the
// bar after each, and forgets exactly what a single pass would: a file's citation the
// process's own record lacks included, whichever end of the keys it lies at.
TEST_P(ProcessSentTest, ForgettingWhatWasSettledGoesARangeAtATimeAndForgetsExactlyThat) {
  OpenUpgradedDatabase();
  auto db = database.open();
  constexpr int kCitations = 9001;
  for (int first = 0; first < kCitations; first += 1000) {
    std::string values;
    for (int k = first; k < std::min(kCitations, first + 1000); ++k)
      values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(100 + k / 50) + ", " +
                std::to_string(k % 50 + 1) + ", " + (k % 9 == 0 ? "15" : "1") + ")";
    db->Execute("insert into citation (Book, Citation, Status) values " + values);
  }
  std::vector<int32_t> all, waiting;
  auto rows = ado::Recordset::Create();
  rows->Open("select UniqueID, Status from citation order by UniqueID", db);
  for (; !rows->Eof(); rows->MoveNext()) {
    all.push_back(rows->Fields(0).Value().toLong());
    if (rows->Fields(1).Value().toLong() == 1) waiting.push_back(all.back());
  }
  ASSERT_EQ(all.size(), static_cast<size_t>(kCitations));
  const double monday = DateSerial(2026, 3, 9);
  AddFileSent(*broker, 1, "/x/a.fil", all, monday);
  AddFileSent(*broker, 1, "/x/b.fil", {all.begin(), all.begin() + 100}, monday);
  AddFileSent(*broker, 3, "/x/a.fil", all, monday);
  // A file's rows the process's record lacks, beyond both ends of it (settled ones, and one
  // whose citation is gone) and within it (a waiting one): only the waiting one stays.
  db->Execute("delete from processsent where Major = 1 and CitationUnique in (" + std::to_string(all.front()) + ", " +
              std::to_string(all[1]) + ", " + std::to_string(all.back()) + ")");
  db->Execute("insert into processfile (Major, FileName, CitationUnique) values (1, '/x/b.fil', " +
              std::to_string(all.back() + 1000) + ")");
  std::vector<std::pair<size_t, size_t>> told;
  ForgetSettledSent(*broker, 1, "Status = 1", [&](size_t done, size_t total) { told.emplace_back(done, total); });
  std::vector<int32_t> recorded(waiting.begin(), waiting.end());
  recorded.erase(std::remove(recorded.begin(), recorded.end(), all[1]), recorded.end());
  EXPECT_EQ(ProcessSentCitations(1), recorded);
  std::vector<int32_t> fileA = waiting, fileB;
  for (int32_t citation : std::vector<int32_t>(all.begin(), all.begin() + 100))
    if (std::binary_search(waiting.begin(), waiting.end(), citation)) fileB.push_back(citation);
  EXPECT_EQ(FileSentCitations(1, "/x/a.fil"), fileA);
  EXPECT_EQ(FileSentCitations(1, "/x/b.fil"), fileB);
  EXPECT_EQ(ProcessSentCitations(3), all) << "another process's record is its own";
  // 8,998 recorded, 2,000 a range: four ranges and the last one open, each told.
  ASSERT_GE(told.size(), 5u);
  for (size_t i = 1; i < told.size(); ++i) EXPECT_GE(told[i].first, told[i - 1].first);
  EXPECT_EQ(told.back().first, told.back().second);
}

// A file's name is its exact text, as the file system keeps it: Q.FIL and q.fil are two
// files, each forgetting only what it carried itself.
TEST_P(ProcessSentTest, NamesThatDifferOnlyInCaseAreTwoFiles) {
  OpenUpgradedDatabase();
  const double monday = DateSerial(2026, 3, 9);
  AddFileSent(*broker, 1, "/x/Q.FIL", {1, 2}, monday);
  AddFileSent(*broker, 1, "/x/q.fil", {2, 3}, monday);
  EXPECT_EQ(FileSentCitations(1, "/x/Q.FIL"), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(FileSentCitations(1, "/x/q.fil"), (std::vector<int32_t>{2, 3}));
  ForgetFileSent(*broker, 1, "/x/q.fil", {});
  EXPECT_TRUE(FileSentCitations(1, "/x/q.fil").empty());
  EXPECT_EQ(FileSentCitations(1, "/x/Q.FIL"), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(ProcessSentCitations(1), (std::vector<int32_t>{1, 2}));
}

// A file taken away from its name keeps what it carried recorded: a later file of the name
// adds to the record, and replacing that one forgets only what it alone carried.
TEST_P(ProcessSentTest, AFileTakenAwayKeepsItsCitationsWhenTheNameIsUsedAgain) {
  OpenUpgradedDatabase();
  const double monday = DateSerial(2026, 3, 9);
  const std::string name = "/exports/Q0309.FIL";
  AddFileSent(*broker, 1, name, {1, 2}, monday);
  SetAsideFileSent(*broker, 1, name);
  AddFileSent(*broker, 1, name, {2, 3, 4}, monday);
  EXPECT_EQ(ProcessSentCitations(1), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(FileSentCitations(1, name), (std::vector<int32_t>{2, 3, 4}));

  ForgetFileSent(*broker, 1, name, {4});  // replaced on disk by a file of citation 4 alone
  AddFileSent(*broker, 1, name, {4}, monday);
  EXPECT_EQ(ProcessSentCitations(1), (std::vector<int32_t>{1, 2, 4}));
  EXPECT_EQ(FileSentCitations(1, name), std::vector<int32_t>{4});

  // A second file taken away from the name joins the first; a citation both carried is kept once.
  AddFileSent(*broker, 1, name, {1}, monday);
  SetAsideFileSent(*broker, 1, name);
  EXPECT_TRUE(FileSentCitations(1, name).empty());
  EXPECT_EQ(FileSentCitations(1, TakenAwayName(name)), (std::vector<int32_t>{1, 2, 4}));
  EXPECT_EQ(ProcessSentCitations(1), (std::vector<int32_t>{1, 2, 4}));
  EXPECT_TRUE(boxes.empty());
}

// A file of which it cannot be told whether it left is forgotten: what it alone carried is no
// longer recorded as sent, its digest goes; what a file taken away from the name or another
// file carries stays, and so does every other file's record.
TEST_P(ProcessSentTest, AForgottenFileLeavesWhatOtherFilesCarryRecorded) {
  OpenUpgradedDatabase();
  const double monday = DateSerial(2026, 3, 9);
  const std::string name = "/exports/Q0309.FIL";
  AddFileSent(*broker, 1, name, {1, 2}, monday);
  SetAsideFileSent(*broker, 1, name);
  AddFileSent(*broker, 1, name, {2, 3, 4}, monday);
  RecordFileSentDigest(*broker, 1, name, "aa", "DESK-A");
  AddFileSent(*broker, 1, "/exports/OTHER.FIL", {4, 5}, monday);
  AddFileSent(*broker, 3, name, {3}, monday);
  ForgetFileRecord(*broker, 1, name);
  EXPECT_TRUE(FileSentCitations(1, name).empty());
  EXPECT_FALSE(FileSentDigest(1, name));
  EXPECT_EQ(ProcessSentCitations(1), (std::vector<int32_t>{1, 2, 4, 5}));
  EXPECT_EQ(FileSentCitations(1, TakenAwayName(name)), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(ProcessSentCitations(3), std::vector<int32_t>{3});
  // Nothing recorded under the name: nothing changes.
  ForgetFileRecord(*broker, 1, name);
  EXPECT_EQ(ProcessSentCitations(1), (std::vector<int32_t>{1, 2, 4, 5}));
  EXPECT_TRUE(boxes.empty());
}

// A database whose file names compared without case is brought to exact names by the
// upgrade, its rows kept.
TEST_P(ProcessSentTest, AnUpgradeMakesFileNamesCompareExactlyAndKeepsTheirRows) {
  OpenUpgradedDatabase();
  auto db = database.open();
  db->Execute("DROP TABLE processfile");
  if (GetParam() == ado::Backend::PostgreSQL) {
    db->Execute("CREATE TABLE processfile (Major integer NOT NULL, FileName citext NOT NULL, "
                "CitationUnique integer NOT NULL)");
    db->Execute("ALTER TABLE processfile ADD CONSTRAINT processfilePK PRIMARY KEY (Major, FileName, CitationUnique)");
  } else {
    db->Execute("CREATE TABLE processfile (Major INT NOT NULL, FileName TEXT COLLATE NOCASE NOT NULL, "
                "CitationUnique INT NOT NULL)");
    db->Execute("CREATE UNIQUE INDEX processfilePK ON processfile (Major, FileName, CitationUnique)");
  }
  db->Execute("INSERT INTO processfile (Major, FileName, CitationUnique) VALUES (1, '/x/Q.FIL', 7)");
  db->Execute("INSERT INTO processfile (Major, FileName, CitationUnique) VALUES (1, '/x/Q.FIL', 8)");
  db->Execute("INSERT INTO processfile (Major, FileName, CitationUnique) VALUES (3, '/y/n.txt', 9)");
  ASSERT_EQ(FileSentCitations(1, "/x/q.fil"), (std::vector<int32_t>{7, 8}));

  Upgrade();
  EXPECT_EQ(Version(), "1.2.22");
  EXPECT_EQ(Query("SELECT Major, FileName, CitationUnique FROM processfile ORDER BY CitationUnique"),
            "1|/x/Q.FIL|7 1|/x/Q.FIL|8 3|/y/n.txt|9");
  EXPECT_TRUE(FileSentCitations(1, "/x/q.fil").empty());
  EXPECT_EQ(FileSentCitations(1, "/x/Q.FIL"), (std::vector<int32_t>{7, 8}));
  // The key is whole again: the other spelling takes the same citation.
  AddFileSent(*broker, 1, "/x/q.fil", {7}, DateSerial(2026, 3, 9));
  EXPECT_EQ(FileSentCitations(1, "/x/q.fil"), std::vector<int32_t>{7});
  EXPECT_THROW(db->Execute("INSERT INTO processfile (Major, FileName, CitationUnique) VALUES (1, '/x/q.fil', 7)"),
               Error);

  Upgrade();  // a database brought up to date is left as it is
  EXPECT_EQ(Query("SELECT count(*) FROM processfile"), "4");
}

// The digest of a file's contents goes with its name beside its record: made on a database
// without the table, replaced by the next one, forgotten when the file is taken away or the
// process's record is cleared. The names a mark checks leave the taken-away ones out.
TEST_P(ProcessSentTest, AFilesDigestGoesWithItsNameAndTheNamesLeaveTakenAwayFilesOut) {
  OpenUpgradedDatabase();
  database.open()->Execute("DROP TABLE processfilesum");
  Upgrade();
  EXPECT_EQ(Query("SELECT count(*) FROM processfilesum"), "0");
  const double monday = DateSerial(2026, 3, 9);
  AddFileSent(*broker, 1, "/x/B.FIL", {1}, monday);
  AddFileSent(*broker, 1, "/x/A.FIL", {2, 4}, monday);
  AddFileSent(*broker, 3, "/x/C.FIL", {3}, monday);
  EXPECT_FALSE(FileSentDigest(1, "/x/A.FIL"));
  RecordFileSentDigest(*broker, 1, "/x/A.FIL", "aa", "DESK-A");
  RecordFileSentDigest(*broker, 1, "/x/A.FIL", "bb", "DESK-A");
  RecordFileSentDigest(*broker, 3, "/x/C.FIL", "cc", "DESK-A");
  EXPECT_EQ(FileSentDigest(1, "/x/A.FIL"), "bb");
  EXPECT_FALSE(FileSentDigest(1, "/x/a.fil"));
  EXPECT_FALSE(FileSentDigest(3, "/x/A.FIL"));
  EXPECT_EQ(FilesSent(1), (std::vector<std::string>{"/x/A.FIL", "/x/B.FIL"}));

  SetAsideFileSent(*broker, 1, "/x/A.FIL");
  EXPECT_FALSE(FileSentDigest(1, "/x/A.FIL"));
  EXPECT_EQ(FilesSent(1), std::vector<std::string>{"/x/B.FIL"});
  ClearProcessSent(3);
  EXPECT_FALSE(FileSentDigest(3, "/x/C.FIL"));
  EXPECT_TRUE(FilesSent(3).empty());
  EXPECT_TRUE(boxes.empty());
}

// The workstation that wrote a file goes with its record: kept on a database made before
// writers were (the table is made by the upgrade, and a record made before has no writer),
// replaced by the next record of the name, dropped where the next writer cannot be told, and
// forgotten with the record, when its file is taken away, or when the process's record is
// cleared.
TEST_P(ProcessSentTest, AFilesWriterGoesWithItsRecordAndARecordMadeBeforeHasNone) {
  OpenUpgradedDatabase();
  const double monday = DateSerial(2026, 3, 9);
  AddFileSent(*broker, 1, "/x/OLD.FIL", {9}, monday);
  database.open()->Execute("DROP TABLE processfilewriter");
  Upgrade();
  EXPECT_EQ(Query("SELECT count(*) FROM processfilewriter"), "0");
  EXPECT_FALSE(FileSentWriter(1, "/x/OLD.FIL"));

  AddFileSent(*broker, 1, "/x/A.FIL", {1}, monday);
  RecordFileSentDigest(*broker, 1, "/x/A.FIL", "aa", "DESK-A");
  EXPECT_EQ(FileSentWriter(1, "/x/A.FIL"), "DESK-A");
  EXPECT_FALSE(FileSentWriter(1, "/x/a.fil"));
  EXPECT_FALSE(FileSentWriter(3, "/x/A.FIL"));
  RecordFileSentDigest(*broker, 1, "/x/A.FIL", "bb", "DESK-B");
  EXPECT_EQ(FileSentWriter(1, "/x/A.FIL"), "DESK-B");
  RecordFileSentDigest(*broker, 1, "/x/A.FIL", "cc", "");
  EXPECT_FALSE(FileSentWriter(1, "/x/A.FIL"));
  EXPECT_EQ(FileSentDigest(1, "/x/A.FIL"), "cc");

  RecordFileSentDigest(*broker, 1, "/x/A.FIL", "dd", "DESK-A");
  SetAsideFileSent(*broker, 1, "/x/A.FIL");
  EXPECT_FALSE(FileSentWriter(1, "/x/A.FIL"));
  RecordFileSentDigest(*broker, 1, "/x/A.FIL", "ee", "DESK-A");
  ForgetFileRecord(*broker, 1, "/x/A.FIL");
  EXPECT_FALSE(FileSentWriter(1, "/x/A.FIL"));
  RecordFileSentDigest(*broker, 3, "/x/C.FIL", "ff", "DESK-A");
  RecordFileSentDigest(*broker, 1, "/x/C.FIL", "ff", "DESK-A");
  ClearProcessSent(3);
  EXPECT_FALSE(FileSentWriter(3, "/x/C.FIL"));
  EXPECT_EQ(FileSentWriter(1, "/x/C.FIL"), "DESK-A");
  EXPECT_TRUE(boxes.empty());
}

// The token of the file recorded under a name, and what a run's note says of its folder, go
// with their record and note. A database made before tokens were kept gains their tables on
// the upgrade and keeps every row it had: its records and notes then have no token, and count
// as another disk's. A token holds only with the contents it was recorded with, so a record
// written without one (by a workstation not yet moved to this version) never takes the token
// of the record before it; a note's likewise.
TEST_P(ProcessSentTest, AFilesTokenGoesWithItsRecordAndARecordOrNoteMadeWithoutOneHasNone) {
  OpenUpgradedDatabase();
  const double monday = DateSerial(2026, 3, 9);
  AddFileSent(*broker, 1, "/x/OLD.FIL", {9}, monday);
  RecordFileSentDigest(*broker, 1, "/x/OLD.FIL", "o1", "DESK-A");
  ExportNote old;
  old.file = "/x/OLD.FIL";
  old.digest = "n1";
  old.citations = {9, 10};
  NoteExportUnderWay(*broker, 1, old);
  database.open()->Execute("DROP TABLE processfiletoken");
  database.open()->Execute("DROP TABLE processfilenotetoken");
  Upgrade();
  EXPECT_EQ(Query("SELECT count(*) FROM processfiletoken"), "0");
  EXPECT_EQ(Query("SELECT count(*) FROM processfilenotetoken"), "0");
  EXPECT_EQ(FileSentCitations(1, "/x/OLD.FIL"), std::vector<int32_t>{9});
  EXPECT_EQ(FileSentDigest(1, "/x/OLD.FIL"), "o1");
  EXPECT_EQ(FileSentWriter(1, "/x/OLD.FIL"), "DESK-A");
  EXPECT_FALSE(FileSentToken(1, "/x/OLD.FIL"));
  ASSERT_TRUE(ExportNoteOf(1, "/x/OLD.FIL"));
  EXPECT_EQ(ExportNoteOf(1, "/x/OLD.FIL")->citations, (std::vector<int32_t>{9, 10}));
  EXPECT_TRUE(ExportNoteOf(1, "/x/OLD.FIL")->token.empty());
  EXPECT_FALSE(ExportNoteOf(1, "/x/OLD.FIL")->earlierHere);

  AddFileSent(*broker, 1, "/x/A.FIL", {1}, monday);
  RecordFileSentDigest(*broker, 1, "/x/A.FIL", "aa", "DESK", "t1");
  EXPECT_EQ(FileSentToken(1, "/x/A.FIL"), "t1");
  EXPECT_FALSE(FileSentToken(1, "/x/a.fil"));
  EXPECT_FALSE(FileSentToken(3, "/x/A.FIL"));
  RecordFileSentDigest(*broker, 1, "/x/A.FIL", "bb", "DESK", "t2");
  EXPECT_EQ(FileSentToken(1, "/x/A.FIL"), "t2");
  RecordFileSentDigest(*broker, 1, "/x/A.FIL", "cc", "DESK");
  EXPECT_FALSE(FileSentToken(1, "/x/A.FIL"));
  // Another version records the name's digest alone: the token recorded before is not this
  // file's.
  RecordFileSentDigest(*broker, 1, "/x/A.FIL", "dd", "DESK", "t3");
  database.open()->Execute("UPDATE processfilesum SET Digest = 'ee' WHERE FileName = '/x/A.FIL'");
  EXPECT_FALSE(FileSentToken(1, "/x/A.FIL"));
  RecordFileSentDigest(*broker, 1, "/x/A.FIL", "ff", "DESK", "t4");
  SetAsideFileSent(*broker, 1, "/x/A.FIL");
  EXPECT_FALSE(FileSentToken(1, "/x/A.FIL"));
  RecordFileSentDigest(*broker, 1, "/x/A.FIL", "gg", "DESK", "t5");
  ForgetFileRecord(*broker, 1, "/x/A.FIL");
  EXPECT_FALSE(FileSentToken(1, "/x/A.FIL"));
  RecordFileSentDigest(*broker, 3, "/x/C.FIL", "hh", "DESK", "t6");
  RecordFileSentDigest(*broker, 1, "/x/C.FIL", "hh", "DESK", "t7");
  ClearProcessSent(3);
  EXPECT_FALSE(FileSentToken(3, "/x/C.FIL"));
  EXPECT_EQ(FileSentToken(1, "/x/C.FIL"), "t7");

  ExportNote note;
  note.file = "/x/DAY.FIL";
  note.digest = "dd";
  note.token = "t8";
  note.earlierHere = true;
  NoteExportUnderWay(*broker, 1, note);
  note.token = "t9";
  note.earlierHere = false;
  NoteExportUnderWay(*broker, 3, note);
  EXPECT_EQ(ExportNoteOf(1, "/x/DAY.FIL")->token, "t8");
  EXPECT_TRUE(ExportNoteOf(1, "/x/DAY.FIL")->earlierHere);
  EXPECT_EQ(ExportNoteOf(3, "/x/DAY.FIL")->token, "t9");
  EXPECT_FALSE(ExportNoteOf(3, "/x/DAY.FIL")->earlierHere);
  const std::vector<ExportNote> both = ExportNotesOfFile("/x/DAY.FIL");
  ASSERT_EQ(both.size(), 2u);
  EXPECT_NE(both[0].token, both[1].token);
  // A note another version writes in place of this one has no token.
  database.open()->Execute("UPDATE processfilenote SET Digest = 'd2' WHERE Major = 1");
  EXPECT_TRUE(ExportNoteOf(1, "/x/DAY.FIL")->token.empty());
  EXPECT_FALSE(ExportNoteOf(1, "/x/DAY.FIL")->earlierHere);
  {
    BrokerTransaction clearing(*broker);
    ClearExportNote(*broker, 1, "/x/DAY.FIL");
    clearing.Commit();
  }
  EXPECT_EQ(Query("SELECT count(*) FROM processfilenotetoken WHERE Major = 1"), "0");
  ClearProcessSent(3);
  EXPECT_EQ(Query("SELECT count(*) FROM processfilenotetoken"), "0");
  EXPECT_TRUE(boxes.empty());
}

// A record under another text of one file becomes the file's: alone, whole (citations,
// files taken away, digest, writer, token, note); beside a record of the other name, the
// citations of both stay recorded while neither's digest, writer or token does, since one
// file cannot be what both describe; a note stays where the name has one of its own.
TEST_P(ProcessSentTest, ARecordMovedToAnotherNameOfItsFileJoinsTheRecordThere) {
  OpenUpgradedDatabase();
  const double monday = DateSerial(2026, 3, 9);
  AddFileSent(*broker, 1, "/xl/DAY.FIL", {1}, monday);
  SetAsideFileSent(*broker, 1, "/xl/DAY.FIL");
  AddFileSent(*broker, 1, "/xl/DAY.FIL", {2, 3}, monday);
  RecordFileSentDigest(*broker, 1, "/xl/DAY.FIL", "d2", "DESK", "t2");
  ExportNote note;
  note.file = "/xl/DAY.FIL";
  note.digest = "d4";
  note.citations = {4};
  note.token = "t4";
  NoteExportUnderWay(*broker, 1, note);
  AddFileSent(*broker, 3, "/xl/DAY.FIL", {9}, monday);
  EXPECT_EQ(NamesRecorded(1), std::vector<std::string>{"/xl/DAY.FIL"});

  MoveFileRecord(*broker, 1, "/xl/DAY.FIL", "/x/DAY.FIL");
  EXPECT_EQ(NamesRecorded(1), std::vector<std::string>{"/x/DAY.FIL"});
  EXPECT_EQ(FileSentCitations(1, "/x/DAY.FIL"), (std::vector<int32_t>{2, 3}));
  EXPECT_EQ(FileSentCitations(1, TakenAwayName("/x/DAY.FIL")), std::vector<int32_t>{1});
  EXPECT_EQ(FileSentDigest(1, "/x/DAY.FIL"), "d2");
  EXPECT_EQ(FileSentWriter(1, "/x/DAY.FIL"), "DESK");
  EXPECT_EQ(FileSentToken(1, "/x/DAY.FIL"), "t2");
  ASSERT_TRUE(ExportNoteOf(1, "/x/DAY.FIL"));
  EXPECT_EQ(ExportNoteOf(1, "/x/DAY.FIL")->token, "t4");
  EXPECT_EQ(FileSentCitations(3, "/xl/DAY.FIL"), std::vector<int32_t>{9}) << "another process's record";

  // Two records of the one file, each with a note.
  AddFileSent(*broker, 1, "/y/../x/DAY.FIL", {3, 5}, monday);
  RecordFileSentDigest(*broker, 1, "/y/../x/DAY.FIL", "d5", "DESK", "t5");
  note.file = "/y/../x/DAY.FIL";
  note.token = "t6";
  NoteExportUnderWay(*broker, 1, note);
  MoveFileRecord(*broker, 1, "/y/../x/DAY.FIL", "/x/DAY.FIL");
  EXPECT_EQ(FileSentCitations(1, "/x/DAY.FIL"), (std::vector<int32_t>{2, 3, 5}));
  EXPECT_FALSE(FileSentDigest(1, "/x/DAY.FIL"));
  EXPECT_FALSE(FileSentWriter(1, "/x/DAY.FIL"));
  EXPECT_FALSE(FileSentToken(1, "/x/DAY.FIL"));
  EXPECT_EQ(ExportNoteOf(1, "/x/DAY.FIL")->token, "t4");
  EXPECT_EQ(ExportNoteOf(1, "/y/../x/DAY.FIL")->token, "t6");
  EXPECT_EQ(ProcessSentCitations(1), (std::vector<int32_t>{1, 2, 3, 5}));
  EXPECT_EQ(AllExportNotes().size(), 2u);
  EXPECT_TRUE(boxes.empty());
}

// One export file name, one run at a time on every workstation: a second session waits for
// the name (in any case of its letters), saying so, and gives up; the name is free again once
// the first transaction ends. On SQLite the name's lock is the database's write lock, which
// the second session waits for as any write waits (its connection's time-out) before it
// finds the database busy.
TEST_P(ProcessSentTest, AFileNameLockedByOneSessionIsRefusedToAnother) {
  OpenUpgradedDatabase();
  const bool sqlite = GetParam() == ado::Backend::SQLite;
  LibraryState& state = LibraryState::Current();
  std::unique_ptr<BrokerTransaction> held = BeginWithFileLock(*broker, "/exports/DAY.FIL", 1);
  ASSERT_NE(held, nullptr);
  auto here = std::exchange(state.SharedConnection, database.open());
  state.SharedConnection->CommandTimeout = 1;
  const int32_t depth = std::exchange(state.transactionDepth, 0);
  std::vector<FileLockWait> told;
  const FileLockWaiting waiting = [&](FileLockWait what) {
    if (told.empty() || told.back() != what) told.push_back(what);
  };
  if (sqlite) {
    EXPECT_THROW(BeginWithFileLock(*broker, "/exports/day.fil", 1, waiting), DatabaseBusy);
    EXPECT_EQ(told, std::vector<FileLockWait>{FileLockWait::Database});
  } else {
    EXPECT_EQ(BeginWithFileLock(*broker, "/exports/day.fil", 1, waiting), nullptr);
    EXPECT_EQ(told, std::vector<FileLockWait>{FileLockWait::AnotherRun});
    // Another name goes on.
    EXPECT_NE(BeginWithFileLock(*broker, "/exports/NIGHT.FIL", 1), nullptr);
  }
  auto elsewhere = std::exchange(state.SharedConnection, here);
  state.transactionDepth = depth;
  held->Commit();
  held.reset();
  state.SharedConnection = elsewhere;
  state.transactionDepth = 0;
  told.clear();
  EXPECT_NE(BeginWithFileLock(*broker, "/exports/DAY.FIL", 1, waiting), nullptr);
  EXPECT_TRUE(told.empty());
  state.SharedConnection->Close();
  state.SharedConnection = here;
}

// The note of a replace under way: made on a database without the table, read back whole,
// one per name and process, cleared on its own and with the process's record. The name held
// across transactions by one session is refused to another (which a transaction of the
// name's lock waits for on PostgreSQL) until the hold goes, on both backends.
TEST_P(ProcessSentTest, ANoteOfAReplaceReadsBackWholeAndAHeldNameIsRefusedToAnotherSession) {
  OpenUpgradedDatabase();
  database.open()->Execute("DROP TABLE processfilenote");
  Upgrade();
  EXPECT_EQ(Query("SELECT count(*) FROM processfilenote"), "0");
  ExportNote note;
  note.file = "/x/DAY.FIL";
  note.digest = "dd";
  note.earlier = "ee";
  note.part = "/x/.DAY.FIL.part-Ab12Cd";
  note.replacing = true;
  note.citations = {3, 4, 40000};
  note.workstation = "DESK-B";
  note.account = "clerk2";
  note.startedOn = DateSerial(2026, 3, 9) + TimeSerial(14, 5, 0);
  NoteExportUnderWay(*broker, 1, note);
  ExportNote other = note;
  other.earlier.reset();
  other.citations = {};
  other.replacing = false;
  NoteExportUnderWay(*broker, 3, other);
  const std::optional<ExportNote> read = ExportNoteOf(1, "/x/DAY.FIL");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->digest, "dd");
  EXPECT_EQ(read->earlier, std::optional<std::string>("ee"));
  EXPECT_EQ(read->part, note.part);
  EXPECT_TRUE(read->replacing);
  EXPECT_EQ(read->citations, note.citations);
  EXPECT_EQ(read->workstation, "DESK-B");
  EXPECT_EQ(read->account, "clerk2");
  EXPECT_NEAR(read->startedOn, note.startedOn, 1e-6);
  EXPECT_FALSE(read->placed);
  // Placed by a commit of its own once the file has taken the name, and unset again.
  for (const bool placed : {true, false}) {
    BrokerTransaction placing(*broker);
    SetExportNotePlaced(*broker, 1, "/x/DAY.FIL", placed);
    placing.Commit();
    EXPECT_EQ(ExportNoteOf(1, "/x/DAY.FIL")->placed, placed);
    EXPECT_FALSE(ExportNoteOf(3, "/x/DAY.FIL")->placed);
  }
  EXPECT_FALSE(ExportNoteOf(1, "/x/day.fil"));
  const std::optional<ExportNote> empty = ExportNoteOf(3, "/x/DAY.FIL");
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->earlier);
  EXPECT_TRUE(empty->citations.empty());
  EXPECT_EQ(ExportNotesOfFile("/x/DAY.FIL").size(), 2u);
  note.digest = "d2";
  NoteExportUnderWay(*broker, 1, note);  // in place of the earlier one
  ASSERT_EQ(ExportNotes(1).size(), 1u);
  EXPECT_EQ(ExportNotes(1).front().digest, "d2");
  {
    BrokerTransaction clearing(*broker);
    ClearExportNote(*broker, 1, "/x/DAY.FIL");
    clearing.Commit();
  }
  EXPECT_TRUE(ExportNotes(1).empty());
  ClearProcessSent(3);
  EXPECT_EQ(Query("SELECT count(*) FROM processfilenote"), "0");

  LibraryState& state = LibraryState::Current();
  std::unique_ptr<SessionLock> held = HoldFileName("/x/DAY.FIL", 1);
  ASSERT_NE(held, nullptr);
  {
    BrokerTransaction across(*broker);  // held across this session's transactions
    across.Commit();
  }
  auto here = std::exchange(state.SharedConnection, database.open());
  std::vector<FileLockWait> told;
  EXPECT_EQ(HoldFileName("/x/day.fil", 1, [&](FileLockWait what) { told.push_back(what); }), nullptr);
  EXPECT_FALSE(told.empty());
  EXPECT_TRUE(FileNameHeldElsewhere("/x/DAY.FIL"));
  if (GetParam() == ado::Backend::PostgreSQL) EXPECT_EQ(BeginWithFileLock(*broker, "/x/DAY.FIL", 1), nullptr);
  EXPECT_NE(HoldFileName("/x/NIGHT.FIL", 1), nullptr);
  held.reset();
  EXPECT_FALSE(FileNameHeldElsewhere("/x/DAY.FIL"));
  EXPECT_NE(HoldFileName("/x/DAY.FIL", 1), nullptr);
  state.SharedConnection->Close();
  state.SharedConnection = here;
  EXPECT_TRUE(boxes.empty());
}

TARNWICK_BROKER_BACKENDS(ProcessSentTest);

}  // namespace
}  // namespace tw
