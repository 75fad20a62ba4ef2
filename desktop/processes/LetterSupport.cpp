#include "desktop/processes/LetterSupport.h"

#include "common/Format.h"
#include "common/MessageBox.h"
#include "ui/UserInterface.h"

namespace tw::process {

void ShowStepError(const std::string& description, const std::string& source) {
  UI().MsgBox(QString::fromStdString(description + "\n" + source), vbOKOnly, QString());
}

std::string LetterDate(const Variant& value) {
  return value.isNull() || value.isEmpty() ? std::string() : Format(value, "mmm dd, yyyy");
}

QString UnableToLoad(const QString& path) {
  return QStringLiteral("Unable to load ") + path + QStringLiteral(".  May be missing or corrupted");
}

void ShowUnableToLoad(const QString& path) { UI().MsgBox(UnableToLoad(path), vbOKOnly, QString()); }

}  // namespace tw::process
