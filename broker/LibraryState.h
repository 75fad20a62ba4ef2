// The broker library's state, one set per thread that uses the library: the shared
// connection, the ShowStatus flag, the current Broker and the broker's transaction.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/Variant.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"

namespace tw {

class Broker;
class clsDocPath;
class clsVernacular;

/// A message box held back until the broker's outermost transaction has ended.
struct KeptBox {
  std::string prompt;
  int32_t style = 0;
  std::string title;
  /// Taken back by the owner of the work whose failure it tells, who tells it in its own box.
  bool withdrawn = false;
};

/// What the library keeps for the thread. The desktop program uses the library from its
/// one user-interface thread, so in practice this is the program's one set.
class LibraryState {
 public:
  /// The calling thread's state, created on first use.
  static LibraryState& Current();
  /// Releases the calling thread's state as the end of the thread does: the current
  /// Broker is dropped, the shared connection closed and dropped, ShowStatus reset, the
  /// copies of the terms and document paths dropped (the next use reads them again).
  static void Release();

  ~LibraryState();

  /// The connection every handler uses; null until the first bkrDB_Open.
  std::shared_ptr<ado::Connection> SharedConnection;
  /// False until a Broker is created; nothing in the library acts on it.
  bool ShowStatus = false;
  /// The Broker created last; it keeps that Broker alive until the state is released.
  std::shared_ptr<Broker> CurrentBroker;
  /// How many BrokerTransaction objects are open (the outermost is 1).
  int32_t transactionDepth = 0;
  /// Boxes raised while a transaction was open, shown in order after it ends.
  std::vector<KeptBox> keptBoxes;
  /// How many boxes the library has raised (shown or kept), and the words of the last of them.
  int64_t boxesRaised = 0;
  std::string lastBox;
  /// The words of the box with which the request sent last failed; empty when it did not fail
  /// or answered Nothing without a box.
  std::string lastRequestFailure;
  /// Whether the request sent last answered Nothing because its wait for another program
  /// ended: 0 it did not, 1 the clerk stopped it, 2 it ran out (RequestWaitEnd).
  int32_t lastRequestWaitEnd = 0;
  /// The words of the request's failure told in its own box and raised to its owner last
  /// (RaiseRequestFailure), until an owner's box of them is left out (AlreadyTold).
  std::string toldFailure;
  /// The agency's terms (list 100), read on the first Broker::Vernacular; null until then.
  std::shared_ptr<clsVernacular> Terms;
  /// The document template paths (list 116), read on the first Broker::DocPath; null until then.
  std::shared_ptr<clsDocPath> DocPaths;

  /// SharedConnection, or error 3709 when there is none: a request that needs the
  /// database before any bkrDB_Open fails like one on a closed connection.
  std::shared_ptr<ado::Connection> RequireConnection() const;
};

class Dialect;
/// The SQL dialect of the shared connection's database; raises 3709 without a connection.
const Dialect& SharedDialect();

/// A new recordset opened on the shared connection: dynamic and optimistic, as requests
/// hand them to their callers, unless told otherwise. Raises 3709 without a connection.
std::shared_ptr<ado::Recordset> OpenShared(const std::string& sql, ado::CursorTypeEnum cursor = ado::adOpenDynamic,
                                           ado::LockTypeEnum lock = ado::adLockOptimistic);

/// A recordset handed to a request's caller, who may edit and update it in place:
/// OpenShared's dynamic recordset with `lock`, as the request's answer.
Variant CallersRecordset(const std::string& sql, ado::LockTypeEnum lock = ado::adLockOptimistic);

}  // namespace tw
