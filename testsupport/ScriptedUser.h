// A scripted user for screen tests: while it lives it is the program's user interface,
// answers every prompt from a queue in order and records what each prompt showed.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <QDate>
#include <QLineEdit>

#include "common/TransactionGate.h"
#include "ui/UserInterface.h"

namespace tw::test {

/// The answer of a prompt the user cancels (input box, file dialog, date, printer, dialog).
struct CancelledTag {};
inline constexpr CancelledTag Cancelled{};

/// The answer of a message box that, as the program's modal box does, takes the keyboard and
/// waits for the keys that reach it: a real QMessageBox, shown over the active window and
/// given the keyboard, answered by its own key handling (a button's letter such as a plain Y
/// or N, Enter for its default button, Escape for Cancel). KeyTarget() hands it every key
/// typed while it is open, so the rest of a word the clerk was typing when it opened reaches
/// it as it reaches the program's box, under the program's rule for questions (QuestionGuard.h):
/// keys that come before it could be seen, or on in a stream from them, do nothing, and the
/// first key after a pause answers. It waits at most a minute (the running test then
/// fails and it is cancelled); when it closes, the window beneath takes the keyboard back, as
/// the window manager gives it back. For an input or password box, the program's box the same
/// way: the keys typed into it make its text, and its Enter or Escape answer.
struct ByKeysTag {};
inline constexpr ByKeysTag AnsweredByKeys{};

/// Answers prompts from a script, in order, and records each one. Installs itself as UI()
/// and routes the libraries' boxes (tw::MsgBox) to itself; restores both on destruction.
///
/// A step names the prompt it expects (text that must occur in the prompt, or equal its
/// title; a dialog's objectName or window title; empty accepts any prompt) and its answer:
///   ScriptedUser user{{"Save changes?", vbYes}, {"Book/Citation:", "0012000345"},
///                     {"frmStatus", [](QDialog& d) { ...; return QDialog::Accepted; }}};
/// A prompt that finds no step left, a step whose text or answer kind does not fit the
/// prompt, and a step still unused when the scripted user ends, each fail the running test.
/// An unscripted prompt is then answered as nobody there would: a message box with its
/// default button, everything else cancelled, so the program goes on and the test reports.
/// Simulated keystrokes are not prompts: they go to the focused widget as in the program.
/// A prompt refused because a database transaction is open fails the running test too.
class ScriptedUser : public UserInterface {
 public:
  /// Drives a modal dialog the program opened (shown, not blocking) and answers its result.
  using DialogDriver = std::function<int(QDialog&)>;

  /// One scripted answer.
  struct Step {
    /// A message box's button (vbYes, …), or a dialog's result code without driving it.
    Step(std::string expect, int32_t button);
    /// A text: an input box's answer, a file path, a printer name.
    Step(std::string expect, std::string text);
    /// A date prompt's answer.
    Step(std::string expect, QDate date);
    /// A cancelled input box, file dialog, date prompt, printer choice or dialog.
    Step(std::string expect, CancelledTag);
    /// A modal dialog, driven by the test. A dialog the program guards as a question (its
    /// message form) is driven once it would hear the clerk's keys (QuestionGuard.h).
    Step(std::string expect, DialogDriver driver);
    /// A message box answered by the keys that reach it while it is open, or an input or
    /// password box whose text they type and which they accept or cancel (AnsweredByKeys).
    Step(std::string expect, ByKeysTag);

    std::string expect;
    std::variant<int32_t, std::string, QDate, CancelledTag, DialogDriver, ByKeysTag> answer;
  };

  /// The kind of a prompt.
  enum class Kind { MessageBox, InputBox, PasswordBox, OpenFile, SaveFile, DatePrompt, Printer, Dialog };

  /// One prompt as the program asked it.
  struct Prompt {
    Kind kind = Kind::MessageBox;
    /// A box's prompt; for the other kinds their title (a dialog's objectName).
    std::string text;
    /// The title as the program passed it (empty: the program's title); a dialog's caption.
    std::string title;
    /// A message box's whole style, and its button set (style & 0xF) and icon (style & 0xF0).
    int32_t style = 0;
    int32_t buttons = 0;
    int32_t icon = 0;
    /// What the prompt started with: an input box's default, a file dialog's folder, a date
    /// prompt's date (yyyy-MM-dd), the current printer.
    std::string value;
    /// A file dialog's filter.
    std::string filter;
  };

  /// How the prompts that find no step are answered once AnswerUnscripted is on: as a clerk
  /// who only presses Enter would answer them.
  struct Unscripted {
    /// A message box's answer; empty answers its default button.
    std::function<int32_t(const Prompt&)> box;
    /// Drives a modal dialog; empty cancels it.
    DialogDriver dialog;
    /// Whether an input box, date prompt or printer choice is cancelled instead of taking what
    /// it offers (as Escape does); empty takes the offer.
    std::function<bool(const Prompt&)> cancel;
    /// Whether a message box instead waits for the keys that reach it (AnsweredByKeys).
    bool boxByKeys = false;
  };

  ScriptedUser();
  ScriptedUser(std::initializer_list<Step> script);
  ~ScriptedUser() override;
  ScriptedUser(const ScriptedUser&) = delete;
  ScriptedUser& operator=(const ScriptedUser&) = delete;

  /// From now on a prompt that finds no step left is answered, recorded, and fails nothing:
  /// a message box by `how.box` (its default button when empty), an input box with the text
  /// it offers, a date prompt with its date and a printer choice with its printer (what Enter
  /// on their OK takes; a date prompt without a date is cancelled), a password box and a file
  /// dialog cancelled (Enter on an empty name chooses nothing), and a modal dialog by
  /// `how.dialog` (cancelled when empty). Scripted steps still come first.
  void AnswerUnscripted(Unscripted how) { unscripted_ = std::move(how); }
  /// Back to failing the test at an unscripted prompt.
  void FailUnscripted() { unscripted_.reset(); }

  /// Appends a step to the script.
  void Then(Step step) { script_.push_back(std::move(step)); }
  /// Steps not yet used.
  size_t remaining() const { return script_.size(); }

  /// Every prompt so far, in order.
  const std::vector<Prompt>& prompts() const { return prompts_; }
  size_t size() const { return prompts_.size(); }
  /// Prompt i (0 first); fails the test when there is none.
  const Prompt& shown(size_t i) const;
  /// The texts of all prompts, in order.
  std::vector<std::string> texts() const;
  /// Forgets the prompts recorded so far (the script stays).
  void clear() { prompts_.clear(); }

  int32_t ShowMsgBox(const QString& prompt, int32_t style, const QString& title) override;
  std::optional<QString> ShowPasswordBox(const QString& prompt, const QString& title) override;
  std::optional<QString> ShowInputBox(const QString& prompt, const QString& title,
                                  const QString& defaultText) override;
  std::optional<QString> ShowOpenFileName(const QString& title, const QString& filter,
                                         const QString& folder) override;
  std::optional<QString> ShowSaveFileName(const QString& title, const QString& filter,
                                         const QString& folder) override;
  std::optional<QDate> ShowDatePrompt(const QDate& initial, const QString& title) override;
  std::optional<QString> ShowPrinterChoice(const QString& title, const QString& current) override;
  int ShowDialog(QDialog& dialog) override;
  void SendKey(Qt::Key key, Qt::KeyboardModifiers modifiers) override;

 private:
  // Records the prompt and takes the next step; std::nullopt when no step is left (the
  // test has failed by then).
  std::optional<Step> Next(Prompt prompt);
  // Shows the box and waits for the keys that reach it (AnsweredByKeys).
  static int32_t AnswerByKeys(const QString& prompt, int32_t style, const QString& title);
  // Shows the input or password box `asked` and waits for the keys that reach it: the text
  // typed when they accept it, nothing when they cancel it.
  static std::optional<QString> TypedByKeys(const Prompt& asked, QLineEdit::EchoMode echo);
  // `offered`: an unscripted prompt takes the text it offers (else it is cancelled).
  std::optional<QString> TextAnswer(Prompt prompt, bool offered = false);

  std::deque<Step> script_;
  std::vector<Prompt> prompts_;
  std::optional<Unscripted> unscripted_;
  UserInterface* previousUi_ = nullptr;
  MessageBoxHandler previousHandler_;
  RefusalReporter previousReporter_ = nullptr;
};

/// The name of a prompt kind, for failure messages.
const char* KindName(ScriptedUser::Kind kind);

}  // namespace tw::test
