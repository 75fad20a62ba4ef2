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
#include "platform/palm/PdbFile.h"
#include "platform/settings/Settings.h"
#include "platform/settings/tests/SettingsEnvironment.h"
#include "tools/hotsync/HotSyncManager.h"

namespace tw::hotsync {
namespace {

namespace fs = std::filesystem;

const char* const kSlotKey1 = "Software\\U.S. Robotics\\Pilot Desktop\\Application1";

class HotSyncTest : public tw::test::SettingsEnvironment {
 protected:
  void SetUp() override {
    Clock::Set(DateSerial(2026, 3, 10) + TimeSerial(9, 30, 0));
    handheld.setUser("Officer Bob", 17);
  }
  void TearDown() override { Clock::Set(std::nullopt); }

  static fs::path Fake() { return ProgramFolder() / "FakeConduit.so"; }
  static fs::path Incomplete() { return ProgramFolder() / "FakeConduitIncomplete.so"; }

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
    if (auto file = handheld.findDatabase("Fake-Tarnwick"))
      for (const auto& r : palm::PdbFile::load(*file).records) texts.emplace_back(r.data.begin(), r.data.end());
    return texts;
  }

  static std::vector<std::string> Texts(const HotSyncReport& report) {
    std::vector<std::string> texts;
    for (const auto& e : report.log) texts.push_back(e.text);
    return texts;
  }

  palm::HandheldFolder handheld{temp / "handheld"};
};

TEST_F(HotSyncTest, RegistrationKeepsOneSlotPerCreator) {
  EXPECT_TRUE(palm::RegisteredConduits().empty());
  EXPECT_EQ(palm::InstallConduit("QTKW", "TarnwickCNodbc.so"), 1);
  EXPECT_EQ(palm::InstallConduit("memo", "/opt/memo.so"), 2);
  EXPECT_EQ(UserStore().GetValue(kSlotKey1, "Creator"), "QTKW");
  EXPECT_EQ(UserStore().GetValue(kSlotKey1, "Conduit"), "TarnwickCNodbc.so");

  // Only one conduit per creator: registering the other build replaces the first.
  EXPECT_EQ(palm::InstallConduit("QTKW", "TarnwickCN.so"), 1);
  // Creator codes tell case apart.
  EXPECT_EQ(palm::InstallConduit("MEMO", "/opt/other.so"), 3);
  auto registered = palm::RegisteredConduits();
  ASSERT_EQ(registered.size(), 3u);
  EXPECT_EQ(registered[0].slot, 1);
  EXPECT_EQ(registered[0].creator, "QTKW");
  EXPECT_EQ(registered[0].conduit, fs::path("TarnwickCN.so"));
  EXPECT_EQ(registered[1].creator, "memo");
  EXPECT_EQ(registered[2].slot, 3);

  EXPECT_TRUE(palm::RemoveConduit("QTKW"));
  EXPECT_FALSE(palm::RemoveConduit("QTKW"));
  EXPECT_FALSE(UserStore().KeyExists(kSlotKey1));
  EXPECT_EQ(palm::InstallConduit("ABCD", "abcd.so"), 1) << "the first free slot is taken again";

  EXPECT_THROW(palm::InstallConduit("QTK", "x.so"), Error);
  UserStore().Edit([](SettingsData& hive) {
    for (int n = 1; n <= 99; ++n)
      hive.SetValue(std::string(palm::kPalmDesktopKey) + "\\Application" + std::to_string(n), "Creator",
                    "C" + std::to_string(100 + n).substr(0, 3));
  });
  EXPECT_THROW(palm::InstallConduit("NONE", "none.so"), Error);
}

TEST_F(HotSyncTest, RegisteredConduitsRunInSlotOrderWithTheSessionOfTheHandheld) {
  // A relative registration is taken beside the program, its name matched without regard
  // to case as on Windows.
  palm::InstallConduit("QTKW", "FAKECONDUIT.SO");
  palm::InstallConduit("TEST", Fake());
  const HotSyncReport report = Run();

  ASSERT_EQ(report.conduits.size(), 2u);
  for (const ConduitRun& run : report.conduits) {
    EXPECT_TRUE(run.loaded) << run.error;
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.conduit, Fake());
  }
  EXPECT_TRUE(report.allCalled());
  ASSERT_FALSE(report.log.empty());
  EXPECT_EQ(report.log[0].text, "HotSync started 2026-03-10 09:30:00");
  EXPECT_EQ(report.log[0].activity, -1);
  const auto texts = Texts(report);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Fake conduit synced Officer Bob at 2026-03-10 09:30:00"), 2);
  // The plug-in read the user through the calls and got it in its properties too; what it
  // wrote is on the handheld once the session ended.
  EXPECT_EQ(FakeRecords(), (std::vector<std::string>{"Officer Bob|Officer Bob", "Officer Bob|Officer Bob"}));
  EXPECT_EQ(palm::HotSyncSession::Current(), nullptr);
}

TEST_F(HotSyncTest, ConduitsNamedForTheRunReplaceTheRegisteredOnes) {
  palm::InstallConduit("QTKW", Incomplete());
  const HotSyncReport report = Run({Fake()});
  ASSERT_EQ(report.conduits.size(), 1u);
  EXPECT_TRUE(report.conduits[0].loaded);
  EXPECT_EQ(FakeRecords().size(), 1u);
}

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
  EXPECT_EQ(entry->activity, 22);
  // Only the complete conduit wrote.
  EXPECT_EQ(FakeRecords().size(), 1u);

  ConduitLibrary library(Incomplete());
  EXPECT_TRUE(library.loaded());
  EXPECT_FALSE(library.complete());
  EXPECT_EQ(library.missingSymbol(), "CfgConduit");
  EXPECT_NE(library.openConduit, nullptr);
}

TEST_F(HotSyncTest, TheLogFileGetsEveryRunAppended) {
  Run({Fake()});
  Clock::Advance(60);
  HotSyncOptions options;
  options.handheld = handheld.folder();
  options.conduits = {Incomplete()};
  options.echoProgress = false;
  RunHotSync(options);

  std::ifstream in(handheld.folder() / "HotSync.log");
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_NE(lines[0].find("2026-03-10 09:30:00"), std::string::npos);
  EXPECT_EQ(lines[1], "-1\tHotSync started 2026-03-10 09:30:00");
  EXPECT_EQ(lines[2], "-1\tFake conduit synced Officer Bob at 2026-03-10 09:30:00");
  EXPECT_NE(lines[3].find("2026-03-10 09:31:00"), std::string::npos);
  EXPECT_EQ(lines[4], "-1\tHotSync started 2026-03-10 09:31:00");
  EXPECT_EQ(lines[5], "22\t" + Incomplete().string() + ": not a conduit (CfgConduit missing)");

  options.logFile = temp / "logs" / "sync.log";
  RunHotSync(options);
  EXPECT_TRUE(fs::exists(options.logFile));
}

TEST_F(HotSyncTest, QueuedFilesAreInstalledForTheHandheldsUser) {
  const fs::path desktop = temp / "Palm";
  // Folder names match without regard to case.
  const fs::path queue = desktop / "OFFICER BOB" / "install";
  fs::create_directories(queue);
  UserStore().SetValue("Software\\U.S. Robotics\\Pilot Desktop\\Core", "Path", desktop.string());

  palm::PdbFile db = palm::PdbFile::create("Ordinance-Tarnwick", palm::fourCC("DATA"), palm::fourCC("QTKW"), 0);
  db.records.push_back(palm::PdbRecord{0, 1, {1, 2, 3}});
  db.save(queue / "ordinances.PDB");
  std::vector<uint8_t> app(palm::PdbFile::kHeaderSize + 10, 0);
  std::memcpy(app.data(), "TarnwickPT", 10);
  std::ofstream(queue / "TarnwickPT.prc", std::ios::binary).write(reinterpret_cast<char*>(app.data()), app.size());
  std::ofstream(queue / "broken.pdb") << "not a database";
  std::ofstream(queue / "readme.txt") << "left alone";

  const HotSyncReport report = Run({Fake()});
  EXPECT_EQ(report.installed.size(), 2u);
  auto installed = handheld.findDatabase("ordinance-tarnwick");
  ASSERT_TRUE(installed);
  EXPECT_EQ(palm::PdbFile::load(*installed).records.size(), 1u);
  EXPECT_TRUE(fs::exists(handheld.folder() / "TarnwickPT.prc"));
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
  const std::string command = "'" + (ProgramFolder() / "hotsync").string() + "' " + arguments + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  output.clear();
  char buffer[512];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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

}  // namespace
}  // namespace tw::hotsync
