// The user-interface seam: the program's one instance, the transaction gate in front of every
// prompt, and the route of the libraries' boxes.
#include "ui/UserInterface.h"

#include <QDialog>

#include "common/TransactionGate.h"
#include "ui/QtUserInterface.h"

namespace tw {
namespace {
UserInterface*& Installed() {
  static UserInterface* installed = nullptr;
  return installed;
}

constexpr const char* kSource = "UserInterface";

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
  return ShowMsgBox(prompt, style, title);
}

std::optional<QString> UserInterface::InputBox(const QString& prompt, const QString& title,
                                               const QString& defaultText) {
  Gate("Input box", prompt);
  return ShowInputBox(prompt, title, defaultText);
}

std::optional<QString> UserInterface::PasswordBox(const QString& prompt, const QString& title) {
  Gate("Password box", prompt);
  return ShowPasswordBox(prompt, title);
}

std::optional<QString> UserInterface::GetOpenFileName(const QString& title, const QString& filter,
                                                      const QString& folder) {
  Gate("Open-file dialog", title);
  return ShowOpenFileName(title, filter, folder);
}

std::optional<QString> UserInterface::GetSaveFileName(const QString& title, const QString& filter,
                                                      const QString& folder) {
  Gate("Save-file dialog", title);
  return ShowSaveFileName(title, filter, folder);
}

std::optional<QDate> UserInterface::DatePrompt(const QDate& initial, const QString& title) {
  Gate("Date prompt", title);
  return ShowDatePrompt(initial, title);
}

std::optional<QString> UserInterface::ChoosePrinter(const QString& title, const QString& current) {
  Gate("Printer choice", title);
  return ShowPrinterChoice(title, current);
}

int UserInterface::ExecDialog(QDialog& dialog) {
  Gate("Dialog", dialog.objectName());
  return ShowDialog(dialog);
}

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
