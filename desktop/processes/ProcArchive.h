// Archiving closed citations (Major 8), and the closed statuses in the order both the
// archive and the purge treat them.
#pragma once

#include <cstdint>
#include <memory>

#include "desktop/processes/IProcess.h"

namespace ado {
class Recordset;
}

namespace tw {

/// One closed status and its log lines.
struct ClosedStatusPass {
  int32_t status;
  const char* archiveLine;
  const char* ownerLine;
  const char* dropLine;
};

/// Fully paid, voided, fully paid CRC, cancelled.
extern const ClosedStatusPass kClosedStatusPasses[4];

/// Element `element` of the day counts (list 103); a missing element is 0 days.
int32_t ConfiguredDays(int32_t element);

/// The closed citations of `status` issued more than `days` days before today; with
/// `archivedToo` archived ones included.
std::shared_ptr<ado::Recordset> ClosedCitations(int32_t status, int32_t days, bool archivedToo);

/// Sets the archived flag of closed citations past the archive age, one transaction per
/// status.
class ProcArchive : public clsProcessBase {
 public:
  bool Mark() override;
};

}  // namespace tw
