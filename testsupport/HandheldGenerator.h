// Fills simulated handheld folders for tests, benchmarks and trials by hand: citation, chalk
// and ticket book records in the handheld application's layouts, and the HotSync user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tw::test {

/// The handheld application's record layouts: the current one (TarnwickCNodbc) and the older
/// one of TarnwickCN, whose citation has no PlateTypeIDObserved (its texts start at byte 174).
enum class RecordLayout { Current, Older };

/// One citation as the handheld writes it. Dates are yyyymmdd, times hhmmss, 0 for none;
/// texts are UTF-8 here and Windows-1252 in the packed record.
struct HandheldCitation {
  int32_t uniqueId = 0;
  int32_t book = 0;
  int32_t citation = 0;
  int32_t agencyId = 0;
  int32_t officerId = 0;
  uint16_t status = 0;
  int32_t obs1Date = 0;
  int32_t obs2Date = 0;
  int32_t obs1Time = 0;
  int32_t obs2Time = 0;
  int32_t citDate = 0;
  int32_t citTime = 0;
  int32_t locationId = 0;
  int32_t zoneId = 0;
  int32_t ordinanceId = 0;
  int32_t ordinanceAmt = 0;  ///< money in ten-thousandths, like the other amounts
  int32_t earlyFineAmt = 0;
  int32_t setFineAmt = 0;
  int32_t courtAmt = 0;
  int32_t colorId = 0;
  int32_t stateId = 0;
  int32_t makeId = 0;
  int32_t tagExpire = 0;  ///< year * 100 + month
  int32_t stickerExpire = 0;
  uint16_t voided = 0;
  int32_t voidDate = 0;
  int32_t ownerDob = 0;
  uint16_t officerResponse = 0;
  int32_t bookType = 0;
  int32_t postedSpeed = 0;
  int32_t measuredSpeed = 0;
  int32_t roadType = 0;
  int32_t operatorRace = 0;
  int32_t operatorWeight = 0;
  int32_t operatorHeight = 0;
  int32_t operatorDlState = 0;
  int32_t operatorCdl = 0;
  int32_t operatorCmv = 0;
  int32_t operatorHazMat = 0;
  int32_t vehRegisterWeight = 0;
  int32_t operatorCustody = 0;
  int32_t detectionMethod = 0;
  int32_t accidentType = 0;
  int32_t followUp = 0;
  int32_t origLocation = 0;
  int32_t plateTypeIdObserved = 0;  ///< not in the older layout
  std::string position;
  std::string fineAllocGroup;
  std::string courtAllocGroup;
  std::string model;
  std::string year;
  std::string tag;
  std::string sticker;
  std::string distMark;
  std::string remarks;
  std::string ownerLName;
  std::string ownerFName;
  std::string ownerMName;
  std::string ownerAddr1;
  std::string ownerAddr2;
  std::string ownerCity;
  std::string ownerState;
  std::string ownerPostal;
  std::string ownerPhone;
  std::string ownerFax;
  std::string ownerEMail;
  std::string ownerSex;
  std::string ownerDriverLicense;
  std::string address;
  std::string operatorEmployer;
  std::string operatorEmplAddr;
  std::string patrolZone;
  uint16_t inkSize = 0;  ///< the word after the texts
};

/// One chalk mark as the handheld writes it (the same layout for both builds).
struct HandheldChalk {
  int32_t uniqueId = 0;
  int32_t sequence = 0;
  int32_t locationId = 0;
  int32_t zoneId = 0;
  int32_t encounterDate = 0;  ///< yyyymmdd
  int32_t encounterTime = 0;  ///< hhmmss
  int32_t officerId = 0;
  int32_t vehClass = 0;
  int32_t stateId = 0;
  int32_t tagExpire = 0;
  uint16_t stemPos = 0;
  int32_t makeId = 0;
  std::string wheel;  ///< two characters (bytes 46 and 47); shorter is padded with zero bytes
  std::string tag;
  std::string position;
  std::string model;
};

/// One ticket book record (52 bytes; bytes 34 to 43 repeat bytes 24 to 33).
struct HandheldBook {
  int32_t uniqueId = 0;
  int32_t book = 0;
  int32_t seqFrom = 0;
  int32_t seqThru = 0;
  int32_t highestSeq = 0;
  int32_t lastDateUsed = 0;  ///< yyyymmdd
  uint16_t primaryReserve = 0;
  int32_t agencyId = 0;
  int32_t lastOfficerId = 0;
  int32_t lastHandheldId = 0;
  int32_t bookType = 0;
};

/// How a numeric field of a record is stored and what it means.
enum class FieldKind { Long, Word, Date, Time };

/// One numeric field of a packed record: the desktop column it feeds, its byte offset, its
/// kind and the value a given record holds (for tests that check every field).
struct RecordField {
  const char* column;
  size_t offset;
  FieldKind kind;
  int64_t value;
};

/// Byte offset of the citation texts in a layout (178, or 174 in the older one).
size_t CitationTextOffset(RecordLayout layout);
/// The numeric fields of a citation in layout order (the older layout has no
/// PlateTypeIDObserved).
std::vector<RecordField> CitationNumbers(const HandheldCitation& citation, RecordLayout layout);
/// The 26 texts of a citation in layout order, with their desktop columns.
std::vector<std::pair<const char*, std::string>> CitationTexts(const HandheldCitation& citation);

/// The record bytes, most significant byte first, texts in Windows-1252 (a character without
/// a Windows-1252 form becomes "?").
std::vector<uint8_t> PackCitation(const HandheldCitation& citation, RecordLayout layout = RecordLayout::Current);
std::vector<uint8_t> PackChalk(const HandheldChalk& chalk);
std::vector<uint8_t> PackBook(const HandheldBook& book);
/// Reads a book record as the conduit writes it; raises tw::Error when it is shorter than
/// 52 bytes.
HandheldBook UnpackBook(const std::vector<uint8_t>& bytes);

/// A valid, varied citation (book 5000 + i / 25, number i % 25 + 1, dates in February 2026,
/// statuses 1, 3, 4 and 5 in turn, all of the seeded status list, texts that fit the desktop
/// columns, some of them with accented letters).
HandheldCitation SampleCitation(int i);
/// A valid, varied chalk mark.
HandheldChalk SampleChalk(int i);

/// Names, creator and type of the handheld databases.
inline constexpr const char* kCitationDb = "Citation-Tarnwick";
inline constexpr const char* kChalkDb = "EChalk-Tarnwick";
inline constexpr const char* kBookDb = "Book-Tarnwick";

/// Writes the handheld's user (user.ini) and the citation, chalk and book databases (creator
/// QTKW, type DATA) holding the records in the given order; a database whose list is empty
/// is not written (an existing one is left as it is). Creates the folder when needed.
void WriteHandheld(const std::filesystem::path& dir, const std::string& user, uint32_t userId,
                   const std::vector<HandheldCitation>& citations, const std::vector<HandheldChalk>& chalks,
                   const std::vector<HandheldBook>& books, RecordLayout layout = RecordLayout::Current);

/// Writes one database of raw records (creator QTKW, type DATA), replacing one of that name;
/// for bad-record tests.
void WriteRecords(const std::filesystem::path& dir, const std::string& name,
                  const std::vector<std::vector<uint8_t>>& records);

}  // namespace tw::test
