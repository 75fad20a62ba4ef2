// The registration suspension list process (Major 10).
#pragma once

#include "desktop/processes/ProcBootable.h"

namespace tw {

/// The suspension list; a plate with a rescinded suspension never joins it.
class ProcSuspend : public ProcPlateList {
 public:
  ProcSuspend();
};

}  // namespace tw
