// The statements of the citation requests, built from their keys. The requests open
// them on the shared connection; the benchmarks read the very same texts through the
// bare client libraries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/Variant.h"

namespace tw {

class Dialect;

/// The citation rows of one book and number, archived ones too, by date and time of issue
/// (bkrCitation_Book_Seq).
std::string BookSeqSql(int32_t book, int32_t number);

/// The one citation row known by its key, every column.
std::string CitationByKeySql(int32_t uniqueId);

/// The keys of the citations of a ticket book.
std::string BookCitationsSql(int32_t book);
/// How many citations of a ticket book have transaction rows or docket lines, as "Used".
std::string BookCitationsUsedSql(int32_t book);
/// Deletes the citations of a ticket book.
std::string DeleteBookCitationsSql(int32_t book);

/// The citation search (bkrCitation_Filter_Ex). `keys` are the fourteen keys as the
/// dispatch hands them (texts, whole numbers, the status selection as given, two flags);
/// unconverted keys are converted the same way. Typed texts become values of the
/// statement, never part of its text. The texts looked for anywhere or by their beginning
/// are written by `dialect` so that the search indexes serve them; without one, as the
/// plain LIKE conditions that read every citation (the same rows). Raises 13 when a status
/// of a status list does not read as a whole number, 9 when fewer than fourteen keys are given.
std::string CitationFilterSql(const std::vector<Variant>& keys, const Dialect* dialect = nullptr);

/// The citations of a status issued before today less `days` days, live ones only unless
/// `includeArchived` is non-zero, by date and time of issue (bkrCitation_Status_Days).
/// Today comes from the system's clock. Raises 6 for the smallest 32-bit `days`.
std::string StatusDaysSql(int16_t status, int32_t days, int16_t includeArchived);

/// One page of that selection: at most `rows` of its citations whose UniqueID is above
/// `after` and, when `through` is not 0, at most `through`, by UniqueID (the unique index walks
/// it, so a page costs what it holds, and with `through` never more than that stretch of the
/// index however few of its citations the selection takes).
std::string StatusDaysPageSql(int16_t status, int32_t days, int16_t includeArchived, int32_t after, int32_t rows,
                              int32_t through = 0);
/// How large that selection is: one row of its count (Citations) and its least and greatest
/// UniqueID (FirstID, LastID; Null when it is empty), for a walk over it by pages.
std::string StatusDaysSpanSql(int16_t status, int32_t days, int16_t includeArchived);

/// The live citations of a status, with their ordinance and reference texts; when `days`
/// is above 0 only those issued before today less the days (notice letters, status 7:
/// sent before) (bkrCitation_Status_Days_Ex).
std::string StatusDaysExSql(int16_t status, int32_t days);
/// How many citations StatusDaysExSql would find, those without an ordinance included
/// (bkrCitation_Status_Days_Count).
std::string StatusDaysCountSql(int16_t status, int32_t days);

/// The court-request candidates as of a date (a day serial): live citations of statuses
/// 4, 7 and 25 issued before the date less `days`, and trial requests of that date,
/// leaving out citations on a docket line not rescheduled (bkrCitation_CRC_Ready).
std::string CrcReadySql(double asOf, int32_t days);
/// How many citations of statuses 4 and 7 CrcMarkSql would mark (bkrCitation_CRC_Ready_Count).
std::string CrcReadyCountSql(double asOf, int32_t days);
/// Marks those citations as requested for court on `today` (bkrCitation_CRC_Mark).
std::string CrcMarkSql(double asOf, int32_t days, double today);

/// The live trial requests dated before (`past`) or after a date (a day serial)
/// (bkrCitation_Past_Requested, bkrCitation_Future_Requested).
std::string RequestedSql(double date, bool past);

/// A request's date key read as a date (a day serial); raises 13 for a text that is no date.
double CitationDateKey(const Variant& key);

}  // namespace tw
