// A scripted user for screen tests.
#include "testsupport/ScriptedUser.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include "ui/QtUserInterface.h"
#include "ui/QuestionGuard.h"

namespace tw::test {
namespace {
// Builds the prompt's part of a failure message: kind name, quoted text, and the title only when
// it is non-empty. For example, a message box "Save changes?" titled "Books" gives: message box
// "Save changes?" titled "Books".
std::string Describe(const ScriptedUser::Prompt& prompt) {
  std::string text = std::string(KindName(prompt.kind)) + " \"" + prompt.text + "\"";
  if (!prompt.title.empty()) text += " titled \"" + prompt.title + "\"";
  return text;
}

// An empty expectation fits any prompt. Otherwise the expectation must occur anywhere in the text,
// or equal the whole title. "Save" fits the text "Save changes?", but it fits a title only if the
// title is exactly "Save".
bool Fits(const std::string& expect, const ScriptedUser::Prompt& prompt) {
  return expect.empty() || prompt.text.find(expect) != std::string::npos || prompt.title == expect;
}

// Used when the step's answer alternative does not suit the prompt's kind. The caller then falls
// back to the default button or a cancel, so the program under test goes on.
void WrongAnswer(const ScriptedUser::Step& step, const ScriptedUser::Prompt& prompt) {
  ADD_FAILURE() << "the script's step \"" << step.expect << "\" has no fitting answer for the "
                << Describe(prompt);
}

// Converts to std::string so the recorded prompt keeps its own copy. Value and filter stay empty
// for kinds that have neither.
ScriptedUser::Prompt Asked(ScriptedUser::Kind kind, const QString& text, const QString& title,
                           const QString& value = {}, const QString& filter = {}) {
  ScriptedUser::Prompt prompt;
  prompt.kind = kind;
  prompt.text = text.toStdString();
  prompt.title = title.toStdString();
  prompt.value = value.toStdString();
  prompt.filter = filter.toStdString();
  return prompt;
}
// A question the program guards (its message form) hears no key before a clerk could have
// read it: it takes the keyboard as a new modal window does, and the driver, in the clerk's
// place, acts once it would hear a key. Bounded: a question that never would fails the test.
void UntilTheClerkHasSeen(QDialog& question) {
  // The question is polled every 5 ms for at most ten seconds.
  constexpr int kWaitMsecs = 10000;
  // Gives the question the keyboard as the window system would, so the guard's notion of being
  // seen can start.
  question.activateWindow();
  QApplication::setActiveWindow(&question);
  QElapsedTimer waited;
  waited.start();
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    // Quits on either condition, so the loop always ends. Only the check on the next line tells
    // the two apart.
    if (QuestionHearsKeys(&question) || waited.elapsed() > kWaitMsecs) loop.quit();
  });
  poll.start();
  // A question that already hears keys skips the loop entirely.
  if (!QuestionHearsKeys(&question)) loop.exec();
  // Checked again because the loop also ends on the timeout.
  if (!QuestionHearsKeys(&question))
    ADD_FAILURE() << "the question \"" << question.objectName().toStdString() << "\" never heard keys";
}
}  // namespace

// The trailing return covers a value outside the enumerators, which the switch alone would not
// return from.
const char* KindName(ScriptedUser::Kind kind) {
  switch (kind) {
    case ScriptedUser::Kind::MessageBox: return "message box";
    case ScriptedUser::Kind::InputBox: return "input box";
    case ScriptedUser::Kind::PasswordBox: return "password box";
    case ScriptedUser::Kind::OpenFile: return "open-file dialog";
    case ScriptedUser::Kind::SaveFile: return "save-file dialog";
    case ScriptedUser::Kind::DatePrompt: return "date prompt";
    case ScriptedUser::Kind::Printer: return "printer choice";
    case ScriptedUser::Kind::Dialog: return "dialog";
  }
  return "prompt";
}

// Each constructor stores exactly one variant alternative. The int32_t one serves both a message
// box button and a dialog result code.
ScriptedUser::Step::Step(std::string expect, int32_t button) : expect(std::move(expect)), answer(button) {}
ScriptedUser::Step::Step(std::string expect, std::string text)
    : expect(std::move(expect)), answer(std::move(text)) {}
ScriptedUser::Step::Step(std::string expect, QDate date) : expect(std::move(expect)), answer(date) {}
ScriptedUser::Step::Step(std::string expect, CancelledTag) : expect(std::move(expect)), answer(Cancelled) {}
ScriptedUser::Step::Step(std::string expect, DialogDriver driver)
    : expect(std::move(expect)), answer(std::move(driver)) {}

ScriptedUser::Step::Step(std::string expect, ByKeysTag) : expect(std::move(expect)), answer(AnsweredByKeys) {}

// Delegates to the list constructor so that installing the interface, handler and reporter happens
// in one place.
ScriptedUser::ScriptedUser() : ScriptedUser(std::initializer_list<Step>{}) {}

// Keeps each previous setting so the destructor can put it back. The reporter turns a refused
// prompt into a failure of the running test.
ScriptedUser::ScriptedUser(std::initializer_list<Step> script) : script_(script.begin(), script.end()) {
  previousUi_ = SetUserInterface(this);
  previousHandler_ = InstallMessageBoxHandler();
  previousReporter_ = SetRefusalReporter([](const std::string& what) { ADD_FAILURE() << what; });
}

// Each step left unused is reported first. The settings are then restored in the reverse order of
// installation.
ScriptedUser::~ScriptedUser() {
  for (const Step& step : script_)
    ADD_FAILURE() << "the program never asked the script's step \"" << step.expect << "\"";
  SetRefusalReporter(previousReporter_);
  SetMessageBoxHandler(std::move(previousHandler_));
  SetUserInterface(previousUi_);
}

const ScriptedUser::Prompt& ScriptedUser::shown(size_t i) const {
  // Returned for an index past the end, so the caller still gets a valid reference after the
  // failure is reported.
  static const Prompt none = Asked(Kind::MessageBox, "(no such prompt)", "");
  if (i >= prompts_.size()) {
    ADD_FAILURE() << "prompt " << i << " was not shown; " << prompts_.size() << " shown";
    return none;
  }
  return prompts_[i];
}

std::vector<std::string> ScriptedUser::texts() const {
  std::vector<std::string> texts;
  for (const Prompt& prompt : prompts_) texts.push_back(prompt.text);
  return texts;
}

// The prompt is recorded before anything else, so unscripted and mismatched prompts appear in
// prompts() too. A mismatched step is still consumed and returned: its answer is used, and the
// later steps keep their order.
std::optional<ScriptedUser::Step> ScriptedUser::Next(Prompt prompt) {
  prompts_.push_back(prompt);
  if (script_.empty() && unscripted_) return std::nullopt;
  if (script_.empty()) {
    ADD_FAILURE() << "unscripted " << Describe(prompt) << " (no step left in the script)";
    return std::nullopt;
  }
  Step step = std::move(script_.front());
  script_.pop_front();
  if (!Fits(step.expect, prompt))
    ADD_FAILURE() << "the script expected \"" << step.expect << "\" but the program showed the "
                  << Describe(prompt);
  return step;
}

int32_t ScriptedUser::ShowMsgBox(const QString& prompt, int32_t style, const QString& title) {
  // The style is split for the record: a style of 0x24 gives buttons 4 and icon 0x20.
  Prompt asked = Asked(Kind::MessageBox, prompt, title);
  asked.style = style;
  asked.buttons = style & 0xF;
  asked.icon = style & 0xF0;
  std::optional<Step> step = Next(std::move(asked));
  // Fallbacks for a prompt with no step, in this order: keys, the box callback, then the default
  // button. prompts_.back() is the prompt just recorded.
  if (!step && unscripted_ && unscripted_->boxByKeys) return AnswerByKeys(prompt, style, title);
  if (!step && unscripted_ && unscripted_->box) return unscripted_->box(prompts_.back());
  if (!step) return DefaultButton(style);
  if (std::holds_alternative<ByKeysTag>(step->answer)) return AnswerByKeys(prompt, style, title);
  const int32_t* button = std::get_if<int32_t>(&step->answer);
  // Any answer other than a button, such as a text, is reported and the default button returned.
  // So is a button the style does not offer.
  if (!button || !QtUserInterface::Buttons(style).testFlag(QtUserInterface::Button(*button))) {
    WrongAnswer(*step, prompts_.back());
    return DefaultButton(style);
  }
  return *button;
}

namespace {
// Shows `box` as the program shows a question (modal over the active window, holding the
// keyboard) and waits until the keys that reach it close it; bounded: one that waits a minute
// fails the running test and is cancelled. The window beneath then takes the keyboard back.
void UntilKeysClose(QDialog& box, const QString& prompt) {
  // One minute at most. On timeout the box is rejected, which also ends the loop.
  constexpr int kWaitMsecs = 60000;
  // A QPointer, because the window beneath may be destroyed while the loop runs; it is then null
  // and skipped.
  QPointer<QWidget> beneath = box.parentWidget();
  // Modal as exec() makes it, without exec()'s wait for ever: the loop below is bounded.
  box.setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
  QTimer bound;
  bound.setSingleShot(true);
  // The box is the context, so the timeout lambda cannot outlive it. The prompt is captured by
  // value for the message.
  QObject::connect(&bound, &QTimer::timeout, &box, [&box, prompt] {
    ADD_FAILURE() << "the question \"" << prompt.toStdString() << "\" waited a minute for a key";
    box.reject();
  });
  box.show();
  // The box takes the keyboard as the window system gives it to a new modal window.
  box.activateWindow();
  QApplication::setActiveWindow(&box);
  bound.start(kWaitMsecs);
  // Skipped when the box has already closed, since finished would not come again and the loop
  // would wait out the minute.
  if (box.isVisible()) loop.exec();
  bound.stop();
  box.hide();
  // Hands the keyboard back, as the window manager would after a modal box.
  if (beneath) {
    beneath->activateWindow();
    QApplication::setActiveWindow(beneath);
  }
}
}  // namespace

int32_t ScriptedUser::AnswerByKeys(const QString& prompt, int32_t style, const QString& title) {
  // Parented to the active window so the box is modal over it. Setup gives it the program's
  // buttons and title; GuardQuestion applies the program's key rule.
  QMessageBox box(QApplication::activeWindow());
  // The program's box, under the program's rule for questions.
  QtUserInterface::Setup(box, prompt, style, title);
  GuardQuestion(box);
  UntilKeysClose(box, prompt);
  // Escape on a box without a Cancel button leaves no clicked button: its default, as the
  // program's box answers.
  const int32_t answer = box.clickedButton() ? QtUserInterface::Answer(box.standardButton(box.clickedButton())) : 0;
  // A zero answer (no clicked button, or one Answer maps to zero) becomes the style's default
  // button.
  return answer ? answer : DefaultButton(style);
}

// Password echo hides the typed text. Anything but Accepted, meaning Escape or the one-minute
// rejection, yields no text.
std::optional<QString> ScriptedUser::TypedByKeys(const Prompt& asked, QLineEdit::EchoMode echo) {
  const QString prompt = QString::fromStdString(asked.text);
  QInputDialog box(QApplication::activeWindow());
  QtUserInterface::SetupInput(box, prompt, QString::fromStdString(asked.title), QString::fromStdString(asked.value),
                              echo);
  UntilKeysClose(box, prompt);
  if (box.result() != QDialog::Accepted) return std::nullopt;
  return box.textValue();
}

std::optional<QString> ScriptedUser::TextAnswer(Prompt prompt, bool offered) {
  std::optional<Step> step = Next(std::move(prompt));
  // An unscripted prompt that offers a value returns it unless the cancel callback says otherwise.
  // For example, an input box offering "42" answers "42". Prompts that offer nothing fall through
  // to the cancel on the next line.
  if (!step && unscripted_ && offered && !(unscripted_->cancel && unscripted_->cancel(prompts_.back())))
    return QString::fromStdString(prompts_.back().value);
  if (!step || std::holds_alternative<CancelledTag>(step->answer)) return std::nullopt;
  if (const std::string* text = std::get_if<std::string>(&step->answer))
    return QString::fromStdString(*text);
  // Keys can answer only an input or password box. A key step on a file or printer prompt is
  // reported as a wrong answer.
  if (std::holds_alternative<ByKeysTag>(step->answer) &&
      (prompts_.back().kind == Kind::InputBox || prompts_.back().kind == Kind::PasswordBox))
    return TypedByKeys(prompts_.back(), prompts_.back().kind == Kind::PasswordBox ? QLineEdit::Password
                                                                                  : QLineEdit::Normal);
  WrongAnswer(*step, prompts_.back());
  return std::nullopt;
}

std::optional<QString> ScriptedUser::ShowInputBox(const QString& prompt, const QString& title,
                                              const QString& defaultText) {
  // Offered, so that when unscripted it takes its default text.
  return TextAnswer(Asked(Kind::InputBox, prompt, title, defaultText), true);
}

std::optional<QString> ScriptedUser::ShowPasswordBox(const QString& prompt, const QString& title) {
  // Not offered: unscripted, a password box is cancelled.
  return TextAnswer(Asked(Kind::PasswordBox, prompt, title, QString()));
}

std::optional<QString> ScriptedUser::ShowOpenFileName(const QString& title, const QString& filter,
                                                     const QString& folder) {
  // The title is recorded as both text and title, so a step fits by a substring or by the whole
  // title. The folder becomes the value.
  return TextAnswer(Asked(Kind::OpenFile, title, title, folder, filter));
}

std::optional<QString> ScriptedUser::ShowSaveFileName(const QString& title, const QString& filter,
                                                     const QString& folder) {
  return TextAnswer(Asked(Kind::SaveFile, title, title, folder, filter));
}

std::optional<QString> ScriptedUser::ShowPrinterChoice(const QString& title, const QString& current) {
  // Offered, so that when unscripted it takes the current printer.
  return TextAnswer(Asked(Kind::Printer, title, title, current), true);
}

std::optional<QDate> ScriptedUser::ShowDatePrompt(const QDate& initial, const QString& title) {
  std::optional<Step> step =
      Next(Asked(Kind::DatePrompt, title, title, initial.toString(Qt::ISODate)));
  if (!step && unscripted_ && initial.isValid() && !(unscripted_->cancel && unscripted_->cancel(prompts_.back())))
    return initial;
  if (!step || std::holds_alternative<CancelledTag>(step->answer)) return std::nullopt;
  if (const QDate* date = std::get_if<QDate>(&step->answer)) return *date;
  WrongAnswer(*step, prompts_.back());
  return std::nullopt;
}

// The objectName serves as the prompt's text and the window title as its title, so a step can name
// either.
int ScriptedUser::ShowDialog(QDialog& dialog) {
  std::optional<Step> step = Next(Asked(Kind::Dialog, dialog.objectName(), dialog.windowTitle()));
  // The unscripted driver is wrapped in an empty-expect step so it takes the same path as a
  // scripted one. With no driver, the step stays empty and the dialog is rejected.
  if (!step && unscripted_ && unscripted_->dialog) step = Step(std::string(), unscripted_->dialog);
  if (!step || std::holds_alternative<CancelledTag>(step->answer)) return QDialog::Rejected;
  // A bare result code is returned without showing the dialog at all.
  if (const int32_t* code = std::get_if<int32_t>(&step->answer)) return *code;
  if (!std::holds_alternative<DialogDriver>(step->answer)) {
    WrongAnswer(*step, prompts_.back());
    return QDialog::Rejected;
  }
  // A copy: the driver may open dialogs of its own, and with them change the unscripted answers.
  const DialogDriver driver = std::get<DialogDriver>(step->answer);
  // A scripted step that holds an empty function cannot drive the dialog.
  if (!driver) {
    WrongAnswer(*step, prompts_.back());
    return QDialog::Rejected;
  }
  // Shown as exec() would show it, so focus and visibility behave; the driver takes the
  // place of the user and of the event loop.
  dialog.show();
  // A guarded question is driven only once it would hear keys, as a clerk would act only after
  // seeing it.
  if (IsGuardedQuestion(&dialog)) UntilTheClerkHasSeen(dialog);
  int result = driver(dialog);
  // If the driver left the dialog open, the driver's result is set and the dialog hidden, as
  // exec() would leave it. If the driver closed it, the dialog keeps the result it closed with.
  if (dialog.isVisible()) {
    dialog.setResult(result);
    dialog.hide();
  }
  return result;
}

// Keys are neither recorded as prompts nor matched against steps.
void ScriptedUser::SendKey(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QtUserInterface::SendKeyToFocus(key, modifiers);
}

}  // namespace tw::test
