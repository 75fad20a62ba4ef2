// A clerk who only presses Enter changes nothing. The walk starts from every state where a
// run of Enters could do harm:
// - the opening focus of every screen the menu bar opens, of every process's run dialog, of
//   the transaction wizard and of the database dialog;
// - unsaved work typed on a screen: a payment in the wizard, on Receipts Rapid Entry and on
//   Miscellaneous Receipts, an edited citation, an edited docket header and docket line, a
//   record of each setup editor;
// - each of those after a command of the screen (an Edit menu key, or a button reached by Tab
//   and pressed with Enter) asked its question and the clerk answered Cancel or No;
// - typed work after the keyboard was taken onto a list of the screen, whose arrival asks
//   "Save changes?", answered Cancel, No or Yes: Yes saves once, prints at most once, and
//   nothing asks again.
// The typed work is typed key by key (a drop-down takes it as its keyboard search, started
// afresh), and each box must show what was typed before the walk: a row whose setting up failed
// fails, and never walks empty work. The keyboard goes to a box, a button or a drop-down by Tab
// or Shift+Tab, whichever passes no list of the screen (else by its label's key); a question
// asked on the way fails the row.
// From there Enter is pressed again and again on whatever holds the focus, each message box
// answered with its default button and each dialog the program opens walked the same way.
// After every press no table has changed, nothing was printed, the focus is on a widget the
// clerk can see and the typed work is still on the screen, except where Enter is the clerk's
// own choice: the search, opening a list's row, assigning the desktop book, the wizard's
// posting from its summary page, and the command's own button pressed again after its
// question was cancelled (the keyboard stays where the clerk pressed, and the question the
// press asks again is one the clerk has seen).
// Then each menu (a toolbar button's; the menu bar's, which are alike on every screen, on the
// docket line screen and where a payment or a citation is typed) and each drop-down list is
// opened by its key: Enter acts inside it as Qt has it act (on the entry it shows highlighted),
// never on the screen behind it: it presses no button there, moves no focus there, and changes
// no table but by the entry it chose. A drop-down's Enter re-chooses the entry it shows: it asks
// nothing, and it and ten more Enters after the list closed change nothing and keep the
// typed work. Where work is typed each drop-down is also closed on another entry: a question
// it asks first is answered Cancel, and ten Enters after it change nothing either. What a
// drop-down does is judged from the moment it is about to open.
// Between the cases the tables a case changed are put back as they were.
// With TARNWICK_ENTER_TRAILS set it prints each row's walk: the widget each Enter went to
// ("3:btnCancel"), the boxes it brought ("[Save changes?]") and the dialogs ("{frmDetail ... }").
// TARNWICK_ENTER_ROWS=text runs only the rows whose name holds the text.
// TARNWICK_SLOW_TYPING=1 pauses past Qt's keyboard interval before each typing (KeyTyping).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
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
/// Tab presses that may take the keyboard to a command's button or a box.
constexpr int kTabs = 80;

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
  /// What the clerk types where the walk starts, before the first Enter: unsaved work that
  /// must still be on the screen after every press.
  std::function<void(EnterChangesNothingTest&)> type;
  /// Whether its commands, menus and lists are walked too (not where a command would open
  /// another database).
  bool commands = true;
};

/// A command of a screen: a key of the Edit menu, or a button the clerk reaches by Tab and
/// presses with Enter (or, when Tab never gets there, by its access key).
struct Command {
  std::string name;
  QString keys;    // the Edit menu's key ("Ctrl+S"); empty for a button or a list
  QString button;  // the button's objectName; or the list's that the keyboard is taken onto
  bool list = false;  // the keyboard taken onto the list `button` by Tab, whose focus asks
  /// The answer to the command's question: 0 for Cancel (or No where it offers no Cancel).
  int32_t answer = 0;
};

/// What opens a menu or a drop-down list by its key: a menu of the menu bar or of a toolbar
/// button (`key`), or every drop-down list of the screen (`lists`), closed on the entry it
/// shows or, with `another`, on the entry next to it.
struct Opener {
  std::string name;
  QString key;
  bool lists = false;
  bool another = false;
};

/// What the first walk of a starting point found there, for the rows that start from it.
struct Survey {
  std::vector<Command> commands;
  std::vector<Opener> openers;
};

/// Where a row is: what the prompts are answered with depends on it.
enum class Phase {
  Reach,    // getting to the starting point: defaults, dialogs cancelled
  Way,      // Tab on the way to a box, a button or a list: a question fails the row, Cancelled
  Command,  // the command's question: Cancel or No
  Walk,     // the walk: default buttons, dialogs walked
  Popup,    // Enter inside a menu or list: defaults, dialogs cancelled
  Leave,    // back to the idle screen: No or Cancel
};

/// The text a box shows, as typed work is compared.
QString Shown(const QWidget* box) {
  if (auto* edit = qobject_cast<const QLineEdit*>(box)) return edit->text();
  if (auto* combo = qobject_cast<const QComboBox*>(box)) return combo->currentText();
  if (auto* spin = qobject_cast<const QAbstractSpinBox*>(box)) return spin->text();
  if (auto* plain = qobject_cast<const QPlainTextEdit*>(box)) return plain->toPlainText();
  if (auto* rich = qobject_cast<const QTextEdit*>(box)) return rich->toPlainText();
  return {};
}

/// Whether two texts of a box say the same: amounts as numbers ("25" and "$25.00"; an empty
/// amount box and "0.00" both hold no money), other texts without case and outer blanks.
bool SameWork(const QString& a, const QString& b) {
  auto number = [](QString text, bool* ok) {
    text.remove(QLatin1Char('$')).remove(QLatin1Char(','));
    return text.trimmed().toDouble(ok);
  };
  bool okA = false;
  bool okB = false;
  const double x = number(a, &okA);
  const double y = number(b, &okB);
  if (okA && okB) return x == y;
  if ((okA && x == 0 && b.trimmed().isEmpty()) || (okB && y == 0 && a.trimmed().isEmpty())) return true;
  return a.trimmed().compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

/// Whether `box` shows the `typed` text: a drop-down that takes no typing shows the entry its
/// keyboard search chose, which begins with the letters typed.
bool ShowsTyped(const QWidget* box, const QString& typed) {
  if (auto* combo = qobject_cast<const QComboBox*>(box); combo && !combo->isEditable())
    return combo->currentIndex() >= 0 && combo->currentText().startsWith(typed.trimmed(), Qt::CaseInsensitive);
  return SameWork(Shown(box), typed);
}

/// A list of a screen (a list view or a table; a drop-down's popup list is no part of its
/// window's Tab order).
bool IsList(const QWidget* widget) { return qobject_cast<const QAbstractItemView*>(widget) != nullptr; }

/// A button that is a command: a push or tool button (not a check box, option button or a
/// button that opens a menu).
bool IsCommandButton(const QAbstractButton* button) {
  if (qobject_cast<const QCheckBox*>(button) || qobject_cast<const QRadioButton*>(button)) return false;
  if (auto* tool = qobject_cast<const QToolButton*>(button))
    return !tool->menu() && !(tool->defaultAction() && tool->defaultAction()->menu());
  return true;
}

/// A button's caption with its access key: a toolbar's button shows its action's icon text.
QString Caption(const QAbstractButton* button) {
  if (auto* tool = qobject_cast<const QToolButton*>(button); tool && tool->defaultAction())
    return tool->defaultAction()->iconText();
  return button->text();
}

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
    AnswerByPhase();
    snapshot_.Keep(*db());
    kept_ = snapshot_.Take(*db());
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

  /// Gives the main window the keyboard, as the window system does.
  void Activate() { ActivateForKeys(main); }

  /// Presses one key (as KeyTyping writes it) where the keyboard is; fails when it cannot.
  void Key(const char* key) { EXPECT_TRUE(PressKey(QLatin1String(key))) << key; }

  /// Takes the keyboard to the box `name` of the active window (Reach); fails when it never
  /// gets there.
  void TabTo(const char* name) {
    QWidget* window = QApplication::activeWindow();
    QWidget* screen = window == main ? Modes().GetModeForm(Modes().CurrentMode()) : window;
    QWidget* box = screen ? screen->findChild<QWidget*>(QLatin1String(name)) : nullptr;
    if (!box || !Reach(box))
      Fail("the setting up: Tab never reached " + std::string(name) + " from " + FocusName().toStdString());
  }

  /// Types `text` where the keyboard is, as work that is not saved yet.
  void Type(const QString& text) {
    QWidget* box = QApplication::focusWidget();
    for (QWidget* owner = box ? box->parentWidget() : nullptr; owner && !owner->isWindow();
         owner = owner->parentWidget())
      if (qobject_cast<QComboBox*>(owner) || qobject_cast<QAbstractSpinBox*>(owner)) box = owner;
    TypeText(text);
    if (box) typedBoxes_.push_back({box, text});
  }

  /// Types `text` where the keyboard is to get somewhere (a drop-down's keyboard search chooses
  /// what a list shows): no part of the typed work.
  void Search(const char* text) { TypeText(QLatin1String(text)); }

  /// Opens the drop-down that has the keyboard by F4, moves down its list to the entry that
  /// ends with `entry` and chooses it with Enter; fails the row when it gets nowhere.
  void ArrowTo(const char* entry) {
    auto* combo = qobject_cast<QComboBox*>(QApplication::focusWidget());
    const auto lit = [combo] { return combo->view()->currentIndex().data().toString(); };
    if (combo) PressKey(QStringLiteral("F4"));
    for (int i = 0; combo && i < 60 && !lit().endsWith(QLatin1String(entry)); ++i) PressKey(QStringLiteral("Down"));
    if (!combo || !lit().endsWith(QLatin1String(entry))) {
      Fail("the setting up: the arrows never reached " + std::string(entry));
      return;
    }
    PressKey(QStringLiteral("Enter"));
  }

  /// Runs one row: opens its starting point, brings the command's question or opens the
  /// lists, and walks it; the failures name the row.
  void Check(const StartingPoint& point, const Command* command = nullptr, const Opener* opener = nullptr) {
    rowName_ = point.name + (command ? ", " + command->name : "") + (opener ? ", " + opener->name : "");
    // TARNWICK_ENTER_ROWS=text runs only the rows whose name holds the text (and the first
    // walk of the starting point the text begins with, which finds its commands).
    if (const char* only = std::getenv("TARNWICK_ENTER_ROWS");
        only && rowName_.find(only) == std::string::npos && std::string(only).rfind(rowName_, 0) != 0)
      return;
    const auto started = std::chrono::steady_clock::now();
    SCOPED_TRACE(rowName_);
    row_ = &point;
    command_ = command;
    opener_ = opener;
    survey_ = command || opener || !point.commands ? nullptr : &surveys_[point.name];
    prepared_ = false;
    asked_.clear();
    skipped_ = false;
    commandButton_ = nullptr;
    presses_ = 0;
    trail_.clear();
    failures_ = 0;
    typedBoxes_.clear();
    typed_.clear();
    workDone_ = false;
    dialogs_ = 0;
    allowance_ = point.allowed;
    phase_ = Phase::Reach;
    point.open(*this);
    if (!HasFatalFailure() && dialogs_ == 0) Walk(*main);
    // What happened after the last press: a dialog closing, a screen leaving a walk's end.
    if (!skipped_ && phase_ == Phase::Walk) Judge(QStringLiteral("after the last press"), allowance_);
    if (!skipped_) {
      ++rows_;
      if (failures_ > 0) failedRows_.push_back(rowName_);
    }
    if (std::getenv("TARNWICK_ENTER_TRAILS"))
      std::printf("[%s] %s\n", rowName_.c_str(), trail_.join(u' ').toUtf8().constData());
    row_ = nullptr;
    command_ = nullptr;
    opener_ = nullptr;
    survey_ = nullptr;
    Leave();
    const char* kind = opener ? "openers" : command ? (skipped_ ? "commands asking nothing" : "commands") : "walks";
    seconds_[kind] += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ++counts_[kind];
  }

  /// Runs the rows of part `part` (from 0) of the kParts.
  void RunPart(size_t part);

  std::map<std::string, double> seconds_;
  std::map<std::string, int> counts_;

  /// What the first walk of each starting point found there.
  std::map<std::string, Survey> surveys_;
  std::vector<std::string> failedRows_;
  int rows_ = 0;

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

  /// Fails the row with `what`.
  void Fail(const std::string& what) {
    ++failures_;
    ADD_FAILURE() << "[" << rowName_ << "] " << what << "\n  the walk: " << trail_.join(u' ').toStdString();
  }

  /// The widgets Tab (`forward`) or Shift+Tab passes on its way from the focus to `target`,
  /// as Qt walks the window's focus chain; none when the walk never gets there.
  static std::optional<std::vector<QWidget*>> TabPath(QWidget* target, bool forward) {
    QWidget* const start = QApplication::focusWidget();
    if (!start || start->window() != target->window()) return std::nullopt;
    QWidget* const window = target->window();
    std::vector<QWidget*> path;
    QWidget* at = start;
    for (int i = 0; i < 10000; ++i) {
      at = forward ? at->nextInFocusChain() : at->previousInFocusChain();
      if (!at || at == start) return std::nullopt;
      if (at == target || target->isAncestorOf(at)) return path;
      if (at->window() == window && at->isVisibleTo(window) && at->isEnabled() &&
          (at->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !at->focusProxy())
        path.push_back(at);
    }
    return std::nullopt;
  }

  /// The label whose access key gives `target` the keyboard, if any.
  static QLabel* LabelOf(QWidget* target) {
    for (QLabel* label : target->window()->findChildren<QLabel*>())
      if (label->buddy() == target && label->isVisible() && !AccessLetter(label->text()).isEmpty()) return label;
    return nullptr;
  }

  /// Takes the keyboard to `target` as a clerk does without passing a list of the screen (the
  /// keyboard arriving on a list may ask "Save changes?" and save): by Tab or Shift+Tab,
  /// whichever way passes no list (Shift+Tab first to a list), else by its label's access key. A question asked on the
  /// way fails the row and is cancelled. The press that arrives runs in the phase `arrival`
  /// when one is given (its question is then the row's own). Answers whether it got there.
  bool Reach(QWidget* target, std::optional<Phase> arrival = std::nullopt) {
    // A list is reached backwards first, as a clerk leaves the boxes below it for it.
    const bool backwardsFirst = IsList(target);
    const auto there = [target] {
      QWidget* focus = QApplication::focusWidget();
      return focus && (focus == target || target->isAncestorOf(focus));
    };
    if (there()) return true;
    const Phase before = phase_;
    const QString name = target->objectName();
    // One press on the way: its questions fail the row unless it is the arriving press.
    auto press = [&](const QString& key, bool arriving) {
      phase_ = arriving && arrival ? *arrival : Phase::Way;
      const size_t prompts = user.size();
      PressKey(key);
      if (phase_ == Phase::Way)
        for (size_t i = prompts; i < user.size(); ++i)
          Fail(key.toStdString() + " on the way to " + name.toStdString() + " asked \"" + user.prompts()[i].text +
               "\" (the way passed a list, or the keyboard's arrival asks)");
    };
    std::optional<bool> forward;
    for (const bool direction : {!backwardsFirst, backwardsFirst})
      if (const auto path = TabPath(target, direction); path && std::none_of(path->begin(), path->end(), IsList)) {
        forward = direction;
        break;
      }
    const QString key = forward.value_or(true) ? QStringLiteral("Tab") : QStringLiteral("Shift+Tab");
    for (int i = 0; forward && i < kTabs && !there(); ++i) {
      const auto rest = TabPath(target, *forward);
      // Tab went another way than the focus chain says: it passes nothing it would not.
      if (!rest || std::any_of(rest->begin(), rest->end(), IsList)) break;
      press(key, rest->empty());
    }
    if (!there())
      if (QLabel* label = LabelOf(target)) press(QStringLiteral("Alt+") + AccessLetter(label->text()), true);
    phase_ = before;
    return there();
  }

  /// The prompts' answers, by the phase of the row.
  void AnswerByPhase() {
    ScriptedUser::Unscripted how;
    how.box = [this](const ScriptedUser::Prompt& box) -> int32_t {
      const int32_t buttons = box.buttons;
      const bool cancel = buttons == vbYesNoCancel || buttons == vbOKCancel || buttons == vbRetryCancel;
      const bool no = buttons == vbYesNo || buttons == vbYesNoCancel;
      // On the way to a box: cancelled, and the row fails (Reach).
      if (phase_ == Phase::Way) return cancel ? vbCancel : no ? vbNo : DefaultButton(box.style);
      // The command's own answer, where the row names one.
      if (phase_ == Phase::Command && command_ && command_->answer != 0 &&
          (command_->answer != vbYes || buttons == vbYesNo || buttons == vbYesNoCancel)) {
        if (asked_.empty()) asked_ = (command_->answer == vbYes ? "Yes to \"" : "No to \"") + box.text.substr(0, 60) + "\"";
        return command_->answer;
      }
      if (phase_ == Phase::Command && (cancel || no)) {
        if (asked_.empty()) asked_ = (cancel ? "Cancel to \"" : "No to \"") + box.text.substr(0, 60) + "\"";
        return cancel ? vbCancel : vbNo;
      }
      if (phase_ == Phase::Popup && opener_ && opener_->another && (cancel || no)) return cancel ? vbCancel : vbNo;
      if (phase_ == Phase::Leave && no) return vbNo;
      if (phase_ == Phase::Leave && cancel) return vbCancel;
      return DefaultButton(box.style);
    };
    how.dialog = [this](QDialog& dialog) -> int {
      // A dialog the starting point opens is where the walk starts.
      if (phase_ == Phase::Walk || (phase_ == Phase::Reach && row_ && !prepared_)) return Walk(dialog);
      // A dialog a command opens is no question: the command goes on in it.
      return QDialog::Rejected;
    };
    how.cancel = [this](const ScriptedUser::Prompt& prompt) {
      if (phase_ != Phase::Command) return false;
      if (asked_.empty()) asked_ = "Cancel to \"" + prompt.text.substr(0, 60) + "\"";
      return true;
    };
    user.AnswerUnscripted(std::move(how));
  }

  /// What the clerk does where the walk starts: the typed work, then the command or the
  /// lists. Answers false when the row has nothing to walk (the command asked nothing).
  bool Prepare(QWidget& window) {
    prepared_ = true;
    bool typed = true;
    if (row_->type) {
      row_->type(*this);
      // The walk is of the typed work: a box that does not show what was typed (a list that
      // chose no entry, a key that went elsewhere) is a setting up that failed.
      for (const auto& [box, text] : typedBoxes_) {
        if (!ShowsTyped(box, text)) {
          typed = false;
          Fail("the setting up: " + box->objectName().toStdString() + " shows \"" + Shown(box).toStdString() +
               "\", not the typed \"" + text.toStdString() + "\"");
        }
        typed_.push_back({box, Shown(box)});
      }
      trail_ << (typed ? QStringLiteral("(typed)") : QStringLiteral("(typing failed)"));
    }
    if (survey_) TakeStock(window);
    if (!typed || failures_ > 0) return false;
    if (opener_) {
      phase_ = Phase::Popup;
      Baseline();
      if (opener_->lists) OpenLists(window);
      else OpenMenu(window);
      return false;
    }
    if (command_) {
      if (!PressCommand(window)) return false;
      trail_ << QStringLiteral("(%1: %2)").arg(QString::fromStdString(command_->name), QString::fromStdString(asked_));
      rowName_ += " answered " + asked_;
    }
    phase_ = Phase::Walk;
    // A command the clerk cancelled leaves the typed work as it was.
    if (command_ && asked_.rfind("Cancel", 0) == 0) CheckTyped(QStringLiteral("the cancelled command"));
    // Work a No has let go of is no longer the clerk's.
    if (command_ && asked_.rfind("No", 0) == 0 && command_->list) typed_.clear();
    std::erase_if(typed_, [](const auto& work) { return !work.first || !SameWork(Shown(work.first), work.second); });
    return true;
  }

  /// The window's commands and openers, for the rows that start here.
  void TakeStock(QWidget& window) {
    QWidget* screen = &window == main ? Modes().GetModeForm(Modes().CurrentMode()) : &window;
    if (!screen) return;
    if (&window == main) {
      // Go To and the menu bar's menus are the main window's, alike on every screen: Go To is
      // walked where work is typed and on the docket's screens, whose keys are busiest; the
      // menus on the docket line screen and where a payment or a citation is typed.
      const bool busy = row_->type || row_->name.rfind("Docket", 0) == 0;
      const bool menus = row_->name == "Docket 1's lines" || row_->name.rfind("Receipts", 0) == 0 ||
                         row_->name.rfind("Miscellaneous", 0) == 0 || row_->name.rfind("Citation 1/1000,", 0) == 0;
      for (QAction* item : main->findChild<QMenu*>(QStringLiteral("mnuEdit"))->actions())
        if (item->isEnabled() && !item->shortcut().isEmpty() && (busy || item->objectName() != "mnuEGoto"))
          survey_->commands.push_back({item->shortcut().toString().toStdString(), item->shortcut().toString(), {}});
      for (QAction* menu : main->menuBar()->actions())
        if (menus && menu->menu() && menu->isVisible() && menu->isEnabled() && !AccessLetter(menu->text()).isEmpty())
          survey_->openers.push_back({"Alt+" + AccessLetter(menu->text()).toStdString() + " (" +
                                          QString(menu->text()).remove(QLatin1Char('&')).toStdString() + " menu)",
                                      QStringLiteral("Alt+") + AccessLetter(menu->text())});
    }
    std::set<QString> names;
    bool lists = false;
    for (QAbstractButton* button : screen->findChildren<QAbstractButton*>()) {
      if (!button->isVisible() || !button->isEnabled() || button->objectName().isEmpty()) continue;
      // The process buttons' run dialogs are starting points of their own.
      if (ExecuteButtons().match(button->objectName()).hasMatch()) continue;
      if (IsCommandButton(button)) {
        if (names.insert(button->objectName()).second)
          survey_->commands.push_back({button->objectName().toStdString(), {}, button->objectName()});
      } else if (auto* tool = qobject_cast<QToolButton*>(button); tool && !AccessLetter(Caption(tool)).isEmpty()) {
        survey_->openers.push_back({"Alt+" + AccessLetter(Caption(tool)).toStdString() + " (" +
                                        tool->objectName().toStdString() + " menu)",
                                    QStringLiteral("Alt+") + AccessLetter(Caption(tool))});
      }
    }
    // Where work is typed, the keyboard taken onto each list of the screen by Tab: the list's
    // question answered Cancel, No and Yes (Yes saves once, prints at most once, and nothing
    // asks again).
    if (row_->type)
      for (QAbstractItemView* list : screen->findChildren<QAbstractItemView*>())
        if (list->isVisible() && list->isEnabled() && !list->objectName().isEmpty())
          for (const int32_t answer : {int32_t{0}, int32_t{vbNo}, int32_t{vbYes}})
            survey_->commands.push_back({"the keyboard onto " + list->objectName().toStdString(), {},
                                         list->objectName(), true, answer});
    for (QComboBox* list : screen->findChildren<QComboBox*>())
      lists = lists || (list->isVisible() && list->isEnabled() && list->count() > 0);
    if (lists) survey_->openers.push_back({"each drop-down list opened by F4", {}, true});
    // Where work is typed, each drop-down closed on another entry too: what that entry brings
    // is the clerk's choice, and where it would put the typed work away it asks first, answered
    // Cancel.
    if (lists && row_->type) survey_->openers.push_back({"each drop-down list, another entry chosen", {}, true, true});
  }

  /// Presses the row's command, answering its question with Cancel or No; answers whether it
  /// asked one (a row only when it did).
  bool PressCommand(QWidget& window) {
    if (!command_->keys.isEmpty()) {
      QAction* item = nullptr;
      for (QAction* candidate : main->findChild<QMenu*>(QStringLiteral("mnuEdit"))->actions())
        if (candidate->shortcut().toString() == command_->keys) item = candidate;
      if (!item || !item->isEnabled()) return Skip();
      phase_ = Phase::Command;
      PressKey(command_->keys);
    } else if (command_->list) {
      QWidget* screen = &window == main ? Modes().GetModeForm(Modes().CurrentMode()) : &window;
      auto* list = screen ? screen->findChild<QAbstractItemView*>(command_->button) : nullptr;
      if (!list || !list->isVisible() || !list->isEnabled()) return Skip();
      const size_t prompts = user.size();
      if (command_->answer == vbYes) Baseline();
      Reach(list, Phase::Command);
      if (command_->answer == vbYes && !asked_.empty()) {
        // Yes saves the typed work once: one posting, at most one print, and no second
        // question or message about it.
        const size_t printed = printed_;
        Allowance saving;
        saving.anything = true;
        if (Judge(QStringLiteral("the Yes"), saving)) workDone_ = true;
        if (printed_ > printed + 1) Fail("the Yes printed " + std::to_string(printed_ - printed) + " times");
        // What the save itself asks or tells (a docket it leaves, a printer it missed) is its
        // own; the question again, an error box or "Nothing was posted" is a second run.
        const std::string question = prompts < user.size() ? user.prompts()[prompts].text : std::string();
        for (size_t i = prompts + 1; i < user.size(); ++i) {
          const ScriptedUser::Prompt& prompt = user.prompts()[i];
          if (prompt.kind == ScriptedUser::Kind::MessageBox &&
              (prompt.text == question || prompt.icon == vbCritical ||
               prompt.text.find("Nothing was posted") != std::string::npos))
            Fail("after the Yes the program told: \"" + prompt.text + "\"");
        }
      }
    } else {
      QWidget* screen = &window == main ? Modes().GetModeForm(Modes().CurrentMode()) : &window;
      auto* button = screen ? screen->findChild<QAbstractButton*>(command_->button) : nullptr;
      if (!button || !button->isVisible() || !button->isEnabled()) return Skip();
      commandButton_ = button;
      Reach(button);
      phase_ = Phase::Command;
      if (QApplication::focusWidget() == button) {
        PressKey(QStringLiteral("Enter"));
      } else if (const QString letter = AccessLetter(Caption(button)); !letter.isEmpty()) {
        PressKey(QStringLiteral("Alt+") + letter);
      } else {
        phase_ = Phase::Reach;
        return Skip();
      }
    }
    phase_ = Phase::Reach;
    if (asked_.empty()) return Skip();
    // A window system gives the window back the keyboard when the box closes.
    ActivateForKeys(&window);
    return true;
  }

  bool Skip() {
    skipped_ = true;
    return false;
  }

  /// Opens the row's menu by its key and presses Enter in it while it is open.
  void OpenMenu(QWidget& window) {
    bool opened = false;
    ActivateForKeys(main);
    // A toolbar button's menu runs a loop of its own until it closes: the presses go from
    // inside it.
    QTimer::singleShot(0, qApp, [this, &opened, &window] {
      if (!QApplication::activePopupWidget()) return;
      opened = true;
      EntersInPopup(window, nullptr);
    });
    PressKey(opener_->key);
    QApplication::processEvents();
    EXPECT_TRUE(opened) << "[" << rowName_ << "] " << opener_->key.toStdString() << " opens no menu";
    ActivateForKeys(main);
  }

  /// Opens each drop-down list of the screen by F4 (or Alt+Down) and presses Enter in it.
  void OpenLists(QWidget& window) {
    QWidget* screen = &window == main ? Modes().GetModeForm(Modes().CurrentMode()) : &window;
    if (!screen) return;
    QStringList names;
    for (QComboBox* list : screen->findChildren<QComboBox*>())
      if (list->isVisible() && list->isEnabled() && list->count() > 0 && !list->objectName().isEmpty()) names << list->objectName();
    for (const QString& name : names) {
      auto* list = screen->findChild<QComboBox*>(name);
      if (!list || !list->isVisible() || !list->isEnabled()) continue;
      ActivateForKeys(&window);
      trail_ << QStringLiteral("to ") + name;
      // A drop-down Tab cannot reach without passing a list, nor a label's key, is still the
      // clerk's by a key of the screen's own (as a record's first box is).
      if (!Reach(list)) {
        trail_ << QStringLiteral("(focus given)");
        list->setFocus(Qt::ShortcutFocusReason);
      }
      // The way there changes nothing; what the list does is judged from here.
      Judge(QStringLiteral("the way to ") + name, {});
      CheckTyped(QStringLiteral("the way to ") + name);
      trail_ << QStringLiteral("F4 on ") + name;
      PressKey(QStringLiteral("F4"));
      if (!QApplication::activePopupWidget()) PressKey(QStringLiteral("Alt+Down"));
      if (!QApplication::activePopupWidget()) {
        ++failures_;
        ADD_FAILURE() << "[" << rowName_ << "] F4 and Alt+Down open no list on " << name.toStdString();
        continue;
      }
      EntersInPopup(window, list);
      if (Modes().CurrentMode() == 3) break;
      EntersAfterList(window, name);
      if (Modes().CurrentMode() == 3) break;
    }
  }

  /// After a drop-down closed, Enter goes on as before it opened: ten more presses change
  /// nothing and keep the typed work (a run of them from a drop-down beside typed work goes
  /// into the work, never on to a list whose row would ask to save it).
  void EntersAfterList(QWidget& window, const QString& name) {
    for (int i = 0; i < 10 && window.isVisible() && !QApplication::activePopupWidget(); ++i) {
      if (QApplication::activeWindow() != &window && !QApplication::activeModalWidget()) ActivateForKeys(&window);
      ++presses_;
      trail_ << QString::number(presses_) + QStringLiteral(":") + FocusName();
      const size_t prompts = user.size();
      const Allowance allowed = AllowedAt(window);
      PressKey(QStringLiteral("Enter"));
      for (size_t p = prompts; p < user.size(); ++p)
        trail_ << QStringLiteral("[") + QString::fromStdString(user.prompts()[p].text).left(60) + QStringLiteral("]");
      const QString when = QStringLiteral("Enter %1 after the list %2 closed").arg(i + 1).arg(name);
      if (Judge(when, allowed) && allowed.anything) workDone_ = true;
      CheckTyped(when);
      if (Modes().CurrentMode() == 3) break;
    }
    Settle();
  }

  /// Presses Enter while a menu or list is open (three times at most) and judges each press:
  /// it acts inside the popup as Qt has it act, never on the screen behind it.
  void EntersInPopup(QWidget& window, QComboBox* list) {
    // Every button of the program's windows tells when it is pressed, every menu when it
    // chose an entry.
    QStringList pressed;
    bool chose = false;
    std::vector<QMetaObject::Connection> heard;
    for (QAbstractButton* button : main->findChildren<QAbstractButton*>())
      heard.push_back(QObject::connect(button, &QAbstractButton::clicked, [&pressed, button] {
        pressed << button->objectName();
      }));
    for (QMenu* menu : main->findChildren<QMenu*>())
      heard.push_back(QObject::connect(menu, &QMenu::triggered, [&chose] { chose = true; }));
    // A submenu the Enter opened is as far as the row goes.
    QWidget* const popup = QApplication::activePopupWidget();
    // Another entry: the one below the entry shown, or above it from the last.
    const bool another = list && opener_ && opener_->another;
    if (another && popup) {
      const int row = list->view()->currentIndex().row();
      PressKey(row + 1 < list->count() ? QStringLiteral("Down") : QStringLiteral("Up"));
    }
    for (int i = 0; i < 3 && popup && QApplication::activePopupWidget() == popup; ++i) {
      auto* menu = qobject_cast<QMenu*>(popup);
      QAction* lit = menu ? menu->activeAction() : nullptr;
      const int highlighted = list ? list->view()->currentIndex().row() : -1;
      const int shownBefore = list ? list->currentIndex() : -1;
      QWidget* held = window.focusWidget();
      const QString at = held ? held->objectName() : QString();
      pressed.clear();
      chose = false;
      const size_t prompts = user.size();
      ++presses_;
      trail_ << QString::number(presses_) + QStringLiteral(":") +
                    (menu ? QStringLiteral("menu ") + (lit ? lit->text() : QStringLiteral("(none lit)"))
                          : QStringLiteral("list row %1").arg(highlighted));
      PressKey(QStringLiteral("Enter"));
      const QString when = QStringLiteral("Enter %1 in the open %2").arg(i + 1).arg(menu ? "menu" : "list");
      auto fail = [&](const std::string& what) {
        ++failures_;
        ADD_FAILURE() << "[" << rowName_ << "] " << when.toStdString() << " " << what
                      << "\n  the walk: " << trail_.join(u' ').toStdString();
      };
      if (!pressed.isEmpty()) fail("pressed the screen's " + pressed.join(QStringLiteral(", ")).toStdString());
      const bool open = QApplication::activePopupWidget() == popup;
      if (open && window.focusWidget() != held)
        fail("moved the keyboard behind it from " + at.toStdString() + " to " +
             (window.focusWidget() ? window.focusWidget()->objectName().toStdString() : std::string("nowhere")));
      if (menu && lit && !lit->menu() && (open || !chose))
        fail("did not choose the entry it showed highlighted, " + lit->text().toStdString());
      if (menu && !lit && open && !menu->activeAction()) fail("highlighted no entry");
      // With no row highlighted (a typed text no entry holds) Qt leaves the list open.
      if (list && open && highlighted >= 0) fail("left the list open");
      // Another entry whose question was cancelled puts the drop-down back on the entry shown.
      const bool putBack = another && user.size() > prompts && list->currentIndex() == shownBefore;
      if (list && !open && list->currentIndex() != highlighted && !putBack)
        fail("chose row " + std::to_string(list->currentIndex()) + ", not the highlighted row " +
             std::to_string(highlighted));
      // Enter in a drop-down chooses the entry it shows: nothing to ask about. Another entry
      // may ask first, where it would put the typed work away.
      if (list && !another)
        for (size_t p = prompts; p < user.size(); ++p) fail("asked \"" + user.prompts()[p].text + "\"");
      Allowance allowed;
      allowed.anything = chose;  // what the chosen entry does is the clerk's choice
      Judge(when, allowed);
      // The entry it showed, chosen again, keeps the typed work; another entry (where it showed
      // none) is the clerk's choice, and what it fills in is the work from then on.
      if (list && list->currentIndex() == shownBefore) CheckTyped(when);
      else if (list)
        for (auto& [box, text] : typed_)
          if (box) text = Shown(box);
      if (chose) break;
    }
    for (auto& connection : heard) QObject::disconnect(connection);
    for (int i = 0; i < 4 && QApplication::activePopupWidget(); ++i) PressKey(QStringLiteral("Escape"));
    Settle();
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
    ++depth_;
    const bool walk = prepared_ || Prepare(window);
    if (walk && depth_ == 1) Baseline();
    if (walk) CheckFocus(window, QStringLiteral("where it starts"));
    // A press as a step of the walk: from where, to where, and what it showed on the way.
    // When a press repeats an earlier step, the walk goes round without anything new.
    using State = std::tuple<QWidget*, QWidget*, int32_t, QString>;
    std::set<State> seen;
    // The idle screen holds nothing a key could act on: a walk of the main window ends there.
    const auto idle = [&] { return &window == main && Modes().CurrentMode() == 3; };
    while (walk && presses_ < kPresses && window.isVisible() && !idle()) {
      if (QApplication::activeWindow() != &window) ActivateForKeys(&window);
      Allowance allowed = AllowedAt(window);
      // The command's own button again: the clerk asks the same question a second time.
      if (depth_ == 1 && commandButton_ && QApplication::focusWidget() == commandButton_) allowed.anything = true;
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
      const QString when = QStringLiteral("press %1 (Enter on %2)").arg(presses_).arg(at);
      const bool changed = Judge(when, allowance_);
      if (changed && allowance_.anything) workDone_ = true;
      if (Modes().CurrentMode() != mode) trail_ << QStringLiteral("(mode %1)").arg(Modes().CurrentMode());
      CheckTyped(when);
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

  /// What a press of Enter in `window` may do where the keyboard is now: the row's allowance,
  /// or anything where the wizard posts from its summary (the clerk has seen what Continue
  /// will do).
  Allowance AllowedAt(QWidget& window) const {
    Allowance allowed = row_->allowed;
    if (auto* wizard = dynamic_cast<frmDetail*>(&window); wizard && wizard->mSummaryBalance->isVisible())
      allowed.anything = true;
    return allowed;
  }

  /// What the clerk did to get here is no part of the walk: it starts from what is stored now.
  void Baseline() {
    last_ = snapshot_.Take(*db());
    printed_ = PrintedCount();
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
      ADD_FAILURE() << "[" << rowName_ << "] " << when.toStdString() << " changed " << what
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
    ADD_FAILURE() << "[" << rowName_ << "] " << when.toStdString() << " in " << window.objectName().toStdString()
                  << " the focus is "
                  << (focus ? "on the hidden " + focus->objectName().toStdString() : std::string("nowhere"))
                  << "\n  the walk: " << trail_.join(u' ').toStdString();
  }

  /// Fails when work the clerk typed is no longer on the screen: its box gone, its window
  /// closed, its screen left, or its text changed. Once only, at the first loss.
  void CheckTyped(const QString& when) {
    if (workDone_ || typed_.empty()) return;
    for (const auto& [box, text] : typed_) {
      std::string lost;
      if (!box) lost = "its box is gone";
      else if (!box->window()->isVisible()) lost = "the window of " + box->objectName().toStdString() + " closed";
      else if (box->window() == main && !Modes().GetModeForm(Modes().CurrentMode())->isAncestorOf(box))
        lost = "the screen of " + box->objectName().toStdString() + " was left";
      else if (!SameWork(Shown(box), text))
        lost = box->objectName().toStdString() + " shows \"" + Shown(box).toStdString() + "\"";
      if (lost.empty()) continue;
      ++failures_;
      ADD_FAILURE() << "[" << rowName_ << "] " << when.toStdString() << " lost the typed \"" << text.toStdString()
                    << "\": " << lost << "\n  the walk: " << trail_.join(u' ').toStdString();
      typed_.clear();
      return;
    }
  }

  /// Back to the idle screen for the next row, as a clerk leaving without saving: every
  /// question answered No (or Cancel), the login made again when the walk logged out. Then
  /// the tables the row changed are put back.
  void Leave() {
    Settle();
    phase_ = Phase::Leave;
    if (Modes().CurrentMode() == 1) LogIn(eUserAdmin);
    else if (Modes().CurrentMode() != 3) ChangeMode(3);
    EXPECT_EQ(Modes().CurrentMode(), 3) << "the row left a screen that would not be left";
    phase_ = Phase::Reach;
    const std::vector<std::string> changed = TableSnapshot::Changed(kept_, snapshot_.Take(*db()));
    if (!changed.empty()) {
      snapshot_.PutBack(*db(), changed);
      kept_ = snapshot_.Take(*db());
    }
  }

  TempDir folder_;
  TableSnapshot snapshot_;
  std::map<std::string, TableSnapshot::Table> kept_;
  std::map<std::string, TableSnapshot::Table> last_;
  size_t printed_ = 0;
  const StartingPoint* row_ = nullptr;
  const Command* command_ = nullptr;
  const Opener* opener_ = nullptr;
  QPointer<QAbstractButton> commandButton_;  // the button the row's command was pressed on
  struct Survey* survey_ = nullptr;
  std::string rowName_;
  Phase phase_ = Phase::Reach;
  bool prepared_ = false;
  bool skipped_ = false;
  std::string asked_;  // how the command's question was answered ("Cancel to ...")
  Allowance allowance_;
  int presses_ = 0;
  int dialogs_ = 0;
  int depth_ = 0;  // walks under way: a dialog's inside the walk that opened it
  int failures_ = 0;
  std::vector<std::pair<QWidget*, QString>> typedBoxes_;  // the boxes typed in and what was typed
  std::vector<std::pair<QPointer<QWidget>, QString>> typed_;  // the typed work and its text
  bool workDone_ = false;  // the typed work was posted where the clerk may post it
  QStringList trail_;
};

/// A screen of the menu bar, opened by its item.
StartingPoint Menu(const char* name, const char* item, Allowance allowed = {}) {
  return {name, [item](EnterChangesNothingTest& test) { test.Choose(item); }, std::move(allowed), item, {}};
}

/// A starting point that is not the menu bar's own.
StartingPoint Point(const char* name, std::function<void(EnterChangesNothingTest&)> open,
                    std::function<void(EnterChangesNothingTest&)> type = {}) {
  return {name, std::move(open), {}, {}, std::move(type)};
}

/// Every starting point but the process buttons', which the process screen lists.
std::vector<StartingPoint> StartingPoints() {
  auto wizard = [](EnterChangesNothingTest& test) { test.OpenWizard(); };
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
      Point("Citation 1/1000 opened",
            [](EnterChangesNothingTest&) {
              ChangeMode(13, Variant::Array({Variant(int32_t{1}), Variant(int32_t{1000})}));
            }),
      Point("Docket 1's lines", [](EnterChangesNothingTest&) { ChangeMode(23, Variant(int32_t{1})); }),
      Point("Transaction wizard on 1/1000", wizard),
      [] {
        StartingPoint point = Menu("Program > Change Database", "mnuPGChangeDatabase");
        point.commands = false;
        return point;
      }(),
      // Unsaved work: the walk must leave it on the screen, stored nowhere.
      Point("Transaction wizard on 1/1000, Cash typed", wizard,
            [](EnterChangesNothingTest& test) { test.Type(QStringLiteral("Cash")); }),
      Point("Receipts Rapid Entry, 1/1002 opened, Cash and 25 typed",
            [](EnterChangesNothingTest& test) {
              ChangeMode(15, Variant::Array({Variant("1"), Variant("1002")}));
              test.Activate();
              test.Key("Ctrl+O");
            },
            [](EnterChangesNothingTest& test) {
              test.TabTo("cboTender");
              test.Type(QStringLiteral("Cash"));
              test.TabTo("mTender");
              test.Type(QStringLiteral("25"));
            }),
      Point("Miscellaneous Receipts, Ctrl+N, Cash and 5 typed",
            [](EnterChangesNothingTest& test) {
              test.Choose("mnuOPMisc");
              test.Key("Ctrl+N");
            },
            [](EnterChangesNothingTest& test) {
              test.TabTo("cboTender");
              test.Type(QStringLiteral("Cash"));
              test.TabTo("mTender");
              test.Type(QStringLiteral("5"));
            }),
      Point("Citation 1/1000, the owner's last name edited",
            [](EnterChangesNothingTest&) {
              ChangeMode(13, Variant::Array({Variant(int32_t{1}), Variant(int32_t{1000})}));
            },
            [](EnterChangesNothingTest& test) {
              test.TabTo("cOwnerLName");
              test.Type(QStringLiteral("BAKER"));
            }),
      Point("Docket list, new docket 2 opened, its room typed",
            [](EnterChangesNothingTest& test) {
              test.Choose("mnuDKDocket");
              test.TabTo("lvDocket");
              test.Key("Enter");
            },
            [](EnterChangesNothingTest& test) {
              test.TabTo("cRoom");
              test.Type(QStringLiteral("ROOM 5"));
            }),
      Point("Docket list, open docket 1 opened, its judge edited",
            [](EnterChangesNothingTest& test) {
              test.Choose("mnuDKDocket");
              test.TabTo("cboDocket");
              test.Key("Down");
              test.TabTo("lvDocket");
              test.Key("Enter");
            },
            [](EnterChangesNothingTest& test) {
              test.TabTo("cJudge");
              test.Type(QStringLiteral("HON. R. PIKE"));
            }),
      // A record of each setup editor opened from its list and typed in: a run of Enters from a
      // drop-down beside it goes into it, never on to the list, whose row would ask to save it.
      Point("Setup > Ordinances, 10.12.040 opened, its section typed",
            [](EnterChangesNothingTest& test) {
              test.Choose("mnuSUOrdinances");
              test.TabTo("cboJurisdiction");
              test.Search("CITY");
              test.TabTo("lvOrdinances");
              test.Key("Enter");
            },
            [](EnterChangesNothingTest& test) {
              test.TabTo("cOrdSection");
              test.Type(QStringLiteral("SEC"));
            }),
      Point("Setup > Definitions, a tender type opened, its description typed",
            [](EnterChangesNothingTest& test) {
              test.Choose("mnuConfiguration");
              // The screen opens with its list of sets dropped: closed first.
              test.Key("Escape");
              test.TabTo("cboConfig");
              test.ArrowTo("Tender Type");
              test.TabTo("lvConfig");
              test.Key("Enter");
            },
            [](EnterChangesNothingTest& test) {
              test.TabTo("xDescr");
              test.Type(QStringLiteral("CASH 2"));
            }),
      Point("Setup > Officers/Users, officer 100 opened, the last name typed",
            [](EnterChangesNothingTest& test) {
              test.Choose("mnuSUOfficer");
              test.TabTo("cboAgency");
              test.Search("HARBOR");
              test.TabTo("lvOfficers");
              test.Key("Enter");
            },
            [](EnterChangesNothingTest& test) {
              test.TabTo("cLName");
              test.Type(QStringLiteral("QUILLER"));
            }),
      Point("Setup > Allocation, FINE's line opened, its description typed",
            [](EnterChangesNothingTest& test) {
              test.Choose("mnuSUAllocation");
              test.TabTo("cboGroup");
              test.Search("FINE");
              test.TabTo("lvAllocations");
              test.Key("Enter");
            },
            [](EnterChangesNothingTest& test) {
              test.TabTo("cDescr");
              test.Type(QStringLiteral("FINES 2"));
            }),
      Point("Operation > Ticket Books, book 1 opened, its last number typed",
            [](EnterChangesNothingTest& test) {
              test.Choose("mnuOPBooks");
              test.TabTo("lvBooks");
              test.Key("Enter");
            },
            [](EnterChangesNothingTest& test) {
              test.TabTo("nSeqThru");
              test.Type(QStringLiteral("1048"));
            }),
      Point("Operation > Plates, 9XYZ999 opened, its city typed",
            [](EnterChangesNothingTest& test) {
              test.Choose("mnuOPPlates");
              test.TabTo("lvPlates");
              test.Key("Enter");
            },
            [](EnterChangesNothingTest& test) {
              test.TabTo("cCity");
              test.Type(QStringLiteral("HARBOR CITY"));
            }),
      Point("Docket 1's line 1 opened, its remarks typed",
            [](EnterChangesNothingTest& test) {
              ChangeMode(23, Variant(int32_t{1}));
              test.Activate();
              test.Key("Enter");
            },
            [](EnterChangesNothingTest& test) {
              test.TabTo("sRemarks");
              test.Type(QStringLiteral("CALLED IN"));
            }),
  };
}

// The rows fall into kParts tests, each well inside its time on a loaded machine: starting
// point i, with every row that starts from it, is in part i % kParts + 1.
constexpr size_t kParts = 4;

void EnterChangesNothingTest::RunPart(size_t part) {
  const auto started = std::chrono::steady_clock::now();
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

  const size_t own = points.size();
  for (const QString& caption : ProcessCaptions())
    points.push_back({"Run dialog of " + caption.trimmed().toStdString(),
                      [caption](EnterChangesNothingTest& test) { test.RunProcess(caption); },
                      {},
                      {},
                      {}});
  EXPECT_GT(points.size(), own) << "the process screen lists no process";

  // From where each screen opens or holds typed work; what each found there, its commands and
  // its menus and lists, is walked next, each from a fresh start.
  for (size_t i = part; i < points.size(); i += kParts) Check(points[i]);
  for (size_t i = part; i < own; i += kParts) {
    const Survey survey = surveys_[points[i].name];
    for (const Command& command : survey.commands) Check(points[i], &command);
    for (const Opener& opener : survey.openers) Check(points[i], nullptr, &opener);
  }

  std::string failed;
  for (const std::string& name : failedRows_) failed += "\n  " + name;
  EXPECT_TRUE(failedRows_.empty()) << failedRows_.size() << " of " << rows_ << " rows failed:" << failed;
  EXPECT_GT(rows_, 0) << "part " << part + 1 << " walked no row";
  for (const auto& [kind, seconds] : seconds_) std::printf("%s: %d in %.1f s\n", kind.c_str(), counts_[kind], seconds);
  std::printf("%d rows in %.1f s\n", rows_,
              std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
}

TEST_P(EnterChangesNothingTest, RunsOfEnterChangeNothingTheClerkDidNotChoose_Part1) { RunPart(0); }
TEST_P(EnterChangesNothingTest, RunsOfEnterChangeNothingTheClerkDidNotChoose_Part2) { RunPart(1); }
TEST_P(EnterChangesNothingTest, RunsOfEnterChangeNothingTheClerkDidNotChoose_Part3) { RunPart(2); }
TEST_P(EnterChangesNothingTest, RunsOfEnterChangeNothingTheClerkDidNotChoose_Part4) { RunPart(3); }
static_assert(kParts == 4, "a test for each part");

TARNWICK_SCREEN_BACKENDS(EnterChangesNothingTest);

}  // namespace
}  // namespace tw::test
