// The listing report frame.
#include "reports/listings/ListingReport.h"

#include <utility>

#include "common/Clock.h"
#include "common/Error.h"
#include "common/Format.h"
#include "reports/engine/OutputDevices.h"
#include "reports/engine/ReportHelpers.h"

namespace tw::rpt {

namespace {
// The margins of every listing: half an inch left, right and top, an inch at the bottom.
constexpr float kMargin = 0.5f;
// The page footer sits at page length less this margin, 11 − 1.0 = 10 on a portrait page.
constexpr float kBottomMargin = 1.0f;
constexpr int16_t kBaseFontSize = 8;
// Error number Parm raises for an index past the end of Parms.
constexpr int32_t kSubscriptOutOfRange = 9;
}  // namespace

PrintElementList ListingPageHeader(const RptEngine& e, const std::string& code, float titleWrap) {
  const float width = e.PrintWidth();
  // The header uses print-area coordinates: alignments 0, 2 and 1 place its three parts at x 0,
  // half the print width and the full print width.
  return {RptEngine::MakeElement(0, 0, code + "\r\n%d", 0, psCurrent),
          RptEngine::MakeElement(width / 2, 0, "%t\r\n%s", 2, psCurrent, "", 0, titleWrap),
          RptEngine::MakeElement(width, 0, "Page %p", 1, psCurrent)};
}

PrintElementList ListingPageFooter(const RptEngine& e, const std::string& printedOn) {
  const float y0 = e.PageLength() - e.MarginBottom();
  // The footer uses page coordinates, so its x values include the left margin and end at page
  // width less the right margin.
  return {RptEngine::MakeLine(e.MarginLeft, y0, e.PrintWidth(), 0),
          RptEngine::MakeElement(e.MarginLeft, y0, "Printed " + printedOn, 0, psCurrent),
          RptEngine::MakeElement(e.PageWidth / 2, y0, "%c", 2, psCurrent),
          RptEngine::MakeElement(e.PageWidth - e.MarginRight, y0, "Page %p", 1, psCurrent)};
}

ListingReport::ListingReport(std::string code, bool landscape, float overflow, float titleWrap)
    : code_(std::move(code)),
      layout_{landscape ? 11.0f : 8.5f, landscape ? 8.5f : 11.0f, kMargin, kMargin, kMargin, kBottomMargin, overflow},
      titleWrap_(titleWrap),
      landscape_(landscape) {}

// The library's broker goes with the report object, as every report's does.
ListingReport::~ListingReport() { ReportBroker().reset(); }

void ListingReport::Init(std::shared_ptr<Broker> DBBroker) {
  // The broker is stored before MakeTitle runs, so the title can read agency words through it.
  ReportBroker() = std::move(DBBroker);
  title_ = MakeTitle();
}

void ListingReport::Setup(const Variant& OutputDevice, const Variant& Company, const Variant& SubTitle,
                          const Variant& FromPage, const Variant& ThruPage) {
  // An empty argument keeps the earlier value, so Setup may change only some of them.
  if (!OutputDevice.isEmpty()) device_ = OutputDevice;
  if (!Company.isEmpty()) company_ = Company.toText();
  if (!SubTitle.isEmpty()) subTitle_ = SubTitle.toText();
  // Kept as given; every run prints all its pages.
  if (!FromPage.isEmpty()) fromPage_ = FromPage.toInteger();
  if (!ThruPage.isEmpty()) thruPage_ = ThruPage.toInteger();
}

void ListingReport::PageSetup(float Width, float Height, float LeftMargin, float RightMargin, float TopMargin,
                              float BottomMargin, float Overflow) {
  const float layout[7] = {Width, Height, LeftMargin, RightMargin, TopMargin, BottomMargin, Overflow};
  // Overwrites the stored layout, which reaches the engine only at the next Begin, through
  // SetUpEngine.
  std::copy(layout, layout + 7, layout_);
}

void ListingReport::SetUpEngine(RptEngine& e) {
  e.Company = company_;
  e.PageSetup(layout_[0], layout_[1], layout_[2], layout_[3], layout_[4], layout_[5], layout_[6]);
  e.BaseFontSize = kBaseFontSize;
  e.Title = title_;
}

void ListingReport::Begin(bool Preview, const std::vector<Variant>& Parms) {
  // The engine lives only for this call, and the PrintEvent lambda holds it by reference, which is
  // valid only while Begin runs.
  RptEngine e;
  if (setUpBeforeParms_) SetUpEngine(e);
  // When the engine is set up first, the subtitle starts from the engine's own and ReadParms may
  // replace engineSubTitle_; otherwise the stored subtitle is used.
  engineSubTitle_ = setUpBeforeParms_ ? e.SubTitle : subTitle_;
  ReadParms(Parms);
  // MakeSql runs after ReadParms, so it can use the values just read.
  sql_ = MakeSql();
  if (!setUpBeforeParms_) SetUpEngine(e);
  e.SubTitle = engineSubTitle_;
  e.SQLSource = sql_;
  CreateGroups(e);
  e.setOutputDevice(RequireDevice(device_, "ListingReport"));
  e.PrintEvent = [this, &e](ePrintEvents id, int16_t level, float& height) { Section(e, id, level, height); };
  if (Preview) {
    e.PreviewReport();
  } else {
    e.PrintReport(0, 0);
  }
}

void ListingReport::PageHeader(RptEngine& e, float& height) {
  // The header and one line height are committed first, and the column headings printed below them
  // are left in height for the engine to add.
  height = e.PrintElements(header_) + lineHeight_;
  e.AddSectionHeight(Variant(height));
  height = e.PrintElements(columns_);
}

void ListingReport::Section(RptEngine& e, ePrintEvents id, int16_t level, float& height) {
  // Once an error event sets failed_, every later event of this object is ignored, the clean-up at
  // Terminate included.
  if (failed_) return;
  switch (id) {
    // LineHeight raises until a run has chosen a device, so it is read here, and each element list
    // is built once per run.
    case peInitialize:
      // The printer object takes the run's page size and orientation from the layout when
      // the job begins; a printer given by name is handed over as it is.
      lineHeight_ = e.LineHeight();
      header_ = ListingPageHeader(e, code_, titleWrap_);
      footer_ = ListingPageFooter(e, FormatShortDate(Variant::Date(Clock::Today())));
      BuildElements(e);
      break;
    case pePageHeader:
      PageHeader(e, height);
      break;
    case peGroupHeader:
      GroupHeader(e, level, height);
      break;
    case peDetail:
      Detail(e, height);
      break;
    case peReportFooter:
      ReportFooter(e, height);
      break;
    case pePageFooter:
      height = e.PrintElements(footer_, true);
      break;
    case peTerminate:
      // Dropping the lists at Terminate makes the next run rebuild them for its own engine and
      // date.
      header_.clear();
      columns_.clear();
      footer_.clear();
      ClearElements();
      break;
    case peError:
      failed_ = true;
      break;
    default:
      break;
  }
}

std::string TimeOfDay(RptEngine& e, const std::string& column) {
  return e.GetFieldValue(column, "hh:nn").toText();
}

std::string Money(RptEngine& e, const std::string& column) {
  const Variant amount = e.GetValues(column);
  // Amounts are stored in ten-thousandths, so 125000 becomes 12.5 before formatting; no value or
  // an empty text gives an empty result.
  if (amount.isEmpty() || (amount.isString() && amount.str().empty())) return {};
  return Format(Variant(amount.toDouble() / 10000), "Fixed");
}

std::string Text(RptEngine& e, const std::string& column) {
  const Variant value = e.GetValues(column);
  return value.isEmpty() ? std::string() : value.toText();
}

std::string CitationConfigTexts(bool placesToo) {
  // Each subquery replaces an ID column of the row with its config ElementText under the given
  // name, and the trailing ", " lets the caller append more items.
  std::string items =
      "(select ElementText from config where UniqueID = StateID) as State, "
      "(select ElementText from config where UniqueID = AgencyID) as Agency, "
      "(select ElementText from config where UniqueID = MakeID) as Make, "
      "(select ElementText from config where UniqueID = ColorID) as Color, ";
  if (placesToo)
    items +=
        "(select elementtext from config where uniqueid = zoneid) AS Zone, "
        "(select elementtext from config where uniqueid = locationid) AS Location, "
        "(select elementtext from config where uniqueid = stateid) AS StateCode, ";
  return items;
}

const Variant& Parm(const std::vector<Variant>& Parms, size_t index) {
  // Indexes count from 0, and one at or past the end raises error 9 instead of reading past the
  // vector.
  if (index >= Parms.size()) throw Error(kSubscriptOutOfRange, "Subscript out of range", "ListingReport");
  return Parms[index];
}

}  // namespace tw::rpt
