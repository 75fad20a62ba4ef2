// The drawing surface a report run draws on: a printer, a picture box or the recording
// device of the tests. Lengths are in the device's scale units: inches (scale mode 5) or
// device pixels (scale mode 3).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/Variant.h"

namespace tw::rpt {

/// The font state a device carries from one element to the next.
struct DeviceFont {
  std::string name = "Arial";
  float size = 10;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool operator==(const DeviceFont&) const = default;
};

/// Scale modes: inches and device pixels.
inline constexpr int16_t kScaleInches = 5;
inline constexpr int16_t kScalePixels = 3;

/// A drawing surface. Its TypeName tells the engine what it is: "Printer" (it takes sheets
/// and ends a document) or "PictureBox". The current position and every length are read and
/// written in the current scale units; the device keeps inches inside.
///
/// Texts are measured by one metric everywhere (TextMetrics.h), so that every device breaks
/// pages on the same rows.
class DrawingDevice : public Object {
 public:
  DeviceFont font;

  int16_t ScaleMode() const { return scaleMode_; }
  /// Switches the unit; the position stays where it is on the surface.
  void setScaleMode(int16_t mode) { scaleMode_ = mode == kScalePixels ? kScalePixels : kScaleInches; }
  /// The drawable width in the current units.
  float ScaleWidth() const { return ToUnits(InnerWidthInches()); }
  float CurrentX() const { return ToUnits(x_); }
  float CurrentY() const { return ToUnits(y_); }
  void setCurrentX(float x) { x_ = ToInches(x); }
  void setCurrentY(float y) { y_ = ToInches(y); }

  /// The width of the widest line of `text` in the current font.
  float TextWidth(std::string_view text) const { return ToUnits(MeasureWidth(text)); }
  /// The height of all lines of `text` (one line for an empty text).
  float TextHeight(std::string_view text) const { return ToUnits(MeasureHeight(text)); }

  /// Prints one line at the current position (its top); x moves past the text.
  void Print(std::string_view text);
  /// The same for a text whose width (TextWidth, in the current units) is known already.
  void Print(std::string_view text, float width);
  /// A line between two points; the position moves to the second one.
  void Line(float x1, float y1, float x2, float y2);
  /// A rectangle filled with the pen, with the corners (x, y) and (x + w, y + h); the position
  /// moves to the second corner. Under draw mode 2 it inverts what it covers.
  void FillRect(float x, float y, float w, float h);
  /// The mix mode of lines and rectangles: 13 the pen, 2 and 10 invert (see DrawMode()).
  void setDrawMode(int16_t mode) { drawMode_ = mode; }
  int16_t DrawMode() const { return drawMode_; }
  /// How many drawings that leave a mark were made so far: texts that do (LeavesMark), lines
  /// and rectangles. A page on which this does not grow carries nothing.
  int64_t Marks() const { return marks_; }
  /// Whether `text` printed in the current font leaves a mark: it holds a character other than
  /// a blank, or blanks underlined.
  bool LeavesMark(std::string_view text) const {
    return !text.empty() && (font.underline || text.find_first_not_of(' ') != std::string_view::npos);
  }

  /// The document starts on a sheet of `width` by `height` inches (a printer sets its paper).
  virtual void BeginDocument(float /*width*/, float /*height*/) {}
  /// Clears the surface (a picture box; a printer ignores it).
  virtual void Clear() {}
  /// Ends the sheet; the next one follows (printers only).
  virtual void NewSheet() {}
  /// Ends the document: what was drawn is printed.
  virtual void EndDoc() {}
  /// Abandons the document: nothing prints and the job leaves nothing behind.
  virtual void AbortDoc() {}
  /// The page being formatted, as the engine numbers it (for a recording).
  virtual void SetPageNumber(int32_t) {}
  /// A barcode of `value` follows as filled rectangles (for a recording).
  virtual void BeginBarcode(const std::string& /*value*/) {}
  virtual void EndBarcode() {}
  /// Device pixels per inch.
  virtual double PixelsPerInch() const = 0;

 protected:
  virtual float MeasureWidth(std::string_view text) const = 0;
  virtual float MeasureHeight(std::string_view text) const = 0;
  virtual float InnerWidthInches() const = 0;
  /// The drawing itself, in inches. DrawText draws one line with its top at (x, y) and
  /// answers its width.
  virtual void DrawText(float x, float y, std::string_view text, float width) = 0;
  virtual void DrawLine(float x1, float y1, float x2, float y2) = 0;
  virtual void DrawRect(float x, float y, float w, float h) = 0;

  float ToUnits(float inches) const {
    return scaleMode_ == kScalePixels ? static_cast<float>(inches * PixelsPerInch()) : inches;
  }
  float ToInches(float units) const {
    return scaleMode_ == kScalePixels ? static_cast<float>(units / PixelsPerInch()) : units;
  }

 private:
  int16_t scaleMode_ = kScaleInches;
  int16_t drawMode_ = 13;
  int64_t marks_ = 0;
  float x_ = 0;
  float y_ = 0;
};

}  // namespace tw::rpt
