// The citation view of a docket line.
#include "desktop/docket/DocketCitationView.h"

#include <QFont>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

#include "common/Enums.h"
#include "common/Text.h"
#include "desktop/shell/StartUp.h"
#include "platform/ado/Recordset.h"
#include "reports/engine/PictureBox.h"
#include "reports/engine/RptEngine.h"
#include "reports/engine/TextMetrics.h"

namespace tw {
namespace {

using rpt::RptEngine;

// The engine's page for the view, in inches: 5 wide and 10 long, margins left and top only.
constexpr float kPageWidth = 5, kPageLength = 10, kMargin = 0.15f;
// The picture is 5000 twips high.
constexpr float kPictureHeight = 5000.0f / 1440.0f;
// Labels are 7 point, values 8; "same line" keeps the line of the element before.
constexpr int16_t kLabel = 7, kValue = 8;
constexpr float kSameLine = -1;
// The remarks are broken into lines that fit 2 inches.
constexpr float kRemarksWidth = 2;
// The engine's line break, between the lines of a wrapped or stacked text.
constexpr char kCrLf[] = "\r\n";

/// A column's value as the view prints it: an absent value prints as nothing, a date in
/// the program's general date text (a time of day alone as the time).
std::string Text(const Variant& value) { return TextOrEmpty(value); }

rpt::tPrintElement Label(float x, float y, const std::string& text) {
  return RptEngine::MakeElement(x, y, text, 0, rpt::psCurrent, {}, kLabel);
}
rpt::tPrintElement Value(float x, float y, const std::string& text, float width = 0) {
  return RptEngine::MakeElement(x, y, text, 0, rpt::psCurrent, {}, kValue, width);
}

std::string Term(int32_t term) { return LookupVernacular(term).toStdString(); }

/// "a b c" of three values, absent when any of them is (an empty one keeps its blanks).
Variant Joined(const Variant& a, const Variant& b, const Variant& c) {
  if (a.isNull() || b.isNull() || c.isNull()) return Variant::Null();
  return Variant(Text(a) + " " + Text(b) + " " + Text(c));
}

}  // namespace

DocketCitationView::DocketCitationView(std::shared_ptr<rpt::DrawingDevice> picture) { setPicture(std::move(picture)); }

DocketCitationView::~DocketCitationView() = default;

std::unique_ptr<DocketCitationView> DocketCitationView::InWindow(QWidget* parent, QScrollArea*& window) {
  window = new QScrollArea(parent);
  window->setObjectName(QStringLiteral("picWindow"));
  window->horizontalScrollBar()->setObjectName(QStringLiteral("HScroll1"));
  window->verticalScrollBar()->setObjectName(QStringLiteral("VScroll1"));
  window->setBackgroundRole(QPalette::Base);
  auto picture = std::make_shared<rpt::PictureBox>(window);
  picture->widget()->setObjectName(QStringLiteral("picCitation"));
  // Each drawing sizes the picture to its summary; the window scrolls over what it cannot
  // show.
  picture->SetPageSize(kPageWidth, kPictureHeight);
  picture->font.size = static_cast<float>(parent->font().pointSizeF() > 0 ? parent->font().pointSizeF() : 8);
  window->setWidget(picture->widget());
  auto view = std::make_unique<DocketCitationView>(picture);
  view->windowPicture_ = std::move(picture);
  return view;
}

void DocketCitationView::TakeFont(const QFont& font) {
  rpt::DeviceFont taken;
  taken.name = font.family().toStdString();
  if (font.pointSizeF() > 0) taken.size = static_cast<float>(font.pointSizeF());
  for (rpt::DrawingDevice* picture : {picture_.get(), windowPicture_.get()})
    if (picture) picture->font = taken;
  startFont_ = taken;
}

void DocketCitationView::setPicture(std::shared_ptr<rpt::DrawingDevice> picture) {
  picture_ = std::move(picture);
  if (picture_) startFont_ = picture_->font;
}

void DocketCitationView::Prepare() {
  pe_ = std::make_unique<RptEngine>();
  pe_->PrintEvent = [this](rpt::ePrintEvents id, int16_t, float& height) { PrintEvent(id, height); };
  pe_->setOutputDevice(Variant(picture_));
  pe_->PageSetup(kPageWidth, kPageLength, kMargin, 0, kMargin, 0, kPageLength);
}

void DocketCitationView::Draw(ado::Recordset& row) {
  if (!pe_) Prepare();
  row_ = &row;
  pe_->PrintReport(0, 0);
  row_ = nullptr;
}

void DocketCitationView::PrintEvent(int16_t eventId, float& sectionHeight) {
  if (eventId != rpt::peDetail) return;
  // A run without a query raises the detail until its height is negative: the run ends
  // here on every path, an error included (the engine then shows it).
  struct EndRun {
    float& height;
    ~EndRun() { height = -1; }
  } end{sectionHeight};
  DrawSummary();
}

void DocketCitationView::DrawSummary() {
  RptEngine& pe = *pe_;
  rpt::DrawingDevice& picture = *pe.Device();
  picture.Clear();
  picture.font = startFont_;
  const float h = pe.LineHeight();
  auto field = [&](const char* name) { return row_->Fields(name).Value(); };
  auto text = [&](const char* name) { return Text(field(name)); };

  const rpt::PrintElementList block1 = {
      Label(0, 0, "Status:"),
      Value(0.5f, kSameLine, text("StatusDescr")),
      Label(0, h, "Officer:"),
      Value(0.5f, kSameLine, text("Officer")),
      Label(0, 2 * h, "Book:"),
      Value(0.5f, kSameLine, text("Book")),
      Label(1.2f, kSameLine, "Citation:"),
      Value(1.7f, kSameLine, text("Citation")),
      Label(0, 3 * h, "Date:"),
      Value(0.5f, kSameLine, text("CitDate")),
      Label(1.2f, kSameLine, "Time:"),
      Value(1.7f, kSameLine, text("CitTime")),
      Label(0, 4 * h, Term(eVenPlate) + ":"),
      Value(0.5f, kSameLine, text("Tag")),
      Label(0, 5 * h, Term(eVenState) + ":"),
      Value(0.5f, kSameLine, text("State")),
      Label(0, 6 * h, "Location:"),
      Value(0.5f, kSameLine, text("Location")),
      Label(0, 7 * h, "Zone:"),
      Value(0.5f, kSameLine, text("Zone")),
      Label(0, 8 * h, Term(eVenOrdinance) + ":"),
      Value(0.5f, kSameLine, text("OrdinancePrint")),
      Value(0, 9 * h, text("Descr")),
  };
  // The line's remarks come first in the joined row, so they are the ones read by name.
  const std::string remarks = text("Remarks");
  const std::string owner = RptEngine::StackEm({
      Joined(field("OwnerFName"), field("OwnerMName"), field("OwnerLName")),
      field("OwnerAddr1"),
      field("OwnerAddr2"),
      Joined(field("OwnerCity"), field("OwnerState"), field("OwnerPostal")),
  });
  FitPicture(h, block1, remarks, owner);

  float y1 = pe.PrintElements(block1);
  if (!remarks.empty()) {
    y1 = pe.PrintElements({
        Label(0, y1, "Remarks:"),
        Value(0.5f, kSameLine, text("OrdinancePrint")),
        Value(0, y1 + h, remarks, kRemarksWidth),
    });
  }
  pe.PrintElements({Label(0, y1, "Owner:"), Value(0, y1 + h, owner)});
}

void DocketCitationView::FitPicture(float h, const rpt::PrintElementList& block1, const std::string& remarks,
                                    const std::string& owner) {
  auto* box = dynamic_cast<rpt::PictureBox*>(&*pe_->Device());
  if (!box) return;
  // Sized before anything is drawn (a new size clears it): as wide as the widest text and
  // at least 5000 twips high, higher when long remarks or a long owner text need it.
  const rpt::DeviceFont value{.name = pe_->BaseFontName, .size = kValue};
  box->font = value;
  const std::string wrapped = remarks.empty() ? std::string() : pe_->WordWrap(remarks, kRemarksWidth);
  box->font = startFont_;
  float width = 0;
  auto widen = [&](float x, const std::string& text, int16_t size) {
    width = std::max(width, x + rpt::WidestLine(rpt::DeviceFont{.name = pe_->BaseFontName, .size = size}, text));
  };
  for (const rpt::tPrintElement& e : block1) widen(e.x, e.Value.toText(), e.FontSize);
  widen(0, wrapped, kValue);
  widen(0, owner, kValue);
  auto lines = [](const std::string& text) {
    size_t count = 1;
    for (size_t at = text.find(kCrLf); at != std::string::npos; at = text.find(kCrLf, at + 2)) ++count;
    return count;
  };
  const size_t rows = 10 + (remarks.empty() ? 0 : 1 + lines(wrapped)) + 1 + lines(owner);
  const float step = std::max(h, rpt::TextMetrics::LineHeight(value));
  // At the screen's resolution the glyphs run a little wider than the engine's metric
  // measures them: a twentieth more keeps the longest line off the edge.
  box->SetPageSize(kMargin + width * 1.05f + kMargin, std::max(kMargin + rows * step + kMargin, kPictureHeight));
}

}  // namespace tw
