// A database failure on demand for the DMV process tests: a trigger that refuses a write
// once its condition holds, written for each backend.
#pragma once

#include <memory>
#include <string>

#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"

namespace tw::test {

/// Makes `table` refuse an `event` ("insert" or "update") with "Injected failure" while
/// `condition` (an SQL condition that may name NEW) holds.
inline void InjectFailure(ado::Connection& db, ado::Backend backend, const std::string& table,
                          const std::string& event, const std::string& condition) {
  if (backend == ado::Backend::SQLite) {
    db.Execute("create trigger injected before " + event + " on " + table + " when " + condition +
               " begin select raise(abort, 'Injected failure'); end");
    return;
  }
  db.Execute("create function injected() returns trigger language plpgsql as $$ begin if " + condition +
             " then raise exception 'Injected failure'; end if; return new; end $$");
  db.Execute("create trigger injected before " + event + " on " + table +
             " for each row execute function injected()");
}

}  // namespace tw::test
