// The broker library's per-thread state.
#include "broker/LibraryState.h"

#include "broker/Broker.h"
#include "broker/Dialect.h"
#include "common/Error.h"
#include "platform/ado/AdoTypes.h"

namespace tw {

namespace {

// Closes and drops a connection, ignoring any error from Close so that teardown always continues;
// a null pointer is left alone.
void CloseQuietly(std::shared_ptr<ado::Connection>& connection) {
  if (!connection) return;
  try {
    connection->Close();
  } catch (...) {
    // A connection that was never opened, or is already gone, is no failure here.
  }
  // Reset even when Close threw, so the state never keeps a connection whose close failed.
  connection.reset();
}

}  // namespace

LibraryState& LibraryState::Current() {
  // Being thread_local, each thread gets its own state, built on its first call and destroyed when
  // that thread exits.
  thread_local LibraryState state;
  return state;
}

void LibraryState::Release() {
  LibraryState& state = Current();
  // Moved out first: the Broker's destructor looks at CurrentBroker and must not find
  // itself being released.
  std::shared_ptr<Broker> broker = std::move(state.CurrentBroker);
  broker.reset();
  CloseQuietly(state.SharedConnection);
  state.ShowStatus = false;
  // Only these fields are cleared; transactionDepth, boxesRaised, lastBox and lastRequestWaitEnd
  // keep their values.
  state.keptBoxes.clear();
  state.lastRequestFailure.clear();
  state.toldFailure.clear();
  state.Terms.reset();
  state.DocPaths.reset();
}

LibraryState::~LibraryState() {
  // As in Release, the Broker is destroyed while SharedConnection is still set, and only then is
  // the connection closed.
  std::shared_ptr<Broker> broker = std::move(CurrentBroker);
  broker.reset();
  CloseQuietly(SharedConnection);
}

std::shared_ptr<ado::Connection> LibraryState::RequireConnection() const {
  if (!SharedConnection) {
    throw Error(ado::errors::ConnectionClosed,
                "The connection cannot be used to perform this operation. It is either closed or "
                "invalid in this context.",
                "TarnwickDB");
  }
  // The returned pointer shares ownership, so the caller's connection stays alive even if Release
  // drops SharedConnection meanwhile.
  return SharedConnection;
}

const Dialect& SharedDialect() { return Dialect::For(*LibraryState::Current().RequireConnection()); }

std::shared_ptr<ado::Recordset> OpenShared(const std::string& sql, ado::CursorTypeEnum cursor,
                                           ado::LockTypeEnum lock) {
  std::shared_ptr<ado::Recordset> recordset = ado::Recordset::Create();
  recordset->Open(sql, LibraryState::Current().RequireConnection(), cursor, lock, -1);
  return recordset;
}

Variant CallersRecordset(const std::string& sql, ado::LockTypeEnum lock) {
  // The cursor is always dynamic; only the lock can be chosen.
  return Variant(OpenShared(sql, ado::adOpenDynamic, lock));
}

}  // namespace tw
