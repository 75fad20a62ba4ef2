// The main window's maintenance operations: the SQL script runner, which sends every line of
// a script file to the database, and the database change.
#pragma once

#include <QByteArray>
#include <QStringList>

namespace tw {

class Broker;

/// The statements of a script file's bytes (Windows-1252): the text split at every CR LF pair
/// (a lone CR or LF does not split), empty lines left out, every other line exactly as
/// written (blanks kept, nothing skipped as a comment).
QStringList ScriptLines(const QByteArray& bytes);

/// The script runner: asks for a script file ("Database Script"), then sends each of its
/// lines to `broker` as one bkrDB_Query request, in file order, without a transaction; a
/// line the database refuses is shown by the broker and the run goes on. The dialog starts
/// in the folder the last script came from (per-user setting "Files", "DatabaseScript").
/// Does nothing when the dialog is cancelled; a file that cannot be read is reported.
void RunDatabaseScript(Broker& broker);

/// The database change: leaves the current screen for the idle mode (unless the login screen
/// is showing; stops when the screen refuses), shows the connection dialog (which refuses a
/// database file that does not exist and another program's database, and makes an empty one
/// a Tarnwick database only when the user says so) and, when it opened a database, brings it
/// to the current schema, makes that connection the machine's default (without any password),
/// says "Database Changed" and goes to the login screen. A failed write of the default is
/// reported in place of "Database Changed"; the program still goes to the login screen,
/// since the new database is open. A chosen database whose upgrade did not run (the clerk
/// stopped waiting for another program, or the wait ran out) is left as it is: the program
/// opens the database it had again, says so, leaves the machine settings as they were and
/// stays where it is (or ends, saying so, when that one cannot be opened again).
void ChangeDatabase();

}  // namespace tw
