// The handlers behind the request codes. Each request group registers its handlers from
// a file of its own; a code without a registered handler gets the group's "Unhandled"
// box from the dispatch.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "common/Variant.h"

namespace tw {

class Broker;

/// A request's handler: gets the keys converted as the request table says and answers
/// the request's result. Errors it raises reach the dispatch's error box.
using RequestHandler = Variant (*)(Broker& broker, const std::vector<Variant>& keys);

/// The handlers by code.
class RequestHandlers {
 public:
  /// The library's table, filled by every group's registration on first use.
  static RequestHandlers& Instance();

  /// Registers `handler` for `code` and answers the handler it replaces (nullptr when
  /// none); nullptr removes the code's handler. Raises 5 for a code the request table
  /// gives no keys (markers, codes that never have a handler).
  RequestHandler Set(int32_t code, RequestHandler handler);
  /// The handler of `code`, or nullptr.
  RequestHandler Find(int32_t code) const;

 private:
  RequestHandlers() = default;
  std::map<int32_t, RequestHandler> handlers_;
};

/// Registration of the database group (DatabaseRequests.cpp).
void RegisterDatabaseRequests(RequestHandlers& handlers);

/// Registration of the schema upgrade, bkrDB_Upgrade (SchemaUpgrade.cpp). It answers True
/// once its pass has run (to its end, or to the end a failing step's box told), False when
/// the clerk stopped waiting for another program's pass (nothing was changed, no box shown),
/// and Nothing after the dispatch's box when it could not run (another program's write lock
/// waited for in vain or the wait cancelled, its own lock refused): a start or a change of
/// database must not go on as if the schema were current then.
void RegisterSchemaUpgradeRequests(RequestHandlers& handlers);

/// Registration of the configuration and allocation-group requests (ConfigRequests.cpp).
void RegisterConfigRequests(RequestHandlers& handlers);

/// Registration of the ordinance and ticket-book requests (OrdinanceBookRequests.cpp).
void RegisterOrdinanceBookRequests(RequestHandlers& handlers);

/// Registration of the transaction detail requests (DetailRequests.cpp).
void RegisterDetailRequests(RequestHandlers& handlers);

/// Registration of the handheld change flags, bkrMod_Change and bkrMod_Delete (ChangeFlagRequests.cpp).
void RegisterChangeFlagRequests(RequestHandlers& handlers);

/// Registration of the DMV response requests (DMVRequests.cpp).
void RegisterDMVRequests(RequestHandlers& handlers);

/// Registration of the docket and docket line requests (DocketRequests.cpp).
void RegisterDocketRequests(RequestHandlers& handlers);

/// Registration of the officer, plate, chalk, handheld and process requests (ReferenceRequests.cpp).
void RegisterReferenceRequests(RequestHandlers& handlers);

/// Registration of the citation requests (CitationRequests.cpp).
void RegisterCitationRequests(RequestHandlers& handlers);

}  // namespace tw
