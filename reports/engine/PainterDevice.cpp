// Painting on a QPainter: the printer's sheets, the picture box's image.
#include "reports/engine/PainterDevice.h"

#include <QFont>
#include <QPen>

#include "reports/engine/TextMetrics.h"

namespace tw::rpt {

float PainterDevice::MeasureWidth(std::string_view text) const { return WidestLine(font, text); }

float PainterDevice::MeasureHeight(std::string_view text) const { return AllLinesHeight(font, text); }

void PainterDevice::UseMode(QPainter& painter) {
  const bool invert = DrawMode() == 2 || DrawMode() == 10;
  // Painter state changes cost a PDF its size: set them only when they change.
  if (&painter == modePainter_ && invert == modeInverts_ && painter.isActive()) return;
  modePainter_ = &painter;
  modeInverts_ = invert;
  painter.setCompositionMode(invert ? QPainter::CompositionMode_Difference : QPainter::CompositionMode_SourceOver);
  const QColor ink = invert ? Qt::white : Qt::black;
  painter.setPen(QPen(ink, 0));
  painter.setBrush(ink);
}

const QFont& PainterDevice::FontFor(const DeviceFont& f) {
  if (!(f == fontKey_) || !haveFont_) {
    qfont_ = QFont(QString::fromStdString(f.name));
    qfont_.setPointSizeF(f.size);
    qfont_.setBold(f.bold);
    qfont_.setItalic(f.italic);
    qfont_.setUnderline(f.underline);
    qfont_.setHintingPreference(QFont::PreferNoHinting);
    fontKey_ = f;
    haveFont_ = true;
  }
  return qfont_;
}

void PainterDevice::DrawText(float x, float y, std::string_view text, float) {
  QPainter* painter = Painter();
  if (!painter || text.empty()) return;
  UseMode(*painter);
  // Unhinted outlines at the device's resolution have the metric's widths; positions come
  // from the metric itself, so every device places a text where the recording does.
  const QFont& font = FontFor(this->font);
  if (painter->font() != font) painter->setFont(font);
  const double baseline = (y + TextMetrics::Ascent(this->font)) * dpi_;
  painter->drawText(QPointF(x * dpi_, baseline), QString::fromUtf8(text.data(), static_cast<int>(text.size())));
}

void PainterDevice::DrawLine(float x1, float y1, float x2, float y2) {
  QPainter* painter = Painter();
  if (!painter) return;
  UseMode(*painter);
  painter->drawLine(QPointF(x1 * dpi_, y1 * dpi_), QPointF(x2 * dpi_, y2 * dpi_));
}

void PainterDevice::DrawRect(float x, float y, float w, float h) {
  QPainter* painter = Painter();
  if (!painter) return;
  UseMode(*painter);
  painter->fillRect(QRectF(x * dpi_, y * dpi_, w * dpi_, h * dpi_), modeInverts_ ? Qt::white : Qt::black);
}

}  // namespace tw::rpt
