// The reference data push: one step class driven by a kind descriptor for officers,
// configuration elements, ordinances and plates, with the change-row bookkeeping per handheld.
#include "conduit/SyncPush.h"

#include <sqlext.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "conduit/ConduitBuild.h"
#include "conduit/ConduitLog.h"
#include "conduit/RecordCodec.h"
#include "conduit/RunState.h"
#include "conduit/Steps.h"
#include "platform/odbc/Statement.h"

namespace tw::conduit {

namespace {

using T = PushFieldType;

// Change-row writes between two savepoints: a database failure keeps what was stored
// before the last one, and the handheld records written after it are found again by their
// UniqueID at the next HotSync.
constexpr int kSavepointEvery = 1000;

// FullText is long and never sent, so it is not fetched.
constexpr const char* kOrdinanceColumns =
    "UniqueID, JurisdictionID, OrdinanceNo, Section, SubSection, Descr, '' as FullText, Synopsis, EffectiveDate1, "
    "EffectiveDate2, AllorPick, EarlyAmt, SetAmt, CourtAmt, NextDate, NextEarlyAmt, NextSetAmt, NextCourtAmt, "
    "FineAllocGroup, CourtAllocGroup, DeletedRecord, OrdinancePrint ";

bool SameName(const char* a, const std::string& b) { return strcasecmp(a, b.c_str()) == 0; }

bool BindingHas(const Binding& binding, const char* column) {
  return std::any_of(binding.columns.begin(), binding.columns.end(),
                     [&](const BoundColumn& c) { return strcasecmp(c.name, column) == 0; });
}

// A failure this layer finds itself (a change row that is not there), logged like the
// database's own.
odbc::DatabaseException NoChangeRow() {
  return odbc::DatabaseException(SQL_ERROR, "HY000", 0, "no change row to edit", "Edit");
}

}  // namespace

const PushKind& OfficerPushKind() {
  static const PushKind kind{
      "Officer-Tarnwick", "officer", "hhmodofficer", "officer", "LName, FName", false, false,
      {{"UniqueID", T::Long},  {"AgencyID", T::Long},  {"AuthType0", T::Long}, {"AuthType1", T::Long},
       {"AuthType2", T::Long}, {"AuthType3", T::Long}, {"AuthType4", T::Long}, {"AuthType5", T::Long},
       {"AuthType6", T::Long}, {"AuthType7", T::Long}, {"AuthType8", T::Long}, {"AuthType9", T::Long},
       {"Badge", T::Text},     {"LName", T::Text},     {"FName", T::Text},     {"MName", T::Text},
       {"Password", T::Text}},
      &OfficerBinding};
  return kind;
}

const PushKind& ConfigPushKind() {
  static const PushKind kind{
      "Config-Tarnwick", "config", "hhmodconfig", "config", "ConfigID, ElementID", false, true,
      {{"UniqueID", T::Long}, {"ConfigID", T::Long}, {"ElementID", T::Long}, {"ElementType", T::Long},
       {"ElementLong", T::Long}, {"ElementDate", T::Date}, {"ElementText", T::Text}, {"ElementMemo", T::Text},
       {"Descr", T::Text}},
      &ConfigBinding};
  return kind;
}

const PushKind& OrdinancePushKind() {
  static const PushKind kind{
      "Ordinance-Tarnwick", "ordinance", "hhmodordinance", "ordinance", "OrdinanceNo", true, true,
      {{"UniqueID", T::Long}, {"JurisdictionID", T::Long}, {"EffectiveDate1", T::Date},
       {"EffectiveDate2", T::Date}, {"AllorPick", T::Long}, {"EarlyAmt", T::Long}, {"SetAmt", T::Long},
       {"CourtAmt", T::Long}, {"OrdinanceNo", T::Text}, {"Section", T::Text}, {"SubSection", T::Text},
       {"Descr", T::Text}, {"Synopsis", T::Text}, {"FineAllocGroup", T::Text}, {"CourtAllocGroup", T::Text},
       {"OrdinancePrint", T::Text}},
      &OrdinanceBinding};
  return kind;
}

const PushKind& PlatePushKind() {
  static const PushKind kind{
      "Plate-Tarnwick", "plate", "hhmodplate", "plate", "Tag", false, false,
      {{"UniqueID", T::Long},   {"Status", T::Word},     {"StateID", T::Long},    {"PlateTypeID", T::Long},
       {"Tag", T::Text},        {"OwnerLName", T::Text}, {"OwnerFName", T::Text}, {"OwnerAddr1", T::Text},
       {"OwnerAddr2", T::Text}, {"OwnerCity", T::Text},  {"OwnerState", T::Text}, {"OwnerPostal", T::Text},
       {"OwnerPhone1", T::Text}, {"OwnerFax", T::Text},  {"OwnerEmail", T::Text}, {"Make", T::Text},
       {"Model", T::Text},      {"Year", T::Text},       {"Color", T::Text},      {"DistMark", T::Text},
       {"Message", T::Text}},
      &PlateBinding};
  return kind;
}

SyncPush::SyncPush(SyncSession& session, const PushKind& kind)
    : SyncStep(session, kind.handheldDb, HandheldContent::DesktopRows), kind_(kind) {
  // The file-database build binds no PlateTypeID, so its plate record has none.
  const Binding& binding = kind.binding();
  for (const PushField& field : kind.layout)
    if (BindingHas(binding, field.column)) layout_.push_back(field);
}

SyncPush::~SyncPush() {
  lookup_.reset();
  insert_.reset();
  rewrite_.reset();
  deleted_.reset();
  if (inTransaction_) {
    try {
      db().Rollback();
    } catch (const std::exception&) {
    }
  }
}

std::string SyncPush::Where() const {
  return "HandHeldID = " + std::to_string(Run().handheldNumber) + " and Tabl = '" + kind_.word + "'";
}

odbc::Statement& SyncPush::Prepared(std::unique_ptr<odbc::Statement>& slot, const std::string& sql) {
  statement() = sql;
  if (!slot) {
    auto st = std::make_unique<odbc::Statement>(db());
    st->Prepare(sql);
    slot = std::move(st);
  }
  return *slot;
}

int32_t SyncPush::Execute() {
  int32_t result = OpenHandheldDb();
  if (result != rc::Ok) return result;
  result = ClearChangesAtOnce();
  if (result == rc::Ok && pushMode() == 1) ReadRecordsAhead();
  if (result == rc::Ok) {
    // The rows are read inside the transaction that clears their change marks, so that a
    // clerk's change saved meanwhile is either read here or marked after this commit.
    try {
      statement() = "BEGIN TRANSACTION";
      db().BeginTrans();
      inTransaction_ = true;
      statement() = "SAVEPOINT push";
      db().ExecuteSQL(statement());
    } catch (const odbc::DatabaseException& e) {
      result = LogDbError(e, rc::OpenQuery);
    }
  }
  if (result == rc::Ok) result = SelectDesktopRows();
  if (result == rc::Ok && pushMode() == 1) result = FindUntrackedRecords();
  for (const Row& row : rows_) {
    if (result != rc::Ok) break;
    if (kind_.traceTicks) TraceTick();
    result = PushRow(row);
  }
  if (result == rc::Ok && pushMode() == 1) result = DeleteGoneRows();
  if (result == rc::Ok) result = DeleteLeftOverRecords();
  return Finish(result);
}

int32_t SyncPush::ClearChangesAtOnce() {
  if (pushMode() != 2) return rc::Ok;
  // Applied at once, outside the change-row transaction: the handheld holds none of the
  // rows these name, whatever happens to the rest of the step.
  statement() = std::string("delete from ") + kind_.changeTable + " where HandheldID = " +
                std::to_string(Run().handheldNumber) + " ";
  try {
    db().ExecuteSQL(statement());
  } catch (const odbc::DatabaseException& e) {
    return LogDbError(e, rc::ClearChanges);
  }
  return rc::Ok;
}

int32_t SyncPush::SelectDesktopRows() {
  const std::string number = std::to_string(Run().handheldNumber);
  const bool current = kind_.currentOnly && !ThisBuild().fileDatabase;
  const std::string columns = current ? kOrdinanceColumns : "* ";
  const std::string inForce = current ? " and (EffectiveDate2 > ? or EffectiveDate2 is null)" : "";
  // Tabl in the subqueries lets them use the change table's index on (HandHeldID, Tabl,
  // PCUID); every change row of a table carries the table's word.
  const std::string change = std::string(kind_.changeTable) + " where PCUID = UniqueID and HandheldID = " + number +
                             " and Tabl = '" + kind_.word + "'";
  std::string& sql = statement();
  if (pushMode() == 2) {
    sql = "select " + columns + " from " + kind_.table + " where DeletedRecord <> 1" + inForce + " order by " +
          kind_.order;
  } else {
    sql = "SELECT " + columns + "FROM " + kind_.table + " where (DeletedRecord <> 1" + inForce +
          " and not exists (select HHUID from " + change + ")) or exists (select HHUID from " + change +
          " and ModiAttrib = 1)  order by " + kind_.order;
  }
  // Where a read does not wait for another program's change, the rows sent are locked until
  // the commit: a clerk's change waits and marks its row for the next HotSync, or is read here
  // once saved. (A clerk's save writes the row before its change mark: the same order.)
  sql += db().LockRowsClause(kind_.table);
  std::vector<odbc::Value> params;
  if (current) params.emplace_back(RunStartTimestamp());

  try {
    odbc::Statement st(db());
    st.Prepare(sql);
    st.Execute(params);
    const std::vector<odbc::ColumnInfo> columnInfo = st.Columns();
    // The result column of each layout field (-1: not in the result, sent as empty), read
    // in ascending column order as ODBC drivers require.
    std::vector<int> fieldColumn(layout_.size(), -1);
    for (size_t f = 0; f < layout_.size(); ++f)
      for (size_t c = 0; c < columnInfo.size(); ++c)
        if (SameName(layout_[f].column, columnInfo[c].name)) {
          fieldColumn[f] = static_cast<int>(c);
          break;
        }
    std::vector<int> wanted;
    for (int c : fieldColumn)
      if (c >= 0) wanted.push_back(c);
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    int uniqueIdColumn = -1;
    for (size_t f = 0; f < layout_.size(); ++f)
      if (SameName(layout_[f].column, "UniqueID")) uniqueIdColumn = fieldColumn[f];

    std::vector<odbc::Value> values(columnInfo.size());
    const odbc::Value none;
    uint8_t record[kRecordBufferSize];
    while (st.Fetch()) {
      for (int c : wanted) values[c] = st.GetValue(c, columnInfo[c].sqlType);
      RecordWriter writer(record, sizeof record);
      for (size_t f = 0; f < layout_.size(); ++f) {
        const odbc::Value& v = fieldColumn[f] >= 0 ? values[fieldColumn[f]] : none;
        switch (layout_[f].type) {
          case T::Long: writer.Long(v.toInt()); break;
          case T::Word: writer.Word(v.toInt()); break;
          case T::Date: writer.Long(PackDate(v)); break;
          case T::Text: writer.Text(v.toText()); break;
        }
      }
      Row row;
      row.uniqueId = uniqueIdColumn >= 0 ? static_cast<int32_t>(values[uniqueIdColumn].toInt()) : 0;
      row.overflow = writer.overflow();
      row.lossy = writer.lossy();
      if (!row.overflow) {
        row.offset = records_.size();
        row.size = static_cast<uint32_t>(writer.size());
        records_.insert(records_.end(), record, record + writer.size());
      }
      rows_.push_back(row);
    }
  } catch (const odbc::DatabaseException& e) {
    rows_.clear();
    return LogDbError(e, rc::OpenQuery);
  }
  return rc::Ok;
}

int64_t SyncPush::TrackedCount() {
  statement() = std::string("select count(*) from ") + kind_.changeTable + " where " + Where() +
                " and not (coalesce(DelAttrib, 0) <> 0 and coalesce(ModiAttrib, 0) = 0)";
  odbc::Statement count(db());
  count.ExecuteDirect(statement());
  return count.Fetch() ? count.GetValue(0, SQL_INTEGER).toInt() : 0;
}

void SyncPush::ReadRecordsAhead() {
  // Only this handheld's HotSync adds change rows of it, so a count that accounts for every
  // record now still does inside the transaction; a failure to count reads them all.
  try {
    if (recordCount() <= TrackedCount()) return;
  } catch (const odbc::DatabaseException&) {
  }
  ahead_ = ReadAhead(false);
  readAhead_ = true;
}

int32_t SyncPush::FindUntrackedRecords() {
  // Every handheld record has a change row unless a HotSync ended between writing the
  // record and storing its change row: then the handheld holds more records than its
  // change rows account for (rows whose record was deleted keep DelAttrib with ModiAttrib 0).
  std::unordered_set<uint32_t> tracked;
  try {
    if (recordCount() <= TrackedCount()) return rc::Ok;
    statement() = std::string("select HHUID from ") + kind_.changeTable + " where " + Where();
    odbc::Statement ids(db());
    ids.ExecuteDirect(statement());
    while (ids.Fetch()) tracked.insert(static_cast<uint32_t>(ids.GetValue(0, SQL_INTEGER).toInt()));
  } catch (const odbc::DatabaseException& e) {
    return LogDbError(e, rc::OpenQuery);
  }

  // Read before the lock was taken; a count that rose since (never by this handheld's own
  // rows) is read here.
  if (!readAhead_) ahead_ = ReadAhead(false);
  // Every record starts with the desktop row's UniqueID.
  for (const AheadRecord& record : ahead_) {
    if (Recall(record) != ReadResult::Read) continue;
    if (tracked.count(currentId())) continue;
    if (recordSize() < 4) {
      duplicates_.push_back(currentId());
      continue;
    }
    const int32_t uniqueId = RecordReader(buffer(), recordSize()).Long(0);
    if (!untracked_.emplace(uniqueId, Untracked{currentId(), uniqueId}).second) duplicates_.push_back(currentId());
  }
  ahead_.clear();
  return rc::Ok;
}

int32_t SyncPush::LookUpChangeRow(int32_t uniqueId, bool& found, uint32_t& recordId, bool& deleted) {
  found = deleted = false;
  recordId = 0;
  try {
    odbc::Statement& st = Prepared(
        lookup_, std::string("select HHUID, DelAttrib from ") + kind_.changeTable + " where " + Where() + " and PCUID = ?");
    st.Execute({odbc::Value(int64_t{uniqueId})});
    if (st.Fetch()) {
      found = true;
      recordId = static_cast<uint32_t>(st.GetValue(0, SQL_INTEGER).toInt());
      deleted = st.GetValue(1, SQL_INTEGER).toInt() != 0;
    }
    st.CloseCursor();
  } catch (const odbc::DatabaseException& e) {
    return LogDbError(e, rc::OpenQuery);
  }
  return rc::Ok;
}

int32_t SyncPush::PushRow(const Row& row) {
  uint32_t id = 0;
  bool tracked = false, deleted = false;
  if (pushMode() == 1) {
    if (int32_t r = LookUpChangeRow(row.uniqueId, tracked, id, deleted); r != rc::Ok) return r;
    if (!tracked) {
      // A record that reached the handheld without its change row is written again in place.
      auto it = untracked_.find(row.uniqueId);
      if (it != untracked_.end()) {
        id = it->second.recordId;
        untracked_.erase(it);
      }
    }
  }
  setCurrentId(id);

  if (deleted) {
    if (int32_t r = DeleteRecord(); r != rc::Ok) return r;
    return UpdateHhmodRow(id, row.uniqueId, 3);
  }
  if (row.overflow) {
    // Its change row stays as it was, so the row is tried again once it fits.
    LogEntry(Format("Tarnwick conduit: %s %d not sent: its record would pass %zu bytes", kind_.word, row.uniqueId,
                    kRecordBufferSize),
             kLogFailure);
    return rc::Ok;
  }
  if (row.lossy)
    LogEntry(Format("Tarnwick conduit: %s %d: a character with no Windows-1252 form was sent as \"?\"", kind_.word,
                    row.uniqueId),
             kLogInfo);
  std::memcpy(buffer(), records_.data() + row.offset, row.size);
  int32_t r = WriteRecord(row.size);
  if (r == kSyncNotFound && id != 0) {
    // The handheld lost the record its change row names: it is added again.
    setCurrentId(0);
    r = WriteRecord(row.size);
  }
  if (r != rc::Ok) return r;
  return UpdateHhmodRow(currentId(), row.uniqueId, tracked ? 2 : 1);
}

int32_t SyncPush::DeleteGoneRows() {
  // A desktop row removed outright (a configuration element) cannot be selected; its change
  // rows flagged deleted still name the handheld records to delete.
  std::vector<std::pair<int32_t, uint32_t>> gone;
  try {
    statement() = std::string("select PCUID, HHUID from ") + kind_.changeTable + " where " + Where() +
                  " and ModiAttrib = 1 and DelAttrib <> 0 and not exists (select UniqueID from " + kind_.table +
                  " where UniqueID = PCUID)";
    odbc::Statement st(db());
    st.ExecuteDirect(statement());
    while (st.Fetch())
      gone.emplace_back(static_cast<int32_t>(st.GetValue(0, SQL_INTEGER).toInt()),
                        static_cast<uint32_t>(st.GetValue(1, SQL_INTEGER).toInt()));
  } catch (const odbc::DatabaseException& e) {
    return LogDbError(e, rc::OpenQuery);
  }
  for (const auto& [pcuid, hhuid] : gone) {
    if (kind_.traceTicks) TraceTick();
    setCurrentId(hhuid);
    if (int32_t r = DeleteRecord(); r != rc::Ok) return r;
    if (int32_t r = UpdateHhmodRow(hhuid, pcuid, 3); r != rc::Ok) return r;
  }
  return rc::Ok;
}

int32_t SyncPush::DeleteLeftOverRecords() {
  // Untracked records that no selected row took over belong to rows no longer sent, or
  // repeat a record the handheld holds already.
  for (const auto& [uniqueId, record] : untracked_) duplicates_.push_back(record.recordId);
  untracked_.clear();
  for (uint32_t id : duplicates_) {
    setCurrentId(id);
    if (int32_t r = DeleteRecord(); r != rc::Ok) return r;
  }
  duplicates_.clear();
  return rc::Ok;
}

int32_t SyncPush::UpdateHhmodRow(uint32_t recordId, int32_t uniqueId, int action) {
  const std::string number = std::to_string(Run().handheldNumber);
  // Plain numbers, made into values only where the parameters are built: GCC cannot see
  // through copies of a named variant and warns of an uninitialised text in it.
  const int64_t pcuid = uniqueId, hhuid = recordId;
  std::unique_ptr<odbc::Statement>* slot = nullptr;
  std::string sql;
  std::vector<odbc::Value> params;
  switch (action) {
    case 1:
      // A direct insert: nothing of the change table is read to add a row to it.
      slot = &insert_;
      sql = std::string("insert into ") + kind_.changeTable +
            " (Tabl, HandHeldID, PCUID, HHUID, ModiAttrib, DelAttrib, ArcAttrib) values ('" + kind_.word + "', " +
            number + ", ?, ?, 0, 0, 0)";
      params.emplace_back(pcuid);
      params.emplace_back(hhuid);
      break;
    case 2:
      // HHUID too: a record the handheld had lost was added again under a new identifier.
      slot = &rewrite_;
      sql = std::string("update ") + kind_.changeTable + " set ModiAttrib = 0, DelAttrib = 0, HHUID = ? where tabl = '" +
            kind_.word + "' and PCUID = ? and HandHeldID = " + number;
      params.emplace_back(hhuid);
      params.emplace_back(pcuid);
      break;
    default:
      // DelAttrib stays 1: the row is neither selected nor deleted again.
      slot = &deleted_;
      sql = std::string("update ") + kind_.changeTable + " set ModiAttrib = 0 where tabl = '" + kind_.word +
            "' and PCUID = ? and HandHeldID = " + number;
      params.emplace_back(pcuid);
      break;
  }

  odbc::Statement* st = nullptr;
  try {
    st = &Prepared(*slot, sql);
  } catch (const odbc::DatabaseException& e) {
    slot->reset();
    return LogDbError(e, rc::OpenQuery);
  }
  int32_t code = rc::Ok;
  try {
    const int64_t changed = st->Execute(params);
    if (action != 1 && changed == 0) code = LogDbError(NoChangeRow(), rc::Edit);
  } catch (const odbc::DatabaseException& e) {
    code = LogDbError(e, rc::Update);
  }
  if (code != rc::Ok) {
    // Keep what was stored before the last savepoint; a failed statement leaves the
    // transaction unusable on some databases until it is rolled back to one.
    try {
      db().ExecuteSQL("ROLLBACK TO SAVEPOINT push");
    } catch (const odbc::DatabaseException&) {
    }
    return code;
  }
  if (++rowsSinceSavepoint_ >= kSavepointEvery) {
    rowsSinceSavepoint_ = 0;
    try {
      statement() = "RELEASE SAVEPOINT push";
      db().ExecuteSQL(statement());
      statement() = "SAVEPOINT push";
      db().ExecuteSQL(statement());
    } catch (const odbc::DatabaseException& e) {
      return LogDbError(e, rc::Update);
    }
  }
  return rc::Ok;
}

int32_t SyncPush::Finish(int32_t result) {
  lookup_.reset();
  insert_.reset();
  rewrite_.reset();
  deleted_.reset();
  // The handheld first: when its records could not be kept, the change rows that would
  // name them are not kept either, and the next HotSync sends those rows again.
  const int32_t closed = CloseHandheldDb();
  if (!inTransaction_) return result;
  inTransaction_ = false;
  if (closed != rc::Ok) {
    RollbackQuietly();
    return result != rc::Ok ? result : closed;
  }
  try {
    statement() = "COMMIT";
    db().CommitTrans();
  } catch (const odbc::DatabaseException& e) {
    const int32_t code = LogDbError(e, rc::Update);
    RollbackQuietly();
    return result != rc::Ok ? result : code;
  }
  return result;
}

std::unique_ptr<SyncStep> MakeSyncOfficer(SyncSession& session) {
  return std::make_unique<SyncPush>(session, OfficerPushKind());
}
std::unique_ptr<SyncStep> MakeSyncConfig(SyncSession& session) {
  return std::make_unique<SyncPush>(session, ConfigPushKind());
}
std::unique_ptr<SyncStep> MakeSyncOrdinance(SyncSession& session) {
  return std::make_unique<SyncPush>(session, OrdinancePushKind());
}
std::unique_ptr<SyncStep> MakeSyncPlate(SyncSession& session) {
  return std::make_unique<SyncPush>(session, PlatePushKind());
}

}  // namespace tw::conduit
