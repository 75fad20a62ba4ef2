// The citation requests against the bare client libraries, on a generated database of
// 1,000,000 citations with their transactions, on SQLite and on PostgreSQL: the citation
// search by book and number, plate, owner name and date range (bkrCitation_Filter_Ex) and
// the status-age list (bkrCitation_Status_Days). Each request runs through the broker and
// every field of every row is read into typed locals; the baseline runs the same SQL text
// that the request builds through sqlite3 or libpq and reads every field likewise. Prints
// the details and then "ratio NAME VALUE" (request time over bare time, best of several
// runs). The PostgreSQL server is the one TARNWICK_TEST_PG names (bench/run starts one).
#include <libpq-fe.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/BenchBroker.h"
#include "bench/BenchSupport.h"
#include "broker/Broker.h"
#include "broker/CitationSql.h"
#include "broker/LibraryState.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/Recordset.h"

namespace {

using namespace bench;

using tw::Variant;

const int kCitations = CitationCount();
constexpr int kBookSize = 50;
constexpr int kFirstBook = 10001;
constexpr int kFirstTicket = 1000001;
constexpr int kDays = 1461;  // 2021-01-01 to 2024-12-31
const double kFirstDay = tw::DateSerial(2021, 1, 1);
// Today for the requests: a few days after the last citation.
const double kToday = tw::DateSerial(2025, 1, 6);

// ---------------------------------------------------------------------------------------
// Deterministic generation

// xorshift64*, seeded through splitmix64 so that neighbouring seeds give unrelated rows.
class Generator {
 public:
  explicit Generator(uint64_t seed) {
    seed += 0x9E3779B97F4A7C15ULL;
    seed = (seed ^ (seed >> 30)) * 0xBF58476D1CE4E5B9ULL;
    seed = (seed ^ (seed >> 27)) * 0x94D049BB133111EBULL;
    state_ = (seed ^ (seed >> 31)) | 1;
  }
  uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 2685821657736338717ULL;
  }
  int between(int low, int high) { return low + static_cast<int>(next() % static_cast<uint64_t>(high - low + 1)); }
  bool chance(int percent) { return static_cast<int>(next() % 100) < percent; }
  // An index into a list whose earlier entries are more common (weight 1 / (rank + flat)).
  int skewed(int size, int flat) {
    const double total = std::log((size + flat) / static_cast<double>(flat));
    const double u = static_cast<double>(next() >> 11) / 9007199254740992.0;
    const int rank = static_cast<int>(flat * std::exp(u * total)) - flat;
    return std::clamp(rank, 0, size - 1);
  }
  template <size_t N>
  const char* pick(const char* const (&list)[N]) {
    return list[next() % N];
  }

 private:
  uint64_t state_;
};

const char* const kLastNames[] = {
    "SMITH",    "JOHNSON", "WILLIAMS", "BROWN",    "JONES",     "GARCIA",   "MILLER",   "DAVIS",    "RODRIGUEZ",
    "MARTINEZ", "HERNANDEZ", "LOPEZ",  "GONZALEZ", "WILSON",    "ANDERSON", "THOMAS",   "TAYLOR",   "MOORE",
    "JACKSON",  "MARTIN",  "LEE",      "PEREZ",    "THOMPSON",  "WHITE",    "HARRIS",   "SANCHEZ",  "CLARK",
    "RAMIREZ",  "LEWIS",   "ROBINSON", "WALKER",   "YOUNG",     "ALLEN",    "KING",     "WRIGHT",   "SCOTT",
    "TORRES",   "NGUYEN",  "HILL",     "FLORES",   "GREEN",     "ADAMS",    "NELSON",   "BAKER",    "HALL",
    "RIVERA",   "CAMPBELL", "MITCHELL", "CARTER",  "ROBERTS",   "GOMEZ",    "PHILLIPS", "EVANS",    "TURNER",
    "DIAZ",     "PARKER",  "CRUZ",     "EDWARDS",  "COLLINS",   "REYES",    "STEWART",  "MORRIS",   "MORALES",
    "MURPHY",   "COOK",    "ROGERS",   "GUTIERREZ", "ORTIZ",    "MORGAN",   "COOPER",   "PETERSON", "BAILEY",
    "REED",     "KELLY",   "HOWARD",   "RAMOS",    "KIM",       "COX",      "WARD",     "RICHARDSON", "WATSON",
    "BROOKS",   "CHAVEZ",  "WOOD",     "JAMES",    "BENNETT",   "GRAY",     "MENDOZA",  "RUIZ",     "HUGHES",
    "PRICE",    "ALVAREZ", "CASTILLO", "SANDERS",  "PATEL",     "MYERS",    "LONG",     "ROSS",     "FOSTER",
    "JIMENEZ",  "POWELL",  "JENKINS",  "PERRY",    "RUSSELL",   "SULLIVAN", "BELL",     "COLEMAN",  "BUTLER",
    "HENDERSON", "BARNES", "GONZALES", "FISHER",   "VASQUEZ",   "SIMMONS",  "ROMERO",   "JORDAN",   "PATTERSON",
    "ALEXANDER", "HAMILTON", "GRAHAM", "REYNOLDS", "GRIFFIN",   "WALLACE",  "MORENO",   "WEST",     "COLE",
    "HAYES",    "BRYANT",  "HERRERA",  "GIBSON",   "ELLIS",     "TRAN",     "MEDINA",   "AGUILAR",  "STEVENS",
    "MURRAY",   "FORD",    "CASTRO",   "MARSHALL", "OWENS",     "HARRISON", "FERNANDEZ", "MCDONALD", "WOODS",
    "WASHINGTON", "KENNEDY", "WELLS",  "VARGAS",   "HENRY",     "CHEN",     "FREEMAN",  "WEBB",     "TUCKER",
    "GUZMAN",   "BURNS",   "CRAWFORD", "OLSON",    "SIMPSON",   "PORTER",   "HUNTER",   "GORDON",   "MENDEZ",
    "SILVA",    "SHAW",    "SNYDER",   "MASON",    "DIXON",     "MUNOZ",    "HUNT",     "HICKS",    "HOLMES",
    "PALMER",   "WAGNER",  "BLACK",    "ROBERTSON", "BOYD",     "ROSE",     "STONE",    "SALAZAR",  "FOX",
    "WARREN",   "MILLS",   "MEYER",    "RICE",     "SCHMIDT",   "GARZA",    "DANIELS",  "FERGUSON", "NICHOLS",
    "STEPHENS", "SOTO",    "WEAVER",   "RYAN",     "GARDNER",   "PAYNE",    "GRANT",    "DUNN",     "KELLEY",
    "SPENCER",  "HAWKINS", "ARNOLD",   "PIERCE",   "VAZQUEZ",   "HANSEN",   "PETERS",   "SANTOS",   "HART",
    "BRADLEY",  "KNIGHT",  "ELLIOTT",  "CUNNINGHAM", "DUNCAN",  "ARMSTRONG", "HUDSON",  "CARROLL",  "LANE",
    "RILEY",    "ANDREWS", "ALVARADO", "RAY",      "DELGADO",   "BERRY",    "PERKINS",  "HOFFMAN",  "JOHNSTON",
    "MATTHEWS", "PENA",    "RICHARDS", "CONTRERAS", "WILLIS",   "CARPENTER", "LAWRENCE", "SANDOVAL", "SMITHERS",
};
const char* const kFirstNames[] = {
    "JAMES",   "MARY",    "ROBERT",  "PATRICIA", "JOHN",    "JENNIFER", "MICHAEL", "LINDA",    "DAVID",  "ELIZABETH",
    "WILLIAM", "BARBARA", "RICHARD", "SUSAN",    "JOSEPH",  "JESSICA",  "THOMAS",  "SARAH",    "CHARLES", "KAREN",
    "CHRISTOPHER", "LISA", "DANIEL", "NANCY",    "MATTHEW", "BETTY",    "ANTHONY", "MARGARET", "MARK",   "SANDRA",
    "DONALD",  "ASHLEY",  "STEVEN",  "KIMBERLY", "PAUL",    "EMILY",    "ANDREW",  "DONNA",    "JOSHUA", "MICHELLE",
    "KENNETH", "CAROL",   "KEVIN",   "AMANDA",   "BRIAN",   "DOROTHY",  "GEORGE",  "MELISSA",  "TIMOTHY", "DEBORAH",
    "RONALD",  "STEPHANIE", "EDWARD", "REBECCA", "JASON",   "SHARON",   "JEFFREY", "LAURA",    "RYAN",   "CYNTHIA",
};
const char* const kStreets[] = {
    "MAIN ST",   "OAK ST",    "ELM ST",      "MAPLE AVE",  "PARK AVE",   "WASHINGTON ST", "LAKE ST",  "HILL ST",
    "CHURCH ST", "HIGH ST",   "MARKET ST",   "BROAD ST",   "CENTER ST",  "WALNUT ST",  "PINE ST",   "CEDAR ST",
    "SPRING ST", "RIVER RD",  "COURT ST",    "MILL ST",    "UNION ST",   "FRONT ST",   "WATER ST",  "BRIDGE ST",
    "FIRST AVE", "SECOND AVE", "THIRD AVE",  "FOURTH AVE", "FIFTH AVE",  "COLLEGE AVE", "JEFFERSON ST", "FRANKLIN ST",
    "LINCOLN AVE", "MADISON ST", "JACKSON ST", "ADAMS ST",  "GROVE ST",   "VINE ST",    "CHESTNUT ST", "SCHOOL ST",
};
const char* const kCities[] = {"TARNWICK", "EAST TARNWICK", "MILLBROOK", "FAIRVIEW", "RIVERSIDE", "SPRINGFIELD",
                               "CLINTON",  "GREENVILLE",    "FRANKLIN",  "SALEM",    "MADISON",   "GEORGETOWN"};
const char* const kMakes[] = {
    "FORD",     "CHEVROLET", "TOYOTA",  "HONDA",    "NISSAN",     "DODGE",   "JEEP",     "GMC",      "HYUNDAI", "KIA",
    "SUBARU",   "VOLKSWAGEN", "BMW",    "MERCEDES-BENZ", "AUDI",  "LEXUS",   "MAZDA",    "CHRYSLER", "BUICK",   "CADILLAC",
    "LINCOLN",  "ACURA",     "INFINITI", "VOLVO",   "MITSUBISHI", "TESLA",   "RAM",      "PONTIAC",  "SATURN",  "MERCURY",
    "MINI",     "PORSCHE",   "LAND ROVER", "JAGUAR", "FIAT",      "SCION",   "OLDSMOBILE", "PLYMOUTH", "SUZUKI", "ISUZU",
};
const char* const kModels[] = {"F150",   "CAMRY",  "CIVIC",  "ACCORD", "ALTIMA", "MALIBU",  "COROLLA", "EXPLORER",
                               "ESCAPE", "RAV4",   "CR-V",   "SILVERADO", "WRANGLER", "SENTRA", "ELANTRA", "SONATA",
                               "OUTBACK", "JETTA", "FUSION", "IMPALA", "EQUINOX", "TAHOE",  "CHARGER", "GRAND CHEROKEE"};
const char* const kColors[] = {"BLACK", "WHITE", "SILVER", "GRAY", "RED", "BLUE", "GREEN", "BROWN",
                               "TAN",   "GOLD",  "MAROON", "YELLOW"};
const char* const kStates[] = {"OH", "AL", "AK", "AZ", "AR", "CA", "CO", "CT", "DE", "FL", "GA", "HI", "ID",
                               "IL", "IN", "IA", "KS", "KY", "LA", "ME", "MD", "MA", "MI", "MN", "MS", "MO",
                               "MT", "NE", "NV", "NH", "NJ", "NM", "NY", "NC", "ND", "PA", "OK", "OR", "RI",
                               "SC", "SD", "TN", "TX", "UT", "VT", "VA", "WA", "WV", "WI", "WY"};
const char* const kAgencies[] = {"TARNWICK POLICE DEPARTMENT", "TARNWICK PARKING AUTHORITY", "STATE UNIVERSITY POLICE"};
const char* const kRemarks[] = {
    "METER EXPIRED ON ARRIVAL",     "NO PERMIT DISPLAYED",           "BLOCKING PRIVATE DRIVEWAY",
    "CHALKED AT 0900, STILL THERE", "VEHICLE UNATTENDED, ENGINE ON", "WITHIN 15 FT OF FIRE HYDRANT",
    "DOUBLE PARKED ON MAIN",        "LOADING ZONE, NO ACTIVITY",      "PERMIT EXPIRED LAST MONTH",
    "OWNER ARGUED WITH OFFICER",    "WINDSHIELD TICKET PHOTOGRAPHED", "PARKED ACROSS TWO SPACES",
    "HANDICAP SPACE WITHOUT PLACARD", "BUS STOP, SIGN POSTED",        "SNOW EMERGENCY ROUTE",
};
const char* const kPaymentRemarks[] = {"PAID AT WINDOW", "PAID BY MAIL", "ONLINE PAYMENT", "PAID WITH LATE FEE",
                                       "PARTIAL PAYMENT AGREED", "RETURNED CHECK REPLACED"};

// Configuration rows of the references, numbered well above the seeded ones.
constexpr int kAgencyBase = 10001, kStateBase = 10101, kColorBase = 10201, kMakeBase = 10301, kZoneBase = 10401,
              kLocationBase = 11001;
constexpr int kZones = 20, kLocations = 400, kOfficers = 200, kOrdinances = 80;
constexpr int kPlates = 500000, kFrequentPlates = 20000;

std::string Plate(int index) {
  // A bijection of the plate number onto three letters and four digits.
  const uint64_t q = (static_cast<uint64_t>(index) * 2654435761ULL) % 175760000ULL;
  const uint64_t letters = q / 10000, digits = q % 10000;
  char text[8];
  text[0] = static_cast<char>('A' + letters / 676);
  text[1] = static_cast<char>('A' + letters / 26 % 26);
  text[2] = static_cast<char>('A' + letters % 26);
  std::snprintf(text + 3, 5, "%04u", static_cast<unsigned>(digits));
  return std::string(text, 7);
}

// A cell of a generated row.
struct Cell {
  enum Kind : uint8_t { Null, Int, Real, Date, Text } kind = Null;
  int64_t i = 0;
  double d = 0;
  std::string s;
};

class Row {
 public:
  explicit Row(size_t columns) : cells_(columns) {}
  void clear() {
    for (Cell& c : cells_) c.kind = Cell::Null;
  }
  void setInt(size_t c, int64_t v) { cells_[c].kind = Cell::Int, cells_[c].i = v; }
  void setReal(size_t c, double v) { cells_[c].kind = Cell::Real, cells_[c].d = v; }
  void setDate(size_t c, double v) { cells_[c].kind = Cell::Date, cells_[c].d = v; }
  void setText(size_t c, std::string_view v) { cells_[c].kind = Cell::Text, cells_[c].s.assign(v); }
  const std::vector<Cell>& cells() const { return cells_; }

 private:
  std::vector<Cell> cells_;
};

// Where generated rows go: a prepared INSERT on SQLite, COPY on PostgreSQL.
class TableWriter {
 public:
  virtual ~TableWriter() = default;
  virtual void Begin(const std::string& table, const std::vector<std::string>& columns) = 0;
  virtual void Write(const Row& row) = 0;
  virtual void End() = 0;
};

// Column lists of the generated tables (only the columns that are filled).
enum CitationColumn : size_t {
  ctUniqueID, ctBook, ctCitation, ctAgencyID, ctOfficerID, ctStatus, ctObs1Date, ctObs2Date, ctObs1Time, ctObs2Time,
  ctCitDate, ctCitTime, ctLocationID, ctZoneID, ctPosition, ctOrdinanceID, ctOrdinanceAmt, ctEarlyFineAmt,
  ctSetFineAmt, ctCourtAmt, ctFineAllocGroup, ctCourtAllocGroup, ctMakeID, ctModel, ctYear, ctColorID, ctStateID,
  ctTag, ctTagExpire, ctSticker, ctStickerExpire, ctDistMark, ctRemarks, ctPaidDate, ctReminderDate, ctCourtDate,
  ctVoided, ctVoidDate, ctVoidReason, ctOwnerLName, ctOwnerFName, ctOwnerMName, ctOwnerAddr1, ctOwnerAddr2,
  ctOwnerCity, ctOwnerState, ctOwnerPostal, ctOwnerPhone, ctOwnerFax, ctOwnerEMail, ctOwnerSex,
  ctOwnerDriverLicense, ctOwnerDOB, ctOfficerResponse, ctCrcDate, ctTrialRequestDate, ctCourtTime, ctBookType,
  ctPostedSpeed, ctMeasuredSpeed, ctAddress, ctRoadType, ctPatrolZone, ctFollowUp, ctArchived, ctOrigLocation,
  ctPlateTypeIDObserved, ctPlateTypeIDAuthority, ctAdminFee, ctLatePayDate, ctCount
};
const std::vector<std::string> kCitationColumns = {
    "UniqueID", "Book", "Citation", "AgencyID", "OfficerID", "Status", "Obs1Date", "Obs2Date", "Obs1Time", "Obs2Time",
    "CitDate", "CitTime", "LocationID", "ZoneID", "Position", "OrdinanceID", "OrdinanceAmt", "EarlyFineAmt",
    "SetFineAmt", "CourtAmt", "FineAllocGroup", "CourtAllocGroup", "MakeID", "Model", "Year", "ColorID", "StateID",
    "Tag", "TagExpire", "Sticker", "StickerExpire", "DistMark", "Remarks", "PaidDate", "ReminderDate", "CourtDate",
    "Voided", "VoidDate", "VoidReason", "OwnerLName", "OwnerFName", "OwnerMName", "OwnerAddr1", "OwnerAddr2",
    "OwnerCity", "OwnerState", "OwnerPostal", "OwnerPhone", "OwnerFax", "OwnerEMail", "OwnerSex",
    "OwnerDriverLicense", "OwnerDOB", "OfficerResponse", "CrcDate", "TrialRequestDate", "CourtTime", "BookType",
    "PostedSpeed", "MeasuredSpeed", "Address", "RoadType", "PatrolZone", "FollowUp", "Archived", "OrigLocation",
    "PlateTypeIDObserved", "PlateTypeIDAuthority", "AdminFee", "LatePayDate"};

enum DetailColumn : size_t {
  dtUniqueID, dtCitationUnique, dtTransDate, dtPaymentPhase, dtTransType, dtTenderType, dtCheckNum, dtCheckDate,
  dtCCard, dtCCExpire, dtPostDate, dtTransAmt, dtClearedFlag, dtFName, dtLName, dtMName, dtAddr1, dtCity, dtState,
  dtPostal, dtPhone, dtAllocGroup, dtNSF, dtRemarks, dtDeletedRecord, dtItemCode, dtQty, dtUnitPrice, dtCount
};
const std::vector<std::string> kDetailColumns = {
    "UniqueID", "CitationUnique", "TransDate", "PaymentPhase", "TransType", "TenderType", "CheckNum", "CheckDate",
    "CCard", "CCExpire", "PostDate", "TransAmt", "ClearedFlag", "FName", "LName", "MName", "Addr1", "City", "State",
    "Postal", "Phone", "AllocGroup", "NSF", "Remarks", "DeletedRecord", "ItemCode", "Qty", "UnitPrice"};

struct Ordinance {
  int early, set, court, adminFee;
};
Ordinance OrdinanceOf(int index) {  // index 0-based; amounts in ten-thousandths
  Generator g(7000 + index);
  const int set = g.between(2, 30) * 50000;
  return {set - 100000 > 0 ? set - 100000 : set, set, set + g.between(1, 10) * 100000, index % 4 == 0 ? 50000 : 0};
}

// The owner of a plate: the same plate has the same owner.
struct Owner {
  const char* last;
  const char* first;
  char middle;
  int house;
  const char* street;
  const char* city;
  int postal;
  int phone;
  bool email;
  char sex;
  int license;
  double born;
};
Owner OwnerOf(int plate) {
  Generator g(900000000ULL + static_cast<uint64_t>(plate));
  Owner o;
  o.last = kLastNames[g.skewed(static_cast<int>(std::size(kLastNames)), 30)];
  o.first = g.pick(kFirstNames);
  o.middle = static_cast<char>('A' + g.between(0, 25));
  o.house = g.between(1, 9999);
  o.street = g.pick(kStreets);
  o.city = g.pick(kCities);
  o.postal = g.between(43000, 45999);
  o.phone = g.between(2000000, 9999999);
  o.email = g.chance(25);
  o.sex = g.chance(50) ? 'M' : 'F';
  o.license = g.between(10000000, 99999999);
  o.born = tw::DateSerial(g.between(1940, 2004), g.between(1, 12), g.between(1, 28));
  return o;
}

// What one citation is: everything its row and its transactions are made from.
struct Facts {
  int id, book, ticket, officer, agency, status, ordinance, plate, location, day, minute;
  bool archived, hasOwner;
  int late;  // days from the citation to its payment
};

int StatusFor(Generator& g, int age) {
  const int roll = g.between(0, 999);
  if (age <= 120) {  // recent citations are mostly open
    const std::pair<int, int> table[] = {{350, 1}, {700, 15}, {800, 3}, {880, 4}, {920, 7}, {950, 16}, {980, 14},
                                         {1000, 22}};
    for (auto [limit, status] : table)
      if (roll < limit) return status;
  }
  const std::pair<int, int> table[] = {{520, 15}, {540, 23}, {570, 16}, {590, 22}, {670, 18}, {700, 19}, {740, 9},
                                       {760, 12}, {770, 10}, {775, 13}, {835, 7},  {895, 4},  {925, 14}, {955, 1},
                                       {965, 25}, {975, 20}, {990, 3},  {1000, 21}};
  for (auto [limit, status] : table)
    if (roll < limit) return status;
  return 15;
}

Facts FactsOf(int id) {
  Generator g(static_cast<uint64_t>(id));
  Facts f{};
  f.id = id;
  const int bookIndex = (id - 1) / kBookSize;
  f.book = kFirstBook + bookIndex;
  f.ticket = kFirstTicket + id - 1;
  f.officer = 1 + static_cast<int>(Generator(50000 + bookIndex).next() % kOfficers);
  f.agency = (f.officer - 1) % 3;
  // Books are written one after another; a book's citations lie within a few days.
  f.day = std::min(kDays - 1, static_cast<int>(static_cast<int64_t>(id - 1) * kDays / kCitations) + g.between(0, 3));
  f.minute = g.between(7 * 60, 19 * 60 - 1);
  f.status = StatusFor(g, kDays - f.day);
  f.ordinance = g.skewed(kOrdinances, 4);
  f.plate = g.chance(30) ? g.between(0, kFrequentPlates - 1) : g.between(0, kPlates - 1);
  f.location = g.skewed(kLocations, 20);
  static const std::array<int, 9> kClosed = {15, 16, 22, 19, 23, 12, 10, 13, 21};
  f.archived = kDays - f.day > 730 && std::find(kClosed.begin(), kClosed.end(), f.status) != kClosed.end() &&
               g.chance(80);
  f.hasOwner = f.status != 1 || g.chance(30);
  f.late = g.between(3, 75);
  return f;
}

std::string Digits(int64_t v, int width) {
  char text[24];
  std::snprintf(text, sizeof text, "%0*lld", width, static_cast<long long>(v));
  return text;
}

std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text += part;
  return text;
}

std::string Phone(int number) {
  return Cat({"(614) ", Digits(number / 10000, 3), "-", Digits(number % 10000, 4)});
}

void CitationRow(const Facts& f, Row& row) {
  Generator g(1000000000ULL + static_cast<uint64_t>(f.id));
  row.clear();
  const double date = kFirstDay + f.day;
  const double time = tw::TimeSerial(f.minute / 60, f.minute % 60, 0);
  const Ordinance ord = OrdinanceOf(f.ordinance);
  row.setInt(ctUniqueID, f.id);
  row.setInt(ctBook, f.book);
  row.setInt(ctCitation, f.ticket);
  row.setInt(ctAgencyID, kAgencyBase + f.agency);
  row.setInt(ctOfficerID, f.officer);
  row.setInt(ctStatus, f.status);
  if (g.chance(30)) {  // chalked before the citation
    row.setDate(ctObs1Date, date);
    row.setDate(ctObs1Time, tw::TimeSerial(std::max(0, f.minute / 60 - 2), f.minute % 60, 0));
  }
  row.setDate(ctCitDate, date);
  row.setDate(ctCitTime, time);
  row.setInt(ctLocationID, kLocationBase + f.location);
  row.setInt(ctZoneID, kZoneBase + f.location % kZones);
  if (g.chance(30)) row.setText(ctPosition, g.chance(50) ? "N SIDE" : "S SIDE");
  row.setInt(ctOrdinanceID, f.ordinance + 1);
  row.setInt(ctOrdinanceAmt, ord.set);
  row.setInt(ctEarlyFineAmt, ord.early);
  row.setInt(ctSetFineAmt, ord.set);
  row.setInt(ctCourtAmt, ord.court);
  row.setText(ctFineAllocGroup, "FINE");
  row.setText(ctCourtAllocGroup, "COURT");
  row.setInt(ctMakeID, kMakeBase + g.skewed(static_cast<int>(std::size(kMakes)), 5));
  row.setText(ctModel, g.pick(kModels));
  row.setText(ctYear, std::to_string(g.between(1995, 2024)));
  row.setInt(ctColorID, kColorBase + g.between(0, static_cast<int>(std::size(kColors)) - 1));
  row.setInt(ctStateID, kStateBase + (g.chance(85) ? 0 : g.between(1, static_cast<int>(std::size(kStates)) - 1)));
  row.setText(ctTag, Plate(f.plate));
  row.setInt(ctTagExpire, g.between(2021, 2026) * 100 + g.between(1, 12));
  if (g.chance(50)) {
    row.setText(ctSticker, Cat({"S", Digits(g.between(0, 999999), 6)}));
    row.setInt(ctStickerExpire, g.between(2021, 2026) * 100 + g.between(1, 12));
  }
  if (g.chance(10)) row.setText(ctDistMark, "DENT IN REAR BUMPER, BUMPER STICKER");
  if (g.chance(40)) row.setText(ctRemarks, g.pick(kRemarks));
  const bool paid = f.status == 15 || f.status == 23;
  if (paid) row.setDate(ctPaidDate, date + f.late);
  const bool noticed = f.status == 7 || f.status == 9 || f.status == 18 || f.status == 19 || f.status == 12;
  if (noticed) row.setDate(ctReminderDate, date + 45);
  const bool court = f.status == 9 || f.status == 10 || f.status == 11 || f.status == 12 || f.status == 13;
  if (court) row.setDate(ctCourtDate, date + 120);
  row.setInt(ctVoided, f.status == 16 ? 1 : 0);
  if (f.status == 16) {
    row.setDate(ctVoidDate, date + 2);
    row.setInt(ctVoidReason, 1);
  }
  if (f.hasOwner) {
    const Owner o = OwnerOf(f.plate);
    row.setText(ctOwnerLName, o.last);
    row.setText(ctOwnerFName, o.first);
    row.setText(ctOwnerMName, std::string(1, o.middle));
    row.setText(ctOwnerAddr1, std::to_string(o.house) + " " + o.street);
    row.setText(ctOwnerCity, o.city);
    row.setText(ctOwnerState, "OH");
    row.setText(ctOwnerPostal, std::to_string(o.postal));
    row.setText(ctOwnerPhone, Phone(o.phone));
    if (o.email) row.setText(ctOwnerEMail, std::string(o.first) + "." + o.last + "@example.com");
    row.setText(ctOwnerSex, std::string(1, o.sex));
    row.setText(ctOwnerDriverLicense, Cat({"OH", std::to_string(o.license)}));
    row.setDate(ctOwnerDOB, o.born);
  }
  if (f.status == 9) row.setDate(ctCrcDate, date + 100);
  if (f.status == 20) row.setDate(ctTrialRequestDate, date + 60);
  if (court) row.setDate(ctCourtTime, tw::TimeSerial(9 + f.id % 6, 0, 0));
  row.setInt(ctBookType, 1);
  if (f.id % 50 == 0) {  // now and then a moving violation
    row.setInt(ctPostedSpeed, 35);
    row.setInt(ctMeasuredSpeed, 35 + g.between(5, 30));
    row.setText(ctAddress, std::to_string(g.between(100, 9900)) + " " + g.pick(kStreets));
    row.setInt(ctRoadType, 1);
  }
  row.setText(ctPatrolZone, Cat({"Z", std::to_string(1 + f.location % kZones)}));
  row.setInt(ctFollowUp, 0);
  row.setInt(ctArchived, f.archived ? 1 : 0);
  row.setInt(ctOrigLocation, kLocationBase + f.location);
  row.setInt(ctPlateTypeIDObserved, 2);
  row.setInt(ctPlateTypeIDAuthority, 2);
  row.setInt(ctAdminFee, ord.adminFee);
  row.setDate(ctLatePayDate, date + 30);
}

// The transactions of one citation, about one and a half on average: the fine charged
// now and then, payments, a voided payment with its reversal, adjustments.
void DetailRows(const Facts& f, int& nextId, TableWriter& out, Row& row) {
  Generator g(2000000000ULL + static_cast<uint64_t>(f.id));
  const double date = kFirstDay + f.day;
  const Ordinance ord = OrdinanceOf(f.ordinance);
  const Owner o = OwnerOf(f.plate);
  auto write = [&](double when, int phase, int type, int tender, int amount) {
    row.clear();
    row.setInt(dtUniqueID, nextId++);
    row.setInt(dtCitationUnique, f.id);
    row.setDate(dtTransDate, when);
    row.setInt(dtPaymentPhase, phase);
    row.setInt(dtTransType, type);
    if (tender) {
      row.setInt(dtTenderType, tender);
      if (tender == 10) {
        row.setText(dtCheckNum, std::to_string(g.between(1000, 9999)));
        row.setDate(dtCheckDate, std::floor(when));
      } else if (tender >= 20 && tender <= 23) {
        row.setText(dtCCard, Cat({"************", Digits(g.between(0, 9999), 4)}));
        row.setInt(dtCCExpire, g.between(25, 30) * 100 + g.between(1, 12));
      }
      row.setText(dtFName, o.first);
      row.setText(dtLName, o.last);
      row.setText(dtMName, std::string(1, o.middle));
      row.setText(dtAddr1, std::to_string(o.house) + " " + o.street);
      row.setText(dtCity, o.city);
      row.setText(dtState, "OH");
      row.setText(dtPostal, std::to_string(o.postal));
      row.setText(dtPhone, Phone(o.phone));
      if (g.chance(30)) row.setText(dtRemarks, g.pick(kPaymentRemarks));
    }
    row.setDate(dtPostDate, std::floor(when));
    row.setInt(dtTransAmt, amount);
    row.setInt(dtClearedFlag, 1);
    row.setText(dtAllocGroup, type == 2 ? "COURT" : "FINE");
    row.setInt(dtNSF, 0);
    row.setInt(dtDeletedRecord, 0);
    row.setInt(dtItemCode, 0);
    row.setReal(dtQty, 0);
    row.setReal(dtUnitPrice, 0);
    out.Write(row);
  };
  auto tender = [&] {
    const int roll = g.between(0, 99);
    return roll < 30 ? 1 : roll < 55 ? 10 : roll < 95 ? 20 + roll % 4 : 14;
  };
  auto moment = [&](double day) { return day + tw::TimeSerial(g.between(8, 16), g.between(0, 59), g.between(0, 59)); };
  if (g.chance(60)) write(moment(date), 1, 1, 0, ord.set);  // the fine charged
  const bool paid = f.status == 15 || f.status == 23;
  const int phase = f.late <= 14 ? 1 : f.status == 23 ? 3 : 2;
  if (paid && g.chance(10)) {  // a payment that bounced, and its reversal
    const double when = moment(date + f.late - 2);
    write(when, phase, 12, 10, -ord.set);
    write(when + 3, phase, 14, 10, ord.set);
  }
  if (paid) write(moment(date + f.late), phase, 12, tender(), -(f.late <= 14 ? ord.early : ord.set));
  if (f.status == 14) write(moment(date + f.late), 2, 12, tender(), -ord.set / 2);
  if (g.chance(12)) write(moment(date + f.late + 1), phase, 11, 0, -g.between(1, 4) * 50000);
  if (f.status == 18 || f.status == 19) write(moment(date + 60), 5, 1, 0, 250000);  // the late penalty
}

// The reference rows the citations point at.
void ReferenceRows(TableWriter& out) {
  std::vector<std::string> configColumns = {"UniqueID", "ConfigID", "ElementID", "ElementType",
                                            "ElementText", "Descr",    "DeletedRecord"};
  Row row(configColumns.size());
  out.Begin("config", configColumns);
  auto element = [&](int id, int list, int element, const std::string& text) {
    row.clear();
    row.setInt(0, id);
    row.setInt(1, list);
    row.setInt(2, element);
    row.setInt(3, 1);
    row.setText(4, text);
    row.setText(5, text);
    row.setInt(6, 0);
    out.Write(row);
  };
  for (size_t i = 0; i < std::size(kAgencies); ++i)
    element(kAgencyBase + static_cast<int>(i), 600, static_cast<int>(i) + 1, kAgencies[i]);
  for (size_t i = 0; i < std::size(kStates); ++i)
    element(kStateBase + static_cast<int>(i), 602, static_cast<int>(i) + 1, kStates[i]);
  for (size_t i = 0; i < std::size(kColors); ++i)
    element(kColorBase + static_cast<int>(i), 701, static_cast<int>(i) + 1, kColors[i]);
  for (size_t i = 0; i < std::size(kMakes); ++i)
    element(kMakeBase + static_cast<int>(i), 702, static_cast<int>(i) + 1, kMakes[i]);
  for (int i = 0; i < kZones; ++i) element(kZoneBase + i, 3000, i + 1, Cat({"ZONE ", std::to_string(i + 1)}));
  for (int i = 0; i < kLocations; ++i)
    element(kLocationBase + i, 2000, i + 1,
            std::to_string((i / static_cast<int>(std::size(kStreets)) + 1) * 100) + " BLK " +
                kStreets[i % std::size(kStreets)]);
  out.End();

  std::vector<std::string> officerColumns = {"UniqueID", "AgencyID", "Badge",    "FName", "LName",
                                             "MName",    "Password", "DeletedRecord", "UserLevel"};
  Row officer(officerColumns.size());
  out.Begin("officer", officerColumns);
  for (int i = 1; i <= kOfficers; ++i) {
    Generator g(30000 + i);
    officer.clear();
    officer.setInt(0, i);
    officer.setInt(1, kAgencyBase + (i - 1) % 3);
    officer.setText(2, Cat({"P", Digits(1000 + i, 4)}));
    officer.setText(3, g.pick(kFirstNames));
    officer.setText(4, g.pick(kLastNames));
    officer.setText(5, std::string(1, static_cast<char>('A' + i % 26)));
    officer.setText(6, Cat({"pw", std::to_string(i)}));
    officer.setInt(7, 0);
    officer.setInt(8, 4);
    out.Write(officer);
  }
  out.End();

  std::vector<std::string> ordinanceColumns = {"UniqueID", "JurisdictionID", "OrdinanceNo", "Section", "SubSection",
                                               "Descr",    "FullText",       "Synopsis",    "EffectiveDate1",
                                               "EarlyAmt", "SetAmt",         "CourtAmt",    "FineAllocGroup",
                                               "CourtAllocGroup", "DeletedRecord", "OrdinancePrint", "AdminFee"};
  Row ord(ordinanceColumns.size());
  out.Begin("ordinance", ordinanceColumns);
  for (int i = 0; i < kOrdinances; ++i) {
    const Ordinance amounts = OrdinanceOf(i);
    const std::string section = std::to_string(351 + i / 10), sub = {'(', static_cast<char>('a' + i % 10), ')'};
    const std::string what = std::string(kRemarks[i % std::size(kRemarks)]);
    ord.clear();
    ord.setInt(0, i + 1);
    ord.setInt(1, kAgencyBase);
    ord.setText(2, section + "." + Digits(i % 10 + 1, 2));
    ord.setText(3, section);
    ord.setText(4, sub);
    ord.setText(5, what.substr(0, 40));
    ord.setText(6, "No person shall park or leave standing a vehicle where " + what +
                       "; every day of violation is a separate offence.");
    ord.setText(7, "PARKING: " + what);
    ord.setDate(8, tw::DateSerial(2015, 1, 1));
    ord.setInt(9, amounts.early);
    ord.setInt(10, amounts.set);
    ord.setInt(11, amounts.court);
    ord.setText(12, "FINE");
    ord.setText(13, "COURT");
    ord.setInt(14, 0);
    ord.setText(15, section + "." + Digits(i % 10 + 1, 2) + sub);
    ord.setInt(16, amounts.adminFee);
    out.Write(ord);
  }
  out.End();
}

struct Generated {
  int citations = 0, details = 0;
};

Generated GenerateAll(TableWriter& out) {
  ReferenceRows(out);
  Generated counts;
  Row row(ctCount);
  out.Begin("citation", kCitationColumns);
  for (int id = 1; id <= kCitations; ++id) {
    CitationRow(FactsOf(id), row);
    out.Write(row);
    ++counts.citations;
  }
  out.End();
  Row detail(dtCount);
  int nextId = 1;
  out.Begin("Detail", kDetailColumns);
  for (int id = 1; id <= kCitations; ++id) DetailRows(FactsOf(id), nextId, out, detail);
  out.End();
  counts.details = nextId - 1;
  return counts;
}

// ---------------------------------------------------------------------------------------
// SQLite


// One transaction for the whole load, one prepared INSERT per table.
class SqliteWriter : public TableWriter {
 public:
  explicit SqliteWriter(sqlite3* db) : db_(db) {
    Check(sqlite3_exec(db_, "PRAGMA cache_size=-262144; BEGIN", nullptr, nullptr, nullptr), db_, "begin");
  }
  ~SqliteWriter() override { sqlite3_finalize(insert_); }
  void Commit() { Check(sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr), db_, "commit"); }
  void Begin(const std::string& table, const std::vector<std::string>& columns) override {
    std::string sql = "INSERT INTO " + table + " (", values;
    for (size_t c = 0; c < columns.size(); ++c) {
      sql += (c ? ", " : "") + columns[c];
      values += c ? ", ?" : "?";
    }
    sql += ") VALUES (" + values + ")";
    Check(sqlite3_prepare_v2(db_, sql.c_str(), -1, &insert_, nullptr), db_, "prepare");
  }
  void Write(const Row& row) override {
    int index = 1;
    for (const Cell& cell : row.cells()) {
      switch (cell.kind) {
        case Cell::Null: sqlite3_bind_null(insert_, index); break;
        case Cell::Int: sqlite3_bind_int64(insert_, index, cell.i); break;
        case Cell::Real: sqlite3_bind_double(insert_, index, cell.d); break;
        case Cell::Date: {
          const std::string iso = tw::IsoDateTime(cell.d);
          sqlite3_bind_text(insert_, index, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
          break;
        }
        case Cell::Text:
          sqlite3_bind_text(insert_, index, cell.s.data(), static_cast<int>(cell.s.size()), SQLITE_STATIC);
          break;
      }
      ++index;
    }
    Check(sqlite3_step(insert_), db_, "insert");
    sqlite3_reset(insert_);
  }
  void End() override {
    sqlite3_finalize(insert_);
    insert_ = nullptr;
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* insert_ = nullptr;
};

// ---------------------------------------------------------------------------------------
// PostgreSQL




// COPY ... FROM STDIN in text form, sent in blocks of about a megabyte.
class PgCopyWriter : public TableWriter {
 public:
  explicit PgCopyWriter(PGconn* db) : db_(db) {}
  void Begin(const std::string& table, const std::vector<std::string>& columns) override {
    std::string sql = "COPY " + table + " (";
    for (size_t c = 0; c < columns.size(); ++c) sql += (c ? ", " : "") + columns[c];
    sql += ") FROM STDIN";
    Result copy(PQexec(db_, sql.c_str()));
    if (PQresultStatus(copy.get()) != PGRES_COPY_IN) throw std::runtime_error(std::string("copy: ") + PQerrorMessage(db_));
    buffer_.clear();
  }
  void Write(const Row& row) override {
    char digits[32];
    bool first = true;
    for (const Cell& cell : row.cells()) {
      if (!first) buffer_ += '\t';
      first = false;
      switch (cell.kind) {
        case Cell::Null: buffer_ += "\\N"; break;
        case Cell::Int: {
          auto [end, ec] = std::to_chars(digits, digits + sizeof digits, cell.i);
          buffer_.append(digits, end);
          break;
        }
        case Cell::Real: {
          auto [end, ec] = std::to_chars(digits, digits + sizeof digits, cell.d);
          buffer_.append(digits, end);
          break;
        }
        case Cell::Date: buffer_ += tw::IsoDateTime(cell.d); break;
        case Cell::Text:
          for (char ch : cell.s) {
            switch (ch) {
              case '\\': buffer_ += "\\\\"; break;
              case '\t': buffer_ += "\\t"; break;
              case '\n': buffer_ += "\\n"; break;
              case '\r': buffer_ += "\\r"; break;
              default: buffer_ += ch;
            }
          }
          break;
      }
    }
    buffer_ += '\n';
    if (buffer_.size() > (1 << 20)) flush();
  }
  void End() override {
    flush();
    if (PQputCopyEnd(db_, nullptr) != 1) throw std::runtime_error(std::string("copy: ") + PQerrorMessage(db_));
    Result done(PQgetResult(db_));
    if (PQresultStatus(done.get()) != PGRES_COMMAND_OK)
      throw std::runtime_error(std::string("copy: ") + PQerrorMessage(db_));
    while (PGresult* r = PQgetResult(db_)) PQclear(r);
  }

 private:
  void flush() {
    if (!buffer_.empty() && PQputCopyData(db_, buffer_.data(), static_cast<int>(buffer_.size())) != 1)
      throw std::runtime_error(std::string("copy: ") + PQerrorMessage(db_));
    buffer_.clear();
  }
  PGconn* db_;
  std::string buffer_;
};

// ---------------------------------------------------------------------------------------
// Reading every field into typed locals

// What a reader accumulates, so that no read can be optimised away and the two readers
// can be compared.
struct Sums {
  int64_t rows = 0, columns = 0, nulls = 0, textBytes = 0;
  double numbers = 0, dates = 0;
  bool agrees(const Sums& o) const {
    auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)}); };
    return rows == o.rows && columns == o.columns && nulls == o.nulls && textBytes == o.textBytes &&
           near(numbers, o.numbers) && near(dates, o.dates);
  }
};

Sums ReadRecordset(ado::Recordset& rs) {
  Sums sums;
  ado::Fields& fields = rs.Fields();
  const int n = fields.Count();
  sums.columns = n;
  for (; !rs.Eof(); rs.MoveNext()) {
    ++sums.rows;
    for (int c = 0; c < n; ++c) {
      const Variant& v = fields.Item(c).Value();
      switch (v.type()) {
        case tw::VarType::Null:
        case tw::VarType::Empty:
          ++sums.nulls;
          break;
        case tw::VarType::Integer:
        case tw::VarType::Long:
        case tw::VarType::Boolean: {
          int32_t x = v.toLong();
          sums.numbers += x;
          break;
        }
        case tw::VarType::Currency: {
          int64_t x = v.toCurrency();
          sums.numbers += static_cast<double>(x) / 10000.0;
          break;
        }
        case tw::VarType::Date: {
          double x = v.toDate();
          sums.dates += x;
          break;
        }
        case tw::VarType::String: {
          std::string x = v.str();
          sums.textBytes += static_cast<int64_t>(x.size());
          break;
        }
        default: {
          double x = v.toDouble();
          sums.numbers += x;
        }
      }
    }
  }
  return sums;
}

enum class Kind { Whole, Real, Date, Text, Bytes, Dynamic };

// What a programmer writing against sqlite3 reads each column as: the declared type of a
// table column, the stored class of an expression's value.
Kind SqliteKind(const char* declared) {
  if (!declared) return Kind::Dynamic;
  std::string t(declared);
  for (char& ch : t) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  if (t.find("INT") != std::string::npos) return Kind::Whole;
  if (t.find("DATE") != std::string::npos || t.find("TIME") != std::string::npos) return Kind::Date;
  if (t.find("CHAR") != std::string::npos || t.find("TEXT") != std::string::npos) return Kind::Text;
  if (t.find("FLOA") != std::string::npos || t.find("REAL") != std::string::npos || t.find("DOUB") != std::string::npos)
    return Kind::Real;
  if (t.find("BLOB") != std::string::npos) return Kind::Bytes;
  return Kind::Dynamic;
}

Sums ReadBareSqlite(sqlite3* db, const std::string& sql) {
  Sums sums;
  sqlite3_stmt* st = nullptr;
  Check(sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr), db, "prepare");
  const int n = sqlite3_column_count(st);
  sums.columns = n;
  std::vector<Kind> kinds(n);
  for (int c = 0; c < n; ++c) kinds[c] = SqliteKind(sqlite3_column_decltype(st, c));
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    ++sums.rows;
    for (int c = 0; c < n; ++c) {
      const int stored = sqlite3_column_type(st, c);
      if (stored == SQLITE_NULL) {
        ++sums.nulls;
        continue;
      }
      Kind kind = kinds[c];
      if (kind == Kind::Dynamic)
        kind = stored == SQLITE_INTEGER ? Kind::Whole : stored == SQLITE_FLOAT ? Kind::Real : Kind::Text;
      switch (kind) {
        case Kind::Whole: {
          int32_t x = sqlite3_column_int(st, c);
          sums.numbers += x;
          break;
        }
        case Kind::Real: {
          double x = sqlite3_column_double(st, c);
          sums.numbers += x;
          break;
        }
        case Kind::Date: {
          std::string_view iso(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                               static_cast<size_t>(sqlite3_column_bytes(st, c)));
          double x = tw::ParseIsoDateTime(iso).value_or(0);
          sums.dates += x;
          break;
        }
        default: {
          std::string x(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                        static_cast<size_t>(sqlite3_column_bytes(st, c)));
          sums.textBytes += static_cast<int64_t>(x.size());
        }
      }
    }
  }
  Check(rc, db, "read");
  sqlite3_finalize(st);
  return sums;
}

// The kind of each PostgreSQL type a result may hold, looked up once (domains by their
// base type), as a programmer who knows the schema would read them.
class PgKinds {
 public:
  explicit PgKinds(PGconn* db) {
    Result r = Run(db,
                   "SELECT t.oid, coalesce(b.typname, t.typname) FROM pg_type t "
                   "LEFT JOIN pg_type b ON b.oid = t.typbasetype AND t.typtype = 'd'",
                   "types");
    for (int i = 0; i < PQntuples(r.get()); ++i) {
      const Oid oid = static_cast<Oid>(std::strtoul(PQgetvalue(r.get(), i, 0), nullptr, 10));
      const std::string_view name = PQgetvalue(r.get(), i, 1);
      Kind kind = Kind::Text;
      if (name == "int2" || name == "int4" || name == "int8") kind = Kind::Whole;
      else if (name == "float4" || name == "float8" || name == "numeric") kind = Kind::Real;
      else if (name == "timestamp" || name == "timestamptz" || name == "date") kind = Kind::Date;
      else if (name == "bytea") kind = Kind::Bytes;
      kinds_[oid] = kind;
    }
  }
  Kind of(Oid oid) const {
    auto it = kinds_.find(oid);
    return it == kinds_.end() ? Kind::Text : it->second;
  }

 private:
  std::map<Oid, Kind> kinds_;
};


Sums ReadBarePg(PGconn* db, const PgKinds& types, const std::string& sql) {
  Sums sums;
  Result r = Run(db, sql, "read");
  const int n = PQnfields(r.get()), rows = PQntuples(r.get());
  sums.columns = n;
  std::vector<Kind> kinds(n);
  for (int c = 0; c < n; ++c) kinds[c] = types.of(PQftype(r.get(), c));
  for (int row = 0; row < rows; ++row) {
    ++sums.rows;
    for (int c = 0; c < n; ++c) {
      if (PQgetisnull(r.get(), row, c)) {
        ++sums.nulls;
        continue;
      }
      const char* text = PQgetvalue(r.get(), row, c);
      const int length = PQgetlength(r.get(), row, c);
      switch (kinds[c]) {
        case Kind::Whole: {
          int64_t x = Parse<int64_t>(text, length);
          sums.numbers += static_cast<double>(x);
          break;
        }
        case Kind::Real: {
          double x = Parse<double>(text, length);
          sums.numbers += x;
          break;
        }
        case Kind::Date: {
          double x = tw::ParseIsoDateTime(std::string_view(text, static_cast<size_t>(length))).value_or(0);
          sums.dates += x;
          break;
        }
        default: {
          std::string x(text, static_cast<size_t>(length));
          sums.textBytes += static_cast<int64_t>(x.size());
        }
      }
    }
  }
  return sums;
}

// ---------------------------------------------------------------------------------------
// The figures


// One measured request: its keys and the SQL text it builds.
struct Figure {
  std::string name;
  int32_t code;
  std::vector<Variant> keys;
  std::string sql;
};

std::vector<Variant> SearchKeys() {
  // As the search screen sends them with nothing filled: no status choice, "Archived"
  // and "Submitted" unticked.
  return {Variant(""), Variant(""), Variant(int32_t{0}), Variant(""), Variant(int32_t{0}), Variant(int32_t{0}),
          Variant(""), Variant(""), Variant(""), Variant(""), Variant(), Variant(""), Variant(false), Variant(false)};
}

std::vector<Figure> Figures() {
  std::vector<Figure> figures;
  auto search = [&](std::string name, std::vector<std::pair<int, Variant>> filled) {
    std::vector<Variant> keys = SearchKeys();
    for (auto& [index, value] : filled) keys[static_cast<size_t>(index)] = value;
    figures.push_back({std::move(name), tw::bkrCitation_Filter_Ex, keys, ""});
  };
  const Facts sample = FactsOf(kCitations / 2 + 17);
  search("citation_search_book", {{4, Variant(sample.book)}, {5, Variant(sample.ticket)}});
  search("citation_search_plate", {{8, Variant(Plate(7))}});
  search("citation_search_owner", {{6, Variant("MORR")}});
  search("citation_search_dates", {{0, Variant("3/1/2024")}, {1, Variant("3/7/2024")}});
  figures.push_back({"status_days", tw::bkrCitation_Status_Days,
                     {Variant(int16_t{4}), Variant(int32_t{30})}, ""});
  for (Figure& f : figures)
    f.sql = f.code == tw::bkrCitation_Filter_Ex
                ? tw::CitationFilterSql(f.keys)
                : tw::StatusDaysSql(f.keys[0].toInteger(), f.keys[1].toLong(), int16_t{0});
  return figures;
}

Sums ReadRequest(tw::Broker& broker, const Figure& f) {
  Variant result = broker.Request(f.code, f.keys);
  auto rs = result.as<ado::Recordset>();
  if (!rs) throw std::runtime_error(f.name + ": the request answered no recordset (" + result.TypeName() + ")");
  if (rs->Source() != f.sql) throw std::runtime_error(f.name + ": the request ran other SQL than the builder's:\n  " +
                                                      rs->Source() + "\n  " + f.sql);
  Sums sums = ReadRecordset(*rs);
  rs->Close();
  return sums;
}

struct Outcome {
  std::string name;
  double ratio;
};

// Times the request and the bare reading of its SQL, alternating, and answers the best
// time of each (a batch of calls per timing when one call is short).
Outcome Measure(const char* backend, const std::string& suffix, tw::Broker& broker, const Figure& f,
                const std::function<Sums(const std::string&)>& bare) {
  Sums bareSums = bare(f.sql), requestSums = ReadRequest(broker, f);  // also warms both up
  if (!bareSums.agrees(requestSums))
    throw std::runtime_error(f.name + ": the request and the bare reading disagree (" +
                             std::to_string(requestSums.rows) + " and " + std::to_string(bareSums.rows) + " rows)");
  const double once = Seconds([&] { bare(f.sql); });
  const int batch = std::clamp(static_cast<int>(0.05 / std::max(once, 1e-7)), 1, 2000);
  const int runs = once > 0.5 ? 3 : once > 0.05 ? 5 : 9;
  double bestBare = 1e30, bestRequest = 1e30;
  for (int run = 0; run < runs; ++run) {
    bestBare = std::min(bestBare, Seconds([&] {
                          for (int i = 0; i < batch; ++i) bare(f.sql);
                        }) / batch);
    bestRequest = std::min(bestRequest, Seconds([&] {
                             for (int i = 0; i < batch; ++i) ReadRequest(broker, f);
                           }) / batch);
  }
  std::printf("%s %s: %lld rows x %lld columns; bare %s %.6f s, request %.6f s (best of %d, %d per timing)\n",
              backend, f.name.c_str(), static_cast<long long>(bareSums.rows),
              static_cast<long long>(bareSums.columns), backend, bestBare, bestRequest, runs, batch);
  std::fflush(stdout);
  return {f.name + suffix, bestRequest / bestBare};
}

void PrintRatios(const std::vector<Outcome>& outcomes) {
  for (const Outcome& o : outcomes) std::printf("ratio %s %.2f\n", o.name.c_str(), o.ratio);
  std::fflush(stdout);
}

// The schema and its indexes as the broker creates them: bkrDB_Open and bkrDB_Upgrade on
// an empty database. The library's state is released afterwards, so that the bulk load
// runs on a connection of its own.
void CreateSchema(const std::string& connection) {
  OpenUpgradedBroker(connection);
  tw::LibraryState::Release();
}

void BenchSQLite(const std::string& folder, const std::vector<Figure>& figures) {
  const std::string file = folder + "/citations.db";
  ado::ConnectionString cs;
  cs.Set("Provider", "SQLite");
  cs.Set("Data Source", file);
  CreateSchema(cs.ToString());

  Generated counts;
  const double seconds = Seconds([&] {
    sqlite3* load = OpenBare(file);
    try {
      SqliteWriter writer(load);
      counts = GenerateAll(writer);
      writer.Commit();
    } catch (...) {
      sqlite3_close_v2(load);
      throw;
    }
    sqlite3_close_v2(load);
  });
  std::printf("sqlite: generated %d citations and %d transactions in %.1f s\n", counts.citations, counts.details,
              seconds);
  std::fflush(stdout);

  // Both sides start afresh on the loaded database: the broker as the program starts,
  // the bare reader's connection set up as the data-access layer sets up its own.
  auto broker = OpenUpgradedBroker(cs.ToString());
  sqlite3* bare = OpenBare(file);
  std::vector<Outcome> outcomes;
  try {
    for (const Figure& f : figures)
      outcomes.push_back(
          Measure("sqlite3", "", *broker, f, [&](const std::string& sql) { return ReadBareSqlite(bare, sql); }));
  } catch (...) {
    sqlite3_close_v2(bare);
    tw::LibraryState::Release();
    throw;
  }
  sqlite3_close_v2(bare);
  tw::LibraryState::Release();
  PrintRatios(outcomes);
}

void BenchPostgreSQL(const std::vector<Figure>& figures) {
  const char* server = std::getenv("TARNWICK_TEST_PG");
  if (!server || !*server)
    throw std::runtime_error(
        "TARNWICK_TEST_PG is not set: run the benchmarks through bench/run, which starts a PostgreSQL server");
  const std::string database = Cat({"tw_bench_citations_", std::to_string(getpid())});
  PGconn* maintenance = OpenBarePg(server, "postgres");
  PGconn* bare = nullptr;
  auto drop = [&] {
    tw::LibraryState::Release();
    if (bare) PQfinish(bare);
    bare = nullptr;
    PQclear(PQexec(maintenance, ("DROP DATABASE IF EXISTS " + database + " WITH (FORCE)").c_str()));
    PQfinish(maintenance);
  };
  std::vector<Outcome> outcomes;
  try {
    Run(maintenance, "CREATE DATABASE " + database, "create database");
    ado::ConnectionString cs = ado::ConnectionString::Parse(server);
    cs.Set("Database", database);
    CreateSchema(cs.ToString());

    Generated counts;
    PGconn* load = OpenBarePg(server, database);
    try {
      double seconds = Seconds([&] {
        PgCopyWriter writer(load);
        counts = GenerateAll(writer);
      });
      std::printf("postgresql: generated %d citations and %d transactions in %.1f s (COPY)\n", counts.citations,
                  counts.details, seconds);
      seconds = Seconds([&] {
        for (const char* table : {"citation", "detail", "config", "officer", "ordinance"})
          Run(load,
              std::string("SELECT setval(pg_get_serial_sequence('") + table +
                  "', 'uniqueid'), (SELECT max(uniqueid) FROM " + table + "))",
              "sequence");
        Run(load, "VACUUM ANALYZE", "vacuum");
      });
      std::printf("postgresql: VACUUM ANALYZE in %.1f s\n", seconds);
      std::fflush(stdout);
    } catch (...) {
      PQfinish(load);
      throw;
    }
    // Both sides start afresh: a session that has run VACUUM ANALYZE reads faster for a
    // while (its allocator keeps larger blocks), which would flatter the bare side.
    PQfinish(load);

    auto broker = OpenUpgradedBroker(cs.ToString());
    bare = OpenBarePg(server, database);
    const PgKinds types(bare);
    for (const Figure& f : figures)
      outcomes.push_back(
          Measure("libpq", "_pg", *broker, f, [&](const std::string& sql) { return ReadBarePg(bare, types, sql); }));
  } catch (...) {
    drop();
    throw;
  }
  drop();
  PrintRatios(outcomes);
}

}  // namespace

int main() {
  CountBoxes();
  tw::Clock::Set(kToday + tw::TimeSerial(9, 0, 0));
  return RunInScratchFolder("tarnwick-bench", [](const std::string& folder) {
    const std::vector<Figure> figures = Figures();
    BenchSQLite(folder, figures);
    BenchPostgreSQL(figures);
  });
}
