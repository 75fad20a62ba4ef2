// The citation import: every citation record on the handheld becomes one new citation row,
// then every citation without a late-payment date is given one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "conduit/SyncStep.h"
#include "platform/odbc/Statement.h"
#include "platform/odbc/Value.h"

namespace tw::conduit {

/// The step that imports "Citation-Tarnwick". The handheld's records are read first; the
/// import is then a transaction per part of up to 1,000 records, with a savepoint per
/// record: a record the database refuses for its data is quarantined and the import goes on;
/// a failure of the database itself keeps what was stored, ends the import and leaves the
/// handheld's records in place for the next HotSync, which skips the ones already stored.
class SyncCitation : public SyncStep {
 public:
  explicit SyncCitation(SyncSession& session);
  ~SyncCitation() override;

  /// 0; -7 or -8 when the database itself failed while adding or storing a citation; the
  /// Sync Manager's code when the handheld database could not be opened or closed.
  int32_t Execute() override;

  /// One value per imported column, in the binding's order.
  using Row = std::vector<odbc::Value>;

 private:
  /// How the import loop ended.
  struct ImportOutcome {
    bool finish = false;  ///< every record was dealt with: the handheld may drop them
    int32_t failure = 0;  ///< -7 / -8 when the database itself failed
  };

  ImportOutcome Import();
  /// Begins the transaction of the part of the import that starts at records[first] and
  /// takes the lock of every book its records name; 0, or -7 (logged, nothing left open).
  int32_t BeginPart(const std::vector<AheadRecord>& records, size_t first);
  /// Opens the citation table with the step's statement and prepares the statements of the
  /// loop; false (logged, -3) when the table cannot be opened.
  bool OpenImportTable();
  /// Fills row from the record in the buffer and answers the ink size that follows the
  /// texts; raises BadRecord when the record does not hold its layout.
  uint16_t UnpackRecord(Row& row);
  /// Whether a citation with the same book, number, date, time and plate is stored; logs a
  /// different citation stored under the same number.
  bool AlreadyStored(const Row& row);
  /// Notes a stored row, so that a second copy on the handheld is seen as stored.
  void Remember(const Row& row);
  /// The Debug dump of the row as it is about to be stored.
  static std::string DebugText(const Row& row, uint16_t inkSize);
  /// Cuts OwnerSex and sets the columns every imported citation starts with.
  void FixRow(Row& row) const;
  void InsertRow(const Row& row);
  void LogAddFailure(const odbc::DatabaseException& error);
  void FillLatePayDates();
  /// Runs one of the savepoint commands ("SAVEPOINT rec", ...).
  void Savepoint(int command);

  bool fileLayout_;
  std::vector<int> present_;  ///< the imported columns that the table and the binding have
  std::vector<SQLSMALLINT> presentTypes_;
  std::vector<SQLSMALLINT> lookupTypes_;
  std::unique_ptr<odbc::Statement> insert_;
  std::unique_ptr<odbc::Statement> lookup_;
  /// What the database holds of a book's citations: its number, date, time and plate.
  struct StoredCitation {
    int64_t citation;
    odbc::Value citDate, citTime;
    std::string tag;
  };
  /// The stored citations of each book a record named, read once per book.
  std::unordered_map<int64_t, std::vector<StoredCitation>> storedByBook_;
  /// The savepoint commands prepared once, where the driver keeps them apart (SQLite).
  std::unique_ptr<odbc::Statement> savepoints_[3];
};

}  // namespace tw::conduit
