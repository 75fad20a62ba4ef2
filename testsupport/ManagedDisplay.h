// An X server with a window manager, as a clerk's desktop has one, for the tests that must see
// what a window manager does to the program's windows: framing, sizes, and where the keyboard
// goes when a window opens or closes.
#pragma once

#include <string>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class QWidget;

namespace tw::test {

/// Xvfb with openbox running on it. Start() returns only once both are ready: the server has
/// told its display number (-displayfd) and openbox has run its start-up command, which it
/// does after it has taken over the screen and framed the windows already there. Nothing
/// waits a fixed time. Both end with the object.
class ManagedDisplay {
 public:
  ManagedDisplay() = default;
  ~ManagedDisplay();
  ManagedDisplay(const ManagedDisplay&) = delete;
  ManagedDisplay& operator=(const ManagedDisplay&) = delete;

  /// The programs of `needed` that are not installed (Xvfb and openbox are always needed),
  /// joined for a skip message; empty when all are there.
  static std::string Missing(const QStringList& needed = {});

  /// Starts the server and the manager and waits for both; false, with the reason in
  /// `failure`, when either does not come up.
  bool Start(std::string* failure);

  /// The environment of a program on this display: DISPLAY, and Qt's X11 platform.
  QProcessEnvironment Environment() const;

  /// What a copy of the running test program printed, and how it ended.
  struct Run {
    bool ended = false;
    int exitCode = -1;
    std::string output;
  };
  /// Runs this test program again on the display with `--gtest_filter=filter` (and disabled
  /// tests allowed, so a test meant only for this display can be left out of ordinary runs),
  /// `extra` added to its environment. The copy may run as long as its work takes, but it is
  /// ended (and `ended` is false) once it has printed nothing for `quietMsecs`: a copy that
  /// works through many rounds prints a line after each, and so is bounded per round.
  Run RunTests(const QString& filter, const QProcessEnvironment& extra = {}, int quietMsecs = 110000) const;

  /// In a copy started by RunTests: holds the window manager still from now until the object
  /// ends or Release is called, so that whatever the program asks of it (showing, focusing,
  /// activating, letting go of a window) waits, as it does when the manager is far behind on a
  /// loaded machine; the manager then handles it all at once. Does nothing in other programs.
  class HeldManager {
   public:
    HeldManager();
    ~HeldManager() { Release(); }
    HeldManager(const HeldManager&) = delete;
    HeldManager& operator=(const HeldManager&) = delete;
    void Release();

   private:
    long long pid_ = 0;
  };

  /// In a program on such a display: whether the window manager has let go of `window` after
  /// the program hid it (ICCCM's withdrawal: the window has no WM_STATE, or "Withdrawn", and is
  /// back on the root window, out of the manager's frame). A
  /// window shown again before that may be left unmapped by the manager, so a test that shows
  /// one window again at once waits for this first.
  static bool Withdrawn(const QWidget& window);

 private:
  QProcess server_;
  QProcess manager_;
  QString display_;
};

}  // namespace tw::test
