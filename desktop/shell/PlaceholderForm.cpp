// The stand-in work screen of a mode whose screen is not built yet.
#include "desktop/shell/PlaceholderForm.h"

#include <QLabel>
#include <QStringList>
#include <QVBoxLayout>

#include "desktop/shell/ModeManager.h"

namespace tw {

namespace {

// The commands each screen switches off when it is left. Screens that ask the save question
// switch off every command they act on; the others the set they name.
QStringList CommandsOffOnLeave(int32_t mode) {
  switch (mode) {
    case 11:
    case 21:
      return {"New", "Edit", "Open", "Print", "Find", "Next", "Prior"};
    case 12:
      return {"Open", "Find", "Next", "Prior"};
    case 13:
      return {"New", "Open", "Edit", "Save", "Delete", "Find", "Next", "Prior", "Print"};
    case 14:
    case 19:
      return {"New", "Open", "Edit", "Save", "Delete", "Find", "Next", "Prior", "Print"};
    case 17:
    case 18:
      return {"New", "Edit", "Open", "Delete", "Print", "Find"};
    case 23:
      return {"Open", "Edit", "Save", "Print", "Find", "Next", "Prior"};
    default:
      return {"New", "Open", "Edit", "Save", "Delete", "Find", "Next", "Prior", "Print"};
  }
}

}  // namespace

PlaceholderForm::PlaceholderForm(int32_t mode, const QString& formName, QWidget* parent)
    : ModeForm(parent), mode_(mode), lMessage_(new QLabel(this)) {
  setObjectName(formName);
  lMessage_->setObjectName(QStringLiteral("lMessage"));
  lMessage_->setText(QStringLiteral("This screen is not built yet."));
  lMessage_->setAlignment(Qt::AlignCenter);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lMessage_);
}

bool PlaceholderForm::QueryChangeMode() {
  for (const QString& word : CommandsOffOnLeave(mode_)) SetMenuState(word, false);
  return true;
}

void PlaceholderForm::SetupModeData(const Variant& data) {
  if (mode_ != 23) return;
  int32_t docket = 0;
  try {
    docket = data.toLong();
  } catch (...) {
  }
  SetMainCaption(QStringLiteral("Docket ") + QString::number(docket));
}

}  // namespace tw
