// AgencyColumns: the frame of the reports that print one column of figures per agency at
// fixed places under row labels down the left side of the page (monthly, yearly parking).
// Nothing they print moves the engine's position; a column past the fifth starts a further
// page, whose header repeats the labels, in the first column.
#pragma once

#include <string>
#include <vector>

#include "reports/summaries/SummaryReport.h"

namespace tw::rpt {

class AgencyColumns : public SummaryReport {
 protected:
  using SummaryReport::SummaryReport;

  /// The query of one row per agency (list 600) in ElementID order, `columns` being the
  /// figures' subqueries, each ending with ", ".
  static std::string AgencyRowsSql(const std::string& columns);
  /// The count subquery of citations whose `dateColumn` lies in `range` (" Between ... and
  /// ..."), with further conditions `more`, as column `as`.
  static std::string CountColumn(const std::string& dateColumn, const std::string& range, const std::string& more,
                                 const char* as);
  /// The fines subquery: minus the sum of the agency's citations' Detail amounts of
  /// `type` in `range`, in currency units, with further conditions `more`, as column `as`.
  static std::string FinesColumn(int type, const std::string& range, const std::string& more, const char* as);

  /// Builds the labels at the left margin + 0.5 in: `title` bold at 1.5 in, then the rows
  /// from 2.0 in every 0.5 in, the first normal.
  void MakeLabels(RptEngine& e, const std::vector<std::string>& rows);
  /// Moves to the next column (a further page after the fifth) and answers it (1 the first).
  int16_t NextColumn(RptEngine& e);
  /// The number of a column of the current row; 0 for none.
  static int32_t Number(RptEngine& e, const char* column);

  void PageHeader(RptEngine& e, float& height) override;

  PrintElementList labels_, values_;
  int16_t column_ = 0;
};

}  // namespace tw::rpt
