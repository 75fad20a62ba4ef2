// A settings file named by TARNWICK_USER_SETTINGS or TARNWICK_MACHINE_SETTINGS that is the
// shared database (or a file of it, or a link to it, or any file that is not settings) stops
// every program of the system at its start, in words that name the variable and the file,
// and the database is left byte for byte as it was: real processes of each program.
#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "testsupport/AccountProcess.h"
#include "testsupport/BuildTree.h"
#include "testsupport/TempDir.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

// What a regular file holds; of anything else (a folder, a pipe, a device) only its type,
// never opened.
std::string Bytes(const fs::path& file) {
  const fs::file_status status = fs::symlink_status(file);
  if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_symlink(status))
    return "type " + std::to_string(static_cast<int>(status.type()));
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Ran {
  bool ended = false;  // by itself; else it was killed once its words were seen
  int status = 0;      // as waitpid tells it
  std::string error;   // its standard error
};

// Runs `argv` with `env` set over this process's environment and reads its standard error to
// its end; with `until`, only until the error holds it (the desktop program then waits in its
// box for a key, and is killed). Bounded: a program still silent after a minute is killed.
Ran RunProgram(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
        const std::string& until = {}) {
  Ran ran;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return ran;
  const pid_t child = ::fork();
  if (child == 0) {
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "TARNWICK_MACHINE_SETTINGS", "TARNWICK_USER_SETTINGS"})
      ::unsetenv(name);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    const int nothing = ::open("/dev/null", O_RDWR);
    ::dup2(nothing, 0);
    ::dup2(nothing, 1);
    ::dup2(ends[1], 2);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ::close(ends[1]);
  ran.ended = test::ReadChildToItsEnd(child, ends[0], std::chrono::steady_clock::now() + std::chrono::minutes(1), ran.error,
                                ran.status, [&](const std::string& error) {
                                  return !until.empty() && error.find(until) != std::string::npos;
                                });
  return ran;
}

// One program of the system, started as an agency's clerk or administrator starts it.
struct Program {
  const char* name;
  std::function<std::vector<std::string>(const fs::path& database, const fs::path& temp)> argv;
  bool waitsInABox = false;  // shows its refusal in a box (and on standard error) and waits
};

const Program kPrograms[] = {
    {"TarnwickDT", [](const fs::path&, const fs::path&) { return std::vector<std::string>{tw::test::Built(TW_DESKTOP)}; }, true},
    {"tarnwick-opendb", [](const fs::path&, const fs::path&) { return std::vector<std::string>{tw::test::Built(TW_OPENDB)}; }},
    {"hotsync",
     [](const fs::path&, const fs::path& temp) {
       return std::vector<std::string>{tw::test::Built(TW_HOTSYNC), "--handheld", (temp / "handheld").string()};
     }},
    {"hotsync --palm-desktop",
     [](const fs::path&, const fs::path& temp) {
       return std::vector<std::string>{tw::test::Built(TW_HOTSYNC), "--palm-desktop", (temp / "palm").string()};
     }},
    {"make-handheld",
     [](const fs::path& database, const fs::path& temp) {
       return std::vector<std::string>{tw::test::Built(TW_MAKE_HANDHELD), "--database", database.string(), "--user", "Clerk",
                                       (temp / "made").string()};
     }},
};

// What the settings variable names, made from the database `db` (open, in WAL mode, with its
// -wal there) in the folder `links`.
struct Target {
  const char* name;
  std::function<fs::path(const fs::path& db, const fs::path& links, ado::Connection& open)> make;
};

const Target kTargets[] = {
    {"TheDatabase", [](const fs::path& db, const fs::path&, ado::Connection&) { return db; }},
    {"ItsWal", [](const fs::path& db, const fs::path&, ado::Connection&) { return fs::path(db.string() + "-wal"); }},
    {"AHardLinkToIt",
     [](const fs::path& db, const fs::path& links, ado::Connection&) {
       fs::create_hard_link(db, links / "user.ini");
       return links / "user.ini";
     }},
    {"ASymbolicLinkToIt",
     [](const fs::path& db, const fs::path& links, ado::Connection&) {
       fs::create_symlink(db, links / "settings.ini");
       return links / "settings.ini";
     }},
    // Empty, so that only what the file is tells it from an empty settings file.
    {"AHardLinkToItsEmptiedWal",
     [](const fs::path& db, const fs::path& links, ado::Connection& open) {
       open.Execute("PRAGMA wal_checkpoint(TRUNCATE)");
       fs::create_hard_link(db.string() + "-wal", links / "machine.ini");
       return links / "machine.ini";
     }},
    {"ABinaryFileThatIsNoDatabase",
     [](const fs::path&, const fs::path& links, ado::Connection&) {
       std::ofstream(links / "logo.ini", std::ios::binary) << std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
       return links / "logo.ini";
     }},
    // Edited by hand, a line that is no setting: what was meant cannot be told, so the file
    // is not rewritten either.
    // No file at all: a folder, a named pipe no program writes (read, it would wait for
    // ever) and two devices. Each is refused before it is opened, by what it is.
    {"AFolder",
     [](const fs::path&, const fs::path& links, ado::Connection&) {
       fs::create_directory(links / "settings.d");
       return links / "settings.d";
     }},
    {"ANamedPipe",
     [](const fs::path&, const fs::path& links, ado::Connection&) {
       const fs::path pipe = links / "settings.fifo";
       EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
       return pipe;
     }},
    {"DevNull", [](const fs::path&, const fs::path&, ado::Connection&) { return fs::path("/dev/null"); }},
    {"DevZero", [](const fs::path&, const fs::path&, ado::Connection&) { return fs::path("/dev/zero"); }},
    {"ASettingsFileWithAStrayLine",
     [](const fs::path&, const fs::path& links, ado::Connection&) {
       std::ofstream(links / "edited.ini") << "[Software\\Quobel, Inc.\\Tarnwick]\nAgencyName=Tarnwick\nAgencyName\n";
       return links / "edited.ini";
     }},
};

struct Case {
  const char* variable;
  const Target* target;
};

void PrintTo(const Case& row, std::ostream* out) { *out << row.variable << " " << row.target->name; }

class SettingsFileRefusalTest : public ::testing::TestWithParam<Case> {};

TEST_P(SettingsFileRefusalTest, EveryProgramRefusesToStartAndTheDatabaseStaysAsItWas) {
  const Case& row = GetParam();
  test::TempDir temp;
  // The shared database is the embedded one too, so that it is known with no machine store.
  const fs::path db = temp / "data" / "tarnwick.db";
  fs::create_directories(db.parent_path());
  fs::create_directories(temp / "links");
  auto open = ado::Connection::Create();
  open->Open("Provider=SQLite;Data Source=" + db.string());
  open->Execute("PRAGMA journal_mode=WAL");
  open->Execute("create table kept (word text)");
  open->Execute("insert into kept values ('first'), ('second')");
  const fs::path named = row.target->make(db, temp / "links", *open);
  std::ofstream(temp / "machine-settings.ini")
      << "[Software\\Quobel, Inc.\\Tarnwick\\Database]\nConnection=Provider=SQLite;Data Source=" << db.string()
      << "\n";

  const std::string variable = row.variable;
  const bool machine = variable == "TARNWICK_MACHINE_SETTINGS";
  const std::vector<std::pair<std::string, std::string>> env{
      {"HOME", (temp / "home").string()},
      {"TARNWICK_CONFIG_DIR", (temp / "config").string()},
      {"TARNWICK_DATA_DIR", (temp / "data").string()},
      {"TARNWICK_MACHINE_SETTINGS", machine ? named.string() : (temp / "machine-settings.ini").string()},
      {"TARNWICK_USER_SETTINGS", machine ? (temp / "user-settings.ini").string() : named.string()},
      {"QT_QPA_PLATFORM", "offscreen"}};
  const std::string words = variable + " names \"" + named.string() + "\"";

  const std::string dbBefore = Bytes(db);
  const std::string walBefore = Bytes(db.string() + "-wal");
  const std::string namedBefore = Bytes(named);
  for (const Program& program : kPrograms) {
    SCOPED_TRACE(program.name);
    const Ran ran = RunProgram(program.argv(db, temp.path()), env, program.waitsInABox ? words : std::string());
    EXPECT_NE(ran.error.find(words), std::string::npos) << ran.error;
    EXPECT_NE(ran.error.find("nothing was written to the file"), std::string::npos) << ran.error;
    if (!program.waitsInABox) {
      ASSERT_TRUE(ran.ended);
      EXPECT_TRUE(WIFEXITED(ran.status) && WEXITSTATUS(ran.status) != 0) << ran.status;
    }
    EXPECT_TRUE(Bytes(db) == dbBefore) << "the database changed";
    EXPECT_TRUE(Bytes(db.string() + "-wal") == walBefore) << "its -wal changed";
    EXPECT_TRUE(Bytes(named) == namedBefore) << "the named file changed";
    EXPECT_FALSE(fs::exists(temp / "handheld")) << "the HotSync went on";
    EXPECT_FALSE(fs::exists(temp / "palm")) << "the Palm Desktop folder was made";
    EXPECT_FALSE(fs::exists(temp / "made")) << "the handheld was made";
  }

  // The database still opens, whole, through a connection of its own (once its other names
  // are gone: every program refuses a database with a second name).
  fs::remove_all(temp / "links");
  auto again = ado::Connection::Create();
  again->Open("Provider=SQLite;Data Source=" + db.string());
  auto rows = ado::Recordset::Create();
  rows->Open("select count(*) from kept", again);
  EXPECT_EQ(rows->Fields(0).Value().toText(), "2");
  auto check = ado::Recordset::Create();
  check->Open("PRAGMA integrity_check", again);
  EXPECT_EQ(check->Fields(0).Value().toText(), "ok");
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const char* variable : {"TARNWICK_USER_SETTINGS", "TARNWICK_MACHINE_SETTINGS"})
    for (const Target& target : kTargets) cases.push_back({variable, &target});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Named, SettingsFileRefusalTest, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           const std::string variable = info.param.variable;
                           return std::string(variable == "TARNWICK_USER_SETTINGS" ? "User" : "Machine") +
                                  "SettingsName" + info.param.target->name;
                         });

}  // namespace
}  // namespace tw
