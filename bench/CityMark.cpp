// A large city's Mark beside HotSyncs: the program's own DMV query Mark, one transaction over
// every citation of the generated database (a million, or TARNWICK_BENCH_CITATIONS), each
// recorded as sent, while HotSyncs of generated handhelds start as soon as it holds the write
// lock. With --export the citations are recorded as the program's own export to a file
// records them (the file's record of a million citations, as a clerk's Mark finds it),
// otherwise as sent with no file. Prints how long the Mark took, the longest stretch the
// -wal stood still while it held the lock (a HotSync gives up after 20 s without movement),
// each HotSync's last line and the time it ended, and the Mark's stretches as its run dialog
// is told them (when each began: the reads, the marking of the rows, the record of what was
// sent, the commit) with the longest time the dialog went untold and the stretch it fell in,
// and that longest time within each stretch (the window is drawn only when the dialog is
// told). Built with -DTARNWICK_BENCH=ON, as build/bin/city-mark.
//   city-mark [--export] [HOTSYNCS [CITATIONS-A-HANDHELD]]
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>

#include "bench/BenchSupport.h"
#include "bench/ProgramBench.h"
#include "desktop/processes/IProcess.h"
#include "desktop/processes/ProcDMVQuery.h"
#include "platform/settings/Settings.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using bench::Exec;

constexpr const char* kDatabaseKey = "Software\\Quobel, Inc.\\Tarnwick\\Database";

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Runs `argv` with its output in `out`; answers its process.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& out) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

int ExitStatus(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string LastLine(const std::string& file) {
  std::ifstream in(file);
  std::string line, last;
  while (std::getline(in, line))
    if (!line.empty()) last = line;
  return last;
}

// The -wal's length and time of change, as a program waiting for the lock looks at them.
std::pair<int64_t, int64_t> WalLook(const std::string& wal) {
  struct stat info {};
  if (::stat(wal.c_str(), &info) != 0) return {-1, -1};
  return {info.st_size, static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// The run dialog's side of the Mark: when each stretch began, and the longest time the
// dialog went untold (it draws the window only when told), with the stretch it fell in.
class Watched : public tw::IProcessProgress {
 public:
  explicit Watched(Clock::time_point start) : start_(start), last_(start) {}
  void UpdateProgress(int32_t, int32_t) override { Told(); }
  void Waiting(const std::string&) override { Told(); }
  void Stretch(const std::string& what) override {
    Told();
    stretch_ = what;
    began_.emplace_back(what, Since(start_));
  }
  // The end of the Mark: the gap from the last call counts too.
  void Ended() { Told(); }
  double LongestUntold() const { return longest_; }
  const std::string& LongestIn() const { return longestIn_; }
  // Each stretch as it began, by its words, and when (seconds from the start).
  const std::vector<std::pair<std::string, double>>& Began() const { return began_; }
  // The longest time the dialog went untold within each stretch (a gap counts in the stretch
  // it fell in).
  const std::map<std::string, double>& LongestOf() const { return longestOf_; }

 private:
  void Told() {
    const auto now = Clock::now();
    const double gap = std::chrono::duration<double>(now - last_).count();
    const std::string in = stretch_.empty() ? std::string("before the rows") : stretch_;
    if (gap > longest_) {
      longest_ = gap;
      longestIn_ = in;
    }
    double& ofStretch = longestOf_[in];
    ofStretch = std::max(ofStretch, gap);
    last_ = now;
  }
  Clock::time_point start_, last_;
  double longest_ = 0;
  std::string stretch_, longestIn_;
  std::vector<std::pair<std::string, double>> began_;
  std::map<std::string, double> longestOf_;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const bool exported = argc > 1 && std::string(argv[1]) == "--export";
  if (exported) {
    --argc;
    ++argv;
  }
  const int hotsyncs = argc > 1 ? std::atoi(argv[1]) : 2;
  const int handheldCitations = argc > 2 ? std::atoi(argv[2]) : 2000;
  const fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
  return bench::RunInScratchFolder("tarnwick-city-mark", [&](const std::string& folder) {
    const std::string file = folder + "/citations.db";
    auto program = bench::OpenGeneratedProgram(folder, [&](sqlite3* bare, const bench::Generated& counts) {
      std::printf("city-mark: generated %d citations\n", counts.citations);
      // Every citation outstanding and recorded as sent by the DMV query, none by a file.
      Exec(bare, "update citation set Status = 1, archived = 0");
      if (!exported)
        Exec(bare, "insert into processsent (Major, CitationUnique, SentOn) select 1, UniqueID, '2024-12-31 00:00:00' "
                   "from citation");
      for (int k = 0; k < hotsyncs; ++k)
        Exec(bare, "insert into handheld (HandheldID, DeletedRecord) values ('Officer " + std::to_string(k) +
                       "', 0); insert into book (Book, SeqFrom, SeqThru, HighestSeq, LastHandheldID, DeletedRecord) "
                       "values (" + std::to_string(900001 + 2 * k) + ", 1, 50, 0, 0, 0), (" +
                       std::to_string(900002 + 2 * k) + ", 51, 100, 0, 0, 0)");
    });
    for (const auto& [name, value] : {std::pair<const char*, std::string>{"MSSQL_Driver", "SQLite3"},
                                      {"MSSQL_DB", file},
                                      {"MSSQL_Server", "local"},
                                      {"MSSQL_UID", "tarnwick"},
                                      {"MSSQL_PWD", "unused"}})
      tw::MachineStore().SetValue(kDatabaseKey, name, value);
    for (int k = 0; k < hotsyncs; ++k) {
      const std::string handheld = folder + "/handheld" + std::to_string(k);
      const pid_t made = Spawn({(bin / "make-handheld").string(), handheld, "--user", "Officer " + std::to_string(k),
                                "--citations", std::to_string(handheldCitations), "--chalks", "0", "--database", file},
                               folder + "/make" + std::to_string(k) + ".out");
      if (ExitStatus(made) != 0) throw std::runtime_error("make-handheld failed: " + LastLine(folder + "/make0.out"));
    }

    if (exported) {
      const auto exportStart = Clock::now();
      tw::ProcDMVQuery query;
      query.setFileName(folder + "/query.txt");
      if (!query.Export()) throw std::runtime_error("the export failed: " + query.Results());
      std::printf("city-mark: exported %d citations to a file in %.1f s\n", query.Affected(), Since(exportStart));
    }

    // Looks at the write lock and the -wal from beside, as a waiting HotSync would, and
    // starts the HotSyncs once the Mark holds the lock.
    std::atomic<bool> marked{false};
    std::vector<double> ended(static_cast<size_t>(hotsyncs), -1);
    std::vector<int> statuses(static_cast<size_t>(hotsyncs), -1);
    std::vector<std::thread> waiters;
    double lockedAt = -1, longestStill = 0;
    const auto start = Clock::now();
    std::thread beside([&] {
      sqlite3* look = bench::OpenBare(file);
      sqlite3_busy_timeout(look, 0);
      for (; !marked && lockedAt < 0; std::this_thread::sleep_for(std::chrono::milliseconds(2))) {
        if (sqlite3_exec(look, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
          sqlite3_exec(look, "ROLLBACK", nullptr, nullptr, nullptr);
          continue;
        }
        lockedAt = Since(start);
      }
      sqlite3_close_v2(look);
      for (size_t k = 0; lockedAt >= 0 && k < static_cast<size_t>(hotsyncs); ++k) {
        const pid_t pid = Spawn({(bin / "hotsync").string(), "--handheld", folder + "/handheld" + std::to_string(k),
                                 "--conduit", "TarnwickCNodbc.so"},
                                folder + "/hotsync" + std::to_string(k) + ".out");
        waiters.emplace_back([&, k, pid] {
          statuses[k] = ExitStatus(pid);
          ended[k] = Since(start);
        });
      }
      auto last = WalLook(file + "-wal");
      auto moved = Clock::now();
      for (; !marked; std::this_thread::sleep_for(std::chrono::milliseconds(5))) {
        const auto now = WalLook(file + "-wal");
        if (now != last) {
          last = now;
          moved = Clock::now();
        }
        longestStill = std::max(longestStill, Since(moved));
      }
    });
    std::printf("city-mark: marking\n");
    std::fflush(stdout);
    tw::ProcDMVQuery query;
    Watched watched(start);
    tw::IProcessProgress* previous = tw::SetProcessProgress(&watched);
    const bool done = query.Mark();
    watched.Ended();
    tw::SetProcessProgress(previous);
    const double markSeconds = Since(start);
    marked = true;
    beside.join();
    for (std::thread& waiter : waiters) waiter.join();
    std::printf("city-mark: the Mark %s %d citations in %.1f s (write lock seen at %.2f s); the -wal stood still "
                "at most %.1f s while it held the lock\n",
                done ? "marked" : "failed after", query.Affected(), markSeconds, lockedAt, longestStill);
    if (!done) std::printf("%s\n", query.Results().c_str());
    std::printf("city-mark: the Mark's stretches as its run dialog was told them:");
    for (const auto& [what, when] : watched.Began()) std::printf(" \"%s\" from %.1f s,", what.c_str(), when);
    std::printf(" the end at %.1f s; the dialog went untold at most %.2f s (%s)\n", markSeconds,
                watched.LongestUntold(), watched.LongestIn().c_str());
    std::printf("city-mark: the longest the dialog went untold in each stretch:");
    for (const auto& [what, gap] : watched.LongestOf()) std::printf(" %s %.2f s,", what.c_str(), gap);
    std::printf("\n");
    for (size_t k = 0; k < waiters.size(); ++k)
      std::printf("city-mark: HotSync %zu: status %d, \"%s\", ended by %.1f s\n", k + 1, statuses[k],
                  LastLine(folder + "/hotsync" + std::to_string(k) + ".out").c_str(), ended[k]);
    sqlite3_stmt* count = nullptr;
    sqlite3_prepare_v2(program->bare, "select (select count(*) from citation where Status = 3 and Book >= 10001), (select count(*) "
                                      "from citation where Book < 10001)",
                       -1, &count, nullptr);
    if (sqlite3_step(count) == SQLITE_ROW)
      std::printf("city-mark: %d citations at status 3, %d from the handhelds\n", sqlite3_column_int(count, 0),
                  sqlite3_column_int(count, 1));
    sqlite3_finalize(count);
  });
}
