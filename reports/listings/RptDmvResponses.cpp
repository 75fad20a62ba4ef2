// The DMV acceptance and error reports over the staging table of a response file.
#include "common/Enums.h"
#include "common/Requests.h"
#include "common/Utf8.h"
#include "broker/Broker.h"
#include "broker/SqlLiterals.h"
#include "common/Text.h"
#include "reports/engine/ReportHelpers.h"
#include "reports/listings/Listings.h"

namespace tw::rpt {

namespace {
// The offset of each row's texts below its top.
constexpr float kLineTop = 0.1f;
// The line break that separates the lines of the owner block.
constexpr const char* kBreak = "\r\n";
}  // namespace

DmvResponseListing::DmvResponseListing(std::string code) : ListingReport(std::move(code), false, 9.7f, 0) {}

// The two values are converted and then discarded, because neither query depends on them.
void DmvResponseListing::ReadParms(const std::vector<Variant>& Parms) {
  Parm(Parms, 0).toInteger();
  Parm(Parms, 1).toInteger();
}

// Four headings from 0.5 to 3.5. Each report appends its own columns after them.
PrintElementList DmvResponseListing::CommonHeadings() const {
  return {RptEngine::MakeElement(0.5f, 0, "Book/Seq", 0, psBold),
          RptEngine::MakeElement(1.5f, 0, GetVernacular(eVenPlate), 0, psBold),
          RptEngine::MakeElement(2.5f, 0, GetVernacular(eVenState), 0, psBold),
          RptEngine::MakeElement(3.5f, 0, "Owner", 0, psBold)};
}

// Both reports must keep the book at element 0 and the owner at element 3. The bound elements are
// filled first, then these two are overwritten.
void DmvResponseListing::FillCommon(RptEngine& e) {
  e.GetValues(detail_);
  // The owner block is the name, two address lines, a city line (city, state, postal code and
  // country) and the phone, joined with kBreak and passed through CompactLines.
  detail_[3].Value =
      Variant(CompactLines(OwnerName(e) + kBreak + Text(e, "OwnerAddr1") + kBreak + Text(e, "OwnerAddr2") + kBreak +
                           Text(e, "OwnerCity") + " " + Text(e, "OwnerState") + " " + Text(e, "OwnerPostal") + " " +
                           Text(e, "OwnerCountry") + kBreak + Text(e, "OwnerPhone")));
  detail_[0].Value = Variant(Text(e, "Book") + "/" + Text(e, "Citation"));
}

RptDMVAccept::RptDMVAccept() : DmvResponseListing("TW02") {}

std::string RptDMVAccept::MakeTitle() { return GetVernacular(eVenDMV) + " Acceptance"; }

// An ErrorCode of 1 marks an accepted row. By SQL rules, a row whose ErrorCode is null appears in
// neither this report nor the error report.
std::string RptDMVAccept::MakeSql() { return "select * from DMVResponse where ErrorCode = 1"; }

void RptDMVAccept::BuildElements(RptEngine&) {
  // The agency's date pattern for dates of birth ("Short Date" or a pattern of its own).
  const Variant format =
      ReportBroker()->Request(bkrConfig_Get_Value, {Variant(int32_t{ecfgFormat}), Variant(int32_t{eFormatDate})});
  // The date pattern is passed to the OwnerDOB element below.
  const std::string dateFormat = TextOrEmpty(format);
  columns_ = CommonHeadings();
  columns_.push_back(RptEngine::MakeElement(5.5f, 0, "License", 0, psBold));
  columns_.push_back(RptEngine::MakeElement(7.0f, 0, "D.O.B.", 0, psBold));
  detail_ = {RptEngine::MakeElement(0.5f, kLineTop, "", 0, psCurrent),
             RptEngine::MakeElement(1.5f, kLineTop, "", 0, psCurrent, "Tag"),
             RptEngine::MakeElement(2.5f, kLineTop, "", 0, psCurrent, "State"),
             RptEngine::MakeElement(3.5f, kLineTop, "", 0, psCurrent),
             RptEngine::MakeElement(5.5f, kLineTop, "", 0, psCurrent, "OwnerDriverLicense"),
             RptEngine::MakeElement(7.0f, kLineTop, "", 0, psCurrent, "OwnerDOB", 0, 0, dateFormat)};
}

void RptDMVAccept::Detail(RptEngine& e, float& height) {
  FillCommon(e);
  height = e.PrintElements(detail_);
}

RptDMVErrors::RptDMVErrors() : DmvResponseListing("TW03") {}

std::string RptDMVErrors::MakeTitle() { return GetVernacular(eVenDMV) + " Error Report"; }

std::string RptDMVErrors::MakeSql() { return "select * from DMVResponse where ErrorCode <> 1"; }

// A value that is not numeric, or a code not in the switch, gives an empty reason. A plate
// mismatch uses the agency's own word for plate.
std::string RptDMVErrors::Reason(const Variant& code, const std::string& plateWord) {
  if (!code.isNumeric()) return {};
  switch (code.toLong()) {
    case eDMVInvalid:
      return "Invalid";
    case eDMVPlateMismatch:
      return plateWord + " mismatch";
    case eDMVNoTicket:
      return "No Ticket";
    case eDMVAlreadyPaid:
      return "Already Paid";
    case eDMVWrongStatus:
      return "Wrong Status";
    case eDMVCantIdentify:
      return "Can't Identify";
    default:
      return {};
  }
}

void RptDMVErrors::BuildElements(RptEngine&) {
  // Resetting here means a report that is built again starts its count from zero.
  count_ = 0;
  plateWord_ = GetVernacular(eVenPlate);
  columns_ = CommonHeadings();
  columns_.push_back(RptEngine::MakeElement(6.0f, 0, "Error", 0, psBold));
  detail_ = {RptEngine::MakeElement(0.5f, kLineTop, "", 0, psCurrent),
             RptEngine::MakeElement(1.5f, kLineTop, "", 0, psCurrent, "Tag"),
             RptEngine::MakeElement(2.5f, kLineTop, "", 0, psCurrent, "State"),
             RptEngine::MakeElement(3.5f, kLineTop, "", 0, psCurrent),
             RptEngine::MakeElement(6.0f, kLineTop, "", 0, psCurrent)};
  // The count right-aligned at 0.5, followed by its label.
  total_ = {RptEngine::MakeElement(0.5f, kLineTop, "", 1, psCurrent),
            RptEngine::MakeElement(0.6f, -1, " Errors reported", 0, psCurrent)};
}

void RptDMVErrors::Detail(RptEngine& e, float& height) {
  FillCommon(e);
  detail_[4].Value = Variant(Reason(e.GetValues("ErrorCode"), plateWord_));
  // A description of two visible characters or more says more than the code.
  const std::string description = Text(e, "ResponseDescription");
  if (CodePoints(TrimBlanks(description)) > 1) detail_[4].Value = Variant(description);
  height = e.PrintElements(detail_);
  // One count for each printed row, so three rows give "3 Errors reported".
  ++count_;
}

void RptDMVErrors::ReportFooter(RptEngine& e, float& height) {
  total_[0].Value = Variant(std::to_string(count_));
  height = e.PrintElements(total_);
}

// Both the detail and the total lists are cleared.
void RptDMVErrors::ClearElements() {
  detail_.clear();
  total_.clear();
}

}  // namespace tw::rpt
