// The ticket book exchange through a whole HotSync: usage copied back to the book rows,
// spent and unknown books taken off the handheld, free books handed out, and the books
// that another holder holds left alone.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/DateTime.h"
#include "conduit/tests/ConduitFixture.h"
#include "platform/ado/Recordset.h"
#include "platform/palm/PdbFile.h"
#include "platform/palm/SyncManager.h"
#include "testsupport/HandheldGenerator.h"
#include "testsupport/PdbDamage.h"

namespace tw::conduit::test {
namespace {

using ::testing::Contains;
using ::testing::Not;

constexpr const char* kBookUser = "Unit 7";

/// A book row as the test reads it back.
struct BookRow {
  std::optional<int32_t> highestSeq;
  double lastDateUsed = 0;
  int32_t lastOfficerId = 0;
  int32_t lastHandheldId = 0;
  int32_t primaryReserve = 0;
  int32_t agencyId = 0;
  int32_t hhUid = 0;
};

/// A book on the handheld: its record id and the fields the conduit wrote.
struct OnHandheld {
  uint32_t recordId = 0;
  tw::test::HandheldBook book;
};

class SyncBookTest : public ConduitTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ConduitTest::SetUp());
    Db()->Execute("delete from book");
    handheldNumber_ = AddHandheld(kBookUser);
    Handheld().setUser(kBookUser, 7);
  }

  /// Adds a live book row; an empty highestSeq is left null, as a new book is made.
  int32_t AddBook(int32_t book, int32_t seqFrom, int32_t seqThru, std::optional<int32_t> highestSeq = std::nullopt,
                  int32_t holder = 0, int16_t deleted = 0) {
    auto rs = ado::Recordset::Create();
    rs->Open("select * from book where 1 = 0", Db(), ado::adOpenStatic, ado::adLockOptimistic);
    rs->AddNew();
    rs->Fields("Book").setValue(Variant(book));
    rs->Fields("SeqFrom").setValue(Variant(seqFrom));
    rs->Fields("SeqThru").setValue(Variant(seqThru));
    rs->Fields("HighestSeq").setValue(highestSeq ? Variant(*highestSeq) : Variant::Null());
    rs->Fields("LastHandheldID").setValue(Variant(holder));
    rs->Fields("PrimaryReserve").setValue(Variant(int16_t{0}));
    rs->Fields("AgencyID").setValue(Variant(1));
    rs->Fields("DeletedRecord").setValue(Variant(deleted));
    rs->Fields("BookType").setValue(Variant(1));
    rs->Update();
    int32_t id = rs->Fields("UniqueID").Value().toLong();
    rs->Close();
    return id;
  }

  BookRow ReadBook(int32_t book) {
    auto rs = ado::Recordset::Create();
    rs->Open("select * from book where Book = " + std::to_string(book), Db(), ado::adOpenStatic,
             ado::adLockReadOnly);
    BookRow row;
    EXPECT_FALSE(rs->Eof()) << "no row of book " << book;
    if (rs->Eof()) return row;
    auto number = [&](const char* column) {
      Variant value = rs->Fields(column).Value();
      return value.isNull() ? 0 : value.toLong();
    };
    Variant highest = rs->Fields("HighestSeq").Value();
    if (!highest.isNull()) row.highestSeq = highest.toLong();
    Variant used = rs->Fields("LastDateUsed").Value();
    row.lastDateUsed = used.isNull() ? 0 : used.toDate();
    row.lastOfficerId = number("LastOfficerID");
    row.lastHandheldId = number("LastHandheldID");
    row.primaryReserve = number("PrimaryReserve");
    row.agencyId = number("AgencyID");
    row.hhUid = number("HHUid");
    rs->Close();
    return row;
  }

  /// A book record as the handheld application keeps it after writing tickets from it.
  static tw::test::HandheldBook Held(int32_t book, int32_t seqFrom, int32_t seqThru, int32_t highestSeq,
                                     uint16_t primaryReserve, int32_t lastDateUsed = 20260309) {
    tw::test::HandheldBook b;
    b.book = book;
    b.seqFrom = seqFrom;
    b.seqThru = seqThru;
    b.highestSeq = highestSeq;
    b.lastDateUsed = lastDateUsed;
    b.primaryReserve = primaryReserve;
    b.agencyId = 1;
    b.lastOfficerId = 11;
    b.bookType = 1;
    return b;
  }

  void PutBooks(const std::vector<tw::test::HandheldBook>& books) {
    tw::test::WriteHandheld(HandheldDir(), kBookUser, 7, {}, {}, books);
  }

  std::vector<OnHandheld> HandheldBooks() {
    std::vector<OnHandheld> out;
    auto file = Handheld().findDatabase(tw::test::kBookDb);
    if (!file) return out;
    palm::PdbFile db = palm::PdbFile::load(*file);
    for (const palm::PdbRecord& record : db.records) out.push_back({record.uniqueId, tw::test::UnpackBook(record.data)});
    return out;
  }

  std::vector<int32_t> HandheldBookNumbers() {
    std::vector<int32_t> numbers;
    for (const OnHandheld& held : HandheldBooks()) numbers.push_back(held.book.book);
    return numbers;
  }

  /// Whether `first` is logged with `second` right after it.
  static bool LoggedInOrder(const std::vector<std::string>& log, const std::string& first, const std::string& second) {
    auto at = std::find(log.begin(), log.end(), first);
    return at != log.end() && at + 1 != log.end() && *(at + 1) == second;
  }

  /// Sets the usage of a book the handheld holds, in its record, as the handheld
  /// application raises it while the officer writes tickets.
  void UseOnHandheld(int32_t book, int32_t highestSeq) {
    auto file = Handheld().findDatabase(tw::test::kBookDb);
    ASSERT_TRUE(file);
    palm::PdbFile db = palm::PdbFile::load(*file);
    bool found = false;
    for (palm::PdbRecord& record : db.records) {
      tw::test::HandheldBook held = tw::test::UnpackBook(record.data);
      if (held.book != book) continue;
      held.highestSeq = highestSeq;
      record.data = tw::test::PackBook(held);
      found = true;
    }
    ASSERT_TRUE(found) << "book " << book << " is not on the handheld";
    db.save(*file);
  }

  /// The highest number of each book that an officer has used, on the handheld or on paper.
  using Used = std::map<int32_t, int32_t>;

  /// Neither a book on the handheld nor a free one can issue a number already used.
  void ExpectNoNumberHandedOutTwice(const Used& used) {
    for (const OnHandheld& held : HandheldBooks()) {
      auto at = used.find(held.book.book);
      if (at != used.end())
        EXPECT_GE(held.book.highestSeq, at->second) << "book " << held.book.book << " on the handheld";
    }
    for (const auto& [book, highest] : used) {
      const BookRow row = ReadBook(book);
      if (row.lastHandheldId == 0) EXPECT_GE(row.highestSeq.value_or(0), highest) << "free book " << book;
    }
  }

  int32_t handheldNumber_ = 0;
};

TEST_P(SyncBookTest, ANewHandheldGetsTwoFreeBooksTheFirstInUse) {
  const int32_t desktop = AddHandheld("Desktop");
  AddBook(90, 4501, 4550, 4510, desktop);  // the desktop's own book, first in book order
  const int32_t keys[] = {AddBook(100, 5001, 5050), AddBook(101, 5051, 5100, 5050)};
  AddBook(102, 5101, 5150);

  auto report = HotSync();
  auto log = LogTexts(report);
  EXPECT_THAT(log, Contains("OK Tarnwick"));

  std::vector<OnHandheld> held = HandheldBooks();
  ASSERT_EQ(held.size(), 2u);
  const int32_t expectedReserve[] = {1, 0};
  const int32_t expectedBook[] = {100, 101};
  for (size_t i = 0; i < held.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    const tw::test::HandheldBook& b = held[i].book;
    EXPECT_EQ(b.book, expectedBook[i]);
    EXPECT_EQ(b.primaryReserve, expectedReserve[i]);
    EXPECT_EQ(b.lastHandheldId, handheldNumber_);
    EXPECT_EQ(b.lastDateUsed, 20260310);
    EXPECT_EQ(b.lastOfficerId, 0);
    EXPECT_EQ(b.bookType, 1);
    BookRow row = ReadBook(b.book);
    EXPECT_EQ(b.uniqueId, keys[i]);
    EXPECT_EQ(row.lastHandheldId, handheldNumber_);
    EXPECT_EQ(static_cast<uint32_t>(row.hhUid), held[i].recordId);
    EXPECT_EQ(row.primaryReserve, expectedReserve[i]);
    EXPECT_EQ(row.lastDateUsed, DateSerial(2026, 3, 10));
    EXPECT_EQ(row.lastOfficerId, 0);
  }
  EXPECT_EQ(ReadBook(90).lastHandheldId, desktop);
  EXPECT_EQ(ReadBook(102).lastHandheldId, 0);
}

// Which books a handheld holds after the exchange, from what it held before. The desktop
// has the rows of every book the handheld holds, and free books 300 and 301.
struct ExchangeCase {
  const char* name;
  std::vector<tw::test::HandheldBook> before;
  std::vector<int32_t> after;
  std::vector<uint16_t> afterReserve;
};

TEST_P(SyncBookTest, UsedUpBooksAreReplacedAndAHandheldKeepsAtLeastTwo) {
  const ExchangeCase cases[] = {
      {"two books, one used up",
       {Held(200, 1, 50, 50, 1), Held(201, 51, 100, 51, 0)},
       {201, 300},
       {0, 0}},
      {"three books, one used up",
       {Held(200, 1, 50, 50, 1), Held(201, 51, 100, 51, 0), Held(202, 101, 150, 100, 0)},
       {201, 202, 300},
       {0, 0, 0}},
      {"one book still in use",
       {Held(201, 51, 100, 60, 1)},
       {201, 300},
       {1, 0}},
      {"two books, both used up",
       {Held(200, 1, 50, 50, 1), Held(201, 51, 100, 100, 0)},
       {300, 301},
       {1, 0}},
  };
  for (const ExchangeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Db()->Execute("delete from book");
    for (const auto& b : c.before) AddBook(b.book, b.seqFrom, b.seqThru, b.seqFrom - 1, handheldNumber_);
    AddBook(300, 301, 350);
    AddBook(301, 351, 400);
    if (auto file = Handheld().findDatabase(tw::test::kBookDb)) std::filesystem::remove(*file);
    PutBooks(c.before);

    auto log = LogTexts(HotSync());
    EXPECT_THAT(log, Contains("OK Tarnwick"));
    std::vector<OnHandheld> held = HandheldBooks();
    std::vector<int32_t> numbers;
    std::vector<uint16_t> reserves;
    for (const OnHandheld& h : held) {
      numbers.push_back(h.book.book);
      reserves.push_back(h.book.primaryReserve);
    }
    EXPECT_EQ(numbers, c.after);
    EXPECT_EQ(reserves, c.afterReserve);
    // A used-up book keeps its holder and its usage; it is never handed out again.
    for (const auto& b : c.before) {
      BookRow row = ReadBook(b.book);
      EXPECT_EQ(row.highestSeq, b.highestSeq) << "book " << b.book;
      EXPECT_EQ(row.lastHandheldId, handheldNumber_) << "book " << b.book;
    }
  }
}

TEST_P(SyncBookTest, TheHandheldsUsageIsCopiedBackAndNeverLowered) {
  AddBook(400, 1, 50, 3, handheldNumber_);
  AddBook(401, 51, 100, 80, handheldNumber_);   // the desktop knows more than the handheld says
  AddBook(402, 101, 150, 101, handheldNumber_);  // its date on the handheld is no date
  Db()->Execute("update book set LastDateUsed = '2026-03-01' where Book = 402");
  tw::test::HandheldBook first = Held(400, 1, 50, 17, 1, 20260308);
  first.agencyId = 4;
  first.lastOfficerId = 42;
  PutBooks({first, Held(401, 51, 100, 60, 0), Held(402, 101, 150, 105, 0, 20260231)});

  auto log = LogTexts(HotSync());
  EXPECT_THAT(log, Contains("OK Tarnwick"));

  BookRow a = ReadBook(400);
  EXPECT_EQ(a.highestSeq, 17);
  EXPECT_EQ(a.lastDateUsed, DateSerial(2026, 3, 8));
  EXPECT_EQ(a.agencyId, 4);
  EXPECT_EQ(a.lastOfficerId, 42);
  EXPECT_EQ(a.primaryReserve, 1);
  EXPECT_EQ(ReadBook(401).highestSeq, 80);
  BookRow c = ReadBook(402);
  EXPECT_EQ(c.highestSeq, 105);
  EXPECT_EQ(c.lastDateUsed, DateSerial(2026, 3, 1));
  EXPECT_THAT(log, Contains("Book 402: LastDateUsed 20260231 from the handheld is no date; the book's date is kept."));
  EXPECT_EQ(HandheldBookNumbers(), (std::vector<int32_t>{400, 401, 402}));
}

TEST_P(SyncBookTest, AStartedReserveBookBecomesTheBookInUse) {
  AddBook(500, 1, 50, 50, handheldNumber_);
  AddBook(501, 51, 100, 50, handheldNumber_);
  AddBook(502, 101, 150, 100, handheldNumber_);
  AddBook(503, 151, 200);
  PutBooks({Held(500, 1, 50, 50, 1), Held(501, 51, 100, 57, 0), Held(502, 101, 150, 100, 0)});

  auto log = LogTexts(HotSync());
  EXPECT_THAT(log, Contains("OK Tarnwick"));
  EXPECT_EQ(ReadBook(501).primaryReserve, 1);
  EXPECT_EQ(ReadBook(502).primaryReserve, 0);  // not started: stays a reserve
}

TEST_P(SyncBookTest, ABookWithoutALiveRowIsTakenOffAndReplaced) {
  AddBook(600, 1, 50, 10, handheldNumber_);
  AddBook(601, 51, 100, 50, handheldNumber_, /*deleted=*/1);
  AddBook(700, 701, 750);
  AddBook(701, 751, 800);
  PutBooks({Held(600, 1, 50, 12, 1), Held(601, 51, 100, 55, 0), Held(655, 1, 50, 5, 0)});

  auto log = LogTexts(HotSync());
  EXPECT_THAT(log, Contains("OK Tarnwick"));
  EXPECT_TRUE(LoggedInOrder(log, "Could not open recordset Book = 601", "Book will be deleted from handheld."));
  EXPECT_TRUE(LoggedInOrder(log, "Could not open recordset Book = 655", "Book will be deleted from handheld."));
  // Two taken off and one left: one more makes two.
  EXPECT_EQ(HandheldBookNumbers(), (std::vector<int32_t>{600, 700}));
  EXPECT_EQ(ReadBook(601).highestSeq, 50);  // a deleted row is not written
}

TEST_P(SyncBookTest, BooksARunRecordedAsHeldBeforeItEndedAreFreedAtTheNextExchange) {
  AddBook(100, 5001, 5050);
  AddBook(101, 5051, 5100);
  AddBook(102, 5101, 5150);

  // A HotSync that ends (killed, the link lost) after the books were recorded as held and
  // before the handheld's book database was written: a process of its own ends there.
  constexpr int kEnded = 42;
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    palm::SyncManager::SetBeforeWriteBackHook([](const std::string& name) {
      if (name == tw::test::kBookDb) std::_Exit(kEnded);
    });
    HotSync();
    std::_Exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), kEnded) << "the run did not reach the book database's write";
  EXPECT_EQ(ReadBook(100).lastHandheldId, handheldNumber_);
  EXPECT_EQ(ReadBook(101).lastHandheldId, handheldNumber_);
  EXPECT_TRUE(HandheldBooks().empty());

  auto log = LogTexts(HotSync());
  EXPECT_THAT(log, Contains("OK Tarnwick"));
  EXPECT_THAT(log, Contains("Tarnwick conduit: book 100 is recorded as held by Unit 7 but is not on the handheld; it "
                            "is free again from HighestSeq 0"));
  EXPECT_THAT(log, Contains("Tarnwick conduit: book 101 is recorded as held by Unit 7 but is not on the handheld; it "
                            "is free again from HighestSeq 0"));
  // Freed first, the same books are handed out again; every book the rows give the
  // handheld is on it.
  EXPECT_EQ(HandheldBookNumbers(), (std::vector<int32_t>{100, 101}));
  for (const OnHandheld& held : HandheldBooks()) {
    BookRow row = ReadBook(held.book.book);
    EXPECT_EQ(row.lastHandheldId, handheldNumber_);
    EXPECT_EQ(static_cast<uint32_t>(row.hhUid), held.recordId);
  }
  EXPECT_EQ(ReadBook(102).lastHandheldId, 0);
}

TEST_P(SyncBookTest, ABookTheHandheldNoLongerHoldsIsFreedAboveTheCitationsStoredFromIt) {
  // Books recorded as held by a run that ended before the handheld's book database was
  // written: no record id, so no HotSync wrote them to the handheld or saw them there.
  // Citations 5001 to 5007 of book 100 came from an earlier holder.
  AddBook(100, 5001, 5050, 5003, handheldNumber_);
  AddBook(101, 5051, 5100, std::nullopt, handheldNumber_);
  AddBook(102, 5101, 5150, 5150, handheldNumber_);  // used up: stays as the handheld left it
  AddBook(103, 5151, 5200);
  Db()->Execute("delete from citation");
  for (int number : {5001, 5007, 5004})
    Db()->Execute("insert into citation (Book, Citation) values (100, " + std::to_string(number) + ")");

  auto log = LogTexts(HotSync());
  EXPECT_THAT(log, Contains("OK Tarnwick"));
  EXPECT_THAT(log, Contains("Tarnwick conduit: book 100 is recorded as held by Unit 7 but is not on the handheld; it "
                            "is free again from HighestSeq 5007"));
  EXPECT_THAT(log, Contains(::testing::HasSubstr("book 101 is recorded as held")));
  EXPECT_THAT(log, Not(Contains(::testing::HasSubstr("book 102 is recorded as held"))));
  EXPECT_EQ(ReadBook(102).lastHandheldId, handheldNumber_);
  std::vector<OnHandheld> held = HandheldBooks();
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(held[0].book.book, 100);
  EXPECT_EQ(held[0].book.highestSeq, 5007) << "numbers already written are not handed out again";
  EXPECT_EQ(held[1].book.book, 101);
}

TEST_P(SyncBookTest, ABookTheHandheldHadAndLostIsNeverHandedOutAgain) {
  auto lost8000 = [](int after) {
    return "book 8000 was on Unit 7 at its last HotSync and is missing now; numbers after " + std::to_string(after) +
           " may be on paper; it is not handed out again";
  };
  struct Case {
    const char* name;
    std::function<void(Used&)> lose;  // the officer's tickets, then the loss
    int knownAfter;                   // the highest number of book 8000 anything shows
  };
  const std::filesystem::path quarantine = temp / "data" / "hotsync-quarantine";
  auto citations = [](int from, int thru) {
    std::vector<tw::test::HandheldCitation> out;
    for (int n = from; n <= thru; ++n) {
      tw::test::HandheldCitation c = tw::test::SampleCitation(n);
      c.book = 8000;
      c.citation = n;
      out.push_back(c);
    }
    return out;
  };
  // Citations 1 to 12 of book 8000 come in, 12 broken (set aside) or never saved (a spoilt
  // ticket) while the handheld's usage says 12; the Book database is damaged in the same
  // HotSync and set aside, which ends the run.
  auto damagedInOneHotSync = [&](bool brokenCitation, const tw::test::PdbDamage& damage) {
    return [&, brokenCitation, damage](Used& used) {
      std::vector<std::vector<uint8_t>> records;
      for (const auto& c : citations(1, 11)) records.push_back(tw::test::PackCitation(c));
      if (brokenCitation) {
        std::vector<uint8_t> broken = tw::test::PackCitation(citations(12, 12)[0]);
        broken.resize(broken.size() - 3);  // the ink size and the last text's terminator
        records.push_back(broken);
      }
      tw::test::WriteRecords(HandheldDir(), tw::test::kCitationDb, records);
      UseOnHandheld(8000, 12);
      used[8000] = 12;
      tw::test::DamageFile(*Handheld().findDatabase(tw::test::kBookDb), damage);
      auto log = LogTexts(HotSync());
      EXPECT_THAT(log, Contains("TarnwickCN returned: " + std::to_string(palm::syncerr::BadDatabase)));
      EXPECT_EQ(Number("select max(Citation) from citation where Book = 8000"), 11);
    };
  };
  const tw::test::PdbDamage& offsetPastEnd = tw::test::PdbDamages()[1];  // book 8000's record still whole
  const tw::test::PdbDamage& shortHeader = tw::test::PdbDamages()[0];    // nothing readable
  const Case cases[] = {
      {"a citation and the Book database set aside", damagedInOneHotSync(true, offsetPastEnd), 12},
      {"only the set-aside citation tells", damagedInOneHotSync(true, shortHeader), 12},
      {"only the set-aside Book database tells", damagedInOneHotSync(false, offsetPastEnd), 12},
      {"the handheld comes back with no databases (reset or replaced)",
       [&](Used& used) {
         tw::test::WriteHandheld(HandheldDir(), kBookUser, 7, citations(1, 5), {}, {});
         UseOnHandheld(8000, 5);
         ASSERT_THAT(LogTexts(HotSync()), Contains("OK Tarnwick"));
         ASSERT_EQ(ReadBook(8000).highestSeq, 5);
         used[8000] = 9;  // 6 to 9 written on paper after that HotSync
         for (const auto& entry : std::filesystem::directory_iterator(HandheldDir()))
           if (entry.path().extension() == ".pdb") std::filesystem::remove(entry.path());
       },
       5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Db()->Execute("delete from book");
    Db()->Execute("delete from citation");
    std::filesystem::remove_all(quarantine);
    for (const auto& entry : std::filesystem::directory_iterator(HandheldDir()))
      if (entry.path().extension() == ".pdb") std::filesystem::remove(entry.path());
    for (int book = 8000; book < 8006; ++book) AddBook(book, (book - 8000) * 50 + 1, (book - 7999) * 50);

    ASSERT_THAT(LogTexts(HotSync()), Contains("OK Tarnwick"));
    ASSERT_EQ(HandheldBookNumbers(), (std::vector<int32_t>{8000, 8001}));
    for (const OnHandheld& held : HandheldBooks())
      EXPECT_EQ(static_cast<uint32_t>(ReadBook(held.book.book).hhUid), held.recordId) << "recorded once written";
    Used used;
    c.lose(used);

    const hotsync::HotSyncReport report = HotSync();
    auto log = LogTexts(report);
    EXPECT_THAT(log, Contains("OK Tarnwick"));
    EXPECT_THAT(log, Contains("Tarnwick conduit: " + lost8000(c.knownAfter)));
    EXPECT_THAT(log, Contains("Tarnwick conduit: book 8001 was on Unit 7 at its last HotSync and is missing now; "
                              "numbers after 0 may be on paper; it is not handed out again"));
    EXPECT_THAT(log, Not(Contains(::testing::HasSubstr("is free again"))));
    EXPECT_EQ(report.resultLine().rfind("HotSync done, but " + lost8000(c.knownAfter) + "; and book 8001 ", 0), 0u)
        << report.resultLine();
    EXPECT_EQ(report.exitStatus(), hotsync::kExitDone);
    // They stay with the handheld, used up; the handheld gets two other books.
    for (int book : {8000, 8001}) {
      const BookRow row = ReadBook(book);
      EXPECT_EQ(row.lastHandheldId, handheldNumber_);
      EXPECT_EQ(row.highestSeq, book == 8000 ? 50 : 100);
    }
    EXPECT_EQ(HandheldBookNumbers(), (std::vector<int32_t>{8002, 8003}));
    ExpectNoNumberHandedOutTwice(used);

    // Said once: the next HotSync hands them out to nobody and says nothing more of them.
    log = LogTexts(HotSync());
    EXPECT_THAT(log, Contains("OK Tarnwick"));
    EXPECT_THAT(log, Not(Contains(::testing::HasSubstr("book 800"))));
    EXPECT_EQ(HandheldBookNumbers(), (std::vector<int32_t>{8002, 8003}));
    ExpectNoNumberHandedOutTwice(used);
  }
}

TEST_P(SyncBookTest, RunningOutOfFreeBooksEndsTheRunBeforeThePreference) {
  AddBook(800, 1, 50);
  palm::AppPreference preference;
  preference.version = 3;
  preference.data.assign(48, 0);
  Handheld().writePreference(palm::fourCC("QTKW"), 0, preference);

  auto log = LogTexts(HotSync());
  EXPECT_THAT(log, Contains("Unable to allocate enough books to handheld.  Allocated: 1, Needed: 2"));
  EXPECT_THAT(log, Contains("TarnwickCN returned: -9"));
  EXPECT_THAT(log, Not(Contains("OK Tarnwick")));
  EXPECT_EQ(HandheldBookNumbers(), (std::vector<int32_t>{800}));
  EXPECT_EQ(Handheld().readPreference(palm::fourCC("QTKW"), 0)->data[29], 0) << "the preference step ran";

  // None at all.
  auto again = LogTexts(HotSync());
  EXPECT_THAT(again, Contains("Unable to allocate enough books to handheld.  Allocated: 0, Needed: 1"));
  EXPECT_THAT(again, Contains("TarnwickCN returned: -9"));
}

TEST_P(SyncBookTest, ABookAnotherLiveHolderHoldsIsNotTakenOver) {
  const int32_t desktop = AddHandheld("Desktop");
  const int32_t other = AddHandheld("Unit 9");
  const int32_t retired = AddHandheld("Unit 3");
  Db()->Execute("update handheld set DeletedRecord = 1 where UniqueID = " + std::to_string(retired));
  AddBook(900, 1, 50, 20, desktop);
  AddBook(901, 51, 100, 60, other);
  AddBook(902, 101, 150, 110, retired);  // its holder is gone: the book is free to use
  AddBook(903, 151, 200, 150, retired);  // and free to hand out
  PutBooks({Held(900, 1, 50, 25, 1), Held(901, 51, 100, 70, 0), Held(902, 101, 150, 115, 0)});

  auto log = LogTexts(HotSync());
  EXPECT_THAT(log, Contains("OK Tarnwick"));
  EXPECT_TRUE(LoggedInOrder(log,
                            "Book 900 is held by Desktop; its use on this handheld is not recorded: HighestSeq 25, "
                            "LastDateUsed 20260309, LastOfficerID 11.",
                            "Book will be deleted from handheld."));
  EXPECT_THAT(log, Contains(::testing::StartsWith("Book 901 is held by Unit 9;")));
  BookRow desk = ReadBook(900);
  EXPECT_EQ(desk.lastHandheldId, desktop);
  EXPECT_EQ(desk.highestSeq, 20);
  EXPECT_EQ(ReadBook(901).lastHandheldId, other);
  BookRow taken = ReadBook(902);
  EXPECT_EQ(taken.lastHandheldId, handheldNumber_);
  EXPECT_EQ(taken.highestSeq, 115);
  // Two taken off and one left: one more makes two.
  EXPECT_EQ(HandheldBookNumbers(), (std::vector<int32_t>{902, 903}));
  EXPECT_EQ(ReadBook(903).lastHandheldId, handheldNumber_);
}

TEST_P(SyncBookTest, ARecordTooShortIsSetAsideAndReplacedOnlyWhenAFileKeepsIt) {
  struct Case {
    const char* name;
    bool quarantineBlocked;
    size_t recordsAfter;
    int32_t freeBookHolder;  // the free book's LastHandheldID afterwards
  };
  const Case cases[] = {
      {"set aside: taken off and replaced", false, 2, handheldNumber_},
      // The record exists nowhere else: it stays, and the handheld holds two records.
      {"no file can keep it: it stays", true, 2, 0},
  };
  const std::filesystem::path blocker = temp / "data" / "hotsync-quarantine";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Db()->Execute("delete from book");
    AddBook(970, 1, 50, 10, handheldNumber_);
    AddBook(971, 51, 100);
    std::filesystem::remove_all(blocker);
    if (c.quarantineBlocked) {
      std::filesystem::create_directories(blocker.parent_path());
      std::ofstream(blocker) << "in the way";
    }
    std::vector<uint8_t> cut = tw::test::PackBook(Held(972, 101, 150, 101, 0));
    cut.resize(20);
    if (auto file = Handheld().findDatabase(tw::test::kBookDb)) std::filesystem::remove(*file);
    tw::test::WriteRecords(HandheldDir(), tw::test::kBookDb, {tw::test::PackBook(Held(970, 1, 50, 12, 1)), cut});

    auto log = LogTexts(HotSync());
    EXPECT_THAT(log, Contains("OK Tarnwick"));
    auto file = Handheld().findDatabase(tw::test::kBookDb);
    ASSERT_TRUE(file);
    const palm::PdbFile db = palm::PdbFile::load(*file);
    EXPECT_EQ(db.records.size(), c.recordsAfter);
    EXPECT_EQ(db.records.size() == 2 && db.records[1].data.size() == cut.size(), c.quarantineBlocked);
    EXPECT_EQ(ReadBook(971).lastHandheldId, c.freeBookHolder);
    EXPECT_EQ(ReadBook(970).highestSeq, 12);
  }
  std::filesystem::remove_all(blocker);
}

// The database refuses the taking of a free book (here a rule of the agency's own, a trigger):
// the log names that refusal, never a shortage of books, and the handheld gets none.
TEST_P(SyncBookTest, ABookTheDatabaseRefusesToHandOutIsNamedNotCountedAsTooFew) {
  AddBook(700, 1, 50);
  AddBook(701, 51, 100);
  if (GetParam() == ado::Backend::SQLite) {
    Db()->Execute("CREATE TRIGGER keep_books BEFORE UPDATE ON book BEGIN SELECT RAISE(ABORT, 'books are being "
                  "counted'); END");
  } else {
    Db()->Execute("CREATE FUNCTION keep_books() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'books are being "
                  "counted'; END $$ LANGUAGE plpgsql");
    Db()->Execute("CREATE TRIGGER keep_books BEFORE UPDATE ON book FOR EACH ROW EXECUTE FUNCTION keep_books()");
  }

  auto log = LogTexts(HotSync());
  EXPECT_THAT(log, Contains(::testing::HasSubstr("books are being counted")));
  EXPECT_THAT(log, Contains("TarnwickCN returned: -8"));
  EXPECT_THAT(log, Not(Contains(::testing::HasSubstr("Unable to allocate enough books"))));
  EXPECT_TRUE(HandheldBookNumbers().empty());
  EXPECT_EQ(ReadBook(700).lastHandheldId, 0);
  EXPECT_EQ(ReadBook(701).lastHandheldId, 0);
  Db()->Execute("DROP TRIGGER keep_books" + std::string(GetParam() == ado::Backend::SQLite ? "" : " ON book"));
}

TEST_P(SyncBookTest, ADatabaseErrorTakesNothingOffTheHandheld) {
  AddBook(950, 1, 50, 50, handheldNumber_);
  PutBooks({Held(950, 1, 50, 50, 1)});
  Db()->Execute("alter table book rename to book_away");

  auto log = LogTexts(HotSync());
  EXPECT_THAT(log, Contains("TarnwickCN returned: -3"));
  EXPECT_THAT(log, Not(Contains("Book will be deleted from handheld.")));
  EXPECT_EQ(HandheldBookNumbers(), (std::vector<int32_t>{950}));
  Db()->Execute("alter table book_away rename to book");
}

TARNWICK_CONDUIT_BACKENDS(SyncBookTest);

}  // namespace
}  // namespace tw::conduit::test
