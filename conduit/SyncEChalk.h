// The chalk import: the chalk marks of the handheld become echalk rows, stamped with the
// HotSync user name, on the first HotSync of a handheld on a day.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "conduit/Bindings.h"
#include "conduit/SyncStep.h"
#include "platform/odbc/Statement.h"

namespace tw::conduit {

/// The step that imports "EChalk-Tarnwick". The import is one transaction with a savepoint
/// per record: a mark stored already (same handheld, sequence, encounter date and time) is
/// skipped, a mark the database refuses for its data is quarantined, and a failure of the
/// database itself keeps what was stored, fails the step and leaves the marks on the
/// handheld (a mark that could not be quarantined leaves them there too), so that a later
/// HotSync imports the rest and nothing twice.
class SyncEChalk : public SyncStep {
 public:
  explicit SyncEChalk(SyncSession& session);
  ~SyncEChalk() override;

  /// The close's result (0 when the handheld database closes cleanly); the Sync Manager's
  /// code when the handheld database could not be opened; -3, -7 or -8 when the database
  /// itself failed.
  int32_t Execute() override;

 private:
  /// How the import loop ended.
  struct Outcome {
    bool finish = false;  ///< every record was dealt with: the handheld may drop them
    int32_t failure = 0;  ///< a negative code when the database itself failed
  };

  Outcome Import();
  /// Opens the chalk table to add rows and prepares the look-up of stored marks; -3 on a
  /// database error (logged).
  int32_t OpenImportTable();
  /// Adds, fills and stores the row of the record read at `index`: 0 when stored, skipped
  /// or quarantined, else the failure's code.
  int32_t ImportRecord(uint16_t index);
  /// Fills the new row from the record in the buffer; throws BadRecord.
  void UnpackRecord();
  /// Writes the new row under its own savepoint: 0, or -8 when the database failed.
  int32_t StoreEChalk(uint16_t index);
  /// Keeps the record in the buffer in a quarantine file; when that fails the handheld
  /// database is left unfinished.
  void SetAside(uint16_t index, const std::string& reason);
  /// Takes, in the open transaction, the lock under which every import of this HotSync
  /// user's marks looks for stored ones and adds its own. Throws DatabaseException.
  void LockHandheldsMarks();
  /// Whether the new row's mark is stored already.
  bool AlreadyStored();
  /// The Debug dump of the new row.
  std::string DebugText() const;
  /// Logs a failure the way this build words it; answers code.
  int32_t Failed(const odbc::DatabaseException& error, const char* fileBuildText, int32_t code);

  BoundRecordset chalk_;
  std::unique_ptr<odbc::Statement> lookup_;
  /// A mark this import could neither store nor keep in a quarantine file.
  bool notSetAside_ = false;
};

}  // namespace tw::conduit
