// frmRunProcess: the modal window in which one batch process runs (its file, state, as-of
// date or statuses, Begin, the progress bar and the log); frmLogViewer: the log's window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QElapsedTimer>

#include "desktop/processes/IProcess.h"
#include "desktop/shell/clsGenerics.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tw {

class HearsDuringWork;

/// The log's window: a read-only text with both scroll bars and OK; at least 2000 twips each way.
class frmLogViewer : public QDialog {
  Q_OBJECT
 public:
  explicit frmLogViewer(QWidget* parent = nullptr);
  /// Shows the log modally; the text is emptied when the window closes.
  void Display(const std::string& Log);
  /// The least size: 2000 twips each way at the screen's resolution.
  QSize LeastSize() const;
};

/// The one run dialog of the program. Controls: lDetails, lFileName, xFileName (the path as
/// typed, of any length), lState, cboState, lDate, dAsOf, fraStatus with chkStatus<k>,
/// lProgress, picProgressBG (holding picProgressBar, lPercentBG and lPercentBar), the status
/// line lStatus (shown once a run waits) and the buttons tagged LOG, BROWSE, BEGIN and CLOSE.
class frmRunProcess : public QDialog, public IProcessProgress {
  Q_OBJECT
 public:
  explicit frmRunProcess(QWidget* parent = nullptr);
  ~frmRunProcess() override;

  /// Shows the dialog for one process row and answers whether Begin was pressed this time and
  /// ran (a run the clerk stopped while it waited for another program or run did nothing).
  /// Passes out what the run did: the rows it wrote, exported, marked or deleted; whether it
  /// reached its end without an error; "OK" or the first error's text ("Undefined Process"
  /// for a Major without a class). A run whose print or preview the clerk cancelled is no
  /// success: its results are the first error's text, else the cancel's words ("...: printing
  /// was cancelled; pages 1 to 3 were printed.").
  bool Display(int32_t Major, int32_t Minor, const std::string& Descr, int32_t Count, const std::string& Details,
               int32_t& Affected, bool& Success, std::string& Results);
  /// Whether the clerk cancelled a print or preview of the last run Display answered for.
  bool RunCancelled() const { return runCancelled_; }

  /// Moves the bar to Value of Max (a Value past Max counts as Max; a Max of 0 or less keeps
  /// the last one) and lets pending events run, at most every 50 ms.
  void UpdateProgress(int32_t value, int32_t max) override;
  /// Shows what the run waits for in the status line (lStatus) and lets pending events run;
  /// while it waits only Cancel takes input (a click, Space, Escape or closing the window
  /// stops the wait). An empty text empties the line and ends that.
  void Waiting(const std::string& what) override;
  /// Shows the stretch under way beside the bar ("Recording the marks:"; empty: "Progress:")
  /// and starts the bar again for it, drawing the window with them at once (an empty one
  /// only puts the caption back).
  void Stretch(const std::string& what) override;
  /// The caption beside the bar.
  QString ProgressCaption() const;
  /// Whether the clerk has stopped the wait under way.
  bool WaitCancelled() const override { return cancelled_; }
  /// The status line's text.
  QString StatusText() const;

  /// The percentage text shown on the bar ("37.50%"), and the bar's left edge in pixels
  /// within its background (minus the bar's width: nothing shown; 0: all of it).
  QString PercentText() const;
  int BarLeft() const;

 public slots:
  /// Escape and closing the window: while a step runs they stop a wait and nothing else, so
  /// that the dialog always shows the run's result.
  void reject() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QPushButton* ButtonByTag(const char* tag) const;
  /// Where a showing starts: the first box shown (file, state, as-of date, first status),
  /// else Close.
  QWidget* FirstControl() const;
  void Press(const char* tag);
  /// Moves the bar (as UpdateProgress) without letting events run.
  void ShowBar(int32_t value, int32_t max);
  void FillFileBox();
  void LoadStates();
  void LoadStatuses();
  /// The run; answers false when the clerk would not have an existing file replaced.
  bool Begin();
  void RunStep();
  void Browse();
  void ShowLog();
  /// A wait begins: Cancel alone is enabled, with the focus.
  void BeginWait();
  /// The wait is over: the controls come back, and the dialog goes on disabled for the run.
  void EndWait();
  /// Lets the window-system input held during the run go by while it still runs, so that a
  /// close or a click pressed then does not act on the dialog showing the result.
  void DropHeldInput();

  int32_t major_ = 0;
  int32_t minor_ = 0;
  bool begun_ = false;
  std::unique_ptr<IProcess> process_;
  int32_t progressMax_ = 0;
  int32_t affected_ = 0;
  bool success_ = false;
  std::string results_;
  bool runCancelled_ = false;
  QElapsedTimer sinceEvents_;
  // A step is running; it waits for a lock; the clerk stopped that wait.
  bool running_ = false;
  bool waiting_ = false;
  bool cancelled_ = false;
  // The run stopped at the clerk's word while it waited: Display answers that it did not run.
  bool stoppedInWait_ = false;
  // While a wait is shown, the dialog hears the clerk through every processing of events.
  std::unique_ptr<HearsDuringWork> hearing_;
  // The controls a wait disabled, enabled again when it ends.
  std::vector<QWidget*> heldForWait_;

  QLabel* lDetails_;
  QLabel* lFileName_;
  QLineEdit* xFileName_;
  QLabel* lState_;
  QComboBox* cboState_;
  QLabel* lDate_;
  QLineEdit* dAsOf_;
  QGroupBox* fraStatus_;
  std::vector<QCheckBox*> chkStatus_;
  QLabel* lProgress_;
  QWidget* picProgressBG_;
  QWidget* picProgressBar_;
  QLabel* lPercentBG_;
  QLabel* lPercentBar_;
  QLabel* lStatus_;
  std::vector<QPushButton*> buttons_;
  // The shared edit behaviour (the as-of date box takes dates only) and the user's font.
  clsGenerics generics_;
};

/// The program's one run dialog, made at the first call.
frmRunProcess& RunProcessDialog();
/// The program's one log viewer, made at the first call.
frmLogViewer& LogViewer();

}  // namespace tw
