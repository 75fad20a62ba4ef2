// The citation listing.
#include <cctype>

#include "broker/SqlLiterals.h"
#include "common/Enums.h"
#include "common/Error.h"
#include "reports/engine/ReportHelpers.h"
#include "reports/listings/Listings.h"

namespace tw::rpt {

namespace {
// The error number StatusList raises, both for an empty list and for an item that is not a whole
// number.
constexpr int32_t kInvalidArgument = 5;

// True for an optional leading sign followed by one or more decimal digits, with no blanks inside,
// so "+12" and "-3" pass while "", "-", "4 7" and "4a" fail.
bool WholeNumber(const std::string& text) {
  size_t i = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
  // A sign with no digits after it, or an empty text, has nothing to check and is refused.
  if (i == text.size()) return false;
  for (; i < text.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

// Reports the item as it was given, before trimming, so the message shows the blanks the caller
// typed.
[[noreturn]] void Refuse(const std::string& item) {
  throw Error(kInvalidArgument, "The status list holds \"" + item + "\", which is not a status number",
              "RptCitations");
}
}  // namespace

RptCitations::RptCitations() : ListingReport("TW06", false, 8.6f, 5.0f) {}

std::string RptCitations::MakeTitle() { return GetVernacular(eVenCitation) + " Listing"; }

// Every item is trimmed, checked, passed through SqlLong and trimmed again before joining, so the
// array {4, 7} and the text " 4,7 " both give "4, 7".
std::string RptCitations::StatusList(const Variant& statuses) {
  std::vector<std::string> items;
  if (statuses.isArray()) {
    for (const Variant& item : statuses.items()) items.push_back(item.isNull() ? std::string() : item.toText());
  } else {
    const std::string text = statuses.isNull() ? std::string() : statuses.toText();
    size_t start = 0;
    while (true) {
      const size_t comma = text.find(',', start);
      // Empty items between commas are kept, so "4,,7" or "4," fails on the empty item instead of
      // being skipped.
      items.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    // Only a text that is wholly blank counts as an empty list.
    if (items.size() == 1 && TrimBlanks(items[0]).empty()) items.clear();
  }
  if (items.empty())
    throw Error(kInvalidArgument, "The status list is empty", "RptCitations");
  std::string list;
  for (const std::string& item : items) {
    const std::string number = TrimBlanks(item);
    if (!WholeNumber(number)) Refuse(item);
    if (!list.empty()) list += ", ";
    list += TrimBlanks(SqlLong(Variant(number)));
  }
  return list;
}

// The list is checked here, so a bad parameter fails before any SQL is built.
void RptCitations::ReadParms(const std::vector<Variant>& Parms) { statuses_ = StatusList(Parm(Parms, 0)); }

std::string RptCitations::MakeSql() {
  // Only text that passed WholeNumber reaches statuses_, which is spliced into the IN list as it
  // stands.
  return "SELECT c.*, o.OrdinancePrint, o.Section, o.SubSection, o.Synopsis, " +
         CitationConfigTexts(true) +
         "(select elementtext from config where uniqueid = OfficerResponse) AS Response, "
         "(select elementtext from config where uniqueid = Voided) AS VoidDescr, "
         "(select elementtext from config where configid = " +
         std::to_string(eCfgCitationStatus) +
         " and elementid = Status) AS StatusDescr, "
         "(select LName || ' ' || FName || ' (' || Badge || ')' as Officer from officer where UniqueID = "
         "OfficerID) as Officer "
         "FROM citation AS c INNER JOIN ordinance AS o ON c.OrdinanceID = o.UniqueID "
         " where status in (" +
         statuses_ + ") order by Status, CitDate, Book, Citation";
}

// The group on Status depends on MakeSql ordering by Status first, so each status arrives as one
// unbroken run.
void RptCitations::CreateGroups(RptEngine& e) { e.CreateGroup(1, true, {"Status"}); }

void RptCitations::BuildElements(RptEngine& e) {
  words_ = CitationBlockWords::Read();
  columns_ = CitationBlockHeadings(words_);
  detail_ = CitationBlockElements(e);
}

// Elements 1 to 5 are filled from the composed block in each row, and element 0 is left as
// BuildElements made it.
void RptCitations::Detail(RptEngine& e, float& height) {
  const CitationBlockTexts t = ComposeCitationBlock(e, words_);
  detail_[1].Value = Variant(t.status);
  detail_[2].Value = Variant(t.citation);
  detail_[3].Value = Variant(t.vehicle);
  detail_[4].Value = Variant(t.owner);
  detail_[5].Value = Variant(t.fines);
  height = e.PrintElements(detail_);
}

}  // namespace tw::rpt
