// The printers of this computer as the program sees them: their names, the default printer,
// their paper bins, and the printers handed out for print jobs (or PDF files instead of
// printers when the print capture is on).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

class QPrinter;

namespace tw {

/// The printer name that stands for the system's default printer.
inline constexpr const char* kDefaultPrinterName = "DEFAULT";

/// The environment variable that, when it names a folder, sends every print job to a new
/// numbered PDF file in that folder instead of a printer.
inline constexpr const char* kPrintToPdfVariable = "TARNWICK_PRINT_TO_PDF";

/// The paper-bin number that means "select the bin automatically".
inline constexpr int16_t kAutoPaperBin = 7;

/// One paper bin of a printer: its Windows-style bin number and its name.
struct PaperBin {
  int16_t number = 0;
  QString name;
};

/// The installed printers' names, in the print system's order (empty when there are none).
QStringList PrinterNames();

/// The name of the system's default printer; empty when there is none.
QString DefaultPrinterName();

/// True when `name` is empty or reads "DEFAULT" (trimmed, any case): the system default.
bool IsDefaultPrinterName(const QString& name);

/// The installed printer whose name equals `name` without regard to case; empty when none.
QString FindPrinterName(const QString& name);

/// The paper bins the print system reports for the installed printer `name` (any case), in
/// its order; empty when no printer matches (as for "DEFAULT") or it reports none.
std::vector<PaperBin> PaperBins(const QString& name);

/// The current printer: the one a job for the platform's printer object goes to. It is the
/// system's default printer until SetCurrentPrinterName chooses another.
QString CurrentPrinterName();
/// Makes the installed printer `name` (its own spelling) the current printer.
void SetCurrentPrinterName(const QString& name);

/// Test seam: while set, PrinterNames() answers `names`, DefaultPrinterName() `defaultName`
/// and the current printer starts as `defaultName`; std::nullopt goes back to the print system.
void SetPrintersForTest(std::optional<QStringList> names, const QString& defaultName = {});

/// The folder of the print capture ($TARNWICK_PRINT_TO_PDF); empty when the capture is off.
QString PrintCaptureFolder();

/// A printer for one print job. With the print capture on, whatever `name` says, a PDF
/// printer writing a new numbered file (print-0001.pdf, print-0002.pdf, ...) in the capture
/// folder, which is created when missing. Otherwise the installed printer `name` (any case),
/// or the system's default printer for "DEFAULT" or an empty name. Answers nullptr when that
/// printer does not exist or the capture folder cannot be written; `failure`, when given,
/// then receives a sentence for the clerk saying which. Inside the database transaction
/// (common/TransactionGate.h) the job is refused: tw::Error 5.
std::unique_ptr<QPrinter> OpenPrinter(const QString& name, QString* failure = nullptr);

}  // namespace tw
