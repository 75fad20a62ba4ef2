// The searches that look for a typed text anywhere in a column or at its beginning, on each
// backend: every request answers the very rows, in the very order, that the plain LIKE
// condition answers on the same database, for keys the trigram index can serve and keys it
// cannot, after rows are added, changed and deleted under the index, and after a database
// made without the indexes gains them at its next start.
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "broker/CitationSql.h"
#include "broker/Dialect.h"
#include "broker/SqlLiterals.h"
#include "broker/schema/SchemaDialect.h"
#include "broker/schema/SchemaSteps.h"
#include "common/Requests.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "testsupport/BrokerFixture.h"

namespace tw {
namespace {

std::string Literal(const std::string& text) { return SqlText(Variant(text)); }

/// A text column's value: a literal, or NULL.
std::string Text(const char* text) { return text ? Literal(text) : std::string("NULL"); }

/// Texts the rows hold: plain, mixed case, accented, with wildcard and quote characters, a
/// backslash, blanks, empty and missing; none longer than a tag.
const std::vector<const char*> kTexts = {
    "ABC123",      "abc-777",  "XABCX",        "50%OFF",      "A_B_C",  "back\\slash", "O'BRIEN", "École parc",
    "ÉCOLE",       "école",    "Müller Straß", "MÜLLER",     "ab",     "",           nullptr,   "  spaced abc",
    "say \"hi\" now", "what? a qstn", "5551234",  "555-1234", "ZZ9 ABC", "abcabcabc",
};

/// Keys of one, two, three and more characters; wildcards, quotes, a backslash, case and
/// accent variants, blanks around a key, and keys found nowhere.
const std::vector<const char*> kKeys = {
    "a",    "AB",   "abc",  "ABC1",  "bc1",   "%",     "_",     "50%",    "%OFF",   "A_B",     "B_C",
    "\\",   "k\\s", "back\\s", "O'B", "o'brien", "éco",  "ÉCO",   "Éco",   "école", "mül",    "MÜL",
    "ller", "LLER STR", "  abc  ", "xyz", "\"hi\"", "y \"h", "?", "what?", "555", "5-12",  "cab",  "a%c1", "ZZ9_A",
};

class SearchIndexTest : public test::BrokerDatabaseTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenUpgradedDatabase());
    direct = database.open();
  }

  void Exec(const std::string& sql) { direct->Execute(sql); }

  /// Rows of every searched table, one per text; the order keys of each table all differ,
  /// so that a request's order is fully decided. Archived citations and rows that are no
  /// receipt or a deleted plate are among them.
  void AddRows(int first, int count) {
    for (int i = first; i < first + count; ++i) {
      const char* text = kTexts[static_cast<size_t>(i) % kTexts.size()];
      const char* other = kTexts[static_cast<size_t>(i * 7 + 3) % kTexts.size()];
      const std::string n = std::to_string(i);
      const std::string day = "'2024-01-01 00:" + std::string(i < 10 ? "0" : "") + n + ":00'";
      Exec("INSERT INTO citation (Book, Citation, Status, CitDate, Archived, Tag, OwnerPhone, Remarks, OwnerFName, "
           "OwnerLName) VALUES (1, " + n + ", 1, " + day + ", " + std::to_string(i % 5 == 0) + ", " + Text(text) +
           ", " + Text(other) + ", " + Text(text) + ", " + Text(other) + ", " + Text(text) + ")");
      Exec("INSERT INTO Detail (CitationUnique, TransDate, FName, LName, Remarks, CheckNum) VALUES (" +
           std::to_string(i % 6 == 0 ? 1 : 0) + ", " + day + ", " + Text(other) + ", " + Text(text) + ", " +
           Text(other) + ", " + Text(i % 4 == 0 ? "ABC" : "1234") + ")");
      Exec("INSERT INTO plate (Tag, OwnerFName, OwnerMName, OwnerLName, ReasonID, DeletedRecord) VALUES (" +
           Literal("T" + n) + ", " + Text(text) + ", " + Text(i % 3 ? nullptr : other) + ", " + Text(other) + ", 1, " +
           std::to_string(i % 7 == 0) + ")");
      Exec("INSERT INTO echalk (Tag, EncounterDate, EncounterTime) VALUES (" + Text(text) + ", " + day + ", " + day +
           ")");
    }
  }

  /// The UniqueIDs of a recordset's rows in order; a failed request reads as its box.
  std::vector<std::string> Ids(const Variant& result) {
    auto rs = result.as<ado::Recordset>();
    if (!rs) return {"<" + result.TypeName() + (boxes.empty() ? "" : ": " + boxes.shown(0).prompt) + ">"};
    std::vector<std::string> ids;
    for (; !rs->Eof(); rs->MoveNext()) ids.push_back(rs->Fields("UniqueID").Value().toText());
    return ids;
  }
  std::vector<std::string> Ids(const std::string& sql) {
    auto rs = ado::Recordset::Create();
    rs->Open(sql, direct);
    return Ids(Variant(rs));
  }

  /// One search: the request with a key, and the plain statement it must agree with.
  struct Search {
    const char* name;
    int32_t request;
    std::function<std::vector<Variant>(const std::string&)> keys;
    std::function<std::string(const std::string&)> plainSql;
  };

  static std::vector<Variant> CitationKeys(size_t index, const std::string& key) {
    std::vector<Variant> keys = {Variant(""), Variant(""), Variant(0), Variant(""), Variant(0),
                                 Variant(0),  Variant(""), Variant(""), Variant(""), Variant(""),
                                 Variant(),   Variant(""), Variant(true), Variant(true)};
    keys[index] = Variant(key);
    return keys;
  }

  std::vector<Search> Searches() const {
    auto plain = [](const char* column, const std::string& key) {
      return Dialect::PlainContainsText(column, Variant(key));
    };
    auto citation = [](const char* name, size_t index) {
      return Search{name, bkrCitation_Filter_Ex, [index](const std::string& key) { return CitationKeys(index, key); },
                    [index](const std::string& key) { return CitationFilterSql(CitationKeys(index, key)); }};
    };
    // The dispatch frees the plate search's text of quotes, as its handler expects.
    return {
        citation("citation owner's name, start", 6),
        citation("citation telephone", 7),
        citation("citation tag", 8),
        citation("citation remarks", 11),
        {"chalk tag", bkreChalk_Filter_Ex,
         [](const std::string& key) { return std::vector<Variant>{Variant(""), Variant(""), Variant(key)}; },
         [plain](const std::string& key) {
           return "SELECT UniqueID FROM echalk e WHERE " + plain("e.Tag", StripQuotes(Variant(key))) +
                  " order by EncounterDate, EncounterTime";
         }},
        {"receipt payer", bkrDetail_Misc_Filter,
         [](const std::string& key) { return std::vector<Variant>{Variant(0), Variant(""), Variant(key), Variant("")}; },
         [plain](const std::string& key) {
           return "SELECT UniqueID FROM Detail WHERE CitationUnique = 0 and (" + plain("FName", key) + " or " +
                  plain("LName", key) + ") order by TransDate nulls first, LName nulls first";
         }},
        {"receipt remark or cheque", bkrDetail_Misc_Filter_Ex,
         [](const std::string& key) { return std::vector<Variant>{Variant(0), Variant(""), Variant(""), Variant(key)}; },
         [plain](const std::string& key) {
           return "SELECT UniqueID FROM Detail WHERE CitationUnique = 0 and (" + plain("Remarks", key) +
                  " or CheckNum =" + SqlText(Variant(key)) + ") order by TransDate nulls first, LName nulls first";
         }},
        {"plate tag or owner", bkrPlates_Filter_Ex,
         [](const std::string& key) { return std::vector<Variant>{Variant(StripQuotes(Variant(key))), Variant(0)}; },
         [plain](const std::string& key) {
           const std::string text = StripQuotes(Variant(key));
           return "SELECT UniqueID FROM plate WHERE DeletedRecord = 0 and (Tag =" + SqlText(Variant(text)) + " or " +
                  plain("OwnerFName", text) + " or " + plain("OwnerMName", text) + " or " +
                  plain("OwnerLName", text) + ") order by Tag";
         }},
    };
  }

  /// Every search with every key answers as its plain statement; `found` counts the cases
  /// that found rows, so that a table of empty answers cannot pass unnoticed.
  void ExpectEverySearchAnswersAsThePlainCondition(int& found) {
    for (const Search& search : Searches()) {
      for (const char* key : kKeys) {
        SCOPED_TRACE(std::string(search.name) + " with the key [" + key + "]");
        const std::vector<std::string> expected = Ids(search.plainSql(key));
        EXPECT_EQ(Ids(broker->Request(search.request, search.keys(key))), expected);
        found += !expected.empty();
      }
    }
    EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  }

  /// Whether every text index is finished, as the upgrade checks it.
  bool TextIndexesFinished() {
    const schema::SchemaDialect& sql = Dialect::For(GetParam()).Schema();
    for (const schema::SearchedTexts& texts : schema::SearchedTextTables()) {
      auto rs = ado::Recordset::Create();
      rs->Open(sql.TextIndexStateSql(texts), direct);
      if (rs->Fields(0).Value().toLong() != sql.TextIndexObjects(texts)) return false;
    }
    return true;
  }

  /// On SQLite, each text index holds exactly what its table holds (FTS5 compares the two
  /// and fails the statement otherwise): a trigger that left a row's old texts behind would
  /// only add candidates that LIKE then drops, and go unseen by the answers. The server keeps
  /// PostgreSQL's indexes itself.
  void ExpectTextIndexesHoldTheirTables() {
    if (GetParam() != ado::Backend::SQLite) return;
    for (const schema::SearchedTexts& texts : schema::SearchedTextTables()) {
      const std::string index = schema::TextIndexName(texts);
      EXPECT_NO_THROW(Exec("INSERT INTO " + index + "(" + index + ", rank) VALUES ('integrity-check', 1)")) << index;
    }
  }

  std::shared_ptr<ado::Connection> direct;
};

TEST_P(SearchIndexTest, EverySearchAnswersTheRowsOfThePlainConditionAsRowsComeChangeAndGo) {
  ASSERT_TRUE(TextIndexesFinished());
  AddRows(1, 44);
  int found = 0;
  {
    SCOPED_TRACE("rows added after the indexes were made");
    ExpectEverySearchAnswersAsThePlainCondition(found);
  }
  EXPECT_GT(found, 100);

  // Texts changed one column at a time and together, a text made empty and one removed,
  // other columns changed (the index must not notice), rows deleted and added again.
  Exec("UPDATE citation SET Tag = 'QQABCQ', Remarks = NULL WHERE Citation = 2");
  Exec("UPDATE citation SET OwnerPhone = '555-0000' WHERE Citation = 3");
  Exec("UPDATE citation SET Status = 4, OwnerFName = 'ABCDE' WHERE Citation = 4");
  Exec("UPDATE Detail SET LName = 'BACKSLASH', Remarks = '' WHERE UniqueID IN (SELECT min(UniqueID) FROM Detail)");
  Exec("UPDATE plate SET OwnerMName = 'école' WHERE Tag = 'T9'");
  Exec("UPDATE echalk SET Tag = NULL WHERE UniqueID IN (SELECT max(UniqueID) FROM echalk)");
  Exec("DELETE FROM citation WHERE Citation IN (1, 5, 8)");
  Exec("DELETE FROM Detail WHERE UniqueID IN (SELECT UniqueID FROM Detail WHERE LName LIKE '%abc%')");
  Exec("DELETE FROM plate WHERE Tag = 'T10'");
  Exec("DELETE FROM echalk WHERE Tag LIKE 'ab%'");
  AddRows(45, 5);
  {
    SCOPED_TRACE("after rows were changed and deleted under the indexes");
    ExpectEverySearchAnswersAsThePlainCondition(found);
  }
  ExpectTextIndexesHoldTheirTables();
}

TEST_P(SearchIndexTest, ADatabaseMadeWithoutTheIndexesGainsThemAtItsNextStart) {
  const schema::SchemaDialect& sql = Dialect::For(GetParam()).Schema();
  for (const std::string& drop : sql.DropSearchIndexesSql()) Exec(drop);
  ASSERT_FALSE(TextIndexesFinished());
  // Written by a program that knows nothing of the indexes (an older desktop, the conduit).
  AddRows(1, 44);
  Exec("UPDATE citation SET Tag = 'QQABCQ' WHERE Citation = 2");
  Exec("DELETE FROM citation WHERE Citation = 1");

  listener.events.clear();
  broker->Request(bkrDB_Upgrade, {Variant(int16_t{1}), Variant(int16_t{2}), Variant(int16_t{21})});
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  EXPECT_TRUE(TextIndexesFinished());
  const auto said = [&](const std::string& message) {
    return std::find(listener.events.begin(), listener.events.end(), message) != listener.events.end();
  };
  EXPECT_TRUE(said("1 Building the search index of citations...")) << ::testing::PrintToString(listener.events);

  int found = 0;
  ExpectEverySearchAnswersAsThePlainCondition(found);
  EXPECT_GT(found, 100);
  ExpectTextIndexesHoldTheirTables();

  // Once made, the next start leaves them as they are.
  listener.events.clear();
  broker->Request(bkrDB_Upgrade, {Variant(int16_t{1}), Variant(int16_t{2}), Variant(int16_t{21})});
  EXPECT_FALSE(said("1 Building the search index of citations...")) << ::testing::PrintToString(listener.events);
}

TEST_P(SearchIndexTest, ASearchForThreeCharactersInARowUsesTheIndexAndAShorterOneTheColumn) {
  AddRows(1, 22);
  const Dialect& dialect = Dialect::For(GetParam());
  const std::string indexed = CitationFilterSql(CitationKeys(8, "ABC1"), &dialect);
  const std::string owner = CitationFilterSql(CitationKeys(6, "MÜL"), &dialect);
  EXPECT_EQ(CitationFilterSql(CitationKeys(8, "A_B"), &dialect), CitationFilterSql(CitationKeys(8, "A_B")));
  std::string plan;
  auto rs = ado::Recordset::Create();
  if (GetParam() == ado::Backend::SQLite) {
    for (const std::string& sql : {indexed, owner}) {
      rs->Open("EXPLAIN QUERY PLAN " + sql, direct);
      for (; !rs->Eof(); rs->MoveNext()) plan += rs->Fields("detail").Value().toText() + "\n";
      rs->Close();
    }
    EXPECT_NE(plan.find("citationSearch VIRTUAL TABLE"), std::string::npos) << plan;
    EXPECT_NE(plan.find("citationOwnerFNamePrefix"), std::string::npos) << plan;
  } else {
    // On tables this small the planner would rather read them through.
    Exec("SET enable_seqscan = off");
    for (const std::string& sql : {indexed, owner}) {
      rs->Open("EXPLAIN " + sql, direct);
      for (; !rs->Eof(); rs->MoveNext()) plan += rs->Fields(0).Value().toText() + "\n";
      rs->Close();
    }
    EXPECT_NE(plan.find("citationsearchtag"), std::string::npos) << plan;
    EXPECT_NE(plan.find("citationownerfnameprefix"), std::string::npos) << plan;
  }
}

TARNWICK_BROKER_BACKENDS(SearchIndexTest);

}  // namespace
}  // namespace tw
