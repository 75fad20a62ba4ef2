// RptMTO: what became of the citations written in the twelve months ending on a date, as
// the report runs: one column of seven counts for all agencies together.
#include <string>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "reports/engine/ReportHelpers.h"
#include "reports/summaries/SummaryReports.h"

namespace tw::rpt {

namespace {

class RptMTO : public SummaryReport {
 public:
  RptMTO() : SummaryReport("TW10", {"ThruDate"}) {
    // 31 March closing the latest April-to-March year ended before this month.
    const DateParts today = SplitDate(Clock::Today());
    // For example, today in February 2024 gives 31 March 2023, and today in June 2024 gives 31
    // March 2024.
    const int year = today.month < 4 ? today.year - 1 : today.year;
    AddYearEndingParm(DateSerial(year, 3, 31));
  }

 protected:
  std::string MakeTitle() override { return "Yearly MTO Report"; }

  bool ReadParms() override {
    // Turns the year-ending parameter into the start and end dates of its twelve months.
    ReadYearEnding(yearStart_, yearEnd_);
    return true;
  }

  std::string Sql() override {
    // in opens a subquery over the year's citation dates; each use adds its own condition and
    // closes with ") as" and a column name. A date at or before 1900-01-01 counts as no date. The
    // select reads from version, so the report has one row for each row of that table.
    const std::string in = "(SELECT Count(*) FROM Citation WHERE Citation.CitDate Between" +
                           SqlShortDate(Variant::Date(yearStart_)) + "and" + SqlShortDate(Variant::Date(yearEnd_));
    return "select " + in + " and Citation.Voided=0) as CPIsWritten, " + in +
           " and Status=15 and (reminderdate is null or reminderdate <= '1900-01-01')) as CPIsFullyPaid, " + in +
           " and Status=16) as CPIsVoided, " + in + " and ReminderDate > '1900-01-01') as NICsCreated, " + in +
           " and Status=15 and reminderdate > '1900-01-01') as NICsPaid, " + in +
           " and CrcDate > '1900-01-01') as CRCsSubmitted, " + in +
           " and TrialRequestDate > '1900-01-01') as TrialsRequested, 1 as xdummy from version";
  }

  void Initialize(RptEngine& e) override {
    const float x = e.MarginLeft + 0.5f;
    const char* labels[] = {"1.  #of Tickets(CPI's written)", "2.  #of Tickets(CPI's Fully Paid)",
                            "3.  #of Tickets(CPI's voided)",  "4.  #of NIC's created",
                            "5.  #of NIC's paid",             "6.  #of CRC's submitted",
                            "7.  #of Trials requested"};
    const char* sources[] = {"CPIsWritten", "CPIsFullyPaid", "CPIsVoided", "NICsCreated",
                             "NICsPaid",    "CRCsSubmitted", "TrialsRequested"};
    labels_ = {RptEngine::MakeElement(x, 1.5f, "Item Detail", 0, psBold)};
    values_.clear();
    // Seven rows half an inch apart from y 2.0. The labels stay at the left margin, and their
    // values are placed across in Section.
    for (int i = 0; i < 7; ++i) {
      labels_.push_back(RptEngine::MakeElement(x, 2.0f + 0.5f * i, labels[i], 0, i == 0 ? psNormal : psCurrent));
      values_.push_back(RptEngine::MakeElement(0, 2.0f + 0.5f * i, "", 1, psCurrent, sources[i]));
    }
  }

  void PageHeader(RptEngine& e, float&) override {
    // The column count starts again on each page, so the first row on every page goes at x 4.
    rowCount_ = 0;
    e.PrintElements(pageHeader_);
    e.PrintElements(labels_, true);
  }

  void Section(RptEngine& e, ePrintEvents id, int16_t, float&) override {
    if (id != peDetail) return;
    ++rowCount_;
    e.GetValues(values_);
    // Row 1 prints at x 4.0, row 2 at 5.0, and so on.
    for (tPrintElement& v : values_) v.x = rowCount_ + 3.0f;
    e.PrintElements(values_, true);
  }

 private:
  double yearStart_ = 0, yearEnd_ = 0;
  int16_t rowCount_ = 0;
  PrintElementList labels_, values_;
};

}  // namespace

std::unique_ptr<IReport> MakeRptMTO() { return std::make_unique<RptMTO>(); }

}  // namespace tw::rpt
