// The start-up sequence, the library registration, the process-wide broker and shut-down.
#include "desktop/shell/StartUp.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QPointer>

#include "broker/Broker.h"
#include "broker/BrokerMessageBox.h"
#include "broker/BrokerTransaction.h"
#include "common/Clock.h"
#include "common/DateTime.h"
#include "common/Error.h"
#include "common/Locale.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "common/Text.h"
#include "common/TransactionGate.h"
#include "desktop/shell/InstanceLock.h"
#include "desktop/shell/ModeForm.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/PlaceholderForm.h"
#include "desktop/shell/ProgramVersion.h"
#include "desktop/shell/RunProgram.h"
#include "desktop/shell/frmDBConnect.h"
#include "desktop/shell/frmLogin.h"
#include "desktop/shell/frmMain.h"
#include "desktop/shell/frmSplash.h"
#include "desktop/shell/core/BusinessDay.h"
#include "desktop/shell/core/EmbeddedDatabase.h"
#include "desktop/shell/core/Registry.h"
#include "desktop/shell/core/clsGlobals.h"
#include "ui/UserInterface.h"
#include "platform/ado/Recordset.h"
#include "platform/settings/Settings.h"
#include "platform/settings/SettingsFiles.h"

namespace tw {
namespace {

struct ProcessState {
  StartUpSeams seams;
  QPointer<frmMain> main;
  std::unique_ptr<InstanceLock> instanceLock;
  bool settingsUnsavedShown = false;
};

ProcessState& State() {
  static ProcessState state;
  return state;
}

// Per-user settings that cannot be saved do not stop the clerk: one box says so, and the
// program works on with the changes kept for this run.
void WorkOnWithoutSavedSettings() {
  State().settingsUnsavedShown = false;
  SetSettingsFailureHandler([](const Error& error) {
    if (std::exchange(State().settingsUnsavedShown, true)) return;
    UI().MsgBox(QStringLiteral("Your settings cannot be saved:\r\n") + QString::fromStdString(error.description()) +
                    QStringLiteral("\r\nThe program works on; settings you change are kept only until it ends."),
                vbOKOnly | vbExclamation, QString());
  });
}

double SerialOf(const QDateTime& moment) {
  const QDate date = moment.date();
  const QTime time = moment.time();
  return DateSerial(date.year(), date.month(), date.day()) +
         TimeSerial(time.hour(), time.minute(), time.second());
}

// Where a library is: the program's folder (or the test's), else the folder above it.
std::optional<QString> Locate(const QString& name) {
  const QString folder = AppPath();
  for (const QString& candidate : {folder + u'/' + name, folder + QStringLiteral("/../") + name}) {
    const QFileInfo info(candidate);
    if (info.exists() && info.isFile() && !info.isHidden()) return info.absoluteFilePath();
  }
  return std::nullopt;
}

// Runs a library's DllRegisterServer. Its outcome is not the start-up's concern: a
// library that fails to register says so on standard error.
void RunRegistration(const QString& file) {
  void* library = ::dlopen(file.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    std::fprintf(stderr, "Cannot load %s: %s\n", qPrintable(file), ::dlerror());
    return;
  }
  using Entry = int32_t (*)();
  if (auto entry = reinterpret_cast<Entry>(::dlsym(library, "DllRegisterServer"))) {
    if (int32_t code = entry(); code != 0) {
      std::fprintf(stderr, "%s DllRegisterServer answered %d\n", qPrintable(file), code);
    }
  } else {
    std::fprintf(stderr, "%s has no DllRegisterServer\n", qPrintable(file));
  }
  ::dlclose(library);
}

bool IsObject(const Variant& result) { return result.isObject() && !result.isNothing(); }

// Ends a start-up that cannot go on: the main window goes (its unload releases the rest).
void AbortStartUp() {
  QPointer<frmMain> main = State().main;
  if (main) main->close();
  ShutDown();
  // The program ends at once: the window goes now, not from the event loop.
  delete main.data();
}

void CreateModeForms(const ModeFormTable& screens) {
  frmSplash* splash = nullptr;
  AddModeForms(screens, [&splash] {
    SetSplashActive(true);
    splash = new frmSplash();
    splash->setAttribute(Qt::WA_DeleteOnClose);
    splash->show();
    splash->repaint();
  });
  const StartUpSeams& seams = State().seams;
  if (seams.splashShown) seams.splashShown(*splash);
  while (SplashActive()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
  }
  splash->close();
}

// The connection string for the next start. A machine store that cannot be written does not
// end the start-up: the clerk is told once, and the program runs on the open database.
void SaveConnection(const std::string& connection) {
  try {
    SetRegValue(HKEY_LOCAL_MACHINE, kDatabaseKey, "Connection", connection);
  } catch (const std::exception& error) {
    UI().MsgBox(QStringLiteral("The database is open, but its connection could not be saved for the next "
                               "start:\r\n") +
                    QString::fromStdString(error.what()),
                vbOKOnly | vbExclamation, QString());
  }
}

}  // namespace

QString AppPath() {
  const StartUpSeams& seams = State().seams;
  if (seams.libraryFolder.empty()) return QCoreApplication::applicationDirPath();
  return QFileInfo(QString::fromStdString(seams.libraryFolder.string())).absoluteFilePath();
}

void SetStartUpSeams(StartUpSeams seams) { State().seams = std::move(seams); }

void AddModeForms(const ModeFormTable& screens, const std::function<void()>& afterLogin) {
  ModeManager& modes = Modes();
  for (const ModeFormSlot& slot : ModeFormOrder()) {
    const QString name = QString::fromLatin1(slot.formName);
    ModeForm* form = nullptr;
    if (slot.mode == 1) {
      form = new frmLogin();
    } else if (slot.mode == 3) {
      // The idle screen is an empty form.
      form = new ModeForm();
    } else if (const ModeFormTable::Factory* create = screens.Find(slot.mode)) {
      form = (*create)();
    } else {
      form = new PlaceholderForm(slot.mode, name);
    }
    if (form->objectName().isEmpty()) form->setObjectName(name);
    modes.AddModeForm(slot.mode, form);
    if (slot.mode == 1 && afterLogin) afterLogin();
  }
}

void ConnectTransactionGate() {
  SetTransactionGate({&BrokerTransaction::IsOpen,
                      [](const std::string& prompt, int32_t style, const std::string& title) {
                        BrokerMsgBox(prompt, style, title);
                      }});
}

QString LookupVernacular(int32_t Term) { return QString::fromStdString(GetBroker().Vernacular(Term)); }

QString LookupDocPath(int32_t Term) { return QString::fromStdString(GetBroker().DocPath(Term)); }

Broker& GetBroker() {
  frmMain* main = Modes().MainWindow();
  if (!main) throw Error(91, "The main window does not exist", "GetBroker");
  return *main->GetBroker();
}

bool IsFileNewer(const QString& FileName, double Since) {
  const QFileInfo info(FileName);
  const QDateTime changed = info.exists() ? info.lastModified() : QDateTime();
  if (!changed.isValid()) {
    UI().MsgBox(QStringLiteral("Unable to locate dll: ") + FileName + QStringLiteral("\r\nApplication will likely fail"),
                vbCritical + vbOKOnly, QStringLiteral("Fatal error"));
    return false;
  }
  return SerialOf(changed) > Since;
}

void RegisterComponents(const QStringList& FileNames) {
  const std::string app = AppName();
  const double since =
      ParseDate(GetSetting(app, "Dll", "LastRegistered", "01/01/1900")).value_or(DateSerial(1900, 1, 1));
  bool newer = false;
  for (const QString& name : FileNames) {
    const std::optional<QString> file = Locate(name);
    // A library that is nowhere is reported by its own name.
    if (!IsFileNewer(file.value_or(name), since)) continue;
    if (file) RunRegistration(*file);
    newer = true;
  }
  if (newer) SaveSetting(app, "Dll", "LastRegistered", Locale::Current().DateText(Clock::Now()));
}

namespace {

// The box of a data folder that could not be made, naming it and why; printed too, for the
// administrator who started the program from a terminal.
void ShowUnmadeDataFolder(const std::error_code& why) {
  const std::string text = "Cannot create the data folder \"" + DataFolder().string() + "\": " + why.message() +
                           ".\r\nThe embedded database is kept in that folder. Name a folder in TARNWICK_DATA_DIR, or "
                           "choose a database next.";
  std::fprintf(stderr, "%s\n", text.c_str());
  UI().MsgBox(QString::fromStdString(text), vbOKOnly | vbExclamation, QString());
}

}  // namespace

bool Main(const ModeFormTable& screens) {
  ProcessState& state = State();
  // A settings file that is not one (the database itself, named by mistake) is refused before
  // anything reads or writes it, the instance lock and the library registration included.
  if (const std::optional<std::string> refused = SettingsFilesRefusal()) {
    std::fprintf(stderr, "%s\n", refused->c_str());
    UI().MsgBox(QString::fromStdString(*refused), vbOKOnly | vbCritical, QStringLiteral("Settings File"));
    return false;
  }
  ConnectTransactionGate();
  // A refused copy leaves the running one's locks as they are.
  auto instanceLock = std::make_unique<InstanceLock>();
  if (!instanceLock->Take()) {
    UI().MsgBox(QStringLiteral("There is already an instance of ") + QCoreApplication::applicationName() +
                    QStringLiteral(" running."),
                vbOKOnly, QStringLiteral("Duplicate"));
    return false;
  }
  state.instanceLock = std::move(instanceLock);
  WorkOnWithoutSavedSettings();

  RegisterComponents(kComponentLibraries);

  auto* main = new frmMain();
  main->setAttribute(Qt::WA_DeleteOnClose, false);
  state.main = main;
  QObject::connect(main, &frmMain::Unloaded, [] { ShutDown(); });
  SetStatus(QStringLiteral("Initializing"));

  // Without a stored connection the program uses the embedded database of this user.
  std::string connection = GetRegValue(HKEY_LOCAL_MACHINE, kDatabaseKey, "Connection");
  const bool embedded = connection.find_first_not_of(' ') == std::string::npos;
  // A data folder that cannot be made (its name taken by a file, a named pipe or a device) is
  // named with the reason, and the start goes on as for a connection that fails.
  std::error_code unmade;
  if (embedded) connection = EmbeddedConnection(unmade);
  // A server password is never stored with the string: the keyring's is added in memory.
  Globals().Setup(std::string(), WithKeyringPassword(connection));
  LoadBusinessDay();

  std::optional<std::string> missing;
  if (!unmade) missing = MissingStoredDatabaseFile(connection, unmade);
  if (unmade) ShowUnmadeDataFolder(unmade);
  if (missing) ShowMissingDatabaseFile(*missing);
  // Nor is a schema ever written into another program's database: that is refused as a
  // connection that fails is. An empty database is made a Tarnwick one, as at a first start.
  const bool refused = !unmade && !missing && !MayWorkOn(Globals().ConnectionString, false);
  if (unmade || missing || refused ||
      !IsObject(GetBroker().Request(bkrDB_Open, {Variant(Globals().ConnectionString)}))) {
    UI().MsgBox(QStringLiteral("Database Connection Failed or not set up"), vbOKOnly, QString());
    bool connected = false;
    {
      frmDBConnect dialog;
      connected = dialog.Display();
    }
    if (!connected) {
      UI().MsgBox(QStringLiteral("Unable to open database"), vbOKOnly, QString());
      AbortStartUp();
      return false;
    }
    SaveConnection(WithoutPassword(Globals().ConnectionString));
  } else if (embedded) {
    SaveConnection(Globals().ConnectionString);
  }

  switch (UpgradeSchema()) {
    case SchemaUpgradeEnd::Ran:
      break;
    case SchemaUpgradeEnd::StoppedWaiting:
      // The other workstation's update may be waiting on its clerk: this start is left.
      UI().MsgBox(QStringLiteral("Stopped waiting for another workstation to update the database; the program ends "
                                 "without changing it. Start the program again once that workstation has finished."),
                  vbOKOnly | vbExclamation, QString());
      AbortStartUp();
      return false;
    case SchemaUpgradeEnd::NotRun:
      // The screens would work on tables this version does not know: the start ends, and the
      // next one checks again.
      UI().MsgBox(QStringLiteral("The database ") + DatabaseLabel(Globals().ConnectionString) +
                      QStringLiteral(" was not brought up to this version of the program, so the program ends "
                                     "without working on it. Start the program again once the database is free."),
                  vbOKOnly | vbExclamation, QString());
      AbortStartUp();
      return false;
  }

  CreateModeForms(screens);

  if (!state.main) return false;
  state.main->show();
  ChangeMode(1);
  return true;
}

SchemaUpgradeEnd UpgradeSchema() {
  ProcessState& state = State();
  // A failed step of the upgrade asks Abort, Retry or Ignore inside the step's transaction:
  // the one question that may wait for the clerk there, since its answer decides the step.
  AllowQuestionsInTransaction upgradeMayAsk;
  // Building the search indexes of a large database takes seconds: its status shows
  // before the main window does.
  if (state.main) state.main->SetStartUpStatus(true);
  const Variant answer = GetBroker().Request(bkrDB_Upgrade, {Variant(static_cast<int16_t>(kProgramVersion.Major)),
                                                             Variant(static_cast<int16_t>(kProgramVersion.Minor)),
                                                             Variant(static_cast<int16_t>(kProgramVersion.Revision))});
  if (state.main) state.main->SetStartUpStatus(false);
  // Whichever wait the clerk stopped, the answer tells what became of the upgrade.
  if (answer.isNothing() || answer.isEmpty()) return SchemaUpgradeEnd::NotRun;
  return answer.toBool() ? SchemaUpgradeEnd::Ran : SchemaUpgradeEnd::StoppedWaiting;
}

std::string LookupAgencyName() {
  const QString name =
      QString::fromStdString(GetRegValue(HKEY_LOCAL_MACHINE, "Software\\Quobel, Inc.\\Tarnwick", "AgencyName"))
          .trimmed();
  if (!name.isEmpty()) return name.toStdString();
  // The name is only the reports' company text: a database that cannot answer yet (an
  // upgrade the clerk aborted) leaves it empty without a box of its own.
  MessageBoxHandler shown = SetMessageBoxHandler(
      [](const std::string&, int32_t style, const std::string&) { return DefaultButton(style); });
  Variant answer;
  try {
    answer = GetBroker().Request(bkrConfig_ConfigID, {Variant(int32_t{600}), Variant("")});
  } catch (...) {
    SetMessageBoxHandler(std::move(shown));
    throw;
  }
  SetMessageBoxHandler(std::move(shown));
  auto elements = answer.as<ado::Recordset>();
  if (!elements || elements->Eof()) return {};
  return TextOrEmpty(elements->Fields("ElementText").Value());
}

int RunProgram() {
  ProcessState& state = State();
  QPointer<frmMain> main = state.main;
  if (!main) return 1;
  // The program ends with its main window, whatever other window is still on the screen then:
  // nothing runs on without one.
  QObject::connect(main, &frmMain::Unloaded, qApp, [] { QCoreApplication::exit(0); });
  // The lock is the program's until it ends, not the main window's: the window's unload
  // (ShutDown) leaves it alone, and no second copy starts while this one still runs.
  const std::unique_ptr<InstanceLock> lock = std::move(state.instanceLock);
  const int status = QApplication::exec();
  ShutDown();
  return status;
}

void ShutDown() {
  ProcessState& state = State();
  Modes().ClearModeForms();
  if (frmMain* main = state.main) {
    main->SetBroker(nullptr);
    main->deleteLater();
  }
  state.main = nullptr;
  ReleaseGlobals();
  state.instanceLock.reset();
  SetSettingsFailureHandler(nullptr);
}

}  // namespace tw
