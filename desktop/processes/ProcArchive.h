// Archiving closed citations (Major 8), and the closed statuses in the order both the
// archive and the purge treat them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "broker/ClosedCitations.h"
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

/// What the archive and the purge share: their passes over the closed citations of a status.
class ClosedCitationsProcess : public clsProcessBase {
 protected:
  /// Logs `line`, then does `write` to each closed citation of `status` issued more than the
  /// days of element `element` of the day counts (at least `leastDays`) before today (archived
  /// ones too with `archivedToo`) that `takes` (when given) answers true for. The citations are
  /// read a page at a time by UniqueID, each page read (its rows locked where the database
  /// locks rows) and written in a transaction of its own, of about half a second's work
  /// (WriteInGroups), the page's citations written by one statement (WriteClosedCitations): a
  /// clerk's save waits for one page at most, and a run stopped or broken off keeps the pages
  /// done; since what the pass selects is what it has not yet done, the next run goes on from
  /// there. The bar counts the pass's citations (its maximum read first, "Reading the
  /// citations"), named by `line` beside it. The citations written in committed pages are added
  /// to the step's affected count. A failure is recorded and shown as WriteInGroups shows it.
  GroupsEnded RunPass(const char* line, int32_t status, int32_t element, int32_t leastDays, bool archivedToo,
                      ClosedWrite write, const std::function<bool(ado::Recordset&)>& takes = {});
  /// What the step did to a citation, as its stored words say it ("archived"), and its name as
  /// the clerk runs it again ("Archive").
  virtual const char* DoneWord() const = 0;
  virtual const char* AgainWord() const = 0;

 private:
  int32_t written_ = 0;
};

/// Sets the archived flag of closed citations past the archive age, a page at a time.
class ProcArchive : public ClosedCitationsProcess {
 public:
  bool Mark() override;

 protected:
  const char* DoneWord() const override { return "archived"; }
  const char* AgainWord() const override { return "Archive"; }
};

}  // namespace tw
