// What a batch step sent: the citations a DMV query file, a notice letter or a court
// request carried, so that the step's mark changes only those.
#pragma once

#include <cstdint>
#include <vector>

namespace tw {

class Broker;

/// Records that process `major` sent the citations (by UniqueID) at `sentOn` (a day serial).
/// A citation recorded already keeps its one row, with the new time. All rows are written
/// in one transaction (a savepoint inside the caller's when one is open); errors are raised
/// and leave nothing of the call written.
void AddProcessSent(Broker& broker, int32_t major, const std::vector<int32_t>& citations, double sentOn);

/// The citations recorded for `major`, in ascending order.
std::vector<int32_t> ProcessSentCitations(int32_t major);

/// Forgets the given citations of `major`; the others stay.
void RemoveProcessSent(Broker& broker, int32_t major, const std::vector<int32_t>& citations);

/// Forgets every citation of `major`.
void ClearProcessSent(int32_t major);

}  // namespace tw
