// Text metrics on a fixed reference resolution, without hinting.
#include "reports/engine/TextMetrics.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QString>

#include "common/Number.h"

namespace tw::rpt {

namespace {

// A 1×1 monochrome image used only as the paint device for metrics; its resolution is set to
// kMetricDpi, so each measurement comes back in dots at that resolution, and dividing by
// kMetricDpi gives inches.
QImage& ReferenceSurface() {
  static QImage image = [] {
    QImage surface(1, 1, QImage::Format_Mono);
    // Qt takes resolution in dots per metre: 1200 / 0.0254 is about 47244.09, which rounds to
    // 47244.
    const int dotsPerMeter = num::Nearest(kMetricDpi / 0.0254);
    surface.setDotsPerMeterX(dotsPerMeter);
    surface.setDotsPerMeterY(dotsPerMeter);
    return surface;
  }();
  return image;
}

struct Measured {
  explicit Measured(const DeviceFont& f) : font(QString::fromStdString(f.name)), metrics(font) {
    font.setPointSizeF(f.size);
    font.setBold(f.bold);
    font.setItalic(f.italic);
    font.setUnderline(f.underline);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    // Rebuilt here because the member was built from the font before its size and style were set;
    // the metrics need the finished font, measured against the reference surface rather than the
    // screen.
    metrics = QFontMetricsF(font, &ReferenceSurface());
  }
  QFont font;
  QFontMetricsF metrics;
  // Widths measured lately. Texts repeat (labels, page headers, a line wrapped and then
  // printed); values mostly do not. So each text has one place, found from its hash, which
  // keeps the last text measured there: a look-up is one comparison, and nothing is evicted
  // that is still in use unless another text falls in its place.
  struct Recent {
    size_t hash = 0;
    std::string text;
    float width = -1;
  };
  static constexpr size_t kRecent = 2048;
  std::vector<Recent> recent = std::vector<Recent>(kRecent);
};

using FontKey = std::tuple<std::string, float, bool, bool, bool>;

// Keeps one Measured per face, size and style for the life of the process. The map holds
// unique_ptrs, so the returned reference and the cached last pointer stay valid as entries are
// added; a repeated call with the same font skips the map look-up.
Measured& MeasuredFont(const DeviceFont& font) {
  static std::map<FontKey, std::unique_ptr<Measured>> fonts;
  static const Measured* last = nullptr;
  static DeviceFont lastFont;
  if (last && lastFont == font) return *const_cast<Measured*>(last);
  FontKey key{font.name, font.size, font.bold, font.italic, font.underline};
  auto it = fonts.find(key);
  if (it == fonts.end()) it = fonts.emplace(key, std::make_unique<Measured>(font)).first;
  last = it->second.get();
  lastFont = font;
  return *it->second;
}

}  // namespace

float TextMetrics::Width(const DeviceFont& font, std::string_view line) {
  Measured& m = MeasuredFont(font);
  const size_t hash = std::hash<std::string_view>{}(line);
  Measured::Recent& recent = m.recent[hash % Measured::kRecent];
  // A width of -1 marks a slot never filled. The hash is compared first and the text decides, so
  // two texts that share a slot or a hash never share a width.
  if (recent.width >= 0 && recent.hash == hash && recent.text == line) return recent.width;
  const float width = static_cast<float>(
      m.metrics.horizontalAdvance(QString::fromUtf8(line.data(), static_cast<int>(line.size()))) / kMetricDpi);
  recent.hash = hash;
  recent.text.assign(line);
  recent.width = width;
  return width;
}

float TextMetrics::LineHeight(const DeviceFont& font) {
  return static_cast<float>(MeasuredFont(font).metrics.height() / kMetricDpi);
}

float TextMetrics::Ascent(const DeviceFont& font) {
  return static_cast<float>(MeasuredFont(font).metrics.ascent() / kMetricDpi);
}

std::string TextMetrics::ResolvedFamily(const std::string& face) {
  QFont font(QString::fromStdString(face));
  return QFontInfo(font).family().toStdString();
}

float WidestLine(const DeviceFont& font, std::string_view text) {
  float widest = 0;
  size_t start = 0;
  while (true) {
    const size_t end = text.find("\r\n", start);
    // Each CR LF ends a line, and a bare LF stays part of its line; an empty text measures as one
    // empty line, width 0.
    const float w = TextMetrics::Width(font, text.substr(start, end == std::string_view::npos ? end : end - start));
    if (w > widest) widest = w;
    if (end == std::string_view::npos) break;
    start = end + 2;
  }
  return widest;
}

float AllLinesHeight(const DeviceFont& font, std::string_view text) {
  size_t lines = 1;
  // Counts the CR LF pairs plus one: "a\r\nb" is two lines, and an empty text still takes one
  // line's height.
  for (size_t at = text.find("\r\n"); at != std::string_view::npos; at = text.find("\r\n", at + 2)) ++lines;
  return static_cast<float>(lines) * TextMetrics::LineHeight(font);
}

}  // namespace tw::rpt
