// Marks what a batch step sent: the citations a process recorded in processsent move to a
// new status when they still stand where the step found them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace tw {

class Broker;

/// The condition (on the citation table's columns, for ForgetSettledSent) that a citation
/// recorded as sent still waits for a mark that moves citations of `statuses`: its status is
/// one of them.
std::string StatusIn(std::initializer_list<int16_t> statuses);

/// The two stretches of a mark's writes: the citations' new status, then the record of what
/// was sent, which forgets those it moved.
enum class MarkStretch { Marking, Recording };

/// Told, between the statements of a mark's writes, which stretch runs and how many of its
/// citations it has done of how many (`done` rises to `total` within each stretch).
using MarkProgress = std::function<void(MarkStretch stretch, size_t done, size_t total)>;

/// Sets `toStatus` and the date column `dateColumn` (a fixed column name of the caller's,
/// never outside text) to `today` on the citations `recorded` (recorded for process `major`,
/// those its mark may move) whose status is still one of `fromStatuses`, and forgets those in
/// the record; the others stay recorded. Runs inside the caller's transaction when one is
/// open. A few thousand citations a statement (their rows locked where the database locks
/// rows), `progress` (if any) told after each. Answers the citations it moved.
std::vector<int32_t> MarkSentCitations(Broker& broker, int32_t major, const std::vector<int32_t>& recorded,
                                       std::initializer_list<int16_t> fromStatuses, int16_t toStatus,
                                       const std::string& dateColumn, double today,
                                       const MarkProgress& progress = {});

}  // namespace tw
