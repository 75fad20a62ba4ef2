// The bare side of the report benchmarks: the texts and lines a recording run placed, drawn
// with QPainter on a PDF of the letter page at the engine's resolution, one font object per
// distinct font, a new sheet at each new page.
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

inline void DrawBarePdf(const std::vector<tw::rpt::RecordingDevice::Item>& items, const std::string& pdf,
                        int dpi = 600) {
  QPdfWriter writer(QString::fromStdString(pdf));
  writer.setResolution(dpi);
  writer.setPageLayout(QPageLayout(QPageSize(QSizeF(8.5, 11), QPageSize::Inch), QPageLayout::Portrait,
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
      const double baseline = (item.y + tw::rpt::TextMetrics::Ascent(item.font)) * dpi;
      painter.drawText(QPointF(item.x * dpi, baseline), QString::fromStdString(item.text));
    } else if (item.kind == "line") {
      painter.drawLine(QPointF(item.x * dpi, item.y * dpi), QPointF((item.x + item.w) * dpi, (item.y + item.h) * dpi));
    }
  }
}

}  // namespace bench
