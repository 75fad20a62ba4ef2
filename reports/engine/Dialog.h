// The progress box of a report run: the status text and the Cancel button. One box is
// shared by every engine; it is application-modal while shown but never blocks, so the
// events its updates let run reach only its Cancel button.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace tw::rpt {

class Dialog : public QDialog {
  Q_OBJECT

 public:
  /// The shared box, made on first use.
  static Dialog& Instance();
  /// Whether the shared box exists and is shown.
  static bool IsShown();

  /// Puts `text` in lReport, shows the box and lets pending events run; answers
  /// CancelRequested. An empty text clears the request, enables btnAbort and hides the box.
  bool Status(const QString& text);

  QLabel* lReport;
  QPushButton* btnAbort;
  bool CancelRequested = false;

 private:
  Dialog();
  void Abort();
};

}  // namespace tw::rpt
