// frmMessage: the program's own modal message form, and ShowMessage, which shows a text in it
// where a screen wants the message in the program's window rather than a system box.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace tw {

/// A modal form with the message label `lMessage` and the default button `btnOK`.
class frmMessage : public QDialog {
  Q_OBJECT
 public:
  explicit frmMessage(QWidget* parent = nullptr);

  /// Shows `text` (every line of it) under the program's title and returns when the user
  /// has pressed OK (or Enter). Runs through UI().ExecDialog, so tests drive it.
  void Display(const QString& text);

 private:
  QLabel* lMessage_;
  QPushButton* btnOK_;
};

/// Shows a message in a new frmMessage and returns when the user has closed it.
void ShowMessage(const QString& text);

}  // namespace tw
