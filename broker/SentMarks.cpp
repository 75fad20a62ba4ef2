#include "broker/SentMarks.h"

#include <memory>

#include "broker/BrokerTransaction.h"
#include "broker/LibraryState.h"
#include "broker/ProcessSent.h"
#include "broker/SqlLiterals.h"
#include "common/Variant.h"
#include "platform/ado/Connection.h"

namespace tw {

std::string StatusIn(std::initializer_list<int16_t> statuses) {
  std::string list;
  for (int16_t status : statuses) list += (list.empty() ? "" : ", ") + SqlLong(Variant(int32_t{status}));
  return "Status in (" + list + ")";
}

std::vector<int32_t> MarkSentCitations(Broker& broker, int32_t major, const std::vector<int32_t>& recorded,
                                       std::initializer_list<int16_t> fromStatuses, int16_t toStatus,
                                       const std::string& dateColumn, double today) {
  std::string statuses;
  for (int16_t status : fromStatuses) statuses += (statuses.empty() ? "" : ", ") + SqlLong(Variant(int32_t{status}));
  const std::string set = "update citation set Status = " + SqlLong(Variant(int32_t{toStatus})) + ", " + dateColumn +
                          " = " + SqlDateTime(today) + " where Status in (" + statuses + ") and UniqueID = ";
  auto connection = LibraryState::Current().RequireConnection();
  BrokerTransaction transaction(broker);
  std::vector<int32_t> moved;
  for (int32_t citation : recorded) {
    if (connection->Execute(set + SqlLong(Variant(citation))) > 0) moved.push_back(citation);
  }
  RemoveProcessSent(broker, major, moved);
  transaction.Commit();
  return moved;
}

}  // namespace tw
