// The progress box.
#include "reports/engine/Dialog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/ProgramEnd.h"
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
  // A box the run shows for its own work: it never takes the keyboard from the window the clerk
  // works in (a key typed meanwhile, such as the preview's next page turn, waits for that window
  // until the work is over), and blocks none of the program's windows; its Cancel is at hand
  // for a click.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setWindowFlags((windowFlags() | Qt::WindowDoesNotAcceptFocus) & ~Qt::WindowCloseButtonHint &
                 ~Qt::WindowContextHelpButtonHint);
  lReport = new QLabel(QStringLiteral("Label1"), this);
  lReport->setObjectName(QStringLiteral("lReport"));
  lReport->setMinimumWidth(280);
  btnAbort = new QPushButton(QStringLiteral("&Cancel..."), this);
  btnAbort->setObjectName(QStringLiteral("btnAbort"));
  btnAbort->setFocusPolicy(Qt::NoFocus);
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
  ProcessEventsDuringWork(this, hearsEscape_ ? OtherInput::HeldButEscape : OtherInput::Held);
}

void Dialog::reject() { Abort(); }

bool Dialog::Status(const QString& text, bool hearsEscape) {
  if (text.isEmpty()) {
    CancelRequested = false;
    btnAbort->setEnabled(true);
    hide();
    return false;
  }
  hearsEscape_ = hearsEscape;
  QString shown = text;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  lReport->setText(shown);
  const bool appearing = !isVisible();
  if (appearing) {
    beneath_ = QApplication::activeWindow();
    StandAboveWindowInUse(*this);
    show();
  }
  if (!appearing && sinceEvents_.isValid() && sinceEvents_.elapsed() < kRefreshMs) return CancelRequested;
  if (QGuiApplication::platformName() != QLatin1String("offscreen")) raise();
  // The box's Cancel hears the clerk (and Escape, when the run says so); a key for the report's
  // window waits for the report.
  ProcessEventsDuringWork(this, hearsEscape ? OtherInput::HeldButEscape : OtherInput::Held);
  sinceEvents_.start();
  // The clerk closed the program meanwhile: the run stops here, as its Cancel stops it, and the
  // close follows once the run has ended in its own words.
  if (ProgramEndAsked()) Abort();
  return CancelRequested;
}

bool Dialog::event(QEvent* event) {
  const bool handled = QDialog::event(event);
  // Given the keyboard all the same (a platform that activates every window it shows), the box
  // gives it back at once to the window it opened over.
  if (event->type() == QEvent::WindowActivate && beneath_ && beneath_ != this && beneath_->isVisible())
    QApplication::setActiveWindow(beneath_);
  return handled;
}

bool ProgressStatus(const std::string& text, bool hearsEscape) {
  if (text.empty() && !shared) return false;
  return Dialog::Instance().Status(QString::fromStdString(text), hearsEscape);
}

}  // namespace tw::rpt
