// The ordinance and ticket-book requests: ordinance lists and look-ups, the withdrawal of
// expired ordinances from the handhelds, book lists, and the desktop ticket book (which
// book it is, handing it a book, and the next citation number of a book).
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
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/LockKeys.h"
#include "common/Enums.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "platform/ado/AdoTypes.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"

namespace tw {

namespace {

// The handheld row that stands for the desktop program.
constexpr const char* kDesktopHandheld = "Desktop";

// A field's value as a whole number, 0 when it is empty.
int64_t WholeOrZero(const Variant& value) {
  return value.isNull() || value.isEmpty() ? 0 : value.toLong();
}

// The book number a typed book text names: its leading numeric part, 0 when it does not
// begin with a number ("12A" names book 12).
std::string BookNumberLiteral(const Variant& text) { return SqlDouble(Variant(Val(text))); }

// The live ordinances (an empty DeletedRecord does not count as live), of one
// jurisdiction when the key is above 0, whose description, full text or synopsis holds
// the typed text anywhere. The text is substituted as a value, so that nothing typed
// (a "?" included) becomes part of the statement.
Variant OrdinanceJurisdiction(Broker&, const std::vector<Variant>& keys) {
  std::string sql = "Select * from Ordinance where DeletedRecord = 0 ";
  std::vector<Variant> values;
  if (keys[0].toLong() > 0) {
    sql += " and JurisdictionID = ? ";
    values.push_back(keys[0]);
  }
  if (!keys[1].str().empty()) {
    sql +=
        " and (Descr like '%' || ? || '%' or FullText like '%' || ? || '%'"
        " or Synopsis like '%' || ? || '%')";
    values.insert(values.end(), 3, keys[1]);
  }
  sql += " order by OrdinanceNo";
  return CallersRecordset(SubstituteParms(sql, values));
}

// One ordinance by its UniqueID, deleted or not.
Variant OrdinanceUniqueID(Broker&, const std::vector<Variant>& keys) {
  return CallersRecordset(SubstituteParms("Select * from Ordinance where UniqueID = ?", {keys[0]}));
}

// Flags the change rows of every expired ordinance (both effective dates set, the second
// before now) on every handheld as modified and deleted: the conduit acts only on rows
// whose ModiAttrib is 1, so both flags are needed for the ordinance to leave the
// handhelds at their next HotSync. Answers the number of change rows flagged; a failure
// is shown here and answers an empty value.
Variant OrdinanceExpire(Broker& broker, const std::vector<Variant>&) {
  std::shared_ptr<ObjVal> result = ObjVal::Create();
  const std::string now = " '" + IsoDateTime(Clock::Now()) + "' ";
  const std::string sql =
      "update hhmodordinance set ModiAttrib = 1, DelAttrib = 1 where PCUID in"
      " (select UniqueID from Ordinance where EffectiveDate1 is not null and EffectiveDate2 is not null"
      " and EffectiveDate2 < " + now + ")";
  try {
    // A transaction of its own, so that a failed statement is taken back before the box
    // and leaves any enclosing transaction usable.
    BrokerTransaction transaction(broker);
    const int64_t rows = LibraryState::Current().RequireConnection()->Execute(sql);
    transaction.Commit();
    result->setValue(Variant(static_cast<int32_t>(rows)));
  } catch (const std::exception& e) {
    BrokerMsgBox(ErrorDescription(e), vbOKOnly);
  }
  return Variant(result);
}

// The live books, the one whose number the text names or all when it is empty.
Variant BookFilter(Broker&, const std::vector<Variant>& keys) {
  std::string sql = "Select * from Book where DeletedRecord = 0 ";
  if (!keys[0].str().empty()) sql += "and (Book = " + BookNumberLiteral(keys[0]) + ")";
  sql += " order by Book";
  return CallersRecordset(sql);
}

// The live books with the texts of their book type and agency, their last officer and
// their holder's name; a text keeps the book it names and the books whose last officer's
// first name holds it anywhere (the text substituted as a value).
Variant BookFilterEx(Broker&, const std::vector<Variant>& keys) {
  std::string sql =
      "SELECT b.*,"
      " (select ElementText from config where ConfigID = " +
      std::to_string(eCfgBookType) +
      " and ElementID = b.BookType) AS BookTypeDescr,"
      " (select ElementText from config where UniqueID = b.AgencyID) AS AgencyName,"
      " o.Badge, o.FName, o.LName, h.HandheldID"
      " FROM book AS b LEFT JOIN handheld AS h ON b.LastHandheldID = h.UniqueID"
      " LEFT JOIN officer AS o ON b.LastOfficerID = o.UniqueID"
      " where b.DeletedRecord = 0 ";
  std::vector<Variant> values;
  if (!keys[0].str().empty()) {
    sql += "and (b.Book = " + BookNumberLiteral(keys[0]) + " or o.FName like '%' || ? || '%')";
    values.push_back(keys[0]);
  }
  sql += " order by b.Book";
  return CallersRecordset(SubstituteParms(sql, values));
}

// The books the desktop may pick: every live book with numbers left, whoever holds it,
// and the desktop book even when it is used up; with the count of numbers left and the
// mark of the desktop book. The numbers left are counted from SeqFrom while HighestSeq is
// empty or below it: a new book is stored with HighestSeq 0, whatever its first number.
Variant BookAvailable(Broker&, const std::vector<Variant>&) {
  return CallersRecordset(
      "SELECT case when HighestSeq is null or HighestSeq < SeqFrom then SeqThru - SeqFrom + 1"
      " else SeqThru - HighestSeq end AS Available,"
      " case when (Select HandheldID from handheld where UniqueID = book.LastHandheldID) = 'Desktop'"
      " then 'Selected' else '' end AS Selected, *"
      " From book WHERE book.DeletedRecord = 0 AND (book.HighestSeq < book.SeqThru"
      " Or book.LastHandheldID In (Select UniqueID from handheld where HandheldID = 'Desktop'))"
      " ORDER BY book.Book");
}

// Makes a book the desktop book. A book that a live handheld holds is refused before
// anything is written, since taking it would hand out its numbers twice; a book held by a
// handheld row marked deleted may be taken. The "Desktop" row is added when missing, the
// book the desktop held is given up (held by nobody, so it does not go to the handhelds)
// and every row of the new book number is held by the desktop, all in one transaction.
Variant BookAssignDesktop(Broker& broker, const std::vector<Variant>& keys) {
  const Variant& book = keys[0];
  BrokerTransaction transaction(broker);

  std::shared_ptr<ado::Recordset> holder = OpenShared(
      SubstituteParms("Select h.HandheldID from book b, handheld h where b.Book = ? and h.UniqueID = b.LastHandheldID"
                      " and (h.DeletedRecord = 0 or h.DeletedRecord is null)"
                      " and COALESCE(h.HandheldID, '') <> 'Desktop' order by b.UniqueID",
                      {book}),
      ado::adOpenForwardOnly, ado::adLockReadOnly);
  if (!holder->Eof()) {
    const Variant& name = holder->Fields("HandheldID").Value();
    const std::string holderName = name.isNull() ? std::string() : name.toText();
    holder->Close();
    transaction.Rollback();
    BrokerMsgBox("Book " + std::to_string(book.toLong()) + " is held by handheld " + holderName +
                     " and cannot become the desktop book.",
                 vbOKOnly | vbExclamation);
    return Variant::Nothing();
  }
  holder->Close();

  std::shared_ptr<ado::Recordset> desktop = OpenShared("Select * from handheld where HandheldID = 'Desktop'");
  if (desktop->Eof()) {
    desktop->AddNew();
    desktop->Fields("HandheldID").setValue(Variant(kDesktopHandheld));
    desktop->Fields("DeletedRecord").setValue(Variant(int32_t{0}));
    desktop->Update();
    desktop->Requery();
    if (!desktop->Eof()) desktop->MoveFirst();
  }
  const Variant desktopNumber = desktop->Fields("UniqueID").Value();
  desktop->Close();

  std::shared_ptr<ado::Connection> connection = LibraryState::Current().RequireConnection();
  connection->Execute("Update book set LastHandheldID = null where LastHandheldID = " + SqlLong(desktopNumber));
  connection->Execute(
      SubstituteParms("Update book set LastHandheldID = ? where Book = ?", {desktopNumber, book}));
  transaction.Commit();
  return Variant::Nothing();
}

// The number of the book the "Desktop" row holds, 0 when it holds none.
Variant BookDesktop(Broker&, const std::vector<Variant>&) {
  std::shared_ptr<ado::Recordset> recordset =
      OpenShared("Select book.Book from handheld, book where handheld.HandheldID = 'Desktop'"
                 " and handheld.UniqueID = book.LastHandheldID order by book.Book");
  Variant value = recordset->Eof() ? Variant(int16_t{0}) : recordset->Fields("Book").Value();
  recordset->Close();
  return Variant(ObjVal::Create(std::move(value)));
}

// The number BookNextSeq would give `book` (a number's literal), read without writing.
Variant BookNextSeqLook(const std::string& book) {
  std::shared_ptr<ado::Recordset> recordset =
      OpenShared("Select Max(Citation) as HighestSeq from citation where Book = " + book);
  const int64_t stored = WholeOrZero(recordset->Fields("HighestSeq").Value());
  recordset->Close();
  recordset = OpenShared("select * from book where Book = " + book +
                         " order by case when DeletedRecord = 1 then 1 else 0 end, UniqueID");
  Variant next(int16_t{0});
  if (!recordset->Eof()) {
    const Variant& seqFrom = recordset->Fields("SeqFrom").Value();
    const Variant& seqThru = recordset->Fields("SeqThru").Value();
    const int64_t highest = !seqFrom.isNull() && seqFrom.toLong() - 1 > stored ? seqFrom.toLong() - 1 : stored;
    if (!seqThru.isNull() && highest < seqThru.toLong()) next = Variant(static_cast<int32_t>(highest + 1));
  }
  recordset->Close();
  return Variant(ObjVal::Create(std::move(next)));
}

// The next citation number of a book: one above the greater of its highest stored
// citation and the number before its first, 0 when that passes its last number or the
// book does not exist. HighestSeq is brought up to date with the stored citations on the
// way, never below the number before the book's first, so that an unused book proposes
// its first number. The book row is written before the citations are read: the write takes
// the row's lock, so a second desk asking for the same book inside its own save waits
// until the first desk's save has ended and then counts the citation it stored.
//
// With a second key of 1 the number is only looked at, as a screen that opens on a new
// citation does to know whether the book is full: nothing is written, so the look never waits
// for another program writing the database; the save asks again under its lock.
Variant BookNextSeq(Broker& broker, const std::vector<Variant>& keys) {
  const std::string book = SqlLong(keys[0]);
  if (keys.size() > 1 && keys[1].toLong() == 1) return BookNextSeqLook(book);
  BrokerTransaction transaction(broker);
  std::shared_ptr<ado::Connection> connection = LibraryState::Current().RequireConnection();

  // A HotSync storing citations of the book looks for them and inserts under this lock, as a
  // save that numbers a citation here looks and inserts under it until the save ends: one of
  // the two then finds the other's citation stored, even in a book without a row.
  if (const std::string lock = SharedDialect().TransactionLockSql(
          lockkey::BookCitations(static_cast<int32_t>(keys[0].toLong())));
      !lock.empty())
    connection->Execute(lock);
  connection->Execute("Update book set HighestSeq = HighestSeq where Book = " + book);
  std::shared_ptr<ado::Recordset> recordset =
      OpenShared("Select Max(Citation) as HighestSeq from citation where Book = " + book);
  const int64_t highest = WholeOrZero(recordset->Fields("HighestSeq").Value());
  recordset->Close();

  const std::string stored = " " + std::to_string(highest) + " ";
  connection->Execute("Update book set HighestSeq = case when SeqFrom - 1 > " + stored + " then SeqFrom - 1 else " +
                      stored + " end where Book = " + book);

  // A live row of the number before a deleted one (whose data columns are cleared).
  recordset = OpenShared("select * from book where Book = " + book +
                         " order by case when DeletedRecord = 1 then 1 else 0 end, UniqueID");
  Variant next(int16_t{0});
  if (!recordset->Eof()) {
    const Variant& seqThru = recordset->Fields("SeqThru").Value();
    const Variant& highestSeq = recordset->Fields("HighestSeq").Value();
    if (!seqThru.isNull() && !highestSeq.isNull() && highestSeq.toLong() < seqThru.toLong())
      next = Variant(static_cast<int32_t>(highestSeq.toLong() + 1));
  }
  recordset->Close();
  transaction.Commit();
  return Variant(ObjVal::Create(std::move(next)));
}

}  // namespace

void RegisterOrdinanceBookRequests(RequestHandlers& handlers) {
  handlers.Set(bkrOrdinance_Jurisdiction, &OrdinanceJurisdiction);
  handlers.Set(bkrOrdinance_UniqueID, &OrdinanceUniqueID);
  handlers.Set(bkrOrdinance_Expire, &OrdinanceExpire);
  handlers.Set(bkrBook_Filter, &BookFilter);
  handlers.Set(bkrBook_Filter_Ex, &BookFilterEx);
  handlers.Set(bkrBook_Available, &BookAvailable);
  handlers.Set(bkrBook_AssignDesktop, &BookAssignDesktop);
  handlers.Set(bkrBook_Desktop, &BookDesktop);
  handlers.Set(bkrBook_NextSeq, &BookNextSeq);
}

}  // namespace tw
