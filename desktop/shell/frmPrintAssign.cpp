// The printer assignment dialog.
#include "desktop/shell/frmPrintAssign.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/Error.h"
#include "common/MessageBox.h"
#include "desktop/shell/ComboHelpers.h"
#include "ui/UserInterface.h"

namespace tw {

namespace {

// Builds a read-only list sized to show at least 24 characters; the object name is what callers
// and tests look it up by.
QComboBox* NewList(const char* name, QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(QString::fromLatin1(name));
  combo->setEditable(false);
  combo->setMinimumContentsLength(24);
  return combo;
}

// Turning auto-default off keeps a focused button from taking Enter, so Enter goes only to the
// button marked default (OK).
QPushButton* NewButton(const char* name, const QString& caption, QWidget* parent) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setAutoDefault(false);
  return button;
}

}  // namespace

frmPrintAssign::frmPrintAssign(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmPrintAssign"));
  setWindowTitle(QStringLiteral("Printer Assignment"));

  OKButton_ = NewButton("OKButton", QStringLiteral("OK"), this);
  OKButton_->setDefault(true);
  CancelButton_ = NewButton("CancelButton", QStringLiteral("Cancel"), this);
  btnApply_ = NewButton("btnApply", QStringLiteral("&Apply"), this);
  btnApplyAll_ = NewButton("btnApplyAll", QStringLiteral("Apply to Al&l"), this);
  cboReport_ = NewList("cboReport", this);
  cboPrinter_ = NewList("cboPrinter", this);
  cboTray_ = NewList("cboTray", this);

  auto* fields = new QGridLayout;
  // Each caption sits on its own row above its list, both in column 0, so the row count advances
  // twice per entry; the buddy lets the caption's & mnemonic move focus to the list.
  const struct {
    const char* caption;
    QComboBox* combo;
  } rows[] = {{"&Report:", cboReport_}, {"&Printer:", cboPrinter_}, {"Paper &Source:", cboTray_}};
  int row = 0;
  for (const auto& [caption, combo] : rows) {
    auto* label = new QLabel(QString::fromLatin1(caption), this);
    label->setBuddy(combo);
    fields->addWidget(label, row++, 0);
    fields->addWidget(combo, row++, 0);
  }
  // After the loop the row count is 6, one past the last list, so the stretch takes spare height
  // and holds the fields at the top.
  fields->setRowStretch(row, 1);
  auto* buttons = new QVBoxLayout;
  for (QPushButton* button : {OKButton_, CancelButton_, btnApply_, btnApplyAll_}) buttons->addWidget(button);
  buttons->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(fields, 1);
  layout->addLayout(buttons);

  // Tab runs OK, Cancel, the three lists, then Apply and Apply to All.
  setTabOrder(OKButton_, CancelButton_);
  setTabOrder(CancelButton_, cboReport_);
  setTabOrder(cboReport_, cboPrinter_);
  setTabOrder(cboPrinter_, cboTray_);
  setTabOrder(cboTray_, btnApply_);
  setTabOrder(btnApply_, btnApplyAll_);

  // Printer and tray wait disabled, and both Apply buttons off, until a category is shown.
  cboPrinter_->setEnabled(false);
  cboTray_->setEnabled(false);
  EnableApply(false, false);

  OnComboChoice(*cboReport_, [this] { cboReport_Click(); });
  OnComboChoice(*cboPrinter_, [this] { cboPrinter_Click(); });
  OnComboChoice(*cboTray_, [this] { cboTray_Click(); });
  connect(btnApply_, &QPushButton::clicked, this, [this] { btnApply_Click(); });
  connect(btnApplyAll_, &QPushButton::clicked, this, [this] { btnApplyAll_Click(); });
  connect(OKButton_, &QPushButton::clicked, this, [this] { OKButton_Click(); });
  connect(CancelButton_, &QPushButton::clicked, this, &QDialog::reject);

  // The printer list is filled once here; the tray list is rebuilt for each printer in
  // cboPrinter_Click.
  assignments_ = std::make_unique<clsPrtAssign>();
  trays_.InitPrinterList(*cboPrinter_);
}

frmPrintAssign::~frmPrintAssign() = default;

// reportIds_ keeps the IDs in item order after the "Choose Report..." prompt, so list index i maps
// to reportIds_[i - 1]: "R1;Tickets" shows "Tickets" with ID "R1", while "R2" shows and stores
// "R2".
void frmPrintAssign::LoadReports(const QStringList& Reports) {
  reportIds_.clear();
  cboReport_->clear();
  cboReport_->addItem(QStringLiteral("Choose Report..."));
  for (const QString& report : Reports) {
    const QStringList parts = report.split(QLatin1Char(';'));
    cboReport_->addItem(parts.size() > 1 ? parts[1] : parts[0]);
    reportIds_.append(parts[0]);
  }
  cboReport_->setCurrentIndex(0);
  cboReport_Click();
}

void frmPrintAssign::EnableApply(bool apply, bool applyAll) {
  btnApply_->setEnabled(apply);
  btnApplyAll_->setEnabled(applyAll);
}

// An enabled Apply means the category last shown has unapplied changes; answering Yes saves them
// through btnApply_Click while shownId_ still names that category, before it is replaced below.
void frmPrintAssign::cboReport_Click() {
  if (btnApply_->isEnabled()) {
    const int32_t answer = UI().MsgBox(QStringLiteral("Save printer assignment for ") + shownCaption_,
                                       vbYesNo | vbQuestion, QStringLiteral("Save Assignment"));
    if (answer == vbYes) {
      btnApply_Click();
    } else {
      EnableApply(false, false);
      shownId_.clear();
    }
  }

  // Marks the changes below as the dialog's own, so cboPrinter_Click does not enable Apply for
  // them.
  filling_ = true;
  const int index = cboReport_->currentIndex();
  // Index 0 is the prompt and -1 an empty list; either way no category is shown and both lists
  // lose their selection.
  if (index <= 0 || index > reportIds_.size()) {
    cboPrinter_->setEnabled(false);
    cboTray_->setEnabled(false);
    shownId_.clear();
    shownCaption_.clear();
    cboPrinter_->setCurrentIndex(-1);
    cboTray_->setCurrentIndex(-1);
  } else {
    // GetAssignment fills assignedPrinter_ and assignedBin_, which cboPrinter_Click then uses to
    // pick the tray in the rebuilt list.
    const QString id = reportIds_[index - 1];
    assignments_->GetAssignment(id, assignedPrinter_, assignedBin_);
    // A printer no longer installed leaves the list without a selection.
    ComboFindString(*cboPrinter_, assignedPrinter_, true);
    cboPrinter_Click();
    // A bin the printer does not offer falls back to its first tray.
    if (!ComboFindItemData(*cboTray_, assignedBin_)) cboTray_->setCurrentIndex(0);
    cboPrinter_->setEnabled(true);
    cboTray_->setEnabled(true);
    shownCaption_ = cboReport_->currentText();
    shownId_ = id;
  }
  filling_ = false;
}

void frmPrintAssign::cboPrinter_Click() {
  // With no printer selected an empty name is passed for the tray collection.
  trayList_ = trays_.GetTrayCollection(cboPrinter_->currentIndex() >= 0 ? cboPrinter_->currentText() : QString());
  trays_.InitTrayList(*cboTray_, trayList_, 0);
  if (!ComboFindItemData(*cboTray_, assignedBin_)) cboTray_->setCurrentIndex(0);
  if (!filling_) EnableApply(true, true);
}

void frmPrintAssign::cboTray_Click() {
  if (!filling_) EnableApply(true, true);
}

// Saves the printer and tray showing now, not the ones read, so the same choice can go to any ID;
// the tray's item data is narrowed to int16_t. An Error is shown under the dialog's title and
// gives false.
bool frmPrintAssign::SaveAssignment(const QString& id) {
  const QString printer = cboPrinter_->currentIndex() >= 0 ? cboPrinter_->currentText() : QString();
  const int32_t bin = ComboItemData(*cboTray_, cboTray_->currentIndex());
  try {
    assignments_->Assign(id, printer, static_cast<int16_t>(bin), true);
  } catch (const Error& error) {
    UI().MsgBox(QString::fromStdString(error.description()), vbCritical, windowTitle());
    return false;
  }
  return true;
}

void frmPrintAssign::btnApply_Click() {
  // With no category shown nothing is saved; Apply stays enabled only when the save fails.
  if (shownId_.isEmpty()) return;
  if (SaveAssignment(shownId_)) btnApply_->setEnabled(false);
}

void frmPrintAssign::btnApplyAll_Click() {
  // Stops at the first failed save, leaving both buttons enabled; the IDs before it are already
  // saved.
  for (const QString& id : reportIds_) {
    if (!SaveAssignment(id)) return;
  }
  EnableApply(false, false);
}

// Applies any pending choice, then closes whether or not that save succeeded.
void frmPrintAssign::OKButton_Click() {
  btnApply_Click();
  accept();
}

}  // namespace tw
