// RptEChalk: how chalk marks turned into citations over a range of citation dates: the
// counts, the standing time between the two observations in minute bands, and the tags
// cited more than three times after a chalk mark.
#include <string>

#include "broker/Dialect.h"
#include "broker/LibraryState.h"
#include "common/DateTime.h"
#include "reports/engine/ReportHelpers.h"
#include "reports/summaries/SummaryReports.h"

namespace tw::rpt {

namespace {

// n is the row's sort key inside section B, label becomes the d column, and condition is appended
// after the minutes expression.
struct Band {
  int n;
  const char* label;
  const char* condition;
};

// The bands are in ascending n, so "order by s, n" lists them in this order; 301 only has to sort
// after 300.
constexpr Band kBands[] = {
    {120, "< 120 Minutes", "< 120"},
    {130, "120-130 Minutes", "between 120 and 130"},
    {165, "131-165 Minutes", "between 131 and 165"},
    {180, "166-180 Minutes", "between 166 and 180"},
    {195, "181-195 Minutes", "between 181 and 195"},
    {210, "196-210 Minutes", "between 196 and 210"},
    {225, "211-225 Minutes", "between 211 and 225"},
    {240, "226-240 Minutes", "between 226 and 240"},
    {255, "241-255 Minutes", "between 241 and 255"},
    {270, "256-270 Minutes", "between 256 and 270"},
    {285, "271-285 Minutes", "between 271 and 285"},
    {300, "286-300 Minutes", "between 286 and 300"},
    {301, ">300 Minutes", "> 300"},
};

class RptEChalk : public SummaryReport {
 public:
  RptEChalk() : SummaryReport("TW20", {"FromDate", "ThruDate"}) {
    AddTodayParm("FROMDATE", "Date(From)");
    AddTodayParm("THRUDATE", "Date(Thru)");
  }

 protected:
  std::string MakeTitle() override { return "V-Irizu Statistics"; }

  bool ReadParms() override {
    from_ = DateParm("FROMDATE");
    thru_ = DateParm("THRUDATE");
    subTitle_ = FormatShortDate(Variant::Date(from_)) + " - " + FormatShortDate(Variant::Date(thru_));
    return true;
  }

  std::string Sql() override {
    const std::string range =
        "between" + SqlShortDate(Variant::Date(from_)) + "and" + SqlShortDate(Variant::Date(thru_));
    // Limits a query to citations whose tag had an eChalk on the citation's first observation
    // date.
    const std::string chalked = " and exists (select tag from eChalk e where e.encounterdate = c.obs1date and e.tag = c.tag) ";
    // Every branch returns the same four columns: section s, sort key n, text d and count nbr.
    // Section A rows 1 to 3 are the eChalk count, the chalked citation count and the count of
    // distinct chalked tags.
    std::string sql = "select 'A' s,1 n,'# eChalks' d, count(tag) nbr from eChalk e where e.encounterdate " + range;
    sql += " union all select 'A' s,2 n,'# Citations' d, count(*) nbr from citation c where c.citdate " + range + chalked;
    sql += "union all select 'A' s,3 n,'# Unique Tags' d, count(distinct tag) nbr from citation c where c.citdate " +
           range + chalked;
    // The minutes between the two observation times, written in the database's own dialect.
    const std::string minutes = SharedDialect().MinutesBetween("obs1time", "obs2time");
    // Each band adds one union branch, counting citations with a first observation date whose
    // minutes meet the band's condition.
    for (const Band& b : kBands) {
      sql += "union all select 'B' s," + std::to_string(b.n) + " n, '" + b.label +
             "' d, count(*) nbr from citation c where c.citdate " + range + " and obs1date is not null and " +
             minutes + " " + b.condition + " ";
    }
    // Section C lists each chalked tag cited more than three times, with the tag as d. The ORDER
    // BY sorts the whole union.
    sql += "union all select 'C' s,1 n, tag d, count(*) nbr from citation c where c.citdate " + range + chalked +
           "group by tag having count(*) > 3 order by s, n, d";
    return sql;
  }

  // Grouping on s gives one header for each of sections A, B and C.
  void CreateGroups(RptEngine& e) override { e.CreateGroup(1, false, {"s"}); }

  void Initialize(RptEngine&) override {
    measureHead_ = {RptEngine::MakeElement(2, 0.2f, "Measurement", 0, psBold),
                    RptEngine::MakeElement(5, 0.2f, "Number", 1, psBold), RptEngine::MakeElement(7, 0.2f, "")};
    tagHead_ = {RptEngine::MakeElement(2, 0.2f, "Tag", 0, psBold),
                RptEngine::MakeElement(5, 0.2f, "#Tickets", 1, psBold), RptEngine::MakeElement(7, 0.2f, "")};
    line_ = {RptEngine::MakeElement(2, 0.1f, "", 0, psNormal, "d"),
             RptEngine::MakeElement(5, 0.1f, "", 1, psCurrent, "nbr")};
  }

  void Section(RptEngine& e, ePrintEvents id, int16_t, float& height) override {
    // Other events print nothing and leave height as it was.
    if (id != peGroupHeader && id != peDetail) return;
    const std::string s = e.GetValues("s").toText();
    if (s != "A" && s != "B" && s != "C") return;
    if (id == peGroupHeader) {
      // Section C shows tags and ticket counts; A and B share the measurement heading.
      height = e.PrintElements(s == "C" ? tagHead_ : measureHead_);
    } else {
      e.GetValues(line_);
      height = e.PrintElements(line_);
    }
  }

 private:
  double from_ = 0, thru_ = 0;
  PrintElementList measureHead_, tagHead_, line_;
};

}  // namespace

std::unique_ptr<IReport> MakeRptEChalk() { return std::make_unique<RptEChalk>(); }

}  // namespace tw::rpt
