// The machinery every step shares: its handheld database found, opened or created, records
// moved one at a time through the step's buffer, database errors logged in one way, and
// records the database refuses set aside in quarantine files.
#include "conduit/SyncStep.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <system_error>
#include <thread>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "conduit/ConduitBuild.h"
#include "conduit/ConduitLog.h"
#include "conduit/RunState.h"
#include "platform/palm/SyncApi.h"
#include "platform/settings/Settings.h"

namespace tw::conduit {

namespace {

/// How long the write lock is left free between two parts of an import.
constexpr auto kTurnForOthers = std::chrono::milliseconds(50);

/// A text safe to stand in a file name: letters, digits, "." and "-" kept, anything else "_".
std::string FileNamePart(const std::string& text, const char* fallback) {
  std::string out;
  for (unsigned char c : text) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-';
    out += keep ? static_cast<char>(c) : '_';
  }
  if (out.empty() || out.find_first_not_of('.') == std::string::npos) return fallback;
  return out;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

SyncStep::SyncStep(SyncSession& session, std::string handheldDbName, HandheldContent content)
    : session_(session), dbName_(std::move(handheldDbName)), content_(content) {}

SyncStep::~SyncStep() {
  if (open_) CloseHandheldDb();
}

int32_t SyncStep::OpenHandheldDb() {
  if (open_) CloseHandheldDb();
  int32_t result = FindOrCreate();
  if (result != palm::syncerr::FileError && result != palm::syncerr::BadDatabase) return result;
  palm::DbFaultInfo fault;
  if (palm::SyncReadDbFault(dbName_.c_str(), fault) != 0) fault.reason = "the handheld gave no reason";
  LogEntry(Format("Tarnwick conduit: %s could not be opened: %s", dbName_.c_str(), fault.reason.c_str()), kLogFailure);
  // A file that cannot be read may be whole: only a damaged one is replaced.
  if (result != palm::syncerr::BadDatabase || !SetAsideDatabase()) return result;
  if (content_ == HandheldContent::HandheldRecords) return result;
  return FindOrCreate();
}

bool SyncStep::SetAsideDatabase() {
  std::vector<uint8_t> image;
  std::filesystem::path file;
  std::string error;
  if (int32_t read = palm::SyncReadDbImage(dbName_.c_str(), image); read != 0) {
    error = "the handheld did not hand it over, error " + std::to_string(read);
  } else if (!WriteQuarantineFile(".pdb", image.data(), image.size(), file, error).empty()) {
    if (int32_t removed = palm::SyncDeleteDB(dbName_.c_str(), 0); removed != 0) {
      error = "the handheld did not remove it, error " + std::to_string(removed);
    } else {
      LogEntry(Format("Tarnwick conduit: %s set aside whole in %s; %s", dbName_.c_str(), file.string().c_str(),
                      content_ == HandheldContent::DesktopRows ? "it is made afresh"
                                                               : "the next HotSync starts it afresh"),
               kLogFailure);
      return true;
    }
  }
  LogEntry(Format("Tarnwick conduit: %s could not be set aside in %s: %s; it stays on the handheld", dbName_.c_str(),
                  file.string().c_str(), error.c_str()),
           kLogFailure);
  return false;
}

int32_t SyncStep::FindOrCreate() {
  palm::FindDbByNameRequest find;
  find.optFlags = palm::kFindByNameOption;
  find.cardNo = 0;
  find.name = dbName_;
  palm::FindDbInfo info;
  int32_t result = palm::SyncFindDbByName(find, info);
  uint8_t handle = 0;
  uint16_t count = 0;
  if (result == 0) {
    result = palm::HhOpenDatabase(dbName_.c_str(), 0, &handle, palm::kOpenReadWrite);
    if (result != 0) return result;
    count = info.numRecords;
  } else if (result == kSyncNotFound) {
    palm::CreateDbBlock create;
    create.creator = kCreator;
    create.flags = 0;
    create.cardNo = 0;
    create.name = dbName_;
    create.type = kDataType;
    result = palm::HhCreateDatabase(create);
    if (result != 0) return result;
    handle = create.fileHandle;
    count = 0;
  } else {
    return result;
  }
  handle_ = handle;
  open_ = true;
  recordCount_ = count;
  pushMode_ = count > 0 ? 1 : 2;
  currentId_ = 0;
  recordSize_ = 0;
  buffer_.fill(0);
  return 0;
}

SyncStep::ReadResult SyncStep::ReadRecord(uint16_t index) {
  if (!open_) return ReadResult::Failed;
  tooLarge_.clear();
  palm::RawRecordRequest request;
  request.fileHandle = handle_;
  request.recordIndex = index;
  request.bufferSize = kRecordBufferSize;
  request.buffer = buffer_.data();
  if (palm::HhReadRecordAt(request) == 0) {
    currentId_ = palm::SyncHHToHostDWord(request.recordId);
    recordSize_ = std::min<uint32_t>(request.recordSize, kRecordBufferSize);
    return ReadResult::Read;
  }
  // A record the buffer cannot take is read whole with a buffer of the size the handheld
  // reports, so that it can be set aside instead of blocking every record after it.
  if (request.recordSize <= kRecordBufferSize) return ReadResult::Failed;
  std::vector<uint8_t> whole(request.recordSize);
  palm::RawRecordRequest again;
  again.fileHandle = handle_;
  again.recordIndex = index;
  again.bufferSize = static_cast<uint32_t>(whole.size());
  again.buffer = whole.data();
  if (palm::HhReadRecordAt(again) != 0) return ReadResult::Failed;
  whole.resize(std::min<size_t>(again.recordSize, whole.size()));
  currentId_ = palm::SyncHHToHostDWord(again.recordId);
  recordSize_ = 0;
  tooLarge_ = std::move(whole);
  return ReadResult::TooLarge;
}

std::vector<SyncStep::AheadRecord> SyncStep::ReadAhead(bool stopAtFailure) {
  std::vector<AheadRecord> records;
  records.reserve(recordCount());
  for (uint16_t index = 0; index < recordCount(); ++index) {
    AheadRecord record;
    record.index = index;
    record.result = ReadRecord(index);
    if (record.result == ReadResult::Read) record.bytes.assign(buffer_.begin(), buffer_.begin() + recordSize_);
    if (record.result == ReadResult::TooLarge) record.bytes = std::move(tooLarge_);
    record.id = currentId_;
    const bool failed = record.result == ReadResult::Failed;
    records.push_back(std::move(record));
    if (failed && stopAtFailure) break;
  }
  tooLarge_.clear();
  return records;
}

SyncStep::ReadResult SyncStep::Recall(const AheadRecord& record) {
  tooLarge_.clear();
  recordSize_ = 0;
  currentId_ = record.id;
  if (record.result == ReadResult::Read) {
    std::copy(record.bytes.begin(), record.bytes.end(), buffer_.begin());
    recordSize_ = static_cast<uint32_t>(record.bytes.size());
  } else if (record.result == ReadResult::TooLarge) {
    tooLarge_ = record.bytes;
  }
  return record.result;
}

std::string SyncStep::TooLargeReason() const {
  return Format("its %u bytes pass the %u-byte record buffer", static_cast<unsigned>(tooLarge_.size()),
                static_cast<unsigned>(kRecordBufferSize));
}

int32_t SyncStep::WriteRecord(size_t size) {
  if (!open_) return palm::syncerr::BadHandle;
  if (size > kRecordBufferSize) return palm::syncerr::BadArgument;
  palm::RawRecordRequest request;
  request.fileHandle = handle_;
  request.recordId = palm::SyncHostToHHDWord(currentId_);
  request.categoryId = 0;
  request.recordSize = static_cast<uint32_t>(size);
  request.bufferSize = kRecordBufferSize;
  request.buffer = buffer_.data();
  int32_t result = palm::HhWriteRecord(request);
  if (result != 0) return result;
  currentId_ = palm::SyncHHToHostDWord(request.recordId);
  return 0;
}

int32_t SyncStep::DeleteRecord() {
  if (!open_) return palm::syncerr::BadHandle;
  palm::RawRecordRequest request;
  request.fileHandle = handle_;
  request.recordId = palm::SyncHostToHHDWord(currentId_);
  request.bufferSize = kRecordBufferSize;
  request.buffer = buffer_.data();
  int32_t result = palm::HhDeleteRecord(request);
  // A record the handheld no longer holds is as good as deleted.
  if (result != 0 && result != kSyncNotFound) return result;
  if (recordCount_ > 0) --recordCount_;
  return 0;
}

int32_t SyncStep::CloseHandheldDb() {
  if (!open_) return 0;
  buffer_.fill(0);
  tooLarge_.clear();
  recordSize_ = 0;
  open_ = false;
  uint8_t handle = handle_;
  handle_ = 0;
  return palm::HhCloseDatabase(handle);
}

void SyncStep::FinishHandheldDb() {
  if (open_) palm::HhFinishDatabase(handle_);
}

void SyncStep::RollbackQuietly() noexcept {
  if (!db().InTransaction()) return;
  try {
    db().Rollback();
  } catch (const odbc::DatabaseException&) {
  }
}

void SyncStep::LetOthersTakeTheirTurn() {
  if (!db().IsSQLite()) return;
  // A program waiting for the lock looks again after a pause of its own (the desktop program
  // every 25 milliseconds at most): a begin right after the commit takes the lock again before
  // it looks, part after part. Twice its pause lets it in.
  std::this_thread::sleep_for(kTurnForOthers);
}

int32_t SyncStep::LogDbError(const odbc::DatabaseException& error, int32_t code) {
  LogEntry("Tarnwick conduit: " + statement_, kLogFailure);
  if (ThisBuild().fileDatabase) {
    LogEntry("Source: " + error.source() + " Error: " + error.description(), kLogFailure);
  } else {
    LogEntry(Format("Source: Err=%d, Descr=%s", static_cast<int>(static_cast<int16_t>(error.returnCode())),
                    error.description().c_str()),
             kLogFailure);
  }
  return code;
}

bool SyncStep::IsDataError(const odbc::DatabaseException& error) {
  const std::string& state = error.sqlState();
  std::string cls = state.substr(0, 2);
  // Data exceptions and integrity constraint violations: the row itself is at fault.
  if (cls == "22" || cls == "23") return true;
  // The connection, a transaction conflict, a lock, a cancel or a time-out: the database
  // failed, not the row.
  if (cls == "08" || cls == "40" || cls == "55" || cls == "57" || state.rfind("HYT", 0) == 0 || state == "HY008")
    return false;
  // The SQLite driver reports most failures as HY000; its message names the cause.
  std::string text = error.description();
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  if (Contains(text, "locked") || Contains(text, "busy") || Contains(text, "interrupt") || Contains(text, "cancel") ||
      Contains(text, "disk i/o") || Contains(text, "readonly") || Contains(text, "read-only"))
    return false;
  return Contains(text, "constraint") || Contains(text, "datatype mismatch") || Contains(text, "too big");
}

std::filesystem::path SyncStep::WriteQuarantineFile(const std::string& tail, const uint8_t* data, size_t size,
                                                   std::filesystem::path& attempted, std::string& error) {
  namespace fs = std::filesystem;
  fs::path folder = QuarantineFolder();
  std::string stem = QuarantinePrefix(Run().userName, dbName_) + FormatDate(Clock::Now(), "yyyymmdd-hhnnss");
  const std::string extension = tail.substr(tail.rfind('.'));
  stem += tail.substr(0, tail.size() - extension.size());
  fs::path file = folder / (stem + extension);
  std::error_code ec;
  if (fs::create_directories(folder, ec))
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  // A second run within the same second must not overwrite the first one's file.
  for (int n = 2; fs::exists(file, ec); ++n) file = folder / (stem + "-" + std::to_string(n) + extension);
  attempted = file;
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    // The bytes may hold a person's name and address, or an officer's password: for the
    // owner's eyes only, before any of them is written.
    if (out) fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    if (out) out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out || !out.flush()) {
      error = "the file could not be written";
      return {};
    }
  }
  return file;
}

std::filesystem::path SyncStep::QuarantineFolder() { return tw::DataFolder() / "hotsync-quarantine"; }

std::string SyncStep::QuarantinePrefix(const std::string& userName, const std::string& dbName) {
  return FileNamePart(userName, "handheld") + "-" + FileNamePart(dbName, "database") + "-";
}

std::filesystem::path SyncStep::QuarantineRecord(uint16_t index, const std::string& reason) {
  std::filesystem::path file;
  std::string error;
  const bool whole = !tooLarge_.empty();
  if (WriteQuarantineFile("-" + std::to_string(index) + ".rec", whole ? tooLarge_.data() : buffer_.data(),
                          whole ? tooLarge_.size() : recordSize_, file, error)
          .empty()) {
    LogEntry(Format("Tarnwick conduit: record %d of %s could not be set aside in %s: %s", static_cast<int>(index),
                    dbName_.c_str(), file.string().c_str(), reason.c_str()),
             kLogFailure);
    return {};
  }
  LogEntry(Format("Tarnwick conduit: record %d of %s set aside in %s: %s", static_cast<int>(index), dbName_.c_str(),
                  file.string().c_str(), reason.c_str()),
           kLogFailure);
  return file;
}

}  // namespace tw::conduit
