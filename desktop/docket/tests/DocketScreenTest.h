// The docket screens' fixture: the screen fixture with the docket screens registered, today
// fixed at 2024-03-15 10:00, and rows added on the test's own connection.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "desktop/docket/DocketScreens.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "testsupport/ScreenTest.h"

namespace tw::test {

using Values = std::initializer_list<std::pair<const char*, Variant>>;

inline Variant Day(int year, int month, int day) { return Variant::Date(DateSerial(year, month, day)); }

class DocketScreenTest : public ScreenTest {
 protected:
  DocketScreenTest() { AddDocketScreens(screens); }

  void SetUp() override {
    ScreenTest::SetUp();
    Clock::Set(DateSerial(2024, 3, 15) + TimeSerial(10, 0, 0));
  }
  void TearDown() override {
    Clock::Set(std::nullopt);
    ScreenTest::TearDown();
  }

  /// Adds a row and answers its identity column's value (0 without one).
  template <class Columns = Values>
  int32_t Add(const std::string& table, const Columns& values, const char* identity = nullptr) {
    auto rs = ado::Recordset::Create();
    rs->Open("SELECT * FROM " + table + " WHERE 1 = 0", db(), ado::adOpenDynamic, ado::adLockOptimistic);
    rs->AddNew();
    for (const auto& [column, value] : values) rs->Fields(column).setValue(value);
    rs->Update();
    return identity ? rs->Fields(identity).Value().toLong() : 0;
  }
};

}  // namespace tw::test
