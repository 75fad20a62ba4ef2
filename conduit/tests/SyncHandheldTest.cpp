// Identification of the handheld at the start of every HotSync: who is refused (and that
// nothing is touched then), who is found, and what the run stamps on the row.
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "conduit/tests/ConduitFixture.h"
#include "platform/ado/Recordset.h"
#include "testsupport/HandheldGenerator.h"

namespace tw::conduit::test {
namespace {

using ::testing::ElementsAre;

class SyncHandheldTest : public ConduitTest {
 protected:
  /// The conduit's own log entries (the HotSync Manager's start line left out).
  static std::vector<std::string> ConduitLog(const hotsync::HotSyncReport& report) {
    std::vector<std::string> texts;
    for (const auto& t : LogTexts(report))
      if (t.rfind("HotSync started", 0) != 0 && t.rfind("Connect String: ", 0) != 0) texts.push_back(t);
    return texts;
  }

  std::string LastSyncDate(int32_t id) {
    auto rs = ado::Recordset::Create();
    rs->Open("select LastSyncDate from handheld where UniqueID = " + std::to_string(id), Db());
    const Variant& v = rs->Fields("LastSyncDate").Value();
    return v.isNull() ? "null" : IsoDateTime(v.toDate());
  }
};

TEST_P(SyncHandheldTest, RegisteredHandheldIsStampedWithTheRunStart) {
  int32_t id = AddHandheld("Unit 7");
  AddFreeBooks();
  Handheld().setUser("Unit 7", 4711);
  auto report = HotSync();
  ASSERT_EQ(report.conduits.size(), 1u);
  EXPECT_TRUE(report.conduits[0].loaded) << report.conduits[0].error;
  EXPECT_THAT(ConduitLog(report), ElementsAre("OK Tarnwick"));
  EXPECT_EQ(LastSyncDate(id), "2026-03-10 09:30:00");
}

TEST_P(SyncHandheldTest, UserNameWithQuotesIsFoundAsABoundValue) {
  const std::string name = "O'Brien's \"Unit\"";
  int32_t other = AddHandheld("O");
  int32_t id = AddHandheld(name);
  AddFreeBooks();
  Handheld().setUser(name, 12);
  auto report = HotSync();
  EXPECT_THAT(ConduitLog(report), ElementsAre("OK Tarnwick"));
  EXPECT_EQ(LastSyncDate(id), "2026-03-10 09:30:00");
  EXPECT_EQ(LastSyncDate(other), "null");
}

TEST_P(SyncHandheldTest, SecondHotSyncRestampsTheRow) {
  int32_t id = AddHandheld("Unit 7");
  AddFreeBooks();
  Handheld().setUser("Unit 7", 4711);
  HotSync();
  Clock::Set(DateSerial(2026, 3, 11) + TimeSerial(7, 5, 9));
  auto report = HotSync();
  EXPECT_THAT(ConduitLog(report), ElementsAre("OK Tarnwick"));
  EXPECT_EQ(LastSyncDate(id), "2026-03-11 07:05:09");
}

/// The chalk import runs only on a handheld's first HotSync of a calendar day: the previous
/// HotSync is compared by year, month and day.
TEST_P(SyncHandheldTest, ChalkImportRunsOnlyOnTheFirstHotSyncOfTheDay) {
  struct Case {
    const char* lastSync;  // null: never synchronised
    bool imports;
  };
  const Case cases[] = {
      {nullptr, true},
      {"2026-03-10 08:00:00", false},
      {"2025-03-10 09:30:00", true},
      {"2026-02-10 09:30:00", true},
      {"2026-03-09 23:59:59", true},
  };
  int32_t id = AddHandheld("Unit 7");
  AddFreeBooks();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lastSync ? c.lastSync : "never");
    Db()->Execute("delete from echalk");
    Db()->Execute("update handheld set LastSyncDate = " + (c.lastSync ? "'" + std::string(c.lastSync) + "'" : std::string("null")) +
                  " where UniqueID = " + std::to_string(id));
    tw::test::WriteHandheld(HandheldDir(), "Unit 7", 7, {}, {tw::test::SampleChalk(1)}, {});
    auto report = HotSync();
    EXPECT_THAT(ConduitLog(report), ::testing::Contains("OK Tarnwick"));
    EXPECT_EQ(Number("select count(*) from echalk"), c.imports ? 1 : 0);
    // A second HotSync the same day leaves the chalk marks alone.
    tw::test::WriteHandheld(HandheldDir(), "Unit 7", 7, {}, {tw::test::SampleChalk(2)}, {});
    HotSync();
    EXPECT_EQ(Number("select count(*) from echalk"), c.imports ? 1 : 0);
  }
}

/// The handhelds that are refused: each run stops after the identification, logs why and
/// "OK Tarnwick", and leaves the database and the handheld as they were.
TEST_P(SyncHandheldTest, RefusedHandheldsStopTheRunAndTouchNothing) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"no row", [this] { Handheld().setUser("Stranger", 9); },
       "Tarnwick conduit: Stranger is not configured as a Tarnwick device in TarnwickDT"},
      {"row deleted",
       [this] {
         int32_t id = AddHandheld("Gone");
         Db()->Execute("update handheld set DeletedRecord = 1 where UniqueID = " + std::to_string(id));
         Handheld().setUser("Gone", 9);
       },
       "Tarnwick conduit: Gone is not configured as a Tarnwick device in TarnwickDT"},
      {"row with no DeletedRecord",
       [this] {
         int32_t id = AddHandheld("Limbo");
         Db()->Execute("update handheld set DeletedRecord = null where UniqueID = " + std::to_string(id));
         Handheld().setUser("Limbo", 9);
       },
       "Tarnwick conduit: Limbo is not configured as a Tarnwick device in TarnwickDT"},
      {"user id 0",
       [this] {
         AddHandheld("Fresh");
         Handheld().setUser("Fresh", 0);
       },
       "Tarnwick conduit: Device is not established on the Desktop"},
      {"no user at all", []  {},
       "Tarnwick conduit:  is not configured as a Tarnwick device in TarnwickDT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Db()->Execute("delete from handheld where HandheldID <> 'Desktop'");
    std::filesystem::remove(HandheldDir() / "user.ini");
    c.arrange();
    const std::string before = std::to_string(Number("select count(*) from handheld where LastSyncDate is not null"));
    auto report = HotSync();
    EXPECT_THAT(ConduitLog(report), ElementsAre(c.message, "OK Tarnwick"));
    EXPECT_EQ(std::to_string(Number("select count(*) from handheld where LastSyncDate is not null")), before);
    EXPECT_EQ(Number("select count(*) from citation"), 0);
    // No later step ran: none of the handheld databases was created.
    EXPECT_TRUE(Handheld().databaseNames().empty());
  }
}

TARNWICK_CONDUIT_BACKENDS(SyncHandheldTest);

}  // namespace
}  // namespace tw::conduit::test
