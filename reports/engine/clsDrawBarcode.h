// clsDrawBarcode: draws Code 39, Code 128 (with FNC1 after the start, the GS1-128 form),
// Interleaved 2 of 5 and UPC-A as filled rectangles in device pixels. No quiet zone and no
// human-readable text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tw::rpt {

class DrawingDevice;

class clsDrawBarcode {
 public:
  /// Draws `Value` in `Symbology` (0 Code 39, 1 Code 128 with FNC1, 2 Interleaved 2 of 5,
  /// 3 UPC-A; any other draws nothing) with its first bar's top-left corner at (x, Y) in the
  /// device's units, bars `Height` high and a narrow element `ElementWidth` pixels wide (0
  /// counts as 1). An empty value draws nothing. With `paint` false nothing is drawn but the
  /// device's position moves as the drawing would move it. A failure while drawing shows
  /// its description in a box; the device's scale mode is restored in every case.
  void Draw(int16_t Symbology, DrawingDevice& OnObject, float x, float Y, float Height, int16_t ElementWidth,
            const std::string& Value, bool paint = true);

  /// The width pattern of a value in a symbology ("" for none); see the pattern codes in
  /// the implementation.
  static std::string Pattern(int16_t Symbology, const std::string& Value);
  /// Code 128 symbol values of a text: the start, FNC1, the data, the check and the stop.
  static std::vector<int> Code128Values(const std::string& text);
  static std::string Code128Pattern(const std::vector<int>& values);
  static std::string Code39Pattern(const std::string& text);
  static std::string Interleaved25Pattern(const std::string& text);
  static std::string UpcPattern(const std::string& digits);
  /// The GS1 modulo-10 check digit of a text (non-digits count 0).
  static char Mod10CheckDigit(const std::string& text);
  /// Element widths in pixels: wide is 2.75 narrow to the nearest pixel (halves to even).
  static int WideWidth(int narrow);
};

}  // namespace tw::rpt
