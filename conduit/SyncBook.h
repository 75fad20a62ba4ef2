// The ticket book exchange: the usage of the books a handheld holds copied back to their
// rows, spent and unknown books taken off the handheld, and free books handed out.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "conduit/Bindings.h"
#include "conduit/SyncStep.h"

namespace tw::conduit {

/// The step over "Book-Tarnwick". A book is free when its row is live, has numbers left
/// and no live holder: LastHandheldID 0 (or empty), or the UniqueID of a handheld row
/// that is marked deleted or gone. A book held by another live holder (the "Desktop" row
/// or another handheld) is never taken over.
class SyncBook : public SyncStep {
 public:
  explicit SyncBook(SyncSession& session);

  /// 0; -9 when too few free books were found; -3 when a book query failed (nothing is
  /// then taken off the handheld); -6 / -8 when a row could not be edited or written; the
  /// Sync Manager's code when the handheld database could not be opened or closed.
  int32_t Execute() override;

 private:
  /// What the handheld says of one of its books.
  struct HandheldBook {
    int32_t book = 0;
    int32_t highestSeq = 0;
    int32_t lastDateUsed = 0;
    uint16_t primaryReserve = 0;
    int32_t agencyId = 0;
    int32_t lastOfficerId = 0;
  };

  /// Copies the usage back and frees the books this handheld is recorded as holding but
  /// does not hold; fills `remove` with the records to take off. 0 or a code.
  int32_t UsagePass(std::vector<uint32_t>& remove);
  /// Handles the record in the buffer (read at `index`), noting its book in `held`; 0 or
  /// a code.
  int32_t UseRecord(uint16_t index, std::vector<uint32_t>& remove, std::set<int32_t>& held);
  /// Settles every book with numbers left whose row names this handheld as its holder while
  /// the handheld holds no record of it. One that no HotSync ever wrote to the handheld or
  /// saw there (HHUid 0 or empty: a run that ended after recording it as held and before
  /// the handheld's Book database was written) is freed; one the handheld had and lost
  /// stays held, used up, and is never handed out again. Either way the highest number
  /// known from it is the largest of its HighestSeq, the citations stored from it and those
  /// set aside (SetAsideUsage). 0 or a code (throws the database's error).
  int32_t FreeBooksNotHeld(const std::set<int32_t>& held);
  /// For each book, the highest number that the quarantine folder shows used: citation
  /// records set aside from any handheld, and this handheld's set-aside book records and
  /// Book databases, each damaged file read as far as it goes.
  std::map<int64_t, int64_t> SetAsideUsage();
  /// Records the handheld's record id (HHUid) of each book handed out in this run, once
  /// the handheld's Book database holding them is written.
  void RecordWritten();
  /// Takes the records off the handheld; answers how many went. A handheld error stops it.
  int TakeOff(const std::vector<uint32_t>& remove);
  /// Hands out up to `needed` free books; 0, -9 or -3.
  int32_t Allocate(int needed);

  /// Opens the recordset on the live book of that number (byNumber) or on the free
  /// books. 0 when it holds a row, -3 when none; throws the database's error.
  int32_t SelectBookRows(bool byNumber, int32_t number);
  /// The HandheldID of the live handheld row with that UniqueID, or nothing when the row
  /// is gone or marked deleted. Throws the database's error.
  std::optional<std::string> LiveHolder(int32_t handheldUniqueId);
  /// The 52-byte record of the recordset's current (or edited) row; its length.
  size_t PackRecord();
  /// The fields the exchange uses from the record in the buffer; throws BadRecord.
  HandheldBook UnpackRecord();
  /// Logs an update failure the way this build words it; answers rc::Update.
  int32_t UpdateFailed(const odbc::DatabaseException& error);

  BoundRecordset books_;
  /// The books handed out in this run: their UniqueID and their record id on the handheld.
  std::vector<std::pair<int64_t, uint32_t>> allocated_;
  /// Log entries of the usage pass, written once the pass is stored.
  std::vector<std::pair<std::string, int32_t>> pending_;
};

}  // namespace tw::conduit
