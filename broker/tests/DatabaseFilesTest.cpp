// The open database's files told apart from any other file a clerk names: the database and
// SQLite's files beside it under every name a file can have, and nothing else.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "broker/DatabaseFiles.h"
#include "platform/ado/ConnectionString.h"
#include "testsupport/BrokerFixture.h"
#include "testsupport/TempDir.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

// The temporary stream is closed at the end of the statement, so each file exists with its bytes
// before the next step; an existing file is overwritten.
void Write(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

TEST(DatabaseFilesTest, TheDatabaseAndItsSideFilesAreKnownUnderEveryNameAndNoOtherFileIs) {
  TempDir temp;
  const fs::path folder = temp / "data";
  const fs::path elsewhere = temp / "elsewhere";
  fs::create_directories(folder);
  fs::create_directories(elsewhere);
  const fs::path database = folder / "tarnwick.db";
  Write(database, "SQLite format 3");
  Write(folder / "tarnwick.db-wal", "log");
  Write(folder / "tarnwick.db-shm", "shared");
  Write(folder / "DAY.FIL", "a file of the folder");
  Write(elsewhere / "copy.db", "SQLite format 3");
  // Same name and a copy of the same bytes in another folder: both are expected to be Kind::None,
  // so neither a file's name nor its contents makes it the database.
  Write(elsewhere / "tarnwick.db", "another agency's");
  fs::create_symlink(database, elsewhere / "linked.db");
  // A hard link is the same file under another path, so it is expected to count as the database
  // and its shared memory, though no name matches.
  fs::create_hard_link(database, elsewhere / "hard.db");
  fs::create_hard_link(folder / "tarnwick.db-shm", elsewhere / "hard.shm");
  fs::create_directory_symlink(folder, temp / "linked-folder");
  // The link's target does not exist yet, yet the row below expects SideFile: a dangling link must
  // still be resolved to its target's name.
  fs::create_symlink(folder / "tarnwick.db-journal", elsewhere / "journal.txt");  // not made yet
  // The target is relative to the link's own folder, elsewhere/../data, not to the working folder.
  fs::create_symlink("../data/tarnwick.db-wal", elsewhere / "relative.txt");

  using Kind = DatabaseFileKind;
  struct Row {
    const char* name;
    fs::path path;
    Kind kind;
  };
  const Row rows[] = {
      {"the database by its name", database, Kind::Database},
      {"a roundabout name of its folder", folder / ".." / "data" / "." / "tarnwick.db", Kind::Database},
      {"a symbolic link to it", elsewhere / "linked.db", Kind::Database},
      {"a hard link to it", elsewhere / "hard.db", Kind::Database},
      {"its name in a linked folder", temp / "linked-folder" / "tarnwick.db", Kind::Database},
      {"its log", folder / "tarnwick.db-wal", Kind::SideFile},
      {"its shared memory", folder / "tarnwick.db-shm", Kind::SideFile},
      {"a hard link to its shared memory", elsewhere / "hard.shm", Kind::SideFile},
      {"its journal, not made yet", folder / "tarnwick.db-journal", Kind::SideFile},
      {"its journal in a linked folder", temp / "linked-folder" / "tarnwick.db-journal", Kind::SideFile},
      {"a link to its journal, not made yet", elsewhere / "journal.txt", Kind::SideFile},
      {"a relative link to its log", elsewhere / "relative.txt", Kind::SideFile},
      {"a copy of it", elsewhere / "copy.db", Kind::None},
      {"another file of its folder", folder / "DAY.FIL", Kind::None},
      {"a new file of its folder", folder / "2004-09-03.FIL", Kind::None},
      {"its name in another folder", elsewhere / "tarnwick.db", Kind::None},
      {"a side file's name in another folder", elsewhere / "tarnwick.db-wal", Kind::None},
      {"a name that only begins like a side file's", folder / "tarnwick.db-walrus", Kind::None},
      {"its folder", folder, Kind::None},
      {"no name", fs::path(), Kind::None},
  };
  // Every row is checked against the same database path, given as a plain string.
  for (const Row& row : rows) {
    EXPECT_EQ(WhichDatabaseFile(row.path.string(), database.string()), row.kind) << row.name;
  }
  // With an empty database path even the database's own path is Kind::None.
  EXPECT_EQ(WhichDatabaseFile(database.string(), ""), Kind::None) << "no database open";

  // A name relative to the working folder.
  const fs::path before = fs::current_path();
  // The working folder is process-wide; only EXPECT checks follow, so a failure still reaches the
  // line that restores it.
  fs::current_path(elsewhere);
  // Resolved against elsewhere, this names the hard link, so it is the database.
  EXPECT_EQ(WhichDatabaseFile("hard.db", database.string()), Kind::Database);
  EXPECT_EQ(WhichDatabaseFile("../data/tarnwick.db-journal", database.string()), Kind::SideFile);
  EXPECT_EQ(WhichDatabaseFile("copy.db", database.string()), Kind::None);
  fs::current_path(before);
}

class OpenDatabaseFileTest : public BrokerDatabaseTest {};

// On PostgreSQL there is no database file: OpenDatabaseFile stays empty and a file named like the
// database is not refused.
TEST_P(OpenDatabaseFileTest, TheOpenDatabaseAndItsSideFilesAreRefusedAndOnAServerNothingIs) {
  EXPECT_EQ(OpenDatabaseFile(), "") << "before the database is open";
  OpenDatabase();
  const fs::path other = temp / "2004-09-03.FIL";
  EXPECT_EQ(DatabaseFileRefusal(other.string()), std::nullopt);
  if (GetParam() == ado::Backend::PostgreSQL) {
    EXPECT_EQ(OpenDatabaseFile(), "");
    EXPECT_EQ(DatabaseFileRefusal((database.dir() / "tarnwick.db").string()), std::nullopt);
    return;
  }
  // The "Data Source" of the SQLite connection string names the file; the dereference expects it
  // to be present.
  const std::string named = *ado::ConnectionString::Parse(database.connectionString()).Get("Data Source");
  const std::string file = OpenDatabaseFile();
  ASSERT_FALSE(file.empty());
  // Compared with fs::equivalent because the open file's name may be spelled differently from the
  // one in the connection string.
  EXPECT_TRUE(fs::equivalent(file, named));
  fs::create_symlink(named, temp / "export.txt");
  // The refusal quotes the name the clerk gave, the link, not its target.
  EXPECT_EQ(DatabaseFileRefusal((temp / "export.txt").string()),
            (temp / "export.txt").string() + " is the database this program is using. Choose another file.");
  // For a side file the message also quotes the database file it belongs to.
  EXPECT_EQ(DatabaseFileRefusal(named + "-journal"), named + "-journal is part of the database this program is using (" +
                                                         file + "). Choose another file.");
}

// Runs this fixture's tests with each backend; GetParam tells which one a run has.
TARNWICK_BROKER_BACKENDS(OpenDatabaseFileTest);

}  // namespace
}  // namespace tw::test
