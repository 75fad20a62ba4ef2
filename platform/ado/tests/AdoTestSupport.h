// Shared pieces of the data-access tests: a fixture with a fresh database per backend,
// and helpers to read what the database really holds.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/Error.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Provider.h"
#include "platform/ado/Recordset.h"
#include "testsupport/BackendContext.h"
#include "testsupport/TestDatabase.h"

namespace ado::test {

/// The number of the tw::Error that `action` raises; 0 when it raises none.
inline int32_t ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const tw::Error& e) {
    return e.number();
  }
  return 0;
}

/// Told while a statement waits for another session's lock; stops the wait when told to, and
/// runs `onWaiting` and `onOver` (when set) each time it is told.
struct RecordingWatcher : LockWaitWatcher {
  bool Waiting(std::chrono::milliseconds waited) override {
    ++told;
    longest = std::max(longest, waited);
    if (onWaiting) onWaiting();
    return !stop;
  }
  void Computing(std::chrono::milliseconds) override { ++computing; }
  void WaitOver() override {
    ++over;
    if (onOver) onOver();
  }
  bool stop = false;
  int told = 0, over = 0, computing = 0;
  std::chrono::milliseconds longest{0};
  std::function<void()> onWaiting, onOver;
};

/// The words a statement fails with, and its SQL state.
inline std::pair<std::string, std::string> FailureOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const DatabaseError& e) {
    return {e.description(), e.sqlState()};
  } catch (const tw::Error& e) {
    return {e.description(), "not a database error"};
  }
  return {"nothing failed", ""};
}

/// A fresh database on the backend of the test's parameter, with one open connection
/// and the backend's case-insensitive text types declared.
class AdoTest : public ::testing::TestWithParam<Backend> {
 protected:
  AdoTest() { ctx.declareTextTypes(*conn); }

  const tw::test::BackendContext& ctx = tw::test::BackendContext::Of(GetParam());
  tw::test::TestDatabase db{GetParam()};
  std::shared_ptr<Connection> conn = db.open();

  bool onPostgreSQL() const { return GetParam() == Backend::PostgreSQL; }
  /// The column declaration of an identity key.
  std::string identityKey() const { return ctx.identityKey(); }

  std::shared_ptr<Recordset> open(std::string_view sql, LockTypeEnum lock = adLockOptimistic) {
    auto rs = Recordset::Create();
    rs->Open(sql, conn, adOpenDynamic, lock);
    return rs;
  }

  /// Every row of a query as text ("NULL" for Null), read on a connection of its own,
  /// so that only what was written to the database shows.
  std::vector<std::string> stored(std::string_view sql) const {
    auto other = db.open();
    auto rs = Recordset::Create();
    rs->Open(sql, other, adOpenForwardOnly, adLockReadOnly);
    std::vector<std::string> rows;
    for (; !rs->Eof(); rs->MoveNext()) {
      std::string row;
      for (int32_t i = 0; i < rs->Fields().Count(); ++i) {
        const tw::Variant& v = rs->Fields(i).Value();
        if (i) row += "|";
        row += v.isNull() ? "NULL" : v.isDate() ? std::to_string(v.toDate()) : v.toText();
      }
      rows.push_back(row);
    }
    return rows;
  }
};

}  // namespace ado::test

/// Runs a value-parameterised suite of AdoTest over every test backend.
#define ADO_TEST_ON_EVERY_BACKEND(Suite)                                                 \
  INSTANTIATE_TEST_SUITE_P(Backends, Suite,                                             \
                           ::testing::ValuesIn(tw::test::TestDatabase::Backends()),     \
                           [](const ::testing::TestParamInfo<ado::Backend>& info) {     \
                             return tw::test::TestDatabase::Name(info.param);           \
                           })
