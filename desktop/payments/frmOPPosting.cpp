// The receipts posting screen: an empty work area in the mode protocol.
#include "desktop/payments/frmOPPosting.h"

#include <QFocusFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "desktop/shell/EnterAsTab.h"
#include "desktop/shell/ModeManager.h"
#include "ui/UserInterface.h"

namespace tw {

frmOPPosting::frmOPPosting() {
  setObjectName(QStringLiteral("frmOPPosting"));
  auto* outer = new QVBoxLayout(this);
  lvPosting = new QTreeWidget(this);
  lvPosting->setObjectName(QStringLiteral("lvPosting"));
  lvPosting->setRootIsDecorated(false);
  lvPosting->installEventFilter(this);
  outer->addWidget(lvPosting, 1);
  outer->addStretch(0);
  lvPosting->hide();
}

frmOPPosting::~frmOPPosting() = default;

void frmOPPosting::Form_Load() {
  lvPosting->setHeaderLabels({QString(), QStringLiteral("Transaction"), QStringLiteral("Date"), QStringLiteral("Type"),
                              QStringLiteral("Amount"), QStringLiteral("Allocation"), QStringLiteral("Payer"),
                              QStringLiteral("Remarks")});
  for (int column : {2, 4, 5}) lvPosting->headerItem()->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
  lvPosting->setColumnHidden(0, true);
  generics_.AddControls(this);
}

void frmOPPosting::SetupModeData(const Variant&) {
  // The screen opens on its list, empty while the posting step has no work, so that the
  // keyboard has a visible place on it: an empty work area would leave the focus nowhere
  // to be seen.
  SetPostingViewState(3);
  SetMenuState(QStringLiteral("Save"), true);
}

void frmOPPosting::SetPostingViewState(int32_t state) {
  if (state == 0 || state == 1) {
    lvPosting->hide();
  } else if (state == 3) {
    lvPosting->show();
  } else {
    return;
  }
  viewState_ = state;
  Form_Resize();
}

bool frmOPPosting::QuerySavePosting() {
  for (const char* command : {"New", "Edit", "Open", "Save", "Delete", "Print"})
    SetMenuState(QString::fromLatin1(command), false);
  return true;
}

bool frmOPPosting::QueryChangeMode() {
  QuerySavePosting();
  for (const char* command : {"Next", "Prior", "Find", "Open", "Edit"}) SetMenuState(QString::fromLatin1(command), false);
  return true;
}

// The posting step has no commands of its own yet.
void frmOPPosting::NotifyMenu(const QString&) {}

void frmOPPosting::DataChange(QWidget*) {}

void frmOPPosting::Form_Resize() {
  if (layout()) layout()->activate();
}

bool frmOPPosting::eventFilter(QObject* watched, QEvent* event) {
  // A row of the list opens nothing.
  if (OpenOrMoveOnAtEnter(watched, event, lvPosting, {})) return true;
  // A list without rows draws no current row: a frame around it shows where the keyboard is.
  if (watched == lvPosting && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    if (!focusFrame_) focusFrame_ = new QFocusFrame(this);
    focusFrame_->setWidget(event->type() == QEvent::FocusIn ? lvPosting : nullptr);
  }
  return ModeForm::eventFilter(watched, event);
}

}  // namespace tw
