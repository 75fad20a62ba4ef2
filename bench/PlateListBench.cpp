// plate_list_load: entering the plate list editor (mode 16) on 100,000 live plates, both of
// its recordsets read, its list filled and its columns sized, against bare prepared sqlite3
// reads of the same two statements into typed locals with the same cell texts appended to
// the same kind of list with its updates suspended, and the same column sizing. Both sides
// run under the offscreen platform.
#include <QApplication>
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "broker/Broker.h"
#include "common/Requests.h"
#include "desktop/setup/SetupScreens.h"
#include "desktop/shell/ListHelpers.h"
#include "desktop/shell/ModeFormTable.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/core/clsGlobals.h"
#include "desktop/shell/frmMain.h"

namespace {

// Also the size reserved for the bare side's item list and cell vector.
constexpr int kPlates = 100000;
const int kRuns = bench::TimedRuns(3);

// The two statements the editor's requests send (every live plate; the list's rows).
const char* const kEditSql = "Select * from Plate where DeletedRecord = 0  order by Tag";
// The list's statement adds each plate's status description and state text from config by
// subselect.
const char* const kListSql =
    "Select Plate.*, (Select Descr from Config where Config.UniqueID = Plate.Status) AS StatusDescr, "
    "(Select ElementText from Config where Config.UniqueID = Plate.StateID) AS State from Plate where "
    "DeletedRecord = 0  order by Tag";

// Fills the plate table in one transaction on its own bare session of the file: three config rows,
// then kPlates plates from one prepared insert, reset after each step.
void Generate(const std::string& file) {
  sqlite3* db = bench::OpenBare(file);
  bench::Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
  bench::Check(sqlite3_exec(db,
                            "INSERT INTO config (ConfigID, ElementID, ElementType, ElementText, Descr, DeletedRecord) "
                            "VALUES (602, 1, 1, 'MA', 'Massachusetts', 0), (602, 2, 1, 'NH', 'New Hampshire', 0), "
                            "(800, 1, 1, 'STL', 'Stolen', 0)",
                            nullptr, nullptr, nullptr),
               db, "config");
  sqlite3_stmt* insert = nullptr;
  // The state and the status are looked up in config by subselect. ConfigID 800 has only the one
  // row inserted above, so every plate gets that status.
  bench::Check(sqlite3_prepare_v2(db,
                                  "INSERT INTO plate (StateID, Tag, Status, OwnerFName, OwnerLName, OwnerAddr1, "
                                  "OwnerCity, Make, Model, Year, Color, Message, DeletedRecord) VALUES ((SELECT "
                                  "UniqueID FROM config WHERE ConfigID = 602 AND ElementID = ?), ?, (SELECT UniqueID "
                                  "FROM config WHERE ConfigID = 800), ?, ?, '12 MAIN ST', 'SPRINGFIELD', ?, ?, ?, ?, "
                                  "'', 0)",
                                  -1, &insert, nullptr),
               db, "prepare");
  const char* makes[] = {"FORD", "AUDI", "SAAB", "VOLVO", "HONDA"};
  const char* colors[] = {"RED", "BLUE", "BLACK", "WHITE", "GREEN"};
  for (int i = 0; i < kPlates; ++i) {
    char tag[16];
    // For i = 27 this gives 'A'+1, 'A'+1, 'A'+0 and 0027: "BBA0027".
    std::snprintf(tag, sizeof tag, "%c%c%c%04d", 'A' + i % 26, 'A' + (i / 26) % 26, 'A' + (i / 676) % 26, i % 10000);
    // First names cycle through 997 values and last names through 1009. The years run from 1980 to
    // 2019.
    const std::string first = "OWNER" + std::to_string(i % 997), last = "NAME" + std::to_string(i % 1009);
    const std::string year = std::to_string(1980 + i % 40);
    // Alternates between ElementID 1 and 2 of ConfigID 602, the two state rows inserted above.
    sqlite3_bind_int(insert, 1, 1 + i % 2);
    sqlite3_bind_text(insert, 2, tag, -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, first.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 4, last.c_str(), -1, SQLITE_TRANSIENT);
    // The literals stay valid, so they are bound SQLITE_STATIC. The per-loop strings are bound
    // SQLITE_TRANSIENT, so sqlite copies them.
    sqlite3_bind_text(insert, 5, makes[i % 5], -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 6, "M", -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 7, year.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 8, colors[i % 5], -1, SQLITE_STATIC);
    bench::Check(sqlite3_step(insert), db, "insert");
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  bench::Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  sqlite3_close(db);
}

// One value of a column in a typed local, as a client reads it.
struct Cell {
  // Only the field matching the column's stored type is set. A NULL or blob leaves all three at
  // their defaults.
  long long number = 0;
  double real = 0;
  std::string text;
};

// Prepares the statement and calls row once for each result row while the statement stands on it,
// then finalizes.
void ReadAll(sqlite3* db, const char* sql, const std::function<void(sqlite3_stmt*)>& row) {
  sqlite3_stmt* statement = nullptr;
  bench::Check(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), db, "prepare");
  while (sqlite3_step(statement) == SQLITE_ROW) row(statement);
  sqlite3_finalize(statement);
}

Cell Read(sqlite3_stmt* statement, int column) {
  Cell cell;
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER: cell.number = sqlite3_column_int64(statement, column); break;
    case SQLITE_FLOAT: cell.real = sqlite3_column_double(statement, column); break;
    case SQLITE_TEXT:
      cell.text.assign(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                       sqlite3_column_bytes(statement, column));
      break;
    default: break;
  }
  return cell;
}

double Bare(sqlite3* db, QTreeWidget& list) {
  list.clear();  // both sides start from an empty list
  // Only the work inside bench::Seconds is timed.
  return bench::Seconds([&] {
    std::vector<Cell> edit;
    // Every column of every plate goes into one flat vector, with room for 32 cells a plate.
    edit.reserve(static_cast<size_t>(kPlates) * 32);
    ReadAll(db, kEditSql, [&](sqlite3_stmt* s) {
      for (int c = 0; c < sqlite3_column_count(s); ++c) edit.push_back(Read(s, c));
    });
    // Updates stay off while the items are added and come back on before the columns are sized.
    list.setUpdatesEnabled(false);
    const char* shown[] = {"Tag", "State", "StatusDescr", "OwnerFName", "OwnerLName", "Make", "Model", "Year", "Color"};
    std::vector<int> at;
    QList<QTreeWidgetItem*> items;
    items.reserve(kPlates);
    std::vector<Cell> row;
    ReadAll(db, kListSql, [&](sqlite3_stmt* s) {
      // On the first row only, finds the position of each shown name, without regard to case and
      // in the order of shown, so each item's texts follow the header's order. A name missing from
      // the result is skipped.
      if (at.empty())
        for (const char* name : shown)
          for (int c = 0; c < sqlite3_column_count(s); ++c)
            if (QString::fromLatin1(sqlite3_column_name(s, c)).compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
              at.push_back(c);
              break;
            }
      row.clear();
      for (int c = 0; c < sqlite3_column_count(s); ++c) row.push_back(Read(s, c));
      QStringList texts;
      // Read keeps text only for text columns, so an empty text, a number or a NULL is shown as a
      // single space.
      for (int c : at) texts << (row[c].text.empty() ? QStringLiteral(" ") : QString::fromStdString(row[c].text));
      // The items are gathered and then added at once.
      items.push_back(new QTreeWidgetItem(texts));
    });
    list.addTopLevelItems(items);
    list.setUpdatesEnabled(true);
    // The columns are sized by the program's own helper.
    tw::AutoSizeColumns(list);
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The settings and HOME point into the scratch folder before QApplication is built.
  return bench::RunInScratchFolder("tarnwick-plates", [&](const std::string& folder) {
    bench::PointSettingsAt(folder);
    ::setenv("HOME", (folder + "/home").c_str(), 1);
    QApplication app(argc, argv);
    const std::string file = folder + "/plates.db";
    const std::string connection = "Provider=SQLite;Data Source=" + file;
    tw::Globals().Setup(std::string(), connection);
    auto* main = new tw::frmMain;
    main->resize(1024, 700);
    tw::ModeFormTable screens;
    tw::AddSetupScreens(screens);
    tw::AddModeForms(screens);
    tw::Broker& broker = tw::GetBroker();
    // If the result of the open request is not named Connection, the database failed to open and
    // the bench stops.
    if (broker.Request(tw::bkrDB_Open, {tw::Variant(connection)}).TypeName() != "Connection")
      throw std::runtime_error("the database did not open");
    broker.Request(tw::bkrDB_Upgrade, {tw::Variant(int16_t{1}), tw::Variant(int16_t{2}), tw::Variant(int16_t{57})});
    // Generate writes after the upgrade request, on its own session of the same file.
    Generate(file);
    main->show();

    // Both start at 1e9, so the first run's times replace them through std::min.
    double screen = 1e9, bare = 1e9;
    QTreeWidget list;
    list.setColumnCount(9);
    list.setHeaderLabels({"Plate", "State", "Status", "First Name", "Last Name", "Make", "Model", "Year", "Color"});
    // If no lvPlates child exists, the printed count is -1.
    auto* lvPlates = main->findChild<QTreeWidget*>(QStringLiteral("lvPlates"));
    sqlite3* db = bench::OpenBare(file);  // the broker's connection is open already too
    for (int run = 0; run < kRuns; ++run) {
      // The screen's list is cleared before each entry, as the bare list is in Bare.
      lvPlates->clear();
      // The screen time is the whole ChangeMode(16) call.
      screen = std::min(screen, bench::Seconds([] { tw::ChangeMode(16); }));
      // Switches to mode 3, untimed, so each timed call changes into mode 16 from another mode.
      tw::ChangeMode(3);
      bare = std::min(bare, Bare(db, list));
    }
    sqlite3_close(db);
    std::printf("plate_list_load: %d plates listed, screen %.3f s, bare %.3f s\n",
                lvPlates ? lvPlates->topLevelItemCount() : -1, screen, bare);
    // A value above 1 means the screen was slower than the bare side.
    std::printf("ratio plate_list_load %.2f\n", screen / bare);
    // The mode forms are cleared before the main window is deleted.
    tw::Modes().ClearModeForms();
    delete main;
  });
}
