// The first step of every run: the connected handheld identified by its HotSync user name
// among the live handheld rows, its HotSync recorded, and the run state filled.
#pragma once

#include <cstdint>

#include "conduit/SyncStep.h"

namespace tw::conduit {

class SyncHandheld : public SyncStep {
 public:
  explicit SyncHandheld(SyncSession& session);
  /// 0 when identified; -101 when the handheld has no user or no live row; -3 when the
  /// handheld table could not be read or written; -4 when its selection could not be closed.
  int32_t Execute() override;
};

}  // namespace tw::conduit
