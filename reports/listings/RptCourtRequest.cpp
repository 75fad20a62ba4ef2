// The court request listing.
#include "common/Clock.h"
#include "common/Enums.h"
#include "reports/engine/ReportHelpers.h"
#include "reports/listings/Listings.h"

namespace tw::rpt {

namespace {
// The detail texts sit this far below the rule that opens each row.
constexpr float kDetailTop = 0.05f;
// Matches the 1.5 spacing of the columns, so wrapped text stays inside its own column.
constexpr float kWrap = 1.5f;
}  // namespace

RptCourtRequest::RptCourtRequest() : ListingReport("TW04", false, 8.7f, 0) {}

std::string RptCourtRequest::MakeTitle() { return GetVernacular(eVenCourt) + " Request Listing"; }

// Only element 0 is read, as the number of days, even though ParmNames lists two names. The
// statuses are fixed in MakeSql.
void RptCourtRequest::ReadParms(const std::vector<Variant>& Parms) { days_ = Parm(Parms, 0).toInteger(); }

std::string RptCourtRequest::MakeSql() {
  // The cut-off is today less days_, and only citations strictly before it are listed, so with 0
  // days a citation issued today is left out.
  return SubstituteParms(
      "SELECT c.*, o.OrdinancePrint, o.Section, o.SubSection, o.Synopsis, " +
      CitationConfigTexts(true) +
      "(select elementtext from config where uniqueid = OfficerResponse) AS Response, "
      "(select LName || ' ' || FName || ' (' || Badge || ')' as Officer from officer where UniqueID = OfficerID) "
      "as Officer "
      "FROM citation AS c INNER JOIN ordinance AS o ON c.OrdinanceID = o.UniqueID "
      " where status in (" +
          std::to_string(eTicketDMVResponded) + "," + std::to_string(eTicketNICLetter) +
          ") and CitDate < ? order by CitDate, Tag",
      {Variant::Date(Clock::Today() - days_)});
}

void RptCourtRequest::BuildElements(RptEngine& e) {
  words_ = CitationBlockWords::Read();
  columns_ = {RptEngine::MakeElement(0, 0, words_.citation, 0, psBold),
              RptEngine::MakeElement(1.5f, 0, "Vehicle", 0, psBold),
              RptEngine::MakeElement(3.0f, 0, "Owner", 0, psBold),
              RptEngine::MakeElement(4.5f, 0, "Fine", 0, psBold),
              RptEngine::MakeElement(6.0f, 0, words_.officer, 0, psBold),
              RptEngine::MakeElement(7.0f, 0, "", 0, psCurrent)};
  // Element 0 is a rule across the print width, and elements 1 to 5 line up under the first five
  // headings.
  detail_ = {RptEngine::MakeLine(0, 0, e.PrintWidth(), 0),
             RptEngine::MakeElement(0, kDetailTop, "", 0, psCurrent, "", 0, kWrap),
             RptEngine::MakeElement(1.5f, kDetailTop, "", 0, psCurrent, "", 0, kWrap),
             RptEngine::MakeElement(3.0f, kDetailTop, "", 0, psCurrent, "", 0, kWrap),
             RptEngine::MakeElement(4.5f, kDetailTop, "", 0, psCurrent, "", 0, kWrap),
             RptEngine::MakeElement(6.0f, kDetailTop, "", 0, psCurrent, "", 0, kWrap)};
}

// The fine column is the compacted fee lines and the officer column comes from OfficerLines,
// unlike RptCitations, which prints the composed fines text.
void RptCourtRequest::Detail(RptEngine& e, float& height) {
  const CitationBlockTexts t = ComposeCitationBlock(e, words_);
  detail_[1].Value = Variant(t.citation);
  detail_[2].Value = Variant(t.vehicle);
  detail_[3].Value = Variant(t.owner);
  detail_[4].Value = Variant(CompactLines(FeeLines(e, words_)));
  detail_[5].Value = Variant(OfficerLines(e));
  height = e.PrintElements(detail_);
}

}  // namespace tw::rpt
