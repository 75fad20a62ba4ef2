// The process's one run state: emptied and stamped at the start of every OpenConduit.
#include "conduit/RunState.h"

#include "common/Clock.h"
#include "common/DateTime.h"

namespace tw::conduit {

RunState& Run() {
  static RunState state;
  return state;
}

void BeginRun() {
  Run() = RunState{};
  Run().runStart = tw::Clock::Now();
}

odbc::Timestamp RunStartTimestamp() {
  const DateParts p = SplitDate(Run().runStart);
  return odbc::Timestamp{p.year, p.month, p.day, p.hour, p.minute, p.second};
}

}  // namespace tw::conduit
