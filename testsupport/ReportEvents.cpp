// Recording a report run's sections.
#include "testsupport/ReportEvents.h"

namespace tw::test {

std::string SectionName(rpt::ePrintEvents id) {
  static const char* const kNames[] = {"I", "RH", "PH", "GH", "D", "GF", "PF", "RF", "T", "E"};
  // The table is indexed by the enum's value, so its ten names must keep the order of
  // ePrintEvents.
  return kNames[id];
}

ReportEvents::ReportEvents(rpt::RptEngine& engine) : engine_(engine) {
  engine.PrintEvent = [this](rpt::ePrintEvents id, int16_t level, float& height) {
    // The page and position are read from the engine when the event is raised. A height from
    // `heights` replaces the one the engine passed before onEvent runs, so onEvent sees that
    // height and may still change it.
    entries.push_back({id, level, engine_.PageNo(), engine_.CurrentYPos()});
    auto it = heights.find(id);
    if (it != heights.end()) height = it->second;
    if (onEvent) onEvent(id, level, height);
  };
}

std::string ReportEvents::Log() const {
  std::string log;
  for (const Entry& e : entries) {
    if (!log.empty()) log += ' ';
    log += SectionName(e.id);
    // Only group headers, group footers and page headers carry their level, and only page headers
    // carry the page. A run might log "I PH0/p1 GH2 GH1 D D GF1".
    if (e.id == rpt::peGroupHeader || e.id == rpt::peGroupFooter || e.id == rpt::pePageHeader)
      log += std::to_string(e.level);
    if (e.id == rpt::pePageHeader) log += "/p" + std::to_string(e.page);
  }
  return log;
}

std::vector<ReportEvents::Entry> ReportEvents::Of(rpt::ePrintEvents id) const {
  std::vector<Entry> found;
  for (const Entry& e : entries)
    if (e.id == id) found.push_back(e);
  return found;
}

}  // namespace tw::test
