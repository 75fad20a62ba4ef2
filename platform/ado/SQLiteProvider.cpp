// The SQLite provider: statements, typed reading of rows, parameters, transactions.
#include "platform/ado/SQLiteProvider.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/DateTime.h"
#include "common/SharedDatabaseFile.h"
#include "platform/ado/AdoError.h"
#include "platform/ado/ConnectionString.h"

namespace ado {
namespace {

constexpr const char* kSource = "SQLite";
constexpr size_t kCacheLimit = 256;
// Virtual machine steps between two looks of the progress handler: a small part of a
// millisecond of a statement's work.
constexpr int kProgressSteps = 10000;

struct Finalizer {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, Finalizer>;

// Leaves a cached statement reset, so that no statement keeps a read snapshot open
// between calls. Its values stay bound: every use binds each of its parameters anew
// before the statement runs, so a walk writing row after row pays no call to clear them.
struct ResetOnExit {
  sqlite3_stmt* statement;
  ~ResetOnExit() { sqlite3_reset(statement); }
};

// How the cells of a column are read; chosen once per column.
enum class Kind : uint8_t { Whole, Small, Tiny, Bool, Double, Currency, Date, Text, Dynamic };

Kind KindOf(DataTypeEnum type) {
  switch (type) {
    case adInteger:
    case adBigInt:
      return Kind::Whole;
    case adSmallInt:
      return Kind::Small;
    case adTinyInt:
    case adUnsignedTinyInt:
      return Kind::Tiny;
    case adBoolean:
      return Kind::Bool;
    case adDouble:
    case adSingle:
      return Kind::Double;
    case adCurrency:
      return Kind::Currency;
    case adDBTimeStamp:
      return Kind::Date;
    case adChar:
    case adVarChar:
    case adLongVarChar:
      return Kind::Text;
    default:
      return Kind::Dynamic;
  }
}

inline std::string_view TextOf(sqlite3_stmt* st, int c) {
  const char* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
  return {text ? text : "", static_cast<size_t>(sqlite3_column_bytes(st, c))};
}

inline std::string_view TextOf(sqlite3_value* v) {
  const char* text = reinterpret_cast<const char*>(sqlite3_value_text(v));
  return {text ? text : "", static_cast<size_t>(sqlite3_value_bytes(v))};
}

// Reads one cell through its value object: one call into the statement per cell,
// the rest plain accessors (the connection is used by one thread at a time).
inline void ReadCell(sqlite3_stmt* st, int c, Kind kind, RowStore& store, RowStore::Cells cells) {
  sqlite3_value* v = sqlite3_column_value(st, c);
  const int stored = sqlite3_value_type(v);
  if (stored == SQLITE_NULL) return;  // the row starts as Null
  const bool number = stored == SQLITE_INTEGER || stored == SQLITE_FLOAT;
  switch (kind) {
    case Kind::Text:
      store.setText(cells, c, TextOf(v));
      return;
    case Kind::Whole:
      if (stored == SQLITE_INTEGER) {
        cells.setWhole(c, sqlite3_value_int64(v));
        return;
      }
      break;
    case Kind::Small:
    case Kind::Tiny:
      if (stored == SQLITE_INTEGER) {
        sqlite3_int64 i = sqlite3_value_int64(v);
        if (i >= INT16_MIN && i <= INT16_MAX) cells.setInteger(c, static_cast<int16_t>(i));
        else cells.setWhole(c, i);
        return;
      }
      break;
    case Kind::Bool:
      if (number) {
        cells.setBoolean(c, sqlite3_value_double(v) != 0);
        return;
      }
      break;
    case Kind::Double:
      if (number) {
        cells.setDouble(c, sqlite3_value_double(v));
        return;
      }
      break;
    case Kind::Currency:
      if (stored == SQLITE_INTEGER) {
        cells.setCurrency(c, sqlite3_value_int64(v) * 10000);
        return;
      }
      if (stored == SQLITE_FLOAT) {
        cells.setCurrency(c, std::llround(sqlite3_value_double(v) * 10000.0));
        return;
      }
      break;
    case Kind::Date:
      if (stored == SQLITE_TEXT) {
        std::string_view text = TextOf(v);
        if (auto serial = tw::ParseIsoDateTime(text)) cells.setDate(c, *serial);
        else store.setText(cells, c, text);  // not a stored date: shown as it is
        return;
      }
      break;
    case Kind::Dynamic:
      break;
  }
  // A value the column's type does not account for keeps its stored class.
  if (stored == SQLITE_INTEGER) cells.setWhole(c, sqlite3_value_int64(v));
  else if (stored == SQLITE_FLOAT) cells.setDouble(c, sqlite3_value_double(v));
  else store.setText(cells, c, TextOf(v));
}

// The type of an expression column, from its value in the first row.
FieldType TypeOfValue(sqlite3_stmt* st, int c) {
  switch (sqlite3_column_type(st, c)) {
    case SQLITE_INTEGER: {
      sqlite3_int64 v = sqlite3_column_int64(st, c);
      return v >= INT32_MIN && v <= INT32_MAX ? FieldType{adInteger, 4} : FieldType{adDouble, 8};
    }
    case SQLITE_FLOAT:
      return {adDouble, 8};
    default:
      return {adVarChar, kUnboundedText};
  }
}

int Bind(sqlite3_stmt* st, int i, const tw::Variant& v) {
  switch (v.type()) {
    case tw::VarType::Empty:
    case tw::VarType::Null:
      return sqlite3_bind_null(st, i);
    case tw::VarType::Integer:
    case tw::VarType::Long:
      return sqlite3_bind_int(st, i, v.toLong());
    case tw::VarType::Boolean:
      return sqlite3_bind_int(st, i, v.toBool() ? 1 : 0);
    case tw::VarType::Single:
    case tw::VarType::Double:
      return sqlite3_bind_double(st, i, v.toDouble());
    case tw::VarType::Currency: {
      int64_t t = v.toCurrency();
      return t % 10000 == 0 ? sqlite3_bind_int64(st, i, t / 10000)
                            : sqlite3_bind_double(st, i, static_cast<double>(t) / 10000.0);
    }
    case tw::VarType::Date: {
      RefuseUnstorableDate(v.toDate(), kSource);
      std::string text = tw::IsoDateTime(v.toDate());
      return sqlite3_bind_text(st, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    case tw::VarType::String:
      RefuseNul(v.str(), kSource);
      return sqlite3_bind_text(st, i, v.str().data(), static_cast<int>(v.str().size()), SQLITE_STATIC);
    case tw::VarType::Object: {
      tw::Variant value = v.isNothing() ? tw::Variant::Null() : v.object()->DefaultValue();
      if (value.isString()) {
        RefuseNul(value.str(), kSource);
        return sqlite3_bind_text(st, i, value.str().data(), static_cast<int>(value.str().size()),
                                 SQLITE_TRANSIENT);
      }
      return Bind(st, i, value);
    }
    default:
      Raise(errors::InvalidArgument, kSource);
  }
}

// Whether the folder a database file lies in (or would be created in) exists.
bool FolderExists(const std::string& file) {
  const std::filesystem::path parent = std::filesystem::path(file).parent_path();
  std::error_code ec;
  return std::filesystem::is_directory(parent.empty() ? std::filesystem::path(".") : parent, ec);
}

// A database file that cannot be used. A missing folder is the failure of a connection
// string written for another machine: CannotOpenFile, which callers take quietly. A file
// that is there (or could be made) but cannot be read or written, or holds no database,
// is a failure its user must hear of: the database's own words, naming the file.
[[noreturn]] void CannotUse(const std::string& file, const std::string& message, int code) {
  std::string description = "Could not open the database file '" + file + "': " + message;
  if (description.back() != '.') description += '.';
  if (!FolderExists(file)) Raise(errors::CannotOpenFile, kSource, std::move(description));
  throw DatabaseError(std::move(description), kSource, code);
}

// The URI that opens `file` to read as it stands: no lock, no shared memory, no file made
// beside it.
std::string ImmutableUri(const std::string& file) {
  std::string uri = file.starts_with('/') ? "file://" : "file:";
  for (const char c : file) {
    if (c == '%' || c == '?' || c == '#') {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
      uri += escaped;
    } else {
      uri += c;
    }
  }
  return uri + "?immutable=1";
}

// SQLite's words for a file that holds no database, read as it stands; nothing for one that
// does, or cannot be read.
std::optional<std::string> NotADatabase(const std::string& file) {
  sqlite3* db = nullptr;
  std::optional<std::string> words;
  if (sqlite3_open_v2(ImmutableUri(file).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK &&
      sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_NOTADB)
    words = sqlite3_errmsg(db);
  sqlite3_close_v2(db);
  return words;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Whether `statement` is a PRAGMA that sets the journal mode (which makes or removes the
// connection's own -wal and -shm).
bool SetsJournalMode(sqlite3_stmt* statement) {
  // Every statement passes here: only a PRAGMA's text is looked at further.
  std::string_view sql = sqlite3_sql(statement);
  while (!sql.empty() && std::isspace(static_cast<unsigned char>(sql.front()))) sql.remove_prefix(1);
  if (Upper(sql.substr(0, 6)) != "PRAGMA") return false;
  std::string text = Upper(sql);
  text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); }), text.end());
  return text.rfind("PRAGMA", 0) == 0 && text.find("JOURNAL_MODE=") != std::string::npos;
}

// Marks the run of a statement that changes the connection's own journal mode: the commit it
// makes moves its -wal away itself, which is no replacement to refuse.
class OwnJournalChange {
 public:
  OwnJournalChange(bool& flag, bool on) : flag_(flag), was_(flag) { flag_ = flag_ || on; }
  ~OwnJournalChange() { flag_ = was_; }
  OwnJournalChange(const OwnJournalChange&) = delete;
  OwnJournalChange& operator=(const OwnJournalChange&) = delete;

 private:
  bool& flag_;
  bool was_;
};

}  // namespace

SQLiteProvider::~SQLiteProvider() { close(); }

void SQLiteProvider::fail(sqlite3_stmt* statement) {
  const Wait ended = std::exchange(endedWait_, Wait::None);
  if ((sqlite3_extended_errcode(db_) & 0xFF) == SQLITE_BUSY) {
    // Its words say what it was part of: a save (nothing of it stored) or a read outside any
    // transaction (nothing shown).
    const WaitedWork work = statement && sqlite3_stmt_readonly(statement)
                                ? WorkOf(sqlite3_sql(statement), inTransaction())
                                : WaitedWork::Save;
    if (ended == Wait::RanOut)
      throw DatabaseError(LockWaitRanOutWords((lockWaitMilliseconds() + 999) / 1000, work), kSource,
                          sqlite3_extended_errcode(db_), kLockWaitRanOut);
    if (ended == Wait::Stopped)
      throw DatabaseError(LockWaitStoppedWords(work), kSource, sqlite3_extended_errcode(db_), kLockWaitStopped);
  }
  if (sqlite3_extended_errcode(db_) == SQLITE_CONSTRAINT_COMMITHOOK && !refusedCommit_.empty()) {
    writeNothingMore();
    throw DatabaseError(refusedCommit_, kSource, SQLITE_READONLY_DBMOVED);
  }
  throw DatabaseError(sqlite3_errmsg(db_), kSource, sqlite3_extended_errcode(db_));
}

void SQLiteProvider::run(const char* sql) {
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  lockWaitOver();
  if (rc != SQLITE_OK) fail();
}

void SQLiteProvider::runToEnd(sqlite3_stmt* statement) {
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
  }
  lockWaitOver();
  if (rc != SQLITE_DONE) fail(statement);
  showMovement();
}

void SQLiteProvider::showMovement() {
  // A Mark over every citation, an import or a posting run holds the write lock in one
  // transaction for as long as it takes, its changes in a page cache large enough to hold
  // them all until the commit: nothing would show a program waiting for the lock that it
  // moves on. Each second its changed pages go into the -wal (still uncommitted), and the
  // -wal's time of change moves even when nothing was changed, which the waiting program sees.
  if (!movementDue()) return;
  (void)sqlite3_db_cacheflush(db_);
  markWalChanged();
}

bool SQLiteProvider::movementDue() {
  if (sqlite3_txn_state(db_, "main") != SQLITE_TXN_WRITE) {
    movementShown_ = {};
    return false;
  }
  const auto now = std::chrono::steady_clock::now();
  if (movementShown_ == std::chrono::steady_clock::time_point{}) {
    movementShown_ = now;
    return false;
  }
  if (now - movementShown_ < std::chrono::seconds(1)) return false;
  movementShown_ = now;
  return true;
}

void SQLiteProvider::markWalChanged() {
  sqlite3_file* wal = nullptr;
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &wal) != SQLITE_OK || !wal || !wal->pMethods)
    return;
  sqlite3_int64 length = 0;
  if (wal->pMethods->xFileSize(wal, &length) == SQLITE_OK) (void)wal->pMethods->xTruncate(wal, length);
}

int SQLiteProvider::Progress(void* provider) {
  SQLiteProvider& self = *static_cast<SQLiteProvider*>(provider);
  // Inside a statement nothing may be written through the connection: only the -wal's time
  // of change moves; its pages go in after the statement (showMovement).
  if (self.movementDue()) self.markWalChanged();
  return 0;
}

int SQLiteProvider::Busy(void* provider, int count) {
  SQLiteProvider& self = *static_cast<SQLiteProvider*>(provider);
  const auto now = std::chrono::steady_clock::now();
  // A new wait, or one a step without lockWaitOver left behind long ago.
  if (self.wait_ == Wait::None || (count == 0 && now - self.lastBusy_ > std::chrono::seconds(1))) {
    if (self.wait_ == Wait::Told && self.watcher_) self.watcher_->WaitOver();
    self.waitStart_ = now;
    self.wait_ = Wait::Waiting;
  }
  self.lastBusy_ = now;
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - self.waitStart_);
  const std::chrono::milliseconds bound(self.lockWaitMilliseconds());
  if (waited >= bound) {
    self.endedWait_ = Wait::RanOut;
    return 0;
  }
  if (self.watcher_) {
    self.wait_ = Wait::Told;
    if (!self.watcher_->Waiting(waited)) {
      self.endedWait_ = Wait::Stopped;
      return 0;
    }
  }
  // Short sleeps at first (most waits are for a commit about to end), then a steady pace
  // that keeps a watching window painting, never past the bound.
  static constexpr int kSleeps[] = {1, 2, 5, 10, 15, 20};
  const int sleep = count < static_cast<int>(std::size(kSleeps)) ? kSleeps[count] : 25;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(bound - waited);
  sqlite3_sleep(static_cast<int>(std::clamp<int64_t>(left.count(), 1, sleep)));
  return 1;
}

void SQLiteProvider::lockWaitOver() {
  const Wait was = std::exchange(wait_, Wait::None);
  if (was == Wait::None) {
    endedWait_ = Wait::None;
    return;
  }
  if (was == Wait::Told && watcher_) watcher_->WaitOver();
}

void SQLiteProvider::open(const ConnectionString& connection, int32_t timeoutSeconds) {
  if (db_) Raise(errors::ObjectOpen, kSource);
  auto file = connection.Get("Data Source");
  if (!file) file = connection.Get("Database");
  if (!file || file->empty())
    Raise(errors::InvalidArgument, kSource,
          "The connection string names no database file: give Data Source=FILE.");
  // "Mode=Read", as ADO's connection strings name it: a look at a file that must stay as it
  // is, neither made when missing nor switched to another journal mode.
  const bool readOnly = Upper(connection.Get("Mode", "")) == "READ";
  // A folder, a named pipe or a device under the name is refused before SQLite opens it, a
  // look included: SQLite would wait on a pipe for ever.
  if (const std::string notAFile = tw::NotADatabaseFile(*file); !notAFile.empty())
    CannotUse(*file, notAFile, SQLITE_CANTOPEN);
  // A look through a second name would read the file without the journal every other
  // program writes, as an open to write would keep one of its own: neither is made.
  if (const std::string otherNames = tw::DatabaseHasOtherNames(*file); !otherNames.empty())
    CannotUse(*file, otherNames, SQLITE_CANTOPEN);
  // SQLite opens a file it may not write read-only without a word, and even a read-only
  // open makes -wal and -shm beside a database in WAL mode: files of this account, which
  // lock every other account out. So an account that may not write is refused first, and
  // its look reads the file as it stands.
  if (!readOnly) {
    const std::string refused = tw::CannotWorkOnDatabase(*file);
    if (!refused.empty()) {
      // A file that holds no database is told as such first: the right file is what to fix.
      if (tw::LookMustNotMakeSideFiles(*file)) {
        if (auto notADatabase = NotADatabase(*file)) CannotUse(*file, *notADatabase, SQLITE_NOTADB);
      }
      CannotUse(*file, refused, SQLITE_READONLY);
    }
  }
  const bool asItStands = readOnly && tw::LookMustNotMakeSideFiles(*file);
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(asItStands ? ImmutableUri(*file).c_str() : file->c_str(), &db,
                           (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) |
                               SQLITE_OPEN_NOMUTEX | (asItStands ? SQLITE_OPEN_URI : 0),
                           nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    sqlite3_close_v2(db);
    CannotUse(*file, message, code);
  }
  db_ = db;
  sqlite3_extended_result_codes(db_, 1);
  setTimeout(timeoutSeconds);
  const char* opened = sqlite3_db_filename(db_, "main");
  const std::string openedFile = opened ? opened : "";
  openFile_ = tw::OpenDatabaseFileEntry(openedFile);
  try {
    if (readOnly) {
      // The file is read first here, so that one that holds no database fails now.
      run("SELECT count(*) FROM sqlite_master");
      if (!asItStands) tw::FollowDatabaseFile(openedFile);
      return;
    }
    // Several programs share the file: readers never block the writer in WAL mode, and
    // a writer waits for another's lock up to the time-out instead of failing at once.
    run("PRAGMA journal_mode=WAL");
    run("PRAGMA synchronous=NORMAL");
    run("PRAGMA foreign_keys=OFF");
    run(("PRAGMA cache_size=-" + std::to_string(kPageCacheKiB)).c_str());
    // A file the process may read but not write is opened read-only without a word;
    // every later change would fail.
    if (sqlite3_db_readonly(db_, "main") == 1)
      throw DatabaseError("the file cannot be written (permission denied)", kSource, SQLITE_READONLY);
    // A read opens -wal and -shm, which a file just made WAL opens only now.
    run("SELECT count(*) FROM sqlite_master");
  } catch (const DatabaseError& e) {
    // The file is read first here: a file that is no database, or cannot be read.
    close();
    CannotUse(*file, e.description(), e.nativeError());
  }
  writtenFile_ = openedFile;
  tw::KeepFollowingDatabaseFile(writtenFile_);
  // A statement of a writing transaction shows that it moves on as it runs.
  sqlite3_progress_handler(db_, kProgressSteps, &SQLiteProvider::Progress, this);
  // The files this connection holds are known from its start: a restore that takes them away
  // is then noticed at its close as well, even with no save tried in between.
  watchWrites();
  follower_.emplace(writtenFile_);
}

void SQLiteProvider::writeNothingMore() {
  // As the last connection of the file, SQLite's close would copy this connection's -wal into
  // the file it holds, which a restore by copying into place made the restored one, and delete
  // whatever -wal and -shm are under the names by then, another program's; a commit would do
  // the same by an automatic checkpoint. A rollback writes only to the -wal.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_wal_autocheckpoint(db_, 0);
}

void SQLiteProvider::close() {
  if (db_ && held_) {
    // Asked here too, not only at a save: a program closed without trying one after a restore.
    learnHeldFiles();
    if (!held_->Moved().empty()) writeNothingMore();
  }
  writtenFile_.clear();
  follower_.reset();
  held_.reset();
  lastCached_ = nullptr;
  for (auto& [sql, statement] : cache_) sqlite3_finalize(statement);
  cache_.clear();
  tableInfos_.clear();
  tableInfoVersion_ = -1;
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
  openFile_ = {};
  lockWaitMs_ = 0;
}

void SQLiteProvider::setTimeout(int32_t seconds) {
  timeoutMs_ = seconds <= 0 || seconds > INT_MAX / 1000 ? INT_MAX : seconds * 1000;
  applyBusyTimeout();
}

void SQLiteProvider::setLockWait(int32_t milliseconds) {
  lockWaitMs_ = std::max(milliseconds, 0);
  applyBusyTimeout();
}

void SQLiteProvider::setLockTimeout(int32_t seconds) {
  lockTimeoutMs_ = seconds <= 0 || seconds > INT_MAX / 1000 ? 0 : seconds * 1000;
}

int32_t SQLiteProvider::lockWaitMilliseconds() const {
  if (lockWaitMs_ > 0) return lockWaitMs_;
  if (lockTimeoutMs_ > 0 && lockTimeoutMs_ < timeoutMs_) return lockTimeoutMs_;
  return timeoutMs_;
}

void SQLiteProvider::applyBusyTimeout() {
  // SQLite's own handler would sleep the whole wait through in one call, deaf to the program.
  if (db_) sqlite3_busy_handler(db_, &SQLiteProvider::Busy, this);
}

sqlite3_stmt* SQLiteProvider::cachedStatement(std::string_view sql) {
  // A walk writing row after row runs one text again and again: it is compared, not hashed.
  if (lastCached_ && sql == lastCached_->first) return lastCached_->second;
  if (auto it = cache_.find(sql); it != cache_.end()) {
    lastCached_ = &*it;
    return it->second;
  }
  if (cache_.size() >= kCacheLimit) {
    lastCached_ = nullptr;
    for (auto& [text, statement] : cache_) sqlite3_finalize(statement);
    cache_.clear();
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                         &statement, nullptr) != SQLITE_OK)
    fail();
  if (!statement) Raise(errors::InvalidArgument, kSource, "The statement is empty.");
  lastCached_ = &*cache_.emplace(std::string(sql), statement).first;
  return statement;
}

void SQLiteProvider::bindAll(sqlite3_stmt* statement, std::span<const tw::Variant> params) {
  const int count = sqlite3_bind_parameter_count(statement);
  CheckParameterCount(kSource, static_cast<size_t>(count), params.size());
  for (int i = 0; i < count; ++i)
    if (Bind(statement, i + 1, params[i]) != SQLITE_OK) fail();
}

void SQLiteProvider::readRows(sqlite3_stmt* st, QueryResult& out) {
  const int n = sqlite3_column_count(st);
  out.columns.assign(n, ColumnInfo{});
  std::vector<Kind> kinds(n);
  bool undecided = false;
  for (int c = 0; c < n; ++c) {
    ColumnInfo& column = out.columns[c];
    if (const char* name = sqlite3_column_name(st, c)) column.name = name;
    if (const char* table = sqlite3_column_table_name(st, c)) column.baseTable = table;
    if (const char* origin = sqlite3_column_origin_name(st, c)) column.baseColumn = origin;
    const char* declared = sqlite3_column_decltype(st, c);
    FieldType type = MapDeclaredType(declared ? declared : "");
    column.type = type.type;
    column.definedSize = type.definedSize;
    kinds[c] = KindOf(type.type);
    undecided = undecided || type.type == adVariant;
  }
  out.rows.reset(n);
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    if (undecided) {
      for (int c = 0; c < n; ++c)
        if (out.columns[c].type == adVariant) {
          FieldType type = TypeOfValue(st, c);
          out.columns[c].type = type.type;
          out.columns[c].definedSize = type.definedSize;
        }
      undecided = false;
    }
    RowStore::Cells cells = out.rows.appendRow();
    for (int c = 0; c < n; ++c) ReadCell(st, c, kinds[c], out.rows, cells);
  }
  lockWaitOver();
  if (rc != SQLITE_DONE) fail(st);
  for (auto& column : out.columns)
    if (column.type == adVariant) column.type = adVarChar, column.definedSize = kUnboundedText;
  showMovement();
}

int64_t SQLiteProvider::execute(std::string_view sql) {
  if (!db_) Raise(errors::ConnectionClosed, kSource);
  watchWrites();
  int64_t changed = 0;
  const char* at = sql.data();
  const char* end = at + sql.size();
  while (at < end) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, at, static_cast<int>(end - at), &raw, &tail) != SQLITE_OK) fail();
    StatementPtr statement(raw);
    at = tail;
    if (!raw) continue;  // blanks or a comment
    const bool ownJournal = setsOwnJournalMode(raw);
    sqlite3_int64 before = sqlite3_total_changes64(db_);
    {
      OwnJournalChange change(changingJournal_, ownJournal);
      runToEnd(raw);
    }
    changed += sqlite3_total_changes64(db_) - before;
    if (ownJournal) relearnHeldFiles();
  }
  return changed;
}

bool SQLiteProvider::setsOwnJournalMode(sqlite3_stmt* statement) {
  // Asked before the statement runs: once it has, its own side files are gone or new.
  return SetsJournalMode(statement) && held_ && held_->Moved().empty();
}

void SQLiteProvider::relearnHeldFiles() {
  // This connection's own change of journal mode removed or made its -wal and -shm: the files
  // it holds are learnt again.
  held_.reset();
  watchWrites();
}

bool SQLiteProvider::query(std::string_view sql, std::span<const tw::Variant> params, bool cached,
                           QueryResult& out) {
  if (!db_) Raise(errors::ConnectionClosed, kSource);
  watchWrites();
  if (cached) {
    sqlite3_stmt* statement = cachedStatement(sql);
    ResetOnExit reset{statement};
    bindAll(statement, params);
    if (sqlite3_column_count(statement) == 0) {
      runToEnd(statement);
      return false;
    }
    readRows(statement, out);
    return true;
  }
  // Every statement of the text runs in order; the first one with result columns
  // gives the rows.
  bool found = false, first = true;
  const char* at = sql.data();
  const char* end = at + sql.size();
  while (at < end) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(db_, at, static_cast<int>(end - at), &raw, &tail) != SQLITE_OK) fail();
    StatementPtr statement(raw);
    at = tail;
    if (!raw) continue;
    bindAll(raw, first ? params : std::span<const tw::Variant>());
    first = false;
    const bool ownJournal = setsOwnJournalMode(raw);
    OwnJournalChange change(changingJournal_, ownJournal);
    if (!found && sqlite3_column_count(raw) > 0) {
      readRows(raw, out);
      found = true;
    } else {
      runToEnd(raw);
    }
    if (ownJournal) relearnHeldFiles();
  }
  return found;
}

int64_t SQLiteProvider::executePrepared(const std::string& sql, std::span<const tw::Variant> params) {
  if (!db_) Raise(errors::ConnectionClosed, kSource);
  watchWrites();
  sqlite3_stmt* statement = cachedStatement(sql);
  ResetOnExit reset{statement};
  bindAll(statement, params);
  runToEnd(statement);
  return sqlite3_changes64(db_);
}

int64_t SQLiteProvider::insert(const std::string& sql, std::span<const tw::Variant> params,
                               const TableInfo&) {
  executePrepared(sql, params);
  return sqlite3_last_insert_rowid(db_);
}

void SQLiteProvider::watchWrites() {
  if (held_ || writtenFile_.empty()) return;
  held_.emplace(writtenFile_);
  learnHeldFiles();
  sqlite3_commit_hook(db_, &SQLiteProvider::BeforeCommit, this);
}

void SQLiteProvider::learnHeldFiles() {
  if (held_->KnowsEveryFile()) return;  // nothing to learn: SQLite's look at the name is spared
  // SQLite's own comparison of the file under the database's name with the one it holds.
  int moved = 0;
  if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK) moved = 0;
  held_->Learn(moved == 0);
}

void SQLiteProvider::refuseIfMoved(const tw::DatabaseNamesLook& look) {
  if (std::string words = held_->Moved(look); !words.empty()) {
    writeNothingMore();
    throw DatabaseError(std::move(words), kSource, SQLITE_READONLY_DBMOVED);
  }
}

int SQLiteProvider::BeforeCommit(void* provider) {
  // A database replaced or removed under this program would take the commit into a file no
  // other program will ever read, and its numbers would be given out again: the commit is
  // refused while it can still be rolled back. Only the file system is asked here: the hook
  // may not use the connection.
  SQLiteProvider& self = *static_cast<SQLiteProvider*>(provider);
  if (self.changingJournal_) return 0;
  self.held_->Learn(true);  // side files SQLite opened for this transaction's first write
  self.refusedCommit_ = self.held_->Moved();
  return self.refusedCommit_.empty() ? 0 : 1;
}

void SQLiteProvider::begin() {
  if (!db_) Raise(errors::ConnectionClosed, kSource);
  watchWrites();
  if (held_) {
    learnHeldFiles();
    // One look at the names serves both checks below.
    const tw::DatabaseNamesLook look = tw::LookAtDatabaseNames(held_->database());
    refuseIfMoved(look);
    // Side files made since the last look (another program's ended, this one's made them
    // anew) take the database's group and mode before anything is written to them.
    if (follower_) follower_->Follow(look);
  } else if (follower_) {
    follower_->Follow();
  }
  // IMMEDIATE takes the write lock now (waiting up to the time-out): a deferred
  // transaction that writes later would fail at once with "database is locked".
  run("BEGIN IMMEDIATE");
}

void SQLiteProvider::commit() {
  movementShown_ = {};
  run("COMMIT");
}

void SQLiteProvider::rollback() {
  movementShown_ = {};
  run("ROLLBACK");
}

void SQLiteProvider::savepoint(std::string_view name) {
  run(("SAVEPOINT " + QuoteIdentifier(name)).c_str());
}

void SQLiteProvider::releaseSavepoint(std::string_view name) {
  run(("RELEASE " + QuoteIdentifier(name)).c_str());
}

void SQLiteProvider::rollbackToSavepoint(std::string_view name) {
  std::string quoted = QuoteIdentifier(name);
  run(("ROLLBACK TO " + quoted + "; RELEASE " + quoted).c_str());
}

bool SQLiteProvider::inTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }

std::string SQLiteProvider::sameMoment(std::string_view column) const {
  // Whole seconds since 1970 as SQLite reads any of its date forms; fractions are cut
  // off as the layer cuts them off when it reads a date.
  return "strftime('%s'," + std::string(column) + ")=strftime('%s',?)";
}

int64_t SQLiteProvider::schemaVersion() {
  sqlite3_stmt* st = cachedStatement("PRAGMA schema_version");
  ResetOnExit reset{st};
  if (sqlite3_step(st) != SQLITE_ROW) fail();
  return sqlite3_column_int64(st, 0);
}

TableInfo SQLiteProvider::tableInfo(std::string_view table) {
  if (!db_) Raise(errors::ConnectionClosed, kSource);
  // The layout read before serves while the schema is the one it was read from: any change
  // to it, by this program or another, gives the schema a new version.
  const int64_t version = schemaVersion();
  if (version != tableInfoVersion_) {
    tableInfos_.clear();
    tableInfoVersion_ = version;
  }
  if (auto known = tableInfos_.find(table); known != tableInfos_.end()) return known->second;
  TableInfo info = readTableInfo(table);
  tableInfos_.emplace(std::string(table), info);
  return info;
}

TableInfo SQLiteProvider::readTableInfo(std::string_view table) {
  TableInfo info;
  info.name = std::string(table);
  std::vector<std::pair<int, int32_t>> keys;  // position in the key, column index
  {
    sqlite3_stmt* st = cachedStatement("SELECT name, type, pk FROM pragma_table_info(?)");
    ResetOnExit reset{st};
    sqlite3_bind_text(st, 1, table.data(), static_cast<int>(table.size()), SQLITE_STATIC);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
      TableColumn column;
      column.name = std::string(TextOf(st, 0));
      column.declaredType = std::string(TextOf(st, 1));
      column.type = MapDeclaredType(column.declaredType);
      if (int pk = sqlite3_column_int(st, 2); pk > 0)
        keys.emplace_back(pk, static_cast<int32_t>(info.columns.size()));
      info.columns.push_back(std::move(column));
    }
    if (rc != SQLITE_DONE) fail();
  }
  std::sort(keys.begin(), keys.end());
  for (auto& key : keys) info.keyColumns.push_back(key.second);
  if (keys.empty()) {
    // A composite primary key is kept as a unique index named for the key ("…PK"), since
    // SQLite cannot add a key to a table that exists: its columns locate a row as the
    // declared key does on PostgreSQL, so a write names one row by its key alone.
    sqlite3_stmt* st = cachedStatement(
        "SELECT ii.name FROM pragma_index_list(?1) AS il, pragma_index_info(il.name) AS ii "
        "WHERE il.name = (SELECT min(name) FROM pragma_index_list(?1) "
        "WHERE \"unique\" = 1 AND partial = 0 AND upper(name) LIKE '%PK') ORDER BY ii.seqno");
    ResetOnExit reset{st};
    sqlite3_bind_text(st, 1, table.data(), static_cast<int>(table.size()), SQLITE_STATIC);
    while (sqlite3_step(st) == SQLITE_ROW) {
      const std::string name(TextOf(st, 0));
      for (size_t c = 0; c < info.columns.size(); ++c)
        if (Upper(info.columns[c].name) == Upper(name)) info.keyColumns.push_back(static_cast<int32_t>(c));
    }
  }

  bool withoutRowId = false;
  {
    sqlite3_stmt* st =
        cachedStatement("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE");
    ResetOnExit reset{st};
    sqlite3_bind_text(st, 1, table.data(), static_cast<int>(table.size()), SQLITE_STATIC);
    if (sqlite3_step(st) == SQLITE_ROW) {
      std::string sql = Upper(TextOf(st, 0));
      size_t without = sql.rfind("WITHOUT");
      withoutRowId = without != std::string::npos && sql.find("ROWID", without) != std::string::npos;
    }
  }
  if (!withoutRowId) {
    info.rowIdColumn = "rowid";
    // Only a single-column key declared exactly INTEGER is numbered by the database.
    if (keys.size() == 1 && Upper(info.columns[info.keyColumns[0]].declaredType) == "INTEGER")
      info.identityColumn = info.keyColumns[0];
  }
  return info;
}

}  // namespace ado
