// The agency-column report frame.
#include "reports/summaries/AgencyColumns.h"

namespace tw::rpt {

namespace {
// Columns end at 4 to 8 inches; a sixth would pass the right margin.
constexpr int16_t kColumnsPerPage = 5;
}  // namespace

// Each subquery in `columns` ends with ", ", so the constant xdummy closes the select list. The
// alias `a` is what the subqueries' a.uniqueid refers to.
std::string AgencyColumns::AgencyRowsSql(const std::string& columns) {
  return "select ElementText as AgencyName, ElementID as AgencyID, " + columns +
         "1 as xdummy from config a where configid = 600 order by elementid";
}

std::string AgencyColumns::CountColumn(const std::string& dateColumn, const std::string& range,
                                       const std::string& more, const char* as) {
  return "(SELECT Count(*) FROM Citation WHERE Citation." + dateColumn + range + more +
         " and agencyid = a.uniqueid) as " + as + ", ";
}

std::string AgencyColumns::FinesColumn(int type, const std::string& range, const std::string& more, const char* as) {
  // Detail amounts are stored ten thousand times larger with the opposite sign. For example, a sum
  // of -250000 gives 25.
  return "(SELECT Sum(TransAmt)*(-0.0001) From Detail, Citation WHERE TransDate" + range + " and TransType in (" +
         std::to_string(type) + ") and CitationUnique = Citation.UniqueID and agencyid = a.uniqueid" + more +
         ") as " + as + ", ";
}

void AgencyColumns::MakeLabels(RptEngine& e, const std::vector<std::string>& rows) {
  const float x = e.MarginLeft + 0.5f;
  labels_ = {RptEngine::MakeElement(x, 1.5f, "Total of Fines Collected for", 0, psBold)};
  for (size_t i = 0; i < rows.size(); ++i)
    labels_.push_back(RptEngine::MakeElement(x, 2.0f + 0.5f * i, rows[i], 0, i == 0 ? psNormal : psCurrent));
}

void AgencyColumns::PageHeader(RptEngine& e, float&) {
  // Each page header restarts the count, so the first column of every page is 1.
  column_ = 0;
  e.PrintElements(pageHeader_);
  e.PrintElements(labels_, true);
}

int16_t AgencyColumns::NextColumn(RptEngine& e) {
  // On the sixth call the page is full: NewPage is expected to run PageHeader, which sets the
  // count to 0, so the answer is 1 again.
  if (column_ == kColumnsPerPage) e.NewPage(0);
  return ++column_;
}

int32_t AgencyColumns::Number(RptEngine& e, const char* column) {
  const Variant v = e.GetValues(column);
  // A missing or no-value field counts as 0 rather than failing.
  return IsNoValue(v) ? 0 : v.toLong();
}

}  // namespace tw::rpt
