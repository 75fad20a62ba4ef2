// The docket listing.
#include "common/Enums.h"
#include "reports/engine/ReportHelpers.h"
#include "reports/listings/Listings.h"

namespace tw::rpt {

namespace {
// Column headings sit this far below the group title.
constexpr float kHeadingTop = 0.3f;
// The offset of each row's texts below its rule.
constexpr float kRowTop = 0.05f;
constexpr const char* kBreak = "\r\n";
// The book and citation column, up to the owner's.
constexpr float kBkCitWidth = 0.45f;
}  // namespace

RptDocket::RptDocket() : ListingReport("TW11", true, 6.2f, 0) {}

// The docket shares its title with the court request listing.
std::string RptDocket::MakeTitle() { return GetVernacular(eVenCourt) + " Request Listing"; }

// Only element 0 is read, as the docket number.
void RptDocket::ReadParms(const std::vector<Variant>& Parms) { docketNo_ = Parm(Parms, 0).toLong(); }

std::string RptDocket::MakeSql() {
  // CourtEffort is 1 for submitted evidence, 2 for a requested trial and 3 for any other status.
  // Ordering by it first keeps each effort in one unbroken run, in that order, with lines in
  // docket order within each run.
  return SubstituteParms(
      "SELECT d.*, c.*, o.*, "
      "cast(Book as text) || '/' || cast(Citation as text) as BkCit, "
      "case c.Status when " +
          std::to_string(eTicketEvidenceSubmitted) + " then 1 when " + std::to_string(eTicketTrialRequested) +
          " then 2 else 3 end as CourtEffort, " +
          CitationConfigTexts(true) +
          "(select elementtext from config where uniqueid = OfficerResponse) Response, "
          "(select LName || ' ' || FName || ' (' || Badge || ')' Officer from officer where UniqueID = OfficerID) "
          "Officer "
          "FROM Docket AS k INNER JOIN DocketDetail AS d ON d.DocketNo = k.DocketNo INNER JOIN Citation AS c ON "
          "c.uniqueid = d.citationunique INNER JOIN Ordinance AS o ON c.OrdinanceID = o.UniqueID  "
          " where k.docketno =  ? order by CourtEffort, DocketLine",
      {Variant(docketNo_)});
}

// The groups rely on the CourtEffort ordering of MakeSql.
void RptDocket::CreateGroups(RptEngine& e) { e.CreateGroup(1, true, {"CourtEffort"}); }

void RptDocket::BuildElements(RptEngine& e) {
  citationWord_ = GetVernacular(eVenCitation);
  // Element 0 is the group title, filled in GroupHeader. The column headings follow it, so every
  // group repeats them at the same positions as the detail elements.
  groupHeading_ = {RptEngine::MakeElement(0.3f, 0, "", 0, psBold),
                   RptEngine::MakeElement(0.3f, kHeadingTop, "Line", 1, psBold),
                   RptEngine::MakeElement(0.4f, kHeadingTop, "Bk/Cit", 0, psBold),
                   RptEngine::MakeElement(0.9f, kHeadingTop, "Owner", 0, psBold),
                   RptEngine::MakeElement(2.5f, kHeadingTop, "Address", 0, psBold),
                   RptEngine::MakeElement(4.1f, kHeadingTop, "D/L ", 0, psBold),
                   RptEngine::MakeElement(5.0f, kHeadingTop, GetVernacular(eVenPlate), 0, psBold),
                   RptEngine::MakeElement(5.8f, kHeadingTop, GetVernacular(eVenOrdinance), 0, psBold),
                   RptEngine::MakeElement(6.7f, kHeadingTop, "Date ", 0, psBold),
                   RptEngine::MakeElement(7.3f, kHeadingTop, "Time ", 0, psBold),
                   RptEngine::MakeElement(7.8f, kHeadingTop, "Location ", 0, psBold),
                   RptEngine::MakeElement(10.0f, kHeadingTop, "Fine ", 1, psBold),
                   RptEngine::MakeElement(10.0f, kHeadingTop, "", 0, psCurrent)};
  // Element 0 is a rule, elements 3 and 4 are composed in Detail, and element 11 is bound to
  // SetFineAmt and then replaced by its Money text.
  detail_ = {RptEngine::MakeLine(0, 0, e.PrintWidth(), 0),
             RptEngine::MakeElement(0.3f, kRowTop, "", 1, psCurrent, "DocketLine"),
             RptEngine::MakeElement(0.4f, kRowTop, "", 0, psCurrent, "BkCit", 0, kBkCitWidth),
             RptEngine::MakeElement(0.9f, kRowTop, "", 0, psCurrent, "", 0, 1.5f),
             RptEngine::MakeElement(2.5f, kRowTop, "", 0, psCurrent, "", 0, 1.5f),
             RptEngine::MakeElement(4.1f, kRowTop, "", 0, psCurrent, "OwnerDriverLicense", 0, 0.8f),
             RptEngine::MakeElement(5.0f, kRowTop, "", 0, psCurrent, "Tag"),
             // Wrapped inside its column, so a long ordinance text never runs into the date.
             RptEngine::MakeElement(5.8f, kRowTop, "", 0, psCurrent, "OrdinancePrint", 0, 0.85f),
             RptEngine::MakeElement(6.7f, kRowTop, "", 0, psCurrent, "CitDate"),
             // The time is stored on day 0, which the engine's date rule would print empty.
             RptEngine::MakeElement(7.3f, kRowTop, "", 0, psCurrent, "CitTime", 0, 0, "hh:nn"),
             RptEngine::MakeElement(7.8f, kRowTop, "", 0, psCurrent, "Location", 0, 1.5f),
             RptEngine::MakeElement(10.0f, kRowTop, "", 1, psCurrent, "SetFineAmt")};
}

// A page that continues a group carries the page header alone.
void RptDocket::PageHeader(RptEngine& e, float& height) { height = e.PrintElements(header_) + lineHeight_; }

void RptDocket::GroupHeader(RptEngine& e, int16_t, float& height) {
  // Any effort other than 1 or 2 takes the default wording. Effort 2 gives the citation word
  // followed by " scheduled with In Person Appearances".
  const int32_t effort = e.GetValues("CourtEffort").toLong();
  const char* suffix = effort == 1 ? " with Written Evidence"
                       : effort == 2 ? " scheduled with In Person Appearances"
                                     : " Liable by Default";
  groupHeading_[0].Value = Variant(citationWord_ + suffix);
  height = e.PrintElements(groupHeading_);
}

void RptDocket::Detail(RptEngine& e, float& height) {
  e.GetValues(detail_);
  // A book and citation too wide for their column go on two lines, broken after the "/"
  // (the engine's wrap then keeps each inside the column).
  const std::string bkCit = detail_[2].Value.toText();
  // A text with no slash, or one that fits, is left as bound. A text like "12/345678" that wraps
  // becomes "12/" on one line and "345678" on the next.
  if (const size_t slash = bkCit.find('/');
      slash != std::string::npos && e.WordWrap(bkCit, kBkCitWidth).find(kBreak) != std::string::npos)
    detail_[2].Value = Variant(bkCit.substr(0, slash + 1) + kBreak + bkCit.substr(slash + 1));
  detail_[3].Value = Variant(CompactLines(OwnerName(e)));
  // Unlike the DMV response block, this address has no country and no phone.
  detail_[4].Value = Variant(CompactLines(Text(e, "OwnerAddr1") + kBreak + Text(e, "OwnerAddr2") + kBreak +
                                          Text(e, "OwnerCity") + " " + Text(e, "OwnerState") + " " +
                                          Text(e, "OwnerPostal")));
  detail_[11].Value = Variant(Money(e, "SetFineAmt"));
  height = e.PrintElements(detail_);
}

// Both the heading and the detail lists are cleared.
void RptDocket::ClearElements() {
  groupHeading_.clear();
  detail_.clear();
}

}  // namespace tw::rpt
