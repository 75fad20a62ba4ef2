// The citation detail block.
#include "reports/listings/CitationBlock.h"

#include "common/Enums.h"
#include "common/Text.h"
#include "reports/engine/ReportHelpers.h"
#include "reports/listings/ListingReport.h"

namespace tw::rpt {

namespace {
// Every column text separates its lines with CR LF, the break that CompactLines keeps.
constexpr const char* kBreak = "\r\n";
// Detail columns start 0.05 below the rule drawn at the top of the block.
constexpr float kDetailTop = 0.05f;

// "label value" lines that appear only when the value is not empty.
std::string Optional(const std::string& label, const std::string& value, const std::string& rest = kBreak) {
  // A value of blanks only counts as empty. `rest` is the break after the line, passed as "" for a
  // column's last line so that the column ends without one.
  return TrimBlanks(value).empty() ? std::string() : label + value + rest;
}

// An amount's line: none for no amount or an amount of nought, which is no charge.
std::string OptionalAmount(const std::string& label, const std::string& amount, const std::string& rest = kBreak) {
  // Any amount made only of 0 . , - and blanks, the empty text included, gives no line: "0.00"
  // drops it and "12.50" keeps it.
  return amount.find_first_not_of("0.,- ") == std::string::npos ? std::string() : label + amount + rest;
}
}  // namespace

// Each word is one GetVernacular call, which raises when no report broker is set.
CitationBlockWords CitationBlockWords::Read() {
  CitationBlockWords w;
  w.citation = GetVernacular(eVenCitation);
  w.officer = GetVernacular(eVenOfficer);
  w.plate = GetVernacular(eVenPlate);
  w.ordinance = GetVernacular(eVenOrdinance);
  w.setFee = GetVernacular(eVenEstabFine);
  w.courtFee = GetVernacular(eVenCourtFee);
  return w;
}

PrintElementList CitationBlockHeadings(const CitationBlockWords& words) {
  // Bold headings at the same x positions as the detail columns of CitationBlockElements, using
  // the agency's words for citation and officer.
  return {RptEngine::MakeElement(0, 0, "Status", 0, psBold),
          RptEngine::MakeElement(1.0f, 0, words.citation, 0, psBold),
          RptEngine::MakeElement(3.0f, 0, "Vehicle", 0, psBold),
          RptEngine::MakeElement(4.5f, 0, "Owner", 0, psBold),
          RptEngine::MakeElement(6.0f, 0, "Fine/" + words.officer, 0, psBold),
          RptEngine::MakeElement(7.0f, 0, "", 0, psCurrent)};
}

PrintElementList CitationBlockElements(const RptEngine& e) {
  // The wrap widths 1, 2, 1.5, 1.5 and 1.5 tile the columns, each ending where the next begins;
  // the last ends at 7.5, the print width of a portrait page with half-inch margins.
  return {RptEngine::MakeLine(0, 0, e.PrintWidth(), 0),
          RptEngine::MakeElement(0, kDetailTop, "", 0, psCurrent, "", 0, 1.0f),
          RptEngine::MakeElement(1.0f, kDetailTop, "", 0, psCurrent, "", 0, 2.0f),
          RptEngine::MakeElement(3.0f, kDetailTop, "", 0, psCurrent, "", 0, 1.5f),
          RptEngine::MakeElement(4.5f, kDetailTop, "", 0, psCurrent, "", 0, 1.5f),
          RptEngine::MakeElement(6.0f, kDetailTop, "", 0, psCurrent, "", 0, 1.5f)};
}

std::string FeeLines(RptEngine& e, const CitationBlockWords& words) {
  // The set fee line carries its own break and the court fee line none, so the caller adds the
  // break that follows; an empty or zero amount drops its line.
  return OptionalAmount(words.setFee + ": ", Money(e, "SetFineAmt")) +
         OptionalAmount(words.courtFee + ": ", Money(e, "CourtAmt"), "");
}

std::string FinesLines(RptEngine& e, const CitationBlockWords& words) {
  // The break after FeeLines separates the court fee from the allocation lines, and the court
  // allocation, which comes last, ends without a break.
  return CompactLines(FeeLines(e, words) + kBreak + Optional("Fine Alloc.: ", Text(e, "FineAllocGroup")) +
                      Optional("Court Alloc.: ", Text(e, "CourtAllocGroup"), ""));
}

std::string OfficerLines(RptEngine& e) {
  return CompactLines(Text(e, "Agency") + kBreak + Text(e, "Officer") + kBreak + Text(e, "Response"));
}

std::string OwnerName(RptEngine& e) {
  // Trimming removes the blank left before or after a missing first or last name.
  return TrimBlanks(Text(e, "OwnerFName") + " " + Text(e, "OwnerMName") + " " + Text(e, "OwnerLName"));
}

CitationBlockTexts ComposeCitationBlock(RptEngine& e, const CitationBlockWords& words) {
  CitationBlockTexts t;
  const std::string voidDescr = Text(e, "VoidDescr");
  t.status = Text(e, "StatusDescr") + kBreak;
  // A void without a date says "Voided" alone, never a label with nothing after it.
  const std::string voidDate = Text(e, "VoidDate");
  // Without a void description the status column is the status text and a break; with one, the
  // void line and the description follow.
  if (!voidDescr.empty()) t.status += (voidDate.empty() ? "Voided" : "Voided: " + voidDate) + kBreak + voidDescr;

  // The issue line appears when either the date or the time is set, because the blank between them
  // alone is trimmed away; the synopsis always prints, and Zone and Location print only when
  // present.
  t.citation = CompactLines("Number: " + Text(e, "Book") + "/" + Text(e, "Citation") + kBreak +
                            Optional("Issued: ", Text(e, "CitDate") + " " + TimeOfDay(e, "CitTime")) +
                            Optional(words.ordinance + ": ", Text(e, "ordinancePrint")) + Text(e, "Synopsis") + kBreak +
                            Optional("Zone: ", Text(e, "Zone")) + Optional("Location: ", Text(e, "Location"), ""));

  const std::string obs1 = Text(e, "Obs1Date");
  const std::string obs2 = Text(e, "Obs2Date");
  // Each observation line needs its date, so a time alone prints nothing.
  t.vehicle = CompactLines(Optional(words.plate + ": ", Text(e, "Tag") + " " + Text(e, "StateCode")) +
                           Text(e, "Year") + " " + Text(e, "Make") + kBreak + Text(e, "Model") + " " +
                           Text(e, "Color") + kBreak + Text(e, "DistMark") + kBreak +
                           (obs1.empty() ? "" : "Observed: " + obs1 + " " + TimeOfDay(e, "Obs1Time") + kBreak) +
                           (obs2.empty() ? "" : "Again at: " + obs2 + " " + TimeOfDay(e, "Obs2Time") + kBreak) +
                           Optional("Position: ", Text(e, "Position"), ""));

  t.owner = CompactLines(
      OwnerName(e) + kBreak +
      Text(e, "OwnerAddr1") + kBreak + Text(e, "OwnerAddr2") + kBreak + Text(e, "OwnerCity") + " " +
      Text(e, "OwnerState") + " " + Text(e, "OwnerPostal") + kBreak + Optional("Phone: ", Text(e, "OwnerPhone")) +
      Optional("Fax: ", Text(e, "OwnerFax")) + Optional("Email: ", Text(e, "OwnerEmail")) +
      Optional("Sex: ", Text(e, "OwnerSex")) + Optional("D/L: ", Text(e, "OwnerDriverLicense")) +
      Optional("DOB: ", Text(e, "OwnerDOB"), ""));

  // The fee and officer parts are compacted separately and joined by a dashed rule that is outside
  // either compaction.
  t.fines = FinesLines(e, words) + kBreak + "-----------" + kBreak + OfficerLines(e);
  return t;
}

}  // namespace tw::rpt
