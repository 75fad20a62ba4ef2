// The conduit's settings as an administrator leaves them: each value missing, empty, of the
// wrong kind or too long, and what the run logs and does then.
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "conduit/ConduitConfig.h"
#include "conduit/tests/ConduitFixture.h"
#include "platform/ado/Recordset.h"
#include "platform/settings/Settings.h"

namespace tw::conduit::test {
namespace {

using ::testing::ElementsAreArray;

class ConduitConfigTest : public ConduitTest {
 protected:
  void SetUp() override {
    ConduitTest::SetUp();
    id_ = AddHandheld("Unit 7");
    AddFreeBooks();
    Handheld().setUser("Unit 7", 7);
  }

  /// The conduit's log entries of one HotSync (the HotSync Manager's start line left out).
  std::vector<std::string> RunLog() {
    std::vector<std::string> texts;
    for (const auto& t : LogTexts(HotSync()))
      if (t.rfind("HotSync started", 0) != 0) texts.push_back(t);
    return texts;
  }

  bool Stamped() {
    auto rs = ado::Recordset::Create();
    rs->Open("select LastSyncDate from handheld where UniqueID = " + std::to_string(id_), Db());
    return !rs->Fields("LastSyncDate").Value().isNull();
  }

  int32_t id_ = 0;
};

/// The values in the order they are read; every one after the broken one is also removed,
/// so that reading on would show in the log.
const std::vector<std::string> kValues = {"MSSQL_DB", "MSSQL_Driver", "MSSQL_PWD", "MSSQL_Server", "MSSQL_UID"};

TEST_P(ConduitConfigTest, EachValueMissingEmptyOfTheWrongKindOrTooLong) {
  struct Kind {
    const char* what;
    std::function<void(const std::string&)> spoil;
    const char* dbMessage;     // for MSSQL_DB
    const char* otherMessage;  // for the others, after the value's name
  };
  const std::string tooLong(128, 'x');
  const std::vector<Kind> kinds = {
      {"missing", [this](const std::string& v) { DeleteConduitValue(v); },
       "MSSQL_DB not in registry error = 2", " not in registry"},
      {"empty", [this](const std::string& v) { SetConduitValue(v, ""); }, "MSSQL_DB is empty",
       " is empty"},
      {"a number", [this](const std::string& v) { SetConduitValue(v, "dword:00000010"); },
       "MSSQL_DB not in registry error = 2", " not in registry"},
      {"128 characters", [this, &tooLong](const std::string& v) { SetConduitValue(v, tooLong); },
       "MSSQL_DB not in registry error = 234", " not in registry"},
  };
  std::vector<std::pair<std::string, std::string>> good;
  for (const auto& v : kValues) good.emplace_back(v, *MachineStore().GetValue(kDatabaseKey, v));

  for (size_t i = 0; i < kValues.size(); ++i) {
    for (const Kind& kind : kinds) {
      SCOPED_TRACE(kValues[i] + " " + kind.what);
      for (const auto& [name, value] : good) SetConduitValue(name, value);
      for (size_t later = i + 1; later < kValues.size(); ++later) DeleteConduitValue(kValues[later]);
      kind.spoil(kValues[i]);
      std::string message = i == 0 ? kind.dbMessage : kValues[i] + kind.otherMessage;
      EXPECT_THAT(RunLog(), ElementsAreArray({message, std::string("Tarnwick Conduit started without valid configuration"),
                                              std::string("TarnwickCN returned: -1")}));
      EXPECT_FALSE(Stamped());
    }
  }
}

TEST_P(ConduitConfigTest, MissingKeyIsLoggedWithItsPath) {
  MachineStore().DeleteKey(kDatabaseKey);
  EXPECT_THAT(RunLog(), ElementsAreArray({
                            "Vexlor: Could not open registry hive Software\\Quobel, Inc.\\Tarnwick\\Database, error = 2",
                            "Tarnwick Conduit started without valid configuration",
                            "TarnwickCN returned: -1",
                        }));
  EXPECT_FALSE(Stamped());
}

TEST_P(ConduitConfigTest, AStoreThatCannotBeReadIsAKeyThatCannotBeOpened) {
  // A folder where the settings file belongs: no settings file, said by name in the log.
  const std::filesystem::path unreadable = temp / "unreadable.ini";
  std::filesystem::create_directories(unreadable);
  const std::string settings = std::getenv("TARNWICK_MACHINE_SETTINGS");
  ::setenv("TARNWICK_MACHINE_SETTINGS", unreadable.c_str(), 1);
  auto log = RunLog();
  ::setenv("TARNWICK_MACHINE_SETTINGS", settings.c_str(), 1);
  EXPECT_THAT(log, ElementsAreArray(std::vector<std::string>{
                       "\"" + unreadable.string() + "\" is not a settings file: it is a folder, not a file",
                       "Vexlor: Could not open registry hive Software\\Quobel, Inc.\\Tarnwick\\Database, error = 2",
                       "Tarnwick Conduit started without valid configuration",
                       "TarnwickCN returned: -1",
                   }));
  EXPECT_FALSE(Stamped());
}

TEST_P(ConduitConfigTest, ValuesOfAHundredAndTwentySevenCharactersAreRead) {
  // The password is the one value both drivers here let through unchecked (the test
  // server trusts its local users).
  const std::string longest(kMaxValueLength, 'p');
  SetConduitValue("MSSQL_PWD", longest);
  DeleteConduitValue("Debug");
  auto log = RunLog();
  ASSERT_EQ(log.size(), 2u) << ::testing::PrintToString(log);
  EXPECT_THAT(log[0], ::testing::HasSubstr(";PWD=****; option=128"));
  EXPECT_EQ(log[1], "OK Tarnwick");
  EXPECT_TRUE(Stamped());
}

TARNWICK_CONDUIT_BACKENDS(ConduitConfigTest);

}  // namespace
}  // namespace tw::conduit::test
