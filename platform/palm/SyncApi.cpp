// The conduit-facing Sync Manager and HotSync log calls: each one is answered by the Sync
// Manager of the open HotSync session, with record ids turned between handheld and host order.
#include "platform/palm/SyncApi.h"

#include <bit>
#include <cstring>
#include <iostream>
#include <vector>

#include "platform/palm/HotSyncSession.h"
#include "platform/palm/SyncManager.h"

namespace tw::palm {

namespace {

SyncManager* Sync() {
  HotSyncSession* session = HotSyncSession::Current();
  return session ? &session->syncManager() : nullptr;
}

// The handheld keeps the most significant byte first.
template <typename T>
T Swap(T value) {
  if constexpr (std::endian::native == std::endian::big) {
    return value;
  } else if constexpr (sizeof(T) == 4) {
    return T(((value & 0xFFu) << 24) | ((value & 0xFF00u) << 8) | ((value >> 8) & 0xFF00u) |
             ((value >> 24) & 0xFFu));
  } else {
    return T(((value & 0xFFu) << 8) | ((value >> 8) & 0xFFu));
  }
}

}  // namespace

uint32_t SyncHostToHHDWord(uint32_t value) { return Swap(value); }
uint16_t SyncHostToHHWord(uint16_t value) { return Swap(value); }
uint32_t SyncHHToHostDWord(uint32_t value) { return Swap(value); }
uint16_t SyncHHToHostWord(uint16_t value) { return Swap(value); }

int32_t SyncFindDbByName(FindDbByNameRequest& request, FindDbInfo& info) {
  SyncManager* sync = Sync();
  if (!sync) return syncerr::NoSession;
  DbInfo found;
  const int result = sync->findDbByName(request.name, found);
  if (result != syncerr::Ok) return result;
  info = FindDbInfo{found.name, found.type, found.creator, found.version, found.recordCount};
  return syncerr::Ok;
}

int32_t HhOpenDatabase(const char* name, uint8_t cardNo, uint8_t* fileHandle, uint8_t openMode) {
  SyncManager* sync = Sync();
  if (!sync) return syncerr::NoSession;
  if (!name || !fileHandle) return syncerr::BadArgument;
  return sync->openDatabase(name, *fileHandle);
}

int32_t HhCreateDatabase(CreateDbBlock& block) {
  SyncManager* sync = Sync();
  if (!sync) return syncerr::NoSession;
  CreateDbRequest request;
  request.creator = block.creator;
  request.type = block.type;
  request.flags = block.flags;
  request.version = block.version;
  request.name = block.name;
  const int result = sync->createDatabase(request);
  if (result == syncerr::Ok) block.fileHandle = request.handle;
  return result;
}

int32_t HhReadRecordAt(RawRecordRequest& request) {
  SyncManager* sync = Sync();
  if (!sync) return syncerr::NoSession;
  RecordRequest r;
  r.handle = request.fileHandle;
  r.index = request.recordIndex;
  r.capacity = request.bufferSize;
  r.buffer = request.buffer;
  const int result = sync->readRecordAt(r);
  // Nothing is copied unless the whole record fits; a record too large for the buffer
  // reports its size, so the caller can read it again with a buffer that holds it.
  request.recordSize = result == syncerr::Ok || result == syncerr::BufferTooSmall ? r.size : 0;
  if (result == syncerr::Ok || result == syncerr::BufferTooSmall) {
    request.recordId = SyncHostToHHDWord(r.recordId);
    request.attributes = r.attributes;
    request.categoryId = r.category;
  }
  return result;
}

int32_t HhWriteRecord(RawRecordRequest& request) {
  SyncManager* sync = Sync();
  if (!sync) return syncerr::NoSession;
  // A buffer size of 0 means the caller gave none; a size it gave bounds the record.
  if (request.bufferSize != 0 && request.recordSize > request.bufferSize) return syncerr::BadArgument;
  if (request.categoryId < 0 || request.categoryId > 15) return syncerr::BadArgument;
  RecordRequest r;
  r.handle = request.fileHandle;
  r.recordId = SyncHHToHostDWord(request.recordId);
  r.category = uint8_t(request.categoryId);
  r.size = request.recordSize;
  r.buffer = request.buffer;
  const int result = sync->writeRecord(r);
  if (result == syncerr::Ok) {
    request.recordId = SyncHostToHHDWord(r.recordId);
    request.recordIndex = r.index;
  }
  return result;
}

int32_t HhDeleteRecord(RawRecordRequest& request) {
  SyncManager* sync = Sync();
  if (!sync) return syncerr::NoSession;
  RecordRequest r;
  r.handle = request.fileHandle;
  r.recordId = SyncHHToHostDWord(request.recordId);
  return sync->deleteRecord(r);
}

int32_t HhCloseDatabase(uint8_t fileHandle) {
  SyncManager* sync = Sync();
  if (!sync) return syncerr::NoSession;
  return sync->closeDatabase(fileHandle);
}

int32_t HhFinishDatabase(uint8_t fileHandle) {
  SyncManager* sync = Sync();
  if (!sync) return syncerr::NoSession;
  // The imports call this once after their loop and keep no note of the records they took,
  // so finishing removes every record: the next HotSync must not offer them again. An import
  // that fails leaves the database unfinished, and its records wait for the next HotSync.
  return sync->finishDatabase(fileHandle);
}

int32_t HhReadUserInfo(UserInfoBlock& info) {
  SyncManager* sync = Sync();
  if (!sync) return syncerr::NoSession;
  UserInfo user;
  const int result = sync->readUserInfo(user);
  if (result != syncerr::Ok) return result;
  info = UserInfoBlock{};
  // The session refuses a name the field cannot hold, so it is never cut here.
  const std::string& name = user.userName;
  if (name.size() >= sizeof info.userName) return syncerr::FileError;
  std::memcpy(info.userName, name.data(), name.size());
  info.userId = user.userId;
  return syncerr::Ok;
}

int32_t SyncDeleteDB(const char* name, uint8_t cardNo) {
  SyncManager* sync = Sync();
  if (!sync) return syncerr::NoSession;
  if (!name) return syncerr::BadArgument;
  return sync->deleteDatabase(name);
}

int32_t SyncReadDbImage(const char* name, std::vector<uint8_t>& bytes) {
  SyncManager* sync = Sync();
  if (!sync) return syncerr::NoSession;
  if (!name) return syncerr::BadArgument;
  return sync->readDatabaseImage(name, bytes);
}

int32_t SyncReadDbFault(const char* name, DbFaultInfo& fault) {
  SyncManager* sync = Sync();
  if (!sync) return syncerr::NoSession;
  if (!name) return syncerr::BadArgument;
  DbFault known;
  const int result = sync->fault(name, known);
  if (result == syncerr::Ok) fault = DbFaultInfo{known.file.string(), known.reason};
  return result;
}

int32_t SyncReadAppPreference(AppPreferenceRequest& request) {
  SyncManager* sync = Sync();
  if (!sync) return syncerr::NoSession;
  PreferenceRequest r;
  r.creator = request.creator;
  r.id = request.prefId;
  r.capacity = request.bufferSize;
  r.buffer = request.buffer;
  int result = sync->readAppPreference(r);
  if (result == syncerr::BufferTooSmall) {
    // A preference larger than the buffer is cut to the buffer, as the handheld does.
    std::vector<uint8_t> whole(r.size);
    r.capacity = r.size;
    r.buffer = whole.data();
    result = sync->readAppPreference(r);
    if (result == syncerr::Ok) {
      if (request.bufferSize && !request.buffer) return syncerr::BadArgument;
      if (request.bufferSize) std::memcpy(request.buffer, whole.data(), request.bufferSize);
      r.size = request.bufferSize;
    }
  }
  if (result != syncerr::Ok) return result;
  request.version = r.version;
  request.prefSize = r.size;
  return syncerr::Ok;
}

int32_t SyncWriteAppPreference(AppPreferenceRequest& request) {
  SyncManager* sync = Sync();
  if (!sync) return syncerr::NoSession;
  PreferenceRequest r;
  r.creator = request.creator;
  r.id = request.prefId;
  r.version = request.version;
  r.size = request.bufferSize ? request.bufferSize : request.reqBytes;
  r.buffer = request.buffer;
  return sync->writeAppPreference(r);
}

int32_t AddHotSyncLogEntry(const char* text, int32_t activity, int32_t reserved) {
  HotSyncSession* session = HotSyncSession::Current();
  if (!session) {
    std::cerr << "HotSync log (no session): " << (text ? text : "") << std::endl;
    return syncerr::NoSession;
  }
  session->addLogEntry(text ? text : "", activity);
  return syncerr::Ok;
}

}  // namespace tw::palm
