// The schema's own spelling of names: registered on the shared connection when it
// opens, so that a field's name reads the same on every backend.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "broker/CanonicalNames.h"
#include "broker/schema/TableCatalog.h"
#include "common/Requests.h"
#include "platform/ado/Recordset.h"
#include "testsupport/BrokerFixture.h"

namespace tw {
namespace {

// CanonicalNames() is checked without a database. After test::Folded no two names may coincide,
// and every table and column of TableCatalog::Final() must be among the folded names. A few names
// must also appear in exactly the spelling listed.
TEST(CanonicalNames, HoldEveryTableColumnAndAliasOnceInItsSpelling) {
  const std::vector<std::string> names = CanonicalNames();
  std::set<std::string> folded;
  // insert() answers false in .second when the folded form is already in the set, so a name that
  // appears twice in folded form fails and is printed.
  for (const std::string& name : names) EXPECT_TRUE(folded.insert(test::Folded(name)).second) << name;
  const schema::TableCatalog catalog = schema::TableCatalog::Final();
  for (const schema::TableDef& table : catalog.Tables()) {
    EXPECT_TRUE(folded.count(test::Folded(table.name))) << table.name;
    for (const schema::Column& column : table.columns) EXPECT_TRUE(folded.count(test::Folded(column.name))) << column.name;
  }
  // has compares the exact spelling, unlike the folded set, so it can tell "Citation" from
  // "citation".
  auto has = [&](const char* name) { return std::ranges::find(names, name) != names.end(); };
  EXPECT_TRUE(has("UniqueID"));
  EXPECT_TRUE(has("User"));
  EXPECT_TRUE(has("OfficerCount"));
  // The table citation and its column Citation fold alike, so the list holds one of them; it must
  // be the column's spelling, and the next assertion makes sure the lower-case one was not added
  // too.
  EXPECT_TRUE(has("Citation")) << "a column's spelling stands over its table's";
  EXPECT_FALSE(has("citation"));
}

// Each test opens a database through the broker, brought to the current schema, and
// TARNWICK_BROKER_BACKENDS runs it once per backend.
class CanonicalNamesTest : public test::BrokerDatabaseTest {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(OpenUpgradedDatabase()); }

  /// The field names of a statement's recordset, joined by " ".
  std::string FieldNames(const std::string& sql) {
    // bkrDB_Query sends the statement through the broker, so the names read are those the broker's
    // connection gives.
    Variant result = broker->Request(bkrDB_Query, {Variant(sql)});
    auto rs = result.as<ado::Recordset>();
    // When no recordset comes back, the answer names the first box shown, or else the result's
    // type, so a failed comparison says what went wrong instead of printing an empty string.
    if (!rs) return "<no recordset: " + (boxes.empty() ? result.TypeName() : boxes.shown(0).prompt) + ">";
    std::string names;
    // Names are joined with one space between them and none leading, giving "UniqueID Badge
    // Password".
    for (int32_t i = 0; i < rs->Fields().Count(); ++i) names += (i ? " " : "") + rs->Fields(i).Name();
    return names;
  }
};

TEST_P(CanonicalNamesTest, FieldsReadTheSchemasSpellingWhateverTheStatementWrote) {
  struct Case {
    const char* sql;
    const char* names;
  };
  // Each statement spells names its own way: lower case, upper case, quoted, an alias or *. Each
  // expected list is the schema's spelling; e.g. "BADGE" reads "Badge" and the alias officercount
  // reads "OfficerCount".
  const Case cases[] = {
      {"SELECT uniqueid, BADGE, password FROM officer", "UniqueID Badge Password"},
      {"SELECT * FROM Version", "Major Minor Release"},
      {"SELECT count(*) AS officercount FROM officer", "OfficerCount"},
      {"SELECT \"User\", tstamp FROM processhistory", "User TStamp"},
      {"SELECT GroupID, \"Percent\" FROM allocgroup", "GroupID Percent"},
      {"SELECT Citation, book FROM citation", "Citation Book"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(FieldNames(c.sql), c.names);
  }
}

// The schema's spelling must hold for the base column a field reports, not only for the field's
// own name.
TEST_P(CanonicalNamesTest, ABaseTableReadsItsSpellingToo) {
  auto rs = broker->Request(bkrDB_Query, {Variant("SELECT ElementID FROM config")}).as<ado::Recordset>();
  ASSERT_TRUE(rs);
  // The field is asked for as "elementid", yet its base column must still come back as
  // "ElementID".
  EXPECT_EQ(rs->Fields("elementid").BaseColumnName(), "ElementID");
  // Only the table's folded form is compared, so the base table may come back in any spelling of
  // config.
  EXPECT_EQ(test::Folded(rs->Fields("elementid").BaseTableName()), "config");
}

TARNWICK_BROKER_BACKENDS(CanonicalNamesTest);

}  // namespace
}  // namespace tw
