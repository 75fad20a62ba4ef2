// The user interface of the running program, over Qt's dialogs.
#include "ui/QtUserInterface.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPrinterInfo>
#include <QSpacerItem>
#include <QWidget>

#include "ui/CalendarDialog.h"
#include "ui/FileDialog.h"
#include "ui/QuestionGuard.h"

namespace tw {
namespace {
QWidget* DialogParent() { return QApplication::activeWindow(); }

// Prompts are written with Windows line ends; a lone CR would show as a box in a label.
QString PlainLines(const QString& text) {
  QString lines = text;
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return lines;
}

// The width a box needs for its title to show whole in a window manager's title bar: the
// title in a bold face of the program's font, and room for the bar's icon and its three
// buttons.
int TitleWidth(const QString& title) {
  QFont bold = QApplication::font();
  bold.setBold(true);
  constexpr int kTitleBarRoom = 120;
  return QFontMetrics(bold).horizontalAdvance(title) + kTitleBarRoom;
}
}  // namespace

QMessageBox::StandardButtons QtUserInterface::Buttons(int32_t style) {
  switch (style & 0xF) {
    case vbOKCancel: return QMessageBox::Ok | QMessageBox::Cancel;
    case vbAbortRetryIgnore: return QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore;
    case vbYesNoCancel: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case vbYesNo: return QMessageBox::Yes | QMessageBox::No;
    case vbRetryCancel: return QMessageBox::Retry | QMessageBox::Cancel;
    default: return QMessageBox::Ok;
  }
}

QMessageBox::Icon QtUserInterface::Icon(int32_t style) {
  switch (style & 0xF0) {
    case vbCritical: return QMessageBox::Critical;
    case vbQuestion: return QMessageBox::Question;
    case vbExclamation: return QMessageBox::Warning;
    case vbInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

QMessageBox::StandardButton QtUserInterface::Default(int32_t style) {
  return Button(DefaultButton(style));
}

int32_t QtUserInterface::Answer(QMessageBox::StandardButton button) {
  switch (button) {
    case QMessageBox::Ok: return vbOK;
    case QMessageBox::Cancel: return vbCancel;
    case QMessageBox::Abort: return vbAbort;
    case QMessageBox::Retry: return vbRetry;
    case QMessageBox::Ignore: return vbIgnore;
    case QMessageBox::Yes: return vbYes;
    case QMessageBox::No: return vbNo;
    default: return 0;
  }
}

QMessageBox::StandardButton QtUserInterface::Button(int32_t answer) {
  switch (answer) {
    case vbOK: return QMessageBox::Ok;
    case vbCancel: return QMessageBox::Cancel;
    case vbAbort: return QMessageBox::Abort;
    case vbRetry: return QMessageBox::Retry;
    case vbIgnore: return QMessageBox::Ignore;
    case vbYes: return QMessageBox::Yes;
    case vbNo: return QMessageBox::No;
    default: return QMessageBox::NoButton;
  }
}

QString QtUserInterface::Caption(const QString& title) {
  return title.isEmpty() ? QCoreApplication::applicationName() : title;
}

void QtUserInterface::Setup(QMessageBox& box, const QString& prompt, int32_t style,
                            const QString& title) {
  box.setWindowTitle(Caption(title));
  // Prompts are never markup: a "<" in a citation remark must show as typed.
  box.setTextFormat(Qt::PlainText);
  box.setText(PlainLines(prompt));
  box.setIcon(Icon(style));
  box.setStandardButtons(Buttons(style));
  box.setDefaultButton(Default(style));
  // A short prompt under a long title makes a box narrower than its title: the window
  // manager then cuts the title ("Proble... itation"). A box sizes itself from its layout.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(TitleWidth(box.windowTitle()), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

int32_t QtUserInterface::ShowMsgBox(const QString& prompt, int32_t style, const QString& title) {
  QMessageBox box(DialogParent());
  Setup(box, prompt, style, title);
  GuardQuestion(box);
  box.exec();
  // Escape on a box without a Cancel button leaves no clicked button: answer its default.
  int32_t answer = box.clickedButton() ? Answer(box.standardButton(box.clickedButton())) : 0;
  return answer ? answer : DefaultButton(style);
}

void QtUserInterface::SetupInput(QInputDialog& dialog, const QString& prompt, const QString& title,
                                 const QString& text, QLineEdit::EchoMode echo) {
  dialog.setWindowTitle(Caption(title));
  dialog.setLabelText(PlainLines(prompt));
  dialog.setInputMode(QInputDialog::TextInput);
  dialog.setTextEchoMode(echo);
  dialog.setTextValue(text);
  GuardQuestion(dialog);
}

std::optional<QString> QtUserInterface::ShowInputBox(const QString& prompt, const QString& title,
                                                 const QString& defaultText) {
  QInputDialog dialog(DialogParent());
  SetupInput(dialog, prompt, title, defaultText, QLineEdit::Normal);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.textValue();
}

std::optional<QString> QtUserInterface::ShowPasswordBox(const QString& prompt, const QString& title) {
  QInputDialog dialog(DialogParent());
  SetupInput(dialog, prompt, title, QString(), QLineEdit::Password);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.textValue();
}

std::optional<QString> QtUserInterface::ShowOpenFileName(const QString& title, const QString& filter,
                                                        const QString& folder) {
  return AskFileName(FileDialogMode::Open, DialogParent(), Caption(title), filter, folder);
}

std::optional<QString> QtUserInterface::ShowSaveFileName(const QString& title, const QString& filter,
                                                        const QString& folder) {
  return AskFileName(FileDialogMode::Save, DialogParent(), Caption(title), filter, folder);
}

std::optional<QDate> QtUserInterface::ShowDatePrompt(const QDate& initial, const QString& title) {
  CalendarDialog dialog(initial, DialogParent());
  dialog.setWindowTitle(Caption(title));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.date();
}

std::optional<QString> QtUserInterface::ShowPrinterChoice(const QString& title, const QString& current) {
  QStringList names = QPrinterInfo::availablePrinterNames();
  if (names.isEmpty()) {
    MsgBox(QStringLiteral("No printers are installed."), vbOKOnly | vbExclamation, title);
    return std::nullopt;
  }
  int start = names.indexOf(current, 0);
  if (start < 0) start = names.indexOf(QPrinterInfo::defaultPrinterName());
  bool ok = false;
  QString chosen = QInputDialog::getItem(DialogParent(), Caption(title), QStringLiteral("Printer:"),
                                         names, start < 0 ? 0 : start, false, &ok);
  if (!ok) return std::nullopt;
  return chosen;
}

int QtUserInterface::ShowDialog(QDialog& dialog) { return dialog.exec(); }

void QtUserInterface::SendKey(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  SendKeyToFocus(key, modifiers);
}

void QtUserInterface::SendKeyToFocus(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QWidget* target = QApplication::focusWidget();
  if (!target) {
    if (QWidget* window = QApplication::activeWindow()) target = window->focusWidget();
  }
  if (!target) return;
  QString text;
  if (key == Qt::Key_Tab || key == Qt::Key_Backtab) text = QStringLiteral("\t");
  QPointer<QWidget> pressed(target);
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(target, &press);
  // The press may have moved the focus, or closed the widget's window: the release goes
  // where a real one would.
  QWidget* now = QApplication::focusWidget() ? QApplication::focusWidget() : pressed.data();
  if (!now) return;
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(now, &release);
}

}  // namespace tw
