// The ticket book exchange: the usage the handheld reports is copied to the book rows in one
// transaction, and only once that is stored are spent or unknown books taken off the
// handheld; then free books are handed out, each recorded as held only once it is written.
#include "conduit/SyncBook.h"

#include <sqlext.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <utility>

#include "conduit/ConduitBuild.h"
#include "conduit/ConduitLog.h"
#include "conduit/RecordCodec.h"
#include "conduit/RunState.h"
#include "conduit/Steps.h"
#include "platform/odbc/Statement.h"

namespace tw::conduit {

namespace {

constexpr const char* kBookDb = "Book-Tarnwick";
constexpr const char* kCitationDb = "Citation-Tarnwick";

// An empty HighestSeq is a book nobody has written a ticket from; a holder that is gone or
// marked deleted holds nothing.
constexpr const char* kFreeBooks =
    "select * from book where DeletedRecord = 0 and SeqThru > coalesce(HighestSeq, 0) and "
    "(LastHandheldID is null or LastHandheldID = 0 or not exists (select 1 from handheld h where "
    "h.UniqueID = book.LastHandheldID and coalesce(h.DeletedRecord, 0) <> 1)) order by Book";

std::string Shortfall(int allocated, int needed) {
  return Format("Unable to allocate enough books to handheld.  Allocated: %ld, Needed: %ld", static_cast<long>(allocated),
                static_cast<long>(needed));
}

std::vector<uint8_t> FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The records a database file still holds whole, read as far as the file goes: a set-aside
/// file is damaged, so its header's record count and offsets are trusted only within the
/// file (big-endian: a 78-byte header with the count at 76, then 8 bytes a record).
std::vector<std::pair<size_t, size_t>> RecordsInImage(const std::vector<uint8_t>& image) {
  constexpr size_t kHeader = 78, kEntry = 8;
  std::vector<std::pair<size_t, size_t>> records;
  if (image.size() < kHeader) return records;
  const size_t count = (size_t{image[76]} << 8) | image[77];
  std::vector<size_t> offsets;
  for (size_t i = 0; i < count && kHeader + (i + 1) * kEntry <= image.size(); ++i) {
    const uint8_t* p = image.data() + kHeader + i * kEntry;
    offsets.push_back((size_t{p[0]} << 24) | (size_t{p[1]} << 16) | (size_t{p[2]} << 8) | size_t{p[3]});
  }
  for (size_t i = 0; i < offsets.size(); ++i) {
    const size_t end = i + 1 < offsets.size() && offsets[i + 1] > offsets[i] ? offsets[i + 1] : image.size();
    if (offsets[i] < image.size()) records.emplace_back(offsets[i], std::min(end, image.size()) - offsets[i]);
  }
  return records;
}

odbc::Timestamp RunDate() {
  odbc::Timestamp day = RunStartTimestamp();
  day.hour = day.minute = day.second = 0;
  return day;
}

}  // namespace

SyncBook::SyncBook(SyncSession& session)
    : SyncStep(session, kBookDb, HandheldContent::HandheldRecords), books_(session.db(), BookBinding()) {}

int32_t SyncBook::Execute() {
  int32_t result = OpenHandheldDb();
  if (result != 0) return result;

  std::vector<uint32_t> remove;
  result = UsagePass(remove);
  if (result != 0) {
    CloseHandheldDb();
    return result;
  }
  const int removed = TakeOff(remove);
  const int held = recordCount();
  const int needed = held < 2 ? 2 - held : removed;
  allocated_.clear();
  if (needed > 0) result = Allocate(needed);

  int32_t closed = CloseHandheldDb();
  if (closed != 0) return closed;
  RecordWritten();
  return result;
}

void SyncBook::RecordWritten() {
  statement() = "update book set HHUid = ? where UniqueID = ? and LastHandheldID = ?";
  try {
    odbc::Statement update(db());
    update.Prepare(statement());
    for (const auto& [uniqueId, recordId] : allocated_)
      update.Execute({odbc::Value(static_cast<int64_t>(recordId)), odbc::Value(uniqueId),
                      odbc::Value(static_cast<int64_t>(Run().handheldNumber))});
  } catch (const odbc::DatabaseException& e) {
    // The books are on the handheld; the next HotSync that sees them there records it.
    LogDbError(e, rc::Update);
  }
  allocated_.clear();
}

int32_t SyncBook::UsagePass(std::vector<uint32_t>& remove) {
  // The log lines wait for the pass to be stored: a pass that fails changes nothing and
  // the next HotSync reports the same books again.
  pending_.clear();
  // The books the handheld holds; when a record could not tell its book, none is freed.
  std::set<int32_t> held;
  bool everyBookKnown = true;
  // The handheld's books are read before the write lock is taken: a clerk's save waits only
  // for the pass's database work, never for the cradle link.
  std::vector<AheadRecord> records;
  for (uint16_t index = 0; index < recordCount(); ++index) {
    AheadRecord record;
    record.index = index;
    record.result = ReadRecord(index);
    if (record.result != ReadResult::Read) {
      everyBookKnown = false;
      // Kept whole in a file and taken off, so that a proper book takes its place; a record
      // the handheld cannot hand over, or one no file could keep, stays where it is.
      if (record.result == ReadResult::TooLarge && !QuarantineRecord(index, TooLargeReason()).empty())
        remove.push_back(currentId());
      continue;
    }
    record.id = currentId();
    record.bytes.assign(buffer(), buffer() + recordSize());
    records.push_back(std::move(record));
  }
  try {
    db().BeginTrans();
  } catch (const odbc::DatabaseException& e) {
    remove.clear();
    return LogDbError(e, rc::OpenQuery);
  }
  auto fail = [&](int32_t result) {
    books_.Close();
    RollbackQuietly();
    remove.clear();
    return result;
  };
  for (const AheadRecord& record : records) {
    Recall(record);
    if (recordSize() < 8) everyBookKnown = false;
    if (int32_t result = UseRecord(record.index, remove, held); result != 0) return fail(result);
  }
  if (everyBookKnown) {
    try {
      if (int32_t result = FreeBooksNotHeld(held); result != 0) return fail(result);
    } catch (const odbc::DatabaseException& e) {
      return fail(LogDbError(e, rc::OpenQuery));
    }
  }
  try {
    db().CommitTrans();
  } catch (const odbc::DatabaseException& e) {
    RollbackQuietly();
    remove.clear();
    return UpdateFailed(e);
  }
  for (const auto& [text, activity] : pending_) LogEntry(text, activity);
  pending_.clear();
  return rc::Ok;
}

int32_t SyncBook::UseRecord(uint16_t index, std::vector<uint32_t>& remove, std::set<int32_t>& onHandheld) {
  const uint32_t recordId = currentId();
  HandheldBook held;
  try {
    held = UnpackRecord();
    onHandheld.insert(held.book);
  } catch (const BadRecord& e) {
    // Not a book the handheld can issue from: kept in a file and taken off, so that a
    // proper book takes its place; when no file could keep it, it stays on the handheld.
    if (!QuarantineRecord(index, e.what()).empty()) remove.push_back(recordId);
    return rc::Ok;
  }
  const long book = held.book;

  try {
    if (SelectBookRows(true, held.book) != rc::Ok) {
      books_.Close();
      pending_.emplace_back(Format("Could not open recordset Book = %ld", book), kLogFailure);
      pending_.emplace_back("Book will be deleted from handheld.", kLogFailure);
      remove.push_back(recordId);
      return rc::Ok;
    }
    const int32_t holder = static_cast<int32_t>(books_.GetFieldValue("LastHandheldID").toInt());
    if (holder != 0 && holder != Run().handheldNumber) {
      const std::string bookStatement = statement();
      std::optional<std::string> holderName = LiveHolder(holder);
      statement() = bookStatement;
      if (holderName) {
        // Taking the book over would let two holders issue the same numbers.
        books_.Close();
        pending_.emplace_back(Format("Book %ld is held by %s; its use on this handheld is not recorded: HighestSeq "
                                     "%ld, LastDateUsed %ld, LastOfficerID %ld.",
                                     book, holderName->c_str(), static_cast<long>(held.highestSeq),
                                     static_cast<long>(held.lastDateUsed), static_cast<long>(held.lastOfficerId)),
                              kLogFailure);
        pending_.emplace_back("Book will be deleted from handheld.", kLogFailure);
        remove.push_back(recordId);
        return rc::Ok;
      }
    }
  } catch (const odbc::DatabaseException& e) {
    books_.Close();
    return LogDbError(e, rc::OpenQuery);
  }

  try {
    books_.Edit();
  } catch (const odbc::DatabaseException& e) {
    books_.Close();
    return LogDbError(e, rc::Edit);
  }
  const odbc::Value stored = books_.GetFieldValue("HighestSeq");
  // A handheld that reports less than the desktop knows (a restored handheld) must not
  // hand the same numbers out again.
  const int64_t highest = stored.isNull() ? held.highestSeq : std::max<int64_t>(stored.toInt(), held.highestSeq);
  books_.SetFieldValue("HighestSeq", highest);
  if (std::optional<odbc::Timestamp> used = UnpackDate(held.lastDateUsed)) {
    books_.SetFieldValue("LastDateUsed", *used);
  } else {
    pending_.emplace_back(Format("Book %ld: LastDateUsed %ld from the handheld is no date; the book's date is kept.",
                                 book, static_cast<long>(held.lastDateUsed)),
                          kLogFailure);
  }
  books_.SetFieldValue("LastOfficerID", static_cast<int64_t>(held.lastOfficerId));
  books_.SetFieldValue("AgencyID", static_cast<int64_t>(held.agencyId));
  books_.SetFieldValue("LastHandheldID", static_cast<int64_t>(Run().handheldNumber));
  // Seen on the handheld: should it go missing later, its numbers may be on paper.
  books_.SetFieldValue("HHUid", static_cast<int64_t>(recordId));
  int64_t primaryReserve = held.primaryReserve;
  // A reserve book the officer has started is the one in use now.
  if (highest > books_.GetFieldValue("SeqFrom").toInt() && primaryReserve == 0) primaryReserve = 1;
  books_.SetFieldValue("PrimaryReserve", primaryReserve);
  const bool usedUp = highest >= books_.GetFieldValue("SeqThru").toInt();

  try {
    books_.Update();
  } catch (const odbc::DatabaseException& e) {
    books_.CancelUpdate();
    books_.Close();
    return UpdateFailed(e);
  }
  books_.Close();
  if (usedUp) remove.push_back(recordId);
  return rc::Ok;
}

int32_t SyncBook::FreeBooksNotHeld(const std::set<int32_t>& held) {
  struct Recorded {
    int64_t uniqueId, book, highestSeq;
    bool written;  ///< a HotSync wrote it to the handheld or saw it there
  };
  std::vector<Recorded> lost;
  statement() = Format("select UniqueID, Book, HighestSeq, HHUid from book where DeletedRecord = 0 and "
                       "LastHandheldID = %ld and SeqThru > coalesce(HighestSeq, 0) order by Book",
                       static_cast<long>(Run().handheldNumber));
  {
    odbc::Statement select(db());
    select.ExecuteDirect(statement());
    while (select.Fetch()) {
      const int64_t book = select.GetValue(1, SQL_INTEGER).toInt();
      const odbc::Value recordId = select.GetValue(3, SQL_INTEGER);
      if (!held.count(static_cast<int32_t>(book)))
        lost.push_back({select.GetValue(0, SQL_INTEGER).toInt(), book, select.GetValue(2, SQL_INTEGER).toInt(),
                        !recordId.isNull() && recordId.toInt() != 0});
    }
  }
  if (lost.empty()) return rc::Ok;
  const std::map<int64_t, int64_t> setAside = SetAsideUsage();
  for (const Recorded& book : lost) {
    // How far the handheld is known to have got with the book: the citations stored from
    // it, those set aside, and a set-aside Book database of this handheld.
    statement() = Format("select max(Citation) from citation where Book = %ld", static_cast<long>(book.book));
    int64_t highest = book.highestSeq;
    {
      odbc::Statement used(db());
      used.ExecuteDirect(statement());
      if (used.Fetch()) highest = std::max(highest, used.GetValue(0, SQL_INTEGER).toInt());
    }
    if (auto found = setAside.find(book.book); found != setAside.end()) highest = std::max(highest, found->second);

    if (book.written) {
      // The handheld had it and lost it (reset, replaced, its Book database damaged): every
      // number after the last one known may be on a paper ticket. It stays with this
      // handheld, used up, so that it is never handed out again.
      statement() = "update book set HighestSeq = SeqThru where UniqueID = ?";
      odbc::Statement retire(db());
      retire.Prepare(statement());
      retire.Execute({odbc::Value(book.uniqueId)});
      pending_.emplace_back(Format("Tarnwick conduit: book %ld was on %s at its last HotSync and is missing now; "
                                   "numbers after %ld may be on paper; it is not handed out again",
                                   static_cast<long>(book.book), Run().userName.c_str(), static_cast<long>(highest)),
                            kLogFailure);
      continue;
    }
    // Recorded as held by a run that ended before the handheld's Book database was written:
    // the handheld never had it.
    statement() = "update book set LastHandheldID = 0, HHUid = 0, HighestSeq = ? where UniqueID = ?";
    odbc::Statement update(db());
    update.Prepare(statement());
    update.Execute({odbc::Value(highest), odbc::Value(book.uniqueId)});
    pending_.emplace_back(Format("Tarnwick conduit: book %ld is recorded as held by %s but is not on the handheld; "
                                 "it is free again from HighestSeq %ld",
                                 static_cast<long>(book.book), Run().userName.c_str(), static_cast<long>(highest)),
                          kLogFailure);
  }
  return rc::Ok;
}

std::map<int64_t, int64_t> SyncBook::SetAsideUsage() {
  namespace fs = std::filesystem;
  std::map<int64_t, int64_t> highest;
  auto raise = [&](const uint8_t* record, size_t size, size_t numberAt) {
    try {
      RecordReader in(record, size);
      int64_t& known = highest[in.Long(4)];
      known = std::max<int64_t>(known, in.Long(numberAt));
    } catch (const BadRecord&) {
      // Too short to tell its book and number.
    }
  };
  // Citations set aside from any handheld; Book databases and book records of this handheld
  // only.
  const std::string citationPart = "-" + std::string(kCitationDb) + "-";
  const std::string bookPrefix = QuarantinePrefix(Run().userName, kBookDb);
  std::error_code ec;
  for (fs::directory_iterator it(QuarantineFolder(), ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const std::string extension = it->path().extension().string();
    if (extension == ".rec" && name.find(citationPart) != std::string::npos) {
      const std::vector<uint8_t> record = FileBytes(it->path());
      raise(record.data(), record.size(), 8);  // Book at 4, Citation at 8
    } else if (extension == ".rec" && name.rfind(bookPrefix, 0) == 0) {
      const std::vector<uint8_t> record = FileBytes(it->path());
      raise(record.data(), record.size(), 16);  // a book record set aside on its own
    } else if (extension == ".pdb" && name.rfind(bookPrefix, 0) == 0) {
      const std::vector<uint8_t> image = FileBytes(it->path());
      for (const auto& [offset, size] : RecordsInImage(image))
        raise(image.data() + offset, size, 16);  // Book at 4, HighestSeq at 16
    }
  }
  return highest;
}

int SyncBook::TakeOff(const std::vector<uint32_t>& remove) {
  int removed = 0;
  for (uint32_t id : remove) {
    setCurrentId(id);
    if (DeleteRecord() != 0) break;
    ++removed;
  }
  return removed;
}

int32_t SyncBook::Allocate(int needed) {
  // The read of the free books and their taking are one transaction: on SQLite it holds the
  // write lock from before the read, so no other program takes a book in between; where rows
  // are locked one by one, the update takes a book only while it is still free. The lock is
  // held for that database work alone: the books are written to the handheld after the
  // commit, and a book the handheld could not take is given back.
  struct Taken {
    int64_t uniqueId;
    long book;
    std::vector<uint8_t> record;
    odbc::Value primaryReserve, holder, lastDateUsed, lastOfficerId;  // as the row had them
  };
  std::vector<Taken> taken;
  try {
    db().BeginTrans();
  } catch (const odbc::DatabaseException& e) {
    return LogDbError(e, rc::OpenQuery);
  }
  try {
    if (SelectBookRows(false, 0) != rc::Ok) {
      books_.Close();
      RollbackQuietly();
      LogEntry(Shortfall(0, needed), kLogFailure);
      return rc::TooFewBooks;
    }
  } catch (const odbc::DatabaseException& e) {
    books_.Close();
    RollbackQuietly();
    return LogDbError(e, rc::OpenQuery);
  }

  const odbc::Timestamp today = RunDate();
  // The free-book condition of kFreeBooks, again at the update.
  statement() =
      "update book set PrimaryReserve = ?, LastHandheldID = ?, LastDateUsed = ?, LastOfficerID = 0, HHUid = 0 "
      "where UniqueID = ? and DeletedRecord = 0 and SeqThru > coalesce(HighestSeq, 0) and (LastHandheldID is null "
      "or LastHandheldID = 0 or not exists (select 1 from handheld h where h.UniqueID = book.LastHandheldID and "
      "coalesce(h.DeletedRecord, 0) <> 1))";
  const std::string take = statement();
  while (static_cast<int>(taken.size()) < needed && !books_.IsEOF()) {
    Taken book{books_.GetFieldValue("UniqueID").toInt(), static_cast<long>(books_.GetFieldValue("Book").toInt()),
               {}, books_.GetFieldValue("PrimaryReserve"), books_.GetFieldValue("LastHandheldID"),
               books_.GetFieldValue("LastDateUsed"), books_.GetFieldValue("LastOfficerID")};
    try {
      books_.Edit();
    } catch (const odbc::DatabaseException& e) {
      // The database refused: that, not a shortfall, is what the log says.
      books_.Close();
      RollbackQuietly();
      return LogDbError(e, rc::Edit);
    }
    const int64_t primaryReserve = needed == 2 && taken.empty() ? 1 : 0;
    books_.SetFieldValue("PrimaryReserve", primaryReserve);
    books_.SetFieldValue("LastHandheldID", static_cast<int64_t>(Run().handheldNumber));
    books_.SetFieldValue("LastDateUsed", today);
    books_.SetFieldValue("LastOfficerID", static_cast<int64_t>(0));
    const size_t size = PackRecord();
    books_.CancelUpdate();
    book.record.assign(buffer(), buffer() + size);
    int64_t changed = 0;
    try {
      statement() = take;
      changed = db().Execute(take, {odbc::Value(primaryReserve), odbc::Value(static_cast<int64_t>(Run().handheldNumber)),
                                    odbc::Value(today), odbc::Value(book.uniqueId)});
    } catch (const odbc::DatabaseException& e) {
      books_.Close();
      RollbackQuietly();
      return UpdateFailed(e);
    }
    if (changed != 1) {
      // Another program (another HotSync) took it since the read: another book goes instead.
      LogEntry(Format("Tarnwick conduit: book %ld was handed to another handheld meanwhile; the next free book "
                      "is handed out instead",
                      book.book),
               kLogInfo);
      books_.MoveNext();
      continue;
    }
    taken.push_back(std::move(book));
    books_.MoveNext();
  }
  books_.Close();
  try {
    statement() = "COMMIT";
    db().CommitTrans();
  } catch (const odbc::DatabaseException& e) {
    RollbackQuietly();
    return UpdateFailed(e);
  }

  // Each taken book is recorded as held by this handheld with no record id (HHUid 0) until
  // RecordWritten: should the run end before that, the next HotSync finds it is not on the
  // handheld and frees it.
  size_t written = 0;
  for (; written < taken.size(); ++written) {
    const Taken& book = taken[written];
    std::copy(book.record.begin(), book.record.end(), buffer());
    setCurrentId(0);
    if (const int32_t wrote = WriteRecord(book.record.size()); wrote != 0) {
      LogEntry(Format("Tarnwick conduit: book %ld could not be written to the handheld, error %ld", book.book,
                      static_cast<long>(wrote)),
               kLogFailure);
      break;
    }
    allocated_.emplace_back(book.uniqueId, currentId());
  }
  if (written < taken.size()) {
    // The books the handheld did not take are free again, as they were, unless another
    // program changed them since.
    statement() =
        "update book set PrimaryReserve = ?, LastHandheldID = ?, LastDateUsed = ?, LastOfficerID = ? where UniqueID = ? "
        "and LastHandheldID = ? and HHUid = 0";
    try {
      db().BeginTrans();
      odbc::Statement giveBack(db());
      giveBack.Prepare(statement());
      for (size_t i = written; i < taken.size(); ++i)
        giveBack.Execute({taken[i].primaryReserve, taken[i].holder, taken[i].lastDateUsed, taken[i].lastOfficerId,
                          odbc::Value(taken[i].uniqueId), odbc::Value(static_cast<int64_t>(Run().handheldNumber))});
      db().CommitTrans();
    } catch (const odbc::DatabaseException& e) {
      // The next HotSync of this handheld frees them (recorded as held, never written).
      RollbackQuietly();
      LogDbError(e, rc::Update);
    }
  }
  if (static_cast<int>(written) < needed) {
    LogEntry(Shortfall(static_cast<int>(written), needed), kLogFailure);
    return rc::TooFewBooks;
  }
  return rc::Ok;
}

int32_t SyncBook::SelectBookRows(bool byNumber, int32_t number) {
  statement() = byNumber ? Format("select * from book where DeletedRecord = 0 and Book = %ld", static_cast<long>(number))
                         : std::string(kFreeBooks);
  books_.Open(statement());
  return books_.IsEOF() ? rc::OpenQuery : rc::Ok;
}

std::optional<std::string> SyncBook::LiveHolder(int32_t handheldUniqueId) {
  statement() = Format("select HandheldID, DeletedRecord from handheld where UniqueID = %ld",
                       static_cast<long>(handheldUniqueId));
  odbc::Recordset holder(db());
  holder.Open(statement(), "handheld");
  if (holder.IsEOF() || holder.GetFieldValue("DeletedRecord").toInt() == 1) return std::nullopt;
  return holder.GetFieldValue("HandheldID").toText();
}

size_t SyncBook::PackRecord() {
  auto number = [this](const char* column) { return books_.GetFieldValue(column).toInt(); };
  RecordWriter out(buffer(), kRecordBufferSize);
  out.Long(number("UniqueID"));
  out.Long(number("Book"));
  out.Long(number("SeqFrom"));
  out.Long(number("SeqThru"));
  out.Long(number("HighestSeq"));
  out.Long(PackDate(books_.GetFieldValue("LastDateUsed")));
  // Bytes 34 to 43 repeat bytes 24 to 33 for the handheld application.
  for (int copy = 0; copy < 2; ++copy) {
    out.Word(number("PrimaryReserve"));
    out.Long(number("AgencyID"));
    out.Long(number("LastOfficerID"));
  }
  out.Long(number("LastHandheldID"));
  out.Long(number("BookType"));
  return out.size();
}

SyncBook::HandheldBook SyncBook::UnpackRecord() {
  RecordReader in(buffer(), recordSize());
  HandheldBook held;
  held.book = in.Long(4);
  held.highestSeq = in.Long(16);
  held.lastDateUsed = in.Long(20);
  held.primaryReserve = in.Word(24);
  held.agencyId = in.Long(26);
  held.lastOfficerId = in.Long(30);
  return held;
}

int32_t SyncBook::UpdateFailed(const odbc::DatabaseException& error) {
  if (ThisBuild().fileDatabase) statement() = "Error from SyncECalk Update";
  return LogDbError(error, rc::Update);
}

std::unique_ptr<SyncStep> MakeSyncBook(SyncSession& session) { return std::make_unique<SyncBook>(session); }

}  // namespace tw::conduit
