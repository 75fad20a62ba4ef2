// The transaction detail requests on databases of each backend: a citation's live
// transactions and their code texts, and the search over miscellaneous receipts with its
// filters, quotes and question marks in typed keys, and an updatable result.
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "common/Requests.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "testsupport/BrokerFixture.h"

namespace tw {
namespace {

// An element number that no seeded list uses: the code of every row of the fixture.
constexpr int32_t kCode = 4901;

// Seeds one config row in each of lists 104, 105, 118 and 900, all under element kCode. Every
// Detail row that Add inserts carries kCode in its code columns, so each code lookup in the
// requests finds exactly one seeded row. The expectations below show which column each alias
// reads: PhaseDescr and TransTypeDescr read ElementText, while TenderTypeDescr and ItemDescr read
// Descr.
class DetailRequestsTest : public test::BrokerDatabaseTest {
 protected:
  void SetUp() override {
    // A failed upgrade ends SetUp here, before the connection is opened and the seeding runs
    // against a database that is not ready.
    ASSERT_NO_FATAL_FAILURE(OpenUpgradedDatabase());
    // A connection of its own, apart from the broker's shared one, so seeding and reading back ids
    // show no boxes and fire no listener events.
    direct = database.open();
    // ElementText and Descr differ, so that each column shows which one it reads.
    for (int list : {104, 105, 118, 900})
      Exec("INSERT INTO config (ConfigID, ElementID, ElementText, Descr, DeletedRecord) VALUES (" +
           std::to_string(list) + ", " + std::to_string(kCode) + ", 'text " + std::to_string(list) + "', 'descr " +
           std::to_string(list) + "', 0)");
  }

  void Exec(const std::string& sql) { direct->Execute(sql); }

  /// Inserts a Detail row with the given columns and values and remembers its UniqueID
  /// under `name`.
  void Add(const std::string& name, const std::string& columns, const std::string& values) {
    // PaymentPhase, TransType, TenderType and ItemCode all get kCode. Only the caller's columns
    // vary from row to row.
    Exec("INSERT INTO Detail (PaymentPhase, TransType, TenderType, ItemCode, " + columns + ") VALUES (" +
         std::to_string(kCode) + ", " + std::to_string(kCode) + ", " + std::to_string(kCode) + ", " +
         std::to_string(kCode) + ", " + values + ")");
    // The new row's id is read as max(UniqueID), so ids must grow with each insert and nothing
    // else may insert in between. Adding a name twice keeps only the later id.
    auto rs = ado::Recordset::Create();
    rs->Open("SELECT max(UniqueID) FROM Detail", direct);
    ids[name] = rs->Fields(0).Value().toLong();
  }

  /// The names of the rows a request answered, in order.
  std::vector<std::string> Names(const Variant& result) {
    // Anything but a recordset turns into one marker string naming its type, so a failing
    // comparison shows what came back instead.
    auto rs = result.as<ado::Recordset>();
    if (!rs) return {"<no recordset: " + result.TypeName() + ">"};
    std::vector<std::string> names;
    // Walking the rows leaves the recordset's cursor at its end. A test that still needs the
    // fields asks the broker again, as at 731.
    for (; !rs->Eof(); rs->MoveNext()) {
      const int32_t id = rs->Fields("UniqueID").Value().toLong();
      // A reverse lookup by value over ids. An id that no Add made prints as "#" and the number,
      // e.g. "#7".
      auto it = std::find_if(ids.begin(), ids.end(), [&](const auto& entry) { return entry.second == id; });
      names.push_back(it == ids.end() ? "#" + std::to_string(id) : it->first);
    }
    return names;
  }

  // Stays open for the whole test and serves only Exec, Add and their read-backs.
  std::shared_ptr<ado::Connection> direct;
  std::map<std::string, int32_t> ids;
};

// Of the seven rows, only charge, payment and adjustment are live transactions of citation 500.
// The others are flagged deleted, have a NULL flag, belong to citation 501, or are a receipt
// (citation 0).
class CitationDetailTest : public DetailRequestsTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DetailRequestsTest::SetUp());
    const std::string cols = "CitationUnique, TransDate, TransAmt, LName, FName, MName, DeletedRecord";
    Add("charge", cols, "500, '2024-03-02', 500000, NULL, NULL, NULL, 0");
    Add("payment", cols, "500, '2024-03-01', -10000, 'Smith', 'John', 'Q', 0");
    Add("adjustment", cols, "500, '2024-03-01', -2000, 'Smith', 'John', NULL, 0");
    Add("deleted", cols, "500, '2024-03-01', -1, NULL, NULL, NULL, 1");
    Add("no deleted flag", cols, "500, '2024-03-01', -1, NULL, NULL, NULL, NULL");
    Add("other citation", cols, "501, '2024-03-01', -1, NULL, NULL, NULL, 0");
    Add("receipt", cols, "0, '2024-03-01', -1, NULL, NULL, NULL, 0");
  }
};

TEST_P(CitationDetailTest, ACitationsLiveTransactionsComeByDate) {
  std::vector<std::string> rows = Names(broker->Request(bkrDetail_CitationUnique, {Variant(500)}));
  ASSERT_EQ(rows.size(), 3u) << ::testing::PrintToString(rows);
  // The two rows of one day come in no set order.
  std::sort(rows.begin(), rows.begin() + 2);
  EXPECT_EQ(rows, (std::vector<std::string>{"adjustment", "payment", "charge"}));

  // An unknown citation yields an empty recordset, not Nothing; Names would otherwise return its
  // marker string.
  EXPECT_EQ(Names(broker->Request(bkrDetail_CitationUnique, {Variant(999)})), std::vector<std::string>{});
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

TEST_P(CitationDetailTest, TheExtendedFormAddsCodeTextsAndPayerInDateAndEntryOrder) {
  Variant result = broker->Request(bkrDetail_CitationUnique_Ex, {Variant(500)});
  // Unlike the plain form, ties on a date are ordered by entry: payment was added before
  // adjustment.
  EXPECT_EQ(Names(result), (std::vector<std::string>{"payment", "adjustment", "charge"}));

  // Asked again because Names left the first recordset at its end.
  auto rs = broker->Request(bkrDetail_CitationUnique_Ex, {Variant(500)}).as<ado::Recordset>();
  ASSERT_TRUE(rs);
  EXPECT_EQ(rs->Fields("TransAmt").Value().toLong(), -10000);
  EXPECT_EQ(rs->Fields("PhaseDescr").Value(), Variant("text 105"));
  EXPECT_EQ(rs->Fields("TransTypeDescr").Value(), Variant("text 104"));
  EXPECT_EQ(rs->Fields("TenderTypeDescr").Value(), Variant("descr 900"));
  EXPECT_EQ(rs->Fields("Payer").Value(), Variant("Smith John Q"));
  EXPECT_EQ(rs->Fields("Payer").Name(), "Payer");
  EXPECT_EQ(rs->Fields("PhaseDescr").Name(), "PhaseDescr");
  rs->MoveNext();
  // The adjustment's MName is NULL, and the whole Payer comes out NULL rather than "Smith John".
  EXPECT_TRUE(rs->Fields("Payer").Value().isNull()) << "a missing middle name leaves no payer";
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

// The recordset answered for citation 500 accepts a new row. With CitationUnique 500 and
// DeletedRecord 0, a second request counts it among the live rows: 3 + 1 = 4.
TEST_P(CitationDetailTest, ThePostingAddsRowsThroughTheCitationsRecordset) {
  auto rs = broker->Request(bkrDetail_CitationUnique, {Variant(500)}).as<ado::Recordset>();
  ASSERT_TRUE(rs);
  rs->AddNew();
  rs->Fields("CitationUnique").setValue(Variant(500));
  rs->Fields("TransDate").setValue(Variant::Date(DateSerial(2024, 3, 5)));
  rs->Fields("TransAmt").setValue(Variant(-300));
  rs->Fields("DeletedRecord").setValue(Variant(0));
  rs->Update();
  EXPECT_EQ(Names(broker->Request(bkrDetail_CitationUnique, {Variant(500)})).size(), 4u);
}

// Receipts are rows with CitationUnique 0. The "citation row" copies Adams' name, remarks and
// cheque number under citation 500, so any appearance of it means the citation filter was lost.
// 'O''Brien' is a doubled quote inside an SQL literal.
class MiscReceiptTest : public DetailRequestsTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DetailRequestsTest::SetUp());
    const std::string cols = "CitationUnique, TransDate, TransAmt, LName, FName, MName, Remarks, CheckNum, DeletedRecord";
    Add("adams", cols, "0, '2024-03-01', -2500, 'Adams', 'Ann', 'B', 'parking permit 1234', NULL, 0");
    Add("obrien", cols, "0, '2024-03-01', -500, 'O''Brien', 'Pat', 'C', 'What? A refund', '1234', 0");
    Add("nameless", cols, "0, '2024-03-01', -100, NULL, NULL, NULL, NULL, NULL, 0");
    Add("baker at noon", cols, "0, '2024-03-04 12:00:00', -700, 'Baker', 'Zed', NULL, 'copies', '99', 0");
    Add("oxbrien deleted", cols, "0, '2024-03-04', -900, 'OxBrien', 'Lee', 'D', NULL, NULL, 1");
    Add("citation row", cols, "500, '2024-03-01', -1, 'Adams', 'Ann', 'B', 'parking permit 1234', '1234', 0");
  }
};

TEST_P(MiscReceiptTest, EachFilterNarrowsTheReceiptsInDateAndNameOrder) {
  const std::vector<std::string> all{"nameless", "adams", "obrien", "oxbrien deleted", "baker at noon"};
  struct Case {
    const char* name;
    int32_t number;
    const char* date;
    const char* payer;
    const char* text;
    std::vector<std::string> misc;    // request 67
    std::vector<std::string> miscEx;  // request 68
  };
  // The expected lists still hold the deleted OxBrien row, so this search keeps DeletedRecord = 1.
  // Rows sort by date and time, then name: OxBrien at midnight on 03-04 comes before Baker at
  // noon, and the nameless row leads 03-01. A text of "123" still finds Adams, because his remarks
  // contain "1234", while no cheque number equals it.
  const Case cases[] = {
      {"no filter: rows without a name first on their day", 0, "", "", "", all, all},
      {"a receipt number", -2, "", "", "", {"obrien"}, {"obrien"}},
      {"a negative number: 67 ignores it, 68 finds nothing", -1, "", "", "", all, {}},
      {"a date, US order", 0, "3/1/2024", "", "", {"nameless", "adams", "obrien"},
       {"nameless", "adams", "obrien"}},
      {"an ISO date misses a receipt with a time of day", 0, "2024-03-04", "", "", {"oxbrien deleted"},
       {"oxbrien deleted"}},
      {"a date text shorter than 4 characters", 0, "3/4", "", "", all, all},
      {"a text that is no date", 0, "someday", "", "", all, all},
      {"a name anywhere in either name, any case", 0, "", "BRIEN", "", {"obrien", "oxbrien deleted"},
       {"obrien", "oxbrien deleted"}},
      {"a first name, blanks trimmed", 0, "", " zed ", "", {"baker at noon"}, {"baker at noon"}},
      {"an apostrophe is a character", 0, "", "O'Brien", "", {"obrien"}, {"obrien"}},
      {"an attempt to end the literal finds nothing", 0, "", "x' or '1'='1", "", {}, {}},
      {"a blank name still asks for a name", 0, "", " ", "", {"adams", "obrien", "oxbrien deleted", "baker at noon"},
       {"adams", "obrien", "oxbrien deleted", "baker at noon"}},
      {"remarks containing or cheque number equal", 0, "", "", "1234", {"adams", "obrien"}, {"adams", "obrien"}},
      {"part of a cheque number is no match", 0, "", "", "123", {"adams"}, {"adams"}},
      {"a question mark is a character", 0, "", "", "?", {"obrien"}, {"obrien"}},
      {"a question mark amid a text", 0, "", "", "t? A", {"obrien"}, {"obrien"}},
      {"all filters at once", -2, "03/01/2024", "pat", "1234", {"obrien"}, {"obrien"}},
      {"filters that exclude each other", 0, "", "adams", "99", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // -2 stands for the receipt of O'Brien, whose number the database chose.
    const int32_t number = c.number == -2 ? ids.at("obrien") : c.number;
    // Keys go in the order: receipt number, date text, payer text, free text.
    const std::vector<Variant> keys{Variant(number), Variant(c.date), Variant(c.payer), Variant(c.text)};
    EXPECT_EQ(Names(broker->Request(bkrDetail_Misc_Filter, keys)), c.misc);
    EXPECT_EQ(Names(broker->Request(bkrDetail_Misc_Filter_Ex, keys)), c.miscEx);
    EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
  }
}

TEST_P(MiscReceiptTest, TheExtendedFormAddsPriceTextsAndPayer) {
  auto rs = broker
                ->Request(bkrDetail_Misc_Filter_Ex,
                          {Variant(ids.at("adams")), Variant(""), Variant(""), Variant("")})
                .as<ado::Recordset>();
  ASSERT_TRUE(rs);
  ASSERT_FALSE(rs->Eof());
  // ExtPrice is the stored TransAmt with its sign turned: -2500 gives 2500.
  EXPECT_EQ(rs->Fields("ExtPrice").Value().toLong(), 2500);
  EXPECT_EQ(rs->Fields("TransTypeDescr").Value(), Variant("text 104"));
  EXPECT_EQ(rs->Fields("ItemDescr").Value(), Variant("descr 118"));
  EXPECT_EQ(rs->Fields("TenderTypeDescr").Value(), Variant("descr 900"));
  EXPECT_EQ(rs->Fields("Payer").Value(), Variant("Adams Ann B"));
  for (const char* alias : {"ExtPrice", "TransTypeDescr", "ItemDescr", "TenderTypeDescr", "Payer"})
    EXPECT_EQ(rs->Fields(alias).Name(), alias);
}

TEST_P(MiscReceiptTest, TheReceiptScreenAddsChangesAndDeletesThroughTheExtendedForm) {
  // With -1 as the number, request 68 answers an empty recordset, and the screen adds the new
  // receipt through it.
  const std::vector<Variant> none{Variant(-1), Variant(""), Variant(""), Variant("")};
  auto fresh = broker->Request(bkrDetail_Misc_Filter_Ex, none).as<ado::Recordset>();
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(fresh->Eof());
  fresh->AddNew();
  fresh->Fields("CitationUnique").setValue(Variant(0));
  fresh->Fields("TransDate").setValue(Variant::Date(DateSerial(2024, 3, 5)));
  fresh->Fields("LName").setValue(Variant("Newman"));
  fresh->Fields("TransAmt").setValue(Variant(-1200));
  fresh->Fields("DeletedRecord").setValue(Variant(0));
  fresh->Update();

  // The lower-case "newman" matches the stored "Newman", since the payer filter ignores case.
  const std::vector<Variant> byName{Variant(0), Variant(""), Variant("newman"), Variant("")};
  auto found = broker->Request(bkrDetail_Misc_Filter_Ex, byName).as<ado::Recordset>();
  ASSERT_TRUE(found);
  ASSERT_FALSE(found->Eof());
  EXPECT_EQ(found->Fields("ExtPrice").Value().toLong(), 1200);
  found->Fields("Remarks").setValue(Variant("changed"));
  found->Update();
  // The change is seen through request 67's free-text filter, on remarks that now read "changed".
  EXPECT_EQ(Names(broker->Request(bkrDetail_Misc_Filter, {Variant(0), Variant(""), Variant(""), Variant("changed")}))
                .size(),
            1u);
  // After the delete, the same name search finds no row.
  found->Delete();
  EXPECT_EQ(Names(broker->Request(bkrDetail_Misc_Filter_Ex, byName)), std::vector<std::string>{});
  EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
}

TARNWICK_BROKER_BACKENDS(CitationDetailTest);
TARNWICK_BROKER_BACKENDS(MiscReceiptTest);

}  // namespace
}  // namespace tw
