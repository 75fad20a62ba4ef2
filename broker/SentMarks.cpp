/*
 * Moves citations from one set of statuses to another in steps of a few thousand keys. All steps
 * run inside one broker transaction. Each step reads the matching keys with their rows locked,
 * then updates exactly those rows. The moved keys are then passed to RemoveProcessSent, and only
 * after that is the transaction committed. A caller-supplied callback is told how far each of the
 * two stretches has got.
 */
#include "broker/SentMarks.h"

#include <algorithm>
#include <memory>

#include "broker/BrokerTransaction.h"
#include "broker/Dialect.h"
#include "broker/LibraryState.h"
#include "broker/ProcessSent.h"
#include "broker/SqlLiterals.h"
#include "common/Variant.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Provider.h"

namespace tw {
namespace {

// Citations a statement marks: a few thousand keys take each statement some tens of
// milliseconds, so that the program repaints between them and shows how far it is.
constexpr size_t kPerStep = 2000;

}  // namespace

// Joins the statuses as SQL numbers, so {1, 2} gives "Status in (1, 2)".
std::string StatusIn(std::initializer_list<int16_t> statuses) {
  std::string list;
  for (int16_t status : statuses) list += (list.empty() ? "" : ", ") + SqlLong(Variant(int32_t{status}));
  return "Status in (" + list + ")";
}

std::vector<int32_t> MarkSentCitations(Broker& broker, int32_t major, const std::vector<int32_t>& recorded,
                                       std::initializer_list<int16_t> fromStatuses, int16_t toStatus,
                                       const std::string& dateColumn, double today, const MarkProgress& progress) {
  std::string statuses;
  for (int16_t status : fromStatuses) statuses += (statuses.empty() ? "" : ", ") + SqlLong(Variant(int32_t{status}));
  auto connection = LibraryState::Current().RequireConnection();
  const Dialect& dialect = Dialect::For(*connection);
  // The key list is bound as a parameter, so the lock query and the update share one text and one
  // parameter for each step.
  const std::string where = " where Status in (" + statuses + ") and " + dialect.AmongNumbersParameter("UniqueID");
  // What moves is read with its rows locked, so that the update moves exactly those.
  const std::string moving = "select UniqueID from citation" + where + " order by UniqueID" + dialect.RowLockSuffix();
  const std::string set = "update citation set Status = " + SqlLong(Variant(int32_t{toStatus})) + ", " + dateColumn +
                          " = " + SqlDateTime(today) + where;
  // Sorting and removing duplicates keeps each key in a single step, so no key is counted twice in
  // the result.
  std::vector<int32_t> sorted = recorded;
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  BrokerTransaction transaction(broker);
  std::vector<int32_t> moved;
  // For 4500 keys the steps cover 2000, 2000 and 500 keys, and progress reports 2000, 4000 and
  // then 4500 of 4500.
  for (size_t first = 0; first < sorted.size(); first += kPerStep) {
    const size_t last = std::min(sorted.size(), first + kPerStep);
    const std::vector<Variant> list{Variant(dialect.NumberList(std::vector<int32_t>(
        sorted.begin() + static_cast<std::ptrdiff_t>(first), sorted.begin() + static_cast<std::ptrdiff_t>(last))))};
    ado::QueryResult found;
    connection->provider().query(moving, list, true, found);
    for (size_t row = 0; row < found.rows.rows(); ++row) moved.push_back(found.rows.get(row, 0).toLong());
    // A step that finds no matching rows skips the update.
    if (found.rows.rows() > 0) connection->provider().executePrepared(set, list);
    if (progress) progress(MarkStretch::Marking, last, sorted.size());
  }
  // Only the keys whose status actually changed are passed on, not every key the caller recorded.
  RemoveProcessSent(broker, major, moved, [&](size_t done, size_t total) {
    if (progress) progress(MarkStretch::Recording, done, total);
  });
  transaction.Commit();
  return moved;
}

}  // namespace tw
