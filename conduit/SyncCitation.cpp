// The citation import: the handheld's citation records read, then unpacked field by field
// into new citation rows, a transaction per part of the import and a savepoint per record,
// then the late-payment fill.
#include "conduit/SyncCitation.h"

#include <sqlext.h>

#include <array>
#include <cstdio>
#include <set>
#include <string_view>

#include "common/LockKeys.h"
#include "conduit/Bindings.h"
#include "conduit/ConduitBuild.h"
#include "conduit/ConduitLog.h"
#include "conduit/LatePayStatement.h"
#include "conduit/RecordCodec.h"
#include "conduit/RunState.h"
#include "conduit/Steps.h"
#include "platform/odbc/DatabaseException.h"

namespace tw::conduit {

namespace {

struct ImportColumn {
  std::string_view name;
  ColumnKind kind;
};

using K = ColumnKind;

// Every citation column the import writes, in the binding's order. UniqueID is left to the
// database; InkControl, CrcDate, TrialRequestDate and CourtTime are not carried by the
// record, and LatePayDate is filled afterwards.
constexpr std::array<ImportColumn, 78> kColumns = {{
    {"Book", K::Long},           {"Citation", K::Long},         {"AgencyID", K::Long},
    {"OfficerID", K::Long},      {"Status", K::Short},          {"Obs1Date", K::DateTime},
    {"Obs2Date", K::DateTime},   {"Obs1Time", K::DateTime},     {"Obs2Time", K::DateTime},
    {"CitDate", K::DateTime},    {"CitTime", K::DateTime},      {"LocationID", K::Long},
    {"ZoneID", K::Long},         {"Position", K::Text},         {"OrdinanceID", K::Long},
    {"OrdinanceAmt", K::Long},   {"EarlyFineAmt", K::Long},     {"SetFineAmt", K::Long},
    {"CourtAmt", K::Long},       {"FineAllocGroup", K::Text},   {"CourtAllocGroup", K::Text},
    {"MakeID", K::Long},         {"Model", K::Text},            {"Year", K::Text},
    {"ColorID", K::Long},        {"StateID", K::Long},          {"Tag", K::Text},
    {"TagExpire", K::Long},      {"Sticker", K::Text},          {"StickerExpire", K::Long},
    {"DistMark", K::Text},       {"Remarks", K::Text},          {"PaidDate", K::DateTime},
    {"ReminderDate", K::DateTime}, {"CourtDate", K::DateTime},  {"Voided", K::Short},
    {"VoidDate", K::DateTime},   {"VoidReason", K::Short},      {"OwnerLName", K::Text},
    {"OwnerFName", K::Text},     {"OwnerMName", K::Text},       {"OwnerAddr1", K::Text},
    {"OwnerAddr2", K::Text},     {"OwnerCity", K::Text},        {"OwnerState", K::Text},
    {"OwnerPostal", K::Text},    {"OwnerPhone", K::Text},       {"OwnerFax", K::Text},
    {"OwnerEMail", K::Text},     {"OwnerSex", K::Text},         {"OwnerDriverLicense", K::Text},
    {"OwnerDOB", K::DateTime},   {"OfficerResponse", K::Short}, {"BookType", K::Long},
    {"PostedSpeed", K::Long},    {"MeasuredSpeed", K::Long},    {"Address", K::Text},
    {"RoadType", K::Long},       {"OperatorRace", K::Long},     {"OperatorWeight", K::Long},
    {"OperatorHeight", K::Long}, {"OperatorDLState", K::Long},  {"OperatorCDL", K::Long},
    {"OperatorEmployer", K::Text}, {"OperatorEmplAddr", K::Text}, {"OperatorCMV", K::Long},
    {"OperatorHazMat", K::Long}, {"VehRegisterWeight", K::Long}, {"OperatorCustody", K::Long},
    {"DetectionMethod", K::Long}, {"AccidentType", K::Long},    {"PatrolZone", K::Text},
    {"FollowUp", K::Long},       {"Archived", K::Long},         {"OrigLocation", K::Long},
    {"PlateTypeIDObserved", K::Long}, {"PlateTypeIDAuthority", K::Long}, {"AdminFee", K::Long},
}};

/// The index of a column in kColumns, found while compiling.
consteval int C(std::string_view name) {
  for (size_t i = 0; i < kColumns.size(); ++i)
    if (kColumns[i].name == name) return static_cast<int>(i);
  throw "not an imported citation column";
}

struct NumberField {
  int column;
  uint16_t offset;
  bool word;
};

// The whole numbers of the record, at the same offsets in both layouts.
constexpr NumberField kNumbers[] = {
    {C("Book"), 4, false},           {C("Citation"), 8, false},        {C("AgencyID"), 12, false},
    {C("OfficerID"), 16, false},     {C("Status"), 20, true},          {C("LocationID"), 46, false},
    {C("ZoneID"), 50, false},        {C("OrdinanceID"), 54, false},    {C("OrdinanceAmt"), 58, false},
    {C("EarlyFineAmt"), 62, false},  {C("SetFineAmt"), 66, false},     {C("CourtAmt"), 70, false},
    {C("ColorID"), 74, false},       {C("StateID"), 78, false},        {C("MakeID"), 82, false},
    {C("TagExpire"), 86, false},     {C("StickerExpire"), 90, false},  {C("Voided"), 94, true},
    {C("OfficerResponse"), 104, true}, {C("BookType"), 106, false},    {C("PostedSpeed"), 110, false},
    {C("MeasuredSpeed"), 114, false}, {C("RoadType"), 118, false},     {C("OperatorRace"), 122, false},
    {C("OperatorWeight"), 126, false}, {C("OperatorHeight"), 130, false}, {C("OperatorDLState"), 134, false},
    {C("OperatorCDL"), 138, false},  {C("OperatorCMV"), 142, false},   {C("OperatorHazMat"), 146, false},
    {C("VehRegisterWeight"), 150, false}, {C("OperatorCustody"), 154, false}, {C("DetectionMethod"), 158, false},
    {C("AccidentType"), 162, false}, {C("FollowUp"), 166, false},      {C("OrigLocation"), 170, false},
};

// The texts, one after another from the end of the fixed part.
constexpr int kTexts[] = {
    C("Position"),   C("FineAllocGroup"), C("CourtAllocGroup"), C("Model"),       C("Year"),
    C("Tag"),        C("Sticker"),        C("DistMark"),        C("Remarks"),     C("OwnerLName"),
    C("OwnerFName"), C("OwnerMName"),     C("OwnerAddr1"),      C("OwnerAddr2"),  C("OwnerCity"),
    C("OwnerState"), C("OwnerPostal"),    C("OwnerPhone"),      C("OwnerFax"),    C("OwnerEMail"),
    C("OwnerSex"),   C("OwnerDriverLicense"), C("Address"),     C("OperatorEmployer"), C("OperatorEmplAddr"),
    C("PatrolZone"),
};

constexpr size_t kFixedPart = 178;      // texts start here in the current layout
constexpr size_t kFileFixedPart = 174;  // the older layout has no PlateTypeIDObserved
constexpr size_t kPlateTypeOffset = 174;

// The records stored in one transaction: a clerk's save waits at most for one part, and a
// part that fails loses none of the parts before it.
constexpr int kRecordsPerPart = 1000;

// The statement the import table is opened with: the import only adds rows, so it reads none.
constexpr const char* kOpenStatement = "select * from citation where 1 = 0";

// The savepoint each record is stored under.
enum SavepointCommand { kSet, kRelease, kRollbackTo };
constexpr const char* kSavepointSql[] = {"SAVEPOINT rec", "RELEASE SAVEPOINT rec", "ROLLBACK TO SAVEPOINT rec"};

// A day on the database's date scale that the system reads as no date.
constexpr odbc::Timestamp kZeroDate{1899, 12, 30, 0, 0, 0};

SQLSMALLINT SqlType(ColumnKind kind) {
  switch (kind) {
    case ColumnKind::Long:
    case ColumnKind::Short: return SQL_INTEGER;
    case ColumnKind::DateTime: return SQL_TYPE_TIMESTAMP;
    case ColumnKind::Bytes: return SQL_VARBINARY;
    case ColumnKind::Text: break;
  }
  return SQL_VARCHAR;
}

// A date field that names no calendar day (a month 13) cannot be stored as it stands: the
// record is set aside whole rather than stored without its date.
odbc::Value DateValue(int32_t date) {
  if (date == 0) return {};
  if (auto t = UnpackDate(date)) return *t;
  throw BadRecord("the date " + std::to_string(date) + " names no day");
}

odbc::Value TimeOfDay(int32_t time) {
  if (auto t = UnpackDateTime(18991230, time)) return *t;
  throw BadRecord("the time " + std::to_string(time) + " names no time of day");
}

// "%d/%m/%y" and "%H:%M:%S" of a date column; an empty column shows nothing.
std::string DumpDate(const odbc::Value& value) {
  auto t = value.toTimestamp();
  return t ? Format("%02d/%02d/%02d", t->day, t->month, t->year % 100) : std::string();
}

std::string DumpTime(const odbc::Value& value) {
  auto t = value.toTimestamp();
  return t ? Format("%02d:%02d:%02d", t->hour, t->minute, t->second) : std::string();
}

// The first character of a UTF-8 text.
std::string FirstCharacter(const std::string& text) {
  if (text.empty()) return text;
  size_t length = 1;
  while (length < text.size() && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) ++length;
  return text.substr(0, length);
}

bool SameMoment(const odbc::Value& a, const odbc::Value& b) {
  return a.toTimestamp() == b.toTimestamp();
}

}  // namespace

SyncCitation::SyncCitation(SyncSession& session)
    : SyncStep(session, "Citation-Tarnwick", HandheldContent::HandheldRecords), fileLayout_(ThisBuild().fileDatabase) {}

SyncCitation::~SyncCitation() = default;

int32_t SyncCitation::Execute() {
  // A database that cannot be found, opened or created has no handle to finish or close.
  if (int32_t open = OpenHandheldDb(); open != 0) return open;
  ImportOutcome outcome = Import();
  // The handheld drops its records only once every one of them is stored, quarantined or
  // skipped; otherwise they stay for the next HotSync.
  if (outcome.finish) FinishHandheldDb();
  int32_t closed = CloseHandheldDb();
  if (outcome.failure != 0) return outcome.failure;
  if (closed != 0) return closed;
  if (!fileLayout_) FillLatePayDates();
  return rc::Ok;
}

bool SyncCitation::OpenImportTable() {
  statement() = kOpenStatement;
  try {
    BoundRecordset table(db(), CitationBinding());
    table.Open(statement());
    present_.clear();
    presentTypes_.clear();
    std::string names, markers;
    for (size_t i = 0; i < kColumns.size(); ++i) {
      std::string name(kColumns[i].name);
      if (!table.Binds(name) || !table.HasField(name)) continue;
      present_.push_back(static_cast<int>(i));
      presentTypes_.push_back(SqlType(kColumns[i].kind));
      names += (names.empty() ? "" : ", ") + name;
      markers += markers.empty() ? "?" : ", ?";
    }
    table.Close();
    // One prepared statement per kind of work, reused for every record.
    insert_ = std::make_unique<odbc::Statement>(db());
    insert_->Prepare("insert into citation (" + names + ") values (" + markers + ")");
    lookup_ = std::make_unique<odbc::Statement>(db());
    // A handheld's citations come from a few books: one look-up per book, not per record.
    lookup_->Prepare("select Citation, CitDate, CitTime, Tag from citation where Book = ?");
    storedByBook_.clear();
    // The PostgreSQL driver wraps every statement it prepares in a savepoint of its own,
    // whose release would take ours with it; it leaves a savepoint command sent directly
    // alone. SQLite's driver runs a prepared one as it stands, and saves parsing it.
    for (auto& prepared : savepoints_) prepared.reset();
    if (session().sqlite())
      for (int command : {kSet, kRelease, kRollbackTo}) {
        savepoints_[command] = std::make_unique<odbc::Statement>(db());
        savepoints_[command]->Prepare(kSavepointSql[command]);
      }
  } catch (const odbc::DatabaseException& error) {
    LogDbError(error, rc::OpenQuery);
    return false;
  }
  return true;
}

SyncCitation::ImportOutcome SyncCitation::Import() {
  ImportOutcome outcome;
  if (!OpenImportTable()) return outcome;
  Row row;
  bool complete = true;
  int setAside = 0;
  // A record that could not be written to its quarantine file exists only on the handheld:
  // the database must then stay unfinished.
  auto quarantine = [&](uint16_t index, const std::string& reason) {
    if (QuarantineRecord(index, reason).empty())
      complete = false;
    else
      ++setAside;
  };
  // The handheld first, every record read before the write lock is taken: a clerk's save
  // waits only for the import's database work, never for the cradle link.
  const std::vector<AheadRecord> records = ReadAhead();
  if (int32_t begun = BeginPart(records, 0); begun != 0) {
    outcome.failure = begun;
    return outcome;
  }

  for (size_t next = 0; next < records.size(); ++next) {
    const AheadRecord& record = records[next];
    if (next > 0 && next % kRecordsPerPart == 0) {
      // A part stored: other programs take their turn before the next. What is committed
      // stays should a later part fail (the handheld then keeps every record, and the next
      // HotSync skips the ones stored); what another program stored meanwhile is looked up
      // afresh.
      try {
        db().CommitTrans();
      } catch (const odbc::DatabaseException& error) {
        outcome.failure = LogDbError(error, rc::Update);
        RollbackQuietly();
        return outcome;
      }
      storedByBook_.clear();
      LetOthersTakeTheirTurn();
      if (int32_t begun = BeginPart(records, next); begun != 0) {
        outcome.failure = begun;
        return outcome;
      }
    }
    const uint16_t index = record.index;
    const ReadResult read = Recall(record);
    if (read == ReadResult::TooLarge) {
      quarantine(index, TooLargeReason());
      continue;
    }
    if (read == ReadResult::Failed) {
      // Nothing to keep or quarantine: the handheld keeps all its citations instead.
      LogEntry(Format("Tarnwick conduit: citation record %u could not be read; the citations stay on the handheld",
                      static_cast<unsigned>(index)),
               kLogFailure);
      complete = false;
      break;
    }
    uint16_t inkSize = 0;
    try {
      inkSize = UnpackRecord(row);
    } catch (const BadRecord& bad) {
      quarantine(index, bad.what());
      continue;
    }

    bool storing = false, savepoint = false;
    try {
      if (AlreadyStored(row)) continue;
      Savepoint(kSet);
      savepoint = true;
      storing = true;
      if (!fileLayout_ && Run().debug != 0) DebugBox(DebugText(row, inkSize));
      FixRow(row);
      InsertRow(row);
      Savepoint(kRelease);
      Remember(row);
    } catch (const odbc::DatabaseException& error) {
      if (IsDataError(error)) {
        LogDbError(error, rc::Update);
        try {
          if (savepoint) {
            Savepoint(kRollbackTo);
            Savepoint(kRelease);
          }
          quarantine(index, error.description());
          continue;
        } catch (const odbc::DatabaseException& again) {
          LogDbError(again, rc::Update);
        }
      } else if (storing || !fileLayout_) {
        LogDbError(error, storing ? rc::Update : rc::AddNew);
      } else {
        LogAddFailure(error);
      }
      outcome.failure = storing ? rc::Update : rc::AddNew;
      // Keep what was stored before the failure; the handheld keeps every record.
      try {
        if (savepoint) Savepoint(kRollbackTo);
        db().CommitTrans();
      } catch (const odbc::DatabaseException&) {
        RollbackQuietly();
      }
      return outcome;
    }
  }

  if (setAside > 0)
    LogEntry(Format("Tarnwick conduit: %d of %u citation records set aside", setAside,
                    static_cast<unsigned>(recordCount())),
             kLogFailure);
  try {
    db().CommitTrans();
  } catch (const odbc::DatabaseException& error) {
    outcome.failure = LogDbError(error, rc::Update);
    RollbackQuietly();
    return outcome;
  }
  outcome.finish = complete;
  return outcome;
}

int32_t SyncCitation::BeginPart(const std::vector<AheadRecord>& records, size_t first) {
  try {
    db().BeginTrans();
  } catch (const odbc::DatabaseException& error) {
    return LogDbError(error, rc::AddNew);
  }
  // Another program storing citations of the same books (a second unit carrying them, a
  // clerk's save) looks and then inserts under the same locks: it waits for this part's
  // commit and then finds what it stored. Taken in the order of the books' numbers, so that
  // no two imports each hold a book the other waits for.
  std::set<int32_t> books;
  for (size_t i = first; i < records.size() && i < first + kRecordsPerPart; ++i)
    if (records[i].result == ReadResult::Read && records[i].bytes.size() >= 8)
      books.insert(RecordReader(records[i].bytes.data(), records[i].bytes.size()).Long(4));
  try {
    for (int32_t book : books) {
      statement() = db().TransactionLockStatement(lockkey::BookCitations(book));
      if (statement().empty()) break;
      db().ExecuteSQL(statement());
    }
  } catch (const odbc::DatabaseException& error) {
    const int32_t failure = LogDbError(error, rc::AddNew);
    RollbackQuietly();
    return failure;
  }
  statement() = kOpenStatement;
  return rc::Ok;
}

uint16_t SyncCitation::UnpackRecord(Row& row) {
  RecordReader reader(buffer(), recordSize());
  row.assign(kColumns.size(), odbc::Value());
  // The record's own UniqueID (offset 0) is read past: the database numbers the new row.
  reader.Long(0);
  for (const NumberField& field : kNumbers)
    row[field.column] = field.word ? odbc::Value(int{reader.Word(field.offset)}) : odbc::Value(reader.Long(field.offset));

  const int32_t obs1Date = reader.Long(22), obs2Date = reader.Long(26);
  const int32_t obs1Time = reader.Long(30), obs2Time = reader.Long(34);
  const int32_t citDate = reader.Long(38), citTime = reader.Long(42);
  const int32_t voidDate = reader.Long(96), ownerDob = reader.Long(100);
  if (fileLayout_) {
    // The file database keeps times as times of day; -1 marks an observation not made.
    if (obs1Date != -1) row[C("Obs1Date")] = DateValue(obs1Date);
    if (obs2Date != -1) row[C("Obs2Date")] = DateValue(obs2Date);
    if (obs1Time != -1) row[C("Obs1Time")] = TimeOfDay(obs1Time);
    if (obs2Time != -1) row[C("Obs2Time")] = TimeOfDay(obs2Time);
    row[C("CitDate")] = DateValue(citDate);
    row[C("CitTime")] = TimeOfDay(citTime);
    row[C("VoidDate")] = DateValue(voidDate);
    row[C("OwnerDOB")] = DateValue(ownerDob);
  } else {
    // Only values above 0 are taken; a time is joined with its date, and a time without a
    // date names no moment and stays empty.
    auto date = [](int32_t d) { return d > 0 ? DateValue(d) : odbc::Value(); };
    auto joined = [](int32_t d, int32_t t) {
      if (d <= 0 || t <= 0) return odbc::Value();
      if (auto moment = UnpackDateTime(d, t)) return odbc::Value(*moment);
      throw BadRecord("the date " + std::to_string(d) + " and time " + std::to_string(t) + " name no moment");
    };
    row[C("Obs1Date")] = date(obs1Date);
    row[C("Obs2Date")] = date(obs2Date);
    row[C("Obs1Time")] = joined(obs1Date, obs1Time);
    row[C("Obs2Time")] = joined(obs2Date, obs2Time);
    row[C("CitDate")] = date(citDate);
    row[C("CitTime")] = joined(citDate, citTime);
    row[C("VoidDate")] = date(voidDate);
    row[C("OwnerDOB")] = date(ownerDob);
    row[C("PlateTypeIDObserved")] = reader.Long(kPlateTypeOffset);
  }

  size_t offset = fileLayout_ ? kFileFixedPart : kFixedPart;
  for (int column : kTexts) row[column] = reader.Text(offset, &offset);
  return reader.Word(offset);
}

bool SyncCitation::AlreadyStored(const Row& row) {
  const odbc::Value& book = row[C("Book")];
  const odbc::Value& number = row[C("Citation")];
  auto found = storedByBook_.find(book.toInt());
  if (found == storedByBook_.end()) {
    std::vector<StoredCitation> stored;
    lookup_->Execute({book});
    if (lookupTypes_.empty())
      for (const auto& column : lookup_->Columns()) lookupTypes_.push_back(column.sqlType);
    while (lookup_->Fetch())
      stored.push_back({lookup_->GetValue(0, lookupTypes_[0]).toInt(), lookup_->GetValue(1, lookupTypes_[1]),
                        lookup_->GetValue(2, lookupTypes_[2]), lookup_->GetValue(3, lookupTypes_[3]).toText()});
    lookup_->CloseCursor();
    found = storedByBook_.emplace(book.toInt(), std::move(stored)).first;
  }
  bool same = false, other = false;
  for (const StoredCitation& stored : found->second) {
    if (stored.citation != number.toInt()) continue;
    if (SameMoment(stored.citDate, row[C("CitDate")]) && SameMoment(stored.citTime, row[C("CitTime")]) &&
        stored.tag == row[C("Tag")].toText())
      same = true;
    else
      other = true;
  }
  const long citation = static_cast<long>(number.toInt()), bookNumber = static_cast<long>(book.toInt());
  if (same) {
    // Left on the handheld by a HotSync that stored it and then failed: importing it again
    // would make a second citation.
    LogEntry(Format("Tarnwick conduit: citation %ld of book %ld already stored, skipped", citation, bookNumber),
             kLogInfo);
    return true;
  }
  if (other)
    LogEntry(Format("Tarnwick conduit: citation %ld of book %ld is stored already with other details; "
                    "this one is stored beside it",
                    citation, bookNumber),
             kLogInfo);
  return false;
}

void SyncCitation::Remember(const Row& row) {
  auto found = storedByBook_.find(row[C("Book")].toInt());
  if (found != storedByBook_.end())
    found->second.push_back({row[C("Citation")].toInt(), row[C("CitDate")], row[C("CitTime")], row[C("Tag")].toText()});
}

std::string SyncCitation::DebugText(const Row& row, uint16_t inkSize) {
  auto n = [&row](int column) { return static_cast<long>(row[column].toInt()); };
  auto s = [&row](int column) { return row[column].toText(); };
  const std::string obs1Date = DumpDate(row[C("Obs1Date")]), obs1Time = DumpTime(row[C("Obs1Time")]);
  const std::string obs2Date = DumpDate(row[C("Obs2Date")]), obs2Time = DumpTime(row[C("Obs2Time")]);
  std::array<std::string, std::size(kTexts)> texts;
  for (size_t i = 0; i < texts.size(); ++i) texts[i] = s(kTexts[i]);
  return Format(
      "UniqueID: [%ld]\nBook: [%ld]\nCitation: [%ld]\nAgencyID: [%ld]\nOfficerID: [%ld]\nStatus: [%ld]\n"
      "LocationID: [%ld]\nZoneID: [%ld]\nOrdinanceID: [%ld]\nOrdinanceAmt: [%ld]\nEarlyFineAmt: [%ld]\n"
      "SetFineAmt: [%ld]\nCourtAmt: [%ld]\nColorID: [%ld]\nStateID: [%ld]\nMakeID: [%ld]\nTagExpire: [%ld]\n"
      "StickerExpire: [%ld]\nVoided: [%d]\nOfficerResponse: [%d]\n"
      "BookType=%ld, PostedSpeed=%ld, MeasuredSpeed=%ld, RoadType=%ld"
      "OperatorRace=%ld, OperatorWeight=%ld, OperatorHeight=%ld, OperatorDLState=%ld"
      "OperatorCDL=%ld, OperatorCMV=%ld, OperatorHazMat=%ld, VehRegisterWeight=%ld"
      "OperatorCustody=%ld, DetectionMethod=%ld, AccidentType=%ld, FollowUp=%ld"
      "OrigLocation=%ld"
      "Observed 1st: [%s %s], next: [%s %s]\n"
      "Position: [%s]\nFineAllocGroup: [%s]\nCourtAllocGroup: [%s]\nModel: [%s]\nYear: [%s]\nTag: [%s]\n"
      "Sticker: [%s]\nDistMark: [%s]\nRemarks: [%s]\nOwnerLName: [%s]\nOwnerFName: [%s]\nOwnerMName: [%s]\n"
      "OwnerAddr1: [%s]\nOwnerAddr2: [%s]\nOwnerCity: [%s]\nOwnerState: [%s]\nOwnerPostal: [%s]\n"
      "OwnerPhone: [%s]\nOwnerFax: [%s]\nOwnerEMail: [%s]\nOwnerSex: [%s]\nOwnerDriverLicense: [%s]\n"
      "Address: [%s]\nOperatorEmployer: [%s]\nOperatorEmplAddr: [%s]\nPatrolZone: [%s]\nInkControlSize: [%d]\n",
      0L, n(C("Book")), n(C("Citation")), n(C("AgencyID")), n(C("OfficerID")), n(C("Status")), n(C("LocationID")),
      n(C("ZoneID")), n(C("OrdinanceID")), n(C("OrdinanceAmt")), n(C("EarlyFineAmt")), n(C("SetFineAmt")),
      n(C("CourtAmt")), n(C("ColorID")), n(C("StateID")), n(C("MakeID")), n(C("TagExpire")), n(C("StickerExpire")),
      static_cast<int>(n(C("Voided"))), static_cast<int>(n(C("OfficerResponse"))), n(C("BookType")),
      n(C("PostedSpeed")), n(C("MeasuredSpeed")), n(C("RoadType")), n(C("OperatorRace")), n(C("OperatorWeight")),
      n(C("OperatorHeight")), n(C("OperatorDLState")), n(C("OperatorCDL")), n(C("OperatorCMV")),
      n(C("OperatorHazMat")), n(C("VehRegisterWeight")), n(C("OperatorCustody")), n(C("DetectionMethod")),
      n(C("AccidentType")), n(C("FollowUp")), n(C("OrigLocation")), obs1Date.c_str(), obs1Time.c_str(),
      obs2Date.c_str(), obs2Time.c_str(), texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), texts[3].c_str(),
      texts[4].c_str(), texts[5].c_str(), texts[6].c_str(), texts[7].c_str(), texts[8].c_str(), texts[9].c_str(),
      texts[10].c_str(), texts[11].c_str(), texts[12].c_str(), texts[13].c_str(), texts[14].c_str(),
      texts[15].c_str(), texts[16].c_str(), texts[17].c_str(), texts[18].c_str(), texts[19].c_str(),
      texts[20].c_str(), texts[21].c_str(), texts[22].c_str(), texts[23].c_str(), texts[24].c_str(),
      texts[25].c_str(), static_cast<int>(inkSize));
}

void SyncCitation::FixRow(Row& row) const {
  odbc::Value& sex = row[C("OwnerSex")];
  sex = FirstCharacter(sex.toText());
  row[C("VoidReason")] = 0;
  row[C("Archived")] = 0;
  if (fileLayout_) {
    row[C("PaidDate")] = kZeroDate;
    row[C("ReminderDate")] = kZeroDate;
    row[C("CourtDate")] = kZeroDate;
  } else {
    row[C("PlateTypeIDAuthority")] = 0;
    row[C("AdminFee")] = 0;
  }
}

void SyncCitation::InsertRow(const Row& row) {
  std::vector<odbc::Value> params;
  params.reserve(present_.size());
  for (int column : present_) params.push_back(row[column]);
  insert_->Execute(params, presentTypes_);
}

void SyncCitation::LogAddFailure(const odbc::DatabaseException& error) {
  LogEntry("Tarnwick conduit: Error from SyncCitation AddNew", kLogFailure);
  LogEntry("Source: " + error.source() + " Error: " + error.description(), kLogFailure);
}

void SyncCitation::Savepoint(int command) {
  if (savepoints_[command])
    savepoints_[command]->Execute({});
  else
    db().ExecuteSQL(kSavepointSql[command]);
}

void SyncCitation::FillLatePayDates() {
  // Its failure leaves the dates for the next HotSync to fill; the import stands.
  statement() = LatePayStatement(session().sqlite());
  try {
    db().ExecuteSQL(statement());
  } catch (const odbc::DatabaseException& error) {
    LogDbError(error, rc::Ok);
  }
}

std::unique_ptr<SyncStep> MakeSyncCitation(SyncSession& session) { return std::make_unique<SyncCitation>(session); }

}  // namespace tw::conduit
