// A drawing device that paints with QPainter: the base of the printer and the picture box.
// Positions are inches from the surface's corner; texts are placed by the engine's one
// metric (TextMetrics.h), so every surface breaks lines where the recording does.
#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>

#include "reports/engine/DrawingDevice.h"

namespace tw::rpt {

class PainterDevice : public DrawingDevice {
 public:
  double PixelsPerInch() const override { return dpi_; }

 protected:
  /// The painter that draws, or nullptr while nothing may be drawn.
  virtual QPainter* Painter() = 0;

  float MeasureWidth(std::string_view text) const override;
  float MeasureHeight(std::string_view text) const override;
  void DrawText(float x, float y, std::string_view text, float width) override;
  void DrawLine(float x1, float y1, float x2, float y2) override;
  void DrawRect(float x, float y, float w, float h) override;

  /// A painter was begun: its state is to be set afresh.
  void PainterChanged() { modePainter_ = nullptr; }

  double dpi_ = 96;

 private:
  // Draw modes 2 and 10 with the black pen invert what they cover; 13 paints black.
  void UseMode(QPainter& painter);
  // The Qt font of a device font, built once per change of font.
  const QFont& FontFor(const DeviceFont& font);

  QFont qfont_;
  DeviceFont fontKey_;
  bool haveFont_ = false;
  const QPainter* modePainter_ = nullptr;
  bool modeInverts_ = false;
};

}  // namespace tw::rpt
