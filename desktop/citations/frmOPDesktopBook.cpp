// The desktop ticket book screen.
#include "desktop/citations/frmOPDesktopBook.h"

#include <optional>
#include <string>

#include <QHeaderView>
#include <QKeyEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "broker/Broker.h"
#include "broker/BrokerMessageBox.h"
#include "broker/ObjVal.h"
#include "common/MessageBox.h"
#include "common/Number.h"
#include "common/Requests.h"
#include "desktop/shell/EnterAsTab.h"
#include "desktop/shell/FieldText.h"
#include "desktop/shell/ListHelpers.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/frmMessage.h"
#include "ui/UserInterface.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/StoredBeforeWait.h"

namespace tw {

namespace {
// The book the "Desktop" holds, 0 when none or when the request failed.
int32_t DesktopBook() {
  auto answer = GetBroker().Request(bkrBook_Desktop).as<ObjVal>();
  return answer ? num::Long(Val(answer->DefaultValue())) : 0;
}
}  // namespace

frmOPDesktopBook::frmOPDesktopBook() : lvBooks(new QTreeWidget(this)) {
  lvBooks->setObjectName(QStringLiteral("lvBooks"));
  lvBooks->setRootIsDecorated(false);
  lvBooks->setSelectionMode(QAbstractItemView::SingleSelection);
  lvBooks->setAllColumnsShowFocus(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lvBooks);
  connect(lvBooks, &QTreeWidget::itemDoubleClicked, this, [this] { AssignSelected(); });
}

frmOPDesktopBook::~frmOPDesktopBook() {
  if (books_) books_->Close();
}

void frmOPDesktopBook::Form_Load() {
  const struct {
    const char* header;
    Qt::Alignment alignment;
  } columns[] = {{"Book", Qt::AlignLeft},        {"Selected", Qt::AlignLeft},      {"Seq From", Qt::AlignRight},
                 {"Seq Thru", Qt::AlignRight},   {"Highest Used", Qt::AlignRight}, {"Date Used", Qt::AlignRight},
                 {"Available", Qt::AlignLeft}};
  QStringList headers;
  for (const auto& column : columns) headers << QString::fromLatin1(column.header);
  lvBooks->setHeaderLabels(headers);
  for (int i = 0; i < headers.size(); ++i)
    lvBooks->headerItem()->setTextAlignment(i, columns[i].alignment | Qt::AlignVCenter);
  generics_.AddControls(this);
  // Installed after the shared behaviour's filters, so the screen sees every key first.
  lvBooks->installEventFilter(this);
  AutoSizeColumns(*lvBooks);
}

bool frmOPDesktopBook::QueryChangeMode() {
  if (books_) {
    books_->Close();
    books_.reset();
  }
  for (const char* command : {"Open", "Find", "Next", "Prior"}) SetMenuState(QString::fromLatin1(command), false);
  return true;
}

void frmOPDesktopBook::SetupModeData(const Variant&) {
  SetMenuState(QStringLiteral("Open"), true);
  for (const char* command : {"Find", "Next", "Prior"}) SetMenuState(QString::fromLatin1(command), false);
  lvBooks->clear();
  FillBookList();
}

void frmOPDesktopBook::FillBookList() {
  if (books_) books_->Close();
  books_ = GetBroker().Request(bkrBook_Available).as<ado::Recordset>();
  if (!books_) {
    ShowListNotRead(*lvBooks, QStringLiteral("The list of books"));
    return;
  }
  FillListView(*lvBooks, *books_,
               {"Book", "Selected", "SeqFrom", "SeqThru", "HighestSeq", "LastDateUsed", "Available"});
  for (int i = 0; i < lvBooks->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = lvBooks->topLevelItem(i);
    if (row->text(1).trimmed() == QLatin1String("Selected")) {
      lvBooks->scrollToItem(row);
      lvBooks->setCurrentItem(row);
      return;
    }
  }
  if (lvBooks->topLevelItemCount() > 0) {
    // With no book chosen before, the first is: Enter then assigns it, as "Open" does.
    lvBooks->setCurrentItem(lvBooks->topLevelItem(0));
    lvBooks->setFocus();
  }
  Form_Resize();
}

void frmOPDesktopBook::AssignSelected() {
  QTreeWidgetItem* row = lvBooks->currentItem();
  if (!row || !row->isSelected()) return;
  if (!QuerySaveDesktopBook()) return;
  const QString book = row->text(0).trimmed();
  const int32_t number = num::Long(Val(Variant(book.toStdString())));

  // The request shows its own refusal; a failure it did not report is reported here.
  const uint64_t boxesBefore = MsgBoxCount();
  GetBroker().Request(bkrBook_AssignDesktop, {Variant(number)});
  const bool reported = MsgBoxCount() != boxesBefore;
  int32_t desktop = 0;
  {
    // A request that told nothing has committed: a wait for another program while the desktop's
    // book is read back says so, with Retry for that read, never that nothing was saved.
    std::optional<ado::StoredBeforeWait> stored;
    if (!reported)
      stored.emplace("the assignment of book " + S(book) + " to the desktop is saved, but it was not read back",
                     "Retry reads it now; Cancel leaves it unread.", "Assign Desktop Book");
    desktop = DesktopBook();
    if (!reported && !LastRequestFailure().empty()) {
      // Its box has told what is stored; the list would show the desktop's book as it was.
      lvBooks->clear();
      ShowListNotRead(*lvBooks, QStringLiteral("The list of books"));
      return;
    }
  }
  if (desktop == number) {
    ShowMessage(QStringLiteral("Book ") + book + QStringLiteral(" assigned to Desktop "));
    ChangeMode(3);
    return;
  }
  if (!reported) ShowMessage(QStringLiteral("Book ") + book + QStringLiteral(" was not assigned to Desktop."));
  lvBooks->clear();
  FillBookList();
}

void frmOPDesktopBook::Form_Resize() {
  // The list fills the screen through its layout, keeping one line of text free below it.
  if (auto* box = layout()) box->setContentsMargins(box->contentsMargins().left(), box->contentsMargins().top(),
                                                   box->contentsMargins().right(), fontMetrics().height());
  AutoSizeColumns(*lvBooks);
}

void frmOPDesktopBook::NotifyMenu(const QString& command) {
  if (command == QLatin1String("Open")) AssignSelected();
}

void frmOPDesktopBook::DataChange(QWidget*) {}

bool frmOPDesktopBook::eventFilter(QObject* watched, QEvent* event) {
  if (OpenOrMoveOnAtEnter(watched, event, lvBooks, [this] { AssignSelected(); })) return true;
  return ModeForm::eventFilter(watched, event);
}

}  // namespace tw
