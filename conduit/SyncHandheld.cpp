// Identification of the connected handheld: its user name looked up (as a bound
// parameter) among the live handheld rows, LastSyncDate stamped with the run start, and
// the first HotSync of the day noted for the chalk import.
#include "conduit/SyncHandheld.h"

#include <cstring>
#include <strings.h>

#include "common/Windows1252.h"
#include "conduit/ConduitLog.h"
#include "conduit/RunState.h"
#include "conduit/Steps.h"
#include "platform/odbc/Statement.h"
#include "platform/palm/SyncApi.h"

namespace tw::conduit {

namespace {

bool IsUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 4;
    if (extra > 3 || extra > text.size() - i - 1) return false;
    for (size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

/// The user name of the block as a UTF-8 text: a name in the handheld's own code page
/// (Windows-1252) is converted.
std::string UserName(const palm::UserInfoBlock& info) {
  std::string name(info.userName, strnlen(info.userName, sizeof info.userName));
  return IsUtf8(name) ? name : Windows1252ToUtf8(name);
}

int ColumnIndex(const std::vector<odbc::ColumnInfo>& columns, const char* name) {
  for (size_t i = 0; i < columns.size(); ++i)
    if (strcasecmp(columns[i].name.c_str(), name) == 0) return static_cast<int>(i);
  return -1;
}

void LogNotConfigured(const std::string& name) {
  LogEntry(Format("Tarnwick conduit: %s is not configured as a Tarnwick device in TarnwickDT", name.c_str()), kLogInfo);
}

}  // namespace

SyncHandheld::SyncHandheld(SyncSession& session) : SyncStep(session, "", HandheldContent::DesktopRows) {}

int32_t SyncHandheld::Execute() {
  palm::UserInfoBlock info{};
  if (palm::HhReadUserInfo(info) != 0) {
    LogNotConfigured(UserName(info));
    return rc::NotRegistered;
  }
  if (info.userId == 0) {
    LogEntry("Tarnwick conduit: Device is not established on the Desktop", kLogInfo);
    return rc::NotRegistered;
  }
  const std::string user = UserName(info);

  // The name comes from the handheld: it reaches the statement only as a parameter.
  statement() = "select * from handheld where HandheldID = ? and DeletedRecord <> 1";
  int64_t uniqueId = 0;
  odbc::Value lastSync;
  try {
    odbc::Statement select(db());
    select.Prepare(statement());
    select.Execute({odbc::Value(user)});
    std::vector<odbc::ColumnInfo> columns = select.Columns();
    int idColumn = ColumnIndex(columns, "UniqueID");
    int dateColumn = ColumnIndex(columns, "LastSyncDate");
    if (idColumn < 0 || dateColumn < 0)
      throw odbc::DatabaseException(-1, "42S22", 0, "The handheld table lacks UniqueID or LastSyncDate", "Open");
    if (!select.Fetch()) {
      LogNotConfigured(user);
      return rc::NotRegistered;
    }
    // When two live rows carry the name, the first one returned is used.
    uniqueId = select.GetValue(idColumn, columns[idColumn].sqlType).toInt();
    lastSync = select.GetValue(dateColumn, columns[dateColumn].sqlType);
    try {
      select.CloseCursor();
    } catch (const odbc::DatabaseException& e) {
      return LogDbError(e, rc::CloseRecordset);
    }
  } catch (const odbc::DatabaseException& e) {
    return LogDbError(e, rc::OpenQuery);
  }

  RunState& run = Run();
  run.userName = user;
  const odbc::Timestamp now = RunStartTimestamp();
  auto previous = lastSync.toTimestamp();
  if (!previous || previous->year != now.year || previous->month != now.month || previous->day != now.day)
    run.firstSyncOfDay = true;
  run.handheldNumber = static_cast<int32_t>(uniqueId);

  statement() = Format("update handheld set LastSyncDate = ? where UniqueID = %ld", static_cast<long>(uniqueId));
  try {
    db().Execute(statement(), {odbc::Value(now)});
  } catch (const odbc::DatabaseException& e) {
    return LogDbError(e, rc::OpenQuery);
  }
  return rc::Ok;
}

std::unique_ptr<SyncStep> MakeSyncHandheld(SyncSession& session) { return std::make_unique<SyncHandheld>(session); }

}  // namespace tw::conduit
