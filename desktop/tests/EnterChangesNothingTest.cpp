// A clerk who only presses Enter changes nothing: from the opening focus of every screen the
// menu bar opens, of every process's run dialog, of the transaction wizard and of the database
// dialog, Enter is pressed again and again on whatever holds the focus, each message box
// answered with its default button and each dialog the program opens walked the same way.
// No table may change, no process history row be added and nothing be printed, except where
// Enter is the clerk's own choice: the search, opening a list's row, assigning the desktop
// book, and the wizard's posting from its summary page. After every press the focus is on a
// widget the clerk can see.
// With TARNWICK_ENTER_TRAILS set it prints each row's walk: the widget each Enter went to
// ("3:btnCancel"), the boxes it brought ("[Save changes?]") and the dialogs ("{frmDetail ... }").
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>

#include "common/Enums.h"
#include "common/MessageBox.h"
#include "desktop/payments/frmDetail.h"
#include "desktop/payments/frmOPDetail.h"
#include "desktop/shell/ModeForm.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/frmMain.h"
#include "desktop/tests/EveryScreen.h"
#include "platform/ado/Connection.h"
#include "platform/printing/Printers.h"
#include "testsupport/FocusWalk.h"
#include "testsupport/KeyTyping.h"
#include "testsupport/ScreenTest.h"
#include "testsupport/TableSnapshot.h"
#include "testsupport/TempDir.h"
#include "testsupport/WorkingAgency.h"

namespace tw::test {
namespace {

namespace fs = std::filesystem;

/// Enter presses a row may make at most, dialogs it opens included.
constexpr int kPresses = 40;

/// What a press may change where Enter is the clerk's own choice.
struct Allowance {
  /// Tables it may write.
  std::set<std::string> tables;
  /// Whatever it writes and prints (the wizard's Continue on its summary page).
  bool anything = false;
};

class EnterChangesNothingTest;

/// One starting point: its name, how the clerk gets there (the menu item, or the steps before
/// a dialog opens; a dialog opened here is walked as it opens), and what Enter may do there.
struct StartingPoint {
  std::string name;
  std::function<void(EnterChangesNothingTest&)> open;
  Allowance allowed;
  /// The menu item that opens it (its objectName); empty for the others.
  std::string item;
  /// What the clerk types where the walk starts, before the first Enter.
  std::string typed;
};

class EnterChangesNothingTest : public ScreenTest {
 public:
  EnterChangesNothingTest() {
    AddEveryScreen(screens);
  }

  void SetUp() override {
    ScreenTest::SetUp();
    ::setenv(kPrintToPdfVariable, Printed().c_str(), 1);
    BuildWorkingAgency(*db());
    ASSERT_NO_FATAL_FAILURE(LogIn(eUserAdmin));
    user.AnswerUnscripted({{}, [this](QDialog& dialog) { return Walk(dialog); }});
  }
  void TearDown() override {
    user.FailUnscripted();
    ::unsetenv(kPrintToPdfVariable);
    ScreenTest::TearDown();
  }

  /// Chooses the menu item `name` (its objectName) as a click does.
  void Choose(const char* name) {
    QAction* item = main->findChild<QAction*>(QLatin1String(name));
    ASSERT_NE(item, nullptr) << name;
    ASSERT_TRUE(item->isEnabled()) << name;
    ActivateForKeys(main);
    item->trigger();
    QApplication::processEvents();
  }

  /// Shows citation 1/1000 on Transaction Entry and opens the wizard for a new transaction.
  void OpenWizard() {
    ASSERT_NO_FATAL_FAILURE(Choose("mnuOPDetail"));
    auto* screen = Screen<frmOPDetail>(14);
    ASSERT_NE(screen, nullptr);
    screen->nFindBook->setText(QStringLiteral("1"));
    screen->nFindSeq->setText(QStringLiteral("1000"));
    screen->btnSearch->click();
    ASSERT_EQ(screen->lvCitations->topLevelItemCount(), 1);
    screen->lvCitations->setCurrentItem(screen->lvCitations->topLevelItem(0));
    screen->lvCitations->setFocus();
    PressKey(QStringLiteral("Ctrl+O"));
    ASSERT_NO_FATAL_FAILURE(Settle());
    PressKey(QStringLiteral("Ctrl+N"));
    EXPECT_GT(dialogs_, 0) << "Ctrl+N opened no wizard";
  }

  /// Opens the process screen and presses the button of the process `caption` with a click.
  void RunProcess(const QString& caption) {
    if (Modes().CurrentMode() != 18) {
      ASSERT_NO_FATAL_FAILURE(Choose("mnuOPProcess"));
    }
    for (auto* button : Modes().GetModeForm(18)->findChildren<QPushButton*>(ExecuteButtons()))
      if (button->text() == caption) {
        Settle();
        button->click();
        EXPECT_GT(dialogs_, 0) << "the button opened no run dialog";
        return;
      }
    ADD_FAILURE() << "no process button " << caption.toStdString();
  }

  /// The captions of the process screen's buttons, in their order.
  QStringList ProcessCaptions() {
    QStringList captions;
    if (!ChangeMode(18)) return captions;
    auto buttons = Modes().GetModeForm(18)->findChildren<QPushButton*>(ExecuteButtons());
    std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) {
      return a->objectName().mid(10).toInt() < b->objectName().mid(10).toInt();
    });
    for (auto* button : buttons) captions << button->text();
    ChangeMode(3);
    return captions;
  }

  /// Runs one row: opens its starting point and walks it; the failures name the row.
  void Check(const StartingPoint& point) {
    SCOPED_TRACE(point.name);
    row_ = &point;
    presses_ = 0;
    trail_.clear();
    failures_ = 0;
    last_ = snapshot_.Take(*db());
    printed_ = PrintedCount();
    dialogs_ = 0;
    allowance_ = point.allowed;
    typed_ = QString::fromStdString(point.typed);
    point.open(*this);
    if (!HasFatalFailure() && dialogs_ == 0) Walk(*main);
    // What happened after the last press: a dialog closing, a screen leaving a walk's end.
    Judge(QStringLiteral("after the last press"), allowance_);
    if (failures_ > 0) failedRows_.push_back(point.name);
    if (std::getenv("TARNWICK_ENTER_TRAILS"))
      std::printf("[%s] %s\n", point.name.c_str(), trail_.join(u' ').toUtf8().constData());
    row_ = nullptr;
    Leave();
  }

  std::vector<std::string> failedRows_;

 private:
  static QRegularExpression ExecuteButtons() { return QRegularExpression(QStringLiteral("^btnExecute\\d+$")); }

  fs::path Printed() const { return folder_.path() / "printed"; }
  size_t PrintedCount() const {
    size_t count = 0;
    std::error_code ec;
    for (fs::directory_iterator it(Printed(), ec), end; !ec && it != end; it.increment(ec)) ++count;
    return count;
  }

  static void Settle() {
    QApplication::processEvents();
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
  }

  /// Presses Enter in `window` (the main window, or a dialog the program opened) until it
  /// closes, the row's presses are spent, or the walk comes back to where it was with nothing
  /// new on the way. A dialog answers its result.
  int Walk(QWidget& window) {
    auto* dialog = qobject_cast<QDialog*>(&window);
    if (dialog) {
      ++dialogs_;
      trail_ << QStringLiteral("{") + window.objectName();
    }
    ActivateForKeys(&window);
    // What the clerk did to get here is no part of the walk: it starts from what is stored now.
    if (depth_ == 0) {
      last_ = snapshot_.Take(*db());
      printed_ = PrintedCount();
    }
    ++depth_;
    CheckFocus(window, QStringLiteral("where it opens"));
    if (!typed_.isEmpty()) {
      TypeText(typed_);
      trail_ << QStringLiteral("\"") + typed_ + QStringLiteral("\"");
      typed_.clear();
    }
    // A press as a step of the walk: from where, to where, and what it showed on the way.
    // When a press repeats an earlier step, the walk goes round without anything new.
    using State = std::tuple<QWidget*, QWidget*, int32_t, QString>;
    std::set<State> seen;
    // The idle screen holds nothing a key could act on: a walk of the main window ends there.
    const auto idle = [&] { return &window == main && Modes().CurrentMode() == 3; };
    while (presses_ < kPresses && window.isVisible() && !idle()) {
      if (QApplication::activeWindow() != &window) ActivateForKeys(&window);
      auto* wizard = dynamic_cast<frmDetail*>(&window);
      Allowance allowed = row_->allowed;
      // The wizard posts from its summary: the clerk has seen what Continue will do.
      if (wizard && wizard->mSummaryBalance->isVisible()) allowed.anything = true;
      allowance_ = allowed;
      const QString at = FocusName();
      QWidget* from = QApplication::focusWidget();
      const size_t prompts = user.size();
      const int32_t mode = Modes().CurrentMode();
      ++presses_;
      trail_ << QString::number(presses_) + QStringLiteral(":") + (at.isEmpty() ? QStringLiteral("(none)") : at);
      PressKey(QStringLiteral("Enter"));
      QString shown;
      for (size_t i = prompts; i < user.size(); ++i) {
        const ScriptedUser::Prompt& prompt = user.prompts()[i];
        shown += QString::fromStdString(prompt.text) + u'\n';
        if (prompt.kind != ScriptedUser::Kind::Dialog)
          trail_ << QStringLiteral("[") + QString::fromStdString(prompt.text).left(60) + QStringLiteral("]");
      }
      const bool changed = Judge(QStringLiteral("press %1 (Enter on %2)").arg(presses_).arg(at), allowance_);
      if (Modes().CurrentMode() != mode) trail_ << QStringLiteral("(mode %1)").arg(Modes().CurrentMode());
      if (!window.isVisible() || idle()) break;
      if (QApplication::activeWindow() != &window && !QApplication::activeModalWidget()) ActivateForKeys(&window);
      CheckFocus(window, QStringLiteral("after press %1").arg(presses_));
      const State state{from, QApplication::focusWidget(), Modes().CurrentMode(), shown};
      if (changed || Modes().CurrentMode() != mode) seen.clear();
      else if (seen.count(state)) break;
      seen.insert(state);
    }
    --depth_;
    if (dialog) {
      trail_ << QStringLiteral("}");
      return dialog->isVisible() ? QDialog::Rejected : dialog->result();
    }
    return 0;
  }

  /// Fails when the tables or the print capture changed since the last look and `allowed`
  /// does not let them; answers whether anything changed.
  bool Judge(const QString& when, const Allowance& allowed) {
    const auto now = snapshot_.Take(*db());
    const std::vector<std::string> tables = TableSnapshot::Changed(last_, now);
    const size_t printed = PrintedCount();
    const bool changed = !tables.empty() || printed != printed_;
    std::vector<std::string> refused;
    for (const std::string& table : tables) {
      const std::string name = table.substr(0, table.find(' '));
      if (!allowed.anything && !allowed.tables.count(name)) refused.push_back(table);
    }
    if (!refused.empty() || (printed != printed_ && !allowed.anything)) {
      ++failures_;
      std::string what;
      for (const std::string& table : refused) what += (what.empty() ? "" : ", ") + table;
      if (printed != printed_ && !allowed.anything)
        what += (what.empty() ? "" : ", ") + std::to_string(printed - printed_) + " print(s)";
      ADD_FAILURE() << "[" << row_->name << "] " << when.toStdString() << " changed " << what
                    << "\n  the walk: " << trail_.join(u' ').toStdString();
    }
    last_ = now;
    printed_ = printed;
    return changed;
  }

  /// Fails when the focus is nowhere, or on a widget the clerk cannot see.
  void CheckFocus(QWidget& window, const QString& when) {
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->isVisible()) return;
    ++failures_;
    ADD_FAILURE() << "[" << row_->name << "] " << when.toStdString() << " in " << window.objectName().toStdString()
                  << " the focus is "
                  << (focus ? "on the hidden " + focus->objectName().toStdString() : std::string("nowhere"))
                  << "\n  the walk: " << trail_.join(u' ').toStdString();
  }

  /// Back to the idle screen for the next row, as a clerk leaving without saving: every
  /// question answered No (or Cancel), the login made again when the walk logged out.
  void Leave() {
    Settle();
    user.AnswerUnscripted({[](const ScriptedUser::Prompt& box) {
                             if (box.buttons == vbYesNo || box.buttons == vbYesNoCancel) return int32_t{vbNo};
                             if (box.buttons == vbOKCancel || box.buttons == vbRetryCancel) return int32_t{vbCancel};
                             return DefaultButton(box.style);
                           },
                           {}});
    if (Modes().CurrentMode() == 1) LogIn(eUserAdmin);
    else if (Modes().CurrentMode() != 3) ChangeMode(3);
    EXPECT_EQ(Modes().CurrentMode(), 3) << "the row left a screen that would not be left";
    user.AnswerUnscripted({{}, [this](QDialog& dialog) { return Walk(dialog); }});
  }

  TempDir folder_;
  TableSnapshot snapshot_;
  std::map<std::string, TableSnapshot::Table> last_;
  size_t printed_ = 0;
  const StartingPoint* row_ = nullptr;
  Allowance allowance_;
  int presses_ = 0;
  int dialogs_ = 0;
  int depth_ = 0;  // walks under way: a dialog's inside the walk that opened it
  int failures_ = 0;
  QString typed_;
  QStringList trail_;
};

/// A screen of the menu bar, opened by its item.
StartingPoint Menu(const char* name, const char* item, Allowance allowed = {}) {
  return {name, [item](EnterChangesNothingTest& test) { test.Choose(item); }, std::move(allowed), item, {}};
}

/// Every starting point but the process buttons', which the process screen lists.
std::vector<StartingPoint> StartingPoints() {
  return {
      Menu("Setup > Ordinances", "mnuSUOrdinances"),
      Menu("Setup > Definitions", "mnuConfiguration"),
      Menu("Setup > Officers/Users", "mnuSUOfficer"),
      Menu("Setup > Allocation", "mnuSUAllocation"),
      Menu("Operation > Ticket Books", "mnuOPBooks"),
      Menu("Operation > Lookup Ticket", "mnuOPLookup"),
      Menu("Operation > Lookup eChalk", "mnuOPeChalk"),
      // Enter assigns the book the list shows to the desktop.
      Menu("Operation > Assign Desktop Book", "mnuOpDesktopBook", {{"book"}}),
      Menu("Operation > Enter New Ticket", "mnuOpInput"),
      Menu("Operation > Transaction Entry", "mnuOPDetail"),
      Menu("Operation > Receipts Rapid Entry", "mnuOPRapid"),
      Menu("Operation > Miscellaneous Receipts", "mnuOPMisc"),
      Menu("Operation > Receipts Posting", "mnuOPPosting"),
      Menu("Operation > Plates", "mnuOPPlates"),
      Menu("Operation > Handhelds", "mnuOPHandhelds"),
      Menu("Processing", "mnuOPProcess"),
      Menu("Docket", "mnuDKDocket"),
      {"Citation 1/1000 opened",
       [](EnterChangesNothingTest&) { ChangeMode(13, Variant::Array({Variant(int32_t{1}), Variant(int32_t{1000})})); },
       {},
       {},
       {}},
      {"Docket 1's lines", [](EnterChangesNothingTest&) { ChangeMode(23, Variant(int32_t{1})); }, {}, {}, {}},
      {"Transaction wizard on 1/1000", [](EnterChangesNothingTest& test) { test.OpenWizard(); }, {}, {}, {}},
      // The tender chosen, the walk goes through the pages the tender asks for.
      {"Transaction wizard on 1/1000, Cash typed",
       [](EnterChangesNothingTest& test) { test.OpenWizard(); },
       {},
       {},
       "Cash"},
      Menu("Program > Change Database", "mnuPGChangeDatabase"),
  };
}

TEST_P(EnterChangesNothingTest, RunsOfEnterChangeNothingTheClerkDidNotChoose) {
  std::vector<StartingPoint> points = StartingPoints();

  // Every item of the menu bar that opens a screen has its row.
  std::set<std::string> items;
  for (const char* menu : {"mnuSU", "mnuOP"})
    for (QAction* item : main->findChild<QMenu*>(QLatin1String(menu))->actions())
      if (!item->isSeparator()) items.insert(item->objectName().toStdString());
  items.insert("mnuOPProcess");
  items.insert("mnuDKDocket");
  for (const StartingPoint& point : points) items.erase(point.item);
  EXPECT_TRUE(items.empty()) << "a menu item without a row: " << *items.begin();

  for (const QString& caption : ProcessCaptions())
    points.push_back({"Run dialog of " + caption.trimmed().toStdString(),
                      [caption](EnterChangesNothingTest& test) { test.RunProcess(caption); },
                      {},
                      {},
                      {}});
  EXPECT_GT(points.size(), StartingPoints().size()) << "the process screen lists no process";

  for (const StartingPoint& point : points) Check(point);

  std::string failed;
  for (const std::string& name : failedRows_) failed += "\n  " + name;
  EXPECT_TRUE(failedRows_.empty()) << failedRows_.size() << " of " << points.size() << " rows failed:" << failed;
}

TARNWICK_SCREEN_BACKENDS(EnterChangesNothingTest);

}  // namespace
}  // namespace tw::test
