// The names the broker registers on its connection in their proper spelling.
#include "broker/CanonicalNames.h"

#include <set>

#include "broker/schema/TableCatalog.h"

namespace tw {

namespace {

// Column names that requests give to expressions with AS. A request that names a new
// one adds it here, so that its field reads the same on every backend.
constexpr const char* kAliases[] = {
    "OfficerCount",
    "PaymentTotal", "AdjustTotal", "CourtEffort",
    "StatusDescr", "MakeName", "StateCode", "Location", "Zone", "DueDays", "Officer", "MaxLine",
    "BookTypeDescr", "AgencyName", "Available", "Selected",
    "DocketCourtDate", "DocketCourtTime",
    "PhaseDescr", "TransTypeDescr", "TenderTypeDescr", "ItemDescr", "ExtPrice", "Payer",
    "Vehicle", "EncounterHHMM", "PlateType", "occurs",
    // The columns of the tables made beside the versioned steps.
    "SentOn",
};

std::string Folded(const std::string& name) {
  std::string out = name;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

std::vector<std::string> CanonicalNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    std::set<std::string> taken;
    auto add = [&](const std::string& name) {
      if (taken.insert(Folded(name)).second) list.push_back(name);
    };
    const schema::TableCatalog catalog = schema::TableCatalog::Final();
    for (const char* alias : kAliases) add(alias);
    for (const schema::TableDef& table : catalog.Tables())
      for (const schema::Column& column : table.columns) add(column.name);
    for (const schema::TableDef& table : catalog.Tables()) add(table.name);
    return list;
  }();
  return names;
}

}  // namespace tw
