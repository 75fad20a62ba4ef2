// Refusing the database's own files wherever a clerk names a file.
#include "desktop/shell/ChosenFile.h"

#include <optional>
#include <string>

#include "broker/DatabaseFiles.h"
#include "common/MessageBox.h"
#include "ui/UserInterface.h"

namespace tw {
namespace {

// Shows the refusal text, when there is one, in an OK-only exclamation box and answers whether it
// was shown; no refusal shows nothing.
bool Refuse(const std::optional<std::string>& refusal, const QString& title) {
  if (!refusal) return false;
  UI().MsgBox(QString::fromStdString(*refusal), vbOKOnly | vbExclamation, title);
  return true;
}

}  // namespace

bool RefusedAsDatabaseFile(const QString& path, const QString& title) {
  return Refuse(DatabaseFileRefusal(path.toStdString()), title);
}

bool RefusedAsDatabaseSideFile(const QString& path, const QString& title) {
  const std::string chosen = path.toStdString();
  // Only a side file goes on to be refused; the open database itself, or any other file, answers
  // false before DatabaseFileRefusal is asked.
  if (WhichDatabaseFile(chosen, OpenDatabaseFile()) != DatabaseFileKind::SideFile) return false;
  return Refuse(DatabaseFileRefusal(chosen), title);
}

}  // namespace tw
