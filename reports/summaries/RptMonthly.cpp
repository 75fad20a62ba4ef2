// RptMonthly: one calendar month's figures, one column per agency at fixed places across
// the page under row labels down its left side. Agencies beyond the fifth continue on a
// further page that repeats the header and the labels.
#include <string>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Money.h"
#include "reports/engine/ReportHelpers.h"
#include "reports/summaries/SummaryReports.h"

namespace tw::rpt {

namespace {

// Columns end at 4 to 8 inches; a sixth would pass the right margin.
constexpr int16_t kColumnsPerPage = 5;

class RptMonthly : public SummaryReport {
 public:
  RptMonthly() : SummaryReport("TW07", {"ThruDate"}) {
    const double today = Clock::Today();
    parms_->AddParm("THRUDATE", "Month Ending", 7, 0, 0,
                    Variant(FormatShortDate(Variant::Date(today - SplitDate(today).day))), true);
  }

 protected:
  std::string MakeTitle() override { return "Monthly Report"; }

  bool ReadParms() override {
    const double t = DateParm("THRUDATE");
    DateParts start = SplitDate(t);
    start.day = 1;
    monthStart_ = JoinDate(start);
    DateParts next = start;
    next.month += 1;
    if (next.month > 12) {
      next.month = 1;
      next.year += 1;
    }
    monthEnd_ = JoinDate(next) - 1;
    subTitle_ = "For month ending: " + FormatShortDate(Variant::Date(monthEnd_));
    return true;
  }

  std::string Sql() override {
    const std::string in = " Between" + SqlShortDate(Variant::Date(monthStart_)) + "and" +
                           SqlShortDate(Variant::Date(monthEnd_));
    const auto count = [&](const std::string& column, const std::string& more, const char* as) {
      return "(SELECT Count(*) FROM Citation WHERE Citation." + column + in + more + " and agencyid = a.uniqueid) as " +
             as + ", ";
    };
    const auto fines = [&](int type, const char* as) {
      return "(SELECT Sum(TransAmt)*(-0.0001) From Detail, Citation WHERE TransDate" + in + " and TransType in (" +
             std::to_string(type) + ") and CitationUnique = Citation.UniqueID and agencyid = a.uniqueid) as " + as + ", ";
    };
    return "select ElementText as AgencyName, ElementID as AgencyID, " +
           count("CitDate", " and Citation.Voided=0", "CPIsWritten") +
           count("PaidDate", " and Status=15 and reminderdate <= '1900-01-01'", "CPIsFullyPaid1") +
           count("PaidDate", " and Status=15 and reminderdate is null", "CPIsFullyPaid2") +
           count("VoidDate", " and Status=16", "CPIsVoided") + count("ReminderDate", "", "NICsCreated") +
           count("PaidDate", " and Status=15 and reminderdate > '1900-01-01'", "NICsPaid") +
           count("CrcDate", "", "CRCsSubmitted") + count("TrialRequestDate", "", "TrialsRequested") +
           fines(12, "FinesReceived") + fines(14, "FinesReceivedVoided") +
           "(SELECT Sum(TransAmt)*(-0.0001) From Detail WHERE TransDate" + in +
           " and TransType in (15)) as MiscReceipts, 1 as xdummy from config a where configid = 600 order by elementid";
  }

  void Initialize(RptEngine& e) override {
    const float x = e.MarginLeft + 0.5f;
    const char* labels[] = {"1.  #of Tickets(CPI's written)", "2.  #of Tickets(CPI's Fully Paid)",
                            "3.  #of Tickets(CPI's voided)",  "4.  #of NIC's created",
                            "5.  #of NIC's paid",             "6.  #of CRC's submitted",
                            "7.  #of Trials requested",       "8.  Fines Received",
                            "9.  Misc Receipts"};
    labels_ = {RptEngine::MakeElement(x, 1.5f, "Total of Fines Collected for", 0, psBold)};
    for (int i = 0; i < 9; ++i)
      labels_.push_back(RptEngine::MakeElement(x, 2.0f + 0.5f * i, labels[i], 0, i == 0 ? psNormal : psCurrent));
    const char* sources[] = {"CPIsWritten", "", "CPIsVoided", "NICsCreated", "NICsPaid", "CRCsSubmitted",
                             "TrialsRequested", "", "MiscReceipts"};
    values_.clear();
    for (int i = 0; i < 9; ++i) values_.push_back(RptEngine::MakeElement(0, 2.0f + 0.5f * i, "", 1, psCurrent, sources[i]));
    values_.push_back(RptEngine::MakeElement(0, 1.5f, "", 1, psBold, "AgencyName", 0, 0.75f));
  }

  void PageHeader(RptEngine& e, float&) override {
    column_ = 0;
    e.PrintElements(pageHeader_);
    e.PrintElements(labels_, true);
  }

  void Section(RptEngine& e, ePrintEvents id, int16_t, float&) override {
    if (id != peDetail) return;
    // A sixth agency starts a further page: header and labels again, columns from the first.
    if (column_ == kColumnsPerPage) e.NewPage(0);
    ++column_;
    e.GetValues(values_);
    const auto number = [&](const char* column) {
      const Variant v = e.GetValues(column);
      return v.isNull() || v.isEmpty() || v.toText().empty() ? 0 : v.toLong();
    };
    values_[1].Value = Variant(number("CPIsFullyPaid2") + number("CPIsFullyPaid1"));
    values_[7].Value = Variant(
        money::Format(TenThousandths(e.GetValues("FinesReceivedVoided")) + TenThousandths(e.GetValues("FinesReceived"))));
    const Variant misc = e.GetValues("MiscReceipts");
    const bool noReceipts = misc.isNull() || misc.isEmpty() || (misc.isString() && misc.toText().empty());
    values_[8].Value = column_ > 1 || noReceipts ? Variant("") : Variant(money::Format(TenThousandths(misc)));
    for (tPrintElement& v : values_) v.x = column_ + 3.0f;
    e.PrintElements(values_, true);
  }

 private:
  double monthStart_ = 0, monthEnd_ = 0;
  int16_t column_ = 0;
  PrintElementList labels_, values_;
};

}  // namespace

std::unique_ptr<IReport> MakeRptMonthly() { return std::make_unique<RptMonthly>(); }

}  // namespace tw::rpt
