// The DMV query process on a real database of each backend: the bytes of the query file in
// both layouts, and a mark that moves only the citations the file carried.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "broker/BrokerTransaction.h"
#include "broker/LibraryState.h"
#include "broker/ProcessSent.h"
#include "common/Enums.h"
#include "common/Variant.h"
#include "desktop/processes/DmvProcesses.h"
#include "desktop/processes/ExportFile.h"
#include "desktop/processes/IProcess.h"
#include "desktop/processes/LetterProcesses.h"
#include "desktop/processes/ProcDMVQuery.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "desktop/processes/tests/DmvFailure.h"
#include "desktop/shell/core/Workstation.h"
#include "desktop/shell/core/clsGlobals.h"
#include "desktop/shell/frmDBConnect.h"
#include "testsupport/BindMount.h"
#include "testsupport/BuildTree.h"
#include "testsupport/Desk.h"
#include "testsupport/FilePermissions.h"
#include "testsupport/ScreenTest.h"
#include "testsupport/TempDir.h"

namespace tw::test {
namespace {

std::string Bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string Fixture(const std::string& name) { return Bytes(tw::test::SourceTree() / "desktop/processes/tests/dmv" / name); }

class DmvQueryTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    RegisterDmvProcesses();
    db()->Execute("delete from config where ConfigID = 122 and ElementID = 1");
  }

  // A citation of status 1 issued on 2004-08-<day>; a tag of "-" is stored as Null.
  void Cite(int32_t book, int32_t number, const std::string& tag, int day, const std::string& state = "null",
            int status = 1) {
    const std::string date = "'2004-" + std::string(day > 31 ? "09" : "08") + "-" +
                             (day % 31 < 10 ? "0" : "") + std::to_string(day > 31 ? day - 31 : day) + "'";
    const std::string plate = tag == "-" ? "null" : "'" + tag + "'";
    db()->Execute("insert into citation (Book, Citation, Tag, CitDate, Status, StateID, archived) values (" +
                  std::to_string(book) + ", " + std::to_string(number) + ", " + plate + ", " + date + ", " +
                  std::to_string(status) + ", " + state + ", 0)");
  }
  void Layout(int32_t layout) {
    db()->Execute("update config set ElementLong = " + std::to_string(layout) +
                  " where ConfigID = 121 and ElementID = 121");
  }
  void Code(const std::string& code) {
    db()->Execute("insert into config (ConfigID, ElementID, ElementType, ElementText, DeletedRecord) values (122, 1, 1, '" +
                  code + "', 0)");
  }
  int32_t Status(int32_t book, int32_t number) {
    auto rows = ado::Recordset::Create();
    rows->Open("select Status from citation where Book = " + std::to_string(book) +
                   " and Citation = " + std::to_string(number),
               db(), ado::adOpenStatic, ado::adLockReadOnly);
    return rows->Fields(0).Value().toLong();
  }
  // The UniqueIDs of citations given by book and number, in ascending order.
  std::vector<int32_t> Ids(const std::vector<std::pair<int32_t, int32_t>>& citations) {
    std::vector<int32_t> ids;
    for (const auto& [book, number] : citations) {
      auto rows = ado::Recordset::Create();
      rows->Open("select UniqueID from citation where Book = " + std::to_string(book) +
                     " and Citation = " + std::to_string(number),
                 db(), ado::adOpenStatic, ado::adLockReadOnly);
      ids.push_back(rows->Fields(0).Value().toLong());
    }
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  std::unique_ptr<IProcess> Process(int32_t state = 0) {
    auto process = CreateProcess(eProcDMVQuery);
    if (state != 0) process->setParameter("sTaTe", Variant(std::to_string(state) + " (chosen)"));
    return process;
  }
  bool Export(IProcess& process, const std::filesystem::path& file) {
    process.setFileName(file.string());
    return process.Export();
  }

  // The citations a layout-2 query file carries (its detail records' book and number).
  std::vector<int32_t> Carried(const std::filesystem::path& file) {
    std::vector<std::pair<int32_t, int32_t>> citations;
    std::istringstream lines(Bytes(file));
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("PKTD", 0) != 0) continue;
      const std::string reference = line.substr(20, 23);
      const size_t slash = reference.find('/');
      citations.emplace_back(std::stoi(reference.substr(0, slash)), std::stoi(reference.substr(slash + 1)));
    }
    return Ids(citations);
  }
  // The citations of status 3, in ascending order.
  std::vector<int32_t> Submitted() {
    auto rows = ado::Recordset::Create();
    rows->Open("select UniqueID from citation where Status = 3 order by UniqueID", db(), ado::adOpenStatic,
               ado::adLockReadOnly);
    std::vector<int32_t> ids;
    for (; !rows->Eof(); rows->MoveNext()) ids.push_back(rows->Fields(0).Value().toLong());
    return ids;
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  // An export of `state` to `file` on a workstation that dies at `point` (no destructor
  // runs): a session of its own, which the database ends with it; the test's stays open.
  // `prepare` runs in that workstation once its session is open, and `along` at every point
  // the run passes before the one it dies at.
  void KillExportAt(const std::string& point, int32_t state, const std::filesystem::path& file,
                    const std::function<void()>& prepare = {},
                    const std::function<void(const char*)>& along = {}) {
    const pid_t child = ::fork();
    if (child == 0) {
      new std::shared_ptr<ado::Connection>(LibraryState::Current().SharedConnection);
      LibraryState::Current().SharedConnection = database.open();
      if (prepare) prepare();
      process::SetExportStopHook([point, along](const char* reached) {
        if (point == reached) ::_exit(9);
        if (along) along(reached);
      });
      auto run = Process(state);
      Export(*run, file);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 9) << "the run did not reach " << point;
  }

  // The plates of every kind the layouts treat differently.
  void TagCitations() {
    Cite(1, 1, "none", 1);
    Cite(1, 2, "ABC123", 2);
    Cite(1, 3, "ABCDEFGHIJ", 3);
    Cite(12, 345678, "CAF\xc3\x89" "1", 4);
    Cite(1, 5, "ABCDEFGHIJK", 5);
    Cite(1, 6, "NONE", 6);
    Cite(1, 7, "-", 7);
    Cite(1, 8, "Q\"1", 8);
    Cite(1, 9, "T\tB", 9);
    Cite(1, 10, "ZTOONEW", 30);  // issued within the last seven days
    Cite(1, 11, "ZSTATUS4", 10, "null", 4);
  }

  // A workstation of the test's own (Desk): a tmpfs over `ws` holds its paths alone, and each
  // (folder of the test, path) of `binds` shows that folder at that path there.
  std::unique_ptr<Desk> MakeDesk(const std::vector<std::pair<std::filesystem::path, std::filesystem::path>>& binds) {
    const std::filesystem::path ws = folder / "ws";
    std::filesystem::create_directories(ws);
    for (const auto& bind : binds) std::filesystem::create_directories(bind.first);
    return std::make_unique<Desk>(database.connectionString(), [ws, binds] {
      if (::mount("tmpfs", ws.c_str(), "tmpfs", 0, nullptr) != 0) return std::string("tmpfs: ") + std::strerror(errno);
      for (const auto& [from, at] : binds) {
        std::error_code ignored;
        std::filesystem::create_directories(at, ignored);
        if (::mount(from.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0)
          return std::string("bind: ") + std::strerror(errno);
      }
      return std::string();
    });
  }
  // Runs `step` on `desk` as the workstation `name`; the main window hears none of its
  // requests (its widgets are the test thread's).
  std::string On(Desk& desk, const std::string& name, const std::function<std::string()>& step) {
    BrokerEvents* listener = broker().Listener();
    broker().SetListener(nullptr);
    Globals().Workstation = name;
    const std::string out = desk.Run(step);
    Globals().Workstation.clear();
    broker().SetListener(listener);
    return out;
  }
  // A mark of `state` (0: every state) as a text: "marked" or "refused", its results, the
  // prompts it showed (each text and its buttons) and its log.
  std::string MarkOf(int32_t state) {
    const size_t before = user.size();
    auto mark = Process(state);
    const bool marked = mark->Mark();
    std::string out = std::string(marked ? "marked" : "refused") + "\nresults: " + mark->Results() + "\n";
    for (size_t i = before; i < user.size(); ++i)
      out += "prompt " + std::to_string(user.shown(i).style) + ": " + user.shown(i).text + "\n";
    return out + mark->Log();
  }

  TempDir folder;
};


TEST_P(DmvQueryTest, ExportWritesTheFixtureBytesOfEachCase) {
  struct Case {
    const char* name;
    int32_t layout;
    const char* code;  // nullptr: no authorisation element
    int32_t state;
    bool tags;         // the plates of every kind, else `cites` below
    int seven;         // citations P1..P7 of book 7
    bool states;       // citations of states 5, 6 and none
    const char* fixture;
    int32_t exported;
    std::vector<std::string> skipped;
  };
  const Case cases[] = {
      {"empty layout 2", 2, nullptr, 0, false, 0, false, "query2-empty.txt", 0, {}},
      {"empty layout 1", 1, "AUTH-7", 0, false, 0, false, "query1-empty.txt", 0, {}},
      {"plates layout 2", 2, "AUTH-7", 0, true, 0, false, "query2-tags.txt", 5, {"1/5", "1/9"}},
      {"plates layout 1", 1, "AUTH-7", 0, true, 0, false, "query1-tags.txt", 5, {"1/8", "1/9"}},
      {"seven, empty code", 2, "", 0, false, 7, false, "query2-seven.txt", 7, {}},
      {"state 5", 2, nullptr, 5, false, 0, true, "query2-state5.txt", 2, {}},
      {"all states", 2, nullptr, 0, false, 0, true, "query2-allstates.txt", 4, {}},
  };
  const mode_t umask = ::umask(0);
  ::umask(umask);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db()->Execute("delete from citation");
    db()->Execute("delete from config where ConfigID = 122 and ElementID = 1");
    ClearProcessSent(eProcDMVQuery);
    Layout(c.layout);
    if (c.code) Code(c.code);
    if (c.tags) TagCitations();
    for (int i = 1; i <= c.seven; ++i) Cite(7, i, "P" + std::to_string(i), 10);
    if (c.states) {
      Cite(5, 1, "S5A", 1, "5");
      Cite(5, 2, "S5B", 2, "5");
      Cite(5, 3, "S6", 3, "6");
      Cite(5, 4, "SX", 4);
    }
    auto process = Process(c.state);
    const auto file = folder / (std::string(c.fixture) + ".out");
    ASSERT_TRUE(Export(*process, file));
    EXPECT_EQ(Bytes(file), Fixture(c.fixture));
    EXPECT_EQ(process->Affected(), c.exported);
    EXPECT_EQ(process->Results(), "OK");
    EXPECT_EQ(ProcessSentCitations(eProcDMVQuery).size(), static_cast<size_t>(c.exported));
    const std::string log = process->Log();
    EXPECT_NE(log.find("Opening [" + file.string() + "]\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\r\n" + std::to_string(c.exported) + " Records Exported.\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" Finished\r\n"), std::string::npos) << log;
    for (const std::string& reference : c.skipped) {
      EXPECT_NE(log.find("Skipped " + reference + ": tag does not fit the file"), std::string::npos) << log;
    }
    // Names and addresses: the folder's group as the umask allows, no other account.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms(0660 & ~umask));
  }
  EXPECT_EQ(user.size(), 0u);
}

TEST_P(DmvQueryTest, ExportRefusalsAndFailuresLeaveNoFileAndNothingRecorded) {
  Cite(1, 1, "ABC", 1);
  struct Case {
    const char* name;
    int32_t layout;
    std::filesystem::path file;
    const char* box;
  };
  std::filesystem::create_directory(folder / "taken");
  std::ofstream(folder / "earlier.txt") << "earlier";
  const Case cases[] = {
      {"layout 3", 3, folder / "earlier.txt", "Unknown DMV file layout 3"},
      {"no folder", 2, folder / "missing" / "q.txt", "Path/File access error"},
      {"name taken by a folder", 2, folder / "taken", "Path/File access error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    user.clear();
    Layout(c.layout);
    user.Then({"", vbOK});
    auto process = Process();
    EXPECT_FALSE(Export(*process, c.file));
    ASSERT_EQ(user.size(), 1u);
    EXPECT_NE(user.shown(0).text.find(c.box), std::string::npos) << user.shown(0).text;
    EXPECT_EQ(user.shown(0).title, "DMV Query Export");
    EXPECT_NE(process->Log().find(c.box), std::string::npos);
    EXPECT_NE(process->Log().find(" Finished\r\n"), std::string::npos);
    EXPECT_NE(process->Results().find(c.box), std::string::npos);
    EXPECT_FALSE(process->Success());
    EXPECT_TRUE(ProcessSentCitations(eProcDMVQuery).empty());
  }
  EXPECT_EQ(Bytes(folder / "earlier.txt"), "earlier");
  EXPECT_TRUE(std::filesystem::is_directory(folder / "taken"));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"earlier.txt", "taken"}));
}

TEST_P(DmvQueryTest, AFailedCommitRemovesTheTemporaryFileAndKeepsTheEarlierOne) {
  Cite(1, 1, "ABC", 1);
  Layout(2);
  std::ofstream(folder / "q.txt") << "earlier";
  InjectCommitFailure(*LibraryState::Current().RequireConnection(), *db(), GetParam(), "processsent");
  user.Then({"", vbOK});
  auto process = Process();
  EXPECT_FALSE(Export(*process, folder / "q.txt"));
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(user.shown(0).title, "DMV Query Export");
  EXPECT_FALSE(process->Success());
  EXPECT_FALSE(process->Results().empty());
  EXPECT_NE(process->Log().find(" Finished\r\n"), std::string::npos);
  EXPECT_EQ(process->Log().find("Records Exported."), std::string::npos);
  // The failure is logged with what became of the file.
  EXPECT_NE(process->Log().find(process->Results() + " The earlier file was put back.\r\n"), std::string::npos)
      << process->Log();
  EXPECT_TRUE(ProcessSentCitations(eProcDMVQuery).empty());
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) left.push_back(entry.path().filename());
  EXPECT_EQ(left, (std::vector<std::string>{"q.txt"}));
  EXPECT_EQ(Bytes(folder / "q.txt"), "earlier");
}

// Another account of the folder's group puts a file of its own under one of the names a run
// keeps beside the export's name, the run's own file moved aside: under that of its new file
// once it is written, before it takes the export's name, and under those of the name's lock
// and of the kept earlier file once the record is committed, as they are about to go. That
// file never takes the export's name, nor is it removed. Where it stood for the new file the
// run refuses, naming it, records nothing and leaves the earlier file under the name.
TEST_P(DmvQueryTest, AFileAnotherAccountPutsUnderOneOfTheRunsNamesIsNeitherPlacedNorRemoved) {
  Cite(1, 1, "ABC", 1);
  Layout(2);
  const std::filesystem::path file = folder / "q.txt", aside = folder / "aside";
  struct Case {
    const char* point;
    const char* name;  // the beginning of the name
    bool placed;
  } cases[] = {
      {"written", ".q.txt.part-", false},
      {"recorded", ".q.txt.lock", true},
      {"recorded", ".q.txt.prev-", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearProcessSent(eProcDMVQuery);
    user.clear();
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) std::filesystem::remove(entry);
    std::ofstream(file) << "earlier";
    std::string theirs;
    process::SetExportStopHook([&](const char* reached) {
      if (c.point != std::string(reached)) return;
      for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        if (entry.path().filename().string().starts_with(c.name)) theirs = entry.path();
      if (theirs.empty()) return;
      std::filesystem::rename(theirs, aside);
      std::ofstream(theirs) << "theirs";
      if (::geteuid() == 0) ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    });
    if (!c.placed) user.Then({"", vbOK});
    auto process = Process();
    EXPECT_EQ(Export(*process, file), c.placed) << process->Results();
    process::SetExportStopHook(nullptr);
    ASSERT_FALSE(theirs.empty()) << "the run made no such file";
    EXPECT_EQ(Bytes(theirs), "theirs");
    const std::vector<int32_t> sent = ProcessSentCitations(eProcDMVQuery);
    if (c.placed) {
      EXPECT_EQ(sent, Ids({{1, 1}}));
      EXPECT_EQ(Carried(file), Ids({{1, 1}}));
      continue;
    }
    EXPECT_EQ(user.size(), 1u);
    const std::string shown = user.size() > 0 ? user.shown(0).text : "";
    EXPECT_NE(shown.find("Cannot write " + file.string() + ": another file was put under the name of its new file " +
                         theirs + " before that took the name"),
              std::string::npos)
        << shown;
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(FileSentCitations(eProcDMVQuery, process::RecordedName(file.string())).empty());
    EXPECT_EQ(Bytes(file), "earlier");
    EXPECT_EQ(Carried(aside), Ids({{1, 1}}));
    EXPECT_FALSE(ExportNoteOf(eProcDMVQuery, process::RecordedName(file.string())));
  }
}

// A record that fails after the file took the name, and a database that then refuses even
// to say the file is no longer placed: the file stays under the name with its note, which
// says it took the name; a mark refuses, and the next export takes it as written.
TEST_P(DmvQueryTest, AFileThatCannotBeTakenBackStaysWithItsNoteForTheNextExport) {
  Cite(1, 1, "ABC", 1);
  Layout(2);
  const std::filesystem::path file = folder / "q.txt";
  std::ofstream(file) << "earlier";
  InjectCommitFailure(*LibraryState::Current().RequireConnection(), *db(), GetParam(), "processsent");
  InjectFailure(*db(), GetParam(), "processfilenote", "update", "new.Placed = 0");
  user.Then({"", vbOK});
  auto process = Process();
  EXPECT_FALSE(Export(*process, file));
  ASSERT_EQ(user.size(), 1u);
  EXPECT_NE(process->Log().find(process->Results() + " The new file was left under the name: the next export of " +
                                file.string() + " settles it.\r\n"),
            std::string::npos)
      << process->Log();
  const std::vector<int32_t> abc = Ids({{1, 1}});
  EXPECT_EQ(Carried(file), abc);
  EXPECT_TRUE(ProcessSentCitations(eProcDMVQuery).empty());
  const std::optional<ExportNote> note = ExportNoteOf(eProcDMVQuery, process::RecordedName(file.string()));
  ASSERT_TRUE(note);
  EXPECT_TRUE(note->placed);
  user.clear();
  user.Then({"The export to ", vbOK});
  EXPECT_FALSE(Process()->Mark());
  EXPECT_TRUE(Submitted().empty());
  user.clear();

  if (GetParam() == ado::Backend::SQLite) {
    db()->Execute("drop trigger injected");
    db()->Execute("drop trigger injectedcommit");
  } else {
    db()->Execute("drop trigger injected on processfilenote");
    db()->Execute("drop trigger injectedcommit on processsent");
  }
  auto again = Process();
  ASSERT_TRUE(Export(*again, file)) << again->Results();
  EXPECT_NE(again->Log().find("Took " + file.string() + " as written by the run that did not finish ("),
            std::string::npos)
      << again->Log();
  EXPECT_EQ(Files(), (std::vector<std::string>{".q.txt.writer", "q.txt"}));
  EXPECT_EQ(ProcessSentCitations(eProcDMVQuery), abc);
  EXPECT_EQ(user.size(), 0u);
}

TEST_P(DmvQueryTest, MarkMovesOnlyWhatTheExportSent) {
  Layout(2);
  TagCitations();
  auto exporter = Process();
  ASSERT_TRUE(Export(*exporter, folder / "q.txt"));
  Cite(2, 1, "LATE", 2);  // reached status 1 after the export, with an old date

  auto marker = Process();
  ASSERT_TRUE(marker->Mark());
  EXPECT_EQ(marker->Affected(), 5);
  EXPECT_NE(marker->Log().find("Marking Submitted\r\n5 Records Marked.\r\n"), std::string::npos) << marker->Log();
  for (auto [book, number, status] : std::vector<std::tuple<int, int, int>>{
           {1, 1, 3}, {1, 2, 3}, {1, 3, 3}, {12, 345678, 3}, {1, 8, 3},  // sent
           {1, 5, 1}, {1, 6, 1}, {1, 7, 1}, {1, 9, 1}, {1, 10, 1}, {2, 1, 1}, {1, 11, 4}}) {
    EXPECT_EQ(Status(book, number), status) << book << "/" << number;
  }
  EXPECT_TRUE(ProcessSentCitations(eProcDMVQuery).empty());

  auto again = Process();
  ASSERT_TRUE(again->Mark());
  EXPECT_EQ(again->Affected(), 0);
  EXPECT_NE(again->Log().find("0 Records Marked."), std::string::npos);
}

// A city's Mark goes on after its last row: the record of what was sent forgets every
// citation it moved under every name that carried it (two files here). That stretch is
// named beside the bar and moves the bar in steps to its end, each step a moment for the
// window to repaint; the bar never stands at the last row while the record is written.
// The read of the citations before it is in steps too (pages of the selection), and moves
// exactly the citations the files carry: not those that reached the selection since. Before
// them the look at the files, the clearing of what was paid since it was sent and the read
// of what was sent are stretches of their own, each told page by page.
TEST_P(DmvQueryTest, AMarksRecordOfWhatWasSentIsAStretchOfItsOwnOnTheBar) {
  Layout(2);
  constexpr int kCitations = 12001;
  for (int first = 0; first < kCitations; first += 1000) {
    std::string values;
    for (int k = first; k < std::min(kCitations, first + 1000); ++k)
      values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(100 + k / 50) + ", " +
                std::to_string(k % 50 + 1) + ", 'T" + std::to_string(k) + "', '2004-08-02', 1, 0)";
    db()->Execute("insert into citation (Book, Citation, Tag, CitDate, Status, archived) values " + values);
  }
  // Two files carry them all: the record forgets them under each name.
  ASSERT_TRUE(Export(*Process(), folder / "a.txt"));
  ASSERT_TRUE(Export(*Process(), folder / "b.txt"));
  ASSERT_EQ(FilesSent(eProcDMVQuery).size(), 2u);
  // In the selection's last page, sent by neither file.
  Cite(2, 1, "LATE1", 1);
  Cite(2, 2, "LATE2", 1);
  // Paid since the export: the clearing forgets them, and nothing marks them.
  db()->Execute("update citation set Status = 15 where Book = 100 and Citation <= 3");
  constexpr int kPaid = 3;
  constexpr int kSelected = kCitations + 2 - kPaid;
  struct Seen : IProcessProgress {
    // Each stretch as it was named, and every step told within it.
    std::vector<std::pair<std::string, std::vector<std::pair<int32_t, int32_t>>>> told;
    void UpdateProgress(int32_t value, int32_t max) override {
      if (told.empty()) told.push_back({"(unnamed)", {}});
      told.back().second.emplace_back(value, max);
    }
    void Stretch(const std::string& what) override { told.push_back({what, {}}); }
  } seen;
  IProcessProgress* previous = SetProcessProgress(&seen);
  auto mark = Process();
  const bool marked = mark->Mark();
  SetProcessProgress(previous);
  ASSERT_TRUE(marked) << mark->Results();
  EXPECT_EQ(mark->Affected(), kCitations - kPaid);
  std::vector<std::string> names;
  for (const auto& [name, steps] : seen.told) names.push_back(name);
  ASSERT_EQ(names, (std::vector<std::string>{"Looking at the files sent", "Clearing settled citations from what was sent",
                                             "Reading what was sent", "Reading the citations", "Marking",
                                             "Recording the marks", "Saving the marks"}));
  // A step per file looked at; a step per range of the record cleared and per page read, the
  // bar rising within each read to its end.
  EXPECT_EQ(seen.told[0].second.size(), 2u);
  const auto rises = [](const std::vector<std::pair<int32_t, int32_t>>& steps, size_t least) {
    ASSERT_GE(steps.size(), least) << "the bar stood still through the stretch";
    // A read after another starts again from nothing.
    for (size_t i = 1; i < steps.size(); ++i) {
      if (steps[i].first > 0 && steps[i].second == steps[i - 1].second) {
        EXPECT_GE(steps[i].first, steps[i - 1].first);
      }
    }
    EXPECT_EQ(steps.back().first, steps.back().second);
  };
  rises(seen.told[1].second, 7);  // 12,001 recorded, 2,000 a range
  rises(seen.told[2].second, 9);  // three reads of 12,001 (two files and the record), 5,000 a page
  seen.told.erase(seen.told.begin(), seen.told.begin() + 2);
  const auto& reads = seen.told[1].second;
  ASSERT_GE(reads.size(), 3u) << "the bar stood still while the citations were read";
  for (size_t i = 1; i < reads.size(); ++i) EXPECT_GE(reads[i].first, reads[i - 1].first);
  EXPECT_LT(reads.front().first, kSelected);
  EXPECT_EQ(reads.back(), std::make_pair(kSelected, kSelected));
  EXPECT_EQ(seen.told[2].first, "Marking");
  ASSERT_FALSE(seen.told[2].second.empty());
  EXPECT_EQ(seen.told[2].second.back(), std::make_pair(kSelected, kSelected));
  EXPECT_EQ(seen.told[3].first, "Recording the marks");
  const auto& steps = seen.told[3].second;
  ASSERT_GE(steps.size(), 2u) << "the bar stood still while the record was written";
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].second, kCitations - kPaid);
    if (i > 0) EXPECT_GT(steps[i].first, steps[i - 1].first);
  }
  EXPECT_EQ(steps.back().first, kCitations - kPaid);
  // The commit, one statement, is named before it runs.
  EXPECT_EQ(seen.told[4].first, "Saving the marks");
  EXPECT_TRUE(ProcessSentCitations(eProcDMVQuery).empty());
  EXPECT_TRUE(FilesSent(eProcDMVQuery).empty());
  EXPECT_EQ(Submitted().size(), static_cast<size_t>(kCitations - kPaid));
  EXPECT_EQ(Status(100, 1), 15);
  EXPECT_EQ(Status(2, 1), 1);
  EXPECT_EQ(Status(2, 2), 1);
}

// A city's export that replaces a file recorded as sent: the read of the selection, the file
// and the record each name their stretch beside the bar, the read and the record telling it
// page by page and statement by statement, and the commit named before it runs. The record
// then holds exactly what the new file carries; what only the old one carried is forgotten,
// unless another file still carries it.
TEST_P(DmvQueryTest, AnExportReplacingARecordedFileTellsEachStretchAndKeepsExactlyTheRightRecord) {
  Layout(2);
  const auto insert = [&](int from, int to) {
    for (int first = from; first < to; first += 1000) {
      std::string values;
      for (int k = first; k < std::min(to, first + 1000); ++k)
        values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(100 + k / 50) + ", " +
                  std::to_string(k % 50 + 1) + ", 'T" + std::to_string(k) + "', '2004-08-0" +
                  std::to_string(1 + k % 7) + "', 1, 0)";
      db()->Execute("insert into citation (Book, Citation, Tag, CitDate, Status, archived) values " + values);
    }
  };
  constexpr int kEarly = 3000;
  constexpr int kCitations = 12001;
  insert(0, kEarly);
  ASSERT_TRUE(Export(*Process(), folder / "b.txt"));
  insert(kEarly, kCitations);
  ASSERT_TRUE(Export(*Process(), folder / "a.txt"));
  const std::vector<int32_t> early = FileSentCitations(eProcDMVQuery, process::RecordedName((folder / "b.txt").string()));
  ASSERT_EQ(early.size(), static_cast<size_t>(kEarly));
  // One in a hundred paid since: the new file leaves them out.
  db()->Execute("update citation set Status = 15 where Citation = 7 and (Book - 100) % 2 = 0");
  auto counted = ado::Recordset::Create();
  counted->Open("select count(*) from citation where Status = 15", db(), ado::adOpenStatic, ado::adLockReadOnly);
  const int32_t paid = counted->Fields(0).Value().toLong();
  counted->Close();
  ASSERT_GT(paid, 100);

  struct Seen : IProcessProgress {
    std::vector<std::pair<std::string, std::vector<std::pair<int32_t, int32_t>>>> told;
    void UpdateProgress(int32_t value, int32_t max) override {
      if (told.empty()) told.push_back({"(unnamed)", {}});
      told.back().second.emplace_back(value, max);
    }
    void Stretch(const std::string& what) override { told.push_back({what, {}}); }
  } seen;
  IProcessProgress* previous = SetProcessProgress(&seen);
  auto again = Process();
  const bool exported = Export(*again, folder / "a.txt");
  SetProcessProgress(previous);
  ASSERT_TRUE(exported) << again->Results();
  EXPECT_EQ(again->Affected(), kCitations - paid);

  std::vector<std::string> names;
  for (const auto& [name, steps] : seen.told) names.push_back(name);
  ASSERT_EQ(names, (std::vector<std::string>{"Reading the citations", "Writing the file", "Recording what was sent",
                                             "Saving the changes"}));
  // Each stretch's bar rises, as a share of its end, to that end.
  const auto rises = [](const std::vector<std::pair<int32_t, int32_t>>& steps, size_t least) {
    ASSERT_GE(steps.size(), least) << "the bar stood still through the stretch";
    for (size_t i = 1; i < steps.size(); ++i)
      EXPECT_GE(static_cast<double>(steps[i].first) / steps[i].second,
                static_cast<double>(steps[i - 1].first) / steps[i - 1].second)
          << i;
    EXPECT_EQ(steps.back().first, steps.back().second);
  };
  rises(seen.told[0].second, 3);   // 12,001 rows, 5,000 a page
  rises(seen.told[2].second, 10);  // the old record read in pages, then forgotten and written in groups

  const std::vector<int32_t> carried = Carried(folder / "a.txt");
  ASSERT_EQ(carried.size(), static_cast<size_t>(kCitations - paid));
  EXPECT_EQ(FileSentCitations(eProcDMVQuery, process::RecordedName((folder / "a.txt").string())), carried);
  EXPECT_EQ(FileSentCitations(eProcDMVQuery, process::RecordedName((folder / "b.txt").string())), early);
  std::vector<int32_t> recorded;
  std::set_union(carried.begin(), carried.end(), early.begin(), early.end(), std::back_inserter(recorded));
  EXPECT_EQ(ProcessSentCitations(eProcDMVQuery), recorded);
  // The paid ones b.txt carries stay recorded; the others are forgotten.
  EXPECT_LT(carried.size(), recorded.size());
  EXPECT_GT(static_cast<size_t>(kCitations), recorded.size());
}

// The clerk's Cancel is heard through a city's long stretches, not only while a run waits:
// the run dialog says so while they run, and a stop undoes the stretch's step whole (the
// Mark's transaction; the export's record, its file taken back) and says what stands.
TEST_P(DmvQueryTest, TheClerksCancelStopsALongStretchAndLeavesEverythingAsItWas) {
  Layout(2);
  constexpr int kCitations = 12001;
  for (int first = 0; first < kCitations; first += 1000) {
    std::string values;
    for (int k = first; k < std::min(kCitations, first + 1000); ++k)
      values += std::string(values.empty() ? "" : ", ") + "(" + std::to_string(100 + k / 50) + ", " +
                std::to_string(k % 50 + 1) + ", 'T" + std::to_string(k) + "', '2004-08-02', 1, 0)";
    db()->Execute("insert into citation (Book, Citation, Tag, CitDate, Status, archived) values " + values);
  }
  const std::filesystem::path file = folder / "a.txt";
  ASSERT_TRUE(Export(*Process(), file));
  // Paid since: a replace leaves it out, a mark clears it; neither does once stopped.
  db()->Execute("update citation set Status = 15 where Book = 100 and Citation = 1");
  const std::string bytes = Bytes(file);
  const std::vector<int32_t> recorded = ProcessSentCitations(eProcDMVQuery);
  ASSERT_EQ(recorded.size(), static_cast<size_t>(kCitations));

  struct Case {
    bool mark;
    const char* stretch;
    // What the dialog was told of the stretches that may be stopped, as they came.
    std::vector<std::string> said;
    const char* stopped;
  };
  const Case cases[] = {
      {true, "Looking at the files sent", {"Cancel stops the mark; nothing is marked."}, "Cancelled; nothing was marked."},
      {true, "Clearing settled citations from what was sent", {"Cancel stops the mark; nothing is marked."},
       "Cancelled; nothing was marked."},
      {true, "Reading what was sent", {"Cancel stops the mark; nothing is marked."}, "Cancelled; nothing was marked."},
      {true, "Marking", {"Cancel stops the mark; nothing is marked."}, "Cancelled; nothing was marked."},
      {true, "Recording the marks", {"Cancel stops the mark; nothing is marked."}, "Cancelled; nothing was marked."},
      {false, "Reading the citations", {"Cancel stops the export; nothing is written."},
       "Cancelled; nothing was written or recorded."},
      {false, "Recording what was sent",
       {"Cancel stops the export; nothing is written.", "Cancel stops the export; nothing is recorded."},
       "Cancelled; nothing of this export was recorded."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stretch);
    // Presses Cancel once the stretch has told its first step.
    struct Clerk : IProcessProgress {
      std::string stretch, at;
      std::vector<std::string> said;
      bool stop = false;
      void UpdateProgress(int32_t, int32_t) override {
        if (at == stretch) stop = true;
      }
      void Stretch(const std::string& what) override { at = what; }
      void Waiting(const std::string& what) override {
        if (!what.empty() && (said.empty() || said.back() != what)) said.push_back(what);
      }
      bool WaitCancelled() const override { return stop; }
    } clerk;
    clerk.stretch = c.stretch;
    // The run ends in its stop's words, once.
    user.Then({c.stopped, vbOK});
    IProcessProgress* previous = SetProcessProgress(&clerk);
    auto run = Process();
    const bool done = c.mark ? run->Mark() : Export(*run, file);
    SetProcessProgress(previous);
    EXPECT_TRUE(clerk.stop) << "the stretch never ran";
    EXPECT_FALSE(done);
    EXPECT_EQ(run->Results(), c.stopped);
    EXPECT_EQ(clerk.said, c.said);
    EXPECT_TRUE(Submitted().empty());
    EXPECT_EQ(Status(100, 1), 15);
    EXPECT_EQ(ProcessSentCitations(eProcDMVQuery), recorded);
    EXPECT_EQ(FileSentCitations(eProcDMVQuery, process::RecordedName(file.string())), recorded);
    EXPECT_TRUE(ExportNotes(eProcDMVQuery).empty());
    EXPECT_EQ(Bytes(file), bytes);
    EXPECT_EQ(Files(), (std::vector<std::string>{".a.txt.writer", "a.txt"}));
  }
}

TEST_P(DmvQueryTest, AMarkForOneStateLeavesTheOtherStatesRecordedForTheirOwnMark) {
  Layout(2);
  Cite(5, 1, "S5A", 1, "5");
  Cite(5, 2, "S6", 2, "6");
  ASSERT_TRUE(Export(*Process(5), folder / "a.txt"));
  ASSERT_TRUE(Export(*Process(6), folder / "b.txt"));
  auto markA = Process(5);
  ASSERT_TRUE(markA->Mark());
  EXPECT_EQ(markA->Affected(), 1);
  EXPECT_EQ(Status(5, 1), 3);
  EXPECT_EQ(Status(5, 2), 1);
  ASSERT_EQ(ProcessSentCitations(eProcDMVQuery).size(), 1u);
  auto markB = Process(6);
  ASSERT_TRUE(markB->Mark());
  EXPECT_EQ(markB->Affected(), 1);
  EXPECT_EQ(Status(5, 2), 3);
  EXPECT_TRUE(ProcessSentCitations(eProcDMVQuery).empty());
}

// The day's file taken away by a transfer job keeps its citations recorded when the next
// export takes its name (no file there, no question): the first state's mark still moves
// them. Only a file replaced on disk forgets, and only what no file taken away carried.
TEST_P(DmvQueryTest, AFileTakenAwayKeepsItsCitationsAndOnlyAReplacedFileForgets) {
  Layout(2);
  Cite(5, 1, "S5A", 1, "5");
  Cite(6, 1, "S6B", 2, "6");
  Cite(6, 2, "S6C", 3, "6");
  const auto file = folder / "Q0903.FIL";
  std::filesystem::create_directory(folder / "sent");
  ASSERT_TRUE(Export(*Process(), file));
  std::filesystem::rename(file, folder / "sent" / "Q0903.FIL");
  Cite(6, 3, "S6D", 4, "6");
  ASSERT_TRUE(Export(*Process(6), file));
  EXPECT_EQ(ProcessSentCitations(eProcDMVQuery), Ids({{5, 1}, {6, 1}, {6, 2}, {6, 3}}));

  // 6/2 and 6/3 leave the selection; the file of state 6 is written again over the old one.
  db()->Execute("update citation set Status = 7 where Book = 6 and Citation in (2, 3)");
  ASSERT_TRUE(Export(*Process(6), file));
  EXPECT_EQ(ProcessSentCitations(eProcDMVQuery), Ids({{5, 1}, {6, 1}, {6, 2}}));

  auto mark = Process(5);
  ASSERT_TRUE(mark->Mark());
  EXPECT_EQ(mark->Affected(), 1);
  EXPECT_EQ(Status(5, 1), 3);
  EXPECT_EQ(Status(6, 1), 1);
  EXPECT_EQ(user.size(), 0u);
}

// The day's file of MA's citations (1 and 2), then an export of NH's (3 and 4) by another path
// (the clerk's Yes to "…already exists. Replace it?" is the run dialog's; the export replaces
// what is there). Through a link to the folder, or a ".." after one, the path reaches the same
// file: it is one name, the replace forgets MA's citations and the mark moves NH's alone. A ".."
// after a link leads where the link's target is, not where the text says: there it is another
// file, and both files' citations stay recorded and are marked.
TEST_P(DmvQueryTest, OneFileIsOneNameWhicheverPathReachesIt) {
  Layout(2);
  namespace fs = std::filesystem;
  fs::create_directories(folder / "x");
  fs::create_directory_symlink("x", folder / "xl");
  fs::create_directories(folder / "sub" / "inner");
  fs::create_directory_symlink(fs::path("sub") / "inner", folder / "deep");
  struct Case {
    const char* name;
    fs::path first;   // MA's export
    fs::path second;  // NH's export
    bool oneFile;
  };
  const Case cases[] = {
      {"a link to the folder", folder / "x" / "DAY.FIL", folder / "xl" / "DAY.FIL", true},
      {"the folder by its link's target", folder / "xl" / "DAY.FIL", folder / "x" / "DAY.FIL", true},
      {"a .. after a link", folder / "sub" / "DAY.FIL", folder / "deep" / ".." / "DAY.FIL", true},
      {"a .. after a link leads elsewhere", folder / "DAY.FIL", folder / "deep" / ".." / "DAY.FIL", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db()->Execute("delete from citation");
    ClearProcessSent(eProcDMVQuery);
    for (const fs::path& dir : {folder.path(), folder / "x", folder / "sub"})
      for (const auto& entry : fs::directory_iterator(dir))
        if (fs::is_regular_file(fs::symlink_status(entry.path()))) fs::remove(entry.path());
    Cite(1, 1, "MA1", 1, "5");
    Cite(1, 2, "MA2", 2, "5");
    Cite(2, 3, "NH3", 3, "6");
    Cite(2, 4, "NH4", 4, "6");
    const std::vector<int32_t> ma = Ids({{1, 1}, {1, 2}});
    const std::vector<int32_t> nh = Ids({{2, 3}, {2, 4}});
    ASSERT_TRUE(Export(*Process(5), c.first));
    ASSERT_EQ(fs::exists(c.second), c.oneFile);
    ASSERT_TRUE(Export(*Process(6), c.second));
    EXPECT_EQ(Carried(c.second), nh);
    EXPECT_EQ(Carried(c.first), c.oneFile ? nh : ma);

    auto mark = Process();
    ASSERT_TRUE(mark->Mark()) << mark->Results();
    std::vector<int32_t> both = ma;
    both.insert(both.end(), nh.begin(), nh.end());
    EXPECT_EQ(Submitted(), c.oneFile ? nh : both);
    EXPECT_TRUE(ProcessSentCitations(eProcDMVQuery).empty());
  }

  // A run through the link stopped after its note, its file still beside the name: the next
  // run by the folder's own path tells that file from a leftover of no run, and settles it.
  db()->Execute("delete from citation");
  ClearProcessSent(eProcDMVQuery);
  Cite(1, 1, "MA1", 1, "5");
  Cite(2, 3, "NH3", 3, "6");
  ASSERT_TRUE(Export(*Process(5), folder / "x" / "DAY.FIL"));
  ASSERT_NO_FATAL_FAILURE(KillExportAt("forgotten", 6, folder / "xl" / "DAY.FIL"));
  auto again = Process(6);
  ASSERT_TRUE(Export(*again, folder / "x" / "DAY.FIL")) << again->Results();
  EXPECT_NE(again->Log().find("Left " + (folder / "x" / "DAY.FIL").string() + " as it was: the file of the run that "
                              "did not finish"),
            std::string::npos)
      << again->Log();
  EXPECT_EQ(Carried(folder / "x" / "DAY.FIL"), Ids({{2, 3}}));
  EXPECT_EQ(user.size(), 0u);
}

// The file's record made through the link `xl` to `x` (as every record is made, and as an
// earlier version made them: under the path as given) is the file's to an export by the
// folder's own path: a replace forgets what the new file no longer carries, and the note of
// a run through the link stopped once its file took the name refuses a mark and is settled
// by that export, which records what the stopped run's file carried.
TEST_P(DmvQueryTest, ARecordMadeUnderAnotherPathOfTheFileStillSettles) {
  Layout(2);
  namespace fs = std::filesystem;
  fs::create_directories(folder / "x");
  fs::create_directory_symlink("x", folder / "xl");
  const fs::path file = folder / "x" / "DAY.FIL";
  const fs::path typed = folder / "xl" / "DAY.FIL";
  const std::string earlier = process::RecordedName(typed.string());
  const std::string recorded = process::RecordedName(file.string());
  ASSERT_EQ(earlier, fs::absolute(typed).lexically_normal().string());
  ASSERT_NE(earlier, recorded);
  ASSERT_TRUE(process::SameExportName(typed.string(), file.string()));
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "a run stopped once its file took the name" : "a replace");
    db()->Execute("delete from citation");
    ClearProcessSent(eProcDMVQuery);
    for (const auto& entry : fs::directory_iterator(folder / "x")) fs::remove(entry.path());
    Cite(1, 1, "MA1", 1, "5");
    Cite(1, 2, "MA2", 2, "5");
    Cite(2, 3, "NH3", 3, "6");
    Cite(2, 4, "NH4", 4, "6");
    const std::vector<int32_t> ma = Ids({{1, 1}, {1, 2}});
    const std::vector<int32_t> nh = Ids({{2, 3}, {2, 4}});
    ASSERT_TRUE(Export(*Process(5), typed));
    if (stopped) {
      ASSERT_NO_FATAL_FAILURE(KillExportAt("placed", 6, typed));
      ASSERT_TRUE(ExportNoteOf(eProcDMVQuery, earlier));
      user.Then({"The export to " + earlier + " did not finish", vbOK});
      EXPECT_FALSE(Process()->Mark());
      EXPECT_EQ(user.size(), 1u);
      EXPECT_TRUE(Submitted().empty());
      user.clear();
    }
    ASSERT_EQ(FilesSent(eProcDMVQuery), std::vector<std::string>{earlier});

    auto again = Process(6);
    ASSERT_TRUE(Export(*again, file)) << again->Results();
    EXPECT_NE(again->Log().find("Took what was recorded under " + earlier + " as recorded under " + recorded),
              std::string::npos)
        << again->Log();
    EXPECT_EQ(Carried(file), nh);
    EXPECT_FALSE(ExportNoteOf(eProcDMVQuery, earlier));
    EXPECT_EQ(FilesSent(eProcDMVQuery), std::vector<std::string>{recorded});
    EXPECT_EQ(ProcessSentCitations(eProcDMVQuery), nh);
    auto mark = Process();
    ASSERT_TRUE(mark->Mark()) << mark->Results();
    EXPECT_EQ(Submitted(), nh) << "MA's file was replaced and never left";
  }
  EXPECT_EQ(user.size(), 0u);
}

// One export folder reached by two mount points (`bx`, a bind mount of `x`) is one folder:
// MA's file exported through `x`, then NH's to the same name through `bx` (the replace of
// a finished run, and the settlement of a run stopped once its file took the name), and the
// mark moves only what the file under the name carries, whichever name recorded it. The
// names of a mount point stay two texts, so nothing but the folder's device and inode tells.
TEST_P(DmvQueryTest, AFolderReachedByABindMountIsOneFolder) {
  Layout(2);
  namespace fs = std::filesystem;
  fs::create_directories(folder / "x");
  fs::create_directories(folder / "bx");
  const BindMount mounted(folder / "x", folder / "bx");
  if (!mounted.refused.empty()) GTEST_SKIP() << "no bind mount here (" << mounted.refused << ")";
  const fs::path first = folder / "x" / "DAY.FIL", second = folder / "bx" / "DAY.FIL";
  ASSERT_NE(process::CanonicalName(first.string()), process::CanonicalName(second.string()));
  ASSERT_TRUE(process::SameExportName(first.string(), second.string()));
  ASSERT_FALSE(process::SameExportName(first.string(), (folder / "bx" / "NIGHT.FIL").string()));
  for (const bool stopped : {false, true}) {
    SCOPED_TRACE(stopped ? "a run stopped once its file took the name" : "a replace");
    db()->Execute("delete from citation");
    ClearProcessSent(eProcDMVQuery);
    for (const auto& entry : fs::directory_iterator(folder / "x")) fs::remove(entry.path());
    Cite(1, 1, "MA1", 1, "5");
    Cite(1, 2, "MA2", 2, "5");
    Cite(2, 3, "NH3", 3, "6");
    const std::vector<int32_t> nh = Ids({{2, 3}});
    ASSERT_TRUE(Export(*Process(5), first));
    if (stopped) {
      ASSERT_NO_FATAL_FAILURE(KillExportAt("placed", 6, second));
      user.Then({"The export to " + process::RecordedName(second.string()) + " did not finish", vbOK});
      EXPECT_FALSE(Process()->Mark());
      EXPECT_EQ(user.size(), 1u);
      EXPECT_TRUE(Submitted().empty());
      user.clear();
    }
    auto again = Process(6);
    ASSERT_TRUE(Export(*again, stopped ? first : second)) << again->Results();
    EXPECT_EQ(Carried(first), nh);
    EXPECT_EQ(FilesSent(eProcDMVQuery).size(), 1u);
    EXPECT_EQ(ProcessSentCitations(eProcDMVQuery), nh);
    auto mark = Process();
    ASSERT_TRUE(mark->Mark()) << mark->Results();
    EXPECT_EQ(Submitted(), nh) << "MA's file was replaced and never left";
  }
  EXPECT_EQ(user.size(), 0u);
}

// The clerk's own export to a stick, or to an outgoing folder a transfer job moves away
// whole: the folder is gone when the clerk marks. On the workstation that wrote the file the
// clerk is asked, told the file, its citations and when it was written, No the default: Yes
// marks them; No leaves them unmarked for the next export, which carries them again, and
// the mark says so in a box and in its results. Another workstation is not asked: it
// leaves them recorded, unmarked, and says so.
TEST_P(DmvQueryTest, AMarkOfAFileWhoseFolderIsGoneMovesOnlyWhatTheClerkSaysWasSent) {
  Layout(2);
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    const char* marksOn;  // the workstation that marks; the file was written on DESK-1
    int32_t answer;       // the clerk's answer, 0 where no question comes
  };
  const Case cases[] = {
      {"the clerk says they were sent", "DESK-1", vbYes},
      {"the clerk leaves them for the next export", "DESK-1", vbNo},
      {"another workstation", "DESK-2", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db()->Execute("delete from citation");
    ClearProcessSent(eProcDMVQuery);
    for (const std::string& name : Files()) fs::remove_all(folder / name);
    Cite(1, 1, "NV1", 1, "5");
    Cite(1, 2, "NV2", 2, "5");
    const std::vector<int32_t> nv = Ids({{1, 1}, {1, 2}});
    fs::create_directories(folder / "stick");
    const fs::path file = folder / "stick" / "DMV.FIL";
    Globals().Workstation = "DESK-1";
    ASSERT_TRUE(Export(*Process(), file));
    fs::rename(folder / "stick", folder / "taken");

    Globals().Workstation = c.marksOn;
    if (c.answer) user.Then({file.string() + " was written on this workstation (DESK-1) at ", c.answer});
    if (c.answer != vbYes) user.Then({"2 citations recorded as sent were left unmarked:", vbOK});
    const std::string out = MarkOf(0);
    EXPECT_EQ(out.substr(0, out.find('\n')), "marked") << out;
    if (c.answer) {
      ASSERT_GE(user.size(), 1u);
      const auto& asked = user.shown(0);
      EXPECT_EQ(asked.style, vbYesNo | vbQuestion | vbDefaultButton2) << asked.text;
      EXPECT_NE(asked.text.find(" and carries 2 citations still to be marked as sent, but this workstation cannot see "
                                "that it left: its folder " +
                                (folder / "stick").string() + " is not there."),
                std::string::npos)
          << asked.text;
      EXPECT_NE(asked.text.find("Yes marks them as sent. No leaves them for the next export."), std::string::npos);
    }
    if (c.answer == vbYes) {
      EXPECT_EQ(user.size(), 1u) << out;
      EXPECT_EQ(Submitted(), nv);
      EXPECT_NE(out.find("results: OK\n"), std::string::npos) << out;
      EXPECT_TRUE(ProcessSentCitations(eProcDMVQuery).empty());
      user.clear();
      continue;
    }
    EXPECT_EQ(user.size(), c.answer ? 2u : 1u) << out;
    EXPECT_TRUE(Submitted().empty()) << "marked citations whose file no one saw leave";
    EXPECT_NE(out.find("results: Left 2 citations unmarked\n"), std::string::npos) << out;
    const std::string box = user.shown(user.size() - 1).text;
    EXPECT_EQ(user.shown(user.size() - 1).style, vbOKOnly | vbExclamation);
    const std::string left = "Left 2 citations recorded as sent in " + file.string() + " unmarked: ";
    EXPECT_NE(box.find(left), std::string::npos) << box;
    EXPECT_NE(out.find(left), std::string::npos) << "the log says it too\n" << out;
    user.clear();
    if (c.answer == vbNo) {
      EXPECT_NE(box.find("the clerk said they were not sent (its folder " + (folder / "stick").string() +
                         " is not there), so they are no longer recorded as sent and go with the next export. "
                         "Export again, then mark."),
                std::string::npos)
          << box;
      EXPECT_TRUE(ProcessSentCitations(eProcDMVQuery).empty());
    } else {
      EXPECT_NE(box.find("this workstation does not reach that name, so it cannot look at the file. Mark on DESK-1"),
                std::string::npos)
          << box;
      EXPECT_EQ(ProcessSentCitations(eProcDMVQuery), nv);
      Globals().Workstation = "DESK-1";
    }
    // The next export carries them again; once its file has left, its mark marks them.
    fs::create_directories(folder / "stick");
    ASSERT_TRUE(Export(*Process(), file));
    EXPECT_EQ(Carried(file), nv);
    fs::rename(file, folder / "taken" / "DMV.2");
    const std::string again = MarkOf(0);
    EXPECT_EQ(again.substr(0, again.find('\n')), "marked") << again;
    EXPECT_EQ(Submitted(), nv);
    EXPECT_EQ(user.size(), 0u) << again;
    user.clear();
  }
  Globals().Workstation.clear();
}

// Two workstations whose own disks hold one path (ws/local, each desk's folder behind it, a
// mount namespace each): DESK-2 exports NV to ws/local/DAY.FIL, which stays on its disk.
// DESK-1's mark, whose ws/local is an empty folder of its own, moves nothing of it: desks
// named apart leave it recorded and say so; desks of one name (made from one image) ask,
// and the clerk's default leaves it for the next export. Once DESK-2's file has left its
// disk, DESK-2's mark marks NV.
TEST_P(DmvQueryTest, AnEmptyFolderOfItsOwnMarksNothingAnotherWorkstationWrote) {
  Layout(2);
  namespace fs = std::filesystem;
  Cite(1, 1, "NV1", 1, "5");
  Cite(1, 2, "NV2", 2, "5");
  const std::vector<int32_t> nv = Ids({{1, 1}, {1, 2}});
  const fs::path local = folder / "ws" / "local";
  const fs::path file = local / "DAY.FIL";
  for (const bool oneName : {false, true}) {
    SCOPED_TRACE(oneName ? "desks of one name" : "desks named apart");
    db()->Execute("update citation set Status = 1");
    ClearProcessSent(eProcDMVQuery);
    for (const char* disk : {"disk1", "disk2", "sent"}) fs::remove_all(folder / disk);
    fs::create_directories(folder / "sent");
    const std::unique_ptr<Desk> desk1 = MakeDesk({{folder / "disk1", local}});
    const std::unique_ptr<Desk> desk2 = MakeDesk({{folder / "disk2", local}});
    if (!desk1->refused.empty()) GTEST_SKIP() << "no mount namespaces here (" << desk1->refused << ")";
    ASSERT_TRUE(desk2->refused.empty()) << desk2->refused;
    ASSERT_FALSE(fs::exists(local)) << "the test's own view holds a workstation's path";
    const std::string name1 = oneName ? "DESK" : "DESK-1", name2 = oneName ? "DESK" : "DESK-2";

    ASSERT_EQ(On(*desk2, name2, [&] { return Export(*Process(5), file) ? std::string("exported") : std::string(); }),
              "exported");
    ASSERT_EQ(Carried(folder / "disk2" / "DAY.FIL"), nv);
    if (oneName) user.Then({file.string() + " was written on this workstation (DESK)", vbNo});
    user.Then({"2 citations recorded as sent were left unmarked:", vbOK});
    const std::string out = On(*desk1, name1, [&] { return MarkOf(0); });
    EXPECT_EQ(out.substr(0, out.find('\n')), "marked") << out;
    EXPECT_TRUE(Submitted().empty()) << "marked citations whose file is still on DESK-2's disk\n" << out;
    EXPECT_NE(out.find("results: Left 2 citations unmarked\n"), std::string::npos) << out;
    EXPECT_EQ(user.size(), oneName ? 2u : 1u) << out;
    if (oneName && user.size() == 2)
      EXPECT_NE(user.shown(0).text.find("nothing is under that name, and its folder keeps no note of which file left it"),
                std::string::npos)
          << user.shown(0).text;
    if (!oneName && user.size() == 1) {
      EXPECT_NE(user.shown(0).text.find("Left 2 citations recorded as sent in " + file.string() +
                                        " unmarked: the file was written on DESK-2, and this workstation cannot see "
                                        "that it left (nothing is under that name, and its folder keeps no note of "
                                        "which file left it; the name may be on another workstation's disk). Mark on "
                                        "DESK-2 once the file has left, or export them again."),
                std::string::npos)
          << user.shown(0).text;
    }
    user.clear();
    EXPECT_EQ(ProcessSentCitations(eProcDMVQuery), oneName ? std::vector<int32_t>{} : nv);
    EXPECT_EQ(Carried(folder / "disk2" / "DAY.FIL"), nv);

    // DESK-2's file leaves its disk (exported again where the clerk let it go), and its
    // mark marks NV.
    if (oneName)
      ASSERT_EQ(On(*desk2, name2, [&] { return Export(*Process(5), file) ? std::string("exported") : std::string(); }),
                "exported");
    fs::rename(folder / "disk2" / "DAY.FIL", folder / "sent" / "DAY.FIL");
    const std::string own = On(*desk2, name2, [&] { return MarkOf(5); });
    EXPECT_EQ(own.substr(0, own.find('\n')), "marked") << own;
    EXPECT_NE(own.find("results: OK\n"), std::string::npos) << own;
    EXPECT_EQ(Submitted(), nv);
    EXPECT_EQ(user.size(), 0u) << own;
    user.clear();
  }
}

// Two workstations reach one share by two paths, each in a mount namespace of its own where
// the other's path leads nowhere: DESK-2 at ws/x, DESK-1 at the share's own path. DESK-2
// exports NV to DAY.FIL; DESK-1 exports CA there, replacing it: that export says it forgets
// NV's record, whose file never left. A transfer job takes DAY.FIL (and the hidden files
// beside it, or leaves them): DESK-2's mark of NV marks nothing; DESK-1's mark marks CA,
// from the token its file left, or, with the token taken too, once the clerk says it was
// sent. NV goes with DESK-2's next export, and its mark marks it.
TEST_P(DmvQueryTest, AnExportOverAFileAnotherPathRecordedReleasesItsCitations) {
  Layout(2);
  namespace fs = std::filesystem;
  Cite(1, 1, "NV1", 1, "5");
  Cite(1, 2, "NV2", 2, "5");
  Cite(2, 3, "CA3", 3, "6");
  Cite(2, 4, "CA4", 4, "6");
  const std::vector<int32_t> nv = Ids({{1, 1}, {1, 2}});
  const std::vector<int32_t> ca = Ids({{2, 3}, {2, 4}});
  const fs::path share = folder / "share";
  const fs::path onDesk2 = folder / "ws" / "x" / "DAY.FIL";
  const fs::path onDesk1 = share / "DAY.FIL";
  for (const bool hiddenTaken : {false, true}) {
    SCOPED_TRACE(hiddenTaken ? "the file and its hidden files taken" : "the file taken, its token left");
    db()->Execute("update citation set Status = 1");
    ClearProcessSent(eProcDMVQuery);
    for (const char* made : {"share", "sent"}) {
      fs::remove_all(folder / made);
      fs::create_directories(folder / made);
    }
    const std::unique_ptr<Desk> desk1 = MakeDesk({});
    const std::unique_ptr<Desk> desk2 = MakeDesk({{share, onDesk2.parent_path()}});
    if (!desk2->refused.empty()) GTEST_SKIP() << "no mount namespaces here (" << desk2->refused << ")";
    ASSERT_TRUE(desk1->refused.empty()) << desk1->refused;
    const auto exportOf = [&](int32_t state, const fs::path& file) {
      return [&, state, file] {
        auto run = Process(state);
        return Export(*run, file) ? "exported\n" + run->Log() : run->Results();
      };
    };

    std::string out = On(*desk2, "DESK-2", exportOf(5, onDesk2));
    ASSERT_EQ(out.substr(0, out.find('\n')), "exported") << out;
    out = On(*desk1, "DESK-1", exportOf(6, onDesk1));
    ASSERT_EQ(out.substr(0, out.find('\n')), "exported") << out;
    ASSERT_EQ(Carried(onDesk1), ca);
    const std::string desk2Name = process::RecordedName(onDesk2.string());
    EXPECT_NE(out.find("The file recorded for the DMV query export to " + desk2Name + ", written on DESK-2, was under " +
                       onDesk1.string() + " and this export replaced it, so it never left: its 2 citations are no "
                       "longer recorded as sent and go with a later export"),
              std::string::npos)
        << out;
    EXPECT_EQ(ProcessSentCitations(eProcDMVQuery), ca);

    fs::rename(onDesk1, folder / "sent" / "DAY.FIL");
    if (hiddenTaken) fs::rename(share / ".DAY.FIL.writer", folder / "sent" / ".DAY.FIL.writer");
    // With the token taken too, DESK-2 cannot see CA's file leave either: its log says so,
    // and a mark of NV alone leaves no citation it would have moved, so it has no box.
    out = On(*desk2, "DESK-2", [&] { return MarkOf(5); });
    EXPECT_EQ(out.substr(0, out.find('\n')), "marked") << out;
    EXPECT_NE(out.find("results: OK\n"), std::string::npos) << out;
    EXPECT_NE(out.find("0 Records Marked."), std::string::npos) << out;
    EXPECT_TRUE(Submitted().empty()) << "the file that left carried no NV\n" << out;
    EXPECT_EQ(user.size(), 0u) << out;
    EXPECT_EQ(out.find("Left 2 citations recorded as sent in " + onDesk1.string() +
                       " unmarked: the file was written on DESK-1, and this workstation cannot see that it left") ==
                  std::string::npos,
              !hiddenTaken)
        << out;
    user.clear();

    if (hiddenTaken) user.Then({onDesk1.string() + " was written on this workstation (DESK-1)", vbYes});
    out = On(*desk1, "DESK-1", [&] { return MarkOf(0); });
    EXPECT_EQ(out.substr(0, out.find('\n')), "marked") << out;
    EXPECT_EQ(Submitted(), ca) << out;
    EXPECT_EQ(user.size(), hiddenTaken ? 1u : 0u) << out;
    user.clear();

    ASSERT_EQ(On(*desk2, "DESK-2", exportOf(5, onDesk2)).substr(0, 8), "exported");
    fs::rename(onDesk1, folder / "sent" / "DAY.2");
    out = On(*desk2, "DESK-2", [&] { return MarkOf(5); });
    EXPECT_NE(out.find("2 Records Marked."), std::string::npos) << out;
    std::vector<int32_t> both = nv;
    both.insert(both.end(), ca.begin(), ca.end());
    std::sort(both.begin(), both.end());
    EXPECT_EQ(Submitted(), both);
    EXPECT_TRUE(ProcessSentCitations(eProcDMVQuery).empty());
    EXPECT_EQ(user.size(), 0u) << out;
    user.clear();
  }
}

// One file name used by two processes on one desk: the DMV query file, then the notice
// letters' file, each sent before the next export of the name, or the letters' export
// replacing the query file before it was sent. The letters' export sets the query file's
// record aside as taken away (the folder's token was its own), or forgets it (its file
// never left), and says so; the DMV mark then marks what left, and is never refused for
// the letters' file; the letters' mark marks theirs.
TEST_P(DmvQueryTest, OneNameForTwoProcessesNeverBlocksTheMarkOfAFileThatLeft) {
  Layout(2);
  namespace fs = std::filesystem;
  RegisterLetterProcesses();
  const fs::path file = folder / "local" / "OUT.TXT";
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "the letters replace the query file" : "each file sent before the next export");
    db()->Execute("delete from citation");
    ClearProcessSent(eProcDMVQuery);
    ClearProcessSent(eProcLetter);
    fs::remove_all(folder / "local");
    fs::remove_all(folder / "sent");
    fs::create_directories(folder / "local");
    fs::create_directories(folder / "sent");
    Cite(1, 1, "MA1", 1, "5");
    Cite(1, 2, "MA2", 2, "5");
    // A notice letter's citation: DMV has answered for it (status 4), under an ordinance.
    db()->Execute("delete from ordinance");
    db()->Execute("insert into ordinance (OrdinanceNo, Descr, OrdinancePrint, SetAmt, DeletedRecord)"
                  " values ('10.1', 'Expired meter', 'Meter', 350000, 0)");
    db()->Execute("insert into citation (Book, Citation, Status, archived, OrdinanceID, CitDate, Tag, OrdinanceAmt, "
                  "SetFineAmt) values (2, 3, 4, 0, (select min(UniqueID) from ordinance), '2004-03-05', 'NH3', "
                  "350000, 350000)");
    const std::vector<int32_t> dmv = Ids({{1, 1}, {1, 2}});
    ASSERT_TRUE(Export(*Process(), file));
    if (!replaced) fs::rename(file, folder / "sent" / "OUT.1");
    auto letters = CreateProcess(eProcLetter);
    letters->setFileName(file.string());
    letters->Export();  // answers false, as the letters' export always has
    ASSERT_TRUE(letters->Success()) << letters->Results();
    ASSERT_EQ(letters->Affected(), 1) << letters->Log();
    EXPECT_NE(letters->Log().find("The file recorded for the DMV query export to " + file.string()), std::string::npos)
        << letters->Log();
    EXPECT_NE(letters->Log().find(replaced ? "and this export replaced it, so it never left: its 2 citations are no "
                                             "longer recorded as sent and go with a later export"
                                           : "was taken away from " + file.string() +
                                                 " before this export: its 2 citations stay recorded as sent"),
              std::string::npos)
        << letters->Log();
    fs::rename(file, folder / "sent" / "OUT.2");

    const std::string out = MarkOf(0);
    EXPECT_EQ(out.substr(0, out.find('\n')), "marked") << out;
    EXPECT_EQ(Submitted(), replaced ? std::vector<int32_t>{} : dmv) << out;
    EXPECT_EQ(user.size(), 0u) << out;
    auto letterMark = CreateProcess(eProcLetter);
    ASSERT_TRUE(letterMark->Mark()) << letterMark->Results();
    EXPECT_EQ(letterMark->Affected(), 1);
    EXPECT_EQ(Status(2, 3), 7);
    user.clear();
  }
}

// The day's file holds MA's citations, recorded; an export of NH's to the same name is
// killed (no destructor runs) at each point of putting its file in place, then the clerk
// marks. Once the killed run has noted its replace in the database, and until its record
// would have been committed, the mark refuses, names the export, the workstation and the
// account that ran it, and moves nothing: whether its file took the name only that
// workstation's disk can tell. The next export of the name settles the note first (puts the
// recorded file back, or leaves the name as it was), then replaces it, and its mark moves
// what its file carries. Nothing the killed run left stays behind.
TEST_P(DmvQueryTest, AMarkAfterAnExportKilledAtAnyPointMovesOnlyWhatTheFileCarries) {
  Layout(2);
  const std::filesystem::path file = folder / "DAY.FIL";
  const std::string recordedName = std::filesystem::absolute(file).lexically_normal().string();
  struct Case {
    const char* point;
    bool refused;  // the killed run's note stands
    bool newFile;  // the name holds the killed run's file
    const char* settled;  // what the next export logs of it
  };
  const Case cases[] = {{"written", false, false, nullptr},
                        {"forgotten", true, false, "Left "},
                        {"renamed", true, true, "Put back "},
                        {"placed", true, true, "Took "},
                        {"recorded", false, true, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point);
    db()->Execute("delete from citation");
    ClearProcessSent(eProcDMVQuery);
    for (const std::string& name : Files()) std::filesystem::remove(folder / name);
    Cite(1, 1, "MA1", 1, "5");
    Cite(1, 2, "MA2", 2, "5");
    Cite(2, 3, "NH3", 3, "6");
    Cite(2, 4, "NH4", 4, "6");
    const std::vector<int32_t> ma = Ids({{1, 1}, {1, 2}});
    const std::vector<int32_t> nh = Ids({{2, 3}, {2, 4}});
    ASSERT_TRUE(Export(*Process(5), file));
    ASSERT_EQ(Carried(file), ma);
    ASSERT_NO_FATAL_FAILURE(KillExportAt(c.point, 6, file));

    const std::vector<int32_t> onDisk = Carried(file);
    EXPECT_EQ(onDisk, c.newFile ? nh : ma);
    auto mark = Process();
    if (c.refused) {
      EXPECT_EQ(ProcessSentCitations(eProcDMVQuery), ma);
      user.Then({"The export to " + recordedName + " did not finish: it was run on " + WorkstationName() + " by " +
                     AccountName() + " at ",
                 vbOK});
      EXPECT_FALSE(mark->Mark());
      ASSERT_EQ(user.size(), 1u);
      EXPECT_NE(user.shown(0).text.find("Run that export again, on " + WorkstationName() + " if you can, then mark."),
                std::string::npos)
          << user.shown(0).text;
      EXPECT_EQ(user.shown(0).text.find("ProcDMVQuery"), std::string::npos) << "a class name in the box";
      EXPECT_TRUE(Submitted().empty());
      EXPECT_EQ(ProcessSentCitations(eProcDMVQuery), ma);
      user.clear();
    } else {
      EXPECT_TRUE(mark->Mark()) << mark->Results();
      EXPECT_EQ(Submitted(), onDisk);
      EXPECT_TRUE(ProcessSentCitations(eProcDMVQuery).empty());
    }
    const std::vector<int32_t> marked = Submitted();

    auto again = Process(6);
    ASSERT_TRUE(Export(*again, file)) << again->Results();
    if (c.settled) {
      EXPECT_NE(again->Log().find(c.settled + file.string()), std::string::npos) << again->Log();
    }
    if (std::string(c.point) == "renamed") {
      EXPECT_NE(again->Log().find("Put back " + file.string() + " from " + (folder / ".DAY.FIL.prev-").string()),
                std::string::npos)
          << again->Log();
    }
    EXPECT_EQ(Files(), (std::vector<std::string>{".DAY.FIL.writer", "DAY.FIL"}));
    const std::vector<int32_t> carried = Carried(file);
    EXPECT_EQ(ProcessSentCitations(eProcDMVQuery), carried);
    auto next = Process();
    EXPECT_TRUE(next->Mark()) << next->Results();
    std::vector<int32_t> expected = marked;
    expected.insert(expected.end(), carried.begin(), carried.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Submitted(), expected);
    // NH's citations were marked from a file that carried them; MA's only from one that did.
    for (int32_t id : nh) EXPECT_NE(std::find(expected.begin(), expected.end(), id), expected.end()) << id;
    EXPECT_TRUE(ProcessSentCitations(eProcDMVQuery).empty());
  }
  EXPECT_EQ(user.size(), 0u);
}

// What a mark moves is what the database records and the file under the name still
// carries, on any workstation and any account. The day's file holds MA's citations,
// recorded; an export of NH's to that name dies at each point; then:
// - "unreadable": every file in the folder is another account's, readable by it alone, and
//   the mark runs as this account;
// - "two disks": the name has no folder of its own, so each workstation writes it on its own
//   disk under one path; MA's export ran on DESK-A, NH's on DESK-B (two folders behind one
//   path, and the workstation's name), and DESK-A marks and exports again;
// - "emptied": a transfer job took the file to the DMV's folder and emptied the export
//   folder, hidden files too;
// - "second path": the export went through a symlinked folder, and the file was moved away
//   through the folder's own path.
// While the dead run's note stands the mark refuses, names the workstation and the account
// that ran it, and moves nothing; where DESK-A finds MA's file under the name that records
// NH's (written on DESK-B's disk) it refuses too, naming the file it finds; otherwise it
// moves exactly what is recorded. The next
// export of the name settles the note and says which way, and its mark moves what is
// recorded then. One test for the rows of each place, each bounded by its own work.
class DmvMarkAfterStopTest : public DmvQueryTest {
 protected:
  void MarkAfterEachStop(const std::string& only) {
    Layout(2);
    struct Case {
      const char* place;
      const char* point;
      const char* settled;  // what the next export logs of the dead run, when its note stood
      const char* why = nullptr;  // and why, when it did not record the dead run's file
    };
    const char* earlierUnder = "the name holds the file recorded before it";
    const char* nothingShows = "nothing shows that its file took the name";
    const char* eitherLeft = "its file is beside the name, nothing is under it and no earlier file is kept: whether "
                             "its file or the one recorded before it left cannot be told";
    const Case cases[] = {
        {"unreadable", "written", nullptr},
        {"unreadable", "forgotten", "Left "},
        {"unreadable", "renamed", "Put back "},
        {"unreadable", "placed", "Took "},
        {"unreadable", "recorded", nullptr},
        {"two disks", "written", nullptr},
        {"two disks", "forgotten", "Did not record ", earlierUnder},
        {"two disks", "renamed", "Did not record ", earlierUnder},
        {"two disks", "placed", "Took "},
        {"two disks", "recorded", nullptr},
        {"emptied", "written", nullptr},
        {"emptied", "forgotten", "Did not record ", nothingShows},
        {"emptied", "renamed", "Did not record ", nothingShows},
        {"emptied", "placed", "Took "},
        {"emptied", "recorded", nullptr},
        {"second path", "written", nullptr},
        // Its file beside the name and nothing else: so too where its file took the name, left,
        // and the earlier file it kept was removed by hand.
        {"second path", "forgotten", "Did not record ", eitherLeft},
        // The earlier file is still kept beside the name: it goes back under it.
        {"second path", "renamed", "Put back "},
        {"second path", "placed", "Took "},
        {"second path", "recorded", nullptr},
    };
    const std::filesystem::path dmv = folder / "dmv";
    for (const Case& c : cases) {
      const std::string place = c.place;
      if (place != only) continue;
      SCOPED_TRACE(place + " after " + c.point);
      if (place == "unreadable" && ::geteuid() != 0) continue;  // another account's files need root to make
      db()->Execute("delete from citation");
      ClearProcessSent(eProcDMVQuery);
      for (const std::string& name : Files()) std::filesystem::remove_all(folder / name);
      std::filesystem::create_directory(dmv);
      Globals().Workstation = place == "two disks" ? "DESK-A" : "";
      // The folder the name is written through, and the folder that holds it.
      std::filesystem::path through = folder / "out";
      std::filesystem::path real = folder / "out";
      const auto disk = [&](const char* name) {
        std::filesystem::remove(folder / "out");
        std::filesystem::create_directory(folder / name);
        std::filesystem::create_directory_symlink(name, folder / "out");
        real = folder / name;
      };
      if (place == "two disks") disk("diskA");
      if (place == "second path") disk("real");
      if (place != "two disks" && place != "second path") std::filesystem::create_directory(real);
      const std::filesystem::path file = through / "DAY.FIL";
      const std::string recordedName = std::filesystem::absolute(file).lexically_normal().string();
      Cite(1, 1, "MA1", 1, "5");
      Cite(1, 2, "MA2", 2, "5");
      Cite(2, 3, "NH3", 3, "6");
      Cite(2, 4, "NH4", 4, "6");
      ASSERT_TRUE(Export(*Process(5), file));

      if (place == "two disks") {
        disk("diskB");
        Globals().Workstation = "DESK-B";
      }
      ASSERT_NO_FATAL_FAILURE(KillExportAt(c.point, 6, file));
      if (place == "two disks") {
        std::filesystem::remove(folder / "out");
        std::filesystem::create_directory_symlink("diskA", folder / "out");
        real = folder / "diskA";
        Globals().Workstation = "DESK-A";
      }
      if (place == "unreadable") {
        for (const auto& entry : std::filesystem::directory_iterator(real)) {
          ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
          ASSERT_EQ(::chmod(entry.path().c_str(), 0600), 0);
        }
      }
      if (place == "emptied") {
        std::filesystem::copy_file(real / "DAY.FIL", dmv / "DAY.FIL");
        for (const auto& entry : std::filesystem::directory_iterator(real)) std::filesystem::remove(entry.path());
      }
      if (place == "second path") std::filesystem::rename(real / "DAY.FIL", dmv / "DAY.FIL");

      const std::string point = c.point;
      const bool unfinished = point == "forgotten" || point == "renamed" || point == "placed";
      // DESK-B's file was recorded in place of MA's, which DESK-A's disk still holds.
      const bool anotherFile = place == "two disks" && point == "recorded";
      const bool refused = unfinished || anotherFile;
      const std::vector<int32_t> recorded = ProcessSentCitations(eProcDMVQuery);
      ASSERT_FALSE(recorded.empty());
      auto mark = Process();
      if (unfinished) {
        const std::string ranOn = place == "two disks" ? "DESK-B" : WorkstationName();
        user.Then({"The export to " + recordedName + " did not finish: it was run on " + ranOn + " by " +
                       AccountName() + " at ",
                   vbOK});
      }
      if (anotherFile)
        user.Then({"Cannot mark: " + recordedName + " holds a file written by " + AccountName() + " at ", vbOK});
      // The hidden files went with the file: only the clerk can say that it was sent.
      const bool asked = place == "emptied" && !refused;
      if (asked) user.Then({recordedName + " was written on this workstation", vbYes});
      bool marked = false;
      {
        FilePermissionsApply asAnotherAccount;
        ASSERT_TRUE(asAnotherAccount.applied());
        marked = mark->Mark();
      }
      if (refused) {
        EXPECT_FALSE(marked);
        EXPECT_EQ(user.size(), 1u);
        if (anotherFile && user.size() == 1)
          EXPECT_NE(user.shown(0).text.find(", which no export recorded, not the file written on DESK-B whose "
                                            "citations are recorded as sent under that name."),
                    std::string::npos)
              << user.shown(0).text;
        EXPECT_TRUE(Submitted().empty());
        EXPECT_EQ(ProcessSentCitations(eProcDMVQuery), recorded);
        user.clear();
      } else {
        EXPECT_TRUE(marked) << mark->Results();
        EXPECT_EQ(user.size(), asked ? 1u : 0u) << user.shown(0).text;
        if (asked && user.size() == 1)
          EXPECT_NE(user.shown(0).text.find("nothing is under that name, and its folder keeps no note of which file "
                                            "left it"),
                    std::string::npos)
              << user.shown(0).text;
        EXPECT_EQ(Submitted(), recorded);
        EXPECT_TRUE(ProcessSentCitations(eProcDMVQuery).empty());
        user.clear();
      }
      const std::vector<int32_t> before = Submitted();

      // Settled from the database alone: NH's citations are recorded as sent only when the
      // dead run's note says its file took the name; else they go with the next export.
      if (place == "two disks" && unfinished) {
        const std::vector<int32_t> nh = Ids({{2, 3}, {2, 4}});
        BrokerTransaction settling(broker());
        process::SettleStoppedRun(eProcDMVQuery, file.string(), [](const std::string&) {});
        const std::vector<int32_t> settled = ProcessSentCitations(eProcDMVQuery);
        for (int32_t id : nh)
          EXPECT_EQ(std::find(settled.begin(), settled.end(), id) != settled.end(), point == "placed") << id;
        if (point != "placed") EXPECT_EQ(settled, recorded);
        settling.Rollback();
      }

      // The next export of the name, of every state still waiting, on the first workstation.
      auto again = Process();
      ASSERT_TRUE(Export(*again, file)) << again->Results();
      if (c.settled) EXPECT_NE(again->Log().find(c.settled + file.string()), std::string::npos) << again->Log();
      if (place == "two disks" && c.settled) {
        EXPECT_NE(again->Log().find("as written by the run that did not finish (" + AccountName() + " on DESK-B, "),
                  std::string::npos)
            << again->Log();
      }
      if (c.settled && std::string(c.settled) == "Did not record ") {
        EXPECT_NE(again->Log().find("Did not record " + file.string() + " as written by the run that did not finish (" +
                                    AccountName() + " on " + (place == "two disks" ? "DESK-B" : WorkstationName()) +
                                    ", "),
                  std::string::npos)
            << again->Log();
        EXPECT_NE(again->Log().find(std::string(": ") + c.why + ", so the citations it carries go with this export"),
                  std::string::npos)
            << again->Log();
      }
      std::vector<std::string> left;
      for (const auto& entry : std::filesystem::directory_iterator(real)) left.push_back(entry.path().filename());
      std::sort(left.begin(), left.end());
      EXPECT_EQ(left, (std::vector<std::string>{".DAY.FIL.writer", "DAY.FIL"}));
      std::vector<int32_t> expected = ProcessSentCitations(eProcDMVQuery);
      auto next = Process();
      EXPECT_TRUE(next->Mark()) << next->Results();
      expected.insert(expected.end(), before.begin(), before.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(Submitted(), expected);
      EXPECT_TRUE(ProcessSentCitations(eProcDMVQuery).empty());
    }
    Globals().Workstation.clear();
    EXPECT_EQ(user.size(), 0u);
  }
};

TEST_P(DmvMarkAfterStopTest, InAFolderOfAnotherAccountsFiles) { MarkAfterEachStop("unreadable"); }
TEST_P(DmvMarkAfterStopTest, OnTwoDisksBehindOnePath) { MarkAfterEachStop("two disks"); }
TEST_P(DmvMarkAfterStopTest, InAFolderATransferJobEmptied) { MarkAfterEachStop("emptied"); }
TEST_P(DmvMarkAfterStopTest, ThroughASecondPathOfTheFolder) { MarkAfterEachStop("second path"); }

TARNWICK_SCREEN_BACKENDS(DmvMarkAfterStopTest);

// The one decision that settles a run of an export name (one that stopped between its note
// and its record, or one that finished), from what is known: whether its file took the name
// and whether a file was under the name when it began, whether the workstation that ran it
// wrote the file recorded under the name, whether its own file is still beside the name,
// what the name holds and what the kept names hold. Each row states, for the facts it
// matches (a blank stands for any value, a list for any of its values), which files can
// have left the name and where they can be, counting every way a file goes: it leaves under
// the name, or, kept beside the name, it is removed by hand (alone or with the folder's
// hidden files); every combination is checked against the first row that matches it, and
// every row matches one. An outcome must hold in every world the row leaves possible: the
// run's citations are recorded only where its file took the name; a record is set aside as
// taken away only where its file left; the earlier record is kept where it stands only
// where its file cannot be held beside the name, nor removed from there, while another left; a
// kept file goes back only where one is at hand and no file a run did not write is under
// the name; the export refuses only where a file this account cannot read would tell. And
// nothing true is lost: a file that took the name is recorded, a record whose file is under
// the name stays, and one whose file left stays recorded as sent.
TEST(StoppedRunSettling, EveryOutcomeHoldsWhicheverFilesCanHaveLeft) {
  using process::OnDisk;
  using process::Settling;
  // What the facts leave possible of the run's file and of the one recorded before it.
  struct Can {
    bool runTook = false;       // the run's file certainly took the name (is under it, or left it)
    bool earlierLeft = false;   // the earlier file certainly left the name, before the run
    bool earlierUnder = false;  // the earlier file is certainly under the name
    bool earlierHeld = false;   // the earlier file can be held beside the name, or on a disk
                                // this one does not see, while what left was another file
    bool earlierRemoved = false;  // the earlier file can have gone without leaving: its kept
                                  // copy removed by hand (or with the folder's hidden files)
                                  // while what left under the name was another file
    bool keptAtHand = false;    // a kept copy of the earlier file is here to put back
    bool foreign = false;       // the name can hold a file that no run wrote
    bool unreadable = false;    // only a file this account cannot read, or no file, could tell
  };
  using Names = std::vector<OnDisk>;
  struct Row {
    std::optional<bool> placed;
    std::optional<bool> replacing;  // a file was under the name when it began, on its disk
    std::optional<bool> earlierHere;  // its folder held the file recorded under the name
    std::optional<bool> fileBeside;
    Names name;  // empty: any
    Names kept;  // empty: any
    Can can;
    const char* why;
  };
  const Names runsOrNothing{OnDisk::RunsFile, OnDisk::Nothing};
  const Names noneOfTheRuns{OnDisk::AnotherFile, OnDisk::Unreadable, OnDisk::NoFile};
  const Names unknowable{OnDisk::Unreadable, OnDisk::NoFile};
  const Row rows[] = {
      {true, false, true, {}, {}, {}, {.runTook = true, .earlierLeft = true},
       "its file took a name that was empty in the folder that held the earlier file: that "
       "file had left"},
      {true, {}, {}, {}, {}, {}, {.runTook = true, .earlierHeld = true},
       "its file took the name; the earlier one may be kept beside it, or on a disk that tells nothing of it"},
      {false, false, true, {}, {}, {}, {.earlierLeft = true},
       "the earlier file was written where the name was empty when the run began: it had left"},
      {false, false, {}, {}, {}, {}, {},
       "nothing was under the name on its disk: it kept nothing aside, and the earlier file, which that "
       "folder does not show it held, is wherever its own disk has it"},
      {false, true, {}, {}, {OnDisk::EarlierFile}, {}, {.earlierUnder = true}, "the earlier file is under the name"},
      {false, true, {}, {}, runsOrNothing, {OnDisk::EarlierFile}, {.earlierHeld = true, .keptAtHand = true},
       "the earlier file is kept while its file is under the name, or one of the two left: the earlier before "
       "the rename, or its own after it or halfway through being taken back"},
      {false, true, {}, {}, {OnDisk::AnotherFile}, {OnDisk::EarlierFile},
       {.earlierHeld = true, .keptAtHand = true, .foreign = true},
       "either file may have left, and a file no run wrote is under the name"},
      {false, true, {}, {}, unknowable, {OnDisk::EarlierFile},
       {.earlierHeld = true, .keptAtHand = true, .foreign = true, .unreadable = true},
       "what is under the name cannot be read"},
      {false, true, {}, {}, runsOrNothing, {OnDisk::Unreadable}, {.earlierHeld = true, .unreadable = true},
       "the kept file that cannot be read may be the earlier one"},
      {false, true, {}, {}, noneOfTheRuns, {OnDisk::Unreadable},
       {.earlierHeld = true, .foreign = true, .unreadable = true}, "neither the name nor the kept file tells"},
      {false, true, {}, true, {OnDisk::Nothing}, {OnDisk::Nothing}, {.earlierRemoved = true},
       "its file is beside the name on this, its own disk, and no earlier file is kept: its file never took "
       "the name and the earlier one left, or the earlier one went back whole and left, or, stopped halfway "
       "through being taken back, its file left under the name and the kept earlier file was removed by hand"},
      {false, true, {}, true, {OnDisk::AnotherFile}, {OnDisk::Nothing}, {.earlierRemoved = true, .foreign = true},
       "its file is beside the name and no earlier file is kept: either file may have left, the kept one "
       "removed by hand, and a file no run wrote is under the name"},
      {false, true, {}, true, unknowable, {OnDisk::Nothing},
       {.earlierRemoved = true, .foreign = true, .unreadable = true},
       "its file is beside the name and no earlier file is kept: what is under the name cannot be read, and it "
       "may be the earlier file"},
      {false, true, {}, {}, {OnDisk::RunsFile}, {OnDisk::Nothing}, {.earlierRemoved = true},
       "its file is under the name on this disk, which kept no earlier file: the earlier file was never here, "
       "or its kept copy was removed by hand"},
      {false, true, {}, false, {OnDisk::Nothing}, {OnDisk::Nothing}, {.earlierHeld = true, .earlierRemoved = true},
       "its file took the name on its disk, which may not be this one, where the earlier file may be kept, or "
       "this one, where the kept earlier file may have been removed by hand"},
      {false, true, {}, false, {OnDisk::AnotherFile}, {OnDisk::Nothing},
       {.earlierHeld = true, .earlierRemoved = true, .foreign = true}, "neither file is here"},
      {false, true, {}, false, unknowable, {OnDisk::Nothing},
       {.earlierHeld = true, .earlierRemoved = true, .foreign = true, .unreadable = true},
       "what is under the name cannot be read"},
  };
  const auto among = [](const Names& names, OnDisk value) {
    return names.empty() || std::find(names.begin(), names.end(), value) != names.end();
  };
  const OnDisk names[] = {OnDisk::Nothing,     OnDisk::RunsFile,   OnDisk::EarlierFile,
                          OnDisk::AnotherFile, OnDisk::Unreadable, OnDisk::NoFile};
  const OnDisk kepts[] = {OnDisk::EarlierFile, OnDisk::Unreadable, OnDisk::Nothing};
  std::vector<int> used(std::size(rows), 0);
  for (const bool placed : {true, false})
    for (const bool replacing : {true, false})
      for (const bool own : {true, false})
        for (const bool beside : {true, false})
          for (const OnDisk name : names)
            for (const OnDisk kept : kepts) {
              const auto row = std::find_if(std::begin(rows), std::end(rows), [&](const Row& r) {
                return (!r.placed || *r.placed == placed) && (!r.replacing || *r.replacing == replacing) &&
                       (!r.earlierHere || *r.earlierHere == own) && (!r.fileBeside || *r.fileBeside == beside) &&
                       among(r.name, name) && among(r.kept, kept);
              });
              SCOPED_TRACE("placed " + std::to_string(placed) + ", replacing " + std::to_string(replacing) +
                           ", own " + std::to_string(own) + ", beside " + std::to_string(beside) + ", name " +
                           std::to_string(static_cast<int>(name)) + ", kept " +
                           std::to_string(static_cast<int>(kept)));
              ASSERT_NE(row, std::end(rows)) << "no row tells what can have left";
              ++used[static_cast<size_t>(row - std::begin(rows))];
              SCOPED_TRACE(row->why);
              process::StoppedRun run;
              run.placed = placed;
              run.replacing = replacing;
              run.earlierHere = own;
              run.fileBeside = beside;
              run.name = name;
              run.kept = kept;
              const Settling s = process::SettlingOf(run);
              const Can& can = row->can;
              const bool takes = s == Settling::TakeAsWritten || s == Settling::TakeAfterTakenAway;
              const bool setsAside = s == Settling::SetAside || s == Settling::TakeAfterTakenAway;
              if (takes) EXPECT_TRUE(can.runTook) << "recorded a file that may never have taken the name";
              if (setsAside) EXPECT_TRUE(can.earlierLeft) << "set aside as taken away a file that may not have left";
              if (s == Settling::KeepEarlier) {
                EXPECT_FALSE(can.earlierHeld) << "kept as sent a file that may be held back";
                EXPECT_FALSE(can.earlierRemoved) << "kept as sent a file that may have been removed, never sent";
              }
              if (s == Settling::PutBack) {
                EXPECT_TRUE(can.keptAtHand) << "put back a file that is not kept";
                EXPECT_FALSE(can.foreign) << "put back over a file no run wrote";
              }
              if (s == Settling::Refuse) EXPECT_TRUE(can.unreadable) << "refused where the files tell";
              if (can.runTook) EXPECT_TRUE(takes) << "a file that took the name went unrecorded";
              if (can.earlierUnder) EXPECT_EQ(s, Settling::KeepEarlier) << "a record of the file under the name";
              if (can.earlierLeft) EXPECT_TRUE(setsAside) << "a file that left lost its record";
            }
  for (size_t i = 0; i < used.size(); ++i) EXPECT_GT(used[i], 0) << "row " << i << " matches nothing";
}

// The bytes this process has read so far (/proc/self/io), its own look at that count included.
uint64_t BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  for (std::string word; io >> word;)
    if (word == "rchar:" && io >> word) return std::stoull(word);
  return 0;
}

// The token a folder keeps beside an export's name speaks only as a regular file this account
// can read that holds a token: one that is missing, damaged, another account's and unreadable,
// a link (never followed, even to a good token), a named pipe (never waited on), a folder or a
// token followed by more (a gigabyte, of which no more than a token's length is read) cannot
// tell, and its folder then speaks for no file. A token is left in one step over whatever was
// there, a link included (whose target stays as it was), and taken away.
TEST(FolderToken, OnlyARegularFileThisAccountReadsHoldingATokenSpeaks) {
  TempDir folder;
  const std::string target = (folder.path() / "DAY.FIL").string();
  const std::filesystem::path token = folder.path() / ".DAY.FIL.writer";
  const std::string good = process::NewExportToken();
  ASSERT_EQ(good.size(), 32u);
  EXPECT_NE(process::NewExportToken(), good);
  const std::filesystem::path elsewhere = folder.path() / "elsewhere";
  std::ofstream(elsewhere) << good << "\n";
  struct Case {
    const char* name;
    std::function<void()> make;
    bool speaks;
  };
  const Case cases[] = {
      {"none", [] {}, false},
      {"left by a run", [&] { ASSERT_TRUE(process::LeaveFolderToken(target, good)); }, true},
      {"damaged", [&] { std::ofstream(token) << good.substr(0, 20); }, false},
      {"not a token", [&] { std::ofstream(token) << "a file of the clerk's own\n"; }, false},
      {"a link to a good token", [&] { std::filesystem::create_symlink(elsewhere, token); }, false},
      {"a named pipe", [&] { ASSERT_EQ(::mkfifo(token.c_str(), 0660), 0); }, false},
      {"a folder", [&] { std::filesystem::create_directory(token); }, false},
      {"a token, then a gigabyte",
       [&] {
         ASSERT_TRUE(process::LeaveFolderToken(target, good));
         std::filesystem::resize_file(token, uintmax_t{1} << 30);
       },
       false},
      {"a token, then one byte", [&] { std::ofstream(token) << good << "\nx"; }, false},
      {"a token without its line end", [&] { std::ofstream(token) << good; }, true},
      {"another account's, unreadable",
       [&] {
         ASSERT_TRUE(process::LeaveFolderToken(target, good));
         if (::geteuid() == 0) {
           ASSERT_EQ(::chown(token.c_str(), 65534, 65534), 0);
           ASSERT_EQ(::chmod(token.c_str(), 0600), 0);
         } else {
           ASSERT_EQ(::chmod(token.c_str(), 0), 0);
         }
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(token);
    ASSERT_NO_FATAL_FAILURE(c.make());
    {
      FilePermissionsApply asAnotherAccount;
      ASSERT_TRUE(asAnotherAccount.applied());
      const uint64_t readBefore = BytesReadSoFar();
      EXPECT_EQ(process::FolderToken(target), c.speaks ? std::optional<std::string>(good) : std::nullopt);
      EXPECT_LT(BytesReadSoFar() - readBefore, 4096u) << "read further than a token goes";
    }
    if (std::filesystem::is_directory(std::filesystem::symlink_status(token))) continue;
    // Left over whatever is there; the target of a link stays as it was.
    const std::string next = process::NewExportToken();
    EXPECT_TRUE(process::LeaveFolderToken(target, next));
    EXPECT_EQ(process::FolderToken(target), next);
    EXPECT_EQ(Bytes(elsewhere), good + "\n");
    EXPECT_TRUE(process::LeaveFolderToken(target, std::nullopt));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(token)));
  }
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"elsewhere"}) << "a token's new file stays behind";
}

// The day's file of MA's citations (1 and 2), recorded; an export of NH's (3 and 4) to the
// same name is killed once its file has taken the name, MA's kept beside it. Then a transfer
// takes what is under the name ("moved away": a plain move, hidden files stay; "emptied":
// the whole folder's contents), or nothing is touched on that disk; the mark refuses and
// says to run that export again; the clerk does, on the same workstation or on another with
// a disk of its own. The only files that left carried NH's citations: the mark never moves
// MA's, which go with a later export; it moves NH's from the file that carries them.
TEST_P(DmvQueryTest, AStoppedRunsSettlementRecordsOnlyWhatAFileThatTookTheNameCarried) {
  Layout(2);
  struct Case {
    const char* name;
    const char* transfer;  // "moved away", "emptied" or "" (nothing touched)
    bool elsewhere;        // the export is run again on another workstation, its own disk
    const char* settled;   // what that export logs of the killed run
    bool fails = false;    // that export then fails at its record, after its settlement
    bool takenBefore = false;  // MA's file was taken away before NH's export began
  };
  const Case cases[] = {
      {"moved away, the same workstation", "moved away", false,
       "Put back {file} from {folder}/.DAY.FIL.prev-"},
      {"emptied, the same workstation", "emptied", false,
       "Did not record {file} as written by the run that did not finish"},
      {"moved away, another workstation", "moved away", true,
       "Did not record {file} as written by the run that did not finish"},
      {"emptied, another workstation", "emptied", true,
       "Did not record {file} as written by the run that did not finish"},
      {"nothing touched, another workstation", "", true,
       "Did not record {file} as written by the run that did not finish"},
      // The settlement stands by itself: the earlier file is back under the name with its
      // record, or nothing is recorded for the name.
      {"moved away, the same workstation, the export then fails", "moved away", false,
       "Put back {file} from {folder}/.DAY.FIL.prev-", true},
      {"emptied, another workstation, the export then fails", "emptied", true,
       "Did not record {file} as written by the run that did not finish", true},
      // MA's file left before NH's export began: its record stays, and NH's goes with the
      // next export.
      {"moved away before and after, the same workstation", "moved away", false,
       "Did not record {file} as written by the run that did not finish", false, true},
  };
  const std::filesystem::path dmv = folder / "dmv";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db()->Execute("delete from citation");
    ClearProcessSent(eProcDMVQuery);
    for (const std::string& name : Files()) std::filesystem::remove_all(folder / name);
    std::filesystem::create_directory(dmv);
    // Each workstation's disk behind the one path the clerks type.
    std::filesystem::create_directory(folder / "diskA");
    std::filesystem::create_directory(folder / "diskB");
    const auto workstation = [&](const char* name, const char* disk) {
      Globals().Workstation = name;
      std::filesystem::remove(folder / "out");
      std::filesystem::create_directory_symlink(disk, folder / "out");
    };
    workstation("DESK-A", "diskA");
    const std::filesystem::path file = folder / "out" / "DAY.FIL";
    const std::filesystem::path diskA = folder / "diskA";
    const auto told = [&](std::string text) {
      for (const auto& [from, to] : {std::pair<std::string, std::string>{"{file}", file.string()},
                                     {"{folder}", (folder / "out").string()}})
        if (const size_t at = text.find(from); at != std::string::npos) text.replace(at, from.size(), to);
      return text;
    };
    Cite(1, 1, "MA1", 1, "5");
    Cite(1, 2, "MA2", 2, "5");
    Cite(2, 3, "NH3", 3, "6");
    Cite(2, 4, "NH4", 4, "6");
    const std::vector<int32_t> ma = Ids({{1, 1}, {1, 2}});
    const std::vector<int32_t> nh = Ids({{2, 3}, {2, 4}});
    ASSERT_TRUE(Export(*Process(5), file));
    if (c.takenBefore) std::filesystem::rename(diskA / "DAY.FIL", dmv / "DAY.FIL.MA");
    ASSERT_NO_FATAL_FAILURE(KillExportAt("renamed", 6, file));
    ASSERT_EQ(Carried(diskA / "DAY.FIL"), nh);
    const std::string transfer = c.transfer;
    if (transfer == "moved away") std::filesystem::rename(diskA / "DAY.FIL", dmv / "DAY.FIL");
    if (transfer == "emptied") {
      std::filesystem::copy_file(diskA / "DAY.FIL", dmv / "DAY.FIL");
      for (const auto& entry : std::filesystem::directory_iterator(diskA)) std::filesystem::remove(entry.path());
    }
    if (c.elsewhere) workstation("DESK-B", "diskB");

    user.Then({"Run that export again, on DESK-A if you can, then mark.", vbOK});
    EXPECT_FALSE(Process()->Mark());
    EXPECT_EQ(user.size(), 1u);
    EXPECT_TRUE(Submitted().empty());
    user.clear();

    if (c.fails) {
      InjectCommitFailure(*LibraryState::Current().RequireConnection(), *db(), GetParam(), "processsent");
      user.Then({"", vbOK});
    }
    auto again = Process(6);
    EXPECT_EQ(Export(*again, file), !c.fails) << again->Results();
    EXPECT_NE(again->Log().find(told(c.settled)), std::string::npos) << again->Log();
    EXPECT_EQ(again->Log().find("Removed " + (folder / "out" / ".DAY.FIL.prev-").string()), std::string::npos)
        << "the earlier file went before its record was settled\n"
        << again->Log();
    if (c.fails) {
      EXPECT_EQ(user.size(), 1u);
      user.clear();
      if (GetParam() == ado::Backend::SQLite) {
        for (const char* drop : {"drop trigger injectedcommit", "drop table injectedchild", "drop table injectedparent"})
          db()->Execute(drop);
      } else {
        db()->Execute("drop trigger injectedcommit on processsent");
        db()->Execute("drop function injectedcommit()");
      }
    } else {
      EXPECT_EQ(Carried(file), nh);
    }
    EXPECT_FALSE(ExportNoteOf(eProcDMVQuery, process::RecordedName(file.string())));
    // The record describes what is under the name.
    std::vector<int32_t> under = std::filesystem::exists(file) ? Carried(file) : std::vector<int32_t>{};
    auto mark = Process();
    ASSERT_TRUE(mark->Mark()) << mark->Results();
    if (c.takenBefore) {
      // Both files left: MA's before, NH's after the run that stopped.
      under.insert(under.end(), ma.begin(), ma.end());
      std::sort(under.begin(), under.end());
      EXPECT_NE(again->Log().find("the file recorded under the name had been taken away before it and stays "
                                  "recorded as sent"),
                std::string::npos)
          << again->Log();
    }
    EXPECT_EQ(Submitted(), under);
    // What left (to the DMV's folder) after the run that stopped carried NH's citations
    // alone: MA's are marked only where a file that carries them left before, or is under
    // the name.
    if (under != ma && !c.takenBefore) {
      EXPECT_EQ(Status(1, 1), 1) << "MA's citations were never sent";
      EXPECT_EQ(Status(1, 2), 1) << "MA's citations were never sent";
    }
    if (c.fails || c.takenBefore) continue;

    // MA's citations go with the next export of the name; on the first workstation that run
    // removes the earlier file it still kept, whose record is settled.
    workstation("DESK-A", "diskA");
    auto next = Process(5);
    ASSERT_TRUE(Export(*next, file)) << next->Results();
    EXPECT_EQ(Carried(file), ma);
    ASSERT_TRUE(Process()->Mark());
    std::vector<int32_t> all = ma;
    all.insert(all.end(), nh.begin(), nh.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(Submitted(), all);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(diskA)) left.push_back(entry.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".DAY.FIL.writer", "DAY.FIL"})) << next->Log();
  }
  Globals().Workstation.clear();
  EXPECT_EQ(user.size(), 0u);
}

// Two workstations export the day's file under one path, each to a disk of its own (the
// default name has no folder, so it lands in each workstation's own data folder) or both to
// one shared folder. The first exports MA's citations (1 and 2); then:
// - "plain": the second exports NH's (3 and 4), then the first exports NH's over its MA file;
// - "advised": the second's NH export is killed once its file took the name; the first's mark
//   refuses and says to run it again on the second, which does; then the first exports NH's
//   over its MA file;
// - "taken first": a transfer takes the first's MA file, then the second exports NH's.
// Then every DAY.FIL goes, and the first marks. An empty name on one disk says nothing of a
// file the other wrote: the mark moves only citations that a file that left carried (MA's
// file that stayed on the first's disk and was replaced never left), at worst sending some
// twice, and with two disks it moves exactly NH's. So too where the two desks have one name
// (made from one image, or left with the default host name), and with it the same machine
// identity: only their disks tell them apart.
TEST_P(DmvQueryTest, AnEmptyNameSpeaksOnlyForAFileThisWorkstationWrote) {
  Layout(2);
  struct Case {
    const char* sequence;
    bool aFirst;   // DESK-A exports first, else DESK-B
    bool shared;   // one folder both see, else a disk each
    bool oneName;  // both desks are named DESK
  };
  std::vector<Case> cases;
  for (const char* sequence : {"plain", "advised", "taken first"})
    for (const bool aFirst : {true, false})
      for (const bool shared : {false, true})
        for (const bool oneName : {false, true})
          if (!shared || !oneName) cases.push_back({sequence, aFirst, shared, oneName});
  const std::filesystem::path dmv = folder / "dmv";
  const std::filesystem::path file = folder / "out" / "DAY.FIL";
  for (const Case& c : cases) {
    const std::string sequence = c.sequence;
    const std::string first = c.aFirst ? "DESK-A" : "DESK-B";
    const std::string second = c.aFirst ? "DESK-B" : "DESK-A";
    // The names the desks go by.
    const std::string firstName = c.oneName ? "DESK" : first;
    const std::string secondName = c.oneName ? "DESK" : second;
    SCOPED_TRACE(sequence + ", " + first + " first, " + (c.shared ? "a shared folder" : "a disk each") +
                 (c.oneName ? ", one name" : ""));
    db()->Execute("delete from citation");
    ClearProcessSent(eProcDMVQuery);
    for (const std::string& name : Files()) std::filesystem::remove_all(folder / name);
    for (const char* made : {"dmv", "DESK-A", "DESK-B", "shared"}) std::filesystem::create_directory(folder / made);
    const auto workstation = [&](const std::string& name) {
      Globals().Workstation = c.oneName ? "DESK" : name;
      std::filesystem::remove(folder / "out");
      std::filesystem::create_directory_symlink(c.shared ? "shared" : name, folder / "out");
    };
    Cite(1, 1, "MA1", 1, "5");
    Cite(1, 2, "MA2", 2, "5");
    Cite(2, 3, "NH3", 3, "6");
    Cite(2, 4, "NH4", 4, "6");
    const std::vector<int32_t> nh = Ids({{2, 3}, {2, 4}});
    // What the files that left carried.
    std::vector<int32_t> left;
    int transfers = 0;
    const auto transfer = [&](const std::filesystem::path& from) {
      if (!std::filesystem::exists(from)) return;
      const std::vector<int32_t> carried = Carried(from);
      left.insert(left.end(), carried.begin(), carried.end());
      std::filesystem::rename(from, dmv / ("DAY." + std::to_string(++transfers)));
    };

    workstation(first);
    ASSERT_TRUE(Export(*Process(5), file));
    if (sequence == "taken first") transfer(file);
    workstation(second);
    if (sequence == "advised") {
      ASSERT_NO_FATAL_FAILURE(KillExportAt("renamed", 6, file));
      workstation(first);
      user.Then({"Run that export again, on " + secondName + " if you can, then mark.", vbOK});
      EXPECT_FALSE(Process()->Mark());
      EXPECT_EQ(user.size(), 1u);
      EXPECT_TRUE(Submitted().empty());
      user.clear();
      workstation(second);
    }
    auto secondRun = Process(6);
    ASSERT_TRUE(Export(*secondRun, file)) << secondRun->Results();
    EXPECT_EQ(secondRun->Log().find("taken away before it and stays recorded as sent"), std::string::npos)
        << secondRun->Log();
    // A name another desk shares says who wrote the file, never which disk holds it.
    const std::string folderSaid = sequence == "advised" ? "the folder that run used" : "this folder";
    const std::string notHere = c.oneName ? ", but not, as far as it shows, in " + folderSaid +
                                                " (another workstation of that name, or a folder emptied since)"
                                          : "";
    if (!c.shared && sequence != "advised") {
      EXPECT_NE(secondRun->Log().find("The file recorded under " + file.string() + " before this export was written on " +
                                      firstName + notHere + ", and an empty name here tells nothing of it"),
                std::string::npos)
          << secondRun->Log();
    }
    if (!c.shared && sequence == "advised") {
      EXPECT_NE(secondRun->Log().find("the name was empty on " + secondName + " when it began, and the file recorded "
                                      "under it was written on " + firstName + notHere +
                                      ", which that run did not touch"),
                std::string::npos)
          << secondRun->Log();
    }
    if (sequence != "taken first") {
      workstation(first);
      ASSERT_TRUE(Export(*Process(6), file));
    }
    for (const char* disk : {"DESK-A", "DESK-B", "shared"}) transfer(folder / disk / "DAY.FIL");
    workstation(first);
    // NH's file left the second's disk, which the first cannot see: desks named apart leave
    // NH recorded, and desks of one name ask, the clerk's default leaving it for the next
    // export; either way the mark says so in a box.
    const bool unseen = sequence == "taken first" && !c.shared;
    if (unseen && c.oneName) user.Then({"cannot see that it left", vbNo});
    if (unseen) user.Then({"2 citations recorded as sent were left unmarked:", vbOK});
    auto mark = Process();
    ASSERT_TRUE(mark->Mark()) << mark->Results();
    const std::vector<int32_t> marked = Submitted();
    std::sort(left.begin(), left.end());
    for (int32_t id : marked)
      EXPECT_TRUE(std::binary_search(left.begin(), left.end(), id)) << id << " was marked but never left";
    if (!c.shared) EXPECT_EQ(marked, unseen ? std::vector<int32_t>{} : nh);
    EXPECT_EQ(Status(1, 1), sequence == "taken first" && marked.size() > 2 ? 3 : 1);
    EXPECT_EQ(ProcessSentCitations(eProcDMVQuery), unseen && !c.oneName ? nh : std::vector<int32_t>{});
    EXPECT_EQ(mark->Results(), unseen ? "Left 2 citations unmarked" : "OK") << mark->Log();
    EXPECT_EQ(user.size(), unseen ? (c.oneName ? 2u : 1u) : 0u);
    user.clear();
  }
  Globals().Workstation.clear();
  EXPECT_EQ(user.size(), 0u);
}

// A run whose record fails (or whose wait for the database the clerk stops) after its file
// took the name takes its file back in two steps: its file linked beside the name again,
// then the kept earlier file renamed over the name. Killed between the two, the name and the
// file beside it both hold NH's file (3 and 4), MA's (1 and 2) still kept. A transfer takes
// the name's file; the mark refuses; NH's export is run again as advised. The file that left
// carried NH's citations: the settlement cannot tell that from the earlier file leaving, so
// it puts MA's file back under the name with its record (never keeps MA's record as sent with
// the file still kept aside), and the mark moves NH's alone. Where the kept MA file is then
// removed by hand as well, the folder holds NH's file beside the name and nothing else, as it
// does where NH's file never took the name and MA's left: the settlement forgets MA's record
// (its citations go again with a later export) and never says the name is as it was.
TEST_P(DmvQueryTest, ATakeBackStoppedHalfwayNeverKeepsTheEarlierRecordAsSent) {
  Layout(2);
  const std::filesystem::path file = folder / "DAY.FIL";
  const std::filesystem::path dmv = folder / "dmv";
  struct Case {
    std::string how;
    bool keptRemoved;  // the kept earlier file is removed by hand once the name's file has left
  };
  for (const Case& c : {Case{"the record fails", false}, Case{"the record fails", true},
                        Case{"the clerk cancels", false}, Case{"the clerk cancels", true}}) {
    const std::string& how = c.how;
    SCOPED_TRACE(how + (c.keptRemoved ? ", the kept file removed" : ""));
    // Another writer keeps only SQLite's transactions from beginning: on a server nothing
    // waits between the rename and the record, so there is no wait to stop.
    if (how == "the clerk cancels" && GetParam() != ado::Backend::SQLite) continue;
    db()->Execute("delete from citation");
    ClearProcessSent(eProcDMVQuery);
    for (const std::string& name : Files()) std::filesystem::remove_all(folder / name);
    std::filesystem::create_directory(dmv);
    Cite(1, 1, "MA1", 1, "5");
    Cite(1, 2, "MA2", 2, "5");
    Cite(2, 3, "NH3", 3, "6");
    Cite(2, 4, "NH4", 4, "6");
    const std::vector<int32_t> ma = Ids({{1, 1}, {1, 2}});
    const std::vector<int32_t> nh = Ids({{2, 3}, {2, 4}});
    ASSERT_TRUE(Export(*Process(5), file));

    if (how == "the record fails") {
      InjectCommitFailure(*db(), *db(), GetParam(), "processsent");
      const bool sqlite = GetParam() == ado::Backend::SQLite;
      ASSERT_NO_FATAL_FAILURE(KillExportAt("linked", 6, file, [sqlite] {
        if (sqlite) LibraryState::Current().RequireConnection()->Execute("PRAGMA foreign_keys=ON");
      }));
      if (sqlite) {
        for (const char* drop : {"drop trigger injectedcommit", "drop table injectedchild", "drop table injectedparent"})
          db()->Execute(drop);
      } else {
        db()->Execute("drop trigger injectedcommit on processsent");
        db()->Execute("drop function injectedcommit()");
      }
    } else {
      // The clerk presses Cancel as soon as the run says it waits for the database, which
      // another writer takes once the run's file has taken the name.
      struct Clerk : IProcessProgress {
        void UpdateProgress(int32_t, int32_t) override {}
        void Waiting(const std::string& what) override { cancelled = cancelled || what == "Waiting for the database"; }
        bool WaitCancelled() const override { return cancelled; }
        bool cancelled = false;
      };
      ASSERT_NO_FATAL_FAILURE(KillExportAt(
          "linked", 6, file, [] { SetProcessProgress(new Clerk); },
          [this](const char* reached) {
            if (std::string(reached) != "renamed") return;
            auto* writer = new std::shared_ptr<ado::Connection>(database.open());
            (*writer)->BeginTrans();
          }));
    }
    // The name and the file beside it hold NH's file; MA's is kept.
    EXPECT_EQ(Carried(file), nh);
    std::vector<std::vector<int32_t>> besideIt, keptAside;
    for (const std::string& name : Files()) {
      if (name.rfind(".DAY.FIL.part-", 0) == 0) besideIt.push_back(Carried(folder / name));
      if (name.rfind(".DAY.FIL.prev-", 0) == 0) keptAside.push_back(Carried(folder / name));
    }
    EXPECT_EQ(besideIt, std::vector<std::vector<int32_t>>{nh});
    EXPECT_EQ(keptAside, std::vector<std::vector<int32_t>>{ma});

    std::filesystem::rename(file, dmv / "DAY.FIL");
    if (c.keptRemoved) {
      for (const std::string& name : Files())
        if (name.rfind(".DAY.FIL.prev-", 0) == 0) std::filesystem::remove(folder / name);
    }
    user.Then({"Run that export again, on ", vbOK});
    EXPECT_FALSE(Process()->Mark());
    EXPECT_EQ(user.size(), 1u);
    EXPECT_TRUE(Submitted().empty());
    user.clear();

    auto again = Process(6);
    ASSERT_TRUE(Export(*again, file)) << again->Results();
    EXPECT_EQ(again->Log().find("Left " + file.string() + " as it was"), std::string::npos) << again->Log();
    if (c.keptRemoved) {
      EXPECT_NE(again->Log().find("Did not record " + file.string() + " as written by the run that did not "
                                  "finish"),
                std::string::npos)
          << again->Log();
      EXPECT_NE(again->Log().find("whether its file or the one recorded before it left cannot be told"),
                std::string::npos)
          << again->Log();
    } else {
      EXPECT_NE(again->Log().find("Put back " + file.string() + " from " + (folder / ".DAY.FIL.prev-").string()),
                std::string::npos)
          << again->Log();
    }
    EXPECT_EQ(Files(), (std::vector<std::string>{".DAY.FIL.writer", "DAY.FIL", "dmv"}));
    EXPECT_EQ(Carried(file), nh);
    auto mark = Process();
    ASSERT_TRUE(mark->Mark()) << mark->Results();
    EXPECT_EQ(Submitted(), nh) << "MA's file never left";
    if (c.keptRemoved) {
      // MA's citations go with the next export of their state.
      ASSERT_TRUE(Export(*Process(5), file));
      EXPECT_EQ(Carried(file), ma);
    }
  }
  EXPECT_EQ(user.size(), 0u);
}

// Where the run is told to stop while it waits for the database after its file took the
// name (another writer holds it: an import, a purge, a HotSync), it waits no more and its box
// says what is under the name and what to do:
// - "renamed" (the note does not say the file took the name): the earlier file goes back on
//   disk first, with no database, and the box says the file is as it was; the note, which
//   cannot be cleared while the writer holds the database, stays with the run's file beside
//   the name for the next export. The file the transfer then takes is the earlier one, but
//   the folder (the run's file beside the name, nothing else) looks as it would had the run's
//   file left with the kept earlier file removed by hand: the next export forgets the earlier
//   record, whose citations go again with a later export;
// - "placed" (the note says so): the file stays under the name, the box says so, and the
//   next export takes it as written: the file the transfer takes is the run's.
// Either way the mark refuses until the clerk exports again, and then moves what the file
// under the name carries, and what the file that left carries where that can be told, and
// nothing else.
TEST_P(DmvQueryTest, ACancelAfterTheRenameSaysWhatIsUnderTheNameAndWaitsNoMore) {
  if (GetParam() != ado::Backend::SQLite)
    GTEST_SKIP() << "another writer keeps only SQLite's transactions from beginning";
  Layout(2);
  const std::filesystem::path file = folder / "DAY.FIL";
  const std::filesystem::path dmv = folder / "dmv";
  struct Case {
    const char* point;  // where the writer takes the database
    std::string box;    // what the box after the Cancel says
    std::string settled;  // what the next export logs of the cancelled run
  };
  const Case cases[] = {
      {"renamed",
       "Cancelled while waiting for the database; nothing was recorded and " + file.string() +
           " is as it was. The database still notes this run, so a mark refuses until the next export of " +
           file.string() + " has settled it: export again before you mark.",
       "Did not record " + file.string() + " as written by the run that did not finish ("},
      {"placed",
       "Cancelled while waiting for the database; " + file.string() +
           " holds this run's file, which the database says took the name but does not yet record as sent: "
           "export again before you mark, and that export records what it carries.",
       "Took " + file.string() + " as written by the run that did not finish ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point);
    db()->Execute("delete from citation");
    ClearProcessSent(eProcDMVQuery);
    for (const std::string& name : Files()) std::filesystem::remove_all(folder / name);
    std::filesystem::create_directory(dmv);
    Cite(1, 1, "MA1", 1, "5");
    Cite(1, 2, "MA2", 2, "5");
    Cite(2, 3, "NH3", 3, "6");
    Cite(2, 4, "NH4", 4, "6");
    const std::vector<int32_t> ma = Ids({{1, 1}, {1, 2}});
    const std::vector<int32_t> nh = Ids({{2, 3}, {2, 4}});
    ASSERT_TRUE(Export(*Process(5), file));

    // The clerk presses Cancel as soon as the run says it waits for the database.
    struct Clerk : IProcessProgress {
      void UpdateProgress(int32_t, int32_t) override {}
      void Waiting(const std::string& what) override {
        // The words of the stretches the clerk may stop are no wait.
        if (what.empty() || what.starts_with("Cancel stops")) return;
        said.push_back(what);
        if (what == "Waiting for the database") cancelled = true;
      }
      bool WaitCancelled() const override { return cancelled; }
      std::vector<std::string> said;
      bool cancelled = false;
    } clerk;
    IProcessProgress* previous = SetProcessProgress(&clerk);
    auto program = LibraryState::Current().RequireConnection();
    const int32_t timeout = std::exchange(program->CommandTimeout, 60);
    std::shared_ptr<ado::Connection> writer;
    std::mutex mutex;
    process::SetExportStopHook([&, point = std::string(c.point)](const char* reached) {
      if (point != reached) return;
      const std::lock_guard lock(mutex);
      writer = database.open();
      writer->BeginTrans();
    });
    // A wait that went on unseen after the Cancel would hold the run until the writer lets
    // go: past a bound, the writer lets go and says so.
    bool returned = false, waitedUnseen = false;
    std::condition_variable ended;
    std::thread bound([&] {
      std::unique_lock lock(mutex);
      if (ended.wait_for(lock, std::chrono::seconds(30), [&] { return returned; })) return;
      waitedUnseen = true;
      if (writer) writer->RollbackTrans();
    });
    user.Then({c.box, vbOK});
    auto cancelled = Process(6);
    const bool exported = Export(*cancelled, file);
    {
      const std::lock_guard lock(mutex);
      returned = true;
    }
    ended.notify_all();
    bound.join();
    process::SetExportStopHook(nullptr);
    SetProcessProgress(previous);
    program->CommandTimeout = timeout;
    EXPECT_FALSE(exported);
    EXPECT_FALSE(waitedUnseen) << "the run waited for the database after the Cancel without saying so";
    EXPECT_EQ(clerk.said, std::vector<std::string>{"Waiting for the database"});
    EXPECT_EQ(user.size(), 1u);
    user.clear();
    EXPECT_TRUE(ExportNoteOf(eProcDMVQuery, process::RecordedName(file.string())));
    // What the box said is under the name.
    EXPECT_EQ(Carried(file), std::string(c.point) == "renamed" ? ma : nh);
    ASSERT_TRUE(writer);
    if (!waitedUnseen) writer->RollbackTrans();
    writer->Close();

    // The transfer takes the file; the mark says to export again.
    std::filesystem::rename(file, dmv / "DAY.FIL");
    user.Then({"Run that export again, on ", vbOK});
    EXPECT_FALSE(Process()->Mark());
    EXPECT_EQ(user.size(), 1u);
    EXPECT_TRUE(Submitted().empty());
    user.clear();

    auto again = Process(6);
    ASSERT_TRUE(Export(*again, file)) << again->Results();
    EXPECT_NE(again->Log().find(c.settled), std::string::npos) << again->Log();
    EXPECT_EQ(Files(), (std::vector<std::string>{".DAY.FIL.writer", "DAY.FIL", "dmv"}));
    auto mark = Process();
    ASSERT_TRUE(mark->Mark()) << mark->Results();
    // What the file the transfer took carries, and what the file under the name carries;
    // after "renamed" the folder cannot tell which file the transfer took, and the one it
    // took goes again with a later export.
    const std::vector<int32_t> under = Carried(file);
    std::vector<int32_t> sent = std::string(c.point) == "renamed" ? std::vector<int32_t>{} : Carried(dmv / "DAY.FIL");
    sent.insert(sent.end(), under.begin(), under.end());
    std::sort(sent.begin(), sent.end());
    sent.erase(std::unique(sent.begin(), sent.end()), sent.end());
    EXPECT_EQ(Submitted(), sent);
  }
  EXPECT_EQ(user.size(), 0u);
}

TEST_P(DmvQueryTest, AMarkThatFailsMarksNothingAndSaysSoAfterTheRollback) {
  Layout(2);
  Cite(1, 1, "AAA", 1);
  Cite(1, 2, "BBB", 2);
  Cite(1, 3, "CCC", 3);
  ASSERT_TRUE(Export(*Process(), folder / "q.txt"));
  InjectFailure(*db(), GetParam(), "citation", "update", "new.Citation = 3");
  user.Then({"Injected failure", vbOK});
  auto marker = Process();
  EXPECT_FALSE(marker->Mark());
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(user.shown(0).title, "");
  EXPECT_EQ(Status(1, 1), 1);
  EXPECT_EQ(Status(1, 2), 1);
  EXPECT_EQ(ProcessSentCitations(eProcDMVQuery).size(), 3u);
  EXPECT_FALSE(marker->Success());
  EXPECT_NE(marker->Log().find(" Finished"), std::string::npos);
}

// A row of the mark's held by another change (a server locks single rows): the whole mark is
// undone and tried again while the run says it waits for the database. Let go, it marks every
// citation once; stopped by the clerk it marks nothing and says so; a wait that runs out
// marks nothing and names the database and what to do, never in the server's words.
TEST_P(DmvQueryTest, AMarkBehindAHeldRowWaitsInSightAndMarksAllOrNothing) {
  if (GetParam() == ado::Backend::SQLite) GTEST_SKIP() << "SQLite locks no single rows";
  Layout(2);
  auto program = LibraryState::Current().RequireConnection();
  const std::string busy = "The database " + DatabaseLabel(program->ConnectionString()).toStdString() +
                           " is busy with another change (an import, a purge or a HotSync); nothing was marked. Mark "
                           "again when it has finished.";
  enum class End { LetGo, Cancel, RunOut };
  const struct {
    const char* name;
    End end;
    std::string said;  // the box and the results; empty when it marks
    int32_t commandTimeout;
    int32_t lockWait;  // the connection's wait for another program's lock (0: the time-out)
  } cases[] = {
      {"let go", End::LetGo, "", 60, 0},
      {"cancelled", End::Cancel, "Cancelled while waiting for the database; nothing was marked.", 60, 0},
      {"running out", End::RunOut, busy, 1, 0},
      // The bound of every wait for another program, not the time-out of a long statement; the
      // other program lets go well past it (a mark still waiting then would mark).
      {"running out at the lock wait", End::RunOut, busy, 300, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    db()->Execute("delete from citation");
    ClearProcessSent(eProcDMVQuery);
    Cite(1, 1, "AAA", 1);
    Cite(1, 2, "BBB", 2);
    Cite(1, 3, "CCC", 3);
    ASSERT_TRUE(Export(*Process(), folder / "q.txt"));
    const std::vector<int32_t> all = Ids({{1, 1}, {1, 2}, {1, 3}});
    auto other = database.open();
    other->BeginTrans();
    other->Execute("update citation set Tag = 'HELD' where Book = 1 and Citation = 2");
    // The clerk acts once the run says it waits for the database.
    struct Clerk : IProcessProgress {
      void UpdateProgress(int32_t, int32_t) override {}
      void Waiting(const std::string& what) override {
        // The words of the stretches the clerk may stop are no wait.
        if (what.empty() || what.starts_with("Cancel stops")) return;
        if (said.empty() || said.back() != what) said.push_back(what);
        if (what != "Waiting for the database") return;
        if (!waited.isValid()) waited.start();
        const bool late = waited.elapsed() > 20000;
        if ((end == End::LetGo || late) && other) std::exchange(other, nullptr)->RollbackTrans();
        if (end == End::Cancel) cancelled = true;
      }
      QElapsedTimer waited;
      bool WaitCancelled() const override { return cancelled; }
      End end;
      std::shared_ptr<ado::Connection> other;
      std::vector<std::string> said;
      bool cancelled = false;
    } clerk;
    clerk.end = c.end;
    clerk.other = other;
    IProcessProgress* previous = SetProcessProgress(&clerk);
    const int32_t timeout = std::exchange(program->CommandTimeout, c.commandTimeout);
    const int32_t lockWait = std::exchange(program->LockTimeout, c.lockWait);
    if (!c.said.empty()) user.Then({c.said, vbOK});
    auto mark = Process();
    const bool marked = mark->Mark();
    SetProcessProgress(previous);
    program->CommandTimeout = timeout;
    program->LockTimeout = lockWait;
    if (clerk.other) other->RollbackTrans();
    other->Close();
    EXPECT_EQ(clerk.said, std::vector<std::string>{"Waiting for the database"});
    EXPECT_EQ(marked, c.said.empty()) << mark->Results();
    if (c.said.empty()) {
      EXPECT_EQ(mark->Results(), "OK");
      EXPECT_EQ(mark->Affected(), 3);
      EXPECT_NE(mark->Log().find("Marking Submitted\r\n3 Records Marked.\r\n"), std::string::npos) << mark->Log();
      EXPECT_EQ(Submitted(), all);
      EXPECT_TRUE(ProcessSentCitations(eProcDMVQuery).empty());
      EXPECT_EQ(user.size(), 0u);
    } else {
      EXPECT_EQ(mark->Results(), c.said);
      ASSERT_EQ(user.size(), 1u);
      EXPECT_EQ(user.shown(0).text, c.said);
      EXPECT_TRUE(Submitted().empty());
      EXPECT_EQ(ProcessSentCitations(eProcDMVQuery), all);
    }
    user.clear();
  }
}

TEST_P(DmvQueryTest, TheListPreviewsAndOtherReportsAreNotImplemented) {
  Layout(2);
  Cite(1, 1, "AAA", 1);
  user.Then({"frmPreview", 0});
  int32_t list = 101;
  EXPECT_FALSE(Process()->Report(list));
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(user.shown(0).kind, ScriptedUser::Kind::Dialog);
  EXPECT_EQ(user.shown(0).title.rfind(broker().Vernacular(eVenCitation) + " Listing Page 1 of ", 0), 0u)
      << user.shown(0).title;
  user.clear();
  user.Then({"Report Not Implemented", vbOK});
  int32_t n = 102;
  EXPECT_FALSE(Process()->Report(n));
  ASSERT_EQ(user.size(), 1u);
  EXPECT_EQ(user.shown(0).title, "DMV Query");
}

TARNWICK_SCREEN_BACKENDS(DmvQueryTest);

}  // namespace
}  // namespace tw::test
