// The picture box: a small widget with a backing image at the screen's logical resolution.
// The docket line screen draws one citation into one; the preview's page is one.
#pragma once

#include <memory>

#include <QImage>
#include <QPointer>
#include <QWidget>

#include "reports/engine/PainterDevice.h"

namespace tw::rpt {

class PictureBoxWidget;

/// The picture box device. Its widget shows what was drawn and keeps it when uncovered.
class PictureBox : public PainterDevice {
 public:
  explicit PictureBox(QWidget* parent = nullptr);
  ~PictureBox() override;
  std::string TypeName() const override { return "PictureBox"; }

  /// Sizes the surface to `width` by `height` inches (cleared).
  void SetPageSize(float width, float height);
  QWidget* widget() const;
  /// What was drawn so far.
  const QImage& image();

  void Clear() override;

 protected:
  QPainter* Painter() override;
  float InnerWidthInches() const override;

 private:
  friend class PictureBoxWidget;
  QImage image_;
  std::unique_ptr<QPainter> painter_;
  // The widget may go first, with the window that holds it (the preview's page).
  QPointer<PictureBoxWidget> widget_;
};

}  // namespace tw::rpt
