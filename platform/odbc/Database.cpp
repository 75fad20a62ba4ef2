// The conduit's ODBC connection.
#include "platform/odbc/Database.h"

#include <sqlext.h>
#include <sys/stat.h>

#include <chrono>

#include "platform/odbc/DatabaseException.h"
#include "platform/odbc/Environment.h"
#include "platform/odbc/Statement.h"

namespace tw::odbc {

namespace {

// SQLite's own number for a database moved under its connection.
constexpr int32_t kDatabaseMoved = 1032;  // SQLITE_READONLY_DBMOVED
// SQLite's number for a lock another connection holds past the wait.
constexpr int32_t kSQLiteBusy = 5;  // SQLITE_BUSY

std::string InfoText(SQLHDBC hdbc, SQLUSMALLINT what) {
  SQLCHAR buf[256] = {0};
  SQLSMALLINT len = 0;
  if (!SQL_SUCCEEDED(SQLGetInfo(hdbc, what, buf, sizeof buf, &len))) return {};
  return reinterpret_cast<char*>(buf);
}

}  // namespace

Database::Database() : env_(Environment::Shared()) {}

Database::~Database() { Close(); }

void Database::Open(const std::string& connect) {
  Close();
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_DBC, env_->handle(), &hdbc_);
  DatabaseException::Check(rc, SQL_HANDLE_ENV, env_->handle(), "SQLAllocHandle");
  std::vector<SQLCHAR> in(connect.begin(), connect.end());
  in.push_back(0);
  SQLCHAR out[1024];
  SQLSMALLINT outLen = 0;
  rc = SQLDriverConnect(hdbc_, nullptr, in.data(), SQL_NTS, out, sizeof out, &outLen, SQL_DRIVER_NOPROMPT);
  if (!SQL_SUCCEEDED(rc)) {
    auto e = DatabaseException::FromHandle(rc, SQL_HANDLE_DBC, hdbc_, "SQLDriverConnect");
    SQLFreeHandle(SQL_HANDLE_DBC, hdbc_);
    hdbc_ = SQL_NULL_HDBC;
    throw e;
  }
  connected_ = true;
  dbmsName_ = InfoText(hdbc_, SQL_DBMS_NAME);
  std::string q = InfoText(hdbc_, SQL_IDENTIFIER_QUOTE_CHAR);
  if (!q.empty() && q != " ") quote_ = q;
  if (IsSQLite()) {
    try {
      // The desktop program may be writing the same file: wait for it instead of failing
      // at once, and let readers and the writer work side by side.
      ExecuteSQL("PRAGMA busy_timeout = " + std::to_string(kSQLiteBusyTimeoutMs));
      ExecuteSQL("PRAGMA journal_mode = WAL");
      // Savepoints keep their journal in memory, not in a temporary file per statement.
      ExecuteSQL("PRAGMA temp_store = MEMORY");
      LearnHeldFiles();
    } catch (...) {
      Close();
      throw;
    }
  }
}

void Database::Close() noexcept {
  if (hdbc_ == SQL_NULL_HDBC) return;
  if (connected_) {
    if (inTransaction_) SQLEndTran(SQL_HANDLE_DBC, hdbc_, SQL_ROLLBACK);
    SQLDisconnect(hdbc_);
  }
  SQLFreeHandle(SQL_HANDLE_DBC, hdbc_);
  hdbc_ = SQL_NULL_HDBC;
  connected_ = false;
  inTransaction_ = false;
  dbmsName_.clear();
  held_.reset();
}

bool Database::IsSQLite() const { return dbmsName_.rfind("SQLite", 0) == 0; }

std::string Database::LockRowsClause(const std::string& table) const {
  return dbmsName_.rfind("PostgreSQL", 0) == 0 ? " for update of " + table : std::string();
}

std::string Database::TransactionLockStatement(int64_t key) const {
  // Released by the server at commit or rollback: nothing can leave it held.
  return dbmsName_.rfind("PostgreSQL", 0) == 0 ? "select pg_advisory_xact_lock(" + std::to_string(key) + ")"
                                               : std::string();
}

int64_t Database::ExecuteSQL(const std::string& sql) {
  Statement st(*this);
  return st.ExecuteDirect(sql);
}

int64_t Database::Execute(const std::string& sql, const std::vector<Value>& params) {
  Statement st(*this);
  st.Prepare(sql);
  return st.Execute(params);
}

void Database::LearnHeldFiles() {
  // The file by the full name the driver's SQLite opened it by, just now: the file under that
  // name is the one it holds.
  Statement list(*this);
  list.ExecuteDirect("PRAGMA database_list");
  std::string file;
  while (list.Fetch())
    if (list.GetValue(1, SQL_VARCHAR).toText() == "main") file = list.GetValue(2, SQL_VARCHAR).toText();
  if (file.empty()) return;  // a database in memory
  held_.emplace(file);
  held_->Learn(true);
}

void Database::RefuseIfMoved(const char* what) {
  if (!held_) return;
  held_->Learn(true);  // side files the driver opened since
  if (std::string words = held_->Moved(); !words.empty())
    throw DatabaseException(SQL_ERROR, "HY000", kDatabaseMoved, std::move(words), what);
}

Database::Movement Database::LookForMovement() {
  Movement seen;
  try {
    Statement version(*this);
    version.ExecuteDirect("PRAGMA data_version");
    if (version.Fetch()) seen.dataVersion = version.GetValue(0, SQL_INTEGER).toInt();
  } catch (const DatabaseException&) {
  }
  // A look at the -wal's name, never an open: SQLite alone opens the database's files.
  struct stat wal {};
  if (held_ && ::stat((held_->database() + "-wal").c_str(), &wal) == 0) {
    seen.walSize = static_cast<int64_t>(wal.st_size);
    seen.walChanged = static_cast<int64_t>(wal.st_mtim.tv_sec) * 1000000000 + wal.st_mtim.tv_nsec;
  }
  return seen;
}

void Database::WaitForTurn(const std::function<void()>& attempt, const char* what) {
  if (!IsSQLite() || waitingForTurn_) {
    attempt();
    return;
  }
  // Another program's long work (a HotSync's import, a Mark, a posting) holds the write lock
  // in one transaction for as long as it takes: it is waited for while it commits or writes
  // into the -wal, and refused only when it stands still for the whole bound.
  using Clock = std::chrono::steady_clock;
  // The statements the attempt and the look run are tried once each: this loop is the wait.
  struct Turn {
    bool& flag;
    explicit Turn(bool& f) : flag(f) { flag = true; }
    ~Turn() { flag = false; }
  } turn(waitingForTurn_);
  Movement last;
  Clock::time_point lastMoved = Clock::now();
  bool looked = false;
  for (;;) {
    try {
      attempt();
      return;
    } catch (const DatabaseException& e) {
      if ((e.nativeError() & 0xFF) != kSQLiteBusy) throw;
      const Movement now = LookForMovement();
      if (!looked || !(now == last)) {
        last = now;
        if (looked) lastMoved = Clock::now();
        looked = true;
      }
      if (Clock::now() - lastMoved >= std::chrono::seconds(kSQLiteLockWaitSeconds))
        throw DatabaseException(e.returnCode(), e.sqlState(), e.nativeError(),
                                "Another program kept the database busy for longer than " +
                                    std::to_string(kSQLiteLockWaitSeconds) +
                                    " seconds; nothing was written. Try again when it has finished (" +
                                    e.description() + ")",
                                what);
    }
  }
}

void Database::BeginTrans() {
  if (!IsOpen()) throw DatabaseException(SQL_ERROR, "08003", 0, "The database is not open", "BeginTrans");
  RefuseIfMoved("BeginTrans");
  if (IsSQLite()) {
    // The driver's own transactions begin deferred: one that reads first can never write once
    // another program has committed since its read. This one takes the write lock before its
    // first read, waiting for another program's change to end; the driver stays in auto-commit.
    WaitForTurn([this] { ExecuteSQL("BEGIN IMMEDIATE"); }, "BeginTrans");
    inTransaction_ = true;
    return;
  }
  SQLRETURN rc = SQLSetConnectAttr(hdbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
  DatabaseException::Check(rc, SQL_HANDLE_DBC, hdbc_, "BeginTrans");
  inTransaction_ = true;
}

void Database::CommitTrans() {
  if (inTransaction_) {
    try {
      RefuseIfMoved("CommitTrans");
    } catch (const DatabaseException&) {
      // What the HotSync wrote would be in a file no program reads again.
      try {
        EndTransaction(SQL_ROLLBACK, "CommitTrans");
      } catch (const DatabaseException&) {
      }
      throw;
    }
  }
  EndTransaction(SQL_COMMIT, "CommitTrans");
}

void Database::Rollback() { EndTransaction(SQL_ROLLBACK, "Rollback"); }

void Database::EndTransaction(SQLSMALLINT completion, const char* what) {
  if (!inTransaction_) throw DatabaseException(SQL_ERROR, "25000", 0, "No transaction is open", what);
  if (IsSQLite()) {
    // The transaction BeginTrans began itself, ended by a statement run inside it (so that
    // a rollback is never refused); a commit that fails leaves nothing open.
    try {
      ExecuteSQL(completion == SQL_COMMIT ? "COMMIT" : "ROLLBACK");
    } catch (const DatabaseException&) {
      if (completion == SQL_COMMIT) {
        try {
          ExecuteSQL("ROLLBACK");
        } catch (const DatabaseException&) {
        }
      }
      inTransaction_ = false;
      throw;
    }
    inTransaction_ = false;
    return;
  }
  inTransaction_ = false;
  SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, hdbc_, completion);
  SQLRETURN back =
      SQLSetConnectAttr(hdbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  DatabaseException::Check(rc, SQL_HANDLE_DBC, hdbc_, what);
  DatabaseException::Check(back, SQL_HANDLE_DBC, hdbc_, what);
}

}  // namespace tw::odbc
