// Finding controls and toolbar buttons, and keeping a window's place between runs.
#include <string>
#include <utility>

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "desktop/shell/ControlLookup.h"
#include "desktop/shell/FormPosition.h"
#include "desktop/shell/core/tests/ShellCoreEnvironment.h"
#include "platform/settings/Settings.h"

namespace tw::test {
namespace {

// Creates a line edit in the form's layout. It sets "Tag" only when a tag is given and "Index"
// only when index is 0 or more, so the default -1 leaves a control with no index, standing for a
// control that is no array element.
QWidget* Add(QWidget& form, const char* name, const char* tag = nullptr, int index = -1) {
  auto* control = new QLineEdit(&form);
  control->setObjectName(QString::fromLatin1(name));
  if (tag) control->setProperty("Tag", QString::fromLatin1(tag));
  if (index >= 0) control->setProperty("Index", index);
  form.layout()->addWidget(control);
  return control;
}

// Tag lookup tells case apart ("Plate" and "plate" find different controls), and line1 also
// carries "Plate", so the first added control with a tag wins. Name lookup ignores case, and index
// -1 takes the first control of that name.
TEST(ControlLookupTest, FindsControlsByTagAndByNameAndIndex) {
  QWidget form;
  new QVBoxLayout(&form);
  QWidget* plate = Add(form, "cPlate", "Plate");
  QWidget* state = Add(form, "cboState", "plate");
  QWidget* line0 = Add(form, "Line1", nullptr, 0);
  QWidget* line1 = Add(form, "Line1", "Plate", 1);
  QWidget* single = Add(form, "nSeq");

  EXPECT_EQ(FindControlByTag(form, "Plate"), plate);
  EXPECT_EQ(FindControlByTag(form, "plate"), state);
  EXPECT_EQ(FindControlByTag(form, "Zone"), nullptr);

  EXPECT_EQ(FindControl(form, "CPLATE", -1), plate);
  // Two controls are named "Line1"; with index -1 the first one added is returned, although the
  // name is written in lower case.
  EXPECT_EQ(FindControl(form, "line1", -1), line0);
  EXPECT_EQ(FindControl(form, "Line1", 1), line1);
  // Neither "Line1" control has Index 2, so nothing matches.
  EXPECT_EQ(FindControl(form, "Line1", 2), nullptr);
  EXPECT_EQ(FindControl(form, "nSeq", -1), single);
  // A control that is no array element has no index to compare: the search ends.
  EXPECT_EQ(FindControl(form, "nSeq", 0), nullptr);
  EXPECT_EQ(FindControl(form, "cZone", -1), nullptr);
}

// Button lookup also looks into a button's drop-down menu. "Save" returns the toolbar's own
// action, not the menu entry with the same tag, and "preview" shows that tags are compared with
// case.
TEST(ControlLookupTest, FindsToolbarButtonsAndTheirMenuEntries) {
  QToolBar toolbar;
  QAction* save = toolbar.addAction("Save");
  save->setProperty("Tag", "Save");
  QAction* print = toolbar.addAction("Print");
  print->setProperty("Tag", "Print");
  QMenu menu;
  QAction* preview = menu.addAction("Preview");
  preview->setProperty("Tag", "Preview");
  QAction* again = menu.addAction("Save again");
  again->setProperty("Tag", "Save");
  // Only the menu attached to the Print button makes Preview reachable from the toolbar.
  print->setMenu(&menu);

  EXPECT_EQ(FindToolbarButton(toolbar, "Save"), save);
  EXPECT_EQ(FindToolbarButton(toolbar, "Preview"), preview);
  EXPECT_EQ(FindToolbarButton(toolbar, "preview"), nullptr);
  EXPECT_EQ(FindToolbarButton(toolbar, "Lookup"), nullptr);
}

class FormPositionTest : public ShellCoreEnvironment {
 protected:
  // "absent" is the fallback value, so a measure that was never written reads as "absent".
  static std::string Stored(const char* key) { return GetSetting("TarnwickDT", "Settings", key, "absent"); }
  // Converts twips to pixels at the widget's horizontal logical DPI, rounding to nearest because
  // 720 is half of 1440. At 96 dpi, 1000 twips gives (96000 + 720) / 1440 = 67.
  static int Pixels(int twips, const QWidget& w) { return (twips * w.logicalDpiX() + 720) / 1440; }
};

TEST_F(FormPositionTest, SavedPlaceAndSizeComeBack) {
  QWidget saved;
  saved.setObjectName("frmOPCitations");
  saved.setGeometry(120, 90, 480, 360);
  SaveFormPosition(saved);
  // Widths are stored as whole twips; at 96 dpi, 480 pixels gives 480 * 1440 / 96 = 7200.
  EXPECT_EQ(Stored("frmOPCitationsWidth"), std::to_string(480 * 1440 / saved.logicalDpiX()));

  QWidget restored;
  restored.setObjectName("frmOPCitations");
  RestoreFormPosition(restored);
  EXPECT_EQ(restored.pos(), saved.pos());
  EXPECT_EQ(restored.size(), saved.size());
}

// A form with nothing stored gets 1000 twips for left and top and 6500 for width and height; at 96
// dpi that is 67 and 433 pixels.
TEST_F(FormPositionTest, DefaultsBadValuesAndToolWindows) {
  QWidget fresh;
  fresh.setObjectName("frmOPPlates");
  RestoreFormPosition(fresh);
  EXPECT_EQ(fresh.pos(), QPoint(Pixels(1000, fresh), Pixels(1000, fresh)));
  EXPECT_EQ(fresh.size(), QSize(Pixels(6500, fresh), Pixels(6500, fresh)));

  // A value that is no number is ignored for that measure's default; the others still apply.
  SaveSetting("TarnwickDT", "Settings", "frmOPPlatesLeft", "wide");
  // Left is not a number, so it falls back to the 1000-twip default, not to the widget's own x of
  // 7. Top has no stored value and takes its default, and Height takes the stored 3000.
  SaveSetting("TarnwickDT", "Settings", "frmOPPlatesHeight", "3000");
  QWidget bad;
  bad.setObjectName("frmOPPlates");
  bad.setGeometry(7, 8, 100, 100);
  RestoreFormPosition(bad);
  EXPECT_EQ(bad.x(), Pixels(1000, bad));
  EXPECT_EQ(bad.y(), Pixels(1000, bad));
  EXPECT_EQ(bad.height(), Pixels(3000, bad));

  // A tool window keeps its own size. The frmMain window below is also a tool window, yet it still
  // gets the default width.
  QWidget tool(nullptr, Qt::Tool);
  tool.setObjectName("frmStatus");
  tool.resize(200, 100);
  RestoreFormPosition(tool);
  EXPECT_EQ(tool.size(), QSize(200, 100));
  QWidget mainWindow(nullptr, Qt::Tool);
  mainWindow.setObjectName("frmMain");
  RestoreFormPosition(mainWindow);
  EXPECT_EQ(mainWindow.width(), Pixels(6500, mainWindow));
}

TEST_F(FormPositionTest, AStoredPlaceOffTheScreenComesInsideItsAvailableArea) {
  // Every expected rectangle is built from the primary screen's available area, so the cases hold
  // at any screen size.
  const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
  const struct {
    const char* name;
    QRect stored;
    QRect expected;
  } cases[] = {
      {"saved on a larger screen", {0, 0, 1920, 1040}, a},
      {"beyond the right and bottom edges", {a.right() - 100, a.bottom() - 50, 400, 300},
       {a.left() + a.width() - 400, a.top() + a.height() - 300, 400, 300}},
      {"above and left of the screen", {a.left() - 500, a.top() - 300, 400, 300}, {a.left(), a.top(), 400, 300}},
      {"wider than the screen", {a.left() + 300, a.top() + 10, a.width() + 200, 200},
       {a.left(), a.top() + 10, a.width(), 200}},
      {"on a second screen that is gone", {a.left() + a.width() + 1920 + 40, a.top() + 30, 300, 200},
       {a.left() + a.width() - 300, a.top() + 30, 300, 200}},
      {"inside stays as stored", {a.left() + 40, a.top() + 30, 300, 200}, {a.left() + 40, a.top() + 30, 300, 200}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QWidget form;
    form.setObjectName("frmOPCitations");
    // Twips as text, exact for any resolution.
    const double twipsPerPixel = 1440.0 / form.logicalDpiX();
    for (const auto& [measure, pixels] : {std::pair{"Left", c.stored.x()}, std::pair{"Top", c.stored.y()},
                                          std::pair{"Width", c.stored.width()}, std::pair{"Height", c.stored.height()}}) {
      // Each key is the form's name followed by the measure, e.g. "frmOPCitationsLeft". The value
      // is written as fractional text through std::to_string.
      SaveSetting("TarnwickDT", "Settings", std::string("frmOPCitations") + measure,
                  std::to_string(pixels * twipsPerPixel));
    }
    RestoreFormPosition(form);
    EXPECT_EQ(QRect(form.pos(), form.size()), c.expected);
  }
}

// A minimised window's geometry is not saved, so both keys still read "absent".
TEST_F(FormPositionTest, AMinimisedWindowWritesNothing) {
  QWidget form;
  form.setObjectName("frmMain");
  form.showMinimized();
  SaveFormPosition(form);
  EXPECT_EQ(Stored("frmMainLeft"), "absent");
  EXPECT_EQ(Stored("frmMainHeight"), "absent");
}

}  // namespace
}  // namespace tw::test
