#include "desktop/processes/CitationExport.h"

#include <cctype>

#include <QString>

#include "common/Error.h"
#include "common/MessageBox.h"
#include "common/Variant.h"
#include "common/Windows1252.h"
#include "desktop/processes/ExportFile.h"
#include "desktop/processes/ProcessHelpers.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/core/FormatHelpers.h"
#include "ui/UserInterface.h"
#include "platform/ado/Recordset.h"

namespace tw {
namespace process {

const std::array<const char*, 58> kExportNames = {
    "UniqueID",     "Book",          "Citation",       "AgencyID",       "OfficerID",
    "Status",       "Obs1Date",      "Obs2Date",       "Obs1Time",       "Obs2Time",
    "CitDate",      "CitTime",       "LocationID",     "ZoneID",         "Position",
    "OrdinanceID",  "OrdinanceAmt",  "EarlyFineAmt",   "SetFineAmt",     "CourtAmt",
    "FineAllocGroup", "CourtAllocGroup", "MakeID",     "Model",          "Year",
    "ColorID",      "StateID",       "Tag",            "TagExpire",      "Sticker",
    "StickerExpire", "DistMark",     "Remarks",        "PaidDate",       "ReminderDate",
    "CourtDate",    "Voided",        "VoidDate",       "VoidReason",     "OwnerLName",
    "OwnerFName",   "OwnerMName",    "OwnerAddr1",     "OwnerAddr2",     "OwnerCity",
    "OwnerState",   "OwnerPostal",   "OwnerPhone",     "OwnerFax",       "OwnerEMail",
    "OwnerSex",     "OwnerDriverLicense", "OwnerDOB",  "OfficerResponse", "ordinancePrint",
    "synopsis",     "Zone",          "Location"};

namespace {

bool HoldsAmt(std::string_view name) {
  for (size_t i = 0; i + 3 <= name.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(name[i])) == 'A' &&
        std::toupper(static_cast<unsigned char>(name[i + 1])) == 'M' &&
        std::toupper(static_cast<unsigned char>(name[i + 2])) == 'T')
      return true;
  }
  return false;
}

}  // namespace

std::string ExportValue(std::string_view name, ado::DataTypeEnum type, const Variant& value) {
  if (HoldsAmt(name)) return FormatMoney(value);
  if (type == ado::adDate || type == ado::adDBDate) return FormatDate(value);
  if (value.isNull() || value.isEmpty()) return {};
  return value.toText();
}

namespace {

// `value` between double quotes at the end of `line`: a quote inside doubled, a line break
// (CR LF, CR or LF) written CR LF.
void AppendQuoted(std::string& line, std::string_view value) {
  line += '"';
  size_t plain = 0;  // the start of the run not yet copied
  for (size_t k = 0; k < value.size(); ++k) {
    const char c = value[k];
    if (c != '"' && c != '\r' && c != '\n') continue;
    line.append(value.data() + plain, k - plain);
    if (c == '"') {
      line += "\"\"";
    } else {
      // CR LF or a CR or LF alone: one line break either way.
      line += "\r\n";
      if (c == '\r' && k + 1 < value.size() && value[k + 1] == '\n') ++k;
    }
    plain = k + 1;
  }
  line.append(value.data() + plain, value.size() - plain);
  line += '"';
}

}  // namespace

std::string ExportLine(const std::vector<std::string>& values) {
  std::string line;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) line += ',';
    AppendQuoted(line, values[i]);
  }
  line += "\r\n";
  return line;
}

}  // namespace process

namespace {

constexpr const char* kSource = "Export";

// One column of the file over the rows of a set: its value of the current row written as
// ExportValue writes it, without the copies and lookups a value at a time would make.
class ExportColumn {
 public:
  ExportColumn(std::string_view name, ado::Field& field)
      : name_(name), field_(field), type_(field.Type()), money_(process::HoldsAmt(name)) {}

  void Append(std::string& line) {
    const Variant& value = field_.Value();
    if (money_ || type_ == ado::adDate || type_ == ado::adDBDate) {
      process::AppendQuoted(line, process::ExportValue(name_, type_, value));
    } else if (value.isString()) {
      process::AppendQuoted(line, value.str());
    } else if (value.isDate()) {
      // Rows in date order repeat their dates: the text of the last one is kept.
      const double serial = value.toDate();
      if (!dated_ || serial != lastDate_) {
        lastText_ = value.toText();
        lastDate_ = serial;
        dated_ = true;
      }
      process::AppendQuoted(line, lastText_);
    } else if (value.isNull() || value.isEmpty()) {
      line += "\"\"";
    } else {
      process::AppendQuoted(line, value.toText());
    }
  }

 private:
  std::string_view name_;
  ado::Field& field_;
  ado::DataTypeEnum type_;
  bool money_;
  bool dated_ = false;
  double lastDate_ = 0;
  std::string lastText_;
};

bool IsAscii(std::string_view bytes) {
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

bool clsCitationExport::ExportCitations(int32_t major,
                                        const std::function<std::shared_ptr<ado::Recordset>()>& request) {
  const std::string target = FileName();
  std::string description;
  bool failed = false;
  AddLog("Opening [" + target + "]");
  if (RefusedAsDatabase("")) return false;
  process::RemoveLeftovers(target, [this](const std::string& line) { AddLog(line); });
  try {
    process::ExportTemp file(target);
    std::vector<std::string> values(process::kExportNames.begin(), process::kExportNames.end());
    file.Write(process::ExportLine(values));

    std::shared_ptr<ado::Recordset> rows = request();
    // The rows go to the file, a stretch of its own before the record's.
    ShowStretch(kWritingFileStretch);
    std::vector<int32_t> sent;
    if (!rows->Eof()) {
      rows->MoveLast();
      rows->MoveFirst();
      const int32_t max = rows->RecordCount();
      sent.reserve(static_cast<size_t>(max));
      // Every name is found once, on the first row; a set lacking one fails there.
      std::vector<ExportColumn> columns;
      columns.reserve(process::kExportNames.size());
      for (const char* name : process::kExportNames) columns.emplace_back(name, rows->Fields(name));
      ado::Field& book = rows->Fields("Book");
      ado::Field& number = rows->Fields("Citation");
      ado::Field& id = rows->Fields("UniqueID");
      int32_t counter = 0;
      std::string line;
      for (; !rows->Eof(); rows->MoveNext()) {
        UpdateProgress(++counter, max);
        line.clear();
        for (size_t i = 0; i < columns.size(); ++i) {
          if (i > 0) line += ',';
          columns[i].Append(line);
        }
        line += "\r\n";
        bool lossy = false;
        if (IsAscii(line)) file.Write(line);
        else file.Write(Utf8ToWindows1252(line, &lossy));
        if (lossy)
          AddLog("Citation " + book.Value().toText() + "-" + number.Value().toText() +
                 ": a character with no Windows-1252 form was written as \"?\"");
        sent.push_back(id.Value().toLong());
      }
    }
    rows->Close();
    rows.reset();
    // A record that fails has shown its box and been logged; the earlier file is back.
    if (PutExportInPlace(file, major, sent, "", kSource)) setAffected(static_cast<int32_t>(sent.size()));
  } catch (const Error& e) {
    failed = true;
    description = e.description();
  } catch (const std::exception& e) {
    failed = true;
    description = e.what();
  }
  if (failed) {
    StepFailed(description);
    process::ShowProcessError(description);
  }
  LogFinished();
  return false;
}

}  // namespace tw
