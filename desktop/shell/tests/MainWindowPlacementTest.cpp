// Where the main window opens: at the first start large enough for every menu and toolbar
// button (at least 1024 x 700, within the screen), at later starts where the clerk left it.
#include <string>
#include <utility>

#include <QApplication>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include "desktop/shell/core/tests/ShellCoreEnvironment.h"
#include "desktop/shell/frmMain.h"
#include "platform/settings/Settings.h"

namespace tw::test {
namespace {

using MainWindowPlacementTest = ShellCoreEnvironment;

TEST(MainWindowFirstStartGeometryTest, AtLeast1024By700CentredAndWithinTheScreen) {
  const struct {
    const char* name;
    QSize needed;
    QRect available;
    QRect expected;
  } cases[] = {
      {"a common screen", {600, 300}, {0, 0, 1280, 800}, {128, 50, 1024, 700}},
      {"menus wider than 1024", {1100, 300}, {0, 0, 1280, 800}, {90, 50, 1100, 700}},
      {"a panel at the top", {600, 300}, {0, 30, 1920, 1050}, {448, 205, 1024, 700}},
      {"the second screen", {600, 300}, {1920, 0, 1280, 1024}, {2048, 162, 1024, 700}},
      {"a small screen", {600, 300}, {0, 0, 800, 600}, {0, 0, 800, 600}},
      {"menus wider than the screen", {1500, 300}, {0, 0, 1280, 800}, {0, 50, 1280, 700}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(frmMain::FirstStartGeometry(c.needed, c.available), c.expected);
  }
}

TEST_F(MainWindowPlacementTest, TheFirstStartShowsEveryMenuAndToolbarButton) {
  frmMain main;
  main.show();
  QApplication::processEvents();
  const QRect screen = main.screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(main.frameGeometry()));
  // At least 1024 x 700, or as large as the screen lets it be.
  EXPECT_TRUE(main.width() >= 1024 || main.frameGeometry().width() == screen.width()) << main.width();
  EXPECT_TRUE(main.height() >= 700 || main.frameGeometry().height() == screen.height()) << main.height();

  // Nothing is behind an overflow button.
  QMenuBar* bar = main.menuBar();
  EXPECT_FALSE(bar->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"))->isVisible());
  for (QAction* entry : bar->actions()) {
    SCOPED_TRACE(entry->text().toStdString());
    EXPECT_FALSE(bar->actionGeometry(entry).isEmpty());
    EXPECT_TRUE(bar->rect().contains(bar->actionGeometry(entry)));
  }
  auto* toolbar = main.findChild<QToolBar*>(QStringLiteral("Toolbar1"));
  EXPECT_FALSE(toolbar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))->isVisible());
  for (QAction* button : toolbar->actions()) {
    if (button->isSeparator()) continue;
    SCOPED_TRACE(button->text().toStdString());
    QWidget* shown = toolbar->widgetForAction(button);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->isVisible());
  }
}

TEST_F(MainWindowPlacementTest, ALaterStartComesBackWhereTheClerkLeftIt) {
  QPoint place;
  QSize size;
  {
    frmMain main;
    main.show();
    main.setGeometry(40, 30, 700, 500);
    QApplication::processEvents();
    place = main.pos();
    size = main.size();
    ASSERT_TRUE(main.close());
  }
  frmMain main;
  main.show();
  QApplication::processEvents();
  EXPECT_EQ(main.pos(), place);
  EXPECT_EQ(main.size(), size);
}

TEST_F(MainWindowPlacementTest, APlaceStoredOnALargerScreenIsBroughtInsideThisOne) {
  // Left where a clerk had it on a 1920 x 1080 screen: the lower right quarter and beyond.
  const double twipsPerPixel = 15.0;  // 96 dpi, as the place was written there
  for (const auto& [measure, pixels] : {std::pair{"Left", 1100}, std::pair{"Top", 600}, std::pair{"Width", 1000},
                                        std::pair{"Height", 700}}) {
    SaveSetting("TarnwickDT", "Settings", std::string("frmMain") + measure, std::to_string(pixels * twipsPerPixel));
  }
  frmMain main;
  main.show();
  QApplication::processEvents();
  const QRect screen = main.screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(main.frameGeometry())) << main.frameGeometry().x() << "," << main.frameGeometry().y()
                                                     << " " << main.frameGeometry().width() << "x"
                                                     << main.frameGeometry().height();
  // The status bar is on the screen with it.
  const QRect status(main.statusBar()->mapToGlobal(QPoint(0, 0)), main.statusBar()->size());
  EXPECT_TRUE(screen.contains(status));
}

TEST_F(MainWindowPlacementTest, AStoredMeasureThatIsNoUsableNumberIsIgnoredForItsDefault) {
  // Where the window opens with the four measures stored, one of them as `value`.
  const auto placeWith = [](const char* measure, const std::string& value) {
    for (const auto& [stored, twips] : {std::pair{"Left", "1500"}, std::pair{"Top", "1200"},
                                        std::pair{"Width", "9000"}, std::pair{"Height", "7500"}})
      SaveSetting("TarnwickDT", "Settings", std::string("frmMain") + stored, twips);
    SaveSetting("TarnwickDT", "Settings", std::string("frmMain") + measure, value);
    frmMain main;
    main.show();
    QApplication::processEvents();
    return main.geometry();
  };
  const struct {
    const char* measure;
    const char* value;
  } cases[] = {
      {"Left", "1e15"},   {"Left", "-1e15"}, {"Left", "inf"},        {"Left", "nan"},
      {"Left", "1e400"},  {"Left", "left"},  {"Top", "-inf"},        {"Top", "9e18"},
      {"Width", "1e15"},  {"Width", "0"},    {"Width", "-9000"},     {"Height", "infinity"},
      {"Height", "1e10"}, {"Height", ""},    {"Height", "7500 twips"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.measure) + "=" + c.value);
    const std::string fallback = c.measure == std::string("Left") || c.measure == std::string("Top") ? "1000" : "6500";
    EXPECT_EQ(placeWith(c.measure, c.value), placeWith(c.measure, fallback));
  }

  // With no usable measure at all the window takes its first-start place.
  for (const char* measure : {"Left", "Top", "Width", "Height"})
    SaveSetting("TarnwickDT", "Settings", std::string("frmMain") + measure, "1e15");
  frmMain spoiled;
  DeleteSetting("TarnwickDT", "Settings");
  frmMain first;
  EXPECT_EQ(spoiled.geometry(), first.geometry());
}

}  // namespace
}  // namespace tw::test
