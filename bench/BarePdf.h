// The bare drawing side of the report benchmarks: what a recording run drew (texts and
// lines, page by page), drawn again with a bare QPainter on a QPdfWriter of the same page
// size and resolution, one font object per distinct font.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "reports/engine/RecordingDevice.h"
#include "reports/engine/TextMetrics.h"

namespace bench {

/// The engine's resolution on paper.
constexpr int kReportDpi = 600;

/// Draws `items` into the PDF file `pdf` on pages of `width` by `height` inches.
inline void DrawRecorded(const std::vector<tw::rpt::RecordingDevice::Item>& items, const std::string& pdf,
                         double width = 8.5, double height = 11) {
  QPdfWriter writer(QString::fromStdString(pdf));
  writer.setResolution(kReportDpi);
  const bool landscape = width > height;
  writer.setPageLayout(QPageLayout(QPageSize(landscape ? QSizeF(height, width) : QSizeF(width, height), QPageSize::Inch),
                                   landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                   QMarginsF(0, 0, 0, 0), QPageLayout::Inch));
  QPainter painter(&writer);
  painter.setPen(QPen(Qt::black, 0));
  std::map<std::tuple<std::string, float, bool, bool, bool>, QFont> fonts;
  int page = items.empty() ? 0 : items.front().page;
  for (const auto& item : items) {
    if (item.page != page) {
      writer.newPage();
      page = item.page;
    }
    if (item.kind == "text") {
      const auto key = std::make_tuple(item.font.name, item.font.size, item.font.bold, item.font.italic,
                                       item.font.underline);
      auto it = fonts.find(key);
      if (it == fonts.end()) {
        QFont font(QString::fromStdString(item.font.name));
        font.setPointSizeF(item.font.size);
        font.setBold(item.font.bold);
        font.setItalic(item.font.italic);
        font.setHintingPreference(QFont::PreferNoHinting);
        it = fonts.emplace(key, font).first;
      }
      if (painter.font() != it->second) painter.setFont(it->second);
      const double baseline = (item.y + tw::rpt::TextMetrics::Ascent(item.font)) * kReportDpi;
      painter.drawText(QPointF(item.x * kReportDpi, baseline), QString::fromStdString(item.text));
    } else if (item.kind == "line") {
      painter.drawLine(QPointF(item.x * kReportDpi, item.y * kReportDpi),
                       QPointF((item.x + item.w) * kReportDpi, (item.y + item.h) * kReportDpi));
    }
  }
}

}  // namespace bench
