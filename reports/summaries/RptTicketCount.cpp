// RptTicketCount1, 2 and 3: citations counted per calendar month, one line per month; the
// second per officer and month within a range of citation dates. One class, three settings.
#include <string>

#include "broker/Dialect.h"
#include "broker/LibraryState.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "reports/engine/ReportHelpers.h"
#include "reports/summaries/SummaryReports.h"

namespace tw::rpt {

namespace {

enum class Kind { All, ByOfficer, Ordinances };

class RptTicketCount : public SummaryReport {
 public:
  // The report code passes straight to the base; kind_ picks the title, the parameters and the
  // query.
  RptTicketCount(Kind kind, const char* code) : SummaryReport(code, {"ThruDate"}), kind_(kind) {}

 protected:
  std::string MakeTitle() override {
    // Only Ordinances has its own title; All and ByOfficer share the other one.
    if (kind_ == Kind::Ordinances) return "All " + GetVernacular(14) + " Totals by Month";
    return GetVernacular(3) + " by " + GetVernacular(4);
  }

  void InitParms() override {
    // Only ByOfficer swaps in a month range; the other kinds keep the base's parameters.
    if (kind_ != Kind::ByOfficer) return;
    parms_ = std::make_shared<clsParameters>();
    AddMonthRangeParms();
  }

  bool ReadParms() override {
    subTitle_.clear();
    // The other kinds have no date range and count every citation.
    if (kind_ != Kind::ByOfficer) return true;
    from_ = DateParm("FROMDATE");
    thru_ = DateParm("THRUDATE");
    return true;
  }

  std::string Sql() override {
    const Dialect& dialect = SharedDialect();
    const std::string year = dialect.DatePart("year", "CitDate");
    const std::string month = dialect.DatePart("month", "CitDate");
    const std::string label = MonthLabel("CitDate");
    // Citations without a date come first, then the months as the calendar has them.
    const std::string calendar = year + " nulls first, " + month + " nulls first";
    if (kind_ != Kind::ByOfficer) {
      // Year and month are grouped along with the label because the ORDER BY uses them.
      return "select count(*) as Count, " + label + " as MMYYYY from citation group by " + label + ", " + year +
             ", " + month + " order by " + calendar;
    }
    // OfficerID is grouped and sorted last, so two officers with the same name stay on separate
    // lines.
    return "select count(*) as Count, OfficerID, " +
           NoCase("select LName || ', ' || FName from officer where officer.UniqueID = citation.OfficerID") +
           " as OfficerName, " + label + " as MMYYYY from citation where citdate between" +
           SqlShortDate(Variant::Date(from_)) + "and" + SqlShortDate(Variant::Date(thru_)) + " group by OfficerID, " +
           label + ", " + year + ", " + month + " order by OfficerName nulls first, " + calendar + ", OfficerID";
  }

  void Initialize(RptEngine&) override {
    const bool byOfficer = kind_ == Kind::ByOfficer;
    const float count = byOfficer ? 2.0f : 3.0f;
    const float month = byOfficer ? 5.0f : 3.5f;
    // These elements are added to the base's pageHeader_, not put in its place.
    pageHeader_.push_back(RptEngine::MakeElement(count, 0.5f, "Count", 1));
    if (byOfficer) pageHeader_.push_back(RptEngine::MakeElement(2.5f, 0.5f, GetVernacular(4), 0));
    pageHeader_.push_back(RptEngine::MakeElement(month, 0.5f, "Month", 0));
    // The empty element half a line lower comes after the headings.
    pageHeader_.push_back(RptEngine::MakeElement(0, 0.5f + lineHeight_ / 2, ""));
    detail_ = {RptEngine::MakeElement(count, 0, "", 1, psBold, "Count")};
    if (byOfficer) detail_.push_back(RptEngine::MakeElement(2.5f, 0, "", 0, psBold, "OfficerName"));
    detail_.push_back(RptEngine::MakeElement(month, 0, "", 0, psCurrent, "MMYYYY"));
  }

  void Section(RptEngine& e, ePrintEvents id, int16_t, float& height) override {
    if (id != peDetail) return;
    e.GetValues(detail_);
    height = e.PrintElements(detail_);
  }

 private:
  Kind kind_;
  double from_ = 0, thru_ = 0;
  PrintElementList detail_;
};

}  // namespace

// Each factory builds the one class with its own kind and report code.
std::unique_ptr<IReport> MakeRptTicketCount1() { return std::make_unique<RptTicketCount>(Kind::All, "TW14"); }
std::unique_ptr<IReport> MakeRptTicketCount2() { return std::make_unique<RptTicketCount>(Kind::ByOfficer, "TW15"); }
std::unique_ptr<IReport> MakeRptTicketCount3() { return std::make_unique<RptTicketCount>(Kind::Ordinances, "TW16"); }

}  // namespace tw::rpt
