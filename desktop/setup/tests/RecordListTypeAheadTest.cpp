// A setup editor's record list typed into as a word while the open record holds typed work: the
// list goes to the row the word names, but what the list does on that move waits for the clerk's
// end of the word, never a pause: the Open command the move turns on stays as it was while the
// word is typed and after it, and "Save changes?" opens only at the clerk's Enter that opens the
// row named. None of the word's keys reaches it, and the clerk's own Escape answers it: the
// database is as it was and the typed work is still open.
// The plate editor's list, whose keys hold the letters a question answers to (N and Y), typed by
// real key events at a clerk's pace (65, 280 and 700 ms a key) through the event loop, on whatever
// holds the keyboard at each key's moment (ScriptedUser's AnsweredByKeys).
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
constexpr int kQuestionMsecs = 5000;
const int kPaces[] = {65, 280, 700};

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
    ASSERT_NO_FATAL_FAILURE(ReachTypedWork());
    auto* list = Control<QTreeWidget>(kPlates, "lvPlates");
    // Open stands off until the list's move is done, as it does while no row is chosen: the
    // move turns it on once the clerk has ended the word.
    SetMenuState(QStringLiteral("Open"), false);
    const auto before = snapshot_.Take(*db());
    PacedKeys clerk;
    std::vector<PacedKeys::Step> steps = clerk.Word(word, pace);
    const size_t wordKeys = steps.size();
    std::string commandsInTheWord;
    for (size_t i = 1; i < steps.size(); ++i) {
      steps[i].act = [&, press = steps[i].act] {
        if (Commands().find("Open") != std::string::npos) commandsInTheWord = Commands();
        press();
      };
    }
    bool askedAtThePause = false;
    QString rowAtThePause;
    std::string commandsAtThePause;
    std::vector<std::string> changedAtThePause;
    // A clerk's pause past the keyboard interval after the word: it ends nothing.
    steps.push_back({"a pause after the word",
                     [](qint64 msecs) {
                       return OpenQuestion() || msecs > QApplication::keyboardInputInterval() + 300;
                     },
                     [&] {
                       askedAtThePause = user.size() > 0;
                       rowAtThePause = list->currentItem() ? list->currentItem()->text(0) : QString();
                       commandsAtThePause = Commands();
                       changedAtThePause = TableSnapshot::Changed(before, snapshot_.Take(*db()));
                     },
                     kQuestionMsecs});
    // The clerk opens the row named.
    steps.push_back(clerk.Key(QStringLiteral("Enter"), pace));
    std::string commandsAtTheQuestion;
    steps.push_back({"\"Save changes?\" asks", [](qint64) { return OpenQuestion() != nullptr; },
                     [&] { commandsAtTheQuestion = Commands(); }, kQuestionMsecs});
    // The clerk answers once the question has been seen a while.
    steps.push_back(clerk.Key(QStringLiteral("Escape"), 1000));
    steps.push_back({"the question has closed", [](qint64) { return OpenQuestion() == nullptr; }, {}, kQuestionMsecs});
    const std::string failed = clerk.Play(std::move(steps));
    QStringList wordTargets;
    for (size_t i = 0; i < wordKeys && i < clerk.pressed().size(); ++i) wordTargets << clerk.pressed()[i].target;
    EXPECT_EQ(failed, "");
    EXPECT_EQ(wordTargets.join(u' ').toStdString(), "lvPlates lvPlates lvPlates lvPlates lvPlates lvPlates")
        << "where the keys of the word went";
    EXPECT_EQ(commandsInTheWord, "") << "the list's move acted while the word was typed";
    EXPECT_FALSE(askedAtThePause) << "a question opened at the pause:\n" << Prompts();
    EXPECT_EQ(commandsAtThePause.find("Open"), std::string::npos) << "the list's move acted at the pause";
    EXPECT_NE(commandsAtTheQuestion.find("Open"), std::string::npos) << "the list's move never acted";
    EXPECT_EQ(clerk.KeysTo(QStringLiteral("question")).toStdString(), "Escape") << "the keys the question took";
    EXPECT_EQ(Prompts(), "Save changes?\n");
    EXPECT_EQ(rowAtThePause, word) << "the list's row after the word";
    EXPECT_EQ(changedAtThePause, std::vector<std::string>());
    EXPECT_EQ(TableSnapshot::Changed(before, snapshot_.Take(*db())), std::vector<std::string>());
    EXPECT_EQ(Control<QLineEdit>(kPlates, "cTag")->text().toStdString(), "9XYZ999") << "the record open";
    EXPECT_EQ(Control<QLineEdit>(kPlates, "cMName")->text().toStdString(), "Q") << "the typed work";
    PutBack();
  }
}

TARNWICK_SCREEN_BACKENDS(RecordListTypeAheadTest);

}  // namespace
}  // namespace tw::test
