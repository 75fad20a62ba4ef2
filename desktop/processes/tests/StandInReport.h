// A report class for the process tests: registered under a real report's name, it records
// what the process gave it instead of printing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/Variant.h"
#include "reports/engine/IReport.h"
#include "reports/listings/Listings.h"
#include "reports/summaries/SummaryReports.h"

namespace tw::test {

/// One report run as the stand-in saw it.
struct ReportCall {
  std::string className, subtitle, company;
  bool printerObject = false;
  std::string printer;  // the printer's name when the device was one
  bool setup = false;
  bool begun = false;
  bool preview = false;
  std::vector<std::string> values;
};

class StandInReport : public rpt::IReport {
 public:
  /// The runs so far, each recorded when its report is released.
  static std::vector<ReportCall>& Calls() {
    static std::vector<ReportCall> calls;
    return calls;
  }
  /// Registers the stand-in under each of the names.
  static void Register(const std::vector<std::string>& names) {
    for (const std::string& name : names)
      rpt::RegisterReport(name, [name] { return std::make_unique<StandInReport>(name); });
  }

  /// Puts the library's own classes back under the names the stand-in took.
  static void RestoreLibraryClasses() {
    rpt::RegisterReport("RptCitations", [] { return std::make_unique<rpt::RptCitations>(); });
    rpt::RegisterReport("RptBoot", [] { return std::make_unique<rpt::RptBoot>(); });
    rpt::RegisterReport("RptSuspend", [] { return std::make_unique<rpt::RptSuspend>(); });
    rpt::RegisterReport("RptDeposit", rpt::MakeRptDeposit);
    rpt::RegisterReport("RptEChalk", rpt::MakeRptEChalk);
    rpt::RegisterReport("RptMTO", rpt::MakeRptMTO);
  }

  explicit StandInReport(std::string name) { call_.className = std::move(name); }
  ~StandInReport() override { Calls().push_back(call_); }

  void Init(std::shared_ptr<Broker> broker) override { EXPECT_TRUE(broker); }
  void Setup(const Variant& device, const Variant& company, const Variant& subtitle, const Variant& from,
             const Variant& thru) override {
    call_.setup = true;
    call_.printerObject = device.isObject();
    if (!call_.printerObject) call_.printer = device.toText();
    call_.company = company.toText();
    call_.subtitle = subtitle.toText();
    EXPECT_TRUE(from.isEmpty());
    EXPECT_TRUE(thru.isEmpty());
  }
  void PageSetup(float, float, float, float, float, float, float) override {}
  std::vector<std::string> ParmNames() override { return {}; }
  void Begin(bool preview, const std::vector<Variant>& parms) override {
    call_.begun = true;
    call_.preview = preview;
    for (const Variant& v : parms) call_.values.push_back(v.toText());
  }
  std::string Title() override { return call_.className + " title"; }
  std::shared_ptr<rpt::clsParameters> GetParms() override { return nullptr; }

 private:
  ReportCall call_;
};

}  // namespace tw::test
