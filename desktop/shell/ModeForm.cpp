// The default members of a work screen (what the shell got from a screen without them), its
// load at the first showing and the save question.
#include "desktop/shell/ModeForm.h"

#include <cstdint>

#include "common/MessageBox.h"
#include "desktop/shell/SaveTurn.h"
#include "desktop/shell/TypedWord.h"
#include "ui/UserInterface.h"

namespace tw {
namespace {

// How many save questions the clerk has cancelled since the program started.
uint64_t cancelledQuestions = 0;

}  // namespace

ModeForm::ModeForm(QWidget* parent) : QWidget(parent) {}

ModeForm::~ModeForm() = default;

void ModeForm::Form_Load() {}

bool ModeForm::QueryChangeMode() { return true; }

void ModeForm::SetupModeData(const Variant&) {}

void ModeForm::Form_Resize() {}

void ModeForm::NotifyMenu(const QString&) {}

void ModeForm::DataChange(QWidget*) {}

void ModeForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (loaded_) return;
  // Marked first: a load that fails is not tried again at every showing.
  loaded_ = true;
  Form_Load();
}

bool AskSaveChanges(const QString& subject, const std::function<bool()>& save,
                    const std::function<void()>& drop, const std::function<void()>& cancelled) {
  const SaveTurn turn;
  if (!turn.Held()) return false;
  switch (UI().MsgBox(QStringLiteral("Save changes?"), vbYesNoCancel | vbQuestion,
                      subject + QStringLiteral(" Modified"))) {
    case vbYes:
      return save();
    case vbNo:
      if (drop) drop();
      return true;
    default:
      ++cancelledQuestions;
      if (cancelled) cancelled();
      return false;
  }
}

bool EndTypedWord() {
  const uint64_t cancelled = cancelledQuestions;
  TypedWord::End();
  return cancelledQuestions == cancelled;
}

}  // namespace tw
