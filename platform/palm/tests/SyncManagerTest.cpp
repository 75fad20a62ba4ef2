// Tests of the Sync Manager calls over a handheld folder: handles, record ids, result codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "platform/palm/SyncManager.h"
#include "testsupport/TempDir.h"

namespace tw::palm {
namespace {

// Each test gets a fresh temporary folder; `dir` must be declared before `handheld` because the
// folder's initializer reads `dir.path()`, and members are built in declaration order.
class SyncManagerTest : public ::testing::Test {
 protected:
  tw::test::TempDir dir;
  HandheldFolder handheld{dir.path()};

  // Adds a record holding `text` and returns its new id.
  static uint32_t add(SyncManager& sync, uint8_t handle, const std::string& text) {
    // Copies the text into a vector so the request points at bytes that stay alive through the
    // writeRecord call.
    std::vector<uint8_t> data(text.begin(), text.end());
    // The record id is left at its default, which these tests use to add a new record; writeRecord
    // then reports the assigned id back through `w.recordId`, and a zero there counts as a
    // failure.
    RecordRequest w;
    w.handle = handle;
    w.size = uint32_t(data.size());
    w.buffer = data.data();
    EXPECT_EQ(sync.writeRecord(w), syncerr::Ok);
    EXPECT_NE(w.recordId, 0u);
    return w.recordId;
  }

  // Reads the record at `index`; returns its text and sets `id`.
  static std::string readAt(SyncManager& sync, uint8_t handle, uint16_t index, uint32_t& id, int& result) {
    // The 2048-byte zeroed buffer is far larger than any record these tests write, and `capacity`
    // tells readRecordAt how much it may fill.
    uint8_t buffer[2048] = {};
    RecordRequest r;
    r.handle = handle;
    r.index = index;
    r.capacity = sizeof buffer;
    r.buffer = buffer;
    result = sync.readRecordAt(r);
    id = r.recordId;
    // On any failure the text is empty, so callers that need to tell a failed read from an empty
    // record check `result`; `id` is copied from the request either way.
    return result == syncerr::Ok ? std::string(reinterpret_cast<char*>(buffer), r.size) : std::string();
  }

  // Every database gets the same creator and type; the returned handle is used directly for writes
  // and closes with no openDatabase call in between.
  uint8_t createOpen(SyncManager& sync, const std::string& name) {
    CreateDbRequest c;
    c.creator = fourCC("QTKW");
    c.type = fourCC("DATA");
    c.name = name;
    EXPECT_EQ(sync.createDatabase(c), syncerr::Ok);
    return c.handle;
  }
};

// Names match without regard to case: the database is created in mixed case, found in upper case,
// and a re-create in lower case collides.
TEST_F(SyncManagerTest, MissingDatabaseIsNotFoundUntilCreated) {
  SyncManager sync(handheld);
  DbInfo info;
  uint8_t handle = 0;
  // Before createDatabase, both the lookup and the open return the bare code 16387.
  EXPECT_EQ(sync.findDbByName("Citation-Tarnwick", info), 16387);
  EXPECT_EQ(sync.openDatabase("Citation-Tarnwick", handle), 16387);

  const uint8_t created = createOpen(sync, "Citation-Tarnwick");
  EXPECT_NE(created, 0);
  EXPECT_EQ(sync.findDbByName("CITATION-TARNWICK", info), syncerr::Ok);
  EXPECT_EQ(info.recordCount, 0);
  EXPECT_EQ(info.creator, fourCC("QTKW"));
  EXPECT_EQ(info.type, 0x44415441u);
  EXPECT_EQ(sync.closeDatabase(created), syncerr::Ok);
  // A handle is good for one close only; the second close of the same handle gives BadHandle.
  EXPECT_EQ(sync.closeDatabase(created), syncerr::BadHandle);

  CreateDbRequest again;
  again.name = "citation-tarnwick";
  EXPECT_EQ(sync.createDatabase(again), syncerr::AlreadyExists);
  CreateDbRequest tooLong;
  // A 32-character name gives BadArgument; only this length is tried, so the exact limit is not
  // pinned down here.
  tooLong.name = std::string(32, 'x');
  EXPECT_EQ(sync.createDatabase(tooLong), syncerr::BadArgument);
}

TEST_F(SyncManagerTest, IdsStayStableAcrossRewritesAndIndexesShiftOnDelete) {
  uint32_t a = 0, b = 0, c = 0;
  {
    SyncManager sync(handheld);
    const uint8_t h = createOpen(sync, "EChalk-Tarnwick");
    a = add(sync, h, "first");
    b = add(sync, h, "second");
    c = add(sync, h, "third");
    EXPECT_EQ(std::set<uint32_t>({a, b, c}).size(), 3u);
    EXPECT_EQ(sync.closeDatabase(h), syncerr::Ok);
  }
  SyncManager sync(handheld);
  DbInfo info;
  ASSERT_EQ(sync.findDbByName("echalk-tarnwick", info), syncerr::Ok);
  EXPECT_EQ(info.recordCount, 3);
  uint8_t h = 0;
  ASSERT_EQ(sync.openDatabase("echalk-tarnwick", h), syncerr::Ok);
  uint8_t other = 0;
  // While the database is open under `h`, opening it again under another spelling of its name
  // gives AlreadyOpen.
  EXPECT_EQ(sync.openDatabase("EChalk-Tarnwick", other), syncerr::AlreadyOpen);

  // Rewrite the middle record with a longer text: same id, same index, the new size on read.
  std::string longer = "second, rewritten";
  // A write that names an existing record id rewrites that record in place: the id comes back
  // unchanged and the record keeps its index.
  RecordRequest w;
  w.handle = h;
  w.recordId = b;
  w.size = uint32_t(longer.size());
  w.buffer = reinterpret_cast<uint8_t*>(longer.data());
  ASSERT_EQ(sync.writeRecord(w), syncerr::Ok);
  EXPECT_EQ(w.recordId, b);

  uint32_t id = 0;
  int result = -1;
  // Records read back in the order they were added, so index 1 is `b` (a=0, b=1, c=2).
  EXPECT_EQ(readAt(sync, h, 1, id, result), longer);
  EXPECT_EQ(id, b);

  RecordRequest d;
  d.handle = h;
  d.recordId = a;
  ASSERT_EQ(sync.deleteRecord(d), syncerr::Ok);
  // A second delete of the same id returns the same 16387 as the missing-database lookups.
  EXPECT_EQ(sync.deleteRecord(d), 16387);  // already gone

  struct Expected {
    uint16_t index;
    const char* text;
    uint32_t id;
  };
  // After deleting `a`, the later records shift down: `b` moves from 1 to 0 and `c` from 2 to 1,
  // and index 2 no longer exists.
  const Expected after[] = {{0, "second, rewritten", b}, {1, "third", c}};
  for (const Expected& e : after) {
    SCOPED_TRACE(e.index);
    EXPECT_EQ(readAt(sync, h, e.index, id, result), e.text);
    EXPECT_EQ(result, syncerr::Ok);
    EXPECT_EQ(id, e.id);
  }
  readAt(sync, h, 2, id, result);
  EXPECT_EQ(result, 16387);
  uint16_t count = 0;
  EXPECT_EQ(sync.recordCount(h, count), syncerr::Ok);
  EXPECT_EQ(count, 2);

  // By id: the index is reported, a deleted id is not found.
  uint8_t buffer[16];
  RecordRequest byId;
  byId.handle = h;
  byId.recordId = c;
  byId.capacity = sizeof buffer;
  byId.buffer = buffer;
  EXPECT_EQ(sync.readRecordById(byId), syncerr::Ok);
  // A read by id also reports the record's current index, which reflects the shift after the
  // delete.
  EXPECT_EQ(byId.index, 1);
  EXPECT_EQ(byId.size, 5u);
  byId.recordId = a;
  EXPECT_EQ(sync.readRecordById(byId), 16387);
  // A rewrite of an id the database does not hold adds nothing.
  w.recordId = a;
  // `w` still carries the longer text; pointing it at the deleted id `a` returns 16387 instead of
  // adding a record.
  EXPECT_EQ(sync.writeRecord(w), 16387);

  // A record larger than the buffer reports its size and copies nothing.
  byId.recordId = b;
  // Filling the buffer with 0x55 first lets the check below show that nothing was copied.
  std::memset(buffer, 0x55, sizeof buffer);
  // 17 bytes against a capacity of 16 gives BufferTooSmall, while `size` still reports the full
  // 17.
  EXPECT_EQ(sync.readRecordById(byId), syncerr::BufferTooSmall);
  EXPECT_EQ(byId.size, longer.size());
  EXPECT_EQ(buffer[0], 0x55);

  ASSERT_EQ(sync.closeDatabase(h), syncerr::Ok);
  // The changes reached the file, and a new record never reuses a deleted id.
  ASSERT_EQ(sync.openDatabase("EChalk-Tarnwick", h), syncerr::Ok);
  EXPECT_EQ(readAt(sync, h, 0, id, result), longer);
  EXPECT_EQ(id, b);
  const uint32_t d2 = add(sync, h, "fourth");
  EXPECT_NE(d2, a);
  EXPECT_NE(d2, b);
  EXPECT_NE(d2, c);
}

// finishDatabase on an open database leaves it with no records once it is closed.
TEST_F(SyncManagerTest, FinishedDatabaseOffersNoRecordsAgain) {
  {
    SyncManager sync(handheld);
    const uint8_t h = createOpen(sync, "Citation-Tarnwick");
    add(sync, h, "one");
    add(sync, h, "two");
    EXPECT_EQ(sync.closeDatabase(h), syncerr::Ok);
  }
  SyncManager sync(handheld);
  uint8_t h = 0;
  ASSERT_EQ(sync.openDatabase("Citation-Tarnwick", h), syncerr::Ok);
  EXPECT_EQ(sync.finishDatabase(h), syncerr::Ok);
  EXPECT_EQ(sync.closeDatabase(h), syncerr::Ok);
  DbInfo info;
  ASSERT_EQ(sync.findDbByName("Citation-Tarnwick", info), syncerr::Ok);
  EXPECT_EQ(info.recordCount, 0);
  // `h` was closed above, so finishing it again gives BadHandle.
  EXPECT_EQ(sync.finishDatabase(h), syncerr::BadHandle);
}

// Handle 7 was never handed out by this SyncManager, so every record call returns BadHandle.
TEST_F(SyncManagerTest, CallsOnAnUnknownHandleFail) {
  SyncManager sync(handheld);
  RecordRequest r;
  r.handle = 7;
  uint16_t count = 0;
  EXPECT_EQ(sync.readRecordAt(r), syncerr::BadHandle);
  EXPECT_EQ(sync.writeRecord(r), syncerr::BadHandle);
  EXPECT_EQ(sync.deleteRecord(r), syncerr::BadHandle);
  EXPECT_EQ(sync.recordCount(7, count), syncerr::BadHandle);
}

TEST_F(SyncManagerTest, UserInfoAndPreferences) {
  // The user is set on the folder before the SyncManager is built over it.
  handheld.setUser("HH-07", 77);
  SyncManager sync(handheld);
  UserInfo user;
  EXPECT_EQ(sync.readUserInfo(user), syncerr::Ok);
  EXPECT_EQ(user.userName, "HH-07");
  EXPECT_EQ(user.userId, 77u);

  uint8_t block[48] = {};
  PreferenceRequest p;
  p.creator = fourCC("QTKW");
  p.capacity = sizeof block;
  p.buffer = block;
  // No preference has been written for this creator yet, so the read returns 16387.
  EXPECT_EQ(sync.readAppPreference(p), 16387);

  block[3] = 9;
  block[28] = 0;
  block[29] = 1;
  p.version = 1;
  // All 48 bytes are written, including the few set to nonzero values, so the round trip compares
  // real content.
  p.size = sizeof block;
  EXPECT_EQ(sync.writeAppPreference(p), syncerr::Ok);

  uint8_t back[48];
  // Prefilling with 0xEE makes the memcmp prove the read overwrote every one of the 48 bytes.
  std::memset(back, 0xEE, sizeof back);
  PreferenceRequest r;
  r.creator = fourCC("QTKW");
  r.capacity = sizeof back;
  r.buffer = back;
  ASSERT_EQ(sync.readAppPreference(r), syncerr::Ok);
  EXPECT_EQ(r.size, 48u);
  EXPECT_EQ(r.version, 1);
  EXPECT_EQ(std::memcmp(back, block, sizeof block), 0);
  // The write used the request's default id; asking for id 1 under the same creator finds nothing.
  r.id = 1;
  EXPECT_EQ(sync.readAppPreference(r), 16387);
}

// Each handheld numbers a new database from a starting point of its own (the desktop keeps
// one change row per desktop row and record id across all handhelds), and ids added after a
// reload continue above every id the file holds.
TEST_F(SyncManagerTest, NewDatabasesOfTwoHandheldsNumberTheirRecordsApart) {
  // A second handheld in its own folder creates a database of the same name.
  tw::test::TempDir otherDir;
  HandheldFolder otherHandheld{otherDir.path()};
  SyncManager first(handheld), second(otherHandheld);
  const uint8_t h1 = createOpen(first, "Plate-Tarnwick"), h2 = createOpen(second, "Plate-Tarnwick");
  std::set<uint32_t> ids;
  for (int i = 0; i < 100; ++i) ids.insert(add(first, h1, "plate " + std::to_string(i)));
  for (int i = 0; i < 100; ++i) ids.insert(add(second, h2, "plate " + std::to_string(i)));
  // 200 distinct ids means the two handhelds' id ranges did not overlap across 100 records each.
  EXPECT_EQ(ids.size(), 200u);
  ASSERT_EQ(first.closeDatabase(h1), syncerr::Ok);

  uint8_t h = 0;
  ASSERT_EQ(first.openDatabase("Plate-Tarnwick", h), syncerr::Ok);
  // The record is added after the reopen; the loop then reads indexes 0 to 99, the reloaded
  // records, to find the largest id already in the file.
  const uint32_t next = add(first, h, "after the reload");
  uint32_t highest = 0;
  for (uint16_t i = 0; i < 100; ++i) {
    uint32_t id = 0;
    int result = 0;
    readAt(first, h, i, id, result);
    highest = std::max(highest, id);
  }
  EXPECT_GT(next, highest);
}

}  // namespace
}  // namespace tw::palm
