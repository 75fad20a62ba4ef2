// Opening a stored citation on the citation screen: the row read, every list of the screen
// refilled and the field visibility applied (SetupModeData with the citation's book and
// number), against bare prepared sqlite3 reads of the same statements into typed locals plus
// the same lists filled with the same item texts and data. On an agency's reference volumes:
// 2,000 officers, 3,000 ordinances and 5,000 configuration elements. Best of several runs each,
// under the offscreen platform.
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>
#include <QComboBox>
#include <QWidget>

#include "bench/BenchBroker.h"
#include "bench/BenchSupport.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "desktop/citations/frmOPCitations.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/core/clsGlobals.h"
#include "desktop/shell/frmMain.h"
#include "platform/ado/Recordset.h"

namespace {

// How many timed runs each side gets; bench::TimedRuns is given 7, and Best keeps the fastest.
const int kRuns = bench::TimedRuns(7);
// The book and number of the one citation kLoad inserts (12 and 345); the screen gets them through
// SetupModeData, and the bare citation statement filters on them.
constexpr int kBook = 12, kNumber = 345;

// The reference data: configuration elements over the lists the screen shows, officers of
// ten agencies, ordinances, and the one citation that is opened.
const char* const kLoad[] = {
    "WITH RECURSIVE g(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM g WHERE n < 4999)"
    " INSERT INTO config (ConfigID, ElementID, ElementType, ElementText, Descr, ElementLong, DeletedRecord)"
    " SELECT CASE WHEN n < 1500 THEN 2000 WHEN n < 2000 THEN 3000 WHEN n < 3000 THEN 702 WHEN n < 3500 THEN 701"
    " WHEN n < 3800 THEN 602 WHEN n < 4100 THEN 117 WHEN n < 4400 THEN 802 WHEN n < 4700 THEN 102 ELSE 600 END,"
    " 1000 + n, 1, 'T' || n, 'Element ' || n, 0, 0 FROM g",
    "WITH RECURSIVE g(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM g WHERE n < 1999)"
    " INSERT INTO officer (AgencyID, Badge, FName, LName, MName, UserLevel, DeletedRecord)"
    " SELECT (SELECT min(UniqueID) FROM config WHERE ConfigID = 600) + n % 10, 'B' || n, 'First' || n,"
    " 'Lastname' || (n * 7919 % 2000), 'Q', 1, 0 FROM g",
    "WITH RECURSIVE g(n) AS (SELECT 0 UNION ALL SELECT n + 1 FROM g WHERE n < 2999)"
    " INSERT INTO ordinance (OrdinanceNo, Descr, OrdinancePrint, SetAmt, EarlyAmt, CourtAmt, FineAllocGroup,"
    " CourtAllocGroup, DeletedRecord) SELECT 'ORD' || n, 'Ordinance number ' || n, 'Print ' || n, 400000, 250000,"
    " 150000, 'PAYCASH', 'PAYCHECK', 0 FROM g",
    "INSERT INTO citation (Book, Citation, BookType, Tag, TagExpire, CitDate, CitTime, AgencyID, OfficerID,"
    " OrdinanceID, LocationID, OrigLocation, ZoneID, StateID, MakeID, ColorID, PlateTypeIDObserved, Status, Voided,"
    " OfficerResponse, FineAllocGroup, CourtAllocGroup, SetFineAmt, EarlyFineAmt, CourtAmt, OwnerLName, OwnerFName,"
    " OwnerSex, OwnerDOB, LatePayDate, Remarks, archived) SELECT 12, 345, 1, 'ABC123', 200607, '2004-08-01',"
    " '1899-12-30 09:15:00', (SELECT min(UniqueID) FROM config WHERE ConfigID = 600),"
    " (SELECT min(UniqueID) FROM officer WHERE Badge = 'B10'), (SELECT min(UniqueID) FROM ordinance),"
    " (SELECT min(UniqueID) FROM config WHERE ConfigID = 2000), (SELECT max(UniqueID) FROM config WHERE ConfigID = 2000),"
    " (SELECT min(UniqueID) FROM config WHERE ConfigID = 3000), (SELECT min(UniqueID) FROM config WHERE ConfigID = 602),"
    " (SELECT min(UniqueID) FROM config WHERE ConfigID = 702), (SELECT min(UniqueID) FROM config WHERE ConfigID = 701),"
    " (SELECT min(UniqueID) FROM config WHERE ConfigID = 117), 1, 0, 0, 'PAYCASH', 'PAYCHECK', 400000, 250000,"
    " 150000, 'SMITH', 'JOHN', 'M', '1970-05-14', '2004-10-03', 'Blue car', 0",
};

// One list of the screen: its statement and the columns its items are made of.
struct ListRead {
  // Chooses how Fill makes a list's items: Config and ConfigByElement come from config rows, with
  // UniqueID or ElementID as item data. Groups use GroupID with no data. Ordinances and Officers
  // use text columns with UniqueID. Years, Months and Genders are fixed items read from no
  // statement.
  enum Kind { Config, ConfigByElement, Groups, Ordinances, Officers, Years, Months, Genders } kind;
  // Empty for the fixed lists, so the constructor stores a null statement in their place.
  std::string sql;
};

// The undeleted elements (DeletedRecord 0 or null) of one configuration list, by ElementID. For
// example, 702 gets the 1,000 elements kLoad writes for n from 2000 to 2999.
std::string ConfigSql(int list) {
  return "Select * from Config where ConfigID = " + std::to_string(list) +
         " and (DeletedRecord = 0 or DeletedRecord is null) order by ElementID";
}

// A NULL column gives a null pointer from sqlite3_column_text, so it becomes an empty string here.
std::string Text(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  return text ? reinterpret_cast<const char*>(text) : std::string();
}

// Finds a column by name, ignoring case, on every call; Fill calls it for each row, so the lookups
// are part of the bare timing. A missing column throws.
int ColumnIndex(sqlite3_stmt* statement, const char* name) {
  for (int i = 0; i < sqlite3_column_count(statement); ++i)
    if (sqlite3_stricmp(sqlite3_column_name(statement, i), name) == 0) return i;
  throw std::runtime_error(std::string("no column ") + name);
}

// The bare side: each statement prepared once, its rows read into typed locals, and the
// lists filled as the screen fills them.
class BareOpen {
 public:
  // Every statement is prepared here, outside the timed runs, so Open only resets and steps.
  BareOpen(const std::string& file, int agency) : db_(bench::OpenBare(file)) {
    const std::string citationSql = "SELECT * FROM citation Where Book = " + std::to_string(kBook) +
                                    " and Citation = " + std::to_string(kNumber) +
                                    " order by CitDate nulls first, CitTime nulls first";
    citation_ = Prepare(citationSql);
    const std::string groups = "Select * from AllocGroup where Type In ('H', 'S') and DeletedRecord = 0 order by Type, GroupID";
    // Each entry fills its own combo, in the screen's order; the Groups statement and list 2000
    // each appear twice, once per combo.
    lists_ = {{ListRead::Config, ConfigSql(102)},
              {ListRead::ConfigByElement, ConfigSql(801)},
              {ListRead::Groups, groups},
              {ListRead::Groups, groups},
              {ListRead::Config, ConfigSql(802)},
              {ListRead::Config, ConfigSql(702)},
              {ListRead::Years, ""},
              {ListRead::Months, ""},
              {ListRead::Config, ConfigSql(602)},
              {ListRead::Config, ConfigSql(117)},
              {ListRead::Config, ConfigSql(600)},
              {ListRead::Officers, "Select * from Officer where DeletedRecord = 0  and AgencyID = " +
                                       std::to_string(agency) + " order by Badge"},
              {ListRead::Config, ConfigSql(701)},
              {ListRead::Ordinances, "Select * from Ordinance where DeletedRecord = 0  order by OrdinanceNo"},
              {ListRead::Config, ConfigSql(2000)},
              {ListRead::Config, ConfigSql(2000)},
              {ListRead::Config, ConfigSql(3000)},
              {ListRead::Genders, ""}};
    // statements_ and combos_ stay parallel to lists_ by index. Each combo is a child of form_, so
    // it goes away with form_.
    for (ListRead& list : lists_) {
      statements_.push_back(list.sql.empty() ? nullptr : Prepare(list.sql));
      combos_.push_back(new QComboBox(&form_));
    }
    // Configuration list 704 is read after the lists as the field visibility.
    visibility_ = Prepare(ConfigSql(704));
  }
  // Every statement is finalized before the connection is closed.
  ~BareOpen() {
    for (sqlite3_stmt* s : statements_)
      if (s) sqlite3_finalize(s);
    sqlite3_finalize(citation_);
    sqlite3_finalize(visibility_);
    sqlite3_close(db_);
  }

  // The reset lets each run read from the first row again. Every column of the citation row is
  // folded into sink_ by its type (integers by value, floats truncated, text by length, nulls
  // adding nothing), so none of the reads can be skipped.
  void Open() {
    sqlite3_reset(citation_);
    while (sqlite3_step(citation_) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(citation_); ++i) {
        switch (sqlite3_column_type(citation_, i)) {
          case SQLITE_INTEGER: sink_ += sqlite3_column_int64(citation_, i); break;
          case SQLITE_FLOAT: sink_ += static_cast<int64_t>(sqlite3_column_double(citation_, i)); break;
          case SQLITE_TEXT: sink_ += static_cast<int64_t>(Text(citation_, i).size()); break;
          default: break;
        }
      }
    }
    // Fills each list from the statement at the same index into the combo at the same index.
    for (size_t i = 0; i < lists_.size(); ++i) Fill(lists_[i].kind, statements_[i], *combos_[i]);
    sqlite3_reset(visibility_);
    while (sqlite3_step(visibility_) == SQLITE_ROW) {
      // Both column indices are looked up again for each row, as ColumnIndex always does.
      std::string key = Text(visibility_, ColumnIndex(visibility_, "Descr"));
      sink_ += static_cast<int64_t>(key.size()) + sqlite3_column_int(visibility_, ColumnIndex(visibility_, "ElementLong"));
    }
  }

  // Printed as the checksum, so the reads have a visible result.
  int64_t sink() const { return sink_; }

 private:
  // On failure, Check is given the SQL text as well.
  sqlite3_stmt* Prepare(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    bench::Check(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), db_, sql.c_str());
    return statement;
  }

  void Fill(ListRead::Kind kind, sqlite3_stmt* statement, QComboBox& combo) {
    combo.clear();
    if (kind == ListRead::Years || kind == ListRead::Months) {
      combo.addItem(QStringLiteral("<none>"), 0);
      for (int i = 1; i <= (kind == ListRead::Years ? 10 : 12); ++i) combo.addItem(QString::number(2000 + i), i);
      return;
    }
    if (kind == ListRead::Genders) {
      for (const char* item : {"M: Male", "F: Female", "U: Unknown", "T: In Transition"})
        combo.addItem(QString::fromLatin1(item));
      return;
    }
    sqlite3_reset(statement);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      switch (kind) {
        case ListRead::Config:
        case ListRead::ConfigByElement: {
          const int id = sqlite3_column_int(
              statement, ColumnIndex(statement, kind == ListRead::Config ? "UniqueID" : "ElementID"));
          const std::string text = Text(statement, ColumnIndex(statement, "ElementText"));
          const std::string descr = Text(statement, ColumnIndex(statement, "Descr"));
          // For kLoad's element n = 5, the item is "T5: Element 5". When ElementText is empty, the
          // item is the description alone.
          combo.addItem(QString::fromStdString(text.empty() ? descr : text + ": " + descr), id);
          break;
        }
        case ListRead::Groups:
          combo.addItem(QString::fromStdString(Text(statement, ColumnIndex(statement, "GroupID"))));
          break;
        case ListRead::Ordinances:
          combo.addItem(QString::fromStdString(Text(statement, ColumnIndex(statement, "Descr")) + " - " +
                                               Text(statement, ColumnIndex(statement, "OrdinancePrint"))),
                        sqlite3_column_int(statement, ColumnIndex(statement, "UniqueID")));
          break;
        case ListRead::Officers:
          // For officer n = 1, LName is Lastname plus 7919 % 2000 = 1919, so the item is
          // "Lastname1919, First1 Q".
          combo.addItem(QString::fromStdString(Text(statement, ColumnIndex(statement, "LName")) + ", " +
                                               Text(statement, ColumnIndex(statement, "FName")) + " " +
                                               Text(statement, ColumnIndex(statement, "MName"))),
                        sqlite3_column_int(statement, ColumnIndex(statement, "UniqueID")));
          break;
        default:
          break;
      }
    }
  }

  // Opened by the constructor and closed by the destructor.
  sqlite3* db_;
  sqlite3_stmt* citation_ = nullptr;
  sqlite3_stmt* visibility_ = nullptr;
  std::vector<ListRead> lists_;
  std::vector<sqlite3_stmt*> statements_;
  // Parent of every combo, never shown.
  QWidget form_;
  std::vector<QComboBox*> combos_;
  // Accumulates the citation and visibility reads across all runs.
  int64_t sink_ = 0;
};

// The fastest of kRuns runs of the work, through bench::Best.
double Best(const std::function<void()>& work) { return bench::Best(kRuns, work); }

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform is set only when the environment names no platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return bench::RunInScratchFolder("tarnwick-citation-open", [](const std::string& folder) {
    bench::PointSettingsAt(folder);
    // Message boxes are counted from here on; BoxCount is checked once the citation has opened.
    bench::CountBoxes();
    const std::string file = folder + "/citations.db";
    const std::string connection = "Provider=SQLite;Data Source=" + file;
    // Fixes today at noon on 2004-09-03, after the citation's date of 2004-08-01 and before its
    // late pay date of 2004-10-03.
    tw::Clock::Set(tw::DateSerial(2004, 9, 3) + 0.5);
    // The broker is opened on the file before kLoad runs. kLoad's inserts name the tables and
    // columns of the current schema.
    auto broker = bench::OpenUpgradedBroker(connection);
    {
      // The reference rows go in over their own bare connection, which is closed before the screen
      // reads the file.
      sqlite3* db = bench::OpenBare(file);
      for (const char* statement : kLoad) bench::Check(sqlite3_exec(db, statement, nullptr, nullptr, nullptr), db, statement);
      sqlite3_close(db);
    }

    tw::Globals().Setup(std::string(), connection);
    // Admin level, as the screen's user.
    tw::Globals().UserLevel = tw::eUserAdmin;
    auto* main = new tw::frmMain;
    main->SetBroker(broker);
    auto* screen = new tw::frmOPCitations();
    // The screen is registered as mode 13 before it is shown.
    tw::Modes().AddModeForm(13, screen);
    main->show();
    screen->show();  // the screen's first showing fills its fixed lists
    // The book and number as an array, the form SetupModeData receives.
    const tw::Variant data = tw::Variant::Array({tw::Variant(kBook), tw::Variant(kNumber)});
    screen->SetupModeData(data);
    // The timing counts only if the citation really opened and no box appeared.
    if (screen->CitationNo() != kNumber || bench::BoxCount()) throw std::runtime_error("the citation did not open");
    // The citation's agency, read back from the screen's recordset, so the bare officer statement
    // reads the same agency's officers.
    const int agency = static_cast<int>(tw::Val(screen->CitationRS()->Fields("AgencyID").Value()));

    // The screen has already opened the citation once, so every timed run repeats a warm open.
    const double screenSeconds = Best([&] { screen->SetupModeData(data); });
    // Built after the screen is timed, so its statements are prepared outside both timings.
    BareOpen bare(file, agency);
    const double bareSeconds = Best([&] { bare.Open(); });
    std::printf("citation_open: screen %.2f ms, bare sqlite3 %.2f ms (best of %d; checksum %lld)\n",
                screenSeconds * 1000, bareSeconds * 1000, kRuns, static_cast<long long>(bare.sink()));
    // The screen's time over the bare time; above 1 means the screen is slower.
    std::printf("ratio citation_open %.2f\n", screenSeconds / bareSeconds);
    // The screen is removed from the mode list before the main window is deleted.
    tw::Modes().ClearModeForms();
    delete main;
  });
}
