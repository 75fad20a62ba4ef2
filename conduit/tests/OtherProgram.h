// Another program working on the database beside a HotSync (the sqlite3 shell, a long work of
// the desktop's database layer), run as its own process with its input and output in pipes,
// so that a test can tell it what to do and know when it has done it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace tw::conduit::test {

class OtherProgram {
 public:
  /// Starts `argv` (a program looked for on PATH), its standard error in its output.
  explicit OtherProgram(std::vector<std::string> argv) {
    // Its input is a socket: a write to a program that has ended fails instead of raising
    // SIGPIPE in the test.
    int in[2], out[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return;
    }
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::dup2(out[1], 2);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~OtherProgram() {
    Kill();
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
  }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  /// Hands `text` to its input.
  void Send(const std::string& text) {
    for (size_t sent = 0; in_ >= 0 && sent < text.size();) {
      const ssize_t n = ::send(in_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }
  /// Waits until its output holds `line` as a line of its own, up to `bound`: false when the
  /// bound ran out or the program ended first (Output() then says what it printed).
  bool WaitForLine(const std::string& line, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (("\n" + output_).find("\n" + line + "\n") == std::string::npos)
      if (!ReadSome(deadline)) return false;
    return true;
  }
  /// Closes its input and waits up to `bound` for its end: its exit status, -1 when it did
  /// not end by itself (it is then killed).
  int End(std::chrono::milliseconds bound) {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
    // Its output is read to its end, so that a program with more to say never stops on a
    // full pipe; it ends with its output.
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (ReadSome(deadline)) {
    }
    if (out_ >= 0 || pid_ <= 0) {
      Kill();
      return -1;
    }
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  /// Ends it at once (SIGKILL): what its transaction wrote is undone.
  void Kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  pid_t pid() const { return pid_; }
  /// What it printed so far (as far as read by WaitForLine and End).
  const std::string& Output() const { return output_; }

 private:
  // Reads what its output holds, waiting for it up to `deadline`: false once the output has
  // ended or the deadline has passed.
  bool ReadSome(std::chrono::steady_clock::time_point deadline) {
    if (out_ < 0) return false;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd ready{out_, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return std::chrono::steady_clock::now() < deadline;
    char buffer[4096];
    const ssize_t n = ::read(out_, buffer, sizeof buffer);
    if (n <= 0) {
      ::close(out_);
      out_ = -1;
      return false;
    }
    output_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string output_;
};

}  // namespace tw::conduit::test
