// Recording a report run's sections for tests: every PrintEvent with its level, the page
// and the position at which it was raised, in a short text form, and a way to answer each
// section with a height.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "reports/engine/RptEngine.h"

namespace tw::test {

/// The short name of a section: "I", "RH", "PH", "GH", "D", "GF", "PF", "RF", "T", "E".
std::string SectionName(rpt::ePrintEvents id);

/// Installs itself as the engine's PrintEvent handler. Each section is logged as its short
/// name, the level for group sections and page headers ("GH2", "PH0"), and "/p<page>" for
/// page headers. `heights` answers sections with a fixed height; `onEvent` runs inside the
/// event after the log entry (it may draw, call the engine, or set the height itself).
class ReportEvents {
 public:
  explicit ReportEvents(rpt::RptEngine& engine);

  struct Entry {
    rpt::ePrintEvents id;
    int16_t level;
    int16_t page;
    float y;
  };
  std::vector<Entry> entries;
  std::map<rpt::ePrintEvents, float> heights;
  std::function<void(rpt::ePrintEvents, int16_t, float&)> onEvent;

  /// The log as one line, entries separated by blanks.
  std::string Log() const;
  /// The entries of one section.
  std::vector<Entry> Of(rpt::ePrintEvents id) const;

 private:
  rpt::RptEngine& engine_;
};

}  // namespace tw::test
