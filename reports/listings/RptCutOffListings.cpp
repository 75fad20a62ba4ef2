// The DMV list and the notice audit list: the citations of one status issued before a
// cut-off, one line each.
#include "common/Clock.h"
#include "common/Enums.h"
#include "common/Text.h"
#include "reports/engine/ReportHelpers.h"
#include "reports/listings/Listings.h"

namespace tw::rpt {

namespace {
// The offset of each line's texts below its top.
constexpr float kLineTop = 0.1f;
}  // namespace

// readsState_ decides whether ReadParms reads a third parameter and CutOffSql fills a third
// marker.
CutOffListing::CutOffListing(std::string code, bool readsState)
    : ListingReport(std::move(code), false, 9.7f, 0), readsState_(readsState) {}

// Status and days come from elements 0 and 1. state_ stays 0 unless readsState_ is set.
void CutOffListing::ReadParms(const std::vector<Variant>& Parms) {
  status_ = Parm(Parms, 0).toInteger();
  days_ = Parm(Parms, 1).toInteger();
  if (readsState_) state_ = Parm(Parms, 2).toLong();
}

std::string CutOffListing::CutOffSql(const std::string& tail) const {
  // The cut-off is today's midnight less the days; a citation of that day is not before it.
  std::vector<Variant> values = {Variant(status_), Variant::Date(Clock::Today() - days_)};
  if (readsState_) values.push_back(Variant(state_));
  return SubstituteParms(
      "select citation.*, " +
          CitationConfigTexts(false) +
          "(select Badge from officer where UniqueID = OfficerID) as Badge  " +
          tail,
      values);
}

// The separators are always present, so "//" means all three are empty, while a text such as
// "Ford//" is kept as it is.
std::string CutOffListing::MakeModelColor(RptEngine& e) {
  const std::string text = Text(e, "Make") + "/" + Text(e, "Model") + "/" + Text(e, "Color");
  return text == "//" ? std::string() : text;
}

RptDMVList::RptDMVList() : CutOffListing("TW01", true) {}

std::string RptDMVList::MakeTitle() { return GetVernacular(eVenCitation) + " Listing"; }

std::string RptDMVList::MakeSql() {
  // A state of 0 matches every row because 0 is in the list. Any other value keeps only rows whose
  // StateID equals it.
  return CutOffSql("from citation where status = ? and CitDate < ? and ? in (0, StateID) order by CitDate, Tag");
}

// The group on CitDate follows the first ordering key, so each date of issue heads one unbroken
// run.
void RptDMVList::CreateGroups(RptEngine& e) { e.CreateGroup(1, false, {"CitDate"}); }

void RptDMVList::BuildElements(RptEngine&) {
  columns_ = {RptEngine::MakeElement(0.5f, 0, GetVernacular(eVenPlate), 0, psBold),
              RptEngine::MakeElement(1.5f, 0, GetVernacular(eVenState), 0, psBold),
              RptEngine::MakeElement(2.5f, 0, "Book/Seq", 0, psBold),
              RptEngine::MakeElement(3.5f, 0, "Make/Model/Color", 0, psBold),
              RptEngine::MakeElement(5.5f, 0, GetVernacular(eVenOfficer) + "/" + GetVernacular(eVenAgency), 0, psBold),
              RptEngine::MakeElement(7.0f, 0, "", 0, psCurrent)};
  // The label and the bound CitDate printed once per group.
  issued_ = {RptEngine::MakeElement(0, kLineTop, "Issued:  ", 0, psCurrent),
             RptEngine::MakeElement(-1, -1, "", 0, psCurrent, "CitDate")};
  // Elements 0 and 1 are bound to Tag and State. Elements 2 to 4 are composed in Detail.
  detail_ = {RptEngine::MakeElement(0.5f, kLineTop, "", 0, psCurrent, "Tag"),
             RptEngine::MakeElement(1.5f, kLineTop, "", 0, psCurrent, "State"),
             RptEngine::MakeElement(2.5f, kLineTop, "", 0, psCurrent),
             RptEngine::MakeElement(3.5f, kLineTop, "", 0, psCurrent),
             RptEngine::MakeElement(5.5f, kLineTop, "", 0, psCurrent)};
}

// The level is ignored because only one group is created.
void RptDMVList::GroupHeader(RptEngine& e, int16_t, float& height) {
  e.GetValues(issued_);
  height = e.PrintElements(issued_);
}

void RptDMVList::Detail(RptEngine& e, float& height) {
  // Filling the bound elements comes first, so the composed values written next are not
  // overwritten.
  e.GetValues(detail_);
  detail_[2].Value = Variant(Text(e, "Book") + "/" + Text(e, "Citation"));
  detail_[3].Value = Variant(MakeModelColor(e));
  detail_[4].Value = Variant(Text(e, "Badge") + "/" + Text(e, "Agency"));
  height = e.PrintElements(detail_);
}

// The parameter object exists from construction, and GetParms makes a new one if it has since been
// reset.
RptNICAudit::RptNICAudit() : CutOffListing("TW17", false) { parms_ = std::make_shared<clsParameters>(); }

std::shared_ptr<clsParameters> RptNICAudit::GetParms() {
  if (!parms_) parms_ = std::make_shared<clsParameters>();
  return parms_;
}

std::string RptNICAudit::MakeTitle() { return GetVernacular(eVenNoticeLetter) + " Audit List"; }

std::string RptNICAudit::MakeSql() {
  // This tail has only two markers, which matches the false readsState_ passed to the constructor.
  return CutOffSql("from citation where status = ? and CitDate < ? order by CitDate, Book, Citation, CitTime, Tag");
}

void RptNICAudit::BuildElements(RptEngine&) {
  columns_ = {RptEngine::MakeElement(0.5f, 0, "Book/Seq", 0, psBold),
              RptEngine::MakeElement(1.5f, 0, "Issued", 0, psBold),
              RptEngine::MakeElement(2.5f, 0, "Owner", 0, psBold),
              RptEngine::MakeElement(5.0f, 0, "Make/Model", 0, psBold),
              RptEngine::MakeElement(7.0f, 0, "Set Amount", 1, psBold)};
  detail_ = {RptEngine::MakeElement(0.5f, kLineTop, "", 0, psCurrent),
             RptEngine::MakeElement(1.5f, kLineTop, "", 0, psCurrent, "CitDate"),
             RptEngine::MakeElement(2.5f, kLineTop, "", 0, psCurrent),
             RptEngine::MakeElement(5.0f, kLineTop, "", 0, psCurrent),
             RptEngine::MakeElement(7.0f, kLineTop, "", 1, psCurrent)};
}

void RptNICAudit::Detail(RptEngine& e, float& height) {
  e.GetValues(detail_);
  const std::string last = Text(e, "OwnerLName");
  // A last name that sorts after a single space is one with something printable in it.
  detail_[0].Value = Variant(Text(e, "Book") + "/" + Text(e, "Citation"));
  // The comma stands between a last name and the given names, never alone at either end.
  const std::string given = Text(e, "OwnerFName") + " " + Text(e, "OwnerMName");
  // given always holds its joining space, so the trim test is what finds no given names. Last
  // "Smith" with "Ann" gives "Smith, Ann ", and last "Smith" alone gives "Smith".
  detail_[2].Value =
      Variant(last > " " ? (TrimBlanks(given).empty() ? last : last + ", " + given) : given);
  detail_[3].Value = Variant(MakeModelColor(e));
  // The set fine goes through Money, placed under the "Set Amount" heading.
  detail_[4].Value = Variant(Money(e, "SetFineAmt"));
  height = e.PrintElements(detail_);
}

}  // namespace tw::rpt
