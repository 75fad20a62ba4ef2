// The plug-ins' six entry points as the HotSync Manager calls them (loaded with dlopen),
// and the run as a whole: its log, its result entries and its Debug trace.
#include <array>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "conduit/ConduitConfig.h"
#include "conduit/tests/ConduitFixture.h"
#include "platform/palm/HotSyncSession.h"
#include "platform/settings/Settings.h"

namespace tw::conduit::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// One plug-in file (PluginPath adds the .so suffix) and the exact text its name entry points must
// answer.
struct Plugin {
  const char* file;
  const char* name;
};
// Each entry-point test runs over both builds, and each build is checked against its own name
// text.
constexpr Plugin kPlugins[] = {{"TarnwickCNodbc", "Tarnwick Conduit 1.2.5"}, {"TarnwickCN", "Tarnwick Conduit 1.0.10"}};

/// A name request of GetConduitInfo kind 0: version, size, two values, a text.
struct NameRequest {
  // The defaults make the one request that GetConduitInfo kind 0 accepts below: a version other
  // than 1, or a size other than 80, is answered 4213.
  uint32_t version = 1;
  uint32_t size = 80;
  uint32_t third = 0;
  uint32_t fourth = 0;
  // Zeroed and never filled, so the request carries no text.
  char text[64] = {};
};

// Loads each plug-in afresh and calls its entry points directly, without a HotSync run, checking
// both the result codes and what the calls write.
TEST(ConduitEntryPoints, AnswerTheirResultCodes) {
  for (const Plugin& plugin : kPlugins) {
    SCOPED_TRACE(plugin.file);
    hotsync::ConduitLibrary lib(ConduitTest::PluginPath(plugin.file));
    // complete() is false when the library lacks any entry point, and error() then says why; the
    // assertion stops the test before it calls through a missing symbol.
    ASSERT_TRUE(lib.complete()) << lib.error();

    EXPECT_EQ(lib.getConduitVersion(), 258u);
    // Configuring with no window handle is refused with -1.
    EXPECT_EQ(lib.configureConduit(nullptr), -1);

    // 64 bytes hold either plug-in's full name and its terminator.
    char name[64];
    EXPECT_EQ(lib.getConduitName(name, sizeof name), 0);
    EXPECT_STREQ(name, plugin.name);
    // A buffer of 9 holds 8 characters and the terminator, so the name is cut to its first word
    // instead of being refused.
    EXPECT_EQ(lib.getConduitName(name, 9), 0);
    EXPECT_STREQ(name, "Tarnwick");
    // One byte leaves no room for any character, and this is refused with -1 instead of answered
    // with an empty string.
    EXPECT_EQ(lib.getConduitName(name, 1), -1);
    EXPECT_EQ(lib.getConduitName(nullptr, 64), -1);

    // GetConduitInfo: its checks in their order, then each kind.
    NameRequest good, badVersion, badSize;
    // Each bad request differs from good in one field only, so each case trips a single check.
    badVersion.version = 2;
    badSize.size = 81;
    // All bits set, so the value assertions below pass only if the entry point overwrote the word.
    uint32_t word = 0xFFFFFFFF;
    char out[256];
    // One GetConduitInfo call: when sizeGiven is false a null size pointer is passed, and
    // otherwise size is the value behind the pointer.
    struct InfoCase {
      const char* what;
      int32_t kind;
      void* input;
      void* output;
      uint32_t size;
      bool sizeGiven;
      int32_t expected;
    };
    // Order matters: the first two cases use kind 9, which no case accepts, yet they expect the
    // missing-output and missing-size codes, so those checks come before the kind is looked at.
    const std::vector<InfoCase> infoCases = {
        {"no output before a bad kind", 9, nullptr, nullptr, 4, true, 4209},
        {"no output size before a bad kind", 9, nullptr, out, 0, false, 4215},
        {"name without input", 0, nullptr, out, sizeof out, true, 4212},
        {"name with a bad version", 0, &badVersion, out, sizeof out, true, 4213},
        {"name with a size other than 80", 0, &badSize, out, sizeof out, true, 4213},
        {"name into one character", 0, &good, out, 1, true, 4214},
        {"name", 0, &good, out, sizeof out, true, 0},
        {"kind 1 with size 8", 1, nullptr, &word, 8, true, 4211},
        {"kind 1", 1, nullptr, &word, 4, true, 0},
        {"kind 2 with size 3", 2, nullptr, &word, 3, true, 4211},
        {"kind 3", 3, nullptr, &word, 4, true, 4208},
        {"kind -1", -1, nullptr, &word, 4, true, 4208},
    };
    for (const InfoCase& c : infoCases) {
      SCOPED_TRACE(c.what);
      // A fresh copy for each call, so nothing the entry point writes back through the pointer
      // carries into the next case.
      uint32_t size = c.size;
      EXPECT_EQ(lib.getConduitInfo(c.kind, c.input, c.output, c.sizeGiven ? &size : nullptr), c.expected);
    }
    // Filling with 'x' means the STREQ below passes only if the entry point wrote a terminator
    // right after the name.
    std::memset(out, 'x', sizeof out);
    uint32_t outSize = sizeof out;
    ASSERT_EQ(lib.getConduitInfo(0, &good, out, &outSize), 0);
    EXPECT_STREQ(out, plugin.name);
    // Reset because the kind 0 call ran with the whole buffer size, and kinds 1 and 2 take only a
    // 4-byte output: sizes 8 and 3 are refused above.
    outSize = 4;
    ASSERT_EQ(lib.getConduitInfo(1, nullptr, &word, &outSize), 0);
    EXPECT_EQ(word, 0x10000000u);
    // word still holds the kind 1 result here, so reading 0 shows that kind 2 wrote its own value.
    ASSERT_EQ(lib.getConduitInfo(2, nullptr, &word, &outSize), 0);
    EXPECT_EQ(word, 0u);

    // CfgConduit: its checks in their order.
    std::array<uint32_t, 88> block{};  // 352 bytes
    // 88 words make 352 bytes; the cases vary only the first word.
    block[0] = 1;
    // One CfgConduit call; first is stored in block[0] just before the call.
    struct CfgCase {
      const char* what;
      int32_t kind;
      bool blockGiven;
      uint32_t size;
      bool sizeGiven;
      uint32_t first;
      int32_t expected;
    };
    // A size of 351 paired with the invalid kind 5 yields the size code, so the size is checked
    // before the kind. Only kind 0 with a 352-byte block and a first value of 1 succeeds.
    const std::vector<CfgCase> cfgCases = {
        {"no block", 0, false, 352, true, 1, 4212},
        {"no size", 0, true, 352, false, 1, 4216},
        {"size 351 before a bad kind", 5, true, 351, true, 1, 4218},
        {"kind 1", 1, true, 352, true, 1, 4217},
        {"first value 2", 0, true, 352, true, 2, 4219},
        {"a name request", 0, true, 352, true, 1, 0},
    };
    for (const CfgCase& c : cfgCases) {
      SCOPED_TRACE(c.what);
      // Set each time because the previous case may have left 2 there.
      block[0] = c.first;
      uint32_t size = c.size;
      EXPECT_EQ(lib.cfgConduit(c.kind, c.blockGiven ? block.data() : nullptr, c.sizeGiven ? &size : nullptr),
                c.expected);
    }
  }
}

// With a null progress argument OpenConduit answers 0 without starting a run, so nothing is
// logged, not even that the empty machine settings hold no configuration.
TEST(ConduitEntryPoints, OpenConduitWithoutProgressDoesNothing) {
  tw::test::TempDir temp;
  ::setenv("TARNWICK_MACHINE_SETTINGS", (temp / "machine.ini").c_str(), 1);
  palm::HandheldFolder handheld(temp / "handheld");
  handheld.setUser("Unit 7", 7);
  for (const Plugin& plugin : kPlugins) {
    SCOPED_TRACE(plugin.file);
    hotsync::ConduitLibrary lib(ConduitTest::PluginPath(plugin.file));
    ASSERT_TRUE(lib.complete()) << lib.error();
    // Created before the call so that its log can be checked afterwards for anything the plug-in
    // wrote.
    palm::HotSyncSession session(handheld);
    palm::SyncProperties properties;
    EXPECT_EQ(lib.openConduit(nullptr, &properties), 0);
    // Not even the missing configuration is logged: the run did not start.
    EXPECT_TRUE(session.log().empty());
  }
}

class ConduitRunTest : public ConduitTest {
 protected:
  /// The conduit's own log entries (the HotSync Manager's start line left out).
  static std::vector<std::string> ConduitLog(const hotsync::HotSyncReport& report) {
    std::vector<std::string> texts;
    // rfind at position 0 matches only a prefix, so just the entries that start with the Manager's
    // start text are dropped.
    for (const auto& t : LogTexts(report))
      if (t.rfind("HotSync started", 0) != 0) texts.push_back(t);
    return texts;
  }

  /// The Debug trace of one HotSync (standard error), its lines without their time prefix.
  std::vector<std::string> TracedHotSync() {
    ::testing::internal::CaptureStderr();
    // The capture spans exactly one run, so no trace of an earlier run is mixed in.
    HotSync();
    std::string trace = ::testing::internal::GetCapturedStderr();
    std::vector<std::string> lines;
    size_t start = 0;
    // Only the text after each "[] " marker is kept, and whatever precedes it, the time prefix
    // included, is dropped. For "09:30 [] After SyncBook\n", start lands on 'A' and end on the
    // line break, giving "After SyncBook".
    while ((start = trace.find("[] ", start)) != std::string::npos) {
      start += 3;
      // Each entry starts with a line break; the steps' texts end in one of their own.
      size_t next = trace.find("\n", start);
      // With no further line break, the entry runs to the end of the capture.
      size_t end = next == std::string::npos ? trace.size() : next;
      lines.push_back(trace.substr(start, end - start));
      // The search resumes at the line break itself, so a marker right after it is still found.
      start = end;
    }
    return lines;
  }
};

// Debug 1 writes one start line and then one "After" line for each step, in the order the steps
// run.
TEST_P(ConduitRunTest, DebugTracesTheStepsOfARegisteredHandheld) {
  AddHandheld("Unit 7");
  AddFreeBooks();
  Handheld().setUser("Unit 7", 7);
  SetConduitValue("Debug", "dword:00000001");
  EXPECT_THAT(TracedHotSync(),
              ElementsAre("Starting Sync Handheld.", "After SyncHandheld", "After SyncOfficer", "After SyncConfig",
                          "After SyncOrdinance", "After SyncPlate", "After SyncEChalk", "After SyncCitation",
                          "After SyncBook", "After SyncPreferences"));
  // The same day again: the chalk step is skipped, its trace line still written.
  EXPECT_THAT(TracedHotSync(), ::testing::Contains("After SyncEChalk"));
}

// An unregistered user stops the run after the start line. A Debug value of 0x2A also traces, so
// the value does not have to be 1.
TEST_P(ConduitRunTest, DebugTraceEndsAtARefusedHandheld) {
  Handheld().setUser("Stranger", 7);
  SetConduitValue("Debug", "dword:0000002A");
  // The identification has no "non zero return" line of its own.
  EXPECT_THAT(TracedHotSync(), ElementsAre("Starting Sync Handheld."));
}

// Without free books the book step fails: the trace ends with its nonzero-return line right after
// the citation step, and the preferences step never runs.
TEST_P(ConduitRunTest, AFailingStepEndsTheRunBeforeThePreferences) {
  // A new handheld needs ticket books and there are none.
  AddHandheld("Unit 7");
  Handheld().setUser("Unit 7", 7);
  SetConduitValue("Debug", "dword:00000001");
  auto trace = TracedHotSync();
  ASSERT_GE(trace.size(), 2u);
  EXPECT_EQ(trace[trace.size() - 2], "After SyncCitation");
  EXPECT_EQ(trace.back(), "non zero return from syncbookP->Execute");
  // Debug is removed so that the next two runs are checked without a trace.
  DeleteConduitValue("Debug");
  auto log = ConduitLog(HotSync());
  EXPECT_EQ(log.back(), "TarnwickCN returned: -9");
  // A third run, which fails again; its last entry carries activity 22, the same value the
  // unreachable-database run records.
  EXPECT_EQ(HotSync().log.back().activity, 22);
}

TEST_P(ConduitRunTest, NoTraceWithoutANumericDebugSetting) {
  AddHandheld("Unit 7");
  AddFreeBooks();
  Handheld().setUser("Unit 7", 7);
  // The empty string stands for no Debug value at all, "1" is text and not a dword, and a dword of
  // zero is numeric but off; none of them traces.
  for (const char* debug : {"", "1", "dword:00000000"}) {
    SCOPED_TRACE(debug);
    if (*debug)
      SetConduitValue("Debug", debug);
    else
      DeleteConduitValue("Debug");
    EXPECT_TRUE(TracedHotSync().empty());
  }
}

TEST_P(ConduitRunTest, ConnectStringIsLoggedWithItsPasswordMasked) {
  AddHandheld("Unit 7");
  AddFreeBooks();
  Handheld().setUser("Unit 7", 7);
  auto report = HotSync();
  auto log = ConduitLog(report);
  // A registered handheld with free books logs exactly two conduit entries: the connect string,
  // then the success line.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_THAT(log[0], HasSubstr("Connect String: ODBC;driver={"));
  EXPECT_THAT(log[0], HasSubstr(";PWD=****; option=128"));
  EXPECT_EQ(log[1], "OK Tarnwick");
  // The fixture stores the PostgreSQL server as "host,port", and the logged string must show the
  // port as a key of its own, with no comma anywhere.
  if (GetParam() == ado::Backend::PostgreSQL) {
    // SQL Server's "host,port" reaches the driver as two keys.
    EXPECT_THAT(log[0], HasSubstr(";port="));
    EXPECT_THAT(log[0], ::testing::Not(HasSubstr(",")));
  }
  // Every entry, the Manager's own included, is checked for the password in clear.
  for (const auto& t : LogTexts(report)) EXPECT_THAT(t, ::testing::Not(HasSubstr(kPassword)));
}

TEST_P(ConduitRunTest, PasswordStarLeavesThePasswordToTheClient) {
  AddHandheld("Unit 7");
  AddFreeBooks();
  Handheld().setUser("Unit 7", 7);
  // A password of "*" is left out of the connect string altogether, so the string ends with the
  // user ID the fixture set for the backend.
  SetConduitValue("MSSQL_PWD", "*");
  auto log = ConduitLog(HotSync());
  ASSERT_EQ(log.size(), 2u);
  EXPECT_THAT(log[0], ::testing::EndsWith(";UID=" + std::string(GetParam() == ado::Backend::SQLite ? "tarnwick" : "postgres") +
                                          "; option=128"));
  EXPECT_THAT(log[0], ::testing::Not(HasSubstr("PWD")));
  EXPECT_EQ(log[1], "OK Tarnwick");
}

TEST_P(ConduitRunTest, UnreachableDatabaseEndsTheRunWithMinusTwo) {
  AddHandheld("Unit 7");
  AddFreeBooks();
  Handheld().setUser("Unit 7", 7);
  // On SQLite the file lies in a folder that does not exist, so it cannot be created; on
  // PostgreSQL the database name does not exist.
  SetConduitValue("MSSQL_DB", GetParam() == ado::Backend::SQLite ? (temp / "no-such-folder" / "x.db").string()
                                                                 : std::string("tw_no_such_database"));
  auto report = HotSync();
  auto log = ConduitLog(report);
  ASSERT_EQ(log.size(), 4u) << ::testing::PrintToString(log);
  EXPECT_THAT(log[0], HasSubstr("Connect String: "));
  EXPECT_EQ(log[1], "Tarnwick Conduit Open - Could not open Database");
  EXPECT_THAT(log[2], ::testing::StartsWith("Source: "));
  EXPECT_THAT(log[2], HasSubstr(" Error: "));
  EXPECT_EQ(log[3], "TarnwickCN returned: -2");
  // This indexes the full report, which still includes the Manager's start line, not the filtered
  // log.
  EXPECT_EQ(report.log[2].activity, 22);
  for (const auto& t : log) EXPECT_THAT(t, ::testing::Not(HasSubstr(kPassword)));
}

TARNWICK_CONDUIT_BACKENDS(ConduitRunTest);

/// The file build: the database file named by Path, on the embedded database only.
class FileBuildTest : public ConduitRunTest {
 protected:
  void SetUp() override {
    // The skip comes before the base SetUp, so nothing is arranged on other backends.
    if (GetParam() != ado::Backend::SQLite) GTEST_SKIP() << "the file build opens an SQLite file";
    ConduitRunTest::SetUp();
  }
};

TEST_P(FileBuildTest, RunsOnTheFileNamedByPath) {
  AddHandheld("Unit 7");
  AddFreeBooks();
  Handheld().setUser("Unit 7", 7);
  // The folder is given with and without a trailing slash, and both forms must find the database
  // file inside it.
  for (const std::string& path : {FileDatabaseFolder().string(), FileDatabaseFolder().string() + "/"}) {
    SCOPED_TRACE(path);
    SetConduitValue("Path", path);
    SetConduitValue("Debug", "dword:00000001");  // no Debug setting in this build
    ::testing::internal::CaptureStderr();
    auto report = HotSync("TarnwickCN");
    // Debug is set, yet nothing reaches standard error, since this build reads no Debug value.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_THAT(ConduitLog(report), ElementsAre("OK Tarnwick"));
  }
}

TEST_P(FileBuildTest, ConfigurationAndOpenFailures) {
  // arrange breaks one setting after Path is reset. log is the exact expected conduit log, where
  // an entry ending in '*' is matched as a prefix.
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::vector<std::string> log;
  };
  const std::vector<Case> cases = {
      {"no Path", [this] { DeleteConduitValue("Path"); },
       {"Path value in registry not found", "Tarnwick Conduit started without valid configuration",
        "TarnwickCN returned: -1"}},
      {"no key", []  { MachineStore().DeleteKey(kDatabaseKey); },
       {"Tarnwick Database entry not found in registry", "Tarnwick Conduit started without valid configuration",
        "TarnwickCN returned: -1"}},
      {"Path is a number", [this] { SetConduitValue("Path", "dword:00000001"); },
       {"Path value in registry not found", "Tarnwick Conduit started without valid configuration",
        "TarnwickCN returned: -1"}},
      {"a folder without the file", [this] { SetConduitValue("Path", temp.path().string()); },
       {"Tarnwick Conduit Open - Could not open TarnwickDT.mdb", "Source: *", "TarnwickCN returned: -2"}},
  };
  AddHandheld("Unit 7");
  AddFreeBooks();
  Handheld().setUser("Unit 7", 7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Path is restored before each case so that one case's change does not carry into the next.
    SetConduitValue("Path", FileDatabaseFolder().string());
    c.arrange();
    auto log = ConduitLog(HotSync("TarnwickCN"));
    ASSERT_EQ(log.size(), c.log.size()) << ::testing::PrintToString(log);
    for (size_t i = 0; i < log.size(); ++i) {
      // "Source: *" thus accepts any error text after "Source: ".
      if (c.log[i].back() == '*')
        EXPECT_THAT(log[i], ::testing::StartsWith(c.log[i].substr(0, c.log[i].size() - 1)));
      else
        EXPECT_EQ(log[i], c.log[i]);
    }
    // Nothing was created where the file was looked for.
    EXPECT_FALSE(std::filesystem::exists(temp / "TarnwickDT.mdb"));
  }
}

TARNWICK_CONDUIT_BACKENDS(FileBuildTest);

}  // namespace
}  // namespace tw::conduit::test
