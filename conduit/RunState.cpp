// The process's one run state: emptied and stamped at the start of every OpenConduit.
#include "conduit/RunState.h"

#include "common/Clock.h"

namespace tw::conduit {

RunState& Run() {
  static RunState state;
  return state;
}

void BeginRun() {
  Run() = RunState{};
  Run().runStart = tw::Clock::Now();
}

}  // namespace tw::conduit
