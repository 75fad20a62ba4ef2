// frmOPInstall: the handheld units screen (mode 17).
#include "desktop/setup/frmOPInstall.h"

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "broker/Broker.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Error.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "desktop/setup/clsFileVersion.h"
#include "desktop/setup/clsInstaller.h"
#include "desktop/setup/clsPalmUsers.h"
#include "desktop/shell/EnterAsTab.h"
#include "desktop/shell/ListHelpers.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/ProgramVersion.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/core/FormatHelpers.h"
#include "desktop/shell/core/Registry.h"
#include "desktop/shell/frmMessage.h"
#include "ui/UserInterface.h"
#include "platform/ado/Provider.h"
#include "platform/ado/Recordset.h"
#include "platform/ado/StoredBeforeWait.h"
#include "platform/palm/ConduitRegistration.h"
#include "platform/palm/PalmDesktop.h"
#include "platform/settings/Settings.h"

namespace tw {

namespace fs = std::filesystem;

const QString frmOPInstall::kConduitFile = QStringLiteral("TarnwickCNodbc.so");

namespace {

const QString kLineEnd = QStringLiteral("\n");
const char* const kCreator = "QTKW";
constexpr int kStatusWidth = 360;
constexpr qsizetype kLongestHandheldID = 20;

enum Column { colHandheld, colInstall, colVersion, colHotSync };

QString Describe(const std::exception& error) {
  if (auto* own = dynamic_cast<const Error*>(&error)) return QString::fromStdString(own->description());
  return QString::fromLocal8Bit(error.what());
}

void Box(const QString& text) { UI().MsgBox(text, vbOKOnly | vbExclamation, QString()); }

// A file's last change as a local date serial; 0 (1899-12-30) for a file that is missing.
double FileDate(const QString& file) {
  struct stat info {};
  if (::stat(file.toLocal8Bit().constData(), &info) != 0) return 0;
  std::tm local{};
  localtime_r(&info.st_mtime, &local);
  return DateSerial(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         TimeSerial(local.tm_hour, local.tm_min, local.tm_sec);
}

QString FileDateText(const QString& file) { return QString::fromStdString(FormatDate(FileDate(file), "yymmdd")); }

// A file of `folder` by its name, letter case ignored; the name as spelt when there is none.
QString FileIn(const QString& folder, const QString& name) {
  auto found = palm::FindNoCase(folder.toStdString(), name.toStdString());
  return found ? QString::fromStdString(found->string()) : folder + u'/' + name;
}

// Two conduit paths name one file: one folder (its device and inode, whatever link, ".."
// or mount point reaches it; folders tell letter case apart), the file names without regard
// to case. A folder that cannot be reached compares by its text as the system resolves it.
bool SameConduit(const QString& registered, const QString& own) {
  const fs::path a = registered.toStdString();
  const fs::path b = own.toStdString();
  if (QString::compare(QString::fromStdString(a.filename().string()), QString::fromStdString(b.filename().string()),
                       Qt::CaseInsensitive) != 0)
    return false;
  struct stat reachedA {}, reachedB {};
  if (a.has_parent_path() && b.has_parent_path() && ::stat(a.parent_path().c_str(), &reachedA) == 0 &&
      ::stat(b.parent_path().c_str(), &reachedB) == 0)
    return reachedA.st_dev == reachedB.st_dev && reachedA.st_ino == reachedB.st_ino;
  std::error_code ea, eb;
  const fs::path folderA = fs::weakly_canonical(a.parent_path(), ea);
  const fs::path folderB = fs::weakly_canonical(b.parent_path(), eb);
  return !ea && !eb && folderA == folderB;
}

// The folder where the HotSync Manager looks for a conduit registered without a folder: the
// folder of the hotsync that the Palm Desktop folder links to (the program's folder when it
// has none).
fs::path HotSyncFolder() {
  const std::string palmPath = GetPalmDesktopPath();
  if (!palmPath.empty()) {
    std::error_code ec;
    const fs::path hotsync = fs::canonical(fs::path(palmPath) / "hotsync", ec);
    if (!ec) return hotsync.parent_path();
  }
  return AppPath().toStdString();
}

// The conduit registered for QTKW, each registration read and its file found as the HotSync
// Manager reads and finds it; empty when there is none. The HotSync Manager loads every
// registration, so one that names another conduit than the program's own is the one told of.
QString RegisteredConduit() {
  const std::vector<palm::RegisteredConduit> registrations = palm::RegistrationsOf(kCreator);
  if (registrations.empty()) return {};
  const fs::path hotsyncFolder = HotSyncFolder();
  const QString own = FileIn(AppPath(), frmOPInstall::kConduitFile);
  QString first;
  for (const palm::RegisteredConduit& registration : registrations) {
    const QString file =
        QString::fromStdString(palm::RegisteredConduitFile(registration.conduit, hotsyncFolder).string());
    if (!SameConduit(file, own)) return file;
    if (first.isEmpty()) first = file;
  }
  return first;
}

}  // namespace

const QStringList& frmOPInstall::UnitFiles() {
  static const QStringList files = {
      QStringLiteral("TARNWICKPT.PRC"),  QStringLiteral("BPMConfig.Prc"),   QStringLiteral("IRMgr.Prc"),
      QStringLiteral("PageMgr.Prc"),     QStringLiteral("PrintMgr.Prc"),    QStringLiteral("BPMGeneric.Prc"),
      QStringLiteral("BPMLaserJet.Prc"), QStringLiteral("BPMDeskJet.Prc"),  QStringLiteral("BPMCanon.prc"),
      QStringLiteral("BPMCanonAdv.prc"), QStringLiteral("BPMCitizen.prc"),  QStringLiteral("BPMEpson.prc"),
      QStringLiteral("BPMLexmark.prc"),  QStringLiteral("BPMOneil.prc"),    QStringLiteral("BPMRicoh.prc"),
      QStringLiteral("BPMSeiko.prc")};
  return files;
}

frmOPInstall::frmOPInstall(QWidget* parent)
    : ModeForm(parent),
      lvHandHelds_(new QTreeWidget(this)),
      btnInstallConduit_(new QPushButton(QStringLiteral("&Install Conduit"), this)),
      btnInstallUnit_(new QPushButton(QStringLiteral("Install &Unit(s)"), this)),
      cConduitStatus_(new QPlainTextEdit(QStringLiteral("Never"), this)) {
  setObjectName(QStringLiteral("frmOPInstall"));
  btnInstallConduit_->setObjectName(QStringLiteral("btnInstallConduit"));
  btnInstallUnit_->setObjectName(QStringLiteral("btnInstallUnit"));
  cConduitStatus_->setObjectName(QStringLiteral("cConduitStatus"));
  lvHandHelds_->setObjectName(QStringLiteral("lvHandHelds"));
  // The status is the screen's account of the PC, not a field to edit.
  cConduitStatus_->setReadOnly(true);
  // Long paths wrap within the column, so every line of the status can be read whole.
  cConduitStatus_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  cConduitStatus_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // Tab goes between the list and the two buttons; the status is read, not worked in.
  cConduitStatus_->setFocusPolicy(Qt::ClickFocus);
  cConduitStatus_->setFixedWidth(kStatusWidth);
  lvHandHelds_->setRootIsDecorated(false);
  lvHandHelds_->setUniformRowHeights(true);
  lvHandHelds_->setSelectionMode(QAbstractItemView::SingleSelection);
  lvHandHelds_->setSelectionBehavior(QAbstractItemView::SelectRows);

  auto* layout = new QGridLayout(this);
  layout->addWidget(btnInstallConduit_, 0, 0, Qt::AlignLeft);
  layout->addWidget(btnInstallUnit_, 0, 1, Qt::AlignLeft);
  layout->addWidget(cConduitStatus_, 1, 0);
  layout->addWidget(lvHandHelds_, 1, 1);
  layout->setColumnStretch(1, 1);
  layout->setRowStretch(1, 1);
  // The screen opens on the list, whose Enter does nothing: the buttons install, and are
  // reached by Tab or their keys, never by a run of Enters.
  setTabOrder(lvHandHelds_, btnInstallConduit_);
  setTabOrder(btnInstallConduit_, btnInstallUnit_);

  connect(btnInstallConduit_, &QPushButton::clicked, this, [this] { btnInstallConduit_Click(); });
  connect(btnInstallUnit_, &QPushButton::clicked, this, [this] { btnInstallUnit_Click(); });
  connect(lvHandHelds_, &QTreeWidget::itemClicked, this, [] { SetMenuState(QStringLiteral("Open"), true); });
  for (QWidget* control : {static_cast<QWidget*>(btnInstallConduit_), static_cast<QWidget*>(btnInstallUnit_),
                           static_cast<QWidget*>(cConduitStatus_), static_cast<QWidget*>(lvHandHelds_)})
    control->installEventFilter(this);
}

frmOPInstall::~frmOPInstall() = default;

void frmOPInstall::Form_Load() {
  lvHandHelds_->setHeaderLabels({QStringLiteral("HandHeld ID"), QStringLiteral("Last Install"),
                                 QStringLiteral("Version"), QStringLiteral("Last HotSync")});
  QTreeWidgetItem* header = lvHandHelds_->headerItem();
  for (int column : {colHandheld, colHotSync}) header->setTextAlignment(column, Qt::AlignLeft | Qt::AlignVCenter);
  for (int column : {colInstall, colVersion}) header->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
  generics_.AddControls(this);
  AutoSizeColumns(*lvHandHelds_);
}

bool frmOPInstall::QueryChangeMode() {
  PalmUsers_.reset();
  Installer_.reset();
  for (const char* command : {"New", "Edit", "Open", "Delete", "Print", "Find"})
    SetMenuState(QString::fromLatin1(command), false);
  return true;
}

void frmOPInstall::SetupModeData(const Variant&) {
  PalmUsers_.reset();
  Installer_.reset();
  palmError_.clear();
  lvHandHelds_->clear();
  try {
    PalmUsers_ = std::make_unique<clsPalmUsers>();
    Installer_ = std::make_unique<clsInstaller>();
  } catch (const std::exception& error) {
    // Without the Palm Desktop nothing here can work: say why once, and the buttons say it
    // again when pressed.
    PalmUsers_.reset();
    palmError_ = Describe(error);
    Box(palmError_);
    return;
  }
  HandheldRows_ = GetBroker().Request(bkrHandHeld, {Variant(std::string())}).as<ado::Recordset>();
  ShowConduitStatus();
  LoadUnits();
  AutoSizeColumns(*lvHandHelds_);
}

void frmOPInstall::Form_Resize() { AutoSizeColumns(*lvHandHelds_); }

void frmOPInstall::NotifyMenu(const QString&) {
  // "Open" acts as a double click on the list, which does nothing; so does every other word.
}

bool frmOPInstall::eventFilter(QObject* watched, QEvent* event) {
  // Enter in the list is its double click (nothing); elsewhere it moves on as Tab does.
  if (OpenOrMoveOnAtEnter(watched, event, lvHandHelds_, {})) return true;
  return ModeForm::eventFilter(watched, event);
}

bool frmOPInstall::PalmReady() {
  if (!palmError_.isEmpty()) {
    Box(palmError_);
    return false;
  }
  return Installer_ != nullptr;
}

void frmOPInstall::LoadUnits() {
  lvHandHelds_->clear();
  if (!PalmUsers_) return;
  const std::string app = AppName();
  for (int32_t i = 1; i <= PalmUsers_->UserCount(); ++i) {
    QString name, folder;
    PalmUsers_->GetUserData(i, name, folder);
    const std::string key = name.toStdString();
    const QString install = QString::fromStdString(GetSetting(app, "UNITINSTALL", key, "Unknown"));
    const QString version = QString::fromStdString(GetSetting(app, "UNITVERSION", key, "Unknown"));
    QString hotSync = QString::fromStdString(GetSetting(app, "UNITHOTSYNC", key, "Unknown"));
    if (HandheldRows_) {
      HandheldRows_->setFilter("HandHeldID = " + ado::Recordset::FilterText(key));
      if (!HandheldRows_->Eof()) {
        const Variant last = HandheldRows_->Fields("LastSyncDate").Value();
        const std::string time = last.isDate() ? FormatDate(last.toDate(), "hh:mm:ss") : std::string();
        hotSync = QString::fromStdString(FormatDate(last) + " " + time);
      }
    }
    auto* item = new QTreeWidgetItem(lvHandHelds_, {name, install, version, hotSync});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(colHandheld, Qt::Unchecked);
    item->setTextAlignment(colInstall, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(colVersion, Qt::AlignRight | Qt::AlignVCenter);
  }
  if (HandheldRows_) HandheldRows_->setFilter("");
  // Full-row selection: the whole row shows the focus.
  lvHandHelds_->setAllColumnsShowFocus(true);
  if (lvHandHelds_->topLevelItemCount() > 0 && !lvHandHelds_->currentItem())
    lvHandHelds_->setCurrentItem(lvHandHelds_->topLevelItem(0), colHandheld, QItemSelectionModel::NoUpdate);
}

void frmOPInstall::ShowConduitStatus() {
  try {
    const QString program = AppPath();
    const QString ownConduit = FileIn(program, kConduitFile);
    if (!QFileInfo::exists(ownConduit))
      ShowMessage(QStringLiteral("Warning: ") + kConduitFile + kLineEnd + QStringLiteral("(Tarnwick Conduit)") +
                  kLineEnd + QStringLiteral(" is missing from ") + program);
    const QString unitDate = FileDateText(ownConduit);
    const QString palmPath = QString::fromStdString(GetPalmDesktopPath());
    const QString registered = RegisteredConduit();

    QString text;
    if (palmPath.isEmpty()) {
      text = QStringLiteral("Palm Desktop NOT INSTALLLED!!!!");
    } else {
      clsFileVersion versions;
      text = QStringLiteral("Palm Desktop software in ") + palmPath + kLineEnd;
      text += QStringLiteral("HotSync Version ") + versions.GetVersion(palmPath + QStringLiteral("/hotsync")) + kLineEnd;
      text += QStringLiteral("Current Tarnwick Conduit Version ") + versions.GetVersion(ownConduit) + kLineEnd;
      if (registered.isEmpty()) {
        text += QStringLiteral("Conduit is not yet installed") + kLineEnd;
      } else if (!SameConduit(registered, ownConduit)) {
        text += QStringLiteral("WARNING: registered conduit is not the one in this application's directory") + kLineEnd;
        text += QStringLiteral("Registered conduit is ") + registered + QStringLiteral("         Version: ") +
                versions.GetVersion(registered) + kLineEnd;
      }
      text += QStringLiteral("Current Tarnwick Unit Date ") + unitDate;
    }
    cConduitStatus_->setPlainText(text);
  } catch (const std::exception& error) {
    Box(Describe(error));
  }
}

void frmOPInstall::btnInstallConduit_Click() {
  if (!PalmReady()) return;
  try {
    // Another conduit registered for QTKW (the status warns of it) gives way to the program's
    // own: the command puts right what the status warns about.
    const QString registered = RegisteredConduit();
    if (!registered.isEmpty() && !SameConduit(registered, FileIn(AppPath(), kConduitFile)))
      palm::RemoveConduit(kCreator);
    Installer_->Conduit(QString::fromLatin1(kCreator), QStringLiteral("TARNWICKCNodbc.so"),
                        QStringLiteral("Tarnwick Conduit"), QStringLiteral("Tarnwick Conduit by the Tarnwick project"));
  } catch (const std::exception& error) {
    Box(Describe(error));
  }
  ShowConduitStatus();
}

void frmOPInstall::btnInstallUnit_Click() {
  if (!PalmReady()) return;
  auto rows = GetBroker().Request(bkrHandHeld, {Variant(std::string())}).as<ado::Recordset>();
  const QString application = FileIn(clsInstaller::HandheldFilesFolder(), UnitFiles().front());
  const QString applicationDate = QFileInfo::exists(application) ? FileDateText(application) : QString();
  const std::string app = AppName();
  int ticked = 0;
  // The units installed so far, each row committed on its own: a later unit's wait for another
  // program says they are installed, never that nothing was saved, and ends the pass, so that
  // the units after it are known not to be installed.
  std::vector<std::string> installed;
  bool waitEnded = false;
  auto tickedAfter = [this](int at) {
    for (int k = at + 1; k < lvHandHelds_->topLevelItemCount(); ++k)
      if (lvHandHelds_->topLevelItem(k)->checkState(colHandheld) == Qt::Checked) return true;
    return false;
  };
  for (int i = 0; i < lvHandHelds_->topLevelItemCount() && !waitEnded; ++i) {
    QTreeWidgetItem* item = lvHandHelds_->topLevelItem(i);
    if (item->checkState(colHandheld) != Qt::Checked) continue;
    ++ticked;
    const QString name = item->text(colHandheld);
    std::optional<ado::StoredBeforeWait> stored;
    if (!installed.empty()) {
      std::string names;
      for (size_t k = 0; k < installed.size(); ++k)
        names += (k == 0 ? "" : k + 1 == installed.size() ? " and " : ", ") + installed[k];
      stored.emplace((installed.size() == 1 ? "unit " : "units ") + names + (installed.size() == 1 ? " is" : " are") +
                     " installed for the next HotSync, but unit " + name.toStdString() +
                     (tickedAfter(i) ? " and the units ticked after it were not installed" : " was not installed"));
    }
    if (name.size() > kLongestHandheldID) {
      Box(QStringLiteral("Unit ") + name +
          QStringLiteral(" was not installed: its HotSync user name is longer than 20 characters."));
      continue;
    }
    try {
      // The row is written (and so committed) before any file is queued: no box of the
      // queue waits while the database is held.
      if (rows) {
        rows->setFilter("HandHeldID = " + ado::Recordset::FilterText(name.toStdString()));
        if (rows->Eof()) {
          rows->AddNew();
          rows->Fields("HandheldID").setValue(Variant(name.toStdString()));
        }
        rows->Fields("DeletedRecord").setValue(Variant(int16_t{0}));
        rows->Update();
      }
      for (const QString& file : UnitFiles()) Installer_->PRC(name, file);
      SaveSetting(app, "UNITINSTALL", name.toStdString(), FormatDate(Clock::Today(), "mm/dd/yy"));
      SaveSetting(app, "UNITVERSION", name.toStdString(), applicationDate.toStdString());
      installed.push_back(name.toStdString());
    } catch (const std::exception& error) {
      if (rows) rows->CancelUpdate();
      Box(Describe(error));
      waitEnded = ado::IsLockWaitEnd(error);
    }
  }
  rows.reset();
  // A pass a wait ended has said what it installed and what not.
  if (!waitEnded)
    ShowMessage(ticked > 0 ? QStringLiteral("Application will be installed during the next ") + kLineEnd +
                                 QStringLiteral(" HotSync session for those selected units.")
                           : QStringLiteral("No units were selected"));
  LoadUnits();
}

}  // namespace tw
