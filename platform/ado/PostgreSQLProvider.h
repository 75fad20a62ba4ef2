// The PostgreSQL provider: one libpq session, statements prepared once and kept, rows
// read as text into the row store, and what the catalogue tells of each result column
// (its base table and column, its declared type).
#pragma once

#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ado/Provider.h"

struct pg_conn;
struct pg_result;

namespace ado {

/// Provider for "Provider=PostgreSQL;Host=..;Port=..;Database=..;User ID=..;Password=..".
///
/// Keys: Host (or Server), Port, Database (or Initial Catalog), User ID (or UID, User),
/// Password (or PWD), SSL Mode, Connect Timeout (seconds, 15 when not given). Each value
/// reaches libpq as one value, so that no value can add an option. Without a password
/// libpq reads its password file (PGPASSFILE or ~/.pgpass, which must be 0600). A
/// failure to connect raises DatabaseError with libpq's message, never the password.
///
/// Statements run in the caller's transaction; after a failed statement inside one the
/// server refuses further work until it is rolled back (inTransaction() stays true).
///
/// A statement is sent and its answer awaited in short slices. When it is still running after
/// a moment and a watcher is set, a second session of the same server (opened with this one
/// when the watcher is set first, else then, without blocking; kept while this one is open)
/// asks whether this session waits for a lock another session holds; only such a wait is told
/// to the watcher as a wait (Waiting); a statement that reads or computes, or whose wait is not
/// known yet, is told as running on (Computing), never as a wait. While that session cannot be had (the
/// server's slots taken), the watcher hears Unsure of every statement that has run a moment, as
/// often, and may stop it the same way. A watcher that stops the wait
/// cancels the statement on the server, which undoes it: it fails with kLockWaitStopped,
/// having written nothing, and a transaction around it is refused further work until it is
/// rolled back, as after any failed statement.
class PostgreSQLProvider final : public Provider {
 public:
  PostgreSQLProvider() = default;
  ~PostgreSQLProvider() override;
  PostgreSQLProvider(const PostgreSQLProvider&) = delete;
  PostgreSQLProvider& operator=(const PostgreSQLProvider&) = delete;

  Backend backend() const override { return Backend::PostgreSQL; }
  void open(const ConnectionString& connection, int32_t timeoutSeconds) override;
  void close() override;
  bool isOpen() const override { return conn_ != nullptr; }
  /// Sets statement_timeout and lock_timeout of the session (0: none).
  void setTimeout(int32_t seconds) override;
  /// Sets lock_timeout alone (a row another session holds), statement_timeout staying the
  /// time-out: a wait for a lock that runs out ends in LockWaitRanOutWords.
  void setLockTimeout(int32_t seconds) override;
  int32_t lockWaitMilliseconds() const override;
  void setLockWaitWatcher(std::shared_ptr<LockWaitWatcher> watcher) override { watcher_ = std::move(watcher); }

  int64_t execute(std::string_view sql) override;
  bool query(std::string_view sql, std::span<const tw::Variant> params, bool cached,
             QueryResult& out) override;
  int64_t executePrepared(const std::string& sql, std::span<const tw::Variant> params) override;
  /// Answers the identity the INSERT gave the row (INSERT ... RETURNING), 0 when the
  /// table numbers no column.
  int64_t insert(const std::string& sql, std::span<const tw::Variant> params,
                 const TableInfo& table) override;

  void begin() override;
  /// Raises DatabaseError (SQLSTATE 25P02) when a statement of the transaction failed:
  /// the server has rolled it all back then.
  void commit() override;
  void rollback() override;
  void savepoint(std::string_view name) override;
  void releaseSavepoint(std::string_view name) override;
  void rollbackToSavepoint(std::string_view name) override;
  bool inTransaction() const override;

  /// The table's columns, primary key (pg_index) and identity column (an identity or
  /// serial column). An unquoted name is looked up as written and then folded to lower
  /// case, a quoted one exactly; "schema.table" names its schema.
  TableInfo tableInfo(std::string_view table) override;
  std::string_view nullSafeEquals() const override { return " IS NOT DISTINCT FROM "; }

 private:
  // A statement prepared on the server, kept under its text.
  struct Prepared {
    std::string sql;
    std::string name;
    int32_t params = 0;
  };
  // A type the catalogue described: its name, kind ('d' for a domain) and base type.
  struct TypeEntry {
    std::string name;
    char kind = 'b';
    uint32_t base = 0;
    int32_t baseTypmod = -1;
  };
  // A column of a base table, by its number.
  struct Attribute {
    std::string name;
    uint32_t type = 0;
    int32_t typmod = -1;
  };
  struct TableEntry {
    std::string name;
    std::vector<Attribute> attributes;  // index: attnum
  };
  struct Mapped;
  class WatchedWait;
  // Where the session that looks at this one's waits stands.
  enum class LookState : uint8_t { Closed, Connecting, Ready, Asked };

  [[noreturn]] void fail(const pg_result* result) const;
  void requireOpen() const;
  // Waits for every answer to what was just sent (`sent` false: nothing could be sent, and
  // nullptr is the answer), as PQexec would answer: the first failure, or else the last
  // result. The caller owns it.
  pg_result* answer(bool sent);
  // Sends a text and answers as answer().
  pg_result* exec(const std::string& sql);
  // Moves the looking session one step on without blocking: connects it, asks (when `ask`)
  // whether this session waits for another session's lock, reads its answer. Answers the
  // answer when one has come in.
  std::optional<bool> lookForLockWait(bool ask);
  // Opens the looking session, waiting for it or (`wait` false) starting it; answers false
  // when it cannot be had.
  bool openLook(bool wait);
  void closeLook();
  // Asks the server to cancel the statement this session runs, its wait for another session's
  // lock `known` as one, or not (no second session could ask).
  void cancelStatement(bool known);
  // Runs a statement without parameters; raises on failure.
  void run(const std::string& sql);
  // Sends a text of any number of statements and collects every result; raises the
  // first failure after all results are in. Answers the first result with columns
  // (when `rows` is asked for) and the rows the statements changed.
  int64_t runText(std::string_view sql, pg_result** rows);
  // Notes a result's command: after a change of the schema the caches are forgotten.
  void noteCommand(const pg_result* result);
  Prepared& prepared(std::string_view sql, std::span<const tw::Variant> params);
  // Fills the parameter texts; answers the array libpq takes.
  const char* const* bind(std::span<const tw::Variant> params);
  pg_result* runPrepared(std::string_view sql, std::span<const tw::Variant> params);
  void readRows(const pg_result* result, QueryResult& out);
  void loadTables(const std::vector<uint32_t>& oids);
  void loadTypes(std::vector<uint32_t> oids);
  Mapped mapType(uint32_t type, int32_t typmod, bool fromTable) const;
  void forgetCatalogue();
  void applyTimeout();

  pg_conn* conn_ = nullptr;
  std::shared_ptr<LockWaitWatcher> watcher_;
  // The statement being answered was cancelled because its watcher stopped its wait.
  bool stoppedWait_ = false;
  // ... while it was not known to wait for another session's lock (LockWaitWatcher::Unsure).
  bool stoppedUnsure_ = false;
  // What the statement under way is part of, as the words of its wait's end say it.
  WaitedWork work_ = WaitedWork::Save;
  // The second session that looks whether this one waits for a lock.
  pg_conn* look_ = nullptr;
  LookState lookState_ = LookState::Closed;
  int lookPolling_ = 0;
  std::optional<bool> lookAnswer_;
  // A second session that could not be had is not tried again before this.
  std::chrono::steady_clock::time_point lookRetry_{};
  int32_t timeoutSeconds_ = 0;
  int32_t lockTimeoutSeconds_ = 0;
  // A SET made inside a transaction is undone by its rollback: set it again then.
  bool timeoutSetInTransaction_ = false;

  std::list<Prepared> statements_;  // most recently used first
  std::unordered_map<std::string_view, std::list<Prepared>::iterator> statementIndex_;
  uint64_t statementNumber_ = 0;
  std::vector<std::string> paramText_;
  std::vector<const char*> paramValues_;

  std::unordered_map<uint32_t, TypeEntry> types_;
  std::unordered_map<uint32_t, TableEntry> tables_;
  std::unordered_map<std::string, TableInfo> tableInfos_;
};

}  // namespace ado
