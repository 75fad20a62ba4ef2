// frmMessage: the program's own modal message form.
#include "desktop/shell/frmMessage.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/QuestionGuard.h"
#include "ui/UserInterface.h"

namespace tw {

frmMessage::frmMessage(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmMessage"));
  setModal(true);
  lMessage_ = new QLabel(this);
  lMessage_->setObjectName(QStringLiteral("lMessage"));
  // A message is plain text: a "<" in it must show as written.
  lMessage_->setTextFormat(Qt::PlainText);
  lMessage_->setWordWrap(true);
  lMessage_->setMinimumWidth(280);
  btnOK_ = new QPushButton(tr("OK"), this);
  btnOK_->setObjectName(QStringLiteral("btnOK"));
  btnOK_->setDefault(true);
  btnOK_->setAutoDefault(true);
  connect(btnOK_, &QPushButton::clicked, this, &QDialog::accept);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOK_);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lMessage_);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void frmMessage::Display(const QString& text) {
  setWindowTitle(QCoreApplication::applicationName());
  lMessage_->setText(text);
  btnOK_->setFocus();
  // The program tells this after a clerk's command, often while keys are still coming: an
  // Enter typed on must not close it unread.
  GuardQuestion(*this);
  UI().ExecDialog(*this);
}

void ShowMessage(const QString& text) {
  // A fresh form for every message: nothing of one message stays for the next.
  frmMessage form;
  form.Display(text);
}

}  // namespace tw
