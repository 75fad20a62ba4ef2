// An X server with a window manager, as a clerk's desktop has one, for the tests that must see
// what a window manager does to the program's windows: framing, sizes, and where the keyboard
// goes when a window opens or closes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <qwindowdefs.h>

class QWidget;

namespace tw::test {

/// Xvfb with openbox running on it. Start() returns only once both are ready: the server has
/// told its display number (-displayfd) and openbox has run its start-up command, which it
/// does after it has taken over the screen and framed the windows already there. Nothing
/// waits a fixed time. The server repeats no held key (asked of it before Start returns): a
/// key a test holds, or whose release a loaded machine sends late, is one press. Both end with
/// the object.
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

  /// How the server repeats a key held down, as a clerk's desktop does: the first repeat
  /// `delayMsecs` after the press, then one every `intervalMsecs`.
  struct KeyRepeat {
    int delayMsecs = 250;
    int intervalMsecs = 30;
  };
  /// Starts the server and the manager as Start does, but with the server repeating held keys
  /// as `repeat` says (asked of it before this returns).
  bool Start(std::string* failure, const KeyRepeat& repeat);

  /// The environment of a program on this display: DISPLAY, and Qt's X11 platform.
  QProcessEnvironment Environment() const;

  /// What a copy of the running test program printed, and how it ended.
  struct Run {
    bool ended = false;
    int exitCode = -1;
    std::string output;
    /// Whether the copy ran its one test to a pass: it ended by itself with status 0, and its
    /// output says one test passed and none was skipped.
    bool PassedOne() const;
  };
  /// Runs this test program again on the display with `--gtest_filter=filter` (and disabled
  /// tests allowed, so a test meant only for this display can be left out of ordinary runs),
  /// `extra` added to its environment. The copy may run as long as its work takes, but it is
  /// ended (and `ended` is false) once it has printed nothing for `quietMsecs`: a copy that
  /// works through many rounds prints a line after each, and so is bounded per round.
  Run RunTests(const QString& filter, const QProcessEnvironment& extra = {}, int quietMsecs = 110000) const;

  /// What a program run by Command printed, or why it did not end well.
  struct Ran {
    std::string failure;  // empty when it ended with 0
    QByteArray output;    // its standard output
  };
  /// Runs `program` with `arguments` (on this program's own display, $DISPLAY) and waits at
  /// most `msecs` for it: one still running then is killed, and `failure` says so, as it says
  /// when the program could not start or ended with an error (with what it wrote). Nothing a
  /// test runs this way can keep it waiting, whatever the X server does.
  static Ran Command(const QString& program, const QStringList& arguments, int msecs = 20000);

  /// The arguments of xdotool that press `keys` (its names; a chord such as "alt+s" counts as
  /// one key) with `clearModifiers`, each `pace` milliseconds after the one before on the X
  /// server's clock, each held only a few milliseconds. xdotool's own --delay holds a key half
  /// the delay and a chord's keys one after another, so the key after a chord would come one
  /// and a half delays after it: at 700 ms a look after it.
  static QStringList KeysAtAPace(const QStringList& keys, int pace, bool clearModifiers = true);

  /// Keys the X server types itself, each on its own clock: the whole stream is handed to the
  /// server at once as XTest's delayed input, which the server takes each the given time after
  /// it took the one before, so however busy the machine is, no typing program is late with a
  /// key and the gaps between keys are the gaps asked for. Typed on this program's display
  /// ($DISPLAY), on a connection of its own; the program goes on meanwhile. As on one keyboard,
  /// a typing begins once every typing this program began before it has been typed (it waits
  /// for them): a key another typing still holds down is never pressed again over it. A typing
  /// ends once all its keys are typed (the object waits for them as it goes, bounded), so none
  /// is left held down on the server for the keys typed after it.
  class ServerTyping {
   public:
    /// One key pressed or let go (its name as xdotool writes it: "y", "2", "Return", "space",
    /// "alt", "ctrl"), `after` milliseconds after the one before.
    struct Event {
      QString key;
      bool press = true;
      int after = 0;
    };
    /// The keys (a chord such as "ctrl+s" counts as one key) pressed `pace` milliseconds apart,
    /// each held a few milliseconds.
    static std::vector<Event> AtAPace(const QStringList& keys, int pace);
    /// `key` pressed and held down for `msecs`, then let go.
    static std::vector<Event> HeldFor(const QString& key, int msecs);

    explicit ServerTyping(const std::vector<Event>& events);
    ~ServerTyping();
    ServerTyping(const ServerTyping&) = delete;
    ServerTyping& operator=(const ServerTyping&) = delete;

    /// Whether the server has typed every key (or the typing failed): it has answered a request
    /// sent after them.
    bool Done();
    /// Why the keys could not be typed; empty when they could.
    std::string Failure() const { return failure_; }

   private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
    bool done_ = false;
    std::string failure_;
  };

  /// Holds a window manager still (SIGSTOP) for a while, so that whatever a program asks of it
  /// (showing, focusing, activating, letting go of a window) waits, as it does when the manager
  /// is far behind on a loaded machine; the manager then handles it all at once.
  ///
  /// A manager grabs the X server while it frames or lets go of a window, and while it is
  /// grabbed the server answers no other client: a manager stopped within a grab would keep
  /// every program on the display waiting, the test's own thread and whatever would let the
  /// manager go. So the manager is stopped only at a quiet moment (it sleeps and does not run
  /// while the server answers another connection twice, and the window named, if any, is
  /// viewable with the server's focus), and is at once let go and stopped afresh when, after
  /// the stop, the server has not yet read all the manager wrote to it (a grab may be among it)
  /// or does not answer. A watch of its own, on a thread of its own and
  /// its own connection to the server, keeps looking while the manager is held, lets it go
  /// whenever the server stops answering, and lets it go for good at the time limit, whatever
  /// the test's thread is doing (an X call of its own included). The manager runs again when
  /// the object ends or Release is called.
  class HeldManager {
   public:
    /// The window manager of the display this copy runs on (a copy started by RunTests; in
    /// other programs it holds nothing and Held() is false), held once `settled`, if given, is
    /// viewable and has the server's focus.
    explicit HeldManager(WId settled = 0);
    /// Any X client `pid` of the server `display`, held at most `limitMsecs` from the moment
    /// it is held.
    HeldManager(long long pid, const QByteArray& display, WId settled, int limitMsecs);
    ~HeldManager();
    HeldManager(const HeldManager&) = delete;
    HeldManager& operator=(const HeldManager&) = delete;
    void Release();

    /// Whether the manager was held at a quiet moment; else `Failure()` says why not.
    bool Held() const;
    std::string Failure() const;
    /// How often the watch found the server answering no one while the manager was held (it
    /// had stopped within a grab), and so let it go and held it again after.
    int LetGoWithinAGrab() const;
    /// Whether the time limit, rather than Release, let the manager go.
    bool LetGoByTimeLimit() const;

   private:
    struct Watch;
    std::shared_ptr<Watch> watch_;  // shared with the watch's thread
  };

  /// In a program on such a display: whether the window manager has let go of `window` after
  /// the program hid it (ICCCM's withdrawal: the window has no WM_STATE, or "Withdrawn", and is
  /// back on the root window, out of the manager's frame). A
  /// window shown again before that may be left unmapped by the manager, so a test that shows
  /// one window again at once waits for this first.
  static bool Withdrawn(const QWidget& window);

  /// In a program on such a display: whether the keys typed now go to `screen`: the X server's
  /// input focus is on its window, which is the program's active window with no menu, drop-down
  /// list or modal window open, and the keyboard focus is on a shown, enabled control of it (or,
  /// for a whole window with no control holding the focus, on the window itself). A
  /// test that types into a screen through the X server waits for this first, not for the
  /// program to say it opened the screen.
  static bool TakesKeys(const QWidget& screen);
  /// Why the keys typed now would not go to `screen`; empty when they would (TakesKeys).
  static std::string KeysGoElsewhere(const QWidget& screen);

  /// In a program on such a display, while it lives: the X server's time of every key press the
  /// program receives, in order, before the program does anything with it. The gaps between
  /// them are the gaps the keys were typed with, however late the program heard them: a test
  /// whose keys a loaded machine typed a clerk's look apart sees it here and types them again.
  class KeyTimes {
   public:
    KeyTimes();
    ~KeyTimes();
    KeyTimes(const KeyTimes&) = delete;
    KeyTimes& operator=(const KeyTimes&) = delete;
    void clear();
    /// The longest gap between two of the first `count` key presses received since clear(), in
    /// milliseconds.
    long long LongestGap(size_t count) const;
    /// How many key presses were received since clear().
    size_t size() const;

   private:
    struct Filter;
    std::unique_ptr<Filter> filter_;
  };

 private:
  bool StartServer(std::string* failure, const KeyRepeat* repeat);

  QProcess server_;
  QProcess manager_;
  QString display_;
};

}  // namespace tw::test
