// The one text metric of the report engine: widths and heights taken from the font at a
// fixed reference resolution without hinting, so that a recording, a picture box, a PDF and
// a printer break lines and pages on the same rows.
#pragma once

#include <string>
#include <string_view>

#include "reports/engine/DrawingDevice.h"

namespace tw::rpt {

/// The reference resolution the metric is taken at, in dots per inch.
inline constexpr double kMetricDpi = 1200.0;

/// Measures one line of text, in inches. Fonts are built once per face, size and style.
class TextMetrics {
 public:
  /// The advance width of one line (no line breaks inside).
  static float Width(const DeviceFont& font, std::string_view line);
  /// The height of one line of the font (ascent plus descent).
  static float LineHeight(const DeviceFont& font);
  /// The distance from a line's top to its baseline.
  static float Ascent(const DeviceFont& font);
  /// The family the font database resolves `face` to ("Arial" is "Liberation Sans" here).
  static std::string ResolvedFamily(const std::string& face);
};

/// The widest line of a text that may hold CR LF line breaks.
float WidestLine(const DeviceFont& font, std::string_view text);
/// The height of all lines of a text that may hold CR LF line breaks.
float AllLinesHeight(const DeviceFont& font, std::string_view text);

}  // namespace tw::rpt
