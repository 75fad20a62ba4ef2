// The citation view of the opened docket line on each backend: what it draws, in order, as
// the report engine's recording device keeps it, and the picture in its scroll window.
#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Enums.h"
#include "common/MessageBox.h"
#include "desktop/docket/DocketCitationView.h"
#include "desktop/docket/frmDKDetail.h"
#include "desktop/docket/tests/DocketScreenTest.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/frmMain.h"
#include "platform/ado/Connection.h"
#include "platform/ado/Recordset.h"
#include "reports/engine/PictureBox.h"
#include "reports/engine/RecordingDevice.h"
#include "reports/engine/RptEngine.h"
#include "reports/engine/TextMetrics.h"

namespace tw::test {
namespace {

using Texts = std::vector<std::string>;

// Fixture for the citation view of mode 23. AddLine builds one docket on its first call, and each
// later call adds one more line to that same docket, so a test's lines share one docket, officer,
// ordinance and base citation.
class DocketCitationViewTest : public DocketScreenTest {
 protected:
  // Mode 23 is the docket's lines. The cast to frmDKDetail is made by Screen, and tests call this
  // only after ChangeMode(23) has opened it.
  frmDKDetail* Lines() const { return Screen<frmDKDetail>(23); }

  // Adds one live row (DeletedRecord 0) to the config list `list` and answers its UniqueID. The
  // state, location and zone columns of the base citation take their values from these ids.
  int32_t Config(int32_t list, int32_t element, const char* text) {
    return Add("config", {{"ConfigID", Variant(list)},
                          {"ElementID", Variant(element)},
                          {"ElementText", Variant(text)},
                          {"DeletedRecord", Variant(0)}},
               "UniqueID");
  }

  /// A docket of one line on a citation with `more` columns over the usual ones; the line's
  /// remarks are `remarks`. Answers the docket's number.
  int32_t AddLine(Values more, const Variant& remarks, int32_t citation = 0) {
    // Runs on the first call only. It creates the ordinance, the officer, the base citation
    // columns and the docket, and later calls reuse all of them.
    if (docket_ == 0) {
      const int32_t ordinance = Add("ordinance",
                                    {{"OrdinanceNo", Variant("10.1")},
                                     {"OrdinancePrint", Variant("10-1(a)")},
                                     {"Descr", Variant("PARKED IN A FIRE LANE")}},
                                    "UniqueID");
      const int32_t officer =
          Add("officer", {{"LName", Variant("DOE")}, {"FName", Variant("JANE")}, {"Badge", Variant("417")}},
              "UniqueID");
      // base_ holds the columns every new citation starts from. The `more` columns are written
      // after them, so a column named in both takes its `more` value, as OwnerMName Null does in
      // the first test.
      base_ = {{"Status", Variant(eTicketTrialRequested)},
               {"Archived", Variant(0)},
               {"Book", Variant(12)},
               {"Citation", Variant(345)},
               {"CitDate", Day(2004, 3, 15)},
               {"CitTime", Variant::Date(TimeSerial(14, 30, 0))},
               {"Tag", Variant("ABC123")},
               {"StateID", Variant(Config(602, 1, "ON"))},
               {"LocationID", Variant(Config(604, 1, "MAIN ST"))},
               {"ZoneID", Variant(Config(605, 1, "Z1"))},
               {"OfficerID", Variant(officer)},
               {"OrdinanceID", Variant(ordinance)},
               {"Remarks", Variant("the citation's own remark")},
               {"OwnerFName", Variant("JOHN")},
               {"OwnerMName", Variant("Q")},
               {"OwnerLName", Variant("PUBLIC")},
               {"OwnerAddr1", Variant("12 ELM ST")},
               {"OwnerAddr2", Variant("")},
               {"OwnerCity", Variant("TORONTO")},
               {"OwnerState", Variant("ON")},
               {"OwnerPostal", Variant("M5V 1A1")}};
      // The docket gets a court date of 4/20/2004 and status "O", and is keyed by DocketNo. Every
      // line added afterwards points at this number.
      docket_ = Add("Docket", {{"CourtDate", Day(2004, 4, 20)}, {"DocketStatus", Variant("O")}}, "DocketNo");
    }
    // A citation of 0 means a new citation built from base_ and `more`. Any other number is stored
    // on the line unchanged, even one the test never added (999999 below).
    if (citation == 0) {
      auto rs = ado::Recordset::Create();
      // The "1 = 0" filter opens an empty, updatable recordset over the citation table only so
      // that AddNew has the table's columns to fill.
      rs->Open("SELECT * FROM citation WHERE 1 = 0", db(), ado::adOpenDynamic, ado::adLockOptimistic);
      rs->AddNew();
      for (const auto& [column, value] : base_) rs->Fields(column).setValue(value);
      for (const auto& [column, value] : more) rs->Fields(column).setValue(value);
      rs->Update();
      // Read after Update, so this is the UniqueID the database gave the new row.
      citation = rs->Fields("UniqueID").Value().toLong();
    }
    Add("DocketDetail", {{"DocketNo", Variant(docket_)},
                         {"DocketLine", Variant(++line_)},
                         {"CitationUnique", Variant(citation)},
                         {"Remarks", remarks}});
    return docket_;
  }

  // The first column of the first row as text, or the empty string when the query finds no row.
  std::string Column(const std::string& sql) {
    auto rs = ado::Recordset::Create();
    rs->Open(sql, db(), ado::adOpenStatic, ado::adLockReadOnly);
    return rs->Eof() ? std::string() : rs->Fields(0).Value().toText();
  }

  /// Opens mode 23 on the docket with the view drawing on a recording device.
  std::shared_ptr<rpt::RecordingDevice> Enter() {
    // EXPECT rather than ASSERT, because this helper returns a value. The recording device then
    // replaces the view's picture, so every later drawing is kept as items.
    EXPECT_TRUE(ChangeMode(23, Variant(docket_)));
    auto recording = std::make_shared<rpt::RecordingDevice>(false);
    Lines()->CitationView().setPicture(recording);
    return recording;
  }

  /// The texts drawn since the picture was last cleared.
  static Texts Drawn(const rpt::RecordingDevice& recording) {
    // Items are walked in order, and each "clear" empties what was gathered. For example, text A,
    // clear, text B gives {B}, which is what the last shown line drew.
    Texts texts;
    for (const auto& item : recording.items) {
      if (item.kind == "clear") texts.clear();
      if (item.kind == "text") texts.push_back(item.text);
    }
    return texts;
  }
  static const rpt::RecordingDevice::Item& Find(const rpt::RecordingDevice& recording, const std::string& text) {
    // The search runs from the end, so the most recent drawing of a text wins; after a second line
    // is shown, positions come from it. A text never drawn throws, failing the test.
    auto at = std::find_if(recording.items.rbegin(), recording.items.rend(),
                           [&](const auto& item) { return item.kind == "text" && item.text == text; });
    if (at == recording.items.rend()) throw std::runtime_error("not drawn: " + text);
    return *at;
  }

  // Column name and value pairs written to every citation AddLine creates, before `more`.
  std::vector<std::pair<const char*, Variant>> base_;
  int32_t docket_ = 0;
  int32_t line_ = 0;
};

// Block 1 as drawn for the usual citation, the status text and the agency's terms as the
// seeded database has them.
Texts Block1(const std::string& status, const std::string& date, const std::string& time) {
  // Pairs each label with its value in drawing order. The description follows "Ordinance:" with no
  // label of its own.
  return {"Status:", status,   "Officer:", "DOE JANE (417)", "Book:",  "12",       "Citation:", "345",
          "Date:",   date,     "Time:",    time,             "Plate:", "ABC123",   "State:",    "ON",
          "Location:", "MAIN ST", "Zone:", "Z1",             "Ordinance:", "10-1(a)", "PARKED IN A FIRE LANE"};
}

TEST_P(DocketCitationViewTest, TheOpenedLinesCitationIsDrawnInOrder) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  AddLine({}, Variant("Owner called; wants a hearing"));
  AddLine({{"OwnerMName", Variant::Null()}, {"CitTime", Variant::Date(0)}}, Variant::Null());
  AddLine({{"OwnerAddr1", Variant("")}}, Variant(""));
  // The status text is read from the seeded config list 801 rather than written out, so the
  // expectation follows the database.
  const std::string status = Column("SELECT ElementText FROM config WHERE ConfigID = 801 AND ElementID = " +
                                    std::to_string(eTicketTrialRequested));
  auto recording = Enter();

  const struct {
    const char* line;
    Texts texts;
  } cases[] = {
      // The line's remarks, not the citation's, under "Remarks:" (which repeats the ordinance).
      {"1", {"Remarks:", "10-1(a)", "Owner called; wants a hearing", "Owner:", "JOHN Q PUBLIC", "12 ELM ST",
             "TORONTO ON M5V 1A1"}},
      // No remarks: no remarks block. No middle name: no name line. A time of 00:00 on day 0.
      {"2", {"Owner:", "12 ELM ST", "TORONTO ON M5V 1A1"}},
      // Empty remarks count as none; empty address lines drop out of the owner text.
      {"3", {"Owner:", "JOHN Q PUBLIC", "TORONTO ON M5V 1A1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    Lines()->ShowDocketLine(QLatin1String(c.line));
    // Only line "2" carries the zero time; the other lines keep the base 2:30 PM.
    Texts expected = Block1(status, "3/15/2004", std::string(c.line) == "2" ? "12:00:00 AM" : "2:30:00 PM");
    expected.insert(expected.end(), c.texts.begin(), c.texts.end());
    // Drawn starts at the last clear, so this equality holds only if showing a line clears the
    // picture before drawing.
    EXPECT_EQ(Drawn(*recording), expected);
  }
}

TEST_P(DocketCitationViewTest, TheLayoutStepsDownOneLineAtATimeAndLongRemarksPushTheOwnerDown) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  AddLine({}, Variant::Null());
  AddLine({}, Variant("The owner says the fire lane markings had been painted over and sends photographs"));
  auto recording = Enter();

  Lines()->ShowDocketLine(QStringLiteral("1"));
  // The row step h is measured between the first two rows rather than assumed. The checks below
  // place other rows as whole multiples of it.
  const float h = Find(*recording, "Officer:").y - Find(*recording, "Status:").y;
  EXPECT_GT(h, 0.05f);
  EXPECT_NEAR(Find(*recording, "Status:").y, 0.15f, 1e-4);  // the top margin
  EXPECT_NEAR(Find(*recording, "Status:").x, 0.15f, 1e-4);
  // The unlabelled description row lies nine steps below "Status:".
  EXPECT_NEAR(Find(*recording, "PARKED IN A FIRE LANE").y, 0.15f + 9 * h, 1e-4);
  // "Citation:" shares Book's row, 1.2 to the right of the left margin.
  EXPECT_NEAR(Find(*recording, "Citation:").x, 0.15f + 1.2f, 1e-4);
  EXPECT_NEAR(Find(*recording, "Citation:").y, Find(*recording, "Book:").y, 1e-4);
  // Without remarks "Owner:" sits right below the description line (an 8-point line).
  const float value = rpt::TextMetrics::LineHeight(rpt::DeviceFont{.name = "Arial", .size = 8});
  EXPECT_NEAR(Find(*recording, "Owner:").y, Find(*recording, "PARKED IN A FIRE LANE").y + value, 1e-3);
  EXPECT_NEAR(Find(*recording, "JOHN Q PUBLIC").y, Find(*recording, "Owner:").y + h, 1e-4);

  Lines()->ShowDocketLine(QStringLiteral("2"));
  // The remarks wrap to 2 inches under "Remarks:", and the owner follows the last line.
  const Texts drawn = Drawn(*recording);
  const auto from = std::find(drawn.begin(), drawn.end(), "Remarks:");
  ASSERT_NE(from, drawn.end());
  const auto owner = std::find(from, drawn.end(), "Owner:");
  // A distance of 5 means "Remarks:", the ordinance and at least three wrapped remark pieces come
  // before "Owner:".
  ASSERT_GE(owner - from, 5) << "the remarks should take more than one line";
  EXPECT_NEAR(Find(*recording, "Owner:").y, Find(*recording, *(owner - 1)).y + value, 1e-3);
  // Starts at from + 2 to skip the label and the ordinance; each wrapped piece must fit 2 inches,
  // with a small tolerance.
  for (auto line = from + 2; line != owner; ++line) EXPECT_LE(Find(*recording, *line).w, 2.0f + 1e-3) << *line;
}

TEST_P(DocketCitationViewTest, ALineWithoutItsCitationDrawsItsLabelsAndNothingForTheMissingValues) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  // The line points to citation 999999, which this test never adds.
  AddLine({}, Variant::Null(), 999999);
  auto recording = Enter();
  Lines()->ShowDocketLine(QStringLiteral("1"));
  EXPECT_EQ(user.size(), 0u);
  Texts texts = Drawn(*recording);
  // Values of the missing citation may be drawn as empty text. Dropping them leaves the labels
  // alone to compare.
  texts.erase(std::remove(texts.begin(), texts.end(), ""), texts.end());
  EXPECT_EQ(texts, (Texts{"Status:", "Officer:", "Book:", "Citation:", "Date:", "Time:", "Plate:", "State:",
                          "Location:", "Zone:", "Ordinance:", "Owner:"}));
}

TEST_P(DocketCitationViewTest, EachLineShownGetsAFreshEngineAndOnlyItsOwnSummary) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  AddLine({{"Tag", Variant("FIRST1")}}, Variant::Null());
  AddLine({{"Tag", Variant("SECOND2")}}, Variant::Null());
  auto recording = Enter();
  DocketCitationView& view = Lines()->CitationView();

  Lines()->ShowDocketLine(QStringLiteral("1"));
  // The pointer is kept only to compare identity; it is not used after the next line is shown.
  const rpt::RptEngine* first = view.engine();
  Lines()->ShowDocketLine(QStringLiteral("2"));
  EXPECT_NE(view.engine(), first);
  const Texts drawn = Drawn(*recording);
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), "SECOND2"), drawn.end());
  EXPECT_EQ(std::find(drawn.begin(), drawn.end(), "FIRST1"), drawn.end());
  EXPECT_EQ(recording->Of("clear").size(), 2u);

  // A line that is not there: a new engine that has drawn nothing, the picture as it was.
  const size_t items = recording->items.size();
  const rpt::RptEngine* second = view.engine();
  Lines()->ShowDocketLine(QStringLiteral("7"));
  EXPECT_NE(view.engine(), second);
  // The engine made for a line that is not there has no device, which is why it cannot draw.
  EXPECT_EQ(view.engine()->Device(), nullptr);
  EXPECT_EQ(recording->items.size(), items);
}

TEST_P(DocketCitationViewTest, AFailingDrawingEndsTheRunWithItsErrorShownOnce) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  auto recording = std::make_shared<rpt::RecordingDevice>(false);
  DocketCitationView view(recording);
  auto row = ado::Recordset::Create();
  // This row has a DocketLine column only, so the drawing meets none of the citation columns it
  // reads.
  row->Open("SELECT 1 AS DocketLine", db(), ado::adOpenStatic, ado::adLockReadOnly);
  // Queues one answer (OK) for the error message the failing drawing shows.
  user.Then({"", vbOK});
  view.Prepare();
  view.Draw(*row);  // returns: the run does not raise the detail again
  EXPECT_EQ(user.size(), 1u);
  // The picture was cleared once, by the single run, before the drawing failed.
  EXPECT_EQ(recording->Of("clear").size(), 1u);
}

TEST_P(DocketCitationViewTest, ThePictureSitsInAScrollWindowAboveThePanelAndScrolls) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  AddLine({}, Variant("Owner called"));
  ASSERT_TRUE(ChangeMode(23, Variant(docket_)));
  auto* window = Lines()->findChild<QScrollArea*>(QStringLiteral("picWindow"));
  ASSERT_NE(window, nullptr);
  // The scroll window stays hidden until a line is shown.
  EXPECT_TRUE(window->isHidden());
  Lines()->ShowDocketLine(QStringLiteral("1"));
  EXPECT_FALSE(window->isHidden());
  auto* picture = std::dynamic_pointer_cast<rpt::PictureBox>(Lines()->CitationView().picture()).get();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(window->widget(), picture->widget());
  // Something was drawn near the top left, where "Status:" stands.
  const QImage& image = picture->image();
  bool inked = false;
  // Scans the top-left quarter of the image for any pixel that is not white.
  for (int y = 0; y < image.height() / 4 && !inked; ++y)
    for (int x = 0; x < image.width() / 4 && !inked; ++x) inked = image.pixel(x, y) != qRgb(255, 255, 255);
  EXPECT_TRUE(inked);

  QWidget* panel = Lines()->findChild<QWidget*>(QStringLiteral("picDetail"));
  // The window's bottom edge lies at or above the panel's top edge.
  EXPECT_LE(window->geometry().bottom(), panel->geometry().top());
  QScrollBar* down = window->findChild<QScrollBar*>(QStringLiteral("VScroll1"));
  ASSERT_NE(down, nullptr);
  ASSERT_NE(window->findChild<QScrollBar*>(QStringLiteral("HScroll1")), nullptr);
  // Shrinking the window to 120 × 80 gives the vertical bar a range; processEvents lets the resize
  // take effect first.
  window->resize(120, 80);
  QCoreApplication::processEvents();
  ASSERT_GT(down->maximum(), 0);
  down->setValue(down->maximum());
  // Scrolling to the end moves the picture widget up by exactly the bar's maximum.
  EXPECT_EQ(picture->widget()->y(), -down->maximum());
}

// The lowest and the rightmost inked pixel of an image (-1 when it is blank).
QPoint InkedCorner(const QImage& image) {
  // Rows are scanned top-down, so y ends at the lowest inked row, while x keeps the widest inked
  // column across all rows. A blank image keeps (-1, -1).
  QPoint corner(-1, -1);
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != qRgb(255, 255, 255)) corner = QPoint(std::max(corner.x(), x), y);
  return corner;
}

TEST_P(DocketCitationViewTest, ThePictureGrowsToHoldLongRemarksAndALongName) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  std::string remarks;
  // Forty sentences give remarks far longer than the usual summary holds.
  for (int i = 1; i <= 40; ++i) remarks += "Remark number " + std::to_string(i) + " of the hearing. ";
  AddLine({}, Variant::Null());
  const int32_t officer = Add("officer",
                              {{"LName", Variant("MONTGOMERY-FITZWILLIAMS-HAWKES")},
                               {"FName", Variant("ALEXANDRA-KATHERINE-ELIZABETH")},
                               {"Badge", Variant("PKG-000004417")}},
                              "UniqueID");
  AddLine({{"OfficerID", Variant(officer)}}, Variant(remarks));
  ASSERT_TRUE(ChangeMode(23, Variant(docket_)));
  auto* picture = std::dynamic_pointer_cast<rpt::PictureBox>(Lines()->CitationView().picture()).get();
  ASSERT_NE(picture, nullptr);
  const double dpi = picture->PixelsPerInch();

  Lines()->ShowDocketLine(QStringLiteral("1"));
  // The usual summary is 5000/1440 inches high; at 96 dpi that is about 333 pixels, within one
  // pixel.
  EXPECT_NEAR(picture->image().height(), 5000.0 / 1440 * dpi, 1);  // the usual summary fits
  QPoint ink = InkedCorner(picture->image());
  // Ink stays more than 4 pixels inside the right and bottom edges, so nothing was cut off.
  EXPECT_LT(ink.x(), picture->image().width() - 4);
  EXPECT_LT(ink.y(), picture->image().height() - 4);

  Lines()->ShowDocketLine(QStringLiteral("2"));
  // The long remarks grow the picture by more than 50 pixels over the usual height.
  EXPECT_GT(picture->image().height(), 5000.0 / 1440 * dpi + 50);
  EXPECT_GT(picture->image().width(), 4 * dpi);
  ink = InkedCorner(picture->image());
  EXPECT_GT(ink.x(), 4 * dpi);  // the officer's long name is drawn whole,
  EXPECT_LT(ink.x(), picture->image().width() - 4);
  EXPECT_LT(ink.y(), picture->image().height() - 4);  // and the owner below the remarks
  // The lowest ink lies within 1.2 inches of the bottom, so the picture grows to its content and
  // no further.
  EXPECT_GT(ink.y(), picture->image().height() - 1.2 * dpi);
}

// Pictures of mode 23 with a line open and its citation drawn, for looking at: written only
// when TARNWICK_SHOTS names a folder (run under a real X server).
TEST_P(DocketCitationViewTest, Pictures) {
  const char* folder = std::getenv("TARNWICK_SHOTS");
  // Also skips backends other than SQLite, though the message names only the folder.
  if (!folder || GetParam() != ado::Backend::SQLite) GTEST_SKIP() << "TARNWICK_SHOTS names no folder";
  const std::filesystem::path shots = folder;
  auto save = [&](QWidget& widget, const char* name) {
    QCoreApplication::processEvents();
    // Each grab is written to the folder as docket-<name>.png.
    widget.grab().save(QString::fromStdString((shots / (std::string("docket-") + name + ".png")).string()));
  };
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  AddLine({}, Variant("Owner called on 3/20; says the fire lane markings had been painted over and will bring "
                      "photographs to the hearing"));
  AddLine({{"OwnerMName", Variant::Null()}, {"CitTime", Variant::Date(0)}}, Variant::Null());
  ASSERT_TRUE(ChangeMode(23, Variant(docket_)));
  main->resize(1024, 700);
  Lines()->ShowDocketLine(QStringLiteral("1"));
  save(*main, "line-open");
  Lines()->ShowDocketLine(QStringLiteral("2"));
  save(*main, "line-two");
  auto* window = Lines()->findChild<QScrollArea*>(QStringLiteral("picWindow"));
  window->verticalScrollBar()->setValue(window->verticalScrollBar()->maximum());
  window->horizontalScrollBar()->setValue(window->horizontalScrollBar()->maximum());
  save(*main, "line-scrolled");
  // A smaller main window, for the picture beside a panel with less room.
  main->resize(800, 560);
  save(*main, "line-small");
}

// Runs every test of the fixture once per backend parameter; GetParam gives the backend.
TARNWICK_SCREEN_BACKENDS(DocketCitationViewTest);

}  // namespace
}  // namespace tw::test
