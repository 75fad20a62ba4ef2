#include "desktop/processes/frmRunProcess.h"

#include <filesystem>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <QWindow>

#include "broker/Broker.h"
#include "common/Number.h"
#include "desktop/processes/ProcessHelpers.h"
#include "broker/ObjVal.h"
#include "common/DateTime.h"
#include "common/Error.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "desktop/shell/ChosenFile.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/ProgramVersion.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/clsOpenSave.h"
#include "desktop/shell/core/EmbeddedDatabase.h"
#include "desktop/shell/core/FormatHelpers.h"
#include "desktop/shell/core/clsGlobals.h"
#include "desktop/shell/frmMain.h"
#include "ui/InputDuringWork.h"
#include "ui/UserInterface.h"
#include "platform/ado/Recordset.h"
#include "platform/settings/Settings.h"
#include "reports/engine/RptEngine.h"

namespace tw {
namespace {

using namespace process;

constexpr int32_t kProcDMVQuery = 1;
constexpr int32_t kProcCourtQuery = 4;
constexpr int32_t kProcReports = 7;
constexpr int32_t kProcMark = 0;
constexpr int32_t kProcExport = 1;
constexpr int32_t kProcImport = 2;
constexpr int32_t kReportUnresolved = 103;
constexpr int32_t kCfgPathTemplate = 114;
constexpr int32_t kPathDMVExport = 1;
constexpr int32_t kCfgState = 602;
constexpr int32_t kCfgCitationStatus = 801;
constexpr int32_t kTermState = 12;
constexpr int kStatusRows = 5;
constexpr qint64 kEventsEveryMs = 50;
// The bar's caption while no stretch of the step is named (Stretch).
constexpr const char* kProgressCaption = "Progress:";

// While it lives, a close reaches only the dialog: the window manager's close of the main window
// would otherwise end the program under the run.
class ClosesOnlyFor : public QObject {
 public:
  explicit ClosesOnlyFor(QWidget* dialog) : dialog_(dialog) { qApp->installEventFilter(this); }
  ~ClosesOnlyFor() override { qApp->removeEventFilter(this); }
  ClosesOnlyFor(const ClosesOnlyFor&) = delete;
  ClosesOnlyFor& operator=(const ClosesOnlyFor&) = delete;

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Close) return false;
    if (watched == dialog_->windowHandle()) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    return !widget || (widget != dialog_ && !dialog_->isAncestorOf(widget));
  }

 private:
  QWidget* dialog_;
};

std::string TwoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// The live rows of a configuration list, in ElementID order.
std::shared_ptr<ado::Recordset> ConfigList(int32_t list) {
  return RecordsetOf(GetBroker().Request(bkrConfig_ConfigID, {Variant(list), Variant("")}));
}


}  // namespace

frmLogViewer::frmLogViewer(QWidget* parent) : QDialog(parent) {
  setObjectName("frmLogViewer");
  setWindowTitle("Log View");
  auto* layout = new QVBoxLayout(this);
  auto* log = new QPlainTextEdit(this);
  log->setObjectName("cLog");
  log->setReadOnly(true);
  log->setLineWrapMode(QPlainTextEdit::NoWrap);
  log->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  layout->addWidget(log, 1);
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("OKButton");
  layout->addWidget(ok, 0, Qt::AlignHCenter);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  setMinimumSize(LeastSize());
  resize(LeastSize() * 3);
  RaiseWhenShown(*this);
}

QSize frmLogViewer::LeastSize() const { return QSize(Px(this, 2000), Px(this, 2000)); }

void frmLogViewer::Display(const std::string& Log) {
  auto* log = findChild<QPlainTextEdit*>("cLog");
  // The log's lines end in CR LF; the viewer shows them as lines.
  log->setPlainText(Q(Log).replace("\r\n", "\n"));
  UI().ExecDialog(*this);
  log->clear();
}

frmRunProcess::frmRunProcess(QWidget* parent) : QDialog(parent) {
  setObjectName("frmRunProcess");
  setWindowTitle("Dialog Caption");
  auto* layout = new QVBoxLayout(this);

  lDetails_ = new QLabel("Details", this);
  lDetails_->setObjectName("lDetails");
  lDetails_->setWordWrap(true);
  // A description of several lines starts at its first line, never cut at the top.
  lDetails_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  layout->addWidget(lDetails_);

  auto* fileRow = new QHBoxLayout();
  lFileName_ = new QLabel("File Name:", this);
  lFileName_->setObjectName("lFileName");
  xFileName_ = new QLineEdit(this);
  xFileName_->setObjectName("xFileName");
  xFileName_->setMaxLength(32767);
  xFileName_->setMinimumWidth(Px(this, 4500));
  fileRow->addWidget(lFileName_);
  fileRow->addWidget(xFileName_, 1);
  layout->addLayout(fileRow);

  auto* stateRow = new QHBoxLayout();
  lState_ = new QLabel("State", this);
  lState_->setObjectName("lState");
  cboState_ = new QComboBox(this);
  cboState_->setObjectName("cboState");
  cboState_->setMinimumWidth(Px(this, 3000));
  stateRow->addWidget(lState_);
  stateRow->addWidget(cboState_, 1);
  layout->addLayout(stateRow);

  auto* dateRow = new QHBoxLayout();
  lDate_ = new QLabel("As of date:", this);
  lDate_->setObjectName("lDate");
  dAsOf_ = new QLineEdit(this);
  dAsOf_->setObjectName("dAsOf");
  dAsOf_->setMaxLength(12);
  dAsOf_->setFixedWidth(Px(this, 1400));
  dateRow->addWidget(lDate_);
  dateRow->addWidget(dAsOf_);
  dateRow->addStretch(1);
  layout->addLayout(dateRow);

  fraStatus_ = new QGroupBox("Statuses", this);
  fraStatus_->setObjectName("fraStatus");
  layout->addWidget(fraStatus_);

  lProgress_ = new QLabel(kProgressCaption, this);
  lProgress_->setObjectName("lProgress");
  layout->addWidget(lProgress_);
  picProgressBG_ = new QWidget(this);
  picProgressBG_->setObjectName("picProgressBG");
  picProgressBG_->setFixedHeight(Px(this, 330));
  picProgressBG_->setAutoFillBackground(true);
  picProgressBG_->setStyleSheet("#picProgressBG { background: white; border: 1px solid gray; }");
  lPercentBG_ = new QLabel(picProgressBG_);
  lPercentBG_->setObjectName("lPercentBG");
  lPercentBG_->setAlignment(Qt::AlignCenter);
  picProgressBar_ = new QWidget(picProgressBG_);
  picProgressBar_->setObjectName("picProgressBar");
  picProgressBar_->setStyleSheet("background: rgb(255, 0, 0);");
  picProgressBar_->setAttribute(Qt::WA_StyledBackground);
  lPercentBar_ = new QLabel(picProgressBar_);
  lPercentBar_->setObjectName("lPercentBar");
  lPercentBar_->setAlignment(Qt::AlignCenter);
  lPercentBar_->setStyleSheet("color: white; background: transparent;");
  layout->addWidget(picProgressBG_);
  lStatus_ = new QLabel(this);
  lStatus_->setObjectName("lStatus");
  lStatus_->setWordWrap(true);
  layout->addWidget(lStatus_);

  auto* buttonRow = new QHBoxLayout();
  const std::pair<const char*, const char*> buttons[] = {
      {"LOG", "&View Log"}, {"BROWSE", "B&rowse"}, {"BEGIN", "&Begin"}, {"CLOSE", "Cancel"}};
  for (const auto& [tag, caption] : buttons) {
    auto* button = new QPushButton(caption, this);
    button->setObjectName(QString("btnAction") + tag);
    button->setProperty("Tag", tag);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, [this, tag = tag] { Press(tag); });
    buttons_.push_back(button);
  }
  // Browse sits beside the file box; the other three along the bottom.
  fileRow->addWidget(buttons_[1]);
  buttonRow->addWidget(buttons_[0]);
  buttonRow->addStretch(1);
  buttonRow->addWidget(buttons_[2]);
  buttonRow->addWidget(buttons_[3]);
  layout->addLayout(buttonRow);

  setTabOrder(xFileName_, buttons_[1]);
  setTabOrder(buttons_[1], cboState_);
  setTabOrder(cboState_, dAsOf_);
  setTabOrder(dAsOf_, buttons_[2]);
  setTabOrder(buttons_[2], buttons_[0]);
  setTabOrder(buttons_[0], buttons_[3]);

  connect(xFileName_, &QLineEdit::textChanged, this,
          [this](const QString& text) { ButtonByTag("BEGIN")->setEnabled(!text.trimmed().isEmpty()); });
  generics_.AddControls(this);
  RaiseWhenShown(*this, [this] { return FirstControl(); });
}

QWidget* frmRunProcess::FirstControl() const {
  for (QWidget* box : {static_cast<QWidget*>(xFileName_), static_cast<QWidget*>(cboState_),
                       static_cast<QWidget*>(dAsOf_)}) {
    if (box->isVisibleTo(this)) return box;
  }
  if (fraStatus_->isVisibleTo(this) && !chkStatus_.empty()) return chkStatus_.front();
  // Without a box to fill, the dialog opens on Close: Enter there runs nothing.
  return ButtonByTag("CLOSE");
}

void frmRunProcess::showEvent(QShowEvent* event) {
  // Whatever holds the focus draws its frame from the start, as after a Tab: a clerk who
  // reaches the dialog from the keyboard sees where Enter or Space would act.
  setAttribute(Qt::WA_KeyboardFocusChange);
  QDialog::showEvent(event);
}

frmRunProcess::~frmRunProcess() = default;

QPushButton* frmRunProcess::ButtonByTag(const char* tag) const {
  for (QPushButton* button : buttons_) {
    if (button->property("Tag").toString() == QLatin1String(tag)) return button;
  }
  return nullptr;
}

bool frmRunProcess::Display(int32_t Major, int32_t Minor, const std::string& Descr, int32_t Count,
                            const std::string& Details, int32_t& Affected, bool& Success, std::string& Results) {
  (void)Count;  // the counts the process screen shows; what a run did comes from the run
  major_ = Major;
  minor_ = Minor;
  begun_ = false;
  affected_ = 0;
  success_ = false;
  results_.clear();
  runCancelled_ = false;
  progressMax_ = 0;
  lDetails_->setText(Q(Details));
  setWindowTitle(Q(Descr));
  ButtonByTag("LOG")->setEnabled(false);
  ButtonByTag("CLOSE")->setText("Cancel");

  const bool fileShown = Minor == kProcExport || Minor == kProcImport;
  lFileName_->setVisible(fileShown);
  xFileName_->setVisible(fileShown);
  ButtonByTag("BROWSE")->setVisible(fileShown);
  {
    const QSignalBlocker quiet(xFileName_);
    xFileName_->clear();
  }
  ButtonByTag("BEGIN")->setEnabled(!fileShown);
  lProgress_->hide();
  lProgress_->setText(kProgressCaption);
  picProgressBG_->hide();
  lStatus_->clear();
  lStatus_->hide();
  if (fileShown) FillFileBox();

  const bool statuses = Major == kProcReports && Minor == kReportUnresolved;
  lDetails_->setVisible(!statuses);
  fraStatus_->setVisible(statuses);
  if (statuses) LoadStatuses();

  const bool stateShown = Major == kProcDMVQuery;
  lState_->setVisible(stateShown);
  cboState_->setVisible(stateShown);
  if (stateShown) {
    lState_->setText(Q(GetBroker().Vernacular(kTermState)));
    LoadStates();
  }

  const bool dateShown = Major == kProcCourtQuery;
  lDate_->setVisible(dateShown);
  dAsOf_->setVisible(dateShown);
  if (dateShown) dAsOf_->setText(Q(FormatDate(Variant::Date(Globals().AsOfDate))));

  lPercentBG_->clear();
  lPercentBar_->clear();
  // The rows shown and hidden above, and the new description, are measured afresh before the
  // dialog takes its size: adjustSize measures with what the rows' layouts kept from the last
  // showing (a narrower dialog's wrapping, rows since hidden) and lays out only afterwards.
  layout()->invalidate();
  layout()->activate();
  adjustSize();

  UI().ExecDialog(*this);
  Affected = affected_;
  Success = success_;
  Results = results_;
  return begun_;
}

void frmRunProcess::FillFileBox() {
  std::string text;
  if (major_ == kProcDMVQuery) {
    auto value = GetBroker().Request(bkrConfig_Get_Value, {Variant(kCfgPathTemplate), Variant(kPathDMVExport)});
    if (auto held = value.as<ObjVal>()) {
      const Variant pattern = held->Value();
      if (!pattern.isNull() && !pattern.isEmpty()) text = pattern.toText();
    }
    // A pattern without a folder names a file in this workstation's data folder, which a
    // workstation of a server's database may not have had yet: it is made for the run.
    if (!text.empty() && text.find('/') == std::string::npos && text.find('\\') == std::string::npos) {
      std::error_code unmade;  // a folder that cannot be made is told when the run makes the file
      EnsureDataFolder(unmade);
      text = (DataFolder() / text).string();
    }
  } else {
    text = GetSetting(AppName(), "Files", std::to_string(major_), "");
  }
  const DateParts day = SplitDate(Globals().RunDate);
  text = ReplaceAll(text, "%Y", std::to_string(day.year));
  text = ReplaceAll(text, "%M", TwoDigits(day.month));
  text = ReplaceAll(text, "%D", TwoDigits(day.day));
  xFileName_->setText(Q(text));
}

void frmRunProcess::LoadStates() {
  cboState_->clear();
  auto rows = ConfigList(kCfgState);
  int selected = -1;
  for (; !rows->Eof(); rows->MoveNext()) {
    const std::string code = Text(*rows, "ElementText");
    const std::string name = Text(*rows, "Descr");
    const bool nameOnly = code.empty() || QString::compare(Q(code), Q(name), Qt::CaseInsensitive) == 0;
    const int32_t unique = rows->Fields("UniqueID").Value().toLong();
    cboState_->addItem(Q(nameOnly ? name : code + ": " + name), unique);
    if (unique == Globals().SelectedState) selected = cboState_->count() - 1;
  }
  cboState_->setCurrentIndex(selected);
}

void frmRunProcess::LoadStatuses() {
  for (QCheckBox* box : chkStatus_) delete box;
  chkStatus_.clear();
  auto rows = ConfigList(kCfgCitationStatus);
  const double width = 1815, height = 435;
  int k = 0;
  for (; !rows->Eof(); rows->MoveNext()) {
    ++k;
    auto* box = new QCheckBox(Q(Text(*rows, "Descr")), fraStatus_);
    box->setObjectName(QString("chkStatus%1").arg(k));
    box->setProperty("Tag", rows->Fields("ElementID").Value().toLong());
    box->show();
    chkStatus_.push_back(box);
  }
  // A column is as wide as its longest status text needs, never narrower than the form's.
  const int gap = Px(this, width * 0.05);
  int left = Px(this, 240);
  for (size_t first = 0; first < chkStatus_.size(); first += kStatusRows) {
    const size_t end = std::min(chkStatus_.size(), first + kStatusRows);
    int columnWidth = Px(this, width);
    for (size_t i = first; i < end; ++i) columnWidth = std::max(columnWidth, chkStatus_[i]->sizeHint().width());
    for (size_t i = first; i < end; ++i)
      chkStatus_[i]->setGeometry(left, Px(this, 240 + (i - first) * height * 1.05), columnWidth, Px(this, height));
    left += columnWidth + gap;
  }
  const int rowsShown = std::min(k, kStatusRows);
  fraStatus_->setMinimumSize(left - gap + Px(this, 240), Px(this, 240 + rowsShown * height * 1.05 + 120));
  // The status boxes are the dialog's boxes: Tab takes them before Begin.
  QWidget* previous = dAsOf_;
  for (QCheckBox* box : chkStatus_) {
    setTabOrder(previous, box);
    previous = box;
  }
}

void frmRunProcess::Press(const char* tag) {
  const std::string which = tag;
  // While a step runs, Cancel is the one button that answers, and only during a wait.
  if (running_) {
    if (waiting_ && which == "CLOSE") cancelled_ = true;
    return;
  }
  QWidget* focus = focusWidget();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  setEnabled(false);
  bool ran = false;
  // Whatever a press raises is told here, so that the dialog and the pointer come back.
  try {
    if (which == "BEGIN") {
      ran = Begin();
      // A run the clerk stopped while it waited did nothing: there is no run to record, and its
      // record would wait again for what the clerk would not wait for.
      if (ran && !stoppedInWait_) begun_ = true;
    } else if (which == "LOG") {
      ShowLog();
    } else if (which == "BROWSE") {
      Browse();
    } else if (which == "CLOSE") {
      hide();
    }
  } catch (const Error& e) {
    process::ShowProcessError(e.description(), "Running Process");
  } catch (const std::exception& e) {
    process::ShowProcessError(e.what(), "Running Process");
  }
  setEnabled(true);
  QApplication::restoreOverrideCursor();
  if (!isVisible()) return;
  // Disabling the dialog took the focus. After a run it goes to Done, the clerk's next step;
  // otherwise back where it was.
  QWidget* close = ButtonByTag("CLOSE");
  if (ran || !focus || !focus->isVisibleTo(this) || !focus->isEnabled()) focus = close;
  focus->setFocus(Qt::OtherFocusReason);
}

void frmRunProcess::ShowLog() {
  if (process_) LogViewer().Display(process_->Log());
}

void frmRunProcess::Browse() {
  clsOpenSave dialog;
  const QString text = xFileName_->text();
  const std::filesystem::path folder = std::filesystem::path(text.toStdString()).parent_path();
  std::error_code missing;
  const bool typedFolder = !folder.empty() && std::filesystem::is_directory(folder, missing);
  if (!typedFolder) EnsureDataFolder(missing);
  dialog.setInitDir(typedFolder ? Q(folder.string()) : Q(DataFolder().string()));
  dialog.setFileName(text);
  if (minor_ == kProcExport) {
    dialog.ShowSave();
  } else {
    dialog.ShowOpen();
  }
  // The box keeps what it held: the chosen file is the database's own.
  if (dialog.FileName() != text && RefusedAsDatabaseFile(dialog.FileName())) return;
  xFileName_->setText(dialog.FileName());
  SaveSetting(AppName(), "Files", std::to_string(major_), dialog.FileName().toStdString());
}

bool frmRunProcess::Begin() {
  // An export replaces a file of its name only when the clerk says so, before anything runs;
  // No is the default, so that Begin and then Enter never lose the earlier file.
  const std::string name = xFileName_->text().toStdString();
  // The database's own files are no export's target and no import's source; told before the
  // replace question, which would offer to replace the database.
  if (!xFileName_->isHidden() && RefusedAsDatabaseFile(xFileName_->text())) {
    xFileName_->setFocus(Qt::OtherFocusReason);
    xFileName_->selectAll();
    return false;
  }
  std::error_code unknown;
  if (minor_ == kProcExport && std::filesystem::exists(std::filesystem::symlink_status(name, unknown)) &&
      UI().MsgBox(Q(name + " already exists. Replace it?"), vbYesNo + vbQuestion + vbDefaultButton2, QString()) !=
          vbYes) {
    return false;
  }
  ButtonByTag("BEGIN")->setEnabled(false);
  affected_ = 0;
  success_ = false;
  results_.clear();
  runCancelled_ = false;
  process_.reset();
  std::string reached;
  // Any print or preview of the run that the clerk cancels, whichever step made it.
  const rpt::RunFailureWatch reports;
  IProcessProgress* previous = SetProcessProgress(this);
  sinceEvents_.invalidate();
  lProgress_->setText(kProgressCaption);
  running_ = true;
  cancelled_ = false;
  stoppedInWait_ = false;
  try {
    process_ = CreateProcess(major_);
    if (process_) RunStep();
  } catch (const Error& e) {
    reached = e.description();
    process::ShowProcessError(e.description(), "Running Process");
  } catch (const std::exception& e) {
    reached = e.what();
    process::ShowProcessError(reached, "Running Process");
  }
  SetProcessProgress(previous);
  EndWait();
  DropHeldInput();
  running_ = false;
  if (!process_ && reached.empty()) {
    results_ = "Undefined Process";
    UI().MsgBox("Undefined Process", vbOKOnly, QString());
    return true;
  }
  affected_ = process_ ? process_->Affected() : 0;
  success_ = reached.empty() && process_->Success();
  results_ = reached.empty() ? process_->Results() : reached;
  // A cancelled print is no success, whatever the step made of it; its words say what printed.
  runCancelled_ = reports.Stopped().has_value();
  if (runCancelled_ && success_) {
    success_ = false;
    results_ = *reports.Stopped();
  }
  // A step that reached its end did its last stretch (a commit tells no progress of its own):
  // the bar says so under that stretch's words. One that failed shows where it stopped.
  if (success_ && progressMax_ > 0) ShowBar(progressMax_, progressMax_);
  ButtonByTag("LOG")->setEnabled(process_ && !process_->Log().empty());
  ButtonByTag("CLOSE")->setText("Done");
  return true;
}

void frmRunProcess::RunStep() {
  clsGlobals& globals = Globals();
  if (cboState_->isVisible()) {
    const int current = cboState_->currentIndex();
    globals.SelectedState = current < 0 ? 0 : cboState_->itemData(current).toInt();
    process_->setParameter("State", Variant(int32_t{globals.SelectedState}));
  }
  if (dAsOf_->isVisible()) {
    const auto asOf = DateOf(Variant(dAsOf_->text().toStdString()));
    if (!asOf) throw Error(err::TypeMismatch, "Type mismatch", "frmRunProcess");
    globals.AsOfDate = *asOf;
  }
  process_->setFileName(xFileName_->text().toStdString());
  if (minor_ == kProcMark) {
    process_->Mark();
  } else if (minor_ == kProcExport) {
    process_->Export();
  } else if (minor_ == kProcImport) {
    process_->Import();
  } else if (minor_ >= 101 && minor_ <= 199) {
    if (fraStatus_->isVisible()) {
      for (QCheckBox* box : chkStatus_) {
        int32_t status = box->property("Tag").toInt();
        if (box->isChecked()) process_->Report(status);
      }
    }
    int32_t n = minor_;
    process_->Report(n);
    // A report run ends the showing; the preview or the printout belongs to the main window.
    hide();
    if (frmMain* main = Modes().MainWindow()) {
      main->raise();
      main->activateWindow();
    }
  }
}

void frmRunProcess::UpdateProgress(int32_t value, int32_t max) {
  ShowBar(value, max);
  // Repainting at every row would cost a long step most of its time.
  if (sinceEvents_.isValid() && sinceEvents_.elapsed() < kEventsEveryMs) return;
  sinceEvents_.start();
  if (frmMain* main = Modes().MainWindow()) {
    main->ProcessPendingEvents();
  } else {
    ProcessEventsDuringWork();
  }
}

void frmRunProcess::ShowBar(int32_t value, int32_t max) {
  if (lProgress_->isHidden()) {
    lProgress_->show();
    picProgressBG_->show();
  }
  if (value > max) value = max;
  if (max > 0) progressMax_ = max;
  if (progressMax_ != 0) {
    const double fraction = static_cast<double>(value) / progressMax_;
    const int width = picProgressBG_->width();
    picProgressBar_->setGeometry(num::Truncate((fraction - 1) * width), 0, width, picProgressBG_->height());
    lPercentBG_->setGeometry(0, 0, width, picProgressBG_->height());
    lPercentBar_->setGeometry(lPercentBG_->x() - picProgressBar_->x(), 0, width, picProgressBG_->height());
    const QString text = QString::number(fraction * 100, 'f', 2) + "%";
    lPercentBG_->setText(text);
    lPercentBar_->setText(text);
  }
}

void frmRunProcess::Stretch(const std::string& what) {
  lProgress_->setText(what.empty() ? QString(kProgressCaption) : Q(what) + ":");
  // The bar's own caption comes back quietly: the area shows from the step's first progress.
  if (what.empty()) return;
  // The bar starts again for the stretch, drawn at once with its words: a stretch may be one
  // statement long (a commit).
  sinceEvents_.invalidate();
  UpdateProgress(0, 1);
}

void frmRunProcess::Waiting(const std::string& what) {
  lStatus_->setText(Q(what));
  if (what.empty()) {
    EndWait();
    return;
  }
  lStatus_->show();
  if (!waiting_) BeginWait();
  // A wait of seconds keeps the window drawn and says why; Cancel, the one control enabled,
  // stops it. Nothing else can start: the window is modal, other input waits until the run is
  // over (and is let go with the run's, DropHeldInput), so the transaction a wait may stand in
  // is never touched.
  const ClosesOnlyFor onlyHere(this);
  ProcessEventsDuringWork(this);
  // Told while the clerk's stop stands, the run stops here (WaitCancelled).
  if (cancelled_) stoppedInWait_ = true;
}

void frmRunProcess::BeginWait() {
  waiting_ = true;
  // Heard however the wait lets events run: between its tries and within them.
  hearing_ = std::make_unique<HearsDuringWork>(this);
  for (QWidget* control : {static_cast<QWidget*>(xFileName_), static_cast<QWidget*>(cboState_),
                           static_cast<QWidget*>(dAsOf_), static_cast<QWidget*>(fraStatus_),
                           static_cast<QWidget*>(ButtonByTag("LOG")), static_cast<QWidget*>(ButtonByTag("BROWSE")),
                           static_cast<QWidget*>(ButtonByTag("BEGIN"))}) {
    if (!control->isEnabledTo(this)) continue;
    control->setEnabled(false);
    heldForWait_.push_back(control);
  }
  setEnabled(true);
  ButtonByTag("CLOSE")->setFocus(Qt::OtherFocusReason);
  // The pointer says busy, yet a click on Cancel is taken.
  QApplication::setOverrideCursor(Qt::BusyCursor);
}

void frmRunProcess::EndWait() {
  if (!waiting_) return;
  waiting_ = false;
  hearing_.reset();
  // A stop that came as the lock was had is let go: the run went on.
  cancelled_ = false;
  QApplication::restoreOverrideCursor();
  setEnabled(false);
  for (QWidget* control : heldForWait_) control->setEnabled(true);
  heldForWait_.clear();
}

void frmRunProcess::DropHeldInput() {
  // The dialog is still disabled and the run still under way: a held key or click finds
  // nothing to act on, and a held close is let go (reject). Input typed outside the dialog
  // during the run's waits goes with it.
  DropInputHeldDuringWork();
  QCoreApplication::processEvents();
}

void frmRunProcess::reject() {
  if (running_) {
    if (waiting_) cancelled_ = true;
    return;
  }
  QDialog::reject();
}

QString frmRunProcess::StatusText() const { return lStatus_->text(); }

QString frmRunProcess::PercentText() const { return lPercentBG_->text(); }
QString frmRunProcess::ProgressCaption() const { return lProgress_->text(); }
int frmRunProcess::BarLeft() const { return picProgressBar_->x(); }

frmRunProcess& RunProcessDialog() {
  static frmRunProcess* dialog = new frmRunProcess();
  return *dialog;
}

frmLogViewer& LogViewer() {
  static frmLogViewer* viewer = new frmLogViewer();
  return *viewer;
}

}  // namespace tw
