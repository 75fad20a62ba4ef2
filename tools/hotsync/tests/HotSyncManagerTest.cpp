// Tests of the stand-in HotSync Manager: conduit registration, loading the plug-ins, the
// HotSync log and its file, the install queue, and the program's exit codes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Error.h"
#include "platform/palm/ConduitRegistration.h"
#include "platform/palm/HandheldFolder.h"
#include "platform/palm/PalmDesktop.h"
#include "platform/palm/PdbFile.h"
#include "platform/settings/Settings.h"
#include "platform/settings/tests/SettingsEnvironment.h"
#include "tools/hotsync/HotSyncManager.h"

namespace tw::hotsync {
namespace {

namespace fs = std::filesystem;

// The key of the first conduit slot in the user settings store; the tests read and write it
// directly.
const char* const kSlotKey1 = "Software\\U.S. Robotics\\Pilot Desktop\\Application1";

// Each test starts with a fixed clock and a fresh handheld folder whose user has id 17. temp,
// UserStore, ProgramFolder, Set and Unset come from SettingsEnvironment.
class HotSyncTest : public tw::test::SettingsEnvironment {
 protected:
  void SetUp() override {
    // A fixed clock makes the logged timestamps exact texts the tests can compare.
    Clock::Set(DateSerial(2026, 3, 10) + TimeSerial(9, 30, 0));
    handheld.setUser("Officer Bob", 17);
  }
  // Releases the clock so that later tests see real time again.
  void TearDown() override { Clock::Set(std::nullopt); }

  // Both libraries are built beside the test program. The incomplete one is the fake conduit built
  // without CfgConduit.
  static fs::path Fake() { return ProgramFolder() / "FakeConduit.so"; }
  static fs::path Incomplete() { return ProgramFolder() / "FakeConduitIncomplete.so"; }

  // An empty list leaves the conduits to the registrations. Turning the echo off keeps the
  // progress text out of the test output.
  HotSyncReport Run(std::vector<fs::path> conduits = {}) {
    HotSyncOptions options;
    options.handheld = handheld.folder();
    options.conduits = std::move(conduits);
    options.echoProgress = false;
    return RunHotSync(options);
  }

  // The texts of the records the fake conduit wrote.
  std::vector<std::string> FakeRecords() const {
    std::vector<std::string> texts;
    // No Fake-Tarnwick database gives an empty list.
    if (auto file = handheld.findDatabase("Fake-Tarnwick"))
      for (const auto& r : palm::PdbFile::load(*file).records) texts.emplace_back(r.data.begin(), r.data.end());
    return texts;
  }

  // The log texts in the order the run wrote them.
  static std::vector<std::string> Texts(const HotSyncReport& report) {
    std::vector<std::string> texts;
    for (const auto& e : report.log) texts.push_back(e.text);
    return texts;
  }

  // A Palm Desktop folder that knows the user; answers the user's install queue, created.
  fs::path QueueOf(const std::string& user) {
    // The Palm Desktop folder must exist before UmAddUser can add to its user list. The id 17
    // matches the fixture's handheld.
    SetUpPalmDesktop(temp / "Palm");
    const fs::path queue = palm::InstallQueueFolder(palm::UmAddUser(user, 17));
    // Created now so that tests can place files in it before the run.
    fs::create_directories(queue);
    return queue;
  }

  // Registers a conduit of the program's folder as the handheld administration does.
  static int32_t Register(const std::string& creator, const std::string& file) {
    const std::string folder = ProgramFolder().string();
    // Answers the install code, which the tests compare with kConduitInstalled or
    // kConduitAlreadyInstalled.
    return palm::InstallConduit(folder, creator, folder, file, "", "", "", "Fake", 2, "Fake conduit");
  }

  // Lives under temp, so each test gets its own folder.
  palm::HandheldFolder handheld{temp / "handheld"};
};

// Registration through InstallConduit, one slot per creator, removal, and a run that loads what is
// left.
TEST_F(HotSyncTest, TheRegistrationTheAdministrationWritesIsLoaded) {
  EXPECT_TRUE(palm::RegisteredConduits().empty());
  const std::string folder = ProgramFolder().string();
  // The file's name is matched without regard to case; the key keeps its real path.
  EXPECT_EQ(Register("QTKW", "fakeconduit.SO"), palm::kConduitInstalled);
  // InstallConduit stores the creator as a DWORD; the same number appears as the decimal text form
  // further down.
  EXPECT_EQ(UserStore().GetTypedValue(kSlotKey1, "Creator"), (TypedValue{ValueType::Dword, "dword:51544b57", 1364478807}));
  // The stored path is the real file's, not the differently cased name given.
  EXPECT_EQ(UserStore().GetValue(kSlotKey1, "Conduit"), Fake().string());
  // One conduit per creator: a second registration changes nothing.
  EXPECT_EQ(Register("QTKW", "FakeConduitIncomplete.so"), palm::kConduitAlreadyInstalled);
  EXPECT_EQ(Register("memo", "FakeConduit.so"), palm::kConduitInstalled);
  auto registered = palm::RegisteredConduits();
  ASSERT_EQ(registered.size(), 2u);
  // Slots are numbered from 1 in the order of registration.
  EXPECT_EQ(registered[0].slot, 1);
  EXPECT_EQ(registered[0].creator, "QTKW");
  EXPECT_EQ(registered[0].conduit, Fake());
  EXPECT_EQ(registered[1].creator, "memo");

  // Removal succeeds once, and a second removal finds nothing.
  EXPECT_TRUE(palm::RemoveConduit("memo"));
  EXPECT_FALSE(palm::RemoveConduit("memo"));
  // Only the QTKW slot remains, so one conduit loads and writes one record.
  const HotSyncReport report = Run();
  ASSERT_EQ(report.conduits.size(), 1u);
  EXPECT_TRUE(report.conduits[0].loaded);
  EXPECT_EQ(FakeRecords().size(), 1u);
}

TEST_F(HotSyncTest, TheCreatorIsReadInEveryFormARegistrationHolds) {
  // Slots written by hand or by earlier versions: the four characters, a DWORD, the
  // decimal text the handheld administration shows; and one that names no creator.
  UserStore().Edit([](SettingsData& hive) {
    // Written straight into the hive, bypassing InstallConduit, as a hand edit would be.
    const std::string app = std::string(palm::kPalmDesktopKey) + "\\Application";
    hive.SetValue(app + "1", "Creator", "QTKW");
    hive.SetValue(app + "1", "Conduit", "one.so");
    hive.SetDwordValue(app + "2", "Creator", 0x6D656D6F);  // memo
    hive.SetValue(app + "2", "Conduit", "two.so");
    hive.SetValue(app + "3", "Creator", "1145132097");  // DATA
    hive.SetValue(app + "3", "Conduit", "three.so");
    hive.SetValue(app + "4", "Creator", "odd creator");
    hive.SetValue(app + "4", "Conduit", "four.so");
  });
  std::vector<std::string> creators;
  for (const auto& r : palm::RegisteredConduits()) creators.push_back(r.creator);
  // Each readable form comes back as four characters; a value in no known form is still listed, as
  // its raw text.
  EXPECT_EQ(creators, (std::vector<std::string>{"QTKW", "memo", "DATA", "odd creator"}));

  // A creator registered in any of these forms is installed already.
  EXPECT_EQ(Register("QTKW", "FakeConduit.so"), palm::kConduitAlreadyInstalled);
  EXPECT_EQ(Register("DATA", "FakeConduit.so"), palm::kConduitAlreadyInstalled);
  // The refused registration left slot 1 exactly as it was.
  EXPECT_EQ(UserStore().GetValue(kSlotKey1, "Creator"), "QTKW");
  EXPECT_TRUE(palm::RemoveConduit("memo"));
  // Four slots less the removed one leave three.
  EXPECT_EQ(palm::RegisteredConduits().size(), 3u);

  // A conduit registered in any of these forms runs; a key whose Creator holds none of them
  // registers nothing (the handheld screen and its installer do not take it either): it is
  // passed over, and the log says so.
  struct Case {
    const char* name;
    TypedValue creator;
    bool runs;
  };
  // The first three forms load the conduit. A three-character or longer text is no creator, so its
  // slot is skipped.
  const Case cases[] = {
      {"a DWORD", {ValueType::Dword, "dword:51544b57", 0x51544b57}, true},
      {"the decimal text", {ValueType::Text, "1364478807", 0}, true},
      {"the four characters", {ValueType::Text, "QTKW", 0}, true},
      {"three characters", {ValueType::Text, "QTK", 0}, false},
      {"a sentence", {ValueType::Text, "odd creator", 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Deleting the whole key before each case leaves slot 1 as the only registration.
    UserStore().DeleteKey(palm::kPalmDesktopKey);
    if (c.creator.type == ValueType::Dword) UserStore().SetDwordValue(kSlotKey1, "Creator", c.creator.number);
    else UserStore().SetValue(kSlotKey1, "Creator", c.creator.text);
    UserStore().SetValue(kSlotKey1, "Conduit", Fake().string());
    const HotSyncReport report = Run();
    // A passed-over slot is not in report.conduits at all, not even as a failed load.
    ASSERT_EQ(report.conduits.size(), c.runs ? 1u : 0u);
    const auto texts = Texts(report);
    const std::string passedOver =
        "Application1 is not loaded: its Creator \"" + c.creator.text + "\" is no creator code";
    // Exactly one log entry names a rejected slot, and none is written for an accepted one.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), passedOver), c.runs ? 0 : 1);
    if (!c.runs) continue;
    EXPECT_TRUE(report.conduits[0].loaded);
    EXPECT_EQ(report.exitStatus(), kExitDone);
  }
}

// A relative, differently cased Conduit value is resolved beside the program, so both slots load
// the same library and run it in slot order.
TEST_F(HotSyncTest, RegisteredConduitsRunInSlotOrderWithTheSessionOfTheHandheld) {
  // A relative registration is taken beside the program, its name matched without regard
  // to case as on Windows.
  UserStore().SetValue(kSlotKey1, "Creator", "QTKW");
  UserStore().SetValue(kSlotKey1, "Conduit", "FAKECONDUIT.SO");
  Register("TEST", "FakeConduit.so");
  const HotSyncReport report = Run();

  ASSERT_EQ(report.conduits.size(), 2u);
  for (const ConduitRun& run : report.conduits) {
    EXPECT_TRUE(run.loaded) << run.error;
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.conduit, Fake());
  }
  // allCalled holds because every conduit loaded; in the next test a failed load makes it false.
  EXPECT_TRUE(report.allCalled());
  ASSERT_FALSE(report.log.empty());
  // The run's first entry is its start line, with activity -1.
  EXPECT_EQ(report.log[0].text, "HotSync started 2026-03-10 09:30:00");
  EXPECT_EQ(report.log[0].activity, -1);
  const auto texts = Texts(report);
  // Each of the two conduit runs logs its own entry.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Fake conduit synced Officer Bob at 2026-03-10 09:30:00"), 2);
  // The plug-in read the user through the calls and got it in its properties too; what it
  // wrote is on the handheld once the session ended.
  EXPECT_EQ(FakeRecords(), (std::vector<std::string>{"Officer Bob|Officer Bob", "Officer Bob|Officer Bob"}));
  // The session is cleared once the run ends.
  EXPECT_EQ(palm::HotSyncSession::Current(), nullptr);
}

// Conduits named in the options are the only ones run. The incomplete library registered here
// would fail to load, yet it is never tried.
TEST_F(HotSyncTest, ConduitsNamedForTheRunReplaceTheRegisteredOnes) {
  Register("QTKW", "FakeConduitIncomplete.so");
  const HotSyncReport report = Run({Fake()});
  ASSERT_EQ(report.conduits.size(), 1u);
  EXPECT_TRUE(report.conduits[0].loaded);
  EXPECT_EQ(FakeRecords().size(), 1u);
}

// A library lacking CfgConduit and a file that does not exist are each recorded as not loaded,
// with an error, and the run goes on to the next conduit.
TEST_F(HotSyncTest, ALibraryThatIsNoConduitIsNotCalled) {
  const fs::path missing = temp / "NoSuchConduit.so";
  const HotSyncReport report = Run({Incomplete(), missing, Fake()});
  ASSERT_EQ(report.conduits.size(), 3u);
  EXPECT_FALSE(report.conduits[0].loaded);
  EXPECT_EQ(report.conduits[0].error, "not a conduit (CfgConduit missing)");
  EXPECT_FALSE(report.conduits[1].loaded);
  EXPECT_FALSE(report.conduits[1].error.empty());
  EXPECT_TRUE(report.conduits[2].loaded) << "a bad conduit does not stop the next";
  EXPECT_FALSE(report.allCalled());

  const std::string expected = Incomplete().string() + ": not a conduit (CfgConduit missing)";
  auto entry = std::find_if(report.log.begin(), report.log.end(), [&](const auto& e) { return e.text == expected; });
  ASSERT_NE(entry, report.log.end());
  // The failed load is logged with activity 22.
  EXPECT_EQ(entry->activity, 22);
  // Only the complete conduit wrote.
  EXPECT_EQ(FakeRecords().size(), 1u);

  // The library opens and its other entry points resolve, so completeness is judged by the symbols
  // present, not by whether the file loads.
  ConduitLibrary library(Incomplete());
  EXPECT_TRUE(library.loaded());
  EXPECT_FALSE(library.complete());
  EXPECT_EQ(library.missingSymbol(), "CfgConduit");
  EXPECT_NE(library.openConduit, nullptr);
}

// Each run appends to HotSync.log in the handheld folder: a header line with its time, then one
// "activity\ttext" line per log entry.
TEST_F(HotSyncTest, TheLogFileGetsEveryRunAppended) {
  Run({Fake()});
  // One minute later, so the second header shows a different time.
  Clock::Advance(60);
  HotSyncOptions options;
  options.handheld = handheld.folder();
  options.conduits = {Incomplete()};
  options.echoProgress = false;
  RunHotSync(options);

  std::ifstream in(handheld.folder() / "HotSync.log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // Three lines from each run: a header, the start entry and one conduit entry.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_NE(lines[0].find("2026-03-10 09:30:00"), std::string::npos);
  EXPECT_EQ(lines[1], "-1\tHotSync started 2026-03-10 09:30:00");
  EXPECT_EQ(lines[2], "-1\tFake conduit synced Officer Bob at 2026-03-10 09:30:00");
  EXPECT_NE(lines[3].find("2026-03-10 09:31:00"), std::string::npos);
  EXPECT_EQ(lines[4], "-1\tHotSync started 2026-03-10 09:31:00");
  EXPECT_EQ(lines[5], "22\t" + Incomplete().string() + ": not a conduit (CfgConduit missing)");

  // logFile moves the log elsewhere. The test never creates the logs folder, so the run must.
  options.logFile = temp / "logs" / "sync.log";
  RunHotSync(options);
  EXPECT_TRUE(fs::exists(options.logFile));
}

TEST_F(HotSyncTest, QueuedFilesAreInstalledForTheHandheldsUser) {
  // The user is known in another letter case; the queue is the user's as the list names it.
  const fs::path queue = QueueOf("OFFICER BOB");

  palm::PdbFile db = palm::PdbFile::create("Ordinance-Tarnwick", palm::fourCC("DATA"), palm::fourCC("QTKW"), 0);
  db.records.push_back(palm::PdbRecord{0, 1, {1, 2, 3}});
  db.save(queue / "ordinances.PDB");
  // A program file of header size plus ten bytes whose first ten bytes are its name.
  std::vector<uint8_t> app(palm::PdbFile::kHeaderSize + 10, 0);
  std::memcpy(app.data(), "TarnwickPT", 10);
  std::ofstream(queue / "TarnwickPT.prc", std::ios::binary).write(reinterpret_cast<char*>(app.data()), app.size());
  // A .pdb that does not parse fails to install and must stay in the queue.
  std::ofstream(queue / "broken.pdb") << "not a database";
  // A file of another extension is not taken at all.
  std::ofstream(queue / "readme.txt") << "left alone";

  const HotSyncReport report = Run({Fake()});
  // Two files were installed, the .PDB and the .prc.
  EXPECT_EQ(report.installed.size(), 2u);
  // The installed database is found by a lower-case name.
  auto installed = handheld.findDatabase("ordinance-tarnwick");
  ASSERT_TRUE(installed);
  EXPECT_EQ(palm::PdbFile::load(*installed).records.size(), 1u);
  EXPECT_TRUE(fs::exists(handheld.folder() / "TarnwickPT.prc"));
  // Installed files leave the queue, so the next run does not install them again.
  EXPECT_FALSE(fs::exists(queue / "ordinances.PDB"));
  EXPECT_FALSE(fs::exists(queue / "TarnwickPT.prc"));
  EXPECT_TRUE(fs::exists(queue / "broken.pdb")) << "a file that cannot go on stays queued";
  EXPECT_TRUE(fs::exists(queue / "readme.txt"));
  const auto texts = Texts(report);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Installed ordinances.PDB"), texts.end());
  auto failed = std::find_if(report.log.begin(), report.log.end(),
                             [](const auto& e) { return e.text.rfind("Could not install broken.pdb", 0) == 0; });
  ASSERT_NE(failed, report.log.end());
  EXPECT_EQ(failed->activity, 22);
  // Installing comes before the conduits.
  EXPECT_LT(std::find(texts.begin(), texts.end(), "Installed ordinances.PDB") - texts.begin(),
            std::find_if(texts.begin(), texts.end(), [](const auto& t) { return t.rfind("Fake", 0) == 0; }) -
                texts.begin());
}

// A folder without a user: the fake's user read fails and its code, 16387, becomes the conduit's
// result. A handheld folder that does not exist throws Error and is not created.
TEST_F(HotSyncTest, AHandheldWithoutUserIsSyncedWithoutInstalls) {
  palm::HandheldFolder bare(temp / "bare");
  HotSyncOptions options;
  options.handheld = bare.folder();
  options.conduits = {Fake()};
  options.echoProgress = false;
  const HotSyncReport report = RunHotSync(options);
  ASSERT_EQ(report.conduits.size(), 1u);
  EXPECT_EQ(report.conduits[0].result, 16387);
  const auto texts = Texts(report);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Fake conduit: no user (16387)"), texts.end());

  options.handheld = temp / "missing";
  EXPECT_THROW(RunHotSync(options), Error);
  EXPECT_FALSE(fs::exists(temp / "missing"));
}

// Runs the hotsync program beside this test program; answers its exit code and output.
int RunProgram(const std::string& arguments, std::string& output) {
  // The path is single-quoted and stderr is merged into the output. The arguments go in as they
  // are, so callers quote their own paths.
  const std::string command = "'" + (ProgramFolder() / "hotsync").string() + "' " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  output.clear();
  char buffer[512];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int status = ::pclose(pipe);
  // Gives -1 when the program did not exit normally, for example when it was killed by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The exit code is 0 for a done run, 1 for a failure and 2 for bad usage, and each case also
// checks part of the output.
TEST_F(HotSyncTest, TheProgramAnswersWithItsExitCode) {
  const std::string dir = "--handheld '" + handheld.folder().string() + "'";
  struct Case {
    const char* name;
    std::string arguments;
    int exitCode;
    const char* output;
  };
  const Case cases[] = {
      {"a conduit called", dir + " --conduit '" + Fake().string() + "' --now '2025-12-31 23:59:58'", 0,
       "-1\tFake conduit synced Officer Bob at 2025-12-31 23:59:58"},
      {"a conduit that is not one", dir + " --conduit '" + Incomplete().string() + "'", 1,
       "not a conduit (CfgConduit missing)"},
      {"no handheld folder", "--handheld '" + (temp / "missing").string() + "'", 1, "Handheld folder not found"},
      {"no arguments", "", 2, "usage: hotsync --handheld DIR"},
      {"a bad date", dir + " --now 2026-13-01", 2, "--now takes"},
      {"an unknown option", dir + " --verbose", 2, "unknown argument --verbose"},
      {"an option without its value", dir + " --conduit", 2, "--conduit needs a value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string output;
    EXPECT_EQ(RunProgram(c.arguments, output), c.exitCode) << output;
    EXPECT_NE(output.find(c.output), std::string::npos) << output;
  }
  // The run's progress is shown on standard output.
  std::string output;
  RunProgram(dir + " --conduit '" + Fake().string() + "'", output);
  EXPECT_NE(output.find("Fake conduit running"), std::string::npos) << output;
}

// The last line of a program's output.
std::string LastLine(const std::string& output) {
  std::string text = output;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  // Without a newline the whole text is the last line.
  return text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
}

// FAKE_CONDUIT_LOG makes the fake log scripted entries after its own. exitStatus and resultLine
// are judged from those entries. Set-aside records still count as done, lost books are appended
// after "HotSync done, but", known return codes are explained, and an unknown handheld gives
// kExitNotConfigured.
TEST_F(HotSyncTest, TheRunsLastEntryDecidesTheOutcome) {
  struct Case {
    const char* name;
    const char* ending;  // the entries the conduit ends its run with
    int status;
    std::string line;
  };
  const Case cases[] = {
      {"a run that ended well", "-1\tOK Tarnwick", kExitDone, "HotSync done"},
      {"records set aside on the way",
       "22\tTarnwick conduit: record 1 of Citation-Tarnwick set aside in /q/1.rec: too short\n"
       "-1\tTarnwick conduit: 1 of 3 citation records set aside\n-1\tOK Tarnwick",
       kExitDone, "HotSync done"},
      {"ticket books the handheld lost",
       "22\tTarnwick conduit: book 8000 was on Officer Bob at its last HotSync and is missing now; numbers after 5 "
       "may be on paper; it is not handed out again\n"
       "22\tTarnwick conduit: book 8001 was on Officer Bob at its last HotSync and is missing now; numbers after 0 "
       "may be on paper; it is not handed out again\n-1\tOK Tarnwick",
       kExitDone,
       "HotSync done, but book 8000 was on Officer Bob at its last HotSync and is missing now; numbers after 5 may be "
       "on paper; it is not handed out again; and book 8001 was on Officer Bob at its last HotSync and is missing now; "
       "numbers after 0 may be on paper; it is not handed out again"},
      {"no configuration", "22\tTarnwick Conduit started without valid configuration\n22\tTarnwickCN returned: -1",
       kExitFailed, "HotSync failed: FakeConduit.so returned -1 (no valid configuration)"},
      {"no ticket books",
       "22\tUnable to allocate enough books to handheld.  Allocated: 0, Needed: 2\n22\tTarnwickCN returned: -9",
       kExitFailed, "HotSync failed: FakeConduit.so returned -9 (too few free ticket books for the handheld)"},
      {"a handheld database error", "22\tTarnwickCN returned: 16394", kExitFailed,
       "HotSync failed: FakeConduit.so returned 16394 (a handheld database operation failed with error 16394)"},
      {"an unknown handheld",
       "-1\tTarnwick conduit: Officer Bob is not configured as a Tarnwick device in TarnwickDT\n-1\tOK Tarnwick",
       kExitNotConfigured, "HotSync not done: the handheld \"Officer Bob\" is not configured on the desktop"},
      {"a handheld without user id", "-1\tTarnwick conduit: Device is not established on the Desktop\n-1\tOK Tarnwick",
       kExitNotConfigured, "HotSync not done: the handheld \"Officer Bob\" is not configured on the desktop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fake conduit is loaded into this process, so it reads the variable set here.
    Set("FAKE_CONDUIT_LOG", c.ending);
    const HotSyncReport report = Run({Fake()});
    EXPECT_EQ(report.exitStatus(), c.status);
    EXPECT_EQ(report.resultLine(), c.line);
  }

  // Of two conduits, a failure outweighs a handheld the other does not know.
  Set("FAKE_CONDUIT_LOG", cases[6].ending);
  HotSyncReport report = Run({Fake(), Incomplete()});
  EXPECT_EQ(report.exitStatus(), kExitFailed);
  EXPECT_EQ(report.resultLine(), "HotSync failed: FakeConduitIncomplete.so: not a conduit (CfgConduit missing)");
  // Cleared so that later runs are not given the script.
  Unset("FAKE_CONDUIT_LOG");

  // The program answers with the status and prints the result as its last line.
  const std::string run = "--handheld '" + handheld.folder().string() + "' --conduit '" + Fake().string() + "'";
  // The program runs as a child process and inherits the variable, so it must end with the same
  // status and result line.
  for (const Case& c : {cases[1], cases[2], cases[4], cases[6]}) {
    SCOPED_TRACE(c.name);
    Set("FAKE_CONDUIT_LOG", c.ending);
    std::string output;
    EXPECT_EQ(RunProgram(run, output), c.status) << output;
    EXPECT_EQ(LastLine(output), c.line) << output;
  }
  Unset("FAKE_CONDUIT_LOG");
  std::string usage;
  RunProgram("--help", usage);
  // The help text explains the not-configured status.
  EXPECT_NE(usage.find("     configured on the desktop (no live row of the handheld table"), std::string::npos) << usage;
}

// Both with no registration and with only an unreadable one, the run reports kExitNotConfigured,
// in the report and as the program's exit code.
TEST_F(HotSyncTest, AHotSyncThatRanNoConduitSaysSoInItsStatus) {
  // Nothing registered, or only a key that names no creator: nothing was synchronised, so a
  // scheduled HotSync whose registration was lost never reports success.
  const std::string noConduit = "HotSync not done: no conduit is registered";
  const std::string run = "--handheld '" + handheld.folder().string() + "'";
  for (const bool keyWithoutCreator : {false, true}) {
    SCOPED_TRACE(keyWithoutCreator ? "a key without a creator" : "no key");
    if (keyWithoutCreator) {
      // Three characters are no creator code, so this slot is passed over.
      UserStore().SetValue(kSlotKey1, "Creator", "QTK");
      UserStore().SetValue(kSlotKey1, "Conduit", Fake().string());
    }
    // An empty list leaves the conduits to the registrations.
    const HotSyncReport report = Run({});
    EXPECT_TRUE(report.conduits.empty());
    EXPECT_EQ(report.exitStatus(), kExitNotConfigured);
    EXPECT_EQ(report.resultLine(), noConduit);
    std::string output;
    EXPECT_EQ(RunProgram(run, output), kExitNotConfigured) << output;
    EXPECT_EQ(LastLine(output), noConduit) << output;
  }
  std::string usage;
  RunProgram("--help", usage);
  EXPECT_NE(usage.find("  3  nothing was synchronised: no conduit is registered"), std::string::npos) << usage;
}

// Names that might climb out of or nest inside the desktop folder must each get a user folder
// directly inside it. No file planted in a reachable Install folder may be installed.
TEST_F(HotSyncTest, ANewHandheldsUserIsAddedWithAFolderInsideThePalmDesktop) {
  // Folders a name could reach from the Palm Desktop folder, each with a file queued.
  const fs::path palm = temp / "Palm";
  const fs::path desktop = palm / "Desktop";
  SetUpPalmDesktop(desktop);
  for (const fs::path& queue :
       {palm / "x" / "Install", palm / "Install", desktop / "Install", desktop / "Install" / "Install"}) {
    fs::create_directories(queue);
    palm::PdbFile::create("Planted-Tarnwick", palm::fourCC("DATA"), palm::fourCC("QTKW"), 0)
        .save(queue / "planted.pdb");
  }
  // Parent and current references, a trailing slash, a backslash, a control character, and one
  // plain name.
  const std::string names[] = {"../x", "..", ".", "Install/", "..\\x", "Install\x01", "Officer Bob"};
  uint32_t id = 40;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    // A distinct id for each name, so each user can be checked against its own id.
    handheld.setUser(name, ++id);
    const HotSyncReport report = Run({Fake()});
    EXPECT_TRUE(report.installed.empty());
    // The new user's queue starts empty, so nothing planted reaches the handheld.
    EXPECT_FALSE(handheld.findDatabase("Planted-Tarnwick").has_value());
    const auto texts = Texts(report);
    // The log quotes the name in the form QuotedUserName gives.
    const std::string added = "Added the HotSync user " + palm::QuotedUserName(name) + " to the Palm Desktop";
    EXPECT_NE(std::find(texts.begin(), texts.end(), added), texts.end()) << texts[1];
    auto user = palm::FindPalmUser(name);
    ASSERT_TRUE(user);
    EXPECT_EQ(user->id, id) << "the handheld's user id";
    // The user's folder sits directly inside the desktop folder, whatever the name holds.
    EXPECT_EQ(user->folder.parent_path(), desktop);
    EXPECT_TRUE(report.conduits.at(0).loaded) << "the conduits still run";
    // The next HotSync finds the user: it is added once.
    EXPECT_EQ(std::count(texts.begin(), texts.end(), added), 1);
    // The second run finds the user and adds nobody.
    const auto again = Texts(Run({Fake()}));
    EXPECT_EQ(std::find(again.begin(), again.end(), added), again.end());
  }
  // Seven names were added, one user each.
  EXPECT_EQ(palm::UmGetUserCount(), 7);

  // A handheld without a user name adds nobody; a user list that cannot be read installs
  // nothing and says why, and the conduits still run.
  handheld.setUser("", 0);
  Run({Fake()});
  EXPECT_EQ(palm::UmGetUserCount(), 7);
  handheld.setUser("Officer Kim", 3);
  // Replacing users.ini with a folder makes the user list unreadable.
  fs::remove(desktop / "users.ini");
  fs::create_directory(desktop / "users.ini");
  const HotSyncReport report = Run({Fake()});
  auto failed = std::find_if(report.log.begin(), report.log.end(),
                             [](const auto& e) { return e.text.rfind("Nothing installed: ", 0) == 0; });
  ASSERT_NE(failed, report.log.end());
  EXPECT_EQ(failed->activity, kActivityFailure);
  EXPECT_TRUE(report.conduits.at(0).loaded);
}

// --palm-desktop records the folder's path in the settings, links the program into it, and makes
// the folder owner-only.
TEST_F(HotSyncTest, ThePalmDesktopFolderIsSetUpWithALinkToTheProgram) {
  const fs::path desktop = temp / "Palm Desktop";
  std::string output;
  EXPECT_EQ(RunProgram("--palm-desktop '" + desktop.string() + "'", output), 0) << output;
  EXPECT_EQ(UserStore().GetValue(palm::kPalmDesktopCoreKey, "Path"), desktop.string());
  EXPECT_EQ(palm::PalmDesktopFolder(), desktop);
  EXPECT_EQ(fs::read_symlink(desktop / "hotsync"), ProgramFolder() / "hotsync");
  EXPECT_EQ(fs::status(desktop).permissions() & fs::perms::all, fs::perms::owner_all);
  // Again: nothing changes; a relative folder is refused.
  SetUpPalmDesktop(desktop);
  EXPECT_EQ(fs::read_symlink(desktop / "hotsync"), ProgramFolder() / "hotsync");
  // A relative folder is refused both by the call and by the program. Combining --palm-desktop
  // with --handheld is a usage error.
  EXPECT_THROW(SetUpPalmDesktop("Palm"), Error);
  EXPECT_EQ(RunProgram("--palm-desktop Palm", output), kExitFailed) << output;
  EXPECT_EQ(RunProgram("--palm-desktop '" + desktop.string() + "' --handheld x", output), kExitUsage) << output;
}

// After a run, the handheld folder is owner-only and every file in it is owner read-write, even
// where an earlier run left them open.
TEST_F(HotSyncTest, EverythingAHotSyncWritesIsTheOwnersAlone) {
  auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
  const fs::path queue = QueueOf("Officer Bob");
  palm::PdbFile::create("Ordinance-Tarnwick", palm::fourCC("DATA"), palm::fourCC("QTKW"), 0).save(queue / "o.pdb");
  std::vector<uint8_t> app(palm::PdbFile::kHeaderSize + 10, 0);
  std::memcpy(app.data(), "TarnwickPT", 10);
  std::ofstream(queue / "TarnwickPT.prc", std::ios::binary).write(reinterpret_cast<char*>(app.data()), app.size());
  // A folder left open by an earlier version, and a log it wrote for everyone to read.
  fs::permissions(handheld.folder(), fs::perms::all);
  std::ofstream(handheld.folder() / "HotSync.log") << "=== an earlier HotSync\n";
  fs::permissions(handheld.folder() / "HotSync.log", fs::perms::all);

  const HotSyncReport report = Run({Fake()});
  ASSERT_EQ(report.installed.size(), 2u);
  EXPECT_EQ(mode(handheld.folder()), fs::perms::owner_all);
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(handheld.folder())) {
    files.push_back(e.path().filename().string());
    EXPECT_EQ(mode(e.path()), fs::perms::owner_read | fs::perms::owner_write) << e.path();
  }
  std::sort(files.begin(), files.end());
  // The run writes these files and no others.
  EXPECT_EQ(files, (std::vector<std::string>{"Fake-Tarnwick.pdb", "HotSync.log", "Ordinance-Tarnwick.pdb",
                                             "TarnwickPT.prc", "user.ini"}));
}

// A user name longer than a handheld keeps is refused before any conduit runs.
TEST_F(HotSyncTest, AUserNameLongerThanAHandheldKeepsIsRefused) {
  // Two handhelds whose names share their first 63 bytes: the first is synchronised, the
  // second refused, never taken for the first.
  const std::string first(palm::kMaxUserNameBytes, 'n');
  handheld.setUser(first, 1);
  ASSERT_EQ(Run({Fake()}).exitStatus(), kExitDone);
  ASSERT_EQ(FakeRecords(), (std::vector<std::string>{first + "|" + first}));

  const std::string second = first + "-2";
  // user.ini is written directly in its [User] Name and UserID form, giving a name two bytes
  // longer.
  std::ofstream(handheld.folder() / "user.ini") << "[User]\nName=" << second << "\nUserID=2\n";
  const HotSyncReport report = Run({Fake()});
  // The 63 bytes of the first name plus "-2" make 65.
  const std::string why = "The HotSync user name \"" + second + "\" is 65 bytes long; a handheld keeps at most 63";
  EXPECT_EQ(report.refused, why);
  EXPECT_TRUE(report.conduits.empty()) << "no conduit ran";
  EXPECT_EQ(FakeRecords().size(), 1u);
  // Only the start entry and the refusal are logged.
  ASSERT_EQ(report.log.size(), 2u);
  EXPECT_EQ(report.log[1].text, "HotSync refused: " + why);
  EXPECT_EQ(report.log[1].activity, kActivityFailure);
  EXPECT_EQ(report.exitStatus(), kExitFailed);

  std::string output;
  EXPECT_EQ(RunProgram("--handheld '" + handheld.folder().string() + "' --conduit '" + Fake().string() + "'", output),
            kExitFailed);
  EXPECT_EQ(LastLine(output), "HotSync failed: " + why);
  EXPECT_EQ(FakeRecords().size(), 1u);
}

}  // namespace
}  // namespace tw::hotsync
