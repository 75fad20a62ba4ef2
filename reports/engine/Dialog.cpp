// The progress box.
#include "reports/engine/Dialog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "reports/engine/Progress.h"
#include "ui/InputDuringWork.h"

namespace tw::rpt {

namespace {
Dialog* shared = nullptr;
}

Dialog& Dialog::Instance() {
  if (!shared) shared = new Dialog();
  return *shared;
}

bool Dialog::IsShown() { return shared && shared->isVisible(); }

Dialog::Dialog() {
  setObjectName(QStringLiteral("Dialog"));
  setWindowTitle(QApplication::applicationName());
  setWindowModality(Qt::ApplicationModal);
  setWindowFlags(windowFlags() & ~Qt::WindowCloseButtonHint & ~Qt::WindowContextHelpButtonHint);
  lReport = new QLabel(QStringLiteral("Label1"), this);
  lReport->setObjectName(QStringLiteral("lReport"));
  lReport->setMinimumWidth(280);
  btnAbort = new QPushButton(QStringLiteral("&Cancel..."), this);
  btnAbort->setObjectName(QStringLiteral("btnAbort"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lReport);
  layout->addWidget(btnAbort, 0, Qt::AlignHCenter);
  connect(btnAbort, &QPushButton::clicked, this, &Dialog::Abort);
}

void Dialog::Abort() {
  if (CancelRequested) return;
  CancelRequested = true;
  btnAbort->setEnabled(false);
  lReport->setText(QStringLiteral("Cancelling..."));
  ProcessEventsDuringWork(this);
}

bool Dialog::Status(const QString& text) {
  if (text.isEmpty()) {
    CancelRequested = false;
    btnAbort->setEnabled(true);
    hide();
    return false;
  }
  QString shown = text;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  lReport->setText(shown);
  const bool appearing = !isVisible();
  if (appearing) show();
  if (!appearing && sinceEvents_.isValid() && sinceEvents_.elapsed() < kRefreshMs) return CancelRequested;
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) raise();
  // The box and its Cancel hear the clerk; a key for the report's window waits for the report.
  ProcessEventsDuringWork(this);
  sinceEvents_.start();
  return CancelRequested;
}

bool ProgressStatus(const std::string& text) {
  if (text.empty() && !shared) return false;
  return Dialog::Instance().Status(QString::fromStdString(text));
}

}  // namespace tw::rpt
