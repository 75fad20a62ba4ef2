// Sync Manager calls over a handheld folder: handles, record ids and result codes.
#include "platform/palm/SyncManager.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "common/Error.h"
#include "common/OpenDatabaseFiles.h"

namespace tw::palm {

namespace {

/// A random starting id in the lower half of the 24-bit range, leaving room above it.
uint32_t NewDatabaseSeed() {
  // The generator is seeded once per process and shared by every SyncManager, so successive
  // databases get independent starting ids.
  static std::mt19937 generator{std::random_device{}()};
  return std::uniform_int_distribution<uint32_t>(0x1000, 0x7FFFFF)(generator);
}

std::string Lower(std::string s) {
  // The cast to unsigned char keeps std::tolower defined for bytes above 127; the lower-cased name
  // is the key of faults_, so fault() finds a reason whatever case the caller used.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

std::function<void(const std::string&)>& WriteBackHook() {
  // A function-local static, so one hook serves every SyncManager in the process until
  // SetBeforeWriteBackHook replaces it.
  static std::function<void(const std::string&)> hook;
  return hook;
}

// A cradle link hands records over slowly: a stand-in for one, for tests and measurements,
// set by the environment. TARNWICK_TEST_HANDHELD_READ_MS delays each record read that long;
// TARNWICK_TEST_HANDHELD_READ_GATE names a regular file opened (and closed) before each
// record read, so that a test can hold the handheld at a record read from outside.
void PaceRecordRead() {
  // The gate file is only opened and closed, never read; a failed open (missing file, or a
  // symbolic link refused by O_NOFOLLOW) is ignored and the read goes on.
  if (const char* gate = std::getenv("TARNWICK_TEST_HANDHELD_READ_GATE"); gate && *gate) {
    const int fd = ::open(gate, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  // A missing, zero, negative or non-numeric value gives 0 from atoi and adds no delay.
  if (const char* delay = std::getenv("TARNWICK_TEST_HANDHELD_READ_MS"); delay && std::atoi(delay) > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(delay)));
}

}  // namespace

void SyncManager::SetBeforeWriteBackHook(std::function<void(const std::string&)> hook) {
  WriteBackHook() = std::move(hook);
}

int SyncManager::failed(const std::string& name, const std::filesystem::path& file, const std::exception& error) {
  // Only a tw::Error with BadFileFormat becomes BadDatabase; every other exception, known or not,
  // answers FileError, and its reason is kept either way for fault().
  const Error* known = dynamic_cast<const Error*>(&error);
  faults_[Lower(name)] = DbFault{file, known ? known->description() : std::string(error.what())};
  return known && known->number() == pdberr::BadFileFormat ? syncerr::BadDatabase : syncerr::FileError;
}

// Clearing the entry makes fault() answer NotFound once a later find, open or delete of the same
// name succeeds.
void SyncManager::succeeded(const std::string& name) { faults_.erase(Lower(name)); }

int SyncManager::fault(const std::string& name, DbFault& fault) const {
  auto it = faults_.find(Lower(name));
  if (it == faults_.end()) return syncerr::NotFound;
  fault = it->second;
  return syncerr::Ok;
}

SyncManager::SyncManager(HandheldFolder& handheld) : handheld_(handheld) {}

SyncManager::~SyncManager() {
  while (!open_.empty()) closeDatabase(open_.begin()->first);
}

SyncManager::OpenDb* SyncManager::openAt(const std::filesystem::path& path) {
  for (auto& [h, o] : open_)
    if (o.path == path) return &o;
  return nullptr;
}

SyncManager::OpenDb* SyncManager::find(uint8_t handle) {
  auto it = open_.find(handle);
  return it == open_.end() ? nullptr : &it->second;
}

int SyncManager::findDbByName(const std::string& name, DbInfo& info) {
  // Declared outside the try so the catch can report the database's file, or the folder when
  // findDatabase itself threw.
  std::optional<std::filesystem::path> path;
  try {
    path = handheld_.findDatabase(name);
    if (!path) return syncerr::NotFound;
    // An open database answers from memory, so the count includes unsaved changes.
    PdbFile loaded;
    const OpenDb* open = openAt(*path);
    const PdbFile* db = open ? &open->db : nullptr;
    if (!db) {
      loaded = PdbFile::load(*path);
      db = &loaded;
    }
    info = DbInfo{db->name, db->type, db->creator, db->version, db->modificationNumber,
                  uint16_t(db->records.size())};
    succeeded(name);
    return syncerr::Ok;
  } catch (const std::exception& e) {
    return failed(name, path.value_or(handheld_.folder()), e);
  }
}

int SyncManager::openDatabase(const std::string& name, uint8_t& handle) {
  std::optional<std::filesystem::path> path;
  try {
    path = handheld_.findDatabase(name);
    if (!path) return syncerr::NotFound;
    if (openAt(*path)) return syncerr::AlreadyOpen;
    uint8_t h = 1;
    while (open_.count(h) && h < 255) ++h;
    if (open_.count(h)) return syncerr::TooManyOpen;
    // The whole file is decoded now; a damaged file throws and is answered through failed(),
    // leaving no handle.
    open_.emplace(h, OpenDb{*path, PdbFile::load(*path), false});
    handle = h;
    succeeded(name);
    return syncerr::Ok;
  } catch (const std::exception& e) {
    return failed(name, path.value_or(handheld_.folder()), e);
  }
}

int SyncManager::createDatabase(CreateDbRequest& request) {
  // Checked before the folder is touched, so a bad name records no fault.
  if (request.name.empty() || request.name.size() > PdbFile::kMaxNameLength) return syncerr::BadArgument;
  // Starts as the folder so a failure before pathForNewDatabase reports the folder as the file.
  std::filesystem::path path = handheld_.folder();
  try {
    if (handheld_.findDatabase(request.name)) return syncerr::AlreadyExists;
    path = handheld_.pathForNewDatabase(request.name);
    PdbFile db = PdbFile::create(request.name, request.type, request.creator, std::time(nullptr));
    db.attributes = request.flags;
    db.version = request.version;
    // A handheld gives each new database ids from a starting point of its own, so two
    // handhelds do not number the same rows alike: the desktop's change tables keep one
    // row per table, desktop row and handheld record id across every handheld.
    db.uniqueIdSeed = NewDatabaseSeed();
    db.save(path);
    // The result is that of the open; the file saved just before stays on disk even if the open
    // fails.
    return openDatabase(request.name, request.handle);
  } catch (const Error& e) {
    // This error number answers BadArgument without recording a fault.
    if (e.number() == err::InvalidProcedureCall) return syncerr::BadArgument;
    failed(request.name, path, e);
    return syncerr::FileError;
  } catch (const std::exception& e) {
    failed(request.name, path, e);
    return syncerr::FileError;
  }
}

int SyncManager::deleteDatabase(const std::string& name) {
  std::optional<std::filesystem::path> path;
  try {
    path = handheld_.findDatabase(name);
    if (!path) return syncerr::NotFound;
    if (openAt(*path)) return syncerr::AlreadyOpen;
    // A refusal ends the call with FileError before the file is removed and without recording a
    // fault.
    if (OpenDatabaseFileRefusal(path->string())) return syncerr::FileError;
    std::filesystem::remove(*path);
    succeeded(name);
    return syncerr::Ok;
  } catch (const std::exception& e) {
    failed(name, path.value_or(handheld_.folder()), e);
    return syncerr::FileError;
  }
}

int SyncManager::readDatabaseImage(const std::string& name, std::vector<uint8_t>& bytes) {
  try {
    auto path = handheld_.findDatabase(name);
    if (!path) return syncerr::NotFound;
    // The file is read as raw bytes and never decoded, so a damaged database can still be copied;
    // no fault is recorded on any failure here.
    if (OpenDatabaseFileRefusal(path->string())) return syncerr::FileError;
    std::ifstream in(*path, std::ios::binary);
    if (!in) return syncerr::FileError;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Reaching the end sets eofbit and failbit, which is normal; only badbit means the read itself
    // failed.
    return in.bad() ? syncerr::FileError : syncerr::Ok;
  } catch (const std::exception&) {
    return syncerr::FileError;
  }
}

int SyncManager::closeDatabase(uint8_t handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) return syncerr::BadHandle;
  int result = syncerr::Ok;
  if (it->second.modified) {
    // Runs before the save, so a test that stops the process here leaves the file as it was before
    // the session changed it.
    if (WriteBackHook()) WriteBackHook()(it->second.db.name);
    try {
      PdbFile& db = it->second.db;
      db.modificationDate = PdbFile::fromUnixTime(std::time(nullptr));
      // Date and modification number move only when the database changed, so closing an untouched
      // database leaves its file alone.
      ++db.modificationNumber;
      db.save(it->second.path);
    } catch (const std::exception&) {
      result = syncerr::FileError;
    }
  }
  // The handle is freed even when the save failed: the changes are then lost and the caller only
  // sees FileError.
  open_.erase(it);
  return result;
}

int SyncManager::recordCount(uint8_t handle, uint16_t& count) {
  OpenDb* o = find(handle);
  if (!o) return syncerr::BadHandle;
  count = uint16_t(o->db.records.size());
  return syncerr::Ok;
}

int SyncManager::copyOut(const PdbRecord& record, RecordRequest& request) {
  // Id, attributes, category and size are filled before the capacity check, so a BufferTooSmall
  // answer still tells the caller how large a buffer to pass.
  request.recordId = record.uniqueId;
  // Category bits are masked out here and reported separately in `category`.
  request.attributes = record.attributes & ~PdbRecord::kCategoryMask;
  request.category = record.category();
  request.size = uint32_t(record.data.size());
  if (record.data.size() > request.capacity) return syncerr::BufferTooSmall;
  // An empty record needs no buffer; a null buffer is refused only when there are bytes to copy.
  if (!record.data.empty()) {
    if (!request.buffer) return syncerr::BadArgument;
    std::memcpy(request.buffer, record.data.data(), record.data.size());
  }
  return syncerr::Ok;
}

int SyncManager::readRecordAt(RecordRequest& request) {
  OpenDb* o = find(request.handle);
  if (!o) return syncerr::BadHandle;
  if (request.index >= o->db.records.size()) return syncerr::NotFound;
  // Paced only after the checks, so the test delay or gate applies just to reads that copy a
  // record.
  PaceRecordRead();
  return copyOut(o->db.records[request.index], request);
}

int SyncManager::readRecordById(RecordRequest& request) {
  OpenDb* o = find(request.handle);
  if (!o) return syncerr::BadHandle;
  // Id 0 never names a record, so it answers NotFound without a search.
  const int index = request.recordId ? o->db.indexOfId(request.recordId) : -1;
  if (index < 0) return syncerr::NotFound;
  request.index = uint16_t(index);
  PaceRecordRead();
  return copyOut(o->db.records[size_t(index)], request);
}

int SyncManager::writeRecord(RecordRequest& request) {
  OpenDb* o = find(request.handle);
  if (!o) return syncerr::BadHandle;
  // The category has to fit within the category bits, and any bytes to write need a buffer.
  if ((request.size && !request.buffer) || request.category > PdbRecord::kCategoryMask)
    return syncerr::BadArgument;
  std::vector<uint8_t> data(request.buffer, request.buffer + request.size);
  if (request.recordId == 0) {
    // Indexes are 16-bit, so a database holding 65535 records takes no more.
    if (o->db.records.size() >= 0xFFFF) return syncerr::DatabaseFull;
    PdbRecord r;
    r.uniqueId = o->db.newUniqueId();
    // The dirty flag replaces every other attribute bit, on new records and on rewritten ones
    // alike.
    r.attributes = PdbRecord::kDirty;
    r.setCategory(request.category);
    r.data = std::move(data);
    o->db.records.push_back(std::move(r));
    request.recordId = o->db.records.back().uniqueId;
    request.index = uint16_t(o->db.records.size() - 1);
  } else {
    const int index = o->db.indexOfId(request.recordId);
    if (index < 0) return syncerr::NotFound;
    PdbRecord& r = o->db.records[size_t(index)];
    r.attributes = PdbRecord::kDirty;
    r.setCategory(request.category);
    r.data = std::move(data);
    request.index = uint16_t(index);
  }
  // Marks the database for writing back at close; nothing reaches the file before then.
  o->modified = true;
  return syncerr::Ok;
}

int SyncManager::deleteRecord(RecordRequest& request) {
  OpenDb* o = find(request.handle);
  if (!o) return syncerr::BadHandle;
  const int index = request.recordId ? o->db.indexOfId(request.recordId) : -1;
  if (index < 0) return syncerr::NotFound;
  // Later records move down one index, so an index held from an earlier read may now name a
  // different record.
  o->db.records.erase(o->db.records.begin() + index);
  o->modified = true;
  return syncerr::Ok;
}

int SyncManager::finishDatabase(uint8_t handle) {
  OpenDb* o = find(handle);
  if (!o) return syncerr::BadHandle;
  // An already empty database is not marked, so finishing it causes no write at close and no new
  // modification number.
  if (!o->db.records.empty()) {
    o->db.records.clear();
    o->modified = true;
  }
  return syncerr::Ok;
}

int SyncManager::readUserInfo(UserInfo& info) {
  try {
    // Any exception from the folder, such as a user file that cannot be read, answers FileError.
    if (!handheld_.hasUser()) return syncerr::NotFound;
    info.userName = handheld_.userName();
    info.userId = handheld_.userId();
    return syncerr::Ok;
  } catch (const std::exception&) {
    return syncerr::FileError;
  }
}

int SyncManager::readAppPreference(PreferenceRequest& request) {
  try {
    auto pref = handheld_.readPreference(request.creator, request.id);
    if (!pref) return syncerr::NotFound;
    request.version = pref->version;
    request.size = uint32_t(pref->data.size());
    // As in copyOut, version and size are set before the capacity check so a caller can retry with
    // a larger buffer.
    if (pref->data.size() > request.capacity) return syncerr::BufferTooSmall;
    if (!pref->data.empty()) {
      if (!request.buffer) return syncerr::BadArgument;
      std::memcpy(request.buffer, pref->data.data(), pref->data.size());
    }
    return syncerr::Ok;
  } catch (const std::exception&) {
    return syncerr::FileError;
  }
}

int SyncManager::writeAppPreference(const PreferenceRequest& request) {
  // Checked before the try, so a missing buffer answers BadArgument and not FileError.
  if (request.size && !request.buffer) return syncerr::BadArgument;
  try {
    // The bytes are copied out of the caller's buffer into the stored preference, which replaces
    // any earlier one with the same creator and id.
    handheld_.writePreference(request.creator, request.id,
                              AppPreference{request.version, {request.buffer, request.buffer + request.size}});
    return syncerr::Ok;
  } catch (const std::exception&) {
    return syncerr::FileError;
  }
}

}  // namespace tw::palm
