// The user interface of the running program: Qt's message, input, file and printer dialogs,
// a calendar dialog, modal exec() and key events sent to the focused widget.
#pragma once

#include <QLineEdit>
#include <QMessageBox>

#include "ui/UserInterface.h"

class QInputDialog;
class QWidget;

namespace tw {

/// Shows every prompt as a modal Qt dialog over the active window. Message, input and password
/// boxes are questions the program raises, often while the clerk is still typing: only the
/// keys pressed once they could be seen answer them (QuestionGuard.h), while every letter typed
/// into an input or password box's field reaches it. The dialogs a clerk's own command opens
/// (file, date, printer, the program's forms) take keys typed on into them.
class QtUserInterface : public UserInterface {
 public:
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

  /// The standard buttons that a box's style asks for (OK, OK/Cancel, Abort/Retry/Ignore,
  /// Yes/No/Cancel, Yes/No, Retry/Cancel; an unknown set shows OK).
  static QMessageBox::StandardButtons Buttons(int32_t style);
  /// The icon of a box's style (critical, question, warning, information, or none).
  static QMessageBox::Icon Icon(int32_t style);
  /// The button that Enter takes, as tw::DefaultButton chooses it from the style.
  static QMessageBox::StandardButton Default(int32_t style);
  /// The vb… answer of a Qt button; NoButton answers 0.
  static int32_t Answer(QMessageBox::StandardButton button);
  /// The Qt button of a vb… answer; an unknown answer gives NoButton.
  static QMessageBox::StandardButton Button(int32_t answer);
  /// Fills a message box for a prompt, style and title: plain text (line breaks kept),
  /// buttons, icon, default button, and the program's title when `title` is empty.
  static void Setup(QMessageBox& box, const QString& prompt, int32_t style, const QString& title);
  /// Fills an input box (`echo` Password: a password box, its text shown as dots) for a prompt,
  /// title and offered text, the program's title when `title` is empty, and puts it under the
  /// rule for questions.
  static void SetupInput(QInputDialog& dialog, const QString& prompt, const QString& title, const QString& text,
                         QLineEdit::EchoMode echo);

  /// Sends a key press and release to the focused widget, or to the focus of the active
  /// window when the application has no focus widget; does nothing when neither exists.
  static void SendKeyToFocus(Qt::Key key, Qt::KeyboardModifiers modifiers);

  /// The caption of a prompt: its title, or the program's title when that is empty.
  static QString Caption(const QString& title);
};

}  // namespace tw
