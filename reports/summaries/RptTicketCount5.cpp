// RptTicketCount5: for one location and a range of citation dates, the citations and their
// set fines per citation status, with a total for the period.
#include <string>

#include "broker/Broker.h"
#include "common/Error.h"
#include "common/Requests.h"
#include "platform/ado/Recordset.h"
#include "reports/engine/ReportHelpers.h"
#include "reports/summaries/SummaryReports.h"

namespace tw::rpt {

namespace {

// Passed as the first request argument to the broker when the location pick list is built.
constexpr int32_t kLocations = 2000;

class RptTicketCount5 : public SummaryReport {
 public:
  // There are no parameters until InitParms builds them, which needs the broker that Init stores
  // first; before Init, GetParms answers null.
  RptTicketCount5() : SummaryReport("TW19", {"LOCATION", "FROMDATE", "THRUDATE"}) { parms_.reset(); }

 protected:
  std::string MakeTitle() override { return GetVernacular(3) + " counts and revenue by Location/Date"; }

  // The pick list of live locations: "UniqueID:text" items joined by ";", the text's own
  // ":" and ";" made blanks so that the list still reads.
  void InitParms() override {
    const std::shared_ptr<Broker>& broker = ReportBroker();
    // Raised when Init stored no broker.
    if (!broker) throw Error(91, "Object variable or With block variable not set", "TarnwickRpt");
    auto rows = broker->Request(bkrConfig_ConfigID, {Variant(kLocations), Variant("")}).as<ado::Recordset>();
    // The same error is raised when the request yields no recordset.
    if (!rows) throw Error(91, "Object variable or With block variable not set", "TarnwickRpt");
    std::string picks;
    for (; !rows->Eof(); rows->MoveNext()) {
      // A Null text gives an empty item text rather than failing.
      std::string text = rows->Fields("ElementText").Value().isNull() ? std::string()
                                                                       : rows->Fields("ElementText").Value().toText();
      for (char& c : text)
        if (c == ':' || c == ';') c = ' ';
      if (!picks.empty()) picks += ";";
      // For example, UniqueID 7 with the text "Main St; North" gives "7:Main St  North", and the
      // next item follows after ";".
      picks += std::to_string(rows->Fields("UniqueID").Value().toLong()) + ":" + text;
    }
    parms_ = std::make_shared<clsParameters>();
    // The picks become the parameter's possible values; its default is empty text and it is
    // required.
    parms_->AddParm("LOCATION", "Location", 8, 0, 0, Variant(""), true, Variant(picks));
    AddMonthRangeParms();
  }

  bool ReadParms() override {
    from_ = DateParm("FROMDATE");
    thru_ = DateParm("THRUDATE");
    // A whole number, so nothing but digits reaches the query.
    location_ = parms_->Parm(Variant("LOCATION"))->Value.toLong();
    subTitle_ = "For  date range: " + FormatShortDate(Variant::Date(from_)) + " - " +
                FormatShortDate(Variant::Date(thru_));
    return true;
  }

  // The revenue is the citations' own set fines.
  std::string Sql() override {
    // One row per status of the chosen location; the stored set fines are scaled by 0.0001 in the
    // query, and TenThousandths scales them back when they are read.
    return "select l.elementtext AS Location, (select elementtext from config where configid = 801 and elementid = "
           "Status) AS StatusDescr, count(*) IssueCount, sum(c.SetFineAmt * 0.0001) RevenueAmt from citation c "
           "join ordinance o on c.ordinanceid = o.uniqueid join config l on c.locationid = l.uniqueid "
           "where citdate between" + SqlShortDate(Variant::Date(from_)) + "and" + SqlShortDate(Variant::Date(thru_)) +
           " and locationid = " + std::to_string(location_) + " group by l.elementtext, status order by status";
  }

  // The group breaks on the location text; because the query is filtered to one location, the
  // header prints once.
  void CreateGroups(RptEngine& e) override { e.CreateGroup(1, true, {"Location"}); }

  void Initialize(RptEngine&) override {
    const float lh = lineHeight_;
    headings_ = {RptEngine::MakeElement(1.0f, lh, "Status", 0, psBold), RptEngine::MakeElement(4.0f, lh, "Count", 1, psBold),
                 RptEngine::MakeElement(6.0f, lh, "Revenue", 1, psBold)};
    locationHeader_ = {RptEngine::MakeElement(0, lh, "", 0, psCurrent, "Location"),
                       RptEngine::MakeElement(1.0f, 2 * lh, "", 0, psCurrent)};
    detail_ = {RptEngine::MakeElement(1.0f, 0, "", 0, psCurrent, "StatusDescr"),
               RptEngine::MakeElement(4.0f, 0, "", 1, psCurrent, "IssueCount"),
               RptEngine::MakeElement(6.0f, 0, "", 1, psCurrent, "#RevenueAmt", 0, 0, "Currency")};
    total_ = {RptEngine::MakeElement(1.0f, lh, "Total for reporting period", 0, psOverscore),
              RptEngine::MakeElement(4.0f, lh, "", 1, psOverscore, "#IssueCount"),
              RptEngine::MakeElement(6.0f, lh, "", 1, psOverscore, "#RevenueAmt", 0, 0, "Currency")};
    // Reset per run, since Initialize runs on every Begin's peInitialize.
    countTotal_ = 0;
    revenueTotal_ = 0;
  }

  void Section(RptEngine& e, ePrintEvents id, int16_t, float& height) override {
    switch (id) {
      case peGroupHeader:
        e.GetValues(locationHeader_);
        height = e.PrintElements(locationHeader_);
        break;
      case peDetail: {
        e.GetValues(detail_);
        // Rounded to whole ten-thousandths once, as read; a Null sum prints empty.
        const Variant amount = e.GetValues("RevenueAmt");
        // For example, a sum of 12.34567 gives 123457 ten-thousandths.
        const int64_t revenue = TenThousandths(amount);
        e.SetValue(detail_, "#RevenueAmt", IsNoValue(amount) ? Variant("") : Variant::Currency(revenue));
        height = e.PrintElements(detail_);
        countTotal_ += e.GetValues("IssueCount").toLong();
        // The total adds the same rounded amounts the lines print, so the footer equals the sum of
        // the printed revenues.
        revenueTotal_ += revenue;
        break;
      }
      case peReportFooter:
        e.SetValue(total_, "#IssueCount", Variant(countTotal_));
        // Printed as a currency even when every line was empty, in which case it shows zero.
        e.SetValue(total_, "#RevenueAmt", Variant::Currency(revenueTotal_));
        height = e.PrintElements(total_);
        break;
      default:
        break;
    }
  }

 private:
  double from_ = 0, thru_ = 0;
  int32_t location_ = 0;
  int32_t countTotal_ = 0;
  int64_t revenueTotal_ = 0;
  PrintElementList locationHeader_, detail_, total_;
};

}  // namespace

std::unique_ptr<IReport> MakeRptTicketCount5() { return std::make_unique<RptTicketCount5>(); }

}  // namespace tw::rpt
