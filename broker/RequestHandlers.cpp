// The handlers behind the request codes.
#include "broker/RequestHandlers.h"

#include "broker/RequestTable.h"
#include "common/Error.h"

namespace tw {

// The table is built once, on the first call, by the lambda that initializes the function-local
// static. Every group registers through Set, so a group that registers a code with no spec raises
// during that first call.
RequestHandlers& RequestHandlers::Instance() {
  static RequestHandlers table = [] {
    RequestHandlers handlers;
    RegisterDatabaseRequests(handlers);
    RegisterSchemaUpgradeRequests(handlers);
    RegisterConfigRequests(handlers);
    RegisterCitationRequests(handlers);
    RegisterOrdinanceBookRequests(handlers);
    RegisterDetailRequests(handlers);
    RegisterChangeFlagRequests(handlers);
    RegisterDMVRequests(handlers);
    RegisterDocketRequests(handlers);
    RegisterReferenceRequests(handlers);
    return handlers;
  }();
  return table;
}

RequestHandler RequestHandlers::Set(int32_t code, RequestHandler handler) {
  // The code is checked before anything changes, so a refused code leaves the map as it was.
  if (!FindRequestSpec(code)) RaiseRuntime(err::InvalidProcedureCall, "TarnwickDB");
  // The previous handler is read before the change, so a caller can restore it by passing it back
  // to Set.
  RequestHandler previous = Find(code);
  if (handler) {
    handlers_[code] = handler;
  } else {
    handlers_.erase(code);
  }
  return previous;
}

RequestHandler RequestHandlers::Find(int32_t code) const {
  auto it = handlers_.find(code);
  return it == handlers_.end() ? nullptr : it->second;
}

}  // namespace tw
