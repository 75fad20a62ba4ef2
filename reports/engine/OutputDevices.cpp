// The printer device (a print job on the current printer or the print capture), the
// platform's printer object and printer selection.
#include "reports/engine/OutputDevices.h"

#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>

#include "common/Error.h"
#include "platform/printing/Printers.h"
#include "reports/engine/PainterDevice.h"

#include <string>
#include <vector>

namespace tw::rpt {

namespace {

// The engine's unit on paper: a barcode's narrow bar of 4 pixels is 4/600 inch.
constexpr int kEngineDpi = 600;
constexpr int32_t kPrinterError = 482;
constexpr int32_t kTypeMismatch = 13;

class PrinterObject : public Object {
 public:
  std::string TypeName() const override { return "Printer"; }
};

// One print job. The paper is set when the document begins (the report sets its layout in
// peInitialize); on the print capture the sheet has no margins. A sheet after the first is
// started by the first drawing that leaves a mark on it: a page the run begun and then stopped
// before anything was drawn on it (the clerk's Cancel seen at the page break) takes no sheet,
// so the job never ends with a blank one.
//
// Paper has no raster operations, so a sheet on which something is drawn in an inverting
// mode (a solid, and the lines and texts after it) is drawn through an image at the device's
// resolution: what the sheet held so far is drawn again into the image, the rest of the
// sheet goes there too, and the image is printed when the sheet ends.
class PrinterDevice : public PainterDevice {
 public:
  explicit PrinterDevice(std::unique_ptr<QPrinter> printer) : printer_(std::move(printer)) {
    dpi_ = kEngineDpi;
    printer_->setResolution(kEngineDpi);
  }
  ~PrinterDevice() override {
    rasterPainter_.reset();
    painter_.reset();
  }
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
    PainterChanged();
    if (!painter_->begin(printer_.get())) {
      painter_.reset();
      throw Error(kPrinterError, "Printer error", "RptEngine");
    }
  }
  void NewSheet() override {
    if (!painter_) return;
    EndSheet();
    ++owedSheets_;
  }
  void EndDoc() override {
    if (painter_) EndSheet();
    owedSheets_ = 0;
    painter_.reset();
  }
  void AbortDoc() override {
    aborted_ = true;
    rasterPainter_.reset();
    if (painter_) printer_->abort();
    painter_.reset();
    if (printer_->outputFormat() == QPrinter::PdfFormat) QFile::remove(printer_->outputFileName());
  }

 protected:
  QPainter* Painter() override { return rasterPainter_ ? rasterPainter_.get() : painter_.get(); }
  float InnerWidthInches() const override {
    return static_cast<float>(printer_->pageLayout().paintRect(QPageLayout::Inch).width());
  }
  void DrawText(float x, float y, std::string_view text, float width) override {
    // A text that leaves no mark needs no sheet, nor a place in the sheet's drawing.
    if (!LeavesMark(text)) return;
    StartOwedSheets();
    Keep({Op::Text, x, y, width, 0, std::string(text)});
    PainterDevice::DrawText(x, y, text, width);
  }
  void DrawLine(float x1, float y1, float x2, float y2) override {
    StartOwedSheets();
    Keep({Op::Line, x1, y1, x2, y2});
    PainterDevice::DrawLine(x1, y1, x2, y2);
  }
  void DrawRect(float x, float y, float w, float h) override {
    StartOwedSheets();
    Keep({Op::Rect, x, y, w, h});
    PainterDevice::DrawRect(x, y, w, h);
  }

 private:
  struct Op {
    enum Kind { Text, Line, Rect } kind;
    float a, b, c, d;
    std::string text;
    DeviceFont font;
    int16_t mode = 13;
  };

  bool Inverting() const { return DrawMode() == 2 || DrawMode() == 10; }

  // The sheets the run has begun since the last drawing, each a page with nothing drawn on it
  // yet: started now that something is drawn (a page left blank between two drawn ones too).
  void StartOwedSheets() {
    if (!painter_) return;
    for (; owedSheets_ > 0; --owedSheets_) printer_->newPage();
  }

  // Keeps the sheet's drawing, and turns the sheet into an image at its first inverting step.
  void Keep(Op op) {
    if (!painter_) return;
    if (!rasterPainter_ && Inverting()) StartRaster();
    if (rasterPainter_) return;
    op.font = font;
    op.mode = DrawMode();
    sheet_.push_back(std::move(op));
  }

  void StartRaster() {
    const QRect area = painter_->viewport();
    raster_ = QImage(area.size(), QImage::Format_RGB32);
    raster_.fill(Qt::white);
    rasterPainter_ = std::make_unique<QPainter>(&raster_);
    PainterChanged();
    const DeviceFont keptFont = font;
    const int16_t keptMode = DrawMode();
    for (const Op& op : sheet_) {
      font = op.font;
      setDrawMode(op.mode);
      if (op.kind == Op::Text) PainterDevice::DrawText(op.a, op.b, op.text, op.c);
      if (op.kind == Op::Line) PainterDevice::DrawLine(op.a, op.b, op.c, op.d);
      if (op.kind == Op::Rect) PainterDevice::DrawRect(op.a, op.b, op.c, op.d);
    }
    font = keptFont;
    setDrawMode(keptMode);
    sheet_.clear();
  }

  void EndSheet() {
    if (rasterPainter_) {
      rasterPainter_.reset();
      PainterChanged();
      painter_->setCompositionMode(QPainter::CompositionMode_SourceOver);
      painter_->drawImage(QPointF(0, 0), raster_);
      raster_ = QImage();
    }
    sheet_.clear();
  }

  std::unique_ptr<QPrinter> printer_;
  std::unique_ptr<QPainter> painter_;
  std::unique_ptr<QPainter> rasterPainter_;
  QImage raster_;
  std::vector<Op> sheet_;
  int owedSheets_ = 0;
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

Variant AssignedDevice(const std::string& printerName) {
  if (IsDefaultPrinterName(QString::fromStdString(printerName))) return Printer();
  return Variant(printerName);
}

const Variant& RequireDevice(const Variant& device, const std::string& source) {
  if (!device.isString() && !device.isObject()) throw Error(kTypeMismatch, "Type mismatch", source);
  return device;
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
