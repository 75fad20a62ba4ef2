// The sample report: citations listed by officer (level 2) and street (level 1), with a page
// header ("%t", "Page %p", a rule), group headers, group totals through SetValue, a report
// total and a page footer ("%d", "%c"). Used by the engine's tests, the screenshots and the
// report benchmark, over a generated table SampleCitation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Variant.h"
#include "reports/engine/IReport.h"
#include "reports/engine/RptEngine.h"

namespace tw {
class Broker;
}

namespace tw::test {

/// The statements that make table SampleCitation with `rows` generated citations, as one
/// script (lines separated by CR LF): officers change every 60 rows, streets every 12.
std::string SampleCitationScript(int rows);
/// The same rows one INSERT at a time, for a bare program: (officer, street, number, serial day, fine).
struct SampleCitation {
  std::string officer;
  std::string street;
  int32_t citationNo;
  double issueDate;
  double fine;
};
SampleCitation SampleCitationRow(int n);

class SampleReport : public rpt::IReport {
 public:
  void Init(std::shared_ptr<Broker> DBBroker) override;
  void Setup(const Variant& OutputDevice, const Variant& Company, const Variant& SubTitle, const Variant& FromPage,
             const Variant& ThruPage) override;
  void PageSetup(float Width, float Height, float LeftMargin, float RightMargin, float TopMargin, float BottomMargin,
                 float Overflow) override;
  std::vector<std::string> ParmNames() override { return {}; }
  void Begin(bool Preview, const std::vector<Variant>& Parms) override;
  std::string Title() override { return "Citations by Officer"; }
  std::shared_ptr<rpt::clsParameters> GetParms() override { return nullptr; }

  /// What Begin answered: PrintReport's result (true for a preview that returned).
  bool printed = false;
  /// The page range Begin prints (0 and 0: every page).
  int16_t fromPage = 0;
  int16_t thruPage = 0;
  /// The query text (a test may break it).
  std::string sql = "SELECT Officer, Street, CitationNo, IssueDate, Fine FROM SampleCitation ORDER BY CitationNo";
  /// Runs inside every section after the report drew it (tests: cancel, read the printer).
  std::function<void(rpt::RptEngine&, rpt::ePrintEvents, int16_t)> observer;

  /// Draws one section on `engine`: the report's own handler.
  void Section(rpt::RptEngine& engine, rpt::ePrintEvents id, int16_t level, float& height);

 private:
  Variant device_;
  std::string company_ = "Tarnwick Parking Authority";
  std::string subTitle_;
  // The threshold leaves room for the last detail above the page footer.
  float layout_[7] = {8.5f, 11, 0.5f, 0.5f, 0.5f, 0.5f, 10.25f};
  rpt::PrintElementList pageHeader_, pageFooter_, officerHeader_, streetHeader_, detail_, streetFooter_,
      officerFooter_, reportFooter_;
  int32_t streetCount_ = 0, officerCount_ = 0, totalCount_ = 0;
  double streetFines_ = 0, officerFines_ = 0, totalFines_ = 0;
};

}  // namespace tw::test
