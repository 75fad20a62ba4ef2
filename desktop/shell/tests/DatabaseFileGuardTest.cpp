// Every path the program opens without having made it (a template or a print target from the
// database's lists, a settings file or a handheld's file from the settings, the cash drawer's
// device) is refused when it leads to the embedded database this process has open, or to a
// file SQLite keeps beside it: before anything is opened, so that SQLite's locks stay and the
// database stays as it was.
#include <fcntl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "common/Error.h"
#include "common/OpenDatabaseFiles.h"
#include "common/RegularFile.h"
#include "desktop/shell/CashDrawer.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "platform/documents/Document.h"
#include "platform/palm/FileVersion.h"
#include "platform/palm/PdbFile.h"
#include "platform/settings/SettingsStore.h"
#include "testsupport/CommandOutput.h"
#include "testsupport/RecordLocks.h"
#include "testsupport/ScriptedUser.h"
#include "testsupport/TempDir.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

// Reads the row count through the fixture's own connection, as text. It is "2" after SetUp's two
// inserts, and each try checks it to show the open connection still reads the database.
std::string Count(const std::shared_ptr<ado::Connection>& connection) {
  auto rows = ado::Recordset::Create();
  rows->Open("select count(*) from kept", connection);
  return rows->Fields(0).Value().toText();
}

// What became of one try: "refused: WORDS" when the guard said no, "opened" when it went on.
using Try = std::function<std::string()>;

std::string Refused(const std::string& words) { return "refused: " + words; }

// Runs `body` and tells a tw::Error raised by it as its refusal.
std::string Raised(const std::function<void()>& body) {
  // Only tw::Error is turned into a refusal; any other exception propagates and fails the test.
  try {
    body();
    return "opened";
  } catch (const Error& error) {
    return Refused(error.description());
  }
}

class DatabaseFileGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // SetUp gives the database several other names: a hard link sharing its file, a symlink to it
    // named like a template, and a symlink to its -wal.
    database = temp / "data" / "tarnwick.db";
    fs::create_directories(database.parent_path());
    connection->Open("Provider=SQLite;Data Source=" + database.string());
    connection->Execute("create table kept (word text)");
    connection->Execute("insert into kept values ('first'), ('second')");
    fs::create_hard_link(database, temp / "hard.db");
    fs::create_symlink(database, temp / "receipt.html");
    fs::create_symlink(database.string() + "-wal", temp / "wal.html");
    // The device root in force before is kept so that TearDown can put it back. Under the new
    // root, dev/lp0 is a link to the database, so the cash drawer's device leads to it.
    if (const char* old = std::getenv(kDeviceRootVariable)) previousRoot_ = old;
    fs::create_directories(temp / "root" / "dev");
    fs::create_symlink(database, temp / "root" / "dev" / "lp0");
    ::setenv(kDeviceRootVariable, (temp / "root").c_str(), 1);
  }
  void TearDown() override {
    // When no root was set before, the variable is removed again rather than left pointing into
    // the temporary folder.
    if (previousRoot_) ::setenv(kDeviceRootVariable, previousRoot_->c_str(), 1);
    else ::unsetenv(kDeviceRootVariable);
  }

  test::TempDir temp;
  fs::path database;
  std::shared_ptr<ado::Connection> connection = ado::Connection::Create();

 private:
  // Empty when the variable was unset before SetUp.
  std::optional<std::string> previousRoot_;
};

TEST_F(DatabaseFileGuardTest, EveryOutsidePathThatLeadsToTheOpenDatabaseIsRefusedBeforeItIsOpened) {
  const std::string db = database.string();
  const std::string wal = db + "-wal";
  const std::string hard = (temp / "hard.db").string();
  const std::string isTheDatabase = " is the database this program is using.";
  const std::string isPart = " is part of the database this program is using (" + db + ").";
  // The letter is opened before the tries so the PDF rows have a document to save.
  std::unique_ptr<documents::Document> letter;
  {
    // The temporary stream is flushed and closed at the end of this statement, before
    // Document::Open reads the file.
    std::ofstream(temp / "letter.html") << "<html><body><a name=\"NAME\">x</a></body></html>";
    letter = documents::Document::Open(temp / "letter.html");
    ASSERT_NE(letter, nullptr);
  }
  const struct {
    const char* name;
    Try attempt;
    std::string outcome;
  } rows[] = {
      {"an outside file read, the database by its hard link",
       [&] {
         OpenRefusal why;
         // On refusal OpenRegularFile returns false and fills why.reason, which becomes the
         // outcome's words.
         return OpenRegularFile(hard, O_RDONLY, 0, &why) ? "opened" : Refused(why.reason);
       },
       Refused("it is the database this program is using")},
      {"an outside file written, the -wal",
       [&] {
         OpenRefusal why;
         // O_CREAT with mode 0600 would create the -wal if it were missing; the guard must refuse
         // before any create.
         return OpenRegularFile(wal, O_WRONLY | O_CREAT, 0600, &why) ? "opened" : Refused(why.reason);
       },
       Refused("it is part of the database this program is using (" + db + ")")},
      {"a template that is a link to the database",
       [&] { return documents::Document::Open(temp / "receipt.html") ? "opened" : Refused(""); }, Refused("")},
      {"a template that is a link to the -wal",
       [&] { return documents::Document::Open(temp / "wal.html") ? "opened" : Refused(""); }, Refused("")},
      {"a document saved as PDF over the database's hard link",
       [&] { return letter->SaveAsPdf(hard) ? "opened" : Refused(""); }, Refused("")},
      {"a document saved as PDF as the -journal, not there yet",
       [&] { return letter->SaveAsPdf(db + "-journal") ? "opened" : Refused(""); }, Refused("")},
      {"the settings file read", [&] { return Raised([&] { SettingsStore(db).Read(); }); },
       Refused("Cannot read the settings file \"" + db + "\": " + db + isTheDatabase)},
      {"the settings file written",
       [&] { return Raised([&] { SettingsStore(wal).Edit([](SettingsData&) {}); }); },
       Refused("Cannot write the settings file \"" + wal + "\": " + wal + isPart)},
      {"a handheld's database read", [&] { return Raised([&] { palm::PdbFile::load(hard); }); },
       Refused("Cannot read " + hard + ": " + hard + isTheDatabase)},
      {"a handheld's database written",
       [&] { return Raised([&] { palm::PdbFile::create("Kept", 1, 2, 0).save(db); }); },
       Refused("Device I/O error writing " + db + ": " + db + isTheDatabase)},
      {"a program file's version", [&] { return palm::ReadFileVersion(db) ? "opened" : Refused(""); }, Refused("")},
      {"the cash drawer on LPT1:, a link to the database",
       [&] {
         // The scripted user answers OK to one message containing this text. If that message is
         // shown, its title becomes the refusal, and if nothing is shown the drawer counts as
         // opened.
         test::ScriptedUser user{{"is the database this program is using", vbOK}};
         OpenCashDrawer(QStringLiteral("LPT1:"), QStringLiteral("\\G"));
         return user.size() == 1 ? Refused(user.shown(0).title) : "opened";
       },
       Refused("While Opening Cash Drawer: LPT1:")},
  };
  // The connection's locks on the database and on its -shm are taken before any try. The check
  // that the -shm locks are not empty makes each later comparison meaningful.
  const std::string shm = db + "-shm";
  const std::set<std::string> databaseLocks = test::LocksOn(database);
  const std::set<std::string> sharedMemoryLocks = test::LocksOn(shm);
  ASSERT_FALSE(sharedMemoryLocks.empty()) << "the connection holds no lock to compare";
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The size before each try is compared afterwards, so a try that wrote into the database fails
    // its row.
    const uintmax_t size = fs::file_size(database);
    EXPECT_EQ(row.attempt(), row.outcome);
    EXPECT_EQ(test::LocksOn(database), databaseLocks);
    EXPECT_EQ(test::LocksOn(shm), sharedMemoryLocks);
    EXPECT_EQ(fs::file_size(database), size);
    // No -journal may appear, not even after the row that saves a PDF under that very name.
    EXPECT_FALSE(fs::exists(db + "-journal"));
    // After each try the connection still counts both rows.
    EXPECT_EQ(Count(connection), "2");
  }
  // Another program, which takes the file as it stands, finds it whole with every row.
  EXPECT_EQ(test::CommandOutput("sqlite3 '" + db + "' 'select count(*) from kept; pragma integrity_check'"),
            "2\nok");

  // Closed, the database is any other file to this process.
  connection->Close();
  // Once the connection is closed, the database path is no longer refused, and its hard link opens
  // like any file.
  EXPECT_EQ(OpenDatabaseFileRefusal(db), std::nullopt);
  OpenRefusal why;
  EXPECT_TRUE(OpenRegularFile(hard, O_RDONLY, 0, &why)) << why.reason;
}

}  // namespace
}  // namespace tw
