// A running copy of the desktop program as the single-instance test sees one: takes the
// instance locks of the settings folder its environment names, says "held" (or "refused") on
// standard output, and keeps them until its standard input closes.
#include <unistd.h>

#include <cstdio>

#include <QCoreApplication>

#include "desktop/shell/InstanceLock.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("TarnwickDT"));
  tw::InstanceLock lock;
  const bool held = lock.Take();
  std::fputs(held ? "held\n" : "refused\n", stdout);
  std::fflush(stdout);
  char byte = 0;
  while (::read(STDIN_FILENO, &byte, 1) > 0) {
  }
  return held ? 0 : 1;
}
