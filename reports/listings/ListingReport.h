// The frame every listing report follows: the stored page layout, the seven members of the
// report interface, the order in which Begin sets up and runs the engine, the page header
// and footer of every page, and the error flag that mutes the rest of an object's life. A
// listing class supplies its code, title, parameters, SQL text, groups and sections.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/Variant.h"
#include "reports/engine/IReport.h"
#include "reports/engine/RptEngine.h"

namespace tw::rpt {

/// The page header of a listing page: the report's code over today's date on the left, the
/// title over the subtitle centred (wrapped to `titleWrap` when not 0), "Page %p" on the right.
PrintElementList ListingPageHeader(const RptEngine& engine, const std::string& code, float titleWrap);
/// The page footer (page coordinates): a rule, "Printed " with `printedOn`, the agency's name
/// centred and "Page %p" on the right, on the line above the bottom margin.
PrintElementList ListingPageFooter(const RptEngine& engine, const std::string& printedOn);

class ListingReport : public IReport {
 public:
  ~ListingReport() override;

  void Init(std::shared_ptr<Broker> DBBroker) override;
  void Setup(const Variant& OutputDevice, const Variant& Company, const Variant& SubTitle, const Variant& FromPage,
             const Variant& ThruPage) override;
  void PageSetup(float Width, float Height, float LeftMargin, float RightMargin, float TopMargin, float BottomMargin,
                 float Overflow) override;
  void Begin(bool Preview, const std::vector<Variant>& Parms) override;
  std::string Title() override { return title_; }
  std::shared_ptr<clsParameters> GetParms() override { return parms_; }

  /// The query text of the last Begin (tests read it).
  const std::string& SqlText() const { return sql_; }

 protected:
  /// The listing's code ("TW06"), its page (portrait or landscape), overflow threshold and
  /// title wrap width (0: none).
  ListingReport(std::string code, bool landscape, float overflow, float titleWrap);

  /// The title, worked out at Init (the broker is set by then).
  virtual std::string MakeTitle() = 0;
  /// Reads the class's values from Parms by position; raises on a missing or bad one.
  virtual void ReadParms(const std::vector<Variant>& Parms) = 0;
  /// The query text of the run.
  virtual std::string MakeSql() = 0;
  virtual void CreateGroups(RptEngine&) {}
  /// Builds the class's own element arrays (column headings, detail, group header).
  virtual void BuildElements(RptEngine& e) = 0;
  /// The page header: the frame's header, one line height, then the column headings.
  virtual void PageHeader(RptEngine& e, float& height);
  virtual void GroupHeader(RptEngine&, int16_t, float&) {}
  virtual void Detail(RptEngine& e, float& height) = 0;
  virtual void ReportFooter(RptEngine&, float&) {}
  /// Drops the class's arrays at the end of a run.
  virtual void ClearElements() {}

  /// Boot and suspension reports set up the engine before reading Parms and print a
  /// subtitle of their own.
  bool setUpBeforeParms_ = false;

  std::string code_;
  std::string title_;
  std::string company_;
  std::string subTitle_;
  std::shared_ptr<clsParameters> parms_;
  PrintElementList header_, columns_, footer_;
  float lineHeight_ = 0;
  /// The subtitle the engine prints; the stored one unless the class sets its own.
  std::string engineSubTitle_;

 private:
  void Section(RptEngine& e, ePrintEvents id, int16_t level, float& height);
  void SetUpEngine(RptEngine& e);

  float layout_[7];
  float titleWrap_;
  bool landscape_;
  Variant device_;
  int16_t fromPage_ = 0, thruPage_ = 0;
  bool failed_ = false;
  std::string sql_;
};

/// "hh:nn" of a time-of-day column of the current row; empty for a null.
std::string TimeOfDay(RptEngine& e, const std::string& column);
/// A money column of the current row (ten-thousandths) in the "Fixed" form; empty for a null.
std::string Money(RptEngine& e, const std::string& column);
/// A column of the current row as the engine renders it, as text.
std::string Text(RptEngine& e, const std::string& column);

/// The select-list items that turn a citation's configuration references into their texts:
/// State, Agency, Make and Color, and with `placesToo` also Zone, Location and StateCode;
/// each item ends in ", ".
std::string CitationConfigTexts(bool placesToo);

/// Parms element `index`, failing with "Missing report parameter" when there is none.
const Variant& Parm(const std::vector<Variant>& Parms, size_t index);

}  // namespace tw::rpt
