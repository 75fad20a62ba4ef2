// The status chooser on the seeded status list, driven as a clerk drives it: boxes ticked by
// clicks and the buttons pressed, through the scripted user's dialog step.
#include <functional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include "common/MessageBox.h"
#include "desktop/citations/frmChooseStatuses.h"
#include "desktop/citations/tests/CitationFixture.h"

namespace tw::test {
namespace {

using Statuses = std::vector<std::string>;

// The dialog is driven through the scripted user's "frmChooseStatuses" step, which is passed the
// dialog and returns its result.
class StatusChooserTest : public CitationFixture {
 protected:
  // Seeds the status list up to 21 live statuses (ElementIDs 1 .. 23 less the removed ones).
  void TwentyOneStatuses() {
    // Counts live statuses (ConfigID 801, not deleted) again on each pass and stops at 21. Ids
    // from 21 up that already have any row, deleted or not, are skipped, so removed statuses stay
    // removed.
    for (int id = 21; std::stoi(One("select count(*) from config where ConfigID = 801 and DeletedRecord = 0")) < 21;
         ++id) {
      if (One("select count(*) from config where ConfigID = 801 and ElementID = " + std::to_string(id)) != "0")
        continue;
      Exec("insert into config (ConfigID, ElementID, ElementText, Descr, ElementType, DeletedRecord) values (801, " +
           std::to_string(id) + ", 'S" + std::to_string(id) + "', 'Status " + std::to_string(id) + "', 1, 0)");
    }
  }

  // Matches the "tag" property, which holds the status id, among the chooser's own StatusBoxes.
  static QCheckBox* BoxOf(QDialog& dialog, const char* id) {
    for (QCheckBox* box : static_cast<frmChooseStatuses&>(dialog).StatusBoxes())
      if (box->property("tag").toString() == QLatin1String(id)) return box;
    ADD_FAILURE() << "no box for status " << id;
    return nullptr;
  }
  // Action button 0 is OK and 1 is Cancel. Unlike BoxOf, this returns nullptr without recording a
  // failure.
  static QPushButton* Button(QDialog& dialog, int index) {
    for (QPushButton* button : dialog.findChildren<QPushButton*>(QStringLiteral("btnAction")))
      if (button->property("index").toInt() == index) return button;
    return nullptr;
  }
};

// Boxes fill a grid column by column, five rows each: box i sits at row i%5, column i/5, so the
// 21st box stands alone in column 4. The chkStatus with index 0 is the template and stays hidden;
// Cancel then makes Display return false.
TEST_P(StatusChooserTest, TwentyOneStatusesFillColumnsOfFiveAndTheTemplateBoxNeverShows) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  TwentyOneStatuses();
  frmChooseStatuses chooser;
  user.Then({"frmChooseStatuses", [](QDialog& dialog) {
               auto& self = static_cast<frmChooseStatuses&>(dialog);
               EXPECT_EQ(dialog.windowTitle(), "Choose Statuses to include");
               const auto& boxes = self.StatusBoxes();
               EXPECT_EQ(boxes.size(), 21u);
               auto* grid = static_cast<QGridLayout*>(dialog.findChild<QGroupBox*>("fraStatus")->layout());
               for (size_t i = 0; i < boxes.size(); ++i) {
                 int row, column, rowSpan, columnSpan;
                 grid->getItemPosition(grid->indexOf(boxes[i]), &row, &column, &rowSpan, &columnSpan);
                 EXPECT_EQ(row, static_cast<int>(i) % 5) << i;
                 EXPECT_EQ(column, static_cast<int>(i) / 5) << i;
               }
               EXPECT_EQ(boxes.front()->text(), "Outstanding");
               EXPECT_EQ(boxes.front()->property("tag").toString(), "1");
               for (QCheckBox* box : dialog.findChildren<QCheckBox*>("chkStatus"))
                 if (box->property("index").toInt() == 0) {
                   EXPECT_FALSE(box->isVisible());
                 }
               Button(dialog, 1)->click();
               return QDialog::Rejected;
             }});
  // A list holding one empty entry stands for no status chosen.
  Statuses list{""};
  EXPECT_FALSE(chooser.Display(list));
}

TEST_P(StatusChooserTest, TheChoiceIsWrittenBackOnlyOnAConfirmedTick) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  TwentyOneStatuses();
  using Driver = std::function<int(QDialog&)>;
  // Clicks each listed status's box, presses the given button, and returns dialog.result() so the
  // step reports what the button did.
  auto tickAndPress = [](std::vector<const char*> ticks, int button) -> Driver {
    return [ticks, button](QDialog& dialog) {
      for (const char* id : ticks)
        if (QCheckBox* box = BoxOf(dialog, id)) box->click();
      Button(dialog, button)->click();
      return dialog.result();
    };
  };
  const struct Case {
    const char* name;
    Statuses given;
    Driver driver;
    bool answer;
    Statuses after;
    bool noneSelected;
  } cases[] = {
      {"ticks in any order come back in status order", {""}, tickAndPress({"15", "1", "23"}, 0), true,
       {"1", "15", "23"}, false},
      {"the caller's list opens ticked and an untick counts", {"9", "16"}, tickAndPress({"16"}, 0), true, {"9"}, false},
      {"entries that are no status tick nothing", {"", "99", "x", "4.0"}, tickAndPress({}, 0), true, {"4"}, false},
      {"OK with nothing ticked", {""}, tickAndPress({}, 0), false, {""}, true},
      {"Cancel keeps the caller's list", {"3", "5"}, tickAndPress({"1", "3"}, 1), false, {"3", "5"}, false},
      {"closing the window keeps the caller's list", {"3"},
       [](QDialog& dialog) {
         BoxOf(dialog, "7")->click();
         dialog.reject();
         return dialog.result();
       },
       false, {"3"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frmChooseStatuses chooser;
    user.Then({"frmChooseStatuses", c.driver});
    // The "No Statuses Selected" box is expected only for the nothing-ticked case; remaining() at
    // zero checks that every scripted step was used.
    if (c.noneSelected) user.Then({"No Statuses Selected", vbOK});
    Statuses list = c.given;
    EXPECT_EQ(chooser.Display(list), c.answer);
    EXPECT_EQ(list, c.after);
    if (c.noneSelected) {
      EXPECT_EQ(user.prompts().back().title, "Error");
      EXPECT_EQ(user.prompts().back().buttons, vbOKOnly);
    }
    EXPECT_EQ(user.remaining(), 0u);
  }
}

TEST_P(StatusChooserTest, OkFollowsTheTicks) {
  ASSERT_NO_FATAL_FAILURE(LogIn(eUserUpdates));
  frmChooseStatuses chooser;
  user.Then({"frmChooseStatuses", [](QDialog& dialog) {
               QPushButton* ok = Button(dialog, 0);
               // OK starts enabled even with nothing ticked; after that it follows the ticks, so
               // unticking the last box disables it.
               EXPECT_TRUE(ok->isEnabled());  // before any click, even with nothing ticked
               QCheckBox* box = BoxOf(dialog, "1");
               box->click();
               EXPECT_TRUE(ok->isEnabled());
               box->click();
               EXPECT_FALSE(ok->isEnabled());
               Button(dialog, 1)->click();
               return dialog.result();
             }});
  Statuses list{""};
  EXPECT_FALSE(chooser.Display(list));
}

TARNWICK_SCREEN_BACKENDS(StatusChooserTest);

}  // namespace
}  // namespace tw::test
