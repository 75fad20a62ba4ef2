// The interface each database backend implements for the data-access layer (internal:
// Connection and Recordset speak to it; callers use those two).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/Error.h"
#include "common/Variant.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/DeclaredType.h"
#include "platform/ado/RowStore.h"

namespace ado {

class ConnectionString;

/// A failure the database reported: errors::ProviderError with the database's message,
/// plus its own code.
class DatabaseError : public tw::Error {
 public:
  DatabaseError(std::string message, std::string source, int32_t nativeError, std::string sqlState = {})
      : tw::Error(errors::ProviderError, std::move(message), std::move(source)),
        nativeError_(nativeError),
        sqlState_(std::move(sqlState)) {}
  int32_t nativeError() const noexcept { return nativeError_; }
  const std::string& sqlState() const noexcept { return sqlState_; }

 private:
  int32_t nativeError_;
  std::string sqlState_;
};

/// The SQL state of a statement that waited for another session's lock as long as the
/// connection's lock time-out allows and then gave up, and of one whose wait the program
/// stopped (LockWaitWatcher); both wrote nothing. Their words are LockWaitRanOutWords and
/// LockWaitStoppedWords.
inline constexpr const char* kLockWaitRanOut = "HYT00";
inline constexpr const char* kLockWaitStopped = "HY008";

/// What a statement whose wait ended was part of, as its words tell it: a save (a change, or
/// any statement of an open transaction, which its owner undoes), or a read outside any
/// transaction (a search, a list, a record looked at), of which nothing reaches the screen.
enum class WaitedWork { Save, Read };

/// The work of a statement as a wait's words tell it: a Read when it is a plain read (IsPlainRead)
/// and no transaction is open on its session, else a Save.
WaitedWork WorkOf(std::string_view sql, bool inTransaction);
/// Whether a statement only reads: one SELECT, VALUES or WITH ... SELECT that neither locks
/// the rows it reads (FOR UPDATE, FOR SHARE) nor changes any; anything else is taken as a change.
bool IsPlainRead(std::string_view sql);

/// "Another program kept the database busy for longer than N seconds; nothing was saved. Try
/// again when it has finished." (a read: "...; nothing was read or shown. ...").
std::string LockWaitRanOutWords(int32_t seconds, WaitedWork work = WaitedWork::Save);
/// "You stopped waiting for another program that kept the database busy; nothing was saved.
/// Try again when it has finished." (a read: "...; nothing was read or shown. ..."). A wait
/// that could not be known as one for another program's lock (`known` false:
/// LockWaitWatcher::Unsure) is told as a wait for the database's answer: "You stopped waiting
/// for the database to answer; nothing was saved. Try again in a moment."
std::string LockWaitStoppedWords(WaitedWork work = WaitedWork::Save, bool known = true);
/// Whether `error` is a wait for another session's lock that ran out or was stopped (a
/// DatabaseError of kLockWaitRanOut or kLockWaitStopped; on PostgreSQL, its lock time-out).
bool IsLockWaitEnd(const std::exception& error);
/// Whether `error` is a wait the program stopped (kLockWaitStopped).
bool IsLockWaitStopped(const std::exception& error);
/// Whether `error` is the end of a read's wait (IsLockWaitEnd, told as WaitedWork::Read): a
/// read of which nothing was read or shown.
bool IsReadWaitEnd(const std::exception& error);

/// Told while a statement of a connection waits for the lock of another session (another
/// program writing the database), on the thread that runs the statement. It must not use
/// the connection that waits, nor throw.
class LockWaitWatcher {
 public:
  /// How often Computing is told at most.
  static constexpr std::chrono::milliseconds kComputingToldEvery{50};

  virtual ~LockWaitWatcher() = default;
  /// Told again and again (about every 25 ms) while the statement waits, with how long it
  /// has waited; answers false to stop waiting: the statement then fails at once with
  /// kLockWaitStopped, having written nothing.
  virtual bool Waiting(std::chrono::milliseconds waited) = 0;
  /// Told in place of Waiting, as often, while a statement has run for a moment and the
  /// backend cannot tell whether it waits for another session's lock or computes (on
  /// PostgreSQL, a program that could not have its second session: the server's slots taken),
  /// with how long it has run; answers false to stop it: it then fails at once with
  /// kLockWaitStopped and LockWaitStoppedWords(work, false), having written nothing. The
  /// default lets it run, telling nobody.
  virtual bool Unsure(std::chrono::milliseconds ran) {
    (void)ran;
    return true;
  }
  /// Told now and then (about every kComputingToldEvery) while a statement has run a moment
  /// and is not known to wait for another session's lock: it reads, sorts or counts, or its
  /// wait is not yet known. With how long it has run; the program draws its windows meanwhile.
  /// Nothing is shown for it and it cannot be stopped here. The default tells nobody.
  virtual void Computing(std::chrono::milliseconds ran) { (void)ran; }
  /// Told once when a wait that was told (Waiting or Unsure) is over, however it ended.
  virtual void WaitOver() = 0;
};

/// One result column: its name, where it was read from (empty for an expression) and
/// its field type.
struct ColumnInfo {
  std::string name;
  /// The base table and column as the database names them; the statements that write
  /// rows back use these.
  std::string baseTable;
  std::string baseColumn;
  /// Their registered spelling (Connection::SetCanonicalNames) where it differs; empty
  /// otherwise.
  std::string canonicalTable;
  std::string canonicalColumn;
  DataTypeEnum type = adVariant;
  int32_t definedSize = 0;
};

/// The first column of that name, without regard to case; -1 when none has it.
int32_t FindColumn(const std::vector<ColumnInfo>& columns, std::string_view name);

/// The columns and rows a query produced.
struct QueryResult {
  std::vector<ColumnInfo> columns;
  RowStore rows;
};

/// A column of a table as its declaration gives it.
struct TableColumn {
  std::string name;
  std::string declaredType;
  FieldType type;
};

/// What the layer needs to know of a base table to write rows back to it.
struct TableInfo {
  std::string name;
  std::vector<TableColumn> columns;
  /// Indices into columns of the primary key, in key order; empty for a table without one.
  std::vector<int32_t> keyColumns;
  /// Index of the column the database numbers by itself; -1 when there is none.
  int32_t identityColumn = -1;
  /// A hidden column that locates a row (SQLite's "rowid"); empty when there is none.
  std::string rowIdColumn;
};

/// A database session. Statements with parameters are written with '?' placeholders;
/// a backend that numbers its placeholders rewrites them. Failures raise DatabaseError
/// (or tw::Error with the layer's numbers).
class Provider {
 public:
  virtual ~Provider() = default;

  virtual Backend backend() const = 0;
  /// Opens the session; `timeoutSeconds` as setTimeout.
  virtual void open(const ConnectionString& connection, int32_t timeoutSeconds) = 0;
  /// Ends the session, rolling back whatever is open; does nothing when closed.
  virtual void close() = 0;
  virtual bool isOpen() const = 0;
  /// How long a statement may wait for a lock; 0 waits without limit.
  virtual void setTimeout(int32_t seconds) = 0;
  /// For a caller that waits for another session's lock in short tries, doing other work
  /// between them: a statement waits at most `milliseconds` for such a lock in place of the
  /// time-out, until this is called with 0. Does nothing where a statement's wait cannot be
  /// shortened so (the caller's tries then wait the time-out each).
  virtual void setLockWait(int32_t milliseconds) { (void)milliseconds; }
  /// How long a statement may wait for another session's lock when that is shorter than the
  /// time-out (0: the time-out); a wait that runs out fails with kLockWaitRanOut and
  /// LockWaitRanOutWords.
  virtual void setLockTimeout(int32_t seconds) = 0;
  /// The wait for another session's lock that a statement would wait now, in milliseconds.
  virtual int32_t lockWaitMilliseconds() const = 0;
  /// Who is told while a statement waits for another session's lock (nullptr: nobody). A
  /// backend whose statements cannot be watched while they wait tells nobody.
  virtual void setLockWaitWatcher(std::shared_ptr<LockWaitWatcher> watcher) { (void)watcher; }

  /// Runs every statement of a text in order; answers the rows they changed.
  virtual int64_t execute(std::string_view sql) = 0;
  /// Runs a statement and reads its columns and all its rows into `out`; answers false
  /// when the statement has no result columns (it has run). `cached` keeps the prepared
  /// statement for the next call with the same text.
  virtual bool query(std::string_view sql, std::span<const tw::Variant> params, bool cached,
                     QueryResult& out) = 0;
  /// Runs one statement prepared once per text and kept; answers the rows it changed.
  virtual int64_t executePrepared(const std::string& sql, std::span<const tw::Variant> params) = 0;
  /// Runs a prepared INSERT into `table` and answers the new row's identity, or its row
  /// id when the table has no identity column (0 when the backend has neither).
  virtual int64_t insert(const std::string& sql, std::span<const tw::Variant> params,
                         const TableInfo& table) = 0;

  virtual void begin() = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;
  virtual void savepoint(std::string_view name) = 0;
  virtual void releaseSavepoint(std::string_view name) = 0;
  /// Undoes the work since the savepoint and releases it.
  virtual void rollbackToSavepoint(std::string_view name) = 0;
  /// Whether a transaction is open on the session.
  virtual bool inTransaction() const = 0;

  /// The declaration of a table: its columns, key and identity.
  virtual TableInfo tableInfo(std::string_view table) = 0;
  /// The comparison operator that treats two Nulls as equal (" IS " in SQLite).
  virtual std::string_view nullSafeEquals() const = 0;
  /// The condition that a date column (quoted) holds the moment of one '?' parameter,
  /// to the second: the column compared as it is stored where the backend has a date type.
  virtual std::string sameMoment(std::string_view column) const;
};

/// The provider a connection string names, not yet open. Refuses the Jet/Access engine
/// and unknown providers with errors::ProviderNotFound.
std::unique_ptr<Provider> CreateProvider(const ConnectionString& connection);

/// Quotes an identifier for SQL ("name", with inner quotes doubled).
std::string QuoteIdentifier(std::string_view name);

}  // namespace ado
