// The summary reports' shared rows.
#include "testsupport/SummaryData.h"

#include <map>
#include <utility>

#include <gtest/gtest.h>

#include "broker/Broker.h"
#include "common/Requests.h"
#include "platform/ado/Recordset.h"

namespace tw::test {

void Exec(Broker& broker, const std::string& sql) { broker.Request(bkrDB_Query, {Variant(sql)}); }

std::string Scalar(Broker& broker, const std::string& sql) {
  auto rows = broker.Request(bkrDB_Query, {Variant(sql)}).as<ado::Recordset>();
  if (!rows || rows->Eof()) return {};
  const Variant value = rows->Fields(0).Value();
  return value.isNull() ? std::string() : value.toText();
}

namespace {

struct Citation {
  int number;  // Citation; Book is 100
  const char* agency;
  const char* tag;
  const char* citDate;   // nullptr: none
  const char* obs1Date;  // nullptr: none
  const char* obs1Time;  // times of day on day 0, nullptr: none
  const char* obs2Time;
  char officer;    // A and B: two officers "Smith, John" of one badge; C "adams, Ann"; U: no officer row
  char location;   // M and N: two locations "Main St"; O "Oak Ave"; 0: none
  char ordinance;  // P prints "10", Q "9", R "10A", S "10a"; 0: none
};

// Standing times (second observation minus first): 1 120, 2 119, 3 130, 4 131, 5 300,
// 6 301, 7 -5 minutes; 8 has no second time, 9 no first observation date.
// Chalk marks in March match 1-3 (AAA111 three times) and 4-7 (BBB222 four times); 8's
// chalk mark is of the day before its first observation; 10 is of February.
// Of March's citations, 6 (no officer row), 7 (no location) and 8 (no ordinance) have
// something missing; 11 has no date; 12 and 13 are of September and October 2023, 14 of
// the last day of February 2024; 15 (no location) has the ordinance printed "10a".
// Every set fine is 25.00, whatever the ordinance's amount.
const Citation kCitations[] = {
    {1, kCityPolice, "AAA111", "2024-03-04", "2024-03-04", "09:00:00", "11:00:00", 'A', 'M', 'P'},
    {2, kCityPolice, "AAA111", "2024-03-04", "2024-03-04", "09:00:00", "10:59:00", 'A', 'O', 'Q'},
    {3, kCityPolice, "AAA111", "2024-03-04", "2024-03-04", "09:00:00", "11:10:00", 'B', 'N', 'P'},
    {4, kCityPolice, "BBB222", "2024-03-04", "2024-03-04", "09:00:00", "11:11:00", 'C', 'M', 'R'},
    {5, kHarbor, "BBB222", "2024-03-05", "2024-03-05", "08:00:00", "13:00:00", 'C', 'O', 'R'},
    {6, kHarbor, "BBB222", "2024-03-06", "2024-03-06", "08:00:00", "13:01:00", 'U', 'M', 'P'},
    {7, kHarbor, "BBB222", "2024-03-07", "2024-03-07", "12:00:00", "11:55:00", 'A', 0, 'P'},
    {8, kUniversity, "CCC333", "2024-03-09", "2024-03-09", "09:00:00", nullptr, 'B', 'M', 0},
    {9, kUniversity, "DDD444", "2024-03-10", nullptr, "09:00:00", "12:00:00", 'C', 'O', 'Q'},
    {10, kCityPolice, "AAA111", "2024-02-28", "2024-02-28", "09:00:00", "12:00:00", 'A', 'M', 'P'},
    {11, kCityPolice, "EEE555", nullptr, nullptr, nullptr, nullptr, 'A', 'M', 'P'},
    {12, kCityPolice, "EEE555", "2023-09-20", nullptr, nullptr, nullptr, 'B', 'M', 'P'},
    {13, kCityPolice, "EEE555", "2023-10-05", nullptr, nullptr, nullptr, 'B', 'M', 'P'},
    {14, kUniversity, "EEE555", "2024-02-29", nullptr, nullptr, nullptr, 'C', 'O', 'P'},
    {15, kUniversity, "EEE555", "2024-03-11", nullptr, nullptr, nullptr, 'C', 0, 'S'},
};

// Statuses other than 1 (outstanding): 6 has one list 801 lacks. The month's life of a
// citation: 2 paid without a notice (reminder date empty), 3 paid with the reminder date
// 1900-01-01 (none), 10 paid after a notice of 10 March, 4 paid at 10:00 on 31 March (after
// the month), 5 voided, 7 in status 23, 8 with an empty void mark, 9 sent to court.
const char* const kUpdates[] = {
    "Status = 99 WHERE Citation = 6",
    "Status = 15, PaidDate = '2024-03-20' WHERE Citation = 2",
    "Status = 15, PaidDate = '2024-03-21', ReminderDate = '1900-01-01' WHERE Citation = 3",
    "Status = 15, PaidDate = '2024-03-22', ReminderDate = '2024-03-10' WHERE Citation = 10",
    "Status = 15, PaidDate = '2024-03-31 10:00:00' WHERE Citation = 4",
    "Status = 16, Voided = 1, VoidDate = '2024-03-15' WHERE Citation = 5",
    "Status = 23, PaidDate = '2024-03-15' WHERE Citation = 7",
    "Voided = NULL WHERE Citation = 8",
    "CrcDate = '2024-03-12', TrialRequestDate = '2024-03-13' WHERE Citation = 9",
};

struct Chalk {
  const char* tag;  // nullptr: a mark without a tag, which counts for nothing
  const char* date;
};

// Seven marks with a tag in March.
const Chalk kChalks[] = {
    {"AAA111", "2024-03-04"}, {"BBB222", "2024-03-04"}, {"BBB222", "2024-03-05"}, {"BBB222", "2024-03-06"},
    {"BBB222", "2024-03-07"}, {"CCC333", "2024-03-08"}, {"DDD444", "2024-03-10"}, {nullptr, "2024-03-11"},
    {"AAA111", "2024-02-28"},
};

struct Transaction {
  int citation;  // 0: a miscellaneous receipt
  const char* date;
  int type;    // 12 payment, 14 voided payment, 15 receipt
  int tender;  // -1: none
  int amount;  // ten-thousandths as stored (payments negative)
  const char* fname;
  const char* mname;  // nullptr: none (the names text is then empty)
  const char* lname;
  const char* checkNum;
  int itemCode;
};

// Deposits of 4 and 5 March: cash 25.00 (1), a cheque of 40.00 (4) and its reversal,
// a card 15.50 (5), tender 0 (6), cash 12.00 without a middle name (2), receipts of item 7
// (cash 10.00) and of item 99, which list 118 lacks (card 5.00); two payments of 200,000.00
// on 25 March.
const Transaction kTransactions[] = {
    {1, "2024-03-04", 12, 1, -250000, "Ann", "B", "Cole", nullptr, 0},
    {4, "2024-03-04", 12, 10, -400000, "Dan", "E", "Ford", "1001", 0},
    {4, "2024-03-04", 14, 10, 400000, "Dan", "E", "Ford", "1001", 0},
    {5, "2024-03-04", 12, 20, -155000, "Gil", "H", "Ives", nullptr, 0},
    {6, "2024-03-04", 12, 0, -100000, "Jo", "K", "Lang", nullptr, 0},
    {2, "2024-03-05", 12, 1, -120000, "Max", nullptr, "Nye", nullptr, 0},
    {0, "2024-03-05", 15, 1, -100000, "Pat", "Q", "Rowe", nullptr, 7},
    {0, "2024-03-05", 15, 20, -50000, "Sue", "T", "Vale", nullptr, 99},
    {9, "2024-03-25", 12, 1, -2000000000, "Uma", "V", "Wolf", nullptr, 0},  // 200,000.00 twice: past 32 bits
    {9, "2024-03-25", 12, 1, -2000000000, "Uma", "V", "Wolf", nullptr, 0},
};

std::string Text(const char* value) { return value ? "'" + std::string(value) + "'" : "NULL"; }
std::string Time(const char* value) { return value ? "'1899-12-30 " + std::string(value) + "'" : "NULL"; }

}  // namespace

void BuildSummaryData(Broker& broker) {
  const char* agencies[] = {kCityPolice, kHarbor, kUniversity};
  for (int i = 0; i < 3; ++i)
    Exec(broker, "INSERT INTO config (ConfigID, ElementID, ElementType, ElementText, Descr, DeletedRecord) VALUES "
                 "(600, " + std::to_string(901 + i) + ", 1, '" + agencies[i] + "', '" + agencies[i] + "', 0)");
  Exec(broker, "INSERT INTO config (ConfigID, ElementID, ElementType, ElementText, Descr, DeletedRecord) VALUES "
               "(118, 7, 1, 'Permit', 'Parking Permit', 0)");
  const auto agencyId = [&](const char* name) {
    return Scalar(broker, "SELECT UniqueID FROM config WHERE ConfigID = 600 AND ElementText = '" + std::string(name) + "'");
  };
  // Each row's UniqueID by its key, read right after its insert.
  std::map<char, std::string> officerIds = {{'U', "9999"}}, locationIds, ordinanceIds;
  const auto added = [&](const char* table) { return Scalar(broker, std::string("SELECT max(UniqueID) FROM ") + table); };
  const struct {
    char key;
    const char *last, *first, *badge;
  } officers[] = {{'A', "Smith", "John", "101"}, {'B', "Smith", "John", "101"}, {'C', "adams", "Ann", "102"}};
  for (const auto& o : officers) {
    Exec(broker, "INSERT INTO officer (LName, FName, Badge, DeletedRecord) VALUES ('" + std::string(o.last) + "', '" +
                 o.first + "', '" + o.badge + "', 0)");
    officerIds[o.key] = added("officer");
  }
  const struct {
    char key;
    int element;
    const char* text;
    int deleted;
  } locations[] = {{'M', 901, "Main St", 0}, {'N', 902, "Main St", 0}, {'O', 903, "Oak Ave", 0},
                   {'E', 904, "Elm: North; Side", 0}, {'G', 905, "Gone Rd", 1}};
  for (const auto& l : locations) {
    Exec(broker, "INSERT INTO config (ConfigID, ElementID, ElementType, ElementText, Descr, DeletedRecord) VALUES "
                 "(2000, " + std::to_string(l.element) + ", 1, '" + l.text + "', '" + l.text + "', " +
                 std::to_string(l.deleted) + ")");
    locationIds[l.key] = added("config");
  }
  const struct {
    char key;
    const char* print;
    int setAmt;
  } ordinances[] = {{'P', "10", 250000}, {'Q', "9", 300000}, {'R', "10A", 400000}, {'S', "10a", 400000}};
  for (const auto& o : ordinances) {
    Exec(broker, "INSERT INTO ordinance (OrdinanceNo, OrdinancePrint, Descr, SetAmt, DeletedRecord) VALUES ('" +
                 std::string(o.print) + "', '" + o.print + "', 'Ordinance " + o.print + "', " +
                 std::to_string(o.setAmt) + ", 0)");
    ordinanceIds[o.key] = added("ordinance");
  }
  const auto id = [](const std::map<char, std::string>& ids, char key) {
    auto it = ids.find(key);
    return it == ids.end() ? std::string("NULL") : it->second;
  };
  for (const Citation& c : kCitations)
    Exec(broker, "INSERT INTO citation (Book, Citation, AgencyID, Status, Voided, Tag, CitDate, Obs1Date, Obs1Time, "
                 "Obs2Time, OfficerID, LocationID, OrdinanceID, SetFineAmt) VALUES (100, " + std::to_string(c.number) +
                 ", " + agencyId(c.agency) + ", 1, 0, '" + c.tag + "', " + Text(c.citDate) + ", " + Text(c.obs1Date) +
                 ", " + Time(c.obs1Time) + ", " + Time(c.obs2Time) + ", " + id(officerIds, c.officer) + ", " +
                 id(locationIds, c.location) + ", " + id(ordinanceIds, c.ordinance) + ", 250000)");
  for (const char* update : kUpdates) Exec(broker, std::string("UPDATE citation SET ") + update);
  for (const Chalk& k : kChalks)
    Exec(broker, "INSERT INTO echalk (Tag, EncounterDate, EncounterTime) VALUES (" + Text(k.tag) + ", '" + k.date +
                 "', '1899-12-30 08:00:00')");
  for (const Transaction& t : kTransactions) {
    const std::string unique =
        t.citation ? Scalar(broker, "SELECT UniqueID FROM citation WHERE Citation = " + std::to_string(t.citation)) : "0";
    Exec(broker, "INSERT INTO Detail (CitationUnique, TransDate, TransType, TenderType, TransAmt, FName, MName, LName, "
                 "CheckNum, ItemCode, DeletedRecord) VALUES (" + unique + ", '" + t.date + "', " + std::to_string(t.type) +
                 ", " + (t.tender < 0 ? std::string("NULL") : std::to_string(t.tender)) + ", " + std::to_string(t.amount) +
                 ", " + Text(t.fname) + ", " + Text(t.mname) + ", " + Text(t.lname) + ", " + Text(t.checkNum) + ", " +
                 std::to_string(t.itemCode) + ", 0)");
  }
}

}  // namespace tw::test
