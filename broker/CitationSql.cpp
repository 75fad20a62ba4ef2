// The statements of the citation requests. Numbers are written in decimal, dates as ISO
// literals, and every text a clerk typed is substituted as a value.
#include "broker/CitationSql.h"

#include <charconv>
#include <climits>
#include <optional>
#include <string_view>

#include "broker/Dialect.h"
#include "broker/SqlLiterals.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "common/Error.h"

namespace tw {

namespace {

// Every error raised in this file names this as its source.
constexpr const char* kSource = "TarnwickDB";


// A plain decimal without separators, so it reads the same on every backend.
std::string N(int64_t number) { return std::to_string(number); }

// Parts are put in order with the separator only between them, so {"a","b"} gives "a, b" with ",
// ", and an empty list gives "".
std::string Joined(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

// The date `days` days before a day (midnight), as a literal. The days are negated
// first, so the smallest 32-bit number overflows.
std::string CutOff(double day, int32_t days) {
  // Negating INT32_MIN cannot be done in 32 bits, so that value raises Overflow instead.
  if (days == INT32_MIN) RaiseRuntime(err::Overflow, kSource);
  // DateValue keeps only the day, so the cut-off is midnight. For example, 30 days before a day at
  // 15:00 gives midnight of the day 30 days earlier.
  return SqlDate(Variant::Date(DateValue(day) + static_cast<double>(-days)));
}

// A condition holding a typed text `uses` times, each a value of the statement. The text
// is freed of quotes first, so a quote matches any one character in a LIKE pattern.
std::string WithTypedText(std::string_view condition, const Variant& key, size_t uses = 1) {
  // All `uses` placeholders get the same stripped value, so a condition that names the text twice
  // passes 2.
  return SubstituteParms(condition, std::vector<Variant>(uses, Variant(StripQuotes(key))));
}

// One status of a status list: a whole number in its text, blanks around it allowed.
int32_t StatusNumber(const Variant& status) {
  // The text must be an optional sign followed only by digits. " +12 " gives 12 and "-5" gives -5.
  // "1.5", "", "+" and a number too big for 32 bits all raise TypeMismatch, since from_chars then
  // reports an error or stops short of the end.
  const std::string text = TrimBlanks(status.toText());
  const bool plus = !text.empty() && text.front() == '+';
  const std::string_view digits = std::string_view(text).substr(plus || (!text.empty() && text.front() == '-'));
  int32_t number = 0;
  const char* end = text.data() + text.size();
  // from_chars does not accept a leading '+', so the read starts after it; a '-' is left for
  // from_chars to read.
  const std::from_chars_result read = std::from_chars(text.data() + (plus ? 1 : 0), end, number);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos ||
      read.ec != std::errc() || read.ptr != end) {
    throw Error(err::TypeMismatch, "Status \"" + status.toText() + "\" is not a status number", kSource);
  }
  return number;
}

// The status condition of a status list (an array of texts): its statuses, or nothing
// when the list's texts are all empty.
std::optional<std::string> StatusListCondition(const Variant& list) {
  std::string joined;
  // The list counts as empty only when every text is empty. A list such as ["", "3"] still goes
  // on, and its empty entry then raises in StatusNumber.
  for (size_t i = 0; i < list.items().size(); ++i) joined += (i ? ", " : "") + list.items()[i].toText();
  if (joined.empty()) return std::nullopt;
  std::vector<std::string> statuses;
  // Each status goes through StatusNumber before it is written, so only whole numbers reach the
  // statement.
  for (const Variant& status : list.items()) statuses.push_back(SqlLong(Variant(StatusNumber(status))));
  return "status in (" + Joined(statuses, ",") + ")";
}

// The issue-date range when both keys are dates of at least four characters.
std::optional<std::string> DateRange(const Variant& fromKey, const Variant& thruKey) {
  const std::string from = fromKey.toText();
  const std::string thru = thruKey.toText();
  // Both ends are needed. If either key is shorter than 4 characters or is not a date, no date
  // condition is added at all.
  if (from.size() < 4 || thru.size() < 4) return std::nullopt;
  const std::optional<double> fromDate = ParseDate(from);
  const std::optional<double> thruDate = ParseDate(thru);
  if (!fromDate || !thruDate) return std::nullopt;
  return "CitDate between" + SqlDate(Variant::Date(*fromDate)) + "and" + SqlDate(Variant::Date(*thruDate));
}

// The texts of a citation's references and the payment-due days, as the letters read them.
constexpr const char* kReferenceTexts =
    "(select elementtext from config where config.uniqueid = citation.zoneid) AS Zone, "
    "(select elementtext from config where config.uniqueid = citation.locationid) AS Location, "
    "(select elementtext from config where config.uniqueid = citation.makeid) AS MakeName, "
    "(select elementtext from config where config.uniqueid = citation.stateid) AS StateCode, "
    "(select elementlong from config where configid = 103 and elementid = 10) AS DueDays ";

// Date and time of issue; a row without them comes first, on every backend alike.
constexpr const char* kIssueOrder = "CitDate nulls first, CitTime nulls first";

constexpr const char* kWithOrdinance = " FROM citation inner join ordinance on citation.ordinanceid = ordinance.uniqueid ";

// Archived citations are always left out here. The cut-off is added only when days is above 0, so
// 0 selects every citation in the status.
std::string StatusDaysCondition(int16_t status, int32_t days) {
  std::string condition = " Where Status = " + N(status) + " and archived=0";
  if (days > 0)
    condition += std::string(status == eTicketNICLetter ? " and ReminderDate <" : " and CitDate <") + CutOff(Clock::Today(), days);
  return condition;
}

// The citations of statuses 4 and 7 old enough for a court request.
std::string CrcMarkable(double asOf, int32_t days) {
  // The count and the mark share this condition, so the mark changes the same rows the count
  // reported.
  return " Where Status in (" + N(eTicketDMVResponded) + "," + N(eTicketNICLetter) + ") and archived=0 and CitDate <" +
         CutOff(asOf, days);
}

}  // namespace

std::string BookSeqSql(int32_t book, int32_t number) {
  return "SELECT * FROM citation Where Book = " + N(book) + " and Citation = " + N(number) +
         " order by " + kIssueOrder;
}

std::string CitationByKeySql(int32_t uniqueId) { return "SELECT * FROM citation Where UniqueID = " + N(uniqueId); }

std::string BookCitationsSql(int32_t book) { return "SELECT UniqueID FROM citation Where Book = " + N(book); }

// A book is in use if any of its citations has a Detail row or a DocketDetail row; Used is the
// number of such citations.
std::string BookCitationsUsedSql(int32_t book) {
  return "Select count(*) as Used from Citation c where c.Book = " + N(book) +
         " and (exists (select 1 from Detail d where d.CitationUnique = c.UniqueID)"
         " or exists (select 1 from DocketDetail k where k.CitationUnique = c.UniqueID))";
}

std::string DeleteBookCitationsSql(int32_t book) { return "Delete from Citation where Book = " + N(book); }

std::string CitationFilterSql(const std::vector<Variant>& keys, const Dialect* dialect) {
  // Keys 0 to 13 are all read below, so a shorter list raises SubscriptOutOfRange before any is
  // touched.
  if (keys.size() < 14) RaiseRuntime(err::SubscriptOutOfRange, kSource);
  const int32_t book = keys[4].toLong();
  const int32_t number = keys[5].toLong();

  std::vector<std::string> conditions;
  // Both book and number must be at least 1; if only one of them is, it becomes one condition
  // among the others.
  if (book >= 1 && number >= 1) {
    // A ticket's number names it: nothing else narrows the search, archived or not.
    conditions.push_back("Book = " + N(book) + " and Citation = " + N(number));
  } else {
    // A key counts as typed only when its text is not empty; empty keys add no condition.
    auto typed = [&](size_t key) { return !keys[key].toText().empty(); };
    if (auto range = DateRange(keys[0], keys[1])) conditions.push_back(*range);
    if (const int32_t agency = keys[2].toLong(); agency >= 1) conditions.push_back("AgencyID = " + N(agency));
    if (typed(3))
      conditions.push_back(WithTypedText("OfficerID in (Select uniqueid from officer where Badge = ?)", keys[3]));
    if (book >= 1) conditions.push_back("Book = " + N(book));
    if (number >= 1) conditions.push_back("Citation = " + N(number));
    // The typed texts are freed of quotes first, so a quote matches any one character.
    auto startsWith = [&](const char* column, size_t key) {
      const Variant text(StripQuotes(keys[key]));
      // Without a dialect, the plain forms of the text conditions are used.
      return dialect ? dialect->StartsWithText(column, text) : Dialect::PlainStartsWithText(column, text);
    };
    auto contains = [&](const char* column, size_t key) {
      const Variant text(StripQuotes(keys[key]));
      return dialect ? dialect->ContainsText("citation", "c", column, text)
                     : Dialect::PlainContainsText(std::string("c.") + column, text);
    };
    if (typed(6)) conditions.push_back("(" + startsWith("c.OwnerFName", 6) + " or " + startsWith("c.OwnerLName", 6) + ")");
    if (typed(7)) conditions.push_back(contains("OwnerPhone", 7));
    if (typed(8)) conditions.push_back(contains("Tag", 8));
    // The typed make is matched anywhere in the element text, and it is passed as a value rather
    // than spliced into the SQL.
    if (typed(9))
      conditions.push_back(WithTypedText(
          "makeid in (select uniqueid from config where configid = 702 and elementtext like '%' || ? || '%')",
          keys[9]));
    // A status list narrows the search to its statuses. A Boolean false excludes void and
    // cancelled citations. Any other value adds no status condition.
    const Variant& statuses = keys[10];
    if (statuses.isArray()) {
      if (auto condition = StatusListCondition(statuses)) conditions.push_back(*condition);
    } else if (statuses.type() == VarType::Boolean && !statuses.toBool()) {
      conditions.push_back("not status in (" + N(eTicketVoid) + ", " + N(eTicketCancelled) + ")");
    }
    if (typed(11)) conditions.push_back(contains("Remarks", 11));
    if (!keys[12].toBool()) conditions.push_back("archived=0");
    // The court-conviction-requested status is left out only when no status list chose the
    // statuses.
    if (!keys[13].toBool() && !statuses.isArray())
      conditions.push_back("not status in (" + N(eTicketCourtConvictionRequested) + ")");
  }

  // When no condition applies there is no where clause, and every citation is listed.
  const std::string where = conditions.empty() ? std::string() : " where " + Joined(conditions, " and ");
  // The LEFT JOIN keeps citations whose ordinance is missing, with null ordinance columns.
  // PaymentTotal uses coalesce, so a citation with no payments shows 0. AdjustTotal has no
  // coalesce, so it is null when there are no adjustments.
  return "SELECT c.*, o.OrdinanceNo, o.Descr, o.Synopsis, o.OrdinancePrint, o.AdminFee, "
         "(Select elementtext from config where config.uniqueid = c.agencyid) AS AgencyName, "
         "(select badge from officer where c.officerid = officer.uniqueid) AS Badge, "
         "(Select elementtext from config where configid = 801 and elementid = c.status) AS StatusDescr, "
         "(select elementtext from config where config.uniqueid = c.makeid) AS MakeName, "
         "(select elementtext from config where config.uniqueid = c.stateid) AS StateCode, "
         "(select elementtext from config where config.uniqueid = c.locationid) AS Location, "
         "0-coalesce((select sum(TransAmt) from detail where citationunique = c.UniqueID and transtype = " +
         N(eTransPayment) +
         "),0)-coalesce((select sum(TransAmt) from detail where citationunique = c.UniqueID and transtype = " +
         N(eTransVoidedPayment) +
         "),0) AS PaymentTotal, "
         "(select 0-sum(TransAmt) from detail where citationunique = c.UniqueID and transtype = " +
         N(eTransAdjust) +
         ") AS AdjustTotal "
         "FROM citation AS c LEFT JOIN ordinance AS o ON c.OrdinanceID = o.UniqueID" +
         where + " order by " + kIssueOrder;
}

std::string StatusDaysSql(int16_t status, int32_t days, int16_t includeArchived) {
  return "SELECT * FROM citation Where Status = " + N(status) + " and CitDate <" + CutOff(Clock::Today(), days) +
         (includeArchived == 0 ? "and archived=0" : "") + " order by " + kIssueOrder;
}

// Pages are keyed on UniqueID, and through = 0 means no upper bound. For example, after 500, rows
// 100 and through 900 gives the first 100 citations with UniqueID in 501 to 900.
std::string StatusDaysPageSql(int16_t status, int32_t days, int16_t includeArchived, int32_t after, int32_t rows,
                              int32_t through) {
  return "SELECT * FROM citation Where Status = " + N(status) + " and CitDate <" + CutOff(Clock::Today(), days) +
         (includeArchived == 0 ? " and archived=0" : "") + " and UniqueID > " + N(after) +
         (through != 0 ? " and UniqueID <= " + N(through) : std::string()) + " order by UniqueID limit " + N(rows);
}

// Uses the same conditions as the page statement, so the count, FirstID and LastID describe
// exactly the rows the pages will cover.
std::string StatusDaysSpanSql(int16_t status, int32_t days, int16_t includeArchived) {
  return "SELECT count(*) AS Citations, min(UniqueID) AS FirstID, max(UniqueID) AS LastID FROM citation Where "
         "Status = " +
         N(status) + " and CitDate <" + CutOff(Clock::Today(), days) + (includeArchived == 0 ? " and archived=0" : "");
}

std::string StatusDaysExSql(int16_t status, int32_t days) {
  // OrdinancePrint is listed too: the notice letters print it.
  return std::string(
             "SELECT citation.*, ordinance.ordinanceno, ordinance.ordinanceprint, ordinance.section, "
             "ordinance.subsection, ordinance.synopsis, ") +
         kReferenceTexts + kWithOrdinance + StatusDaysCondition(status, days) +
         " order by CitDate nulls first, Book nulls first, Citation nulls first, CitTime nulls first";
}

std::string StatusDaysCountSql(int16_t status, int32_t days) {
  return "SELECT count(*) FROM citation" + StatusDaysCondition(status, days);
}

// Two sets are combined. The first is citations in the DMV-responded, notice-letter or
// evidence-submitted status issued before the cut-off. The second is trial requests dated exactly
// asOf. Citations that already have a docket line without a RescheduleDate are dropped. The
// subquery leaves out null CitationUnique values because NOT IN against a null matches nothing.
std::string CrcReadySql(double asOf, int32_t days) {
  const std::string condition =
      " Where citation.uniqueid in (select Citation.UniqueID from Citation where Status in (" + N(eTicketDMVResponded) +
      "," + N(eTicketNICLetter) + "," + N(eTicketEvidenceSubmitted) + ") and archived=0 and CitDate <" + CutOff(asOf, days) +
      "union all select Citation.UniqueID from Citation where Status = " + N(eTicketTrialRequested) +
      " and TrialRequestDate =" + SqlDateTime(asOf) +
      ") and not citation.uniqueid in (select DocketDetail.CitationUnique from DocketDetail"
      " where RescheduleDate is null and DocketDetail.CitationUnique is not null) ";
  // CourtEffort puts evidence-submitted citations first (1), then trial requests (2), then the
  // rest (3); within each group the order is by issue.
  return "SELECT citation.*, ordinance.ordinanceno, ordinance.ordinanceprint, ordinance.section, "
         "ordinance.subsection, ordinance.synopsis, case citation.Status when " +
         N(eTicketEvidenceSubmitted) + " then 1 when " + N(eTicketTrialRequested) + " then 2 else 3 end as CourtEffort, " +
         kReferenceTexts + kWithOrdinance + condition + " order by CourtEffort, " + kIssueOrder;
}

std::string CrcReadyCountSql(double asOf, int32_t days) {
  return std::string("SELECT count(*)") + kWithOrdinance + CrcMarkable(asOf, days);
}

// today is written only as the CRCDate. The rows chosen still depend on asOf and days through
// CrcMarkable.
std::string CrcMarkSql(double asOf, int32_t days, double today) {
  return "Update citation set Status = " + N(eTicketCourtConvictionRequested) + ", CRCDate =" +
         SqlDate(Variant::Date(today)) + CrcMarkable(asOf, days);
}

// Both comparisons are strict, so a trial request dated exactly `date` is in neither the past list
// nor the future list.
std::string RequestedSql(double date, bool past) {
  return "SELECT * FROM citation Where Status = " + N(eTicketTrialRequested) + " and archived=0 and TrialRequestDate " +
         (past ? "<" : ">") + SqlDateTime(date) + " order by TrialRequestDate, " + kIssueOrder;
}

// A key that ParseDate does not accept raises TypeMismatch instead of giving a date.
double CitationDateKey(const Variant& key) {
  const std::optional<double> date = ParseDate(key.toText());
  if (!date) RaiseRuntime(err::TypeMismatch, kSource);
  return *date;
}

}  // namespace tw
