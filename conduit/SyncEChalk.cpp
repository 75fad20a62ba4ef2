// The chalk import: every chalk mark on the handheld, read first, becomes one echalk row, in
// a transaction per part of the import with a savepoint per mark, and the handheld drops its
// marks only when every one of them was dealt with.
#include "conduit/SyncEChalk.h"

#include <optional>
#include <utility>

#include "common/LockKeys.h"
#include "conduit/ConduitBuild.h"
#include "conduit/ConduitLog.h"
#include "conduit/RecordCodec.h"
#include "conduit/RunState.h"
#include "conduit/Steps.h"

namespace tw::conduit {

namespace {

constexpr const char* kEChalkDb = "EChalk-Tarnwick";
// The marks stored in one transaction: a clerk's save waits at most for one part.
constexpr int kMarksPerPart = 1000;
// The import only adds rows: the statement reads none.
constexpr const char* kImportStatement = "select * from echalk where 1 = 0";
constexpr const char* kLookup =
    "select 1 from echalk where HandheldID = ? and Sequence = ? and EncounterDate = ? and EncounterTime = ?";

/// The day the file build stores times of day on.
constexpr odbc::Timestamp kTimeOfDayBase{1899, 12, 30, 0, 0, 0};

std::string TwoDigits(int value) { return Format("%02d", value % 100); }

/// "%m/%d/%y" of a date column.
std::string DebugDate(const odbc::Value& value) {
  std::optional<odbc::Timestamp> t = value.toTimestamp();
  if (!t) return "";
  return TwoDigits(t->month) + "/" + TwoDigits(t->day) + "/" + TwoDigits(t->year);
}

/// "HH:MM:SS" of a time column, for the log.
std::string LogTime(const odbc::Value& value) {
  std::optional<odbc::Timestamp> t = value.toTimestamp();
  if (!t) return "";
  return Format("%02d:%02d:%02d", t->hour, t->minute, t->second);
}

/// "%H/%M/%S" of a time column.
std::string DebugTime(const odbc::Value& value) {
  std::optional<odbc::Timestamp> t = value.toTimestamp();
  if (!t) return "";
  return TwoDigits(t->hour) + "/" + TwoDigits(t->minute) + "/" + TwoDigits(t->second);
}

}  // namespace

SyncEChalk::SyncEChalk(SyncSession& session)
    : SyncStep(session, kEChalkDb, HandheldContent::HandheldRecords), chalk_(session.db(), EChalkBinding()) {}

SyncEChalk::~SyncEChalk() = default;

int32_t SyncEChalk::Execute() {
  // A database that cannot be opened is never finished nor closed; its code ends the run,
  // as any handheld failure of an import does, and the marks wait on the handheld for a
  // later day's first HotSync.
  if (int32_t open = OpenHandheldDb(); open != 0) return open;
  Outcome outcome = Import();
  if (outcome.finish) FinishHandheldDb();
  int32_t closed = CloseHandheldDb();
  return outcome.failure != 0 ? outcome.failure : closed;
}

SyncEChalk::Outcome SyncEChalk::Import() {
  Outcome outcome;
  if (int32_t opened = OpenImportTable(); opened != 0) {
    outcome.failure = opened;
    return outcome;
  }
  outcome.finish = true;
  notSetAside_ = false;
  // The handheld's marks are read before the write lock is taken: a clerk's save waits only
  // for the import's database work, never for the cradle link.
  const std::vector<AheadRecord> records = ReadAhead();
  try {
    db().BeginTrans();
    LockHandheldsMarks();
  } catch (const odbc::DatabaseException& e) {
    outcome.failure = LogDbError(e, rc::OpenQuery);
    RollbackQuietly();
    outcome.finish = false;
    lookup_.reset();
    chalk_.Close();
    return outcome;
  }
  int inPart = 0;
  for (const AheadRecord& record : records) {
    if (inPart == kMarksPerPart) {
      // A part stored: other programs take their turn before the next; what is committed stays
      // should a later part fail, and the next import skips it.
      inPart = 0;
      try {
        db().CommitTrans();
        LetOthersTakeTheirTurn();
        db().BeginTrans();
        LockHandheldsMarks();
      } catch (const odbc::DatabaseException& e) {
        RollbackQuietly();
        outcome.failure = Failed(e, "Error from SyncECalk Update", rc::Update);
        outcome.finish = false;
        lookup_.reset();
        chalk_.Close();
        return outcome;
      }
    }
    ++inPart;
    const ReadResult read = Recall(record);
    if (read == ReadResult::TooLarge) {
      SetAside(record.index, TooLargeReason());
      continue;
    }
    if (read == ReadResult::Failed) {
      // The marks after it would be lost with a finished database.
      LogEntry(Format("Tarnwick conduit: record %d of %s could not be read; the chalk marks stay on the handheld",
                      static_cast<int>(record.index), kEChalkDb),
               kLogFailure);
      outcome.finish = false;
      break;
    }
    if (int32_t result = ImportRecord(record.index); result != 0) {
      outcome.failure = result;
      outcome.finish = false;
      break;
    }
  }
  // A mark that could not be set aside exists only on the handheld.
  if (notSetAside_) outcome.finish = false;
  // What was stored before a failure stays stored: the next import skips it.
  try {
    db().CommitTrans();
  } catch (const odbc::DatabaseException& e) {
    RollbackQuietly();
    if (outcome.failure == 0) outcome.failure = Failed(e, "Error from SyncECalk Update", rc::Update);
    outcome.finish = false;
  }
  lookup_.reset();
  chalk_.Close();
  return outcome;
}

void SyncEChalk::LockHandheldsMarks() {
  // A second unit of the same HotSync user storing the same marks at once looks and then
  // inserts under the same lock: it waits for this part's commit and then finds them stored.
  const std::string lock = db().TransactionLockStatement(lockkey::HandheldChalk(Run().userName));
  if (lock.empty()) return;
  const std::string before = statement();
  statement() = lock;
  db().ExecuteSQL(lock);
  statement() = before;
}

int32_t SyncEChalk::OpenImportTable() {
  statement() = kImportStatement;
  try {
    chalk_.Open(statement());
    lookup_ = std::make_unique<odbc::Statement>(db());
    lookup_->Prepare(kLookup);
  } catch (const odbc::DatabaseException& e) {
    lookup_.reset();
    chalk_.Close();
    return LogDbError(e, rc::OpenQuery);
  }
  return rc::Ok;
}

int32_t SyncEChalk::ImportRecord(uint16_t index) {
  try {
    chalk_.AddNew();
  } catch (const odbc::DatabaseException& e) {
    return Failed(e, "Error from SyncEChalk AddNew", rc::AddNew);
  }
  try {
    UnpackRecord();
  } catch (const BadRecord& e) {
    chalk_.CancelUpdate();
    SetAside(index, e.what());
    return rc::Ok;
  }
  chalk_.SetFieldNull("UniqueID");
  if (!ThisBuild().fileDatabase && Run().debug != 0) DebugBox(DebugText());
  chalk_.SetFieldValue("HandheldID", Run().userName);
  return StoreEChalk(index);
}

void SyncEChalk::UnpackRecord() {
  RecordReader in(buffer(), recordSize());
  auto number = [&](const char* column, int64_t value) { chalk_.SetFieldValue(column, value); };
  number("UniqueID", in.Long(0));
  number("Sequence", in.Long(4));
  number("LocationID", in.Long(8));
  number("ZoneID", in.Long(12));
  const int32_t date = in.Long(16);
  const int32_t time = in.Long(20);
  number("OfficerID", in.Long(24));
  number("VehClass", in.Long(28));
  number("StateID", in.Long(32));
  number("TagExpire", in.Long(36));
  number("StemPos", in.Word(40));
  number("MakeID", in.Long(42));
  chalk_.SetFieldValue("Wheel", in.Chars(46, 2));
  size_t next = 48;
  chalk_.SetFieldValue("Tag", in.Text(next, &next));
  chalk_.SetFieldValue("Position", in.Text(next, &next));
  chalk_.SetFieldValue("Model", in.Text(next, &next));

  // A mark without a real moment proves nothing and could not be told from a repeat.
  std::optional<odbc::Timestamp> moment = UnpackDateTime(date, time);
  if (!moment)
    throw BadRecord(Format("the encounter date %ld and time %ld name no moment", static_cast<long>(date),
                           static_cast<long>(time)));
  odbc::Timestamp day = *moment;
  day.hour = day.minute = day.second = 0;
  chalk_.SetFieldValue("EncounterDate", day);
  if (ThisBuild().fileDatabase) {
    odbc::Timestamp timeOfDay = kTimeOfDayBase;
    timeOfDay.hour = moment->hour;
    timeOfDay.minute = moment->minute;
    timeOfDay.second = moment->second;
    chalk_.SetFieldValue("EncounterTime", timeOfDay);
  } else {
    chalk_.SetFieldValue("EncounterTime", *moment);
  }
}

int32_t SyncEChalk::StoreEChalk(uint16_t index) {
  try {
    db().ExecuteSQL("SAVEPOINT rec");
  } catch (const odbc::DatabaseException& e) {
    chalk_.CancelUpdate();
    return Failed(e, "Error from SyncECalk Update", rc::Update);
  }
  try {
    if (AlreadyStored()) {
      LogEntry(Format("Tarnwick conduit: chalk mark %ld of %s on %s at %s is already stored; skipped",
                      static_cast<long>(chalk_.GetFieldValue("Sequence").toInt()), Run().userName.c_str(),
                      chalk_.GetFieldValue("EncounterDate").toText().c_str(),
                      LogTime(chalk_.GetFieldValue("EncounterTime")).c_str()),
               kLogInfo);
      chalk_.CancelUpdate();
      db().ExecuteSQL("RELEASE SAVEPOINT rec");
      return rc::Ok;
    }
    chalk_.Update();
    db().ExecuteSQL("RELEASE SAVEPOINT rec");
    return rc::Ok;
  } catch (const odbc::DatabaseException& e) {
    chalk_.CancelUpdate();
    bool undone = true;
    try {
      db().ExecuteSQL("ROLLBACK TO SAVEPOINT rec");
      db().ExecuteSQL("RELEASE SAVEPOINT rec");
    } catch (const odbc::DatabaseException&) {
      undone = false;
    }
    if (undone && IsDataError(e)) {
      SetAside(index, e.description());
      return rc::Ok;
    }
    return Failed(e, "Error from SyncECalk Update", rc::Update);
  }
}

void SyncEChalk::SetAside(uint16_t index, const std::string& reason) {
  if (QuarantineRecord(index, reason).empty()) notSetAside_ = true;
}

bool SyncEChalk::AlreadyStored() {
  lookup_->Execute({chalk_.GetFieldValue("HandheldID"), chalk_.GetFieldValue("Sequence"),
                    chalk_.GetFieldValue("EncounterDate"), chalk_.GetFieldValue("EncounterTime")});
  const bool found = lookup_->Fetch();
  lookup_->CloseCursor();
  return found;
}

std::string SyncEChalk::DebugText() const {
  auto number = [this](const char* column) { return static_cast<long>(chalk_.GetFieldValue(column).toInt()); };
  auto text = [this](const char* column) { return chalk_.GetFieldValue(column).toText(); };
  return Format(
      "UniqueID: = [%ld]\nSequence:= [%ld]\nLocationID:= [%ld]\nZoneID:= [%ld]\nDate/Time:= [%s %s]\nOfficerID:= "
      "[%ld]\nVehClass:= [%ld]\nStateID:= [%ld]\nTagExpire:= [%ld]\nStemPos:= [%d]\nMakeID:= [%ld]\nWheel:= "
      "[%s]\nPosition:= [%s]\nTag:= [%s]\nModel:= [%s]\nHandheldID: = [%s]\n",
      number("UniqueID"), number("Sequence"), number("LocationID"), number("ZoneID"),
      DebugDate(chalk_.GetFieldValue("EncounterDate")).c_str(), DebugTime(chalk_.GetFieldValue("EncounterTime")).c_str(),
      number("OfficerID"), number("VehClass"), number("StateID"), number("TagExpire"),
      static_cast<int>(number("StemPos")), number("MakeID"), text("Wheel").c_str(), text("Position").c_str(),
      text("Tag").c_str(), text("Model").c_str(), text("HandheldID").c_str());
}

int32_t SyncEChalk::Failed(const odbc::DatabaseException& error, const char* fileBuildText, int32_t code) {
  if (ThisBuild().fileDatabase) statement() = fileBuildText;
  return LogDbError(error, code);
}

std::unique_ptr<SyncStep> MakeSyncEChalk(SyncSession& session) { return std::make_unique<SyncEChalk>(session); }

}  // namespace tw::conduit
