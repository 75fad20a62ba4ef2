// What every step of a HotSync run shares: the handheld database of its table (found,
// opened or created), its records read, written and deleted one at a time through one
// 2048-byte buffer, and the two log entries of a database error.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "conduit/SyncSession.h"
#include "platform/odbc/DatabaseException.h"
#include "platform/palm/PdbFile.h"
#include "platform/palm/SyncManager.h"

namespace tw::conduit {

/// Results of the run and of every step; a positive result is the Sync Manager's code.
namespace rc {
inline constexpr int32_t Ok = 0;
inline constexpr int32_t NoConfiguration = -1;
inline constexpr int32_t OpenDatabase = -2;
inline constexpr int32_t OpenQuery = -3;
inline constexpr int32_t CloseRecordset = -4;
inline constexpr int32_t ClearChanges = -5;
inline constexpr int32_t Edit = -6;
inline constexpr int32_t AddNew = -7;
inline constexpr int32_t Update = -8;
inline constexpr int32_t TooFewBooks = -9;
/// A failure no step foresaw (an exception that reached the entry point); logged with its
/// text and then as any other failing result.
inline constexpr int32_t Unexpected = -100;
inline constexpr int32_t NotRegistered = -101;
}  // namespace rc

inline constexpr uint32_t kCreator = palm::fourCC("QTKW");
inline constexpr uint32_t kDataType = palm::fourCC("DATA");
inline constexpr size_t kRecordBufferSize = 2048;
/// The Sync Manager's "no such database, record or preference".
inline constexpr int32_t kSyncNotFound = palm::syncerr::NotFound;

/// What a step's handheld database holds. One the desktop fills from its own rows alone
/// can be made again from them; one that holds the handheld's own records cannot.
enum class HandheldContent { DesktopRows, HandheldRecords };

class SyncStep {
 public:
  SyncStep(SyncSession& session, std::string handheldDbName, HandheldContent content);
  /// Closes the handheld database when a step left it open.
  virtual ~SyncStep();
  SyncStep(const SyncStep&) = delete;
  SyncStep& operator=(const SyncStep&) = delete;

  /// Runs the step: 0 or a result code.
  virtual int32_t Execute() = 0;

 protected:
  /// Finds the handheld database, opening it, or creates it when there is none; sets the
  /// record count and the push mode (1: it held records, 2: new or empty). 0 or the Sync
  /// Manager's code. A database that cannot be opened is logged with its file and reason;
  /// a damaged one is kept whole in the quarantine folder and taken off the handheld: one
  /// of desktop rows is then made afresh, one of the handheld's records fails the step (the
  /// next HotSync starts it afresh). When it cannot be kept, it stays and the step fails.
  int32_t OpenHandheldDb();

  enum class ReadResult {
    Read,      ///< the record is in the buffer, recordSize() and currentId() set
    TooLarge,  ///< it passes the buffer: read whole aside for QuarantineRecord, currentId() set
    Failed,    ///< the handheld did not hand it over; nothing changed
  };
  ReadResult ReadRecord(uint16_t index);
  /// A record read from the handheld ahead of the step's database work.
  struct AheadRecord {
    uint16_t index = 0;
    ReadResult result = ReadResult::Failed;
    uint32_t id = 0;
    std::vector<uint8_t> bytes;  ///< the record (whole when TooLarge)
  };
  /// Reads the handheld's records in order before the step takes the database's write lock (a
  /// cradle link may hand them over slowly, and every other program's save waits while the
  /// lock is held): all of them, or (stopAtFailure) up to and with the first one the handheld
  /// did not hand over (its result Failed).
  std::vector<AheadRecord> ReadAhead(bool stopAtFailure = true);
  /// Puts a record read ahead where ReadRecord leaves one (the buffer, recordSize(),
  /// currentId(), or the whole of a TooLarge one for QuarantineRecord); answers its result.
  ReadResult Recall(const AheadRecord& record);
  /// Why the record last read as TooLarge cannot be taken.
  std::string TooLargeReason() const;
  /// Writes buffer()[0, size) as the record currentId() (0: a new record, whose id then
  /// becomes currentId()). 0 or the Sync Manager's code.
  int32_t WriteRecord(size_t size);
  /// Deletes the record currentId(); a record already gone counts as deleted. The record
  /// count goes down. 0 or the Sync Manager's code.
  int32_t DeleteRecord();
  /// Closes the handheld database: the close's result, 0 when it was never opened.
  int32_t CloseHandheldDb();
  /// Ends an import: the handheld drops the records it handed over. Nothing happens when
  /// the database was never opened.
  void FinishHandheldDb();
  /// Rolls back the open transaction, if any, without letting a failure of the rollback
  /// hide the failure that led to it.
  void RollbackQuietly() noexcept;
  /// Between two parts of a large import, once one part is committed and before the next one
  /// begins: gives another program that waits for the embedded database's write lock (a
  /// clerk's save) the time to take it, so that it waits for one part, not for every part
  /// of the import. Nothing on a database server, whose locks are rows.
  void LetOthersTakeTheirTurn();

  /// Logs "Tarnwick conduit: " + statement(), then "Source: Err=%d, Descr=%s"; answers code.
  int32_t LogDbError(const odbc::DatabaseException& error, int32_t code);
  /// True when the database refused a row for its data (a length, a type, a constraint),
  /// false when the database itself failed (a lost connection, a lock time-out).
  static bool IsDataError(const odbc::DatabaseException& error);
  /// Keeps the record last read (recordSize() bytes of the buffer, or the whole of a record
  /// too large for it) in a quarantine file under
  /// DataFolder()/hotsync-quarantine and logs it with the reason; answers the file, or an
  /// empty path when it could not be written (logged too: the caller should then leave the
  /// handheld database unfinished, so that the record is not lost).
  std::filesystem::path QuarantineRecord(uint16_t index, const std::string& reason);
  /// The folder records and databases are set aside in.
  static std::filesystem::path QuarantineFolder();
  /// How the names of the files set aside from this handheld database begin: the user's
  /// and the database's names as a file name holds them, each followed by "-".
  static std::string QuarantinePrefix(const std::string& userName, const std::string& dbName);

  SyncSession& session() { return session_; }
  odbc::Database& db() { return session_.db(); }
  const std::string& handheldDbName() const { return dbName_; }
  std::string& statement() { return statement_; }
  uint8_t* buffer() { return buffer_.data(); }
  uint32_t recordSize() const { return recordSize_; }
  uint16_t recordCount() const { return recordCount_; }
  int pushMode() const { return pushMode_; }
  uint32_t currentId() const { return currentId_; }
  void setCurrentId(uint32_t id) { currentId_ = id; }
  bool handheldDbOpen() const { return open_; }

 private:
  int32_t FindOrCreate();
  /// Copies the damaged database whole to the quarantine folder and removes it from the
  /// handheld; false (logged) when either could not be done.
  bool SetAsideDatabase();
  /// Writes bytes to a new file of the quarantine folder, readable by its owner only;
  /// answers the file, or an empty path with `error` set.
  std::filesystem::path WriteQuarantineFile(const std::string& tail, const uint8_t* data, size_t size,
                                            std::filesystem::path& attempted, std::string& error);

  SyncSession& session_;
  std::string dbName_;
  HandheldContent content_;
  std::string statement_;
  uint8_t handle_ = 0;
  bool open_ = false;
  uint16_t recordCount_ = 0;
  int pushMode_ = 0;
  uint32_t currentId_ = 0;
  uint32_t recordSize_ = 0;
  std::array<uint8_t, kRecordBufferSize> buffer_{};
  std::vector<uint8_t> tooLarge_;  ///< the whole of the last record read as TooLarge
};

}  // namespace tw::conduit
