// SummaryReport: the frame every count and money report shares. It keeps what Setup and
// PageSetup give, owns the parameters, and runs Begin in one order: read the parameters,
// make the engine, hand it the layout and texts, the SQL and the groups, then print or
// preview. It answers the engine's sections for the page header and footer itself and
// hands every other section to the report; after an engine error the rest of the run is
// ignored.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/Variant.h"
#include "reports/engine/IReport.h"
#include "reports/engine/RptEngine.h"

namespace tw::rpt {

class SummaryReport : public IReport {
 public:
  ~SummaryReport() override;

  void Init(std::shared_ptr<Broker> DBBroker) override;
  void Setup(const Variant& OutputDevice, const Variant& Company, const Variant& SubTitle, const Variant& FromPage,
             const Variant& ThruPage) override;
  void PageSetup(float Width, float Height, float LeftMargin, float RightMargin, float TopMargin, float BottomMargin,
                 float Overflow) override;
  std::vector<std::string> ParmNames() override { return parmNames_; }
  void Begin(bool Preview, const std::vector<Variant>& Parms) override;
  std::string Title() override { return title_; }
  std::shared_ptr<clsParameters> GetParms() override { return parms_; }

  /// The query Begin would send with the parameters as they stand (benchmarks compare it
  /// with a bare client); raises what Begin's first step raises.
  std::string QueryText();

 protected:
  /// `code` prints above the date in the page header; `parmNames` is what ParmNames answers.
  SummaryReport(std::string code, std::vector<std::string> parmNames);

  /// The title Init sets (after the broker is kept, so agency terms can be read).
  virtual std::string MakeTitle() = 0;
  /// Runs in Init after the title: reports that build their parameters from the database.
  virtual void InitParms() {}
  /// Begin's first step: reads the parameters (raising a conversion error before any engine
  /// exists) and works out the subtitle and derived values. False ends Begin there, after
  /// the report has said why.
  virtual bool ReadParms() = 0;
  /// The query of the run, every value already written as a literal.
  virtual std::string Sql() = 0;
  virtual void CreateGroups(RptEngine&) {}
  /// peInitialize after the frame's arrays are built: reset totals, build own arrays.
  virtual void Initialize(RptEngine& e) = 0;
  /// The page header section; by default the frame's header, its height handed back once;
  /// with `moveTwice_` or column headings, the header's height moves the position at once
  /// and the headings (when there are any) follow, their height handed back.
  virtual void PageHeader(RptEngine& e, float& height);
  /// Report headers, group headers and footers, details and report footers.
  virtual void Section(RptEngine& e, ePrintEvents id, int16_t level, float& height) = 0;

  /// A parameter's value as a date; raises the conversion error for one that is none.
  double DateParm(const std::string& key) const;
  /// A parameter's value as a Boolean; raises the conversion error for one that is none.
  bool BoolParm(const std::string& key) const;
  /// Adds a required date parameter whose default is today in the short date format.
  void AddTodayParm(const std::string& key, const std::string& prompt);
  /// Adds THRUDATE "Year Ending" with the default `defaultEnd`.
  void AddYearEndingParm(double defaultEnd);
  /// Reads THRUDATE as the end of a year ending on it and sets the subtitle "For Year
  /// ending: " and the end's short date.
  void ReadYearEnding(double& start, double& end);
  /// Adds FROMDATE ("From Date", the last day of the previous month) and THRUDATE ("Thru
  /// Date", today), required, their defaults in the short date format.
  void AddMonthRangeParms();

  std::shared_ptr<clsParameters> parms_ = std::make_shared<clsParameters>();
  std::string subTitle_;
  std::string company_;
  float lineHeight_ = 0;
  PrintElementList pageHeader_, pageFooter_, headings_;
  bool moveTwice_ = false;
  bool errorFlag_ = false;

 private:
  void OnEvent(RptEngine& e, ePrintEvents id, int16_t level, float& height);

  std::string code_;
  std::vector<std::string> parmNames_;
  std::string title_;
  Variant device_;
  int16_t fromPage_ = 0, thruPage_ = 0;
  float layout_[7] = {8.5f, 11, 0.5f, 0.5f, 0.5f, 1.0f, 8.7f};
};

/// A computed text expression that groups and sorts without regard to case, as the text
/// columns do (a concatenation of them would otherwise compare exactly).
std::string NoCase(const std::string& expression);

/// The label "2024-3" of a date expression's year and month (no leading zero); Null for a
/// Null date.
std::string MonthLabel(const std::string& date);

/// The first day of the year that ends on `end`: the same date a calendar year earlier (29
/// February going to 28 February), plus one day.
double YearStartFor(double end);

/// Whether a value read from the engine stands for no value: a Null or Empty, or the empty
/// text the engine hands back for a Null column.
bool IsNoValue(const Variant& value);

/// A money amount read from a query (currency units) as whole ten-thousandths; 0 for
/// none.
int64_t TenThousandths(const Variant& amount);

}  // namespace tw::rpt
