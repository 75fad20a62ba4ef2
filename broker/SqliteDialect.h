// SqliteDialect: the SQL forms of the embedded SQLite database.
#pragma once

#include "broker/Dialect.h"

struct flock;

namespace tw {

/// How a session lock's byte is locked and let go: fcntl(2) with F_OFD_SETLK and `byte`.
/// Tests put in one that refuses, as a file system without locks does. Answers the function
/// it replaces; nullptr puts the system's back.
using SessionLockFunction = int (*)(int fd, struct flock* byte);
SessionLockFunction SetSessionLockFunction(SessionLockFunction function);

/// The dialect of SQLite.
class SqliteDialect final : public Dialect {
 public:
  std::string_view Name() const override { return "SQLite"; }
  ado::Backend backend() const override { return ado::Backend::SQLite; }
  const schema::SchemaDialect& Schema() const override;
  bool IsMissingTable(const Error& error) const override;
  std::string DaysBetween(std::string_view from, std::string_view to) const override;
  std::string DateOnly(std::string_view date) const override;
  std::string DatePart(std::string_view part, std::string_view date) const override;
  std::string TimePart(std::string_view part, std::string_view time) const override;
  /// Empty: a writing transaction begins IMMEDIATE and so runs alone.
  std::string TransactionLockSql(int64_t key) const override;
  std::string RowLockSuffix() const override;
  std::string TransactionLockWaitSql(int32_t milliseconds) const override;
  /// True: the transaction began IMMEDIATE and holds the write lock, which no other
  /// writer shares.
  bool TryTransactionLock(ado::Connection& connection, int64_t key) const override;
  /// A lock on one byte (the key) of the database file itself, far beyond its data and the
  /// bytes SQLite locks, that every program sharing the database shares: so any account that
  /// may write the database takes it, whatever its umask, and no file beside the database
  /// is made for it. Locked per open file: two connections of one program hold it apart too,
  /// and it is given back when the program ends however it ends. Where the database file
  /// cannot be opened for writing (this account may not write it, a disk that cannot be
  /// written) or locked (a file system without locks), raises SessionLockUnavailable naming
  /// the file and what the administrator must change.
  std::unique_ptr<SessionLock> TrySessionLock(ado::Connection& connection, int64_t key) const override;
  /// SQLITE_BUSY or SQLITE_LOCKED, with any extended code.
  bool IsLockTimeout(const Error& error) const override;
  std::string NumberList(const std::vector<int32_t>& numbers) const override;
  std::string NumbersFromParameter(std::string_view alias) const override;
  std::string AmongNumbersParameter(std::string_view column) const override;
  /// The plain LIKE, narrowed to the rows of the table's FTS5 trigram index that hold the
  /// text's longest run of three or more plain ASCII characters (no "%" or "_"); the plain
  /// LIKE alone when it has none.
  std::string ContainsText(std::string_view table, std::string_view qualifier, std::string_view column,
                           const Variant& text) const override;
  /// The plain LIKE: the column's NOCASE index serves it.
  std::string StartsWithText(std::string_view column, const Variant& text) const override;
};

}  // namespace tw
