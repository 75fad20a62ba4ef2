// Tests of the conduit-facing calls: byte order, the calls on an open HotSync session, and
// the answers when no session is open.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/Error.h"
#include "platform/palm/HotSyncSession.h"
#include "platform/palm/PdbFile.h"
#include "platform/palm/SyncApi.h"
#include "testsupport/PdbDamage.h"
#include "testsupport/TempDir.h"

namespace tw::palm {
namespace {

TEST(SyncApiByteOrder, HandheldOrderIsMostSignificantByteFirst) {
  // The bytes of the returned value are compared as they lie in memory, so the check holds on a
  // host of either byte order.
  const uint32_t d = SyncHostToHHDWord(0x01020304u);
  const uint16_t w = SyncHostToHHWord(0x0102u);
  uint8_t bytes[4];
  std::memcpy(bytes, &d, 4);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
  std::memcpy(bytes, &w, 2);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1], 2);
  // Converting to handheld order and back gives the same value for the edge cases, including one
  // with the top bit set.
  for (uint32_t v : {0u, 1u, 0x80000000u, 0xFFFFFFFEu, 0x00ABCDEFu}) {
    EXPECT_EQ(SyncHHToHostDWord(SyncHostToHHDWord(v)), v);
    // The same values, cut to 16 bits, round-trip as words.
    EXPECT_EQ(SyncHHToHostWord(SyncHostToHHWord(uint16_t(v))), uint16_t(v));
  }
}

class SyncApiTest : public ::testing::Test {
 protected:
  // dir is declared before handheld, so the folder exists when handheld is built from its path,
  // and it outlives handheld.
  tw::test::TempDir dir;
  HandheldFolder handheld{dir.path()};

  // Opens (creating) a database through the calls, as the conduit's steps do.
  static uint8_t OpenOrCreate(const std::string& name) {
    FindDbByNameRequest find{kFindByNameOption, 0, name};
    FindDbInfo info;
    uint8_t handle = 0;
    // Any answer but Ok is expected to be 16387, which these tests expect whenever the thing asked
    // for is absent; a DATA database with the creator QTKW is then created, and its handle is
    // taken from the block.
    const int32_t found = SyncFindDbByName(find, info);
    if (found == syncerr::Ok) {
      EXPECT_EQ(HhOpenDatabase(name.c_str(), 0, &handle, kOpenReadWrite), 0);
      return handle;
    }
    EXPECT_EQ(found, 16387);
    CreateDbBlock create;
    create.creator = fourCC("QTKW");
    create.name = name;
    create.type = fourCC("DATA");
    EXPECT_EQ(HhCreateDatabase(create), 0);
    // The call fills the handle into the block; a nonzero handle shows the create opened the
    // database.
    EXPECT_NE(create.fileHandle, 0);
    return create.fileHandle;
  }

  // Adds a record; answers its id in handheld order.
  static uint32_t Add(uint8_t handle, std::vector<uint8_t> data) {
    RawRecordRequest w;
    w.fileHandle = handle;
    w.recordSize = uint32_t(data.size());
    // The buffer is larger than the record; only recordSize bytes count as the record.
    w.bufferSize = 2048;
    std::vector<uint8_t> buffer(2048);
    std::copy(data.begin(), data.end(), buffer.begin());
    w.buffer = buffer.data();
    EXPECT_EQ(HhWriteRecord(w), 0);
    // The call fills in the new record's id, in handheld order.
    return w.recordId;
  }
};

TEST_F(SyncApiTest, RecordIdsTravelInHandheldOrderAndSizesAreHonoured) {
  HotSyncSession session(handheld);
  const uint8_t handle = OpenOrCreate("Citation-Tarnwick");
  const uint32_t first = Add(handle, {1, 2, 3});
  const uint32_t second = Add(handle, std::vector<uint8_t>(100, 7));

  // The id handed out is the host id in handheld order: the file holds the host value.
  ASSERT_EQ(HhCloseDatabase(handle), 0);
  PdbFile file = PdbFile::load(*handheld.findDatabase("Citation-Tarnwick"));
  ASSERT_EQ(file.records.size(), 2u);
  // Each handed-out id, converted back to host order, equals the id stored in the file, so the
  // file holds host order.
  EXPECT_EQ(SyncHHToHostDWord(first), file.records[0].uniqueId);
  EXPECT_EQ(SyncHHToHostDWord(second), file.records[1].uniqueId);
  EXPECT_NE(first, SyncHHToHostDWord(first)) << "a small id must differ in the two orders";

  // Reopening gives a fresh handle on the same file, which holds the two records.
  const uint8_t again = OpenOrCreate("Citation-Tarnwick");
  uint8_t buffer[128];
  // Filling with 0xEE marks every byte the read did not write.
  std::memset(buffer, 0xEE, sizeof buffer);
  RawRecordRequest read;
  read.fileHandle = again;
  read.recordIndex = 0;
  read.bufferSize = sizeof buffer;
  read.buffer = buffer;
  ASSERT_EQ(HhReadRecordAt(read), 0);
  EXPECT_EQ(read.recordId, first);
  // recordSize is set to the record's length on return.
  EXPECT_EQ(read.recordSize, 3u);
  EXPECT_EQ(buffer[2], 3);
  EXPECT_EQ(buffer[3], 0xEE) << "nothing copied past the record";

  // A record larger than the buffer is not read at all, but its size is reported so that
  // the caller can read it with a buffer that holds it.
  std::memset(buffer, 0xEE, sizeof buffer);
  // Copies the request, buffer pointer included, and asks for the 100-byte record with one byte
  // too little room.
  RawRecordRequest small = read;
  small.recordIndex = 1;
  small.bufferSize = 99;
  EXPECT_NE(HhReadRecordAt(small), 0);
  EXPECT_EQ(small.recordSize, 100u);
  EXPECT_EQ(buffer[0], 0xEE);
  // A buffer of exactly the record's size is enough.
  small.bufferSize = 100;
  ASSERT_EQ(HhReadRecordAt(small), 0);
  EXPECT_EQ(small.recordSize, 100u);

  RawRecordRequest past = read;
  // Index 2 is one past the last record.
  past.recordIndex = 2;
  EXPECT_EQ(HhReadRecordAt(past), 16387);

  // A rewrite by id keeps the id; a write larger than its buffer is refused.
  uint8_t data[4] = {9, 9, 9, 9};
  RawRecordRequest rewrite;
  rewrite.fileHandle = again;
  // Setting recordId makes the write replace that record instead of adding one.
  rewrite.recordId = second;
  rewrite.recordSize = 4;
  rewrite.bufferSize = 4;
  rewrite.buffer = data;
  ASSERT_EQ(HhWriteRecord(rewrite), 0);
  EXPECT_EQ(rewrite.recordId, second);
  // A recordSize larger than bufferSize would read past the caller's buffer, so the write is
  // refused.
  RawRecordRequest tooBig = rewrite;
  tooBig.recordSize = 5;
  EXPECT_NE(HhWriteRecord(tooBig), 0);

  // Deleting by id (handheld order): the later record moves down; a second delete is 16387.
  RawRecordRequest del;
  del.fileHandle = again;
  // The delete uses the id as it was handed out, in handheld order.
  del.recordId = first;
  ASSERT_EQ(HhDeleteRecord(del), 0);
  EXPECT_EQ(HhDeleteRecord(del), 16387);
  // Index 0 now holds the second record with the 4 bytes of the rewrite; buffer[0] held 7 from the
  // earlier read and is now 9.
  read.recordIndex = 0;
  read.bufferSize = sizeof buffer;
  ASSERT_EQ(HhReadRecordAt(read), 0);
  EXPECT_EQ(read.recordId, second);
  EXPECT_EQ(read.recordSize, 4u);
  EXPECT_EQ(buffer[0], 9);
  EXPECT_EQ(HhCloseDatabase(again), 0);
}

TEST_F(SyncApiTest, FinishRemovesEveryRecordAndFindReportsTheCount) {
  HotSyncSession session(handheld);
  const uint8_t handle = OpenOrCreate("EChalk-Tarnwick");
  for (int i = 0; i < 3; ++i) Add(handle, {uint8_t(i)});
  FindDbByNameRequest find{kFindByNameOption, 0, "EChalk-Tarnwick"};
  FindDbInfo info;
  // The find counts the records while the database is still open.
  ASSERT_EQ(SyncFindDbByName(find, info), 0);
  EXPECT_EQ(info.numRecords, 3);
  EXPECT_EQ(info.creator, fourCC("QTKW"));
  // Finishing empties the database, and the close that follows keeps it empty in the file.
  EXPECT_EQ(HhFinishDatabase(handle), 0);
  EXPECT_EQ(HhCloseDatabase(handle), 0);
  ASSERT_EQ(SyncFindDbByName(find, info), 0);
  EXPECT_EQ(info.numRecords, 0);
}

TEST_F(SyncApiTest, SessionClosesWhatAConduitLeftOpen) {
  {
    // The session is destroyed at the closing brace with the database still open; the destructor
    // closes it, so the added record is in the file afterwards.
    HotSyncSession session(handheld);
    Add(OpenOrCreate("Book-Tarnwick"), {1, 2});
  }
  EXPECT_EQ(PdbFile::load(*handheld.findDatabase("Book-Tarnwick")).records.size(), 1u);
}

TEST_F(SyncApiTest, UserInfo) {
  HotSyncSession session(handheld);
  UserInfoBlock info;
  // Before a user is set, the handheld folder has no user.ini, and the read answers 16387.
  EXPECT_EQ(HhReadUserInfo(info), 16387) << "a handheld without user.ini";

  handheld.setUser("Officer Bob", 42);
  ASSERT_EQ(HhReadUserInfo(info), 0);
  EXPECT_STREQ(info.userName, "Officer Bob");
  EXPECT_EQ(info.userId, 42u);

  // The 63 bytes before the terminator are kept whole.
  handheld.setUser(std::string(61, 'x') + "\xC3\xA9", 7);
  ASSERT_EQ(HhReadUserInfo(info), 0);
  EXPECT_EQ(std::string(info.userName), std::string(61, 'x') + "\xC3\xA9");
  EXPECT_EQ(info.userId, 7u);

  // A longer name is refused, never cut: its first 63 bytes could be another handheld's name.
  const std::string longName = std::string(63, 'x') + "yyy";
  // setUser refuses the 66 bytes, so the file is written by hand to test the reader.
  EXPECT_THROW(handheld.setUser(longName, 7), Error);
  std::ofstream(handheld.folder() / "user.ini") << "[User]\nName=" << longName << "\nUserID=7\n";
  EXPECT_NE(HhReadUserInfo(info), 0);
  // The failed read leaves userName as it was, the 63-byte name from before, with no part of the
  // long one.
  EXPECT_STREQ(info.userName, std::string(61, 'x').append("\xC3\xA9").c_str()) << "nothing of the long name";

  // An empty name with id 0 is accepted as a user.
  handheld.setUser("", 0);
  ASSERT_EQ(HhReadUserInfo(info), 0);
  EXPECT_STREQ(info.userName, "");
  EXPECT_EQ(info.userId, 0u);
}

TEST_F(SyncApiTest, PreferencesAreCutToTheBufferAndMissingOnesAreNotFound) {
  HotSyncSession session(handheld);
  uint8_t buffer[48];
  AppPreferenceRequest read;
  read.creator = fourCC("QTKW");
  // reqBytes and bufferSize are both 48, fewer than the 60 bytes stored below.
  read.reqBytes = sizeof buffer;
  read.bufferSize = sizeof buffer;
  read.backedUp = 1;
  read.buffer = buffer;
  // No preference has been written yet.
  EXPECT_EQ(SyncReadAppPreference(read), 16387);

  std::vector<uint8_t> stored(60);
  // The stored bytes count up from 0, so byte n holds n.
  for (size_t i = 0; i < stored.size(); ++i) stored[i] = uint8_t(i);
  handheld.writePreference(fourCC("QTKW"), 0, AppPreference{3, stored});
  std::memset(buffer, 0xEE, sizeof buffer);
  ASSERT_EQ(SyncReadAppPreference(read), 0);
  // Only 48 of the 60 bytes come back, and prefSize reports 48, not 60.
  EXPECT_EQ(read.prefSize, 48u);
  EXPECT_EQ(read.version, 3);
  // The last byte copied is byte 47 of the stored data.
  EXPECT_EQ(buffer[47], 47);

  // The conduit's round trip: set the word at byte 28 and write the 48 bytes back.
  buffer[28] = 0;
  buffer[29] = 1;
  // prefSize 48 is what gets written back, so the stored preference shrinks from 60 to 48 bytes
  // and keeps version 3.
  ASSERT_EQ(SyncWriteAppPreference(read), 0);
  auto back = handheld.readPreference(fourCC("QTKW"), 0);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->data.size(), 48u);
  EXPECT_EQ(back->data[29], 1);
  EXPECT_EQ(back->version, 3);

  // A smaller preference is read whole and its size reported.
  handheld.writePreference(fourCC("QTKW"), 1, AppPreference{1, {5, 6}});
  // Reading id 1 with the same 48-byte request gives just its 2 bytes.
  read.prefId = 1;
  ASSERT_EQ(SyncReadAppPreference(read), 0);
  EXPECT_EQ(read.prefSize, 2u);
}

TEST_F(SyncApiTest, LogEntriesGoToTheSessionAndOnlyOneSessionOpens) {
  HotSyncSession session(handheld);
  // Constructing the session makes it the current one, which the free functions use.
  EXPECT_EQ(HotSyncSession::Current(), &session);
  EXPECT_EQ(AddHotSyncLogEntry("OK Tarnwick", -1, 0), 0);
  EXPECT_EQ(AddHotSyncLogEntry("TarnwickCN returned: 5", 22, 0), 0);
  // The entries are kept in order, each with its text and activity number.
  ASSERT_EQ(session.log().size(), 2u);
  EXPECT_EQ(session.log()[1].text, "TarnwickCN returned: 5");
  EXPECT_EQ(session.log()[1].activity, 22);
  // A second session while one is open throws, and the first one stays current.
  EXPECT_THROW(HotSyncSession second(handheld), Error);
  EXPECT_EQ(HotSyncSession::Current(), &session);
}

TEST_F(SyncApiTest, ADamagedDatabaseIsRefusedWithItsReasonAndCanBeCopiedAndRemoved) {
  // Each damage runs a full cycle: one session builds a valid two-record file and damages it, then
  // a new session meets the damaged file.
  for (const tw::test::PdbDamage& damage : tw::test::PdbDamages()) {
    SCOPED_TRACE(damage.name);
    const std::filesystem::path file = dir.path() / "Citation-Tarnwick.pdb";
    std::vector<uint8_t> damaged;
    {
      HotSyncSession session(handheld);
      const uint8_t handle = OpenOrCreate("Citation-Tarnwick");
      Add(handle, {1, 2, 3});
      Add(handle, {4, 5, 6});
      ASSERT_EQ(HhCloseDatabase(handle), 0);
      // The damage is applied after the close, so it is the file on disk that changes; the
      // function returns the damaged bytes.
      damaged = tw::test::DamageFile(file, damage);
    }
    // The inner session ended at the brace, so this one can open.
    HotSyncSession session(handheld);
    DbFaultInfo fault;
    // A fault is recorded only once a find or open has failed.
    EXPECT_EQ(SyncReadDbFault("Citation-Tarnwick", fault), syncerr::NotFound) << "nothing failed yet";

    FindDbByNameRequest find{kFindByNameOption, 0, "Citation-Tarnwick"};
    FindDbInfo info;
    // The find reads the file, fails and records the fault.
    EXPECT_EQ(SyncFindDbByName(find, info), syncerr::BadDatabase);
    // The fault lookup ignores letter case, and the reason holds both the damage's phrase and the
    // file's path.
    ASSERT_EQ(SyncReadDbFault("citation-tarnwick", fault), 0);
    EXPECT_EQ(fault.file, file.string());
    EXPECT_NE(fault.reason.find(damage.reason), std::string::npos) << fault.reason;
    EXPECT_NE(fault.reason.find(file.string()), std::string::npos) << fault.reason;
    uint8_t handle = 0;
    // Opening fails in the same way.
    EXPECT_EQ(HhOpenDatabase("Citation-Tarnwick", 0, &handle, kOpenReadWrite), syncerr::BadDatabase);

    std::vector<uint8_t> image;
    // The raw bytes can still be read, exactly as damaged, so the file can be copied before it is
    // removed.
    ASSERT_EQ(SyncReadDbImage("Citation-Tarnwick", image), 0);
    EXPECT_EQ(image, damaged);
    // Removing the file also clears its fault, and afterwards the database is not there at all.
    ASSERT_EQ(SyncDeleteDB("Citation-Tarnwick", 0), 0);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(SyncReadDbFault("Citation-Tarnwick", fault), syncerr::NotFound);
    EXPECT_EQ(SyncFindDbByName(find, info), syncerr::NotFound);
    EXPECT_EQ(SyncDeleteDB("Citation-Tarnwick", 0), syncerr::NotFound);
  }
}

TEST_F(SyncApiTest, AnOpenDatabaseIsNotRemoved) {
  HotSyncSession session(handheld);
  const uint8_t handle = OpenOrCreate("Book-Tarnwick");
  // The file is kept while a handle on it is open.
  EXPECT_EQ(SyncDeleteDB("Book-Tarnwick", 0), syncerr::AlreadyOpen);
  ASSERT_EQ(HhCloseDatabase(handle), 0);
  EXPECT_EQ(SyncDeleteDB("Book-Tarnwick", 0), 0);
}

TEST(SyncApiNoSession, EveryCallAnswersNoSession) {
  // This suite relies on no session being left over from other tests; each session above ended
  // with its scope.
  ASSERT_EQ(HotSyncSession::Current(), nullptr);
  // The handle 1 and this buffer are arbitrary, since no call should get past the missing session.
  uint8_t buffer[16] = {};
  struct Case {
    const char* call;
    std::function<int32_t()> run;
  };
  const Case cases[] = {
      {"SyncFindDbByName", [] { FindDbByNameRequest r{kFindByNameOption, 0, "Citation-Tarnwick"}; FindDbInfo i; return SyncFindDbByName(r, i); }},
      {"HhOpenDatabase", [] { uint8_t h = 0; return HhOpenDatabase("Citation-Tarnwick", 0, &h, kOpenReadWrite); }},
      {"HhCreateDatabase", [] { CreateDbBlock b; b.name = "X"; return HhCreateDatabase(b); }},
      {"HhReadRecordAt", [&] { RawRecordRequest r; r.fileHandle = 1; r.bufferSize = 16; r.buffer = buffer; return HhReadRecordAt(r); }},
      {"HhWriteRecord", [&] { RawRecordRequest r; r.fileHandle = 1; r.recordSize = 1; r.buffer = buffer; return HhWriteRecord(r); }},
      {"HhDeleteRecord", [] { RawRecordRequest r; r.fileHandle = 1; r.recordId = 1; return HhDeleteRecord(r); }},
      {"HhCloseDatabase", [] { return HhCloseDatabase(1); }},
      {"HhFinishDatabase", [] { return HhFinishDatabase(1); }},
      {"HhReadUserInfo", [] { UserInfoBlock u; return HhReadUserInfo(u); }},
      {"SyncReadAppPreference", [&] { AppPreferenceRequest r; r.bufferSize = 16; r.buffer = buffer; return SyncReadAppPreference(r); }},
      {"SyncWriteAppPreference", [&] { AppPreferenceRequest r; r.bufferSize = 16; r.buffer = buffer; return SyncWriteAppPreference(r); }},
      {"AddHotSyncLogEntry", [] { return AddHotSyncLogEntry("lost", -1, 0); }},
      {"SyncDeleteDB", [] { return SyncDeleteDB("Citation-Tarnwick", 0); }},
      {"SyncReadDbImage", [] { std::vector<uint8_t> b; return SyncReadDbImage("Citation-Tarnwick", b); }},
      {"SyncReadDbFault", [] { DbFaultInfo f; return SyncReadDbFault("Citation-Tarnwick", f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // Each call answers the same code rather than throwing.
    EXPECT_EQ(c.run(), syncerr::NoSession);
  }
}

TEST(SyncApiNoSession, LogEntryGoesToStandardError) {
  ::testing::internal::CaptureStderr();
  // Without a session, a log entry is printed to standard error instead of being stored.
  AddHotSyncLogEntry("Tarnwick Conduit started without valid configuration", 22, 0);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("Tarnwick Conduit started without valid configuration"),
            std::string::npos);
}

}  // namespace
}  // namespace tw::palm
