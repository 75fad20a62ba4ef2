/*
 * Reads the licensing authority's response file, turns each of its detail records into a staging
 * row, and then lets the broker classify those rows and apply them. Import checks the file name
 * and reads the whole file through ReadResponseFile. It hands the bytes to ParseDmvResponse, which
 * splits them into lines and passes each "PKRD" line through Cleaned and Detail. Import then
 * purges the staging table, adds the rows and asks for validation inside one WriteInTransaction
 * call. Mark refuses to apply anything while a staged response has no ErrorCode, so Import must
 * run first. Report previews one of two broker reports.
 */
#include "desktop/processes/ProcDMVResponse.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>

#include <QString>

#include "broker/Broker.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "common/Error.h"
#include "common/MessageBox.h"
#include "common/Number.h"
#include "common/RegularFile.h"
#include "common/Requests.h"
#include "common/Text.h"
#include "common/Variant.h"
#include "common/Windows1252.h"
#include "desktop/processes/DmvProcesses.h"
#include "desktop/processes/ProcessHelpers.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/core/FormatHelpers.h"
#include "ui/UserInterface.h"
#include "platform/ado/Recordset.h"

namespace tw {
namespace {

using process::Q;
using process::RecordsetOf;
using process::ValueOf;

constexpr const char* kImportCaption = "Importing Response File";
constexpr const char* kResponsesCaption = "DMV Responses";
constexpr size_t kNameWidth = 30;
// Progress is counted in whole blocks of this many bytes of the file.
constexpr size_t kBlock = 128;
// Raised when a read of the opened file fails, as distinct from err::PathFileAccess, which covers
// a file that cannot be opened or examined.
constexpr int32_t kDeviceIO = 57;

// Where the fields of a detail record lie (positions from 1, inclusive) in each layout.
struct Span {
  size_t from, to;
};
struct Positions {
  Span reference, colour, code, description, expiry;
};
// Layout 2 has an 8-character reference and places colour, code, description and expiry ten
// columns later than layout 1. Plate, licence, names, address, postal code, make and year lie at
// the same spans in both layouts and are given directly in Detail.
constexpr Positions kLayout1{{21, 32}, {157, 159}, {160, 165}, {166, 194}, {195, 198}};
constexpr Positions kLayout2{{21, 28}, {167, 169}, {170, 175}, {176, 204}, {205, 208}};

// A span that starts past the line's end gives an empty view. One that starts inside the line but
// runs past its end is clipped by substr, so on a 160-character line the code span {160, 165}
// gives one character rather than throwing.
std::string_view Field(std::string_view line, Span span) {
  if (line.size() < span.from) return {};
  return line.substr(span.from - 1, span.to - span.from + 1);
}

// Every separator starts a new part. "a/b" gives two parts, "a" gives one, an empty text gives one
// empty part, and a trailing separator adds a trailing empty part.
std::vector<std::string> Split(const std::string& text, char at) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t found; (found = text.find(at, start)) != std::string::npos; start = found + 1) {
    parts.push_back(text.substr(start, found - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

// A whole number of digits that fits a 32-bit column.
std::optional<int32_t> WholeNumber(const std::string& text) {
  const std::string digits = TrimBlanks(text);
  // Signs, decimals and inner blanks are refused. The ten-digit cap keeps std::stoll in range, and
  // TryWhole then refuses values above the 32-bit maximum, such as "9999999999".
  if (digits.empty() || digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) {
    return std::nullopt;
  }
  return num::TryWhole<int32_t>(std::stoll(digits));
}

bool IsDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The leading numeric value of a text, as a whole number (no digits give 0).
int32_t LeadingNumber(const std::string& text) {
  // Up to nine digits are their own value; anything else is read as Val reads it.
  if (text.size() <= 9 && IsDigits(text)) return std::stoi(text);
  // A value that does not fit 32 bits also gives 0 through value_or.
  return num::TryWhole<int32_t>(Val(Variant(text))).value_or(0);
}

// A yymmdd date of birth; a year that would lie after today belongs to the century before.
std::optional<double> BirthDate(const std::string& text, double today) {
  if (text.size() < 6 || !IsDigits(std::string_view(text).substr(0, 6))) return std::nullopt;
  const int yy = std::stoi(text.substr(0, 2));
  const int month = std::stoi(text.substr(2, 2));
  const int day = std::stoi(text.substr(4, 2));
  if (month < 1 || month > 12) return std::nullopt;
  // The year is first tried in the 2000s. For example, yy 85 gives 2085, which lies after today,
  // so 1985 is kept, while yy 05 gives 2005, which is already past, so it stays. A day that does
  // not exist in the month gives no date at all.
  int year = 2000 + yy;
  if (!IsValidDate(year, month, day)) {
    year -= 100;
    if (!IsValidDate(year, month, day)) return std::nullopt;
  } else if (DateSerial(year, month, day) > today) {
    year -= 100;
    if (!IsValidDate(year, month, day)) return std::nullopt;
  }
  return DateSerial(year, month, day);
}

// The province a Canadian postal code's first letter names; empty for anything else.
const char* Province(char first) {
  // Only upper-case letters match. A lower-case letter or a digit gives the empty text, which
  // leaves the row's state and country unset in Detail.
  switch (first) {
    case 'A': return "NL";
    case 'B': return "NS";
    case 'C': return "PE";
    case 'E': return "NB";
    case 'G': case 'H': case 'J': return "PQ";
    case 'K': case 'L': case 'M': case 'N': case 'P': return "ON";
    case 'R': return "MB";
    case 'S': return "SK";
    case 'T': return "AB";
    case 'V': return "BC";
    case 'X': return "NT";
    case 'Y': return "YT";
    default: return "";
  }
}

// A line's bytes with NUL and the code page's five undefined bytes made "?".
std::string Cleaned(std::string_view line) {
  // Looked up in a table: the import passes every byte of the file through here.
  static const std::array<bool, 256> kUnreadable = [] {
    std::array<bool, 256> table{};
    for (int byte = 0; byte < 256; ++byte)
      table[byte] = byte == 0 || IsUndefinedWindows1252Byte(static_cast<unsigned char>(byte));
    return table;
  }();
  std::string bytes(line);
  for (char& c : bytes)
    if (kUnreadable[static_cast<unsigned char>(c)]) c = '?';
  return bytes;
}

// Plain ASCII is the same in both encodings, and most of a response file is plain ASCII.
std::string Utf8(std::string bytes) {
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return Windows1252ToUtf8(bytes);
  return bytes;
}

DmvResponseRow Detail(std::string_view line, int32_t layout, double today, size_t number,
                      std::vector<std::string>& notes) {
  // Any layout other than the first is read with the second's positions; Import passes only the
  // two known layouts.
  const Positions& at = layout == eDMVFmtOnt1 ? kLayout1 : kLayout2;
  // The number counts every line of the file, not just detail records, so a note points at the
  // line as it stands in the file.
  const std::string prefix = "Line " + std::to_string(number) + ": ";
  DmvResponseRow row;
  row.tag = Utf8(TrimBlanks(Field(line, {5, 14})));
  row.responseCode = Utf8(TrimBlanks(Field(line, at.code)));
  row.responseDescription = Utf8(TrimBlanks(Field(line, at.description)));
  // A blank response code is stored as "OK", so no row carries an empty code.
  if (row.responseCode.empty()) row.responseCode = "OK";

  const std::string reference = TrimBlanks(Field(line, at.reference));
  const std::vector<std::string> parts = Split(reference, '/');
  // A reference without a slash leaves book and citation unset with no note. If either half is not
  // a whole number, both are cleared together and the line is noted, so a row never carries only
  // one of the two. Parts after the second are ignored.
  if (parts.size() >= 2) {
    row.book = WholeNumber(parts[0]);
    row.citation = WholeNumber(parts[1]);
    if (!row.book || !row.citation) {
      row.book.reset();
      row.citation.reset();
      notes.push_back(prefix + "reference not understood");
    }
  }

  // The name field holds comma-separated last, first and middle names. Each part is cut to 30
  // characters before it is trimmed, so leading blanks count toward the 30, and parts beyond the
  // third are dropped.
  const std::vector<std::string> names = Split(TrimBlanks(Field(line, {55, 104})), ',');
  std::string* nameColumns[] = {&row.lastName, &row.firstName, &row.middleName};
  for (size_t i = 0; i < 3 && i < names.size(); ++i) *nameColumns[i] = Utf8(TrimBlanks(names[i].substr(0, kNameWidth)));
  // This is the number of comma parts found, capped at 3; "LAST,FIRST" gives 2.
  row.nameParts = static_cast<int>(std::min<size_t>(3, names.size()));

  const std::vector<std::string> address = Split(TrimBlanks(Field(line, {105, 144})), ',');
  std::string* addressColumns[] = {&row.addr1, &row.city};
  bool cut = false;
  // Unlike names, each address part is trimmed before it is cut, and the cut is noted, but only
  // under layout 1.
  for (size_t i = 0; i < 2 && i < address.size(); ++i) {
    std::string part = TrimBlanks(address[i]);
    if (part.size() > kNameWidth) {
      cut = true;
      part = TrimBlanks(part.substr(0, kNameWidth));
    }
    *addressColumns[i] = Utf8(part);
  }
  row.addressParts = static_cast<int>(std::min<size_t>(2, address.size()));
  if (cut && layout == eDMVFmtOnt1) notes.push_back(prefix + "address cut to 30 characters");

  const std::string postal = TrimBlanks(Field(line, {145, 150}));
  row.postal = Utf8(postal);
  row.sex = Utf8(TrimBlanks(Field(line, {54, 54})));
  std::string licence = TrimBlanks(Field(line, {33, 47}));
  // Dashes are removed before InsertDashes runs, so the stored licence does not depend on whether
  // the file already had them.
  std::erase(licence, '-');
  row.licence = Utf8(InsertDashes(licence, "-", 5));
  row.dob = BirthDate(TrimBlanks(Field(line, {48, 53})), today);
  row.make = Utf8(TrimBlanks(Field(line, {151, 154})));
  // The two digits are read as a number, so "07" is stored as "7".
  row.year = std::to_string(LeadingNumber(TrimBlanks(Field(line, {155, 156}))));
  row.color = Utf8(TrimBlanks(Field(line, at.colour)));
  row.tagExpire = LeadingNumber(TrimBlanks(Field(line, at.expiry)));
  // The state and country are set only when the postal code begins with a letter the Province
  // table knows; otherwise both keep their defaults.
  if (!postal.empty() && *Province(postal[0])) {
    row.state = std::string(Province(postal[0]));
    row.country = std::string("CANADA");
  }
  return row;
}

}  // namespace

std::vector<DmvResponseRow> ParseDmvResponse(std::string_view bytes, int32_t layout, double today,
                                             std::vector<std::string>& notes,
                                             const std::function<void(size_t)>& progress) {
  std::vector<DmvResponseRow> rows;
  // Room for a file of whole records, so that the rows are not moved as the file is read.
  rows.reserve(bytes.size() / 200 + 1);
  size_t start = 0;
  size_t number = 0;
  while (start < bytes.size()) {
    // A plain scan: find_first_of looks each byte up in the set of line ends.
    size_t end = start;
    while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n') ++end;
    const std::string_view line = bytes.substr(start, end - start);
    size_t next = end;
    // A CR LF pair counts as one line end, and a lone CR or LF also ends a line, so "a\r\rb"
    // yields an empty line between a and b. The progress callback receives the offset just past
    // the line end.
    if (next < bytes.size()) next += (bytes[next] == '\r' && next + 1 < bytes.size() && bytes[next + 1] == '\n') ? 2 : 1;
    ++number;
    if (progress) progress(next);
    // Any line not starting with "PKRD" is skipped but still counted for the notes' line numbers.
    if (line.substr(0, 4) == "PKRD") rows.push_back(Detail(Cleaned(line), layout, today, number, notes));
    start = next;
  }
  return rows;
}

bool ProcDMVResponse::Import() {
  if (TrimBlanks(FileName()).empty()) {
    AddLog("Filename is missing");
    StepFailed("Filename is missing");
    return false;
  }
  AddLog("Opening File [" + FileName() + "]");
  if (RefusedAsDatabase(kImportCaption)) return false;
  std::error_code missing;
  // Passing an error code makes symlink_status report failure without throwing. A dangling link
  // counts as existing here and is then refused by ReadResponseFile when it cannot be opened.
  if (!std::filesystem::exists(std::filesystem::symlink_status(FileName(), missing))) {
    AddLog("File doesn't exist");
    StepFailed("File doesn't exist");
    return false;
  }
  Broker& broker = GetBroker();
  std::vector<DmvResponseRow> rows;
  try {
    const int32_t layout = num::Long(Val(DmvSetting(eCFGDMVFormat, eCFGDMVFormat)));
    if (layout != eDMVFmtOnt1 && layout != eDMVFmtOnt2) {
      const std::string refusal = "Unknown DMV file layout " + std::to_string(layout);
      StepFailed(refusal);
      AddLog(refusal);
      UI().MsgBox(Q(refusal), vbOKOnly, Q(kImportCaption));
      LogFinished();
      return false;
    }
    const std::string bytes = ReadResponseFile(FileName());
    // The maximum is (size + 127) / 128 rounded to the nearest whole number. A 1000-byte file
    // gives 1127 / 128 ≈ 8.8, so a maximum of 9, while its last line reports 1000 / 128 = 7 whole
    // blocks.
    const int32_t max = num::Nearest<int32_t>((bytes.size() + 127) / static_cast<double>(kBlock));
    std::vector<std::string> notes;
    // Today's date is the century cut for birth years, and the callback turns each line-end offset
    // into whole blocks.
    rows = ParseDmvResponse(bytes, layout, Clock::Today(), notes, [&](size_t at) {
      UpdateProgress(static_cast<int32_t>(at / kBlock), max);
    });
    // The whole blocks read fall short of the rounded-up maximum: show the file as read.
    UpdateProgress(max, max);
    for (const std::string& note : notes) AddLog(note);
  } catch (const Error& e) {
    StepFailed(e.description());
    process::ShowProcessError(e.description(), kImportCaption);
    LogFinished();
    return false;
  }

  // Purging before adding leaves the staging table holding only this file's responses when
  // validation runs over them.
  const bool written = WriteInTransaction(kImportCaption, [&] {
    broker.Request(bkrDMV_Purge);
    AddDMVResponses(rows);
    broker.Request(bkrDMV_Validate);
  });
  if (written) {
    // The affected count covers every detail row, including rows whose reference was not
    // understood.
    setAffected(static_cast<int32_t>(rows.size()));
    StepDone();
  }
  LogFinished();
  return written;
}

std::string ProcDMVResponse::ReadResponseFile(const std::string& name) {
  // refuse always throws, so the code after each of its calls runs only when that step succeeded.
  const auto refuse = [&name](int32_t number, int error) {
    throw Error(number, "Cannot read " + name + ": " + std::strerror(error), "ProcDMVResponse");
  };
  // The DMV's answer, opened without waiting, so that a pipe without a writer is refused
  // rather than awaited.
  OpenRefusal refusal;
  const FileDescriptor file = OpenRegularFile(name, O_RDONLY, 0, &refusal);
  if (!file) throw Error(err::PathFileAccess, "Cannot read " + name + ": " + refusal.reason, "ProcDMVResponse");
  const int fd = file.get();
  struct stat info {};
  if (::fstat(fd, &info) != 0) refuse(err::PathFileAccess, errno);
  std::string bytes;
  // st_size only sizes the reservation; reading goes on to end of file whatever the size said.
  bytes.reserve(static_cast<size_t>(info.st_size));
  char block[65536];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n == 0) break;
    if (n < 0) {
      // A read interrupted by a signal is retried rather than reported as a failure.
      if (errno == EINTR) continue;
      refuse(kDeviceIO, errno);
    }
    bytes.append(block, static_cast<size_t>(n));
  }
  return bytes;
}

bool ProcDMVResponse::Mark() {
  AddLog("Marking Responses");
  Broker& broker = GetBroker();
  int32_t unclassified = 0;
  int32_t staged = 0;
  try {
    auto rows = RecordsetOf(broker.Request(bkrDMV_Response, {Variant(int32_t{0})}));
    // Every staged response is counted. Those whose ErrorCode is null or empty have not been
    // classified, so the staging table must have been filled and validated by Import.
    for (; !rows->Eof(); rows->MoveNext()) {
      ++staged;
      const Variant& code = rows->Fields("ErrorCode").Value();
      if (code.isNull() || code.isEmpty()) ++unclassified;
    }
    rows->Close();
  } catch (const Error& e) {
    StepFailed(e.description());
    process::ShowProcessError(e.description(), kResponsesCaption);
    return false;
  }
  // A single unclassified response refuses the whole mark before anything is written.
  if (unclassified > 0) {
    const std::string refusal =
        std::to_string(unclassified) + " responses are not classified. Import the response file again.";
    StepFailed(refusal);
    AddLog(refusal);
    UI().MsgBox(Q(refusal), vbOKOnly, Q(kResponsesCaption));
    return false;
  }
  // Applying and purging run in one WriteInTransaction call, and the affected count is the number
  // staged before applying.
  const bool written = WriteInTransaction(kResponsesCaption, [&] {
    ValueOf(broker.Request(bkrDMV_Apply));
    broker.Request(bkrDMV_Purge);
  });
  if (written) {
    setAffected(staged);
    StepDone();
  }
  return written;
}

bool ProcDMVResponse::Report(int32_t& n) {
  // Only 101 and 102 are served: 101 previews RptDMVErrors and 102 previews RptDMVAccept, both
  // with the outstanding status and the NIC days setting.
  if (n != 101 && n != 102) {
    StepFailed("Report Not Implemented");
    UI().MsgBox(Q("Report Not Implemented"), vbOKOnly, Q(kResponsesCaption));
    return false;
  }
  try {
    Broker& broker = GetBroker();
    const Variant days = DmvSetting(eCfgDays, eDaysNIC);
    if (const std::optional<std::string> failure =
            PreviewDmvReport(n == 101 ? "RptDMVErrors" : "RptDMVAccept",
                             broker.Vernacular(eVenCitation) + " responses from " + broker.Vernacular(eVenDMV),
                             {Variant(int32_t{eTicketOutstanding}), days}))
      StepFailed(*failure);
  } catch (const Error& e) {
    StepFailed(e.description());
    process::ShowProcessError(e.description());
  }
  // false is returned on every path, a successful preview included.
  return false;
}

}  // namespace tw
