// The printer device (a print job on the current printer or the print capture), the
// platform's printer object and printer selection.
#include "reports/engine/OutputDevices.h"

#include <QFile>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include "common/Error.h"
#include "platform/printing/Printers.h"
#include "reports/engine/PainterDevice.h"

namespace tw::rpt {

namespace {

// The engine's unit on paper: a barcode's narrow bar of 4 pixels is 4/600 inch.
constexpr int kEngineDpi = 600;
constexpr int32_t kPrinterError = 482;

class PrinterObject : public Object {
 public:
  std::string TypeName() const override { return "Printer"; }
};

// One print job. The paper is set when the document begins (the report sets its layout in
// peInitialize); on the print capture the sheet has no margins.
class PrinterDevice : public PainterDevice {
 public:
  explicit PrinterDevice(std::unique_ptr<QPrinter> printer) : printer_(std::move(printer)) {
    dpi_ = kEngineDpi;
    printer_->setResolution(kEngineDpi);
  }
  ~PrinterDevice() override { painter_.reset(); }
  std::string TypeName() const override { return "Printer"; }

  void BeginDocument(float width, float height) override {
    if (painter_ || aborted_) return;
    const bool landscape = width > height;
    const QSizeF portrait = landscape ? QSizeF(height, width) : QSizeF(width, height);
    printer_->setPageSize(QPageSize(portrait, QPageSize::Inch, QString(), QPageSize::ExactMatch));
    printer_->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    if (printer_->outputFormat() == QPrinter::PdfFormat) printer_->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Inch);
    printer_->setResolution(kEngineDpi);
    painter_ = std::make_unique<QPainter>();
    if (!painter_->begin(printer_.get())) {
      painter_.reset();
      throw Error(kPrinterError, "Printer error", "RptEngine");
    }
  }
  void NewSheet() override {
    if (painter_) printer_->newPage();
  }
  void EndDoc() override { painter_.reset(); }
  void AbortDoc() override {
    aborted_ = true;
    if (painter_) printer_->abort();
    painter_.reset();
    if (printer_->outputFormat() == QPrinter::PdfFormat) QFile::remove(printer_->outputFileName());
  }

 protected:
  QPainter* Painter() override { return painter_.get(); }
  float InnerWidthInches() const override {
    return static_cast<float>(printer_->pageLayout().paintRect(QPageLayout::Inch).width());
  }

 private:
  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<QPainter> painter_;
  bool aborted_ = false;
};

}  // namespace

Variant Printer() {
  static std::shared_ptr<PrinterObject> printer = std::make_shared<PrinterObject>();
  return Variant(printer);
}

std::shared_ptr<DrawingDevice> DeviceFor(const Variant& outputDevice) {
  if (auto device = outputDevice.as<DrawingDevice>()) return device;
  const bool printer = outputDevice.isString() || outputDevice.as<PrinterObject>();
  if (!printer) return nullptr;
  std::unique_ptr<QPrinter> job = OpenPrinter(CurrentPrinterName());
  if (!job) throw Error(kPrinterError, "Printer error", "RptEngine");
  return std::make_shared<PrinterDevice>(std::move(job));
}

void SelectPrinter(const std::string& name) {
  if (name.empty()) return;
  const QString wanted = QString::fromStdString(name);
  for (const QString& installed : PrinterNames()) {
    if (installed.toUpper() == wanted.toUpper()) {
      SetCurrentPrinterName(installed);
      return;
    }
  }
}

CurrentPrinterScope::CurrentPrinterScope(const Variant& outputDevice) {
  if (!outputDevice.isString()) return;
  noted_ = CurrentPrinterName().toStdString();
  SelectPrinter(outputDevice.str());
}

CurrentPrinterScope::~CurrentPrinterScope() { SelectPrinter(noted_); }

}  // namespace tw::rpt
