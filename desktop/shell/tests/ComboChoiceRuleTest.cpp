// The rule of a drop-down whose choice acts: the clerk's choice of the entry it shows does
// nothing; another entry asks first, and a refusal puts the drop-down back without a signal.
#include <string>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include "desktop/shell/ComboHelpers.h"
#include "desktop/shell/TypedWord.h"
#include "testsupport/KeyTyping.h"

namespace tw::test {
namespace {

struct Case {
  const char* keys;  // pressed on the drop-down standing on "BRAVO"; "click N" clicks row N of its list
  bool refuse;       // what the question answers
  int asked;         // questions asked
  int chosen;        // choices acted on
  const char* shown; // the entry shown afterwards
};

class ComboChoiceRuleTest : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    auto* layout = new QVBoxLayout(&window_);
    combo_ = new QComboBox(&window_);
    combo_->addItems({QStringLiteral("ALPHA"), QStringLiteral("BRAVO"), QStringLiteral("CHARLIE")});
    combo_->setCurrentIndex(1);
    layout->addWidget(combo_);
    OnComboChoice(*combo_, [this] { ++chosen_; }, [this] {
      ++asked_;
      return !GetParam().refuse;
    });
    window_.show();
    QApplication::setActiveWindow(&window_);
    combo_->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
  }
  void TearDown() override {
    if (QApplication::activePopupWidget()) combo_->hidePopup();
  }
  void Click(int row) {
    combo_->showPopup();
    QAbstractItemView* list = combo_->view();
    ASSERT_TRUE(list->isVisible());
    const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  }

  QWidget window_;
  QComboBox* combo_ = nullptr;
  int asked_ = 0;
  int chosen_ = 0;
};

TEST_P(ComboChoiceRuleTest, TheShownEntryChangesNothingAndAnotherAsksFirst) {
  const Case& c = GetParam();
  const std::string keys = c.keys;
  if (keys.rfind("click ", 0) == 0) {
    Click(std::stoi(keys.substr(6)));
  } else {
    EXPECT_EQ(PressKeys(QString::fromStdString(keys)), QStringList());
  }
  // A letter is a word typed into the drop-down: it chooses once the clerk has ended the word.
  ASSERT_FALSE(TypedWord::Typing(combo_));
  QCoreApplication::processEvents();
  EXPECT_EQ(asked_, c.asked);
  EXPECT_EQ(chosen_, c.chosen);
  EXPECT_EQ(combo_->currentText().toStdString(), c.shown);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(, ComboChoiceRuleTest,
                         ::testing::Values(Case{"F4, Enter", false, 0, 0, "BRAVO"},
                                           Case{"Alt+Down, Down, Up, Enter", false, 0, 0, "BRAVO"},
                                           Case{"F4, Escape", false, 0, 0, "BRAVO"},
                                           Case{"click 1", false, 0, 0, "BRAVO"},
                                           Case{"F4, Down, Enter", false, 1, 1, "CHARLIE"},
                                           Case{"F4, Down, Enter", true, 1, 0, "BRAVO"},
                                           Case{"Down", false, 1, 1, "CHARLIE"},
                                           Case{"Up", true, 1, 0, "BRAVO"},
                                           Case{"A, Enter", false, 1, 1, "ALPHA"},
                                           Case{"click 0", false, 1, 1, "ALPHA"},
                                           Case{"click 2", true, 1, 0, "BRAVO"}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name = std::string(info.param.keys) + (info.param.refuse ? " refused" : "");
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace tw::test
