// A clerk's keys at a clerk's pace, through the event loop: for the tests of a word typed into
// a screen that may open a question in the middle of it, whose own event loop the rest of the
// word then goes on in.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QElapsedTimer>
#include <QString>

class QTimer;

namespace tw::test {

/// Milliseconds on the monotonic clock that every key's time is told by.
qint64 MonotonicMsecs();

/// Plays a clerk's steps, each on a timer of its own that is started before the step before it
/// acts. While it plays it drives the key clock of the program's rule for questions
/// (QuestionGuard.h: SetKeyClock), as the display's clock stamps a clerk's keys: a key typed after
/// a key comes the step's milliseconds after it on that clock, however late the machine presses
/// it, and the clock stands still while such a key is awaited; it runs on while a step waits for
/// the program (a clerk's look), and a key after such a step comes when it is pressed. So what the
/// rule makes of a case does not depend on the machine's speed.
/// Steps: a step whose act opens a question that waits in its own event loop (a modal box, or
/// ScriptedUser's AnsweredByKeys) holds up nothing, and the steps after it go on inside that
/// loop, as a clerk's keys go on while a box opens. Nothing blocks the event loop: every wait
/// is a timer.
class PacedKeys {
 public:
  PacedKeys();
  ~PacedKeys();
  PacedKeys(const PacedKeys&) = delete;
  PacedKeys& operator=(const PacedKeys&) = delete;

  /// One step: once `ready` (asked every 2 ms with the milliseconds since the step began, which
  /// is when the step before it acted) answers true, `act` runs. A step that is not ready
  /// after `boundMsecs` ends the play as failed.
  struct Step {
    std::string name;
    std::function<bool(qint64 msecs)> ready;
    std::function<void()> act;
    int boundMsecs = 10000;
    /// A key (Key, Word). A key that comes after a step that is not one (the clerk looked at
    /// the screen and saw what the step waited for) is the clerk's answer to what was seen: while
    /// a question is open that would not hear a key yet (QuestionGuard.h), it waits until the
    /// question does, as a clerk reads a question before answering it. A key after a key goes on
    /// at its pace, wherever it lands.
    bool key = false;
    /// For a key: milliseconds after the step before, on the key clock.
    int gap = 0;
  };

  /// One key as it was pressed.
  struct Pressed {
    QString key;     // as PressKey writes it
    QString target;  // the objectName of what took it (a combo's box as the combo), or
                     // "question" for a message box
    qint64 gap = 0;  // milliseconds since the key before (since the play began, for the first)
    bool heard = true;  // false when a question took it for one typed on before it could be seen
    qint64 at = 0;      // when it was pressed (MonotonicMsecs)
    quint64 stamp = 0;  // its time on the key clock
  };

  /// The key `key` (as PressKey writes it), pressed `msecs` after the step before, on
  /// whatever holds the keyboard then (KeyTarget: an open question box included).
  Step Key(const QString& key, int msecs);
  /// The characters of `word`, one key every `msecs`, the first `msecs` after the step before;
  /// with TARNWICK_SLOW_TYPING the first comes after a pause past the keyboard interval.
  std::vector<Step> Word(const QString& word, int msecs);

  /// Plays `steps` in order; answers "" when each acted, else the name of the step that waited
  /// in vain (a question box still open then is cancelled, so the play ends).
  std::string Play(std::vector<Step> steps);

  /// The keys pressed so far, in order.
  const std::vector<Pressed>& pressed() const { return pressed_; }
  /// The longest gap between two keys pressed, from key `from` to key `to` (indexes in
  /// pressed(), `to` excluded): a loaded machine that held keys typed on a clerk's look apart
  /// (QuestionGuard.h) typed a pause the case did not mean, and the case is typed again.
  qint64 LongestGap(size_t from, size_t to) const;
  /// The keys pressed so far that `target` took, joined by ", ".
  QString KeysTo(const QString& target) const;
  /// The keys pressed so far that `target` took and heard (a question swallows the keys typed
  /// on before it could be seen), joined by ", ".
  QString KeysHeardBy(const QString& target) const;

 private:
  void Arm(size_t step);
  void Tick(size_t step);
  quint64 ClockNow() const;

  // The key clock: `clock_` as of `clockSince_` when it runs, else standing at `clock_`.
  quint64 clock_ = 0;
  bool clockRuns_ = true;
  QElapsedTimer clockSince_;
  bool keyBefore_ = false;  // the step before was a key

  std::vector<Step> steps_;
  std::vector<std::unique_ptr<QTimer>> timers_;
  std::vector<QElapsedTimer> begun_;
  std::vector<Pressed> pressed_;
  QElapsedTimer lastKey_;
  size_t acted_ = 0;
  std::string failed_;
};

}  // namespace tw::test
