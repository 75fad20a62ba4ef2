// A fixture for tests of how the backend plans a statement: an upgraded database, a direct
// connection to it, and the plan as text.
#pragma once

#include <cctype>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "testsupport/BrokerFixture.h"

namespace tw::test {

class PlanTest : public BrokerDatabaseTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenUpgradedDatabase());
    direct = database.open();
  }

  bool Pg() const { return GetParam() == ado::Backend::PostgreSQL; }

  /// The backend's plan of one statement, one step a line, in lower case.
  std::string Plan(const std::string& sql) {
    auto rs = ado::Recordset::Create();
    rs->Open((Pg() ? "EXPLAIN " : "EXPLAIN QUERY PLAN ") + sql, direct);
    std::string plan;
    for (; !rs->Eof(); rs->MoveNext()) plan += rs->Fields(Pg() ? 0 : 3).Value().toText() + "\n";
    rs->Close();
    for (char& c : plan) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return plan;
  }

  std::shared_ptr<ado::Connection> direct;
};

}  // namespace tw::test
