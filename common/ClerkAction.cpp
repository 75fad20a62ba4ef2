// The action the clerk asked for, and what its reads met.
#include "common/ClerkAction.h"

namespace tw {

namespace {

// Per-thread state: depth counts the actions open on the thread, and readWaitEnded and stopped
// hold the first end of a read's wait noted during the outermost action.
struct ActionState {
  int depth = 0;
  std::string readWaitEnded;
  bool stopped = false;
};

// The state is local to each thread and made at its first use there.
ActionState& State() {
  thread_local ActionState state;
  return state;
}

}  // namespace

ClerkAction::ClerkAction() { ++State().depth; }

ClerkAction::~ClerkAction() {
  ActionState& state = State();
  // Only the outermost action's end clears the words; stopped is left as it is until the next
  // first note sets it.
  if (--state.depth == 0) state.readWaitEnded.clear();
}

bool ClerkAction::UnderWay() { return State().depth > 0; }

const std::string& ClerkAction::ReadWaitEnded() { return State().readWaitEnded; }

bool ClerkAction::ReadWaitStopped() { return State().stopped; }

void ClerkAction::NoteReadWaitEnded(const std::string& words, bool stopped) {
  ActionState& state = State();
  // Nothing is noted outside an action, or once a first end has words. An empty `words` leaves the
  // slot open to a later note.
  if (state.depth == 0 || !state.readWaitEnded.empty()) return;
  state.readWaitEnded = words;
  state.stopped = stopped;
}

}  // namespace tw
