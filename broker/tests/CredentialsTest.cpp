// The login check on databases of each backend: officers' badges and passwords, the built-in
// administrator of a database without any officer row, and its word kept in a setting.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "broker/LibraryState.h"
#include "common/Requests.h"
#include "platform/ado/Connection.h"
#include "platform/settings/Settings.h"
#include "testsupport/BrokerFixture.h"

namespace tw {
namespace {

// Settings path under which MachineStore keeps AdminPassword. The administrator tests write and
// delete that value there.
constexpr const char* kAdminKey = "Software\\Quobel, Inc.\\Tarnwick\\Database";

// What one TestCredentials call gave back.
struct Outcome {
  // TestCredentials' return value.
  bool valid;
  std::string errMsg;
  // Written only on success; Check seeds it with -99 so an untouched value shows.
  int32_t level;
};

// An upgraded database without officers; the settings stores point into the test's
// temporary folder.
class CredentialsTest : public test::BrokerDatabaseTest {
 protected:
  // Saves each variable in kVariables, then unsets it, then points TARNWICK_CONFIG_DIR at a config
  // folder under the test's temporary directory. The destructor puts the saved values back and
  // unsets those that were absent.
  CredentialsTest() {
    for (size_t i = 0; i < std::size(kVariables); ++i) {
      if (const char* value = std::getenv(kVariables[i])) saved_[i] = value;
      ::unsetenv(kVariables[i]);
    }
    ::setenv("TARNWICK_CONFIG_DIR", (temp / "config").c_str(), 1);
  }
  ~CredentialsTest() override {
    for (size_t i = 0; i < std::size(kVariables); ++i) {
      if (saved_[i]) {
        ::setenv(kVariables[i], saved_[i]->c_str(), 1);
      } else {
        ::unsetenv(kVariables[i]);
      }
    }
  }

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenUpgradedDatabase());
    direct = database.open();
    // Every officer is removed so each test starts from the empty table that opens the built-in
    // administrator login.
    direct->Execute("DELETE FROM officer");
  }

  /// Adds an officer; texts are SQL literals ("NULL" for none).
  void Officer(const std::string& badge, const std::string& password, const std::string& level,
               const std::string& deleted) {
    // Arguments are joined into the statement as they stand, so callers pass quoted literals such
    // as "'12'", or NULL.
    direct->Execute("INSERT INTO officer (Badge, Password, UserLevel, DeletedRecord) VALUES (" + badge + ", " +
                    password + ", " + level + ", " + deleted + ")");
  }

  /// One check with ErrMsg and UserLevel holding markers, so that untouched ones show.
  Outcome Check(std::string user, std::string password) {
    // database and provider are passed by reference but are not checked by any test.
    std::string database = "anything", provider = "at all";
    Outcome outcome{false, "untouched", -99};
    outcome.valid = broker->TestCredentials(user, password, database, provider, outcome.errMsg, outcome.level);
    return outcome;
  }

  std::shared_ptr<ado::Connection> direct;

 private:
  // saved_[i] holds kVariables[i]'s value from before the test, or nullopt when it was unset, so
  // both arrays must keep the same length.
  static constexpr const char* kVariables[] = {"TARNWICK_CONFIG_DIR", "TARNWICK_MACHINE_SETTINGS"};
  std::optional<std::string> saved_[2];
};

// For each case the officer table is emptied and refilled, then one check is made. Badges compare
// ignoring case and trailing blanks, and passwords ignoring case. A deleted officer cannot log in
// yet still closes the built-in administrator. NULL DeletedRecord counts as live, and a missing,
// empty or blank stored password never matches. A refusal sets "Invalid Credentials" and leaves
// the level marker.
TEST_P(CredentialsTest, UsersAreCheckedAgainstTheLiveOfficers) {
  struct OfficerRow {
    std::string badge, password, level, deleted;
  };
  struct Case {
    const char* name;
    std::vector<OfficerRow> officers;
    std::string user, password;
    bool valid;
    int32_t level;  // when valid
  };
  const std::vector<OfficerRow> staff = {{"'12'", "'secret'", "3", "0"}, {"'7'", "'gone'", "2", "1"}};
  const Case cases[] = {
      {"built-in administrator on an empty table, any case", {}, "admin", "quilmert", true, 4},
      {"built-in administrator with another word", {}, "ADMIN", "QUILMERT2", false, 0},
      {"built-in administrator while officers exist", staff, "ADMIN", "QUILMERT", false, 0},
      {"officers marked deleted keep the built-in login closed", {{"'7'", "'gone'", "2", "1"}}, "ADMIN",
       "QUILMERT", false, 0},
      {"... and still cannot log in themselves", {{"'7'", "'gone'", "2", "1"}}, "7", "gone", false, 0},
      {"badge with a trailing blank, password in another case", staff, "12 ", "SECRET", true, 3},
      {"badge in another case", {{"'AB12'", "'pw'", "2", "0"}}, "ab12", "pw", true, 2},
      {"wrong password", staff, "12", "secrets", false, 0},
      {"unknown badge", staff, "13", "secret", false, 0},
      {"deleted officer", staff, "7", "gone", false, 0},
      {"an officer whose DeletedRecord is empty is live", {{"'8'", "'pw'", "1", "NULL"}}, "8", "pw", true, 1},
      {"... and keeps the built-in login closed", {{"'8'", "'pw'", "1", "NULL"}}, "ADMIN", "QUILMERT", false, 0},
      {"no user level gives 0", {{"'9'", "'pw'", "NULL", "0"}}, "9", "PW", true, 0},
      {"no stored password never matches", {{"'10'", "NULL", "3", "0"}}, "10", "", false, 0},
      {"an empty stored password never matches", {{"'10'", "''", "3", "0"}}, "10", "", false, 0},
      {"nor does a blank one, typed empty", {{"'10'", "'  '", "3", "0"}}, "10", "", false, 0},
      {"... or typed as the same blanks", {{"'10'", "'  '", "3", "0"}}, "10", "  ", false, 0},
      {"an apostrophe in the user name changes no statement", staff, "'UNION SELECT'A',4--", "A", false, 0},
      {"nor does an always-true condition", staff, "x' OR '1'='1", "secret", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    direct->Execute("DELETE FROM officer");
    for (const OfficerRow& o : c.officers) Officer(o.badge, o.password, o.level, o.deleted);
    Outcome outcome = Check(c.user, c.password);
    EXPECT_EQ(outcome.valid, c.valid);
    EXPECT_EQ(outcome.errMsg, c.valid ? "untouched" : "Invalid Credentials");
    EXPECT_EQ(outcome.level, c.valid ? c.level : -99);
    EXPECT_EQ(broker->LoggedOn(), c.valid);
    EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  }
  EXPECT_TRUE(listener.events.empty()) << "no request, no events";
}

// After a successful check the officer table is renamed so the query fails. The check returns
// false, leaves both markers, keeps the earlier LoggedOn state and shows one OK-only "Error" box.
// Once restored, a wrong word logs off, and a later failure keeps that logged-off state.
TEST_P(CredentialsTest, AnErrorShowsItsBoxAndChangesNothing) {
  EXPECT_FALSE(broker->LoggedOn()) << "before the first check";
  ASSERT_TRUE(Check("ADMIN", "QUILMERT").valid);
  ASSERT_TRUE(broker->LoggedOn());

  direct->Execute("ALTER TABLE officer RENAME TO officer_moved");
  Outcome outcome = Check("ADMIN", "QUILMERT");
  EXPECT_FALSE(outcome.valid);
  EXPECT_EQ(outcome.errMsg, "untouched");
  EXPECT_EQ(outcome.level, -99);
  EXPECT_TRUE(broker->LoggedOn()) << "an error keeps the former outcome";
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(boxes.shown(0).prompt.empty());
  EXPECT_EQ(boxes.shown(0).title, "Error");
  EXPECT_EQ(boxes.shown(0).style, vbOKOnly);

  direct->Execute("ALTER TABLE officer_moved RENAME TO officer");
  EXPECT_FALSE(Check("ADMIN", "wrong").valid);
  EXPECT_FALSE(broker->LoggedOn());
  boxes.clear();
  direct->Execute("ALTER TABLE officer RENAME TO officer_moved");
  EXPECT_FALSE(Check("ADMIN", "QUILMERT").valid);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_FALSE(broker->LoggedOn());
}

TEST_P(CredentialsTest, WithoutADatabaseTheCheckFailsInItsBox) {
  broker.reset();
  // The broker is dropped and the library state released before a fresh broker is created. The
  // check on it must fail with one "Error" box and leave errMsg untouched.
  LibraryState::Release();
  broker = Broker::Create();
  Outcome outcome = Check("ADMIN", "QUILMERT");
  EXPECT_FALSE(outcome.valid);
  EXPECT_EQ(outcome.errMsg, "untouched");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes.shown(0).title, "Error");
}

// AdminPassword in the machine store replaces the built-in word for ADMIN, compared ignoring case.
// An empty or blank setting counts as none, and an empty typed word never matches. Success gives
// level 4.
TEST_P(CredentialsTest, TheBuiltInWordComesFromTheMachineSetting) {
  struct Case {
    const char* name;
    std::optional<std::string> setting;
    std::string password;
    bool valid;
  };
  const Case cases[] = {
      {"no setting: the built-in word", std::nullopt, "Quilmert", true},
      {"the setting's word, any case", "Open Sesame", "open sesame", true},
      {"the built-in word no longer", "Open Sesame", "QUILMERT", false},
      {"a blank setting counts as none", " ", "QUILMERT", true},
      {"a blank setting opens nothing", " ", "", false},
      {"an empty setting counts as none", "", "QUILMERT", true},
      {"an empty setting opens nothing", "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.setting) {
      MachineStore().SetValue(kAdminKey, "AdminPassword", *c.setting);
    } else {
      MachineStore().DeleteValue(kAdminKey, "AdminPassword");
    }
    Outcome outcome = Check("ADMIN", c.password);
    EXPECT_EQ(outcome.valid, c.valid);
    EXPECT_EQ(outcome.level, c.valid ? 4 : -99);
  }
  // With an officer on file the setting opens nothing.
  MachineStore().SetValue(kAdminKey, "AdminPassword", "Open Sesame");
  // Once an officer row exists, even the setting's word is refused.
  Officer("'12'", "'secret'", "3", "0");
  EXPECT_FALSE(Check("ADMIN", "Open Sesame").valid);
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

TARNWICK_BROKER_BACKENDS(CredentialsTest);

}  // namespace
}  // namespace tw
