// The user-interface seam: the program's one instance and the route of the libraries' boxes.
#include "desktop/shell/ui/UserInterface.h"

#include "desktop/shell/ui/QtUserInterface.h"

namespace tw {
namespace {
UserInterface*& Installed() {
  static UserInterface* installed = nullptr;
  return installed;
}
}  // namespace

UserInterface& UI() {
  if (Installed()) return *Installed();
  static QtUserInterface qtDialogs;
  return qtDialogs;
}

UserInterface* SetUserInterface(UserInterface* ui) {
  UserInterface* previous = Installed();
  Installed() = ui;
  return previous;
}

MessageBoxHandler InstallMessageBoxHandler() {
  return SetMessageBoxHandler(
      [](const std::string& prompt, int32_t style, const std::string& title) {
        return UI().MsgBox(QString::fromStdString(prompt), style, QString::fromStdString(title));
      });
}

}  // namespace tw
