// What one HotSync run knows about itself, from OpenConduit to its return.
#pragma once

#include <cstdint>
#include <string>

#include "platform/odbc/Value.h"

namespace tw::conduit {

struct RunState {
  double runStart = 0;          ///< the clock when the run began (a day serial); the run's "now"
  std::string userName;         ///< the HotSync user name, once the handheld is identified
  int32_t handheldNumber = 0;   ///< UniqueID of the handheld's row
  bool firstSyncOfDay = false;  ///< the handheld's previous HotSync was on another day
  int32_t debug = 0;            ///< the Debug setting: non-zero traces the run
};

/// The run state of this process (one HotSync at a time).
RunState& Run();
/// Empties the run state and stamps the run start from the clock.
void BeginRun();
/// The run start as the database's timestamp (to the second).
odbc::Timestamp RunStartTimestamp();

}  // namespace tw::conduit
