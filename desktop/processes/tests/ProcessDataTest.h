// The fixture of the process classes' tests: the program's screens on a fresh database with
// the process classes registered, rows written and read through a connection of its own.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "desktop/processes/IProcess.h"
#include "desktop/processes/ListProcesses.h"
#include "desktop/processes/tests/StandInReport.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "testsupport/ScreenTest.h"

namespace tw::test {

/// The first and last lines of a run's log at the fixture's clock (3 September 2004 17:30).
inline constexpr const char* kStart = "9/3/2004 5:30:00 PM Started\r\n";
inline constexpr const char* kFinish = "9/3/2004 5:30:00 PM Finished\r\n";

class ProcessDataTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    RegisterListProcesses();
  }
  void TearDown() override {
    StandInReport::RestoreLibraryClasses();
    ScreenTest::TearDown();
  }

  /// Inserts one citation: each column with its SQL value text.
  void InsertCitation(const std::map<std::string, std::string>& columns) {
    std::string names, values;
    for (const auto& [k, v] : columns) {
      names += (names.empty() ? "" : ", ") + k;
      values += (values.empty() ? "" : ", ") + v;
    }
    db()->Execute("insert into citation (" + names + ") values (" + values + ")");
  }
  std::shared_ptr<ado::Recordset> Rows(const std::string& sql) {
    auto rows = ado::Recordset::Create();
    rows->Open(sql, db(), ado::adOpenStatic, ado::adLockReadOnly);
    return rows;
  }
};

}  // namespace tw::test
