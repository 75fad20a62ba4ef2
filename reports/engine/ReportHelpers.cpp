// The report library's shared text routines and the report registry.
#include "reports/engine/ReportHelpers.h"

#include <map>
#include <memory>

#include <QString>

#include "broker/Broker.h"
#include "broker/SqlLiterals.h"
#include "common/DateTime.h"
#include "common/Error.h"
#include "common/Format.h"
#include "reports/engine/IReport.h"
#include "reports/engine/RptEngine.h"

namespace tw::rpt {

namespace {

constexpr const char* kCrLf = "\r\n";

// Replaces each non-overlapping match from left to right and never rescans inserted text. For
// example, "a   b" with "  " replaced by CR LF gives "a" CR LF " b", because the search resumes
// after the first two spaces.
std::string ReplaceEvery(std::string_view text, std::string_view what, std::string_view with) {
  std::string out;
  size_t start = 0;
  for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, start)) {
    out.append(text.substr(start, at - start));
    out.append(with);
    start = at + what.size();
  }
  out.append(text.substr(start));
  return out;
}

// names keeps each report's first spelling in registration order, for listing. factories is keyed
// by the upper-cased name, so "Ledger" and "LEDGER" count as one report.
struct Registry {
  std::vector<std::string> names;
  std::map<std::string, ReportFactory> factories;  // by upper-cased name
};

// A function-local static is built on first use, so registrations made during static
// initialisation in other files find it already constructed.
Registry& Reports() {
  static Registry registry;
  return registry;
}

// Goes through QString, so letters outside ASCII are upper-cased as well.
std::string Key(const std::string& name) { return QString::fromStdString(name).toUpper().toStdString(); }

}  // namespace

// The separator is added only once something has been joined. So {"", "a", null, "b"} gives "a" CR
// LF CR LF "b": the leading empty element leaves nothing, and the null leaves an empty line.
std::string JoinLines(const std::vector<Variant>& lines) {
  std::string joined;
  for (const Variant& line : lines) {
    if (!joined.empty()) joined += kCrLf;
    if (!line.isNull()) joined += line.toText();
  }
  return joined;
}

// Each pass replaces without rescanning, so the blank-line collapse runs twice. That brings a run
// of up to four breaks down to one: four become two, then one. "a     b" (five spaces) becomes
// "a", break, break, " b", then "a", break, break, "b", then "a" CR LF "b".
std::string CompactLines(std::string_view text) {
  std::string out = ReplaceEvery(text, "  ", kCrLf);
  out = ReplaceEvery(out, "  ", kCrLf);
  out = ReplaceEvery(out, " \r\n", kCrLf);
  out = ReplaceEvery(out, "\r\n ", kCrLf);
  out = ReplaceEvery(out, "\r\n\r\n", kCrLf);
  return ReplaceEvery(out, "\r\n\r\n", kCrLf);
}

std::string GetVernacular(int32_t term) {
  // Uses the same process-wide broker that the engine's runs query through.
  const std::shared_ptr<Broker>& broker = ReportBroker();
  if (!broker) throw Error(91, "Object variable or With block variable not set", "GetVernacular");
  return broker->Vernacular(term);
}

std::string FormatShortDate(const Variant& value) {
  const std::optional<double> serial = ReadDate(value);
  // A missing date, or a serial of 2.0 or less, gives the empty text rather than a formatted date.
  if (!serial || *serial <= 2.0) return {};
  return Format(Variant::Date(*serial), "Short Date");
}

std::string SqlShortDate(const Variant& value) { return SqlReportDate(value); }

std::string SubstituteParms(std::string_view sql, const std::vector<Variant>& values) {
  return tw::SubstituteParms(sql, values, kReportSql);
}

void RegisterReport(const std::string& className, ReportFactory factory) {
  Registry& registry = Reports();
  const std::string key = Key(className);
  // Registering the same name again, in any case, replaces its factory but keeps its first
  // spelling and place in the list.
  if (!registry.factories.count(key)) registry.names.push_back(className);
  registry.factories[key] = std::move(factory);
}

std::unique_ptr<IReport> CreateReport(const std::string& className) {
  Registry& registry = Reports();
  auto it = registry.factories.find(Key(className));
  // The lookup ignores case; an unknown name gives null rather than throwing.
  return it == registry.factories.end() ? nullptr : it->second();
}

// Returns a copy, so callers cannot change the registry through it.
std::vector<std::string> ReportClasses() { return Reports().names; }

}  // namespace tw::rpt
