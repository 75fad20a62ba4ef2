// The progress box of a report run: the status text and the Cancel button. One box is
// shared by every engine; it never takes the keyboard, and the events its updates let run
// reach only its Cancel button (and, for a run that no window on screen waits on, the clerk's
// Escape): every other input waits for the run to end.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>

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
  /// Events run when the box appears and then at most every kRefreshMs, so that a run of
  /// thousands of pages does not spend its time laying out and painting the box.
  /// `hearsEscape`: Escape pressed in any of the program's windows, once the box could be seen
  /// and after a clerk's look, is the box's and cancels the run as Cancel does (a print, or a
  /// report formatted before its preview shows); otherwise every key waits for the window
  /// beneath, as the page turns typed while the preview's next page is drawn do. A close of the
  /// program asked meanwhile (ProgramEndAsked) cancels the run as Cancel does.
  bool Status(const QString& text, bool hearsEscape = false);

  /// Escape that reached the box: Cancel.
  void reject() override;

  static constexpr int kRefreshMs = 50;

  QLabel* lReport;
  QPushButton* btnAbort;
  bool CancelRequested = false;

 protected:
  bool event(QEvent* event) override;

 private:
  Dialog();
  void Abort();

  QElapsedTimer sinceEvents_;
  // Whether the run under way hears the clerk's Escape (Status).
  bool hearsEscape_ = false;
  // The window in use when the box appeared: the keyboard stays there.
  QPointer<QWidget> beneath_;
};

}  // namespace tw::rpt
