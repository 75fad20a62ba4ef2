// The summary report frame.
#include "reports/summaries/SummaryReport.h"

#include <cmath>

#include "broker/Dialect.h"
#include "broker/LibraryState.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Error.h"
#include "common/Money.h"
#include "common/Number.h"
#include "reports/engine/OutputDevices.h"
#include "reports/engine/ReportHelpers.h"
#include "reports/listings/ListingReport.h"

namespace tw::rpt {

// The code prints in the page header; parmNames is kept only so that ParmNames can answer it.
SummaryReport::SummaryReport(std::string code, std::vector<std::string> parmNames)
    : code_(std::move(code)), parmNames_(std::move(parmNames)) {}

// Releases the shared broker slot that Init filled.
SummaryReport::~SummaryReport() { ReportBroker().reset(); }

void SummaryReport::Init(std::shared_ptr<Broker> DBBroker) {
  // Stored before MakeTitle because titles read vernacular terms through the broker; InitParms may
  // query it too.
  ReportBroker() = std::move(DBBroker);
  title_ = MakeTitle();
  InitParms();
}

void SummaryReport::Setup(const Variant& OutputDevice, const Variant& Company, const Variant& SubTitle,
                          const Variant& FromPage, const Variant& ThruPage) {
  // Any argument left Empty keeps the value already held, so Setup can be called with only some of
  // them.
  if (!OutputDevice.isEmpty()) device_ = OutputDevice;
  if (!Company.isEmpty()) company_ = Company.toText();
  if (!SubTitle.isEmpty()) subTitle_ = SubTitle.toText();
  if (!FromPage.isEmpty()) fromPage_ = FromPage.toInteger();
  if (!ThruPage.isEmpty()) thruPage_ = ThruPage.toInteger();
}

void SummaryReport::PageSetup(float Width, float Height, float LeftMargin, float RightMargin, float TopMargin,
                              float BottomMargin, float Overflow) {
  // Kept in the order engine.PageSetup takes them; without a call, the letter-size defaults stay.
  const float layout[7] = {Width, Height, LeftMargin, RightMargin, TopMargin, BottomMargin, Overflow};
  std::copy(layout, layout + 7, layout_);
}

double SummaryReport::DateParm(const std::string& key) const {
  const std::shared_ptr<clsParameter> parm = parms_->Parm(Variant(key));
  // A key that was never added raises error 91 instead of being read through null.
  if (!parm) throw Error(91, "Object variable or With block variable not set", "TarnwickRpt");
  // toDate raises for a value that is no date; DateValue then gives the day as a number.
  return DateValue(parm->Value.toDate());
}

bool SummaryReport::BoolParm(const std::string& key) const {
  const std::shared_ptr<clsParameter> parm = parms_->Parm(Variant(key));
  if (!parm) throw Error(91, "Object variable or With block variable not set", "TarnwickRpt");
  return parm->Value.toBool();
}

void SummaryReport::AddTodayParm(const std::string& key, const std::string& prompt) {
  parms_->AddParm(key, prompt, 7, 0, 0, Variant(FormatShortDate(Variant::Date(Clock::Today()))), true);
}

void SummaryReport::AddYearEndingParm(double defaultEnd) {
  parms_->AddParm("THRUDATE", "Year Ending", 7, 0, 0, Variant(FormatShortDate(Variant::Date(defaultEnd))), true);
}

void SummaryReport::ReadYearEnding(double& start, double& end) {
  end = DateParm("THRUDATE");
  // For example, a year ending 12/31/2023 starts on 1/1/2023.
  start = YearStartFor(end);
  subTitle_ = "For Year ending: " + FormatShortDate(Variant::Date(end));
}

void SummaryReport::AddMonthRangeParms() {
  const double today = Clock::Today();
  // Today moved back by its day of the month.
  const double lastMonthEnd = today - SplitDate(today).day;
  // For example, on 3/15/2024 the defaults are 2/29/2024 and 3/15/2024.
  parms_->AddParm("FROMDATE", "From Date", 7, 0, 0, Variant(FormatShortDate(Variant::Date(lastMonthEnd))), true);
  parms_->AddParm("THRUDATE", "Thru Date", 7, 0, 0, Variant(FormatShortDate(Variant::Date(today))), true);
}

void SummaryReport::Begin(bool Preview, const std::vector<Variant>&) {
  // Parameters are read before any engine exists, so a bad value stops the run with nothing
  // printed.
  if (!ReadParms()) return;
  RptEngine engine;
  engine.Company = company_;
  engine.PageSetup(layout_[0], layout_[1], layout_[2], layout_[3], layout_[4], layout_[5], layout_[6]);
  engine.BaseFontSize = 8;
  engine.Title = title_;
  engine.SubTitle = subTitle_;
  engine.SQLSource = Sql();
  // Groups are created once the SQL source is set on the engine.
  CreateGroups(engine);
  // The printer object and a printer's name both become a print job whose paper is the
  // layout's letter sheet, portrait: the job carries it, the printer's defaults stay.
  engine.setOutputDevice(RequireDevice(device_, "SummaryReport"));
  // Every engine event passes through OnEvent, which drops them all after an error.
  engine.PrintEvent = [this, &engine](ePrintEvents id, int16_t level, float& height) {
    OnEvent(engine, id, level, height);
  };
  if (Preview)
    engine.PreviewReport();
  else
    engine.PrintReport(0, 0);
}

// Returns empty text when ReadParms declines, so no query is built from unread parameters.
std::string SummaryReport::QueryText() { return ReadParms() ? Sql() : std::string(); }

void SummaryReport::PageHeader(RptEngine& e, float& height) {
  height = e.PrintElements(pageHeader_);
  // With neither moveTwice_ nor headings, the header's own height is handed back once and nothing
  // more moves.
  if (!moveTwice_ && headings_.empty()) return;
  // Moves by the section height now; the engine moves by it again when the event returns.
  e.AddSectionHeight(Variant(height));
  if (!headings_.empty()) height = e.PrintElements(headings_);
}

void SummaryReport::OnEvent(RptEngine& e, ePrintEvents id, int16_t level, float& height) {
  if (errorFlag_) return;
  switch (id) {
    case peInitialize: {
      // Read before Initialize so that reports can place their elements by it.
      lineHeight_ = e.LineHeight();
      // The page frame every report of the library shares with the listings.
      pageHeader_ = ListingPageHeader(e, code_, 5);
      pageFooter_ = ListingPageFooter(e, FormatShortDate(Variant::Date(Clock::Today())));
      Initialize(e);
      break;
    }
    case pePageHeader:
      PageHeader(e, height);
      break;
    case pePageFooter:
      e.PrintElements(pageFooter_, true);
      break;
    case peTerminate:
      break;
    case peError:
      // Every later event, including the rest of the current run, returns at the flag check on
      // entry.
      errorFlag_ = true;
      break;
    case peReportHeader:
    case peGroupHeader:
    case peDetail:
    case peGroupFooter:
    case peReportFooter:
      Section(e, id, level, height);
      break;
  }
}

std::string NoCase(const std::string& expression) {
  // Text columns are NOCASE on SQLite and citext on PostgreSQL; an expression built from
  // them is neither until it is told.
  if (SharedDialect().backend() == ado::Backend::SQLite) return "(" + expression + ") COLLATE NOCASE";
  return "CAST((" + expression + ") AS citext)";
}

std::string MonthLabel(const std::string& date) {
  const Dialect& dialect = SharedDialect();
  // For example, a date in March 2024 gives "2024-3"; the casts leave the month unpadded.
  return "CAST(" + dialect.DatePart("year", date) + " AS varchar(4)) || '-' || CAST(" +
         dialect.DatePart("month", date) + " AS varchar(2))";
}

double YearStartFor(double end) {
  DateParts back = SplitDate(DateValue(end));
  --back.year;
  // For example, 2/29/2024 goes back to 2/28/2023, because 2023 has no 29 February.
  if (back.month == 2 && back.day == 29 && !IsValidDate(back.year, 2, 29)) back.day = 28;
  // The added day makes the year twelve whole months: an end of 3/31/2024 gives a start of
  // 4/1/2023.
  return JoinDate(back) + 1;
}

bool IsNoValue(const Variant& value) {
  return value.isNull() || value.isEmpty() || (value.isString() && value.toText().empty());
}

int64_t TenThousandths(const Variant& amount) {
  if (IsNoValue(amount)) return 0;
  // Scales currency units to ten-thousandths and rounds to the nearest whole one; for example,
  // 1.23456 gives 12346.
  return num::Nearest<int64_t>(amount.toDouble() * money::kUnit);
}

}  // namespace tw::rpt
