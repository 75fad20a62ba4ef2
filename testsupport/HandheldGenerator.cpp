// Packing of the handheld's citation, chalk and book records and the writing of a handheld
// folder from them.
#include "testsupport/HandheldGenerator.h"

#include <ctime>

#include "common/Clock.h"
#include "common/Enums.h"
#include "common/Error.h"
#include "common/Windows1252.h"
#include "platform/palm/HandheldFolder.h"
#include "platform/palm/PdbFile.h"

namespace tw::test {

namespace {

// Source name given to the Error that UnpackBook raises.
const char* const kSource = "HandheldGenerator";

// Appends fields most significant byte first to `bytes`, which the pack functions return once the
// record is complete.
class Packer {
 public:
  // Only the low 32 bits are kept: -1 is written as FF FF FF FF, and any higher bits are dropped.
  void Long(int64_t v) {
    const uint32_t u = uint32_t(v);
    bytes.push_back(uint8_t(u >> 24));
    bytes.push_back(uint8_t(u >> 16));
    bytes.push_back(uint8_t(u >> 8));
    bytes.push_back(uint8_t(u));
  }
  // Only the low 16 bits are kept: 0x1234 gives 12 34, while 70000 (0x11170) gives 11 70.
  void Word(int64_t v) {
    const uint16_t u = uint16_t(v);
    bytes.push_back(uint8_t(u >> 8));
    bytes.push_back(uint8_t(u));
  }
  // Each text ends with a zero byte, so texts vary in length and must be read back in the order
  // they were written. An empty text is a single zero byte.
  void Text(const std::string& utf8) {
    const std::string cp = Utf8ToWindows1252(utf8);
    bytes.insert(bytes.end(), cp.begin(), cp.end());
    bytes.push_back(0);
  }
  std::vector<uint8_t> bytes;
};

// Reverses Long: 00 00 01 00 reads as 256, and FF FF FF FF reads as -1 through the int32_t
// conversion. There is no bounds check, so the caller must ensure four bytes exist at `at`.
int32_t ReadLong(const std::vector<uint8_t>& b, size_t at) {
  return int32_t((uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) |
                 uint32_t(b[at + 3]));
}

// Reads an unsigned 16-bit value, so 11 70 gives 4464.
uint16_t ReadWord(const std::vector<uint8_t>& b, size_t at) { return uint16_t((b[at] << 8) | b[at + 1]); }

// Subtracting 25569 moves the day serial to the Unix epoch, and 86400 converts days to seconds. A
// serial of 25570.5 gives 1.5 days, which is 129600 seconds.
std::time_t Now() {
  // Day serials count from 1899-12-30; 1970-01-01 is day 25569.
  return std::time_t((Clock::Now() - 25569.0) * 86400.0);
}

// Each call builds a new database from scratch. Records keep the order given and each gets a fresh
// unique id from the database.
void Save(palm::HandheldFolder& folder, const std::string& name, const std::vector<std::vector<uint8_t>>& records) {
  palm::PdbFile db = palm::PdbFile::create(name, palm::fourCC("DATA"), palm::fourCC("QTKW"), Now());
  for (const auto& data : records) {
    palm::PdbRecord record;
    record.uniqueId = db.newUniqueId();
    record.data = data;
    db.records.push_back(std::move(record));
  }
  db.save(folder.pathForNewDatabase(name));
}

// Packs every item with `pack`, keeping the input order.
template <typename T, typename F>
std::vector<std::vector<uint8_t>> PackAll(const std::vector<T>& items, F pack) {
  std::vector<std::vector<uint8_t>> records;
  records.reserve(items.size());
  for (const T& item : items) records.push_back(pack(item));
  return records;
}

}  // namespace

// The text offset is where the numeric fields end. OrigLocation, a Long at 170, ends at 174; the
// current layout adds one more Long there and ends at 178.
size_t CitationTextOffset(RecordLayout layout) { return layout == RecordLayout::Current ? 178 : 174; }

// PackCitation ignores the offsets listed here and writes the fields in list order. The offsets
// therefore hold only if the list order matches them: a Word takes 2 bytes and every other kind,
// Date and Time included, takes 4. For example, Status at 20 is a Word, which puts Obs1Date at 22.
std::vector<RecordField> CitationNumbers(const HandheldCitation& c, RecordLayout layout) {
  using K = FieldKind;
  std::vector<RecordField> fields = {
      {"UniqueID", 0, K::Long, c.uniqueId},
      {"Book", 4, K::Long, c.book},
      {"Citation", 8, K::Long, c.citation},
      {"AgencyID", 12, K::Long, c.agencyId},
      {"OfficerID", 16, K::Long, c.officerId},
      {"Status", 20, K::Word, c.status},
      {"Obs1Date", 22, K::Date, c.obs1Date},
      {"Obs2Date", 26, K::Date, c.obs2Date},
      {"Obs1Time", 30, K::Time, c.obs1Time},
      {"Obs2Time", 34, K::Time, c.obs2Time},
      {"CitDate", 38, K::Date, c.citDate},
      {"CitTime", 42, K::Time, c.citTime},
      {"LocationID", 46, K::Long, c.locationId},
      {"ZoneID", 50, K::Long, c.zoneId},
      {"OrdinanceID", 54, K::Long, c.ordinanceId},
      {"OrdinanceAmt", 58, K::Long, c.ordinanceAmt},
      {"EarlyFineAmt", 62, K::Long, c.earlyFineAmt},
      {"SetFineAmt", 66, K::Long, c.setFineAmt},
      {"CourtAmt", 70, K::Long, c.courtAmt},
      {"ColorID", 74, K::Long, c.colorId},
      {"StateID", 78, K::Long, c.stateId},
      {"MakeID", 82, K::Long, c.makeId},
      {"TagExpire", 86, K::Long, c.tagExpire},
      {"StickerExpire", 90, K::Long, c.stickerExpire},
      {"Voided", 94, K::Word, c.voided},
      {"VoidDate", 96, K::Date, c.voidDate},
      {"OwnerDOB", 100, K::Date, c.ownerDob},
      {"OfficerResponse", 104, K::Word, c.officerResponse},
      {"BookType", 106, K::Long, c.bookType},
      {"PostedSpeed", 110, K::Long, c.postedSpeed},
      {"MeasuredSpeed", 114, K::Long, c.measuredSpeed},
      {"RoadType", 118, K::Long, c.roadType},
      {"OperatorRace", 122, K::Long, c.operatorRace},
      {"OperatorWeight", 126, K::Long, c.operatorWeight},
      {"OperatorHeight", 130, K::Long, c.operatorHeight},
      {"OperatorDLState", 134, K::Long, c.operatorDlState},
      {"OperatorCDL", 138, K::Long, c.operatorCdl},
      {"OperatorCMV", 142, K::Long, c.operatorCmv},
      {"OperatorHazMat", 146, K::Long, c.operatorHazMat},
      {"VehRegisterWeight", 150, K::Long, c.vehRegisterWeight},
      {"OperatorCustody", 154, K::Long, c.operatorCustody},
      {"DetectionMethod", 158, K::Long, c.detectionMethod},
      {"AccidentType", 162, K::Long, c.accidentType},
      {"FollowUp", 166, K::Long, c.followUp},
      {"OrigLocation", 170, K::Long, c.origLocation},
  };
  // Added only in the current layout, which is why the texts start four bytes later there.
  if (layout == RecordLayout::Current) fields.push_back({"PlateTypeIDObserved", 174, K::Long, c.plateTypeIdObserved});
  return fields;
}

// The order here is the order the texts are packed in.
std::vector<std::pair<const char*, std::string>> CitationTexts(const HandheldCitation& c) {
  return {
      {"Position", c.position},
      {"FineAllocGroup", c.fineAllocGroup},
      {"CourtAllocGroup", c.courtAllocGroup},
      {"Model", c.model},
      {"Year", c.year},
      {"Tag", c.tag},
      {"Sticker", c.sticker},
      {"DistMark", c.distMark},
      {"Remarks", c.remarks},
      {"OwnerLName", c.ownerLName},
      {"OwnerFName", c.ownerFName},
      {"OwnerMName", c.ownerMName},
      {"OwnerAddr1", c.ownerAddr1},
      {"OwnerAddr2", c.ownerAddr2},
      {"OwnerCity", c.ownerCity},
      {"OwnerState", c.ownerState},
      {"OwnerPostal", c.ownerPostal},
      {"OwnerPhone", c.ownerPhone},
      {"OwnerFax", c.ownerFax},
      {"OwnerEMail", c.ownerEMail},
      {"OwnerSex", c.ownerSex},
      {"OwnerDriverLicense", c.ownerDriverLicense},
      {"Address", c.address},
      {"OperatorEmployer", c.operatorEmployer},
      {"OperatorEmplAddr", c.operatorEmplAddr},
      {"PatrolZone", c.patrolZone},
  };
}

// The record is the numeric fields, then the 26 zero-terminated texts, then the inkSize word. Its
// length is the text offset, plus each text's byte count plus one, plus 2.
std::vector<uint8_t> PackCitation(const HandheldCitation& citation, RecordLayout layout) {
  Packer p;
  for (const RecordField& f : CitationNumbers(citation, layout)) {
    if (f.kind == FieldKind::Word)
      p.Word(f.value);
    else
      p.Long(f.value);
  }
  // The column name is not used here; only the order of the texts matters.
  for (const auto& [column, text] : CitationTexts(citation)) p.Text(text);
  p.Word(citation.inkSize);
  return p.bytes;
}

// Ten Longs fill bytes 0 to 39, stemPos takes 40 and 41, makeId takes 42 to 45, and the wheel
// takes 46 and 47. The three zero-terminated texts follow.
std::vector<uint8_t> PackChalk(const HandheldChalk& c) {
  Packer p;
  p.Long(c.uniqueId);
  p.Long(c.sequence);
  p.Long(c.locationId);
  p.Long(c.zoneId);
  p.Long(c.encounterDate);
  p.Long(c.encounterTime);
  p.Long(c.officerId);
  p.Long(c.vehClass);
  p.Long(c.stateId);
  p.Long(c.tagExpire);
  p.Word(c.stemPos);
  p.Long(c.makeId);
  const std::string wheel = Utf8ToWindows1252(c.wheel);
  // The wheel always takes exactly two bytes with no terminator. "L" becomes 'L' followed by 0,
  // and a longer text is cut to its first two bytes.
  for (size_t i = 0; i < 2; ++i) p.bytes.push_back(i < wheel.size() ? uint8_t(wheel[i]) : 0);
  p.Text(c.tag);
  p.Text(c.position);
  p.Text(c.model);
  return p.bytes;
}

// Six Longs fill bytes 0 to 23. The 10-byte block of primaryReserve, agencyId and lastOfficerId
// fills 24 to 33 and is repeated at 34 to 43. The last two Longs fill 44 to 51, for 52 bytes in
// all.
std::vector<uint8_t> PackBook(const HandheldBook& b) {
  Packer p;
  p.Long(b.uniqueId);
  p.Long(b.book);
  p.Long(b.seqFrom);
  p.Long(b.seqThru);
  p.Long(b.highestSeq);
  p.Long(b.lastDateUsed);
  for (int twice = 0; twice < 2; ++twice) {
    p.Word(b.primaryReserve);
    p.Long(b.agencyId);
    p.Long(b.lastOfficerId);
  }
  p.Long(b.lastHandheldId);
  p.Long(b.bookType);
  return p.bytes;
}

// Only the first copy of the repeated block (bytes 24 to 33) is read; bytes 34 to 43 are skipped.
// A record longer than 52 bytes is accepted and its extra bytes are ignored.
HandheldBook UnpackBook(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < 52)
    throw Error(err::InvalidProcedureCall, "A book record holds 52 bytes, not " + std::to_string(bytes.size()),
                kSource);
  HandheldBook b;
  b.uniqueId = ReadLong(bytes, 0);
  b.book = ReadLong(bytes, 4);
  b.seqFrom = ReadLong(bytes, 8);
  b.seqThru = ReadLong(bytes, 12);
  b.highestSeq = ReadLong(bytes, 16);
  b.lastDateUsed = ReadLong(bytes, 20);
  b.primaryReserve = ReadWord(bytes, 24);
  b.agencyId = ReadLong(bytes, 26);
  b.lastOfficerId = ReadLong(bytes, 30);
  b.lastHandheldId = ReadLong(bytes, 44);
  b.bookType = ReadLong(bytes, 48);
  return b;
}

// Each field is taken from `i` by a modulo with its own period, so fields vary independently. For
// i = 30: day is 3, book is 5001, citation is 6, status is statuses[2], and uniqueId is 900030.
HandheldCitation SampleCitation(int i) {
  static const char* const lastNames[] = {"Smith", "Müller", "O'Brien", "Nuñez", "Lee", "Ødegård"};
  static const char* const firstNames[] = {"Anna", "José", "Chloé", "Bob", "Zoë"};
  static const char* const models[] = {"Civic", "Corolla", "Fiesta", "Mégane", "F-150"};
  static const char* const sexes[] = {"M", "F", "Male", "", "female"};
  HandheldCitation c;
  const int day = 1 + i % 28;
  c.uniqueId = 900000 + i;
  c.book = 5000 + i / 25;
  c.citation = i % 25 + 1;
  c.agencyId = 1 + i % 3;
  c.officerId = 10 + i % 7;
  // Statuses of the seeded list: it has no 2, 6, 8 or 17.
  static const uint16_t statuses[] = {eTicketOutstanding, eTicketDMVSubmitted, eTicketDMVResponded, eTicketDMVError};
  c.status = statuses[i % 4];
  c.citDate = 20260200 + day;
  // The time is written as hhmmss. For i = 30: the hour is 7 + 6 = 13, the minute is 210 % 60 =
  // 30, and the second is 390 % 60 = 30, giving 133030.
  c.citTime = (7 + i % 12) * 10000 + (i * 7) % 60 * 100 + (i * 13) % 60;
  // Every third citation carries no observations, so the empty dates are exercised.
  if (i % 3 != 0) {
    c.obs1Date = c.citDate;
    // The hour is always at least 7, so the first observation is one hour before the citation:
    // 133030 becomes 123030.
    c.obs1Time = c.citTime > 10000 ? c.citTime - 10000 : c.citTime;
    c.obs2Date = c.citDate;
    c.obs2Time = c.citTime;
  }
  c.locationId = 2000 + i % 50;
  c.zoneId = 3000 + i % 9;
  c.ordinanceId = 1 + i % 20;
  c.ordinanceAmt = 250000 + (i % 5) * 50000;
  c.earlyFineAmt = 200000;
  c.setFineAmt = c.ordinanceAmt;
  c.courtAmt = 100000 + (i % 2) * 25000;
  c.colorId = 1 + i % 10;
  c.stateId = 1 + i % 50;
  c.makeId = 1 + i % 30;
  c.tagExpire = 202600 + 1 + i % 12;
  c.stickerExpire = 202700 + 1 + i % 12;
  c.voided = uint16_t(i % 10 == 9 ? 1 : 0);
  c.voidDate = c.voided ? c.citDate : 0;
  // This produces valid dates, with months 1 to 12 and days 1 to 28. For i = 5: 19600101 + 50000 +
  // 500 + 5 = 19650606. Every fourth i has no birth date.
  c.ownerDob = i % 4 == 0 ? 0 : 19600101 + (i % 30) * 10000 + (i % 12) * 100 + i % 28;
  c.officerResponse = uint16_t(i % 3);
  c.bookType = 1 + i % 3;
  c.postedSpeed = 25 + (i % 4) * 10;
  c.measuredSpeed = c.postedSpeed + i % 20;
  c.roadType = i % 4;
  c.operatorRace = i % 5;
  c.operatorWeight = 120 + i % 100;
  c.operatorHeight = 60 + i % 20;
  c.operatorDlState = 1 + i % 50;
  c.operatorCdl = i % 2;
  c.operatorCmv = (i / 2) % 2;
  c.operatorHazMat = (i / 4) % 2;
  c.vehRegisterWeight = 3000 + i % 2000;
  c.operatorCustody = i % 2;
  c.detectionMethod = i % 4;
  c.accidentType = i % 6;
  c.followUp = i % 2;
  c.origLocation = 2000 + (i + 3) % 50;
  c.plateTypeIdObserved = 1 + i % 5;
  c.position = "Pos " + std::to_string(i % 100);
  c.fineAllocGroup = "FINE" + std::to_string(i % 3);
  c.courtAllocGroup = "CRT" + std::to_string(i % 2);
  c.model = models[i % 5];
  c.year = std::to_string(1995 + i % 30);
  c.tag = "TW" + std::to_string(100000 + i);
  c.sticker = "S" + std::to_string(i);
  c.distMark = i % 2 ? "Dent on the left door" : "";
  c.remarks = "Remark " + std::to_string(i) + (i % 4 == 1 ? " – café corner" : "");
  c.ownerLName = lastNames[i % 6];
  c.ownerFName = firstNames[i % 5];
  c.ownerMName = i % 2 ? "Q" : "";
  c.ownerAddr1 = std::to_string(10 + i) + " Main Street";
  c.ownerAddr2 = i % 3 ? "" : "Apt 4";
  c.ownerCity = i % 2 ? "Tarnwick" : "Séverac";
  c.ownerState = "TW";
  c.ownerPostal = std::to_string(10000 + i % 90000);
  c.ownerPhone = "555-01" + std::to_string(10 + i % 90);
  c.ownerFax = "";
  c.ownerEMail = "owner" + std::to_string(i) + "@example.org";
  c.ownerSex = sexes[i % 5];
  c.ownerDriverLicense = "D" + std::to_string(7000000 + i);
  c.address = std::to_string(100 + i % 900) + " Harbour Road";
  c.operatorEmployer = i % 2 ? "Tarnwick Freight" : "";
  c.operatorEmplAddr = i % 2 ? "1 Dock Lane" : "";
  c.patrolZone = "Z" + std::to_string(i % 9);
  // Multiples of 16, from 0 to 96.
  c.inkSize = uint16_t(i % 7 * 16);
  return c;
}

// For i = 13: encounterDate is 20260301 + 4 = 20260305. encounterTime is hour 11, minute 143 % 60
// = 23, second 221 % 60 = 41, giving 112341.
HandheldChalk SampleChalk(int i) {
  static const char* const wheels[] = {"LF", "RF", "LR", "RR"};
  static const char* const models[] = {"Civic", "Golf", "Clio", "Mégane"};
  HandheldChalk c;
  c.uniqueId = 700000 + i;
  c.sequence = i + 1;
  c.locationId = 2000 + i % 50;
  c.zoneId = 3000 + i % 9;
  c.encounterDate = 20260301 + i % 9;
  c.encounterTime = (8 + i % 10) * 10000 + (i * 11) % 60 * 100 + (i * 17) % 60;
  c.officerId = 10 + i % 7;
  c.vehClass = 1 + i % 4;
  c.stateId = 1 + i % 50;
  c.tagExpire = 202600 + 1 + i % 12;
  c.stemPos = uint16_t(1 + i % 12);
  c.makeId = 1 + i % 30;
  c.wheel = wheels[i % 4];
  c.tag = "CH" + std::to_string(5000 + i);
  c.position = "Bay " + std::to_string(i % 40);
  c.model = models[i % 4];
  return c;
}

// Sets the user on the folder, then saves each non-empty list under its database name. The layout
// affects only the citations.
void WriteHandheld(const std::filesystem::path& dir, const std::string& user, uint32_t userId,
                   const std::vector<HandheldCitation>& citations, const std::vector<HandheldChalk>& chalks,
                   const std::vector<HandheldBook>& books, RecordLayout layout) {
  palm::HandheldFolder folder(dir);
  folder.setUser(user, userId);
  if (!citations.empty())
    Save(folder, kCitationDb,
         PackAll(citations, [layout](const HandheldCitation& c) { return PackCitation(c, layout); }));
  if (!chalks.empty()) Save(folder, kChalkDb, PackAll(chalks, [](const HandheldChalk& c) { return PackChalk(c); }));
  if (!books.empty()) Save(folder, kBookDb, PackAll(books, [](const HandheldBook& b) { return PackBook(b); }));
}

// The records are saved exactly as given, without packing, so malformed bytes reach the file
// unchanged. No user is set.
void WriteRecords(const std::filesystem::path& dir, const std::string& name,
                  const std::vector<std::vector<uint8_t>>& records) {
  palm::HandheldFolder folder(dir);
  Save(folder, name, records);
}

}  // namespace tw::test
