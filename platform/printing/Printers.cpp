// The printers of this computer through Qt's print support (CUPS on Linux), and the print
// capture that writes PDF files in place of print jobs.
#include "platform/printing/Printers.h"

#include <QDir>
#include <QFile>
#include <QPrintEngine>
#include <QPrinter>
#include <QPrinterInfo>
#include <QVariant>

#include "common/TransactionGate.h"

namespace tw {

namespace {

// Qt's paper sources as the Windows bin numbers (DMBIN_…) the stored assignments use, with
// the names Windows drivers give them.
struct SourceBin {
  QPrinter::PaperSource source;
  int16_t number;
  const char* name;
};
const SourceBin kSourceBins[] = {
    {QPrinter::OnlyOne, 1, "Upper Tray"},        {QPrinter::Lower, 2, "Lower Tray"},
    {QPrinter::Middle, 3, "Middle Tray"},        {QPrinter::Manual, 4, "Manual Feed"},
    {QPrinter::Envelope, 5, "Envelope"},         {QPrinter::EnvelopeManual, 6, "Envelope Manual Feed"},
    {QPrinter::Auto, 7, "Automatically Select"}, {QPrinter::Tractor, 8, "Tractor Feed"},
    {QPrinter::SmallFormat, 9, "Small Format"},  {QPrinter::LargeFormat, 10, "Large Format"},
    {QPrinter::LargeCapacity, 11, "Large Capacity"}, {QPrinter::Cassette, 14, "Cassette"},
    {QPrinter::FormSource, 15, "Form Source"},
};

// The first file name print-NNNN.pdf not yet in `folder`, reserved by creating it empty so
// that two jobs (or two programs) never write the same file.
QString ReserveCaptureFile(const QDir& folder) {
  for (int n = 1; n < 1000000; ++n) {
    const QString path = folder.filePath(QStringLiteral("print-%1.pdf").arg(n, 4, 10, QLatin1Char('0')));
    QFile file(path);
    if (file.exists()) continue;
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return path;
  }
  return {};
}

// A test's printer list, and the current printer once one was chosen.
std::optional<QStringList> fakeNames;
QString fakeDefault;
std::optional<QString> current;

}  // namespace

QStringList PrinterNames() { return fakeNames ? *fakeNames : QPrinterInfo::availablePrinterNames(); }

QString DefaultPrinterName() { return fakeNames ? fakeDefault : QPrinterInfo::defaultPrinterName(); }

QString CurrentPrinterName() { return current ? *current : DefaultPrinterName(); }

void SetCurrentPrinterName(const QString& name) { current = name; }

void SetPrintersForTest(std::optional<QStringList> names, const QString& defaultName) {
  fakeNames = std::move(names);
  fakeDefault = defaultName;
  current.reset();
}

bool IsDefaultPrinterName(const QString& name) {
  const QString trimmed = name.trimmed();
  return trimmed.isEmpty() || trimmed.compare(QLatin1String(kDefaultPrinterName), Qt::CaseInsensitive) == 0;
}

QString FindPrinterName(const QString& name) {
  for (const QString& installed : PrinterNames()) {
    if (installed.compare(name, Qt::CaseInsensitive) == 0) return installed;
  }
  return {};
}

std::vector<PaperBin> PaperBins(const QString& name) {
  std::vector<PaperBin> bins;
  const QString installed = FindPrinterName(name);
  if (installed.isEmpty()) return bins;
  // Qt keeps no bin list of its own on Linux; a print engine that knows its printer's
  // sources answers them here, and one that does not answers nothing.
  QPrinter printer(QPrinterInfo::printerInfo(installed));
  const QVariant sources = printer.printEngine()->property(QPrintEngine::PPK_PaperSources);
  for (const QVariant& source : sources.toList()) {
    for (const SourceBin& known : kSourceBins) {
      if (known.source == source.toInt()) bins.push_back({known.number, QString::fromLatin1(known.name)});
    }
  }
  return bins;
}

QString PrintCaptureFolder() { return qEnvironmentVariable(kPrintToPdfVariable); }

std::unique_ptr<QPrinter> OpenPrinter(const QString& name, QString* failure) {
  // A print job holds the clerk's printer for as long as it runs: never inside a transaction.
  if (InDatabaseTransaction())
    RefuseInsideTransaction("Print job on \"" + name.toStdString() + "\"", "OpenPrinter");
  auto fail = [failure](const QString& why) {
    if (failure) *failure = why;
    return nullptr;
  };
  const QString capture = PrintCaptureFolder();
  if (!capture.isEmpty()) {
    QDir folder(capture);
    const QString file = folder.mkpath(QStringLiteral(".")) ? ReserveCaptureFile(folder) : QString();
    if (file.isEmpty())
      return fail(QStringLiteral("The print capture folder ") + QDir::toNativeSeparators(capture) +
                  QStringLiteral(" cannot be written"));
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(file);
    return printer;
  }
  const bool byDefault = IsDefaultPrinterName(name);
  const QString installed = byDefault ? DefaultPrinterName() : FindPrinterName(name);
  if (installed.isEmpty())
    return fail(byDefault ? QStringLiteral("There is no default printer")
                          : QStringLiteral("The printer \"") + name.trimmed() + QStringLiteral("\" is not installed"));
  const QPrinterInfo info = QPrinterInfo::printerInfo(installed);
  if (info.isNull()) return fail(QStringLiteral("The printer \"") + installed + QStringLiteral("\" does not answer"));
  return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

}  // namespace tw
