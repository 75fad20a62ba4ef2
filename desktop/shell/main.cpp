// TarnwickDT: the desktop program. Brings the program up and runs the main window.
#include <QApplication>

#include "desktop/shell/StartUp.h"
#include "desktop/shell/ui/UserInterface.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("TarnwickDT"));
  tw::InstallMessageBoxHandler();
  if (!tw::Main()) return 1;
  return QApplication::exec();
}
