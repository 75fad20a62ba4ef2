// SqliteDialect: the SQL forms of SQLite.
#include "broker/SqliteDialect.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "broker/SqlLiterals.h"
#include "broker/schema/SchemaSteps.h"
#include "broker/schema/SqliteSchemaDialect.h"
#include "broker/schema/TableCatalog.h"
#include "common/Error.h"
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

// A byte of the file beside the database locked for one open file (an OFD lock), given back
// when the descriptor closes or the program ends; or nothing at all, for a database that no
// other program can reach.
class ByteLock final : public SessionLock {
 public:
  explicit ByteLock(int fd) : fd_(fd) {}
  ~ByteLock() override {
    if (fd_ >= 0) ::close(fd_);
  }
  ByteLock(const ByteLock&) = delete;
  ByteLock& operator=(const ByteLock&) = delete;

 private:
  int fd_;
};

// The lock file cannot serve: what holds the lock would hold nothing, so the work it guards
// stops, and the clerk is told what to ask for.
[[noreturn]] void RaiseUnusable(const std::string& failure, const std::string& remedy) {
  throw SessionLockUnavailable(err::PathFileAccess,
                               failure + ". That file keeps exports, marks and database updates of every workstation "
                                         "from running over each other, so nothing was done. " +
                                   remedy,
                               "TarnwickDB");
}

[[noreturn]] void RaiseNotWritable(const std::string& path, const std::string& database, int error) {
  RaiseUnusable("Cannot open the lock file " + path + " for writing: " + std::strerror(error),
                "Ask the administrator to let every account that works on the database read and write it, as "
                "they do " + database + " (the same group, with read and write for the group), then try again.");
}

// Opens the lock file for writing, making it when it is missing: the owner's read and write,
// and the group's as the database file gives them, the umask taking off what it keeps from
// the group; never anything for other accounts. A file made here takes the database file's
// group where the folder gave it another and this account may change it.
int OpenLockFile(const std::string& path, const std::string& database) {
  struct stat shared {};
  const bool known = ::stat(database.c_str(), &shared) == 0;
  const mode_t mode = 0600 | (known ? shared.st_mode & 0060 : 0060);
  for (int attempt = 0;; ++attempt) {
    const int made = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, mode);
    if (made >= 0) {
      struct stat file {};
      if (known && ::fstat(made, &file) == 0 && file.st_gid != shared.st_gid &&
          ::fchown(made, static_cast<uid_t>(-1), shared.st_gid) != 0) {
        // Not a group this account belongs to: the folder's group stays.
      }
      return made;
    }
    if (errno != EEXIST) RaiseNotWritable(path, database, errno);
    const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd >= 0) return fd;
    // Removed between the two opens: made anew, once.
    if (errno == ENOENT && attempt == 0) continue;
    // A link under the name is no lock file of this program's.
    if (errno == ELOOP)
      RaiseUnusable("The lock file " + path + " is a link",
                    "Ask the administrator to remove the link, then try again.");
    RaiseNotWritable(path, database, errno);
  }
}

}  // namespace

std::unique_ptr<SessionLock> SqliteDialect::TrySessionLock(ado::Connection& connection, int64_t key) const {
  const std::string database =
      ado::ConnectionString::Parse(connection.ConnectionString()).Get("Data Source", "");
  if (database.empty() || database == ":memory:") return std::make_unique<ByteLock>(-1);
  // Shared by every program and account that opens the database, as its -wal and -shm files
  // are.
  const std::string path = database + "-locks";
  const int fd = OpenLockFile(path, database);
  struct stat file {};
  if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) {
    ::close(fd);
    RaiseUnusable("The lock file " + path + " is not a plain file",
                  "Ask the administrator to remove what is under that name, then try again.");
  }
  struct flock byte {};
  byte.l_type = F_WRLCK;
  byte.l_whence = SEEK_SET;
  byte.l_start = static_cast<off_t>(static_cast<uint64_t>(key) & 0x3FFFFFFFFFFFull);
  byte.l_len = 1;
  if (::fcntl(fd, F_OFD_SETLK, &byte) == 0) return std::make_unique<ByteLock>(fd);
  const int error = errno;
  ::close(fd);
  if (error == EAGAIN || error == EACCES) return nullptr;
  RaiseUnusable("Cannot lock the lock file " + path + ": " + std::strerror(error),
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
