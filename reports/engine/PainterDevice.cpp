// Painting on a QPainter: the printer's sheets, the picture box's image.
#include "reports/engine/PainterDevice.h"

#include <QFont>
#include <QPen>

#include "reports/engine/TextMetrics.h"

namespace tw::rpt {

float PainterDevice::MeasureWidth(std::string_view text) const { return WidestLine(font, text); }

float PainterDevice::MeasureHeight(std::string_view text) const { return AllLinesHeight(font, text); }

void PainterDevice::UseMode(QPainter& painter) const {
  const bool invert = DrawMode() == 2 || DrawMode() == 10;
  painter.setCompositionMode(invert ? QPainter::CompositionMode_Difference : QPainter::CompositionMode_SourceOver);
  const QColor ink = invert ? Qt::white : Qt::black;
  painter.setPen(QPen(ink, 0));
  painter.setBrush(ink);
}

void PainterDevice::DrawText(float x, float y, std::string_view text, float width) {
  QPainter* painter = Painter();
  if (!painter || text.empty()) return;
  QFont qfont(QString::fromStdString(font.name));
  qfont.setPointSizeF(font.size);
  qfont.setBold(font.bold);
  qfont.setItalic(font.italic);
  qfont.setUnderline(font.underline);
  qfont.setHintingPreference(QFont::PreferNoHinting);
  // The font is sized in the device's own pixels so that the glyphs match the metric.
  qfont.setPixelSize(0 < font.size ? std::max(1, static_cast<int>(font.size / 72.0 * dpi_ + 0.5)) : 1);
  UseMode(*painter);
  painter->setFont(qfont);
  const double baseline = (y + TextMetrics::Ascent(font)) * dpi_;
  const QString line = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
  // Stretch the device's glyph run to the metric's width, so both agree to the pixel.
  const double natural = painter->fontMetrics().horizontalAdvance(line);
  const double wanted = width * dpi_;
  painter->save();
  painter->translate(x * dpi_, baseline);
  if (natural > 0 && wanted > 0) painter->scale(wanted / natural, 1.0);
  painter->drawText(QPointF(0, 0), line);
  painter->restore();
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
  painter->fillRect(QRectF(x * dpi_, y * dpi_, w * dpi_, h * dpi_), painter->brush());
}

}  // namespace tw::rpt
