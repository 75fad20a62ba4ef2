// The mode manager: the one work screen shown in the main window at a time, the user-level
// gate in front of each mode, and the small frame services every screen uses (status text,
// main window caption, command enabling).
#pragma once

#include <cstdint>
#include <map>

#include <QPointer>
#include <QString>

#include "common/Enums.h"
#include "common/Variant.h"

class QWidget;

namespace tw {

class ModeForm;
class frmMain;

/// Keeps the mode forms by mode number and switches between them inside the main window.
/// One instance per process, reached through Modes().
class ModeManager {
 public:
  /// True when a user of `level` may enter `mode`. Level 1, 2 and 3 have their own lists;
  /// 4 (administrator) and 0 (nobody logged in yet) enter every mode; any other value enters
  /// only the login (1), the end of the program (2) and the idle screen (3).
  static bool ModeAllowed(int32_t level, int32_t mode);

  /// The main window the forms live in (nullptr when there is none). Set by frmMain itself.
  void SetMainWindow(frmMain* main);
  frmMain* MainWindow() const;

  /// Keeps `form` as the screen of `mode` (replacing any earlier one, which is not deleted),
  /// makes it a hidden child of the main window's client area and names it `formName`
  /// when it has no name yet. The main window owns it from then on.
  void AddModeForm(int32_t mode, ModeForm* form);
  /// Forgets every mode form and the current mode (shut-down); the forms themselves die
  /// with the main window.
  void ClearModeForms();

  /// The form of `mode`, or nullptr when there is none.
  ModeForm* GetModeForm(int32_t mode) const;
  /// The mode shown; 0 before the first change.
  int32_t CurrentMode() const { return currentMode_; }

  /// Changes to mode `mode` handing `data` to its SetupModeData. Answers true when the change
  /// took place (or, for mode 2, when ending the program was granted). Mode 2 leaves the
  /// current mode as it is. Re-entering the current mode asks the form and hands it the new
  /// data without hiding, showing, re-captioning or re-sizing it. Errors of QueryChangeMode
  /// and Form_Resize reach the caller; one of SetupModeData is shown in the program's error
  /// box and the change stands. The main window is disabled while SetupModeData runs and then
  /// put back as it was. A screen whose SetupModeData could not read what it would show
  /// (ModeForm::NotRead) is not left showing: the clerk is back on the screen before, as it
  /// was left, its commands as they were (answers false); re-entered, it stays as it made
  /// itself.
  bool ChangeMode(int32_t mode, const Variant& data = Variant());

  /// Asks the current form whether it may be left; true when no mode is current.
  bool QueryCurrentMode();
  /// Hides the form of `mode` (-1: the current mode; 0: nothing).
  void HideModeForm(int32_t mode);
  /// Shows the form of `mode`.
  void ShowModeForm(int32_t mode);
  /// Gives the main window the caption of the current mode (modes 2, 20 and 23 keep it).
  void SetModeCaption();
  /// Fits the current form to the main window's client area and calls its Form_Resize;
  /// nothing while the client area has no height (minimised) or no mode is current.
  void SizeModeForm();
  /// Sends a command word to the current form's NotifyMenu; an error it raises is shown in
  /// the program's error box (ShowErrorBox), never passed on nor dropped. Nothing is sent
  /// while a save question or a save holds the SaveTurn; "Save" holds it while it runs.
  void NotifyModeForm(const QString& menuTag);

  /// The main window's caption becomes `caption`, or "Applications" when it is empty.
  void SetMainCaption(const QString& caption);
  /// Shows `text` (or "Ready" when empty) in the first status panel. When `form` is a
  /// program form (its class or object name holds "frm"), it shows the busy cursor and is
  /// disabled while the text is not empty, and is enabled again when it is. Then pending
  /// events are processed (without user input while a broker transaction is open).
  void SetStatus(const QString& text, QWidget* form = nullptr);
  /// Passes a command word ("New", …, "Find") or "Login" to the main window's SetupMenu.
  void SetMenuState(const QString& menuFunction, bool onOff);

 private:
  QString ModeCaption(int32_t mode, bool& changes) const;
  // Whether each command ("New", ..., "Find") is on, as the screens left them.
  std::map<QString, bool> CommandStates() const;
  // Gives the current form's first control in tab order the focus when nothing in
  // `window` has it.
  void FocusFirstTabStop(QWidget& window);

  QPointer<frmMain> main_;
  std::map<QString, QPointer<ModeForm>> modeForms_;  // keyed by the mode's decimal text
  int32_t currentMode_ = 0;
};

/// The process's mode manager.
ModeManager& Modes();

/// Shorthands for the screens: Modes().ChangeMode, SetStatus, SetMenuState, SetMainCaption.
bool ChangeMode(int32_t mode, const Variant& data = Variant());
void SetStatus(const QString& text, QWidget* form = nullptr);
void SetMenuState(const QString& menuFunction, bool onOff);
void SetMainCaption(const QString& caption);

}  // namespace tw
