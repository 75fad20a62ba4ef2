// The mode manager: the user-level gate, the change of the shown work screen and the frame
// services of the main window.
#include "desktop/shell/ModeManager.h"

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <optional>

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QLayout>
#include <QWidget>

#include "broker/BrokerMessageBox.h"
#include "common/ClerkAction.h"
#include "common/MessageBox.h"
#include "desktop/shell/ModeForm.h"
#include "desktop/shell/SaveTurn.h"
#include "desktop/shell/core/clsGlobals.h"
#include "desktop/shell/frmMain.h"
#include "ui/GuardedApplication.h"
#include "ui/UserInterface.h"

namespace tw {

namespace {

bool OneOf(int32_t mode, std::initializer_list<int32_t> modes) {
  return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

}  // namespace

bool ModeManager::ModeAllowed(int32_t level, int32_t mode) {
  switch (level) {
    case eUserInquiry: return OneOf(mode, {1, 2, 3, 11, 13, 21});
    case eUserCashier: return OneOf(mode, {1, 2, 3, 11, 13, 14, 15, 19, 21});
    case eUserUpdates:
      return OneOf(mode, {1, 2, 3, 11, 13, 14, 15, 16, 18, 19, 20, 21, 22, 23});
    case eUserAdmin:
    case eUserHandheld:  // nobody has logged in yet
      return true;
    default:  // a level the system does not know gets no work screen
      return OneOf(mode, {1, 2, 3});
  }
}

void ModeManager::SetMainWindow(frmMain* main) { main_ = main; }

frmMain* ModeManager::MainWindow() const { return main_.data(); }

void ModeManager::AddModeForm(int32_t mode, ModeForm* form) {
  if (!form) return;
  if (main_) {
    form->setParent(main_->ClientArea());
    form->setWindowFlags(Qt::Widget);
  }
  form->hide();
  modeForms_[QString::number(mode)] = form;
}

void ModeManager::ClearModeForms() {
  modeForms_.clear();
  currentMode_ = 0;
}

ModeForm* ModeManager::GetModeForm(int32_t mode) const {
  auto found = modeForms_.find(QString::number(mode));
  return found == modeForms_.end() ? nullptr : found->second.data();
}

bool ModeManager::ChangeMode(int32_t mode, const Variant& data) {
  // The screen's load is one action, however many reads it makes.
  const ClerkAction action;
  if (!EndTypedWord()) return false;
  // What the clerk goes back to when the new screen cannot read what it would show.
  const int32_t before = currentMode_;
  const std::map<QString, bool> commandsBefore = CommandStates();
  const QPointer<QWidget> focusBefore = QApplication::focusWidget();
  // Leaving the login to end the program needs neither a level nor the login's consent.
  if (!(mode == 2 && currentMode_ == 1)) {
    if (!ModeAllowed(Globals().UserLevel, mode)) {
      UI().MsgBox(QStringLiteral("Insufficient User Level"), vbOKOnly, QStringLiteral("Error"));
      return false;
    }
    if (!QueryCurrentMode()) return false;
  }

  if (mode != currentMode_) {
    HideModeForm(-1);
    if (mode == 2) return true;
    ShowModeForm(mode);
    currentMode_ = mode;
    SetModeCaption();
    SizeModeForm();
  }

  // The screen loads its data with the window disabled; whatever goes wrong in there the
  // window comes back as it was and the change stands. The bracket gives back only what it
  // took: a nested change leaves the window to the outer one, and the menus keep the state
  // the screens set for them (the main window switches its groups so that they do).
  QPointer<frmMain> main = main_;
  const bool wasEnabled = main && main->isEnabled();
  if (main) main->setEnabled(false);
  try {
    if (ModeForm* form = GetModeForm(currentMode_)) form->SetupModeData(data);
  } catch (const std::exception& error) {
    // A request's failure has been told in its own box.
    if (!AlreadyTold(error)) ShowErrorBox(error);
  } catch (...) {
    ShowUnknownErrorBox();
  }
  // A screen half read is never shown as if it were the record: the clerk is back where the
  // change began, the screen before showing what it showed.
  ModeForm* shown = GetModeForm(currentMode_);
  const bool notRead = shown && shown->TakeNotRead();
  const bool back = notRead && before != 0 && before != currentMode_ && GetModeForm(before);
  if (back) {
    HideModeForm(-1);
    ShowModeForm(before);
    currentMode_ = before;
    SetModeCaption();
    SizeModeForm();
    for (const auto& [command, on] : commandsBefore) SetMenuState(command, on);
  }
  if (main) main->setEnabled(wasEnabled);
  if (back && focusBefore && focusBefore->isVisible() && focusBefore->isEnabled()) focusBefore->setFocus();
  // Disabling the window took the keyboard focus from it; the screen's first stop in tab
  // order takes it back, so the clerk can type at once, as on a newly opened screen.
  if (main && wasEnabled) FocusFirstTabStop(*main);
  return !back;
}

std::map<QString, bool> ModeManager::CommandStates() const {
  std::map<QString, bool> states;
  if (!main_) return states;
  for (const char* command : {"New", "Edit", "Open", "Save", "Delete", "Print", "Find", "Next", "Prior"})
    if (const auto* item = main_->findChild<QAction*>(QStringLiteral("mnuEdit") + QLatin1String(command)))
      states[QLatin1String(command)] = item->isEnabled();
  return states;
}

void ModeManager::FocusFirstTabStop(QWidget& window) {
  ModeForm* form = GetModeForm(currentMode_);
  if (!form || !form->isVisible()) return;
  if (QWidget* focused = window.focusWidget(); focused && focused->isEnabled() && focused->isVisible()) return;
  for (QWidget* next = form->nextInFocusChain(); next && next != form; next = next->nextInFocusChain()) {
    if (form->isAncestorOf(next) && next->isVisibleTo(form) && next->isEnabled() &&
        (next->focusPolicy() & Qt::TabFocus)) {
      next->setFocus(Qt::TabFocusReason);
      return;
    }
  }
}

bool ModeManager::QueryCurrentMode() {
  if (!EndTypedWord()) return false;
  if (currentMode_ == 0) return true;
  ModeForm* form = GetModeForm(currentMode_);
  if (!form) return true;
  return form->QueryChangeMode();
}

void ModeManager::HideModeForm(int32_t mode) {
  if (mode == -1) mode = currentMode_;
  if (mode == 0) return;
  if (ModeForm* form = GetModeForm(mode)) form->hide();
}

void ModeManager::ShowModeForm(int32_t mode) {
  if (ModeForm* form = GetModeForm(mode)) form->show();
}

QString ModeManager::ModeCaption(int32_t mode, bool& changes) const {
  changes = true;
  auto term = [this](int32_t code) { return main_ ? main_->LookupTerm(code) : QString(); };
  switch (mode) {
    case 1: return QStringLiteral("Login");
    case 3: return QStringLiteral("Choose a Function");
    case 5: return term(eVenOrdinance);
    case 6: return QStringLiteral("Configuration");
    case 7: return QStringLiteral("Allocation");
    case 8: return term(eVenOfficer);
    case 10: return term(eVenCitation) + QStringLiteral(" Books");
    case 11: return term(eVenCitation) + QStringLiteral(" Lookup");
    case 12: return QStringLiteral("Desktop Book");
    case 13: return term(eVenCitation);
    case 14: return QStringLiteral("Receipts Detailed Entry");
    case 15: return QStringLiteral("Receipts Rapid Entry");
    case 16: return term(eVenPlate);
    case 17: return QStringLiteral("Handheld");
    case 18: return QStringLiteral("Process");
    case 19: return QStringLiteral("Accounting Entries");
    // Its own, as the menu names it: a caption kept from the screen before would name
    // another screen.
    case 20: return QStringLiteral("Miscellaneous Receipts");
    case 21: return QStringLiteral("eChalk Lookup");
    case 22: return term(eVenDocket);
    default:  // 2 ends the program; 23 keeps the caption (the docket lines set theirs)
      changes = false;
      return {};
  }
}

void ModeManager::SetModeCaption() {
  if (currentMode_ == 3 && main_) main_->MainVernacular();
  bool changes = false;
  QString caption = ModeCaption(currentMode_, changes);
  if (changes) SetMainCaption(caption);
}

void ModeManager::SizeModeForm() {
  if (!main_ || currentMode_ == 0) return;
  ModeForm* form = GetModeForm(currentMode_);
  QWidget* client = main_->ClientArea();
  const QSize view = main_->ClientViewSize();
  if (!form || !client || view.height() == 0 || main_->isMinimized()) return;
  // The form fills the window, and never gets less than its fields need: the client area
  // then grows past the window and scrolls.
  const QSize least = form->minimumSize().expandedTo(form->layout() ? form->minimumSizeHint() : QSize());
  const QSize size = view.expandedTo(least);
  client->resize(size);
  form->setGeometry(0, 0, size.width(), size.height());
  main_->ProcessPendingEvents();
  form->Form_Resize();
}

void ModeManager::NotifyModeForm(const QString& menuTag) {
  // A command the screen could not carry out is said, never dropped: the clerk would
  // otherwise take it as done.
  // While a save question is open or its save runs, no command reaches the screen (a key
  // pressed meanwhile would post the entry again, or act on a screen half saved). The Save
  // command holds the turn for its own save.
  if (SaveTurn::Taken()) return;
  const ClerkAction action;
  if (!EndTypedWord()) return;
  std::optional<SaveTurn> saving;
  if (menuTag == QLatin1String("Save")) saving.emplace();
  try {
    if (ModeForm* form = GetModeForm(currentMode_)) form->NotifyMenu(menuTag);
  } catch (const std::exception& error) {
    // A request's failure has been told in its own box.
    if (!AlreadyTold(error)) ShowErrorBox(error);
  } catch (...) {
    ShowUnknownErrorBox();
  }
}

void ModeManager::SetMainCaption(const QString& caption) {
  if (!main_) return;
  main_->setWindowTitle(caption.isEmpty() ? QStringLiteral("Applications") : caption);
}

void ModeManager::SetStatus(const QString& text, QWidget* form) {
  if (!main_) return;
  if (auto* panel = main_->findChild<QWidget*>(QStringLiteral("sbStatusBar"))) {
    if (auto* first = panel->findChild<QWidget*>(QStringLiteral("Panel1")))
      first->setProperty("text", text.isEmpty() ? QStringLiteral("Ready") : text);
  }
  if (form) {
    const QString className = QString::fromLatin1(form->metaObject()->className());
    if (className.toUpper().contains(QStringLiteral("FRM")) ||
        form->objectName().toUpper().contains(QStringLiteral("FRM"))) {
      if (text.isEmpty())
        form->unsetCursor();
      else
        form->setCursor(Qt::WaitCursor);
      form->setEnabled(text.isEmpty());
    }
  }
  main_->ProcessPendingEvents();
}

void ModeManager::SetMenuState(const QString& menuFunction, bool onOff) {
  if (main_) main_->SetupMenu(menuFunction, onOff);
}

ModeManager& Modes() {
  static ModeManager manager;
  return manager;
}

bool ChangeMode(int32_t mode, const Variant& data) { return Modes().ChangeMode(mode, data); }
void SetStatus(const QString& text, QWidget* form) { Modes().SetStatus(text, form); }
void SetMenuState(const QString& menuFunction, bool onOff) {
  Modes().SetMenuState(menuFunction, onOff);
}
void SetMainCaption(const QString& caption) { Modes().SetMainCaption(caption); }

}  // namespace tw
