// The reference data push: officers, configuration elements, ordinances in force and plates
// sent to the handheld, with one change row per handheld record in the kind's change table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "conduit/Bindings.h"
#include "conduit/SyncStep.h"

namespace tw::odbc {
class Statement;
}

namespace tw::conduit {

/// How one column goes into a handheld record.
enum class PushFieldType {
  Long,  ///< D: 32-bit number
  Word,  ///< W: the low 16 bits
  Date,  ///< D: year*10000+month*100+day, 0 for no date
  Text,  ///< S: zero-terminated Windows-1252 text
};

struct PushField {
  const char* column;
  PushFieldType type;
};

/// What tells one kind of reference data from another.
struct PushKind {
  const char* handheldDb;   ///< "Officer-Tarnwick"
  const char* table;        ///< desktop table
  const char* changeTable;  ///< "hhmodofficer"
  const char* word;         ///< the Tabl word of its change rows, lower case
  const char* order;        ///< order of the selection
  /// Only rows in force (EffectiveDate2 in the future or empty) are sent as new; the
  /// file-database build sends every live row.
  bool currentOnly;
  /// A "*" in the Debug trace before each row.
  bool traceTicks;
  /// The record layout in order; a column the build's binding lacks is left out.
  std::vector<PushField> layout;
  const Binding& (*binding)();
};

const PushKind& OfficerPushKind();
const PushKind& ConfigPushKind();
const PushKind& OrdinancePushKind();
const PushKind& PlatePushKind();

/// One push step. Sends the rows the handheld has never received and the rows flagged for
/// it, deletes the handheld records of rows flagged deleted (also when the desktop row is
/// gone), and keeps the change rows up to date, all change-row writes in one transaction.
/// A new or empty handheld database forgets the handheld's change rows and gets every row.
class SyncPush : public SyncStep {
 public:
  SyncPush(SyncSession& session, const PushKind& kind);
  ~SyncPush() override;

  /// 0, a negative database code (-3 to -8) or the Sync Manager's code.
  int32_t Execute() override;

 private:
  /// A selected desktop row, its record packed when it was read.
  struct Row {
    int32_t uniqueId = 0;
    size_t offset = 0;  ///< into records_
    uint32_t size = 0;
    bool overflow = false;
    bool lossy = false;
  };
  /// A handheld record that no change row of this handheld names.
  struct Untracked {
    uint32_t recordId;
    int32_t uniqueId;
  };

  /// Clears this handheld's change rows in push mode 2, at once; 0 or -5.
  int32_t ClearChangesAtOnce();
  /// Reads the rows to send, inside the step's transaction (locked until it ends where the
  /// database locks rows); 0 or -3.
  int32_t SelectDesktopRows();
  /// Finds the handheld records that no change row names (a HotSync that ended between a
  /// handheld write and its change row); 0 or a code.
  int32_t FindUntrackedRecords();
  /// How many records this handheld's change rows account for (-1: not known); throws the
  /// database's error.
  int64_t TrackedCount();
  /// Reads the handheld's records before the write lock is taken when the change rows, as read
  /// now, do not account for every one of them.
  void ReadRecordsAhead();
  /// Looks the row up in this handheld's change rows; 0 or -3.
  int32_t LookUpChangeRow(int32_t uniqueId, bool& found, uint32_t& recordId, bool& deleted);
  /// Sends or deletes one selected row; 0 or a code.
  int32_t PushRow(const Row& row);
  /// Deletes the records of change rows flagged deleted whose desktop row is gone.
  int32_t DeleteGoneRows();
  /// Deletes the untracked records that no selected row took over.
  int32_t DeleteLeftOverRecords();
  /// The change-row bookkeeping: 1 added (a new change row), 2 rewritten, 3 deleted. 0 or
  /// -3, -6, -8.
  int32_t UpdateHhmodRow(uint32_t recordId, int32_t uniqueId, int action);
  /// Ends the change-row transaction and the handheld database; answers the step's result.
  int32_t Finish(int32_t result);

  odbc::Statement& Prepared(std::unique_ptr<odbc::Statement>& slot, const std::string& sql);
  std::string Where() const;

  const PushKind& kind_;
  std::vector<PushField> layout_;
  std::vector<Row> rows_;
  std::vector<uint8_t> records_;
  std::unordered_map<int32_t, Untracked> untracked_;  ///< by desktop UniqueID
  std::vector<uint32_t> duplicates_;                  ///< untracked records of a PCUID seen twice
  std::vector<AheadRecord> ahead_;                    ///< the handheld's records, read before the lock
  bool readAhead_ = false;
  bool inTransaction_ = false;
  int rowsSinceSavepoint_ = 0;
  std::unique_ptr<odbc::Statement> lookup_, insert_, rewrite_, deleted_;
};

}  // namespace tw::conduit
