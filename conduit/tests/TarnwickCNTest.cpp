// TarnwickCN, the file-database build, through one whole HotSync: it opens TarnwickDT.mdb in
// the folder its Path setting names (a link to the test's embedded database), reads the
// older record layouts, stores times as times of day, exchanges books and pushes the
// reference data.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/DateTime.h"
#include "conduit/tests/ConduitFixture.h"
#include "platform/ado/Recordset.h"
#include "testsupport/FilePermissions.h"
#include "testsupport/HandheldGenerator.h"

namespace tw::conduit::test {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kCnUser = "Unit CN";

class TarnwickCNTest : public ConduitTest {};

TEST_P(TarnwickCNTest, OneFullRunOnTheFileDatabaseWithItsOwnRecordLayouts) {
  if (database.backend() != ado::Backend::SQLite)
    GTEST_SKIP() << "TarnwickCN opens the embedded database file";
  ASSERT_TRUE(std::filesystem::is_symlink(FileDatabaseFolder() / "TarnwickDT.mdb"));
  // The file build reads only Path: without the ODBC settings it still finds the database.
  DeleteConduitValue("MSSQL_DB");
  DeleteConduitValue("MSSQL_Driver");

  const int32_t unit = AddHandheld(kCnUser);
  Db()->Execute("delete from book");
  Db()->Execute("delete from echalk");
  Db()->Execute(
      "insert into book (Book, SeqFrom, SeqThru, HighestSeq, LastHandheldID, PrimaryReserve, DeletedRecord, "
      "BookType) values (5000, 1, 25, 0, " + std::to_string(unit) + ", 1, 0, 1)");
  Db()->Execute(
      "insert into book (Book, SeqFrom, SeqThru, LastHandheldID, DeletedRecord, BookType) values "
      "(6000, 1001, 1025, 0, 0, 1)");
  Db()->Execute(
      "insert into officer (AgencyID, Badge, FName, LName, MName, Password, DeletedRecord) values "
      "(1, 'CN-1', 'Ada', 'Quill', '', 'Pass-Word-9', 0)");

  std::vector<tw::test::HandheldCitation> citations;
  for (int i = 0; i < 5; ++i) citations.push_back(tw::test::SampleCitation(i));
  std::vector<tw::test::HandheldChalk> chalks = {tw::test::SampleChalk(0), tw::test::SampleChalk(1)};
  tw::test::HandheldBook book;
  book.book = 5000;
  book.seqFrom = 1;
  book.seqThru = 25;
  book.highestSeq = 5;
  book.lastDateUsed = 20260310;
  book.primaryReserve = 1;
  book.agencyId = 1;
  book.lastOfficerId = 12;
  book.lastHandheldId = unit;
  book.bookType = 1;
  tw::test::WriteHandheld(HandheldDir(), kCnUser, 31, citations, chalks, {book}, tw::test::RecordLayout::Older);

  auto report = HotSync("TarnwickCN");
  ASSERT_EQ(report.conduits.size(), 1u);
  EXPECT_TRUE(report.conduits[0].loaded) << report.conduits[0].error;
  auto log = LogTexts(report);
  EXPECT_THAT(log, Contains("OK Tarnwick"));
  EXPECT_THAT(log, Not(Contains(HasSubstr("Connect String"))));
  EXPECT_THAT(log, Not(Contains(HasSubstr("Pass-Word-9"))));

  // Citations: times of day, not joined with their dates.
  auto rs = ado::Recordset::Create();
  rs->Open("select Citation, CitDate, CitTime from citation where Book = 5000 order by Citation", Db(),
           ado::adOpenStatic, ado::adLockReadOnly);
  size_t seen = 0;
  for (; !rs->Eof(); rs->MoveNext(), ++seen) {
    ASSERT_LT(seen, citations.size());
    const tw::test::HandheldCitation& c = citations[seen];
    SCOPED_TRACE("citation " + std::to_string(c.citation));
    EXPECT_EQ(rs->Fields("Citation").Value().toLong(), c.citation);
    EXPECT_EQ(rs->Fields("CitDate").Value().toDate(),
              DateSerial(c.citDate / 10000, c.citDate / 100 % 100, c.citDate % 100));
    EXPECT_EQ(rs->Fields("CitTime").Value().toDate(),
              TimeSerial(c.citTime / 10000, c.citTime / 100 % 100, c.citTime % 100));
  }
  rs->Close();
  EXPECT_EQ(seen, citations.size());

  // Chalk marks: the same, stamped with the user name.
  rs = ado::Recordset::Create();
  rs->Open("select Sequence, EncounterTime, HandheldID from echalk order by Sequence", Db(), ado::adOpenStatic,
           ado::adLockReadOnly);
  seen = 0;
  for (; !rs->Eof(); rs->MoveNext(), ++seen) {
    ASSERT_LT(seen, chalks.size());
    const tw::test::HandheldChalk& m = chalks[seen];
    EXPECT_EQ(rs->Fields("Sequence").Value().toLong(), m.sequence);
    EXPECT_EQ(rs->Fields("EncounterTime").Value().toDate(),
              TimeSerial(m.encounterTime / 10000, m.encounterTime / 100 % 100, m.encounterTime % 100));
    EXPECT_EQ(rs->Fields("HandheldID").Value().toText(), kCnUser);
  }
  rs->Close();
  EXPECT_EQ(seen, chalks.size());
  EXPECT_EQ(RecordsOnHandheld(tw::test::kCitationDb), 0u);
  EXPECT_EQ(RecordsOnHandheld(tw::test::kChalkDb), 0u);

  // Books: the usage copied back and a second book handed out.
  EXPECT_EQ(Number("select HighestSeq from book where Book = 5000"), 5);
  EXPECT_EQ(Number("select LastOfficerID from book where Book = 5000"), 12);
  EXPECT_EQ(Number("select LastHandheldID from book where Book = 6000"), unit);
  EXPECT_EQ(RecordsOnHandheld(tw::test::kBookDb), 2u);

  // Reference data: every live officer, and the other three tables' databases.
  EXPECT_EQ(RecordsOnHandheld("Officer-Tarnwick"),
            static_cast<size_t>(Number("select count(*) from officer where coalesce(DeletedRecord, 0) <> 1")));
  EXPECT_GT(RecordsOnHandheld("Config-Tarnwick"), 0u);
  EXPECT_TRUE(Handheld().findDatabase("Ordinance-Tarnwick").has_value());
  EXPECT_TRUE(Handheld().findDatabase("Plate-Tarnwick").has_value());
  EXPECT_EQ(Number("select count(*) from hhmodofficer where HandHeldID = " + std::to_string(unit)),
            Number("select count(*) from officer where coalesce(DeletedRecord, 0) <> 1"));
}

// An account that may read the database file but not write it is refused before the driver's
// SQLite opens it (which would open it to read only, and make files of this account's beside
// it): the HotSync log names the file and why, and nothing is written.
TEST_P(TarnwickCNTest, AnAccountThatMayNotWriteTheDatabaseFileIsRefusedNamingIt) {
  if (database.backend() != ado::Backend::SQLite)
    GTEST_SKIP() << "TarnwickCN opens the embedded database file";
  const std::filesystem::path file = std::filesystem::canonical(FileDatabaseFolder() / "TarnwickDT.mdb");
  const auto mode = std::filesystem::status(file).permissions();
  AddHandheld(kCnUser);
  tw::test::WriteHandheld(HandheldDir(), kCnUser, 31, {tw::test::SampleCitation(0)}, {}, {},
                          tw::test::RecordLayout::Older);
  std::filesystem::permissions(file, std::filesystem::perms(0444));
  hotsync::HotSyncReport report;
  {
    tw::test::FilePermissionsApply asAnAccount;
    ASSERT_TRUE(asAnAccount.applied());
    report = HotSync("TarnwickCN");
  }
  std::filesystem::permissions(file, mode);
  auto log = LogTexts(report);
  EXPECT_THAT(log, Contains("Tarnwick Conduit Open - Could not open TarnwickDT.mdb"));
  EXPECT_THAT(log, Contains(HasSubstr("may read the database " + file.string() + " but not write it")));
  EXPECT_THAT(log, Not(Contains("OK Tarnwick")));
  EXPECT_EQ(Number("select count(*) from citation"), 0);
}

// A second name of the database file (a hard link) would give the driver's SQLite a journal
// of its own over the file the clerks' programs work on: both builds refuse it, by either
// name, before the driver opens it, naming the file and its other name; nothing is written and
// nothing is made beside either name.
TEST_P(TarnwickCNTest, ADatabaseFileWithASecondNameIsRefusedByBothBuilds) {
  if (database.backend() != ado::Backend::SQLite)
    GTEST_SKIP() << "a server's database has no file";
  namespace fs = std::filesystem;
  const fs::path file = fs::canonical(FileDatabaseFolder() / "TarnwickDT.mdb");
  AddHandheld(kCnUser);  // this connection, opened before the link, stays the test's
  fs::create_hard_link(file, FileDatabaseFolder() / "hard.db");
  const fs::path hard = fs::canonical(FileDatabaseFolder() / "hard.db");
  struct Case {
    const char* name;
    const char* plugin;
    fs::path setting;  // MSSQL_DB, or for the file build what TarnwickDT.mdb links to
    fs::path named;    // the name the refusal gives
    const char* openFailure;
  } cases[] = {
      {"TarnwickCNodbc by the first name", "TarnwickCNodbc", file, file,
       "Tarnwick Conduit Open - Could not open Database"},
      {"TarnwickCNodbc by the second name", "TarnwickCNodbc", hard, hard,
       "Tarnwick Conduit Open - Could not open Database"},
      {"TarnwickCN, its link to the first name", "TarnwickCN", file, file,
       "Tarnwick Conduit Open - Could not open TarnwickDT.mdb"},
      {"TarnwickCN, its link to the second name", "TarnwickCN", hard, hard,
       "Tarnwick Conduit Open - Could not open TarnwickDT.mdb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetConduitValue("MSSQL_DB", c.setting.string());
    fs::remove(FileDatabaseFolder() / "TarnwickDT.mdb");
    fs::create_symlink(c.setting, FileDatabaseFolder() / "TarnwickDT.mdb");
    tw::test::WriteHandheld(HandheldDir(), kCnUser, 31, {tw::test::SampleCitation(0)}, {}, {},
                            std::string(c.plugin) == "TarnwickCN" ? tw::test::RecordLayout::Older
                                                                   : tw::test::RecordLayout::Current);
    auto log = LogTexts(HotSync(c.plugin));
    EXPECT_THAT(log, Contains(c.openFailure));
    EXPECT_THAT(log, Contains(HasSubstr("The database " + c.named.string() +
                                        " has 1 other name (a hard link) on its disk.")));
    EXPECT_THAT(log, Not(Contains("OK Tarnwick")));
    EXPECT_EQ(Number("select count(*) from citation"), 0);
    for (const char* side : {"hard.db-wal", "hard.db-shm", "TarnwickDT.mdb-wal"})
      EXPECT_FALSE(fs::exists(FileDatabaseFolder() / side)) << side;
  }
}

// A named pipe where the database file belongs would keep the driver's SQLite waiting for a
// writer for ever: both builds refuse it before the driver opens it, saying what it is, and
// the HotSync ends at once with nothing stored.
TEST_P(TarnwickCNTest, ANamedPipeAsTheDatabaseIsRefusedByBothBuildsAtOnce) {
  if (database.backend() != ado::Backend::SQLite)
    GTEST_SKIP() << "a server's database has no file";
  namespace fs = std::filesystem;
  AddHandheld(kCnUser);
  const fs::path pipe = FileDatabaseFolder() / "pipe.db";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const fs::path file = fs::canonical(FileDatabaseFolder() / "TarnwickDT.mdb");
  for (const char* plugin : {"TarnwickCNodbc", "TarnwickCN"}) {
    SCOPED_TRACE(plugin);
    SetConduitValue("MSSQL_DB", pipe.string());
    fs::remove(FileDatabaseFolder() / "TarnwickDT.mdb");
    fs::create_symlink(pipe, FileDatabaseFolder() / "TarnwickDT.mdb");
    tw::test::WriteHandheld(HandheldDir(), kCnUser, 31, {tw::test::SampleCitation(0)}, {}, {},
                            std::string(plugin) == "TarnwickCN" ? tw::test::RecordLayout::Older
                                                                : tw::test::RecordLayout::Current);
    auto log = LogTexts(HotSync(plugin));
    EXPECT_THAT(log, Contains(HasSubstr("cannot be a database: it is a named pipe, not a file.")));
    EXPECT_THAT(log, Not(Contains("OK Tarnwick")));
    EXPECT_TRUE(fs::is_fifo(pipe));
  }
  fs::remove(FileDatabaseFolder() / "TarnwickDT.mdb");
  fs::create_symlink(file, FileDatabaseFolder() / "TarnwickDT.mdb");
  EXPECT_EQ(Number("select count(*) from citation"), 0);
}

TARNWICK_CONDUIT_BACKENDS(TarnwickCNTest);

}  // namespace
}  // namespace tw::conduit::test
