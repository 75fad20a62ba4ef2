// document_print: 200 citations printed one after the other through the document engine
// (a copy of the default citation template opened, every bookmark of the citation's table
// set, printed to the print capture, closed), against the same template read once, the same
// texts put into the same anchors by plain string replacement and each page laid out by
// QTextDocument on a PDF printer of the same page size. Both under the offscreen platform,
// best of several runs each.
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPrinter>
#include <QTextDocument>

#include "bench/BenchSupport.h"
#include "platform/documents/Document.h"
#include "platform/printing/Printers.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCitations = 200;
const int kRuns = bench::TimedRuns(3);

// The bookmarks of the citation's table with the texts of citation `i`.
std::vector<std::pair<QString, QString>> Texts(int i) {
  const QString number = QString::number(100000 + i);
  const QString plate = QStringLiteral("XAB%1").arg(i % 1000, 3, 10, QLatin1Char('0'));
  return {
      {"OFFICER", "Adams, Ann B"},          {"BOOK", QString::number(12 + i / 100)},
      {"CITATION", number},                 {"TICKET", number},
      {"SEQUENCE", number},                 {"DATETIME", QStringLiteral(" 3/%1/2010 10:%2").arg(1 + i % 28).arg(i % 60, 2, 10, QLatin1Char('0'))},
      {"TAG", plate},                       {"PLATE", plate},
      {"STATE", "California"},              {"PROVINCE", "California"},
      {"LOCATION", "MAIN: Main St"},        {"ZONE", "Z1: Zone 1"},
      {"FIRSTOBSERV", "ELM: Elm St"},       {"FIRSTTIME", " 3/1/2010 9:00"},
      {"NEXTTIME", " 3/1/2010 11:00"},      {"ORDINANCE", "10.1: Expired meter"},
      {"EARLYAMT", "25.00"},                {"SETAMT", "35.00"},
      {"REMARKS", QStringLiteral("Blue sedan, citation %1").arg(i)},
      {"Model", "Civic"},                   {"Year", "2004"},
      {"OwnerLName", "SMITH"},              {"OwnerFName", "JOHN"},
      {"OwnerAddr1", "1 Elm St"},           {"OwnerCity", "Springfield"},
      {"OwnerState", "CA"},                 {"OwnerPostal", "90210"},
  };
}

double Best(const std::function<void()>& work) { return bench::Best(kRuns, work); }

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  return bench::RunInScratchFolder("tarnwick-document-print", [](const std::string& scratch) {
    const fs::path folder(scratch);
    ::setenv(tw::kPrintToPdfVariable, (folder / "engine").c_str(), 1);
    const fs::path file = fs::path(QCoreApplication::applicationDirPath().toStdString()) / "templates" / "Citation.html";

    // The page size the capture prints on, for the plain run.
    QPageLayout page;
    {
      std::unique_ptr<QPrinter> probe = tw::OpenPrinter(QStringLiteral("DEFAULT"));
      if (!probe) throw std::runtime_error("no capture printer");
      page = probe->pageLayout();
    }

    const double engineSeconds = Best([&] {
      for (int i = 0; i < kCitations; ++i) {
        auto doc = tw::documents::Document::Open(file);
        if (!doc) throw std::runtime_error("the citation template did not open");
        for (const auto& [name, text] : Texts(i)) doc->SetBookmarkText(name, text);
        if (!doc->PrintOn(QStringLiteral("DEFAULT"))) throw std::runtime_error("the citation did not print");
      }
    });

    std::ifstream in(file, std::ios::binary);
    const QString html = QString::fromStdString(std::string(std::istreambuf_iterator<char>(in), {}));
    fs::create_directories(folder / "plain");
    int printed = 0;
    const double plainSeconds = Best([&] {
      for (int i = 0; i < kCitations; ++i) {
        QString filled = html;
        for (const auto& [name, text] : Texts(i)) {
          const QString open = QStringLiteral("<a name=\"") + name + QStringLiteral("\">");
          const qsizetype at = filled.indexOf(open);
          if (at < 0) continue;
          const qsizetype inner = at + open.size();
          const qsizetype end = filled.indexOf(QStringLiteral("</a>"), inner);
          filled.replace(inner, end - inner, text.toHtmlEscaped());
        }
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageLayout(page);
        printer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
        printer.setOutputFileName(
            QString::fromStdString((folder / "plain" / ("print-" + std::to_string(++printed) + ".pdf")).string()));
        QTextDocument document;
        document.documentLayout()->setPaintDevice(&printer);
        document.setHtml(filled);
        document.setDocumentMargin(0);
        document.setPageSize(printer.pageRect(QPrinter::DevicePixel).size());
        document.print(&printer);
      }
    });
    std::printf("document_print: engine %.1f ms, plain QTextDocument %.1f ms for %d citations (best of %d)\n",
                engineSeconds * 1000, plainSeconds * 1000, kCitations, kRuns);
    std::printf("ratio document_print %.2f\n", engineSeconds / plainSeconds);
  });
}
