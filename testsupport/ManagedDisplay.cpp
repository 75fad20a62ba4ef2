#include "testsupport/ManagedDisplay.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/unix_diag.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QStandardPaths>
#include <QWidget>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon.h>

namespace tw::test {
namespace {

constexpr int kStartMsecs = 60000;
// How a copy run on the display knows the window manager's process (HeldManager).
constexpr char kManagerPid[] = "TARNWICK_TEST_WINDOW_MANAGER_PID";
// What openbox's start-up command prints: openbox runs it once it manages the screen, and it
// writes to openbox's own output, which this side reads.
constexpr char kReady[] = "tarnwick-window-manager-ready";

void End(QProcess& helper) {
  if (helper.state() == QProcess::NotRunning) return;
  // A copy that held the manager (HeldManager) and ended before letting go leaves it stopped.
  ::kill(static_cast<pid_t>(helper.processId()), SIGCONT);
  // Ended as a window manager and an X server like to be, so they take their files with them.
  helper.terminate();
  if (!helper.waitForFinished(10000)) {
    helper.kill();
    helper.waitForFinished(10000);
  }
}

// Reads `from`'s standard output until a line holds `token`, the program ends, or the time
// is up. Answers what was read when the token came, else nothing and the reason.
bool WaitForLine(QProcess& from, const QByteArray& token, QByteArray* read, std::string* failure,
                 const char* what) {
  QDeadlineTimer deadline(kStartMsecs);
  while (!read->contains(token)) {
    if (from.state() == QProcess::NotRunning) {
      *failure = std::string(what) + " ended before it was ready: " + from.readAllStandardError().toStdString();
      return false;
    }
    if (deadline.hasExpired()) {
      *failure = std::string(what) + " was not ready in " + std::to_string(kStartMsecs / 1000) + " s";
      return false;
    }
    if (from.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) *read += from.readAllStandardOutput();
  }
  return true;
}

// Whether the server `display` repeats held keys as `repeats` says, asked of the server itself
// before any key is typed on it; else false, with what it said, in `failure`.
bool Repeats(const QByteArray& display, bool repeats, std::string* failure) {
  xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
  xcb_get_keyboard_control_reply_t* control =
      xcb_connection_has_error(c) ? nullptr : xcb_get_keyboard_control_reply(c, xcb_get_keyboard_control(c), nullptr);
  const bool as = control && static_cast<bool>(control->global_auto_repeat) == repeats;
  if (!as)
    *failure = control ? "Xvfb " + display.toStdString() + (repeats ? " repeats no held key" : " repeats held keys")
                       : "cannot ask Xvfb " + display.toStdString() + " whether it repeats held keys";
  std::free(control);
  xcb_disconnect(c);
  return as;
}

}  // namespace

ManagedDisplay::~ManagedDisplay() {
  End(manager_);
  End(server_);
}

std::string ManagedDisplay::Missing(const QStringList& needed) {
  QStringList missing;
  for (const QString& program : QStringList{"Xvfb", "openbox"} + needed)
    if (QStandardPaths::findExecutable(program).isEmpty()) missing << program;
  if (missing.isEmpty()) return {};
  return "needs " + missing.join(", ").toStdString() + " (scripts/install-deps installs them)";
}

bool ManagedDisplay::Start(std::string* failure) { return StartServer(failure, nullptr); }

bool ManagedDisplay::Start(std::string* failure, const KeyRepeat& repeat) { return StartServer(failure, &repeat); }

bool ManagedDisplay::StartServer(std::string* failure, const KeyRepeat* repeat) {
  // The server writes its display number once it accepts clients. Unless asked to, it repeats
  // no key (-r): a server left to repeat a held key repeats one whose release a loaded machine
  // sends late, and a test would see keys nobody typed.
  QStringList arguments{"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"};
  if (repeat)
    arguments << "-ardelay" << QString::number(repeat->delayMsecs) << "-arinterval"
              << QString::number(repeat->intervalMsecs);
  else
    arguments << "-r";
  server_.start(QStandardPaths::findExecutable("Xvfb"), arguments);
  QByteArray number;
  if (!WaitForLine(server_, "\n", &number, failure, "Xvfb")) return false;
  display_ = QStringLiteral(":") + QString::fromLatin1(number).trimmed();
  if (!Repeats(display_.toLatin1(), repeat != nullptr, failure)) return false;

  manager_.setProcessEnvironment(Environment());
  // A process group of its own. The kernel hangs up a process group that has a stopped member
  // when the group is left with no member whose parent is outside it (the shell that started
  // a background run ending, say), and a hang-up ends a window manager: the manager, held
  // stopped at times, is spared what befalls the test's group, and still gets that hang-up
  // (and the continue after it) should this program die while it is held.
  manager_.setChildProcessModifier([] { ::setpgid(0, 0); });
  manager_.start(QStandardPaths::findExecutable("openbox"),
                 {"--sm-disable", "--startup", QStringLiteral("echo ") + QLatin1String(kReady)});
  QByteArray said;
  return WaitForLine(manager_, kReady, &said, failure, "openbox");
}

QProcessEnvironment ManagedDisplay::Environment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), display_);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  return env;
}

bool ManagedDisplay::Run::PassedOne() const {
  return ended && exitCode == 0 && output.find("[  PASSED  ] 1 test") != std::string::npos &&
         output.find("SKIPPED") == std::string::npos;
}

ManagedDisplay::Run ManagedDisplay::RunTests(const QString& filter, const QProcessEnvironment& extra,
                                             int quietMsecs) const {
  QProcessEnvironment env = Environment();
  env.insert(QLatin1String(kManagerPid), QString::number(manager_.processId()));
  for (const QString& name : extra.keys()) env.insert(name, extra.value(name));
  QProcess copy;
  copy.setProcessEnvironment(env);
  copy.setProcessChannelMode(QProcess::MergedChannels);
  copy.start(QCoreApplication::applicationFilePath(),
             {QStringLiteral("--gtest_filter=") + filter, QStringLiteral("--gtest_also_run_disabled_tests")});
  Run run;
  QByteArray output;
  QDeadlineTimer quiet(quietMsecs);
  while (true) {
    if (copy.waitForReadyRead(static_cast<int>(quiet.remainingTime()))) {
      output += copy.readAll();
      quiet.setRemainingTime(quietMsecs);
      continue;
    }
    if (copy.state() == QProcess::NotRunning) {
      run.ended = true;
      break;
    }
    if (quiet.hasExpired()) break;
  }
  if (!run.ended) {
    copy.kill();
    copy.waitForFinished(10000);
    output += "\n[the copy printed nothing for " + QByteArray::number(quietMsecs / 1000) + " s and was ended]\n";
  }
  run.output = (output + copy.readAll()).toStdString();
  run.exitCode = copy.exitCode();
  return run;
}

QStringList ManagedDisplay::KeysAtAPace(const QStringList& keys, int pace, bool clearModifiers) {
  // Each key pressed and let go within `hold` (xdotool's --delay: half of it held, half after);
  // a chord's keys pressed `hold` / 2 apart and let go in turn.
  const int hold = std::clamp(pace / 2, 2, 20);
  QStringList arguments;
  for (qsizetype i = 0; i < keys.size(); ++i) {
    arguments << QStringLiteral("key");
    if (clearModifiers) arguments << QStringLiteral("--clearmodifiers");
    arguments << QStringLiteral("--delay") << QString::number(hold) << keys[i];
    if (i + 1 == keys.size()) break;
    // From the press of this key's first key (the one the next is paced from) to the end of its
    // chord: a key pressed and let go for each of its parts.
    const int chord = static_cast<int>(keys[i].count(QLatin1Char('+'))) + 1;
    const int rest = std::max(0, pace - chord * hold);
    arguments << QStringLiteral("sleep") << QString::number(rest / 1000.0, 'f', 3);
  }
  return arguments;
}

ManagedDisplay::Ran ManagedDisplay::Command(const QString& program, const QStringList& arguments, int msecs) {
  Ran ran;
  const QString line = (QStringList{program} + arguments).join(QLatin1Char(' '));
  QProcess command;
  command.start(program, arguments);
  if (!command.waitForStarted(msecs)) {
    ran.failure = line.toStdString() + " did not start: " + command.errorString().toStdString();
    command.kill();
    command.waitForFinished(5000);
    return ran;
  }
  if (!command.waitForFinished(msecs)) {
    command.kill();
    command.waitForFinished(5000);
    ran.failure = line.toStdString() + " had not ended after " + std::to_string(msecs / 1000) +
                  " s and was killed (an X server that answers no one: a client holds it grabbed)";
    return ran;
  }
  ran.output = command.readAllStandardOutput();
  if (command.exitStatus() != QProcess::NormalExit || command.exitCode() != 0)
    ran.failure = line.toStdString() + " failed (" +
                  (command.exitStatus() == QProcess::NormalExit ? "exit " + std::to_string(command.exitCode())
                                                                  : std::string("crashed")) +
                  "): " + command.readAllStandardError().trimmed().toStdString();
  return ran;
}

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// How long the server may take to answer a round trip before it counts as answering no one.
// A stopped manager within a grab never answers; a server on a machine loaded far past its
// cores answers within this. (A slow answer taken for none only lets the manager go early.)
constexpr milliseconds kAnswerBound{5000};
// How long a hold may look for its quiet moment.
constexpr milliseconds kSeekBound{30000};
// How often the watch looks at the server while the manager is held.
constexpr milliseconds kLookEvery{100};
// How long a hold lasts at most unless the test says otherwise.
constexpr int kHoldMsecs = 20000;

// The reply to request `sequence` of `c` within `bound`, or nothing (the caller frees it).
// It never waits past the bound, whatever the server does: the reply of a request the bound
// gave up on is thrown away when it comes.
void* ReplyWithin(xcb_connection_t* c, unsigned sequence, milliseconds bound) {
  xcb_flush(c);
  const Clock::time_point until = Clock::now() + bound;
  while (true) {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (xcb_poll_for_reply(c, sequence, &reply, &error)) {
      std::free(error);
      return reply;
    }
    const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
    if (left.count() <= 0 || xcb_connection_has_error(c)) {
      xcb_discard_reply(c, sequence);
      return nullptr;
    }
    pollfd readable{xcb_get_file_descriptor(c), POLLIN, 0};
    ::poll(&readable, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
  }
}

// Whether the server answers a round trip of `c` within the bound: it is not grabbed by
// another client (or is, and that client lets go within the bound).
bool Answers(xcb_connection_t* c) {
  void* reply = ReplyWithin(c, xcb_get_input_focus(c).sequence, kAnswerBound);
  std::free(reply);
  return reply != nullptr;
}

// Whether `window` is viewable and has the server's focus (and the server answers).
bool Settled(xcb_connection_t* c, xcb_window_t window) {
  const unsigned focusAsked = xcb_get_input_focus(c).sequence;
  const unsigned shownAsked = xcb_get_window_attributes(c, window).sequence;
  auto* focus = static_cast<xcb_get_input_focus_reply_t*>(ReplyWithin(c, focusAsked, kAnswerBound));
  auto* shown = static_cast<xcb_get_window_attributes_reply_t*>(ReplyWithin(c, shownAsked, kAnswerBound));
  const bool settled = focus && shown && focus->focus == window && shown->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(focus);
  std::free(shown);
  return settled;
}

// The process's state letter ('T' once stopped), or 0 when it is gone.
char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t name = line.rfind(')');
  return name == std::string::npos || name + 2 >= line.size() ? 0 : line[name + 2];
}

// What a process is doing: its state letter, and how often it has left the processor (it
// has run since, when this changes).
struct Activity {
  char state = 0;
  long long switches = -1;
  bool operator==(const Activity& other) const { return state == other.state && switches == other.switches; }
};
Activity ActivityOf(pid_t pid) {
  Activity now{ProcessState(pid), 0};
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
      now.switches += std::atoll(line.c_str() + line.find(':') + 1);
  return now;
}

// The inodes of the sockets process `pid` holds open.
std::set<uint32_t> SocketsOf(pid_t pid) {
  std::set<uint32_t> inodes;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", ec), end; !ec && it != end;
       it.increment(ec)) {
    char target[64];
    const ssize_t length = ::readlink(it->path().c_str(), target, sizeof target - 1);
    if (length <= 0) continue;
    target[length] = '\0';
    unsigned inode = 0;
    if (std::sscanf(target, "socket:[%u]", &inode) == 1) inodes.insert(inode);
  }
  return inodes;
}

// Whether the X server has read every byte process `pid` wrote to it: the kernel's count of
// what each of the process's connections to an X server (a local socket whose other end was
// accepted on an X11 socket) holds that the server has not yet taken. A request written just
// before the process was stopped (a grab, say) is still to come while it has not; the server
// answering others meanwhile says nothing of it. Empty when the kernel cannot tell.
std::optional<bool> ServerReadAllOf(pid_t pid) {
  const std::set<uint32_t> own = SocketsOf(pid);
  const int diag = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (diag < 0) return std::nullopt;
  struct {
    nlmsghdr header;
    unix_diag_req request;
  } ask{};
  ask.header.nlmsg_len = sizeof ask;
  ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  ask.request.sdiag_family = AF_UNIX;
  ask.request.udiag_states = ~0u;
  ask.request.udiag_show = UDIAG_SHOW_NAME | UDIAG_SHOW_PEER | UDIAG_SHOW_RQLEN;
  if (::send(diag, &ask, sizeof ask, 0) != static_cast<ssize_t>(sizeof ask)) {
    ::close(diag);
    return std::nullopt;
  }
  struct Socket {
    std::string name;
    uint32_t peer = 0;
    uint32_t unread = 0;  // written, not yet taken by the other end
  };
  std::map<uint32_t, Socket> sockets;
  std::vector<char> buffer(64 * 1024);
  bool done = false, failed = false;
  while (!done && !failed) {
    const ssize_t got = ::recv(diag, buffer.data(), buffer.size(), 0);
    if (got <= 0) {
      failed = true;
      break;
    }
    int left = static_cast<int>(got);
    for (auto* message = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(message, left);
         message = NLMSG_NEXT(message, left)) {
      if (message->nlmsg_type == NLMSG_DONE) {
        done = true;
        break;
      }
      if (message->nlmsg_type == NLMSG_ERROR) {
        failed = true;
        break;
      }
      const auto* about = static_cast<const unix_diag_msg*>(NLMSG_DATA(message));
      Socket& socket = sockets[about->udiag_ino];
      int attributes = static_cast<int>(message->nlmsg_len - NLMSG_LENGTH(sizeof *about));
      for (auto* attribute = reinterpret_cast<rtattr*>(const_cast<unix_diag_msg*>(about) + 1);
           RTA_OK(attribute, attributes); attribute = RTA_NEXT(attribute, attributes)) {
        const char* value = static_cast<const char*>(RTA_DATA(attribute));
        if (attribute->rta_type == UNIX_DIAG_NAME)
          socket.name.assign(value, RTA_PAYLOAD(attribute));
        else if (attribute->rta_type == UNIX_DIAG_PEER)
          std::memcpy(&socket.peer, value, sizeof socket.peer);
        else if (attribute->rta_type == UNIX_DIAG_RQLEN)
          socket.unread = reinterpret_cast<const unix_diag_rqlen*>(value)->udiag_wqueue;
      }
    }
  }
  ::close(diag);
  if (failed) return std::nullopt;
  bool connected = false;
  for (const uint32_t inode : own) {
    const auto socket = sockets.find(inode);
    if (socket == sockets.end()) continue;
    const auto server = sockets.find(socket->second.peer);
    if (server == sockets.end() || server->second.name.find(".X11-unix/X") == std::string::npos) continue;
    connected = true;
    if (socket->second.unread > 0) return false;
  }
  if (!connected) return std::nullopt;
  return true;
}

}  // namespace

struct ManagedDisplay::HeldManager::Watch {
  pid_t pid = 0;
  QByteArray display;
  xcb_window_t settled = 0;
  milliseconds limitAfterHeld{0};
  Clock::time_point limit;  // from the moment it is held

  std::mutex lock;
  std::condition_variable changed;
  enum class Phase { Seeking, Held, Over } phase = Phase::Seeking;
  bool released = false;
  bool held = false;
  std::string failure;
  int letGoWithinAGrab = 0;
  bool letGoByTimeLimit = false;
  std::thread thread;

  bool Released() {
    std::lock_guard<std::mutex> guard(lock);
    return released;
  }
  void Say(Phase now, const std::string& why = {}) {
    std::lock_guard<std::mutex> guard(lock);
    phase = now;
    if (now == Phase::Held) held = true;
    if (!why.empty() && failure.empty()) failure = why;
    changed.notify_all();
  }

  // Stops the manager at a quiet moment, when it holds no grab and is not about to take one:
  // it sleeps (waiting for its next event), and does not run at all while the server answers
  // two round trips of the watch's connection, the second asked after the first came back (and
  // `window`, if any, is viewable with the focus). A grab it held then would have kept the
  // server from answering until it ran to let go, and one it had asked for would have been
  // taken between the two. The server must still answer twice after the stop. Else the
  // manager goes on and a later moment is tried, until `until`.
  bool StopQuietly(xcb_connection_t* c, xcb_window_t window, Clock::time_point until, std::string* why) {
    int busy = 0, unsettled = 0, stops = 0, unread = 0;
    while (Clock::now() < until && !Released()) {
      const Activity before = ActivityOf(pid);
      if (before.state == 0) {
        *why = "the window manager (process " + std::to_string(pid) + ") is gone";
        return false;
      }
      if (before.state == 'T') {
        // Stopped by something else, perhaps within a grab: it goes on first.
        ::kill(pid, SIGCONT);
        continue;
      }
      if (before.state != 'S') {
        ++busy;
        std::this_thread::sleep_for(milliseconds(10));
        continue;
      }
      if (!(window ? Settled(c, window) : Answers(c)) || !Answers(c)) {
        ++unsettled;
        std::this_thread::sleep_for(milliseconds(20));
        continue;
      }
      if (!(ActivityOf(pid) == before)) {
        ++busy;
        continue;
      }
      ++stops;
      if (::kill(pid, SIGSTOP) != 0) {
        *why = "the window manager (process " + std::to_string(pid) + ") is gone";
        return false;
      }
      const Clock::time_point stopping = Clock::now() + milliseconds(5000);
      while (ProcessState(pid) != 'T' && Clock::now() < stopping) std::this_thread::sleep_for(milliseconds(2));
      // Stopped with a request the server has not read yet (written after the looks above, or
      // before them and passed over by the server for the watch's own, as it favours a client
      // that asks little): it may be a grab, which the server would take for a manager that
      // can no longer let go. Only what the server has read and still answers after is quiet.
      const bool stopped = ProcessState(pid) == 'T';
      const std::optional<bool> readAll = stopped ? ServerReadAllOf(pid) : std::nullopt;
      if (stopped && readAll == false) ++unread;
      if (stopped && readAll != false && Answers(c) && Answers(c)) return true;
      // Stopped within a grab after all, or about to be (or not stopped at all): it finishes
      // what it was doing.
      ::kill(pid, SIGCONT);
      std::this_thread::sleep_for(milliseconds(20));
    }
    *why = (window ? "found no moment when the window manager was quiet and window " + std::to_string(window) +
                         " was viewable with the server's focus"
                   : std::string("found no moment when the window manager was quiet")) +
           " (busy " + std::to_string(busy) + " times, not settled or no answer " + std::to_string(unsettled) +
           " times, stopped " + std::to_string(stops) + " times, " + std::to_string(unread) +
           " of them with a request the server had not read, the others then answering no one)";
    return false;
  }

  // Holds the manager until released or the time limit (on the watch's own thread).
  void Keep() {
    xcb_connection_t* c = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
    if (xcb_connection_has_error(c)) {
      xcb_disconnect(c);
      Say(Phase::Over, "cannot reach the X server " + display.toStdString());
      return;
    }
    std::string why;
    if (!StopQuietly(c, settled, Clock::now() + kSeekBound, &why)) {
      xcb_disconnect(c);
      Say(Phase::Over, why);
      return;
    }
    limit = Clock::now() + limitAfterHeld;
    Say(Phase::Held);
    bool stopped = true;
    while (true) {
      {
        std::unique_lock<std::mutex> guard(lock);
        if (changed.wait_until(guard, std::min(limit, Clock::now() + kLookEvery), [this] { return released; }))
          break;
        if (Clock::now() >= limit) {
          letGoByTimeLimit = true;
          break;
        }
      }
      if (Answers(c)) continue;
      // The server answers no one: the manager stopped within a grab after all (a grab it had
      // asked for just before it stopped). Every client waits on it, so it goes on, and is
      // held again once it has let go.
      {
        std::lock_guard<std::mutex> guard(lock);
        ++letGoWithinAGrab;
      }
      ::kill(pid, SIGCONT);
      if (!StopQuietly(c, 0, limit, &why)) {
        stopped = false;
        break;
      }
    }
    if (stopped) ::kill(pid, SIGCONT);
    xcb_disconnect(c);
    Say(Phase::Over, stopped ? std::string() : why);
  }
};

ManagedDisplay::HeldManager::HeldManager(WId settled)
    : HeldManager(qEnvironmentVariableIntValue(kManagerPid), qgetenv("DISPLAY"), settled, kHoldMsecs) {}

ManagedDisplay::HeldManager::HeldManager(long long pid, const QByteArray& display, WId settled, int limitMsecs)
    : watch_(std::make_shared<Watch>()) {
  if (pid <= 0) {
    watch_->phase = Watch::Phase::Over;
    watch_->failure = "no window manager to hold: this program was not started on a managed display";
    return;
  }
  watch_->pid = static_cast<pid_t>(pid);
  watch_->display = display;
  watch_->settled = static_cast<xcb_window_t>(settled);
  watch_->limitAfterHeld = milliseconds(limitMsecs);
  watch_->thread = std::thread([watch = watch_] { watch->Keep(); });
  std::unique_lock<std::mutex> guard(watch_->lock);
  watch_->changed.wait_for(guard, kSeekBound + 5 * kAnswerBound,
                           [this] { return watch_->phase != Watch::Phase::Seeking; });
}

ManagedDisplay::HeldManager::~HeldManager() { Release(); }

void ManagedDisplay::HeldManager::Release() {
  std::unique_lock<std::mutex> guard(watch_->lock);
  watch_->released = true;
  watch_->changed.notify_all();
  // The watch ends within a few of its bounds; one that does not (its connection to a server
  // that answers no one) is left to itself rather than waited for.
  const bool over = watch_->changed.wait_for(guard, kSeekBound + 5 * kAnswerBound,
                                             [this] { return watch_->phase == Watch::Phase::Over; });
  guard.unlock();
  if (!watch_->thread.joinable()) return;
  if (over)
    watch_->thread.join();
  else
    watch_->thread.detach();
}

bool ManagedDisplay::HeldManager::Held() const {
  std::lock_guard<std::mutex> guard(watch_->lock);
  return watch_->held;
}

std::string ManagedDisplay::HeldManager::Failure() const {
  std::lock_guard<std::mutex> guard(watch_->lock);
  if (!watch_->failure.empty()) return watch_->failure;
  return watch_->held ? "" : "still looking for a quiet moment to hold the window manager";
}

int ManagedDisplay::HeldManager::LetGoWithinAGrab() const {
  std::lock_guard<std::mutex> guard(watch_->lock);
  return watch_->letGoWithinAGrab;
}

bool ManagedDisplay::HeldManager::LetGoByTimeLimit() const {
  std::lock_guard<std::mutex> guard(watch_->lock);
  return watch_->letGoByTimeLimit;
}

bool ManagedDisplay::Withdrawn(const QWidget& window) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !window.internalWinId()) return true;
  xcb_connection_t* display = x11->connection();
  static const char kName[] = "WM_STATE";
  xcb_intern_atom_reply_t* atom =
      xcb_intern_atom_reply(display, xcb_intern_atom(display, true, sizeof kName - 1, kName), nullptr);
  if (!atom) return true;
  const xcb_atom_t name = atom->atom;
  std::free(atom);
  if (name == XCB_ATOM_NONE) return true;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(
      display, xcb_get_property(display, false, static_cast<xcb_window_t>(window.internalWinId()), name, name, 0, 2),
      nullptr);
  if (!reply) return true;
  const bool none = reply->format != 32 || xcb_get_property_value_length(reply) < 4;
  const bool withdrawn = none || *static_cast<uint32_t*>(xcb_get_property_value(reply)) == 0;
  std::free(reply);
  if (!withdrawn) return false;
  // Let go entirely: out of the manager's frame, back on the root window.
  xcb_query_tree_reply_t* tree = xcb_query_tree_reply(
      display, xcb_query_tree(display, static_cast<xcb_window_t>(window.internalWinId())), nullptr);
  if (!tree) return true;
  const bool onRoot = tree->parent == tree->root;
  std::free(tree);
  return onRoot;
}

namespace {
std::string Named(const QObject* object) {
  if (!object) return "nothing";
  return std::string(object->metaObject()->className()) + " " + object->objectName().toStdString();
}
}  // namespace

std::string ManagedDisplay::KeysGoElsewhere(const QWidget& screen) {
  const QWidget* window = screen.window();
  if (QApplication::activeWindow() != window) return "the active window is " + Named(QApplication::activeWindow());
  if (QApplication::activePopupWidget()) return "a popup is open: " + Named(QApplication::activePopupWidget());
  if (QApplication::activeModalWidget()) return "a modal window is open: " + Named(QApplication::activeModalWidget());
  // A window with no control to take them takes the keys itself.
  const QWidget* focus = QApplication::focusWidget();
  if (!focus ? &screen != window
             : !(focus == &screen || screen.isAncestorOf(focus)) || !focus->isVisible() || !focus->isEnabled())
    return "the focus is on " + Named(focus);
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11) return {};
  xcb_connection_t* display = x11->connection();
  xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(display, xcb_get_input_focus(display), nullptr);
  if (!reply) return "the X server does not say where its focus is";
  const xcb_window_t focused = reply->focus;
  std::free(reply);
  if (focused == static_cast<xcb_window_t>(window->internalWinId())) return {};
  return "the X server's focus is on window " + std::to_string(focused) + ", not on " +
         std::to_string(window->internalWinId());
}

bool ManagedDisplay::TakesKeys(const QWidget& screen) { return KeysGoElsewhere(screen).empty(); }

struct ManagedDisplay::KeyTimes::Filter : QAbstractNativeEventFilter {
  std::vector<unsigned> times;
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & ~0x80) == XCB_KEY_PRESS)
      times.push_back(reinterpret_cast<xcb_key_press_event_t*>(event)->time);
    return false;
  }
};

ManagedDisplay::KeyTimes::KeyTimes() : filter_(std::make_unique<Filter>()) {
  qApp->installNativeEventFilter(filter_.get());
}

ManagedDisplay::KeyTimes::~KeyTimes() { qApp->removeNativeEventFilter(filter_.get()); }

void ManagedDisplay::KeyTimes::clear() { filter_->times.clear(); }

size_t ManagedDisplay::KeyTimes::size() const { return filter_->times.size(); }

long long ManagedDisplay::KeyTimes::LongestGap(size_t count) const {
  long long longest = 0;
  for (size_t i = 1; i < std::min(count, filter_->times.size()); ++i)
    longest = std::max(longest, static_cast<long long>(filter_->times[i]) - static_cast<long long>(filter_->times[i - 1]));
  return longest;
}

namespace {

// The key code that types `name` (xdotool's names; "ctrl", "alt" and "shift" are the left
// keys) without Shift on the server's keyboard map, or 0.
xcb_keycode_t KeyCodeOf(xcb_connection_t* c, const QString& name) {
  static const std::map<QString, QString> kModifiers = {
      {"ctrl", "Control_L"}, {"alt", "Alt_L"}, {"shift", "Shift_L"}, {"super", "Super_L"}};
  const auto modifier = kModifiers.find(name.toLower());
  const QByteArray written = (modifier != kModifiers.end() ? modifier->second : name).toLatin1();
  const xkb_keysym_t sym = xkb_keysym_from_name(written.constData(), XKB_KEYSYM_NO_FLAGS);
  if (sym == XKB_KEY_NoSymbol) return 0;
  const xcb_setup_t* setup = xcb_get_setup(c);
  const int count = setup->max_keycode - setup->min_keycode + 1;
  xcb_get_keyboard_mapping_reply_t* map =
      xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, setup->min_keycode, count), nullptr);
  if (!map) return 0;
  const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
  xcb_keycode_t code = 0;
  for (int i = 0; i < count && !code; ++i)
    if (syms[i * map->keysyms_per_keycode] == sym) code = static_cast<xcb_keycode_t>(setup->min_keycode + i);
  std::free(map);
  return code;
}

}  // namespace

struct ManagedDisplay::ServerTyping::Connection {
  xcb_connection_t* c = nullptr;
  unsigned after = 0;  // the request whose answer says every key is typed
  ~Connection() {
    if (c) xcb_disconnect(c);
  }
};

std::vector<ManagedDisplay::ServerTyping::Event> ManagedDisplay::ServerTyping::AtAPace(const QStringList& keys,
                                                                                       int pace) {
  constexpr int kHold = 5;  // between the presses and releases of one key or chord
  std::vector<Event> events;
  int spent = 0;  // from the first press of the key before to its last release
  for (const QString& key : keys) {
    const QStringList parts = key.split(QLatin1Char('+'));
    for (qsizetype i = 0; i < parts.size(); ++i)
      events.push_back({parts[i], true, i > 0 ? kHold : events.empty() ? 0 : std::max(0, pace - spent)});
    for (qsizetype i = parts.size() - 1; i >= 0; --i) events.push_back({parts[i], false, kHold});
    spent = kHold * static_cast<int>(2 * parts.size() - 1);
  }
  return events;
}

std::vector<ManagedDisplay::ServerTyping::Event> ManagedDisplay::ServerTyping::HeldFor(const QString& key, int msecs) {
  return {{key, true, 0}, {key, false, msecs}};
}

namespace {
// The bound of a typing's wait for those begun before it: longer than any of them types.
constexpr int kEarlierTypingMsecs = 60000;
// The typings of this program alive now, oldest first.
std::vector<ManagedDisplay::ServerTyping*>& Typings() {
  static std::vector<ManagedDisplay::ServerTyping*> typings;
  return typings;
}
}  // namespace

ManagedDisplay::ServerTyping::ServerTyping(const std::vector<Event>& events)
    : connection_(std::make_unique<Connection>()) {
  // One clerk, one keyboard: a typing begins once the typings begun before it are typed. Keys
  // from two connections would otherwise interleave, and the press of a key another typing
  // holds down for a few milliseconds is no press at all to the server.
  const QDeadlineTimer bound(kEarlierTypingMsecs);
  for (ServerTyping* earlier : std::vector<ServerTyping*>(Typings()))
    while (!earlier->Done() && !bound.hasExpired()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Typings().push_back(this);
  connection_->c = xcb_connect(nullptr, nullptr);
  xcb_connection_t* c = connection_->c;
  if (xcb_connection_has_error(c)) {
    failure_ = "cannot reach the X server " + qgetenv("DISPLAY").toStdString();
    done_ = true;
    return;
  }
  const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &xcb_test_id);
  if (!xtest || !xtest->present) {
    failure_ = "the X server has no XTEST";
    done_ = true;
    return;
  }
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  std::vector<std::pair<xcb_keycode_t, const Event*>> codes;
  for (const Event& event : events) {
    const xcb_keycode_t code = KeyCodeOf(c, event.key);
    if (!code) {
      failure_ = "no key types " + event.key.toStdString() + " on the X server's keyboard";
      done_ = true;
      return;
    }
    codes.emplace_back(code, &event);
  }
  // The server holds each request until its time has come, and every request after it.
  for (const auto& [code, event] : codes)
    xcb_test_fake_input(c, event->press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, static_cast<uint32_t>(event->after),
                        root, 0, 0, 0);
  connection_->after = xcb_get_input_focus(c).sequence;
  xcb_flush(c);
}

ManagedDisplay::ServerTyping::~ServerTyping() {
  // Every key is typed before the typing ends: keys still to come would reach whatever the test
  // does next, or, dropped with the connection, leave a key held down on the server.
  const QDeadlineTimer bound(kEarlierTypingMsecs);
  while (!Done() && !bound.hasExpired()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::erase(Typings(), this);
}

bool ManagedDisplay::ServerTyping::Done() {
  if (done_) return true;
  void* reply = nullptr;
  xcb_generic_error_t* error = nullptr;
  if (xcb_connection_has_error(connection_->c)) {
    failure_ = "the connection to the X server broke while it typed";
    return done_ = true;
  }
  if (!xcb_poll_for_reply(connection_->c, connection_->after, &reply, &error)) return false;
  if (error) failure_ = "the X server refused the typed keys (error " + std::to_string(error->error_code) + ")";
  std::free(reply);
  std::free(error);
  return done_ = true;
}

}  // namespace tw::test
