#include "desktop/processes/frmOPProcess.h"

#include <iterator>
#include <limits>
#include <optional>
#include <string>

#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "broker/Broker.h"
#include "broker/BrokerMessageBox.h"
#include "broker/BrokerTransaction.h"
#include "broker/ObjVal.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Error.h"
#include "common/Format.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "desktop/processes/LetterProcesses.h"
#include "desktop/processes/ListProcesses.h"
#include "desktop/processes/ProcessHelpers.h"
#include "desktop/processes/frmRunProcess.h"
#include "desktop/shell/EnterAsTab.h"
#include "desktop/shell/ModeFormTable.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/core/FormatHelpers.h"
#include "desktop/shell/core/Workstation.h"
#include "desktop/shell/core/clsGlobals.h"
#include "desktop/shell/frmMain.h"
#include "ui/InputDuringWork.h"
#include "ui/UserInterface.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/StoredBeforeWait.h"

namespace tw {
namespace {

using namespace process;

constexpr int kProcessMode = 18;
// What a run's record that could not be written leaves: the run's own work stands.
constexpr const char* kRunNotRecorded = "This run is not recorded in the process history.";
// The same as the end of a wait's words (a wait for another program while the run is
// recorded), after what the run left stored.
constexpr const char* kRunNotRecordedAfterWait = "this run is not recorded in the process history";
constexpr int32_t kCfgDays = 103;
constexpr int32_t kDaysNIC = 2;
// The order in which a run refreshes the waiting counts.
constexpr int32_t kCountOrder[] = {4, 1, 5, 2, 3, 8, 11, 9, 10};

int32_t Number(ado::Recordset& rows, const char* column) {
  const Variant& value = rows.Fields(column).Value();
  return value.isNull() || value.isEmpty() ? 0 : value.toLong();
}

// The agency's words in place of the placeholders, in this order, exact case.
std::string WithTerms(std::string text) {
  static const std::pair<const char*, int32_t> placeholders[] = {
      {"%T%", 3}, {"%D%", 15}, {"%C%", 16}, {"%L%", 10}, {"%P%", 19}, {"%G%", 5}, {"%O%", 14}};
  for (const auto& [placeholder, term] : placeholders) {
    if (text.find(placeholder) != std::string::npos) {
      text = ReplaceAll(text, placeholder, GetBroker().Vernacular(term));
    }
  }
  return text;
}

// Sets a column that keeps a workstation's name. A host name runs to 64 characters and a
// name set otherwise to any length, while a database not yet brought to the current schema
// holds fewer: the run is recorded all the same, under as much of the name as the column takes.
void SetWorkstation(ado::Field& field, const std::string& name) {
  field.setValue(Variant(NameFitting(name, field.DefinedSize())));
}

std::string GroupCaption(int32_t major) {
  Broker& broker = GetBroker();
  switch (major) {
    case 1: return broker.Vernacular(15) + " Query";
    case 2: return broker.Vernacular(15) + " Response";
    case 3: return broker.Vernacular(10);
    case 4: return broker.Vernacular(16) + " Query";
    case 5: return broker.Vernacular(16) + " Response";
    case 6: return broker.Vernacular(19);
    case 7: return "Reports";
    case 8: return "Archive";
    case 9: return "Bootable";
    case 10: return "Suspendable";
    case 11: return "Purge";
    default: return "Major";
  }
}

QLabel* Heading(QWidget* parent, const char* name, const char* caption) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(name);
  return label;
}

}  // namespace

frmOPProcess::frmOPProcess() {
  setObjectName("frmOPProcess");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(Px(this, 120), 0, 0, 0);

  scroll_ = new QScrollArea(this);
  scroll_->setObjectName("scrollProcesses");
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setFocusPolicy(Qt::NoFocus);  // the keyboard goes from button to button
  list_ = new QWidget(scroll_);
  list_->setObjectName("processList");
  grid_ = new QGridLayout(list_);
  grid_->setContentsMargins(0, 0, Px(this, 120), 0);
  grid_->setHorizontalSpacing(Px(this, 105));
  grid_->setColumnMinimumWidth(0, Px(this, 2055));
  grid_->setColumnMinimumWidth(1, Px(this, 1215));
  grid_->setColumnMinimumWidth(2, Px(this, 975));
  grid_->setColumnStretch(3, 1);
  grid_->setAlignment(Qt::AlignTop);
  // The headings scroll with the list, as the whole screen does.
  const std::pair<const char*, const char*> heads[] = {
      {"lProcessH", "Process"}, {"lLastRunH", "Last Run"}, {"lByH", "By"}, {"lDescriptionH", "Description"}};
  for (int column = 0; column < 4; ++column) {
    grid_->addWidget(Heading(list_, heads[column].first, heads[column].second), 0, column);
  }
  scroll_->setWidget(list_);
  layout->addWidget(scroll_, 1);
}

void frmOPProcess::Form_Load() { generics_.AddControls(this); }

bool frmOPProcess::QueryChangeMode() {
  for (const char* command : {"New", "Edit", "Open", "Delete", "Print", "Find"}) SetMenuState(command, false);
  return true;
}

void frmOPProcess::SetupModeData(const Variant&) { LoadProcessList(); }

void frmOPProcess::ClearList() {
  for (QWidget* widget : built_) delete widget;
  built_.clear();
  rows_.clear();
}

void frmOPProcess::LoadProcessList() {
  ClearList();
  auto rows = RecordsetOf(GetBroker().Request(bkrProcess_ProcessID, {Variant(int32_t{0})}));
  int32_t group = 0;
  std::vector<int32_t> groups;
  int gridRow = 1;  // below the headings
  QWidget* previous = nullptr;
  for (; !rows->Eof(); rows->MoveNext()) {
    const int32_t major = Number(*rows, "Major");
    if (major != group) {
      group = major;
      auto* count = new QLabel(list_);
      count->setObjectName(QString("lCount%1").arg(major));
      auto* header = new QLabel(Q(GroupCaption(major)), list_);
      header->setObjectName(QString("lMajor%1").arg(major));
      for (QLabel* label : {count, header}) {
        label->setAutoFillBackground(true);
        label->setForegroundRole(QPalette::HighlightedText);
        label->setBackgroundRole(QPalette::Highlight);
        label->setMinimumHeight(Px(this, 255));
      }
      count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      auto* band = new QWidget(list_);
      auto* bandLayout = new QHBoxLayout(band);
      bandLayout->setContentsMargins(0, 0, 0, 0);
      bandLayout->setSpacing(Px(this, 60));
      count->setParent(band);
      header->setParent(band);
      count->setFixedWidth(Px(this, 855));
      bandLayout->addWidget(count);
      bandLayout->addWidget(header, 1);
      built_.push_back(band);  // deleting the band deletes its two labels
      grid_->addWidget(band, gridRow++, 0, 1, 4);
      band->show();
      groups.push_back(major);
    }
    ProcessRow row;
    row.processID = Number(*rows, "ProcessID");
    row.major = major;
    row.minor = Number(*rows, "Minor");
    const int index = static_cast<int>(rows_.size()) + 1;
    row.button = new QPushButton(Q(WithTerms(Text(*rows, "Descr"))), list_);
    row.button->setObjectName(QString("btnExecute%1").arg(index));
    row.button->setProperty("Tag", QString::number(row.processID));
    // At least as wide as the column and as tall as the row; wider when its text needs it.
    row.button->setMinimumHeight(Px(this, 520));
    row.button->setAutoDefault(false);
    row.button->installEventFilter(this);
    connect(row.button, &QPushButton::clicked, this, [this, index] { Execute(index); });
    row.lastRun = new QLabel(list_);
    row.lastRun->setObjectName(QString("lLastRun%1").arg(index));
    row.by = new QLabel(list_);
    row.by->setObjectName(QString("lBy%1").arg(index));
    row.details = new QLabel(Q(WithTerms(Text(*rows, "Details"))), list_);
    row.details->setObjectName(QString("lDescription%1").arg(index));
    row.details->setWordWrap(true);
    for (QLabel* label : {row.lastRun, row.by, row.details}) label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    grid_->addWidget(row.button, gridRow, 0, Qt::AlignTop);
    grid_->addWidget(row.lastRun, gridRow, 1);
    grid_->addWidget(row.by, gridRow, 2);
    grid_->addWidget(row.details, gridRow, 3);
    ++gridRow;
    for (QWidget* widget : {static_cast<QWidget*>(row.button), static_cast<QWidget*>(row.lastRun),
                            static_cast<QWidget*>(row.by), static_cast<QWidget*>(row.details)}) {
      built_.push_back(widget);
      widget->show();  // shown now, not at the next turn of the event loop
    }
    ShowLastRun(row, rows->Fields("LastRun").Value(), Text(*rows, "LastUser"), Text(*rows, "LastWorkstation"));
    if (previous) setTabOrder(previous, row.button);
    previous = row.button;
    rows_.push_back(row);
  }
  // The whole list first, its counts blank: each count is a read of its own over the
  // citations (a second or so at a million), and the clerk sees every process meanwhile.
  FillCounts(groups);
}

void frmOPProcess::ShowLastRun(const ProcessRow& row, const Variant& lastRun, const std::string& user,
                               const std::string& workstation) {
  const auto when = DateOf(lastRun);
  if (when && *when > 2.0) {
    row.lastRun->setText(Q(FormatDate(lastRun) + "\n" + Format(Variant::Date(*when), "Short Time")));
  } else {
    row.lastRun->setText("Never");
  }
  row.by->setText(Q(user + "\n" + workstation));
}

void frmOPProcess::FillCounts(const std::vector<int32_t>& majors) {
  for (int32_t major : majors) {
    if (auto* label = CountLabel(major)) label->clear();
  }
  for (int32_t major : majors) UpdateCount(major);
}

QLabel* frmOPProcess::CountLabel(int32_t major) const {
  return list_->findChild<QLabel*>(QString("lCount%1").arg(major));
}

void frmOPProcess::UpdateCount(int32_t major) {
  QLabel* label = CountLabel(major);
  if (!label) return;
  // Blank until the count is in: a count that fails or is stopped shows nothing, never a
  // number it does not know.
  label->clear();
  std::optional<int32_t> count;
  try {
    count = WaitingCount(major);
  } catch (const Error& e) {
    // Its request has said why in its own box; the other counts are read all the same.
    if (!AlreadyTold(e)) throw;
  }
  if (count) label->setText(QString::number(*count));
  // Each count is shown as it lands, the window drawn before the next read begins; keys
  // typed meanwhile wait for the screen, in order, as they do through any work.
  if (frmMain* main = Modes().MainWindow()) {
    main->ProcessPendingEvents();
  } else {
    ProcessEventsDuringWork();
  }
}

std::optional<int32_t> frmOPProcess::WaitingCount(int32_t major) {
  Broker& broker = GetBroker();
  std::optional<int32_t> count;
  switch (major) {
    case 1: {
      const int16_t days = ValueOf(broker.Request(bkrConfig_Get_Value, {Variant(kCfgDays), Variant(kDaysNIC)})).toInteger();
      count = ValueOf(broker.Request(bkrCitation_Status_Days_Count, {Variant(int16_t{1}), Variant(int32_t{days})})).toLong();
      break;
    }
    case 2:
      count = ValueOf(broker.Request(bkrDMV_Response_Count, {Variant(int16_t{0})})).toLong();
      break;
    case 3:
      count = ValueOf(broker.Request(bkrCitation_Status_Days_Count, {Variant(int16_t{4}), Variant(int32_t{0})})).toLong();
      break;
    case 4:
      count = ValueOf(broker.Request(bkrCitation_CRC_Ready_Count, {Variant::Date(Globals().AsOfDate)})).toLong();
      break;
    case 9:
    case 10: {
      // The plates not yet on the list, counted by the database: one row, not one a plate.
      auto plates = RecordsetOf(broker.Request(major == 9 ? bkrPlates_Boot : bkrPlates_Suspend,
                                               {Variant(int16_t{1}), Variant(int32_t{-1})}));
      count = plates->Eof() ? 0 : Number(*plates, "Plates");
      plates->Close();
      break;
    }
    default:
      break;
  }
  return count;
}

void frmOPProcess::RefreshCounts() {
  FillCounts(std::vector<int32_t>(std::begin(kCountOrder), std::end(kCountOrder)));
}

void frmOPProcess::Execute(int index) {
  if (index < 1 || index > static_cast<int>(rows_.size())) return;
  const ProcessRow row = rows_[static_cast<size_t>(index) - 1];
  const double start = Clock::Now();
  int32_t affected = 0;
  bool success = false;
  std::string results;
  if (!RunProcessDialog().Display(row.major, row.minor, row.button->text().toStdString(), 0,
                                  row.details->text().toStdString(), affected, success, results)) {
    return;
  }
  const double end = Clock::Now();
  // A print the clerk cancelled did not make the report: Last Run keeps the last run that did,
  // and the history alone tells of the cancelled one.
  const bool stamped = !RunProcessDialog().RunCancelled();
  clsGlobals& globals = Globals();
  std::optional<std::string> failure;
  // The stamp as the process row keeps it, for the screen to show.
  std::string recordedUser;
  std::string recordedWorkstation;
  bool recorded = false;
  // The run's work is stored already: a wait for another program while it is recorded ends in
  // words that say so, never that nothing was saved or to try again (a second run).
  std::optional<ado::StoredBeforeWait> stored;
  stored.emplace(std::string(success ? "the run's work is done" : "what the run did stands") + ", but " +
                 kRunNotRecordedAfterWait);
  try {
    Broker& broker = GetBroker();
    BrokerTransaction transaction(broker);
    try {
      if (stamped) {
        auto process = RecordsetOf(broker.Request(bkrProcess_ProcessID, {Variant(row.processID)}));
        if (process->Eof()) throw Error(err::ObjectRequired, "The process is no longer there.", "frmOPProcess");
        process->Fields("LastRun").setValue(Variant::Date(end));
        process->Fields("LastUser").setValue(Variant(globals.UserID));
        SetWorkstation(process->Fields("LastWorkstation"), globals.Workstation);
        process->Update();
        recordedUser = Text(*process, "LastUser");
        recordedWorkstation = Text(*process, "LastWorkstation");
      }

      auto history = RecordsetOf(broker.Request(bkrProcess_History_ProcessID, {Variant(row.processID)}));
      int64_t runNumber = 1;
      if (!history->Eof()) runNumber = int64_t{Number(*history, "RunNumber")} + 1;
      if (runNumber > std::numeric_limits<int32_t>::max()) {
        throw Error(err::Overflow, "Overflow", "frmOPProcess");
      }
      history->AddNew();
      history->Fields("ProcessID").setValue(Variant(row.processID));
      history->Fields("RunNumber").setValue(Variant(static_cast<int32_t>(runNumber)));
      history->Fields("RanOn").setValue(Variant::Date(end));
      // The elapsed time as a moment of day 0 (1899-12-30 00:01:05 for 65 seconds).
      history->Fields("Duration").setValue(Variant::Date(end - start));
      history->Fields("User").setValue(Variant(globals.UserID));
      SetWorkstation(history->Fields("Workstation"), globals.Workstation);
      history->Fields("AffectedCount").setValue(Variant(affected));
      history->Fields("Success").setValue(Variant(int32_t{success ? -1 : 0}));
      history->Fields("Results").setValue(Variant(results));
      history->Update();
      if (transaction.RequestFailed()) throw Error(kFailureTold, transaction.RequestFailure(), "frmOPProcess");
      transaction.Commit();
      recorded = true;
      stored.reset();
    } catch (const Error& e) {
      // A request's failure is told once, in this screen's box: its kept box is taken back.
      const std::string told =
          e.number() == kFailureTold && transaction.RequestFailed() ? transaction.TakeRequestFailure() : std::string();
      transaction.Rollback();
      if (!told.empty()) throw Error(err::ObjectRequired, told, "frmOPProcess");
      throw;
    }
    if (stamped) ShowLastRun(row, Variant::Date(end), recordedUser, recordedWorkstation);
    RefreshCounts();
  } catch (const Error& e) {
    // A request that failed outside the record's transaction (a count read again) has told it.
    if (!AlreadyTold(e)) failure = e.description();
    // The run's own work stands whatever stopped its record: the box says what is missing,
    // once (a wait's words have said it).
    if (!recorded && (!failure || failure->find(kRunNotRecordedAfterWait) == std::string::npos))
      failure = (failure ? *failure + "\r\n" : std::string()) + kRunNotRecorded;
  }
  if (failure) UI().MsgBox(Q(*failure), vbOKOnly, "Error");
}

bool frmOPProcess::eventFilter(QObject* watched, QEvent* event) {
  auto* button = qobject_cast<QPushButton*>(watched);
  if (!button) return ModeForm::eventFilter(watched, event);
  if (event->type() == QEvent::FocusIn) {
    // A button the clerk clicks is in sight already; one reached by the keyboard is brought there.
    if (static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason) scroll_->ensureWidgetVisible(button, 0, 0);
  } else if (event->type() == QEvent::KeyPress) {
    if (MoveOnAtEnter(event)) return true;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
      QScrollBar* bar = scroll_->verticalScrollBar();
      const int step = button->height();
      bar->setValue(bar->value() + (key == Qt::Key_PageDown ? step : -step));
      return true;
    }
  }
  return ModeForm::eventFilter(watched, event);
}

void AddProcessScreens(ModeFormTable& screens) {
  screens.Add(kProcessMode, "frmOPProcess", [] { return new frmOPProcess(); });
  RegisterLetterProcesses();
  RegisterListProcesses();
}

}  // namespace tw
