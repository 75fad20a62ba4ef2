// The small text routines the report classes share: joining and compacting lines, the
// agency's terms, and dates for display and for report SQL.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/Variant.h"

namespace tw::rpt {

/// The elements' texts joined by CR LF; leading empty elements vanish, later ones leave an
/// empty line.
std::string JoinLines(const std::vector<Variant>& lines);
/// Double spaces become line breaks, spaces next to a line break go, blank lines go.
std::string CompactLines(std::string_view text);
/// The agency's word for a term (eVernacular) through ReportBroker; raises error 91 when no
/// report has set the broker.
std::string GetVernacular(int32_t term);
/// A date (or a text that reads as one) after 1900-01-01 in the locale's short date; the
/// empty text for anything else.
std::string FormatShortDate(const Variant& value);
/// The report SQL literal of a date: " 'YYYY-MM-DD' ", " '1900-01-01' " for no date.
std::string SqlShortDate(const Variant& value);
/// The statement with each "?" replaced by the next value as a literal (dates through
/// SqlShortDate); mismatches show their box captioned "TarnwickRpt" and go on.
std::string SubstituteParms(std::string_view sql, const std::vector<Variant>& values);

}  // namespace tw::rpt
