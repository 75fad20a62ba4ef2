/*
 * The court request process: its export file, letters, listing and the mark of what was sent.
 * Export and Letters both read the CRC-ready citations as of the settings object's AsOfDate, each
 * with its own fresh read. Report reads the report printer and the two day counts first, then
 * prints the letters (101) or previews the listing (102). Letters fills the court template one row
 * per citation and records the UniqueIDs it sent under kMajor. Mark later moves those recorded
 * citations on, in one transaction.
 */
#include "desktop/processes/ProcCourtQuery.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include <QStringList>

#include "broker/Broker.h"
#include "broker/ProcessSent.h"
#include "broker/SentMarks.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "common/Error.h"
#include "common/Format.h"
#include "common/Locale.h"
#include "common/MessageBox.h"
#include "common/Number.h"
#include "common/Requests.h"
#include "common/Text.h"
#include "desktop/processes/ExportFile.h"
#include "desktop/processes/LetterSupport.h"
#include "desktop/processes/ProcReports.h"
#include "desktop/processes/ProcessHelpers.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/clsPrtAssign.h"
#include "desktop/shell/core/FormatHelpers.h"
#include "desktop/shell/core/clsGlobals.h"
#include "ui/UserInterface.h"
#include "platform/ado/Recordset.h"
#include "platform/documents/Document.h"
#include "platform/documents/LetterActions.h"
#include "reports/engine/IReport.h"
#include "reports/engine/OutputDevices.h"

namespace tw {
namespace {

using process::LetterDate;
using process::Q;
using process::RecordsetOf;
using process::ReplaceAll;
using process::ValueOf;

// kMajor is the process number that the export, the sent record and the mark all share.
// kCourtTemplate is the document number given to LookupDocPath. kErrFieldMissing is the error
// number that Value takes to mean an absent column.
constexpr int32_t kMajor = 4;
constexpr int32_t kCourtTemplate = 4;
constexpr int32_t kErrFieldMissing = 3265;

// One element of the eCfgDays configuration list, read through the broker as a 16-bit count.
int16_t DayCount(int32_t element) {
  return ValueOf(GetBroker().Request(bkrConfig_Get_Value, {Variant(int32_t{eCfgDays}), Variant(element)})).toInteger();
}

// A new request on each call: the export and the letters each see the rows as they stand when they
// run.
std::shared_ptr<ado::Recordset> Candidates() {
  return RecordsetOf(GetBroker().Request(bkrCitation_CRC_Ready, {Variant::Date(Globals().AsOfDate)}));
}

// A column's value; Null when the row lacks the column (the letters pass over that).
Variant Value(ado::Recordset& rows, const char* column) {
  try {
    return rows.Fields(column).Value();
  } catch (const Error& e) {
    // Any other error still propagates to the caller.
    if (e.number() != kErrFieldMissing) throw;
    return Variant::Null();
  }
}

std::string Text(ado::Recordset& rows, const char* column) {
  return TextOrEmpty(Value(rows, column));
}

// Ten-thousandths as currency units with two decimals; a null stays empty.
std::string Amount(const Variant& value) {
  if (value.isNull() || value.isEmpty()) return {};
  char text[64];
  // Example: a stored 1234500 times 0.0001 is 123.45, printed "123.45"; 5 prints "0.00".
  std::snprintf(text, sizeof text, "%.2f", value.toDouble() * 0.0001);
  return text;
}

}  // namespace

// Example: "Ann", "", "Lee" joins to "Ann  Lee", needs no trim, and its double blank becomes one:
// "Ann Lee". All-blank parts trim to the empty text.
std::string CourtLetterName(const std::string& first, const std::string& middle, const std::string& last) {
  std::string name = first + " " + middle + " " + last;
  const size_t begin = name.find_first_not_of(' ');
  const size_t end = name.find_last_not_of(' ');
  name = begin == std::string::npos ? std::string() : name.substr(begin, end - begin + 1);
  return ReplaceAll(name, "  ", " ");
}

std::string CourtLetterAddress(const std::string& line1, const std::string& line2, const std::string& city,
                               const std::string& state, const std::string& postal) {
  // Example: with an empty second line, "1 Main\r\n\r\nTown ST 12345" loses the empty line and
  // becomes "1 Main\r\nTown ST 12345".
  std::string address = line1 + "\r\n" + line2 + "\r\n" + city + " " + state + " " + postal;
  address = ReplaceAll(address, "  ", " ");
  address = ReplaceAll(address, " \r\n", "\r\n");
  address = ReplaceAll(address, "\r\n ", "\r\n");
  address = ReplaceAll(address, "\r\n\r\n", "\r\n");
  return ReplaceAll(address, "\r\n\r\n", "\r\n");
}

bool ProcCourtQuery::Export() {
  return ExportCitations(kMajor, [] { return Candidates(); });
}

bool ProcCourtQuery::Report(int32_t& n) {
  QString printer;
  int32_t days = 0;
  // A failure here stops before any report, recorded as the step's failure and shown.
  try {
    int16_t bin = 0;
    clsPrtAssign().GetAssignment(QStringLiteral("REPORT"), printer, bin);
    // The sum is used only by the listing's cut-off.
    days = DayCount(eDaysCRC) + DayCount(eDaysNIC);
  } catch (const Error& e) {
    StepFailed(e.description());
    process::ShowProcessError(e.description());
    return false;
  }
  // Letters catches and records its own errors; the listing's are caught here. Every path answers
  // false.
  if (n == 101) {
    Letters();
  } else if (n == 102) {
    try {
      Listing(printer, days);
    } catch (const Error& e) {
      StepFailed(e.description());
      process::ShowProcessError(e.description());
    }
  } else {
    StepFailed("Report Not Implemented");
    UI().MsgBox(QStringLiteral("Report Not Implemented"), vbOKOnly, QStringLiteral("Court Request"));
  }
  return false;
}

std::unique_ptr<documents::ILetterDocument> ProcCourtQuery::OpenLetters(const QString& path, const QString& printerName) {
  std::unique_ptr<documents::Document> letter = documents::Document::Open(path.toStdString());
  // No document, so the caller reports the template as unable to load.
  if (!letter) return nullptr;
  return std::make_unique<documents::LetterDocument>(std::move(letter), printerName);
}

void ProcCourtQuery::Letters() {
  try {
    QString printer;
    int16_t bin = 0;
    clsPrtAssign().GetAssignment(QStringLiteral("LETTER"), printer, bin);
    const QString path = LookupDocPath(kCourtTemplate);
    std::unique_ptr<documents::ILetterDocument> letters = OpenLetters(path, printer);
    if (!letters) {
      StepFailed(process::UnableToLoad(path).toStdString());
      process::ShowUnableToLoad(path);
    } else {
      // Cleared first so the document holds only this run's rows.
      letters->Run(QStringLiteral("clearData"), {});
      std::shared_ptr<ado::Recordset> rows = Candidates();
      std::vector<int32_t> sent;
      if (!rows->Eof()) {
        // Moving to the last row and back before RecordCount, so the bar's maximum counts the
        // whole set.
        rows->MoveLast();
        rows->MoveFirst();
        const int32_t max = rows->RecordCount();
        int32_t counter = 0;
        for (; !rows->Eof(); rows->MoveNext()) {
          UpdateProgress(++counter, max);
          // Sixteen values in the order InsertData takes them; a column the row lacks becomes
          // empty text through Value.
          const QStringList values = {
              Q(Text(*rows, "Book")),
              Q(Text(*rows, "Citation")),
              Q(CourtLetterName(Text(*rows, "OwnerFName"), Text(*rows, "OwnerMName"), Text(*rows, "OwnerLName"))),
              Q(CourtLetterAddress(Text(*rows, "OwnerAddr1"), Text(*rows, "OwnerAddr2"), Text(*rows, "OwnerCity"),
                                   Text(*rows, "OwnerState"), Text(*rows, "OwnerPostal"))),
              Q(Text(*rows, "OwnerSex")),
              Q(LetterDate(Value(*rows, "OwnerDOB"))),
              Q(Text(*rows, "OwnerDriverLicense")),
              Q(Text(*rows, "Tag")),
              Q(Text(*rows, "OrdinancePrint")),
              Q(Text(*rows, "Section")),
              Q(Text(*rows, "SubSection")),
              Q(LetterDate(Value(*rows, "CitDate"))),
              Q(FormatTime(Value(*rows, "CitTime"))),
              Q(Text(*rows, "Location")),
              Q(Amount(Value(*rows, "SetFineAmt"))),
              Q(Amount(Value(*rows, "CourtAmt")))};
          letters->Run(QStringLiteral("InsertData"), values);
          // Each citation inserted is remembered for the sent record.
          sent.push_back(Value(*rows, "UniqueID").toLong());
        }
      }
      rows->Close();
      // Nothing is finished or recorded when no citation was inserted.
      if (!sent.empty()) {
        letters->Run(QStringLiteral("finish"), {});
        // Recorded right after the print returned, outside any transaction.
        AddProcessSent(GetBroker(), kMajor, sent, Clock::Now());
      }
    }
  } catch (const Error& e) {
    StepFailed(e.description());
    process::ShowProcessError(e.description());
    // The log line carries the time, the error's description and its source.
    AddLog(Locale::Current().DateText(Clock::Now()) + e.description() + " " + e.source());
  }
  // Logged as finished whether the letters succeeded or failed.
  LogFinished();
}

void ProcCourtQuery::Listing(const QString& printer, int32_t days) {
  // The as-of run's citations: the cut-off is the as-of date less the two day counts, a
  // count the listing takes as a 16-bit number of days.
  const double asOf = Globals().AsOfDate;
  // Example: day counts 30 and 60 give 90; with today 100 days past the as-of date the cut-off is
  // 190. A count outside the 16-bit range refuses the listing instead.
  const std::optional<int16_t> cutOff = num::TryWhole<int16_t>(days + std::floor(Clock::Today()) - std::floor(asOf));
  if (!cutOff) {
    const QString refusal = QStringLiteral("The As Of date ") + Q(Format(Variant::Date(std::floor(asOf)), "Short Date")) +
                            QStringLiteral(" is too far from today for the listing.");
    StepFailed(refusal.toStdString());
    UI().MsgBox(refusal, vbOKOnly, QStringLiteral("Court Request"));
    return;
  }
  std::unique_ptr<rpt::IReport> report = NewReport("RptCourtRequest");
  report->Setup(rpt::AssignedDevice(printer.toStdString()), Variant(LookupAgencyName()),
                Variant((LookupVernacular(eVenCitation) + QStringLiteral(" submitted to ") + LookupVernacular(eVenCourt))
                            .toStdString()),
                Variant(), Variant());
  // A failure to start the report is recorded as the step's failure.
  if (const std::optional<std::string> failure = BeginReport(*report, true, {Variant(*cutOff)})) StepFailed(*failure);
}

bool ProcCourtQuery::Mark() {
  std::vector<int32_t> moved;
  // A request's citation paid, voided or moved on since (or one of a status this mark never
  // moves, as evidence submitted or a trial requested) waits for no mark: it leaves the record.
  const bool done = MarkInTransaction(kMajor, "ProcCourtQuery", StatusIn({eTicketDMVResponded, eTicketNICLetter}),
                                      [&](const std::vector<int32_t>& recorded) {
    // Only what the file under each name carries, never a stopped export's earlier record:
    // the transaction begins once no run of a name is between its note and its record.
    moved = MarkSentCitations(GetBroker(), kMajor, recorded, {eTicketDMVResponded, eTicketNICLetter},
                              eTicketCourtConvictionRequested, "CRCDate", Clock::Today(), ShowsMarkProgress());
  });
  // A mark that did not complete counts as nothing moved, so the affected count is 0.
  if (!done) moved.clear();
  setAffected(static_cast<int32_t>(moved.size()));
  if (done) StepDone();
  AddLog(Locale::Current().DateText(Clock::Now()) + " Finished, " + std::to_string(moved.size()) + " updated");
  return done;
}

}  // namespace tw
