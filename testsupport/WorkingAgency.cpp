// A small agency at work.
#include "testsupport/WorkingAgency.h"

#include <string>

#include "common/Enums.h"
#include "platform/ado/Connection.h"

namespace tw::test {
namespace {

// Gives a subquery for the UniqueID of element 1 of list `list`, so the database resolves the id
// when the row is inserted and no id has to be read back.
std::string Element(int list) {
  return "(select UniqueID from config where ConfigID = " + std::to_string(list) + " and ElementID = 1)";
}

}  // namespace

void BuildWorkingAgency(ado::Connection& db) {
  // Empties lists 104, 105 and 900, so that only the elements inserted next stand in them.
  db.Execute("delete from config where ConfigID in (104, 105, 900)");
  // Each list that Element() is used on gets an element 1 here; lists 104, 105 and 900 get several
  // elements.
  db.Execute(
      "insert into config (ConfigID, ElementID, ElementType, ElementText, Descr, DeletedRecord) values "
      "(600, 1, 1, 'HARBOR CITY', 'Harbor City Police Department', 0), (602, 1, 1, 'CA', 'California', 0), "
      "(702, 1, 1, 'FORD', 'Ford', 0), (701, 1, 1, 'BLK', 'Black', 0), (2000, 1, 1, 'MAIN', 'Main St', 0), "
      "(3000, 1, 1, 'Z1', 'Zone 1', 0), (601, 1, 1, 'CITY', 'City', 0), (118, 1, 1, 'PERMIT', 'Parking Permit', 0), "
      "(104, 1, 1, 'FINE', 'Fine', 0), (104, 4, 1, 'NSF', 'Returned Check', 0), (104, 11, 1, 'ADJ', 'Adjustment', 0), "
      "(104, 12, 1, 'PMT', 'Payment', 0), (105, 1, 1, 'EARLY', 'Early Payment', 0), "
      "(105, 2, 1, 'NC', 'No Contest', 0), (900, 1, 1, 'Cash', 'Cash', 0), (900, 10, 1, 'CHK', 'Check', 0)");
  // Allocation groups FINE and COURT each have a header row (sequence 0, type H) and one row with
  // a GL account; the ordinance and citations name both groups.
  db.Execute(
      "insert into allocgroup (GroupID, Sequence, Type, Amount, \"Percent\", GLAccount, Descr, DeletedRecord) values "
      "('FINE', 0, 'H', 0, 0, '', '', 0), ('FINE', 1, 'R', 0, 0, '100-1', 'FINES', 0), "
      "('COURT', 0, 'H', 0, 0, '', '', 0), ('COURT', 1, 'R', 0, 0, '200-1', 'COURT', 0)");
  db.Execute("insert into officer (AgencyID, Badge, FName, LName, UserLevel, DeletedRecord) values (" +
             Element(600) + ", '100', 'ROSA', 'QUILL', 1, 0)");
  // The citations pick this ordinance by a subquery with no condition, so it has to be the
  // ordinance table's only row.
  db.Execute(
      "insert into ordinance (JurisdictionID, OrdinanceNo, Descr, OrdinancePrint, SetAmt, EarlyAmt, CourtAmt, "
      "FineAllocGroup, CourtAllocGroup, EffectiveDate1, DeletedRecord) values (" + Element(601) +
      ", '10.12.040', 'EXPIRED METER', '10.12.040', 350000, 250000, 0, 'FINE', 'COURT', '2004-01-01', 0)");
  db.Execute("insert into handheld (HandheldID, DeletedRecord) values ('Desktop', 0), ('UNIT1', 0)");
  // Book 1 covers 1000-1049, and its HighestSeq of 1002 matches the highest citation number
  // inserted below; book 2 has none issued.
  db.Execute(
      "insert into book (Book, BookType, SeqFrom, SeqThru, HighestSeq, LastHandheldID, DeletedRecord) values "
      "(1, 1, 1000, 1049, 1002, (select UniqueID from handheld where HandheldID = 'Desktop'), 0), "
      "(2, 1, 2000, 2049, 0, (select UniqueID from handheld where HandheldID = 'UNIT1'), 0)");
  db.Execute(
      "insert into plate (StateID, Tag, Status, OwnerFName, OwnerLName, Make, Message, DeletedRecord) values (" +
      Element(602) + ", '9XYZ999', 0, 'ANN', 'LEE', 'FORD', 'Tow', 0)");
  // The chalk mark is for 7ABC123, the plate of citation 1000.
  db.Execute("insert into echalk (EncounterDate, EncounterTime, Tag, StemPos) values "
             "('2004-09-03', '1899-12-30 08:00:00', '7ABC123', 3)");
  // A non-empty `extra` starts with ", " and is applied afterwards by an update.
  const struct {
    int number;
    int status;
    const char* plate;
    const char* extra;  // columns and values of the citation's own
  } citations[] = {
      {1000, eTicketOutstanding, "7ABC123", ""},
      {1001, eTicketFullyPaid, "5DEF456", ", PaidDate = '2004-09-02'"},
      {1002, eTicketTrialRequested, "4XYZ789", ", TrialRequestDate = '2004-09-20'"},
  };
  // Every citation is in book 1 with the same date, time, lookups and amounts, so they differ only
  // in number, status and plate.
  for (const auto& c : citations) {
    db.Execute(
        "insert into citation (Book, Citation, BookType, Tag, CitDate, CitTime, AgencyID, OfficerID, OrdinanceID, "
        "StateID, MakeID, ColorID, LocationID, ZoneID, Status, SetFineAmt, EarlyFineAmt, CourtAmt, AdminFee, "
        "FineAllocGroup, CourtAllocGroup, OwnerFName, OwnerLName, OwnerAddr1, OwnerCity, archived) values (1, " +
        std::to_string(c.number) + ", 1, '" + c.plate + "', '2004-09-01', '1899-12-30 09:15:00', " + Element(600) +
        ", (select UniqueID from officer where Badge = '100'), (select UniqueID from ordinance), " + Element(602) +
        ", " + Element(702) + ", " + Element(701) + ", " + Element(2000) + ", " + Element(3000) + ", " +
        std::to_string(c.status) + ", 350000, 250000, 0, 0, 'FINE', 'COURT', 'ANN', 'ADAMS', '1 MAIN ST', "
        "'HARBOR CITY', 0)");
    // Skipping the two leading characters turns ", PaidDate = '2004-09-02'" into the SET clause
    // "PaidDate = '2004-09-02'"; an empty extra adds nothing.
    if (*c.extra)
      db.Execute(std::string("update citation set ") + (c.extra + 2) + " where Citation = " + std::to_string(c.number));
  }
  const std::string paid = "(select UniqueID from citation where Citation = 1001)";
  // The payment of -250000 on 1001 equals its early fine of 250000; the second row, with
  // CitationUnique 0, is a receipt.
  db.Execute(
      "insert into Detail (CitationUnique, TransDate, TransType, TransAmt, TenderType, NSF, AllocGroup, FName, LName, "
      "DeletedRecord) values (" + paid + ", '2004-09-02', 12, -250000, 1, 0, 'FINE', 'ANN', 'ADAMS', 0), "
      "(0, '2004-09-02', 15, -100000, 1, 0, NULL, 'PAT', 'ROWE', 0)");
  // Item 1 of list 118 (PERMIT) is given to the receipt, which is the only row inserted here with
  // CitationUnique 0.
  db.Execute("update Detail set ItemCode = 1 where CitationUnique = 0");
  db.Execute(
      "insert into Docket (CourtDate, CourtTime, CourtRoom, Judge, DocketStatus) values "
      "('2004-09-20', 930, 'Room 204', 'Hon. M. Okonkwo', 'O')");
  // max(DocketNo) picks the docket just inserted, so this line must come before the second docket
  // is added.
  db.Execute(
      "insert into DocketDetail (DocketNo, DocketLine, CitationUnique, OriginalFineAmt, OriginalCourtCharges, "
      "RevisedFineAmt, RevisedCourtCharges, LetterPrinted) values ((select max(DocketNo) from Docket), 1, "
      "(select UniqueID from citation where Citation = 1002), 350000, 0, 350000, 0, 0)");
  // A second docket, with no courtroom, judge or lines.
  db.Execute(
      "insert into Docket (CourtDate, CourtTime, CourtRoom, Judge, DocketStatus) values "
      "('2004-09-27', 1000, '', '', 'N')");
}

}  // namespace tw::test
