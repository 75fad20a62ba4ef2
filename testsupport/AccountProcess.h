// A step run in a process of its own as another account of this computer, as a second clerk's
// program runs: for tests, run as root, of what another account may and may not do.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace tw::test {

/// Reads what the process `child` writes to the pipe's read end `from` into `read` until the
/// child closes its end, `enough` says what was read will do, or `until` passes; then closes
/// `from`, kills a child that has not closed its end, and waits for it (`status` as waitpid
/// tells it). Answers whether the child closed its end by itself.
inline bool ReadChildToItsEnd(pid_t child, int from, std::chrono::steady_clock::time_point until, std::string& read,
                              int& status, const std::function<bool(const std::string&)>& enough = {}) {
  bool ended = false;
  for (;;) {
    if (enough && enough(read)) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd ready{from, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) == 0) break;
    char block[4096];
    const ssize_t n = ::read(from, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ended = true;
      break;
    }
    read.append(block, static_cast<size_t>(n));
  }
  ::close(from);
  if (!ended) ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  return ended;
}

/// How a step run by RunAsAccount ended.
struct AccountRan {
  bool ended = false;  ///< by itself, within the bound (else it was killed)
  int status = 0;      ///< as waitpid tells it
  std::string told;    ///< what the step answered
};

/// Runs `step` in a forked process that takes the user `user`, the groups `groups` (the first
/// its own group) and the umask `mask`, and answers what the step answered; a step that raises
/// answers "raised: " and what it says, and a process that cannot become the account answers
/// "could not become the account: " and why. A step still running after `bound` (one waiting
/// on a file for ever) is killed: `ended` is then false.
inline AccountRan RunAsAccount(uid_t user, const std::vector<gid_t>& groups, mode_t mask,
                               const std::function<std::string()>& step,
                               std::chrono::milliseconds bound = std::chrono::minutes(1)) {
  AccountRan ran;
  int ends[2];
  if (groups.empty() || ::pipe2(ends, O_CLOEXEC) != 0) return ran;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return ran;
  }
  if (child == 0) {
    ::close(ends[0]);
    std::string told;
    if (::setgroups(groups.size(), groups.data()) == 0 &&
        ::setresgid(groups.front(), groups.front(), groups.front()) == 0 && ::setresuid(user, user, user) == 0) {
      ::umask(mask);
      try {
        told = step();
      } catch (const std::exception& e) {
        told = std::string("raised: ") + e.what();
      }
    } else {
      told = std::string("could not become the account: ") + std::strerror(errno);
    }
    for (size_t at = 0; at < told.size();) {
      const ssize_t n = ::write(ends[1], told.data() + at, told.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(ends[1]);
  ran.ended = ReadChildToItsEnd(child, ends[0], std::chrono::steady_clock::now() + bound, ran.told, ran.status);
  return ran;
}

/// What the step of `ran` answered; where its process did not end by itself with an answer,
/// how it ended instead (killed at its bound while still running, by a signal, with a status),
/// so that a test's failure tells what became of the step.
inline std::string Answered(const AccountRan& ran) {
  const std::string told = ran.told.empty() ? "" : ", having answered \"" + ran.told + "\"";
  if (!ran.ended) return "still running at its bound, so killed" + told;
  if (WIFSIGNALED(ran.status))
    return "ended by signal " + std::to_string(WTERMSIG(ran.status)) + " (" + ::strsignal(WTERMSIG(ran.status)) +
           ")" + told;
  if (WIFEXITED(ran.status) && WEXITSTATUS(ran.status) != 0)
    return "ended with status " + std::to_string(WEXITSTATUS(ran.status)) + told;
  return ran.told;
}

}  // namespace tw::test
