// BrokerTransaction: the broker's one transaction helper. Every request or screen that
// writes several rows opens one; a transaction begun while another is open is a
// savepoint inside it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ado {
class Connection;
}

namespace tw {

class Broker;

/// Begins a transaction on the shared connection and rolls it back on destruction unless
/// Commit() was called. Not copyable.
///
/// While the outermost one is open the broker's listener has been told
/// (TransactionNotify(true)) so that the program repaints but takes no input, and the
/// library keeps the boxes raised meanwhile. After the outermost one ends the listener
/// hears TransactionNotify(false) and the kept boxes are shown in order.
///
/// When the database ends the transaction on its own (SQLite after a full disk, an I/O
/// error or a trigger's RAISE(ROLLBACK); PostgreSQL after a failed statement outside a
/// savepoint), every later statement and request in it fails and Commit() raises: nothing
/// of it is committed.
class BrokerTransaction {
 public:
  /// Begins a transaction (a savepoint when one is open already) on the shared
  /// connection. Raises the connection's error when it cannot begin, or 3709 when there
  /// is no connection.
  explicit BrokerTransaction(Broker& broker);
  /// Rolls back unless committed, ignoring errors.
  ~BrokerTransaction();
  BrokerTransaction(const BrokerTransaction&) = delete;
  BrokerTransaction& operator=(const BrokerTransaction&) = delete;

  /// Commits (releases the savepoint, or commits the outermost transaction). When the
  /// commit fails the transaction is rolled back at once and the error is raised. Raises
  /// 3219 when the transaction has already ended. A savepoint committed while
  /// RequestFailed() holds passes the mark on to the transaction around it.
  void Commit();
  /// Rolls back now, so that a failure can be reported after the database is free again.
  /// Does nothing when the transaction has already ended.
  void Rollback();

  /// Whether a request sent while this transaction was open failed: it answered Nothing
  /// after its box (the dispatch's error box or one of its own), having undone its own
  /// work or left it half done. A save that finds this true rolls back rather than commit
  /// half of its work.
  bool RequestFailed() const { return requestFailed_; }
  /// The words of the box of the first request that failed while this transaction was open
  /// (RequestFailed), as the clerk sees them once the outermost transaction has ended; empty
  /// when none failed. What an owner records of the failure (a process's history, a log).
  const std::string& RequestFailure() const { return requestFailure_; }
  /// RequestFailure(), its box taken back from those kept for the transaction's end: for an
  /// owner that tells the failure in a box of its own (with what its work left stored), so
  /// that the clerk is told once. Empty when no request failed.
  std::string TakeRequestFailure();

  /// Makes every later statement of the transaction that waits longer than `milliseconds`
  /// for a lock another transaction holds (a row another change holds) fail with the
  /// dialect's lock time-out (Dialect::TransactionLockWaitSql), until the transaction ends;
  /// a request sent inside it that fails so raises that error instead of answering Nothing
  /// after a box, so that the owner can undo everything and try again. Nothing where a
  /// writing transaction holds the whole database from its start.
  void WaitBrieflyForLocks(int32_t milliseconds);
  /// Whether a request's lock time-out is raised to the owner of an open transaction of this
  /// thread (WaitBrieflyForLocks) rather than shown in a box.
  static bool RaisesLockWaits();

  /// Whether a broker transaction is open on this thread.
  static bool IsOpen();
  /// Marks the innermost open transaction of this thread as holding a failed request
  /// (see RequestFailed) whose box, kept as the library's `keptBox`-th, says `words`; does
  /// nothing when none is open. The broker's dispatch calls it.
  static void NoteRequestFailed(const std::string& words, size_t keptBox);

 private:
  void End() noexcept;

  Broker& broker_;
  std::shared_ptr<ado::Connection> connection_;
  int32_t level_ = 0;  // the connection's nesting level this object began
  bool active_ = false;
  bool requestFailed_ = false;
  std::string requestFailure_;
  size_t failureBox_ = 0;  // the failure's box among the library's kept boxes
  bool raisesLockWaits_ = false;
};

}  // namespace tw
