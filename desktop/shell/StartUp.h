// The desktop program's start-up and shut-down: one instance per user, registration of the
// two libraries, the database connection and upgrade, the splash, the mode forms and the
// login; and the process-wide broker that every screen reaches through GetBroker.
#pragma once

#include <filesystem>
#include <functional>

#include <QString>
#include <QStringList>

#include "desktop/shell/ModeFormTable.h"
#include "desktop/shell/core/EmbeddedDatabase.h"

namespace tw {

class Broker;
class frmSplash;

/// The two libraries that start-up registers, the broker library first.
inline const QStringList kComponentLibraries = {QStringLiteral("libTarnwickDB.so"),
                                                QStringLiteral("libTarnwickRpt.so")};

/// What tests put in place of the program's surroundings.
struct StartUpSeams {
  /// Where the libraries are looked for; empty: the program's own folder (then its parent).
  std::filesystem::path libraryFolder;
  /// Called once the splash is on the screen, in place of waiting for its 5000 ms timer;
  /// the splash wait then goes on until the splash's Timer1_Timer has run. Empty: the timer.
  std::function<void(frmSplash&)> splashShown;
};

/// Replaces the seams (tests); a default-made StartUpSeams puts the program's own back.
void SetStartUpSeams(StartUpSeams seams);

/// The program's folder, absolute: the folder of the running executable, or the seams'
/// libraryFolder when a test set it. The libraries and the handheld files are looked for
/// there.
QString AppPath();

/// Brings the program up: single-instance test, library registration, main window,
/// settings object, business day, database connection and upgrade, mode forms, splash,
/// and the main window shown in the login mode. `screens` are the real work screens; every
/// other mode gets its stand-in. Answers true when the program runs on in the main window's
/// event loop, false when the start-up ended the program (another instance, no database);
/// everything it created is released by then. A settings store that cannot be written does
/// not end it: the business day is not stored (silently) and the connection's failure to be
/// saved is shown in one box; per-user settings that cannot be saved are shown in one box
/// and kept in memory until the program ends (ShutDown), and the single-instance lock then
/// lives in the temporary folder. A single-instance lock left by a copy that is gone never
/// stops a start, and a running copy is found whatever became of its program file
/// (InstanceLock). A stored database holding another program's tables is refused by name and
/// the connection dialog follows, as for a connection that fails. A schema upgrade that did not
/// run (UpgradeSchema: the clerk stopped waiting, or another program's lock was waited for in
/// vain) ends the start in words, the database and the settings as they were.
bool Main(const ModeFormTable& screens = ModeFormTable());

/// How the schema upgrade of the open database ended.
enum class SchemaUpgradeEnd {
  /// The upgrade ran: to the current schema, or to the end a failing step's box told.
  Ran,
  /// The clerk stopped waiting for another workstation's upgrade; nothing was changed and no
  /// box said so yet.
  StoppedWaiting,
  /// The upgrade could not run (another program's write lock waited for in vain, or that wait
  /// cancelled; its own lock refused): the broker's box said why, and the database stays at
  /// the version it had.
  NotRun,
};

/// Brings the open database to the current schema (bkrDB_Upgrade with the program's version):
/// an empty database becomes a Tarnwick one. A failing step's Abort, Retry or Ignore question
/// may wait inside the step's transaction; the main window shows the start-up status meanwhile.
/// While another workstation updates the database the start waits, in sight, and the clerk
/// may stop waiting. Only Ran lets a start or a change of database go on.
SchemaUpgradeEnd UpgradeSchema();

/// Creates every mode form in the program's order and adds it to the mode manager: the
/// login, then (after `afterLogin`, where start-up shows its splash) the screen `screens`
/// names for each mode, or its PlaceholderForm, and the idle screen for mode 3. The main
/// window must exist.
void AddModeForms(const ModeFormTable& screens, const std::function<void()>& afterLogin = {});

/// Puts the broker's transaction in front of every prompt and print job (the user interface
/// and the printers ask common/TransactionGate.h): inside it a question is refused and a box
/// with OK only waits in the broker's queue of kept boxes until the transaction ends.
void ConnectTransactionGate();

/// The agency's own word for a term (eVernacular), from the broker. A failure of the broker
/// call reaches the caller.
QString LookupVernacular(int32_t Term);
/// The template file of a document kind (eDocTypes), from the broker. A failure of the
/// broker call reaches the caller.
QString LookupDocPath(int32_t Term);

/// The agency's name for the reports, read afresh at each call (a report reads it when it
/// runs, so a new or renamed agency shows at once): the machine setting AgencyName under
/// "Software\Quobel, Inc.\Tarnwick", or, when that is empty, the text of the first live
/// element of configuration list 600 (the lowest ElementID); empty when neither holds one
/// or the database cannot answer (no box is shown for that).
std::string LookupAgencyName();

/// The one broker of the process (the main window's), created on first use. The main
/// window must exist; raises tw::Error otherwise.
Broker& GetBroker();

/// Registers, through each library's DllRegisterServer, the libraries of `FileNames` whose
/// file is newer than the per-user setting "Dll"/`LastRegistered` (default 1 January
/// 1900), then writes the current date-time there when any was newer. A library that
/// cannot be found shows the "Fatal error" box and is skipped.
void RegisterComponents(const QStringList& FileNames);

/// True when the file's last change is later than `Since` (a date serial). A file whose
/// date cannot be read shows "Unable to locate dll: <name>" titled "Fatal error" and
/// answers false.
bool IsFileNewer(const QString& FileName, double Since);

/// Releases the process-wide objects: the mode forms, the broker, the main window, the
/// settings object and the single-instance lock. The main window's unload calls it.
void ShutDown();

}  // namespace tw
