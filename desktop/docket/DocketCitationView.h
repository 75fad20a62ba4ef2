// The citation of the opened docket line, drawn as a compact summary (status, officer, book
// and number, date and time, plate, state, location, zone, ordinance, remarks, owner) by a
// report engine run without a query on a picture. Every line shown gets a fresh engine; the
// drawing stays in the picture until the next line is shown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "reports/engine/DrawingDevice.h"

class QFont;
class QScrollArea;
class QWidget;

namespace ado {
class Recordset;
}

namespace tw {
namespace rpt {
class RptEngine;
struct tPrintElement;
}

class DocketCitationView {
 public:
  /// A view drawing on `picture`. Each drawing starts from the picture's font as it is now,
  /// so every line is laid out on the same line step.
  explicit DocketCitationView(std::shared_ptr<rpt::DrawingDevice> picture);
  ~DocketCitationView();
  DocketCitationView(const DocketCitationView&) = delete;
  DocketCitationView& operator=(const DocketCitationView&) = delete;

  /// A picture box in a scroll window (picWindow, its bars HScroll1 and VScroll1) under
  /// `parent`, taking `parent`'s font as the picture's font, and a view drawing on it.
  static std::unique_ptr<DocketCitationView> InWindow(QWidget* parent, QScrollArea*& window);

  /// Gives the pictures a font of the name and size of `font` (the line panel's) from the
  /// next drawing on.
  void TakeFont(const QFont& font);
  /// The font each drawing starts from.
  const rpt::DeviceFont& StartFont() const { return startFont_; }

  /// Draws on another picture from now on (the tests' recording device).
  void setPicture(std::shared_ptr<rpt::DrawingDevice> picture);
  const std::shared_ptr<rpt::DrawingDevice>& picture() const { return picture_; }

  /// A new engine on the picture, laid out for the view; the previous engine goes.
  void Prepare();
  /// Draws the current row of `row` (request 99's columns) with the engine Prepare made.
  /// Must be called outside any transaction: the engine refuses to run inside one.
  void Draw(ado::Recordset& row);
  /// The engine of the line shown last (nullptr before the first).
  rpt::RptEngine* engine() const { return pe_.get(); }

 private:
  void PrintEvent(int16_t eventId, float& sectionHeight);
  void DrawSummary();
  /// Sizes a picture box to the summary about to be drawn on it.
  void FitPicture(float h, const std::vector<rpt::tPrintElement>& block1, const std::string& remarks,
                  const std::string& owner);

  std::shared_ptr<rpt::DrawingDevice> picture_;
  // The window's own picture box lives as long as the view: its widget draws from it even
  // while the view draws elsewhere.
  std::shared_ptr<rpt::DrawingDevice> windowPicture_;
  rpt::DeviceFont startFont_;
  std::unique_ptr<rpt::RptEngine> pe_;
  ado::Recordset* row_ = nullptr;
};

}  // namespace tw
