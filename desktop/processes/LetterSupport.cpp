/*
 * Formats letter dates and builds the text, and the OK-only box, for a template that fails to
 * load.
 */
#include "desktop/processes/LetterSupport.h"

#include "common/Format.h"
#include "common/MessageBox.h"
#include "ui/UserInterface.h"

namespace tw::process {

// Null and empty values give an empty string rather than reaching Format.
std::string LetterDate(const Variant& value) {
  return value.isNull() || value.isEmpty() ? std::string() : Format(value, "mmm dd, yyyy");
}

QString UnableToLoad(const QString& path) {
  return QStringLiteral("Unable to load ") + path + QStringLiteral(".  May be missing or corrupted");
}

void ShowUnableToLoad(const QString& path) { UI().MsgBox(UnableToLoad(path), vbOKOnly, QString()); }

}  // namespace tw::process
