// The device operations that keep the current position; the drawing itself is the device's.
#include "reports/engine/DrawingDevice.h"

namespace tw::rpt {

void DrawingDevice::Print(std::string_view text) { Print(text, ToUnits(MeasureWidth(text))); }

void DrawingDevice::Print(std::string_view text, float width) {
  const float inches = ToInches(width);
  if (LeavesMark(text)) ++marks_;
  DrawText(x_, y_, text, inches);
  x_ += inches;
}

void DrawingDevice::Line(float x1, float y1, float x2, float y2) {
  x1 = ToInches(x1);
  y1 = ToInches(y1);
  x2 = ToInches(x2);
  y2 = ToInches(y2);
  ++marks_;
  DrawLine(x1, y1, x2, y2);
  x_ = x2;
  y_ = y2;
}

void DrawingDevice::FillRect(float x, float y, float w, float h) {
  x = ToInches(x);
  y = ToInches(y);
  w = ToInches(w);
  h = ToInches(h);
  ++marks_;
  DrawRect(x, y, w, h);
  x_ = x + w;
  y_ = y + h;
}

}  // namespace tw::rpt
