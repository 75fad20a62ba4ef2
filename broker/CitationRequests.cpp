// The citation requests: one citation by book and number, the citation search, the
// citations of a status by age, the court-request candidates with their count and their
// marking, and the trial requests before or after a date.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "broker/Broker.h"
#include "broker/BrokerTransaction.h"
#include "broker/CitationSql.h"
#include "broker/ConfigElement.h"
#include "broker/Dialect.h"
#include "broker/LibraryState.h"
#include "broker/ObjVal.h"
#include "broker/RequestHandlers.h"
#include "common/Clock.h"
#include "common/Enums.h"
#include "common/Error.h"
#include "common/Requests.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Recordset.h"

namespace tw {

namespace {

// The day counts of list 103 that set the court-request cut-off.
constexpr int32_t kDaysList = 103;
constexpr int32_t kDaysNIC = 2;
constexpr int32_t kDaysCRC = 3;

// The count a "select count(*)" statement answers, as a 32-bit number.
Variant Count(const std::string& sql) {
  std::shared_ptr<ado::Recordset> recordset = OpenShared(sql, ado::adOpenDynamic, ado::adLockOptimistic);
  const int32_t count = static_cast<int32_t>(Val(recordset->Fields(0).Value()));
  recordset->Close();
  return Variant(ObjVal::Create(Variant(count)));
}

// A day count of list 103, read as bkrConfig_Get_Value reads an element and taken as a
// 16-bit number; a missing element counts 0.
int16_t DaysSetting(int32_t element) {
  return ConfigElementValue(Variant(kDaysList), Variant(element)).toInteger();
}

// The days before the as-of date that a citation must have been issued to go to court:
// the court-request days plus the notice-letter days, a 16-bit sum.
int32_t CourtRequestDays() {
  const int32_t days = static_cast<int32_t>(DaysSetting(kDaysCRC)) + DaysSetting(kDaysNIC);
  if (days < INT16_MIN || days > INT16_MAX) RaiseRuntime(err::Overflow, "TarnwickDB");
  return days;
}

Variant CitationBookSeq(Broker&, const std::vector<Variant>& keys) {
  return CallersRecordset(BookSeqSql(keys[0].toLong(), keys[1].toLong()));
}

Variant CitationFilterEx(Broker&, const std::vector<Variant>& keys) {
  return CallersRecordset(CitationFilterSql(keys, &SharedDialect()));
}

// With a page size (the fifth key) one page of the selection: the citations above the
// UniqueID of the fourth key (and up to the sixth, when given), by UniqueID; with a page size
// below 0 the selection's size (StatusDaysSpanSql); without, the whole selection by date of issue.
Variant CitationStatusDays(Broker&, const std::vector<Variant>& keys) {
  const int32_t rows = keys[4].toLong();
  if (rows < 0) return CallersRecordset(StatusDaysSpanSql(keys[0].toInteger(), keys[1].toLong(), keys[2].toInteger()));
  std::string sql = rows > 0 ? StatusDaysPageSql(keys[0].toInteger(), keys[1].toLong(), keys[2].toInteger(),
                                                 keys[3].toLong(), rows, keys[5].toLong())
                             : StatusDaysSql(keys[0].toInteger(), keys[1].toLong(), keys[2].toInteger());
  // Inside a transaction the rows read stay locked until it ends: a batch pass then changes
  // only citations still in the status it selected them by, and a payment that changes one
  // first is waited for and its citation left out.
  if (BrokerTransaction::IsOpen()) sql += SharedDialect().RowLockSuffix();
  return CallersRecordset(sql);
}

Variant CitationStatusDaysEx(Broker&, const std::vector<Variant>& keys) {
  return CallersRecordset(StatusDaysExSql(keys[0].toInteger(), keys[1].toLong()));
}

Variant CitationStatusDaysCount(Broker&, const std::vector<Variant>& keys) {
  return Count(StatusDaysCountSql(keys[0].toInteger(), keys[1].toLong()));
}

Variant CitationCrcReady(Broker&, const std::vector<Variant>& keys) {
  const double asOf = CitationDateKey(keys[0]);
  return CallersRecordset(CrcReadySql(asOf, CourtRequestDays()));
}

Variant CitationCrcReadyCount(Broker&, const std::vector<Variant>& keys) {
  const double asOf = CitationDateKey(keys[0]);
  return Count(CrcReadyCountSql(asOf, CourtRequestDays()));
}

// One statement, so it needs no transaction of its own; sent from within another
// request's transaction, the dispatch makes it a savepoint of that transaction.
Variant CitationCrcMark(Broker&, const std::vector<Variant>& keys) {
  const double asOf = CitationDateKey(keys[0]);
  const int64_t marked =
      LibraryState::Current().RequireConnection()->Execute(CrcMarkSql(asOf, CourtRequestDays(), Clock::Today()));
  return Variant(ObjVal::Create(Variant(static_cast<int32_t>(marked))));
}

Variant CitationPastRequested(Broker&, const std::vector<Variant>& keys) {
  return CallersRecordset(RequestedSql(CitationDateKey(keys[0]), true));
}

Variant CitationFutureRequested(Broker&, const std::vector<Variant>& keys) {
  return CallersRecordset(RequestedSql(CitationDateKey(keys[0]), false));
}

}  // namespace

void RegisterCitationRequests(RequestHandlers& handlers) {
  handlers.Set(bkrCitation_Book_Seq, &CitationBookSeq);
  handlers.Set(bkrCitation_Filter_Ex, &CitationFilterEx);
  handlers.Set(bkrCitation_Status_Days, &CitationStatusDays);
  handlers.Set(bkrCitation_Status_Days_Ex, &CitationStatusDaysEx);
  handlers.Set(bkrCitation_Status_Days_Count, &CitationStatusDaysCount);
  handlers.Set(bkrCitation_CRC_Ready, &CitationCrcReady);
  handlers.Set(bkrCitation_CRC_Ready_Count, &CitationCrcReadyCount);
  handlers.Set(bkrCitation_CRC_Mark, &CitationCrcMark);
  handlers.Set(bkrCitation_Past_Requested, &CitationPastRequested);
  handlers.Set(bkrCitation_Future_Requested, &CitationFutureRequested);
}

}  // namespace tw
