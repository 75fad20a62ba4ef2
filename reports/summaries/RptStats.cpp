// RptStats: the citations of a range of citation dates counted by location, officer or
// ordinance, one line per breakdown text in the order of the texts.
#include <string>

#include "reports/engine/DllRegistration.h"
#include "common/MessageBox.h"
#include "reports/engine/ReportHelpers.h"
#include "reports/summaries/SummaryReports.h"

namespace tw::rpt {

namespace {

class RptStats : public SummaryReport {
 public:
  RptStats() : SummaryReport("TW10", {"FromDate", "ThruDate"}) {
    // The base's parameters are dropped; InitParms builds this report's own set.
    parms_.reset();
    moveTwice_ = true;  // the first band starts two header heights below the top margin
  }

 protected:
  std::string MakeTitle() override { return "Statistics"; }

  void InitParms() override {
    parms_ = std::make_shared<clsParameters>();
    AddTodayParm("FROMDATE", "Deposit Date(From)");
    AddTodayParm("THRUDATE", "Deposit Date(Thru)");
    // The choice text pairs each key with its label, separated by semicolons; with no default, an
    // unset choice reaches ReadParms as null.
    parms_->AddParm("BREAKBY", "Breakdown By", 8, 0, 0, Variant(), true,
                    Variant("L:Location;F:" + GetVernacular(4) + ";D:" + GetVernacular(14)));
  }

  bool ReadParms() override {
    from_ = DateParm("FROMDATE");
    thru_ = DateParm("THRUDATE");
    const std::shared_ptr<clsParameter> breakBy = parms_->Parm(Variant("BREAKBY"));
    // A missing or null parameter gives an empty key, which falls through to the message below.
    const std::string key = breakBy && !breakBy->Value.isNull() ? breakBy->Value.toText() : std::string();
    // Only the three keys have a breakdown; the text of the parameter never reaches SQL.
    if (key == "L") {
      expression_ = "cl.elementtext";
      heading_ = "Location";
    } else if (key == "F") {
      expression_ = NoCase("LName || ' ' || FName || ' (' || Badge || ')'");
      heading_ = GetVernacular(4);
    } else if (key == "D") {
      expression_ = "ordinanceprint";
      heading_ = GetVernacular(14);
    } else {
      const std::string message = "The breakdown \"" + key + "\" is not one of L (Location), F (" +
                                  GetVernacular(4) + ") or D (" + GetVernacular(14) + ").";
      MsgBox(message, vbExclamation, kReportLibrary);
      // The caller gets false after the message, and expression_ and heading_ are left as they
      // were.
      return false;
    }
    // Location has fixed wording; \r\n puts the date range on a second line of the subtitle.
    subTitle_ = (key == "L" ? std::string("Analysis by Location") : "Analysis by " + heading_) + "\r\nBetween " +
                FormatShortDate(Variant::Date(from_)) + " and " + FormatShortDate(Variant::Date(thru_));
    return true;
  }

  std::string Sql() override {
    // The same expression is selected and grouped, so each breakdown text gets one count. The
    // inner joins leave out any citation without a matching ordinance, location or officer.
    return "select count(*) occurs, " + expression_ +
           " As breakby from Citation c join Ordinance o on c.ordinanceid = o.uniqueid "
           "join Config cl on c.locationid = cl.uniqueid join Officer co on c.officerid = co.uniqueid "
           "where citdate between" + SqlShortDate(Variant::Date(from_)) + "and" + SqlShortDate(Variant::Date(thru_)) +
           " group by " + expression_ + " order by breakby nulls first";
  }

  void Initialize(RptEngine& e) override {
    // The heading comes from ReadParms, so this has to run after it to show the chosen breakdown.
    reportHeader_ = {RptEngine::MakeLine(0, 0, e.PrintWidth(), 0),
                     RptEngine::MakeElement(2.0f, lineHeight_, "Count", 1, psBold),
                     RptEngine::MakeElement(2.1f, lineHeight_, heading_, 0, psBold),
                     RptEngine::MakeElement(7.0f, 2 * lineHeight_, "")};
    detail_ = {RptEngine::MakeElement(2.0f, 0, "", 1, psCurrent, "Occurs"),
               RptEngine::MakeElement(2.1f, 0, "", 0, psNormal, "BreakBy")};
  }

  void Section(RptEngine& e, ePrintEvents id, int16_t, float& height) override {
    if (id == peReportHeader) {
      height = e.PrintElements(reportHeader_);
    } else if (id == peDetail) {
      e.GetValues(detail_);
      height = e.PrintElements(detail_);
    }
  }

 private:
  double from_ = 0, thru_ = 0;
  std::string expression_, heading_;
  PrintElementList reportHeader_, detail_;
};

}  // namespace

std::unique_ptr<IReport> MakeRptStats() { return std::make_unique<RptStats>(); }

}  // namespace tw::rpt
