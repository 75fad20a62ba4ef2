#include "testsupport/ManagedDisplay.h"

#include <cstdlib>
#include <signal.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>
#include <xcb/xcb.h>
#include <QDeadlineTimer>
#include <QStandardPaths>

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

bool ManagedDisplay::Start(std::string* failure) {
  // The server writes its display number once it accepts clients.
  server_.start(QStandardPaths::findExecutable("Xvfb"),
                {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
  QByteArray number;
  if (!WaitForLine(server_, "\n", &number, failure, "Xvfb")) return false;
  display_ = QStringLiteral(":") + QString::fromLatin1(number).trimmed();

  manager_.setProcessEnvironment(Environment());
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

ManagedDisplay::HeldManager::HeldManager() {
  pid_ = qEnvironmentVariableIntValue(kManagerPid);
  if (pid_ > 0) ::kill(static_cast<pid_t>(pid_), SIGSTOP);
}

void ManagedDisplay::HeldManager::Release() {
  if (pid_ > 0) ::kill(static_cast<pid_t>(pid_), SIGCONT);
  pid_ = 0;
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

}  // namespace tw::test
