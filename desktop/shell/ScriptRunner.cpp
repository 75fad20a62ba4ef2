// The main window's maintenance operations: the SQL script runner (one bkrDB_Query request per
// non-empty line of a script file, no transaction, so each line lands or fails on its own)
// and the database change.
#include "desktop/shell/ScriptRunner.h"

#include <optional>
#include <string>
#include <vector>

#include <QFile>
#include <QFileInfo>

#include "broker/Broker.h"
#include "broker/BrokerMessageBox.h"
#include "common/Error.h"
#include "common/MessageBox.h"
#include "common/Requests.h"
#include "common/Variant.h"
#include "desktop/shell/Ansi.h"
#include "desktop/shell/ModeManager.h"
#include "desktop/shell/ProgramVersion.h"
#include "desktop/shell/StartUp.h"
#include "desktop/shell/ChosenFile.h"
#include "desktop/shell/ListedNumbers.h"
#include "desktop/shell/clsOpenSave.h"
#include "desktop/shell/core/Registry.h"
#include "desktop/shell/core/clsGlobals.h"
#include "desktop/shell/frmDBConnect.h"
#include "desktop/shell/frmMain.h"
#include "ui/UserInterface.h"
#include "platform/ado/StoredBeforeWait.h"
#include "platform/settings/Settings.h"

namespace tw {

namespace {

constexpr const char* kFolderSection = "Files";
constexpr const char* kFolderKey = "DatabaseScript";

// The folder the last script came from; a store that cannot be read only costs the user a
// click, and one that cannot be written is reported but does not stop the script.
QString RememberedFolder() {
  try {
    return QString::fromStdString(GetSetting(AppName(), kFolderSection, kFolderKey, ""));
  } catch (const std::exception&) {
    return QString();
  }
}

void RememberFolder(const QString& folder) {
  try {
    SaveSetting(AppName(), kFolderSection, kFolderKey, folder.toStdString());
  } catch (const std::exception& error) {
    UI().MsgBox(QString::fromStdString(error.what()), vbOKOnly | vbExclamation, QString());
  }
}

// A chosen database that was not brought up to this version is not worked on: the program
// goes back to the database it had, which the machine settings still name, and says so; when
// even that one cannot be opened again, the program ends rather than work on either.
void StayOnTheDatabaseBefore(const std::string& before, SchemaUpgradeEnd upgraded) {
  const QString chosen = DatabaseLabel(Globals().ConnectionString);
  const QString why = upgraded == SchemaUpgradeEnd::StoppedWaiting
                          ? QStringLiteral("You stopped waiting for another workstation to update the database ") +
                                chosen + QStringLiteral(", so it was not changed")
                          : QStringLiteral("The database ") + chosen +
                                QStringLiteral(" was not brought up to this version of the program");
  const Variant reopened = GetBroker().Request(bkrDB_Open, {Variant(before)});
  if (!reopened.isObject() || reopened.isNothing()) {
    UI().MsgBox(why + QStringLiteral(", and the database before it, ") + DatabaseLabel(before) +
                    QStringLiteral(", could not be opened again. The program ends; the machine settings still name ") +
                    DatabaseLabel(before) + QStringLiteral("."),
                vbOKOnly | vbExclamation, QString());
    if (frmMain* main = Modes().MainWindow()) main->close();
    return;
  }
  Globals().ConnectionString = before;
  UI().MsgBox(why + QStringLiteral(". The program works on ") + DatabaseLabel(before) +
                  QStringLiteral(" as before, and the machine settings still name it. Change the database again "
                                 "once the chosen one is free."),
              vbOKOnly | vbExclamation, QString());
}

}  // namespace

QStringList ScriptLines(const QByteArray& bytes) {
  QStringList lines;
  for (const QString& line : FromWindows1252(bytes).split(QStringLiteral("\r\n")))
    if (!line.isEmpty()) lines << line;
  return lines;
}

void RunDatabaseScript(Broker& broker) {
  QString fileName;
  {
    clsOpenSave dialog;
    const QString folder = RememberedFolder();
    if (!folder.isEmpty()) dialog.setInitDir(folder);
    dialog.setCancelError(false);
    dialog.setDialogTitle(QStringLiteral("Database Script"));
    dialog.setFilter(QStringLiteral("SQL Script files (*.sql)|*.sql"));
    dialog.setFilterIndex(0);
    dialog.setFlags(0x281000);  // explorer style, long names, the file must exist
    dialog.ShowOpen();
    fileName = dialog.FileName();
  }
  if (fileName.isEmpty()) return;
  if (RefusedAsDatabaseFile(fileName)) return;
  RememberFolder(QFileInfo(fileName).absolutePath());

  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    UI().MsgBox(QStringLiteral("Unable to read ") + fileName + QStringLiteral(": ") + file.errorString(),
                vbOKOnly | vbExclamation, QString());
    return;
  }
  const QByteArray bytes = file.readAll();
  file.close();

  // Each line is committed on its own: once one has run, a later line's wait for another
  // program says which lines ran and are stored, never that nothing was saved, and a wait that
  // ends without its Retry ends the run, so that the lines after it are known not to have run.
  const QStringList lines = ScriptLines(bytes);
  std::vector<int32_t> ran;
  for (int32_t at = 1; at <= static_cast<int32_t>(lines.size()); ++at) {
    std::optional<ado::StoredBeforeWait> stored;
    if (!ran.empty()) {
      const bool one = ran.size() == 1;
      stored.emplace(std::string(one ? "line " : "lines ") + ListedNumbers(ran) + " of the script " +
                         (one ? "ran and its changes are" : "ran and their changes are") + " stored, but line " + std::to_string(at) +
                         (at == lines.size() ? " did not run" : " and the lines after it did not run"),
                     "Retry runs line " + std::to_string(at) + " now and goes on with the script; Cancel stops it.",
                     "Database Script");
    }
    broker.Request(bkrDB_Query, {Variant(lines[at - 1].toStdString())});
    if (LastRequestWaitEnd() != RequestWaitEnd::None) return;
    if (LastRequestFailure().empty()) ran.push_back(at);
  }
}

void ChangeDatabase() {
  if (Modes().CurrentMode() != 1 && !ChangeMode(3)) return;

  const std::string before = Globals().ConnectionString;
  bool connected = false;
  try {
    frmDBConnect dialog;
    connected = dialog.Display();
  } catch (const std::exception& error) {
    // The dialog's own settings could not be kept; whether a database was opened shows in
    // the connection string it leaves behind.
    UI().MsgBox(QString::fromStdString(error.what()), vbOKOnly | vbExclamation, QString());
    connected = Globals().ConnectionString != before;
  }
  if (!connected) return;
  // A database the user chose to make a Tarnwick one gets its schema now, and an older one
  // is brought up to date, before anybody logs in to it.
  const SchemaUpgradeEnd upgraded = UpgradeSchema();
  if (upgraded != SchemaUpgradeEnd::Ran) {
    StayOnTheDatabaseBefore(before, upgraded);
    return;
  }

  try {
    SetRegValue(HKEY_LOCAL_MACHINE, kDatabaseKey, "Connection", WithoutPassword(Globals().ConnectionString));
    UI().MsgBox(QStringLiteral("Database Changed"), vbOKOnly, QString());
  } catch (const std::exception& error) {
    UI().MsgBox(QStringLiteral("The new database is open, but it could not be made the default for the "
                               "next start:\r\n") +
                    QString::fromStdString(error.what()),
                vbOKOnly | vbExclamation, QString());
  }
  ChangeMode(1);
}

}  // namespace tw
