// The Sync Manager and HotSync log calls a conduit makes, by the names the conduit
// interface gives them. They work on the handheld of the HotSync session that the
// HotSync Manager opened (HotSyncSession::Current()); with no session open every call
// answers syncerr::NoSession and a log entry goes to standard error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tw::palm {

/// Open mode and search option the conduit passes (read and write; search by name).
inline constexpr uint8_t kOpenReadWrite = 64;
inline constexpr uint8_t kFindByNameOption = 64;

/// A search for a database by name.
struct FindDbByNameRequest {
  uint8_t optFlags = 0;
  uint8_t cardNo = 0;
  std::string name;
};

/// What a search found.
struct FindDbInfo {
  std::string name;
  uint32_t type = 0;
  uint32_t creator = 0;
  uint16_t version = 0;
  uint16_t numRecords = 0;
};

/// A database to create. Only the named fields are read; `fileHandle` is filled.
struct CreateDbBlock {
  uint32_t creator = 0;
  uint16_t flags = 0;
  uint8_t cardNo = 0;
  std::string name;  ///< at most 31 characters
  uint32_t type = 0;
  uint16_t version = 0;
  uint8_t fileHandle = 0;
};

/// A record call. `recordId` travels in the handheld's byte order, as on the device:
/// convert with SyncHostToHHDWord / SyncHHToHostDWord.
struct RawRecordRequest {
  uint8_t fileHandle = 0;
  uint32_t recordId = 0;     ///< 0 on a write adds a record; reads and adding writes set it
  uint16_t recordIndex = 0;  ///< taken by HhReadRecordAt
  uint8_t attributes = 0;    ///< set by reads
  int16_t categoryId = 0;    ///< set by reads, taken by writes
  uint32_t recordSize = 0;   ///< set by reads (the record's bytes), taken by writes
  uint32_t bufferSize = 0;   ///< what the buffer holds; a larger record is not read, but its size is reported
  uint8_t* buffer = nullptr;
};

/// Why the last search, open or creation of a database failed: its file and what is wrong.
struct DbFaultInfo {
  std::string file;
  std::string reason;
};

/// The handheld's user: the name as a zero-terminated text in the first 64 bytes, then
/// the user id (0 when the handheld has no user).
struct UserInfoBlock {
  char userName[64] = {};
  uint32_t userId = 0;
  uint32_t viewerId = 0;
  uint32_t lastSyncPc = 0;
};

/// A preference call: creator and preference number, the buffer with its size given both
/// as a 16-bit and as a 32-bit count, and `backedUp` (1: the preferences the desktop keeps
/// a copy of). Reads set `prefSize` and `version`.
struct AppPreferenceRequest {
  uint32_t creator = 0;
  uint16_t prefId = 0;
  uint16_t reqBytes = 0;
  uint32_t bufferSize = 0;
  uint32_t backedUp = 0;
  uint16_t version = 0;
  uint32_t prefSize = 0;
  uint8_t* buffer = nullptr;
};

int32_t SyncFindDbByName(FindDbByNameRequest& request, FindDbInfo& info);
int32_t HhOpenDatabase(const char* name, uint8_t cardNo, uint8_t* fileHandle, uint8_t openMode);
int32_t HhCreateDatabase(CreateDbBlock& block);
int32_t HhReadRecordAt(RawRecordRequest& request);
int32_t HhWriteRecord(RawRecordRequest& request);
int32_t HhDeleteRecord(RawRecordRequest& request);
int32_t HhCloseDatabase(uint8_t fileHandle);
/// Ends an import of the database: see SyncManager::finishDatabase.
int32_t HhFinishDatabase(uint8_t fileHandle);
int32_t HhReadUserInfo(UserInfoBlock& info);
/// Removes a database that is not open.
int32_t SyncDeleteDB(const char* name, uint8_t cardNo);
/// The file bytes of a database as they stand, decodable or not, so that a damaged
/// database can be kept whole before it is replaced.
int32_t SyncReadDbImage(const char* name, std::vector<uint8_t>& bytes);
/// After a search, open or creation that failed (16394 the file could not be read or
/// written, 16397 the file is damaged): 0 with the reason, 16387 when none is known.
int32_t SyncReadDbFault(const char* name, DbFaultInfo& fault);
int32_t SyncReadAppPreference(AppPreferenceRequest& request);
int32_t SyncWriteAppPreference(AppPreferenceRequest& request);

/// Byte order between this machine and the handheld (most significant byte first).
uint32_t SyncHostToHHDWord(uint32_t value);
uint16_t SyncHostToHHWord(uint16_t value);
uint32_t SyncHHToHostDWord(uint32_t value);
uint16_t SyncHHToHostWord(uint16_t value);

/// Adds an entry to the HotSync log of the current session; 0 when taken.
int32_t AddHotSyncLogEntry(const char* text, int32_t activity, int32_t reserved);

}  // namespace tw::palm
