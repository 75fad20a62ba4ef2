// RptMonthly: one calendar month's figures, one column per agency at fixed places across
// the page under row labels down its left side. Agencies beyond the fifth continue on a
// further page that repeats the header and the labels.
#include <string>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Money.h"
#include "reports/engine/ReportHelpers.h"
#include "reports/summaries/AgencyColumns.h"
#include "reports/summaries/SummaryReports.h"

namespace tw::rpt {

namespace {

class RptMonthly : public AgencyColumns {
 public:
  RptMonthly() : AgencyColumns("TW07", {"ThruDate"}) {
    const double today = Clock::Today();
    // Subtracting the day of the month gives the last day of the previous month; for example, 15
    // May gives 30 April.
    parms_->AddParm("THRUDATE", "Month Ending", 7, 0, 0,
                    Variant(FormatShortDate(Variant::Date(today - SplitDate(today).day))), true);
  }

 protected:
  std::string MakeTitle() override { return "Monthly Report"; }

  // Any date of a month selects that whole month.
  bool ReadParms() override {
    // For example, 17 December 2023 gives a start of 1 December 2023, a next month of 1 January
    // 2024, and an end of 31 December 2023.
    DateParts start = SplitDate(DateParm("THRUDATE"));
    start.day = 1;
    monthStart_ = JoinDate(start);
    DateParts next = start;
    if (++next.month > 12) {
      next.month = 1;
      ++next.year;
    }
    monthEnd_ = JoinDate(next) - 1;
    subTitle_ = "For month ending: " + FormatShortDate(Variant::Date(monthEnd_));
    return true;
  }

  std::string Sql() override {
    const std::string in = " Between" + SqlShortDate(Variant::Date(monthStart_)) + "and" +
                           SqlShortDate(Variant::Date(monthEnd_));
    return AgencyRowsSql(
        CountColumn("CitDate", in, " and Citation.Voided=0", "CPIsWritten") +
        CountColumn("PaidDate", in, " and Status=15 and reminderdate <= '1900-01-01'", "CPIsFullyPaid1") +
        CountColumn("PaidDate", in, " and Status=15 and reminderdate is null", "CPIsFullyPaid2") +
        CountColumn("VoidDate", in, " and Status=16", "CPIsVoided") + CountColumn("ReminderDate", in, "", "NICsCreated") +
        CountColumn("PaidDate", in, " and Status=15 and reminderdate > '1900-01-01'", "NICsPaid") +
        CountColumn("CrcDate", in, "", "CRCsSubmitted") + CountColumn("TrialRequestDate", in, "", "TrialsRequested") +
        FinesColumn(12, in, "", "FinesReceived") + FinesColumn(14, in, "", "FinesReceivedVoided") +
        "(SELECT Sum(TransAmt)*(-0.0001) From Detail WHERE TransDate" + in + " and TransType in (15)) as MiscReceipts, ");
  }

  void Initialize(RptEngine& e) override {
    MakeLabels(e, {"1.  #of Tickets(CPI's written)", "2.  #of Tickets(CPI's Fully Paid)", "3.  #of Tickets(CPI's voided)",
                   "4.  #of NIC's created", "5.  #of NIC's paid", "6.  #of CRC's submitted", "7.  #of Trials requested",
                   "8.  Fines Received", "9.  Misc Receipts"});
    // Rows 2 and 8 (indexes 1 and 7) have no source because Section sets their values itself.
    const char* sources[] = {"CPIsWritten", "", "CPIsVoided", "NICsCreated", "NICsPaid", "CRCsSubmitted",
                             "TrialsRequested", "", "MiscReceipts"};
    values_.clear();
    for (int i = 0; i < 9; ++i) values_.push_back(RptEngine::MakeElement(0, 2.0f + 0.5f * i, "", 1, psCurrent, sources[i]));
    // Index 9 is the agency name, above the rows at y 1.5.
    values_.push_back(RptEngine::MakeElement(0, 1.5f, "", 1, psBold, "AgencyName", 0, 0.75f));
  }

  void Section(RptEngine& e, ePrintEvents id, int16_t, float&) override {
    if (id != peDetail) return;
    // The agency's place on the page sets x to column + 3.
    const int16_t column = NextColumn(e);
    e.GetValues(values_);
    values_[1].Value = Variant(Number(e, "CPIsFullyPaid2") + Number(e, "CPIsFullyPaid1"));
    values_[7].Value = Variant(
        money::Format(TenThousandths(e.GetValues("FinesReceivedVoided")) + TenThousandths(e.GetValues("FinesReceived"))));
    // The month's receipts, of all agencies together, stand in the first column of a page.
    const Variant misc = e.GetValues("MiscReceipts");
    const bool noReceipts = IsNoValue(misc);
    // Misc receipts print only in the first column, and as blank when the value is absent.
    values_[8].Value = column > 1 || noReceipts ? Variant("") : Variant(money::Format(TenThousandths(misc)));
    for (tPrintElement& v : values_) v.x = column + 3.0f;
    e.PrintElements(values_, true);
  }

 private:
  double monthStart_ = 0, monthEnd_ = 0;
};

}  // namespace

std::unique_ptr<IReport> MakeRptMonthly() { return std::make_unique<RptMonthly>(); }

}  // namespace tw::rpt
