// The default members of a work screen: what the shell got from a screen without them.
#include "desktop/shell/ModeForm.h"

namespace tw {

ModeForm::ModeForm(QWidget* parent) : QWidget(parent) {}

ModeForm::~ModeForm() = default;

bool ModeForm::QueryChangeMode() { return true; }

void ModeForm::SetupModeData(const Variant&) {}

void ModeForm::Form_Resize() {}

void ModeForm::NotifyMenu(const QString&) {}

void ModeForm::DataChange(QWidget*) {}

}  // namespace tw
