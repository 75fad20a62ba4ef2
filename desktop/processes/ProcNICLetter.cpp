/*
 * Prints notice letters, several to a page, for the citations that the broker's status-and-days
 * request returns, and then marks the printed ones. The constructor reads the NIC days setting
 * once, and Export, Letters and AuditList all pass it to the broker. Letters fills each page's
 * slots with FillSlot, writes every bookmark through BookmarkValue, prints the page and records
 * its citations with AddProcessSent. Mark hands those records to MarkSentCitations with the
 * DMV-responded and NIC-letter statuses. NoticesPerPage decides from the layout's bookmarks how
 * many slots a page holds.
 */
#include "desktop/processes/ProcNICLetter.h"

#include <cctype>
#include <map>
#include <memory>
#include <vector>

#include "broker/Broker.h"
#include "broker/ProcessSent.h"
#include "broker/SentMarks.h"
#include "common/Clock.h"
#include "common/Enums.h"
#include "common/Error.h"
#include "common/Format.h"
#include "common/Locale.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "common/Text.h"
#include "desktop/processes/ExportFile.h"
#include "desktop/processes/LetterSupport.h"
#include "desktop/processes/ProcReports.h"
#include "desktop/processes/ProcessHelpers.h"
#include "desktop/processes/frmReportParms.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/clsPrtAssign.h"
#include "desktop/shell/core/FormatHelpers.h"
#include "ui/UserInterface.h"
#include "platform/ado/Recordset.h"
#include "platform/documents/Document.h"
#include "reports/engine/IReport.h"
#include "reports/engine/OutputDevices.h"

namespace tw {
namespace {

using process::LetterDate;
using process::Q;
using process::RecordsetOf;
using process::ReplaceAll;
using process::ValueOf;

// The same major number ties together the export, each page's sent records and the mark that reads
// them back.
constexpr int32_t kMajor = 3;

// One notice of a page: the row's values under their names in upper case, with OWNER and
// DUEDATE; an empty slot answers empty values.
using Slot = std::map<std::string, Variant>;

// Casting through unsigned char keeps bytes above 127 within the range std::toupper accepts.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The number at the start of a text (0 when it starts with none).
int LeadingNumber(const QString& text) {
  // Reading stops at the first non-digit or once the value passes 100000. "3up" gives 3, and
  // "1234567" stops at 123456 rather than overflowing.
  int n = 0;
  for (QChar c : text) {
    if (!c.isDigit()) break;
    n = n * 10 + c.digitValue();
    if (n > 100000) break;
  }
  return n;
}

std::string Text(const Slot& slot, const std::string& key) {
  auto found = slot.find(key);
  // Missing, null and empty values all read as the empty text.
  if (found == slot.end() || found->second.isNull() || found->second.isEmpty()) return {};
  return found->second.toText();
}

Slot FillSlot(ado::Recordset& rows) {
  Slot slot;
  ado::Fields& fields = rows.Fields();
  for (int32_t i = 0; i < fields.Count(); ++i) slot[Upper(fields.Item(i).Name())] = fields.Item(i).Value();
  // The owner block is built as a name line, two address lines and a city line joined by CR LF,
  // with blank separators left wherever a part is empty.
  std::string owner = TrimBlanks(Text(slot, "OWNERFNAME")) + " " + TrimBlanks(Text(slot, "OWNERMNAME")) + " " +
                      TrimBlanks(Text(slot, "OWNERLNAME")) + "\r\n" + Text(slot, "OWNERADDR1") + "\r\n" +
                      Text(slot, "OWNERADDR2") + "\r\n" + Text(slot, "OWNERCITY") + " " + Text(slot, "OWNERSTATE") +
                      " " + Text(slot, "OWNERPOSTAL");
  // Blanks at line ends and line starts are stripped first, then empty lines are dropped. The
  // second double-line pass catches the pair that the first leaves behind when two adjacent lines
  // are empty.
  owner = ReplaceAll(owner, " \r\n", "\r\n");
  owner = ReplaceAll(owner, "\r\n ", "\r\n");
  owner = ReplaceAll(owner, "\r\n\r\n", "\r\n");
  owner = ReplaceAll(owner, "\r\n\r\n", "\r\n");
  slot["OWNER"] = Variant(owner);
  // A citation without a late-payment date is due its DueDays after issue.
  Variant due = slot["LATEPAYDATE"];
  if (due.isNull() || due.isEmpty()) {
    const Variant issued = slot["CITDATE"];
    const Variant days = slot["DUEDAYS"];
    // A CITDATE that is not a date leaves no due date. A missing DueDays counts as zero, so such a
    // citation is due on its issue day; an issue serial of 45000 with DueDays 30 gives 45030.
    if (auto serial = DateOf(issued))
      due = Variant::Date(*serial + (days.isNull() || days.isEmpty() ? 0 : days.toDouble()));
  }
  slot["DUEDATE"] = due;
  return slot;
}

// Keys arrive upper-cased, matching the upper-cased column names FillSlot stores.
std::string BookmarkValue(const std::string& key, const Slot& slot, const std::string& agency) {
  // An empty notice prints blank, its book-and-number separator included.
  if (slot.empty()) return {};
  if (key == "AGENCYNAME") {
    // The citation's own agency when the row names one, else the agency the settings name.
    const std::string own = TrimBlanks(Text(slot, key));
    return own.empty() ? agency : own;
  }
  if (key == "ORDINANCE") return Text(slot, "ORDINANCEPRINT");
  // Book 12 and citation 345 give "12/345".
  if (key == "BOOKSEQ") return Text(slot, "BOOK") + "/" + Text(slot, "CITATION");
  if (key == "CITDATE" || key == "DUEDATE") {
    auto found = slot.find(key);
    return found == slot.end() ? std::string() : LetterDate(found->second);
  }
  if (key == "CITTIME") {
    auto found = slot.find(key);
    return found == slot.end() ? std::string() : FormatTime(found->second);
  }
  if (key == "SETFINEAMT" || key == "EARLYFINEAMT" || key == "COURTAMT") {
    auto found = slot.find(key);
    return found == slot.end() ? std::string() : FormatMoney(found->second);
  }
  // Any other bookmark prints the column of the same name as text, or empty text when the row has
  // no such column.
  return Text(slot, key);
}

}  // namespace

// A "#UP" bookmark's text sets the count, and a later "#UP" overrides an earlier one. Without one,
// or when its text starts with no number, the highest number after "__" in any bookmark name is
// used, so NAME__1 and NAME__3 give 3. The result is never below 1.
int NoticesPerPage(const QStringList& bookmarks, const std::function<QString(const QString&)>& textOf) {
  int perPage = 0;
  int largest = 0;
  for (const QString& name : bookmarks) {
    if (name.toUpper() == QLatin1String("#UP")) {
      perPage = LeadingNumber(textOf(name));
    } else {
      const QStringList parts = name.split(QStringLiteral("__"));
      if (parts.size() > 1) largest = std::max(largest, LeadingNumber(parts.last()));
    }
  }
  if (perPage == 0) perPage = largest;
  return perPage < 1 ? 1 : perPage;
}

ProcNICLetter::ProcNICLetter() {
  // The days setting is read once, here, so a change to it takes effect only for a newly
  // constructed process.
  days_ = ValueOf(GetBroker().Request(bkrConfig_Get_Value, {Variant(int32_t{eCfgDays}), Variant(int32_t{eDaysNIC})}))
              .toInteger();
}

bool ProcNICLetter::Export() {
  const int16_t days = days_;
  return ExportCitations(kMajor, [days] {
    return RecordsetOf(GetBroker().Request(bkrCitation_Status_Days_Ex, {Variant(int16_t{4}), Variant(int32_t{days})}));
  });
}

bool ProcNICLetter::Report(int32_t& n) {
  // The two checks are independent, and any other number does nothing.
  if (n == 101) Letters();
  if (n == 102) AuditList();
  return false;
}

bool ProcNICLetter::Mark() {
  std::vector<int32_t> moved;
  // A letter's citation paid, voided or moved on since waits for no mark: it leaves the record.
  const bool done = MarkInTransaction(kMajor, "ProcNICLetter", StatusIn({eTicketDMVResponded}),
                                      [&](const std::vector<int32_t>& recorded) {
    // Only what the file under each name carries, never a stopped export's earlier record:
    // the transaction begins once no run of a name is between its note and its record.
    moved = MarkSentCitations(GetBroker(), kMajor, recorded, {eTicketDMVResponded}, eTicketNICLetter,
                              "ReminderDate", Clock::Today(), ShowsMarkProgress());
  });
  // The affected count is the number MarkSentCitations returned, or 0 when the transaction did not
  // complete.
  setAffected(done ? static_cast<int32_t>(moved.size()) : 0);
  if (done) StepDone();
  LogFinished();
  return done;
}

void ProcNICLetter::Letters() {
  try {
    QString printer;
    int16_t bin = 0;
    clsPrtAssign().GetAssignment(QStringLiteral("LETTER"), printer, bin);
    const QString path = LookupDocPath(eDocViolationNotice);
    std::unique_ptr<documents::Document> layout = documents::Document::Open(path.toStdString());
    if (!layout) {
      StepFailed(process::UnableToLoad(path).toStdString());
      process::ShowUnableToLoad(path);
    } else {
      // The layout is opened here only to count slots and is closed before the rows are read. Each
      // page reopens it, so no bookmark text carries over from one page to the next.
      const int perPage = NoticesPerPage(layout->Bookmarks(), [&](const QString& name) { return layout->BookmarkText(name); });
      layout.reset();
      std::shared_ptr<ado::Recordset> rows = RecordsetOf(
          GetBroker().Request(bkrCitation_Status_Days_Ex, {Variant(int16_t{4}), Variant(int32_t{days_})}));
      int32_t max = 0;
      // The count is taken after moving to the last row and back; an empty set leaves max at 0.
      if (!rows->Eof()) {
        rows->MoveLast();
        rows->MoveFirst();
        max = rows->RecordCount();
      }
      int32_t counter = 0;
      const std::string agency = LookupAgencyName();
      while (!rows->Eof()) {
        // Slots past the last row stay empty Slots, which print blank, and page holds only the
        // UniqueIDs of the filled slots.
        std::vector<Slot> notices(static_cast<size_t>(perPage));
        std::vector<int32_t> page;
        for (Slot& slot : notices) {
          if (rows->Eof()) break;
          ++counter;
          slot = FillSlot(*rows);
          page.push_back(rows->Fields("UniqueID").Value().toLong());
          rows->MoveNext();
        }
        UpdateProgress(counter, max);
        std::unique_ptr<documents::Document> doc = documents::Document::Open(path.toStdString());
        if (!doc) {
          StepFailed(process::UnableToLoad(path).toStdString());
          process::ShowUnableToLoad(path);
          break;
        }
        for (const QString& name : doc->Bookmarks()) {
          const QStringList parts = name.split(QStringLiteral("__"));
          const int number = LeadingNumber(parts.last());
          std::string key = Upper(name.toStdString());
          int slot = 1;
          // On a multi-notice page, a bookmark "NAME__2" looks up key NAME in slot 2. With one
          // notice per page, or with no number after the last "__", the whole name is the key and
          // slot 1 is used. A number above the slot count throws error 9 before the page prints.
          if (parts.size() > 1 && perPage > 1 && number > 0) {
            key = Upper(QStringList(parts.mid(0, parts.size() - 1)).join(QStringLiteral("__")).toStdString());
            slot = number;
          }
          if (slot > perPage) throw Error(9, "Subscript out of range", "ProcNICLetter");
          doc->SetBookmarkText(name, Q(BookmarkValue(key, notices[static_cast<size_t>(slot - 1)], agency)));
        }
        // A failed print throws and ends the run before this page's citations are recorded, while
        // earlier pages keep their records.
        if (!doc->PrintOn(printer)) throw Error(482, "Printer error", "ProcNICLetter");
        doc.reset();
        // Recorded right after the page printed, outside any transaction.
        AddProcessSent(GetBroker(), kMajor, page, Clock::Now());
      }
      rows->Close();
    }
  } catch (const Error& e) {
    StepFailed(e.description());
    process::ShowProcessError(e.description());
    AddLog(e.description());
  }
  LogFinished();
}

void ProcNICLetter::AuditList() {
  try {
    QString printer;
    int16_t bin = 0;
    clsPrtAssign().GetAssignment(QStringLiteral("REPORT"), printer, bin);
    std::unique_ptr<rpt::IReport> report = NewReport("RptNICAudit");
    std::shared_ptr<rpt::clsParameters> parms = report->GetParms();
    if (!parms) parms = std::make_shared<rpt::clsParameters>();
    frmReportParms dialog;
    const int16_t answer = dialog.Display(report->Title(), *parms);
    // A dialog answer of 0 leaves without running the report. An answer of 2 sets BeginReport's
    // flag.
    if (answer == 0) return;
    report->Setup(rpt::AssignedDevice(printer.toStdString()), Variant(LookupAgencyName()),
                  Variant(), Variant(), Variant());
    if (const std::optional<std::string> failure =
            BeginReport(*report, answer == 2, {Variant(int32_t{4}), Variant(int32_t{days_})}))
      StepFailed(*failure);
  } catch (const Error& e) {
    StepFailed(e.description());
    process::ShowProcessError(e.description());
  }
}

}  // namespace tw
