#include "desktop/processes/ProcDMVQuery.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <optional>
#include <strings.h>
#include <tuple>

#include <QString>

#include "broker/Broker.h"
#include "broker/ProcessSent.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "common/Error.h"
#include "common/MessageBox.h"
#include "common/Number.h"
#include "common/Requests.h"
#include "common/Text.h"
#include "common/Windows1252.h"
#include "desktop/processes/DmvProcesses.h"
#include "desktop/processes/ExportFile.h"
#include "desktop/processes/ProcessHelpers.h"
#include "desktop/shell/StartUp.h"
#include "ui/UserInterface.h"
#include "platform/ado/Recordset.h"

namespace tw {
namespace {

using process::Q;
using process::RecordsetOf;
using process::ValueOf;

constexpr const char* kCrLf = "\r\n";
constexpr const char* kExportCaption = "DMV Query Export";
constexpr const char* kNotImplemented = "Report Not Implemented";
constexpr size_t kTagWidth = 10;
constexpr size_t kDetailWidth = 43;
// The rows of one page of the Mark's read of its selection.
constexpr int32_t kRowsPerRead = 5000;

// The count of the header and the trailer: six digits, more when larger.
std::string Count6(size_t count) {
  std::string digits = std::to_string(count);
  return digits.size() < 6 ? std::string(6 - digits.size(), '0') + digits : digits;
}

// Bytes the file may not carry inside a field: controls, and the code page's undefined five
// (which only stand for C1 controls).
bool IsControlByte(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F || IsUndefinedWindows1252Byte(byte);
}

// The plate as the layout carries it, or nothing when it cannot be carried as it stands.
std::optional<std::string> TagBytes(const std::string& tag, int32_t layout) {
  bool lossy = false;
  std::string bytes = Utf8ToWindows1252(tag, &lossy);
  if (lossy) return std::nullopt;
  for (unsigned char byte : bytes) {
    if (IsControlByte(byte)) return std::nullopt;
    if (layout == eDMVFmtOnt1 && byte == '"') return std::nullopt;
  }
  if (layout == eDMVFmtOnt2 && bytes.size() > kTagWidth) return std::nullopt;
  return bytes;
}

std::string PadRight(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// Whether a date-time column's value is none (null or empty).
bool NoDate(const Variant& value) { return value.isNull() || value.isEmpty(); }

// The query's selection: status 1, older than the days, not archived, by date and time (those
// without a date or a time first, as the request orders them), citations of one moment in
// the order they were entered. Read a page at a time by UniqueID, each page one short
// statement, the bar told after each; `total` answers the rows read.
std::vector<DmvQueryCitation> Selection(Broker& broker, int32_t days, int32_t state, int32_t& total) {
  const int32_t expected = ValueOf(broker.Request(bkrCitation_Status_Days_Count,
                                                  {Variant(int16_t{eTicketOutstanding}), Variant(days)}))
                               .toLong();
  struct Selected {
    DmvQueryCitation citation;
    std::optional<double> date;
    std::optional<double> time;
  };
  std::vector<Selected> selected;
  total = 0;
  for (int32_t after = INT32_MIN;;) {
    auto rows = RecordsetOf(broker.Request(bkrCitation_Status_Days,
                                           {Variant(int32_t{eTicketOutstanding}), Variant(days), Variant(int32_t{0}),
                                            Variant(after), Variant(kRowsPerRead)}));
    int32_t read = 0;
    for (; !rows->Eof(); rows->MoveNext()) {
      ++read;
      after = num::Long(Val(rows->Fields("UniqueID").Value()));
      const Variant& stateId = rows->Fields("StateID").Value();
      if (state != 0 && (stateId.isNull() || stateId.isEmpty() || Val(stateId) != state)) continue;
      Selected one;
      one.citation.uniqueId = after;
      one.citation.book = num::Long(Val(rows->Fields("Book").Value()));
      one.citation.citation = num::Long(Val(rows->Fields("Citation").Value()));
      one.citation.tag = rows->Fields("Tag").Value();
      const Variant& date = rows->Fields("CitDate").Value();
      if (!NoDate(date)) one.date = date.toDate();
      one.citation.citDate = one.date.value_or(0);
      const Variant& time = rows->Fields("CitTime").Value();
      if (!NoDate(time)) one.time = time.toDate();
      selected.push_back(std::move(one));
    }
    rows->Close();
    total += read;
    ReportProgress(static_cast<size_t>(std::min(total, expected)), static_cast<size_t>(std::max(total, expected)));
    if (read < kRowsPerRead) break;
  }
  // Nothing (nullopt) sorts first, as the request's "nulls first" does.
  std::stable_sort(selected.begin(), selected.end(), [](const Selected& a, const Selected& b) {
    return std::tie(a.date, a.time) < std::tie(b.date, b.time);
  });
  std::vector<DmvQueryCitation> selection;
  selection.reserve(selected.size());
  for (Selected& one : selected) selection.push_back(std::move(one.citation));
  return selection;
}

}  // namespace

std::string DmvDate(double serial) {
  const DateParts parts = SplitDate(serial);
  const int values[] = {((parts.year % 100) + 100) % 100, parts.month, parts.day};
  std::string text;
  for (int value : values) {
    text += static_cast<char>('0' + value / 10);
    text += static_cast<char>('0' + value % 10);
  }
  return text;
}

DmvQueryFile BuildDmvQueryFile(const std::vector<DmvQueryCitation>& citations, int32_t layout, double runDate,
                               const std::string& authorisation) {
  DmvQueryFile file;
  std::string records;
  const std::string code = Utf8ToWindows1252(authorisation);
  for (const DmvQueryCitation& citation : citations) {
    if (citation.tag.isNull() || citation.tag.isEmpty()) continue;
    const std::string tag = citation.tag.toText();
    if (tag == "NONE") continue;
    const std::string reference = std::to_string(citation.book) + "/" + std::to_string(citation.citation);
    const std::optional<std::string> bytes = TagBytes(tag, layout);
    if (!bytes) {
      file.skipped.push_back(reference);
      continue;
    }
    if (layout == eDMVFmtOnt1) {
      records += "\"" + *bytes + "\",\"" + DmvDate(citation.citDate) + "\",\"" + reference + "\"" + kCrLf;
    } else {
      std::string detail = "PKTD" + PadRight(*bytes, kTagWidth) + DmvDate(citation.citDate) + reference;
      records += PadRight(detail, kDetailWidth).substr(0, kDetailWidth) + code + kCrLf;
    }
    file.sent.push_back(citation.uniqueId);
  }
  if (layout == eDMVFmtOnt2) {
    const std::string count = Count6(file.sent.size());
    file.bytes = "PKTA    1" + DmvDate(runDate) + count + "YN" + kCrLf + records + "PKTZ" + count + kCrLf;
  } else {
    file.bytes = std::move(records);
  }
  return file;
}

bool ProcDMVQuery::NoCase::operator()(const std::string& a, const std::string& b) const {
  return ::strcasecmp(a.c_str(), b.c_str()) < 0;
}

void ProcDMVQuery::setParameter(const std::string& name, const Variant& value) { parameters_[name] = value; }

int32_t ProcDMVQuery::GetStateParm() const {
  auto found = parameters_.find("State");
  if (found == parameters_.end()) return 0;
  return num::TryWhole<int32_t>(Val(Variant(found->second.toText()))).value_or(0);
}

bool ProcDMVQuery::Export() {
  const int32_t state = GetStateParm();
  setAffected(0);
  AddLog("Opening [" + FileName() + "]");
  if (RefusedAsDatabase(kExportCaption)) return false;
  Broker& broker = GetBroker();
  process::RemoveLeftovers(FileName(), [this](const std::string& line) { AddLog(line); });
  bool done = false;
  try {
    const int32_t days = DmvSetting(eCfgDays, eDaysNIC).toInteger();
    const int32_t layout = num::Long(Val(DmvSetting(eCFGDMVFormat, eCFGDMVFormat)));
    if (layout != eDMVFmtOnt1 && layout != eDMVFmtOnt2) {
      const std::string refusal = "Unknown DMV file layout " + std::to_string(layout);
      StepFailed(refusal);
      AddLog(refusal);
      UI().MsgBox(Q(refusal), vbOKOnly, Q(kExportCaption));
      LogFinished();
      return false;
    }
    std::string code;
    if (layout == eDMVFmtOnt2) {
      const Variant value = DmvSetting(eCfgDMVValue, eDMVValAuth);
      code = TextOrEmpty(value);
    }
    ShowStretch(kReadingCitationsStretch);
    int32_t total = 0;
    std::vector<DmvQueryCitation> selection;
    {
      // Nothing is written yet: the clerk may stop it.
      StoppableStretch stoppable("Cancel stops the export; nothing is written.",
                                 "Cancelled; nothing was written or recorded.", "ProcDMVQuery");
      selection = Selection(broker, days, state, total);
    }
    ShowStretch(kWritingFileStretch);
    const DmvQueryFile file = BuildDmvQueryFile(selection, layout, Clock::Today(), code);
    for (const std::string& reference : file.skipped) AddLog("Skipped " + reference + ": tag does not fit the file");

    process::ExportTemp written(FileName());
    written.Write(file.bytes);
    UpdateProgress(1, 1);
    // A record that fails has shown its box and been logged; the earlier file is back.
    if (!PutExportInPlace(written, eProcDMVQuery, file.sent, kExportCaption, "ProcDMVQuery")) {
      LogFinished();
      return false;
    }
    setAffected(static_cast<int32_t>(file.sent.size()));
    AddLog(std::to_string(file.sent.size()) + " Records Exported.");
    done = true;
  } catch (const std::exception& e) {
    const Error* error = dynamic_cast<const Error*>(&e);
    const std::string description = error ? error->description() : e.what();
    StepFailed(description);
    process::ShowProcessError(description, kExportCaption);
    AddLog(description);
  }
  if (done) StepDone();
  LogFinished();
  return done;
}

bool ProcDMVQuery::Mark() {
  const int32_t state = GetStateParm();
  AddLog("Marking Submitted");
  setAffected(0);
  Broker& broker = GetBroker();
  int32_t marked = 0;
  // The citations of the chosen state the selection holds: those of other states that the
  // mark leaves are none of this mark's.
  std::vector<int32_t> ofState;
  // A query's citation paid, voided, archived or moved on since waits for no mark (the
  // selection below never holds it): it leaves the record.
  const bool written = MarkInTransaction(eProcDMVQuery, "ProcDMVQuery",
                                         "Status = " + std::to_string(eTicketOutstanding) + " and archived = 0",
                                         [&](const std::vector<int32_t>& recorded) {
    // Only what the file under each name carries, never a stopped export's earlier record:
    // the transaction begins once no run of a name is between its note and its record.
    marked = 0;
    const int32_t days = DmvSetting(eCfgDays, eDaysNIC).toInteger();
    // The selection is read a page at a time, by UniqueID, each page a statement of this
    // transaction that locks the rows it reads: between pages the bar moves and the window is
    // drawn again. Its maximum is the selection's count, itself one short statement.
    ShowStretch(kReadingCitationsStretch);
    const int32_t expected = ValueOf(broker.Request(bkrCitation_Status_Days_Count,
                                                    {Variant(int16_t{eTicketOutstanding}), Variant(days)}))
                                 .toLong();
    std::vector<std::shared_ptr<ado::Recordset>> pages;
    int32_t max = 0;
    for (int32_t after = INT32_MIN;;) {
      auto page = RecordsetOf(broker.Request(bkrCitation_Status_Days,
                                             {Variant(int32_t{eTicketOutstanding}), Variant(days), Variant(int32_t{0}),
                                              Variant(after), Variant(kRowsPerRead)}));
      const int32_t rows = page->RecordCount();
      if (rows == 0) break;
      max += rows;
      page->MoveLast();
      after = num::Long(Val(page->Fields("UniqueID").Value()));
      page->MoveFirst();
      pages.push_back(std::move(page));
      UpdateProgress(std::min(max, expected), std::max(max, expected));
      if (rows < kRowsPerRead) break;
    }
    UpdateProgress(max, max);
    std::vector<int32_t> moved;
    ofState.clear();
    int32_t record = 0;
    ShowStretch(kMarkingStretch);
    for (const std::shared_ptr<ado::Recordset>& rows : pages) {
      for (; !rows->Eof(); rows->MoveNext()) {
        UpdateProgress(++record, max);
        const int32_t id = num::Long(Val(rows->Fields("UniqueID").Value()));
        const Variant& stateId = rows->Fields("StateID").Value();
        if (state != 0 && (stateId.isNull() || stateId.isEmpty() || Val(stateId) != state)) continue;
        ofState.push_back(id);
        if (!std::binary_search(recorded.begin(), recorded.end(), id)) continue;
        rows->Fields("Status").setValue(Variant(int32_t{eTicketDMVSubmitted}));
        rows->Update();
        moved.push_back(id);
      }
      rows->Close();
    }
    // The record of what was sent forgets what moved, a stretch of its own on the bar.
    ShowStretch(kRecordingStretch);
    RemoveProcessSent(broker, eProcDMVQuery, moved, [this](size_t done, size_t total) {
      UpdateProgress(static_cast<int32_t>(done), static_cast<int32_t>(total));
    });
    marked = static_cast<int32_t>(moved.size());
    std::sort(ofState.begin(), ofState.end());
  }, [&](int32_t citation) { return std::binary_search(ofState.begin(), ofState.end(), citation); });
  if (written) {
    setAffected(marked);
    AddLog(std::to_string(marked) + " Records Marked.");
    StepDone();
  }
  LogFinished();
  return written;
}

bool ProcDMVQuery::Report(int32_t& n) {
  if (n != 101) {
    StepFailed(kNotImplemented);
    UI().MsgBox(Q(kNotImplemented), vbOKOnly, Q("DMV Query"));
    return false;
  }
  try {
    Broker& broker = GetBroker();
    const Variant days = DmvSetting(eCfgDays, eDaysNIC);
    if (const std::optional<std::string> failure = PreviewDmvReport(
            "RptDMVList", broker.Vernacular(eVenCitation) + " submitted to " + broker.Vernacular(eVenDMV),
            {Variant(int32_t{eTicketOutstanding}), days, Variant(GetStateParm())}))
      StepFailed(*failure);
  } catch (const Error& e) {
    StepFailed(e.description());
    process::ShowProcessError(e.description());
  }
  return false;
}

}  // namespace tw
