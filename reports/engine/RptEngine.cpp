// The report engine: run loop, group breaks, page breaks, print elements and column values.
#include "reports/engine/RptEngine.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "broker/Broker.h"
#include "broker/BrokerMessageBox.h"
#include "broker/BrokerTransaction.h"
#include "broker/LibraryState.h"
#include "common/Clock.h"
#include "common/Error.h"
#include "common/Format.h"
#include "common/MessageBox.h"
#include "common/Utf8.h"
#include "common/Requests.h"
#include "platform/ado/Recordset.h"
#include "reports/engine/DllRegistration.h"
#include "reports/engine/OutputDevices.h"
#include "reports/engine/PictureBox.h"
#include "reports/engine/frmPreview.h"
#include "reports/engine/Progress.h"
#include "reports/engine/clsDrawBarcode.h"

namespace tw::rpt {

namespace {

constexpr const char* kCrLf = "\r\n";
constexpr int32_t kObjectVariableNotSet = 91;

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Trims only the space character. CR LF and tabs stay, which WordWrap relies on to see line breaks
// at the ends of the text.
std::string TrimSpaces(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// The search resumes after the inserted text, so a replacement that contains the pattern is not
// expanded again.
void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

// A field of the key: the upper-cased name itself, else the name after the table's full stop.
::ado::Field* KeyField(::ado::Recordset& rs, const std::string& upperName) {
  ::ado::Fields& fields = rs.Fields();
  // Exact names are tried across all fields before any suffix match, so "NAME" picks a field
  // called NAME even when "T.NAME" comes first. upperName is expected already upper-cased, as
  // CreateGroup stores it.
  const int32_t count = fields.Count();
  for (int32_t i = 0; i < count; ++i)
    if (Upper(fields.Item(i).Name()) == upperName) return &fields.Item(i);
  for (int32_t i = 0; i < count; ++i) {
    const std::string name = Upper(fields.Item(i).Name());
    const size_t dot = name.find('.');
    if (dot != std::string::npos && name.substr(dot + 1) == upperName) return &fields.Item(i);
  }
  return nullptr;
}

// The value types PrintElements prints as text. Any other type, null among them, makes a non-shape
// element print nothing.
bool IsTextType(const Variant& value) {
  switch (value.type()) {
    case VarType::String:
    case VarType::Long:
    case VarType::Date:
    case VarType::Integer:
    case VarType::Currency:
    case VarType::Double:
    case VarType::Single:
      return true;
    default:
      return false;
  }
}

// A run whose rows' query the data broker refused: the broker has shown why in its box.
class RowsNotRead : public Error {
 public:
  using Error::Error;
};

// What the shared connection last refused, or the engine's own words without one.
std::string RefusedQuery() {
  const std::shared_ptr<::ado::Connection>& connection = LibraryState::Current().SharedConnection;
  // Reports the first error the shared connection holds. Run clears the list before querying, so
  // this is the query's own refusal.
  if (connection && !connection->Errors().empty()) return connection->Errors().front().Description;
  return "Object variable or With block variable not set";
}

// The watches open on this thread, the innermost first.
RunFailureWatch*& InnermostWatch() {
  // Each thread keeps its own chain. The newest watch is the head, and each watch links to the one
  // open before it through outer_.
  thread_local RunFailureWatch* innermost = nullptr;
  return innermost;
}

// The box of a run that failed: the error's description alone, OK only; none when the broker
// has shown one for it already.
void ShowRunError(const std::exception& error) {
  const auto* own = dynamic_cast<const Error*>(&error);
  const std::string description = own ? own->description() : std::string(error.what());
  // A RowsNotRead failure is still noted to the watches, but its box is skipped because the broker
  // has shown one already.
  if (!dynamic_cast<const RowsNotRead*>(&error)) MsgBox(description, vbOKOnly, "");
  RunFailureWatch::Note(description);
}

// The box of an error inside a run that the run goes on past.
void ShowError(const std::exception& error) {
  const auto* own = dynamic_cast<const Error*>(&error);
  const std::string description = own ? own->description() : std::string(error.what());
  MsgBox(description, vbOKOnly, "");
  RunFailureWatch::Note(description);
}

// Halving rounds half to even, as the platform's division does.
size_t HalfToEven(size_t n) {
  // For example, 6 gives 3, 5 gives 2 (half 2 is even) and 7 gives 4 (half 3 is odd). WordWrap
  // uses it to shrink a candidate length quickly.
  const size_t half = n / 2;
  if (n % 2 == 0) return half;
  return half % 2 == 0 ? half : half + 1;
}

}  // namespace

std::shared_ptr<Broker>& ReportBroker() {
  // One broker for the whole process. It stays null until a report sets it; Run and GetVernacular
  // both read it.
  static std::shared_ptr<Broker> broker;
  return broker;
}

// Watches must end in the reverse order they were made, as scoped objects do; the destructor
// restores the watch that was innermost before.
RunFailureWatch::RunFailureWatch() : outer_(InnermostWatch()) { InnermostWatch() = this; }

RunFailureWatch::~RunFailureWatch() { InnermostWatch() = outer_; }

// Each open watch keeps only the first failure it hears of; later descriptions leave it unchanged.
void RunFailureWatch::Note(const std::string& description) {
  for (RunFailureWatch* watch = InnermostWatch(); watch; watch = watch->outer_)
    if (!watch->failure_) watch->failure_ = description;
}

void RunFailureWatch::NoteCancelled(const std::string& words) {
  for (RunFailureWatch* watch = InnermostWatch(); watch; watch = watch->outer_)
    if (!watch->cancelled_) watch->cancelled_ = words;
}

RptEngine::RptEngine() = default;
RptEngine::~RptEngine() = default;

void RptEngine::setMarginBottom(float value) {
  marginBottom_ = value;
  // Both setters keep the threshold at page length minus bottom margin. PageSetup sets it directly
  // instead, so a later call to either setter overrides what PageSetup gave.
  OverFlowThreshold = pageLength_ - marginBottom_;
}

void RptEngine::setPageLength(float value) {
  pageLength_ = value;
  OverFlowThreshold = pageLength_ - marginBottom_;
}

void RptEngine::PageSetup(float pageWidth, float pageHeight, float marginLeft, float marginRight, float marginTop,
                          float marginBottom, float overflowThreshold) {
  ScaleMode = kScaleInches;
  PageWidth = pageWidth;
  pageLength_ = pageHeight;
  MarginLeft = marginLeft;
  MarginRight = marginRight;
  MarginTop = marginTop;
  marginBottom_ = marginBottom;
  OverFlowThreshold = overflowThreshold;
}

float RptEngine::LineHeight() const {
  if (!device_) throw Error(kObjectVariableNotSet, "Object variable or With block variable not set", "RptEngine");
  // Measures "X" in the device's current font and scale mode, so the result follows whatever font
  // was set last.
  return device_->TextHeight("X");
}

int16_t RptEngine::CreateGroup(int16_t Level, bool NewPage, const std::vector<std::string>& GroupBy) {
  // Level 0 is let through on purpose: it means "the next level after the existing ones".
  if (Level < 0 || Level > 9) {
    MsgBox("Attempted to create group level: " + std::to_string(Level) + ".  Only levels 1-9 allowed.", vbOKOnly,
           "");
    return 0;
  }
  if (Level == 0) Level = static_cast<int16_t>(groups_.size() + 1);
  // A level beyond the current count grows the list. Any skipped levels stay default groups with
  // an empty key list.
  if (static_cast<size_t>(Level) > groups_.size()) groups_.resize(Level);
  tGroupLevel& group = groups_[Level - 1];
  group.Level = Level;
  group.GroupBy.clear();
  // Names are upper-cased and joined by "|", so {"dept", "Name"} is stored as "DEPT|NAME", ready
  // for GroupKey to split.
  for (size_t i = 0; i < GroupBy.size(); ++i) group.GroupBy += (i ? "|" : "") + Upper(GroupBy[i]);
  group.LastKey.clear();
  group.NewPage = NewPage;
  return Level;
}

void RptEngine::AddSectionHeight() {
  currentY_ += sectionHeight_;
  sectionHeight_ = 0;
}

// Unlike the overload without arguments, this one leaves sectionHeight_ as it is, so calling it
// twice adds the same height twice.
void RptEngine::AddSectionHeight(const Variant&) { currentY_ += sectionHeight_; }

void RptEngine::Raise(ePrintEvents id, int16_t level) {
  // The handler reports the height it printed through sectionHeight_; FireSection zeroes that
  // height first and reads it afterwards.
  if (PrintEvent) PrintEvent(id, level, sectionHeight_);
}

void RptEngine::FireSection(ePrintEvents id, int16_t level) {
  sectionHeight_ = 0;
  Raise(id, level);
  // Only a positive height moves the cursor. In a run without SQL, a detail handler that reports a
  // negative height ends the detail loop.
  if (sectionHeight_ > 0) AddSectionHeight();
}

void RptEngine::CheckOverflow() {
  // Checked before a section prints, not after, so the section printed last on a page may run past
  // the threshold into the bottom margin.
  if (currentY_ >= OverFlowThreshold) NewPage(0);
}

bool RptEngine::InRange(int32_t page) const {
  // thruPage_ of 0 or less means no upper bound. For example, from 3 thru 0 covers page 3 and
  // every later page.
  return page >= fromPage_ && (thruPage_ <= 0 || page <= thruPage_);
}

// Pages outside the range are still laid out, so page numbers and the page count stay right, but
// nothing is drawn on them.
bool RptEngine::Suppressed() const { return !InRange(pageNo_); }

void RptEngine::NewPage(int16_t Level) {
  Raise(pePageFooter, 0);
  // A printer gets a new sheet only when both the old and the new page are in range, so suppressed
  // pages eject no blank paper.
  if (deviceKind_ == 2 && device_ && InRange(pageNo_) && InRange(pageNo_ + 1)) device_->NewSheet();
  // pageNo_ is a 16-bit count, so the page after INT16_MAX raises an overflow instead of wrapping.
  if (pageNo_ == INT16_MAX) RaiseRuntime(err::Overflow, "RptEngine");
  ++pageNo_;
  if (device_) device_->SetPageNumber(pageNo_);
  currentY_ = MarginTop;
  sectionHeight_ = 0;
  ShowPageProgress();
  // The header receives the group level that forced the break, or 0 for an ordinary overflow, and
  // its height is added before the next section.
  Raise(pePageHeader, Level);
  AddSectionHeight();
}

void RptEngine::ShowPageProgress() {
  if (!showProgress_) return;
  const std::string text = Title + kCrLf + "Formatting page " + std::to_string(pageNo_) + kCrLf +
                           "Rows processed: " + std::to_string(rowCount_);
  // A Cancel sets both flags. The loops in Run stop on cancelled_, and the callers read
  // cancelRequested_ to tell a clerk's stop from an error stop.
  if (ProgressStatus(text, progressHearsEscape_)) cancelled_ = cancelRequested_ = true;
}

std::string RptEngine::GroupKey(int16_t level) const {
  // Gives the empty key for a level that does not exist or when no rows are open.
  if (level <= 0 || static_cast<size_t>(level) > groups_.size() || !main_) return {};
  const std::string& groupBy = groups_[level - 1].GroupBy;
  std::string key;
  size_t start = 0;
  while (true) {
    const size_t bar = groupBy.find('|', start);
    const std::string name = groupBy.substr(start, bar == std::string::npos ? bar : bar - start);
    if (start > 0) key += '|';
    if (::ado::Field* field = KeyField(*main_, name)) {
      const Variant& value = field->Value();
      // A missing field or a null value adds nothing, but its "|" separator still appears.
      // "DEPT|NAME" with 7 and null gives "7|".
      if (!value.isNull()) key += value.toText();
    }
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return key;
}

void RptEngine::GroupBreaks() {
  const int16_t levels = static_cast<int16_t>(groups_.size());
  // On the first row nothing closes. Headers open from the highest level down to level 1, so level
  // 1 is the innermost group.
  if (rowCount_ == 1) {
    for (int16_t L = levels; L >= 1; --L) {
      groups_[L - 1].LastKey = GroupKey(L);
      CheckOverflow();
      FireSection(peGroupHeader, L);
    }
    return;
  }
  for (int16_t L = levels; L >= 1; --L) {
    // After a break at some level, the header loop below has just stored the current keys of every
    // lower level. So these lower levels compare equal on their turn and do not break twice.
    if (GroupKey(L) == groups_[L - 1].LastKey) continue;
    bool pageBreak = false;
    int16_t breakLevel = 0;
    printingFooters_ = true;
    // Footers run inner first while printingFooters_ makes GetFieldValue read the trailing row,
    // that is, the last row of the group that ended.
    for (int16_t F = 1; F <= L; ++F) {
      FireSection(peGroupFooter, F);
      if (groups_[F - 1].NewPage) {
        pageBreak = true;
        breakLevel = F;
      } else {
        CheckOverflow();
      }
    }
    printingFooters_ = false;
    // At most one page break follows the footers. It carries the highest level in 1..L that asked
    // for a new page.
    if (pageBreak) NewPage(breakLevel);
    for (int16_t H = L; H >= 1; --H) {
      groups_[H - 1].LastKey = GroupKey(H);
      CheckOverflow();
      FireSection(peGroupHeader, H);
    }
  }
}

void RptEngine::UseDevice(std::shared_ptr<DrawingDevice> device) {
  device_ = std::move(device);
  // Kind 2 marks a printer and enables sheet, abort and end-of-document calls; kind 1 covers every
  // other device and no device at all.
  deviceKind_ = device_ && device_->TypeName() == "Printer" ? 2 : 1;
}

bool RptEngine::RunReport(int16_t FromPage, int16_t ThruPage, int16_t& PageCount) {
  try {
    return Run(FromPage, ThruPage, PageCount);
  } catch (...) {
    // A run that fails leaves nothing behind: no job reaches the printer (the pages formatted
    // so far included), and the progress box closes, its Cancel request with it.
    if (device_ && deviceKind_ == 2) device_->AbortDoc();
    // The failure is rethrown after cleanup, so the caller still sees the original exception.
    if (main_) main_->Close();
    main_.reset();
    trailing_.reset();
    printingFooters_ = false;
    CloseProgress();
    throw;
  }
}

void RptEngine::CloseProgress() {
  // ProgressStatus with the empty text closes the box.
  if (showProgress_) ProgressStatus("");
  showProgress_ = false;
}

bool RptEngine::Run(int16_t FromPage, int16_t ThruPage, int16_t& PageCount) {
  cancelled_ = false;
  cancelRequested_ = false;
  rowCount_ = 0;
  fromPage_ = FromPage;
  thruPage_ = ThruPage;
  // Only runs driven by SQL show progress; a run fed by detail handlers shows none.
  showProgress_ = !SQLSource.empty();
  if (showProgress_) ProgressStatus(Title + kCrLf + "Retrieving data", progressHearsEscape_);
  main_.reset();
  trailing_.reset();
  columnOf_.clear();
  if (!SQLSource.empty()) {
    std::shared_ptr<Broker> broker = ReportBroker();
    // The broker shows its own box when it refuses a query. A change in the box count tells that
    // refusal apart from a missing broker, so ShowRunError does not show a second box.
    const uint64_t boxes = MsgBoxCount();
    if (broker) {
      // So that what the connection holds afterwards is this query's refusal, if any.
      if (const auto& connection = LibraryState::Current().SharedConnection) connection->ClearErrors();
      main_ = broker->Request(bkrDB_Query, {Variant(SQLSource)}).as<::ado::Recordset>();
    }
    // Nothing to read: no section runs, no sheet prints and the job leaves no file.
    if (!main_ && MsgBoxCount() != boxes) throw RowsNotRead(kObjectVariableNotSet, RefusedQuery(), "RptEngine");
    // Reached with no broker, or with an empty result the broker said nothing about.
    if (!main_) throw Error(kObjectVariableNotSet, "Object variable or With block variable not set", "RptEngine");
  }
  printingFooters_ = false;
  FireSection(peInitialize, 0);
  // BeginDocument reads the page size after peInitialize, so an initialise handler can still
  // change PageWidth or the page length.
  if (device_) device_->BeginDocument(PageWidth, pageLength_);
  currentY_ = MarginTop;
  pageNo_ = 1;
  if (device_) device_->SetPageNumber(pageNo_);
  FireSection(pePageHeader, 0);
  FireSection(peReportHeader, 0);
  // Without SQL, the detail handler drives the data: the loop repeats until it reports a negative
  // height or the run is cancelled.
  if (SQLSource.empty()) {
    do {
      CheckOverflow();
      FireSection(peDetail, 0);
    } while (sectionHeight_ >= 0 && !cancelled_);
  } else {
    while (!main_->Eof() && !cancelled_) {
      // Progress refreshes before rows 1, 101, 201 and so on, besides on every new page.
      if (rowCount_ % 100 == 0) ShowPageProgress();
      ++rowCount_;
      GroupBreaks();
      CheckOverflow();
      FireSection(peDetail, 0);
      // trailing_ starts at the first row and steps once per row, one row behind main_. At row 2's
      // group breaks it sits on row 1, and after the last row it sits on that row for the final
      // footers.
      if (!trailing_) {
        trailing_ = main_->Clone();
        trailing_->MoveFirst();
      } else {
        trailing_->MoveNext();
      }
      main_->MoveNext();
      // A run that already knows its page count stops once it passes ThruPage. A count of 0 means
      // the run goes to the end, so the pages get counted.
      if (ThruPage >= 1 && PageCount > 0 && pageNo_ > ThruPage) break;
    }
    printingFooters_ = true;
    // All groups close at the end, inner first, and read the last row through trailing_.
    for (int16_t L = 1; L <= static_cast<int16_t>(groups_.size()); ++L) FireSection(peGroupFooter, L);
    printingFooters_ = false;
  }
  FireSection(peReportFooter, 0);
  FireSection(pePageFooter, 0);
  FireSection(peTerminate, 0);
  // Only a caller that passed 0 gets the count; a known count is left as it was.
  if (PageCount == 0) PageCount = pageNo_;
  if (main_) main_->Close();
  main_.reset();
  trailing_.reset();
  CloseProgress();
  if (device_ && deviceKind_ == 2) device_->EndDoc();
  // True when the run was cancelled, whether by the clerk or by an error in PrintElements.
  return cancelled_;
}

bool RptEngine::PrintReport(int16_t FromPage, int16_t ThruPage) {
  // The box waits until the transaction ends, and the refusal is noted to any open watch, so
  // callers can report it.
  if (BrokerTransaction::IsOpen()) {
    BrokerMsgBox("Reports cannot be printed while the database is being updated.", vbOKOnly, kReportLibrary,
                 BoxTiming::AfterTransaction);
    RunFailureWatch::Note("Reports cannot be printed while the database is being updated.");
    return false;
  }
  // The device is chosen before the run; an error here reaches the caller.
  CurrentPrinterScope printer(outputDevice_);
  // A null from DeviceFor keeps whatever device was in use before. Only having no device at all is
  // an error, thrown before the try, so it reaches the caller.
  if (std::shared_ptr<DrawingDevice> device = DeviceFor(outputDevice_)) UseDevice(std::move(device));
  if (!device_) throw Error(kObjectVariableNotSet, "Object variable or With block variable not set", "RptEngine");
  device_->setScaleMode(ScaleMode);
  // No window on screen waits on a print: its progress box hears the clerk's Escape.
  progressHearsEscape_ = true;
  // Cancelling is not a failure: ran stays true. Only an exception makes this return false.
  bool ran = true;
  bool stopped = false;
  try {
    int16_t pageCount = 0;
    RunReport(FromPage, ThruPage, pageCount);
    stopped = cancelRequested_;
  } catch (const std::exception& e) {
    ShowRunError(e);
    ran = false;
  }
  // The box is closed again here, since a failed run may have left it open.
  ProgressStatus("");
  showProgress_ = false;
  // A print the clerk stopped says what reached the printer: the pages of its range formatted
  // up to the stop.
  if (stopped) {
    // For example, from 2 thru 5 stopped on page 3 reports pages 2 to 3. From 4 stopped on page 1
    // gives last 1, below first 4, so the text says no page was printed.
    const int32_t last = ThruPage > 0 ? std::min<int32_t>(pageNo_, ThruPage) : pageNo_;
    MsgBox(CancelledPrintText(Title, std::max<int32_t>(FromPage, 1), last), vbOKOnly + vbInformation, "");
    RunFailureWatch::NoteCancelled(CancelledPrintText(Title, std::max<int32_t>(FromPage, 1), last));
  }
  return ran;
}

std::string RptEngine::CancelledPrintText(const std::string& title, int32_t first, int32_t last) {
  std::string pages;
  // For example, ("Ledger", 2, 2) gives "Ledger: printing was cancelled; page 2 was printed."
  if (last < first) pages = "no page was printed.";
  else if (last == first) pages = "page " + std::to_string(first) + " was printed.";
  else pages = "pages " + std::to_string(first) + " to " + std::to_string(last) + " were printed.";
  return title + ": printing was cancelled; " + pages;
}

void RptEngine::PreviewReport() {
  // Unlike PrintReport, a preview during a transaction throws instead of showing a box.
  if (BrokerTransaction::IsOpen())
    throw Error(err::InvalidProcedureCall, "Reports cannot be printed while the database is being updated.",
                "RptEngine");
  frmPreview form;
  form.SetPage(PageWidth, pageLength_);
  UseDevice(form.Page());
  device_->setScaleMode(kScaleInches);
  // Each turn reruns the whole report for a single page, with every other page suppressed. The
  // first run passes a count of 0, so it runs to the end and fixes pageCount for the later runs.
  int16_t page = 1;
  int16_t pageCount = 0;
  // However the loop ends, the next run's progress box hears Escape again.
  struct Restore {
    bool& hears;
    ~Restore() { hears = true; }
  } restore{progressHearsEscape_};
  while (true) {
    form.Page()->Clear();
    // The preview in sight (after a page turn) keeps the clerk's keys, Escape among them.
    progressHearsEscape_ = !form.isVisible();
    try {
      if (RunReport(page, page, pageCount)) {
        // RunReport returns true on any cancel; only a clerk's cancel is noted, while an error
        // stop has already shown its box.
        if (cancelRequested_)
          RunFailureWatch::NoteCancelled(Title + ": the preview was cancelled; nothing was printed.");
        break;
      }
    } catch (const std::exception& e) {
      ShowRunError(e);
      break;
    }
    const QString answer = form.Display(QString::fromStdString(Title + " Page " + std::to_string(page) + " of " +
                                                               std::to_string(pageCount)));
    // Any answer not matched below shows the same page again after another run.
    if (answer == QLatin1String("FIRST")) {
      page = 1;
    } else if (answer == QLatin1String("PREV")) {
      if (page >= 2) --page;
    } else if (answer == QLatin1String("NEXT")) {
      if (page < pageCount) ++page;
    } else if (answer == QLatin1String("LAST")) {
      page = pageCount;
    } else if (answer == QLatin1String("CLOSE")) {
      break;
    } else if (answer == QLatin1String("PRINT")) {
      // Prints every page on the output device, which replaces the preview page as the engine's
      // device, and then closes the preview.
      PrintReport(0, 0);
      break;
    }
  }
}

Variant RptEngine::GetFieldValue(const std::string& ColName, const std::string& FormatString) {
  try {
    ::ado::Recordset* rs = printingFooters_ ? trailing_.get() : main_.get();
    // No open rows gives the empty text, for example in a run without SQL.
    if (!rs) return Variant(std::string());
    const int32_t column = ColumnOf(*rs, ColName);
    // An unknown column prints as "#NAME#" rather than failing the run.
    if (column < 0) return Variant("#NAME#");
    ::ado::Field* field = &rs->Fields(column);
    const Variant& value = field->Value();
    if (value.isNull()) return Variant(std::string());
    // A format string wins over the timestamp rule below, so a formatted date column is never
    // cleared for a low serial.
    if (!FormatString.empty()) return Variant(Format(value, FormatString));
    // The ado layer reads every date column as a timestamp, on both backends.
    if (field->Type() == ::ado::adDBTimeStamp) {
      // Serials below 2.0 count as no date and print empty.
      if (value.toDate() < 2.0) return Variant(std::string());
      return Variant(Format(value, "Short Date"));
    }
    return value;
  } catch (const std::exception& e) {
    ShowError(e);
  }
  // After an error the result is an empty Variant rather than the empty text. IsTextType rejects
  // such a value, so the element prints nothing.
  return Variant();
}

// The column a name stands for: the column of that name, else the first whose name holds it
// after a full stop. Every row asks for the same names, so each is looked up once a run.
int32_t RptEngine::ColumnOf(::ado::Recordset& rs, const std::string& ColName) {
  ::ado::Fields& fields = rs.Fields();
  // The cache is keyed by the name as given and is cleared by each Run. Missing names are cached
  // as -1 too, so they are not searched again.
  if (auto known = columnOf_.find(ColName); known != columnOf_.end()) return known->second;
  int32_t column = -1;
  if (fields.Exists(ColName)) {
    const ::ado::Field* named = &fields.Item(ColName);
    for (int32_t i = 0; i < fields.Count() && column < 0; ++i)
      if (&fields.Item(i) == named) column = i;
  } else {
    // Unlike KeyField, this fallback compares bytes without changing case and takes the first
    // field whose name contains the dotted name.
    const std::string joined = "." + ColName;
    for (int32_t i = 0; i < fields.Count() && column < 0; ++i)
      if (fields.Item(i).Name().find(joined) != std::string::npos) column = i;
  }
  columnOf_.emplace(ColName, column);
  return column;
}

Variant RptEngine::GetValues(const std::string& ColName) { return GetFieldValue(ColName, ""); }

void RptEngine::GetValues(PrintElementList& elements) {
  for (tPrintElement& e : elements)
    if (!e.Source.empty()) e.Value = GetFieldValue(e.Source, e.FormatString);
}

void RptEngine::GetValues(tPrintElement& element) {
  // Passes no format, so the raw value is kept and PrintText applies the element's format when it
  // prints.
  if (!element.Source.empty()) element.Value = GetFieldValue(element.Source, "");
}

void RptEngine::SetValue(PrintElementList& a, const std::string& SourceName, const Variant& Value) {
  const std::string wanted = Upper(SourceName);
  for (tPrintElement& e : a) {
    // Matching ignores case. Only the first matching element is set, and its format turns the
    // value into text.
    if (Upper(e.Source) != wanted) continue;
    e.Value = Value;
    if (!e.FormatString.empty()) e.Value = Variant(Format(Value, e.FormatString));
    return;
  }
}

tPrintElement RptEngine::MakeElement(float x, float Y, const std::string& Value, int32_t Align, int32_t FontStyle,
                                     const std::string& Source, int16_t FontSize, float PrintWidth,
                                     const std::string& FormatString) {
  tPrintElement e;
  e.x = x;
  e.Y = Y;
  // The value is always stored as text, so IsTextType lets it print even when it holds digits.
  e.Value = Variant(Value);
  e.Align = Align;
  e.FontStyle = FontStyle;
  e.Source = Source;
  e.FontSize = FontSize;
  e.PrintWidth = PrintWidth;
  e.FormatString = FormatString;
  return e;
}

namespace {
// Shapes leave Value at its default. PrintElements picks them by their FontStyle flag before it
// ever looks at the value.
tPrintElement Shape(float x, float Y, float w, float h, int32_t style) {
  tPrintElement e;
  e.x = x;
  e.Y = Y;
  e.PrintWidth = w;
  e.PrintHeight = h;
  e.FontStyle = style;
  return e;
}
}  // namespace

tPrintElement RptEngine::MakeLine(float x, float Y, float LineWidth, float LineHeight) {
  return Shape(x, Y, LineWidth, LineHeight, psLine);
}
tPrintElement RptEngine::MakeBox(float x, float Y, float PrintWidth, float PrintHeight) {
  return Shape(x, Y, PrintWidth, PrintHeight, psBox);
}
tPrintElement RptEngine::MakeSolid(float x, float Y, float PrintWidth, float PrintHeight) {
  return Shape(x, Y, PrintWidth, PrintHeight, psSolid);
}

std::string RptEngine::StackEm(const std::vector<Variant>& Values) {
  std::string stacked;
  for (const Variant& value : Values) {
    if (value.isNull()) continue;
    const std::string text = value.toText();
    if (text.empty()) continue;
    // A break is added only after some non-space text, so {" ", "a"} gives " a" with no break.
    // Null and empty values are skipped entirely.
    if (!TrimSpaces(stacked).empty()) stacked += kCrLf;
    stacked += text;
  }
  return stacked;
}

std::string RptEngine::WordWrap(const std::string& Text, float Width) {
  // Measures through device_, so a device must be in use before wrapping.
  if (Width < 0) RaiseRuntime(err::InvalidProcedureCall, "WordWrap");
  DrawingDevice& d = *device_;
  // Leading and trailing spaces are dropped, but line breaks at the ends stay and are handled
  // below.
  std::string rest = TrimSpaces(Text);
  std::string result;
  auto width = [&](size_t n) { return d.TextWidth(std::string_view(rest).substr(0, n)); };
  while (!rest.empty()) {
    // A break that begins the remaining text was the end of the line just taken and is consumed
    // here.
    if (rest.compare(0, 2, kCrLf) == 0) rest.erase(0, 2);
    // The loop that follows halves the length while the text is wider than twice the width, so
    // long texts take few measurements. Texts of 10 characters or fewer skip it.
    size_t n = rest.size();
    while (n > 10 && width(n) > 2 * Width) n = HalfToEven(n);
    // A part that takes in the whole first line and its break is as wide as its widest line,
    // so never narrower than that line: when the line fits, the search below stops at or
    // after its break (and the line ends there); when not, it passes every such part by. So
    // the search starts there instead of measuring the lines that follow one length at a time.
    const size_t firstBreak = rest.find(kCrLf);
    if (firstBreak != std::string::npos && firstBreak + 2 <= n)
      n = width(firstBreak) <= Width ? firstBreak + 2 : firstBreak + 1;
    const size_t firstSpace = rest.find(' ');
    size_t triedWord = std::string::npos;
    // Steps back one byte at a time until the part fits. When the start of the word being cut
    // fits, it jumps straight there.
    while (n > 0 && width(n) > Width) {
      --n;
      // A cut anywhere from the start of the word that ends at n up to n steps back to that
      // start below (there is a space before it), so when the start fits the line ends there.
      size_t word = n;
      while (word > 0 && static_cast<unsigned char>(rest[word - 1]) > ' ') --word;
      // Only word starts after the first space are tried, so the first word is never cut at its
      // own start. Each start is measured once.
      if (firstSpace < word && word < n && word != triedWord && IsCharacterBoundary(rest, word)) {
        triedWord = word;
        if (width(word) <= Width) n = word;
      }
    }
    while (!IsCharacterBoundary(rest, n)) --n;
    // A part that holds a space and leaves text behind backs up to the start of its last word, so
    // words are not split. A single overlong word is cut where it stopped fitting.
    if (rest.substr(0, n).find(' ') != std::string::npos && n < rest.size()) {
      while (n > 0 && static_cast<unsigned char>(rest[n - 1]) > ' ') --n;
    }
    const size_t lineBreak = rest.find(kCrLf);
    // A line break inside the part ends the line there, even when more would fit.
    const bool breakFirst = lineBreak != std::string::npos && lineBreak < n;
    if (breakFirst) n = lineBreak;
    if (!result.empty()) result += kCrLf;
    // An empty part from a break leaves an empty line. Otherwise one whole character is printed so
    // the loop always moves forward.
    if (n == 0) {
      // An empty line stays; a character wider than the width still takes a line of its own.
      if (breakFirst || rest.empty()) continue;
      n = CharacterLength(rest, 0);
    }
    result += rest.substr(0, n);
    // Spaces at the cut are dropped, so the next line starts with its first word.
    rest = TrimSpaces(std::string_view(rest).substr(n));
  }
  return result;
}

void RptEngine::ApplyStyle(int32_t style) {
  DeviceFont& font = device_->font;
  // The flags are tried in this order, so a style with both psItalic and psBold gets italic only.
  // A style with none of the three leaves the font as it was.
  if (style & psNormal) {
    font.bold = font.italic = font.underline = false;
  } else if (style & psItalic) {
    font.italic = true;
    font.bold = font.underline = false;
  } else if (style & psBold) {
    font.bold = true;
    font.italic = font.underline = false;
  }
}

std::string RptEngine::Placeholders(std::string text) const {
  // The texts are replaced in this order and not rescanned within one pass, so a company name that
  // contains "%t" gets the title. "Page %p" on page 3 becomes "Page 3".
  ReplaceAll(text, "%p", std::to_string(pageNo_));
  ReplaceAll(text, "%c", Company);
  ReplaceAll(text, "%t", Title);
  ReplaceAll(text, "%s", SubTitle);
  // The date is read and formatted only when the text asks for it.
  if (text.find("%d") != std::string::npos) ReplaceAll(text, "%d", Format(Variant::Date(Clock::Today()), "Short Date"));
  return text;
}

void RptEngine::PrintText(const tPrintElement& e, float& ex, bool relativeToPage, bool& suppressed,
                          float& heightSoFar, float& lastY) {
  DrawingDevice& d = *device_;
  std::string text = e.FormatString.empty() ? e.Value.toText() : Format(e.Value, e.FormatString);
  text = Placeholders(std::move(text));
  if (e.PrintWidth != 0) text = WordWrap(text, e.PrintWidth);
  const bool hasBreak = text.find(kCrLf) != std::string::npos;
  size_t position = 0;
  float pieceHeight = 0;
  while (true) {
    // Before each line, text laid out relative to its section checks the page end, so a long
    // wrapped text continues on the next page.
    if (!relativeToPage) {
      const int16_t before = pageNo_;
      CheckOverflow();
      if (pageNo_ != before) {
        suppressed = Suppressed();
        heightSoFar = 0;
        // Elements after this one that keep its line (a negative Y) follow it onto the new page.
        lastY = d.CurrentY();
      }
    }
    std::string piece;
    bool more = true;
    const size_t lineBreak = text.find(kCrLf, position);
    if (lineBreak != std::string::npos) {
      piece = text.substr(position, lineBreak - position);
      position = lineBreak + 2;
    } else {
      // The search starts one past the current position, so a piece that begins with a backslash
      // keeps it for the escape check below.
      const size_t backslash = text.find('\\', position + 1);
      if (backslash != std::string::npos) {
        piece = text.substr(position, backslash - position);
        position = backslash;
      } else {
        piece = text.substr(position);
        more = false;
      }
    }
    if (!piece.empty() && piece[0] == '\\') {
      const char escape = piece.size() > 1 ? piece[1] : '\0';
      // An escape turns the flag on for the rest of this element, until "\n" clears all three. The
      // two escape characters are removed before printing.
      if (escape == 'i') d.font.italic = true;
      if (escape == 'b') d.font.bold = true;
      if (escape == 'u') d.font.underline = true;
      if (escape == 'n') d.font.italic = d.font.bold = d.font.underline = false;
      piece.erase(0, 2);
      // After an escape the next piece continues from where the previous one ended, not from the
      // element's x.
      ex = d.CurrentX();
    }
    const float w = d.TextWidth(piece);
    const float top = d.CurrentY();
    // Align 1 ends the text at ex and 2 centres it on ex; any other value starts the text at ex.
    const float lineStart = e.Align == 1 ? ex - w : e.Align == 2 ? ex - w / 2 : ex;
    if (e.FontStyle & (psOverscore | psDblOverscore)) {
      auto over = [&](float y) {
        if (suppressed) return;
        d.Line(lineStart, y, lineStart + w, y);
      };
      if (e.FontStyle & psDblOverscore) over(top - 0.05f);
      over(top);
      d.setCurrentY(top);
    }
    d.setCurrentX(lineStart);
    // A suppressed page still advances X by the text's width, so the layout matches the drawn
    // pages.
    if (!suppressed) {
      d.Print(piece, w);
    } else {
      d.setCurrentX(lineStart + w);
    }
    pieceHeight = d.TextHeight(piece);
    // Each line of text with breaks moves down by its own height. Text without breaks moves down
    // once, after its last piece.
    if (hasBreak) d.setCurrentY(d.CurrentY() + pieceHeight);
    if (!more) break;
  }
  if (!hasBreak) d.setCurrentY(d.CurrentY() + pieceHeight);
}

float RptEngine::PrintElements(const PrintElementList& Elements, bool RelativeToPage) {
  // Once a run is cancelled, later sections draw nothing and report no height.
  if (cancelled_) return 0;
  try {
    if (!device_) throw Error(kObjectVariableNotSet, "Object variable or With block variable not set", "RptEngine");
    DrawingDevice& d = *device_;
    // Base settings apply once per call. An element's own font size replaces them, and an element
    // without one goes back to the base size.
    if (!BaseFontName.empty()) d.font.name = BaseFontName;
    ApplyStyle(BaseFontStyle);
    if (BaseFontSize != 0) d.font.size = BaseFontSize;
    // Fixed for the call, except that PrintText refreshes it when an element crosses onto a new
    // page.
    bool suppressed = Suppressed();
    float heightSoFar = 0;
    float lastY = 0;
    for (const tPrintElement& e : Elements) {
      if (!(e.FontStyle & psIgnore)) {
        float ex;
        if (!RelativeToPage) {
          // A negative Y keeps the previous element's line, and a negative x continues at the
          // current X. Otherwise both are offsets from the section's top and the left margin.
          if (e.Y >= 0) lastY = e.Y + currentY_;
          d.setCurrentY(lastY);
          ex = e.x >= 0 ? e.x + MarginLeft : d.CurrentX();
        } else {
          // Page-relative elements use their coordinates as they stand, with no margin added, and
          // report no height.
          d.setCurrentY(e.Y);
          ex = e.x;
        }
        if (!e.FontName.empty()) d.font.name = e.FontName;
        if (e.FontSize != 0) {
          d.font.size = e.FontSize;
        } else if (BaseFontSize != 0) {
          d.font.size = BaseFontSize;
        }
        ApplyStyle(e.FontStyle);
        const float y = d.CurrentY();
        // A line runs from its corner to the far corner, so it is horizontal only when its height
        // is 0.
        if (e.FontStyle & psLine) {
          if (!suppressed) {
            d.Line(ex, y, ex + e.PrintWidth, y + e.PrintHeight);
          } else {
            d.setCurrentX(ex + e.PrintWidth);
            d.setCurrentY(y + e.PrintHeight);
          }
        } else if (e.FontStyle & psBox) {
          if (!suppressed) {
            d.Line(ex, y, ex, y + e.PrintHeight);
            d.Line(ex, y + e.PrintHeight, ex + e.PrintWidth, y + e.PrintHeight);
            d.Line(ex + e.PrintWidth, y + e.PrintHeight, ex + e.PrintWidth, y);
            d.Line(ex + e.PrintWidth, y, ex, y);
          } else {
            // A suppressed box leaves the cursor where its last drawn side would have ended, back
            // at its corner.
            d.setCurrentX(ex);
            d.setCurrentY(y);
          }
        } else if (e.FontStyle & psSolid) {
          d.setDrawMode(2);
          if (!suppressed) {
            d.FillRect(ex, y, e.PrintWidth, e.PrintHeight);
          } else {
            d.setCurrentX(ex + e.PrintWidth);
            d.setCurrentY(y + e.PrintHeight);
          }
          d.setDrawMode(13);
          d.setDrawMode(10);
        } else if (e.FontStyle & psbarcode) {
          // The barcode switches the device to inches and draws at the element's own x and Y,
          // without adding the margin or the section's top.
          d.setScaleMode(kScaleInches);
          if (!barcode_) barcode_ = std::make_unique<clsDrawBarcode>();
          barcode_->Draw(1, d, e.x, e.Y, e.PrintHeight, deviceKind_ == 2 ? 4 : 1, e.Value.toText(), !suppressed);
        } else if (IsTextType(e.Value)) {
          // PrintText may change ex, suppressed, heightSoFar and lastY, and later elements see
          // those changes.
          PrintText(e, ex, RelativeToPage, suppressed, heightSoFar, lastY);
        }
      }
      if (!RelativeToPage) {
        // The section's height is the lowest point any element reached below currentY_, elements
        // marked psIgnore included.
        const float height = d.CurrentY() - currentY_;
        if (height > heightSoFar) heightSoFar = height;
      }
    }
    return RelativeToPage ? 0 : heightSoFar;
  } catch (const std::exception& e) {
    ShowError(e);
  }
  // After an error box, the error section runs and the run is cancelled, so Run stops after its
  // current row.
  FireSection(peError, 0);
  cancelled_ = true;
  return 0;
}

}  // namespace tw::rpt
