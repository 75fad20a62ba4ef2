// A database failure on demand for the DMV process tests: a trigger that refuses a write
// once its condition holds, or a commit that fails, written for each backend.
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

/// Makes every commit of a transaction that inserted into `table` fail, on the connection
/// `writer` that will commit it (`db` creates the objects): a deferred foreign key on
/// SQLite, a deferred constraint trigger on PostgreSQL. The statements themselves succeed.
inline void InjectCommitFailure(ado::Connection& writer, ado::Connection& db, ado::Backend backend,
                                const std::string& table) {
  if (backend == ado::Backend::SQLite) {
    writer.Execute("PRAGMA foreign_keys=ON");
    db.Execute("create table injectedparent (id integer primary key)");
    db.Execute("create table injectedchild (parent integer references injectedparent (id) deferrable initially deferred)");
    db.Execute("create trigger injectedcommit after insert on " + table +
               " begin insert into injectedchild values (0); end");
    return;
  }
  db.Execute("create function injectedcommit() returns trigger language plpgsql as $$ begin "
             "raise exception 'Injected failure at commit'; end $$");
  db.Execute("create constraint trigger injectedcommit after insert on " + table +
             " deferrable initially deferred for each row execute function injectedcommit()");
}

}  // namespace tw::test
