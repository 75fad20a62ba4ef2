// The notice letters for 600 citations on the three-up template (200 pages, one print job
// each) to the print capture, on the generated database, against the same SQL text of the
// selection read bare through sqlite3, the same 200 pages made by plain text replacement in
// the template and each printed by a bare QTextDocument to a PDF file, and bare prepared
// inserts of the same sent-citation rows. One untimed run of both sides first. Prints
// "ratio notice_letters VALUE" (ours over bare).
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPrinter>
#include <QTextDocument>

#include "bench/BenchBroker.h"
#include "bench/BenchSupport.h"
#include "bench/CitationData.h"
#include "bench/ProgramBench.h"
#include "broker/CitationSql.h"
#include "common/Enums.h"
#include "common/Requests.h"
#include "desktop/processes/ProcNICLetter.h"
#include "desktop/processes/ProcessHelpers.h"
#include "platform/printing/Printers.h"

namespace {

namespace fs = std::filesystem;
using bench::Exec;

// At three notices a page, 600 notices make 200 pages, and main requires the program's side to
// print exactly that many jobs.
constexpr int kNotices = 600;
constexpr int kPerPage = 3;
// The number of timed runs of each side; both times printed are the best of them.
const int kRuns = bench::TimedRuns(3);

// Gives an empty string for a column missing from the result (index -1 from the name lookup in
// BareLetters) or a NULL value, so that slot is filled with nothing. The byte count is passed, so
// the text is taken at its stored length.
QString Text(sqlite3_stmt* row, int column) {
  if (column < 0 || sqlite3_column_type(row, column) == SQLITE_NULL) return {};
  return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(row, column)),
                           sqlite3_column_bytes(row, column));
}

// Puts `text` into the anchor `name` of `html`.
void Fill(QString& html, const QString& name, const QString& text) {
  // Only the first anchor with exactly this name is found, so the slot-numbered names (BOOKSEQ__1,
  // BOOKSEQ__2, ...) each take one value. Without that anchor, the html is left as it was.
  const QString open = QStringLiteral("<a name=\"") + name + QStringLiteral("\">");
  const qsizetype at = html.indexOf(open);
  if (at < 0) return;
  const qsizetype inner = at + open.size();
  const qsizetype end = html.indexOf(QStringLiteral("</a>"), inner);
  // The value is HTML-escaped, so a value holding < or & cannot break the page's markup.
  html.replace(inner, end - inner, text.toHtmlEscaped());
}

// The bare side: read the selection, print each page of three notices, record the rows.
int BareLetters(sqlite3* db, const std::string& sql, const QString& html, const QPageLayout& page,
                const fs::path& out) {
  // Columns are found by name once, without regard to case, so the bare side does not depend on
  // the selection's column order. A name absent from the result maps to -1.
  sqlite3_stmt* select = nullptr;
  bench::Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &select, nullptr), db, sql.c_str());
  const int columns = sqlite3_column_count(select);
  auto column = [&](const char* name) {
    for (int c = 0; c < columns; ++c)
      if (strcasecmp(sqlite3_column_name(select, c), name) == 0) return c;
    return -1;
  };
  const int id = column("UniqueID"), book = column("Book"), citation = column("Citation"),
            date = column("CitDate"), time = column("CitTime"), tag = column("Tag"), state = column("StateID"),
            owner = column("OwnerLName"), location = column("Location"), ordinance = column("ordinancePrint"),
            early = column("EarlyFineAmt"), set = column("SetFineAmt");
  std::vector<int> ids;
  int pages = 0;
  // more says whether the statement stands on a row. It advances after each slot, so a page takes
  // up to three rows and the last page may hold fewer. For 600 rows this gives rows 1-3, 4-6, ...,
  // 598-600: 200 pages.
  bool more = sqlite3_step(select) == SQLITE_ROW;
  while (more) {
    // Every page starts from the template's own text, not from the previous page's filled copy.
    QString filled = html;
    for (int slot = 1; slot <= kPerPage && more; ++slot) {
      const QString n = QString::number(slot);
      Fill(filled, "BOOKSEQ__" + n, Text(select, book) + "-" + Text(select, citation));
      Fill(filled, "CITDATE__" + n, Text(select, date));
      Fill(filled, "CITTIME__" + n, Text(select, time));
      Fill(filled, "DUEDATE__" + n, Text(select, date));
      Fill(filled, "TAG__" + n, Text(select, tag));
      Fill(filled, "STATECODE__" + n, Text(select, state));
      Fill(filled, "OWNER__" + n, Text(select, owner));
      Fill(filled, "LOCATION__" + n, Text(select, location));
      Fill(filled, "ORDINANCE__" + n, Text(select, ordinance));
      // Amounts are divided by 10000 and printed with two decimals: a stored 250000 becomes
      // "25.00".
      Fill(filled, "EARLYFINEAMT__" + n, QString::number(sqlite3_column_double(select, early) / 10000, 'f', 2));
      Fill(filled, "SETFINEAMT__" + n, QString::number(sqlite3_column_double(select, set) / 10000, 'f', 2));
      // The id of every row placed on a page is kept for the inserts after printing.
      ids.push_back(sqlite3_column_int(select, id));
      more = sqlite3_step(select) == SQLITE_ROW;
    }
    // Each page gets its own printer and PDF file (page-1.pdf, page-2.pdf, ...), one job per page
    // like the program's side. Each uses the capture printer's page layout, taken in main.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageLayout(page);
    printer.setOutputFileName(QString::fromStdString((out / ("page-" + std::to_string(++pages) + ".pdf")).string()));
    QTextDocument document;
    // The printer is the layout's paint device, and the document page is the printer's page in
    // device pixels with no margin, so the HTML is laid out at the printer's resolution.
    document.documentLayout()->setPaintDevice(&printer);
    document.setHtml(filled);
    document.setDocumentMargin(0);
    document.setPageSize(printer.pageRect(QPrinter::DevicePixel).size());
    document.print(&printer);
  }
  sqlite3_finalize(select);

  // Every insert runs in one transaction through one prepared statement, rebound for each id. The
  // other values are fixed in the statement text.
  Exec(db, "begin");
  sqlite3_stmt* insert = nullptr;
  const char* text = "insert into processsent (Major, CitationUnique, SentOn) values (3, ?, '2024-12-31')";
  bench::Check(sqlite3_prepare_v2(db, text, -1, &insert, nullptr), db, text);
  for (int unique : ids) {
    sqlite3_bind_int(insert, 1, unique);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  Exec(db, "commit");
  // The number of PDF files written, one per page.
  return pages;
}

// Counts the entries in a folder. This counts the program's pages, which its print capture writes
// one file per job into folder/engine.
size_t FilesIn(const fs::path& folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

}  // namespace

int main(int argc, char** argv) {
  // Uses Qt's offscreen platform unless the environment already names one, so the bench needs no
  // display. It is set before QApplication is built.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return bench::RunInScratchFolder("tarnwick-notice-letters", [](const std::string& scratch) {
    const fs::path folder(scratch);
    const fs::path templates = fs::path(QCoreApplication::applicationDirPath().toStdString()) / "templates";
    ::setenv("TARNWICK_TEMPLATES_DIR", templates.c_str(), 1);
    ::setenv(tw::kPrintToPdfVariable, (folder / "engine").c_str(), 1);
    // The callback adjusts the data through the bare session before the program's broker opens on
    // the file.
    auto program = bench::OpenGeneratedProgram(scratch, [](sqlite3* bare, const bench::Generated& counts) {
      std::printf("notice_letters: generated %d citations\n", counts.citations);
      // The notices waiting: the oldest 600 citations in status 4, no other.
      Exec(bare, "update citation set Status = case when UniqueID <= " + std::to_string(kNotices) +
                     " then 4 when Status = 4 then 2 else Status end, archived = case when UniqueID <= " +
                     std::to_string(kNotices) + " then 0 else archived end");
      // Names the three-up document in the config row with ConfigID 116 and ElementID 3.
      Exec(bare, "update config set ElementText = 'NICLetter3up.Doc' where ConfigID = 116 and ElementID = 3");
    });
    sqlite3* bare = program->bare;
    auto& broker = program->broker;

    QPageLayout page;
    {
      // The capture printer is opened only for its page layout, so the bare PDFs use the same
      // page, and it is released at the end of the block. If no printer opens, the run stops.
      std::unique_ptr<QPrinter> probe = tw::OpenPrinter(QStringLiteral("DEFAULT"));
      if (!probe) throw std::runtime_error("no capture printer");
      page = probe->pageLayout();
    }
    // The template is read whole, in binary. An empty result, from a missing or an empty file,
    // stops the run.
    std::ifstream in(templates / "NICLetter3up.html", std::ios::binary);
    const QString html = QString::fromStdString(std::string(std::istreambuf_iterator<char>(in), {}));
    if (html.isEmpty()) throw std::runtime_error("the three-up template is missing");

    // The day count is read through the program's broker, and the bare selection text is built
    // from it.
    const int32_t days = static_cast<int32_t>(
        tw::process::ValueOf(broker->Request(tw::bkrConfig_Get_Value, {tw::Variant(int32_t{tw::eCfgDays}),
                                                                       tw::Variant(int32_t{tw::eDaysNIC})}))
            .toLong());
    const std::string sql = tw::StatusDaysExSql(4, days);
    size_t ourPages = 0, barePages = 0;
    auto ours = [&] {
      tw::ProcNICLetter notices;
      int32_t n = 101;
      notices.Report(n);
      // The program's pages are counted as the files its print capture left.
      ourPages = FilesIn(folder / "engine");
    };
    auto bareSide = [&] {
      fs::create_directories(folder / "bare");
      barePages = static_cast<size_t>(BareLetters(bare, sql, html, page, folder / "bare"));
    };
    // Runs between runs: it deletes every processsent row and both output folders.
    auto forget = [&] {
      Exec(bare, "delete from processsent");
      fs::remove_all(folder / "engine");
      fs::remove_all(folder / "bare");
    };
    forget();  // the page-size probe leaves a file of its own in the capture folder
    const auto [ourSeconds, bareSeconds] = bench::BestInTurn(kRuns, ours, bareSide, forget);
    // 600 / 3 = 200: the program must have printed one job per page.
    if (ourPages != kNotices / kPerPage)
      throw std::runtime_error("the letters printed " + std::to_string(ourPages) + " jobs");
    // Any message box the program showed during the runs fails the bench.
    if (bench::BoxCount()) throw std::runtime_error("a box was shown");
    std::printf("notice_letters: ours %.1f ms, bare QTextDocument %.1f ms (best of %d; %zu and %zu pages)\n",
                ourSeconds * 1000, bareSeconds * 1000, kRuns, ourPages, barePages);
    // A value above 1 means the program was slower than the bare side.
    std::printf("ratio notice_letters %.2f\n", ourSeconds / bareSeconds);
  });
}
