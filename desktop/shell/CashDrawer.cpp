// The cash drawer: the open command's escape language, the Windows-style port names on
// this system's devices, and the write that never creates a file.
#include "desktop/shell/CashDrawer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include <QRegularExpression>

#include "broker/Broker.h"
#include "common/Error.h"
#include "common/OpenDatabaseFiles.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "desktop/shell/Ansi.h"
#include "desktop/shell/StartUp.h"
#include "ui/UserInterface.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

// The run-time error of a file that may not be used ("Path/File access error").
constexpr int32_t kPathFileAccessError = 75;

void Show(const QString& prompt) { UI().MsgBox(prompt, vbOKOnly, QString()); }

// The text of one element of the drawer's list; empty when it is absent or empty.
QString ConfigText(Broker& broker, int32_t element) {
  Variant answer = broker.Request(bkrConfig_Get_Value, {Variant(eCfgCashDrawer), Variant(element)});
  if (!answer.isObject() || answer.isNothing()) return {};
  Variant value = answer.object()->DefaultValue();
  if (value.isEmpty() || value.isNull()) return {};
  return QString::fromStdString(value.toText());
}

fs::path DevicePath(const std::string& underDev) {
  const QString root = qEnvironmentVariable(kDeviceRootVariable);
  fs::path path = root.isEmpty() ? fs::path("/") : fs::path(root.toStdString());
  return path / "dev" / underDev;
}

[[noreturn]] void RaiseSystemError(int code) {
  throw Error(code, std::strerror(code), "OpenCashDrawer");
}

// Closes a descriptor on every way out of the write.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, reporting a failed close (a device may report a failed write only then).
  void Close() {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) RaiseSystemError(errno);
  }

 private:
  int fd_;
};

// What the drawer's device must never be, in the words of the box: a database file this
// program has open, or a file SQLite keeps beside one.
std::string NotTheDatabase(const std::string& words) {
  return words + " Nothing was sent to it: the cash drawer's device (Setup > Definitions, Cash Drawer) must name "
                 "the port or device the drawer hangs on.";
}

// Why the drawer cannot be a file of this type: only a port or printer device, a named pipe
// (a program that drives the drawer) or a plain file (the bytes kept for a look) is written.
std::optional<std::string> NotADrawer(mode_t mode) {
  if (S_ISCHR(mode) || S_ISFIFO(mode) || S_ISREG(mode)) return std::nullopt;
  if (S_ISDIR(mode)) return std::string(std::strerror(EISDIR));
  if (S_ISBLK(mode)) return std::string("It is a disk, not a port or printer: nothing was sent to it.");
  return std::string("It is not a port or printer: nothing was sent to it.");
}

// Writes the bytes to an existing device or file. Never creates a file: the name comes from
// the shared database, and a wrong one must not leave files on a workstation. The file is
// first reached without being opened (O_PATH: no device acts, no pipe waits, and its close
// drops no lock), and what it is decides whether it is opened at all: never a database file
// of this program, never a disk or a folder. A plain file keeps what it held and gains the
// bytes at its end; a device receives them as they are; a named pipe is never waited on.
void WriteToDevice(const fs::path& path, const QByteArray& bytes) {
  if (const std::optional<std::string> refused = OpenDatabaseFileRefusal(path.string()))
    throw Error(kPathFileAccessError, NotTheDatabase(*refused), "OpenCashDrawer");
  Descriptor reached(::open(path.c_str(), O_PATH | O_CLOEXEC));
  if (reached.get() < 0) RaiseSystemError(errno);
  struct stat info {};
  if (::fstat(reached.get(), &info) != 0) RaiseSystemError(errno);
  if (const std::optional<std::string> refused = OpenDatabaseFileRefusal(path.string(), info.st_dev, info.st_ino))
    throw Error(kPathFileAccessError, NotTheDatabase(*refused), "OpenCashDrawer");
  if (const std::optional<std::string> why = NotADrawer(info.st_mode))
    throw Error(kPathFileAccessError, path.string() + ": " + *why, "OpenCashDrawer");

  // The very file reached above, whatever its name holds by now.
  const std::string reachedName = "/proc/self/fd/" + std::to_string(reached.get());
  // Without O_NONBLOCK a serial port waits for its carrier before it opens, and a named pipe
  // for a reader.
  const int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC | (S_ISREG(info.st_mode) ? O_APPEND : 0);
  Descriptor file(::open(reachedName.c_str(), flags));
  if (file.get() < 0) RaiseSystemError(errno);
  struct stat opened {};
  if (::fstat(file.get(), &opened) != 0) RaiseSystemError(errno);
  if (opened.st_dev != info.st_dev || opened.st_ino != info.st_ino) RaiseSystemError(ESTALE);
  // A device takes its time as a write to it always did; a pipe's reader may be gone, or
  // reading nothing, and is never waited for.
  if (S_ISCHR(info.st_mode)) {
    const int now = ::fcntl(file.get(), F_GETFL);
    if (now < 0 || ::fcntl(file.get(), F_SETFL, now & ~O_NONBLOCK) != 0) RaiseSystemError(errno);
  }

  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(file.get(), data, static_cast<size_t>(left));
    if (written < 0) {
      if (errno == EINTR) continue;
      RaiseSystemError(errno);
    }
    data += written;
    left -= written;
  }
  file.Close();
}

}  // namespace

QByteArray HexToChar(const QByteArray& text) {
  const QByteArray upper = text.toUpper();
  int value = 0;
  for (char ch : upper) {
    if (ch >= '0' && ch <= '9') {
      value = value * 16 + (ch - '0');
    } else if (ch >= 'A' && ch <= 'F') {
      value = value * 16 + (ch - 'A' + 10);
    } else {
      Show(QStringLiteral("Hex command sequence invalid in ") + FromWindows1252(upper));
      return {};
    }
    if (value > 0xFF) throw Error(5, "Invalid procedure call or argument", "HexToChar");
  }
  return QByteArray(1, static_cast<char>(value));
}

QByteArray DecodeCashDrawerCommand(const QString& command) {
  QByteArray bytes = ToWindows1252(command);
  qsizetype scan = 0;
  for (;;) {
    const qsizetype at = bytes.indexOf('\\', scan);
    if (at < 0) break;
    if (at == bytes.size() - 1) {
      Show(QStringLiteral("Cash Drawer Open command ends in a backslash??"));
      break;
    }
    if (bytes.mid(at + 1, 2) == "0x") {
      const QByteArray digits = bytes.mid(at + 3, 2);
      const QByteArray produced = HexToChar(digits);
      bytes.replace(at, 3 + digits.size(), produced);
      scan = at + produced.size();
      continue;
    }
    const char next = bytes.at(at + 1);
    char produced = 0;
    if (next == '\\') {
      produced = '\\';
    } else if (next >= 'A' && next <= 'Z') {
      produced = static_cast<char>(next - 'A' + 1);
    } else if (next >= 'a' && next <= 'r') {
      produced = static_cast<char>(next - 'a' + 1);
    } else {
      Show(QStringLiteral("Unrecogized Escape Sequence: ") + FromWindows1252(bytes));
      break;
    }
    bytes.replace(at, 2, QByteArray(1, produced));
    scan = at + 1;
  }
  return bytes;
}

std::optional<QString> CashDrawerDeviceRefusal(const QString& device) {
  const std::optional<fs::path> path = CashDrawerDevicePath(device);
  if (!path) return std::nullopt;
  const std::optional<std::string> refused = OpenDatabaseFileRefusal(path->string());
  if (!refused) return std::nullopt;
  return QString::fromStdString(*refused);
}

std::optional<fs::path> CashDrawerDevicePath(const QString& device) {
  static const QRegularExpression port(QStringLiteral("^(?:LPT([1-3])|COM([1-9][0-9]{0,2})):?$"),
                                       QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = port.match(device.trimmed());
  if (match.hasMatch()) {
    if (!match.captured(1).isEmpty()) {
      const std::string number = std::to_string(match.captured(1).toInt() - 1);
      for (const fs::path& candidate : {DevicePath("lp" + number), DevicePath("usb/lp" + number)}) {
        std::error_code error;
        if (fs::exists(candidate, error)) return candidate;
      }
      return std::nullopt;
    }
    return DevicePath("ttyS" + std::to_string(match.captured(2).toInt() - 1));
  }
  const fs::path path(device.toStdString());
  if (path.is_absolute()) return path;
  return std::nullopt;
}

void OpenCashDrawer(const QString& device, const QString& command) {
  if (device.isEmpty() || command.isEmpty()) return;
  try {
    const QByteArray bytes = DecodeCashDrawerCommand(command);
    const std::optional<fs::path> path = CashDrawerDevicePath(device);
    if (!path) throw Error(68, "Device unavailable", "OpenCashDrawer");
    WriteToDevice(*path, bytes);
  } catch (const Error& error) {
    UI().MsgBox(QString::fromStdString(error.description()), vbOKOnly,
                QStringLiteral("While Opening Cash Drawer: ") + device);
  } catch (const std::exception& error) {
    UI().MsgBox(QString::fromLocal8Bit(error.what()), vbOKOnly,
                QStringLiteral("While Opening Cash Drawer: ") + device);
  }
}

void OpenCashDrawer(Broker& broker) {
  const QString device = ConfigText(broker, eCashDrawerDevice);
  const QString command = ConfigText(broker, eCashDrawerOpenCommand);
  OpenCashDrawer(device, command);
}

void OpenCashDrawer() { OpenCashDrawer(GetBroker()); }

}  // namespace tw
