// A HotSync whose read of a row races another program's change of that row, on a database that
// locks rows: the other program holds its change uncommitted until the HotSync is seen waiting for
// it, then commits. A free book is never handed to two holders, and a clerk's change reaches the
// handheld with its change mark kept until it has.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "conduit/tests/ConduitFixture.h"
#include "conduit/tests/HotSyncProgram.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/palm/PdbFile.h"
#include "testsupport/HandheldGenerator.h"

namespace tw::conduit::test {
namespace {

constexpr const char* kRowsUser = "Unit Rows";
constexpr uint32_t kRowsUserId = 78;
constexpr const char* kNow = "2026-03-10 09:31:00";

class HotSyncBesideRowLocksTest : public ConduitTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ConduitTest::SetUp());
    if (database.backend() != ado::Backend::PostgreSQL)
      GTEST_SKIP() << "SQLite locks the whole database: its HotSync holds the write lock from before each read "
                      "(HotSyncBesideClerksTest)";
    handheld = AddHandheld(kRowsUser);
    other = AddHandheld("Unit Other");
    clerk = database.open();
    watcher = database.open();
  }
  void TearDown() override {
    clerk.reset();
    watcher.reset();
    ConduitTest::TearDown();
  }

  // The HotSync program, started once the clerk's change is made and held uncommitted; the change
  // is committed once the HotSync is seen waiting for its row lock.
  Ran HotSyncBesideAChange(const std::string& plugin) {
    HotSyncProgram hotsync(HandheldDir(), PluginPath(plugin), temp / (plugin + ".log"), kNow);
    bool waiting = false;
    // Bounded by the HotSync's own work: it ends, or waits for the clerk's row.
    for (int tries = 0; tries < 12000 && !waiting && !hotsync.Ended(); ++tries) {
      waiting = WaitingForALock();
      if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    clerk->CommitTrans();
    const Ran ran = hotsync.End();
    EXPECT_TRUE(waiting) << "the HotSync never met the clerk's uncommitted change: " << ran.log;
    return ran;
  }

  // Whether another connection to this database waits for a row lock.
  bool WaitingForALock() {
    return NumberOn(watcher,
                    "select count(*) from pg_stat_activity where datname = current_database() and wait_event_type = "
                    "'Lock' and pid <> pg_backend_pid()") > 0;
  }
  static int32_t NumberOn(const std::shared_ptr<ado::Connection>& db, const std::string& sql) {
    auto rs = ado::Recordset::Create();
    rs->Open(sql, db, ado::adOpenStatic, ado::adLockReadOnly);
    return rs->Eof() ? 0 : rs->Fields(0).Value().toLong();
  }

  // The handheld records of one of its databases, as bytes.
  std::vector<std::string> Records(const std::string& name) {
    std::vector<std::string> out;
    auto file = Handheld().findDatabase(name);
    if (!file) return out;
    for (const palm::PdbRecord& record : palm::PdbFile::load(*file).records)
      out.emplace_back(record.data.begin(), record.data.end());
    return out;
  }

  int32_t handheld = 0, other = 0;
  std::shared_ptr<ado::Connection> clerk;    // the other program's connection
  std::shared_ptr<ado::Connection> watcher;  // sees who waits for a lock
};

// Another program takes the first free book and commits only once the HotSync, which read it as
// free, waits for its row: the HotSync hands out the next ones and says why.
TEST_P(HotSyncBesideRowLocksTest, AFreeBookTakenMeanwhileGoesToOneHolderOnly) {
  AddFreeBooks(3);
  tw::test::WriteHandheld(HandheldDir(), kRowsUser, kRowsUserId, {}, {}, {});
  clerk->BeginTrans();
  const int64_t taken = clerk->Execute("update book set LastHandheldID = " + std::to_string(other) +
                                       " where Book = 9001 and (LastHandheldID is null or LastHandheldID = 0)");
  ASSERT_EQ(taken, 1);

  const Ran ran = HotSyncBesideAChange("TarnwickCNodbc");
  EXPECT_TRUE(ran.ended) << ran.log;
  EXPECT_EQ(ran.status, 0) << ran.log;
  EXPECT_EQ(Number("select LastHandheldID from book where Book = 9001"), other) << ran.log;
  EXPECT_EQ(Number("select count(*) from book where LastHandheldID = " + std::to_string(handheld) +
                   " and Book in (9002, 9003)"),
            2);
  std::vector<int32_t> onHandheld;
  for (const std::string& record : Records(tw::test::kBookDb))
    onHandheld.push_back(tw::test::UnpackBook(std::vector<uint8_t>(record.begin(), record.end())).book);
  std::sort(onHandheld.begin(), onHandheld.end());
  EXPECT_EQ(onHandheld, (std::vector<int32_t>{9002, 9003}));
  EXPECT_NE(ran.log.find("book 9001 was handed to another handheld meanwhile"), std::string::npos) << ran.log;
}

// A clerk's change to an officer the handheld holds, and whose change mark is set already, is saved
// while the HotSync sends that officer: the handheld has the change after this HotSync or the next,
// and the mark is cleared only once it has.
TEST_P(HotSyncBesideRowLocksTest, AClerksChangeDuringThePushReachesTheHandheld) {
  AddFreeBooks(2);
  tw::test::WriteHandheld(HandheldDir(), kRowsUser, kRowsUserId, {}, {}, {});
  Db()->Execute(
      "INSERT INTO officer (AgencyID, Badge, FName, LName, Password, DeletedRecord, AuthType0) VALUES (3, '301', "
      "'Ann', 'Firstname', 'pw-301', 0, 1)");
  const int32_t officer = Number("select max(UniqueID) from officer");
  const std::string id = std::to_string(officer);
  const std::string mark = "update hhmodofficer set ModiAttrib = 1 where Tabl = 'officer' and PCUID = " + id;
  const hotsync::HotSyncReport first = HotSync();
  ASSERT_EQ(Records(tw::test::kBookDb).size(), 2u) << ::testing::PrintToString(LogTexts(first));
  ASSERT_EQ(Number("select count(*) from hhmodofficer where ModiAttrib = 0 and PCUID = " + id), 1);
  auto holds = [&](const std::string& name) {
    const std::vector<std::string> records = Records("Officer-Tarnwick");
    return std::any_of(records.begin(), records.end(),
                       [&](const std::string& r) { return r.find(name) != std::string::npos; });
  };
  ASSERT_TRUE(holds("Firstname"));
  // A change saved and marked before the HotSync, so that the officer is sent again.
  Db()->Execute("update officer set LName = 'Earlier' where UniqueID = " + id);
  Db()->Execute(mark);

  // The clerk's next save, as the desktop's editor makes it: the row, then its mark.
  clerk->BeginTrans();
  clerk->Execute("update officer set LName = 'Meanwhile' where UniqueID = " + id);
  clerk->Execute(mark);
  const Ran ran = HotSyncBesideAChange("TarnwickCNodbc");
  EXPECT_TRUE(ran.ended) << ran.log;
  EXPECT_EQ(ran.status, 0) << ran.log;
  const bool now = holds("Meanwhile");
  EXPECT_TRUE(now || Number("select ModiAttrib from hhmodofficer where PCUID = " + id) == 1)
      << "the change is neither on the handheld nor marked for the next HotSync";

  HotSync();
  EXPECT_TRUE(holds("Meanwhile")) << "sent at this HotSync: " << now;
  EXPECT_FALSE(holds("Earlier"));
  EXPECT_EQ(Number("select ModiAttrib from hhmodofficer where PCUID = " + id), 0);
}

TARNWICK_CONDUIT_BACKENDS(HotSyncBesideRowLocksTest);

}  // namespace
}  // namespace tw::conduit::test
