// The recording device: keeps every text, line, solid, barcode, sheet and end of document
// drawn on it, with the engine's page and its position in inches, so that tests assert
// figures, not pixels. It acts as a printer or as a picture box.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "reports/engine/DrawingDevice.h"

namespace tw::rpt {

class RecordingDevice : public DrawingDevice {
 public:
  /// One thing drawn. kind: "text", "line", "solid" (a filled rectangle outside a barcode),
  /// "barcode" (its value; the bars follow as "bar"), "bar", "sheet", "clear", "end", "abort".
  struct Item {
    Item() = default;
    explicit Item(std::string k) : kind(std::move(k)) {}
    std::string kind;
    int32_t page = 0;
    float x = 0, y = 0, w = 0, h = 0;
    std::string text;
    DeviceFont font;
    int16_t drawMode = 13;
  };
  /// Fixed metrics for run-loop tests: every character `charWidth` wide, every line
  /// `lineHeight` high (inches).
  struct FixedMetrics {
    float charWidth = 0.1f;
    float lineHeight = 0.2f;
  };

  /// A recording printer (asPrinter) or picture box, measuring like the real devices, or
  /// with the fixed metrics given.
  explicit RecordingDevice(bool asPrinter = true, std::optional<FixedMetrics> fixed = std::nullopt,
                           float innerWidthInches = 8.5f, double pixelsPerInch = 600.0);

  std::string TypeName() const override { return asPrinter_ ? "Printer" : "PictureBox"; }

  std::vector<Item> items;
  /// The texts alone, in order (for a quick look in a failing test).
  std::vector<std::string> Texts() const;
  /// The items of one kind.
  std::vector<Item> Of(const std::string& kind) const;

  void Clear() override { Add(Item("clear")); }
  void NewSheet() override { Add(Item("sheet")); }
  void EndDoc() override { Add(Item("end")); }
  void AbortDoc() override { Add(Item("abort")); }
  void SetPageNumber(int32_t page) override { page_ = page; }
  void BeginBarcode(const std::string& value) override;
  void EndBarcode() override { inBarcode_ = false; }
  double PixelsPerInch() const override { return pixelsPerInch_; }

 protected:
  float MeasureWidth(std::string_view text) const override;
  float MeasureHeight(std::string_view text) const override;
  float InnerWidthInches() const override { return innerWidth_; }
  void DrawText(float x, float y, std::string_view text, float width) override;
  void DrawLine(float x1, float y1, float x2, float y2) override;
  void DrawRect(float x, float y, float w, float h) override;

 private:
  void Add(Item item);

  bool asPrinter_;
  std::optional<FixedMetrics> fixed_;
  float innerWidth_;
  double pixelsPerInch_;
  int32_t page_ = 0;
  bool inBarcode_ = false;
};

}  // namespace tw::rpt
