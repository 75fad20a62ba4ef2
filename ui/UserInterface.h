// The user-interface seam: every message box, input box, file dialog, date prompt, printer
// choice, modal dialog and simulated keystroke of the desktop program goes through here.
#pragma once

#include <cstdint>
#include <optional>

#include <QDate>
#include <QString>
#include <Qt>

#include "common/MessageBox.h"

class QDialog;

namespace tw {

/// What the program asks of the person at the screen. The program uses Qt dialogs
/// (QtUserInterface); tests install a scripted stand-in that answers from a queue.
/// An empty title shows the program's title (the application name).
///
/// While the database transaction is open (common/TransactionGate.h) nothing may wait for a
/// clerk: a question (a box with more than one button), an input box, a file dialog, the date
/// prompt, the printer choice and a modal dialog are refused as a programming error (tw::Error
/// 5, which a test's scripted user turns into a failure), and a box with OK only is kept and
/// shown once the transaction has ended. The public members check that gate and then ask the
/// implementation's Show… member.
class UserInterface {
 public:
  virtual ~UserInterface() = default;

  /// Shows a message box: `style` combines the vb… buttons, icon and default-button bits of
  /// common/MessageBox.h. Answers the button chosen (vbOK, vbCancel, vbYes, …); a kept box
  /// answers vbOK. When the box closes and the widget that had the focus is gone, hidden or
  /// off, the focus goes to the first shown control of the nearest shown part of its window.
  int32_t MsgBox(const QString& prompt, int32_t style, const QString& title);

  /// Asks for one line of text, starting with `defaultText`; std::nullopt when cancelled.
  std::optional<QString> InputBox(const QString& prompt, const QString& title, const QString& defaultText);

  /// Asks for a secret word in a box that shows dots in place of what is typed;
  /// std::nullopt when cancelled.
  std::optional<QString> PasswordBox(const QString& prompt, const QString& title);

  /// Asks for an existing file to open. `filter` is in Qt's form ("Text (*.txt);;All (*)"),
  /// `folder` is where the dialog starts (may name a file). Answers the full path, or
  /// std::nullopt when cancelled.
  std::optional<QString> GetOpenFileName(const QString& title, const QString& filter, const QString& folder);

  /// Asks for a file to save to, as GetOpenFileName; the file need not exist.
  std::optional<QString> GetSaveFileName(const QString& title, const QString& filter, const QString& folder);

  /// Shows the calendar dialog starting on `initial` (today when it is not a valid date).
  /// Answers the chosen date on OK, std::nullopt on Cancel.
  std::optional<QDate> DatePrompt(const QDate& initial, const QString& title);

  /// Lets the user pick one of the installed printers, starting on `current`. Answers the
  /// printer's name, or std::nullopt when cancelled.
  std::optional<QString> ChoosePrinter(const QString& title, const QString& current);

  /// Runs one of the program's own modal dialogs and answers its result code
  /// (QDialog::Accepted, QDialog::Rejected or what the dialog passed to done()).
  int ExecDialog(QDialog& dialog);

  /// Sends a key press and release to the widget that has the keyboard focus (nothing when
  /// no widget has it), as if the user had typed it.
  virtual void SendKey(Qt::Key key, Qt::KeyboardModifiers modifiers) = 0;

  /// Moves the focus to the next field, as the Tab key does.
  void SendTab() { SendKey(Qt::Key_Tab, Qt::NoModifier); }
  /// Moves the focus to the previous field, as Shift+Tab does.
  void SendBackTab() { SendKey(Qt::Key_Backtab, Qt::ShiftModifier); }

 protected:
  /// The implementations: called once the gate has let the prompt through.
  virtual int32_t ShowMsgBox(const QString& prompt, int32_t style, const QString& title) = 0;
  virtual std::optional<QString> ShowInputBox(const QString& prompt, const QString& title,
                                              const QString& defaultText) = 0;
  virtual std::optional<QString> ShowPasswordBox(const QString& prompt, const QString& title) = 0;
  virtual std::optional<QString> ShowOpenFileName(const QString& title, const QString& filter,
                                                  const QString& folder) = 0;
  virtual std::optional<QString> ShowSaveFileName(const QString& title, const QString& filter,
                                                  const QString& folder) = 0;
  virtual std::optional<QDate> ShowDatePrompt(const QDate& initial, const QString& title) = 0;
  virtual std::optional<QString> ShowPrinterChoice(const QString& title, const QString& current) = 0;
  virtual int ShowDialog(QDialog& dialog) = 0;
};

/// The program's one user interface: the one installed last, or the Qt dialogs when none is.
UserInterface& UI();

/// How many prompts (message boxes, input and password boxes, file dialogs, date prompts,
/// printer choices and modal dialogs) the program has put before the clerk since it started,
/// scripted ones included (a box only kept for after the database transaction is not counted).
/// Tells code that hands a key on whether something asked the clerk meanwhile.
uint64_t PromptsShown();

/// Installs `ui` as the program's user interface (nullptr goes back to the Qt dialogs) and
/// answers the one it replaces. The caller keeps ownership.
UserInterface* SetUserInterface(UserInterface* ui);

/// Sends the libraries' message boxes (tw::MsgBox of the broker and the report library)
/// through UI(), whichever user interface is installed when a box comes. The program calls
/// this at start-up. Answers the handler it replaces.
MessageBoxHandler InstallMessageBoxHandler();

}  // namespace tw
