// SqliteDialect: the SQL forms of SQLite.
#include "broker/SqliteDialect.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "broker/SqlLiterals.h"
#include "broker/schema/SchemaSteps.h"
#include "broker/schema/SqliteSchemaDialect.h"
#include "broker/schema/TableCatalog.h"
#include "common/Error.h"
#include "common/RegularFile.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/Provider.h"
#include "platform/ado/Recordset.h"

namespace tw {

namespace {

// The longest run of characters that are neither LIKE wildcards nor beyond ASCII. Every row
// that LIKE finds holds such a run as it is, but for the case of its letters, which the
// trigram index folds as LIKE does; beyond ASCII the index folds case where LIKE does not,
// and a text's run of them is not used.
std::string_view LongestPlainRun(std::string_view text) {
  std::string_view longest;
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    const bool plain = i < text.size() && text[i] != '%' && text[i] != '_' && static_cast<unsigned char>(text[i]) < 0x80;
    if (plain) continue;
    if (i - start > longest.size()) longest = text.substr(start, i - start);
    start = i + 1;
  }
  return longest;
}

// The run as an FTS5 phrase: in double quotes, those inside doubled.
std::string Phrase(std::string_view run) {
  std::string phrase = "\"";
  for (char c : run) phrase += c == '"' ? std::string("\"\"") : std::string(1, c);
  return phrase + "\"";
}

}  // namespace

const schema::SchemaDialect& SqliteDialect::Schema() const {
  static const schema::SqliteSchemaDialect schema;
  return schema;
}

bool SqliteDialect::IsMissingTable(const Error& error) const {
  // SQLite has no error code of its own for it: its message names the case.
  return error.number() == ado::errors::ProviderError && error.description().starts_with("no such table:");
}

// Dates are ISO texts: julianday and strftime read them.
std::string SqliteDialect::DaysBetween(std::string_view from, std::string_view to) const {
  return "CAST(julianday(date(" + std::string(to) + ")) - julianday(date(" + std::string(from) + ")) AS INTEGER)";
}

std::string SqliteDialect::DateOnly(std::string_view date) const { return "date(" + std::string(date) + ")"; }

std::string SqliteDialect::DatePart(std::string_view part, std::string_view date) const {
  const char* format = part == "year" ? "%Y" : part == "month" ? "%m" : "%d";
  return "CAST(strftime('" + std::string(format) + "', " + std::string(date) + ") AS INTEGER)";
}

// Times are ISO texts too ("1899-12-30 14:30:00" on day 0).
std::string SqliteDialect::TimePart(std::string_view part, std::string_view time) const {
  const char* format = part == "hour" ? "%H" : "%M";
  return "CAST(strftime('" + std::string(format) + "', " + std::string(time) + ") AS INTEGER)";
}

// The broker begins every transaction IMMEDIATE: a second writer waits at its BEGIN until
// the first has ended, before it can read anything.
std::string SqliteDialect::TransactionLockSql(int64_t) const { return {}; }

// The broker's transaction begins IMMEDIATE: it holds the database's write lock already.
std::string SqliteDialect::RowLockSuffix() const { return {}; }

std::string SqliteDialect::TransactionLockWaitSql(int32_t) const { return {}; }

bool SqliteDialect::TryTransactionLock(ado::Connection&, int64_t) const { return true; }

namespace {

// The session locks are bytes of the database file itself, far beyond any of its data and
// of the bytes SQLite locks (its pages end below 2^48): every account that may write the
// database may take them, whatever its umask, and nothing beside the database is made for
// them. Locked per open file (OFD locks), so that they are given back when the program
// ends however it ends, and held against every other program and workstation.
constexpr off_t kFirstLockByte = off_t{1} << 60;

struct flock KeyByte(int64_t key, short type) {
  struct flock byte {};
  byte.l_type = type;
  byte.l_whence = SEEK_SET;
  byte.l_start = kFirstLockByte + static_cast<off_t>(static_cast<uint64_t>(key) & ((uint64_t{1} << 60) - 1));
  byte.l_len = 1;
  return byte;
}

int SystemLock(int fd, struct flock* byte) { return ::fcntl(fd, F_OFD_SETLK, byte); }

SessionLockFunction& LockFunction() {
  static SessionLockFunction function = &SystemLock;
  return function;
}

using FileId = std::pair<dev_t, ino_t>;

// The database files this program has opened for their lock bytes. A descriptor stays open
// until the program ends: SQLite's own locks on the file are locks of the process, which the
// system drops at the close of any descriptor of that file the process holds. One open file
// serves every lock of the program on that database, so the keys its connections hold are
// kept here too: a lock on an open file never stands against a lock on the same one.
struct LockedFiles {
  std::mutex mutex;
  pid_t process = 0;
  struct File {
    int fd = -1;
    std::set<int64_t> held;
  };
  std::map<FileId, File> files;

  static LockedFiles& Here() {
    // Never destroyed: a lock let go at the program's end still finds it.
    static LockedFiles* files = new LockedFiles;
    return *files;
  }
  // A copy of the program made by fork shares the open files of its parent, and with them
  // their locks: it opens its own. What it inherited stays open, for SQLite's sake.
  void ForThisProcess() {
    if (process == ::getpid()) return;
    process = ::getpid();
    files.clear();
  }
};

// One key's byte, held until the object goes; or nothing at all, for a database that no
// other program can reach.
class ByteLock final : public SessionLock {
 public:
  ByteLock() = default;
  ByteLock(FileId file, int fd, int64_t key) : file_(file), fd_(fd), key_(key), process_(::getpid()) {}
  ~ByteLock() override {
    if (fd_ < 0) return;
    LockedFiles& locked = LockedFiles::Here();
    std::lock_guard guard(locked.mutex);
    // In a copy of the program made by fork the byte is its parent's to let go.
    if (process_ != ::getpid()) return;
    struct flock byte = KeyByte(key_, F_UNLCK);
    ::fcntl(fd_, F_OFD_SETLK, &byte);
    const auto file = locked.files.find(file_);
    if (file != locked.files.end()) file->second.held.erase(key_);
  }
  ByteLock(const ByteLock&) = delete;
  ByteLock& operator=(const ByteLock&) = delete;

 private:
  FileId file_{};
  int fd_ = -1;
  int64_t key_ = 0;
  pid_t process_ = 0;
};

// The locks cannot be taken: what holds one would hold nothing, so the work it guards stops,
// and the clerk is told what to ask for.
[[noreturn]] void RaiseUnusable(const std::string& failure, const std::string& remedy) {
  throw SessionLockUnavailable(err::PathFileAccess,
                               failure + ". The locks that keep exports, marks and database updates of every "
                                         "workstation from running over each other are taken on that file, so "
                                         "nothing was done. " +
                                   remedy,
                               "TarnwickDB");
}

// The file SQLite opened as the connection's database; empty for one in memory.
std::string DatabaseFile(ado::Connection& connection) {
  auto rows = ado::Recordset::Create();
  rows->Open("select file from pragma_database_list where name = 'main'", connection.shared_from_this());
  const std::string file = rows->Eof() ? std::string() : rows->Fields(0).Value().toText();
  rows->Close();
  return file;
}

// The database file's descriptor for its lock bytes, opened for writing (the lock needs
// it) when this program has none yet: any account that may write the database may open it.
LockedFiles::File& OpenForLocks(LockedFiles& locked, const std::string& database, FileId& id) {
  struct stat named {};
  if (::stat(database.c_str(), &named) == 0) {
    id = {named.st_dev, named.st_ino};
    const auto found = locked.files.find(id);
    if (found != locked.files.end()) return found->second;
  }
  OpenRefusal refusal;
  FileDescriptor fd = OpenRegularFile(database, O_RDWR | O_NONBLOCK, 0, &refusal, DatabaseFiles::Allowed);
  if (!fd) {
    const std::string failure = "Cannot open the database file " + database + " for writing: " + refusal.reason;
    if (refusal.error == EACCES || refusal.error == EPERM)
      RaiseUnusable(failure, "Ask the administrator to let every account that works on the database read and "
                             "write it (the same group, with read and write for the group), then try again.");
    if (refusal.error == EROFS)
      RaiseUnusable(failure, "Ask the administrator to keep the database on a disk that can be written, then "
                             "try again.");
    RaiseUnusable(failure, "Ask the administrator to look at that file, then try again.");
  }
  struct stat opened {};
  ::fstat(fd.get(), &opened);
  id = {opened.st_dev, opened.st_ino};
  LockedFiles::File& file = locked.files[id];
  // Where another descriptor of the file came first, this one stays open unused: closing it
  // would drop SQLite's locks.
  if (file.fd < 0) file.fd = fd.release();
  else fd.release();
  return file;
}

}  // namespace

SessionLockFunction SetSessionLockFunction(SessionLockFunction function) {
  return std::exchange(LockFunction(), function ? function : &SystemLock);
}

std::unique_ptr<SessionLock> SqliteDialect::TrySessionLock(ado::Connection& connection, int64_t key) const {
  const std::string database = DatabaseFile(connection);
  if (database.empty()) return std::make_unique<ByteLock>();
  LockedFiles& locked = LockedFiles::Here();
  std::lock_guard guard(locked.mutex);
  locked.ForThisProcess();
  FileId id;
  LockedFiles::File& file = OpenForLocks(locked, database, id);
  // Another connection of this program holds it.
  if (file.held.contains(key)) return nullptr;
  struct flock byte = KeyByte(key, F_WRLCK);
  if (LockFunction()(file.fd, &byte) == 0) {
    file.held.insert(key);
    return std::make_unique<ByteLock>(id, file.fd, key);
  }
  const int error = errno;
  if (error == EAGAIN || error == EACCES) return nullptr;
  RaiseUnusable("Cannot lock the database file " + database + ": " + std::strerror(error),
                "Keep the database on a disk that allows file locks (ask the administrator), then try again.");
}

bool SqliteDialect::IsLockTimeout(const Error& error) const {
  const auto* database = dynamic_cast<const ado::DatabaseError*>(&error);
  if (!database) return false;
  const int32_t primary = database->nativeError() & 0xFF;
  return primary == 5 || primary == 6;  // SQLITE_BUSY, SQLITE_LOCKED
}

std::string SqliteDialect::NumberList(const std::vector<int32_t>& numbers) const {
  return "[" + JoinNumbers(numbers) + "]";
}

std::string SqliteDialect::NumbersFromParameter(std::string_view alias) const {
  return "json_each(?) as " + std::string(alias);
}

std::string SqliteDialect::AmongNumbersParameter(std::string_view column) const {
  return std::string(column) + " in (select value from json_each(?))";
}

std::string SqliteDialect::ContainsText(std::string_view table, std::string_view qualifier, std::string_view column,
                                        const Variant& text) const {
  const std::string reference = std::string(qualifier) + "." + std::string(column);
  const std::string plain = PlainContainsText(reference, text);
  // The statement holds the text trimmed: its runs are looked for in that form.
  const std::string trimmed = TrimBlanks(text.toText());
  const std::string_view run = LongestPlainRun(trimmed);
  if (run.size() < 3) return plain;
  for (const schema::SearchedTexts& texts : schema::SearchedTextTables()) {
    if (!schema::SameName(texts.table, table)) continue;
    for (const std::string& searched : texts.columns) {
      if (!schema::SameName(searched, column)) continue;
      const std::string index = TextIndexName(texts);
      return "(" + plain + " and " + std::string(qualifier) + "." + texts.key + " in (select rowid from " + index +
             " where " + index + " match" + SqlText(Variant("{" + searched + "} : " + Phrase(run))) + "))";
    }
  }
  return plain;
}

std::string SqliteDialect::StartsWithText(std::string_view column, const Variant& text) const {
  return PlainStartsWithText(column, text);
}

}  // namespace tw
