// The writes of the steps over closed citations (the archive, the purge): a group of
// citations changed or deleted by one statement, inside the step's own transaction.
#pragma once

#include <cstdint>
#include <vector>

namespace ado {
class Recordset;
}

namespace tw {

/// What a step does to the closed citations of a group.
enum class ClosedWrite {
  Archive,         ///< archived set
  ClearOwnerData,  ///< the owner and operator columns cleared, the last name "PURGED"
  Delete,          ///< the citation deleted (its transactions stay)
};

/// Whether the current row of `row` (a citation read with its owner and operator columns)
/// holds owner or operator data for the purge to clear: false when each of those columns
/// already holds what ClosedWrite::ClearOwnerData leaves in it (or nothing at all).
bool HoldsOwnerData(ado::Recordset& row);

/// Does `write` to the citations `ids` (UniqueIDs, each once) in one statement on the shared
/// connection, inside the caller's transaction, the group's keys and values bound as
/// parameters: a group of thousands costs one round trip to a database server, not one a
/// citation. Each citation is to be of `status` (and, for an archive, not yet archived), as the
/// caller read it under the same transaction (its row locked where the database locks rows):
/// when a citation no longer is, or is gone, it raises RowChanged, and the caller's
/// transaction, to be rolled back, has changed nothing it should not. An empty group does
/// nothing.
void WriteClosedCitations(ClosedWrite write, int32_t status, const std::vector<int32_t>& ids);

}  // namespace tw
