// The docket screens' fixture: the screen fixture with the docket screens registered, today
// fixed at 2024-03-15 10:00, and rows added on the test's own connection.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "desktop/docket/DocketScreens.h"
#include "desktop/docket/frmDKDetail.h"
#include "desktop/docket/frmDKDocket.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/printing/Printers.h"
#include "testsupport/ScreenTest.h"
#include "testsupport/TempDir.h"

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

/// The docket screens at work: both screens at hand, and every print captured as a PDF in a
/// folder of the test's own.
class DocketWorkTest : public DocketScreenTest {
 protected:
  void SetUp() override {
    DocketScreenTest::SetUp();
    ::setenv(kPrintToPdfVariable, (folder / "printed").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv(kPrintToPdfVariable);
    DocketScreenTest::TearDown();
  }
  frmDKDocket* Dockets() const { return Screen<frmDKDocket>(22); }
  frmDKDetail* Lines() const { return Screen<frmDKDetail>(23); }
  template <class W>
  W* In(QWidget* form, const char* name) const {
    return form->findChild<W*>(QLatin1String(name));
  }
  /// The first value of the first row `sql` selects ("" for none or Null).
  std::string One(const std::string& sql) {
    auto rs = ado::Recordset::Create();
    rs->Open(sql, db(), ado::adOpenStatic, ado::adLockReadOnly);
    return rs->Eof() || rs->Fields(0).Value().isNull() ? std::string() : rs->Fields(0).Value().toText();
  }
  /// The documents printed since the last call.
  size_t Printed() {
    namespace fs = std::filesystem;
    size_t count = 0;
    std::error_code ec;
    for (fs::directory_iterator it(folder / "printed", ec), end; !ec && it != end; it.increment(ec)) ++count;
    fs::remove_all(folder / "printed");
    return count;
  }

  TempDir folder;
};

}  // namespace tw::test
