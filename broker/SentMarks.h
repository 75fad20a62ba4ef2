// Marks what a batch step sent: the citations a process recorded in processsent move to a
// new status when they still stand where the step found them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace tw {

class Broker;

/// The condition (on the citation table's columns, for ForgetSettledSent) that a citation
/// recorded as sent still waits for a mark that moves citations of `statuses`: its status is
/// one of them.
std::string StatusIn(std::initializer_list<int16_t> statuses);

/// Sets `toStatus` and the date column `dateColumn` (a fixed column name of the caller's,
/// never outside text) to `today` on the citations `recorded` (recorded for process `major`,
/// those its mark may move) whose status is still one of `fromStatuses`, and forgets those in
/// the record; the others stay recorded. Runs inside the caller's transaction when one is
/// open. Answers the citations it moved.
std::vector<int32_t> MarkSentCitations(Broker& broker, int32_t major, const std::vector<int32_t>& recorded,
                                       std::initializer_list<int16_t> fromStatuses, int16_t toStatus,
                                       const std::string& dateColumn, double today);

}  // namespace tw
