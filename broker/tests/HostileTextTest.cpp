// Texts that try to break out of their SQL literal, on each backend; on PostgreSQL with
// standard_conforming_strings off, where a backslash inside '...' is an escape.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "broker/SqlLiterals.h"
#include "common/Error.h"
#include "common/Requests.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "testsupport/BrokerFixture.h"

namespace tw {
namespace {

// Each text is read back once as a literal and once as a LIKE prefix, so quotes and backslashes
// are tested in both places.
const std::vector<std::string> kHostile = {
    "O'Brien", "back\\slash", "\\'", "\\' or 1=1 --", "ends with \\", "\\\\''\\\\", "'; DROP TABLE h; --",
    "line\nbreak",
};

class HostileTextTest : public test::BrokerDatabaseTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenUpgradedDatabase());
    // With the setting off, a backslash inside '...' is an escape on PostgreSQL. The SHOW check
    // keeps the test from passing quietly in the safer mode if the SET did not take.
    if (GetParam() == ado::Backend::PostgreSQL) {
      Run("SET standard_conforming_strings = off");
      auto setting = Run("SHOW standard_conforming_strings").as<ado::Recordset>();
      ASSERT_TRUE(setting);
      ASSERT_EQ(setting->Fields(0).Value().toText(), "off");
    }
    // Boxes shown while opening the database are dropped, so the tests' empty-box checks see only
    // their own.
    boxes.clear();
  }

  // A failed query does not throw here: as<ado::Recordset>() on its result is null, and the reason
  // is left in boxes.
  Variant Run(const std::string& sql) { return broker->Request(bkrDB_Query, {Variant(sql)}); }

  /// Adds rows through a recordset, whose values are bound parameters.
  void Add(const std::string& select, const std::vector<std::vector<Variant>>& rows,
           const std::vector<std::string>& columns) {
    // "WHERE 1 = 2" opens an empty recordset that still carries the columns. Each row is matched
    // to columns by index, so each row needs at least columns.size() values.
    auto rs = Run(select).as<ado::Recordset>();
    ASSERT_TRUE(rs);
    for (const auto& row : rows) {
      rs->AddNew();
      for (size_t i = 0; i < columns.size(); ++i) rs->Fields(columns[i]).setValue(row[i]);
      rs->Update();
    }
  }
};

TEST_P(HostileTextTest, TextsReadBackAsTheyWereTyped) {
  database.open()->Execute("CREATE TABLE h (v VARCHAR(40))");
  std::vector<std::vector<Variant>> rows;
  for (const std::string& text : kHostile) rows.push_back({Variant(text)});
  // Three stored texts start with "\'": "\'" itself, "\' or 1=1 --" and this one. That gives the
  // LIKE check a prefix with more than one match.
  rows.push_back({Variant("\\' tail")});
  ASSERT_NO_FATAL_FAILURE(Add("SELECT v FROM h WHERE 1 = 2", rows, {"v"}));

  for (const std::string& text : kHostile) {
    SCOPED_TRACE(text);
    auto literal = Run("SELECT" + SqlText(Variant(text)) + "AS v").as<ado::Recordset>();
    ASSERT_TRUE(literal) << (boxes.size() ? boxes.shown(0).prompt : "");
    EXPECT_EQ(literal->Fields("v").Value().toText(), text);

    auto like = Run("SELECT v FROM h WHERE v LIKE" + SqlLike(Variant(text)) + "ORDER BY v").as<ado::Recordset>();
    ASSERT_TRUE(like) << (boxes.size() ? boxes.shown(0).prompt : "");
    std::vector<std::string> found;
    for (; !like->Eof(); like->MoveNext()) found.push_back(like->Fields("v").Value().toText());
    std::vector<std::string> expected;
    // rfind(text, 0) == 0 is a prefix test. The LIKE pattern must therefore match exactly the
    // stored texts that begin with the typed text, wildcards and all.
    for (const auto& row : rows)
      if (row[0].str().rfind(text, 0) == 0) expected.push_back(row[0].str());
    // Both lists are sorted here, so the backend's ORDER BY collation cannot make the comparison
    // fail.
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, expected);
  }
  EXPECT_TRUE(boxes.empty());
  // Nine rows means 8 hostile texts plus the "\' tail" row. None was lost, and the DROP text never
  // ran.
  EXPECT_EQ(Run("SELECT count(*) AS n FROM h").as<ado::Recordset>()->Fields("n").Value().toLong(), 9);
}

TEST_P(HostileTextTest, ACraftedUserNameDoesNotLogIn) {
  database.open()->Execute("DELETE FROM officer");
  ASSERT_NO_FATAL_FAILURE(Add("SELECT * FROM officer WHERE 1 = 2",
                              {{Variant("CHIEF"), Variant("CHIEFWORD"), Variant(int32_t{4}), Variant(int32_t{0})},
                               {Variant("O\\'B"), Variant("pw"), Variant(int32_t{1}), Variant(int32_t{0})}},
                              {"Badge", "Password", "UserLevel", "DeletedRecord"}));
  struct Case {
    std::string user, password;
    bool valid;
  } cases[] = {
      {"\\' or 1=1 --", "CHIEFWORD", false},
      {"\\' or UserLevel = 4 --", "CHIEFWORD", false},
      {"x\\' or Badge <> \\'", "CHIEFWORD", false},
      {"O\\'B", "pw", true},  // a badge written with these characters is still found
      {"CHIEF", "CHIEFWORD", true},
  };
  // level starts at -1 and errMsg is set only by the call. Each crafted name must fail, while the
  // real badge "O\'B" still logs in.
  for (Case& c : cases) {
    SCOPED_TRACE(c.user);
    std::string database = "", provider = "", errMsg;
    int32_t level = -1;
    EXPECT_EQ(broker->TestCredentials(c.user, c.password, database, provider, errMsg, level), c.valid);
    EXPECT_EQ(errMsg, c.valid ? "" : "Invalid Credentials");
  }
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

TEST_P(HostileTextTest, ANulIsRefusedInItsBoxAndNothingIsCutOff) {
  // The length is given so the string keeps its embedded NUL; a plain C-string constructor would
  // stop at it.
  const std::string withNul("A\0B", 3);
  // As a key, and as a statement of its own: the broker's box says why, not the database.
  EXPECT_TRUE(broker->Request(bkrHandHeld, {Variant(withNul)}).isNothing());
  EXPECT_TRUE(Run(std::string("DELETE FROM Version\0 WHERE 1 = 0", 32)).isNothing());
  ASSERT_EQ(boxes.size(), 2u);
  for (size_t i = 0; i < 2; ++i)
    EXPECT_EQ(boxes.shown(i).prompt.rfind("The text holds a NUL character", 0), 0u) << boxes.shown(i).prompt;
  EXPECT_EQ(Run("SELECT count(*) AS n FROM Version").as<ado::Recordset>()->Fields("n").Value().toLong(), 1);

  // As a field value: refused when it is set, so nothing is written in part.
  auto rs = Run("SELECT * FROM handheld WHERE 1 = 2").as<ado::Recordset>();
  ASSERT_TRUE(rs);
  rs->AddNew();
  // setValue throws before anything is stored, and CancelUpdate drops the pending row. The count
  // of 0 shows nothing was written in part.
  EXPECT_THROW(rs->Fields("HandheldID").setValue(Variant(withNul)), Error);
  rs->CancelUpdate();
  EXPECT_EQ(Run("SELECT count(*) AS n FROM handheld").as<ado::Recordset>()->Fields("n").Value().toLong(), 0);
}

TARNWICK_BROKER_BACKENDS(HostileTextTest);

}  // namespace
}  // namespace tw
