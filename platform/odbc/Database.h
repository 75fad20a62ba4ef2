// An ODBC database connection for the conduit (in place of MFC's CDatabase): opened
// by connect string, with a query time-out applied to every statement it runs.
#pragma once

#include <sql.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/HeldDatabaseFiles.h"
#include "platform/odbc/Value.h"

namespace tw::odbc {

class Environment;

/// One connection; closed on destruction. Not copyable.
class Database {
 public:
  /// The busy time-out of one try for SQLite's write lock: between tries the connection looks
  /// whether the program that holds it moves on.
  static constexpr int kSQLiteBusyTimeoutMs = 500;
  /// The lock time-out for SQLite's ODBC driver, its connect string's "Timeout=" value: the
  /// driver waits this long again, on its own, once SQLite's wait has run out.
  static constexpr int kSQLiteDriverTimeoutMs = kSQLiteBusyTimeoutMs;
  /// The longest an SQLite writer waits for another program's change while that program moves
  /// nothing on (commits nothing and writes nothing into the -wal), in words. A long work of
  /// another program that goes on writing is waited for as long as it goes on.
  static constexpr int kSQLiteLockWaitSeconds = 20;

  Database();
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  /// Connects with a full ODBC connect string ("DRIVER={SQLite3};Database=FILE", or
  /// "DRIVER={PostgreSQL Unicode};Server=…;Port=…;Database=…;UID=…;PWD=…"). On SQLite it
  /// then sets the busy time-out, WAL mode and an in-memory temp store, and learns the file
  /// the driver works on: from then on every transaction's begin and commit, and every
  /// statement outside a transaction, is refused (DatabaseException) once the database's
  /// name, or its -wal's or -shm's, no longer names the file the driver holds (the database
  /// replaced or removed under the HotSync), and for good once it was. Throws
  /// DatabaseException; the message never holds the password.
  void Open(const std::string& connect);
  /// Closes the connection (rolling back an open transaction); harmless when closed. The
  /// driver's SQLite copies its -wal into the database file when its close is the file's last
  /// in this process and every other: a program that must never have that (the conduit) holds
  /// the file with a connection of its own for longer.
  void Close() noexcept;
  bool IsOpen() const { return hdbc_ != SQL_NULL_HDBC && connected_; }

  /// Seconds a statement may run before the driver cancels it; 0 waits for ever. Applies to
  /// statements made after the call.
  void SetQueryTimeout(int seconds) { queryTimeout_ = seconds; }
  int GetQueryTimeout() const { return queryTimeout_; }

  /// Runs one statement; answers the rows it changed (-1 when the driver does not say).
  int64_t ExecuteSQL(const std::string& sql);
  /// Runs one statement with its "?" markers bound to params in order.
  int64_t Execute(const std::string& sql, const std::vector<Value>& params);

  /// Begins a transaction: the statements up to CommitTrans or Rollback are one. On SQLite it
  /// takes the write lock first (BEGIN IMMEDIATE), before any read, so that another program's
  /// commit can never leave it unable to write; it waits for another program's change while
  /// that change moves on, and once nothing has moved for kSQLiteLockWaitSeconds throws a
  /// DatabaseException saying so in words (native error 5). Elsewhere it leaves auto-commit.
  void BeginTrans();
  void CommitTrans();
  void Rollback();
  bool InTransaction() const { return inTransaction_; }

  /// The database product as the driver names it ("SQLite", "PostgreSQL").
  const std::string& DbmsName() const { return dbmsName_; }
  bool IsSQLite() const;
  /// The clause that, ending a SELECT, locks the rows it reads of `table` until the transaction
  /// ends, so that another program's change to them waits for it (" for update of TABLE" on
  /// PostgreSQL); empty on SQLite, whose transactions hold the whole database from their begin,
  /// and on a database this layer does not know.
  std::string LockRowsClause(const std::string& table) const;
  /// The statement that, run inside a transaction, holds the lock named `key` until that
  /// transaction ends: another program's transaction running it with the same key (or taking
  /// the key through the broker's dialect) waits until then, so that a look for rows and the
  /// insert that follows are one act. Empty on SQLite, whose transactions hold the write lock
  /// from their begin (BeginTrans), and on a database this layer does not know.
  std::string TransactionLockStatement(int64_t key) const;
  /// The character that quotes identifiers ("\"" on both backends).
  const std::string& IdentifierQuote() const { return quote_; }

  SQLHDBC handle() const { return hdbc_; }

  /// Runs `attempt` (a begin, or a statement that is its own transaction) again while SQLite
  /// refuses it for another program's write lock and that program moves on; once nothing has
  /// moved for kSQLiteLockWaitSeconds, throws the refusal in words ("Another program kept the
  /// database busy…"). Another failure, or any on another database, passes as it is.
  void WaitForTurn(const std::function<void()>& attempt, const char* what);

  /// Raises a DatabaseException (source `what`) when the SQLite file's name, or its -wal's or
  /// -shm's, no longer names the file this connection works on; nothing on another database.
  void RefuseIfMoved(const char* what);

 private:
  void LearnHeldFiles();
  /// What shows that another program works on the database: the commits seen by this
  /// connection and the -wal's size and time of change.
  struct Movement {
    int64_t dataVersion = -1;
    int64_t walSize = -1;
    int64_t walChanged = -1;
    bool operator==(const Movement&) const = default;
  };
  Movement LookForMovement();
  void EndTransaction(SQLSMALLINT completion, const char* what);

  std::shared_ptr<Environment> env_;
  SQLHDBC hdbc_ = SQL_NULL_HDBC;
  bool connected_ = false;
  bool inTransaction_ = false;
  bool waitingForTurn_ = false;
  int queryTimeout_ = 0;
  std::string dbmsName_;
  std::string quote_ = "\"";
  // The SQLite files the driver works on; none on another database.
  std::optional<HeldDatabaseFiles> held_;
};

}  // namespace tw::odbc
