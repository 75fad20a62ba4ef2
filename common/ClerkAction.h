// One thing the clerk asked for (a key, a click, a command, a change of screen) while the
// program carries it out, and what the reads of its work met meanwhile: once the clerk has
// stopped one read's wait for another program (or the wait ran out), the rest of the same
// action does not wait for that program again, and says it no more.
#pragma once

#include <string>

namespace tw {

/// Opened around the handling of each thing the clerk asks for; actions opened inside one
/// (a screen change a command makes, a key the wait's box hears) belong to the outermost,
/// whose end forgets what its reads met. One set per thread.
class ClerkAction {
 public:
  ClerkAction();
  ~ClerkAction();
  ClerkAction(const ClerkAction&) = delete;
  ClerkAction& operator=(const ClerkAction&) = delete;

  /// Whether an action is under way on this thread.
  static bool UnderWay();
  /// The words with which a read of the action under way ended its wait for another program
  /// (stopped by the clerk or run out); empty while none has (and outside any action).
  static const std::string& ReadWaitEnded();
  /// Whether that first end was the clerk's stop (false: the wait ran out).
  static bool ReadWaitStopped();
  /// Notes that a read of the action under way ended its wait in `words`, `stopped` by the
  /// clerk or run out (the first end stays); nothing outside an action.
  static void NoteReadWaitEnded(const std::string& words, bool stopped);
};

}  // namespace tw
