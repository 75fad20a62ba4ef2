// The officer, plate, chalk, handheld and process requests on databases of each backend
// brought to the current schema, each on a few rows of its own: search texts, the boot and
// suspension candidate rules, the chalk search and its computed columns, handheld names and
// the process rows with their history.
#include <algorithm>
#include <cstdint>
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

class ReferenceRequestsTest : public test::BrokerDatabaseTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(OpenUpgradedDatabase());
    direct = database.open();
  }

  /// Runs a statement on a connection of the test's own.
  void Exec(const std::string& sql) { direct->Execute(sql); }

  /// The first column of the first row of a statement read on the test's own connection.
  Variant Scalar(const std::string& sql) {
    auto rs = ado::Recordset::Create();
    rs->Open(sql, direct);
    return rs->Eof() ? Variant() : rs->Fields(0).Value();
  }

  /// Adds a configuration element and answers its UniqueID.
  int32_t Element(int32_t list, int32_t element, const std::string& text, const std::string& descr = "") {
    const std::string where = " WHERE ConfigID = " + std::to_string(list) + " AND ElementID = " + std::to_string(element);
    Exec("DELETE FROM config" + where);
    Exec("INSERT INTO config (ConfigID, ElementID, ElementType, ElementText, Descr, DeletedRecord) VALUES (" +
         std::to_string(list) + ", " + std::to_string(element) + ", 1, '" + text + "', '" + descr + "', 0)");
    return Scalar("SELECT UniqueID FROM config" + where).toLong();
  }

  /// The request's answer with no box shown; fails the test when it is no recordset.
  std::shared_ptr<ado::Recordset> Ask(int32_t code, std::vector<Variant> keys) {
    boxes.clear();
    Variant result = broker->Request(code, Variant::Array(std::move(keys)));
    EXPECT_TRUE(boxes.empty()) << boxes.shown(0).prompt;
    auto rs = result.as<ado::Recordset>();
    EXPECT_TRUE(rs) << result.TypeName();
    return rs;
  }

  /// A column of every row of a recordset, joined by blanks.
  static std::string Column(const std::shared_ptr<ado::Recordset>& rs, const char* column) {
    if (!rs) return "<no recordset>";
    std::string values;
    for (; !rs->Eof(); rs->MoveNext()) {
      const Variant value = rs->Fields(column).Value();
      values += (values.empty() ? "" : " ") + (value.isNull() ? std::string("<null>") : value.toText());
    }
    return values;
  }

  std::string Ask(int32_t code, std::vector<Variant> keys, const char* column) {
    return Column(Ask(code, std::move(keys)), column);
  }

  /// As Ask, the values sorted (for lists that have no order of their own).
  std::string AskSorted(int32_t code, std::vector<Variant> keys, const char* column) {
    std::vector<std::string> values;
    std::string all = Ask(code, std::move(keys), column);
    for (size_t at = 0; at < all.size();) {
      size_t end = all.find(' ', at);
      if (end == std::string::npos) end = all.size();
      values.push_back(all.substr(at, end - at));
      at = end + 1;
    }
    std::sort(values.begin(), values.end());
    std::string sorted;
    for (const std::string& v : values) sorted += (sorted.empty() ? "" : " ") + v;
    return sorted;
  }

  std::shared_ptr<ado::Connection> direct;
};

TEST_P(ReferenceRequestsTest, OfficersByAgencyAndSearchText) {
  struct Officer {
    const char* badge;
    int32_t agency;
    const char* first;
    const char* middle;
    const char* last;
    const char* deleted;
  };
  const Officer officers[] = {
      {"SMI", 7, "Ann", "", "Jones", "0"},   {"A1", 7, "John", "", "Smith", "0"},
      {"A2", 7, "Eve", "Osmin", "Lake", "0"}, {"B1", 8, "Bo", "", "Smithers", "0"},
      {"A3", 7, "Al", "", "Brown", "0"},      {"Q1", 7, "Pat", "", "O'Brien", "0"},
      {"QQ", 8, "Who?", "", "Knows", "0"},    {"D1", 7, "Del", "", "Smith", "1"},
      {"N1", 7, "Nul", "", "Smith", "NULL"},
  };
  for (const Officer& o : officers) {
    std::string last = o.last;
    for (size_t at = last.find('\''); at != std::string::npos; at = last.find('\'', at + 2)) last.insert(at, "'");
    Exec("INSERT INTO officer (Badge, AgencyID, FName, MName, LName, DeletedRecord) VALUES ('" + std::string(o.badge) +
         "', " + std::to_string(o.agency) + ", '" + o.first + "', '" + o.middle + "', '" + last + "', " + o.deleted +
         ")");
  }
  struct Case {
    int32_t agency;
    const char* text;
    const char* badges;
  };
  const Case cases[] = {
      {0, "", "A1 A2 A3 B1 Q1 QQ SMI"},  // every live officer by badge, none deleted or unmarked
      {-1, "", "A1 A2 A3 B1 Q1 QQ SMI"},
      {7, "", "A1 A2 A3 Q1 SMI"},
      {7, "SMI", "A1 A2 SMI"},            // the badge itself, or the text anywhere in a name
      {0, "smi", "A1 A2 B1 SMI"},         // without regard to case, of every agency
      {0, " A3 ", "A3"},                  // trimmed; the badge must be equal
      {0, "A", "A2 A3 Q1 SMI"},           // "A" is no badge here: names holding an a
      {0, "O'Brien", "Q1"},               // the quote becomes "_", which matches it
      {0, "Who?", "QQ"},                  // a typed "?" is a character
      {8, "Smith", "B1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.agency) + " '" + c.text + "'");
    EXPECT_EQ(Ask(bkrOfficer_Agency, {Variant(c.agency), Variant(c.text)}, "Badge"), c.badges);
  }
}

TEST_P(ReferenceRequestsTest, PlatesByNumberAndBySearchTextAndReason) {
  const int32_t stolen = Element(800, 901, "S", "Stolen");
  const int32_t newYork = Element(602, 901, "NY", "New York");
  struct Plate {
    const char* tag;
    int32_t reason;
    const char* owner;  // first name
    const char* last;
    const char* deleted;
  };
  const Plate plates[] = {
      {"ABC123", 1, "Ann", "Lee", "0"}, {"XYZ9", 2, "Abcde", "", "0"},    {"ABC", 2, "", "", "0"},
      {"ABC1", 3, "", "", "0"},         {"OH1", 1, "Kim", "O''Hara", "0"}, {"ABC", 2, "", "", "1"},
      {"NUL", 1, "", "", "NULL"},
  };
  for (const Plate& p : plates)
    Exec("INSERT INTO plate (Tag, ReasonID, OwnerFName, OwnerLName, Status, StateID, DeletedRecord) VALUES ('" +
         std::string(p.tag) + "', " + std::to_string(p.reason) + ", '" + p.owner + "', '" + p.last + "', " +
         std::to_string(stolen) + ", " + std::to_string(newYork) + ", " + p.deleted + ")");

  EXPECT_EQ(Ask(bkrPlates_UniqueID, {Variant(0)}, "Tag"), "ABC ABC1 ABC123 OH1 XYZ9");
  const int32_t xyz = Scalar("SELECT UniqueID FROM plate WHERE Tag = 'XYZ9'").toLong();
  const int32_t deleted = Scalar("SELECT UniqueID FROM plate WHERE DeletedRecord = 1").toLong();
  EXPECT_EQ(Ask(bkrPlates_UniqueID, {Variant(xyz)}, "Tag"), "XYZ9");
  EXPECT_EQ(Ask(bkrPlates_UniqueID, {Variant(deleted)}, "Tag"), "");

  struct Case {
    const char* text;
    int16_t reason;
    const char* tags;
  };
  const Case cases[] = {
      {"", 0, "ABC ABC1 ABC123 OH1 XYZ9"},
      {"", 2, "ABC XYZ9"},           // the boot list, as the boot process empties it
      {"ABC", 0, "ABC XYZ9"},        // the tag itself, or the text anywhere in an owner's name
      {"abc", 3, ""},
      {"ee", 0, "ABC123"},
      {"O'Hara", 0, "OH1"},          // the quote becomes "_", which matches it
      {"?", 0, ""},                  // a character, not a placeholder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.text + "' reason " + std::to_string(c.reason));
    EXPECT_EQ(Ask(bkrPlates_Filter_Ex, {Variant(c.text), Variant(c.reason)}, "Tag"), c.tags);
  }

  auto rs = Ask(bkrPlates_Filter_Ex, {Variant("XYZ9"), Variant(int16_t{0})});
  ASSERT_TRUE(rs && !rs->Eof());
  EXPECT_EQ(rs->Fields("StatusDescr").Value(), Variant("Stolen"));
  EXPECT_EQ(rs->Fields("State").Value(), Variant("NY"));
  EXPECT_EQ(rs->Fields("OwnerFName").Value(), Variant("Abcde")) << "every plate column comes along";
}

// Candidate lists: the fixture's citations, three of a kind per tag unless a case says
// otherwise, open (status 1), live, of parking books.
class PlateCandidatesTest : public ReferenceRequestsTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ReferenceRequestsTest::SetUp());
    newYork = Element(602, 901, "NYS");
    newJersey = Element(602, 902, "NJS");
    Element(117, kLongType, "LONGPLATETYPE");
    SetCount(2, "3");
    SetCount(3, "3");
  }

  /// Stores the citation count of list 120 for a plate reason as a whole number; "" removes it.
  void SetCount(int32_t reason, const std::string& count) {
    Exec("DELETE FROM config WHERE ConfigID = 120 AND ElementID = " + std::to_string(reason));
    if (!count.empty())
      Exec("INSERT INTO config (ConfigID, ElementID, ElementType, ElementLong, DeletedRecord) VALUES (120, " +
           std::to_string(reason) + ", 3, " + count + ", 0)");
  }

  struct Citation {
    std::string tag;
    int32_t state;
    std::string plateType = std::to_string(kLongType);  // "NULL" for none
    int32_t status = 1;
    int32_t archived = 0;
    int32_t bookType = 1;
  };

  void Add(const Citation& c, int times = 1) {
    for (int i = 0; i < times; ++i)
      Exec("INSERT INTO citation (Tag, StateID, PlateTypeIDObserved, Status, Archived, BookType) VALUES ('" + c.tag +
           "', " + std::to_string(c.state) + ", " + c.plateType + ", " + std::to_string(c.status) + ", " +
           std::to_string(c.archived) + ", " + std::to_string(c.bookType) + ")");
  }

  void AddPlate(const std::string& tag, int32_t state, const std::string& plateType, int32_t reason,
                int32_t deleted = 0) {
    Exec("INSERT INTO plate (Tag, StateID, PlateTypeID, ReasonID, DeletedRecord) VALUES ('" + tag + "', " +
         std::to_string(state) + ", " + plateType + ", " + std::to_string(reason) + ", " + std::to_string(deleted) +
         ")");
  }

  static constexpr int32_t kLongType = 77;
  int32_t newYork = 0;
  int32_t newJersey = 0;
};

TEST_P(PlateCandidatesTest, OnlyOpenParkingCitationsWithATagCountTowardsTheThreshold) {
  struct Case {
    const char* tag;
    Citation third;  // the third citation of the tag; the first two are plain open ones
    bool listed;
  };
  const std::string type = std::to_string(kLongType);
  const std::string other = "2";  // another plate type of list 117
  const Case cases[] = {
      {"OPEN", {"OPEN", newYork}, true},
      {"PART", {"PART", newYork, type, 3}, true},  // partly paid is still open
      {"PAID", {"PAID", newYork, type, 15}, false},
      {"VOID", {"VOID", newYork, type, 16}, false},
      {"CANC", {"CANC", newYork, type, 22}, false},
      {"PCRC", {"PCRC", newYork, type, 23}, false},
      {"ARCH", {"ARCH", newYork, type, 1, 1}, false},
      {"MOVE", {"MOVE", newYork, type, 1, 0, 2}, false},
      {"CODE", {"CODE", newYork, type, 1, 0, 3}, false},
      {"STAT", {"STAT", newJersey}, false},  // another state is another group
      {"TYPE", {"TYPE", newYork, other}, false},  // so is another plate type
      {"NONE", {"NONE", newYork}, false},
      {"", {"", newYork}, false},
  };
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    Add({c.tag, newYork}, 2);
    Add(c.third);
    if (c.listed) expected.push_back(c.tag);
  }
  std::string tags;
  for (const std::string& tag : expected) tags += (tags.empty() ? "" : " ") + tag;
  EXPECT_EQ(AskSorted(bkrPlates_Boot, {Variant(int16_t{0})}, "Tag"), tags);
  EXPECT_EQ(AskSorted(bkrPlates_Suspend, {Variant(int16_t{0})}, "Tag"), tags);
}

TEST_P(PlateCandidatesTest, TheThresholdComesFromList120AndIsFiveWhenUnset) {
  const int counts[] = {2, 3, 4, 5, 6};
  for (int n : counts) Add({"C" + std::to_string(n), newYork}, n);
  struct Case {
    const char* stored;  // list 120 element of the request's reason
    const char* tags;
  };
  const Case cases[] = {
      {"", "C5 C6"},  // missing
      {"0", "C5 C6"},
      {"3", "C3 C4 C5 C6"},
      {"6", "C6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("stored '") + c.stored + "'");
    SetCount(2, c.stored);
    SetCount(3, "2");
    EXPECT_EQ(AskSorted(bkrPlates_Boot, {Variant(int16_t{0})}, "Tag"), c.tags);
    SetCount(3, c.stored);
    SetCount(2, "2");
    EXPECT_EQ(AskSorted(bkrPlates_Suspend, {Variant(int16_t{0})}, "Tag"), c.tags);
  }
  // An element stored as text is read as bkrConfig_Get_Value reads it.
  Exec("UPDATE config SET ElementType = 1, ElementText = '4', ElementLong = NULL WHERE ConfigID = 120 AND ElementID = 2");
  EXPECT_EQ(AskSorted(bkrPlates_Boot, {Variant(int16_t{0})}, "Tag"), "C4 C5 C6");
  Exec("UPDATE config SET ElementText = '' WHERE ConfigID = 120 AND ElementID = 2");
  EXPECT_EQ(AskSorted(bkrPlates_Boot, {Variant(int16_t{0})}, "Tag"), "C5 C6");
}

TEST_P(PlateCandidatesTest, ListedPlatesAreLeftOutByTheFlagAndRescindedSuspensionsAlways) {
  const std::string type = std::to_string(kLongType);
  const char* tags[] = {"BOOTED", "BOOTNJ", "BOOTTY", "SUSPND", "RESCND", "GONE", "NOTYPE"};
  for (const char* tag : tags) Add({tag, newYork, std::string(tag) == "NOTYPE" ? "NULL" : type}, 3);
  AddPlate("BOOTED", newYork, type, 2);
  AddPlate("booted", newYork, type, 3);   // both lists, tag in another case
  AddPlate("BOOTNJ", newJersey, type, 2); // another state
  AddPlate("BOOTTY", newYork, "2", 2);    // another plate type
  AddPlate("SUSPND", newYork, type, 3);
  AddPlate("RESCND", newYork, type, 4);
  AddPlate("GONE", newYork, type, 2, 1);  // a deleted boot row still counts
  AddPlate("NOTYPE", newYork, "NULL", 2); // written from a group without a plate type

  struct Case {
    int32_t code;
    int16_t flag;
    const char* tags;
  };
  const Case cases[] = {
      {bkrPlates_Boot, 0, "BOOTED BOOTNJ BOOTTY GONE NOTYPE RESCND SUSPND"},
      {bkrPlates_Boot, 1, "BOOTNJ BOOTTY RESCND SUSPND"},
      {bkrPlates_Boot, -1, "BOOTNJ BOOTTY RESCND SUSPND"},  // True from the process screen
      {bkrPlates_Suspend, 0, "BOOTED BOOTNJ BOOTTY GONE NOTYPE SUSPND"},
      {bkrPlates_Suspend, 1, "BOOTNJ BOOTTY GONE NOTYPE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " flag " + std::to_string(c.flag));
    EXPECT_EQ(AskSorted(c.code, {Variant(c.flag)}, "Tag"), c.tags);
  }
}

// A list's candidates read a page of open parking citations at a time: each page ends with a
// whole tag (its end, the tag of the page's last citation, read back as the database holds
// it, blanks and quotes kept, and compared as the database compares tags), and the pages
// together answer exactly what the whole request answers, whatever the page's size. The span counts the open parking citations and
// the candidates among them in one row, listed plates left out as the flag asks.
TEST_P(PlateCandidatesTest, PagesOfTagsAnswerTheWholeListAndTheSpanCountsIt) {
  const std::string type = std::to_string(kLongType);
  Add({"ABC", newYork}, 3);
  Add({"ABC", newJersey}, 3);                 // another group of the same tag
  Add({"ABC", newYork, "NULL"}, 3);           // and a third, without a plate type
  Add({"abc", newYork}, 4);                   // the same plate as ABC: tags compare in any case
  Add({"A B", newYork}, 3);
  Add({" LEAD", newYork}, 3);
  Add({"TRAIL ", newYork}, 3);
  Add({"TRAIL", newYork}, 3);
  Add({"O''K", newYork}, 5);
  Add({"FEW", newYork}, 2);                   // below the count: counted among the citations only
  Add({"PAID", newYork, type, 15}, 3);        // closed, archived or of another book: none of them
  Add({"ARCH", newYork, type, 1, 1}, 3);
  Add({"MOVE", newYork, type, 1, 0, 2}, 3);
  Add({"ZZZ", newJersey}, 6);
  AddPlate("ZZZ", newJersey, type, 2);        // on the boot list already
  AddPlate("TRAIL", newYork, type, 3);        // on the suspension list already
  constexpr int32_t kOpen = 3 * 3 + 4 + 3 * 4 + 5 + 2 + 6;

  // Every candidate row of an answer, "tag|state|type|occurs", sorted.
  auto rows = [](const std::shared_ptr<ado::Recordset>& rs) {
    std::vector<std::string> all;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
      std::string row;
      for (const char* column : {"Tag", "StateID", "PlateTypeID", "occurs"}) {
        const Variant value = rs->Fields(column).Value();
        row += (row.empty() ? "" : "|") + (value.isNull() ? std::string("<null>") : value.toText());
      }
      // A group of tags that differ in case shows one of them, whichever the database read.
      for (char& ch : row) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      all.push_back(row);
    }
    std::sort(all.begin(), all.end());
    return all;
  };
  struct Case {
    int32_t code;
    int16_t flag;
    int32_t plates;  // the candidates the span counts
  };
  const Case cases[] = {
      {bkrPlates_Boot, 0, 9}, {bkrPlates_Boot, 1, 8}, {bkrPlates_Suspend, 0, 9}, {bkrPlates_Suspend, 1, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " flag " + std::to_string(c.flag));
    const std::vector<std::string> whole = rows(Ask(c.code, {Variant(c.flag)}));
    EXPECT_EQ(static_cast<int32_t>(whole.size()), c.plates);
    // The names of an answer's columns, in lower case (PostgreSQL's).
    auto columns = [](const std::shared_ptr<ado::Recordset>& rs) {
      std::vector<std::string> names;
      for (int32_t i = 0; rs && i < rs->Fields().Count(); ++i) {
        std::string name = rs->Fields(i).Name();
        for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        names.push_back(name);
      }
      return names;
    };
    auto span = Ask(c.code, {Variant(c.flag), Variant(int32_t{-1})});
    ASSERT_EQ(columns(span), (std::vector<std::string>{"citations", "plates"}));
    ASSERT_FALSE(span->Eof());
    EXPECT_EQ(span->Fields("Citations").Value().toLong(), kOpen);
    EXPECT_EQ(span->Fields("Plates").Value().toLong(), c.plates);
    for (int32_t size : {1, 2, 3, 4, 7, 100}) {
      SCOPED_TRACE("pages of " + std::to_string(size));
      std::vector<std::string> paged;
      std::string after;
      int pages = 0;
      for (bool more = true; more && pages <= kOpen; ++pages) {
        auto end = Ask(c.code, {Variant(c.flag), Variant(size), Variant(after)});
        ASSERT_EQ(columns(end), std::vector<std::string>{"pageend"});
        more = !end->Eof();
        const std::string through = more ? end->Fields("PageEnd").Value().toText() : std::string();
        if (more) EXPECT_GT(through, std::string()) << "a page ends with a tag";
        auto page = rows(Ask(c.code, {Variant(c.flag), Variant(int32_t{0}), Variant(after), Variant(through)}));
        paged.insert(paged.end(), page.begin(), page.end());
        after = through;
      }
      std::sort(paged.begin(), paged.end());
      EXPECT_EQ(paged, whole);
      if (size == 1) EXPECT_GE(pages, 8);
    }
  }
  // The span of no citation at all.
  Exec("DELETE FROM citation");
  auto none = Ask(bkrPlates_Boot, {Variant(int16_t{1}), Variant(int32_t{-1})});
  ASSERT_TRUE(none && none->Fields().Count() == 2 && !none->Eof());
  EXPECT_EQ(none->Fields("Citations").Value().toLong(), 0);
  EXPECT_EQ(none->Fields("Plates").Value().toLong(), 0);
  EXPECT_TRUE(Ask(bkrPlates_Boot, {Variant(int16_t{0}), Variant(int32_t{5}), Variant("")})->Eof());
}

TEST_P(PlateCandidatesTest, CandidateRowsCarryThePlateTypeAndStateTexts) {
  Add({"ROW1", newYork}, 3);
  Add({"ROW1", newYork, "NULL"}, 4);
  struct Case {
    int32_t code;
    const char* plateType;
  };
  const Case cases[] = {{bkrPlates_Boot, "LONGPLATET"}, {bkrPlates_Suspend, "LO"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto rs = Ask(c.code, {Variant(int16_t{0})});
    ASSERT_TRUE(rs);
    std::vector<std::string> names;
    for (int32_t i = 0; i < rs->Fields().Count(); ++i) names.push_back(rs->Fields(i).Name());
    EXPECT_EQ(names, (std::vector<std::string>{"Tag", "StateID", "PlateTypeID", "PlateType", "State", "occurs"}));
    ASSERT_EQ(rs->RecordCount(), 2) << "one row per observed plate type";
    for (; !rs->Eof(); rs->MoveNext()) {
      EXPECT_EQ(rs->Fields("tag").Value(), Variant("ROW1"));
      EXPECT_EQ(rs->Fields("stateid").Value().toLong(), newYork);
      EXPECT_EQ(rs->Fields("state").Value(), Variant("NY"));
      if (rs->Fields("PlateTypeID").Value().isNull()) {
        EXPECT_TRUE(rs->Fields("PlateType").Value().isNull());
        EXPECT_EQ(rs->Fields("occurs").Value().toLong(), 4);
      } else {
        EXPECT_EQ(rs->Fields("PlateTypeID").Value().toLong(), kLongType);
        EXPECT_EQ(rs->Fields("PlateType").Value(), Variant(c.plateType));
        EXPECT_EQ(rs->Fields("occurs").Value().toLong(), 3);
      }
    }
  }
}

TEST_P(ReferenceRequestsTest, ChalkMarksByDateRangeAndTag) {
  const int32_t make = Element(702, 901, "Ford");
  const int32_t state = Element(602, 901, "NY");
  const int32_t vehicle = Element(700, 901, "Car");
  const int32_t zone = Element(3000, 901, "Zone 4");
  const int32_t location = Element(2000, 901, "Main St");
  Exec("INSERT INTO officer (Badge, DeletedRecord) VALUES ('B77', 0)");
  const int32_t officer = Scalar("SELECT UniqueID FROM officer WHERE Badge = 'B77'").toLong();
  struct Mark {
    const char* tag;
    const char* date;
    const char* time;
  };
  const Mark marks[] = {
      {"AB123", "2024-03-01", "09:05:00"}, {"XAB1Y", "2024-03-03", "14:30:00"}, {"ZZZ", "2024-03-05", "18:00:00"},
      {"EARLY", "2024-03-05", "07:59:00"}, {"AB1", "2024-03-06", "12:00:00"},   {"O''K", "2024-02-29", "23:59:00"},
      {nullptr, "2024-03-07", "08:00:00"},
  };
  for (const Mark& m : marks)
    Exec("INSERT INTO echalk (Tag, EncounterDate, EncounterTime, OfficerID, MakeID, StateID, VehClass, ZoneID, "
         "LocationID, HandheldID) VALUES (" +
         (m.tag ? "'" + std::string(m.tag) + "'" : std::string("NULL")) + ", '" + m.date + "', '1899-12-30 " + m.time + "', " + std::to_string(officer) + ", " +
         std::to_string(make) + ", " + std::to_string(state) + ", " + std::to_string(vehicle) + ", " +
         std::to_string(zone) + ", " + std::to_string(location) + ", 'HotSync user twenty!')");

  struct Case {
    const char* from;
    const char* thru;
    const char* tag;
    const char* tags;
  };
  const char* all = "O'K AB123 XAB1Y EARLY ZZZ AB1 <null>";
  const Case cases[] = {
      {"", "", "", all},                                         // oldest encounter first, by time within a day
      {"", "", "   ", "O'K AB123 XAB1Y EARLY ZZZ AB1"},          // blanks ask for any tag: none is left out
      {"03/01/2024", "03/05/2024", "", "AB123 XAB1Y EARLY ZZZ"},  // both days included
      {"03/02/2024", "", "", all},                               // one date alone is no condition
      {"1/1", "03/05/2024", "", all},                            // three characters are no date
      {"soon", "03/05/2024", "", all},                           // nor is a text that reads as none
      {"", "", "AB1", "AB123 XAB1Y AB1"},                        // the tag anywhere
      {"2024-03-03", "2024-03-06", "ab1", "XAB1Y AB1"},           // both conditions, any case
      {"", "", "O'K", "O'K"},                                    // the quote becomes "_", which matches it
      {"", "", "?", ""},                                         // a character, not a placeholder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " | " + c.thru + " | " + c.tag);
    EXPECT_EQ(Ask(bkreChalk_Filter_Ex, {Variant(c.from), Variant(c.thru), Variant(c.tag)}, "Tag"), c.tags);
  }

  auto rs = Ask(bkreChalk_Filter_Ex, {Variant(""), Variant(""), Variant("AB123")});
  ASSERT_TRUE(rs && !rs->Eof());
  const struct {
    const char* column;
    Variant value;
  } columns[] = {
      {"Badge", Variant("B77")},    {"MakeName", Variant("Ford")},  {"StateCode", Variant("NY")},
      {"Vehicle", Variant("Car")},  {"Zone", Variant("Zone 4")},    {"Location", Variant("Main St")},
      {"HandheldID", Variant("HotSync user twenty!")},
  };
  for (const auto& c : columns) {
    SCOPED_TRACE(c.column);
    EXPECT_EQ(rs->Fields(c.column).Value(), c.value);
  }
  EXPECT_EQ(rs->Fields("EncounterHHMM").Value().toLong(), 905);
  EXPECT_EQ(rs->Fields("EncounterHHMM").Name(), "EncounterHHMM");

  const int32_t id = rs->Fields("UniqueID").Value().toLong();
  EXPECT_EQ(Ask(bkreChalk_UniqueID, {Variant(id)}, "Tag"), "AB123");
  EXPECT_EQ(Ask(bkreChalk_UniqueID, {Variant(id + 1000)}, "Tag"), "");
}

TEST_P(ReferenceRequestsTest, HandheldsByName) {
  const struct {
    const char* name;
    const char* deleted;
  } units[] = {{"PALM1", "0"}, {"O''Brien''s Palm", "0"}, {"Who?", "0"}, {"Zed", "0"}, {"Old", "1"}, {"Nul", "NULL"}};
  for (const auto& u : units)
    Exec("INSERT INTO handheld (HandheldID, DeletedRecord) VALUES ('" + std::string(u.name) + "', " + u.deleted + ")");
  struct Case {
    const char* key;
    const char* names;
  };
  const Case cases[] = {
      {"", "O'Brien's Palm|PALM1|Who?|Zed"},
      {"PALM1", "PALM1"},
      {" PALM1 ", "PALM1"},  // the name is trimmed
      {"palm1", "PALM1"},
      {"O'Brien's Palm", "O'Brien's Palm"},  // an apostrophe is part of the name
      {"O_Brien_s Palm", ""},                // not a pattern
      {"Who?", "Who?"},
      {"Old", ""},
      {"Nul", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    std::string names;
    auto rs = Ask(bkrHandHeld, {Variant(c.key)});
    for (; rs && !rs->Eof(); rs->MoveNext()) names += (names.empty() ? "" : "|") + rs->Fields("HandheldID").Value().toText();
    EXPECT_EQ(names, c.names);
  }
}

TEST_P(ReferenceRequestsTest, ProcessRowsAndTheirHistory) {
  const int32_t processes = Scalar("SELECT count(*) FROM process").toLong();
  ASSERT_GT(processes, 2) << "the process rows are seeded";
  auto all = Ask(bkrProcess_ProcessID, {Variant(0)});
  ASSERT_TRUE(all);
  EXPECT_EQ(all->RecordCount(), processes);
  std::vector<int32_t> previous;
  for (; !all->Eof(); all->MoveNext()) {
    const std::vector<int32_t> key{all->Fields("Major").Value().toLong(), all->Fields("ProcessID").Value().toLong(),
                                   all->Fields("Minor").Value().toLong()};
    EXPECT_LE(previous, key) << "by Major, ProcessID and Minor";
    previous = key;
  }

  const int32_t first = Scalar("SELECT min(ProcessID) FROM process").toLong();
  const int32_t second = Scalar("SELECT min(ProcessID) FROM process WHERE ProcessID > " + std::to_string(first)).toLong();
  for (int32_t code : {bkrProcess_ProcessID, bkrProcess_History_LastRun}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(Ask(code, {Variant(second)}, "ProcessID"), std::to_string(second));
  }
  EXPECT_EQ(Ask(bkrProcess_History_LastRun, {Variant(0)}, "ProcessID"), "") << "0 is no process here";

  // The process screen stamps its run into the row it got.
  auto one = Ask(bkrProcess_ProcessID, {Variant(second)});
  ASSERT_TRUE(one && !one->Eof());
  one->Fields("LastUser").setValue(Variant("CLERK"));
  one->Update();
  EXPECT_EQ(Scalar("SELECT LastUser FROM process WHERE ProcessID = " + std::to_string(second)), Variant("CLERK"));

  for (int run : {1, 3, 2})
    Exec("INSERT INTO processhistory (ProcessID, RunNumber) VALUES (" + std::to_string(first) + ", " +
         std::to_string(run) + ")");
  Exec("INSERT INTO processhistory (ProcessID, RunNumber) VALUES (" + std::to_string(second) + ", 9)");
  EXPECT_EQ(Ask(bkrProcess_History_ProcessID, {Variant(first)}, "RunNumber"), "3 2 1");
  const int32_t never = Scalar("SELECT max(ProcessID) FROM process").toLong();
  EXPECT_EQ(Ask(bkrProcess_History_ProcessID, {Variant(never)}, "RunNumber"), "");

  // ... and adds the next run's row to the history it got.
  auto history = Ask(bkrProcess_History_ProcessID, {Variant(first)});
  ASSERT_TRUE(history);
  history->AddNew();
  history->Fields("ProcessID").setValue(Variant(first));
  history->Fields("RunNumber").setValue(Variant(4));
  history->Fields("User").setValue(Variant("CLERK"));
  history->Update();
  EXPECT_EQ(Ask(bkrProcess_History_ProcessID, {Variant(first)}, "RunNumber"), "4 3 2 1");
}

TARNWICK_BROKER_BACKENDS(ReferenceRequestsTest);
TARNWICK_BROKER_BACKENDS(PlateCandidatesTest);

}  // namespace
}  // namespace tw
