// The citation import of a HotSync against bare inserts: a database of 1,000,000 citations,
// a handheld with 5,000 new citations whose other databases are already in sync, and the
// whole HotSync (the stand-in HotSync Manager loading TarnwickCNodbc) timed against
// prepared INSERTs of the same rows through the same ODBC driver in one transaction plus
// the same late-payment statement. Prints the details and "ratio hotsync_import VALUE"
// (and "ratio hotsync_import_pg VALUE" when TARNWICK_TEST_PG names a PostgreSQL server).
#include <libpq-fe.h>
#include <sqlext.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchBroker.h"
#include "bench/BenchSupport.h"
#include "broker/Broker.h"
#include "broker/LibraryState.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "conduit/LatePayStatement.h"
#include "conduit/ConduitConfig.h"
#include "platform/ado/ConnectionString.h"
#include "platform/odbc/Database.h"
#include "platform/odbc/Statement.h"
#include "platform/settings/Settings.h"
#include "platform/settings/SettingsStore.h"
#include "testsupport/HandheldGenerator.h"
#include "tools/hotsync/HotSyncManager.h"

namespace {

using namespace bench;
namespace fs = std::filesystem;
using tw::Variant;

// Size of the generated desktop database; the loads give desktop rows UniqueIDs 1 through
// kCitations, and that range is what later tells them apart from imported rows.
const int kCitations = CitationCount();
// Citations written to the handheld and, as identical rows, fed to the bare inserts; after each
// side, check() requires exactly this many filled rows.
constexpr int kHandheldCitations = 5000;
// Rounds per measured figure; each figure keeps the fastest round.
const int kRounds = bench::TimedRuns(3);
// Written into the handheld file as its user, and inserted by Bench as the HandheldID of the
// desktop's handheld row.
constexpr const char* kUser = "Bench Officer";
constexpr uint32_t kUserId = 31337;

// ---------------------------------------------------------------------------------------
// The rows the import makes of the handheld's citations, for the bare side.

enum class Kind { Number, Date, Text };
// One bound parameter of the bare INSERT: the column name, and the kind that picks its ODBC SQL
// type in BareImport.
struct Column {
  const char* name;
  Kind kind;
};

// The columns the conduit writes, in its order.
const std::vector<Column> kColumns = {
    {"Book", Kind::Number}, {"Citation", Kind::Number}, {"AgencyID", Kind::Number}, {"OfficerID", Kind::Number},
    {"Status", Kind::Number}, {"Obs1Date", Kind::Date}, {"Obs2Date", Kind::Date}, {"Obs1Time", Kind::Date},
    {"Obs2Time", Kind::Date}, {"CitDate", Kind::Date}, {"CitTime", Kind::Date}, {"LocationID", Kind::Number},
    {"ZoneID", Kind::Number}, {"Position", Kind::Text}, {"OrdinanceID", Kind::Number},
    {"OrdinanceAmt", Kind::Number}, {"EarlyFineAmt", Kind::Number}, {"SetFineAmt", Kind::Number},
    {"CourtAmt", Kind::Number}, {"FineAllocGroup", Kind::Text}, {"CourtAllocGroup", Kind::Text},
    {"MakeID", Kind::Number}, {"Model", Kind::Text}, {"Year", Kind::Text}, {"ColorID", Kind::Number},
    {"StateID", Kind::Number}, {"Tag", Kind::Text}, {"TagExpire", Kind::Number}, {"Sticker", Kind::Text},
    {"StickerExpire", Kind::Number}, {"DistMark", Kind::Text}, {"Remarks", Kind::Text}, {"PaidDate", Kind::Date},
    {"ReminderDate", Kind::Date}, {"CourtDate", Kind::Date}, {"Voided", Kind::Number}, {"VoidDate", Kind::Date},
    {"VoidReason", Kind::Number}, {"OwnerLName", Kind::Text}, {"OwnerFName", Kind::Text},
    {"OwnerMName", Kind::Text}, {"OwnerAddr1", Kind::Text}, {"OwnerAddr2", Kind::Text}, {"OwnerCity", Kind::Text},
    {"OwnerState", Kind::Text}, {"OwnerPostal", Kind::Text}, {"OwnerPhone", Kind::Text}, {"OwnerFax", Kind::Text},
    {"OwnerEMail", Kind::Text}, {"OwnerSex", Kind::Text}, {"OwnerDriverLicense", Kind::Text},
    {"OwnerDOB", Kind::Date}, {"OfficerResponse", Kind::Number}, {"BookType", Kind::Number},
    {"PostedSpeed", Kind::Number}, {"MeasuredSpeed", Kind::Number}, {"Address", Kind::Text},
    {"RoadType", Kind::Number}, {"OperatorRace", Kind::Number}, {"OperatorWeight", Kind::Number},
    {"OperatorHeight", Kind::Number}, {"OperatorDLState", Kind::Number}, {"OperatorCDL", Kind::Number},
    {"OperatorEmployer", Kind::Text}, {"OperatorEmplAddr", Kind::Text}, {"OperatorCMV", Kind::Number},
    {"OperatorHazMat", Kind::Number}, {"VehRegisterWeight", Kind::Number}, {"OperatorCustody", Kind::Number},
    {"DetectionMethod", Kind::Number}, {"AccidentType", Kind::Number}, {"PatrolZone", Kind::Text},
    {"FollowUp", Kind::Number}, {"Archived", Kind::Number}, {"OrigLocation", Kind::Number},
    {"PlateTypeIDObserved", Kind::Number}, {"PlateTypeIDAuthority", Kind::Number}, {"AdminFee", Kind::Number},
};

// Turns a YYYYMMDD integer into a midnight timestamp; zero or negative dates give an empty Value.
// Example: 20230704 becomes 2023-07-04 00:00:00.
tw::odbc::Value Day(int32_t date) {
  if (date <= 0) return {};
  return tw::odbc::Timestamp{date / 10000, date / 100 % 100, date % 100, 0, 0, 0};
}

// Joins a YYYYMMDD date and an HHMMSS time into one timestamp, empty when either is zero or
// negative. Example: 20230704 with 93005 gives 2023-07-04 09:30:05.
tw::odbc::Value Moment(int32_t date, int32_t time) {
  if (date <= 0 || time <= 0) return {};
  return tw::odbc::Timestamp{date / 10000, date / 100 % 100, date % 100, time / 10000, time / 100 % 100, time % 100};
}

// Builds one bare-insert row in exactly the order of kColumns, so the Nth value binds to the Nth
// column name and type; a new column must go into both at the same position.
std::vector<tw::odbc::Value> RowOf(const tw::test::HandheldCitation& c) {
  using V = tw::odbc::Value;
  // Values with no handheld source are fixed: PaidDate, ReminderDate and CourtDate stay empty, and
  // VoidReason, Archived, PlateTypeIDAuthority and AdminFee are 0. The owner's sex keeps only its
  // first character, or stays empty when empty.
  return {V(c.book), V(c.citation), V(c.agencyId), V(c.officerId), V(int{c.status}), Day(c.obs1Date),
          Day(c.obs2Date), Moment(c.obs1Date, c.obs1Time), Moment(c.obs2Date, c.obs2Time), Day(c.citDate),
          Moment(c.citDate, c.citTime), V(c.locationId), V(c.zoneId), V(c.position), V(c.ordinanceId),
          V(c.ordinanceAmt), V(c.earlyFineAmt), V(c.setFineAmt), V(c.courtAmt), V(c.fineAllocGroup),
          V(c.courtAllocGroup), V(c.makeId), V(c.model), V(c.year), V(c.colorId), V(c.stateId), V(c.tag),
          V(c.tagExpire), V(c.sticker), V(c.stickerExpire), V(c.distMark), V(c.remarks), V(), V(), V(),
          V(int{c.voided}), Day(c.voidDate), V(0), V(c.ownerLName), V(c.ownerFName), V(c.ownerMName),
          V(c.ownerAddr1), V(c.ownerAddr2), V(c.ownerCity), V(c.ownerState), V(c.ownerPostal), V(c.ownerPhone),
          V(c.ownerFax), V(c.ownerEMail), V(c.ownerSex.substr(0, c.ownerSex.empty() ? 0 : 1)),
          V(c.ownerDriverLicense), Day(c.ownerDob), V(int{c.officerResponse}), V(c.bookType), V(c.postedSpeed),
          V(c.measuredSpeed), V(c.address), V(c.roadType), V(c.operatorRace), V(c.operatorWeight),
          V(c.operatorHeight), V(c.operatorDlState), V(c.operatorCdl), V(c.operatorEmployer),
          V(c.operatorEmplAddr), V(c.operatorCmv), V(c.operatorHazMat), V(c.vehRegisterWeight),
          V(c.operatorCustody), V(c.detectionMethod), V(c.accidentType), V(c.patrolZone), V(c.followUp), V(0),
          V(c.origLocation), V(c.plateTypeIdObserved), V(0), V(0)};
}

// ---------------------------------------------------------------------------------------
// One backend's database, its desktop bulk load and its bare statements.

class Backend {
 public:
  // A database behind the benchmark: Bench drives SQLite and PostgreSQL alike through these
  // members, using a bare session of the backend's own client library for setup, counts and plans.
  virtual ~Backend() = default;
  // Label that starts each printed line of this backend.
  virtual const char* name() const = 0;
  // Key printed on the ratio line.
  virtual std::string figure() const = 0;
  // Chooses the dialect of the late-payment statement for BareImport and for the printed plan.
  virtual bool sqlite() const = 0;
  /// The connection string of the data layer (for the broker's schema).
  virtual std::string adoConnection() const = 0;
  /// The ODBC connect string the conduit builds from its settings.
  virtual std::string odbcConnection() const = 0;
  // Writes the machine-store database values the conduit reads, pointing it at this backend's
  // database.
  virtual void WriteSettings() const = 0;
  /// Runs statements on a bare session.
  virtual void Exec(const std::string& sql) = 0;
  // Returns the first column of the first result row as an integer.
  virtual long long Count(const std::string& sql) = 0;
  /// The plan of the fill statement, as the database explains it.
  virtual std::string Plan(const std::string& sql) = 0;
  /// Loads kCitations desktop citations, every one with its late-payment date.
  virtual void Load() = 0;
};

// The desktop's citations: varied books, dates over four years, plates, owners and money,
// already given their late-payment dates by earlier HotSyncs.
std::string CitationSelect(const std::string& i, bool sqlite) {
  // Spreads CitDate evenly over 1461 days from 2021-01-01 by row number. With kCitations of
  // 1,000,000, i = 1 gives day 0, and i = 1,000,000 gives (999999 × 1461) / 1000000 = 1460 by
  // integer division.
  const std::string day = sqlite ? "date('2021-01-01', ((" + i + " - 1) * 1461 / " + std::to_string(kCitations) +
                                       ") || ' days')"
                                 : "(date '2021-01-01' + ((" + i + " - 1) * 1461 / " + std::to_string(kCitations) +
                                       ")::int)::timestamp";
  // Every desktop row gets a LatePayDate 63 days after its CitDate.
  const std::string late = sqlite ? "date(" + day + ", '63 days')" : "(" + day + " + interval '63 days')";
  // Times sit on the fixed date 1899-12-30, between 07:00 and 18:59; i = 75 gives 7 + 3 hours and
  // 15 minutes, 10:15:00.
  const std::string time = sqlite ? "'1899-12-30 ' || printf('%02d:%02d:00', 7 + " + i + " % 12, " + i + " % 60)"
                                  : "timestamp '1899-12-30 07:00:00' + (" + i + " % 12) * interval '1 hour' + (" + i +
                                        " % 60) * interval '1 minute'";
  // Plate: three letters taken from base-26 digits of i, then i % 10000 multiplied by a constant,
  // reduced mod 10000 and zero-padded to four digits. For i = 27 the letters are B, B, A.
  const std::string tag = sqlite ? "char(65 + " + i + " % 26, 65 + " + i + " / 26 % 26, 65 + " + i +
                                       " / 676 % 26) || printf('%04d', " + i + " % 10000 * 7919 % 10000)"
                                 : "chr(65 + " + i + " % 26) || chr(65 + " + i + " / 26 % 26) || chr(65 + " + i +
                                       " / 676 % 26) || lpad((" + i + " % 10000 * 7919 % 10000)::text, 4, '0')";
  // Values follow kCitationInsert one to one. UniqueID is i itself, and each book holds 50
  // citations, so i = 1..50 falls in book 10001 and i = 51 in book 10002.
  return "select " + i + ", 10001 + (" + i + " - 1) / 50, 1000000 + " + i + ", 10001 + " + i + " % 3, 1 + " + i +
         " % 200, 1 + " + i + " % 25, " + day + ", " + time + ", 2001 + " + i + " % 400, 3001 + " + i +
         " % 20, 1 + " + i + " % 80, 250000, 200000, 250000, 500000, 'FINE', 'COURT', 10301 + " + i +
         " % 40, 'CIVIC', '2015', 10201 + " + i + " % 12, 10101, " + tag + ", 202612, 0, 0, 0, 0, " +
         "'SMITH', 'JOHN', '12 MAIN ST', 'TARNWICK', 'OH', '43210', '(614) 555-0101', 'M', " + late;
}

// Column list that both bulk loads prefix to their select; unlike kColumns it names UniqueID, so
// desktop ids are set explicitly.
const char* kCitationInsert =
    "insert into citation (UniqueID, Book, Citation, AgencyID, OfficerID, Status, CitDate, CitTime, LocationID, "
    "ZoneID, OrdinanceID, OrdinanceAmt, EarlyFineAmt, SetFineAmt, CourtAmt, FineAllocGroup, CourtAllocGroup, "
    "MakeID, Model, Year, ColorID, StateID, Tag, TagExpire, Voided, VoidReason, Archived, AdminFee, OwnerLName, "
    "OwnerFName, OwnerAddr1, OwnerCity, OwnerState, OwnerPostal, OwnerPhone, OwnerSex, LatePayDate) ";

// A SQLite file, reached through the sqlite3 library for setup and checks, and through the SQLite3
// ODBC driver by the bare side and, via the written settings, by the conduit.
class SqliteBackend : public Backend {
 public:
  explicit SqliteBackend(fs::path file) : file_(std::move(file)) {}
  ~SqliteBackend() override {
    // Closes the bare session only if something opened it.
    if (db_) sqlite3_close_v2(db_);
  }
  const char* name() const override { return "sqlite"; }
  std::string figure() const override { return "hotsync_import"; }
  bool sqlite() const override { return true; }
  std::string adoConnection() const override {
    ado::ConnectionString cs;
    cs.Set("Provider", "SQLite");
    cs.Set("Data Source", file_.string());
    return cs.ToString();
  }
  // NoCreat=1 asks the driver not to create the file if it is missing.
  std::string odbcConnection() const override { return "DRIVER={SQLite3};Database=" + file_.string() + ";NoCreat=1"; }
  void WriteSettings() const override {
    auto& store = tw::MachineStore();
    store.SetValue(tw::conduit::kDatabaseKey, "MSSQL_Driver", "SQLite3");
    store.SetValue(tw::conduit::kDatabaseKey, "MSSQL_DB", file_.string());
    store.SetValue(tw::conduit::kDatabaseKey, "MSSQL_Server", "localhost");
    store.SetValue(tw::conduit::kDatabaseKey, "MSSQL_UID", "tarnwick");
    store.SetValue(tw::conduit::kDatabaseKey, "MSSQL_PWD", "bench");
  }
  void Exec(const std::string& sql) override {
    // A failing statement goes to Check with its SQL text as the context.
    Check(sqlite3_exec(bare(), sql.c_str(), nullptr, nullptr, nullptr), bare(), sql.c_str());
  }
  long long Count(const std::string& sql) override {
    sqlite3_stmt* st = nullptr;
    Check(sqlite3_prepare_v2(bare(), sql.c_str(), -1, &st, nullptr), bare(), "prepare");
    // Yields -1 when the query returns no row.
    long long n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    return n;
  }
  std::string Plan(const std::string& sql) override {
    sqlite3_stmt* st = nullptr;
    // Column 3 of SQLite's query-plan rows is the detail text; the rows are joined with "; ".
    Check(sqlite3_prepare_v2(bare(), ("explain query plan " + sql).c_str(), -1, &st, nullptr), bare(), "plan");
    std::string plan;
    while (sqlite3_step(st) == SQLITE_ROW)
      plan += std::string(plan.empty() ? "" : "; ") + reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
    sqlite3_finalize(st);
    return plan;
  }
  void Load() override {
    // The citation indexes are made again after the load, as the schema made them: a
    // bulk load into a table without its indexes and one sort per index is far quicker.
    std::vector<std::pair<std::string, std::string>> indexes;
    {
      // Collects the schema's own citation indexes. Automatic indexes have no SQL text and cannot
      // be dropped, so they are left in place.
      sqlite3_stmt* st = nullptr;
      Check(sqlite3_prepare_v2(bare(),
                               "select name, sql from sqlite_master where type = 'index' and "
                               "tbl_name = 'citation' and sql is not null",
                               -1, &st, nullptr),
            bare(), "indexes");
      while (sqlite3_step(st) == SQLITE_ROW)
        indexes.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                             reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
      sqlite3_finalize(st);
    }
    // The drops, the load and the re-creation all run in one transaction.
    Exec("begin");
    for (const auto& index : indexes) Exec("drop index \"" + index.first + "\"");
    // A recursive CTE counts i from 1 to kCitations, giving one desktop row per value.
    Exec(std::string(kCitationInsert) + "with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
         std::to_string(kCitations) + ") " + CitationSelect("i", true) + " from n");
    for (const auto& index : indexes) Exec(index.second);
    Exec("commit");
    // Gathers statistics after the commit, so the planner and the printed fill plan see the loaded
    // table.
    Exec("analyze");
  }

 private:
  // Opens the bare session on first use and keeps it until the destructor.
  sqlite3* bare() {
    if (!db_) db_ = OpenBare(file_.string());
    return db_;
  }
  fs::path file_;
  sqlite3* db_ = nullptr;
};

class PostgresBackend : public Backend {
 public:
  // Creates a fresh database, named by the caller, through a session on the postgres maintenance
  // database.
  PostgresBackend(std::string server, std::string database)
      : server_(std::move(server)), database_(std::move(database)) {
    maintenance_ = OpenBarePg(server_, "postgres");
    Run(maintenance_, "CREATE DATABASE " + database_, "create database");
  }
  // Runs LibraryState::Release and closes the bare session before the drop. WITH (FORCE) ends any
  // other sessions still attached to the database.
  ~PostgresBackend() override {
    tw::LibraryState::Release();
    if (db_) PQfinish(db_);
    PQclear(PQexec(maintenance_, ("DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)").c_str()));
    PQfinish(maintenance_);
  }
  const char* name() const override { return "postgresql"; }
  std::string figure() const override { return "hotsync_import_pg"; }
  bool sqlite() const override { return false; }
  std::string adoConnection() const override {
    ado::ConnectionString cs = ado::ConnectionString::Parse(server_);
    cs.Set("Database", database_);
    return cs.ToString();
  }
  // Host, port and user come from the server connection string, falling back to these defaults
  // when it lacks them.
  std::string host() const { return ado::ConnectionString::Parse(server_).Get("Host", "127.0.0.1"); }
  std::string port() const { return ado::ConnectionString::Parse(server_).Get("Port", "5432"); }
  std::string user() const { return ado::ConnectionString::Parse(server_).Get("User ID", "postgres"); }
  std::string odbcConnection() const override {
    // The fixed password matches the value WriteSettings stores.
    return "driver={PostgreSQL Unicode};server=" + host() + ";port=" + port() + ";Database=" + database_ +
           ";UID=" + user() + ";PWD=bench; option=128";
  }
  void WriteSettings() const override {
    auto& store = tw::MachineStore();
    store.SetValue(tw::conduit::kDatabaseKey, "MSSQL_Driver", "PostgreSQL Unicode");
    store.SetValue(tw::conduit::kDatabaseKey, "MSSQL_DB", database_);
    store.SetValue(tw::conduit::kDatabaseKey, "MSSQL_Server", host() + "," + port());
    store.SetValue(tw::conduit::kDatabaseKey, "MSSQL_UID", user());
    store.SetValue(tw::conduit::kDatabaseKey, "MSSQL_PWD", "bench");
  }
  void Exec(const std::string& sql) override { Run(bare(), sql, sql.c_str()); }
  long long Count(const std::string& sql) override {
    Result r = Run(bare(), sql, "count");
    // Parses the first cell of the first row with atoll.
    return std::atoll(PQgetvalue(r.get(), 0, 0));
  }
  std::string Plan(const std::string& sql) override {
    // Plain EXPLAIN returns one text row per plan line; the rows are joined with "; ".
    Result r = Run(bare(), "explain " + sql, "plan");
    std::string plan;
    for (int row = 0; row < PQntuples(r.get()); ++row)
      plan += std::string(plan.empty() ? "" : "; ") + PQgetvalue(r.get(), row, 0);
    return plan;
  }
  void Load() override {
    std::vector<std::pair<std::string, std::string>> indexes;
    {
      // Indexes that back a constraint share its name and are excluded, since they can only be
      // dropped with their constraint; the rest are dropped for the load and rebuilt after it.
      Result r = Run(bare(),
                     "select indexname, indexdef from pg_indexes where tablename = 'citation' and indexname not in "
                     "(select conname from pg_constraint)",
                     "indexes");
      for (int row = 0; row < PQntuples(r.get()); ++row)
        indexes.emplace_back(PQgetvalue(r.get(), row, 0), PQgetvalue(r.get(), row, 1));
    }
    for (const auto& index : indexes) Exec("drop index " + index.first);
    // generate_series supplies i from 1 to kCitations to the PostgreSQL form of the same select.
    Exec(std::string(kCitationInsert) + CitationSelect("i", false) + " from generate_series(1, " +
         std::to_string(kCitations) + ") as g(i)");
    for (const auto& index : indexes) Exec(index.second);
    // The load writes UniqueID directly, so the serial sequence is moved to the highest loaded id.
    // Later inserts that omit UniqueID, like the bare ones, then get ids above kCitations, which
    // Bench's "UniqueID > kCitations" filter depends on.
    Exec("select setval(pg_get_serial_sequence('citation', 'uniqueid'), (select max(uniqueid) from citation))");
    // Refreshes the planner's statistics on the loaded table.
    Exec("vacuum analyze");
  }

 private:
  PGconn* bare() {
    if (!db_) db_ = OpenBarePg(server_, database_);
    return db_;
  }
  std::string server_, database_;
  // Kept open for the destructor's DROP, since a session cannot drop the database it is connected
  // to.
  PGconn* maintenance_ = nullptr;
  PGconn* db_ = nullptr;
};

// ---------------------------------------------------------------------------------------
// The two sides

fs::path ProgramFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

// Runs one whole HotSync of the given handheld through the HotSync Manager. The only plug-in is
// TarnwickCNodbc, found next to this executable, and the log goes to the given file.
tw::hotsync::HotSyncReport HotSync(const fs::path& handheld, const fs::path& log) {
  tw::hotsync::HotSyncOptions options;
  options.handheld = handheld;
  options.conduits = {ProgramFolder() / "TarnwickCNodbc.so"};
  options.logFile = log;
  options.echoProgress = false;
  return tw::hotsync::RunHotSync(options);
}

// A HotSync counts as good only when some log entry reads exactly "OK Tarnwick"; otherwise the
// exception text carries every entry.
void RequireOk(const tw::hotsync::HotSyncReport& report, const char* what) {
  bool ok = false;
  std::string all;
  for (const auto& entry : report.log) {
    all += "  " + entry.text + "\n";
    if (entry.text == "OK Tarnwick") ok = true;
  }
  if (!ok) throw std::runtime_error(std::string(what) + ": the HotSync did not end well:\n" + all);
}

// Bare prepared INSERTs of the rows in one transaction, then the fill statement.
double BareImport(const Backend& backend, const std::vector<std::vector<tw::odbc::Value>>& rows) {
  // The ODBC connection opens before timing starts. The prepare, the transaction of inserts, the
  // commit and the fill statement are timed.
  tw::odbc::Database db;
  db.Open(backend.odbcConnection());
  std::string names, markers;
  std::vector<SQLSMALLINT> types;
  for (const Column& c : kColumns) {
    names += std::string(names.empty() ? "" : ", ") + c.name;
    markers += markers.empty() ? "?" : ", ?";
    // Number binds as SQL_INTEGER, Date as SQL_TYPE_TIMESTAMP and Text as SQL_VARCHAR, one type
    // per marker.
    types.push_back(c.kind == Kind::Number ? SQL_INTEGER : c.kind == Kind::Date ? SQL_TYPE_TIMESTAMP : SQL_VARCHAR);
  }
  // Built outside the timing, in the dialect the backend reports.
  const std::string fill = tw::conduit::LatePayStatement(backend.sqlite());
  return Seconds([&] {
    tw::odbc::Statement insert(db);
    insert.Prepare("insert into citation (" + names + ") values (" + markers + ")");
    db.BeginTrans();
    for (const auto& row : rows) insert.Execute(row, types);
    db.CommitTrans();
    db.ExecuteSQL(fill);
  });
}

// Sets up one backend and prints its figures in order. The steps are schema, timed desktop load,
// handheld row and books, settings, an untimed first HotSync, the idle HotSync time, then kRounds
// rounds of bare import and HotSync, each checked and undone, and finally the ratio of the best
// times.
void Bench(Backend& backend, const fs::path& folder) {
  // Builds the upgraded schema through the broker, then releases the library state before the bare
  // load.
  OpenUpgradedBroker(backend.adoConnection());
  tw::LibraryState::Release();

  double seconds = Seconds([&] { backend.Load(); });
  std::printf("%s: generated %d desktop citations in %.1f s\n", backend.name(), kCitations, seconds);
  // The desktop's handheld row uses kUser, the name the handheld file is written with. In the
  // books below, book 300 spans 30000 to 30049 with HighestSeq 29999.
  backend.Exec("insert into handheld (HandheldID, DeletedRecord) values ('" + std::string(kUser) + "', 0)");
  // Free ticket books for the handheld's first HotSync; later ones keep what they hold.
  for (int book : {300, 301, 302})
    backend.Exec("insert into book (Book, SeqFrom, SeqThru, HighestSeq, LastHandheldID, PrimaryReserve, AgencyID, "
                 "DeletedRecord, BookType) values (" + std::to_string(book) + ", " + std::to_string(book * 100) +
                 ", " + std::to_string(book * 100 + 49) + ", " + std::to_string(book * 100 - 1) + ", 0, 0, 1, 0, 1)");
  // Written after the desktop setup and before the first HotSync, which connects through these
  // values.
  backend.WriteSettings();

  // A first HotSync brings the handheld's reference data, chalk and books in line, so that
  // the timed ones find them in sync.
  const fs::path handheld = folder / (std::string("handheld-") + backend.name());
  const fs::path log = folder / "HotSync.log";
  tw::test::WriteHandheld(handheld, kUser, kUserId, {}, {}, {});
  RequireOk(HotSync(handheld, log), "first HotSync");

  std::vector<tw::test::HandheldCitation> citations;
  std::vector<std::vector<tw::odbc::Value>> rows;
  // Each sample citation becomes both a handheld record and the matching bare row, so both sides
  // store the same rows.
  for (int i = 0; i < kHandheldCitations; ++i) {
    citations.push_back(tw::test::SampleCitation(i));
    rows.push_back(RowOf(citations.back()));
  }
  // Desktop rows hold UniqueIDs 1..kCitations, so this condition matches exactly the rows an
  // import added.
  const std::string added = "UniqueID > " + std::to_string(kCitations);
  const long long before = backend.Count("select count(*) from citation");
  // Removes the imported rows and requires the count to be back at its starting value, so each
  // round starts from the same database.
  auto clear = [&] {
    backend.Exec("delete from citation where " + added);
    if (backend.Count("select count(*) from citation") != before) throw std::runtime_error("clean-up failed");
  };
  auto check = [&](const char* side) {
    // Each side must leave every added row with a LatePayDate; a shortfall means the inserts or
    // the fill fell short.
    const long long now = backend.Count("select count(*) from citation where " + added + " and LatePayDate is not null");
    if (now != kHandheldCitations)
      throw std::runtime_error(std::string(side) + " stored " + std::to_string(now) + " filled citations, not " +
                               std::to_string(kHandheldCitations));
  };

  // What a HotSync costs with nothing to import: loading the plug-in, connecting, the
  // identification, the steps that find nothing to do and the book exchange.
  double idle = 1e30;
  // The minimum over the rounds is printed for reference and does not enter the ratio.
  for (int round = 0; round < kRounds; ++round)
    idle = std::min(idle, Seconds([&] { RequireOk(HotSync(handheld, log), "idle HotSync"); }));
  std::printf("%s: a HotSync with no citations takes %.3f s\n", backend.name(), idle);

  double bestBare = 1e30, bestSync = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    // In each round the bare import runs first, then the HotSync; the checks and clean-ups stay
    // outside both timings.
    bestBare = std::min(bestBare, BareImport(backend, rows));
    check("the bare import");
    clear();

    // The handheld gets the citations again before every timed HotSync, outside the timing.
    tw::test::WriteHandheld(handheld, kUser, kUserId, citations, {}, {});
    tw::hotsync::HotSyncReport report;
    // Only the HotSync call is timed; its report is checked afterwards.
    bestSync = std::min(bestSync, Seconds([&] { report = HotSync(handheld, log); }));
    RequireOk(report, "timed HotSync");
    check("the HotSync");
    clear();
  }
  // Taken after the rounds, once the imported rows have been cleared.
  std::printf("%s: fill plan: %s\n", backend.name(), backend.Plan(tw::conduit::LatePayStatement(backend.sqlite())).c_str());
  std::printf("%s: %d handheld citations into %d: bare inserts and fill %.3f s, HotSync %.3f s (best of %d)\n",
              backend.name(), kHandheldCitations, kCitations, bestBare, bestSync, kRounds);
  // Best HotSync time over best bare time; 1.8 s against 1.2 s prints 1.50.
  std::printf("ratio %s %.2f\n", backend.figure().c_str(), bestSync / bestBare);
  std::fflush(stdout);
}

}  // namespace

int main() {
  CountBoxes();
  // Everything runs inside a scratch folder made for this benchmark.
  return RunInScratchFolder("tarnwick-hotsync-bench", [](const std::string& folder) {
    // Settings are redirected into the scratch folder before either backend writes its values.
    PointSettingsAt(folder);
    {
      // The SQLite backend lives in its own scope, so its bare session closes before PostgreSQL
      // runs.
      SqliteBackend sqlite(fs::path(folder) / "hotsync.db");
      Bench(sqlite, folder);
    }
    const char* server = std::getenv("TARNWICK_TEST_PG");
    if (server && *server) {
      // The database name carries the process id, e.g. tw_bench_hotsync_4242, keeping concurrent
      // runs apart.
      PostgresBackend pg(server, "tw_bench_hotsync_" + std::to_string(getpid()));
      Bench(pg, folder);
    } else {
      std::printf("postgresql: TARNWICK_TEST_PG is not set; only the SQLite figure is measured\n");
    }
  });
}
