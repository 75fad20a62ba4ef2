// The picture box device and its widget.
#include "reports/engine/PictureBox.h"

#include <QPaintEvent>
#include <QPainter>

#include "common/Number.h"

namespace tw::rpt {

class PictureBoxWidget : public QWidget {
 public:
  PictureBoxWidget(PictureBox& box, QWidget* parent) : QWidget(parent), box_(box) {
    setObjectName(QStringLiteral("Preview"));
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  // Ending the painter finishes the drawing made on the image so far, so the copy shows it; the
  // next drawing begins a new painter in Painter(). Only the region being repainted is copied, and
  // the opaque-paint attribute set above holds because the image covers the whole widget.
  void paintEvent(QPaintEvent* event) override {
    box_.painter_.reset();  // finish what was drawn before it is shown
    QPainter painter(this);
    painter.drawImage(event->rect(), box_.image_, event->rect());
  }

 private:
  PictureBox& box_;
};

// The image uses the widget's logical resolution, and SetPageSize(1, 1) gives a one-inch square:
// at 96 dpi, 96 by 96 pixels.
PictureBox::PictureBox(QWidget* parent) : widget_(new PictureBoxWidget(*this, parent)) {
  dpi_ = widget_->logicalDpiX();
  SetPageSize(1, 1);
}

// The painter is ended before the image it paints on goes. The widget is deleted here only when
// nothing owns it; the QPointer is null if its window already deleted it.
PictureBox::~PictureBox() {
  painter_.reset();
  if (widget_ && !widget_->parent()) delete widget_.data();
}

QWidget* PictureBox::widget() const { return widget_; }

const QImage& PictureBox::image() {
  painter_.reset();
  return image_;
}

// Sizes round to the nearest pixel: 8.5 by 11 inches at 96 dpi gives 816 by 1056. The dots per
// meter, 96 / 0.0254 + 0.5 truncated to 3780, let the saved image keep its resolution.
void PictureBox::SetPageSize(float width, float height) {
  painter_.reset();
  const QSize size(num::Truncate(width * dpi_ + 0.5), num::Truncate(height * dpi_ + 0.5));
  image_ = QImage(size, QImage::Format_RGB32);
  const int dotsPerMeter = num::Truncate(dpi_ / 0.0254 + 0.5);
  image_.setDotsPerMeterX(dotsPerMeter);
  image_.setDotsPerMeterY(dotsPerMeter);
  image_.fill(Qt::white);
  if (widget_) {
    widget_->setFixedSize(size);
    widget_->update();
  }
}

void PictureBox::Clear() {
  painter_.reset();
  image_.fill(Qt::white);
  setCurrentX(0);
  setCurrentY(0);
  if (widget_) widget_->update();
}

// The painter is begun on first use after any reset, and PainterChanged makes UseMode set the pen
// and mode again on it. Each call asks the widget to repaint.
QPainter* PictureBox::Painter() {
  if (!painter_) {
    painter_ = std::make_unique<QPainter>(&image_);
    PainterChanged();
    painter_->setRenderHint(QPainter::TextAntialiasing);
  }
  if (widget_) widget_->update();
  return painter_.get();
}

// The whole image is drawable, with no margin.
float PictureBox::InnerWidthInches() const { return static_cast<float>(image_.width() / dpi_); }

}  // namespace tw::rpt
