// The user-interface seam: the program's one instance, the transaction gate in front of every
// prompt, and the route of the libraries' boxes.
#include "ui/UserInterface.h"

#include <vector>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include "common/TransactionGate.h"
#include "ui/InputDuringWork.h"
#include "ui/QtUserInterface.h"

namespace tw {
namespace {
UserInterface*& Installed() {
  static UserInterface* installed = nullptr;
  return installed;
}

uint64_t& PromptCount() {
  static uint64_t count = 0;
  return count;
}

constexpr const char* kSource = "UserInterface";

// Where the focus was when a box opened: the widget that had it (or the active window when
// nothing had it) and each of its parents, nearest first.
using FocusTrail = std::vector<QPointer<QWidget>>;

FocusTrail TrailOfFocus() {
  QWidget* at = QApplication::focusWidget();
  if (!at) at = QApplication::activeWindow();
  FocusTrail trail;
  for (QWidget* w = at; w; w = w->parentWidget()) trail.emplace_back(w);
  return trail;
}

bool Usable(const QWidget* w) { return w && w->isVisible() && w->isEnabled(); }

// The first control inside `container` that Tab stops at and that is shown and on.
QWidget* FirstTabStop(QWidget* container) {
  for (QWidget* w = container->nextInFocusChain(); w && w != container; w = w->nextInFocusChain()) {
    if (container->isAncestorOf(w) && Usable(w) && (w->focusPolicy() & Qt::TabFocus) && !w->isWindow())
      return w;
  }
  return nullptr;
}

// After a box: when the widget that had the focus is gone, hidden or off, the focus goes to the
// first control of the nearest shown part of the window around it, so a clerk always sees
// where the keys go. A focus the program moved on purpose meanwhile stays where it is.
void PutFocusBack(const FocusTrail& trail) {
  if (trail.empty()) return;
  QWidget* window = nullptr;
  for (const QPointer<QWidget>& w : trail)
    if (w) window = w->window();
  if (!window) return;
  QWidget* now = QApplication::focusWidget();
  // While the closed box's window hands the activation back, the window's own focus widget is
  // where the keys will go.
  if (!Usable(now)) now = window->focusWidget();
  if (Usable(now)) return;
  if (Usable(trail.front()) && trail.front()->focusPolicy() != Qt::NoFocus) {
    trail.front()->setFocus(Qt::OtherFocusReason);
    return;
  }
  for (const QPointer<QWidget>& w : trail) {
    if (!w || !w->isVisible()) continue;
    if (QWidget* first = FirstTabStop(w)) {
      first->setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

// A prompt that would wait for a clerk inside the database transaction is refused.
void Gate(const char* kind, const QString& text) {
  if (InDatabaseTransaction() && !QuestionsAllowedInTransaction())
    RefuseInsideTransaction(std::string(kind) + " \"" + text.toStdString() + "\"", kSource);
}
}  // namespace

int32_t UserInterface::MsgBox(const QString& prompt, int32_t style, const QString& title) {
  if (InDatabaseTransaction() && (style & 0xF) == vbOKOnly &&
      KeepBoxUntilTransactionEnds(prompt.toStdString(), style, title.toStdString()))
    return vbOK;
  if ((style & 0xF) != vbOKOnly) Gate("Message box", prompt);
  ++PromptCount();
  const FocusTrail trail = TrailOfFocus();
  const int32_t answer = ShowMsgBox(TellingKeysNotTaken(prompt), style, title);
  PutFocusBack(trail);
  return answer;
}

std::optional<QString> UserInterface::InputBox(const QString& prompt, const QString& title,
                                               const QString& defaultText) {
  Gate("Input box", prompt);
  ++PromptCount();
  return ShowInputBox(TellingKeysNotTaken(prompt), title, defaultText);
}

std::optional<QString> UserInterface::PasswordBox(const QString& prompt, const QString& title) {
  Gate("Password box", prompt);
  ++PromptCount();
  return ShowPasswordBox(TellingKeysNotTaken(prompt), title);
}

std::optional<QString> UserInterface::GetOpenFileName(const QString& title, const QString& filter,
                                                      const QString& folder) {
  Gate("Open-file dialog", title);
  ++PromptCount();
  return ShowOpenFileName(title, filter, folder);
}

std::optional<QString> UserInterface::GetSaveFileName(const QString& title, const QString& filter,
                                                      const QString& folder) {
  Gate("Save-file dialog", title);
  ++PromptCount();
  return ShowSaveFileName(title, filter, folder);
}

std::optional<QDate> UserInterface::DatePrompt(const QDate& initial, const QString& title) {
  Gate("Date prompt", title);
  ++PromptCount();
  return ShowDatePrompt(initial, title);
}

std::optional<QString> UserInterface::ChoosePrinter(const QString& title, const QString& current) {
  Gate("Printer choice", title);
  ++PromptCount();
  return ShowPrinterChoice(title, current);
}

int UserInterface::ExecDialog(QDialog& dialog) {
  Gate("Dialog", dialog.objectName());
  ++PromptCount();
  return ShowDialog(dialog);
}

uint64_t PromptsShown() { return PromptCount(); }

UserInterface& UI() {
  if (Installed()) return *Installed();
  static QtUserInterface qtDialogs;
  return qtDialogs;
}

UserInterface* SetUserInterface(UserInterface* ui) {
  UserInterface* previous = Installed();
  Installed() = ui;
  return previous;
}

MessageBoxHandler InstallMessageBoxHandler() {
  return SetMessageBoxHandler(
      [](const std::string& prompt, int32_t style, const std::string& title) {
        return UI().MsgBox(QString::fromStdString(prompt), style, QString::fromStdString(title));
      });
}

}  // namespace tw
