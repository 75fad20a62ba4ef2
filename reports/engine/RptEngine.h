// RptEngine: the banded report writer. A client sets the page layout, titles, SQL text and
// group levels, answers PrintEvent for every section by drawing it with PrintElements, and
// starts a run with PrintReport or PreviewReport. The engine reads the rows once, decides
// where groups and pages break, keeps the position and the page number, and never draws on
// its own account.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/Variant.h"
#include "reports/engine/DrawingDevice.h"

namespace ado {
class Recordset;
}
namespace tw {
class Broker;
}

namespace tw::rpt {

class clsDrawBarcode;

/// The sections of a run (the EventID of PrintEvent).
enum ePrintEvents : int16_t {
  peInitialize = 0,
  peReportHeader = 1,
  pePageHeader = 2,
  peGroupHeader = 3,
  peDetail = 4,
  peGroupFooter = 5,
  pePageFooter = 6,
  peReportFooter = 7,
  peTerminate = 8,
  peError = 9,
};

/// Error codes a client may keep in ErrorCode; the engine sets none of them.
enum ePrintErrors : int16_t { peErrorDatabase = 0, peErrorSyntax = 1, peErrorColumn = 2 };

/// Style and kind flags of a print element; they add up.
enum ePrintStyles : int32_t {
  psCurrent = 0,
  psNormal = 1,
  psBold = 2,
  psItalic = 4,
  psLine = 8,
  psBox = 16,
  psSolid = 32,
  psOverscore = 64,
  psDblOverscore = 128,
  psIgnore = 256,
  psbarcode = 512,
};

/// One print element: a text or column value at a position, a line, a box, a solid or a
/// barcode.
struct tPrintElement {
  float x = 0;
  float Y = 0;
  int32_t Align = 0;  // 0 left, 1 right (x is the right edge), 2 centre
  Variant Value;
  std::string FontName;
  int16_t FontSize = 0;
  int32_t FontStyle = psCurrent;
  float PrintWidth = 0;
  float PrintHeight = 0;
  std::string FormatString;
  bool Underline = false;
  std::string Source;
};

using PrintElementList = std::vector<tPrintElement>;

/// The listener of PrintEvent: the section, its group level and the engine's section height,
/// which the handler sets to the height the section took.
using PrintEventHandler = std::function<void(ePrintEvents EventID, int16_t Level, float& SectionHeight)>;

/// The library's one reference to the data broker: set by every report's Init, cleared when
/// a report object is destroyed. The engine's queries and GetVernacular go through it.
std::shared_ptr<Broker>& ReportBroker();

/// Tells a caller that must record whether its report was made (a batch step) whether the
/// runs made on this thread while the watch lives failed: a run that could not start, whose
/// rows could not be read, or that an error ended. Each failure has been told to the clerk
/// in one box already (the engine's, or the data broker's for the rows' query): the caller
/// shows no other.
class RunFailureWatch {
 public:
  RunFailureWatch();
  ~RunFailureWatch();
  RunFailureWatch(const RunFailureWatch&) = delete;
  RunFailureWatch& operator=(const RunFailureWatch&) = delete;

  /// The description of the first failure seen; nothing while every run went well.
  const std::optional<std::string>& Failure() const { return failure_; }
  /// Tells every watch open on this thread of a failure (the engine calls it).
  static void Note(const std::string& description);
  /// The words of the first run the clerk cancelled (a print's: CancelledPrintText, which its
  /// box showed); nothing while none was. A cancelled run is no failure: its pages printed.
  const std::optional<std::string>& Cancelled() const { return cancelled_; }
  /// Tells every watch open on this thread of a run the clerk cancelled (the engine calls it).
  static void NoteCancelled(const std::string& words);

 private:
  RunFailureWatch* outer_;
  std::optional<std::string> failure_;
  std::optional<std::string> cancelled_;
};

class RptEngine {
 public:
  RptEngine();
  ~RptEngine();
  RptEngine(const RptEngine&) = delete;
  RptEngine& operator=(const RptEngine&) = delete;

  /// The client's handler of every section.
  PrintEventHandler PrintEvent;

  int32_t BaseFontStyle = psNormal;
  int16_t BaseFontSize = 10;
  std::string BaseFontName = "Arial";
  int16_t ErrorCode = 0;
  std::string SubTitle = "{Replace with Report Subtitle}";
  std::string ReportName = "Replace w/Report Name}";
  std::string Title = "{Replace with Report Title}";
  std::string Company = "{Replace with Company Name}";
  std::string SQLSource;
  int16_t ScaleMode = kScaleInches;
  float OverFlowThreshold = 10.5f;
  float MarginRight = 0.5f;
  float MarginLeft = 0.5f;
  float MarginTop = 0.5f;
  float PageWidth = 8.5f;

  float MarginBottom() const { return marginBottom_; }
  /// Also sets OverFlowThreshold to PageLength - MarginBottom.
  void setMarginBottom(float value);
  float PageLength() const { return pageLength_; }
  /// Also sets OverFlowThreshold to PageLength - MarginBottom.
  void setPageLength(float value);
  float PrintWidth() const { return PageWidth - MarginLeft - MarginRight; }
  float CurrentYPos() const { return currentY_; }
  int16_t PageNo() const { return pageNo_; }

  /// Sets the whole layout; the threshold is taken as given. Sets ScaleMode to inches.
  void PageSetup(float pageWidth, float pageHeight, float marginLeft, float marginRight, float marginTop,
                 float marginBottom, float overflowThreshold);

  /// Where a run draws: a printer name (text, made the current printer for the run), the
  /// current printer (CurrentPrinter()), or a device object (a picture box, the recording
  /// device). Any other value keeps the device of the previous run.
  void setOutputDevice(const Variant& device) { outputDevice_ = device; }
  const Variant& OutputDevice() const { return outputDevice_; }
  /// The device of the current or last run; nullptr before the first run chose one.
  DrawingDevice* Device() const { return device_.get(); }
  /// 0 before any run, 1 picture box, 2 printer.
  int32_t DeviceKind() const { return deviceKind_; }

  /// Height of "X" on the device of the current or last run; raises 91 before one.
  float LineHeight() const;

  /// Declares group level `Level` (1 to 9; 0 takes the next level) on the columns `GroupBy`;
  /// NewPage starts a new page after that group's footer. Answers the level, or 0 after a
  /// box for a level outside 0 to 9.
  int16_t CreateGroup(int16_t Level, bool NewPage, const std::vector<std::string>& GroupBy);

  /// Moves CurrentYPos down by the section height; without an argument the height then
  /// returns to 0.
  void AddSectionHeight();
  void AddSectionHeight(const Variant& NewHeight);
  /// Ends the page and starts the next; the level goes to the page header.
  void NewPage(int16_t Level = 0);

  /// Runs the report onto OutputDevice, drawing pages FromPage to ThruPage (0: to the end).
  /// Answers false when the run failed: it could not start, its query brought no rows to
  /// read, or an error left the client's handler; the error's description is then shown in
  /// one box and the print job is aborted, so nothing of it reaches the printer. Answers true
  /// after any other run, a cancelled one included: its formatted pages print, and a box says
  /// which (CancelledPrintText). The progress box's Cancel and the clerk's Escape cancel it.
  bool PrintReport(int16_t FromPage = 0, int16_t ThruPage = 0);
  /// Shows the report page by page in a preview window and returns when the user closes it,
  /// prints from it or cancels a run. A run that fails shows its error as PrintReport does and
  /// ends the preview. The window stays open, modal and with the keyboard, while a page it
  /// turned to is drawn: the keys typed meanwhile are its own, in order. The first run, before
  /// the window shows, hears Escape in its progress box as a print does.
  void PreviewReport();

  /// The words of the box after a print the clerk cancelled: the report's title and the pages
  /// that printed, `first` to `last` (none when `last` is before `first`).
  static std::string CancelledPrintText(const std::string& title, int32_t first, int32_t last);

  /// Column values of the current row: a column's rendered value; or every element of a
  /// list whose Source is set gets its column's value with its own format; or one element
  /// gets its value without its format.
  Variant GetValues(const std::string& ColName);
  void GetValues(PrintElementList& elements);
  void GetValues(tPrintElement& element);
  /// The first element whose Source equals SourceName (any case) gets Value, formatted
  /// with its FormatString when it has one.
  void SetValue(PrintElementList& a, const std::string& SourceName, const Variant& Value);
  /// Draws the elements; answers the height used below CurrentYPos (0 relative to the page).
  float PrintElements(const PrintElementList& Elements, bool RelativeToPage = false);

  static tPrintElement MakeElement(float x = -1, float Y = -1, const std::string& Value = {}, int32_t Align = 0,
                                   int32_t FontStyle = psCurrent, const std::string& Source = {},
                                   int16_t FontSize = 0, float PrintWidth = 0, const std::string& FormatString = {});
  static tPrintElement MakeLine(float x, float Y, float LineWidth, float LineHeight);
  static tPrintElement MakeBox(float x, float Y, float PrintWidth, float PrintHeight);
  static tPrintElement MakeSolid(float x, float Y, float PrintWidth, float PrintHeight);
  /// The values that are neither Null nor an empty text, one per line.
  static std::string StackEm(const std::vector<Variant>& Values);

  /// The line breaker: the text broken into lines no wider than Width on the device.
  std::string WordWrap(const std::string& Text, float Width);
  /// A column's value of the current row prepared for printing.
  Variant GetFieldValue(const std::string& ColName, const std::string& FormatString);

  /// The run loop: formats every page (or up to ThruPage once PageCount is known), draws the
  /// pages in range and answers whether it was cancelled. PageCount 0 on entry is set to the
  /// number of pages. Raises an error when the query brings no recordset and passes on an
  /// error from the client's handler; either way the progress box is closed and a print job
  /// aborted first. Every way out of a run closes the progress box.
  bool RunReport(int16_t FromPage, int16_t ThruPage, int16_t& PageCount);
  /// Uses `device` for the next RunReport (the preview's page, a test's recording).
  void UseDevice(std::shared_ptr<DrawingDevice> device);

 private:
  struct tGroupLevel {
    int16_t Level = 0;
    std::string GroupBy;
    std::string LastKey;
    bool NewPage = false;
  };

  bool Run(int16_t FromPage, int16_t ThruPage, int16_t& PageCount);
  void CloseProgress();
  void FireSection(ePrintEvents id, int16_t level);
  void Raise(ePrintEvents id, int16_t level);
  void CheckOverflow();
  void ShowPageProgress();
  void GroupBreaks();
  std::string GroupKey(int16_t level) const;
  bool Suppressed() const;
  bool InRange(int32_t page) const;
  void ApplyStyle(int32_t style);
  void PrintText(const tPrintElement& e, float& elementX, bool relativeToPage, bool& suppressed,
                 float& heightSoFar, float& lastY);
  std::string Placeholders(std::string text) const;
  int32_t ColumnOf(::ado::Recordset& rs, const std::string& ColName);

  Variant outputDevice_;
  std::shared_ptr<DrawingDevice> device_;
  int32_t deviceKind_ = 0;
  float marginBottom_ = 0.5f;
  float pageLength_ = 11;
  float currentY_ = 0;
  int16_t pageNo_ = 0;
  float sectionHeight_ = 0;
  int16_t fromPage_ = 0;
  int16_t thruPage_ = 0;
  std::shared_ptr<::ado::Recordset> main_;
  std::shared_ptr<::ado::Recordset> trailing_;  // a clone of main_: the same columns
  std::unordered_map<std::string, int32_t> columnOf_;  // names asked for this run, -1 for none
  bool printingFooters_ = false;
  std::vector<tGroupLevel> groups_;  // index 0 is level 1
  int32_t rowCount_ = 0;
  bool cancelled_ = false;
  // The clerk asked the progress box to cancel the run under way.
  bool cancelRequested_ = false;
  std::unique_ptr<clsDrawBarcode> barcode_;
  bool showProgress_ = false;
  // The progress box hears the clerk's Escape: every run but the drawing of a page for a
  // preview in sight, whose keys are the preview's.
  bool progressHearsEscape_ = true;
};

}  // namespace tw::rpt
