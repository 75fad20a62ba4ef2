// The docket requests: dockets created from the citations ready for court, listed by
// status and date, their lines read and edited, posted back to the citations and
// rescheduled; and single citations put on a docket and taken off it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "broker/Broker.h"
#include "broker/BrokerMessageBox.h"
#include "broker/BrokerTransaction.h"
#include "broker/Dialect.h"
#include "broker/LibraryState.h"
#include "broker/ObjVal.h"
#include "broker/RequestHandlers.h"
#include "broker/SqlLiterals.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "common/Error.h"
#include "common/Requests.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"

namespace tw {

namespace {

// "Object variable not set": a nested request that answered no object.
constexpr int32_t kNoObject = 91;

// The lock that docket creations take in turn ("TWK" and the request's number); nothing
// else in the system locks this key.
constexpr int64_t kDocketCreationLock = 0x54574B'000060;

std::shared_ptr<ado::Recordset> ReadOnly(const std::string& sql) {
  return OpenShared(sql, ado::adOpenForwardOnly, ado::adLockReadOnly);
}

std::shared_ptr<ado::Recordset> Editable(const std::string& sql) {
  return OpenShared(sql, ado::adOpenDynamic, ado::adLockOptimistic);
}

void Execute(const std::string& sql) { LibraryState::Current().RequireConnection()->Execute(sql); }

std::string DocketName(const Variant& docketNo) { return "Docket " + std::to_string(docketNo.toLong()); }

// A request refused before it wrote anything: the clerk is told why, and no object comes back.
Variant Refuse(const std::string& why) {
  BrokerMsgBox(why);
  return Variant::Nothing();
}

// The lines a docket starts with: the citations ready for court on its date, in that
// request's order; the same date then marks them as requested for court. Both are sent
// through the dispatch, so each shows its own events and failures, and each is a
// savepoint of this request's transaction: a failure of either takes everything back.
Variant DocketCreate(Broker& broker, const std::vector<Variant>& keys) {
  const Variant& courtDate = keys[0];
  BrokerTransaction transaction(broker);
  // Two clerks creating dockets at once would otherwise read the same candidates and put
  // each citation on both dockets: the second waits here until the first has committed
  // its docket and marked its citations, and then reads them as taken.
  if (const std::string lock = SharedDialect().TransactionLockSql(kDocketCreationLock); !lock.empty()) Execute(lock);

  std::shared_ptr<ado::Recordset> candidates =
      broker.Request(bkrCitation_CRC_Ready, {courtDate}).as<ado::Recordset>();
  if (!candidates) {
    throw Error(kNoObject, "The citations ready for court could not be read; no docket was created", "TarnwickDB");
  }

  int32_t docketNo = 0;
  int32_t line = 0;
  std::shared_ptr<ado::Recordset> lines;
  for (; !candidates->Eof(); candidates->MoveNext()) {
    if (!lines) {
      std::shared_ptr<ado::Recordset> docket = Editable("Select * from Docket where DocketNo = 0");
      docket->AddNew();
      docket->Fields("CourtDate").setValue(courtDate);
      docket->Fields("DocketStatus").setValue(Variant("N"));
      docket->Update();
      docketNo = docket->Fields("DocketNo").Value().toLong();
      docket->Close();
      lines = Editable(SubstituteParms("Select * from DocketDetail where DocketNo = ?", {Variant(docketNo)}));
    }
    const Variant fine = candidates->Fields("SetFineAmt").Value();
    const Variant court = candidates->Fields("CourtAmt").Value();
    lines->AddNew();
    lines->Fields("DocketNo").setValue(Variant(docketNo));
    lines->Fields("DocketLine").setValue(Variant(++line));
    lines->Fields("CitationUnique").setValue(candidates->Fields("UniqueID").Value());
    lines->Fields("OriginalFineAmt").setValue(fine);
    lines->Fields("RevisedFineAmt").setValue(fine);
    lines->Fields("OriginalCourtCharges").setValue(court);
    lines->Fields("RevisedCourtCharges").setValue(court);
    lines->Update();
  }
  candidates->Close();
  if (lines) lines->Close();

  if (!broker.Request(bkrCitation_CRC_Mark, {courtDate}).as<ObjVal>()) {
    throw Error(kNoObject, "The citations ready for court could not be marked; no docket was created",
                "TarnwickDB");
  }
  transaction.Commit();
  return Variant(ObjVal::Create(Variant(docketNo)));
}

// The dockets of one status (any when empty) whose court date lies in the range; a date
// at or before day 0 leaves its end of the range open.
Variant DocketStatus(Broker&, const std::vector<Variant>& keys) {
  std::vector<std::string> parts;
  if (!keys[0].toText().empty()) parts.push_back("DocketStatus =" + SqlText(keys[0]));
  if (keys[1].toDate() > 0) parts.push_back("CourtDate >=" + SqlDate(keys[1]));
  if (keys[2].toDate() > 0) parts.push_back("CourtDate <=" + SqlDate(keys[2]));
  std::string condition;
  for (const std::string& part : parts) condition += (condition.empty() ? " where " : " and ") + part;
  return Variant(Editable("SELECT * FROM Docket AS e" + condition + " order by CourtDate, CourtRoom, CourtTime"));
}

// One docket's own row by its number, for a screen to edit; no row when there is no such docket.
Variant DocketHeader(Broker&, const std::vector<Variant>& keys) {
  return Variant(Editable(SubstituteParms("SELECT * FROM Docket where DocketNo = ?", {keys[0]})));
}

// A docket's lines by line number, for the line screen to edit.
Variant DocketDocketNo(Broker&, const std::vector<Variant>& keys) {
  return Variant(Editable(
      SubstituteParms("Select * from DocketDetail where DocketNo = ? order by DocketNo, DocketLine", {keys[0]})));
}

// A docket's lines with their citations, ordinances and the texts the screens show. The
// docket's own columns come from a join on its key rather than from sub-selects, so that
// they keep their column types (the docket's court date reads as a date) on every
// backend. A typed find text is passed as a value and found anywhere in the owner's names, the
// citation's remarks and tag, and the ordinance's description and printed number. The
// docket's court date and time come twice: under their own names, where the citation's
// columns of the same names (read first by name) shadow them, and last under names of their
// own, which is how the letters read the hearing's date and time.
Variant DocketDocketNoEx(Broker&, const std::vector<Variant>& keys) {
  std::string sql =
      "SELECT d.*, c.*, o.OrdinanceNo, o.Descr, o.Synopsis, o.OrdinancePrint, o.AdminFee, "
      "k.DocketStatus AS DocketStatus, "
      "(Select ElementText from config where config.UniqueID = c.AgencyID) AS AgencyName, "
      "k.CourtDate AS CourtDate, k.CourtTime AS CourtTime, "
      "(Select LName || ' ' || FName || ' (' || Badge || ')' from officer where officer.UniqueID = c.OfficerID)"
      " AS Officer, "
      "(Select ElementText from config where ConfigID = 801 and ElementID = c.Status) AS StatusDescr, "
      "(Select ElementText from config where config.UniqueID = c.MakeID) AS MakeName, "
      "(Select ElementText from config where config.UniqueID = c.StateID) AS StateCode, "
      "(Select ElementText from config where config.UniqueID = c.LocationID) AS Location, "
      "(Select ElementText from config where config.UniqueID = c.ZoneID) AS Zone, "
      "(Select ElementText from config where config.UniqueID = c.StateID) AS State, "
      "(Select ElementLong from config where ConfigID = 103 and ElementID = 10) AS DueDays, "
      "k.CourtDate AS DocketCourtDate, k.CourtTime AS DocketCourtTime "
      "FROM DocketDetail AS d LEFT JOIN citation AS c ON d.CitationUnique = c.UniqueID "
      "LEFT JOIN ordinance AS o ON c.OrdinanceID = o.UniqueID "
      "LEFT JOIN Docket AS k ON k.DocketNo = d.DocketNo "
      "where d.DocketNo = ?";
  std::vector<Variant> values{keys[0]};
  if (!keys[1].str().empty()) {
    sql +=
        " and (c.OwnerFName like '%' || ? || '%' or c.OwnerLName like '%' || ? || '%'"
        " or c.Remarks like '%' || ? || '%' or c.Tag like '%' || ? || '%'"
        " or o.Descr like '%' || ? || '%' or o.OrdinancePrint like '%' || ? || '%')";
    values.insert(values.end(), 6, keys[1]);
  }
  sql += " order by d.DocketNo, d.DocketLine";
  return Variant(ReadOnly(SubstituteParms(sql, values)));
}

// Posts a heard docket: each citation awaiting court takes the status of its line's
// disposition, the convicted ones the docket's court date and time and a new late-payment
// date, and the docket closes. All of it or nothing: the court time and the days due are
// checked before the first write.
Variant DocketPost(Broker& broker, const std::vector<Variant>& keys) {
  const Variant& docketNo = keys[0];
  const std::string name = DocketName(docketNo);
  BrokerTransaction transaction(broker);

  std::shared_ptr<ado::Recordset> docket =
      ReadOnly(SubstituteParms("Select CourtDate, CourtTime from Docket where DocketNo = ?", {docketNo}));
  if (docket->Eof()) return Refuse(name + " does not exist; nothing was posted.");
  const Variant courtDate = docket->Fields("CourtDate").Value();
  const Variant courtTime = docket->Fields("CourtTime").Value();
  docket->Close();
  // A refusal says where the clerk puts right what is missing.
  const auto setInHeader = [](const char* box) {
    return std::string(" Set its ") + box +
           " in the docket's header (the docket list: Enter on the docket), save it, and post again.";
  };
  if (courtDate.isNull()) return Refuse(name + " has no court date; nothing was posted." + setInHeader("Court Date"));
  if (courtTime.isNull()) return Refuse(name + " has no court time; nothing was posted." + setInHeader("Time"));
  const int32_t hhmm = courtTime.toLong();
  if (hhmm < 0 || hhmm / 100 > 23 || hhmm % 100 > 59) {
    return Refuse(name + " has an invalid court time (" + std::to_string(hhmm) + "); nothing was posted." +
                  setInHeader("Time"));
  }

  std::shared_ptr<ado::Recordset> due = ReadOnly(SubstituteParms(
      "Select ElementLong from config where ConfigID = ? and ElementID = ?",
      {Variant(static_cast<int32_t>(eCfgDays)), Variant(static_cast<int32_t>(eDaysDue))}));
  const Variant dueDays = due->Eof() ? Variant::Null() : due->Fields("ElementLong").Value();
  due->Close();
  if (dueDays.isNull()) {
    return Refuse("The days a payment is due after a court date (configuration list 103, element 10) are not set; " +
                  name + " was not posted.");
  }

  struct Disposition {
    int32_t status;
    const char* letters;
  };
  static constexpr Disposition kDispositions[] = {
      {eTicketCourtDismissed, "'D','E'"},
      {eTicketCourtAcquital, "'I','J'"},
      {eTicketCourtConviction, "'G', 'H','M','L','N'"},
  };
  for (const Disposition& disposition : kDispositions) {
    Execute(SubstituteParms(
        std::string("Update Citation set Status = ? where Status in (?,?,?) and UniqueID in "
                    "(Select CitationUnique from DocketDetail where DocketNo = ?  and LineStatus in (") +
            disposition.letters + "))",
        {Variant(disposition.status), Variant(static_cast<int32_t>(eTicketCourtConvictionRequested)),
         Variant(static_cast<int32_t>(eTicketTrialRequested)), Variant(static_cast<int32_t>(eTicketEvidenceSubmitted)),
         docketNo}));
  }

  // The citation keeps the court time as that time of day on day 0.
  const double time = TimeSerial(hhmm / 100, hhmm % 100, 0);
  const Variant latePay = Variant::Date(courtDate.toDate() + dueDays.toLong());
  Execute(SubstituteParms("Update Citation set CourtDate = ?, CourtTime =", {courtDate}) + SqlDateTime(time) +
          SubstituteParms(", LatePayDate = ? where Status = ? and UniqueID in "
                          "(Select CitationUnique from DocketDetail where DocketNo = ?) ",
                          {latePay, Variant(static_cast<int32_t>(eTicketCourtConviction)), docketNo}));
  Execute(SubstituteParms("Update Docket set DocketStatus = 'C' where DocketNo = ?", {docketNo}));
  transaction.Commit();
  return Variant::Nothing();
}

// What a docket's status letter means, for the refusal of a reschedule.
std::string StatusWord(const std::string& letter) {
  if (letter == "C") return "closed";
  if (letter == "R") return "rescheduled";
  if (letter.empty()) return "no status";
  return "unknown";
}

// Moves a new or open docket to another date: a new docket takes its room, judge, time
// and a copy of every line (awaiting a disposition again), and the old docket and its
// lines are marked rescheduled. A docket already closed or moved is refused, so that no
// disposition is lost.
Variant DocketReschedule(Broker& broker, const std::vector<Variant>& keys) {
  const Variant& oldNo = keys[0];
  const Variant& newDate = keys[1];
  const std::string name = DocketName(oldNo);
  BrokerTransaction transaction(broker);

  std::shared_ptr<ado::Recordset> docket =
      Editable(SubstituteParms("Select * from Docket where DocketNo = ?", {oldNo}));
  if (docket->Eof()) return Refuse(name + " does not exist; nothing was rescheduled.");
  const Variant& status = docket->Fields("DocketStatus").Value();
  const std::string letter = status.isNull() ? std::string() : status.toText();
  if (letter != "N" && letter != "O") {
    return Refuse(name + " cannot be rescheduled: its status is \"" + letter + "\" (" + StatusWord(letter) +
                  "). Only new (N) and open (O) dockets can be rescheduled.");
  }
  auto text = [&](const char* column) {
    const Variant& value = docket->Fields(column).Value();
    return Variant(value.isNull() ? std::string() : value.toText());
  };
  const Variant courtRoom = text("CourtRoom");
  const Variant judge = text("Judge");
  const Variant courtTime = docket->Fields("CourtTime").Value();

  docket->Fields("RescheduleDate").setValue(newDate);
  docket->Fields("DocketStatus").setValue(Variant("R"));
  docket->Update();
  docket->AddNew();
  docket->Fields("Judge").setValue(judge);
  docket->Fields("CourtRoom").setValue(courtRoom);
  docket->Fields("CourtTime").setValue(courtTime);
  docket->Fields("CourtDate").setValue(newDate);
  docket->Fields("DocketStatus").setValue(Variant("N"));
  docket->Update();
  const Variant newNo(docket->Fields("DocketNo").Value().toLong());
  docket->Close();

  Execute(SubstituteParms(
      "Insert into DocketDetail(DocketNo, DocketLine, CitationUnique, LineStatus, OriginalFineAmt, RevisedFineAmt, "
      "OriginalCourtCharges, RevisedCourtCharges, Remarks) select ?, DocketLine, CitationUnique, 'O', "
      "OriginalFineAmt, RevisedFineAmt, OriginalCourtCharges, RevisedCourtCharges, Remarks from DocketDetail "
      "where DocketNo = ?",
      {newNo, oldNo}));
  Execute(SubstituteParms(
      "Update DocketDetail set LineStatus = 'R', RescheduleDate = ?, RescheduleDocket = ? where DocketNo = ?",
      {Variant::Date(newDate.toDate()), newNo, oldNo}));
  transaction.Commit();
  return Variant(ObjVal::Create(newNo));
}

// The docket that holds a citation's undisposed line on a new or open docket, as
// "57 on yyyy/mm/dd" (0 when there is none); with the flag the line is taken off.
Variant DocketVoidDetail(Broker&, const std::vector<Variant>& keys) {
  std::shared_ptr<ObjVal> result = ObjVal::Create();
  std::shared_ptr<ado::Recordset> lines = Editable(SubstituteParms(
      "Select * from DocketDetail where CitationUnique = ? and LineStatus is null"
      " and DocketNo in (Select DocketNo from Docket where DocketStatus in ('N', 'O')) order by DocketNo, DocketLine",
      {keys[0]}));
  if (lines->Eof()) {
    lines->Close();
    result->setValue(Variant(int32_t{0}));
    return Variant(result);
  }
  const int32_t docketNo = lines->Fields("DocketNo").Value().toLong();
  result->setValue(Variant(docketNo));
  if (keys[1].toInteger() != 0) lines->Delete();
  lines->Close();

  std::shared_ptr<ado::Recordset> docket =
      ReadOnly(SubstituteParms("Select CourtDate from Docket where DocketNo = ?", {Variant(docketNo)}));
  if (!docket->Eof()) {
    result->setValue(Variant(std::to_string(docketNo) + " on " + FormatDateText(docket->Fields("CourtDate").Value())));
  }
  docket->Close();
  return Variant(result);
}

// The lowest-numbered new or open docket of a court date, or 0.
Variant DocketFind(Broker&, const std::vector<Variant>& keys) {
  const Variant courtDate = Variant::Date(keys[0].toDate());
  std::shared_ptr<ado::Recordset> dockets = ReadOnly(SubstituteParms(
      "Select DocketNo from Docket where CourtDate = ? and DocketStatus in ('N', 'O') order by DocketNo", {courtDate}));
  Variant value = dockets->Eof() ? Variant(int32_t{0}) : Variant(dockets->Fields("DocketNo").Value().toLong());
  dockets->Close();
  return Variant(ObjVal::Create(std::move(value)));
}

// Adds a citation as the next line of a docket, with its set fine and court amounts; a
// citation that does not exist adds nothing and answers 0.
Variant DocketAppend(Broker&, const std::vector<Variant>& keys) {
  const Variant& docketNo = keys[0];
  std::shared_ptr<ObjVal> result = ObjVal::Create();
  std::shared_ptr<ado::Recordset> citation = ReadOnly(
      SubstituteParms("Select UniqueID, SetFineAmt, CourtAmt from Citation where UniqueID = ?", {keys[1]}));
  if (citation->Eof()) {
    citation->Close();
    result->setValue(Variant(int32_t{0}));
    return Variant(result);
  }
  const Variant uniqueId = citation->Fields("UniqueID").Value();
  const Variant fine = citation->Fields("SetFineAmt").Value();
  const Variant court = citation->Fields("CourtAmt").Value();
  citation->Close();

  std::shared_ptr<ado::Recordset> last =
      ReadOnly(SubstituteParms("Select max(DocketLine) AS MaxLine from DocketDetail where DocketNo = ? ", {docketNo}));
  const Variant& maxLine = last->Fields("MaxLine").Value();
  const int32_t line = maxLine.isNull() ? 1 : maxLine.toLong() + 1;
  last->Close();

  std::shared_ptr<ado::Recordset> lines = Editable(SubstituteParms(
      "Select * from DocketDetail where DocketNo = ? and DocketLine = ?", {docketNo, Variant(line)}));
  lines->AddNew();
  lines->Fields("DocketNo").setValue(docketNo);
  lines->Fields("DocketLine").setValue(Variant(line));
  lines->Fields("CitationUnique").setValue(uniqueId);
  lines->Fields("OriginalFineAmt").setValue(fine);
  lines->Fields("RevisedFineAmt").setValue(fine);
  lines->Fields("OriginalCourtCharges").setValue(court);
  lines->Fields("RevisedCourtCharges").setValue(court);
  lines->Update();
  lines->Close();
  return Variant(result);
}

}  // namespace

void RegisterDocketRequests(RequestHandlers& handlers) {
  handlers.Set(bkrDocket_Create, &DocketCreate);
  handlers.Set(bkrDocket_Status, &DocketStatus);
  handlers.Set(bkrDocket_DocketNo, &DocketDocketNo);
  handlers.Set(bkrDocket_DocketNo_Ex, &DocketDocketNoEx);
  handlers.Set(bkrDocket_Post, &DocketPost);
  handlers.Set(bkrDocket_Reschedule, &DocketReschedule);
  handlers.Set(bkrDocket_VoidDetail, &DocketVoidDetail);
  handlers.Set(bkrDocket_Find, &DocketFind);
  handlers.Set(bkrDocket_Append, &DocketAppend);
  handlers.Set(bkrDocket_Header, &DocketHeader);
}

}  // namespace tw
