// The boot and suspension reports.
#include "broker/Broker.h"
#include "broker/SqlLiterals.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "common/Error.h"
#include "common/Requests.h"
#include "reports/engine/ReportHelpers.h"
#include "reports/listings/Listings.h"

namespace tw::rpt {

namespace {
// Threshold falls back to this count when the configured plate count is empty, null, blank or
// zero.
constexpr int32_t kDefaultThreshold = 5;
// Point size of the tag printed above each group of citations.
constexpr int16_t kTagFontSize = 24;
// Joins the owner name and address pieces in Detail before CompactLines receives the whole text.
constexpr const char* kBreak = "\r\n";
// The state and plate type column: up to the ordinance's, less the gap between columns.
constexpr float kPlateTypeWidth = 0.4f;

// The closed statuses, which are neither counted nor listed.
std::string ClosedStatuses() {
  // The statuses become the body of an SQL `in (...)` list. Both the part 1 tag selection and
  // MakeSql use it, so a status added here drops a citation from the count and from the listing
  // alike.
  return std::to_string(eTicketCancelled) + "," + std::to_string(eTicketVoid) + "," +
         std::to_string(eTicketFullyPaid) + ", " + std::to_string(eTicketFullyPaidCRC);
}
}  // namespace

// The boot report uses reason ePRBoot and keeps tags that have a rescinded suspension.
RptBoot::RptBoot() : PlateListReport("TW12", "Boot Report", ePRBoot, false) {}

// The suspension report differs from the boot report only in its reason and in leaving out
// rescinded combinations in MakeSql.
RptSuspend::RptSuspend() : PlateListReport("TW13", "Suspend Report", ePRSuspend, true) {}

// fixedTitle_ names the report in the error thrown for an unknown part. reason_ selects both the
// plate rows and the configured threshold.
PlateListReport::PlateListReport(std::string code, std::string title, int32_t reason, bool leavesOutRescinded)
    : ListingReport(std::move(code), false, 8.7f, 5.0f),
      fixedTitle_(std::move(title)),
      reason_(reason),
      leavesOutRescinded_(leavesOutRescinded) {
  setUpBeforeParms_ = true;
  // The month the list is kept for ends on the last day of the month before today.
  const double today = Clock::Today();
  parms_ = std::make_shared<clsParameters>();
  // Today minus its own day of the month gives the last day of the month before. For example,
  // 2024-03-05 minus 5 days is 2024-02-29, which is the default of "2/29/2024" that the boot test
  // expects.
  parms_->AddParm("THRUDATE", "Month Ending", 7, 0, 0, Variant(FormatShortDate(Variant::Date(today - SplitDate(today).day))),
                  true);
}

// Asks the broker for the plate count configured for this reason. A configured 4 lowers the bar
// from the default of 5, while 0 or an unset value gives 5.
int32_t PlateListReport::Threshold(int32_t reason) {
  const Variant value =
      ReportBroker()->Request(bkrConfig_Get_Value, {Variant(int32_t{eCfgPlateCount}), Variant(reason)});
  // A string of blanks is treated as unset before toLong, which would otherwise turn it into 0 and
  // take the zero branch below.
  if (value.isEmpty() || value.isNull() || (value.isString() && TrimBlanks(value.str()).empty()))
    return kDefaultThreshold;
  const int32_t count = value.toLong();
  return count == 0 ? kDefaultThreshold : count;
}

void PlateListReport::ReadParms(const std::vector<Variant>& Parms) {
  // The first parameter picks the part. tags_ must be set here before MakeSql builds the listing
  // around it.
  const int32_t part = Parm(Parms, 0).toLong();
  // Emptied first, so a refused part leaves no tag query from an earlier run behind.
  tags_.clear();
  if (part == 1) {
    engineSubTitle_ = "Newly Eligible";
    // A tag qualifies when one state, tag and observed plate type reaches the threshold in open,
    // unarchived citations of book type 1, and that combination has no plate row for this reason.
    // Groups are counted apart: with a threshold of 5, three citations in CA and three in NV do
    // not qualify. Only the tag is returned, so the listing then shows every open citation of that
    // tag, whatever its state, type or book type.
    tags_ = "select tag from citation where tag > ' ' and tag <> 'NONE' and not status in (" + ClosedStatuses() +
            ") and archived = 0 and booktype =  1 and (select count(*) from plate where tag = citation.tag and "
            "stateid = citation.stateid and platetypeid = citation.platetypeidobserved and reasonid = " +
            std::to_string(reason_) +
            ") = 0 group by stateid, tag, PlateTypeIDObserved having count(*) >= " + SqlLong(Variant(Threshold(reason_)));
  } else if (part == 2) {
    engineSubTitle_ = "Current List";
    // Part 2 lists every tag that has a plate row for this reason, with no count and no state
    // match.
    tags_ = "select tag from Plate where ReasonID = " + std::to_string(reason_);
  } else {
    // Only the two parts select tags: any other would leave the query without a list.
    throw Error(err::InvalidProcedureCall,
                "The " + fixedTitle_ + " has no part " + std::to_string(part) +
                    ": its parts are 1 (Newly Eligible) and 2 (Current List)",
                "TarnwickRpt");
  }
}

std::string PlateListReport::MakeSql() {
  // Lists every open, unarchived citation whose tag comes from tags_, joined to its ordinance.
  // Each row gets the status text and the first ten characters of the observed plate type's config
  // text.
  std::string sql =
      "select *, o.OrdinancePrint, o.Section, o.SubSection, o.Synopsis, " +
      CitationConfigTexts(true) +
      "(select elementtext from config where configid = " +
      std::to_string(eCfgCitationStatus) +
      " and elementid = Status) AS StatusDescr, "
      "substr((select elementtext from config where configid = " +
      std::to_string(eCfgPlateType) +
      " and elementid = platetypeidobserved), 1, 10) PlateType "
      "FROM citation AS c INNER JOIN ordinance AS o ON c.OrdinanceID = o.UniqueID  where tag in ( " +
      tags_ + ") and not status in (" + ClosedStatuses() + ") and archived = 0 ";
  // Only the suspension report leaves out citations whose tag, state and observed type have a
  // rescinded-suspension plate row.
  if (leavesOutRescinded_)
    sql += "and (select count(*) from plate where tag = c.tag and stateid = c.stateid and platetypeid = "
           "c.platetypeidobserved and reasonid = " +
           std::to_string(ePRSuspendRescinded) + ") = 0 ";
  // Sorting by tag first keeps each tag's citations together for the single Tag group made in
  // CreateGroups.
  return sql + "order by tag, citdate, stateid";
}

void PlateListReport::CreateGroups(RptEngine& e) { e.CreateGroup(1, false, {"Tag"}); }

void PlateListReport::BuildElements(RptEngine& e) {
  const float width = e.PrintWidth();
  const float l = lineHeight_;
  // The tag heading rule spans the print width less the left margin. For example, the test's 7.0
  // inch rule is wider than the 6.5 inch rule of the column headings, which also subtracts the
  // right margin.
  tagHeading_ = {RptEngine::MakeLine(0, 0, width - e.MarginLeft, 0),
                 RptEngine::MakeElement(0, 0, "", 0, psCurrent, "Tag", kTagFontSize)};
  // The captions sit at the same x positions as the detail elements below them, each stacking two
  // or three field names.
  columns_ = {RptEngine::MakeLine(0, 0, width - e.MarginLeft - e.MarginRight, 0),
              RptEngine::MakeElement(0, 0, JoinLines({Variant("State"), Variant("Type")}), 0, psBold),
              RptEngine::MakeElement(0.5f, 0, JoinLines({Variant(" "), Variant("Ordinance")}), 0, psBold),
              RptEngine::MakeElement(2.0f, 0, JoinLines({Variant("Date"), Variant("Location"), Variant("Zone")}), 0,
                                     psBold),
              RptEngine::MakeElement(3.0f, 0, JoinLines({Variant("Make"), Variant("Model"), Variant("Year")}), 0,
                                     psBold),
              RptEngine::MakeElement(3.5f, 0, JoinLines({Variant("Owner"), Variant("Address")}), 0, psBold),
              RptEngine::MakeElement(6.0f, 0, JoinLines({Variant("Status"), Variant("Fine")}), 0, psBold)};
  // Each citation prints on three lines, at y 0, l and 2l. NameAddress and FineAmt have no field
  // and are filled in Detail.
  detail_ = {RptEngine::MakeElement(0, 0, "", 0, psCurrent, "State"),
             RptEngine::MakeElement(0.5f, 0, "", 0, psCurrent, "OrdinancePrint", 0, 1.4f),
             RptEngine::MakeElement(2.0f, 0, "", 0, psCurrent, "CitDate"),
             RptEngine::MakeElement(3.0f, 0, "", 0, psCurrent, "Make"),
             RptEngine::MakeElement(3.5f, 0, "", 0, psCurrent, "NameAddress"),
             RptEngine::MakeElement(6.0f, 0, "", 0, psCurrent, "StatusDescr"),
             // Wrapped inside its column, so a long plate type never runs into the synopsis.
             RptEngine::MakeElement(0, l, "", 0, psCurrent, "PlateType", 0, kPlateTypeWidth),
             RptEngine::MakeElement(0.5f, l, "", 0, psCurrent, "Synopsis", 0, 1.4f),
             RptEngine::MakeElement(2.0f, l, "", 0, psCurrent, "Location"),
             RptEngine::MakeElement(3.0f, l, "", 0, psCurrent, "Model"),
             RptEngine::MakeElement(7.0f, l, "", 1, psCurrent, "FineAmt"),
             RptEngine::MakeElement(2.0f, 2 * l, "", 0, psCurrent, "Zone"),
             RptEngine::MakeElement(3.0f, 2 * l, "", 0, psCurrent, "Year"),
             RptEngine::MakeElement(4.0f, 2 * l, "", 0, psCurrent)};
}

void PlateListReport::PageHeader(RptEngine& e, float& height) { height = e.PrintElements(header_); }

void PlateListReport::GroupHeader(RptEngine& e, int16_t, float& height) {
  // The tag is read into its heading before the heading prints.
  e.GetValues(tagHeading_);
  height = e.PrintElements(tagHeading_);
  // The tag heading's height is handed to the engine here, because height is overwritten next with
  // the column headings' height.
  e.AddSectionHeight(Variant(height));
  height = e.PrintElements(columns_);
}

void PlateListReport::Detail(RptEngine& e, float& height) {
  // GetValues runs first, so the two SetValue calls below replace what it read for NameAddress and
  // FineAmt.
  e.GetValues(detail_);
  // The owner name, two address lines, and city, state and postal code are joined with kBreak, and
  // CompactLines receives them including any empty pieces.
  e.SetValue(detail_, "NameAddress",
             Variant(CompactLines(OwnerName(e) + kBreak + Text(e, "OwnerAddr1") + kBreak + Text(e, "OwnerAddr2") +
                                  kBreak + Text(e, "OwnerCity") + " " + Text(e, "OwnerState") + " " +
                                  Text(e, "OwnerPostal") + kBreak)));
  // The fine is formatted from SetFineAmt rather than read raw by GetValues.
  e.SetValue(detail_, "FineAmt", Variant(Money(e, "SetFineAmt")));
  height = e.PrintElements(detail_);
}

void PlateListReport::ClearElements() {
  tagHeading_.clear();
  detail_.clear();
}

}  // namespace tw::rpt
