// The stand-in HotSync Manager program run as its own process, so that a test can let another
// program work on the database while a HotSync is under way.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tw::conduit::test {

// How the hotsync program ended and what it logged.
struct Ran {
  bool ended = false;  // by itself, within the bound
  int status = -1;
  std::string log;
};

// The hotsync program as its own process, with this test's settings and data folders.
class HotSyncProgram {
 public:
  HotSyncProgram(const std::filesystem::path& handheld, const std::filesystem::path& plugin,
                 const std::filesystem::path& log, const std::string& now)
      : log_(log) {
    const std::string program = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "hotsync").string();
    std::vector<std::string> arguments{program, "--handheld", handheld.string(), "--conduit", plugin.string(),
                                       "--log", log.string(), "--now",           now};
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int out = ::open((log.string() + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out, 1);
      ::dup2(out, 2);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(out);
  }
  ~HotSyncProgram() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  HotSyncProgram(const HotSyncProgram&) = delete;
  HotSyncProgram& operator=(const HotSyncProgram&) = delete;

  pid_t pid() const { return pid_; }
  // Whether it has ended by itself, without waiting.
  bool Ended() {
    int status = 0;
    if (!waited_ && ::waitpid(pid_, &status, WNOHANG) == pid_) {
      waited_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return waited_;
  }
  // Waits up to two minutes for its end; killed after that.
  Ran End() {
    Ran ran;
    for (int tries = 0; tries < 12000 && !Ended(); ++tries) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ran.ended = waited_;
    ran.status = status_;
    std::ifstream in(log_);
    std::ostringstream text;
    text << in.rdbuf();
    ran.log = text.str();
    return ran;
  }

 private:
  pid_t pid_ = -1;
  bool waited_ = false;
  int status_ = -1;
  std::filesystem::path log_;
};

}  // namespace tw::conduit::test
