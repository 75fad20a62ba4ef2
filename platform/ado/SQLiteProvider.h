// The SQLite provider: one sqlite3 session in WAL mode with a busy time-out, and a
// cache of prepared statements for the layer's own row writes.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/HeldDatabaseFiles.h"
#include "common/OpenDatabaseFiles.h"
#include "common/SharedDatabaseFile.h"
#include "platform/ado/Provider.h"
#include "platform/ado/SQLitePageCache.h"

struct sqlite3;
struct sqlite3_stmt;

namespace ado {

/// Provider for "Provider=SQLite;Data Source=FILE".
class SQLiteProvider final : public Provider {
 public:
  SQLiteProvider() = default;
  ~SQLiteProvider() override;
  SQLiteProvider(const SQLiteProvider&) = delete;
  SQLiteProvider& operator=(const SQLiteProvider&) = delete;

  Backend backend() const override { return Backend::SQLite; }
  /// Opens (creating when missing) the file named by Data Source. A file whose folder
  /// does not exist raises CannotOpenFile; a file that cannot be read or written, or is
  /// no database, raises DatabaseError with SQLite's words naming the file. An account
  /// that may not write the database, one of its side files or (where SQLite must make
  /// one) its folder is refused before SQLite opens anything, in words that name what
  /// refused and what the administrator must change. The side files then take the
  /// database file's group and mode, and follow it while the connection is open.
  /// "Mode=Read" opens to read only, and never makes a file beside the database that this
  /// account could not write.
  void open(const ConnectionString& connection, int32_t timeoutSeconds) override;
  /// Closes the connection. Once a name no longer names the file this connection works on
  /// (found now or at an earlier save), the close copies nothing into the database file and
  /// removes no file beside it, even as the file's last connection.
  void close() override;
  bool isOpen() const override { return db_ != nullptr; }
  void setTimeout(int32_t seconds) override;
  void setLockWait(int32_t milliseconds) override;
  void setLockTimeout(int32_t seconds) override;
  int32_t lockWaitMilliseconds() const override;
  void setLockWaitWatcher(std::shared_ptr<LockWaitWatcher> watcher) override { watcher_ = std::move(watcher); }

  int64_t execute(std::string_view sql) override;
  bool query(std::string_view sql, std::span<const tw::Variant> params, bool cached,
             QueryResult& out) override;
  int64_t executePrepared(const std::string& sql, std::span<const tw::Variant> params) override;
  int64_t insert(const std::string& sql, std::span<const tw::Variant> params,
                 const TableInfo& table) override;

  /// Begins a writing transaction. Refused (DatabaseError, SQLITE_READONLY_DBMOVED) when the
  /// database's name, or the name of its -wal or -shm, no longer names the file this connection
  /// works on (the database replaced or removed under it); every commit, an explicit one or a
  /// statement's own, is refused the same way and rolled back, so that nothing is told as saved
  /// that is not in the file under the database's name. Once refused, always refused, and
  /// nothing is checkpointed from this connection again (close()).
  void begin() override;
  void commit() override;
  void rollback() override;
  void savepoint(std::string_view name) override;
  void releaseSavepoint(std::string_view name) override;
  void rollbackToSavepoint(std::string_view name) override;
  bool inTransaction() const override;

  TableInfo tableInfo(std::string_view table) override;
  std::string_view nullSafeEquals() const override { return " IS "; }
  /// Dates are texts here, and scripts or other tools may write them in another form
  /// ("2024-01-10 00:00:00", "...00.000", a 'T' separator): compared as whole seconds.
  std::string sameMoment(std::string_view column) const override;

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
  };
  // Raises the connection's last error; a wait's end in words that say what `statement` (the
  // one that failed, when known) was part of.
  [[noreturn]] void fail(sqlite3_stmt* statement = nullptr);
  void run(const char* sql);
  // Steps a statement past its last row; raises when it fails.
  void runToEnd(sqlite3_stmt* statement);
  /// After a statement, while this connection holds the write lock: once a second has passed
  /// since the last time, writes the pages changed so far into the -wal and marks the -wal
  /// changed (markWalChanged). Another program waiting for the write lock sees a long work
  /// move on (and waits for it), where one that stands still is given up on.
  void showMovement();
  /// SQLite's progress handler: while a statement runs under this connection's write lock,
  /// marks the -wal changed once a second, so that a long statement that has written nothing
  /// yet (a read of every citation, a sort) is seen to move on as well. Never stops the
  /// statement.
  static int Progress(void* provider);
  /// Whether this connection holds the write lock and a second has passed since its movement
  /// was last shown (the lock's first look starts the second).
  bool movementDue();
  /// Gives the -wal a new time of change, its contents as they are: SQLite's own file of the
  /// -wal is cut to the length it has, through SQLite's descriptor. Only the writer changes
  /// the -wal's length, and this connection is the writer.
  void markWalChanged();
  sqlite3_stmt* cachedStatement(std::string_view sql);
  void bindAll(sqlite3_stmt* statement, std::span<const tw::Variant> params);
  void readRows(sqlite3_stmt* statement, QueryResult& out);
  // Gives SQLite this connection's own wait for another connection's lock (Busy).
  void applyBusyTimeout();
  // SQLite's busy handler: waits in short sleeps while the bound (lockWaitMilliseconds) has
  // not run out, telling the watcher between them, and gives up when it runs out or the
  // watcher stops the wait.
  static int Busy(void* provider, int count);
  // After a statement's steps: a wait that was told is over.
  void lockWaitOver();
  // Learns the files this connection writes (once, before its first statement) and has every
  // commit ask first whether their names still name them.
  void watchWrites();
  void learnHeldFiles();
  // Whether `statement` sets this connection's journal mode while its files are still the
  // ones it holds (a change of its own, not a replacement); after it runs, relearnHeldFiles.
  bool setsOwnJournalMode(sqlite3_stmt* statement);
  void relearnHeldFiles();
  bool changingJournal_ = false;  // while a statement changes its own journal mode
  // When the movement of this connection's hold of the write lock was last shown (none while
  // it holds no write lock).
  std::chrono::steady_clock::time_point movementShown_{};
  // Refuses the write about to begin when a name no longer names its file, as `look` (just
  // taken) shows the names.
  void refuseIfMoved(const tw::DatabaseNamesLook& look);
  // Once a name no longer names its file: no checkpoint from this connection again, neither
  // an automatic one nor at its close.
  void writeNothingMore();
  // SQLite's commit hook: a non-zero answer turns the commit into a rollback.
  static int BeforeCommit(void* provider);

  sqlite3* db_ = nullptr;
  // The database file as SQLite opened it, whose side files a writing transaction keeps to
  // its group and mode; empty for a look that writes nothing.
  std::string writtenFile_;
  // Its side files kept to its group and mode at every begin, a stat of each name while
  // nothing about them changed.
  std::optional<tw::DatabaseFileFollower> follower_;
  // The files of writtenFile_ this connection holds, once watched; the words of the last
  // commit refused because a name no longer names its file.
  std::optional<tw::HeldDatabaseFiles> held_;
  std::string refusedCommit_;
  // The file on this process's list of open database files while the session is open.
  tw::OpenDatabaseFileEntry openFile_;
  int timeoutMs_ = 0;
  int lockWaitMs_ = 0;
  int lockTimeoutMs_ = 0;
  std::shared_ptr<LockWaitWatcher> watcher_;
  // How the current wait for another connection's lock stands, and how the last one ended
  // (read by fail() to give a wait that ran out or was stopped its own words).
  enum class Wait { None, Waiting, Told, RanOut, Stopped };
  Wait wait_ = Wait::None;
  Wait endedWait_ = Wait::None;
  std::chrono::steady_clock::time_point waitStart_, lastBusy_;
  std::unordered_map<std::string, sqlite3_stmt*, Hash, std::equal_to<>> cache_;
  // The layouts of the tables written through this connection, by name as asked for, while
  // the schema has the version they were read at.
  std::unordered_map<std::string, TableInfo, Hash, std::equal_to<>> tableInfos_;
  int64_t tableInfoVersion_ = -1;
  int64_t schemaVersion();
  TableInfo readTableInfo(std::string_view table);
  // The entry of cache_ found last (unordered_map entries stay where they are until erased).
  std::pair<const std::string, sqlite3_stmt*>* lastCached_ = nullptr;
};

}  // namespace ado
