// The sample report.
#include "testsupport/SampleReport.h"

#include <cstdio>

#include "common/DateTime.h"
#include "reports/engine/OutputDevices.h"

namespace tw::test {

using rpt::RptEngine;

namespace {
// There are eight officers and six streets, matching the moduli in SampleCitationRow.
const char* const kOfficers[] = {"Adams", "Baker", "Chen", "Diaz", "Evans", "Fischer", "Garcia", "Hughes"};
const char* const kStreets[] = {"Main St", "Oak Ave", "Pine St", "Elm St", "Market St", "Harbor Rd"};
}  // namespace

// Each field comes from n alone, so the script and the bare inserts build identical rows. Take n =
// 130: officer (130/60)%8 = 2 gives Chen, street (130/12)%6 = 4 gives Market St, the number is
// 100130, the date is 1 January 2024 plus 130 days, and the fine is 25 + 2*12.5 = 50. The officer
// list wraps every 480 rows, and the dates repeat every 300 rows.
SampleCitation SampleCitationRow(int n) {
  SampleCitation c;
  c.officer = kOfficers[(n / 60) % 8];
  c.street = kStreets[(n / 12) % 6];
  c.citationNo = 100000 + n;
  c.issueDate = DateSerial(2024, 1, 1) + n % 300;
  c.fine = 25 + (n % 4) * 12.5;
  return c;
}

// CR LF goes before each INSERT, so the script neither starts nor ends with a separator. With rows
// = 0 it is the CREATE TABLE alone.
std::string SampleCitationScript(int rows) {
  std::string script =
      "CREATE TABLE SampleCitation (Officer VARCHAR(30), Street VARCHAR(30), CitationNo INTEGER, IssueDate "
      "TIMESTAMP, Fine DOUBLE PRECISION)";
  for (int n = 0; n < rows; ++n) {
    const SampleCitation c = SampleCitationRow(n);
    char line[256];
    // The date is written as an ISO string in quotes, and the fine with two decimals.
    std::snprintf(line, sizeof line, "\r\nINSERT INTO SampleCitation VALUES ('%s', '%s', %d, '%s', %.2f)",
                  c.officer.c_str(), c.street.c_str(), c.citationNo, IsoDate(c.issueDate).c_str(), c.fine);
    script += line;
  }
  return script;
}

// The broker is installed through rpt::ReportBroker(), where every engine of the run finds it.
void SampleReport::Init(std::shared_ptr<Broker> DBBroker) { rpt::ReportBroker() = std::move(DBBroker); }

void SampleReport::Setup(const Variant& OutputDevice, const Variant& Company, const Variant& SubTitle,
                         const Variant& FromPage, const Variant& ThruPage) {
  // An empty Variant keeps the value already held, so a Setup call with empty arguments leaves the
  // defaults and any earlier settings in place.
  if (!OutputDevice.isEmpty()) device_ = OutputDevice;
  if (!Company.isEmpty()) company_ = Company.toText();
  if (!SubTitle.isEmpty()) subTitle_ = SubTitle.toText();
  if (!FromPage.isEmpty()) fromPage = FromPage.toInteger();
  if (!ThruPage.isEmpty()) thruPage = ThruPage.toInteger();
}

void SampleReport::PageSetup(float Width, float Height, float LeftMargin, float RightMargin, float TopMargin,
                             float BottomMargin, float Overflow) {
  // The seven values are stored in the order Begin hands them back to the engine's PageSetup.
  const float layout[7] = {Width, Height, LeftMargin, RightMargin, TopMargin, BottomMargin, Overflow};
  std::copy(layout, layout + 7, layout_);
}

void SampleReport::Begin(bool Preview, const std::vector<Variant>&) {
  // The engine lives only for this call, and the PrintEvent lambda captures it by reference. Every
  // section is therefore drawn while Begin is still running.
  RptEngine engine;
  engine.PageSetup(layout_[0], layout_[1], layout_[2], layout_[3], layout_[4], layout_[5], layout_[6]);
  engine.BaseFontSize = 10;
  engine.Company = company_;
  engine.Title = Title();
  engine.SubTitle = subTitle_;
  engine.SQLSource = sql;
  // Level 1 breaks when either Officer or Street changes, and level 2 only when Officer changes. A
  // new officer therefore closes both groups, while a new street inside one officer closes level 1
  // alone.
  engine.CreateGroup(1, false, {"Officer", "Street"});
  engine.CreateGroup(2, false, {"Officer"});
  // With no device set, the report prints to rpt::Printer().
  engine.setOutputDevice(device_.isEmpty() ? rpt::Printer() : device_);
  engine.PrintEvent = [this, &engine](rpt::ePrintEvents id, int16_t level, float& height) {
    Section(engine, id, level, height);
    // The observer runs after Section, so it sees the height the section drew.
    if (observer) observer(engine, id, level);
  };
  if (Preview) {
    engine.PreviewReport();
    // A preview counts as printed once PreviewReport returns; only PrintReport's own result can be
    // false.
    printed = true;
  } else {
    printed = engine.PrintReport(fromPage, thruPage);
  }
}

void SampleReport::Section(RptEngine& e, rpt::ePrintEvents id, int16_t level, float& height) {
  const float width = e.PrintWidth();
  switch (id) {
    // All element lists are built here, once per run, from the engine's print width and page
    // length after PageSetup. The counters are also zeroed here, so a second Begin starts its
    // totals from nothing.
    case rpt::peInitialize:
      pageHeader_ = {RptEngine::MakeElement(0, 0, "%t", 0, rpt::psBold, "", 14),
                     RptEngine::MakeElement(width, -1, "Page %p", 1, rpt::psNormal),
                     RptEngine::MakeElement(0, 0.3f, "Citation", 0, rpt::psBold),
                     RptEngine::MakeElement(1.5f, -1, "Issued", 0, rpt::psBold),
                     RptEngine::MakeElement(width, -1, "Fine", 1, rpt::psBold),
                     RptEngine::MakeLine(0, 0.5f, width, 0), RptEngine::MakeElement(0, 0.55f, "")};
      officerHeader_ = {RptEngine::MakeElement(0, 0.05f, "Officer: ", 0, rpt::psBold),
                        RptEngine::MakeElement(-1, -1, "", 0, rpt::psBold, "Officer")};
      streetHeader_ = {RptEngine::MakeElement(0.25f, 0, "", 0, rpt::psItalic, "Street")};
      detail_ = {RptEngine::MakeElement(0.5f, 0, "", 0, rpt::psNormal, "CitationNo"),
                 RptEngine::MakeElement(1.5f, -1, "", 0, rpt::psNormal, "IssueDate"),
                 RptEngine::MakeElement(width, -1, "", 1, rpt::psNormal, "Fine", 0, 0, "Currency")};
      streetFooter_ = {RptEngine::MakeElement(0.5f, 0, "", 0, rpt::psItalic, "StreetCount"),
                       RptEngine::MakeElement(width, -1, "", 1, rpt::psItalic, "StreetFines", 0, 0, "Currency")};
      officerFooter_ = {RptEngine::MakeLine(4.5f, 0.02f, width - 4.5f, 0),
                        RptEngine::MakeElement(0, 0.05f, "", 0, rpt::psBold, "OfficerCount"),
                        RptEngine::MakeElement(width, -1, "", 1, rpt::psBold, "OfficerFines", 0, 0, "Currency"),
                        RptEngine::MakeElement(0, 0.3f, "")};
      reportFooter_ = {RptEngine::MakeElement(0, 0.1f, "", 0, rpt::psBold, "TotalCount"),
                       RptEngine::MakeElement(width, -1, "", 1, rpt::psBold, "TotalFines", 0, 0, "Currency")};
      // The page footer is placed from PageLength, which fixes it near the bottom of each page
      // rather than after the last detail.
      pageFooter_ = {RptEngine::MakeLine(e.MarginLeft, e.PageLength() - 0.45f, width, 0),
                     RptEngine::MakeElement(e.MarginLeft, e.PageLength() - 0.4f, "%d", 0, rpt::psNormal, "", 8),
                     RptEngine::MakeElement(e.MarginLeft + width, e.PageLength() - 0.4f, "%c", 1, rpt::psNormal, "",
                                            8)};
      streetCount_ = officerCount_ = totalCount_ = 0;
      streetFines_ = officerFines_ = totalFines_ = 0;
      break;
    case rpt::pePageHeader:
      height = e.PrintElements(pageHeader_);
      break;
    case rpt::peGroupHeader:
      // Level 2 is the officer group and level 1 the street group, matching the CreateGroup calls
      // in Begin.
      if (level == 2) {
        e.GetValues(officerHeader_);
        height = e.PrintElements(officerHeader_);
      } else {
        e.GetValues(streetHeader_);
        height = e.PrintElements(streetHeader_);
      }
      break;
    case rpt::peDetail: {
      e.GetValues(detail_);
      height = e.PrintElements(detail_);
      // The fine is read back from the engine's current row after the detail has printed. It is
      // added to all three totals, each of which counts the same row once.
      const double fine = e.GetValues("Fine").toDouble();
      ++streetCount_;
      ++officerCount_;
      ++totalCount_;
      streetFines_ += fine;
      officerFines_ += fine;
      totalFines_ += fine;
      break;
    }
    case rpt::peGroupFooter:
      // With the query ordered by CitationNo, a street block is 12 rows whose fines cycle 25,
      // 37.5, 50, 62.5. Its footer reads "12 citations" with 3 * 175 = 525. Resetting afterwards
      // keeps the next street's total separate.
      if (level == 1) {
        e.SetValue(streetFooter_, "StreetCount", Variant(std::to_string(streetCount_) + " citations"));
        e.SetValue(streetFooter_, "StreetFines", Variant(streetFines_));
        height = e.PrintElements(streetFooter_);
        streetCount_ = 0;
        streetFines_ = 0;
      } else {
        // An officer block of 60 rows prints "Officer Adams: 60" with 15 * 175 = 2625 before its
        // totals are reset.
        e.SetValue(officerFooter_, "OfficerCount",
                   Variant("Officer " + e.GetValues("Officer").toText() + ": " + std::to_string(officerCount_)));
        e.SetValue(officerFooter_, "OfficerFines", Variant(officerFines_));
        height = e.PrintElements(officerFooter_);
        officerCount_ = 0;
        officerFines_ = 0;
      }
      break;
    case rpt::peReportFooter:
      // The report totals are never reset after peInitialize, so they cover every detail of the
      // run.
      e.SetValue(reportFooter_, "TotalCount", Variant("All citations: " + std::to_string(totalCount_)));
      e.SetValue(reportFooter_, "TotalFines", Variant(totalFines_));
      height = e.PrintElements(reportFooter_);
      break;
    case rpt::pePageFooter:
      // The page footer leaves `height` as it came, unlike the other sections.
      e.PrintElements(pageFooter_, true);
      break;
    default:
      break;
  }
}

}  // namespace tw::test
