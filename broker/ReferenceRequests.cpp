// The reference-data requests: officers by agency, plates and the boot and suspension
// candidate lists, electronic chalk marks, handheld units, and the batch processes with
// their run history.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "broker/Broker.h"
#include "broker/BrokerTransaction.h"
#include "broker/ConfigElement.h"
#include "broker/Dialect.h"
#include "broker/LibraryState.h"
#include "broker/PlateSql.h"
#include "broker/RequestHandlers.h"
#include "broker/SqlLiterals.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "common/Requests.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Recordset.h"

namespace tw {

namespace {

// The unpaid-citation count that puts a plate on a list when list 120 holds none.
constexpr int16_t kDefaultPlateCount = 5;

// A typed search text matched as the rows' own code or anywhere in a name. The text is
// passed as a value (once per "?"), so nothing in it, a "?" included, becomes part of the
// statement.
void AddCodeOrNameMatch(std::string& sql, std::vector<Variant>& values, const char* code,
                        const std::vector<const char*>& names, const Variant& text) {
  sql += std::string(" and (") + code + " = ?";
  for (const char* name : names) sql += std::string(" or ") + name + " like '%' || ? || '%'";
  sql += ")";
  values.insert(values.end(), names.size() + 1, text);
}

// The live officers by badge, of one agency when the key is above 0, matching the search
// text when there is one: the exact badge, or the text anywhere in a name.
Variant OfficerAgency(Broker&, const std::vector<Variant>& keys) {
  std::string sql = "Select * from Officer where DeletedRecord = 0 ";
  std::vector<Variant> values;
  if (keys[0].toLong() > 0) {
    sql += " and AgencyID = ?";
    values.push_back(keys[0]);
  }
  if (!keys[1].str().empty()) AddCodeOrNameMatch(sql, values, "Badge", {"FName", "MName", "LName"}, keys[1]);
  sql += " order by Badge";
  // Inside a transaction the officers read stay locked until it ends, so that two
  // workstations cannot each take the last administrator's level away from the other.
  if (BrokerTransaction::IsOpen()) sql += SharedDialect().RowLockSuffix();
  return CallersRecordset(SubstituteParms(sql, values));
}

// One live plate, or every live plate by tag for 0.
Variant PlatesUniqueID(Broker&, const std::vector<Variant>& keys) {
  std::string sql = "Select * from Plate where DeletedRecord = 0 ";
  if (keys[0].toLong() != 0) sql += " and UniqueID =" + SqlLong(keys[0]);
  sql += " order by Tag";
  return CallersRecordset(sql);
}

// The live plates by tag with their status and state texts, matching the search text on
// the exact tag or anywhere in an owner's name, of one reason unless it is 0.
Variant PlatesFilterEx(Broker&, const std::vector<Variant>& keys) {
  std::string sql =
      "Select Plate.*, "
      "(Select Descr from Config where Config.UniqueID = Plate.Status) AS StatusDescr, "
      "(Select ElementText from Config where Config.UniqueID = Plate.StateID) AS State "
      "from Plate where DeletedRecord = 0 ";
  // Each value is written where its condition is made, so that nothing in the text, a "?"
  // included, becomes part of the statement.
  if (!keys[0].str().empty()) {
    sql += " and (" + SubstituteParms("Plate.Tag = ?", {keys[0]});
    for (const char* name : {"OwnerFName", "OwnerMName", "OwnerLName"})
      sql += " or " + SharedDialect().ContainsText("plate", "Plate", name, keys[0]);
    sql += ")";
  }
  if (keys[1].toInteger() != 0) sql += " and ReasonID =" + SqlLong(keys[1]);
  sql += " order by Tag";
  return CallersRecordset(sql);
}

// The number of open citations that puts a plate on a list: element `reason` of list 120,
// read as bkrConfig_Get_Value reads an element (by its type, without a request of its
// own), 5 when it is missing, empty or 0.
int16_t PlateCount(ePlateReasons reason) {
  const Variant value = ConfigElementValue(Variant(static_cast<int32_t>(eCfgPlateCount)),
                                           Variant(static_cast<int32_t>(reason)));
  if (value.isEmpty() || value.isNull() || (value.isString() && value.str().empty())) return kDefaultPlateCount;
  const int16_t count = value.toInteger();
  return count == 0 ? kDefaultPlateCount : count;
}

// The open parking citations that count toward a list: of book type 1, unarchived, not in a
// closed status, with a real tag (not blank, not "NONE"); their tags after `after` and up to
// `through` when these are given (texts as stored, compared in the database's order).
std::string OpenParkingCitations(const std::string& after, const std::string& through) {
  std::string sql = " from citation where Archived = 0 and BookType = " + std::to_string(eTicketTypeParking) +
                    " and Tag > ' ' and Tag <> 'NONE' and not Status in (" + std::to_string(eTicketCancelled) + "," +
                    std::to_string(eTicketVoid) + "," + std::to_string(eTicketFullyPaid) + ", " +
                    std::to_string(eTicketFullyPaidCRC) + ")";
  if (!after.empty()) sql += " and Tag >" + SqlExactText(Variant(after));
  if (!through.empty()) sql += " and Tag <=" + SqlExactText(Variant(through));
  return sql;
}

// The groups of open parking citations by state, tag and observed plate type that reach
// the list's count. Plate types are list 117 element numbers on both sides, so a plate row
// written from a group matches that group again. `excludeListed` leaves out the groups that
// already have a plate row of the list's reason; `excludeRescinded` those with a plate row
// of a rescinded suspension. An empty state or plate type matches an empty one, so a
// group without them is recognised once listed. A group is looked up among the plates once,
// not once a citation; the grouping follows the order of the index on the open plates
// (citationTagOpen), so that it reads no citation itself and sorts nothing.
struct Candidates {
  ePlateReasons reason;
  int32_t plateTypeWidth;
  bool excludeListed;
  bool excludeRescinded;
  std::string after, through;  // the tags' bounds (OpenParkingCitations)

  // Whether the group `of` names (a table or alias with the columns Tag, StateID and
  // PlateTypeIDObserved) has no plate row of the reasons left out.
  std::string Unlisted(const std::string& of) const {
    auto listedAs = [&](ePlateReasons listed) {
      return "not exists (select 1 from Plate where Plate.Tag = " + of + ".Tag and (Plate.StateID = " + of +
             ".StateID or (Plate.StateID is null and " + of + ".StateID is null)) and (Plate.PlateTypeID = " + of +
             ".PlateTypeIDObserved or (Plate.PlateTypeID is null and " + of +
             ".PlateTypeIDObserved is null)) and Plate.ReasonID =" + SqlLong(Variant(static_cast<int32_t>(listed))) +
             ")";
    };
    std::vector<std::string> conditions;
    if (excludeListed) conditions.push_back(listedAs(reason));
    if (excludeRescinded) conditions.push_back(listedAs(ePRSuspendRescinded));
    std::string sql;
    for (const std::string& condition : conditions) sql += (sql.empty() ? "" : " and ") + condition;
    return sql;
  }
  std::string Groups() const {
    return OpenParkingCitations(after, through) + " group by Tag, StateID, PlateTypeIDObserved";
  }
  std::string Least() const { return SqlLong(Variant(static_cast<int32_t>(PlateCount(reason)))); }

  // One row per candidate, with its plate type's and state's texts.
  std::string Rows() const {
    const std::string unlisted = Unlisted("citation");
    return "select Tag AS tag, StateID AS stateid, PlateTypeIDObserved AS PlateTypeID, "
           "substr((select ElementText from Config where ConfigID =" +
           SqlLong(Variant(static_cast<int32_t>(eCfgPlateType))) +
           "and Config.ElementID = citation.PlateTypeIDObserved), 1, " + std::to_string(plateTypeWidth) +
           ") AS PlateType, "
           "substr((select ElementText from Config where Config.UniqueID = citation.StateID), 1, 2) AS state, "
           "count(*) AS occurs" +
           Groups() + " having count(*) >=" + Least() + (unlisted.empty() ? "" : " and " + unlisted);
  }
  // One row: the open parking citations within the bounds ("Citations") and the candidates
  // among them ("Plates"), in one pass.
  std::string Span() const {
    const std::string unlisted = Unlisted("g");
    return "select coalesce(sum(occurs), 0) AS Citations, coalesce(sum(case when occurs <" + Least() + "then 0 " +
           (unlisted.empty() ? "else 1" : "when " + unlisted + " then 1 else 0") +
           " end), 0) AS Plates from (select Tag, StateID, PlateTypeIDObserved, count(*) AS occurs" + Groups() + ") g";
  }
};

// The end of a page of the open parking citations: the tag of the `rows`-th after `after`
// ("PageEnd"); no row when fewer are left. A page of candidates ends with a whole tag.
std::string PageEndStatement(const std::string& after, int32_t rows) {
  return "select Tag AS PageEnd" + OpenParkingCitations(after, {}) + " order by Tag limit 1 offset " +
         std::to_string(rows - 1);
}

// A list's candidates (key 0: only those not on the list yet), as keys 1 to 3 ask: 0 rows,
// every candidate whose tag lies after key 2 and up to key 3 (an empty text: no bound); -1,
// one row of how many open parking citations and candidates these tags hold (Span); a
// positive number, where a page of that many open parking citations after key 2 ends.
Variant PlateCandidates(const std::vector<Variant>& keys, ePlateReasons reason, int32_t plateTypeWidth,
                        bool excludeRescinded) {
  const int32_t rows = keys[1].toLong();
  const Candidates candidates{reason, plateTypeWidth, keys[0].toInteger() != 0, excludeRescinded, keys[2].toText(),
                              keys[3].toText()};
  if (rows > 0) return CallersRecordset(PageEndStatement(candidates.after, rows));
  return CallersRecordset(rows < 0 ? candidates.Span() : candidates.Rows());
}

// The tags that qualify for the boot list.
Variant PlatesBoot(Broker&, const std::vector<Variant>& keys) { return PlateCandidates(keys, ePRBoot, 10, false); }

// The tags that qualify for the registration suspension list; a rescinded suspension
// keeps a tag off it for good.
Variant PlatesSuspend(Broker&, const std::vector<Variant>& keys) { return PlateCandidates(keys, ePRSuspend, 2, true); }

// One chalk mark by its number (no rows when there is none).
Variant eChalkUniqueID(Broker&, const std::vector<Variant>& keys) {
  return CallersRecordset("SELECT * FROM eChalk Where UniqueID =" + SqlLong(keys[0]) + "order by UniqueID");
}

// A key of the chalk search that holds a date: more than 3 characters that read as one.
std::optional<double> SearchDate(const Variant& key) {
  const std::string text = key.toText();
  if (text.size() <= 3) return std::nullopt;
  return ParseDate(text);
}

// The chalk marks, oldest encounter first, with the officer's badge and the element texts
// of make, state, vehicle class, zone and location. Both dates given: encounters between
// them, both days included; a tag given: tags that hold it anywhere.
Variant eChalkFilterEx(Broker&, const std::vector<Variant>& keys) {
  const Dialect& dialect = SharedDialect();
  auto element = [](const char* column, const char* alias) {
    return std::string("(select ElementText from Config where Config.UniqueID = e.") + column + ") AS " + alias + ", ";
  };
  std::string sql = "SELECT e.*, (select Badge from Officer where Officer.UniqueID = e.OfficerID) AS Badge, " +
                    element("MakeID", "MakeName") + element("StateID", "StateCode") + element("VehClass", "Vehicle") +
                    element("ZoneID", "Zone") + element("LocationID", "Location") + "(" +
                    dialect.TimePart("hour", "e.EncounterTime") + " * 100 + " +
                    dialect.TimePart("minute", "e.EncounterTime") + ") AS EncounterHHMM FROM eChalk AS e";

  std::vector<std::string> conditions;
  const std::optional<double> from = SearchDate(keys[0]);
  const std::optional<double> thru = SearchDate(keys[1]);
  if (from && thru)
    conditions.push_back(
        SubstituteParms("EncounterDate between ? and ?", {Variant::Date(*from), Variant::Date(*thru)}));
  // A key of blanks only still asks for a tag: cleaned to nothing, it lists every mark
  // that has one and leaves out those without.
  if (!keys[2].toText().empty())
    conditions.push_back(dialect.ContainsText("echalk", "e", "Tag", Variant(StripQuotes(keys[2]))));
  for (size_t i = 0; i < conditions.size(); ++i) sql += (i == 0 ? " where " : " and ") + conditions[i];
  sql += " order by EncounterDate, EncounterTime";
  return CallersRecordset(sql);
}

// The live handheld units by name, or the one whose name is the key (the name is written
// as a text literal, so a quote in it is only a character).
Variant HandHeld(Broker&, const std::vector<Variant>& keys) {
  std::string sql = "Select * from Handheld where DeletedRecord = 0 ";
  std::vector<Variant> values;
  if (!keys[0].str().empty()) {
    sql += " and HandHeldID = ?";
    values.push_back(keys[0]);
  }
  sql += " order by HandheldID";
  return CallersRecordset(SubstituteParms(sql, values));
}

// Every process in menu order for 0, else the one process; the process screen stamps its
// run into this recordset.
Variant ProcessProcessID(Broker&, const std::vector<Variant>& keys) {
  const std::string sql = keys[0].toLong() == 0 ? "Select * from Process order by Major, ProcessID, Minor "
                                                : SubstituteParms("Select * from Process where ProcessID = ?", {keys[0]});
  return CallersRecordset(sql, ado::adLockPessimistic);
}

// The one process row, also for 0.
Variant ProcessHistoryLastRun(Broker&, const std::vector<Variant>& keys) {
  return CallersRecordset(SubstituteParms("Select * from Process where ProcessID = ?", {keys[0]}));
}

// A process's runs, the latest first; the process screen adds the next run to it.
Variant ProcessHistoryProcessID(Broker&, const std::vector<Variant>& keys) {
  return CallersRecordset(
      SubstituteParms("Select * from ProcessHistory where ProcessID = ? order by RunNumber desc", {keys[0]}));
}

}  // namespace

std::string BootCandidatesSql(bool excludeListed) {
  return Candidates{ePRBoot, 10, excludeListed, false, {}, {}}.Rows();
}

std::string SuspendCandidatesSql(bool excludeListed) {
  return Candidates{ePRSuspend, 2, excludeListed, true, {}, {}}.Rows();
}

std::string BootCandidatesCountSql() { return Candidates{ePRBoot, 10, true, false, {}, {}}.Span(); }

std::string SuspendCandidatesCountSql() { return Candidates{ePRSuspend, 2, true, true, {}, {}}.Span(); }

void RegisterReferenceRequests(RequestHandlers& handlers) {
  handlers.Set(bkrOfficer_Agency, &OfficerAgency);
  handlers.Set(bkrPlates_UniqueID, &PlatesUniqueID);
  handlers.Set(bkrPlates_Filter_Ex, &PlatesFilterEx);
  handlers.Set(bkrPlates_Boot, &PlatesBoot);
  handlers.Set(bkrPlates_Suspend, &PlatesSuspend);
  handlers.Set(bkreChalk_UniqueID, &eChalkUniqueID);
  handlers.Set(bkreChalk_Filter_Ex, &eChalkFilterEx);
  handlers.Set(bkrHandHeld, &HandHeld);
  handlers.Set(bkrProcess_ProcessID, &ProcessProcessID);
  handlers.Set(bkrProcess_History_LastRun, &ProcessHistoryLastRun);
  handlers.Set(bkrProcess_History_ProcessID, &ProcessHistoryProcessID);
}

}  // namespace tw
