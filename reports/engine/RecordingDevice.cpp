// The recording device.
#include "reports/engine/RecordingDevice.h"

#include "common/Utf8.h"
#include "reports/engine/TextMetrics.h"

namespace tw::rpt {

RecordingDevice::RecordingDevice(bool asPrinter, std::optional<FixedMetrics> fixed, float innerWidthInches,
                                 double pixelsPerInch)
    : asPrinter_(asPrinter), fixed_(fixed), innerWidth_(innerWidthInches), pixelsPerInch_(pixelsPerInch) {}

std::vector<std::string> RecordingDevice::Texts() const {
  std::vector<std::string> texts;
  for (const Item& item : items)
    if (item.kind == "text") texts.push_back(item.text);
  return texts;
}

std::vector<RecordingDevice::Item> RecordingDevice::Of(const std::string& kind) const {
  std::vector<Item> found;
  for (const Item& item : items)
    if (item.kind == kind) found.push_back(item);
  return found;
}

// The barcode item records its value and the current x. Every rectangle until EndBarcode is then
// recorded as "bar" rather than "solid".
void RecordingDevice::BeginBarcode(const std::string& value) {
  Item item("barcode");
  item.text = value;
  item.x = CurrentX();
  Add(item);
  inBarcode_ = true;
}

// With fixed metrics, lines break only at "\r\n", and the widest line's code points set the width.
// For "ab\r\ncde" with charWidth 0.1, the lines count 2 and 3, giving 0.3 inch. An empty text
// measures 0.
float RecordingDevice::MeasureWidth(std::string_view text) const {
  if (!fixed_) return WidestLine(font, text);
  size_t widest = 0;
  size_t start = 0;
  while (true) {
    const size_t end = text.find("\r\n", start);
    const size_t length = CodePoints(text.substr(start, (end == std::string_view::npos ? text.size() : end) - start));
    if (length > widest) widest = length;
    if (end == std::string_view::npos) break;
    start = end + 2;
  }
  return static_cast<float>(widest) * fixed_->charWidth;
}

// Lines are the count of "\r\n" plus one, so an empty text is one line. "a\r\nb\r\n" is three
// lines: 0.6 inch at lineHeight 0.2.
float RecordingDevice::MeasureHeight(std::string_view text) const {
  if (!fixed_) return AllLinesHeight(font, text);
  size_t lines = 1;
  for (size_t at = text.find("\r\n"); at != std::string_view::npos; at = text.find("\r\n", at + 2)) ++lines;
  return static_cast<float>(lines) * fixed_->lineHeight;
}

void RecordingDevice::DrawText(float x, float y, std::string_view text, float width) {
  Item item("text");
  item.x = x;
  item.y = y;
  item.w = width;
  item.text = std::string(text);
  Add(item);
}

// A line is kept as its first point and the offset to its second, in w and h.
void RecordingDevice::DrawLine(float x1, float y1, float x2, float y2) {
  Item item("line");
  item.x = x1;
  item.y = y1;
  item.w = x2 - x1;
  item.h = y2 - y1;
  Add(item);
}

void RecordingDevice::DrawRect(float x, float y, float w, float h) {
  Item item(inBarcode_ ? "bar" : "solid");
  item.x = x;
  item.y = y;
  item.w = w;
  item.h = h;
  Add(item);
}

// Every item carries the page last given to SetPageNumber (0 before any), and the font and draw
// mode in force when it was added.
void RecordingDevice::Add(Item item) {
  item.page = page_;
  item.font = font;
  item.drawMode = DrawMode();
  items.push_back(std::move(item));
}

}  // namespace tw::rpt
