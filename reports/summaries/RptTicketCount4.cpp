// RptTicketCount4: citations per date and ordinance over a range of citation dates, with a
// total per date and for the period, then on a page of its own the period's count per
// ordinance in the order of the ordinance numbers' characters.
#include <algorithm>
#include <string>
#include <vector>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "reports/engine/ReportHelpers.h"
#include "reports/summaries/SummaryReports.h"

namespace tw::rpt {

namespace {

// One line of the ordinance summary: the number as text (empty for a Null number), the name from
// the first row that carried that number, and the citations summed over every date of the period.
struct tOrdinanceTotal {
  std::string OrdinanceNo;
  std::string OrdinanceName;
  int32_t Count = 0;
};

class RptTicketCount4 : public SummaryReport {
 public:
  // The month range parameters give FROMDATE and THRUDATE their defaults; ReadParms reads both
  // back as dates.
  RptTicketCount4() : SummaryReport("TW18", {"ThruDate"}) { AddMonthRangeParms(); }

 protected:
  std::string MakeTitle() override { return GetVernacular(3) + " counts by Date/" + GetVernacular(14); }

  bool ReadParms() override {
    from_ = DateParm("FROMDATE");
    thru_ = DateParm("THRUDATE");
    subTitle_ = "For date range: " + FormatShortDate(Variant::Date(from_)) + " - " + FormatShortDate(Variant::Date(thru_));
    return true;
  }

  std::string Sql() override {
    return "select citdate, ordinanceno, max(o.Descr) OrdinanceName, count(*) IssueCount "
           "from citation c join ordinance o on c.ordinanceid = o.uniqueid where citdate between" +
           SqlShortDate(Variant::Date(from_)) + "and" + SqlShortDate(Variant::Date(thru_)) +
           " group by citdate, ordinanceno order by citdate, ordinanceno nulls first";
  }

  // A level-1 group that breaks on citdate; the query orders by citdate first, so each date's rows
  // arrive together and the group header and footer bracket them.
  void CreateGroups(RptEngine& e) override { e.CreateGroup(1, false, {"citdate"}); }

  void Initialize(RptEngine&) override {
    const float lh = lineHeight_;
    headings_ = {RptEngine::MakeElement(0, lh, "Date", 0, psBold), RptEngine::MakeElement(1.5f, lh, "Ordinance", 0, psBold),
                 RptEngine::MakeElement(2.5f, lh, "Description", 0, psBold),
                 RptEngine::MakeElement(6.0f, lh, "Count", 1, psBold)};
    detail_ = {RptEngine::MakeElement(0.5f, 0, "", 0, psCurrent, "CitDate", 0, 0, "Short Date"),
               RptEngine::MakeElement(1.5f, 0, "", 0, psCurrent, "Ordinanceno"),
               RptEngine::MakeElement(2.5f, 0, "", 0, psCurrent, "Ordinancename"),
               RptEngine::MakeElement(6.0f, 0, "", 1, psCurrent, "IssueCount")};
    dateFooter_ = {RptEngine::MakeElement(0.5f, 0, "", 0, psOverscore, "CitDate", 0, 0, "Short Date"),
                   RptEngine::MakeElement(2.5f, 0, "Total", 0, psOverscore),
                   RptEngine::MakeElement(6.0f, 0, "", 1, psOverscore, "#IssueCount")};
    periodFooter_ = {RptEngine::MakeElement(2.5f, 0, "Total for reporting period", 0, psOverscore),
                     RptEngine::MakeElement(6.0f, 0, "", 1, psOverscore, "#IssueCount")};
    // Cleared here because peInitialize comes once per Begin, so a second run starts from empty
    // totals instead of adding to the first.
    totals_.clear();
    periodTotal_ = 0;
  }

  void Section(RptEngine& e, ePrintEvents id, int16_t, float& height) override {
    switch (id) {
      case peGroupHeader:
        height = lineHeight_;
        // The header prints nothing but takes a line's height, and it starts the running total
        // that this date's group footer prints.
        dateTotal_ = 0;
        break;
      case peDetail: {
        e.GetValues(detail_);
        height = e.PrintElements(detail_);
        const int32_t count = e.GetValues("IssueCount").toLong();
        dateTotal_ += count;
        // A Null ordinance number becomes empty text, so it shares one summary line with any
        // ordinance whose number is empty.
        const Variant number = e.GetValues("ordinanceno");
        const std::string no = number.isNull() ? std::string() : number.toText();
        // A linear search keeps totals_ in first-seen order with one entry per number; the sort at
        // the report footer orders it later.
        auto it = std::find_if(totals_.begin(), totals_.end(), [&](const auto& t) { return t.OrdinanceNo == no; });
        if (it != totals_.end()) {
          it->Count += count;
        } else {
          const Variant name = e.GetValues("OrdinanceName");
          totals_.push_back({no, name.isNull() ? std::string() : name.toText(), count});
        }
        periodTotal_ += count;
        break;
      }
      case peGroupFooter:
        e.GetValues(dateFooter_);
        // The footer's count is the sum built from this date's detail rows, set in rather than
        // read from the current row.
        e.SetValue(dateFooter_, "#IssueCount", Variant(dateTotal_));
        height = e.PrintElements(dateFooter_);
        break;
      case peReportFooter:
        e.SetValue(periodFooter_, "#IssueCount", Variant(periodTotal_));
        height = e.PrintElements(periodFooter_);
        // The per-ordinance summary starts on a page of its own after the period total.
        e.NewPage(0);
        BubbleSort();
        for (const tOrdinanceTotal& t : totals_) {
          // The date column is blanked because each summary line covers the whole period.
          detail_[0].Value = Variant("");
          e.SetValue(detail_, "OrdinanceNo", Variant(t.OrdinanceNo));
          e.SetValue(detail_, "OrdinanceName", Variant(t.OrdinanceName));
          e.SetValue(detail_, "IssueCount", Variant(t.Count));
          height = e.PrintElements(detail_);
          // Moves the position past each line now, since the engine moves by the section height
          // only once, when the event returns.
          e.AddSectionHeight(Variant(height));
        }
        // The last line's height stays the section's, and the engine adds it once more.
        break;
      default:
        break;
    }
  }

 private:
  // Ascending by character code: 10 before 10A before 10a before 9; equal numbers stay.
  void BubbleSort() {
    const size_t n = totals_.size();
    // Each pass carries the largest remaining number to index j; with n of 0 or 1 the body never
    // runs, and the strict comparison never swaps equal numbers.
    for (size_t j = n; j-- > 1;)
      for (size_t i = 0; i < j; ++i)
        if (totals_[i + 1].OrdinanceNo < totals_[i].OrdinanceNo) std::swap(totals_[i], totals_[i + 1]);
  }

  double from_ = 0, thru_ = 0;
  int32_t dateTotal_ = 0, periodTotal_ = 0;
  std::vector<tOrdinanceTotal> totals_;
  PrintElementList detail_, dateFooter_, periodFooter_;
};

}  // namespace

std::unique_ptr<IReport> MakeRptTicketCount4() { return std::make_unique<RptTicketCount4>(); }

}  // namespace tw::rpt
