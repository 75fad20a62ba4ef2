#include "desktop/processes/CitationExport.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

#include <QString>

#include "broker/BrokerTransaction.h"
#include "broker/ProcessSent.h"
#include "common/Clock.h"
#include "common/Error.h"
#include "common/MessageBox.h"
#include "common/Variant.h"
#include "common/Windows1252.h"
#include "desktop/processes/ProcessHelpers.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/core/FormatHelpers.h"
#include "desktop/shell/ui/UserInterface.h"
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

std::string ExportLine(const std::vector<std::string>& values) {
  std::string line;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) line += ',';
    line += '"';
    const std::string& v = values[i];
    for (size_t k = 0; k < v.size(); ++k) {
      char c = v[k];
      if (c == '"') {
        line += "\"\"";
      } else if (c == '\r') {
        // CR LF or a CR alone: one line break either way.
        line += "\r\n";
        if (k + 1 < v.size() && v[k + 1] == '\n') ++k;
      } else if (c == '\n') {
        line += "\r\n";
      } else {
        line += c;
      }
    }
    line += '"';
  }
  line += "\r\n";
  return line;
}

}  // namespace process

namespace {

constexpr const char* kSource = "Export";

[[noreturn]] void RaiseFile(const std::string& what, const std::string& path) {
  throw Error(75, what + " " + path + ": " + std::strerror(errno), kSource);
}

// The temporary file beside the target: its owner alone may read it (it holds names,
// addresses and dates of birth); removed unless Keep() was called.
class TempFile {
 public:
  explicit TempFile(const std::string& target) {
    std::filesystem::path t(target);
    std::filesystem::path dir = t.parent_path();
    path_ = (dir.empty() ? std::filesystem::path(".") : dir) / ("." + t.filename().string() + ".XXXXXX");
    std::string pattern = path_.string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) RaiseFile("Cannot write", target);
    path_ = pattern;
    file_ = ::fdopen(fd, "wb");
    if (!file_) {
      ::close(fd);
      Remove();
      RaiseFile("Cannot write", target);
    }
  }
  ~TempFile() {
    if (file_) std::fclose(file_);
    if (!kept_) Remove();
  }
  void Write(const std::string& bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) RaiseFile("Cannot write", path_.string());
  }
  void Close() {
    bool good = std::fflush(file_) == 0 && ::fsync(::fileno(file_)) == 0;
    good = (std::fclose(file_) == 0) && good;
    file_ = nullptr;
    if (!good) RaiseFile("Cannot write", path_.string());
  }
  void Remove() { std::filesystem::remove(path_, ignored_); }
  void Keep() { kept_ = true; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::FILE* file_ = nullptr;
  bool kept_ = false;
  std::error_code ignored_;
};

}  // namespace

bool clsCitationExport::ExportCitations(int32_t major,
                                        const std::function<std::shared_ptr<ado::Recordset>()>& request) {
  const std::string target = FileName();
  std::string description, source;
  bool failed = false;
  AddLog("Opening [" + target + "]");
  try {
    TempFile file(target);
    std::vector<std::string> values(process::kExportNames.begin(), process::kExportNames.end());
    file.Write(process::ExportLine(values));

    std::shared_ptr<ado::Recordset> rows = request();
    std::vector<int32_t> sent;
    if (!rows->Eof()) {
      rows->MoveLast();
      rows->MoveFirst();
      const int32_t max = rows->RecordCount();
      sent.reserve(static_cast<size_t>(max));
      // Every name is found once, on the first row; a set lacking one fails there.
      std::vector<ado::Field*> fields;
      for (const char* name : process::kExportNames) fields.push_back(&rows->Fields(name));
      ado::Field& book = rows->Fields("Book");
      ado::Field& number = rows->Fields("Citation");
      ado::Field& id = rows->Fields("UniqueID");
      int32_t counter = 0;
      for (; !rows->Eof(); rows->MoveNext()) {
        UpdateProgress(++counter, max);
        for (size_t i = 0; i < fields.size(); ++i)
          values[i] = process::ExportValue(process::kExportNames[i], fields[i]->Type(), fields[i]->Value());
        bool lossy = false;
        file.Write(Utf8ToWindows1252(process::ExportLine(values), &lossy));
        if (lossy)
          AddLog("Citation " + book.Value().toText() + "-" + number.Value().toText() +
                 ": a character with no Windows-1252 form was written as \"?\"");
        sent.push_back(id.Value().toLong());
      }
    }
    rows->Close();
    rows.reset();
    file.Close();

    // Record what the file carries, then put it in place; a file that never arrives leaves
    // no record behind.
    if (WriteInTransaction("", [&] { AddProcessSent(GetBroker(), major, sent, Clock::Now()); })) {
      std::error_code renamed;
      std::filesystem::rename(file.path(), target, renamed);
      if (renamed) {
        file.Remove();
        WriteInTransaction("", [&] { RemoveProcessSent(GetBroker(), major, sent); });
        throw Error(75, "Cannot write " + target + ": " + renamed.message(), kSource);
      }
      file.Keep();
    } else {
      // The box has been shown; the temporary file goes with `file`.
    }
  } catch (const Error& e) {
    failed = true;
    description = e.description();
    source = e.source();
  } catch (const std::exception& e) {
    failed = true;
    description = e.what();
  }
  if (failed) {
    StepFailed(description);
    UI().MsgBox(QString::fromStdString(description + "\n" + source), vbOKOnly, QString());
  }
  LogFinished();
  return false;
}

}  // namespace tw
