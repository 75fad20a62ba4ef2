// The handheld generator program on a database of each backend: the citations it writes take
// statuses that the database's status list has.
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/palm/HandheldFolder.h"
#include "platform/palm/PdbFile.h"
#include "testsupport/BrokerFixture.h"
#include "testsupport/BuildTree.h"
#include "testsupport/CommandOutput.h"
#include "testsupport/HandheldGenerator.h"

namespace tw::test {
namespace {

// A word of a record, most significant byte first.
int Word(const std::vector<uint8_t>& bytes, size_t at) { return (bytes.at(at) << 8) | bytes.at(at + 1); }

// A text as one shell word.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

class MakeHandheldTest : public BrokerDatabaseTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenUpgradedDatabase());
    direct = database.open();
  }

  // The live elements of the status list.
  std::set<int> ListedStatuses() {
    auto rs = ado::Recordset::Create();
    rs->Open("SELECT ElementID FROM config WHERE ConfigID = 801 AND DeletedRecord = 0", direct);
    std::set<int> statuses;
    for (; !rs->Eof(); rs->MoveNext()) statuses.insert(rs->Fields(0).Value().toLong());
    return statuses;
  }

  // Runs make-handheld with the database into a new folder; the statuses of the citations
  // it wrote, in record order.
  std::vector<int> GeneratedStatuses(const std::string& folder, int citations) {
    const std::filesystem::path dir = temp / folder;
    const std::string out = CommandOutput(tw::test::Built(TW_MAKE_HANDHELD) + " " + Quoted(dir.string()) +
                                          " --user 'Officer Lee' --citations " + std::to_string(citations) +
                                          " --database " + Quoted(database.connectionString()) +
                                          " 2>&1; echo \"exit $?\"");
    EXPECT_EQ(out.substr(out.rfind('\n') + 1), "exit 0") << out;
    std::vector<int> statuses;
    const auto file = palm::HandheldFolder(dir).findDatabase(kCitationDb);
    if (!file) {
      ADD_FAILURE() << "no citation database in " << dir << ": " << out;
      return statuses;
    }
    for (const palm::PdbRecord& record : palm::PdbFile::load(*file).records) statuses.push_back(Word(record.data, 20));
    return statuses;
  }

  std::shared_ptr<ado::Connection> direct;
};

TEST_P(MakeHandheldTest, GeneratedCitationsTakeStatusesTheDatabasesListHas) {
  const struct {
    const char* name;
    const char* removed;  // the status elements the agency took off the list
    std::vector<int> statuses;
  } cases[] = {
      {"seeded list", "", {1, 3, 4, 5, 1, 3, 4, 5}},
      // A status the list lacks gives way to the list's first.
      {"without 3 and 5", "3, 5", {1, 1, 4, 1, 1, 1, 4, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (*c.removed)
      direct->Execute("UPDATE config SET DeletedRecord = 1 WHERE ConfigID = 801 AND ElementID IN (" +
                      std::string(c.removed) + ")");
    const std::vector<int> statuses = GeneratedStatuses(c.name, 8);
    EXPECT_EQ(statuses, c.statuses);
    const std::set<int> listed = ListedStatuses();
    for (int status : statuses) EXPECT_TRUE(listed.count(status)) << "status " << status << " is not listed";
  }
}

TARNWICK_BROKER_BACKENDS(MakeHandheldTest);

}  // namespace
}  // namespace tw::test
