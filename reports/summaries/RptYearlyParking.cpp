// RptYearlyParking: the twelve months ending on a chosen date, one column per agency at
// fixed places, and below them the period's fine money of all agencies collected directly
// and from court (PA cheques).
#include <string>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Money.h"
#include "reports/engine/ReportHelpers.h"
#include "reports/summaries/AgencyColumns.h"
#include "reports/summaries/SummaryReports.h"

namespace tw::rpt {

namespace {

// The tender type of court payments: fines paid with it count as collected from court, and all
// others as collected directly.
constexpr int kPACheck = 12;

class RptYearlyParking : public AgencyColumns {
 public:
  RptYearlyParking() : AgencyColumns("TW09", {"ThruDate"}) {
    // 31 December of the previous year.
    AddYearEndingParm(DateSerial(SplitDate(Clock::Today()).year - 1, 12, 31));
  }

 protected:
  std::string MakeTitle() override { return "Yearly Parking Report"; }

  // A year back from the date as entered, plus a day (a year back from 29 February lands
  // on 28 February).
  bool ReadParms() override {
    // For example, a year ending 3/31/2024 starts on 4/1/2023; for one ending 2/29/2024, the year
    // back is 2/28/2023 and the start is 3/1/2023.
    ReadYearEnding(yearStart_, yearEnd_);
    return true;
  }

  std::string Sql() override {
    // One date range clause shared by every column, each column applying it to its own date field.
    const std::string in = " Between" + SqlShortDate(Variant::Date(yearStart_)) + "and" +
                           SqlShortDate(Variant::Date(yearEnd_));
    const std::string pa = std::to_string(kPACheck);
    // Fully paid is counted as two columns, one for a Null reminder date and one for a reminder
    // date at or before 1900-01-01, and Section adds the two together.
    return AgencyRowsSql(CountColumn("CitDate", in, " and Citation.Voided=0", "CPIsWritten") +
                         CountColumn("PaidDate", in, " and Status=15 and reminderdate is null", "CPIsFullyPaid1") +
                         CountColumn("PaidDate", in, " and Status=15 and reminderdate <= '1900-01-01'", "CPIsFullyPaid2") +
                         CountColumn("VoidDate", in, " and Status=16", "CPIsVoided") +
                         FinesColumn(12, in, " and TenderType<>" + pa, "NonPAFinesReceived") +
                         FinesColumn(14, in, " and TenderType<>" + pa, "NonPAFinesReceivedVoided") +
                         FinesColumn(12, in, " and TenderType=" + pa, "PAFinesReceived") +
                         FinesColumn(14, in, " and TenderType=" + pa, "PAFinesReceivedVoided"));
  }

  void Initialize(RptEngine& e) override {
    // Reset per run, since these amounts accumulate over every agency row.
    direct_ = court_ = 0;
    MakeLabels(e, {"1.  #of Tickets(CPI's written)", "2.  #of Tickets(CPI's Fully Paid)", "3.  #of Tickets(CPI's voided)"});
    // Element 1 has no field because Section fills it with the sum of the two fully paid counts.
    values_ = {RptEngine::MakeElement(0, 2.0f, "", 1, psCurrent, "CPIsWritten"),
               RptEngine::MakeElement(0, 2.5f, "", 1, psCurrent),
               RptEngine::MakeElement(0, 3.0f, "", 1, psCurrent, "CPIsVoided"),
               RptEngine::MakeElement(0, 1.5f, "", 1, psBold, "AgencyName", 0, 1.0f)};
    // The revenue block is placed from the left margin, not from an agency column.
    const float x = e.MarginLeft + 0.5f, right = e.MarginLeft + 3.5f;
    revenue_ = {RptEngine::MakeElement(x, 3.5f, "Revenue", 0, psBold),
                RptEngine::MakeElement(x, 4.0f, "1.  Total Fine Money Collected Directly", 0, psNormal),
                RptEngine::MakeElement(right, 4.0f, "", 1, psCurrent),
                RptEngine::MakeElement(x, 4.5f, "2.  Total Fine Money Collected from Court", 0, psCurrent),
                RptEngine::MakeElement(right, 4.5f, "", 1, psCurrent)};
  }

  void Section(RptEngine& e, ePrintEvents id, int16_t, float&) override {
    if (id == peDetail) {
      const int16_t column = NextColumn(e);
      e.GetValues(values_);
      values_[1].Value = Variant(Number(e, "CPIsFullyPaid2") + Number(e, "CPIsFullyPaid1"));
      // Every element moves to the agency's column on each row while its y stays fixed, so the
      // rows sit side by side and the section height is left as passed.
      for (tPrintElement& v : values_) v.x = column + 3.0f;
      e.PrintElements(values_, true);
      // Received and voided amounts are added as rounded ten-thousandths, so a Null column adds
      // nothing.
      direct_ += TenThousandths(e.GetValues("NonPAFinesReceived")) + TenThousandths(e.GetValues("NonPAFinesReceivedVoided"));
      court_ += TenThousandths(e.GetValues("PAFinesReceived")) + TenThousandths(e.GetValues("PAFinesReceivedVoided"));
    } else if (id == peReportFooter) {
      // Once, on the last page, for all agencies.
      revenue_[2].Value = Variant(money::Format(direct_));
      revenue_[4].Value = Variant(money::Format(court_));
      e.PrintElements(revenue_, true);
    }
  }

 private:
  double yearStart_ = 0, yearEnd_ = 0;
  int64_t direct_ = 0, court_ = 0;
  PrintElementList revenue_;
};

}  // namespace

std::unique_ptr<IReport> MakeRptYearlyParking() { return std::make_unique<RptYearlyParking>(); }

}  // namespace tw::rpt
