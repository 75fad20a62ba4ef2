// RptQuarterly: the fine money received by PA cheque (from court) in one calendar quarter,
// one column per agency with an amount on each month's line and the agency's total. From
// the fifth agency on, columns continue on a further page that repeats the grid.
#include <string>

#include "broker/Dialect.h"
#include "broker/LibraryState.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Format.h"
#include "common/Money.h"
#include "reports/engine/ReportHelpers.h"
#include "reports/summaries/SummaryReports.h"

namespace tw::rpt {

namespace {

constexpr int16_t kColumnsPerPage = 4;  // columns end at 5 to 8 inches

// The first day of the month `months` after the month of `date`.
double MonthStart(double date, int months) {
  DateParts p = SplitDate(date);
  int index = p.year * 12 + (p.month - 1) + months;
  return DateSerial(index / 12, index % 12 + 1, 1);
}

class RptQuarterly : public SummaryReport {
 public:
  RptQuarterly() : SummaryReport("TW08", {"ThruDate"}) {
    // The last day of the latest quarter ended before this month began.
    const double back = MonthStart(Clock::Today(), -1);
    const double end = MonthStart(back, -(SplitDate(back).month % 3) + 1) - 1;
    parms_->AddParm("THRUDATE", "Quarter Ending", 7, 0, 0, Variant(FormatShortDate(Variant::Date(end))), true);
  }

 protected:
  std::string MakeTitle() override { return "Quarterly Report of Attorney General Checks"; }

  // Any date of a quarter selects the whole quarter.
  bool ReadParms() override {
    const double s = MonthStart(DateParm("THRUDATE"), 0);
    quarterStart_ = MonthStart(s, -((SplitDate(s).month - 1) % 3));
    quarterEnd_ = MonthStart(quarterStart_, 3) - 1;
    subTitle_ = "For quarter ending: " + FormatShortDate(Variant::Date(quarterEnd_));
    return true;
  }

  std::string Sql() override {
    const Dialect& dialect = SharedDialect();
    const std::string year = dialect.DatePart("year", "TransDate"), month = dialect.DatePart("month", "TransDate");
    return "select agencyid, (Select ElementText from config where configid = 600 and uniqueid = agencyid) as "
           "AgencyName, " + year + " as ReceivedYear, " + month + " as ReceivedMonth, min(TransDate) as ReceivedDate, "
           "sum(TransAmt)*(-0.0001) as FinesReceived From Detail, Citation WHERE TransDate between" +
           SqlShortDate(Variant::Date(quarterStart_)) + "and" + SqlShortDate(Variant::Date(quarterEnd_)) +
           " and TransType in (12, 14) and TenderType = 12 and CitationUnique = Citation.UniqueID group by agencyid, " +
           year + ", " + month + " order by agencyid nulls first, " + year + ", " + month;
  }

  void CreateGroups(RptEngine& e) override { e.CreateGroup(1, false, {"agencyid"}); }

  void Initialize(RptEngine& e) override {
    const float left = e.MarginLeft + 0.5f, month = e.MarginLeft + 2.5f;
    heads_ = {RptEngine::MakeElement(left, 2.0f, "Item Detail", 0, psBold),
              RptEngine::MakeElement(month, 2.0f, "Month", 0, psCurrent),
              RptEngine::MakeElement(left, 4.0f, "Total Amount of Fines received from Court", 0, psCurrent)};
    monthLine_ = {RptEngine::MakeElement(left, 0, "Total of fines collected for ", 0, psCurrent),
                  RptEngine::MakeElement(month, 0, "", 0, psCurrent)};
    detail_ = {RptEngine::MakeElement(0, 0, "", 1, psCurrent)};
    footer_ = {RptEngine::MakeElement(0, 2.0f, "", 1, psBold, "AgencyName", 0, 0.75f),
               RptEngine::MakeElement(0, 4.0f, "", 1, psCurrent)};
  }

  void PageHeader(RptEngine& e, float&) override {
    agencyCount_ = 0;
    e.PrintElements(pageHeader_);
    e.PrintElements(heads_, true);
    for (int i = 0; i < 3; ++i) {
      for (tPrintElement& m : monthLine_) m.Y = 2.5f + 0.5f * i;
      monthLine_[1].Value = Variant(Format(Variant::Date(MonthStart(quarterStart_, i)), "mmmm"));
      e.PrintElements(monthLine_, true);
    }
  }

  void Section(RptEngine& e, ePrintEvents id, int16_t, float&) override {
    switch (id) {
      case peGroupHeader:
        // A fifth agency starts a further page with the grid, in the first column.
        if (agencyCount_ == kColumnsPerPage) e.NewPage(0);
        ++agencyCount_;
        agencyTotal_ = 0;
        break;
      case peDetail: {
        const int k = (e.GetValues("ReceivedMonth").toLong() - 1) % 3;
        const int64_t amount = TenThousandths(e.GetValues("FinesReceived"));
        detail_[0].Value = Variant(money::Format(amount));
        detail_[0].x = agencyCount_ + 4.0f;
        detail_[0].Y = 2.5f + 0.5f * k;
        e.PrintElements(detail_, true);
        agencyTotal_ += amount;
        break;
      }
      case peGroupFooter:
        e.GetValues(footer_);
        for (tPrintElement& f : footer_) f.x = agencyCount_ + 4.0f;
        footer_[1].Value = Variant(money::Format(agencyTotal_));
        e.PrintElements(footer_, true);
        break;
      default:
        break;
    }
  }

 private:
  double quarterStart_ = 0, quarterEnd_ = 0;
  int16_t agencyCount_ = 0;
  int64_t agencyTotal_ = 0;
  PrintElementList heads_, monthLine_, detail_, footer_;
};

}  // namespace

std::unique_ptr<IReport> MakeRptQuarterly() { return std::make_unique<RptQuarterly>(); }

}  // namespace tw::rpt
