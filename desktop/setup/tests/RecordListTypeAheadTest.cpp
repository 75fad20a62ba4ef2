// A setup editor's record list typed into as a word while the open record holds typed work: the
// list may go to the row the word names, but "Save changes?" opens only once the word has ended
// (here: at the clerk's Enter that opens the row named), none of the word's keys reaches it, and
// the clerk's own Escape answers it: the database is as it was and the typed work is still open.
// The plate editor's list, whose keys hold the letters a question answers to (N and Y), typed by
// real key events at a clerk's pace (65 ms and 280 ms a key) through the event loop, on whatever
// holds the keyboard at each key's moment (ScriptedUser's AnsweredByKeys).
#include <algorithm>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTreeWidget>

#include "common/Enums.h"
#include "common/MessageBox.h"
#include "desktop/setup/tests/SetupScreenTest.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/frmMain.h"
#include "platform/ado/Connection.h"
#include "testsupport/FocusWalk.h"
#include "testsupport/KeyTyping.h"
#include "testsupport/PacedKeys.h"
#include "testsupport/TableSnapshot.h"
#include "testsupport/WorkingAgency.h"

namespace tw::test {
namespace {

constexpr int32_t kPlates = 16;
constexpr int kTabs = 30;
constexpr int kTries = 3;
constexpr int kQuestionMsecs = 5000;
const int kPaces[] = {65, 280};

QMessageBox* OpenQuestion() { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); }

class RecordListTypeAheadTest : public SetupScreenTest {
 protected:
  void SetUp() override {
    SetupScreenTest::SetUp();
    BuildWorkingAgency(*db());
    // A second plate, whose tag a clerk types into the list as a word.
    Exec("insert into plate (StateID, Tag, Status, OwnerFName, OwnerLName, DeletedRecord) values ((select UniqueID "
         "from config where ConfigID = 602 and ElementID = 1), '8NY100', 0, 'NED', 'YATES', 0)");
    ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
    snapshot_.Keep(*db());
    kept_ = snapshot_.Take(*db());
  }

  std::string Prompts() const {
    std::string all;
    for (const std::string& text : user.texts()) all += text + "\n";
    return all;
  }

  /// Plate 9XYZ999 opened from the list by Enter, `Q` typed into its middle name, and Shift+Tab
  /// back to the list; nothing asked on the way.
  void ReachTypedWork() {
    user.AnswerUnscripted({{}, {}, {}, true});
    ActivateForKeys(main);
    ASSERT_TRUE(ChangeMode(kPlates));
    auto* list = Control<QTreeWidget>(kPlates, "lvPlates");
    const auto found = list->findItems(QStringLiteral("9XYZ999"), Qt::MatchExactly, 0);
    ASSERT_EQ(found.size(), 1);
    list->setFocus();
    list->setCurrentItem(found.front());
    PressKey(QStringLiteral("Enter"));
    ASSERT_EQ(FocusName().toStdString(), "cMName");
    TypeText(QStringLiteral("Q"));
    ASSERT_EQ(Control<QLineEdit>(kPlates, "cMName")->text().toStdString(), "Q");
    for (int i = 0; i < kTabs && FocusName() != QLatin1String("lvPlates"); ++i) PressKey(QStringLiteral("Shift+Tab"));
    ASSERT_EQ(FocusName().toStdString(), "lvPlates");
    ASSERT_EQ(Prompts(), "");
  }

  void PutBack() {
    user.AnswerUnscripted({[](const ScriptedUser::Prompt&) { return vbNo; }, {}, {}, false});
    if (QMessageBox* box = OpenQuestion()) box->reject();
    ActivateForKeys(main);
    ChangeMode(3);
    user.clear();
    snapshot_.PutBack(*db(), TableSnapshot::Changed(kept_, snapshot_.Take(*db())));
  }

  TableSnapshot snapshot_;
  std::map<std::string, TableSnapshot::Table> kept_;
};

TEST_P(RecordListTypeAheadTest, TheQuestionComesOnlyAfterTheWord) {
  const QString word = QStringLiteral("8NY100");
  for (const int pace : kPaces) {
    SCOPED_TRACE(std::to_string(pace) + " ms a key");
    for (int attempt = 1; attempt <= kTries; ++attempt) {
      ASSERT_NO_FATAL_FAILURE(ReachTypedWork());
      auto* list = Control<QTreeWidget>(kPlates, "lvPlates");
      const auto before = snapshot_.Take(*db());
      PacedKeys clerk;
      std::vector<PacedKeys::Step> steps = clerk.Word(word, pace);
      const size_t wordKeys = steps.size();
      bool askedInTheWord = false;
      QString rowAtTheEnd;
      std::vector<std::string> changedAtTheEnd;
      // The word ends by a pause past the keyboard interval; a question may open then.
      steps.push_back({"the word has ended",
                       [](qint64 msecs) {
                         return OpenQuestion() || msecs > QApplication::keyboardInputInterval() + 300;
                       },
                       [&] {
                         askedInTheWord = user.size() > 0 && !OpenQuestion();
                         rowAtTheEnd = list->currentItem() ? list->currentItem()->text(0) : QString();
                         changedAtTheEnd = TableSnapshot::Changed(before, snapshot_.Take(*db()));
                       },
                       kQuestionMsecs});
      // The clerk opens the row named, unless the list has asked already.
      PacedKeys::Step enter = clerk.Key(QStringLiteral("Enter"), pace);
      enter.act = [press = enter.act] {
        if (!OpenQuestion()) press();
      };
      steps.push_back(std::move(enter));
      steps.push_back({"\"Save changes?\" asks", [](qint64) { return OpenQuestion() != nullptr; }, {}, kQuestionMsecs});
      steps.push_back(clerk.Key(QStringLiteral("Escape"), pace));
      steps.push_back({"the question has closed", [](qint64) { return OpenQuestion() == nullptr; }, {}, kQuestionMsecs});
      const std::string failed = clerk.Play(std::move(steps));
      qint64 longest = 0;
      for (size_t i = 1; i < wordKeys && i < clerk.pressed().size(); ++i)
        longest = std::max(longest, clerk.pressed()[i].gap);
      const bool paused = longest >= QApplication::keyboardInputInterval();
      if (paused && attempt < kTries) {
        std::cout << "  typed again: two keys of the word came " << longest << " ms apart\n";
        PutBack();
        continue;
      }
      EXPECT_FALSE(paused) << "the machine held the word's keys apart past the keyboard interval " << kTries << " times";
      QStringList wordTargets;
      for (size_t i = 0; i < wordKeys && i < clerk.pressed().size(); ++i) wordTargets << clerk.pressed()[i].target;
      EXPECT_EQ(failed, "");
      EXPECT_EQ(wordTargets.join(u' ').toStdString(), "lvPlates lvPlates lvPlates lvPlates lvPlates lvPlates")
          << "where the keys of the word went";
      EXPECT_FALSE(askedInTheWord) << "a question opened and closed while the word was typed:\n" << Prompts();
      EXPECT_EQ(clerk.KeysTo(QStringLiteral("question")).toStdString(), "Escape") << "the keys the question took";
      EXPECT_EQ(Prompts(), "Save changes?\n");
      EXPECT_EQ(rowAtTheEnd, word) << "the list's row once the word ended";
      EXPECT_EQ(changedAtTheEnd, std::vector<std::string>());
      EXPECT_EQ(TableSnapshot::Changed(before, snapshot_.Take(*db())), std::vector<std::string>());
      EXPECT_EQ(Control<QLineEdit>(kPlates, "cTag")->text().toStdString(), "9XYZ999") << "the record open";
      EXPECT_EQ(Control<QLineEdit>(kPlates, "cMName")->text().toStdString(), "Q") << "the typed work";
      PutBack();
      break;
    }
  }
}

TARNWICK_SCREEN_BACKENDS(RecordListTypeAheadTest);

}  // namespace
}  // namespace tw::test
