// The handheld change flags on databases of each backend: bkrMod_Change and bkrMod_Delete
// flag the change rows of one desktop row for every handheld that holds it, add none for
// the handhelds that do not, match the table word without regard to case, and let any other
// word pass without writing or showing anything.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "broker/ChangeFlags.h"
#include "common/Requests.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "testsupport/BrokerFixture.h"

namespace tw {
namespace {

// The four change tables are each "hhmod" followed by a word, and ChangeRows cuts those five
// letters off, so "hhmodplate" prints as "plate".
const char* const kChangeTables[] = {"hhmodofficer", "hhmodconfig", "hhmodordinance", "hhmodplate"};

class ChangeFlagRequestsTest : public test::BrokerDatabaseTest {
 protected:
  // Three handhelds are added on a connection of the test's own: "retired" with DeletedRecord 1,
  // the other two with 0.
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenUpgradedDatabase());
    direct = database.open();
    for (const char* name : {"north", "south", "retired"}) {
      Exec(std::string("INSERT INTO handheld (HandheldID, DeletedRecord) VALUES ('") + name + "', " +
           (std::string(name) == "retired" ? "1" : "0") + ")");
      // The greatest UniqueID right after each insert is taken as that handheld's. So handhelds
      // holds north, south and retired at indices 0, 1 and 2, the order that Row.handheld and
      // ChangeRows rely on.
      handhelds.push_back(Long("SELECT max(UniqueID) FROM handheld"));
    }
  }

  void Exec(const std::string& sql) { direct->Execute(sql); }

  int32_t Long(const std::string& sql) {
    auto rs = ado::Recordset::Create();
    rs->Open(sql, direct);
    // Reads the first column of the first row; callers only send statements that answer one row.
    return rs->Fields(0).Value().toLong();
  }

  /// Empties the change tables and writes the fixture's rows: officer 12 held by the two
  /// live handhelds and the retired one, officer 13 by north alone, plate 12 and plate 7 by
  /// north and south, ordinance 12 and config 12 by north; the words as the conduit writes
  /// them, except one row of officer 12 that carries the capitalised word.
  void WriteChangeRows() {
    // Emptying the tables first lets every case start from the same nine rows, whatever the
    // previous case wrote.
    for (const char* table : kChangeTables) Exec(std::string("DELETE FROM ") + table);
    struct Row {
      const char* table;
      const char* word;
      int handheld;  // index into handhelds
      int pcuid;
      int hhuid;
      int del;
    };
    // Only officer 12 has a row for every handheld, and south's row for plate 7 already has
    // DelAttrib 1, which the delete case expects to stay set.
    const Row rows[] = {
        {"hhmodofficer", "officer", 0, 12, 1001, 0}, {"hhmodofficer", "Officer", 1, 12, 2001, 0},
        {"hhmodofficer", "officer", 2, 12, 3001, 0}, {"hhmodofficer", "officer", 0, 13, 1002, 0},
        {"hhmodplate", "plate", 0, 12, 1003, 0},     {"hhmodplate", "plate", 0, 7, 1004, 0},
        {"hhmodplate", "plate", 1, 7, 2004, 1},      {"hhmodordinance", "ordinance", 0, 12, 1005, 0},
        {"hhmodconfig", "config", 0, 12, 1006, 0},
    };
    // ModiAttrib and ArcAttrib are written 0 and DelAttrib as given, so every row starts as "0/0"
    // except "plate south 7 0/1".
    for (const Row& r : rows)
      Exec(std::string("INSERT INTO ") + r.table +
           " (Tabl, HandHeldID, PCUID, HHUID, ModiAttrib, DelAttrib, ArcAttrib) VALUES ('" + r.word + "', " +
           std::to_string(handhelds[r.handheld]) + ", " + std::to_string(r.pcuid) + ", " + std::to_string(r.hhuid) +
           ", 0, " + std::to_string(r.del) + ", 0)");
  }

  /// Every change row as "table handheld pcuid modi/del", the handheld by its name.
  std::vector<std::string> ChangeRows() {
    const char* names[] = {"north", "south", "retired"};
    std::vector<std::string> rows;
    // Rows come table by table in kChangeTables order, then by PCUID and HandHeldID. So plate 7
    // precedes plate 12, and since the UniqueIDs rise in insert order, north precedes south.
    for (const char* table : kChangeTables) {
      auto rs = ado::Recordset::Create();
      rs->Open(std::string("SELECT HandHeldID, PCUID, ModiAttrib, DelAttrib FROM ") + table +
                   " ORDER BY PCUID, HandHeldID",
               direct);
      for (; !rs->Eof(); rs->MoveNext()) {
        const int32_t handheld = rs->Fields(0).Value().toLong();
        std::string name = "#" + std::to_string(handheld);
        // A handheld id that is not one of the three stays "#" plus its number, so a row written
        // for an unknown handheld shows up in the comparison.
        for (size_t i = 0; i < handhelds.size(); ++i)
          if (handhelds[i] == handheld) name = names[i];
        rows.push_back(std::string(table).substr(5) + " " + name + " " + rs->Fields(1).Value().toText() + " " +
                       rs->Fields(2).Value().toText() + "/" + rs->Fields(3).Value().toText());
      }
    }
    return rows;
  }

  std::shared_ptr<ado::Connection> direct;
  std::vector<int32_t> handhelds;  // north, south, retired
};

// Each case rewrites the rows, asserts the starting state and sends the request with its word and
// PCUID. It then expects no answer, no box and exactly the listed rows, so no case may add or
// remove a row.
TEST_P(ChangeFlagRequestsTest, TheRowsOfEveryHandheldHoldingTheDesktopRowAreFlagged) {
  // This is both the starting state and the expected end state for a word that names no change
  // table, or for a PCUID that no row holds.
  const std::vector<std::string> untouched{
      "officer north 12 0/0",   "officer south 12 0/0", "officer retired 12 0/0", "officer north 13 0/0",
      "config north 12 0/0",    "ordinance north 12 0/0", "plate north 7 0/0",    "plate south 7 0/1",
      "plate north 12 0/0",
  };
  struct Case {
    const char* name;
    int32_t request;
    const char* word;
    int32_t pcuid;
    std::vector<std::string> after;
  };
  // A change sets ModiAttrib, and a delete sets ModiAttrib and DelAttrib both. Only the rows of
  // that PCUID in the word's table move, the retired handheld's as well as the live ones'.
  const Case cases[] = {
      {"a changed officer: every handheld, the retired one too, either case of Tabl", bkrMod_Change, "Officer", 12,
       {"officer north 12 1/0", "officer south 12 1/0", "officer retired 12 1/0", "officer north 13 0/0",
        "config north 12 0/0", "ordinance north 12 0/0", "plate north 7 0/0", "plate south 7 0/1",
        "plate north 12 0/0"}},
      {"a deleted plate: both flags, the flag already set stays", bkrMod_Delete, "Plate", 7,
       {"officer north 12 0/0", "officer south 12 0/0", "officer retired 12 0/0", "officer north 13 0/0",
        "config north 12 0/0", "ordinance north 12 0/0", "plate north 7 1/1", "plate south 7 1/1",
        "plate north 12 0/0"}},
      {"a row held by one handheld gets no rows for the others", bkrMod_Delete, "officer", 13,
       {"officer north 12 0/0", "officer south 12 0/0", "officer retired 12 0/0", "officer north 13 1/1",
        "config north 12 0/0", "ordinance north 12 0/0", "plate north 7 0/0", "plate south 7 0/1",
        "plate north 12 0/0"}},
      {"the word in upper case", bkrMod_Change, "ORDINANCE", 12,
       {"officer north 12 0/0", "officer south 12 0/0", "officer retired 12 0/0", "officer north 13 0/0",
        "config north 12 0/0", "ordinance north 12 1/0", "plate north 7 0/0", "plate south 7 0/1",
        "plate north 12 0/0"}},
      {"a configuration element", bkrMod_Delete, "Config", 12,
       {"officer north 12 0/0", "officer south 12 0/0", "officer retired 12 0/0", "officer north 13 0/0",
        "config north 12 1/1", "ordinance north 12 0/0", "plate north 7 0/0", "plate south 7 0/1",
        "plate north 12 0/0"}},
      {"a row that no handheld holds yet", bkrMod_Change, "Officer", 99, untouched},
      {"the docket screen's word", bkrMod_Delete, "Docket", 12, untouched},
      {"an empty word", bkrMod_Change, "", 12, untouched},
      {"a change table's own name", bkrMod_Change, "hhmodofficer", 12, untouched},
      {"a word is matched whole", bkrMod_Change, "Officer ", 12, untouched},
      {"a word that tries to write more", bkrMod_Delete, "officer set ModiAttrib = 1 --", 12, untouched},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteChangeRows();
    ASSERT_EQ(ChangeRows(), untouched);
    // Cleared so that the box check afterwards sees only what this request showed.
    boxes.clear();
    Variant result = broker->Request(c.request, {Variant(c.word), Variant(c.pcuid)});
    EXPECT_TRUE(result.isNothing()) << result.TypeName();
    EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
    EXPECT_EQ(ChangeRows(), c.after);
  }
}

// A delete leaves officer 13 at 1/1. After ModiAttrib is reset to 0, a change must set it back to
// 1 without clearing DelAttrib.
TEST_P(ChangeFlagRequestsTest, AChangeAfterADeleteKeepsTheDeleteFlag) {
  WriteChangeRows();
  broker->Request(bkrMod_Delete, {Variant("Officer"), Variant(13)});
  Exec("UPDATE hhmodofficer SET ModiAttrib = 0 WHERE PCUID = 13");  // as the conduit leaves it
  // The PCUID goes as text here, unlike the numbers of the other test, and must still pick row 13.
  broker->Request(bkrMod_Change, {Variant("Officer"), Variant("13")});
  EXPECT_EQ(Long("SELECT ModiAttrib FROM hhmodofficer WHERE PCUID = 13"), 1);
  EXPECT_EQ(Long("SELECT DelAttrib FROM hhmodofficer WHERE PCUID = 13"), 1);
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

// ChangeTableOf matches the whole word in any case; "plates" and "Docket" give an answer that
// tests false.
TEST(ChangeTableOf, EachWordInAnyCaseAndNoOther) {
  EXPECT_EQ(ChangeTableOf("Officer"), "hhmodofficer");
  EXPECT_EQ(ChangeTableOf("config"), "hhmodconfig");
  EXPECT_EQ(ChangeTableOf("ORDINANCE"), "hhmodordinance");
  EXPECT_EQ(ChangeTableOf("pLaTe"), "hhmodplate");
  EXPECT_FALSE(ChangeTableOf("Docket"));
  EXPECT_FALSE(ChangeTableOf("plates"));
}

TARNWICK_BROKER_BACKENDS(ChangeFlagRequestsTest);

}  // namespace
}  // namespace tw
