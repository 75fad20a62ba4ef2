// Connection: opening a provider, running statements, transaction levels and the
// error list.
#include "platform/ado/Connection.h"

#include "common/Error.h"
#include "platform/ado/AdoError.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/Names.h"
#include "platform/ado/Provider.h"

namespace ado {
namespace {
// Used as the Source of every error this file raises and of any non-tw exception wrapped in Fail.
constexpr const char* kSource = "ADODB.Connection";

// BeginTrans names the new level and Commit/Rollback name the current one, so they match. Opening
// level 2 makes "tw2", which level 2's commit releases.
std::string SavepointName(int32_t level) { return "tw" + std::to_string(level); }

constexpr const char* kBroken =
    "The database has rolled the transaction back after an error: nothing of it is saved, and no "
    "statement can run in it until it is rolled back.";
}  // namespace

// The constructor is private, so std::make_shared cannot reach it.
std::shared_ptr<Connection> Connection::Create() { return std::shared_ptr<Connection>(new Connection()); }

Connection::Connection() = default;

// Exceptions are swallowed because one escaping a destructor would terminate the program.
Connection::~Connection() {
  try {
    Close();
  } catch (...) {
  }
}

// The error list is replaced by this single item. A tw::Error is rethrown as the same object; any
// other exception becomes ProviderError with its what() text.
void Connection::Fail(const std::exception& e) {
  ErrorItem item;
  if (auto database = dynamic_cast<const DatabaseError*>(&e)) {
    item.NativeError = database->nativeError();
    item.SQLState = database->sqlState();
  }
  if (auto error = dynamic_cast<const tw::Error*>(&e)) {
    item.Number = error->number();
    item.Description = error->description();
    item.Source = error->source();
  } else {
    item.Number = errors::ProviderError;
    item.Description = e.what();
    item.Source = kSource;
  }
  errors_.assign(1, item);
  // A failed statement may have ended the transaction (SQLite rolls back on some errors).
  noteTransactionEnd();
  if (dynamic_cast<const tw::Error*>(&e)) throw;
  throw tw::Error(item.Number, item.Description, item.Source);
}

Provider& Connection::ready() {
  // The timeouts are pushed only when they differ from the last applied values. Raising
  // CommandTimeout from 30 to 60 after Open sends 60 once, on the next call.
  if (!provider_ || !provider_->isOpen()) Raise(errors::ConnectionClosed, kSource);
  if (appliedTimeout_ != CommandTimeout) {
    provider_->setTimeout(CommandTimeout);
    appliedTimeout_ = CommandTimeout;
  }
  if (appliedLockTimeout_ != LockTimeout) {
    provider_->setLockTimeout(LockTimeout);
    appliedLockTimeout_ = LockTimeout;
  }
  return *provider_;
}

// CommitTrans and RollbackTrans use ready() instead, so they can still act while the transaction
// is broken.
Provider& Connection::usable() {
  Provider& p = ready();
  if (broken_) Raise(errors::ProviderError, kSource, kBroken);
  return p;
}

void Connection::noteTransactionEnd() {
  // The levels stay: the statements that follow belong to the transaction, and running
  // them on their own would commit each of them.
  if (transactionLevel_ > 0 && provider_ && provider_->isOpen() && !provider_->inTransaction()) broken_ = true;
}

Provider& Connection::provider() { return usable(); }

void Connection::Open(std::string_view connectionString, std::string_view userId,
                      std::string_view password, int32_t) {
  // The string is stored before parsing, so ConnectionString() shows it even when opening fails.
  if (State() == adStateOpen) Raise(errors::ObjectOpen, kSource);
  connectionString_ = std::string(connectionString);
  try {
    ado::ConnectionString parsed = ado::ConnectionString::Parse(connectionString);
    // A user or password passed here overrides the one in the string.
    if (!userId.empty()) parsed.Set("User ID", userId);
    if (!password.empty()) parsed.Set("Password", password);
    std::unique_ptr<Provider> provider = CreateProvider(parsed);
    // Set first: the open's own statements may wait for another program's lock too.
    provider->setLockTimeout(LockTimeout);
    provider->setLockWaitWatcher(watcher_);
    provider->open(parsed, CommandTimeout);
    // The provider is kept only after open succeeds, so a failed Open leaves the connection
    // closed. The options argument is unused.
    provider_ = std::move(provider);
    appliedTimeout_ = CommandTimeout;
    appliedLockTimeout_ = LockTimeout;
    transactionLevel_ = 0;
    broken_ = false;
  } catch (const std::exception& e) {
    Fail(e);
  }
}

void Connection::SetLockWaitWatcher(std::shared_ptr<LockWaitWatcher> watcher) {
  // The watcher is held by the connection so that a provider made by a later Open receives it too.
  watcher_ = std::move(watcher);
  if (provider_) provider_->setLockWaitWatcher(watcher_);
}

void Connection::Close() {
  // Closing resets the levels and the broken mark without committing anything.
  if (provider_) provider_->close();
  provider_.reset();
  transactionLevel_ = 0;
  broken_ = false;
}

int32_t Connection::State() const { return provider_ && provider_->isOpen() ? adStateOpen : adStateClosed; }

// Reports SQLite while closed.
Backend Connection::backend() const { return provider_ ? provider_->backend() : Backend::SQLite; }

int64_t Connection::Execute(std::string_view sql, int32_t) {
  try {
    // The NUL check runs inside the try, so its error is also recorded in Errors().
    RefuseNul(sql, kSource);
    const int64_t changed = usable().execute(sql);
    noteTransactionEnd();  // a COMMIT or ROLLBACK of the caller's own
    return changed;
  } catch (const std::exception& e) {
    Fail(e);
  }
}

int32_t Connection::BeginTrans() {
  try {
    Provider& p = usable();
    // The level is counted up only after begin or savepoint succeeds, so a failure leaves it
    // unchanged.
    if (transactionLevel_ == 0) p.begin();
    else p.savepoint(SavepointName(transactionLevel_ + 1));
    return ++transactionLevel_;
  } catch (const std::exception& e) {
    Fail(e);
  }
}

void Connection::CommitTrans() {
  try {
    // Uses ready(), not usable(), so a broken transaction gets its own message. The level is kept
    // on every failure.
    Provider& p = ready();
    if (transactionLevel_ == 0) Raise(errors::IllegalOperation, kSource, "No transaction is open.");
    if (broken_ || !p.inTransaction()) {
      broken_ = true;
      Raise(errors::ProviderError, kSource,
            "The transaction cannot be committed: the database has already rolled it back.");
    }
    // The level is counted down only after the commit or release succeeds.
    if (transactionLevel_ == 1) p.commit();
    else p.releaseSavepoint(SavepointName(transactionLevel_));
    --transactionLevel_;
  } catch (const std::exception& e) {
    Fail(e);
  }
}

void Connection::RollbackTrans() {
  try {
    Provider& p = ready();
    if (transactionLevel_ == 0) Raise(errors::IllegalOperation, kSource, "No transaction is open.");
    if (broken_ || !p.inTransaction()) {
      // The database rolled everything back already (after some failures it does): each
      // owner's rollback counts its own level down, and the outermost one ends it.
      --transactionLevel_;
      broken_ = transactionLevel_ > 0;
      return;
    }
    if (transactionLevel_ == 1) p.rollback();
    else p.rollbackToSavepoint(SavepointName(transactionLevel_));
    --transactionLevel_;
  } catch (const std::exception& e) {
    Fail(e);
  }
}

void Connection::SetCanonicalNames(std::vector<std::string> names) {
  canonical_.clear();
  for (auto& name : names) {
    std::string key = FoldedName(name);
    // Names folding to the same key keep the last spelling given.
    canonical_.insert_or_assign(std::move(key), std::move(name));
  }
}

void Connection::Canonicalize(std::vector<ColumnInfo>& columns) const {
  if (canonical_.empty()) return;
  auto spelling = [&](const std::string& name) -> const std::string* {
    if (name.empty()) return nullptr;
    auto it = canonical_.find(FoldedName(name));
    // Returns null for an empty name, an unregistered name, or one already spelled right, so only
    // real changes are written.
    return it == canonical_.end() || it->second == name ? nullptr : &it->second;
  };
  for (ColumnInfo& column : columns) {
    if (const std::string* s = spelling(column.name)) column.name = *s;
    // The base table and base column spellings go into canonicalTable and canonicalColumn, leaving
    // baseTable and baseColumn as the database gave them.
    if (const std::string* s = spelling(column.baseTable)) column.canonicalTable = *s;
    if (const std::string* s = spelling(column.baseColumn)) column.canonicalColumn = *s;
  }
}

}  // namespace ado
