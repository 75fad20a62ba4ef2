// The Sync Manager calls a conduit makes, answered from the handheld folder that a HotSync opened.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/palm/HandheldFolder.h"
#include "platform/palm/PdbFile.h"

namespace tw::palm {

/// Results of the calls. 0 and NotFound are what callers test for; the others are this
/// platform's own non-zero codes for the failures it can tell apart.
namespace syncerr {
inline constexpr int Ok = 0;
inline constexpr int NotFound = 16387;  ///< no such database, record or preference
inline constexpr int BadArgument = 16388;
inline constexpr int BadHandle = 16389;
inline constexpr int AlreadyOpen = 16390;
inline constexpr int TooManyOpen = 16391;
inline constexpr int BufferTooSmall = 16392;
inline constexpr int AlreadyExists = 16393;
inline constexpr int FileError = 16394;
inline constexpr int DatabaseFull = 16395;
inline constexpr int NoSession = 16396;  ///< a call made while no HotSync session is open
inline constexpr int BadDatabase = 16397;  ///< the database's file is damaged (SyncManager::fault says how)
}  // namespace syncerr

/// Why the last call on a database failed: its file and the reason, as the file layer gave it.
struct DbFault {
  std::filesystem::path file;
  std::string reason;
};

/// What a database search reports.
struct DbInfo {
  std::string name;
  uint32_t type = 0;
  uint32_t creator = 0;
  uint16_t version = 0;
  uint32_t modificationNumber = 0;
  uint16_t recordCount = 0;
};

/// The fields of a database to create; everything else starts at 0.
struct CreateDbRequest {
  uint32_t creator = 0;
  uint32_t type = 0;
  uint16_t flags = 0;
  uint16_t version = 0;
  std::string name;
  uint8_t handle = 0;  ///< filled on success
};

/// A record call's request. Identifiers are in host order.
struct RecordRequest {
  uint8_t handle = 0;
  uint32_t recordId = 0;  ///< 0 on a write adds a new record; set by reads and by adding writes
  uint16_t index = 0;     ///< by-index reads take it; by-id reads set it
  uint8_t attributes = 0; ///< set by reads (flag bits)
  uint8_t category = 0;   ///< set by reads, taken by writes
  uint32_t size = 0;      ///< bytes of the record: set by reads, taken by writes
  uint32_t capacity = 0;  ///< bytes the buffer can take on a read
  uint8_t* buffer = nullptr;
};

/// The HotSync user of the handheld.
struct UserInfo {
  std::string userName;
  uint32_t userId = 0;
};

/// A preference call's request.
struct PreferenceRequest {
  uint32_t creator = 0;
  uint16_t id = 0;
  uint16_t version = 0;   ///< set by reads, taken by writes
  uint32_t size = 0;      ///< bytes of the preference: set by reads, taken by writes
  uint32_t capacity = 0;  ///< bytes the buffer can take on a read
  uint8_t* buffer = nullptr;
};

/// Database and record access on one handheld. Open databases are held in memory and written
/// back to their files when closed (or when the session ends). Nothing here throws: every call
/// answers with a result code.
class SyncManager {
 public:
  explicit SyncManager(HandheldFolder& handheld);
  ~SyncManager();
  SyncManager(const SyncManager&) = delete;
  SyncManager& operator=(const SyncManager&) = delete;

  /// Ok with the database's information, or NotFound.
  int findDbByName(const std::string& name, DbInfo& info);
  /// Ok and a handle, or NotFound / AlreadyOpen / TooManyOpen / FileError / BadDatabase.
  int openDatabase(const std::string& name, uint8_t& handle);
  /// Creates an empty database and opens it; AlreadyExists when the name is taken.
  int createDatabase(CreateDbRequest& request);
  /// Writes the database back when it changed and frees the handle.
  int closeDatabase(uint8_t handle);
  /// Removes a database that is not open: NotFound, AlreadyOpen or FileError otherwise.
  int deleteDatabase(const std::string& name);
  /// The bytes of a database's file as they stand, whether the file can be decoded or not
  /// (a damaged database is copied whole before it is replaced).
  int readDatabaseImage(const std::string& name, std::vector<uint8_t>& bytes);
  /// Why the last find, open or create of the database failed (FileError, BadDatabase):
  /// Ok with the fault, or NotFound when its last such call did not fail.
  int fault(const std::string& name, DbFault& fault) const;

  /// Test hook: called with a database's name just before a closed database that changed
  /// is written back, so a test can end the process there as a dropped link or a killed
  /// HotSync would. An empty function removes it.
  static void SetBeforeWriteBackHook(std::function<void(const std::string&)> hook);

  /// The number of records of an open database.
  int recordCount(uint8_t handle, uint16_t& count);

  /// Reads the record at `request.index`: NotFound past the last record, BufferTooSmall (with
  /// `size` set and nothing copied) when the record exceeds `capacity`.
  int readRecordAt(RecordRequest& request);
  /// Reads the record with `request.recordId`, setting its index.
  int readRecordById(RecordRequest& request);
  /// Adds a record (id 0: a new id is returned in the request) or rewrites the record with the
  /// id in place, keeping its id and index; NotFound when that id is not in the database.
  int writeRecord(RecordRequest& request);
  /// Removes the record with `request.recordId`; later records move down one index.
  int deleteRecord(RecordRequest& request);

  /// Ends an import of the database: removes every record it holds. The imports keep no note
  /// of the records they took, so a finished database must not offer them again; a database
  /// that is left unfinished (an import that failed) keeps its records for the next HotSync.
  int finishDatabase(uint8_t handle);

  /// The handheld's user: NotFound when it was never given one.
  int readUserInfo(UserInfo& info);
  /// Reads a preference: NotFound when the application has not stored it.
  int readAppPreference(PreferenceRequest& request);
  /// Stores a preference.
  int writeAppPreference(const PreferenceRequest& request);

 private:
  struct OpenDb {
    std::filesystem::path path;
    PdbFile db;
    bool modified = false;
  };
  OpenDb* find(uint8_t handle);
  /// The open database kept in this file, or null.
  OpenDb* openAt(const std::filesystem::path& path);
  int copyOut(const PdbRecord& record, RecordRequest& request);
  /// Keeps the reason of a failed call on the database and answers its code.
  int failed(const std::string& name, const std::filesystem::path& file, const std::exception& error);
  void succeeded(const std::string& name);

  HandheldFolder& handheld_;
  std::map<uint8_t, OpenDb> open_;
  std::map<std::string, DbFault> faults_;  ///< by database name in lower case
};

}  // namespace tw::palm
