// Writes a simulated handheld folder with generated citations and chalk marks, for a HotSync
// tried by hand. With --database the citations and chalk marks refer to the agencies,
// officers, states, makes, colours, locations, zones and ordinances of that database, and the
// citations take statuses of its status list, so that they read like real ones once they are
// brought in.
#include <algorithm>
#include <cctype>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "broker/Broker.h"
#include "broker/DatabaseLockWait.h"
#include "common/MessageBox.h"
#include "common/Enums.h"
#include "common/Requests.h"
#include "platform/ado/ConnectionString.h"
#include "platform/ado/Recordset.h"
#include "platform/settings/SettingsFiles.h"
#include "testsupport/HandheldGenerator.h"

namespace {

const char* const kUsage =
    "usage: make-handheld DIR --user NAME [--user-id N] [--citations N] [--chalks N] [--older]\n"
    "                     [--database DB]\n"
    "  writes DIR/user.ini and the Citation-Tarnwick and EChalk-Tarnwick databases;\n"
    "  --older writes citations in the record layout of TarnwickCN;\n"
    "  --database takes the agencies, officers, states, makes, colours, locations, zones,\n"
    "  ordinances and citation statuses the records refer to from DB (an embedded database\n"
    "  file, or a connection string such as Provider=PostgreSQL;Host=...;Database=...)\n";

int BadUsage(const std::string& why) {
  std::cerr << "make-handheld: " << why << "\n" << kUsage;
  return 2;
}

bool Number(const std::string& text, long& value) {
  try {
    size_t used = 0;
    value = std::stol(text, &used);
    return used == text.size() && value >= 0;
  } catch (const std::exception&) {
    return false;
  }
}

// The rows the generated records refer to, each list in its stored order.
struct References {
  std::vector<int32_t> agencies, officers, states, makes, colors, locations, zones;
  std::vector<int32_t> statuses;  ///< ElementIDs of the citation status list, in order
  struct Ordinance {
    int32_t id = 0, setAmt = 0, earlyAmt = 0, courtAmt = 0;
  };
  std::vector<Ordinance> ordinances;
};

std::vector<int32_t> Ids(const std::shared_ptr<ado::Recordset>& rows, const char* column = "UniqueID") {
  std::vector<int32_t> ids;
  for (; rows && !rows->Eof(); rows->MoveNext()) ids.push_back(rows->Fields(column).Value().toLong());
  return ids;
}

// Reads the references through the broker; false (having said why) when the database does
// not open.
bool ReadReferences(const std::string& database, References& refs) {
  std::string connection = database;
  if (connection.find('=') == std::string::npos) {
    ado::ConnectionString embedded;
    embedded.Set("Provider", "SQLite");
    embedded.Set("Data Source", database);
    connection = embedded.ToString();
  }
  auto broker = tw::Broker::Create();
  // A wait for another program writing the database is said, once it lasts a moment.
  static tw::WaitsOnStandardError waits("make-handheld: ");
  broker->SetListener(&waits);
  const uint64_t boxesBefore = tw::MsgBoxCount();
  const tw::Variant opened = broker->Request(tw::bkrDB_Open, {tw::Variant(connection)});
  if (!opened.isObject() || opened.isNothing()) {
    std::cerr << "make-handheld: cannot open the database " << database << "\n";
    return false;
  }
  auto list = [&](int32_t configId, const char* column = "UniqueID") {
    return Ids(broker->Request(tw::bkrConfig_ConfigID, {tw::Variant(configId), tw::Variant("")}).as<ado::Recordset>(),
               column);
  };
  refs.agencies = list(600);
  refs.states = list(602);
  refs.colors = list(701);
  refs.makes = list(702);
  refs.locations = list(2000);
  refs.zones = list(3000);
  // A citation's status is an element number of the list, not a row's UniqueID.
  refs.statuses = list(tw::eCfgCitationStatus, "ElementID");
  refs.officers = Ids(broker->Request(tw::bkrOfficer_Agency, {tw::Variant(int32_t{0}), tw::Variant("")}).as<ado::Recordset>());
  auto ordinances =
      broker->Request(tw::bkrOrdinance_Jurisdiction, {tw::Variant(int32_t{0}), tw::Variant("")}).as<ado::Recordset>();
  for (; ordinances && !ordinances->Eof(); ordinances->MoveNext()) {
    auto money = [&](const char* name) {
      const tw::Variant value = ordinances->Fields(name).Value();
      return value.isNull() ? int32_t{0} : value.toLong();
    };
    refs.ordinances.push_back(
        {ordinances->Fields("UniqueID").Value().toLong(), money("SetAmt"), money("EarlyAmt"), money("CourtAmt")});
  }
  // A request that failed has said why (another program kept the database busy, say): the
  // lists are not what the database holds, and no handheld is made from them.
  if (tw::MsgBoxCount() != boxesBefore) {
    std::cerr << "make-handheld: a request to the database " << database
              << " failed, as said above; no handheld was written\n";
    return false;
  }
  const struct {
    const char* what;
    bool empty;
  } lists[] = {{"agencies (configuration list 600)", refs.agencies.empty()},
               {"officers", refs.officers.empty()},
               {"states (configuration list 602)", refs.states.empty()},
               {"makes (configuration list 702)", refs.makes.empty()},
               {"colours (configuration list 701)", refs.colors.empty()},
               {"locations (configuration list 2000)", refs.locations.empty()},
               {"zones (configuration list 3000)", refs.zones.empty()},
               {"ordinances", refs.ordinances.empty()}};
  for (const auto& l : lists)
    if (l.empty) std::cout << "The database has no " << l.what << ": the records refer to none.\n";
  if (refs.statuses.empty())
    std::cout << "The database has no citation statuses (configuration list 801): the citations keep the "
                 "generated ones.\n";
  return true;
}

// The i-th row of a list, 0 (none) for an empty one.
int32_t Pick(const std::vector<int32_t>& ids, long i) { return ids.empty() ? 0 : ids[size_t(i) % ids.size()]; }

void Refer(tw::test::HandheldCitation& c, const References& refs, long i) {
  c.agencyId = Pick(refs.agencies, i);
  c.officerId = Pick(refs.officers, i);
  c.stateId = Pick(refs.states, i);
  c.operatorDlState = c.stateId;
  c.makeId = Pick(refs.makes, i);
  c.colorId = Pick(refs.colors, i);
  c.locationId = Pick(refs.locations, i);
  c.origLocation = 0;
  c.zoneId = Pick(refs.zones, i);
  // A generated status the list does not have becomes the list's first (Outstanding, as
  // seeded), so that every citation shows a status the agency knows.
  if (!refs.statuses.empty() &&
      std::find(refs.statuses.begin(), refs.statuses.end(), int32_t{c.status}) == refs.statuses.end())
    c.status = uint16_t(refs.statuses.front());
  if (refs.ordinances.empty()) {
    c.ordinanceId = 0;
  } else {
    const References::Ordinance& o = refs.ordinances[size_t(i) % refs.ordinances.size()];
    c.ordinanceId = o.id;
    c.ordinanceAmt = c.setFineAmt = o.setAmt;
    c.earlyFineAmt = o.earlyAmt;
    c.courtAmt = o.courtAmt;
  }
}

void Refer(tw::test::HandheldChalk& c, const References& refs, long i) {
  c.officerId = Pick(refs.officers, i);
  c.stateId = Pick(refs.states, i);
  c.makeId = Pick(refs.makes, i);
  c.locationId = Pick(refs.locations, i);
  c.zoneId = Pick(refs.zones, i);
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir, user, database;
  long userId = 1, citations = 0, chalks = 0;
  auto layout = tw::test::RecordLayout::Current;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--older") {
      layout = tw::test::RecordLayout::Older;
    } else if (arg == "--user" || arg == "--user-id" || arg == "--citations" || arg == "--chalks" ||
               arg == "--database") {
      if (i + 1 >= argc) return BadUsage(arg + " needs a value");
      const std::string value = argv[++i];
      if (arg == "--user") {
        user = value;
      } else if (arg == "--database") {
        database = value;
      } else {
        long& target = arg == "--user-id" ? userId : arg == "--citations" ? citations : chalks;
        if (!Number(value, target)) return BadUsage(arg + " takes a number, not " + value);
      }
    } else if (!arg.empty() && arg[0] != '-' && dir.empty()) {
      dir = arg;
    } else {
      return BadUsage("unknown argument " + arg);
    }
  }
  if (dir.empty()) return BadUsage("the handheld folder is required");
  if (user.empty()) return BadUsage("--user is required");
  if (citations > 65535 || chalks > 65535) return BadUsage("a handheld database holds at most 65535 records");

  References refs;
  if (!database.empty()) {
    // The broker reads the machine settings: neither settings file is read unless it is one.
    if (const std::optional<std::string> refused = tw::SettingsFilesRefusal()) {
      std::cerr << "make-handheld: " << *refused << std::endl;
      return 1;
    }
    if (!ReadReferences(database, refs)) return 1;
  }
  std::vector<tw::test::HandheldCitation> citationList;
  for (long i = 0; i < citations; ++i) {
    citationList.push_back(tw::test::SampleCitation(int(i)));
    if (!database.empty()) Refer(citationList.back(), refs, i);
  }
  std::vector<tw::test::HandheldChalk> chalkList;
  for (long i = 0; i < chalks; ++i) {
    chalkList.push_back(tw::test::SampleChalk(int(i)));
    if (!database.empty()) Refer(chalkList.back(), refs, i);
  }
  try {
    tw::test::WriteHandheld(dir, user, uint32_t(userId), citationList, chalkList, {}, layout);
  } catch (const std::exception& e) {
    std::cerr << "make-handheld: " << e.what() << std::endl;
    return 1;
  }
  std::cout << "Wrote " << dir << ": user " << user << " (" << userId << "), " << citations << " citations, "
            << chalks << " chalk marks\n";
  return 0;
}
