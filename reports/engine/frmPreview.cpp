// The preview window.
#include "reports/engine/frmPreview.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QToolBar>

#include "common/Number.h"
#include "ui/QuestionGuard.h"
#include "ui/UserInterface.h"
#include "reports/engine/PictureBox.h"

namespace tw::rpt {

namespace {

struct Button {
  const char* key;
  const char* tip;
  const char* keys;  // the keystrokes that press it, as its tool tip names them
  QStyle::StandardPixmap icon;
};
const Button kButtons[] = {
    {"PRINT", "Print to Printer", "Ctrl+P", QStyle::SP_DialogSaveButton},
    {"FIRST", "First Page", "Home", QStyle::SP_MediaSkipBackward},
    {"PREV", "Previous Page", "Page Up", QStyle::SP_MediaSeekBackward},
    {"NEXT", "Next Page", "Page Down", QStyle::SP_MediaSeekForward},
    {"LAST", "Last Page", "End", QStyle::SP_MediaSkipForward},
    {"CLOSE", "Close Preview", "Esc", QStyle::SP_DialogCloseButton},
};

int Rounded(double value) { return num::Whole<int>(value); }

}  // namespace

frmPreview::frmPreview() {
  setObjectName(QStringLiteral("frmPreview"));
  // The pages of one report are one question, however the window is shown for each (a scripted
  // user shows it afresh for every page): a clerk who paged on once is heard at the next page as
  // at this one.
  OneQuestionAcrossShowings(*this);
  Toolbar1 = new QToolBar(this);
  Toolbar1->setObjectName(QStringLiteral("Toolbar1"));
  for (const Button& b : kButtons) {
    QAction* action = Toolbar1->addAction(style()->standardIcon(b.icon), QString::fromLatin1(b.tip));
    action->setObjectName(QString::fromLatin1(b.key));
    action->setToolTip(QString::fromLatin1(b.tip) + QStringLiteral(" (") + QString::fromLatin1(b.keys) +
                       QLatin1Char(')'));
    const QString key = QString::fromLatin1(b.key);
    connect(action, &QAction::triggered, this, [this, key] { Press(key); });
  }
  Picture1 = new QWidget(this);
  Picture1->setObjectName(QStringLiteral("Picture1"));
  Picture1->setAutoFillBackground(true);
  QPalette grey = Picture1->palette();
  grey.setColor(QPalette::Window, Qt::gray);
  Picture1->setPalette(grey);
  page_ = std::make_shared<PictureBox>(Picture1);
  page_->widget()->installEventFilter(this);
  VScroll1 = new QScrollBar(Qt::Vertical, this);
  VScroll1->setObjectName(QStringLiteral("VScroll1"));
  HScroll1 = new QScrollBar(Qt::Horizontal, this);
  HScroll1->setObjectName(QStringLiteral("HScroll1"));
  for (QWidget* w : {static_cast<QWidget*>(Toolbar1), Picture1, static_cast<QWidget*>(VScroll1),
                     static_cast<QWidget*>(HScroll1)})
    w->setFocusPolicy(Qt::NoFocus);
  connect(VScroll1, &QScrollBar::valueChanged, this, [this] { MovePage(); });
  connect(HScroll1, &QScrollBar::valueChanged, this, [this] { MovePage(); });
  resize(900, 700);
}

frmPreview::~frmPreview() = default;

double frmPreview::Dpi() const { return page_->PixelsPerInch(); }

void frmPreview::SetPage(float width, float height) {
  page_->SetPageSize(width, height);
  Layout();
}

void frmPreview::Press(const QString& key) {
  // A command that came after a page turn, with it, before the window waits for the next page:
  // it is that page's, in the order pressed.
  if (turned_) {
    pending_ << key;
    return;
  }
  Command = key;
  // A page turn ends the wait and leaves the window open, modal and with the keyboard, for the
  // page it asks for; printing and closing close it.
  if (inExec_ && key != QLatin1String("PRINT") && key != QLatin1String("CLOSE")) {
    turned_ = true;
    setResult(QDialog::Accepted);
    if (waiting_) waiting_->exit();
    return;
  }
  done(QDialog::Accepted);
}

void frmPreview::reject() {
  // Out of the wait for the clerk, the window is on the screen only for the page formatted for
  // it: closed now, nothing waits for that page.
  if (!inExec_ && isVisible()) closed_ = true;
  QDialog::reject();
}

int frmPreview::exec() {
  setResult(0);
  turned_ = false;
  if (closed_) return QDialog::Rejected;
  if (!isVisible()) {
    pending_.clear();
    setAttribute(Qt::WA_ShowModal, true);
    show();
  }
  QPointer<frmPreview> alive(this);
  inExec_ = true;
  // The commands pressed with the last turn come first, one for each page.
  if (!pending_.isEmpty()) Press(pending_.takeFirst());
  if (alive && !turned_ && isVisible()) {
    QEventLoop wait;
    waiting_ = &wait;
    wait.exec(QEventLoop::DialogExec);
    if (!alive) return QDialog::Rejected;
    waiting_ = nullptr;
  }
  if (!alive) return QDialog::Rejected;
  inExec_ = false;
  return result();
}

void frmPreview::setVisible(bool visible) {
  QDialog::setVisible(visible);
  if (visible) return;
  setAttribute(Qt::WA_ShowModal, false);
  if (waiting_) waiting_->exit();
}

QString frmPreview::Display(const QString& title) {
  Command.clear();
  if (closed_) return QStringLiteral("CLOSE");
  setWindowTitle(title);
  Toolbar1->setEnabled(true);
  UI().ExecDialog(*this);
  if (Command.isEmpty()) Command = QStringLiteral("CLOSE");
  if (Command != QLatin1String("CLOSE") && Command != QLatin1String("PRINT")) {
    // The next page is drawn in the window as it stands: its page blank and its toolbar dimmed
    // show that it does not listen meanwhile; a key typed meanwhile waits for it, in order.
    Toolbar1->setEnabled(false);
    page_->Clear();
  }
  return Command;
}

void frmPreview::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  Layout();
}

void frmPreview::Layout() {
  const int toolbarHeight = Toolbar1->sizeHint().height();
  Toolbar1->setGeometry(0, 0, width(), toolbarHeight);
  const int barV = VScroll1->sizeHint().width();
  const int barH = HScroll1->sizeHint().height();
  Picture1->setGeometry(0, toolbarHeight, width() - barV, height() - toolbarHeight - barH);
  page_->widget()->move(0, 0);
  const double dpi = Dpi();
  const QSize pageSize = page_->widget()->size();
  auto fit = [dpi](QScrollBar* bar, int pagePixels, int viewPixels) {
    const int maximum = Rounded((pagePixels - viewPixels) / dpi * 100);
    bar->setPageStep(Rounded(viewPixels / dpi * 100));
    bar->setSingleStep(Rounded(bar->pageStep() * 0.1));
    if (maximum < 0) {
      bar->setMaximum(0);
      bar->hide();
    } else {
      bar->setMaximum(maximum);
      bar->show();
    }
  };
  VScroll1->setGeometry(Picture1->width(), toolbarHeight, barV, Picture1->height());
  fit(VScroll1, pageSize.height(), Picture1->height());
  HScroll1->setGeometry(0, toolbarHeight + Picture1->height(), Picture1->width(), barH);
  fit(HScroll1, pageSize.width(), Picture1->width());
  MovePage();
}

void frmPreview::MovePage() {
  const double dpi = Dpi();
  page_->widget()->move(-Rounded(HScroll1->value() * 0.01 * dpi), -Rounded(VScroll1->value() * 0.01 * dpi));
}

void frmPreview::keyPressEvent(QKeyEvent* event) {
  const Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
  auto step = [mods](QScrollBar* bar) {
    if (mods == Qt::NoModifier) return bar->singleStep();
    if (mods == Qt::ShiftModifier) return bar->pageStep();
    if (mods == Qt::ControlModifier) return bar->maximum();
    return 0;
  };
  switch (event->key()) {
    case Qt::Key_Up:
      VScroll1->setValue(std::max(VScroll1->minimum(), VScroll1->value() - step(VScroll1)));
      return;
    case Qt::Key_Down:
      VScroll1->setValue(std::min(VScroll1->maximum(), VScroll1->value() + step(VScroll1)));
      return;
    case Qt::Key_Left:
      HScroll1->setValue(std::max(HScroll1->minimum(), HScroll1->value() - step(HScroll1)));
      return;
    case Qt::Key_Right:
      HScroll1->setValue(std::min(HScroll1->maximum(), HScroll1->value() + step(HScroll1)));
      return;
    case Qt::Key_P:
      // The one printing key of every program; a P alone or with another modifier is no command.
      if (mods == Qt::ControlModifier) Press(QStringLiteral("PRINT"));
      else QDialog::keyPressEvent(event);
      return;
    case Qt::Key_PageDown:
      Press(QStringLiteral("NEXT"));
      return;
    case Qt::Key_PageUp:
      Press(QStringLiteral("PREV"));
      return;
    case Qt::Key_Home:  // with Ctrl too, as in every document window
      Press(QStringLiteral("FIRST"));
      return;
    case Qt::Key_End:
      Press(QStringLiteral("LAST"));
      return;
    case Qt::Key_Escape:
      Press(QStringLiteral("CLOSE"));
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

bool frmPreview::eventFilter(QObject* watched, QEvent* event) {
  if (watched == page_->widget()) {
    const double dpi = Dpi();
    if (event->type() == QEvent::MouseButtonPress) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      dragX_ = static_cast<float>(mouse->position().x() / dpi);
      dragY_ = static_cast<float>(mouse->position().y() / dpi);
    } else if (event->type() == QEvent::MouseMove) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->buttons() & Qt::LeftButton) {
        const double dx = (mouse->position().x() / dpi - dragX_) * 100;
        const double dy = (mouse->position().y() / dpi - dragY_) * 100;
        auto drag = [](QScrollBar* bar, double change) {
          bar->setValue(std::clamp(Rounded(bar->value() - change), bar->minimum(), bar->maximum()));
        };
        drag(HScroll1, dx);
        drag(VScroll1, dy);
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace tw::rpt
