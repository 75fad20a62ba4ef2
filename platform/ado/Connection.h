// Connection: one open database session, chosen by the Provider of the connection
// string (SQLite by default).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/Variant.h"
#include "platform/ado/AdoTypes.h"

namespace ado {

class Provider;
class LockWaitWatcher;
struct ColumnInfo;

/// One entry of a connection's error list.
struct ErrorItem {
  int32_t Number = 0;
  std::string Description;
  std::string Source;
  std::string SQLState;
  int32_t NativeError = 0;
};

/// A database connection. Created through Create() and shared: recordsets keep their
/// connection alive while they are in use.
///
/// Failures raise tw::Error with the layer's numbers (AdoTypes.h) or, for errors the
/// database reports, errors::ProviderError with the database's own message; the same
/// error is also put in Errors().
class Connection : public tw::Object, public std::enable_shared_from_this<Connection> {
 public:
  static std::shared_ptr<Connection> Create();
  ~Connection() override;
  std::string TypeName() const override { return "Connection"; }

  /// Seconds a statement may wait (for a lock, or on the server) before it fails.
  int32_t CommandTimeout = 30;
  /// Seconds a statement may wait for another session's lock (another program writing the
  /// database) when that is less than CommandTimeout; 0: CommandTimeout. A wait that runs
  /// out fails with LockWaitRanOutWords (Provider.h), having written nothing.
  int32_t LockTimeout = 0;
  /// adUseServer or adUseClient; every recordset of this layer is client-side.
  int32_t CursorLocation = adUseServer;

  /// Opens the database named by the connection string:
  /// "Provider=SQLite;Data Source=FILE" (the default provider; the file is created when
  /// missing) or "Provider=PostgreSQL;Host=..;Port=..;Database=..;User ID=..;Password=..".
  /// A provider naming the Jet/Access engine is refused with a clear message. An SQLite
  /// file whose folder does not exist raises CannotOpenFile (3024); one that cannot be
  /// read or written, or is no database, raises ProviderError naming the file. "Mode=Read"
  /// opens an SQLite file read-only: nothing is made or changed in it.
  void Open(std::string_view connectionString, std::string_view userId = {},
            std::string_view password = {}, int32_t options = -1);
  /// Closes the session; closing a closed connection does nothing.
  void Close();
  /// adStateOpen or adStateClosed.
  int32_t State() const;
  const std::string& ConnectionString() const { return connectionString_; }
  Backend backend() const;

  /// Runs a statement that returns no rows; answers the number of rows it affected.
  /// A statement holding a NUL character is refused (InvalidArgument).
  int64_t Execute(std::string_view sql, int32_t options = -1);

  /// Begins a transaction and answers its nesting level; a level beyond 1 is a
  /// savepoint inside the open transaction.
  int32_t BeginTrans();
  /// Commits the innermost level (releases its savepoint, or commits at level 1).
  /// Raises, keeping the level, when the database has already ended the transaction.
  void CommitTrans();
  /// Rolls the innermost level back. When the database has already ended the
  /// transaction the level is only counted down; at level 0 the connection is usable again.
  void RollbackTrans();
  /// 0 when no transaction is open.
  int32_t TransactionLevel() const { return transactionLevel_; }
  /// Whether the database has ended the open transaction on its own: SQLite rolls the
  /// whole transaction back after some failures (a full disk, an I/O error, a trigger's
  /// RAISE(ROLLBACK)). The levels stay as they were, and every statement, new level and
  /// commit is refused with a ProviderError until the levels are rolled back to 0, so
  /// that nothing meant for the transaction is committed on its own.
  bool TransactionBroken() const { return broken_; }

  /// Who is told while a statement of this connection waits for another session's lock
  /// (LockWaitWatcher in Provider.h); kept across Close and Open. Both backends tell it (on
  /// PostgreSQL, of a wait for a lock the server reports, not of a statement that computes).
  void SetLockWaitWatcher(std::shared_ptr<LockWaitWatcher> watcher);

  /// Registers names in their proper spelling: tables, columns and the aliases queries
  /// use. A result column's name, base table or base column name that equals one of
  /// them without regard to case is shown in that spelling. PostgreSQL folds unquoted
  /// names to lower case ("uniqueid" for UniqueID); this gives them back their case.
  /// Replaces the names registered before.
  void SetCanonicalNames(std::vector<std::string> names);

  /// The errors of the last failed operation.
  const std::vector<ErrorItem>& Errors() const { return errors_; }
  void ClearErrors() { errors_.clear(); }

  /// The provider behind an open connection (for Recordset and the broker's dialect);
  /// raises ConnectionClosed when the connection is not open, and refuses like Execute
  /// while the transaction is broken.
  Provider& provider();

 private:
  Connection();
  // Records the exception being handled in Errors() and raises it again (as tw::Error).
  [[noreturn]] void Fail(const std::exception& e);
  // The open provider with the current CommandTimeout applied.
  Provider& ready();
  // ready(), refusing any work while the transaction is broken.
  Provider& usable();
  // Marks the transaction broken when the database no longer has one open.
  void noteTransactionEnd();
  // Gives result columns the registered spelling of their names.
  void Canonicalize(std::vector<ColumnInfo>& columns) const;

  std::unique_ptr<Provider> provider_;
  std::string connectionString_;
  int32_t transactionLevel_ = 0;
  bool broken_ = false;
  int32_t appliedTimeout_ = -1;
  int32_t appliedLockTimeout_ = -1;
  std::shared_ptr<LockWaitWatcher> watcher_;
  std::vector<ErrorItem> errors_;
  std::unordered_map<std::string, std::string> canonical_;  // lower case -> spelling
  friend class Recordset;
};

}  // namespace ado
