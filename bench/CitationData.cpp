// The generated database every benchmark on desktop data loads (a million citations, or a
// profile's size and span): citations with their transactions and the reference rows they
// point at, generated deterministically (the same id gives the same citation on every run
// and backend).
#include "bench/CitationData.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/BenchSupport.h"
#include "common/DateTime.h"

namespace bench {

const int kCitations = CitationCount();
// Day serials from tw::DateSerial are whole numbers per day, so FactsOf's day offsets can be added
// straight to a profile's firstDay.
const double kFirstDay = tw::DateSerial(2021, 1, 1);
const double kToday = tw::DateSerial(2025, 1, 6);

// The default profile: kCitations citations spread over kDays days from kFirstDay. Fields not
// named here keep their declared defaults.
Profile DefaultProfile() { return {kCitations, kFirstDay, kDays}; }

// A profile for one 2024 year of 366 days, with miscellaneous receipts, PA cheques for status 23
// and reminder dates on late-paid status 15 turned on.
Profile LargeCityYear() {
  constexpr int kYearCitations = 2500000, kYearReceipts = 50000;
  const char* count = std::getenv("TARNWICK_BENCH_CITATIONS");
  // The environment variable is used only when it parses to at least 1000, and it is capped at the
  // full year. For example, "5000" gives 5000 citations, "9000000" gives 2500000, and an unset,
  // non-numeric or "500" value gives 2500000.
  const int citations = count && std::atoi(count) >= 1000 ? std::min(std::atoi(count), kYearCitations) : kYearCitations;
  Profile p{citations, tw::DateSerial(2024, 1, 1), 366};
  // Receipts scale with the citation count. The product is taken in 64 bits because 50000 ×
  // 2500000 overflows an int. For example, 5000 citations give 50000 × 5000 / 2500000 = 100
  // receipts, and the result is never below one.
  p.receipts = std::max(1, static_cast<int>(static_cast<int64_t>(kYearReceipts) * citations / kYearCitations));
  p.paCheques = true;
  p.paidNotices = true;
  return p;
}

namespace {

// ---------------------------------------------------------------------------------------
// Deterministic generation

// xorshift64*, seeded through splitmix64 so that neighbouring seeds give unrelated rows.
class Generator {
 public:
  // The seed passes through the splitmix64 finaliser steps before it becomes the state. Each use
  // in this file adds its own offset to the seed, so that the facts, the row details and the
  // transactions of one id draw different sequences.
  explicit Generator(uint64_t seed) {
    seed += 0x9E3779B97F4A7C15ULL;
    seed = (seed ^ (seed >> 30)) * 0xBF58476D1CE4E5B9ULL;
    seed = (seed ^ (seed >> 27)) * 0x94D049BB133111EBULL;
    // OR-ing in 1 keeps the state nonzero: a xorshift state of zero would stay zero and return
    // zero forever.
    state_ = (seed ^ (seed >> 31)) | 1;
  }
  // One xorshift64 step, then a multiply that scrambles the output. The state itself is never
  // multiplied, so the sequence depends only on the seed.
  uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 2685821657736338717ULL;
  }
  // Inclusive at both ends, by taking next() modulo the span. For example, between(1, 3) is 1 +
  // next() % 3. It expects high ≥ low.
  int between(int low, int high) { return low + static_cast<int>(next() % static_cast<uint64_t>(high - low + 1)); }
  // True when next() % 100 falls in 0 to percent − 1, so chance(30) holds about 30 times in 100.
  bool chance(int percent) { return static_cast<int>(next() % 100) < percent; }
  // An index into a list whose earlier entries are more common (weight 1 / (rank + flat)).
  int skewed(int size, int flat) {
    // This is the inverse of the cumulative weight 1 / (rank + flat). The top 53 bits give a
    // uniform u in [0, 1), and rank = flat·exp(u·ln((size + flat) / flat)) − flat. For size 80 and
    // flat 4, ln 21 ≈ 3.04: u = 0 gives 0, u = 0.5 gives 4·√21 − 4 ≈ 14, and u near 1 gives 80,
    // which is clamped to 79. Half of all draws therefore land on ranks 0 to 14.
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

// Drawn through skewed with flat 30 in OwnerOf, so the earlier surnames come up more often.
// Officers draw from this list uniformly.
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
// The miscellaneous items a receipt sells (list 118) and their prices in ten-thousandths.
const std::pair<const char*, int> kItems[] = {{"PARKING PERMIT", 250000}, {"METER BAG RENTAL", 150000},
                                              {"COPY OF REPORT", 50000},  {"IMPOUND RELEASE FEE", 750000},
                                              {"BOOT REMOVAL FEE", 1000000}};
// Added to about 30% of the transactions that have a tender.
const char* const kPaymentRemarks[] = {"PAID AT WINDOW", "PAID BY MAIL", "ONLINE PAYMENT", "PAID WITH LATE FEE",
                                       "PARTIAL PAYMENT AGREED", "RETURNED CHECK REPLACED"};

// Configuration rows of the references, numbered well above the seeded ones.
constexpr int kAgencyBase = 10001, kStateBase = 10101, kColorBase = 10201, kMakeBase = 10301, kZoneBase = 10401,
              kItemBase = 10501, kLocationBase = 11001;
// Each reference id is its base plus a 0-based index, and ReferenceRows writes config rows with
// exactly those ids. Zones follow from locations (location % kZones), so a location always lies in
// the same zone.
constexpr int kZones = 20, kLocations = 400, kOfficers = 200, kOrdinances = 80;
// 30% of citations draw their plate from the first kFrequentPlates plates, so those plates repeat
// and, through OwnerOf, share an owner.
constexpr int kPlates = 500000, kFrequentPlates = 20000;

}  // namespace

// 175760000 is 26·26·26·10000, the number of three-letter, four-digit plates. For example, index 0
// gives "AAA0000". Index 1 gives q = 18035761, so letters = 1803 and digits = 5761; 1803 / 676 = 2
// gives 'C', 69 % 26 = 17 gives 'R', and 1803 % 26 = 9 gives 'J', making "CRJ5761".
std::string Plate(int index) {
  // A bijection of the plate number onto three letters and four digits.
  const uint64_t q = (static_cast<uint64_t>(index) * 2654435761ULL) % 175760000ULL;
  const uint64_t letters = q / 10000, digits = q % 10000;
  // snprintf with size 5 writes four digits and a terminator into text[3..7]; only the first seven
  // characters are returned.
  char text[8];
  text[0] = static_cast<char>('A' + letters / 676);
  text[1] = static_cast<char>('A' + letters / 26 % 26);
  text[2] = static_cast<char>('A' + letters % 26);
  std::snprintf(text + 3, 5, "%04u", static_cast<unsigned>(digits));
  return std::string(text, 7);
}

namespace {

// A cell of a generated row.
struct Cell {
  // kind says which of i, d or s holds the value. Date keeps a tw day serial in d, which both
  // writers render with tw::IsoDateTime.
  enum Kind : uint8_t { Null, Int, Real, Date, Text } kind = Null;
  int64_t i = 0;
  double d = 0;
  std::string s;
};

class Row {
 public:
  explicit Row(size_t columns) : cells_(columns) {}
  // Only the kinds are reset: old values stay behind but are ignored, since writers read by kind.
  // Text cells keep their string capacity for the next row.
  void clear() {
    for (Cell& c : cells_) c.kind = Cell::Null;
  }
  // The comma operator lets each setter mark the kind and store the value in one statement.
  void setInt(size_t c, int64_t v) { cells_[c].kind = Cell::Int, cells_[c].i = v; }
  void setReal(size_t c, double v) { cells_[c].kind = Cell::Real, cells_[c].d = v; }
  void setDate(size_t c, double v) { cells_[c].kind = Cell::Date, cells_[c].d = v; }
  void setText(size_t c, std::string_view v) { cells_[c].kind = Cell::Text, cells_[c].s.assign(v); }
  const std::vector<Cell>& cells() const { return cells_; }

 private:
  // The size is fixed at construction and cells are addressed by the column enums, so a Row is
  // reused row after row for one table.
  std::vector<Cell> cells_;
};

// Where generated rows go: a prepared INSERT on SQLite, COPY on PostgreSQL.
class TableWriter {
 public:
  virtual ~TableWriter() = default;
  // Each table is written as Begin, any number of Write calls, then End, one table at a time. Rows
  // must have the cells in the order of the columns passed to Begin.
  virtual void Begin(const std::string& table, const std::vector<std::string>& columns) = 0;
  virtual void Write(const Row& row) = 0;
  virtual void End() = 0;
};

// Column lists of the generated tables (only the columns that are filled).
enum CitationColumn : size_t {
  // The order must match kCitationColumns exactly: writers map cells to columns by position, and
  // ctCount sizes the Row.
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
// The names, in the same order as CitationColumn.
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
  // The same pairing as for citations: this order must match kDetailColumns, and dtCount sizes the
  // Row.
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
// Seeding by the ordinance index alone gives the same amounts in the citation rows, their
// transactions and the ordinance table. set runs from 100000 to 1500000 in steps of 50000. early
// is 100000 less unless that would not be positive: set 250000 gives early 150000, but set 100000
// keeps early 100000. court adds 100000 to 1000000. Every fourth index (0, 4, 8, …) carries an
// admin fee of 50000.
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
// Seeded by the plate only, so every citation and payment with this plate gets the same owner.
// Changing the order of the draws below changes every generated owner.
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
  // Days only go up to 28, so every month yields a valid date.
  o.born = tw::DateSerial(g.between(1940, 2004), g.between(1, 12), g.between(1, 28));
  return o;
}

// roll is per mille, and each table is cumulative: the first limit above roll picks the status.
// For age ≤ 120 the first table ends at 1000, so it always returns and the second table is used
// only for older citations. For example, a young citation with roll 500 gets 15 (350 ≤ 500 < 700),
// and an old one with roll 530 gets 23.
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

}  // namespace

// Holds the choices that both CitationRow and DetailRows need, seeded by the id alone, so calling
// this twice for one id gives equal facts. GenerateAll relies on that.
Facts FactsOf(int id, const Profile& p) {
  Generator g(static_cast<uint64_t>(id));
  Facts f{};
  f.id = id;
  // kBookSize consecutive ids share a book, and tickets number consecutively from kFirstTicket, so
  // id 1 is the first ticket of kFirstBook.
  const int bookIndex = (id - 1) / kBookSize;
  f.book = kFirstBook + bookIndex;
  f.ticket = kFirstTicket + id - 1;
  // The officer comes from a separate generator keyed by the book, so all citations in a book
  // share one officer, numbered 1 to kOfficers. agency uses the same (officer − 1) % 3 rule as the
  // officer table's AgencyID.
  f.officer = 1 + static_cast<int>(Generator(50000 + bookIndex).next() % kOfficers);
  f.agency = (f.officer - 1) % 3;
  // Books are written one after another; a book's citations lie within a few days.
  f.day = std::min(p.days - 1, static_cast<int>(static_cast<int64_t>(id - 1) * p.days / p.citations) + g.between(0, 3));
  // Citations are written from 07:00 to 18:59.
  f.minute = g.between(7 * 60, 19 * 60 - 1);
  // age counts the days from the citation to the end of the profile's span, at least 1.
  f.status = StatusFor(g, p.days - f.day);
  // With p.closed set, only ids divisible by every keep or get one of the four closed statuses;
  // every other closed status becomes 4. For example, 1000000 citations with closed 1000 give
  // every = 1000. Id 3000 takes kClosedKinds[3] = 15 if it is not already closed, and id 8000
  // takes kClosedKinds[8] = 16. These steps draw nothing from g.
  if (p.closed > 0) {
    // The kept ones take the four closed statuses about as often as the rest of the data does.
    static const std::array<int, 10> kClosedKinds = {15, 15, 15, 15, 15, 15, 15, 23, 16, 22};
    const int every = std::max(1, p.citations / p.closed);
    const bool closed = f.status == 15 || f.status == 16 || f.status == 22 || f.status == 23;
    if (id % every == 0)
      f.status = closed ? f.status : kClosedKinds[static_cast<size_t>(id / every % 10)];
    else if (closed)
      f.status = 4;
  }
  // A 0-based index; CitationRow writes it plus one, which matches the ordinance table's UniqueID.
  f.ordinance = g.skewed(kOrdinances, 4);
  f.plate = g.chance(30) ? g.between(0, kFrequentPlates - 1) : g.between(0, kPlates - 1);
  f.location = g.skewed(kLocations, 20);
  static const std::array<int, 9> kClosed = {15, 16, 22, 19, 23, 12, 10, 13, 21};
  // Because && and || short-circuit, chance(80) here and chance(30) below draw only when they are
  // reached. The value of late therefore depends on the day and the status.
  f.archived = p.days - f.day > 730 && std::find(kClosed.begin(), kClosed.end(), f.status) != kClosed.end() &&
               g.chance(80);
  // Status 1 has an owner 30% of the time; every other status always has one.
  f.hasOwner = f.status != 1 || g.chance(30);
  // Payments fall 3 to 75 days after the citation; DetailRows and CitationRow compare this with 14
  // and 45.
  f.late = g.between(3, 75);
  return f;
}

namespace {

// Zero-padded to width, and longer values are not cut: Digits(42, 4) gives "0042". The 24-byte
// buffer holds any long long.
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

// Splits a seven-digit number into three and four digits: 5551234 gives "(614) 555-1234". Owner
// phones lie from 2000000 to 9999999, so the first part always has three digits.
std::string Phone(int number) {
  return Cat({"(614) ", Digits(number / 10000, 3), "-", Digits(number % 10000, 4)});
}

// Where a row keeps a person's name, address and telephone.
struct PersonColumns {
  size_t last, first, middle, addr1, city, state, postal, phone;
};

// State is always "OH", whatever StateID the citation's plate has.
void PersonCells(const Owner& o, const PersonColumns& c, Row& row) {
  row.setText(c.last, o.last);
  row.setText(c.first, o.first);
  row.setText(c.middle, std::string(1, o.middle));
  row.setText(c.addr1, std::to_string(o.house) + " " + o.street);
  row.setText(c.city, o.city);
  row.setText(c.state, "OH");
  row.setText(c.postal, std::to_string(o.postal));
  row.setText(c.phone, Phone(o.phone));
}

// This generator has its own seed offset, so the draws here leave FactsOf's sequence alone. The
// row is cleared first because optional columns are set only on some branches and the Row is
// reused across citations.
void CitationRow(const Facts& f, const Profile& p, Row& row) {
  Generator g(1000000000ULL + static_cast<uint64_t>(f.id));
  row.clear();
  const double date = p.firstDay + f.day;
  const double time = tw::TimeSerial(f.minute / 60, f.minute % 60, 0);
  const Ordinance ord = OrdinanceOf(f.ordinance);
  row.setInt(ctUniqueID, f.id);
  row.setInt(ctBook, f.book);
  row.setInt(ctCitation, f.ticket);
  row.setInt(ctAgencyID, kAgencyBase + f.agency);
  row.setInt(ctOfficerID, f.officer);
  row.setInt(ctStatus, f.status);
  // The first observation is two hours earlier at the same minute, floored at hour 0. The
  // time-of-day serial goes in as a Date cell.
  if (g.chance(30)) {  // chalked before the citation
    row.setDate(ctObs1Date, date);
    row.setDate(ctObs1Time, tw::TimeSerial(std::max(0, f.minute / 60 - 2), f.minute % 60, 0));
  }
  row.setDate(ctCitDate, date);
  row.setDate(ctCitTime, time);
  row.setInt(ctLocationID, kLocationBase + f.location);
  // Zone k-th rows exist for k = 0 to kZones − 1, and PatrolZone below uses the same location %
  // kZones, numbered from 1.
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
  // 85% of vehicles get the first entry of kStates; the rest are spread uniformly over the other
  // entries.
  row.setInt(ctStateID, kStateBase + (g.chance(85) ? 0 : g.between(1, static_cast<int>(std::size(kStates)) - 1)));
  row.setText(ctTag, Plate(f.plate));
  // An integer in YYYYMM form: 2023 and 7 give 202307.
  row.setInt(ctTagExpire, g.between(2021, 2026) * 100 + g.between(1, 12));
  if (g.chance(50)) {
    row.setText(ctSticker, Cat({"S", Digits(g.between(0, 999999), 6)}));
    row.setInt(ctStickerExpire, g.between(2021, 2026) * 100 + g.between(1, 12));
  }
  if (g.chance(10)) row.setText(ctDistMark, "DENT IN REAR BUMPER, BUMPER STICKER");
  if (g.chance(40)) row.setText(ctRemarks, g.pick(kRemarks));
  // These are the same two statuses that DetailRows treats as paid.
  const bool paid = f.status == 15 || f.status == 23;
  if (paid) row.setDate(ctPaidDate, date + f.late);
  // Notices go out 45 days after the citation; a citation paid later was paid on its notice.
  const bool noticed = f.status == 7 || f.status == 9 || f.status == 18 || f.status == 19 || f.status == 12 ||
                       (p.paidNotices && f.status == 15 && f.late > 45);
  if (noticed) row.setDate(ctReminderDate, date + 45);
  const bool court = f.status == 9 || f.status == 10 || f.status == 11 || f.status == 12 || f.status == 13;
  if (court) row.setDate(ctCourtDate, date + 120);
  row.setInt(ctVoided, f.status == 16 ? 1 : 0);
  if (f.status == 16) {
    row.setDate(ctVoidDate, date + 2);
    row.setInt(ctVoidReason, 1);
  }
  // The owner's columns are filled only when hasOwner is set. DetailRows still uses
  // OwnerOf(f.plate) as the payer either way.
  if (f.hasOwner) {
    const Owner o = OwnerOf(f.plate);
    PersonCells(o, {ctOwnerLName, ctOwnerFName, ctOwnerMName, ctOwnerAddr1, ctOwnerCity, ctOwnerState, ctOwnerPostal,
                    ctOwnerPhone},
                row);
    if (o.email) row.setText(ctOwnerEMail, std::string(o.first) + "." + o.last + "@example.com");
    row.setText(ctOwnerSex, std::string(1, o.sex));
    row.setText(ctOwnerDriverLicense, Cat({"OH", std::to_string(o.license)}));
    row.setDate(ctOwnerDOB, o.born);
  }
  if (f.status == 9) row.setDate(ctCrcDate, date + 100);
  if (f.status == 20) row.setDate(ctTrialRequestDate, date + 60);
  // The court hour runs from 9 to 14, taken from id % 6.
  if (court) row.setDate(ctCourtTime, tw::TimeSerial(9 + f.id % 6, 0, 0));
  row.setInt(ctBookType, 1);
  // Every 50th id gets speed and address columns.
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

// One transaction row, paid by the owner `o` when it has a tender.
void TransactionRow(Generator& g, const Owner& o, int id, int citation, double when, int phase, int type, int tender,
                    int amount, Row& row) {
  // Cleared first because the tender, cheque, card and remarks columns are set only on some
  // branches. A tender of 0 leaves the payer and tender columns null, as for charges and
  // adjustments.
  row.clear();
  row.setInt(dtUniqueID, id);
  row.setInt(dtCitationUnique, citation);
  row.setDate(dtTransDate, when);
  row.setInt(dtPaymentPhase, phase);
  row.setInt(dtTransType, type);
  if (tender) {
    row.setInt(dtTenderType, tender);
    // Tender 10 gets a cheque number and a cheque date; tenders 20 to 23 get a masked card with
    // four digits; other tenders get only the tender type and the payer. Draws on g happen only
    // inside these branches.
    if (tender == 10) {
      row.setText(dtCheckNum, std::to_string(g.between(1000, 9999)));
      // when carries a time of day, and flooring keeps only its day serial.
      row.setDate(dtCheckDate, std::floor(when));
    } else if (tender >= 20 && tender <= 23) {
      row.setText(dtCCard, Cat({"************", Digits(g.between(0, 9999), 4)}));
      row.setInt(dtCCExpire, g.between(25, 30) * 100 + g.between(1, 12));
    }
    PersonCells(o, {dtLName, dtFName, dtMName, dtAddr1, dtCity, dtState, dtPostal, dtPhone}, row);
    if (g.chance(30)) row.setText(dtRemarks, g.pick(kPaymentRemarks));
  }
  row.setDate(dtPostDate, std::floor(when));
  row.setInt(dtTransAmt, amount);
  row.setInt(dtClearedFlag, 1);
  // ReceiptRows overwrites this with MISC and fills the item, quantity and price columns that are
  // zeroed below.
  row.setText(dtAllocGroup, type == 2 ? "COURT" : "FINE");
  row.setInt(dtNSF, 0);
  row.setInt(dtDeletedRecord, 0);
  row.setInt(dtItemCode, 0);
  row.setReal(dtQty, 0);
  row.setReal(dtUnitPrice, 0);
}

// Cash, cheque, card or money order, as payers choose them.
int TenderOf(Generator& g) {
  // roll 0–29 gives 1 (30%), 30–54 gives 10 (25%), 55–94 gives 20 + roll % 4 (40%, spread over 20
  // to 23), and 95–99 gives 14 (5%). For example, roll 57 gives 21.
  const int roll = g.between(0, 99);
  return roll < 30 ? 1 : roll < 55 ? 10 : roll < 95 ? 20 + roll % 4 : 14;
}

// Adds a time of day from 08:00:00 to 16:59:59 to the given day serial.
double MomentOf(Generator& g, double day) {
  return day + tw::TimeSerial(g.between(8, 16), g.between(0, 59), g.between(0, 59));
}

// The transactions of one citation, about one and a half on average: the fine charged
// now and then, payments, a voided payment with its reversal, adjustments.
void DetailRows(const Facts& f, const Profile& p, int& nextId, TableWriter& out, Row& row) {
  // This draws from its own seed offset. The order of the writes and draws below fixes every
  // amount and id, so reordering them changes the generated data.
  Generator g(2000000000ULL + static_cast<uint64_t>(f.id));
  const double date = p.firstDay + f.day;
  const Ordinance ord = OrdinanceOf(f.ordinance);
  const Owner o = OwnerOf(f.plate);
  // Every row takes the next id from the shared nextId counter. Across all citations and receipts,
  // Detail ids therefore run from 1 in the order rows are written.
  auto write = [&](double when, int phase, int type, int tender, int amount) {
    TransactionRow(g, o, nextId++, f.id, when, phase, type, tender, amount, row);
    out.Write(row);
  };
  auto tender = [&] { return TenderOf(g); };
  auto moment = [&](double day) { return MomentOf(g, day); };
  // In 60% of cases a charge of the set fine is written with no tender; the amount is positive and
  // payments are negative.
  if (g.chance(60)) write(moment(date), 1, 1, 0, ord.set);  // the fine charged
  const bool paid = f.status == 15 || f.status == 23;
  // Paid within 14 days gives phase 1; otherwise status 23 gives phase 3 and anything else phase
  // 2.
  const int phase = f.late <= 14 ? 1 : f.status == 23 ? 3 : 2;
  // The court pays what it collected for a citation settled there by PA cheque.
  const bool byCourt = p.paCheques && f.status == 23;
  // The bounced payment lands two days before the real one and its reversal three days after it,
  // so the pair nets to zero.
  if (paid && g.chance(10)) {  // a payment that bounced, and its reversal
    const double when = moment(date + f.late - 2);
    write(when, phase, 12, byCourt ? 12 : 10, -ord.set);
    write(when + 3, phase, 14, byCourt ? 12 : 10, ord.set);
  }
  // Early payers pay the early fine. For example, with set 250000, early 150000 and late 10, the
  // payment is −150000.
  if (paid) write(moment(date + f.late), phase, 12, byCourt ? 12 : tender(), -(f.late <= 14 ? ord.early : ord.set));
  // Status 14 pays half the set fine in phase 2.
  if (f.status == 14) write(moment(date + f.late), 2, 12, tender(), -ord.set / 2);
  // In 12% of cases an adjustment of −50000 to −200000 with no tender is written one day after the
  // payment day.
  if (g.chance(12)) write(moment(date + f.late + 1), phase, 11, 0, -g.between(1, 4) * 50000);
  // A charge of 250000 in phase 5, sixty days after the citation.
  if (f.status == 18 || f.status == 19) write(moment(date + 60), 5, 1, 0, 250000);  // the late penalty
}

// The profile's miscellaneous receipts, spread evenly over its days: items of list 118
// sold at the window, of no citation.
void ReceiptRows(const Profile& p, int& nextId, TableWriter& out, Row& row) {
  // Each receipt has its own seed, so receipt i is the same whatever else changes. Its day is i ×
  // days / receipts: with 50000 receipts over 366 days, receipt 25000 falls on day 183.
  for (int i = 0; i < p.receipts; ++i) {
    Generator g(3000000000ULL + static_cast<uint64_t>(i));
    const double day = p.firstDay + static_cast<int>(static_cast<int64_t>(i) * p.days / p.receipts);
    const int item = g.between(0, static_cast<int>(std::size(kItems)) - 1), quantity = g.between(1, 3);
    const double when = MomentOf(g, day);
    const int tender = TenderOf(g);
    // A receipt has CitationUnique 0, phase 8 and type 15. The payer is the owner of a random
    // plate, and the amount is the negative quantity times the price in ten-thousandths.
    TransactionRow(g, OwnerOf(g.between(0, kPlates - 1)), nextId++, 0, when, 8, 15, tender,
                   -quantity * kItems[item].second, row);
    row.setText(dtAllocGroup, "MISC");
    row.setInt(dtItemCode, item + 1);
    row.setReal(dtQty, quantity);
    // The unit price is turned from ten-thousandths into whole units (250000 gives 25.0), while
    // TransAmt stays in ten-thousandths.
    row.setReal(dtUnitPrice, kItems[item].second * 0.0001);
    out.Write(row);
  }
}

// The reference rows the citations point at.
void ReferenceRows(TableWriter& out, const Profile& p) {
  std::vector<std::string> configColumns = {"UniqueID", "ConfigID", "ElementID", "ElementType",
                                            "ElementText", "Descr",    "DeletedRecord"};
  Row row(configColumns.size());
  out.Begin("config", configColumns);
  // Each element gets id base + index and a per-list ElementID from 1, with the same text in
  // ElementText and Descr.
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
  // Locations cycle through the streets, and the block number rises every full pass: i = 0 gives
  // "100 BLK MAIN ST", i = 41 gives "200 BLK OAK ST", and i = 399 gives block 1000.
  for (int i = 0; i < kLocations; ++i)
    element(kLocationBase + i, 2000, i + 1,
            std::to_string((i / static_cast<int>(std::size(kStreets)) + 1) * 100) + " BLK " +
                kStreets[i % std::size(kStreets)]);
  // The item list is written only when the profile has receipts.
  if (p.receipts)
    for (size_t i = 0; i < std::size(kItems); ++i)
      element(kItemBase + static_cast<int>(i), 118, static_cast<int>(i) + 1, kItems[i].first);
  out.End();

  std::vector<std::string> officerColumns = {"UniqueID", "AgencyID", "Badge",    "FName", "LName",
                                             "MName",    "Password", "DeletedRecord", "UserLevel"};
  Row officer(officerColumns.size());
  out.Begin("officer", officerColumns);
  // Officer i belongs to kAgencyBase + (i − 1) % 3, the same rule FactsOf uses for a citation's
  // agency. Badges run from P1001 to P1200.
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
  // UniqueID i + 1 matches the citations' OrdinanceID, and OrdinanceOf(i) gives the same amounts.
  // For example, i = 23 gives section "353", sub "(d)", number "353.04" and print "353.04(d)".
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
    // Descr keeps at most the first 40 characters.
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

// The citations numbered first to last, without their transactions, into `table`.
int CitationRows(TableWriter& out, const Profile& p, int first, int last, const std::string& table = "citation") {
  // Writes ids first through last inclusive in one Begin/End. When last < first, no rows are
  // written but the table is still begun and ended, and the count returned is zero or negative.
  Row row(ctCount);
  out.Begin(table, kCitationColumns);
  for (int id = first; id <= last; ++id) {
    CitationRow(FactsOf(id, p), p, row);
    out.Write(row);
  }
  out.End();
  return last - first + 1;
}

// Reference rows go first, then citations, then one Detail table that holds every citation's
// transactions followed by the receipts. FactsOf is called again per id here, relying on it being
// deterministic. details is nextId − 1, the number of Detail rows written.
Generated GenerateAll(TableWriter& out, const Profile& p) {
  ReferenceRows(out, p);
  Generated counts;
  counts.citations = CitationRows(out, p, 1, p.citations);
  Row detail(dtCount);
  int nextId = 1;
  out.Begin("Detail", kDetailColumns);
  for (int id = 1; id <= p.citations; ++id) DetailRows(FactsOf(id, p), p, nextId, out, detail);
  ReceiptRows(p, nextId, out, detail);
  counts.receipts = p.receipts;
  out.End();
  counts.details = nextId - 1;
  return counts;
}

// ---------------------------------------------------------------------------------------
// SQLite


// One transaction for the whole load, one prepared INSERT per table.
class SqliteWriter : public TableWriter {
 public:
  // A negative cache_size is in KiB, so this is 256 MiB for the load. BEGIN opens the transaction
  // that Commit ends.
  explicit SqliteWriter(sqlite3* db) : db_(db) {
    // A large cache for the load only: the session then measures with the data layer's.
    Check(sqlite3_exec(db_, "PRAGMA cache_size=-262144; BEGIN", nullptr, nullptr, nullptr), db_, "begin");
  }
  // End has already set insert_ to null after each table, and finalising a null statement does
  // nothing. The cache size goes back to ado::kPageCacheKiB.
  ~SqliteWriter() override {
    sqlite3_finalize(insert_);
    const std::string restore = "PRAGMA cache_size=-" + std::to_string(ado::kPageCacheKiB);
    sqlite3_exec(db_, restore.c_str(), nullptr, nullptr, nullptr);
  }
  void Commit() { Check(sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr), db_, "commit"); }
  // Builds an INSERT with one placeholder per column, in the order given. The previous table's End
  // must have run, since insert_ is overwritten.
  void Begin(const std::string& table, const std::vector<std::string>& columns) override {
    std::string sql = "INSERT INTO " + table + " (", values;
    for (size_t c = 0; c < columns.size(); ++c) {
      sql += (c ? ", " : "") + columns[c];
      values += c ? ", ?" : "?";
    }
    sql += ") VALUES (" + values + ")";
    Check(sqlite3_prepare_v2(db_, sql.c_str(), -1, &insert_, nullptr), db_, "prepare");
  }
  // Cells bind positionally from parameter 1, and every cell is bound on each row, so no binding
  // carries over from the last row.
  void Write(const Row& row) override {
    int index = 1;
    for (const Cell& cell : row.cells()) {
      switch (cell.kind) {
        case Cell::Null: sqlite3_bind_null(insert_, index); break;
        case Cell::Int: sqlite3_bind_int64(insert_, index, cell.i); break;
        case Cell::Real: sqlite3_bind_double(insert_, index, cell.d); break;
        case Cell::Date: {
          const std::string iso = tw::IsoDateTime(cell.d);
          // The ISO string dies at the end of this case, so SQLite must copy it
          // (SQLITE_TRANSIENT).
          sqlite3_bind_text(insert_, index, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
          break;
        }
        case Cell::Text:
          // The cell's string lives in the Row until after the step, so it is bound without a
          // copy.
          sqlite3_bind_text(insert_, index, cell.s.data(), static_cast<int>(cell.s.size()), SQLITE_STATIC);
          break;
      }
      ++index;
    }
    Check(sqlite3_step(insert_), db_, "insert");
    // Reset readies the same statement for the next row.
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
  // COPY needs the connection in COPY_IN state before any data is sent; any other status throws
  // with the connection's message.
  void Begin(const std::string& table, const std::vector<std::string>& columns) override {
    std::string sql = "COPY " + table + " (";
    for (size_t c = 0; c < columns.size(); ++c) sql += (c ? ", " : "") + columns[c];
    sql += ") FROM STDIN";
    Result copy(PQexec(db_, sql.c_str()));
    if (PQresultStatus(copy.get()) != PGRES_COPY_IN) throw std::runtime_error(std::string("copy: ") + PQerrorMessage(db_));
    buffer_.clear();
  }
  // Uses COPY text form: tab-separated cells, \N for null, a newline after each row. Integers and
  // doubles are written with std::to_chars into a 32-byte buffer.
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
          // Backslash, tab, newline and carriage return are escaped, so text cannot be read as a
          // delimiter.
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
    // The buffer is sent once it passes 1 << 20 = 1048576 bytes.
    if (buffer_.size() > (1 << 20)) flush();
  }
  // Sends the remaining rows, ends the copy, and checks its result. The loop then drains any
  // further results so the connection is free for the next Begin.
  void End() override {
    flush();
    if (PQputCopyEnd(db_, nullptr) != 1) throw std::runtime_error(std::string("copy: ") + PQerrorMessage(db_));
    Result done(PQgetResult(db_));
    if (PQresultStatus(done.get()) != PGRES_COMMAND_OK)
      throw std::runtime_error(std::string("copy: ") + PQerrorMessage(db_));
    while (PGresult* r = PQgetResult(db_)) PQclear(r);
  }

 private:
  // Sends nothing when the buffer is empty; a failed send throws.
  void flush() {
    if (!buffer_.empty() && PQputCopyData(db_, buffer_.data(), static_cast<int>(buffer_.size())) != 1)
      throw std::runtime_error(std::string("copy: ") + PQerrorMessage(db_));
    buffer_.clear();
  }
  PGconn* db_;
  std::string buffer_;
};


}  // namespace

// Everything is loaded in the writer's single transaction, committed only after every table is
// written.
Generated LoadCitations(sqlite3* db, const Profile& profile) {
  SqliteWriter writer(db);
  Generated counts = GenerateAll(writer, profile);
  writer.Commit();
  return counts;
}

// The same rows as the SQLite load, each table sent by its own COPY.
Generated CopyCitations(PGconn* db, const Profile& profile) {
  PgCopyWriter writer(db);
  return GenerateAll(writer, profile);
}

// Generates only citation rows, with the default profile, so an id gets the same facts it would
// have in a default load; no transactions or reference rows are added.
Generated LoadMoreCitations(sqlite3* db, int first, int last) {
  // Staged and then added by one statement, as a bulk load would: each statement that adds
  // a citation also writes the search index's triggers, which cost far more per statement
  // than per row.
  Check(sqlite3_exec(db, "CREATE TEMP TABLE more_citations AS SELECT * FROM citation WHERE 0", nullptr, nullptr, nullptr),
        db, "stage");
  // The temp table was created before this writer begins its transaction. CREATE … AS SELECT *
  // gives it citation's columns in order, so the INSERT … SELECT * below lines up.
  SqliteWriter writer(db);
  Generated counts;
  counts.citations = CitationRows(writer, DefaultProfile(), first, last, "temp.more_citations");
  Check(sqlite3_exec(db, "INSERT INTO citation SELECT * FROM temp.more_citations", nullptr, nullptr, nullptr), db,
        "add");
  writer.Commit();
  Check(sqlite3_exec(db, "DROP TABLE temp.more_citations", nullptr, nullptr, nullptr), db, "unstage");
  return counts;
}

// The same default-profile citations, copied straight into citation with no staging table.
Generated CopyMoreCitations(PGconn* db, int first, int last) {
  PgCopyWriter writer(db);
  Generated counts;
  counts.citations = CitationRows(writer, DefaultProfile(), first, last);
  return counts;
}

}  // namespace bench
