// "Default Rest" on a docket of 2,000 undisposed lines, each on a citation of the generated
// desktop database, through the docket line screen (frmDKDetail::DefaultUndisposedLines)
// under the offscreen platform, against one reused prepared UPDATE by key of the same 2,000
// lines in one transaction through the bare client library (sqlite3, then libpq). Each side
// is timed after one untimed run of both; between runs the lines are made undisposed again
// and the screen reads them again, so every run defaults all 2,000. The button also reads the
// list again afterwards: that time is printed as a detail, not counted. Prints
// "ratio docket_default VALUE" and "ratio docket_default_pg VALUE" (ours over bare).
// TARNWICK_BENCH_SQLITE_ONLY=1 runs the SQLite half alone (no server needed), for a quicker
// look at it.
#include <sqlite3.h>
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <QApplication>
#include <QDate>
#include <QString>

#include "bench/BenchBroker.h"
#include "bench/BenchSupport.h"
#include "bench/CitationData.h"
#include "bench/ProgramBench.h"
#include "broker/LibraryState.h"
#include "common/Clock.h"
#include "common/Enums.h"
#include "desktop/docket/frmDKDetail.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/core/clsGlobals.h"
#include "desktop/shell/frmMain.h"
#include "ui/UserInterface.h"

namespace {

constexpr int kLines = 2000;
constexpr int kDocket = 1;
const int kRuns = bench::TimedRuns(9);

const std::string kDocketRow =
    "INSERT INTO Docket (DocketNo, CourtDate, CourtTime, CourtRoom, Judge, DocketStatus) "
    "VALUES (1, '2025-01-10', 930, 'ROOM 2', 'HON. R. ALDEN', 'O')";
// The docket's lines: 2,000 citations spread over the generated ones, none disposed yet.
std::string DocketLinesSql(int every) {
  return "INSERT INTO DocketDetail (DocketNo, DocketLine, CitationUnique, OriginalFineAmt, RevisedFineAmt, "
         "OriginalCourtCharges, RevisedCourtCharges, LetterPrinted) "
         "SELECT 1, row_number() OVER (ORDER BY UniqueID), UniqueID, SetFineAmt, SetFineAmt, CourtAmt, CourtAmt, 0 "
         "FROM citation WHERE UniqueID % " + std::to_string(every) + " = 0 ORDER BY UniqueID LIMIT " +
         std::to_string(kLines);
}
const std::string kUndispose = "UPDATE DocketDetail SET LineStatus = NULL WHERE DocketNo = 1";
const std::string kCountUndisposed = "SELECT count(*) FROM DocketDetail WHERE DocketNo = 1 AND LineStatus IS NULL";
const std::string kCountDefaulted = "SELECT count(*) FROM DocketDetail WHERE DocketNo = 1 AND LineStatus = 'L'";

// The clerk of the benchmark: keeps the last box the screen showed and answers it with its
// default button; nothing else may be asked.
class BoxKeeper : public tw::UserInterface {
 public:
  QString last;
  int boxes = 0;
  void SendKey(Qt::Key, Qt::KeyboardModifiers) override {}

 protected:
  int32_t ShowMsgBox(const QString& prompt, int32_t style, const QString&) override {
    last = prompt;
    ++boxes;
    return tw::DefaultButton(style);
  }
  std::optional<QString> ShowInputBox(const QString& prompt, const QString&, const QString&) override {
    return Refuse(prompt);
  }
  std::optional<QString> ShowPasswordBox(const QString& prompt, const QString&) override { return Refuse(prompt); }
  std::optional<QString> ShowOpenFileName(const QString& title, const QString&, const QString&) override {
    return Refuse(title);
  }
  std::optional<QString> ShowSaveFileName(const QString& title, const QString&, const QString&) override {
    return Refuse(title);
  }
  std::optional<QDate> ShowDatePrompt(const QDate&, const QString& title) override {
    Refuse(title);
    return std::nullopt;
  }
  std::optional<QString> ShowPrinterChoice(const QString& title, const QString&) override { return Refuse(title); }
  int ShowDialog(QDialog&) override {
    Refuse(QStringLiteral("a dialog"));
    return 0;
  }

 private:
  static std::optional<QString> Refuse(const QString& what) {
    throw std::runtime_error("the benchmark was asked: " + what.toStdString());
  }
};

// Mode 23 on the docket, over the broker the main window holds.
struct DocketScreen {
  BoxKeeper clerk;
  tw::UserInterface* previous = nullptr;
  tw::frmDKDetail* screen = nullptr;

  DocketScreen(tw::frmMain& main) {
    previous = tw::SetUserInterface(&clerk);
    tw::ConnectTransactionGate();
    tw::Globals().UserLevel = tw::eUserAdmin;
    screen = new tw::frmDKDetail;
    tw::Modes().AddModeForm(23, screen);
    main.show();
    screen->show();
    Reload();
  }
  ~DocketScreen() {
    tw::Modes().ClearModeForms();
    tw::SetUserInterface(previous);
  }
  void Reload() { screen->SetupModeData(tw::Variant(kDocket)); }
  // The button's work, checked by its count box.
  void Default() {
    screen->DefaultUndisposedLines();
    const QString expected = QString::number(kLines) + QStringLiteral(" Detail lines updated");
    if (clerk.last != expected) throw std::runtime_error("the default said: " + clerk.last.toStdString());
    clerk.last.clear();
  }
};

void Report(const char* name, double ours, double bare, double reload, const char* client) {
  std::printf("%s: DefaultUndisposedLines %.2f ms, bare %s %.2f ms (best of %d, %d lines); the list read again "
              "after it %.2f ms\n",
              name, ours * 1000, client, bare * 1000, kRuns, kLines, reload * 1000);
  std::printf("ratio %s %.2f\n", name, ours / bare);
  std::fflush(stdout);
}

int64_t Count(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* statement = nullptr;
  bench::Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), db, sql.c_str());
  sqlite3_step(statement);
  const int64_t count = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  return count;
}

int64_t Count(PGconn* db, const std::string& sql) {
  const bench::Result result = bench::Run(db, sql, "count");
  return std::atoll(PQgetvalue(result.get(), 0, 0));
}

void BenchSQLite(const std::string& folder) {
  auto program = bench::OpenGeneratedProgram(folder, [](sqlite3* bare, const bench::Generated& counts) {
    bench::Exec(bare, kDocketRow);
    bench::Exec(bare, DocketLinesSql(counts.citations / kLines));
    std::printf("docket_default: generated %d citations\n", counts.citations);
  });
  sqlite3* bare = program->bare;
  if (Count(bare, kCountUndisposed) != kLines) throw std::runtime_error("the docket was not made");
  DocketScreen docket(*program->main);

  sqlite3_stmt* update = nullptr;
  const char* text = "UPDATE DocketDetail SET LineStatus = 'L' WHERE DocketNo = ? AND DocketLine = ?";
  bench::Check(sqlite3_prepare_v2(bare, text, -1, &update, nullptr), bare, text);
  auto bareSide = [&] {
    bench::Exec(bare, "BEGIN");
    for (int line = 1; line <= kLines; ++line) {
      sqlite3_bind_int(update, 1, kDocket);
      sqlite3_bind_int(update, 2, line);
      bench::Check(sqlite3_step(update), bare, "update");
      sqlite3_reset(update);
    }
    bench::Exec(bare, "COMMIT");
  };
  auto reset = [&] {
    if (Count(bare, kCountDefaulted) != kLines) throw std::runtime_error("a run left lines undefaulted");
    bench::Exec(bare, kUndispose);
    docket.Reload();
  };
  const auto [ourSeconds, bareSeconds] = bench::BestInTurn(kRuns, [&] { docket.Default(); }, bareSide, reset);
  const double reload = bench::Best(kRuns, [&] { docket.Reload(); });
  sqlite3_finalize(update);
  if (bench::BoxCount()) throw std::runtime_error("the broker showed a box");
  Report("docket_default", ourSeconds, bareSeconds, reload, "sqlite3");
}

void BenchPostgreSQL(const std::string& folder) {
  bench::GeneratedProgramPg program(folder, "tw_bench_docket", [](PGconn* bare, const bench::Generated& counts) {
    bench::Run(bare, kDocketRow, "docket");
    bench::Run(bare, DocketLinesSql(counts.citations / kLines), "docket lines");
    std::printf("docket_default_pg: generated %d citations\n", counts.citations);
  });
  PGconn* bare = program.bare;
  if (Count(bare, kCountUndisposed) != kLines) throw std::runtime_error("the docket was not made");
  DocketScreen docket(*program.main);
  bench::Run(bare,
             "PREPARE default_line (integer, integer) AS "
             "UPDATE DocketDetail SET LineStatus = 'L' WHERE DocketNo = $1 AND DocketLine = $2",
             "prepare");
  const std::string docketNo = std::to_string(kDocket);
  auto bareSide = [&] {
    bench::Run(bare, "BEGIN", "begin");
    for (int line = 1; line <= kLines; ++line) {
      const std::string lineNo = std::to_string(line);
      const char* values[] = {docketNo.c_str(), lineNo.c_str()};
      bench::Result done(PQexecPrepared(bare, "default_line", 2, values, nullptr, nullptr, 0));
      if (PQresultStatus(done.get()) != PGRES_COMMAND_OK) throw std::runtime_error(PQerrorMessage(bare));
    }
    bench::Run(bare, "COMMIT", "commit");
  };
  auto reset = [&] {
    if (Count(bare, kCountDefaulted) != kLines) throw std::runtime_error("a run left lines undefaulted");
    bench::Run(bare, kUndispose, "undispose");
    docket.Reload();
  };
  const auto [ourSeconds, bareSeconds] = bench::BestInTurn(kRuns, [&] { docket.Default(); }, bareSide, reset);
  const double reload = bench::Best(kRuns, [&] { docket.Reload(); });
  if (bench::BoxCount()) throw std::runtime_error("the broker showed a box");
  Report("docket_default_pg", ourSeconds, bareSeconds, reload, "libpq");
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return bench::RunInScratchFolder("tarnwick-docket-default", [](const std::string& folder) {
    {
      BenchSQLite(folder);
      tw::LibraryState::Release();
    }
    if (qEnvironmentVariableIntValue("TARNWICK_BENCH_SQLITE_ONLY") == 0) BenchPostgreSQL(folder);
  });
}
